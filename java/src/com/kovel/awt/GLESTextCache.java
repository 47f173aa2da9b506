package com.kovel.awt;

import com.kovel.GLESImageProducer;
import java.awt.Color;
import java.awt.Font;
import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.font.FontRenderContext;
import java.awt.font.GlyphVector;
import java.awt.image.BufferedImage;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Function;

/**
 * Text rasterised once by Java2D into alpha images (coverage per pixel), drawn tinted by the
 * colour through the library's alpha modulation. Bounded by bytes and by entries; the least
 * recently drawn run is given up first.
 *
 * <p>A run is one image of the coverage Java2D's glyphs leave together, which an opaque colour
 * draws as Java2D does. A translucent colour is blended by Java2D once for each glyph, so that
 * where two glyphs overlap the pixel is blended twice; for it the run is kept as layers, each
 * of glyphs whose pixels do not meet, drawn one after the other (one colour's blends may come
 * in any order).
 */
final class GLESTextCache {
    static final int MAX_BYTES = 2 << 20;
    static final int MAX_ENTRIES = 2048;
    /** Glyphs whose pixel bounds come this close are kept in different layers. */
    private static final int GLYPH_MARGIN = 1;

    /** Draws a run of text with its baseline's start at (x, y) in device space. */
    interface Run {
        void draw(Graphics2D g, float x, float y);
    }

    /**
     * Glyph coverage of one run of text: images of width x height at (x, y) from the text's
     * integer origin, four ints an image in {@code bounds}; none when nothing is drawn.
     */
    static final class Glyphs {
        long[] handles = NONE;
        int[] bounds = new int[0];
        /** Layers were asked for and the run could not be split into glyphs: draw it otherwise. */
        boolean unsplit;
        private int bytes;

        int count() {
            return handles.length;
        }

        private static final long[] NONE = new long[0];
    }

    private final GLESImageProducer producer;
    private final LinkedHashMap<Object, Glyphs> entries = new LinkedHashMap<>(256, 0.75f, true);
    private int bytes;

    GLESTextCache(GLESImageProducer producer) {
        this.producer = producer;
    }

    Glyphs get(Object key) {
        return entries.get(key);
    }

    /**
     * Rasterises the run at (ix + fx, iy + fy) of a transparent image of w x h pixels in white
     * with the hints, keeps the coverage of the pixels it touched and caches it under the key.
     * With {@code glyphs} (the run's glyphs, given the image's font render context; null for
     * text that Java2D lays out), the coverage is kept as layers of glyphs that do not overlap,
     * and where the run cannot be split so, not at all ({@link Glyphs#unsplit}).
     */
    Glyphs put(Object key, Font font, Map<?, ?> hints, int w, int h, int ix, int iy, float fx, float fy,
               Run run, Function<FontRenderContext, GlyphVector> glyphs) {
        float ox = ix + fx, oy = iy + fy;
        int iw = Math.max(1, w), ih = Math.max(1, h);
        BufferedImage img = new BufferedImage(iw, ih, BufferedImage.TYPE_INT_ARGB);
        Graphics2D g = img.createGraphics();
        g.setRenderingHints(hints);
        g.setColor(Color.WHITE);
        g.setFont(font);
        run.draw(g, ox, oy);
        FontRenderContext frc = g.getFontRenderContext();
        g.dispose();
        int[] argb = img.getRGB(0, 0, iw, ih, null, 0, iw);
        byte[] whole = new byte[iw * ih];
        for (int i = 0; i < whole.length; i++) whole[i] = (byte) (argb[i] >>> 24);
        Glyphs entry = new Glyphs();
        List<byte[]> layers = null;
        if (glyphs != null) {
            GlyphVector v = glyphs.apply(frc);
            layers = v == null ? null : layers(v, hints, iw, ih, ox, oy, whole);
            entry.unsplit = layers == null;
        }
        if (entry.unsplit) layers = List.of();
        else if (layers == null) layers = List.of(whole);
        List<long[]> made = new ArrayList<>();
        for (byte[] layer : layers) {
            int[] b = touched(layer, iw, ih);
            if (b == null) continue;
            byte[] alpha = new byte[b[2] * b[3]];
            for (int y = 0; y < b[3]; y++)
                System.arraycopy(layer, (y + b[1]) * iw + b[0], alpha, y * b[2], b[2]);
            long handle = producer.createImage(GLESImageProducer.GL_ALPHA, b[2], b[3], alpha, true);
            made.add(new long[] {handle, b[0] - ix, b[1] - iy, b[2], b[3]});
            entry.bytes += alpha.length;
        }
        entry.handles = new long[made.size()];
        entry.bounds = new int[4 * made.size()];
        for (int i = 0; i < made.size(); i++) {
            long[] m = made.get(i);
            entry.handles[i] = m[0];
            for (int k = 0; k < 4; k++) entry.bounds[4 * i + k] = (int) m[k + 1];
        }
        bytes += entry.bytes;
        // Callers look the key up first; one put twice gives up the images it replaces.
        Glyphs old = entries.put(key, entry);
        if (old != null) release(old);
        trim();
        return entry;
    }

    /** x, y, width, height of the pixels of nonzero coverage, or null. */
    private static int[] touched(byte[] a, int iw, int ih) {
        int x0 = iw, y0 = ih, x1 = -1, y1 = -1;
        for (int y = 0; y < ih; y++)
            for (int x = 0; x < iw; x++)
                if (a[y * iw + x] != 0) {
                    if (x < x0) x0 = x;
                    if (x > x1) x1 = x;
                    if (y < y0) y0 = y;
                    if (y > y1) y1 = y;
                }
        return x1 < 0 ? null : new int[] {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    /**
     * The run's coverage split into layers of glyphs whose pixel bounds (as Java2D gives them,
     * widened by a margin) do not meet, each layer rasterised by Java2D as a glyph vector of
     * its glyphs at their places; the whole coverage where no bounds meet. Null where the
     * layers do not give the run's pixels (text that Java2D lays out otherwise than its glyph
     * vector).
     */
    private static List<byte[]> layers(GlyphVector gv, Map<?, ?> hints, int iw, int ih, float ox,
                                       float oy, byte[] whole) {
        int n = gv.getNumGlyphs();
        FontRenderContext frc = gv.getFontRenderContext();
        Rectangle[] box = new Rectangle[n];
        int[] layerOf = new int[n];
        List<List<Integer>> members = new ArrayList<>();
        for (int i = 0; i < n; i++) {
            Rectangle r = gv.getGlyphPixelBounds(i, frc, ox, oy);
            layerOf[i] = -1;
            if (r.isEmpty()) continue;
            r.grow(GLYPH_MARGIN, GLYPH_MARGIN);
            box[i] = r;
            int layer = 0;
            for (; layer < members.size(); layer++) {
                boolean meets = false;
                for (int k : members.get(layer)) if (box[k].intersects(r)) { meets = true; break; }
                if (!meets) break;
            }
            if (layer == members.size()) members.add(new ArrayList<>());
            members.get(layer).add(i);
            layerOf[i] = layer;
        }
        if (members.size() <= 1) return List.of(whole);
        Font font = gv.getFont();
        BufferedImage scratch = new BufferedImage(iw, ih, BufferedImage.TYPE_INT_ARGB);
        Graphics2D g = scratch.createGraphics();
        g.setRenderingHints(hints);
        g.setColor(Color.WHITE);
        Graphics2D clear = scratch.createGraphics();
        clear.setComposite(java.awt.AlphaComposite.Clear);
        List<byte[]> layers = new ArrayList<>();
        int[] covering = new int[iw * ih];  // how many layers cover each pixel
        byte[] alone = new byte[iw * ih];   // the coverage of the last of them
        try {
            for (List<Integer> m : members) {
                int[] codes = new int[m.size()];
                for (int j = 0; j < codes.length; j++) codes[j] = gv.getGlyphCode(m.get(j));
                GlyphVector part = font.createGlyphVector(frc, codes);
                for (int j = 0; j < codes.length; j++) part.setGlyphPosition(j, gv.getGlyphPosition(m.get(j)));
                g.drawGlyphVector(part, ox, oy);
                int[] px = scratch.getRGB(0, 0, iw, ih, null, 0, iw);
                clear.fillRect(0, 0, iw, ih);
                byte[] layer = new byte[iw * ih];
                for (int p = 0; p < px.length; p++) {
                    int a = px[p] >>> 24;
                    if (a == 0) continue;
                    layer[p] = alone[p] = (byte) a;
                    covering[p]++;
                }
                layers.add(layer);
            }
        } finally {
            g.dispose();
            clear.dispose();
        }
        for (int p = 0; p < whole.length; p++) {
            int c = covering[p];
            if (c == 0 ? whole[p] != 0 : c == 1 ? whole[p] != alone[p] : whole[p] == 0) return null;
        }
        return layers;
    }

    private void trim() {
        Iterator<Glyphs> it = entries.values().iterator();
        // The entry just added stays: it is about to be drawn.
        while ((bytes > MAX_BYTES || entries.size() > MAX_ENTRIES) && entries.size() > 1) {
            Glyphs g = it.next();
            release(g);
            it.remove();
        }
    }

    private void release(Glyphs g) {
        for (long h : g.handles) producer.giveUp(h);
        bytes -= g.bytes;
        g.handles = Glyphs.NONE;
        g.bytes = 0;
    }

    void clear() {
        for (Glyphs g : entries.values()) release(g);
        entries.clear();
    }

    int size() {
        return entries.size();
    }

    int bytes() {
        return bytes;
    }
}
