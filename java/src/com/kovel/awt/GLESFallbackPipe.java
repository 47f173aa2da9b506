package com.kovel.awt;

import com.kovel.GLESImageProducer;
import com.kovel.awt.GLESPaintStatistics.Fallback;
import com.kovel.awt.GLESPaintStatistics.Native;
import java.awt.AlphaComposite;
import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Composite;
import java.awt.Font;
import java.awt.Graphics2D;
import java.awt.Paint;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.Shape;
import java.awt.Stroke;
import java.awt.geom.AffineTransform;
import java.awt.image.BufferedImage;
import java.util.function.Consumer;
import sun.java2d.pipe.SpanIterator;

/**
 * What the natives cannot draw, drawn by Java2D: it draws the call into an image over the call's
 * device bounds (cut to the clip's), with the Graphics' whole state, and the image is drawn
 * through the image natives; the surface's statistics count it by its {@link Fallback} kind.
 * Calls that combine with what is there (XOR, composites other than source-over) start from the
 * target's pixels, read back, and replace them.
 *
 * <p>Under a clip that is not one rectangle ({@link Fallback#CLIP}) two ways through the
 * natives come first: a solid fill or outline of a shape is Java2D's spans of it cut to the
 * clip's region ({@link GLESShapePipe#clippedSpans}); a call that meets a few of the clip's
 * rectangles is drawn once under each of them.
 */
final class GLESFallbackPipe {
    private GLESFallbackPipe() {}

    /**
     * How many of the clip's rectangles a call (an image, text) may meet and be drawn once under each
     * (a clip change and a draw each, about 15 us with llvmpipe), rather than through the
     * fallback (70 to 300 us, by the area the image covers): a few, more for a larger image.
     */
    private static int rectDraws(Rectangle deviceBounds) {
        return deviceBounds == null ? 4 : 4 + (int) Math.min(16, (long) deviceBounds.width * deviceBounds.height / 4096);
    }

    /** Whether the clip's rectangle at i meets the bounds (null: anything). */
    private static boolean meets(GLESGraphics2D sg, int i, Rectangle b) {
        return b == null || sg.clipRects[i] < (long) b.x + b.width && sg.clipRects[i + 2] > b.x
                && sg.clipRects[i + 1] < (long) b.y + b.height && sg.clipRects[i + 3] > b.y;
    }

    private static int rectsMet(GLESGraphics2D sg, Rectangle b) {
        int n = 0;
        for (int i = 0; i < sg.clipRects.length; i += 4) if (meets(sg, i, b)) n++;
        return n;
    }

    /**
     * The call op (drawn on a Graphics in sg's user space) through Java2D, counted as kind;
     * deviceBounds: the device pixels it may touch, null for the whole clip.
     */
    static void fallback(GLESGraphics2D sg, Fallback kind, Rectangle deviceBounds, Consumer<Graphics2D> op) {
        fallback(sg, kind, deviceBounds, op, null, false, 0);
    }

    /** The fallback of a solid fill (fill) or outline of a shape, whose image is not kept. */
    static void fallback(GLESGraphics2D sg, Fallback kind, Rectangle deviceBounds, Consumer<Graphics2D> op, Shape shape,
                         boolean fill) {
        fallback(sg, kind, deviceBounds, op, shape, fill, 0);
    }

    /** The calls whose fallback images are kept: fill(shape) and draw(shape). */
    static final int FILL = 1, DRAW = 2;

    /** A fallback drawing by value: the call, its shape's geometry and the state its pixels depend on. */
    private record FallbackKey(int call, GLESFallbackCache.PathKey shape, Rectangle bounds,
                               AffineTransform transform, Shape clip, Stroke stroke, Paint paint,
                               Composite composite, RenderingHints hints, Object strokeControl,
                               Object resolution, Font font, Color background) {}

    /**
     * The fallback of a solid fill (fill) or outline of a shape (shape, or null for another
     * call), as Java2D's pixel calls become shapes under a shaped clip: such a clip draws it as
     * {@link GLESShapePipe#clippedSpans}. A call given as FILL or DRAW (op is then fill(shape) or
     * draw(shape)) keeps its image in the surface's fallback cache ({@link GLESFallbackCache})
     * and draws it again when the same call comes under the same state, unless the drawing reads
     * the target, or a piece of the state cannot be compared by value (a clip that is not a
     * rectangle, a paint that is not a colour, a stroke that is not a BasicStroke).
     */
    static void fallback(GLESGraphics2D sg, Fallback kind, Rectangle deviceBounds, Consumer<Graphics2D> op, Shape shape,
                         boolean fill, int call) {
        if (kind == Fallback.CLIP && shape != null && sg.clipRegion != null && !sg.tooLarge(shape)) {
            // Java2D fills the stroked shape of an outline of any other stroke.
            if (fill || sg.stroke instanceof BasicStroke) GLESShapePipe.clippedSpans(sg, shape, fill, sg.argb());
            else GLESShapePipe.clippedSpans(sg, sg.stroke.createStrokedShape(shape), true, sg.argb());
            return;
        }
        if (kind == Fallback.CLIP && sg.clipRects != null && rectsMet(sg, deviceBounds) <= rectDraws(deviceBounds)) {
            // The call meets few rectangles of the clip: the call once under each, through the natives.
            sg.stats.countNative(Native.RECT_CLIPS);
            for (int i = 0; i < sg.clipRects.length; i += 4) {
                if (!meets(sg, i, deviceBounds)) continue;
                op.accept(sg.underClipRect(i));
            }
            return;
        }
        sg.stats.countFallback(kind);
        Rectangle b = deviceBounds == null ? new Rectangle(sg.clipRect) : deviceBounds.intersection(sg.clipRect);
        if (b.isEmpty()) return;
        boolean destination = sg.xorColor != null || !(sg.composite instanceof AlphaComposite)
                || (((AlphaComposite) sg.composite).getRule() != AlphaComposite.SRC_OVER);
        FallbackKey key = null;
        if (call != 0 && !destination && sg.rectangularClip && sg.paint instanceof Color
                && sg.stroke instanceof BasicStroke) {
            key = new FallbackKey(call, new GLESFallbackCache.PathKey(shape), new Rectangle(b),
                                  new AffineTransform(sg.transform), sg.deviceClip, sg.stroke, sg.paint, sg.composite,
                                  sg.hints.all(), sg.hints.value(RenderingHints.KEY_STROKE_CONTROL),
                                  sg.hints.value(RenderingHints.KEY_RESOLUTION_VARIANT), sg.font, sg.background);
            long kept = sg.surface.fallbacks.get(key);
            if (kept != 0) {
                sg.surface.plain(sg.clipRect);
                sg.surface.drawImage(kept, b.x, b.y, b.width, b.height);
                return;
            }
        }
        BufferedImage img = new BufferedImage(b.width, b.height, BufferedImage.TYPE_INT_ARGB);
        if (destination) {
            int[] px = sg.surface.readPixels(b);
            if (px == null) {
                sg.stats.countApproximated();
                destination = false;
            } else {
                for (int i = 0; i < px.length; i++) px[i] |= 0xff000000;
                img.setRGB(0, 0, b.width, b.height, px, 0, b.width);
            }
        }
        Graphics2D g = img.createGraphics();
        g.translate(-b.x, -b.y);
        // Under a shaped clip the image keeps the pixels of the clip's region only, cut out
        // afterwards: the clip's shape moved into a small image would cross its edges elsewhere.
        boolean cut = kind == Fallback.CLIP && sg.clipRegion != null;
        if (sg.deviceClip != null && !cut) g.clip(sg.deviceClip);
        g.transform(sg.transform);
        g.setRenderingHints(sg.hints.all());
        g.setRenderingHint(RenderingHints.KEY_STROKE_CONTROL, sg.hints.value(RenderingHints.KEY_STROKE_CONTROL));
        g.setRenderingHint(RenderingHints.KEY_RESOLUTION_VARIANT,
                           sg.hints.value(RenderingHints.KEY_RESOLUTION_VARIANT));
        g.setBackground(sg.background);
        g.setFont(sg.font);
        g.setStroke(sg.stroke);
        g.setPaint(sg.paint);
        if (sg.xorColor != null) g.setXORMode(sg.xorColor);
        else g.setComposite(sg.composite);
        op.accept(g);
        g.dispose();
        if (destination) {
            int[] px = img.getRGB(0, 0, b.width, b.height, null, 0, b.width);
            for (int i = 0; i < px.length; i++) px[i] |= 0xff000000;
            img.setRGB(0, 0, b.width, b.height, px, 0, b.width);
        }
        if (cut) keepRegion(sg, img, b);
        long handle = sg.surface.producer().createImage(GLESImageProducer.GL_RGBA, b.width, b.height,
                                                        GLESImageCache.rgba(img), false);
        sg.surface.plain(sg.clipRect);
        sg.surface.drawImage(handle, b.x, b.y, b.width, b.height);
        if (key == null || !sg.surface.fallbacks.put(key, handle, b.width, b.height)) sg.surface.producer().giveUp(handle);
    }

    /** Clears the pixels of an image over the device rectangle b that lie outside the clip's region. */
    private static void keepRegion(GLESGraphics2D sg, BufferedImage img, Rectangle b) {
        int[] px = img.getRGB(0, 0, b.width, b.height, null, 0, b.width);
        int[] kept = new int[px.length];
        int[] box = {b.x, b.y, b.x + b.width, b.y + b.height};
        SpanIterator it = sg.clipRegion.getSpanIterator(box);
        while (it.nextSpan(box))
            for (int y = box[1]; y < box[3]; y++) {
                int o = (y - b.y) * b.width + box[0] - b.x;
                System.arraycopy(px, o, kept, o, box[2] - box[0]);
            }
        img.setRGB(0, 0, b.width, b.height, kept, 0, b.width);
    }
}
