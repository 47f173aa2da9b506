package com.kovel.awt;

import static com.kovel.awt.GLESGraphics2D.isTranslation;

import com.kovel.awt.GLESPaintStatistics.Fallback;
import com.kovel.awt.GLESPaintStatistics.Native;
import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.Polygon;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.Shape;
import java.awt.geom.AffineTransform;
import java.awt.geom.Arc2D;
import java.awt.geom.Ellipse2D;
import java.awt.geom.Rectangle2D;
import java.awt.geom.RoundRectangle2D;
import java.awt.image.BufferedImage;
import java.util.Arrays;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.function.Consumer;
import sun.java2d.pipe.Region;
import sun.java2d.pipe.RenderingEngine;
import sun.java2d.pipe.ShapeSpanIterator;
import sun.java2d.pipe.SpanIterator;

/**
 * Rectangles, lines, polygons, ovals, arcs, rounded rectangles and any shape, filled or outlined,
 * as spans: the pixels Java2D sets for them, as rectangles that do not overlap, posted in one
 * job ({@link GLESSpans}).
 *
 * <ul>
 *   <li>rectangles, rectangle outlines and horizontal or vertical lines through the rectangle and
 *       line natives, or (translucent, or cut by the clip) as spans, so that nothing blends twice;
 *   <li>polygons filled under a translation by whole pixels as Java2D's span iterator gives them
 *       (even-odd);
 *   <li>other fills and thin outlines as the pixels Java2D sets for them in a mask of their
 *       device bounds; sloped lines from a cache of the pixels of each direction and extent;
 *   <li>under a clip that is not one rectangle, fills and outlines as the spans Java2D's span
 *       pipeline gives, cut to the clip's region ({@link #clippedSpans});
 *   <li>everything else through {@link GLESFallbackPipe}.
 * </ul>
 */
final class GLESShapePipe {
    private GLESShapePipe() {}

    /** The longest extent of a sloped line drawn from the line cache; longer ones take the fallback. */
    private static final int MAX_LINE_EXTENT = 4096;

    /**
     * The pixels of sloped thin lines as Java2D draws them, by direction, extent and opacity:
     * translated copies of a line reuse them. Shared by every Graphics of every surface, and
     * locked, as Swing may paint off the event thread. Bounded by bytes: at most {@value
     * #LINE_CACHE_BYTES} bytes of rectangles (16 each; a line of the longest extent drawn
     * natively, {@value #MAX_LINE_EXTENT} pixels, has at most {@value #MAX_LINE_EXTENT} + 1), the
     * least recently drawn line given up first.
     */
    private static final LinkedHashMap<LineKey, int[]> LINE_SPANS = new LinkedHashMap<>(64, 0.75f, true);
    private static final int LINE_CACHE_BYTES = 1 << 20;
    private static int lineCacheBytes;

    /** A sloped line by the device offset from its first point to its last, and its colour's opacity. */
    private record LineKey(int dx, int dy, boolean opaque) {}

    /** The bytes of the sloped lines' pixels kept, shared by every surface. */
    static int lineCacheBytes() {
        synchronized (LINE_SPANS) {
            return lineCacheBytes;
        }
    }

    private static int[] cachedLine(LineKey key) {
        synchronized (LINE_SPANS) {
            return LINE_SPANS.get(key);
        }
    }

    private static void cacheLine(LineKey key, int[] line) {
        synchronized (LINE_SPANS) {
            int[] old = LINE_SPANS.put(key, line);
            if (old != null) lineCacheBytes -= old.length * 4;
            lineCacheBytes += line.length * 4;
            Iterator<int[]> it = LINE_SPANS.values().iterator();
            while (lineCacheBytes > LINE_CACHE_BYTES && LINE_SPANS.size() > 1) {
                lineCacheBytes -= it.next().length * 4;
                it.remove();
            }
        }
    }

    // ================================================================== rectangles and lines

    static void fillRect(GLESGraphics2D sg, int x, int y, int width, int height) {
        if (width <= 0 || height <= 0 || sg.nothing()) {
            if (width <= 0 || height <= 0) sg.stats.countNative(Native.NOTHING);
            return;
        }
        if (!sg.intTranslate) {
            GLESGraphics2D r = sg.loopsRounded(false);
            // Antialiasing changes the edges of a rectangle between pixels.
            if (r != null) r.fillRect(x, y, width, height);
            else fillShape(sg, new Rectangle(x, y, width, height), true);
            return;
        }
        Fallback f = sg.solidFallback(false);
        if (f != null) {
            GLESFallbackPipe.fallback(sg, f, sg.deviceRect(x, y, width, height, 0), g -> g.fillRect(x, y, width, height),
                                      new Rectangle(x, y, width, height), true);
            return;
        }
        fillDeviceRect(sg, x + sg.tx, y + sg.ty, width, height, sg.argb());
    }

    /** Like Java2D, the far edges are taken in int arithmetic: a wrapped edge fills nothing. */
    private static void fillDeviceRect(GLESGraphics2D sg, int x, int y, int w, int h, int argb) {
        Rectangle c = sg.clipRect;
        int xe = x + w, ye = y + h;
        if (xe <= x || ye <= y) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        long x0 = Math.max(x, c.x), y0 = Math.max(y, c.y);
        long x1 = Math.min(xe, (long) c.x + c.width), y1 = Math.min(ye, (long) c.y + c.height);
        if (x1 <= x0 || y1 <= y0) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        sg.surface.plain(c);
        sg.surface.color(argb);
        sg.surface.fillRect((int) x0, (int) y0, (int) (x1 - x0), (int) (y1 - y0));
        sg.stats.countNative(Native.RECT_LINE);
    }

    static void clearRect(GLESGraphics2D sg, int x, int y, int width, int height) {
        if (width <= 0 || height <= 0 || sg.nothing()) {
            if (width <= 0 || height <= 0) sg.stats.countNative(Native.NOTHING);
            return;
        }
        if (!sg.intTranslate && sg.hints.value(RenderingHints.KEY_ANTIALIASING) != RenderingHints.VALUE_ANTIALIAS_ON
                && isTranslation(sg.transform) && sg.rectangularClip) {
            // Java2D fills with the background as fillRect does, by its loops.
            GLESGraphics2D r = sg.rounded();
            if (r != null) {
                r.clearRect(x, y, width, height);
                return;
            }
        }
        Color bg = sg.background == null ? sg.color : sg.background;
        if (sg.clipRegion != null && bg.getAlpha() == 255) {
            // Java2D fills with the background by Src: an opaque background is simply filled.
            clippedSpans(sg, new Rectangle(x, y, width, height), true, bg.getRGB());
            return;
        }
        if (!sg.intTranslate || bg.getAlpha() != 255 || !sg.rectangularClip) {
            Fallback f = !sg.rectangularClip ? Fallback.CLIP : !sg.intTranslate ? Fallback.OTHER : Fallback.COMPOSITE;
            GLESFallbackPipe.fallback(sg, f, sg.deviceRect(x, y, width, height, 1), g -> g.clearRect(x, y, width, height));
            return;
        }
        // Java2D fills with the background by Src: an opaque background is simply filled.
        fillDeviceRect(sg, x + sg.tx, y + sg.ty, width, height, bg.getRGB());
    }

    static void drawRect(GLESGraphics2D sg, int x, int y, int width, int height) {
        if (width < 0 || height < 0) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        if (sg.nothing()) return;
        GLESGraphics2D r = sg.loopsRounded(true);
        if (r != null) {
            r.drawRect(x, y, width, height);
            return;
        }
        if (!sg.intTranslate || !sg.thinStroke()) {
            drawShape(sg, new Rectangle(x, y, width, height));
            return;
        }
        Fallback f = sg.solidFallback(true);
        if (f != null) {
            GLESFallbackPipe.fallback(sg, f, sg.deviceRect(x, y, width + 1, height + 1, 1),
                                      g -> g.drawRect(x, y, width, height), new Rectangle(x, y, width, height), false);
            return;
        }
        long dx = (long) x + sg.tx, dy = (long) y + sg.ty;
        int argb = sg.argb();
        Rectangle c = sg.clipRect;
        if (GLESGraphicsSurface.RECT_NATIVES && (argb >>> 24) == 255 && dx >= c.x && dy >= c.y && dx + width < (long) c.x + c.width
                && dy + height < (long) c.y + c.height) {
            sg.surface.plain(c);
            sg.surface.color(argb);
            sg.surface.drawRect((int) dx, (int) dy, width, height);
            sg.stats.countNative(Native.RECT_LINE);
            return;
        }
        sg.spans.clear();
        if (height == 0 && (argb >>> 24) != 255) {
            // Java2D draws a translucent outline as the outline of its path: one of no height
            // covers width pixels (none for no width either), an opaque one width + 1.
            sg.spans.addClipped(dx, dy, dx + width, dy + 1, c);
            postSpans(sg, argb);
            return;
        }
        // Four edges that do not overlap, cut to the clip.
        sg.spans.addClipped(dx, dy, dx + width + 1, dy + 1, c);
        if (height > 0) {
            sg.spans.addClipped(dx, dy + height, dx + width + 1, dy + height + 1, c);
            sg.spans.addClipped(dx, dy + 1, dx + 1, dy + height, c);
            if (width > 0) sg.spans.addClipped(dx + width, dy + 1, dx + width + 1, dy + height, c);
        }
        postSpans(sg, argb);
    }

    static void drawLine(GLESGraphics2D sg, int x1, int y1, int x2, int y2) {
        if (sg.nothing()) return;
        GLESGraphics2D r = sg.loopsRounded(true);
        if (r != null) {
            r.drawLine(x1, y1, x2, y2);
            return;
        }
        if (!sg.intTranslate || !sg.thinStroke()) {
            drawShape(sg, new java.awt.geom.Line2D.Float(x1, y1, x2, y2));
            return;
        }
        Fallback f = sg.solidFallback(true);
        if (f != null) {
            GLESFallbackPipe.fallback(sg, f, lineBounds(sg, x1, y1, x2, y2), g -> g.drawLine(x1, y1, x2, y2),
                                      new java.awt.geom.Line2D.Float(x1, y1, x2, y2), false);
            return;
        }
        long ax = (long) x1 + sg.tx, ay = (long) y1 + sg.ty, bx = (long) x2 + sg.tx, by = (long) y2 + sg.ty;
        int argb = sg.argb();
        Rectangle c = sg.clipRect;
        if (ax == bx || ay == by) {
            long x0 = Math.min(ax, bx), x1e = Math.max(ax, bx) + 1;
            long y0 = Math.min(ay, by), y1e = Math.max(ay, by) + 1;
            if (GLESGraphicsSurface.RECT_NATIVES && (argb >>> 24) == 255 && x0 >= c.x && y0 >= c.y && x1e <= (long) c.x + c.width
                    && y1e <= (long) c.y + c.height) {
                sg.surface.plain(c);
                sg.surface.color(argb);
                sg.surface.drawLine((int) ax, (int) ay, (int) bx, (int) by);
                sg.stats.countNative(Native.RECT_LINE);
                return;
            }
            sg.spans.clear();
            sg.spans.addClipped(x0, y0, x1e, y1e, c);
            postSpans(sg, argb);
            return;
        }
        long dx = bx - ax, dy = by - ay;
        if (sg.partOf != null) {
            Rectangle b = lineBounds(sg, x1, y1, x2, y2);
            if (b.isEmpty()) sg.stats.countNative(Native.NOTHING);
            else traceDevice(sg, b, g -> g.drawLine(x1, y1, x2, y2));
            return;
        }
        if (Math.abs(dx) > MAX_LINE_EXTENT || Math.abs(dy) > MAX_LINE_EXTENT) {
            GLESFallbackPipe.fallback(sg, Fallback.OTHER, lineBounds(sg, x1, y1, x2, y2), g -> g.drawLine(x1, y1, x2, y2));
            return;
        }
        // Java2D's pixels of a sloped line depend on its direction and extent only.
        boolean opaque = (argb >>> 24) == 255;
        LineKey key = new LineKey((int) dx, (int) dy, opaque);
        int[] line = cachedLine(key);
        if (line == null) {
            int w = (int) Math.abs(dx) + 1, h = (int) Math.abs(dy) + 1;
            int ox = dx < 0 ? w - 1 : 0, oy = dy < 0 ? h - 1 : 0;
            line = traceAtOrigin(w, h, -ox, -oy, maskColor(sg), g -> g.drawLine(ox, oy, ox + (int) dx, oy + (int) dy));
            cacheLine(key, line);
        }
        sg.spans.clear();
        sg.spans.addMoved(line, line.length / 4, ax, ay, c);
        postSpans(sg, argb);
    }

    private static Rectangle lineBounds(GLESGraphics2D sg, int x1, int y1, int x2, int y2) {
        int x = Math.min(x1, x2), y = Math.min(y1, y2);
        return sg.deviceRect(x, y, (long) Math.max(x1, x2) - x + 1, (long) Math.max(y1, y2) - y + 1, 1);
    }

    private static void postSpans(GLESGraphics2D sg, int argb) {
        postSpans(sg, argb, Native.SPANS);
    }

    /** The spans gathered, drawn in the colour and counted as the kind; none: nothing. */
    private static void postSpans(GLESGraphics2D sg, int argb, Native kind) {
        if (sg.spans.count == 0) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        sg.surface.plain(sg.clipRect);
        sg.surface.color(argb);
        sg.surface.fillSpans(sg.spans.rects, sg.spans.count);
        sg.stats.countNative(kind);
    }

    // ================================================================== polygons and shapes

    static void drawPolyline(GLESGraphics2D sg, int[] xs, int[] ys, int n) {
        drawPoly(sg, xs, ys, n, false);
    }

    static void drawPolygon(GLESGraphics2D sg, int[] xs, int[] ys, int n) {
        drawPoly(sg, xs, ys, n, true);
    }

    private static void drawPoly(GLESGraphics2D sg, int[] xs, int[] ys, int n, boolean closed) {
        if (xs == null || ys == null) throw new NullPointerException("coordinate array");
        if (n > xs.length || n > ys.length) throw new ArrayIndexOutOfBoundsException("npoints");
        if (n <= 0 || sg.nothing()) {
            if (n <= 0) sg.stats.countNative(Native.NOTHING);
            return;
        }
        GLESGraphics2D r = sg.loopsRounded(true);
        if (r != null) {
            drawPoly(r, xs, ys, n, closed);
            return;
        }
        int[] px = Arrays.copyOf(xs, n), py = Arrays.copyOf(ys, n);
        if (!sg.intTranslate || !sg.thinStroke()) {
            java.awt.geom.Path2D.Float p = new java.awt.geom.Path2D.Float();
            p.moveTo(px[0], py[0]);
            for (int i = 1; i < n; i++) p.lineTo(px[i], py[i]);
            if (closed) p.closePath();
            drawShape(sg, p);
            return;
        }
        int minX = Integer.MAX_VALUE, minY = Integer.MAX_VALUE, maxX = Integer.MIN_VALUE, maxY = Integer.MIN_VALUE;
        for (int i = 0; i < n; i++) {
            minX = Math.min(minX, px[i]);
            maxX = Math.max(maxX, px[i]);
            minY = Math.min(minY, py[i]);
            maxY = Math.max(maxY, py[i]);
        }
        Rectangle bounds = sg.deviceRect(minX, minY, (long) maxX - minX + 1, (long) maxY - minY + 1, 1);
        Fallback f = sg.solidFallback(true);
        if (f == null && bounds.isEmpty()) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        Consumer<Graphics2D> op = closed ? g -> g.drawPolygon(px, py, n) : g -> g.drawPolyline(px, py, n);
        if (f != null) {
            GLESFallbackPipe.fallback(sg, f, bounds, op, poly(px, py, n, closed), false);
            return;
        }
        traceDevice(sg, bounds, op);
    }

    static void fillPolygon(GLESGraphics2D sg, int[] xs, int[] ys, int n) {
        if (xs == null || ys == null) throw new NullPointerException("coordinate array");
        if (n > xs.length || n > ys.length) throw new ArrayIndexOutOfBoundsException("npoints");
        if (n <= 2 || sg.nothing()) {
            if (n <= 2) sg.stats.countNative(Native.NOTHING);
            return;
        }
        int[] px = Arrays.copyOf(xs, n), py = Arrays.copyOf(ys, n);
        if (!sg.intTranslate) {
            GLESGraphics2D r = sg.loopsRounded(false);
            if (r != null) r.fillPolygon(px, py, n);
            else fillShape(sg, new Polygon(px, py, n), true);
            return;
        }
        Fallback f = sg.solidFallback(true);
        if (f != null) {
            Rectangle b = new Polygon(px, py, n).getBounds();
            GLESFallbackPipe.fallback(sg, f, sg.deviceRect(b.x, b.y, b.width, b.height, 1), g -> g.fillPolygon(px, py, n),
                                      poly(px, py, n, true), true);
            return;
        }
        // Java2D's own span iterator, as it fills a polygon: even-odd, whole-pixel translation.
        ShapeSpanIterator ssi = new ShapeSpanIterator(sg.normalize());
        sg.spans.clear();
        try {
            ssi.setOutputArea(sg.clipRect);
            ssi.appendPoly(px, py, n, sg.tx, sg.ty);
            collect(sg, ssi);
        } finally {
            ssi.dispose();
        }
        postSpans(sg, sg.argb());
    }

    private static void collect(GLESGraphics2D sg, ShapeSpanIterator ssi) {
        int[] s = new int[4];
        while (ssi.nextSpan(s)) sg.spans.add(s[0], s[1], s[2], s[3]);
    }

    static void fillOval(GLESGraphics2D sg, int x, int y, int width, int height) {
        fillSized(sg, width, height, new Ellipse2D.Float(x, y, width, height));
    }

    static void drawOval(GLESGraphics2D sg, int x, int y, int width, int height) {
        drawSized(sg, width, height, new Ellipse2D.Float(x, y, width, height));
    }

    static void fillArc(GLESGraphics2D sg, int x, int y, int width, int height, int start, int extent) {
        fillSized(sg, width, height, new Arc2D.Float(x, y, width, height, start, extent, Arc2D.PIE));
    }

    static void drawArc(GLESGraphics2D sg, int x, int y, int width, int height, int start, int extent) {
        drawSized(sg, width, height, new Arc2D.Float(x, y, width, height, start, extent, Arc2D.OPEN));
    }

    static void fillRoundRect(GLESGraphics2D sg, int x, int y, int width, int height, int arcW, int arcH) {
        fillSized(sg, width, height, new RoundRectangle2D.Float(x, y, width, height, arcW, arcH));
    }

    static void drawRoundRect(GLESGraphics2D sg, int x, int y, int width, int height, int arcW, int arcH) {
        drawSized(sg, width, height, new RoundRectangle2D.Float(x, y, width, height, arcW, arcH));
    }

    /** A filled oval, arc or rounded rectangle of w x h: nothing when either is not positive. */
    private static void fillSized(GLESGraphics2D sg, int w, int h, Shape shape) {
        if (sg.nothing()) return;
        if (w <= 0 || h <= 0) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        fillShape(sg, shape, true);
    }

    /** An outlined oval, arc or rounded rectangle of w x h: nothing when either is negative. */
    private static void drawSized(GLESGraphics2D sg, int w, int h, Shape shape) {
        if (sg.nothing()) return;
        if (w < 0 || h < 0) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        drawShape(sg, shape);
    }

    /**
     * Java2D's pixels of a thin drawing in a w x h mask whose top-left pixel is (ox, oy) of the
     * result, with the drawing done in the mask's own coordinates.
     */
    private static int[] traceAtOrigin(int w, int h, int ox, int oy, Color color, Consumer<Graphics2D> draw) {
        BufferedImage mask = new BufferedImage(w, h, BufferedImage.TYPE_BYTE_GRAY);
        Graphics2D g = mask.createGraphics();
        g.setColor(color);
        draw.accept(g);
        g.dispose();
        byte[] data = ((java.awt.image.DataBufferByte) mask.getRaster().getDataBuffer()).getData();
        GLESSpans s = new GLESSpans();
        s.addMask(data, w, h, ox, oy);
        return s.toArray();
    }

    /**
     * Java2D's pixels of a thin drawing within device bounds. Java2D fills and draws thin shapes
     * from float paths moved by whole pixels (under a translation) or from the path transformed
     * into device space (under any other transform); the mask's Graphics is only ever moved by
     * whole pixels, so the path it is given comes out pixel for pixel as Java2D draws it.
     */
    private static void traceDevice(GLESGraphics2D sg, Rectangle bounds, Consumer<Graphics2D> draw) {
        // Under a clip that is not one rectangle Java2D fills and draws through its span
        // iterator, whose results change when the path is moved by whole pixels or the target's
        // size changes: the mask is then the whole target, under the whole clip, as Java2D
        // drawing into an image of the target's size would have it.
        int ox = sg.partOf != null ? 0 : bounds.x, oy = sg.partOf != null ? 0 : bounds.y;
        int mw = sg.partOf != null ? sg.surface.getWidth() : bounds.width;
        int mh = sg.partOf != null ? sg.surface.getHeight() : bounds.height;
        BufferedImage mask = new BufferedImage(mw, mh, BufferedImage.TYPE_BYTE_GRAY);
        Graphics2D g = mask.createGraphics();
        g.setColor(maskColor(sg));
        g.setRenderingHint(RenderingHints.KEY_STROKE_CONTROL,
                           sg.normalize() ? RenderingHints.VALUE_STROKE_DEFAULT : RenderingHints.VALUE_STROKE_PURE);
        g.setStroke(sg.stroke);
        if (sg.partOf != null) g.clip(sg.partOf);
        if (sg.intTranslate) g.translate(sg.tx - ox, sg.ty - oy);
        else if (isTranslation(sg.transform))
            g.translate(sg.transform.getTranslateX() - ox, sg.transform.getTranslateY() - oy);
        else g.translate(-ox, -oy);
        draw.accept(g);
        g.dispose();
        byte[] data = ((java.awt.image.DataBufferByte) mask.getRaster().getDataBuffer()).getData();
        if (ox != bounds.x || oy != bounds.y) {
            byte[] cut = new byte[bounds.width * bounds.height];
            for (int y = 0; y < bounds.height; y++)
                System.arraycopy(data, (bounds.y - oy + y) * mw + bounds.x - ox, cut, y * bounds.width, bounds.width);
            data = cut;
        }
        sg.spans.clear();
        sg.spans.addMask(data, bounds.width, bounds.height, bounds.x, bounds.y);
        postSpans(sg, sg.argb());
    }

    /**
     * White with the drawing colour's alpha: Java2D picks its loops by whether the colour is
     * opaque, and translucent lines are drawn by other loops than opaque ones.
     */
    private static Color maskColor(GLESGraphics2D sg) {
        int a = sg.argb() >>> 24;
        return a == 255 ? Color.WHITE : new Color(255, 255, 255, Math.max(a, 1));
    }

    /**
     * The shape as Java2D hands it to its thin fill and draw loops: in device space under a
     * transform; under a translation as it is (traced under the translation, as Java2D takes
     * rectangles and lines under one by fractions otherwise than paths).
     */
    private static Shape devicePath(GLESGraphics2D sg, Shape s) {
        return isTranslation(sg.transform) ? s : new java.awt.geom.Path2D.Float(s, sg.transform);
    }

    static void fill(GLESGraphics2D sg, Shape s) {
        if (s == null) throw new NullPointerException("shape");
        if (sg.nothing()) return;
        fillShape(sg, s, true);
    }

    /** Any filled shape: the pixels Java2D fills for it, traced in a mask ({@link #traceDevice}), or the fallback. */
    private static void fillShape(GLESGraphics2D sg, Shape s, boolean aaMatters) {
        Fallback f = sg.solidFallback(aaMatters);
        Rectangle bounds = sg.shapeBounds(s, 1);
        if (f == null && sg.tooLarge(s)) f = Fallback.OTHER;
        if (f != null) {
            GLESFallbackPipe.fallback(sg, f, bounds, g -> g.fill(s), s, true, GLESFallbackPipe.FILL);
            return;
        }
        if (bounds.isEmpty()) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        Shape p = devicePath(sg, s);
        traceDevice(sg, bounds, g -> g.fill(p));
    }

    /** The spans Java2D fills for a shape under the transform, cut to the clip, into spans. */
    static void shapeSpans(GLESGraphics2D sg, Shape s) {
        ShapeSpanIterator ssi = new ShapeSpanIterator(sg.normalize());
        sg.spans.clear();
        try {
            ssi.setOutputArea(sg.clipRect);
            ssi.appendPath(s.getPathIterator(sg.transform.isIdentity() ? null : sg.transform));
            collect(sg, ssi);
        } finally {
            ssi.dispose();
        }
    }

    static void draw(GLESGraphics2D sg, Shape s) {
        if (s == null) throw new NullPointerException("shape");
        if (sg.nothing()) return;
        drawShape(sg, s);
    }

    private static void drawShape(GLESGraphics2D sg, Shape s) {
        Fallback f = sg.solidFallback(true);
        if (f == null && !sg.thinStroke()) f = Fallback.STROKE;
        if (f == null && sg.tooLarge(s)) f = Fallback.OTHER;
        Rectangle bounds;
        if (!sg.thinStroke()) {
            // The outline's pixels, whatever sends it through the fallback.
            Shape stroked = sg.stroke.createStrokedShape(s);
            bounds = sg.shapeBounds(stroked, 2);
        } else {
            bounds = sg.shapeBounds(s, 2);
        }
        if (f != null) {
            GLESFallbackPipe.fallback(sg, f, bounds, g -> g.draw(s), s, false, GLESFallbackPipe.DRAW);
            return;
        }
        if (bounds.isEmpty()) {
            sg.stats.countNative(Native.NOTHING);
            return;
        }
        Shape p = devicePath(sg, s);
        traceDevice(sg, bounds, g -> g.draw(p));
    }

    /** A polygon as Java2D's pixel calls hand it to its shape pipeline: even-odd, closed or not. */
    private static Shape poly(int[] xs, int[] ys, int n, boolean closed) {
        java.awt.geom.GeneralPath p = new java.awt.geom.GeneralPath(java.awt.geom.GeneralPath.WIND_EVEN_ODD);
        p.moveTo(xs[0], ys[0]);
        for (int i = 1; i < n; i++) p.lineTo(xs[i], ys[i]);
        if (closed) p.closePath();
        return p;
    }

    private static final int NON_RECTILINEAR = AffineTransform.TYPE_GENERAL_TRANSFORM | AffineTransform.TYPE_GENERAL_ROTATION;

    /**
     * A solid fill (fill) or outline of a shape in user space under a clip that is not one
     * rectangle, as Java2D draws there: under such a clip all its fills and outlines are shapes
     * that its span pipeline turns into spans, which its clip region then filters. A rectangle
     * under a transform that keeps it one covers the whole pixels its transformed corners
     * truncate to; any other fill is its span iterator's spans; an outline the spans of its
     * stroke. The cut of the two sets of pixels, each pixel once, is what Java2D fills.
     */
    static void clippedSpans(GLESGraphics2D sg, Shape s, boolean fill, int argb) {
        Region region = sg.clipRegion;
        sg.spans.clear();
        int[] box = new int[4];
        if (fill && s instanceof Rectangle2D && (sg.transform.getType() & NON_RECTILINEAR) == 0) {
            Rectangle2D r = (Rectangle2D) s;
            double[] c = {r.getX(), r.getY(), r.getX() + r.getWidth(), r.getY() + r.getHeight()};
            if (c[2] > c[0] && c[3] > c[1]) {
                sg.transform.transform(c, 0, c, 0, 2);
                box[0] = (int) Math.min(c[0], c[2]);
                box[1] = (int) Math.min(c[1], c[3]);
                box[2] = (int) Math.max(c[0], c[2]);
                box[3] = (int) Math.max(c[1], c[3]);
                region.clipBoxToBounds(box);
                if (box[0] < box[2] && box[1] < box[3]) {
                    SpanIterator it = region.getSpanIterator(box);
                    while (it.nextSpan(box)) sg.spans.add(box[0], box[1], box[2], box[3]);
                }
            }
        } else {
            ShapeSpanIterator ssi = new ShapeSpanIterator(fill && sg.normalize());
            try {
                ssi.setOutputArea(region);
                if (fill) {
                    ssi.appendPath(s.getPathIterator(sg.transform));
                } else {
                    ssi.setRule(java.awt.geom.PathIterator.WIND_NON_ZERO);
                    RenderingEngine.getInstance().strokeTo(
                            s, sg.transform, region, (BasicStroke) sg.stroke, thinStrokeState(sg),
                            sg.hints.value(RenderingHints.KEY_STROKE_CONTROL) != RenderingHints.VALUE_STROKE_PURE, false, ssi);
                }
                ssi.getPathBox(box);
                region.clipBoxToBounds(box);
                if (box[0] < box[2] && box[1] < box[3]) {
                    ssi.intersectClipBox(box[0], box[1], box[2], box[3]);
                    SpanIterator it = region.filter(ssi);
                    while (it.nextSpan(box)) sg.spans.add(box[0], box[1], box[2], box[3]);
                }
            } finally {
                ssi.dispose();
            }
        }
        postSpans(sg, argb, Native.CLIPPED_SPANS);
    }

    /** Whether Java2D takes the BasicStroke for thin under the transform (antialiasing off). */
    private static boolean thinStrokeState(GLESGraphics2D sg) {
        BasicStroke bs = (BasicStroke) sg.stroke;
        AffineTransform t = sg.transform;
        if (isTranslation(t)) return bs.getLineWidth() <= 1f;
        double w2;
        if ((t.getType() & (AffineTransform.TYPE_GENERAL_TRANSFORM | AffineTransform.TYPE_GENERAL_SCALE)) == 0) {
            w2 = Math.abs(t.getDeterminant());
        } else {
            // The square of the transform's largest scale, as Java2D works it out.
            double a = t.getScaleX(), c = t.getShearX(), b = t.getShearY(), d = t.getScaleY();
            double ea = a * a + b * b, eb = 2 * (a * c + b * d), ec = c * c + d * d;
            w2 = (ea + ec + Math.sqrt(eb * eb + (ea - ec) * (ea - ec))) / 2.0;
        }
        w2 *= bs.getLineWidth() * bs.getLineWidth();
        return w2 <= 1.000000001;
    }
}
