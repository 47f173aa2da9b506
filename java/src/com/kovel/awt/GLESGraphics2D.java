package com.kovel.awt;

import com.kovel.awt.GLESPaintStatistics.Fallback;
import com.kovel.awt.GLESPaintStatistics.Native;
import java.awt.AlphaComposite;
import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Composite;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.GraphicsConfiguration;
import java.awt.Image;
import java.awt.Paint;
import java.awt.Polygon;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.Shape;
import java.awt.Stroke;
import java.awt.font.FontRenderContext;
import java.awt.font.GlyphVector;
import java.awt.geom.AffineTransform;
import java.awt.geom.Area;
import java.awt.geom.NoninvertibleTransformException;
import java.awt.geom.Rectangle2D;
import java.awt.image.BufferedImage;
import java.awt.image.BufferedImageOp;
import java.awt.image.ImageObserver;
import java.awt.image.RenderedImage;
import java.awt.image.renderable.RenderableImage;
import java.text.AttributedCharacterIterator;
import java.util.Map;
import sun.awt.image.BufImgSurfaceData;
import sun.font.FontDesignMetrics;
import sun.java2d.SurfaceData;
import sun.java2d.loops.XORComposite;
import sun.java2d.pipe.Region;
import sun.java2d.pipe.ShapeSpanIterator;
import sun.java2d.pipe.SpanIterator;

/**
 * A {@link Graphics2D} that draws through the library's natives, for unmodified AWT and Swing
 * paint code. Pixels land where Java2D puts them in a {@code BufferedImage}.
 *
 * <p>As Java2D's own Graphics, it keeps the state (colour, paint, composite, stroke, font, hints,
 * transform, clip and the clip's region) and hands each kind of call to a pipe, which reads that
 * state:
 *
 * <ul>
 *   <li>{@link GLESShapePipe}: rectangles, lines, polygons, ovals, arcs, rounded rectangles and any
 *       shape, filled or outlined, as the pixels Java2D sets for them (through the rectangle and
 *       line natives, or as spans drawn as one triangle array), cut to the clip's region under a
 *       clip that is not one rectangle;
 *   <li>{@link GLESTextPipe}: text as glyph images rasterised once by Java2D, tinted by the colour;
 *   <li>{@link GLESImagePipe}: images through the image natives (unscaled, or a copy that Java2D
 *       scaled, cached) and, under a transform that is not a translation, through the transform
 *       natives; and copyArea;
 *   <li>{@link GLESFallbackPipe}: everything else, which Java2D draws into an image over its
 *       device bounds, drawn as an image and counted in the surface's statistics; under a clip
 *       that is not one rectangle, a call that meets a few of its rectangles once under each.
 * </ul>
 *
 * <p>The clip and the transform follow Java2D's rules: the clip is kept in device space, a
 * disposed Graphics draws nothing, null images draw nothing, negative sizes draw nothing.
 */
final class GLESGraphics2D extends Graphics2D {
    private static final Font DEFAULT_FONT = new Font(Font.DIALOG, Font.PLAIN, 12);
    /** The most pixels of an image a pipe makes for a call (a scaled copy, a run's glyphs); more: the fallback. */
    static final int MAX_IMAGE_PIXELS = 1 << 22;
    /** Device coordinates beyond this (whole numbers lose precision as floats) take the fallback. */
    static final double MAX_COORDINATE = 1 << 24;
    private static GraphicsConfiguration configuration;

    // The state, read by the pipes.

    final GLESGraphicsSurface surface;
    final GLESPaintStatistics stats;
    /** The spans a call gathers before it posts them, reused from call to call. */
    final GLESSpans spans = new GLESSpans();

    Color color = Color.WHITE;
    Paint paint = Color.WHITE;
    Color background = Color.BLACK;
    Color xorColor;  // null: paint mode
    Composite composite = AlphaComposite.SrcOver;
    Stroke stroke = new BasicStroke();
    Font font = DEFAULT_FONT;
    GLESHints hints = new GLESHints();

    AffineTransform transform = new AffineTransform();
    boolean intTranslate = true;  // the transform is a translation by whole pixels
    int tx;  // that translation; 0 where it is not one
    int ty;

    Shape deviceClip;  // null: no clip
    Rectangle clipRect;  // the device clip's bounds within the target; may be empty
    boolean rectangularClip = true;
    /** A clip that is not one rectangle: Java2D's region of it, the pixels it lets through. */
    Region clipRegion;
    int[] clipRects;  // that region's rectangles, x0 y0 x1 y1 each, when there are few
    Shape partOf;  // drawing one rectangle of that clip: the whole clip
    boolean disposed;

    GLESGraphics2D(GLESGraphicsSurface surface) {
        this.surface = surface;
        this.stats = surface.statistics();
        updateClip();
    }

    /** Counts of inner calls that belong to an outer one, which counts itself. */
    static final GLESPaintStatistics QUIET = new GLESPaintStatistics();

    private GLESGraphics2D(GLESGraphics2D g) {
        this(g, g.stats);
    }

    GLESGraphics2D(GLESGraphics2D g, GLESPaintStatistics stats) {
        this.surface = g.surface;
        this.stats = stats;
        this.color = g.color;
        this.paint = g.paint;
        this.background = g.background;
        this.xorColor = g.xorColor;
        this.composite = g.composite;
        this.stroke = g.stroke;
        this.font = g.font;
        this.hints = new GLESHints(g.hints);
        this.transform = new AffineTransform(g.transform);
        this.intTranslate = g.intTranslate;
        this.tx = g.tx;
        this.ty = g.ty;
        this.deviceClip = g.deviceClip instanceof Rectangle2D
                ? (Shape) ((Rectangle2D) g.deviceClip).clone() : g.deviceClip;
        this.clipRect = new Rectangle(g.clipRect);
        this.rectangularClip = g.rectangularClip;
        this.clipRegion = g.clipRegion;
        this.clipRects = g.clipRects;
        this.partOf = g.partOf;
        this.disposed = g.disposed;
    }

    // ================================================================== state

    @Override
    public Graphics create() {
        return new GLESGraphics2D(this);
    }

    @Override
    public void dispose() {
        disposed = true;
    }

    /**
     * Nothing: dispose holds nothing to let go. Graphics' own finalize (it calls dispose) would
     * make the VM register every Graphics for finalization, and paint code makes hundreds a frame.
     */
    @Override
    @Deprecated
    @SuppressWarnings({"deprecation", "removal"})
    public void finalize() {}

    @Override
    public Color getColor() {
        return color;
    }

    @Override
    public void setColor(Color c) {
        if (c == null) return;
        color = c;
        paint = c;
    }

    @Override
    public Paint getPaint() {
        return paint;
    }

    @Override
    public void setPaint(Paint p) {
        if (p == null) return;
        paint = p;
        if (p instanceof Color) color = (Color) p;
    }

    @Override
    public void setPaintMode() {
        xorColor = null;
        composite = AlphaComposite.SrcOver;
    }

    @Override
    public void setXORMode(Color c) {
        if (c == null) throw new IllegalArgumentException("null XORColor");
        composite = new XORComposite(c, xorSurface());
        xorColor = c;
    }

    private static SurfaceData xorData;

    /** The surface the fallback draws XOR into: Java2D's XOR composite takes its pixel from it. */
    private static SurfaceData xorSurface() {
        synchronized (GLESGraphics2D.class) {
            if (xorData == null)
                xorData = BufImgSurfaceData.createData(new BufferedImage(1, 1, BufferedImage.TYPE_INT_ARGB));
            return xorData;
        }
    }

    @Override
    public Composite getComposite() {
        return composite;
    }

    @Override
    public void setComposite(Composite c) {
        if (c == null) throw new IllegalArgumentException("null Composite");
        composite = c;
        xorColor = c instanceof XORComposite ? ((XORComposite) c).getXorColor() : null;
    }

    @Override
    public Color getBackground() {
        return background;
    }

    @Override
    public void setBackground(Color c) {
        background = c;
    }

    @Override
    public Stroke getStroke() {
        return stroke;
    }

    @Override
    public void setStroke(Stroke s) {
        if (s == null) throw new IllegalArgumentException("null Stroke");
        stroke = s;
    }

    @Override
    public Font getFont() {
        return font;
    }

    @Override
    public void setFont(Font f) {
        if (f != null) font = f;
    }

    @Override
    public FontMetrics getFontMetrics(Font f) {
        return FontDesignMetrics.getMetrics(f == null ? font : f, getFontRenderContext());
    }

    @Override
    public FontRenderContext getFontRenderContext() {
        AffineTransform t = null;
        if (!isTranslation(transform))
            t = new AffineTransform(transform.getScaleX(), transform.getShearY(),
                                    transform.getShearX(), transform.getScaleY(), 0, 0);
        // As Java2D: text antialiasing left at its default follows shape antialiasing when on.
        Object aa = hints.value(RenderingHints.KEY_TEXT_ANTIALIASING);
        if (aa == RenderingHints.VALUE_TEXT_ANTIALIAS_DEFAULT
                && hints.value(RenderingHints.KEY_ANTIALIASING) == RenderingHints.VALUE_ANTIALIAS_ON)
            aa = RenderingHints.VALUE_TEXT_ANTIALIAS_ON;
        return new FontRenderContext(t, aa, hints.value(RenderingHints.KEY_FRACTIONALMETRICS));
    }

    @Override
    public void setRenderingHint(RenderingHints.Key key, Object value) {
        hints.set(key, value);
    }

    @Override
    public Object getRenderingHint(RenderingHints.Key key) {
        return hints.get(key);
    }

    @Override
    public void setRenderingHints(Map<?, ?> m) {
        hints.setAll(m);
    }

    @Override
    public void addRenderingHints(Map<?, ?> m) {
        hints.addAll(m, false);
    }

    @Override
    public RenderingHints getRenderingHints() {
        return hints.all();
    }

    @Override
    public GraphicsConfiguration getDeviceConfiguration() {
        synchronized (GLESGraphics2D.class) {
            if (configuration == null)
                configuration = new BufferedImage(1, 1, BufferedImage.TYPE_INT_ARGB)
                        .createGraphics().getDeviceConfiguration();
            return configuration;
        }
    }

    // ------------------------------------------------------------------ transform

    @Override
    public void translate(int x, int y) {
        transform.translate(x, y);
        transformChanged();
    }

    @Override
    public void translate(double x, double y) {
        transform.translate(x, y);
        transformChanged();
    }

    @Override
    public void rotate(double theta) {
        transform.rotate(theta);
        transformChanged();
    }

    @Override
    public void rotate(double theta, double x, double y) {
        transform.rotate(theta, x, y);
        transformChanged();
    }

    @Override
    public void scale(double sx, double sy) {
        transform.scale(sx, sy);
        transformChanged();
    }

    @Override
    public void shear(double shx, double shy) {
        transform.shear(shx, shy);
        transformChanged();
    }

    @Override
    public void transform(AffineTransform t) {
        transform.concatenate(t);
        transformChanged();
    }

    @Override
    public void setTransform(AffineTransform t) {
        transform = new AffineTransform(t);
        transformChanged();
    }

    @Override
    public AffineTransform getTransform() {
        return new AffineTransform(transform);
    }

    void transformChanged() {
        double x = transform.getTranslateX(), y = transform.getTranslateY();
        intTranslate = isTranslation(transform) && x == Math.rint(x) && y == Math.rint(y)
                && Math.abs(x) <= Integer.MAX_VALUE && Math.abs(y) <= Integer.MAX_VALUE;
        tx = intTranslate ? (int) x : 0;
        ty = intTranslate ? (int) y : 0;
    }

    static boolean isTranslation(AffineTransform t) {
        return (t.getType() & ~AffineTransform.TYPE_TRANSLATION) == 0;
    }

    // ------------------------------------------------------------------ clip

    @Override
    public Shape getClip() {
        return deviceClip == null ? null : untransform(deviceClip);
    }

    @Override
    public Rectangle getClipBounds() {
        return deviceClip == null ? null : untransform(deviceClip).getBounds();
    }

    @Override
    public boolean hitClip(int x, int y, int width, int height) {
        if (width <= 0 || height <= 0) return false;
        long x0, y0, x1, y1;
        if (intTranslate) {
            x0 = (long) x + tx;
            y0 = (long) y + ty;
            x1 = x0 + width;
            y1 = y0 + height;
        } else {
            Rectangle2D b = transform.createTransformedShape(new Rectangle(x, y, width, height))
                    .getBounds2D();
            x0 = (long) Math.floor(b.getMinX());
            y0 = (long) Math.floor(b.getMinY());
            x1 = (long) Math.ceil(b.getMaxX());
            y1 = (long) Math.ceil(b.getMaxY());
        }
        Rectangle c = clipRect;
        return x0 < (long) c.x + c.width && x1 > c.x && y0 < (long) c.y + c.height && y1 > c.y
                && !c.isEmpty();
    }

    @Override
    public void clipRect(int x, int y, int width, int height) {
        clip(new Rectangle(x, y, width, height));
    }

    @Override
    public void setClip(int x, int y, int width, int height) {
        setClip(new Rectangle(x, y, width, height));
    }

    @Override
    public void setClip(Shape s) {
        deviceClip = s == null ? null : transformShape(s);
        updateClip();
    }

    @Override
    public void clip(Shape s) {
        if (s == null) {
            deviceClip = null;
        } else {
            Shape d = transformShape(s);
            if (deviceClip == null) {
                deviceClip = d;
            } else if (deviceClip instanceof Rectangle2D && d instanceof Rectangle2D) {
                Rectangle2D a = (Rectangle2D) deviceClip, b = (Rectangle2D) d;
                if (a instanceof Rectangle && b instanceof Rectangle) {
                    deviceClip = ((Rectangle) a).intersection((Rectangle) b);
                } else {
                    Rectangle2D r = new Rectangle2D.Double();
                    Rectangle2D.intersect(a, b, r);
                    deviceClip = r;
                }
            } else if (deviceClip instanceof Rectangle2D && ((Rectangle2D) deviceClip).contains(d.getBounds2D())) {
                // As Java2D: a shape inside the rectangle is kept as it is (its edges, not an
                // Area's of them, make the clip's pixels).
                deviceClip = d;
            } else if (d instanceof Rectangle2D && ((Rectangle2D) d).contains(deviceClip.getBounds2D())) {
                // deviceClip stays.
            } else {
                Area area = new Area(deviceClip);
                area.intersect(new Area(d));
                // Java2D keeps a rectangular result as the whole pixels around it.
                deviceClip = area.isRectangular() ? area.getBounds() : area;
            }
        }
        updateClip();
    }

    private void updateClip() {
        Rectangle bounds = new Rectangle(0, 0, surface.getWidth(), surface.getHeight());
        clipRects = null;
        clipRegion = null;
        rectangularClip = true;
        if (deviceClip == null) {
            clipRect = bounds;
            return;
        }
        Rectangle r;
        if (deviceClip instanceof Rectangle) {
            r = (Rectangle) deviceClip;
        } else if (deviceClip instanceof Rectangle2D) {
            Rectangle2D d = (Rectangle2D) deviceClip;
            // Java2D turns a fractional rectangle into whole pixels by rounding each edge.
            int x0 = clipRound(d.getMinX()), y0 = clipRound(d.getMinY());
            int x1 = clipRound(d.getMaxX()), y1 = clipRound(d.getMaxY());
            r = new Rectangle(x0, y0, Math.max(0, x1 - x0), Math.max(0, y1 - y0));
        } else {
            Region region = shapeRegion(deviceClip, bounds, normalize());
            r = new Rectangle(region.getLoX(), region.getLoY(), region.getWidth(), region.getHeight());
            // Java2D takes a shape whose pixels make one rectangle for that rectangle.
            if (!region.isRectangular()) {
                rectangularClip = false;
                clipRegion = region;
                clipRects = regionRects(region);
            }
        }
        Rectangle i = r.width < 0 || r.height < 0 ? new Rectangle() : bounds.intersection(r);
        if (i.width < 0 || i.height < 0) i = new Rectangle();
        clipRect = i;
    }

    /**
     * A copy that draws under the clip's rectangle at i of {@link #clipRects}, as one part of the
     * whole clip, counting nothing (the call it draws a part of counts itself).
     */
    GLESGraphics2D underClipRect(int i) {
        GLESGraphics2D part = new GLESGraphics2D(this, QUIET);
        part.partOf = deviceClip;
        part.deviceClip = new Rectangle(clipRects[i], clipRects[i + 1], clipRects[i + 2] - clipRects[i],
                                        clipRects[i + 3] - clipRects[i + 1]);
        part.updateClip();
        return part;
    }

    /**
     * Java2D's region of a clip shape in device space: the spans its span iterator gives for the
     * shape within the target, normalised as the stroke and its hint were when the clip was set.
     */
    private static Region shapeRegion(Shape clip, Rectangle bounds, boolean normalize) {
        ShapeSpanIterator ssi = new ShapeSpanIterator(normalize);
        try {
            ssi.setOutputArea(bounds);
            ssi.appendPath(clip.getPathIterator(null));
            int[] box = new int[4];
            ssi.getPathBox(box);
            return Region.getInstance(bounds).getIntersection(Region.getInstance(box, ssi));
        } finally {
            ssi.dispose();
        }
    }

    /** The most rectangles of a clip kept for drawing a call under each. */
    private static final int MAX_CLIP_RECTS = 64;

    /** The region's rectangles (rows of the same spans are one band), or null when there are many. */
    private static int[] regionRects(Region region) {
        GLESSpans s = new GLESSpans();
        SpanIterator it = region.getSpanIterator();
        int[] box = new int[4];
        while (it.nextSpan(box)) {
            s.add(box[0], box[1], box[2], box[3]);
            if (s.count > MAX_CLIP_RECTS) return null;
        }
        return s.toArray();
    }

    private static int clipRound(double v) {
        double c = Math.ceil(v - 0.5);
        return c <= Integer.MIN_VALUE ? Integer.MIN_VALUE
                : c >= Integer.MAX_VALUE ? Integer.MAX_VALUE : (int) c;
    }

    private Shape transformShape(Shape s) {
        if (intTranslate) {
            if (s instanceof Rectangle) {
                Rectangle r = (Rectangle) s;
                long x = (long) r.x + tx, y = (long) r.y + ty;
                if (x == (int) x && y == (int) y) return new Rectangle((int) x, (int) y, r.width, r.height);
            }
            if (s instanceof Rectangle2D) {
                Rectangle2D r = (Rectangle2D) s;
                return new Rectangle2D.Double(r.getX() + tx, r.getY() + ty, r.getWidth(), r.getHeight());
            }
            return tx == 0 && ty == 0 ? new java.awt.geom.GeneralPath(s)
                    : AffineTransform.getTranslateInstance(tx, ty).createTransformedShape(s);
        }
        int type = transform.getType();
        if (s instanceof Rectangle2D
                && (type & (AffineTransform.TYPE_GENERAL_TRANSFORM | AffineTransform.TYPE_GENERAL_ROTATION)) == 0) {
            Rectangle2D r = (Rectangle2D) s;
            double[] p = {r.getMinX(), r.getMinY(), r.getMaxX(), r.getMaxY()};
            transform.transform(p, 0, p, 0, 2);
            return new Rectangle2D.Double(Math.min(p[0], p[2]), Math.min(p[1], p[3]),
                                          Math.abs(p[2] - p[0]), Math.abs(p[3] - p[1]));
        }
        return transform.createTransformedShape(s);
    }

    private Shape untransform(Shape s) {
        if (intTranslate) {
            if (s instanceof Rectangle) {
                Rectangle r = (Rectangle) s;
                return new Rectangle(r.x - tx, r.y - ty, r.width, r.height);
            }
            if (s instanceof Rectangle2D) {
                Rectangle2D r = (Rectangle2D) s;
                return new Rectangle2D.Double(r.getX() - tx, r.getY() - ty, r.getWidth(), r.getHeight());
            }
            return AffineTransform.getTranslateInstance(-tx, -ty).createTransformedShape(s);
        }
        try {
            AffineTransform inverse = transform.createInverse();
            int type = transform.getType();
            if (s instanceof Rectangle2D
                    && (type & (AffineTransform.TYPE_GENERAL_TRANSFORM | AffineTransform.TYPE_GENERAL_ROTATION)) == 0) {
                Rectangle2D r = (Rectangle2D) s;
                double[] p = {r.getMinX(), r.getMinY(), r.getMaxX(), r.getMaxY()};
                inverse.transform(p, 0, p, 0, 2);
                return new Rectangle2D.Double(Math.min(p[0], p[2]), Math.min(p[1], p[3]),
                                              Math.abs(p[2] - p[0]), Math.abs(p[3] - p[1]));
            }
            return inverse.createTransformedShape(s);
        } catch (NoninvertibleTransformException e) {
            return null;
        }
    }

    // ================================================================== what the pipes ask of the state

    /** Why a solid drawing cannot take the natives, or null. aa: antialiasing changes its pixels. */
    Fallback solidFallback(boolean aa) {
        if (xorColor != null) return Fallback.XOR;
        if (!(paint instanceof Color)) return Fallback.PAINT;
        if (!solidComposite()) return Fallback.COMPOSITE;
        if (aa && hints.value(RenderingHints.KEY_ANTIALIASING) == RenderingHints.VALUE_ANTIALIAS_ON)
            return Fallback.ANTIALIAS;
        // Under a clip that is not one rectangle, the fallback pipe's clip branches draw the call.
        if (!rectangularClip) return Fallback.CLIP;
        return null;
    }

    /** Whether the composite draws a solid colour as source-over does. */
    boolean solidComposite() {
        if (!(composite instanceof AlphaComposite)) return false;
        AlphaComposite ac = (AlphaComposite) composite;
        if (ac.getRule() == AlphaComposite.SRC_OVER) return true;
        // Src of an opaque colour is source-over.
        return ac.getRule() == AlphaComposite.SRC && ac.getAlpha() == 1f && color.getAlpha() == 255;
    }

    /** The colour drawn, the composite's extra alpha folded in. */
    int argb() {
        int c = color.getRGB();
        float extra = ((AlphaComposite) composite).getAlpha();
        if (extra != 1f) {
            int a = Math.round((c >>> 24) * extra);
            c = (c & 0xffffff) | (a << 24);
        }
        return c;
    }

    /** Whether Java2D draws the stroke as thin lines: a BasicStroke no wider than 1, not dashed. */
    boolean thinStroke() {
        if (!(stroke instanceof BasicStroke)) return false;
        BasicStroke b = (BasicStroke) stroke;
        return b.getDashArray() == null && b.getLineWidth() <= 1f;
    }

    /** Whether Java2D normalises paths under the stroke and its stroke control hint. */
    boolean normalize() {
        return stroke instanceof BasicStroke
                && hints.value(RenderingHints.KEY_STROKE_CONTROL) != RenderingHints.VALUE_STROKE_PURE;
    }

    /** Nothing can be drawn: disposed, or an empty clip. */
    boolean nothing() {
        if (disposed || clipRect.isEmpty()) {
            stats.countNative(Native.NOTHING);
            return true;
        }
        return false;
    }

    /** A user rectangle's device bounds grown by pad pixels, cut to the clip's: what a call may touch. */
    Rectangle deviceRect(long x, long y, long w, long h, int pad) {
        if (intTranslate) {
            long x0 = x + tx - pad, y0 = y + ty - pad;
            return clampRect(x0, y0, x0 + w + 2L * pad, y0 + h + 2L * pad);
        }
        Rectangle2D b = transform.createTransformedShape(new Rectangle2D.Double(x, y, w, h)).getBounds2D();
        return clampRect((long) Math.floor(b.getMinX()) - pad - 1, (long) Math.floor(b.getMinY()) - pad - 1,
                         (long) Math.ceil(b.getMaxX()) + pad + 1, (long) Math.ceil(b.getMaxY()) + pad + 1);
    }

    /** The device rectangle x0..x1, y0..y1 cut to the clip's bounds; empty where they do not meet. */
    Rectangle clampRect(long x0, long y0, long x1, long y1) {
        Rectangle c = clipRect;
        x0 = Math.max(x0, c.x);
        y0 = Math.max(y0, c.y);
        x1 = Math.min(x1, (long) c.x + c.width);
        y1 = Math.min(y1, (long) c.y + c.height);
        if (x1 <= x0 || y1 <= y0) return new Rectangle();
        return new Rectangle((int) x0, (int) y0, (int) (x1 - x0), (int) (y1 - y0));
    }

    /** A user shape's device bounds grown by pad pixels, cut to the clip's. */
    Rectangle shapeBounds(Shape s, int pad) {
        Rectangle2D b = transform.createTransformedShape(s).getBounds2D();
        if (b.isEmpty() && b.getWidth() < 0) return new Rectangle();
        return clampRect((long) Math.floor(b.getMinX()) - pad, (long) Math.floor(b.getMinY()) - pad,
                         (long) Math.ceil(b.getMaxX()) + pad + 1, (long) Math.ceil(b.getMaxY()) + pad + 1);
    }

    /** Whether a user shape reaches {@link #MAX_COORDINATE} in device space. */
    boolean tooLarge(Shape s) {
        Rectangle2D b = transform.createTransformedShape(s).getBounds2D();
        return !(Math.abs(b.getMinX()) < MAX_COORDINATE && Math.abs(b.getMaxX()) < MAX_COORDINATE
                && Math.abs(b.getMinY()) < MAX_COORDINATE && Math.abs(b.getMaxY()) < MAX_COORDINATE);
    }

    /**
     * A copy of this Graphics (counting into its statistics) under its translation by fractions
     * rounded as Java2D rounds it for its pixel calls (half up), or null when that is too large.
     */
    GLESGraphics2D rounded() {
        double x = Math.floor(transform.getTranslateX() + 0.5), y = Math.floor(transform.getTranslateY() + 0.5);
        if (Math.abs(x) > Integer.MAX_VALUE || Math.abs(y) > Integer.MAX_VALUE) return null;
        GLESGraphics2D g = new GLESGraphics2D(this);
        g.transform = AffineTransform.getTranslateInstance(x, y);
        g.transformChanged();
        return g;
    }

    /**
     * Under a translation by fractions, Java2D's loops draw fillRect, fillPolygon and, of a thin
     * stroke, drawLine, drawRect, drawPolyline and drawPolygon at the translation rounded: a copy
     * so translated when these calls take its loops here (a colour copied, no antialiasing, a
     * rectangular clip: under a shaped one they are shapes), or null.
     */
    GLESGraphics2D loopsRounded(boolean outline) {
        if (intTranslate || !isTranslation(transform) || !rectangularClip || !(paint instanceof Color) || xorColor != null
                || !(composite instanceof AlphaComposite)
                || hints.value(RenderingHints.KEY_ANTIALIASING) == RenderingHints.VALUE_ANTIALIAS_ON
                || outline && !thinStroke())
            return null;
        // Only a copy (an opaque colour by source-over, or Src): a blend goes through shapes.
        AlphaComposite ac = (AlphaComposite) composite;
        if (ac.getAlpha() != 1f || !(ac.getRule() == AlphaComposite.SRC
                                     || ac.getRule() == AlphaComposite.SRC_OVER && color.getAlpha() == 255))
            return null;
        return rounded();
    }

    // ================================================================== rectangles, lines and shapes: GLESShapePipe

    @Override
    public void fillRect(int x, int y, int width, int height) {
        GLESShapePipe.fillRect(this, x, y, width, height);
    }

    @Override
    public void clearRect(int x, int y, int width, int height) {
        GLESShapePipe.clearRect(this, x, y, width, height);
    }

    @Override
    public void drawRect(int x, int y, int width, int height) {
        GLESShapePipe.drawRect(this, x, y, width, height);
    }

    @Override
    public void drawLine(int x1, int y1, int x2, int y2) {
        GLESShapePipe.drawLine(this, x1, y1, x2, y2);
    }

    @Override
    public void drawPolyline(int[] xs, int[] ys, int n) {
        GLESShapePipe.drawPolyline(this, xs, ys, n);
    }

    @Override
    public void drawPolygon(int[] xs, int[] ys, int n) {
        GLESShapePipe.drawPolygon(this, xs, ys, n);
    }

    @Override
    public void fillPolygon(int[] xs, int[] ys, int n) {
        GLESShapePipe.fillPolygon(this, xs, ys, n);
    }

    @Override
    public void drawPolygon(Polygon p) {
        drawPolygon(p.xpoints, p.ypoints, p.npoints);
    }

    @Override
    public void fillPolygon(Polygon p) {
        fillPolygon(p.xpoints, p.ypoints, p.npoints);
    }

    @Override
    public void fillOval(int x, int y, int width, int height) {
        GLESShapePipe.fillOval(this, x, y, width, height);
    }

    @Override
    public void drawOval(int x, int y, int width, int height) {
        GLESShapePipe.drawOval(this, x, y, width, height);
    }

    @Override
    public void fillArc(int x, int y, int width, int height, int start, int extent) {
        GLESShapePipe.fillArc(this, x, y, width, height, start, extent);
    }

    @Override
    public void drawArc(int x, int y, int width, int height, int start, int extent) {
        GLESShapePipe.drawArc(this, x, y, width, height, start, extent);
    }

    @Override
    public void fillRoundRect(int x, int y, int width, int height, int arcW, int arcH) {
        GLESShapePipe.fillRoundRect(this, x, y, width, height, arcW, arcH);
    }

    @Override
    public void drawRoundRect(int x, int y, int width, int height, int arcW, int arcH) {
        GLESShapePipe.drawRoundRect(this, x, y, width, height, arcW, arcH);
    }

    @Override
    public void fill(Shape s) {
        GLESShapePipe.fill(this, s);
    }

    @Override
    public void draw(Shape s) {
        GLESShapePipe.draw(this, s);
    }

    @Override
    public boolean hit(Rectangle rect, Shape s, boolean onStroke) {
        if (onStroke) s = stroke.createStrokedShape(s);
        return transform.createTransformedShape(s).intersects(rect);
    }

    // ================================================================== text: GLESTextPipe

    @Override
    public void drawString(String str, int x, int y) {
        drawString(str, (float) x, (float) y);
    }

    @Override
    public void drawString(String str, float x, float y) {
        GLESTextPipe.drawString(this, str, x, y);
    }

    @Override
    public void drawChars(char[] data, int offset, int length, int x, int y) {
        GLESTextPipe.drawChars(this, data, offset, length, x, y);
    }

    @Override
    public void drawGlyphVector(GlyphVector gv, float x, float y) {
        GLESTextPipe.drawGlyphVector(this, gv, x, y);
    }

    @Override
    public void drawString(AttributedCharacterIterator it, int x, int y) {
        drawString(it, (float) x, (float) y);
    }

    @Override
    public void drawString(AttributedCharacterIterator it, float x, float y) {
        GLESTextPipe.drawString(this, it, x, y);
    }

    // ================================================================== images and copyArea: GLESImagePipe

    @Override
    public boolean drawImage(Image img, int x, int y, ImageObserver observer) {
        return drawImage(img, x, y, null, observer);
    }

    @Override
    public boolean drawImage(Image img, int x, int y, Color bgcolor, ImageObserver observer) {
        return GLESImagePipe.drawImage(this, img, x, y, bgcolor, observer);
    }

    @Override
    public boolean drawImage(Image img, int x, int y, int width, int height, ImageObserver observer) {
        return drawImage(img, x, y, width, height, null, observer);
    }

    @Override
    public boolean drawImage(Image img, int x, int y, int width, int height, Color bgcolor,
                             ImageObserver observer) {
        return GLESImagePipe.drawImage(this, img, x, y, width, height, bgcolor, observer);
    }

    @Override
    public boolean drawImage(Image img, int dx1, int dy1, int dx2, int dy2, int sx1, int sy1,
                             int sx2, int sy2, ImageObserver observer) {
        return drawImage(img, dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, null, observer);
    }

    @Override
    public boolean drawImage(Image img, int dx1, int dy1, int dx2, int dy2, int sx1, int sy1,
                             int sx2, int sy2, Color bgcolor, ImageObserver observer) {
        return GLESImagePipe.drawImage(this, img, dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, bgcolor, observer);
    }

    @Override
    public boolean drawImage(Image img, AffineTransform xform, ImageObserver obs) {
        return GLESImagePipe.drawImage(this, img, xform, obs);
    }

    @Override
    public void drawImage(BufferedImage img, BufferedImageOp op, int x, int y) {
        GLESImagePipe.drawImage(this, img, op, x, y);
    }

    @Override
    public void drawRenderedImage(RenderedImage img, AffineTransform xform) {
        GLESImagePipe.drawRenderedImage(this, img, xform);
    }

    @Override
    public void drawRenderableImage(RenderableImage img, AffineTransform xform) {
        GLESImagePipe.drawRenderableImage(this, img, xform);
    }

    @Override
    public void copyArea(int x, int y, int width, int height, int dx, int dy) {
        GLESImagePipe.copyArea(this, x, y, width, height, dx, dy);
    }

    @Override
    public String toString() {
        return getClass().getName() + "[font=" + font + ",color=" + color + "]";
    }
}
