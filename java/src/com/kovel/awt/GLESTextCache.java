package com.kovel.awt;

import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.function.Consumer;

/**
 * Text rasterised once by Java2D into alpha images (coverage per pixel), drawn tinted by the
 * colour through the library's alpha modulation. Bounded by bytes and by entries; the least
 * recently drawn image is given up first.
 */
final class GLESTextCache {
    static final int MAX_BYTES = 2 << 20;
    static final int MAX_ENTRIES = 2048;

    /** Glyph coverage of one run of text; (dx, dy) from the text's integer origin. */
    static final class Glyphs {
        long handle;  // 0: nothing to draw
        int dx;
        int dy;
        int width;
        int height;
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
     * Rasterises text drawn by {@code draw} at the origin (ox, oy) of a transparent image of
     * w x h pixels in white, keeps the coverage of the pixels it touched and caches it.
     */
    Glyphs put(Object key, int w, int h, int ox, int oy, Consumer<Graphics2D> draw,
               Map<?, ?> hints) {
        BufferedImage img = new BufferedImage(Math.max(1, w), Math.max(1, h),
                                              BufferedImage.TYPE_INT_ARGB);
        Graphics2D g = img.createGraphics();
        g.setRenderingHints(hints);
        g.setColor(Color.WHITE);
        g.translate(ox, oy);
        draw.accept(g);
        g.dispose();
        int iw = img.getWidth(), ih = img.getHeight();
        int[] argb = img.getRGB(0, 0, iw, ih, null, 0, iw);
        int x0 = iw, y0 = ih, x1 = -1, y1 = -1;
        for (int y = 0; y < ih; y++)
            for (int x = 0; x < iw; x++)
                if ((argb[y * iw + x] >>> 24) != 0) {
                    if (x < x0) x0 = x;
                    if (x > x1) x1 = x;
                    if (y < y0) y0 = y;
                    if (y > y1) y1 = y;
                }
        Glyphs glyphs = new Glyphs();
        if (x1 >= 0) {
            glyphs.width = x1 - x0 + 1;
            glyphs.height = y1 - y0 + 1;
            glyphs.dx = x0 - ox;
            glyphs.dy = y0 - oy;
            byte[] alpha = new byte[glyphs.width * glyphs.height];
            for (int y = 0; y < glyphs.height; y++)
                for (int x = 0; x < glyphs.width; x++)
                    alpha[y * glyphs.width + x] = (byte) (argb[(y + y0) * iw + x + x0] >>> 24);
            glyphs.handle = producer.createImage(GLESImageProducer.GL_ALPHA, glyphs.width,
                                                 glyphs.height, alpha, true);
            bytes += alpha.length;
        }
        // Callers look the key up first; one put twice gives up the image it replaces.
        Glyphs old = entries.put(key, glyphs);
        if (old != null) release(old);
        trim();
        return glyphs;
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
        if (g.handle != 0) {
            producer.giveUp(g.handle);
            bytes -= g.width * g.height;
        }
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
