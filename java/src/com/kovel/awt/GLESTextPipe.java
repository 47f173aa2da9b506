package com.kovel.awt;

import static com.kovel.awt.GLESGraphics2D.MAX_COORDINATE;
import static com.kovel.awt.GLESGraphics2D.MAX_IMAGE_PIXELS;
import static com.kovel.awt.GLESGraphics2D.isTranslation;

import com.kovel.GLESImageProducer;
import com.kovel.awt.GLESPaintStatistics.Fallback;
import com.kovel.awt.GLESPaintStatistics.Native;
import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.font.FontRenderContext;
import java.awt.font.GlyphVector;
import java.awt.image.BufferedImage;
import java.text.AttributedCharacterIterator;
import java.util.Arrays;
import java.util.function.Consumer;
import sun.font.FontDesignMetrics;
import sun.font.FontUtilities;

/**
 * Text: each run's glyph images rasterised once by Java2D at the run's origin's fraction of a
 * pixel and kept in the surface's text cache ({@link GLESTextCache}), then drawn at each glyph's
 * place, tinted by the colour. Opaque LCD text is the cache's greyscale antialiased text, or,
 * where {@value #LCD_PROPERTY} is {@code readback}, Java2D's LCD text over the target's pixels
 * read back. Text under a transform that is not a translation, a paint that is not a colour, a
 * composite that blends otherwise than source-over, XOR or a clip that is not one rectangle,
 * and attributed text, go through {@link GLESFallbackPipe}.
 */
final class GLESTextPipe {
    private GLESTextPipe() {}

    /**
     * What changes a run's glyph images: its text, font, hints, origin's fraction, and whether
     * it is kept as layers (for a translucent colour) or one image.
     */
    private record TextKey(Object text, Font font, Object hints, float fx, float fy, boolean layered) {}

    static void drawString(GLESGraphics2D sg, String str, float x, float y) {
        if (str == null) throw new NullPointerException("String is null");
        if (sg.nothing()) return;
        if (str.isEmpty()) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        Font f = sg.font;
        // Java2D lays complex text out (TextLayout): its glyphs are then not the string's.
        drawText(sg, str, x, y, (g, gx, gy) -> g.drawString(str, gx, gy),
                 frc -> f.hasLayoutAttributes() || FontUtilities.isComplexText(str.toCharArray(), 0, str.length())
                        ? null : f.createGlyphVector(frc, str),
                 () -> FontDesignMetrics.getMetrics(f, sg.getFontRenderContext()).stringWidth(str),
                 g -> g.drawString(str, x, y));
    }

    static void drawChars(GLESGraphics2D sg, char[] data, int offset, int length, int x, int y) {
        if (data == null) throw new NullPointerException("char data is null");
        if (offset < 0 || length < 0 || offset + length < length || offset + length > data.length)
            throw new ArrayIndexOutOfBoundsException("bad offset/length");
        drawString(sg, new String(data, offset, length), x, y);
    }

    static void drawGlyphVector(GLESGraphics2D sg, GlyphVector gv, float x, float y) {
        if (gv == null) throw new NullPointerException("GlyphVector is null");
        if (sg.nothing()) return;
        int n = gv.getNumGlyphs();
        if (n == 0) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        if ((gv.getLayoutFlags() & GlyphVector.FLAG_HAS_TRANSFORMS) != 0) {
            GLESFallbackPipe.fallback(sg, Fallback.TEXT, null, g -> g.drawGlyphVector(gv, x, y));
            return;
        }
        Object key = java.util.List.of(gv.getFont(), gv.getFontRenderContext(),
                                       Arrays.toString(gv.getGlyphCodes(0, n, null)),
                                       Arrays.toString(gv.getGlyphPositions(0, n + 1, null)));
        drawText(sg, key, x, y, (g, gx, gy) -> g.drawGlyphVector(gv, gx, gy), frc -> gv,
                 () -> (int) Math.ceil(gv.getLogicalBounds().getWidth()),
                 g -> g.drawGlyphVector(gv, x, y));
    }

    static void drawString(GLESGraphics2D sg, AttributedCharacterIterator it, float x, float y) {
        if (it == null) throw new NullPointerException("AttributedCharacterIterator is null");
        if (sg.nothing()) return;
        GLESFallbackPipe.fallback(sg, Fallback.TEXT, null, g -> g.drawString(it, x, y));
    }

    /**
     * Opaque LCD text (what Swing draws where the desktop asks for subpixel text) is drawn by
     * Java2D onto the destination's pixels, read back, where the system property
     * {@code glesrender.text.lcd} is {@code readback} (read at each run of LCD text); otherwise
     * it is the glyph cache's greyscale antialiased text (Java2D's LCD blend needs the
     * destination, which GL ES 1.x blending cannot weigh per channel with its gamma).
     */
    private static final String LCD_PROPERTY = "glesrender.text.lcd";
    /** LCD glyphs reach this far beside greyscale ones (the filter over subpixels). */
    private static final int LCD_MARGIN = 2;

    /**
     * Text through the glyph cache. run draws the text at a point of a Graphics in device
     * space; glyphs gives its glyph vector for a font render context (for a translucent
     * colour, blended glyph by glyph); whole draws the whole call in a fallback.
     *
     * <p>As Java2D: the translation is rounded to whole pixels (half up) and the origin's own
     * fraction kept; the glyphs are rasterised at that fraction from a whole pixel.
     */
    private static void drawText(GLESGraphics2D sg, Object text, float x, float y, GLESTextCache.Run run,
                                 java.util.function.Function<FontRenderContext, GlyphVector> glyphs,
                                 java.util.function.IntSupplier width, Consumer<Graphics2D> whole) {
        Fallback f = null;
        if (sg.xorColor != null) f = Fallback.XOR;
        else if (!(sg.paint instanceof Color)) f = Fallback.PAINT;
        else if (!sg.solidComposite()) f = Fallback.COMPOSITE;
        else if (!sg.rectangularClip) f = Fallback.CLIP;
        else if (!isTranslation(sg.transform)) f = Fallback.TEXT;
        double tx = Math.floor(sg.transform.getTranslateX() + 0.5), ty = Math.floor(sg.transform.getTranslateY() + 0.5);
        float dx = (float) (x + tx), dy = (float) (y + ty);
        if (f == null && !(Math.abs(dx) < MAX_COORDINATE && Math.abs(dy) < MAX_COORDINATE)) f = Fallback.OTHER;
        if (f != null) {
            GLESFallbackPipe.fallback(sg, f, null, whole);
            return;
        }
        long ix = (long) Math.floor(dx), iy = (long) Math.floor(dy);
        float fx = dx - ix, fy = dy - iy;
        int argb = sg.argb();
        boolean translucent = argb >>> 24 != 255;
        // Java2D draws LCD text of a translucent colour, and into a translucent image, greyscale.
        boolean lcd = !translucent && lcdText(sg);
        // Java2D blends glyph after glyph: where glyphs overlap, one image of their coverage
        // blends a translucent colour otherwise (by tens per channel), so its runs are layers of
        // glyphs that do not overlap. An opaque colour's run is one image (2 per channel off
        // where antialiased glyphs overlap: Java2D rounds each of its blends).
        Object hintKey = java.util.List.of(sg.hints.value(RenderingHints.KEY_TEXT_ANTIALIASING),
                                           sg.hints.value(RenderingHints.KEY_ANTIALIASING),
                                           sg.hints.value(RenderingHints.KEY_FRACTIONALMETRICS),
                                           sg.hints.value(RenderingHints.KEY_TEXT_LCD_CONTRAST));
        TextKey key = new TextKey(text, sg.font, hintKey, fx, fy, translucent);
        GLESTextCache.Glyphs cached = sg.surface.text.get(key);
        if (cached == null) {
            int size = Math.max(1, Math.min(sg.font.getSize(), 2048));
            int pad = size + 4;
            long w = (long) width.getAsInt() + 2L * pad, h = 3L * pad;
            if (w * h > MAX_IMAGE_PIXELS || w <= 0) {
                GLESFallbackPipe.fallback(sg, Fallback.OTHER, null, whole);
                return;
            }
            FontMetrics fm = FontDesignMetrics.getMetrics(sg.font, sg.getFontRenderContext());
            int oy = Math.min(pad + fm.getAscent(), (int) h - 1);
            cached = sg.surface.text.put(key, sg.font, sg.hints.all(), (int) w, (int) h + fm.getDescent(), pad, oy,
                                         fx, fy, run, translucent ? glyphs : null);
        }
        if (cached.unsplit) {
            // Glyphs that Java2D lays out otherwise than their vector: it blends them itself.
            GLESFallbackPipe.fallback(sg, Fallback.TEXT, null, whole);
            return;
        }
        int n = cached.count();
        if (n == 0) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        if (lcd && "readback".equals(System.getProperty(LCD_PROPERTY)) && lcdReadBack(sg, cached, ix, iy, whole)) return;
        Rectangle c = sg.clipRect;
        boolean drawn = false;
        for (int i = 0; i < n; i++) {
            int[] b = cached.bounds;
            long gx = ix + b[4 * i], gy = iy + b[4 * i + 1];
            int gw = b[4 * i + 2], gh = b[4 * i + 3];
            if (gx >= (long) c.x + c.width || gy >= (long) c.y + c.height || gx + gw <= c.x || gy + gh <= c.y)
                continue;
            if (!drawn) {
                sg.surface.plain(c);
                sg.surface.color(argb);
                drawn = true;
            }
            sg.surface.drawImage(cached.handles[i], (int) gx, (int) gy, gw, gh);
        }
        if (!drawn) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        sg.stats.countNative(Native.TEXT);
        if (lcd) sg.stats.countApproximated();
    }

    /**
     * Opaque LCD text drawn by Java2D onto the destination read back over the run's pixels
     * (those of its greyscale glyphs, widened by the LCD filter's reach), then drawn as an
     * image. False where the pixels cannot be read.
     */
    private static boolean lcdReadBack(GLESGraphics2D sg, GLESTextCache.Glyphs grey, long ix, long iy,
                                       Consumer<Graphics2D> whole) {
        int[] b = grey.bounds;
        long x0 = Long.MAX_VALUE, y0 = Long.MAX_VALUE, x1 = Long.MIN_VALUE, y1 = Long.MIN_VALUE;
        for (int i = 0; i < grey.count(); i++) {
            x0 = Math.min(x0, ix + b[4 * i] - LCD_MARGIN);
            y0 = Math.min(y0, iy + b[4 * i + 1] - 1);
            x1 = Math.max(x1, ix + b[4 * i] + b[4 * i + 2] + LCD_MARGIN);
            y1 = Math.max(y1, iy + b[4 * i + 1] + b[4 * i + 3] + 1);
        }
        Rectangle c = sg.clipRect;
        long cx0 = Math.max(x0, c.x), cy0 = Math.max(y0, c.y);
        long cx1 = Math.min(x1, (long) c.x + c.width), cy1 = Math.min(y1, (long) c.y + c.height);
        if (cx0 >= cx1 || cy0 >= cy1) {
            sg.stats.countNative(Native.NOTHING);
            return true;
        }
        Rectangle r = new Rectangle((int) cx0, (int) cy0, (int) (cx1 - cx0), (int) (cy1 - cy0));
        if (r.x < 0) return false;
        int[] px = sg.surface.readPixels(r);
        if (px == null) return false;
        for (int i = 0; i < px.length; i++) px[i] |= 0xff000000;
        // The image keeps the screen's columns: Java2D places LCD glyphs at thirds of a pixel
        // by float sums that round differently at other magnitudes of x.
        BufferedImage img = new BufferedImage(r.x + r.width, r.height, BufferedImage.TYPE_INT_RGB);
        img.setRGB(r.x, 0, r.width, r.height, px, 0, r.width);
        Graphics2D g = img.createGraphics();
        g.clipRect(r.x, 0, r.width, r.height);
        g.translate(0, -r.y);
        g.transform(sg.transform);
        g.setRenderingHints(sg.hints.all());
        g.setFont(sg.font);
        g.setPaint(sg.paint);
        g.setComposite(sg.composite);
        whole.accept(g);
        g.dispose();
        long handle = sg.surface.producer().createImage(GLESImageProducer.GL_RGBA, r.width, r.height,
                                                        GLESImageCache.rgba(img.getSubimage(r.x, 0, r.width, r.height)),
                                                        false);
        sg.surface.plain(c);
        sg.surface.drawImage(handle, r.x, r.y, r.width, r.height);
        sg.surface.producer().giveUp(handle);
        sg.stats.countFallback(Fallback.TEXT);
        return true;
    }

    private static boolean lcdText(GLESGraphics2D sg) {
        Object aa = sg.hints.value(RenderingHints.KEY_TEXT_ANTIALIASING);
        return aa == RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_HRGB || aa == RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_HBGR
                || aa == RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_VRGB || aa == RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_VBGR;
    }
}
