package com.kovel.awt;

import com.kovel.GLESImageProducer;
import java.awt.Shape;
import java.awt.geom.PathIterator;
import java.util.Arrays;
import java.util.Iterator;
import java.util.LinkedHashMap;

/**
 * The native images of fallback drawings that paint code repeats frame after frame (the same
 * call under the same state: Swing's progress bar strokes its bar with a wide line each frame),
 * so that Java2D rasterises and the library uploads each of them once. Keyed by value: the call
 * with a copy of its geometry, and every piece of the Graphics' state the pixels depend on. Only
 * drawings that do not read the target and draw no image are kept. Bounded: at most {@value
 * #CACHE_BYTES} bytes of pixels (four a pixel) per surface, the least recently drawn image given
 * up first (through the producer, so that a queued job still drawing it keeps it until the
 * flush); an image of more than a quarter of that is not kept.
 */
public final class GLESFallbackCache {
    /** The most bytes of pixels the cache of one surface holds. */
    public static final int CACHE_BYTES = 4 << 20;

    private final GLESImageProducer producer;
    private final LinkedHashMap<Object, Entry> entries = new LinkedHashMap<>(64, 0.75f, true);
    private int bytes;

    static final class Entry {
        final long handle;
        final int bytes;

        Entry(long handle, int bytes) {
            this.handle = handle;
            this.bytes = bytes;
        }
    }

    GLESFallbackCache(GLESImageProducer producer) {
        this.producer = producer;
    }

    /** The native image of a drawing drawn before under the same key, or 0. */
    long get(Object key) {
        Entry e = entries.get(key);
        return e == null ? 0 : e.handle;
    }

    /** Keeps the native image of a drawing (the cache owns it from now on), or says false. */
    boolean put(Object key, long handle, int width, int height) {
        long size = 4L * width * height;
        if (size > CACHE_BYTES / 4) return false;
        Entry old = entries.put(key, new Entry(handle, (int) size));
        if (old != null) {
            bytes -= old.bytes;
            producer.giveUp(old.handle);
        }
        bytes += (int) size;
        Iterator<Entry> it = entries.values().iterator();
        while (bytes > CACHE_BYTES && it.hasNext()) {
            Entry e = it.next();
            if (e.handle == handle) continue;
            bytes -= e.bytes;
            producer.giveUp(e.handle);
            it.remove();
        }
        return true;
    }

    /** Gives up every image. */
    void clear() {
        for (Entry e : entries.values()) producer.giveUp(e.handle);
        entries.clear();
        bytes = 0;
    }

    /** Bytes of pixels held. */
    int bytes() {
        return bytes;
    }

    /**
     * A shape's geometry by value: its class (Java2D takes some, rectangles among them, by other
     * loops than a path of the same outline), winding rule, segment types and coordinates, as its
     * path iterator gives them untransformed (the caller may change the shape afterwards).
     */
    static final class PathKey {
        private final Class<?> kind;
        private final int rule;
        private final byte[] types;
        private final double[] coords;
        private final int hash;

        PathKey(Shape s) {
            kind = s.getClass();
            PathIterator it = s.getPathIterator(null);
            rule = it.getWindingRule();
            byte[] t = new byte[16];
            double[] c = new double[64], seg = new double[6];
            int n = 0, m = 0;
            for (; !it.isDone(); it.next()) {
                int type = it.currentSegment(seg);
                if (n == t.length) t = Arrays.copyOf(t, n * 2);
                t[n++] = (byte) type;
                int k = type == PathIterator.SEG_CUBICTO ? 6 : type == PathIterator.SEG_QUADTO ? 4
                        : type == PathIterator.SEG_CLOSE ? 0 : 2;
                if (m + k > c.length) c = Arrays.copyOf(c, Math.max(c.length * 2, m + k));
                System.arraycopy(seg, 0, c, m, k);
                m += k;
            }
            types = Arrays.copyOf(t, n);
            coords = Arrays.copyOf(c, m);
            hash = (rule * 31 + Arrays.hashCode(types)) * 31 + Arrays.hashCode(coords);
        }

        @Override
        public boolean equals(Object o) {
            if (!(o instanceof PathKey)) return false;
            PathKey k = (PathKey) o;
            return hash == k.hash && kind == k.kind && rule == k.rule && Arrays.equals(types, k.types) && Arrays.equals(coords, k.coords);
        }

        @Override
        public int hashCode() {
            return hash;
        }
    }
}
