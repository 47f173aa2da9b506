package com.kovel.awt;

import static com.kovel.awt.GLESGraphics2D.MAX_COORDINATE;
import static com.kovel.awt.GLESGraphics2D.MAX_IMAGE_PIXELS;
import static com.kovel.awt.GLESGraphics2D.QUIET;
import static com.kovel.awt.GLESGraphics2D.isTranslation;

import com.kovel.GLESImageProducer;
import com.kovel.awt.GLESPaintStatistics.Fallback;
import com.kovel.awt.GLESPaintStatistics.Native;
import java.awt.AlphaComposite;
import java.awt.Color;
import java.awt.Image;
import java.awt.Paint;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.Transparency;
import java.awt.geom.AffineTransform;
import java.awt.geom.Rectangle2D;
import java.awt.image.BufferedImage;
import java.awt.image.BufferedImageOp;
import java.awt.image.ImageObserver;
import java.awt.image.RenderedImage;
import java.awt.image.renderable.RenderableImage;

/**
 * Images: through the image natives, from the surface's image cache ({@link GLESImageCache}):
 * unscaled, or a copy that Java2D scaled (kept as a variant of the image), and under a transform
 * that is not a translation through the transform natives; over a background colour where one
 * is given and the image is not opaque. Also {@code copyArea}, the target's pixels read back and
 * drawn as an image. XOR, composites other than source-over or Src, and shaped clips go through
 * {@link GLESFallbackPipe}.
 */
final class GLESImagePipe {
    private GLESImagePipe() {}

    static boolean drawImage(GLESGraphics2D sg, Image img, int x, int y, Color bgcolor, ImageObserver observer) {
        if (img == null) return true;
        int w = img.getWidth(observer), h = img.getHeight(observer);
        if (w < 0 || h < 0) {
            sg.stats.countNative(Native.NOTHING);
            return false;
        }
        return image(sg, img, x, y, x + w, y + h, 0, 0, w, h, bgcolor, observer);
    }

    static boolean drawImage(GLESGraphics2D sg, Image img, int x, int y, int width, int height, Color bgcolor,
                             ImageObserver observer) {
        if (img == null) return true;
        if (width == 0 || height == 0) {
            sg.stats.countNative(Native.NOTHING);
            return true;
        }
        int w = img.getWidth(observer), h = img.getHeight(observer);
        if (w < 0 || h < 0) {
            sg.stats.countNative(Native.NOTHING);
            return false;
        }
        return image(sg, img, x, y, x + width, y + height, 0, 0, w, h, bgcolor, observer);
    }

    static boolean drawImage(GLESGraphics2D sg, Image img, int dx1, int dy1, int dx2, int dy2, int sx1, int sy1,
                             int sx2, int sy2, Color bgcolor, ImageObserver observer) {
        if (img == null) return true;
        if (dx1 == dx2 || dy1 == dy2 || sx1 == sx2 || sy1 == sy2) {
            sg.stats.countNative(Native.NOTHING);
            return true;
        }
        return image(sg, img, dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, bgcolor, observer);
    }

    /** Every drawImage overload ends here, with both rectangles given by their corners. */
    private static boolean image(GLESGraphics2D sg, Image img, int dx1, int dy1, int dx2, int dy2, int sx1, int sy1,
                                 int sx2, int sy2, Color bg, ImageObserver observer) {
        if (sg.disposed || sg.clipRect.isEmpty()) {
            sg.stats.countNative(Native.NOTHING);
            return true;
        }
        Fallback f = null;
        if (sg.xorColor != null) f = Fallback.XOR;
        else if (!sg.rectangularClip) f = Fallback.CLIP;
        else if (!(sg.composite instanceof AlphaComposite)
                 || ((AlphaComposite) sg.composite).getAlpha() != 1f
                 || (((AlphaComposite) sg.composite).getRule() != AlphaComposite.SRC_OVER
                     && ((AlphaComposite) sg.composite).getRule() != AlphaComposite.SRC))
            f = Fallback.COMPOSITE;
        long ldx1 = Math.min(dx1, dx2), ldy1 = Math.min(dy1, dy2);
        long dw = Math.abs((long) dx2 - dx1), dh = Math.abs((long) dy2 - dy1);
        Rectangle devBounds = sg.deviceRect(ldx1, ldy1, dw, dh, sg.intTranslate ? 0 : 1);
        if (f == null && !sg.intTranslate
                && (!isFinite(sg.transform) || sg.tooLarge(new Rectangle2D.Double(ldx1, ldy1, dw, dh))))
            f = Fallback.OTHER;
        if (f == null && sg.intTranslate
                && (Math.abs(ldx1 + sg.tx) > MAX_COORDINATE || Math.abs(ldy1 + sg.ty) > MAX_COORDINATE
                    || dw > MAX_COORDINATE || dh > MAX_COORDINATE)) {
            if (devBounds.isEmpty()) {
                sg.stats.countNative(Native.NOTHING);
                return true;
            }
            f = Fallback.OTHER;
        }
        if (f == null && !sg.intTranslate && isTranslation(sg.transform)
                && dx2 > dx1 && dy2 > dy1 && sx2 > sx1 && sy2 > sy1) {
            Object interpolation = sg.hints.value(RenderingHints.KEY_INTERPOLATION);
            boolean scaled = dx2 - dx1 != sx2 - sx1 || dy2 - dy1 != sy2 - sy1;
            if (interpolation == null || interpolation == RenderingHints.VALUE_INTERPOLATION_NEAREST_NEIGHBOR) {
                // Java2D draws an upright image of nearest neighbours under a translation by
                // fractions at the translation rounded, as an untransformed image; but it
                // transforms one it scales that is not opaque (it has no loop that scales it).
                if (scaled && !(img instanceof BufferedImage && ((BufferedImage) img).getTransparency() == Transparency.OPAQUE)) {
                    f = Fallback.OTHER;
                } else {
                    GLESGraphics2D g = sg.rounded();
                    if (g != null) return image(g, img, dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, bg, observer);
                }
            }
        }
        GLESImageCache.Entry e = f == null ? sg.surface.images.lookup(img, observer) : null;
        if (f == null && e == null) {
            sg.stats.countNative(Native.NOTHING);
            return false;
        }
        boolean src = ((AlphaComposite) (sg.composite instanceof AlphaComposite ? sg.composite : AlphaComposite.SrcOver))
                .getRule() == AlphaComposite.SRC;
        if (f == null && src && !e.opaque && bg == null) f = Fallback.COMPOSITE;
        if (f != null) {
            sg.surface.images.endDraw();
            GLESFallbackPipe.fallback(sg, f, devBounds,
                                      g -> g.drawImage(img, dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, bg, observer));
            return true;
        }
        boolean identity = dx2 - dx1 == e.width && dy2 - dy1 == e.height && sx1 == 0 && sy1 == 0
                && sx2 == e.width && sy2 == e.height;
        long handle = e.handle;
        if (!identity) {
            if (dw * dh > MAX_IMAGE_PIXELS) {
                sg.surface.images.endDraw();
                GLESFallbackPipe.fallback(sg, Fallback.OTHER, devBounds,
                                          g -> g.drawImage(img, dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, bg, observer));
                return true;
            }
            Object interpolation = sg.hints.value(RenderingHints.KEY_INTERPOLATION);
            if (interpolation == null) interpolation = RenderingHints.VALUE_INTERPOLATION_NEAREST_NEIGHBOR;
            GLESImageCache.VariantKey key = new GLESImageCache.VariantKey(
                    (int) (dx1 - ldx1), (int) (dy1 - ldy1), (int) (dx2 - ldx1), (int) (dy2 - ldy1),
                    sx1, sy1, sx2, sy2, interpolation);
            handle = sg.surface.images.variant(e, img, key, (int) dw, (int) dh);
        }
        if (bg != null && !e.opaque) {
            // Java2D puts the image over the background colour, then over the target.
            Color keep = sg.color;
            Paint keepPaint = sg.paint;
            sg.setColor(bg);
            if (sg.intTranslate) {
                Rectangle c = sg.clipRect;
                long x = ldx1 + sg.tx, y = ldy1 + sg.ty;
                Rectangle r = sg.clampRect(x, y, x + dw, y + dh);
                if (!r.isEmpty()) {
                    sg.surface.plain(c);
                    sg.surface.color(sg.argb());
                    sg.surface.fillRect(r.x, r.y, r.width, r.height);
                }
            } else {
                GLESShapePipe.shapeSpans(sg, new Rectangle2D.Double(ldx1, ldy1, dw, dh));
                if (sg.spans.count > 0) {
                    sg.surface.plain(sg.clipRect);
                    sg.surface.color(sg.argb());
                    sg.surface.fillSpans(sg.spans.rects, sg.spans.count);
                }
            }
            sg.color = keep;
            sg.paint = keepPaint;
        }
        if (sg.intTranslate) {
            long x = ldx1 + sg.tx, y = ldy1 + sg.ty;
            if (sg.clampRect(x, y, x + dw, y + dh).isEmpty()) {
                sg.stats.countNative(Native.NOTHING);
            } else {
                sg.surface.plain(sg.clipRect);
                sg.surface.drawImage(handle, (int) x, (int) y, (int) dw, (int) dh);
                sg.stats.countNative(Native.IMAGE);
            }
        } else {
            sg.surface.matrix(sg.clipRect, sg.transform);
            sg.surface.drawImage(handle, (int) ldx1, (int) ldy1, (int) dw, (int) dh);
            sg.stats.countNative(Native.TRANSFORMED_IMAGE);
        }
        sg.surface.images.endDraw();
        return true;
    }

    private static boolean isFinite(AffineTransform t) {
        double[] m = new double[6];
        t.getMatrix(m);
        for (double v : m) if (!Double.isFinite(v)) return false;
        return t.getDeterminant() != 0;
    }

    static boolean drawImage(GLESGraphics2D sg, Image img, AffineTransform xform, ImageObserver obs) {
        if (img == null) return true;
        if (xform == null || xform.isIdentity()) return drawImage(sg, img, 0, 0, null, obs);
        AffineTransform keep = sg.transform;
        sg.transform = new AffineTransform(sg.transform);
        sg.transform.concatenate(xform);
        sg.transformChanged();
        try {
            return drawImage(sg, img, 0, 0, null, obs);
        } finally {
            sg.transform = keep;
            sg.transformChanged();
        }
    }

    static void drawImage(GLESGraphics2D sg, BufferedImage img, BufferedImageOp op, int x, int y) {
        if (img == null) return;
        BufferedImage filtered = op == null ? img : op.filter(img, null);
        drawImage(sg, filtered, x, y, null, null);
        // A filtered copy is drawn once: its native image goes at once (after its queued job).
        if (filtered != img) sg.surface.images.changed(filtered);
    }

    static void drawRenderedImage(GLESGraphics2D sg, RenderedImage img, AffineTransform xform) {
        if (img == null) return;
        BufferedImage b;
        if (img instanceof BufferedImage) {
            b = (BufferedImage) img;
        } else {
            java.awt.image.WritableRaster r = img.getColorModel().createCompatibleWritableRaster(
                    img.getWidth(), img.getHeight());
            img.copyData(r.createWritableTranslatedChild(img.getMinX(), img.getMinY()));
            b = new BufferedImage(img.getColorModel(), r, img.getColorModel().isAlphaPremultiplied(), null);
        }
        AffineTransform t = AffineTransform.getTranslateInstance(img.getMinX(), img.getMinY());
        if (xform != null) t.preConcatenate(xform);
        drawImage(sg, b, t, null);
        if (b != img) sg.surface.images.changed(b);
    }

    static void drawRenderableImage(GLESGraphics2D sg, RenderableImage img, AffineTransform xform) {
        if (img == null) return;
        drawRenderedImage(sg, img.createDefaultRendering(), xform);
    }

    static void copyArea(GLESGraphics2D sg, int x, int y, int width, int height, int dx, int dy) {
        if (sg.nothing()) return;
        if (width > 0 && height > 0 && !sg.intTranslate && isTranslation(sg.transform)) {
            // Java2D copies under a translation by fractions with the translation rounded.
            GLESGraphics2D g = sg.rounded();
            if (g != null) {
                g.copyArea(x, y, width, height, dx, dy);
                return;
            }
        }
        if (width <= 0 || height <= 0 || !sg.intTranslate) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        sg.stats.countFallback(Fallback.COPY_AREA);
        Rectangle src = new Rectangle(0, 0, sg.surface.getWidth(), sg.surface.getHeight())
                .intersection(new Rectangle(x + sg.tx, y + sg.ty, width, height));
        if (src.isEmpty()) return;
        int[] px = sg.surface.readPixels(src);
        if (px == null) {
            sg.stats.countApproximated();
            return;
        }
        boolean plainCopy = sg.composite instanceof AlphaComposite && ((AlphaComposite) sg.composite).getAlpha() == 1f
                && (((AlphaComposite) sg.composite).getRule() == AlphaComposite.SRC_OVER
                    || ((AlphaComposite) sg.composite).getRule() == AlphaComposite.SRC);
        if (!sg.rectangularClip || !plainCopy) {
            // Java2D copies into the clip's pixels only, by the composite (its extra alpha too):
            // the copy is an image drawn under the clip and the composite.
            BufferedImage copy = new BufferedImage(src.width, src.height, BufferedImage.TYPE_INT_RGB);
            copy.setRGB(0, 0, src.width, src.height, px, 0, src.width);
            GLESGraphics2D g = new GLESGraphics2D(sg, QUIET);
            if (sg.xorColor != null) g.setPaintMode();
            g.drawImage(copy, src.x + dx - sg.tx, src.y + dy - sg.ty, null);
            sg.surface.images.changed(copy);
            return;
        }
        byte[] rgba = new byte[px.length * 4];
        for (int i = 0, o = 0; i < px.length; i++, o += 4) {
            rgba[o] = (byte) (px[i] >> 16);
            rgba[o + 1] = (byte) (px[i] >> 8);
            rgba[o + 2] = (byte) px[i];
            rgba[o + 3] = (byte) 255;
        }
        Rectangle dst = new Rectangle(src.x + dx, src.y + dy, src.width, src.height);
        if (sg.clipRect.intersection(dst).isEmpty()) return;
        long handle = sg.surface.producer().createImage(GLESImageProducer.GL_RGBA, src.width, src.height,
                                                        rgba, false);
        sg.surface.plain(sg.clipRect);
        sg.surface.drawImage(handle, dst.x, dst.y, dst.width, dst.height);
        sg.surface.producer().giveUp(handle);
    }
}
