package com.kovel.awt;

import com.kovel.GLESImageProducer;
import java.awt.AlphaComposite;
import java.awt.Graphics2D;
import java.awt.Image;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.awt.image.DataBuffer;
import java.awt.image.DataBufferByte;
import java.awt.image.DataBufferDouble;
import java.awt.image.DataBufferFloat;
import java.awt.image.DataBufferInt;
import java.awt.image.DataBufferShort;
import java.awt.image.DataBufferUShort;
import java.awt.image.ImageObserver;
import java.awt.image.VolatileImage;
import java.lang.ref.ReferenceQueue;
import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import sun.awt.image.SunWritableRaster;
import sun.java2d.StateTrackableDelegate;
import sun.java2d.StateTracker;

/**
 * The native images of Java images: made through the producer at the first draw, kept while the
 * Java image lives (weakly held: a collected image's native images are given up at the next draw
 * or flush of the surface; the producer defers the deletion while queued jobs draw them), made
 * anew when the pixels changed. A BufferedImage whose raster Java2D no longer tracks (its data
 * arrays were taken) keeps a copy of its data, compared at every draw: it is made anew when it
 * changed only, not at every draw of a frame. Besides the image at its own size, a few copies of
 * source rectangles at destination sizes that Java2D scaled (by the interpolation hint, nearest
 * neighbour by default) are kept per image.
 */
final class GLESImageCache {
    /** Scaled copies kept per image, least recently drawn given up first. */
    private static final int VARIANTS_PER_IMAGE = 4;
    /**
     * The bytes of scaled copies kept over all images of a surface (4 a pixel, as the native image
     * holds them), least recently drawn given up first; a copy larger than this alone is drawn
     * once and given up.
     */
    static final int MAX_VARIANT_BYTES = 4 << 20;

    /** One Java image's native images. */
    static final class Entry {
        long handle;
        int width;
        int height;
        boolean opaque;
        StateTracker tracker;  // null: changes are not seen, only said
        Object[] banks;  // untracked raster: a copy of its data arrays when the image was made
        final LinkedHashMap<VariantKey, Variant> variants = new LinkedHashMap<>(8, 0.75f, true);
    }

    /** One kept scaled copy (equal only to itself). */
    static final class Variant {
        final Entry entry;
        final VariantKey key;
        final long handle;
        final int bytes;

        Variant(Entry entry, VariantKey key, long handle, int bytes) {
            this.entry = entry;
            this.key = key;
            this.handle = handle;
            this.bytes = bytes;
        }
    }

    /** A source rectangle drawn into a destination of dw x dh (corners relative to it). */
    record VariantKey(int dx1, int dy1, int dx2, int dy2, int sx1, int sy1, int sx2, int sy2,
                      Object interpolation) {}

    private static final class Key extends WeakReference<Image> {
        final int hash;

        Key(Image image, ReferenceQueue<Image> queue) {
            super(image, queue);
            hash = System.identityHashCode(image);
        }

        @Override
        public int hashCode() {
            return hash;
        }

        @Override
        public boolean equals(Object o) {
            if (this == o) return true;
            if (!(o instanceof Key)) return false;
            Image a = get();
            return a != null && a == ((Key) o).get();
        }
    }

    private final GLESImageProducer producer;
    private final ReferenceQueue<Image> collected = new ReferenceQueue<>();
    private final Map<Key, Entry> entries = new HashMap<>();
    private final List<Long> transients = new ArrayList<>();
    /** Every kept scaled copy of every image, least recently drawn first. */
    private final LinkedHashMap<Variant, Variant> variantOrder = new LinkedHashMap<>(16, 0.75f, true);
    private long variantBytes;

    GLESImageCache(GLESImageProducer producer) {
        this.producer = producer;
    }

    /**
     * The entry of an image whose pixels are all there, with its native image up to date; null
     * while the image is still loading (the observer hears of it as with Java2D).
     */
    Entry lookup(Image image, ImageObserver observer) {
        if (image instanceof VolatileImage) {
            // Its contents come and go with the device: a snapshot per draw.
            BufferedImage snapshot = ((VolatileImage) image).getSnapshot();
            Entry e = make(snapshot, null);
            transients.add(e.handle);
            return e;
        }
        expunge();
        Key probe = new Key(image, null);
        Entry e = entries.get(probe);
        if (e != null && e.tracker != null && !e.tracker.isCurrent()
                && (e.banks == null || !sameBanks(((BufferedImage) image).getRaster().getDataBuffer(), e.banks))) {
            giveUp(e);
            entries.remove(probe);
            e = null;
        }
        if (e != null) return e;
        BufferedImage pixels = pixelsOf(image, observer);
        if (pixels == null) return null;
        StateTracker tracker = image instanceof BufferedImage ? trackerOf((BufferedImage) image) : null;
        // Copied before the pixels are read: a change while they are read is seen at the next draw.
        Object[] banks = tracker == StateTracker.NEVER_CURRENT
                ? copyBanks(((BufferedImage) image).getRaster().getDataBuffer()) : null;
        e = make(pixels, tracker);
        e.banks = banks;
        entries.put(new Key(image, collected), e);
        return e;
    }

    /** A copy of a source rectangle at a destination size, scaled by Java2D; 0 if it cannot be had. */
    long variant(Entry e, Image image, VariantKey key, int dw, int dh) {
        Variant kept = e.variants.get(key);
        if (kept != null) {
            variantOrder.get(kept);
            return kept.handle;
        }
        BufferedImage copy = new BufferedImage(dw, dh, BufferedImage.TYPE_INT_ARGB);
        Graphics2D g = copy.createGraphics();
        g.setComposite(AlphaComposite.Src);
        g.setRenderingHint(RenderingHints.KEY_INTERPOLATION, key.interpolation());
        Image source = image instanceof VolatileImage ? ((VolatileImage) image).getSnapshot() : image;
        g.drawImage(source, key.dx1(), key.dy1(), key.dx2(), key.dy2(), key.sx1(), key.sy1(),
                    key.sx2(), key.sy2(), null);
        g.dispose();
        long handle = producer.createImage(GLESImageProducer.GL_RGBA, dw, dh, rgba(copy), false);
        int bytes = dw * dh * 4;
        if (image instanceof VolatileImage || bytes > MAX_VARIANT_BYTES) {
            transients.add(handle);
            return handle;
        }
        Variant v = new Variant(e, key, handle, bytes);
        e.variants.put(key, v);
        variantOrder.put(v, v);
        variantBytes += bytes;
        if (e.variants.size() > VARIANTS_PER_IMAGE) dropVariant(e.variants.values().iterator().next());
        while (variantBytes > MAX_VARIANT_BYTES) dropVariant(variantOrder.keySet().iterator().next());
        return handle;
    }

    private void dropVariant(Variant v) {
        variantOrder.remove(v);
        v.entry.variants.remove(v.key);
        variantBytes -= v.bytes;
        producer.giveUp(v.handle);
    }

    /** The bytes of the scaled copies kept. */
    long variantBytes() {
        return variantBytes;
    }

    /** The pixel bytes of the native images kept for Java images at their own size (4 a pixel). */
    long imageBytes() {
        long n = 0;
        for (Entry e : entries.values()) n += 4L * e.width * e.height;
        return n;
    }

    /** Gives up the native images drawn once (snapshots): call after the draw was posted. */
    void endDraw() {
        for (long h : transients) producer.giveUp(h);
        transients.clear();
    }

    void changed(Image image) {
        Entry e = entries.remove(new Key(image, null));
        if (e != null) giveUp(e);
    }

    /** Gives up the native images of collected Java images. */
    void expunge() {
        java.lang.ref.Reference<? extends Image> r;
        while ((r = collected.poll()) != null) {
            Entry e = entries.remove(r);
            if (e != null) giveUp(e);
        }
    }

    void clear() {
        for (Entry e : entries.values()) giveUp(e);
        entries.clear();
        variantOrder.clear();
        variantBytes = 0;
    }

    int size() {
        return entries.size();
    }

    private void giveUp(Entry e) {
        producer.giveUp(e.handle);
        for (Variant v : e.variants.values()) {
            variantOrder.remove(v);
            variantBytes -= v.bytes;
            producer.giveUp(v.handle);
        }
        e.variants.clear();
    }

    private Entry make(BufferedImage pixels, StateTracker tracker) {
        Entry e = new Entry();
        e.width = pixels.getWidth();
        e.height = pixels.getHeight();
        e.opaque = pixels.getTransparency() == java.awt.Transparency.OPAQUE;
        e.tracker = tracker;
        e.handle = producer.createImage(GLESImageProducer.GL_RGBA, e.width, e.height, rgba(pixels),
                                        false);
        return e;
    }

    /** The data arrays of a buffer of a standard kind, copied; null for any other kind. */
    private static Object[] copyBanks(DataBuffer b) {
        int n = b.getNumBanks();
        Object[] out = new Object[n];
        for (int i = 0; i < n; i++) {
            if (b instanceof DataBufferInt) out[i] = ((DataBufferInt) b).getData(i).clone();
            else if (b instanceof DataBufferByte) out[i] = ((DataBufferByte) b).getData(i).clone();
            else if (b instanceof DataBufferUShort) out[i] = ((DataBufferUShort) b).getData(i).clone();
            else if (b instanceof DataBufferShort) out[i] = ((DataBufferShort) b).getData(i).clone();
            else if (b instanceof DataBufferFloat) out[i] = ((DataBufferFloat) b).getData(i).clone();
            else if (b instanceof DataBufferDouble) out[i] = ((DataBufferDouble) b).getData(i).clone();
            else return null;
        }
        return out;
    }

    private static boolean sameBanks(DataBuffer b, Object[] banks) {
        if (b.getNumBanks() != banks.length) return false;
        for (int i = 0; i < banks.length; i++) {
            boolean same;
            if (b instanceof DataBufferInt) same = Arrays.equals(((DataBufferInt) b).getData(i), (int[]) banks[i]);
            else if (b instanceof DataBufferByte) same = Arrays.equals(((DataBufferByte) b).getData(i), (byte[]) banks[i]);
            else if (b instanceof DataBufferUShort) same = Arrays.equals(((DataBufferUShort) b).getData(i), (short[]) banks[i]);
            else if (b instanceof DataBufferShort) same = Arrays.equals(((DataBufferShort) b).getData(i), (short[]) banks[i]);
            else if (b instanceof DataBufferFloat) same = Arrays.equals(((DataBufferFloat) b).getData(i), (float[]) banks[i]);
            else if (b instanceof DataBufferDouble) same = Arrays.equals(((DataBufferDouble) b).getData(i), (double[]) banks[i]);
            else return false;
            if (!same) return false;
        }
        return true;
    }

    /** Java2D marks a raster's state changed at every write it can see. */
    private static StateTracker trackerOf(BufferedImage image) {
        StateTrackableDelegate d = SunWritableRaster.stealTrackable(image.getRaster().getDataBuffer());
        return d == null ? null : d.getStateTracker();
    }

    private static BufferedImage pixelsOf(Image image, ImageObserver observer) {
        if (image instanceof BufferedImage) return (BufferedImage) image;
        int w = image.getWidth(observer), h = image.getHeight(observer);
        if (w <= 0 || h <= 0) return null;
        BufferedImage copy = new BufferedImage(w, h, BufferedImage.TYPE_INT_ARGB);
        Graphics2D g = copy.createGraphics();
        boolean complete = g.drawImage(image, 0, 0, observer);
        g.dispose();
        return complete ? copy : null;
    }

    /** Pixels as R, G, B, A bytes, not premultiplied, the top row first. */
    static byte[] rgba(BufferedImage image) {
        int w = image.getWidth(), h = image.getHeight();
        int[] argb = image.getRGB(0, 0, w, h, null, 0, w);
        byte[] out = new byte[argb.length * 4];
        for (int i = 0, o = 0; i < argb.length; i++, o += 4) {
            int p = argb[i];
            out[o] = (byte) (p >> 16);
            out[o + 1] = (byte) (p >> 8);
            out[o + 2] = (byte) p;
            out[o + 3] = (byte) (p >>> 24);
        }
        return out;
    }
}
