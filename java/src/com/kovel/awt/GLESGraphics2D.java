package com.kovel.awt;

import com.kovel.GLESImageProducer;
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
import java.awt.Transparency;
import java.awt.font.FontRenderContext;
import java.awt.font.GlyphVector;
import java.awt.geom.AffineTransform;
import java.awt.geom.Arc2D;
import java.awt.geom.Area;
import java.awt.geom.Ellipse2D;
import java.awt.geom.NoninvertibleTransformException;
import java.awt.geom.Rectangle2D;
import java.awt.geom.RoundRectangle2D;
import java.awt.image.BufferedImage;
import java.awt.image.BufferedImageOp;
import java.awt.image.ImageObserver;
import java.awt.image.RenderedImage;
import java.awt.image.renderable.RenderableImage;
import java.text.AttributedCharacterIterator;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.function.Consumer;
import sun.awt.image.BufImgSurfaceData;
import sun.font.FontDesignMetrics;
import sun.font.FontUtilities;
import sun.java2d.SurfaceData;
import sun.java2d.loops.XORComposite;
import sun.java2d.pipe.Region;
import sun.java2d.pipe.RenderingEngine;
import sun.java2d.pipe.ShapeSpanIterator;
import sun.java2d.pipe.SpanIterator;

/**
 * A {@link Graphics2D} that draws through the library's natives, for unmodified AWT and Swing
 * paint code. Pixels land where Java2D puts them in a {@code BufferedImage}:
 *
 * <ul>
 *   <li>rectangles, rectangle outlines and horizontal or vertical lines through the rectangle and
 *       line natives (translucent colours as non-overlapping spans, so nothing blends twice);
 *   <li>polygons (even-odd), ovals, arcs, rounded rectangles and any filled shape as the spans
 *       that Java2D's own span iterator gives, drawn as one triangle array; thin outlines and
 *       sloped lines as the pixels Java2D's line drawing sets, drawn the same way;
 *   <li>images through the image natives (unscaled, or a copy that Java2D scaled, cached) and,
 *       under a transform that is not a translation, through the transform natives;
 *   <li>text as glyph images rasterised once by Java2D, tinted by the colour;
 *   <li>under a clip that is not one rectangle (Java2D's region of it), fills and outlines as the
 *       spans Java2D's span pipeline gives there, cut to the region's spans; images and text once
 *       under each of the region's rectangles they meet, when they meet a few;
 *   <li>everything else through a fallback: Java2D draws the operation into an image over its
 *       device bounds, which is drawn as an image, and the surface's statistics count it.
 * </ul>
 *
 * <p>The clip and the transform follow Java2D's rules: the clip is kept in device space, a
 * disposed Graphics draws nothing, null images draw nothing, negative sizes draw nothing.
 */
final class GLESGraphics2D extends Graphics2D {
    private static final Font DEFAULT_FONT = new Font(Font.DIALOG, Font.PLAIN, 12);
    private static final int MAX_IMAGE_PIXELS = 1 << 22;
    private static final int MAX_LINE_EXTENT = 4096;
    private static final double MAX_COORDINATE = 1 << 24;
    private static GraphicsConfiguration configuration;

    /**
     * The pixels of sloped thin lines as Java2D draws them, by direction, extent and opacity:
     * translated copies of a line reuse them. Shared by every Graphics of every surface, and
     * locked, as Swing may paint off the event thread. Bounded by bytes: at most {@value
     * #LINE_CACHE_BYTES} bytes of rectangles (16 each; a line of the longest extent drawn
     * natively, {@value #MAX_LINE_EXTENT} pixels, has at most {@value #MAX_LINE_EXTENT} + 1), the
     * least recently drawn line given up first.
     */
    private static final LinkedHashMap<ShapeKey, int[]> LINE_SPANS = new LinkedHashMap<>(64, 0.75f, true);
    private static final int LINE_CACHE_BYTES = 1 << 20;
    private static int lineCacheBytes;

    static int lineCacheBytes() {
        synchronized (LINE_SPANS) {
            return lineCacheBytes;
        }
    }

    private static int[] cachedLine(ShapeKey key) {
        synchronized (LINE_SPANS) {
            return LINE_SPANS.get(key);
        }
    }

    private static void cacheLine(ShapeKey key, int[] line) {
        synchronized (LINE_SPANS) {
            int[] old = LINE_SPANS.put(key, line);
            if (old != null) lineCacheBytes -= old.length * 4;
            lineCacheBytes += line.length * 4;
            java.util.Iterator<int[]> it = LINE_SPANS.values().iterator();
            while (lineCacheBytes > LINE_CACHE_BYTES && LINE_SPANS.size() > 1) {
                lineCacheBytes -= it.next().length * 4;
                it.remove();
            }
        }
    }

    private record ShapeKey(int kind, int w, int h, int a, int b, boolean normalize) {}

    /**
     * What changes a run's glyph images: its text, font, hints, origin's fraction, and whether
     * it is kept as layers (for a translucent colour) or one image.
     */
    private record TextKey(Object text, Font font, Object hints, float fx, float fy, boolean layered) {}

    private final GLESGraphicsSurface surface;
    private final GLESPaintStatistics stats;
    private final GLESSpans spans = new GLESSpans();

    private Color color = Color.WHITE;
    private Paint paint = Color.WHITE;
    private Color background = Color.BLACK;
    private Color xorColor;
    private Composite composite = AlphaComposite.SrcOver;
    private Stroke stroke = new BasicStroke();
    private Font font = DEFAULT_FONT;
    private Hints hints = new Hints();

    private AffineTransform transform = new AffineTransform();
    private boolean intTranslate = true;  // the transform is a translation by whole pixels
    private int tx;
    private int ty;

    private Shape deviceClip;  // null: no clip
    private Rectangle clipRect;  // the device clip's bounds within the target; may be empty
    private boolean rectangularClip = true;
    /** A clip that is not one rectangle: Java2D's region of it, the pixels it lets through. */
    private Region clipRegion;
    private int[] clipRects;  // that region's rectangles, x0 y0 x1 y1 each, when there are few
    private Shape partOf;  // drawing one rectangle of that clip: the whole clip
    private boolean disposed;

    GLESGraphics2D(GLESGraphicsSurface surface) {
        this.surface = surface;
        this.stats = surface.statistics();
        updateClip();
    }

    /** Counts of inner calls that belong to an outer one, which counts itself. */
    private static final GLESPaintStatistics QUIET = new GLESPaintStatistics();

    private GLESGraphics2D(GLESGraphics2D g) {
        this(g, g.stats);
    }

    private GLESGraphics2D(GLESGraphics2D g, GLESPaintStatistics stats) {
        this.surface = g.surface;
        this.stats = stats;
        this.color = g.color;
        this.paint = g.paint;
        this.background = g.background;
        this.xorColor = g.xorColor;
        this.composite = g.composite;
        this.stroke = g.stroke;
        this.font = g.font;
        this.hints = new Hints(g.hints);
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

    /**
     * The rendering hints as Java2D keeps them, so that every query answers what a Java2D
     * Graphics answers after the same calls (Swing saves a hint and puts it back, and a null it
     * was handed could not be put back): the hints Java2D acts on have values from the start
     * and are kept apart; the map of all hints exists once a hint of another key was set, and
     * then answers every query, as Java2D's does.
     */
    private static final class Hints {
        /** The keys Java2D keeps apart; the last one is not in its map of all hints. */
        private static final RenderingHints.Key[] OWN = {
                RenderingHints.KEY_RENDERING, RenderingHints.KEY_ANTIALIASING,
                RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.KEY_FRACTIONALMETRICS,
                RenderingHints.KEY_TEXT_LCD_CONTRAST, RenderingHints.KEY_INTERPOLATION,
                RenderingHints.KEY_STROKE_CONTROL, RenderingHints.KEY_RESOLUTION_VARIANT};
        private static final int STROKE = 6;
        private static final int RESOLUTION = 7;
        /** Java2D's default text contrast. */
        private static final int LCD_CONTRAST = 140;

        private final Object[] own = new Object[OWN.length];
        private RenderingHints all;  // null until a hint of another key is set

        Hints() {
            reset();
            own[STROKE] = RenderingHints.VALUE_STROKE_DEFAULT;
            own[RESOLUTION] = RenderingHints.VALUE_RESOLUTION_VARIANT_DEFAULT;
        }

        Hints(Hints h) {
            System.arraycopy(h.own, 0, own, 0, own.length);
            all = h.all == null ? null : (RenderingHints) h.all.clone();
        }

        /** What setRenderingHints resets: all but stroke control and the resolution variant. */
        private void reset() {
            own[0] = RenderingHints.VALUE_RENDER_DEFAULT;
            own[1] = RenderingHints.VALUE_ANTIALIAS_OFF;
            own[2] = RenderingHints.VALUE_TEXT_ANTIALIAS_DEFAULT;
            own[3] = RenderingHints.VALUE_FRACTIONALMETRICS_OFF;
            own[4] = LCD_CONTRAST;
            own[5] = null;  // no interpolation asked for: nearest neighbour
        }

        private static int index(Object key) {
            for (int i = 0; i < OWN.length; i++) if (OWN[i] == key) return i;
            return -1;
        }

        /** The value drawing follows, for the keys Java2D keeps apart. */
        Object value(RenderingHints.Key key) {
            return own[index(key)];
        }

        Object get(RenderingHints.Key key) {
            if (all != null) return all.get(key);
            int i = index(key);
            return i < 0 ? null : own[i];
        }

        void set(RenderingHints.Key key, Object value) {
            if (!key.isCompatibleValue(value))
                throw new IllegalArgumentException(value + " is not compatible with " + key);
            int i = index(key);
            if (i >= 0) {
                own[i] = value;
                if (all != null) all.put(key, value);
                return;
            }
            if (all == null) all = map(null);
            all.put(key, value);
        }

        private RenderingHints map(Map<?, ?> m) {
            RenderingHints r = new RenderingHints(null);
            if (m != null) r.putAll(m);
            for (int i = 0; i < RESOLUTION; i++) if (own[i] != null) r.put(OWN[i], own[i]);
            return r;
        }

        RenderingHints all() {
            return all != null ? (RenderingHints) all.clone() : map(null);
        }

        void setAll(Map<?, ?> m) {
            all = null;
            reset();
            addAll(m, true);
        }

        /** As Java2D: the keys it keeps apart one by one (but the resolution variant), then the others. */
        void addAll(Map<?, ?> m, boolean fresh) {
            boolean others = false;
            for (Map.Entry<?, ?> e : m.entrySet()) {
                int i = index(e.getKey());
                if (i >= 0 && i != RESOLUTION) set(OWN[i], e.getValue());
                else others = true;
            }
            if (others) {
                if (all == null || fresh) all = map(m);
                else all.putAll(m);
            }
        }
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

    private void transformChanged() {
        double x = transform.getTranslateX(), y = transform.getTranslateY();
        intTranslate = isTranslation(transform) && x == Math.rint(x) && y == Math.rint(y)
                && Math.abs(x) <= Integer.MAX_VALUE && Math.abs(y) <= Integer.MAX_VALUE;
        tx = intTranslate ? (int) x : 0;
        ty = intTranslate ? (int) y : 0;
    }

    private static boolean isTranslation(AffineTransform t) {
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

    /**
     * How many of the clip's rectangles an image or text may meet and be drawn once under each
     * (a clip change and a draw each, about 15 us with llvmpipe), rather than through the
     * fallback (70 to 300 us, by the area the image covers): a few, more for a larger image.
     */
    private static int rectDraws(Rectangle deviceBounds) {
        return deviceBounds == null ? 4 : 4 + (int) Math.min(16, (long) deviceBounds.width * deviceBounds.height / 4096);
    }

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

    // ================================================================== deciding the path

    /** Why a solid drawing cannot take the natives, or null. aa: antialiasing changes its pixels. */
    private Fallback solidFallback(boolean aa) {
        if (xorColor != null) return Fallback.XOR;
        if (!(paint instanceof Color)) return Fallback.PAINT;
        if (!solidComposite()) return Fallback.COMPOSITE;
        if (aa && hints.value(RenderingHints.KEY_ANTIALIASING) == RenderingHints.VALUE_ANTIALIAS_ON)
            return Fallback.ANTIALIAS;
        // Under a clip that is not one rectangle, the fallback's clip branch draws the call.
        if (!rectangularClip) return Fallback.CLIP;
        return null;
    }

    private boolean solidComposite() {
        if (!(composite instanceof AlphaComposite)) return false;
        AlphaComposite ac = (AlphaComposite) composite;
        if (ac.getRule() == AlphaComposite.SRC_OVER) return true;
        // Src of an opaque colour is source-over.
        return ac.getRule() == AlphaComposite.SRC && ac.getAlpha() == 1f && color.getAlpha() == 255;
    }

    /** The colour drawn, the composite's extra alpha folded in. */
    private int argb() {
        int c = color.getRGB();
        float extra = ((AlphaComposite) composite).getAlpha();
        if (extra != 1f) {
            int a = Math.round((c >>> 24) * extra);
            c = (c & 0xffffff) | (a << 24);
        }
        return c;
    }

    private boolean thinStroke() {
        if (!(stroke instanceof BasicStroke)) return false;
        BasicStroke b = (BasicStroke) stroke;
        return b.getDashArray() == null && b.getLineWidth() <= 1f;
    }

    private boolean normalize() {
        return stroke instanceof BasicStroke
                && hints.value(RenderingHints.KEY_STROKE_CONTROL) != RenderingHints.VALUE_STROKE_PURE;
    }

    /** Nothing can be drawn: disposed, or an empty clip. */
    private boolean nothing() {
        if (disposed || clipRect.isEmpty()) {
            stats.countNative(Native.NOTHING);
            return true;
        }
        return false;
    }

    // ================================================================== rectangles and lines

    @Override
    public void fillRect(int x, int y, int width, int height) {
        if (width <= 0 || height <= 0 || nothing()) {
            if (width <= 0 || height <= 0) stats.countNative(Native.NOTHING);
            return;
        }
        if (!intTranslate) {
            GLESGraphics2D r = loopsRounded(false);
            // Antialiasing changes the edges of a rectangle between pixels.
            if (r != null) r.fillRect(x, y, width, height);
            else fillShape(new Rectangle(x, y, width, height), true);
            return;
        }
        Fallback f = solidFallback(false);
        if (f != null) {
            fallback(f, deviceRect(x, y, width, height, 0), g -> g.fillRect(x, y, width, height),
                     new Rectangle(x, y, width, height), true);
            return;
        }
        fillDeviceRect(x + tx, y + ty, width, height, argb());
    }

    /** Like Java2D, the far edges are taken in int arithmetic: a wrapped edge fills nothing. */
    private void fillDeviceRect(int x, int y, int w, int h, int argb) {
        Rectangle c = clipRect;
        int xe = x + w, ye = y + h;
        if (xe <= x || ye <= y) {
            stats.countNative(Native.NOTHING);
            return;
        }
        long x0 = Math.max(x, c.x), y0 = Math.max(y, c.y);
        long x1 = Math.min(xe, (long) c.x + c.width), y1 = Math.min(ye, (long) c.y + c.height);
        if (x1 <= x0 || y1 <= y0) {
            stats.countNative(Native.NOTHING);
            return;
        }
        surface.plain(c);
        surface.color(argb);
        surface.fillRect((int) x0, (int) y0, (int) (x1 - x0), (int) (y1 - y0));
        stats.countNative(Native.RECT_LINE);
    }

    @Override
    public void clearRect(int x, int y, int width, int height) {
        if (width <= 0 || height <= 0 || nothing()) {
            if (width <= 0 || height <= 0) stats.countNative(Native.NOTHING);
            return;
        }
        if (!intTranslate && hints.value(RenderingHints.KEY_ANTIALIASING) != RenderingHints.VALUE_ANTIALIAS_ON
                && isTranslation(transform) && rectangularClip) {
            // Java2D fills with the background as fillRect does, by its loops.
            GLESGraphics2D r = rounded();
            if (r != null) {
                r.clearRect(x, y, width, height);
                return;
            }
        }
        Color bg = background == null ? color : background;
        if (clipRegion != null && bg.getAlpha() == 255) {
            // Java2D fills with the background by Src: an opaque background is simply filled.
            clippedSpans(new Rectangle(x, y, width, height), true, bg.getRGB());
            return;
        }
        if (!intTranslate || bg.getAlpha() != 255 || !rectangularClip) {
            Fallback f = !rectangularClip ? Fallback.CLIP : !intTranslate ? Fallback.OTHER : Fallback.COMPOSITE;
            fallback(f, deviceRect(x, y, width, height, 1), g -> g.clearRect(x, y, width, height));
            return;
        }
        // Java2D fills with the background by Src: an opaque background is simply filled.
        fillDeviceRect(x + tx, y + ty, width, height, bg.getRGB());
    }

    @Override
    public void drawRect(int x, int y, int width, int height) {
        if (width < 0 || height < 0) {
            stats.countNative(Native.NOTHING);
            return;
        }
        if (nothing()) return;
        GLESGraphics2D r = loopsRounded(true);
        if (r != null) {
            r.drawRect(x, y, width, height);
            return;
        }
        if (!intTranslate || !thinStroke()) {
            drawShape(new Rectangle(x, y, width, height));
            return;
        }
        Fallback f = solidFallback(true);
        if (f != null) {
            fallback(f, deviceRect(x, y, width + 1, height + 1, 1), g -> g.drawRect(x, y, width, height),
                     new Rectangle(x, y, width, height), false);
            return;
        }
        long dx = (long) x + tx, dy = (long) y + ty;
        int argb = argb();
        Rectangle c = clipRect;
        if (GLESGraphicsSurface.RECT_NATIVES && (argb >>> 24) == 255 && dx >= c.x && dy >= c.y && dx + width < (long) c.x + c.width
                && dy + height < (long) c.y + c.height) {
            surface.plain(c);
            surface.color(argb);
            surface.drawRect((int) dx, (int) dy, width, height);
            stats.countNative(Native.RECT_LINE);
            return;
        }
        spans.clear();
        if (height == 0 && (argb >>> 24) != 255) {
            // Java2D draws a translucent outline as the outline of its path: one of no height
            // covers width pixels (none for no width either), an opaque one width + 1.
            spans.addClipped(dx, dy, dx + width, dy + 1, c);
            postSpans(argb);
            return;
        }
        // Four edges that do not overlap, cut to the clip.
        spans.addClipped(dx, dy, dx + width + 1, dy + 1, c);
        if (height > 0) {
            spans.addClipped(dx, dy + height, dx + width + 1, dy + height + 1, c);
            spans.addClipped(dx, dy + 1, dx + 1, dy + height, c);
            if (width > 0) spans.addClipped(dx + width, dy + 1, dx + width + 1, dy + height, c);
        }
        postSpans(argb);
    }

    @Override
    public void drawLine(int x1, int y1, int x2, int y2) {
        if (nothing()) return;
        GLESGraphics2D r = loopsRounded(true);
        if (r != null) {
            r.drawLine(x1, y1, x2, y2);
            return;
        }
        if (!intTranslate || !thinStroke()) {
            drawShape(new java.awt.geom.Line2D.Float(x1, y1, x2, y2));
            return;
        }
        Fallback f = solidFallback(true);
        if (f != null) {
            fallback(f, lineBounds(x1, y1, x2, y2), g -> g.drawLine(x1, y1, x2, y2),
                     new java.awt.geom.Line2D.Float(x1, y1, x2, y2), false);
            return;
        }
        long ax = (long) x1 + tx, ay = (long) y1 + ty, bx = (long) x2 + tx, by = (long) y2 + ty;
        int argb = argb();
        Rectangle c = clipRect;
        if (ax == bx || ay == by) {
            long x0 = Math.min(ax, bx), x1e = Math.max(ax, bx) + 1;
            long y0 = Math.min(ay, by), y1e = Math.max(ay, by) + 1;
            if (GLESGraphicsSurface.RECT_NATIVES && (argb >>> 24) == 255 && x0 >= c.x && y0 >= c.y && x1e <= (long) c.x + c.width
                    && y1e <= (long) c.y + c.height) {
                surface.plain(c);
                surface.color(argb);
                surface.drawLine((int) ax, (int) ay, (int) bx, (int) by);
                stats.countNative(Native.RECT_LINE);
                return;
            }
            spans.clear();
            spans.addClipped(x0, y0, x1e, y1e, c);
            postSpans(argb);
            return;
        }
        long dx = bx - ax, dy = by - ay;
        if (partOf != null) {
            Rectangle b = lineBounds(x1, y1, x2, y2);
            if (b.isEmpty()) stats.countNative(Native.NOTHING);
            else traceDevice(b, g -> g.drawLine(x1, y1, x2, y2));
            return;
        }
        if (Math.abs(dx) > MAX_LINE_EXTENT || Math.abs(dy) > MAX_LINE_EXTENT) {
            fallback(Fallback.OTHER, lineBounds(x1, y1, x2, y2), g -> g.drawLine(x1, y1, x2, y2));
            return;
        }
        // Java2D's pixels of a sloped line depend on its direction and extent only.
        boolean opaque = (argb >>> 24) == 255;
        ShapeKey key = new ShapeKey(-1, (int) dx, (int) dy, 0, 0, opaque);
        int[] line = cachedLine(key);
        if (line == null) {
            int w = (int) Math.abs(dx) + 1, h = (int) Math.abs(dy) + 1;
            int ox = dx < 0 ? w - 1 : 0, oy = dy < 0 ? h - 1 : 0;
            line = traceAtOrigin(w, h, -ox, -oy, maskColor(), g -> g.drawLine(ox, oy, ox + (int) dx, oy + (int) dy));
            cacheLine(key, line);
        }
        spans.clear();
        spans.addMoved(line, line.length / 4, ax, ay, c);
        postSpans(argb);
    }

    private Rectangle lineBounds(int x1, int y1, int x2, int y2) {
        int x = Math.min(x1, x2), y = Math.min(y1, y2);
        return deviceRect(x, y, (long) Math.max(x1, x2) - x + 1, (long) Math.max(y1, y2) - y + 1, 1);
    }

    /** A user rectangle's device bounds, grown by pad pixels (for fallbacks). */
    private Rectangle deviceRect(long x, long y, long w, long h, int pad) {
        if (intTranslate) {
            long x0 = x + tx - pad, y0 = y + ty - pad;
            return clampRect(x0, y0, x0 + w + 2L * pad, y0 + h + 2L * pad);
        }
        Rectangle2D b = transform.createTransformedShape(new Rectangle2D.Double(x, y, w, h)).getBounds2D();
        return clampRect((long) Math.floor(b.getMinX()) - pad - 1, (long) Math.floor(b.getMinY()) - pad - 1,
                         (long) Math.ceil(b.getMaxX()) + pad + 1, (long) Math.ceil(b.getMaxY()) + pad + 1);
    }

    private Rectangle clampRect(long x0, long y0, long x1, long y1) {
        Rectangle c = clipRect;
        x0 = Math.max(x0, c.x);
        y0 = Math.max(y0, c.y);
        x1 = Math.min(x1, (long) c.x + c.width);
        y1 = Math.min(y1, (long) c.y + c.height);
        if (x1 <= x0 || y1 <= y0) return new Rectangle();
        return new Rectangle((int) x0, (int) y0, (int) (x1 - x0), (int) (y1 - y0));
    }

    private void postSpans(int argb) {
        postSpans(argb, Native.SPANS);
    }

    /** The spans gathered, drawn in the colour and counted as the kind; none: nothing. */
    private void postSpans(int argb, Native kind) {
        if (spans.count == 0) {
            stats.countNative(Native.NOTHING);
            return;
        }
        surface.plain(clipRect);
        surface.color(argb);
        surface.fillSpans(spans.rects, spans.count);
        stats.countNative(kind);
    }

    // ================================================================== polygons and shapes

    @Override
    public void drawPolyline(int[] xs, int[] ys, int n) {
        drawPoly(xs, ys, n, false);
    }

    @Override
    public void drawPolygon(int[] xs, int[] ys, int n) {
        drawPoly(xs, ys, n, true);
    }

    private void drawPoly(int[] xs, int[] ys, int n, boolean closed) {
        if (xs == null || ys == null) throw new NullPointerException("coordinate array");
        if (n > xs.length || n > ys.length) throw new ArrayIndexOutOfBoundsException("npoints");
        if (n <= 0 || nothing()) {
            if (n <= 0) stats.countNative(Native.NOTHING);
            return;
        }
        GLESGraphics2D r = loopsRounded(true);
        if (r != null) {
            r.drawPoly(xs, ys, n, closed);
            return;
        }
        int[] px = Arrays.copyOf(xs, n), py = Arrays.copyOf(ys, n);
        if (!intTranslate || !thinStroke()) {
            java.awt.geom.Path2D.Float p = new java.awt.geom.Path2D.Float();
            p.moveTo(px[0], py[0]);
            for (int i = 1; i < n; i++) p.lineTo(px[i], py[i]);
            if (closed) p.closePath();
            drawShape(p);
            return;
        }
        int minX = Integer.MAX_VALUE, minY = Integer.MAX_VALUE, maxX = Integer.MIN_VALUE, maxY = Integer.MIN_VALUE;
        for (int i = 0; i < n; i++) {
            minX = Math.min(minX, px[i]);
            maxX = Math.max(maxX, px[i]);
            minY = Math.min(minY, py[i]);
            maxY = Math.max(maxY, py[i]);
        }
        Rectangle bounds = deviceRect(minX, minY, (long) maxX - minX + 1, (long) maxY - minY + 1, 1);
        Fallback f = solidFallback(true);
        if (f == null && bounds.isEmpty()) {
            stats.countNative(Native.NOTHING);
            return;
        }
        Consumer<Graphics2D> op = closed ? g -> g.drawPolygon(px, py, n) : g -> g.drawPolyline(px, py, n);
        if (f != null) {
            fallback(f, bounds, op, poly(px, py, n, closed), false);
            return;
        }
        traceDevice(bounds, op);
    }

    @Override
    public void fillPolygon(int[] xs, int[] ys, int n) {
        if (xs == null || ys == null) throw new NullPointerException("coordinate array");
        if (n > xs.length || n > ys.length) throw new ArrayIndexOutOfBoundsException("npoints");
        if (n <= 2 || nothing()) {
            if (n <= 2) stats.countNative(Native.NOTHING);
            return;
        }
        int[] px = Arrays.copyOf(xs, n), py = Arrays.copyOf(ys, n);
        if (!intTranslate) {
            GLESGraphics2D r = loopsRounded(false);
            if (r != null) r.fillPolygon(px, py, n);
            else fillShape(new Polygon(px, py, n), true);
            return;
        }
        Fallback f = solidFallback(true);
        if (f != null) {
            Rectangle b = new Polygon(px, py, n).getBounds();
            fallback(f, deviceRect(b.x, b.y, b.width, b.height, 1), g -> g.fillPolygon(px, py, n),
                     poly(px, py, n, true), true);
            return;
        }
        // Java2D's own span iterator, as it fills a polygon: even-odd, whole-pixel translation.
        ShapeSpanIterator ssi = new ShapeSpanIterator(normalize());
        spans.clear();
        try {
            ssi.setOutputArea(clipRect);
            ssi.appendPoly(px, py, n, tx, ty);
            collect(ssi);
        } finally {
            ssi.dispose();
        }
        postSpans(argb());
    }

    @Override
    public void drawPolygon(Polygon p) {
        drawPolygon(p.xpoints, p.ypoints, p.npoints);
    }

    @Override
    public void fillPolygon(Polygon p) {
        fillPolygon(p.xpoints, p.ypoints, p.npoints);
    }

    private void collect(ShapeSpanIterator ssi) {
        int[] s = new int[4];
        while (ssi.nextSpan(s)) spans.add(s[0], s[1], s[2], s[3]);
    }

    @Override
    public void fillOval(int x, int y, int width, int height) {
        fillSized(width, height, new Ellipse2D.Float(x, y, width, height));
    }

    @Override
    public void drawOval(int x, int y, int width, int height) {
        drawSized(width, height, new Ellipse2D.Float(x, y, width, height));
    }

    @Override
    public void fillArc(int x, int y, int width, int height, int start, int extent) {
        fillSized(width, height, new Arc2D.Float(x, y, width, height, start, extent, Arc2D.PIE));
    }

    @Override
    public void drawArc(int x, int y, int width, int height, int start, int extent) {
        drawSized(width, height, new Arc2D.Float(x, y, width, height, start, extent, Arc2D.OPEN));
    }

    @Override
    public void fillRoundRect(int x, int y, int width, int height, int arcW, int arcH) {
        fillSized(width, height, new RoundRectangle2D.Float(x, y, width, height, arcW, arcH));
    }

    @Override
    public void drawRoundRect(int x, int y, int width, int height, int arcW, int arcH) {
        drawSized(width, height, new RoundRectangle2D.Float(x, y, width, height, arcW, arcH));
    }

    /** A filled oval, arc or rounded rectangle of w x h: nothing when either is not positive. */
    private void fillSized(int w, int h, Shape shape) {
        if (nothing()) return;
        if (w <= 0 || h <= 0) {
            stats.countNative(Native.NOTHING);
            return;
        }
        fillShape(shape, true);
    }

    /** An outlined oval, arc or rounded rectangle of w x h: nothing when either is negative. */
    private void drawSized(int w, int h, Shape shape) {
        if (nothing()) return;
        if (w < 0 || h < 0) {
            stats.countNative(Native.NOTHING);
            return;
        }
        drawShape(shape);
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
    private void traceDevice(Rectangle bounds, Consumer<Graphics2D> draw) {
        // Under a clip that is not one rectangle Java2D fills and draws through its span
        // iterator, whose results change when the path is moved by whole pixels or the target's
        // size changes: the mask is then the whole target, under the whole clip, as Java2D
        // drawing into an image of the target's size would have it.
        int ox = partOf != null ? 0 : bounds.x, oy = partOf != null ? 0 : bounds.y;
        int mw = partOf != null ? surface.getWidth() : bounds.width;
        int mh = partOf != null ? surface.getHeight() : bounds.height;
        BufferedImage mask = new BufferedImage(mw, mh, BufferedImage.TYPE_BYTE_GRAY);
        Graphics2D g = mask.createGraphics();
        g.setColor(maskColor());
        g.setRenderingHint(RenderingHints.KEY_STROKE_CONTROL,
                           normalize() ? RenderingHints.VALUE_STROKE_DEFAULT : RenderingHints.VALUE_STROKE_PURE);
        g.setStroke(stroke);
        if (partOf != null) g.clip(partOf);
        if (intTranslate) g.translate(tx - ox, ty - oy);
        else if (isTranslation(transform)) g.translate(transform.getTranslateX() - ox, transform.getTranslateY() - oy);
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
        spans.clear();
        spans.addMask(data, bounds.width, bounds.height, bounds.x, bounds.y);
        postSpans(argb());
    }

    /**
     * White with the drawing colour's alpha: Java2D picks its loops by whether the colour is
     * opaque, and translucent lines are drawn by other loops than opaque ones.
     */
    private Color maskColor() {
        int a = argb() >>> 24;
        return a == 255 ? Color.WHITE : new Color(255, 255, 255, Math.max(a, 1));
    }

    /**
     * The shape as Java2D hands it to its thin fill and draw loops: in device space under a
     * transform; under a translation as it is (traced under the translation, as Java2D takes
     * rectangles and lines under one by fractions otherwise than paths).
     */
    private Shape devicePath(Shape s) {
        return isTranslation(transform) ? s : new java.awt.geom.Path2D.Float(s, transform);
    }

    @Override
    public void fill(Shape s) {
        if (s == null) throw new NullPointerException("shape");
        if (nothing()) return;
        fillShape(s, true);
    }

    /** Any filled shape: Java2D's span iterator under the transform, or the fallback. */
    private void fillShape(Shape s, boolean aaMatters) {
        Fallback f = solidFallback(aaMatters);
        Rectangle bounds = shapeBounds(s, 1);
        if (f == null && tooLarge(s)) f = Fallback.OTHER;
        if (f != null) {
            fallback(f, bounds, g -> g.fill(s), s, true, FILL);
            return;
        }
        if (bounds.isEmpty()) {
            stats.countNative(Native.NOTHING);
            return;
        }
        Shape p = devicePath(s);
        traceDevice(bounds, g -> g.fill(p));
    }

    /** The spans Java2D fills for a shape under the transform, cut to the clip, into spans. */
    private void shapeSpans(Shape s) {
        ShapeSpanIterator ssi = new ShapeSpanIterator(normalize());
        spans.clear();
        try {
            ssi.setOutputArea(clipRect);
            ssi.appendPath(s.getPathIterator(transform.isIdentity() ? null : transform));
            collect(ssi);
        } finally {
            ssi.dispose();
        }
    }

    @Override
    public void draw(Shape s) {
        if (s == null) throw new NullPointerException("shape");
        if (nothing()) return;
        drawShape(s);
    }

    private void drawShape(Shape s) {
        Fallback f = solidFallback(true);
        if (f == null && !thinStroke()) f = Fallback.STROKE;
        if (f == null && tooLarge(s)) f = Fallback.OTHER;
        Rectangle bounds;
        if (!thinStroke()) {
            // The outline's pixels, whatever sends it through the fallback.
            Shape stroked = stroke.createStrokedShape(s);
            bounds = shapeBounds(stroked, 2);
        } else {
            bounds = shapeBounds(s, 2);
        }
        if (f != null) {
            fallback(f, bounds, g -> g.draw(s), s, false, DRAW);
            return;
        }
        if (bounds.isEmpty()) {
            stats.countNative(Native.NOTHING);
            return;
        }
        Shape p = devicePath(s);
        traceDevice(bounds, g -> g.draw(p));
    }

    /** A polygon as Java2D's pixel calls hand it to its shape pipeline: even-odd, closed or not. */
    private static Shape poly(int[] xs, int[] ys, int n, boolean closed) {
        java.awt.geom.GeneralPath p = new java.awt.geom.GeneralPath(java.awt.geom.GeneralPath.WIND_EVEN_ODD);
        p.moveTo(xs[0], ys[0]);
        for (int i = 1; i < n; i++) p.lineTo(xs[i], ys[i]);
        if (closed) p.closePath();
        return p;
    }

    /** Whether the clip's rectangle at i meets the bounds (null: anything). */
    private boolean meets(int i, Rectangle b) {
        return b == null || clipRects[i] < (long) b.x + b.width && clipRects[i + 2] > b.x
                && clipRects[i + 1] < (long) b.y + b.height && clipRects[i + 3] > b.y;
    }

    private int rectsMet(Rectangle b) {
        int n = 0;
        for (int i = 0; i < clipRects.length; i += 4) if (meets(i, b)) n++;
        return n;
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
    private void clippedSpans(Shape s, boolean fill, int argb) {
        Region region = clipRegion;
        spans.clear();
        int[] box = new int[4];
        if (fill && s instanceof Rectangle2D && (transform.getType() & NON_RECTILINEAR) == 0) {
            Rectangle2D r = (Rectangle2D) s;
            double[] c = {r.getX(), r.getY(), r.getX() + r.getWidth(), r.getY() + r.getHeight()};
            if (c[2] > c[0] && c[3] > c[1]) {
                transform.transform(c, 0, c, 0, 2);
                box[0] = (int) Math.min(c[0], c[2]);
                box[1] = (int) Math.min(c[1], c[3]);
                box[2] = (int) Math.max(c[0], c[2]);
                box[3] = (int) Math.max(c[1], c[3]);
                region.clipBoxToBounds(box);
                if (box[0] < box[2] && box[1] < box[3]) {
                    SpanIterator it = region.getSpanIterator(box);
                    while (it.nextSpan(box)) spans.add(box[0], box[1], box[2], box[3]);
                }
            }
        } else {
            ShapeSpanIterator ssi = new ShapeSpanIterator(fill && normalize());
            try {
                ssi.setOutputArea(region);
                if (fill) {
                    ssi.appendPath(s.getPathIterator(transform));
                } else {
                    ssi.setRule(java.awt.geom.PathIterator.WIND_NON_ZERO);
                    RenderingEngine.getInstance().strokeTo(s, transform, region, (BasicStroke) stroke, thinStrokeState(),
                            hints.value(RenderingHints.KEY_STROKE_CONTROL) != RenderingHints.VALUE_STROKE_PURE, false, ssi);
                }
                ssi.getPathBox(box);
                region.clipBoxToBounds(box);
                if (box[0] < box[2] && box[1] < box[3]) {
                    ssi.intersectClipBox(box[0], box[1], box[2], box[3]);
                    SpanIterator it = region.filter(ssi);
                    while (it.nextSpan(box)) spans.add(box[0], box[1], box[2], box[3]);
                }
            } finally {
                ssi.dispose();
            }
        }
        postSpans(argb, Native.CLIPPED_SPANS);
    }

    /** Whether Java2D takes the BasicStroke for thin under the transform (antialiasing off). */
    private boolean thinStrokeState() {
        BasicStroke bs = (BasicStroke) stroke;
        if (isTranslation(transform)) return bs.getLineWidth() <= 1f;
        double w2;
        if ((transform.getType() & (AffineTransform.TYPE_GENERAL_TRANSFORM | AffineTransform.TYPE_GENERAL_SCALE)) == 0) {
            w2 = Math.abs(transform.getDeterminant());
        } else {
            // The square of the transform's largest scale, as Java2D works it out.
            double a = transform.getScaleX(), c = transform.getShearX(), b = transform.getShearY(), d = transform.getScaleY();
            double ea = a * a + b * b, eb = 2 * (a * c + b * d), ec = c * c + d * d;
            w2 = (ea + ec + Math.sqrt(eb * eb + (ea - ec) * (ea - ec))) / 2.0;
        }
        w2 *= bs.getLineWidth() * bs.getLineWidth();
        return w2 <= 1.000000001;
    }

    private Rectangle shapeBounds(Shape s, int pad) {
        Rectangle2D b = transform.createTransformedShape(s).getBounds2D();
        if (b.isEmpty() && b.getWidth() < 0) return new Rectangle();
        return clampRect((long) Math.floor(b.getMinX()) - pad, (long) Math.floor(b.getMinY()) - pad,
                         (long) Math.ceil(b.getMaxX()) + pad + 1, (long) Math.ceil(b.getMaxY()) + pad + 1);
    }

    private boolean tooLarge(Shape s) {
        Rectangle2D b = transform.createTransformedShape(s).getBounds2D();
        return !(Math.abs(b.getMinX()) < MAX_COORDINATE && Math.abs(b.getMaxX()) < MAX_COORDINATE
                && Math.abs(b.getMinY()) < MAX_COORDINATE && Math.abs(b.getMaxY()) < MAX_COORDINATE);
    }

    @Override
    public boolean hit(Rectangle rect, Shape s, boolean onStroke) {
        if (onStroke) s = stroke.createStrokedShape(s);
        return transform.createTransformedShape(s).intersects(rect);
    }

    // ================================================================== text

    @Override
    public void drawString(String str, int x, int y) {
        drawString(str, (float) x, (float) y);
    }

    @Override
    public void drawString(String str, float x, float y) {
        if (str == null) throw new NullPointerException("String is null");
        if (nothing()) return;
        if (str.isEmpty()) {
            stats.countNative(Native.NOTHING);
            return;
        }
        Font f = font;
        // Java2D lays complex text out (TextLayout): its glyphs are then not the string's.
        drawText(str, x, y, (g, gx, gy) -> g.drawString(str, gx, gy),
                 frc -> f.hasLayoutAttributes() || FontUtilities.isComplexText(str.toCharArray(), 0, str.length())
                        ? null : f.createGlyphVector(frc, str),
                 () -> FontDesignMetrics.getMetrics(f, getFontRenderContext()).stringWidth(str),
                 g -> g.drawString(str, x, y));
    }

    @Override
    public void drawChars(char[] data, int offset, int length, int x, int y) {
        if (data == null) throw new NullPointerException("char data is null");
        if (offset < 0 || length < 0 || offset + length < length || offset + length > data.length)
            throw new ArrayIndexOutOfBoundsException("bad offset/length");
        drawString(new String(data, offset, length), x, y);
    }

    @Override
    public void drawGlyphVector(GlyphVector gv, float x, float y) {
        if (gv == null) throw new NullPointerException("GlyphVector is null");
        if (nothing()) return;
        int n = gv.getNumGlyphs();
        if (n == 0) {
            stats.countNative(Native.NOTHING);
            return;
        }
        if ((gv.getLayoutFlags() & GlyphVector.FLAG_HAS_TRANSFORMS) != 0) {
            fallback(Fallback.TEXT, null, g -> g.drawGlyphVector(gv, x, y));
            return;
        }
        Object key = java.util.List.of(gv.getFont(), gv.getFontRenderContext(),
                                       Arrays.toString(gv.getGlyphCodes(0, n, null)),
                                       Arrays.toString(gv.getGlyphPositions(0, n + 1, null)));
        drawText(key, x, y, (g, gx, gy) -> g.drawGlyphVector(gv, gx, gy), frc -> gv,
                 () -> (int) Math.ceil(gv.getLogicalBounds().getWidth()),
                 g -> g.drawGlyphVector(gv, x, y));
    }

    @Override
    public void drawString(AttributedCharacterIterator it, int x, int y) {
        drawString(it, (float) x, (float) y);
    }

    @Override
    public void drawString(AttributedCharacterIterator it, float x, float y) {
        if (it == null) throw new NullPointerException("AttributedCharacterIterator is null");
        if (nothing()) return;
        fallback(Fallback.TEXT, null, g -> g.drawString(it, x, y));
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
    private void drawText(Object text, float x, float y, GLESTextCache.Run run,
                          java.util.function.Function<FontRenderContext, GlyphVector> glyphs,
                          java.util.function.IntSupplier width, Consumer<Graphics2D> whole) {
        Fallback f = null;
        if (xorColor != null) f = Fallback.XOR;
        else if (!(paint instanceof Color)) f = Fallback.PAINT;
        else if (!solidComposite()) f = Fallback.COMPOSITE;
        else if (!rectangularClip) f = Fallback.CLIP;
        else if (!isTranslation(transform)) f = Fallback.TEXT;
        double tx = Math.floor(transform.getTranslateX() + 0.5), ty = Math.floor(transform.getTranslateY() + 0.5);
        float dx = (float) (x + tx), dy = (float) (y + ty);
        if (f == null && !(Math.abs(dx) < MAX_COORDINATE && Math.abs(dy) < MAX_COORDINATE)) f = Fallback.OTHER;
        if (f != null) {
            fallback(f, null, whole);
            return;
        }
        long ix = (long) Math.floor(dx), iy = (long) Math.floor(dy);
        float fx = dx - ix, fy = dy - iy;
        int argb = argb();
        boolean translucent = argb >>> 24 != 255;
        // Java2D draws LCD text of a translucent colour, and into a translucent image, greyscale.
        boolean lcd = !translucent && lcdText();
        // Java2D blends glyph after glyph: where glyphs overlap, one image of their coverage
        // blends a translucent colour otherwise (by tens per channel), so its runs are layers of
        // glyphs that do not overlap. An opaque colour's run is one image (2 per channel off
        // where antialiased glyphs overlap: Java2D rounds each of its blends).
        Object hintKey = java.util.List.of(hints.value(RenderingHints.KEY_TEXT_ANTIALIASING),
                                           hints.value(RenderingHints.KEY_ANTIALIASING),
                                           hints.value(RenderingHints.KEY_FRACTIONALMETRICS),
                                           hints.value(RenderingHints.KEY_TEXT_LCD_CONTRAST));
        TextKey key = new TextKey(text, font, hintKey, fx, fy, translucent);
        GLESTextCache.Glyphs cached = surface.text.get(key);
        if (cached == null) {
            int size = Math.max(1, Math.min(font.getSize(), 2048));
            int pad = size + 4;
            long w = (long) width.getAsInt() + 2L * pad, h = 3L * pad;
            if (w * h > MAX_IMAGE_PIXELS || w <= 0) {
                fallback(Fallback.OTHER, null, whole);
                return;
            }
            FontMetrics fm = FontDesignMetrics.getMetrics(font, getFontRenderContext());
            int oy = Math.min(pad + fm.getAscent(), (int) h - 1);
            cached = surface.text.put(key, font, hints.all(), (int) w, (int) h + fm.getDescent(), pad, oy,
                                      fx, fy, run, translucent ? glyphs : null);
        }
        if (cached.unsplit) {
            // Glyphs that Java2D lays out otherwise than their vector: it blends them itself.
            fallback(Fallback.TEXT, null, whole);
            return;
        }
        int n = cached.count();
        if (n == 0) {
            stats.countNative(Native.NOTHING);
            return;
        }
        if (lcd && "readback".equals(System.getProperty(LCD_PROPERTY)) && lcdReadBack(cached, ix, iy, whole)) return;
        Rectangle c = clipRect;
        boolean drawn = false;
        for (int i = 0; i < n; i++) {
            int[] b = cached.bounds;
            long gx = ix + b[4 * i], gy = iy + b[4 * i + 1];
            int gw = b[4 * i + 2], gh = b[4 * i + 3];
            if (gx >= (long) c.x + c.width || gy >= (long) c.y + c.height || gx + gw <= c.x || gy + gh <= c.y)
                continue;
            if (!drawn) {
                surface.plain(c);
                surface.color(argb);
                drawn = true;
            }
            surface.drawImage(cached.handles[i], (int) gx, (int) gy, gw, gh);
        }
        if (!drawn) {
            stats.countNative(Native.NOTHING);
            return;
        }
        stats.countNative(Native.TEXT);
        if (lcd) stats.countApproximated();
    }

    /**
     * Opaque LCD text drawn by Java2D onto the destination read back over the run's pixels
     * (those of its greyscale glyphs, widened by the LCD filter's reach), then drawn as an
     * image. False where the pixels cannot be read.
     */
    private boolean lcdReadBack(GLESTextCache.Glyphs grey, long ix, long iy, Consumer<Graphics2D> whole) {
        int[] b = grey.bounds;
        long x0 = Long.MAX_VALUE, y0 = Long.MAX_VALUE, x1 = Long.MIN_VALUE, y1 = Long.MIN_VALUE;
        for (int i = 0; i < grey.count(); i++) {
            x0 = Math.min(x0, ix + b[4 * i] - LCD_MARGIN);
            y0 = Math.min(y0, iy + b[4 * i + 1] - 1);
            x1 = Math.max(x1, ix + b[4 * i] + b[4 * i + 2] + LCD_MARGIN);
            y1 = Math.max(y1, iy + b[4 * i + 1] + b[4 * i + 3] + 1);
        }
        Rectangle c = clipRect;
        long cx0 = Math.max(x0, c.x), cy0 = Math.max(y0, c.y);
        long cx1 = Math.min(x1, (long) c.x + c.width), cy1 = Math.min(y1, (long) c.y + c.height);
        if (cx0 >= cx1 || cy0 >= cy1) {
            stats.countNative(Native.NOTHING);
            return true;
        }
        Rectangle r = new Rectangle((int) cx0, (int) cy0, (int) (cx1 - cx0), (int) (cy1 - cy0));
        if (r.x < 0) return false;
        int[] px = surface.readPixels(r);
        if (px == null) return false;
        for (int i = 0; i < px.length; i++) px[i] |= 0xff000000;
        // The image keeps the screen's columns: Java2D places LCD glyphs at thirds of a pixel
        // by float sums that round differently at other magnitudes of x.
        BufferedImage img = new BufferedImage(r.x + r.width, r.height, BufferedImage.TYPE_INT_RGB);
        img.setRGB(r.x, 0, r.width, r.height, px, 0, r.width);
        Graphics2D g = img.createGraphics();
        g.clipRect(r.x, 0, r.width, r.height);
        g.translate(0, -r.y);
        g.transform(transform);
        g.setRenderingHints(hints.all());
        g.setFont(font);
        g.setPaint(paint);
        g.setComposite(composite);
        whole.accept(g);
        g.dispose();
        long handle = surface.producer().createImage(GLESImageProducer.GL_RGBA, r.width, r.height,
                                                     GLESImageCache.rgba(img.getSubimage(r.x, 0, r.width, r.height)),
                                                     false);
        surface.plain(c);
        surface.drawImage(handle, r.x, r.y, r.width, r.height);
        surface.producer().giveUp(handle);
        stats.countFallback(Fallback.TEXT);
        return true;
    }

    private boolean lcdText() {
        Object aa = hints.value(RenderingHints.KEY_TEXT_ANTIALIASING);
        return aa == RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_HRGB || aa == RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_HBGR
                || aa == RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_VRGB || aa == RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_VBGR;
    }

    // ================================================================== images

    @Override
    public boolean drawImage(Image img, int x, int y, ImageObserver observer) {
        return drawImage(img, x, y, null, observer);
    }

    @Override
    public boolean drawImage(Image img, int x, int y, Color bgcolor, ImageObserver observer) {
        if (img == null) return true;
        int w = img.getWidth(observer), h = img.getHeight(observer);
        if (w < 0 || h < 0) {
            stats.countNative(Native.NOTHING);
            return false;
        }
        return image(img, x, y, x + w, y + h, 0, 0, w, h, bgcolor, observer);
    }

    @Override
    public boolean drawImage(Image img, int x, int y, int width, int height, ImageObserver observer) {
        return drawImage(img, x, y, width, height, null, observer);
    }

    @Override
    public boolean drawImage(Image img, int x, int y, int width, int height, Color bgcolor,
                             ImageObserver observer) {
        if (img == null) return true;
        if (width == 0 || height == 0) {
            stats.countNative(Native.NOTHING);
            return true;
        }
        int w = img.getWidth(observer), h = img.getHeight(observer);
        if (w < 0 || h < 0) {
            stats.countNative(Native.NOTHING);
            return false;
        }
        return image(img, x, y, x + width, y + height, 0, 0, w, h, bgcolor, observer);
    }

    @Override
    public boolean drawImage(Image img, int dx1, int dy1, int dx2, int dy2, int sx1, int sy1,
                             int sx2, int sy2, ImageObserver observer) {
        return drawImage(img, dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, null, observer);
    }

    @Override
    public boolean drawImage(Image img, int dx1, int dy1, int dx2, int dy2, int sx1, int sy1,
                             int sx2, int sy2, Color bgcolor, ImageObserver observer) {
        if (img == null) return true;
        if (dx1 == dx2 || dy1 == dy2 || sx1 == sx2 || sy1 == sy2) {
            stats.countNative(Native.NOTHING);
            return true;
        }
        return image(img, dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, bgcolor, observer);
    }

    /** Every drawImage overload ends here, with both rectangles given by their corners. */
    private boolean image(Image img, int dx1, int dy1, int dx2, int dy2, int sx1, int sy1, int sx2,
                          int sy2, Color bg, ImageObserver observer) {
        if (disposed || clipRect.isEmpty()) {
            stats.countNative(Native.NOTHING);
            return true;
        }
        Fallback f = null;
        if (xorColor != null) f = Fallback.XOR;
        else if (!rectangularClip) f = Fallback.CLIP;
        else if (!(composite instanceof AlphaComposite)
                 || ((AlphaComposite) composite).getAlpha() != 1f
                 || (((AlphaComposite) composite).getRule() != AlphaComposite.SRC_OVER
                     && ((AlphaComposite) composite).getRule() != AlphaComposite.SRC))
            f = Fallback.COMPOSITE;
        long ldx1 = Math.min(dx1, dx2), ldy1 = Math.min(dy1, dy2);
        long dw = Math.abs((long) dx2 - dx1), dh = Math.abs((long) dy2 - dy1);
        Rectangle devBounds = deviceRect(ldx1, ldy1, dw, dh, intTranslate ? 0 : 1);
        if (f == null && !intTranslate && (!isFinite(transform) || tooLarge(new Rectangle2D.Double(ldx1, ldy1, dw, dh))))
            f = Fallback.OTHER;
        if (f == null && intTranslate && (Math.abs(ldx1 + tx) > MAX_COORDINATE || Math.abs(ldy1 + ty) > MAX_COORDINATE
                                           || dw > MAX_COORDINATE || dh > MAX_COORDINATE)) {
            if (devBounds.isEmpty()) {
                stats.countNative(Native.NOTHING);
                return true;
            }
            f = Fallback.OTHER;
        }
        if (f == null && !intTranslate && isTranslation(transform) && dx2 > dx1 && dy2 > dy1 && sx2 > sx1 && sy2 > sy1) {
            Object interpolation = hints.value(RenderingHints.KEY_INTERPOLATION);
            boolean scaled = dx2 - dx1 != sx2 - sx1 || dy2 - dy1 != sy2 - sy1;
            if (interpolation == null || interpolation == RenderingHints.VALUE_INTERPOLATION_NEAREST_NEIGHBOR) {
                // Java2D draws an upright image of nearest neighbours under a translation by
                // fractions at the translation rounded, as an untransformed image; but it
                // transforms one it scales that is not opaque (it has no loop that scales it).
                if (scaled && !(img instanceof BufferedImage && ((BufferedImage) img).getTransparency() == Transparency.OPAQUE)) {
                    f = Fallback.OTHER;
                } else {
                    GLESGraphics2D g = rounded();
                    if (g != null) return g.image(img, dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, bg, observer);
                }
            }
        }
        GLESImageCache.Entry e = f == null ? surface.images.lookup(img, observer) : null;
        if (f == null && e == null) {
            stats.countNative(Native.NOTHING);
            return false;
        }
        boolean src = ((AlphaComposite) (composite instanceof AlphaComposite ? composite : AlphaComposite.SrcOver))
                .getRule() == AlphaComposite.SRC;
        if (f == null && src && !e.opaque && bg == null) f = Fallback.COMPOSITE;
        if (f != null) {
            surface.images.endDraw();
            fallback(f, devBounds, g -> g.drawImage(img, dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, bg, observer));
            return true;
        }
        boolean identity = dx2 - dx1 == e.width && dy2 - dy1 == e.height && sx1 == 0 && sy1 == 0
                && sx2 == e.width && sy2 == e.height;
        long handle = e.handle;
        if (!identity) {
            if (dw * dh > MAX_IMAGE_PIXELS) {
                surface.images.endDraw();
                fallback(Fallback.OTHER, devBounds,
                         g -> g.drawImage(img, dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, bg, observer));
                return true;
            }
            Object interpolation = hints.value(RenderingHints.KEY_INTERPOLATION);
            if (interpolation == null) interpolation = RenderingHints.VALUE_INTERPOLATION_NEAREST_NEIGHBOR;
            GLESImageCache.VariantKey key = new GLESImageCache.VariantKey(
                    (int) (dx1 - ldx1), (int) (dy1 - ldy1), (int) (dx2 - ldx1), (int) (dy2 - ldy1),
                    sx1, sy1, sx2, sy2, interpolation);
            handle = surface.images.variant(e, img, key, (int) dw, (int) dh);
        }
        if (bg != null && !e.opaque) {
            // Java2D puts the image over the background colour, then over the target.
            Color keep = color;
            Paint keepPaint = paint;
            setColor(bg);
            if (intTranslate) {
                Rectangle c = clipRect;
                long x = ldx1 + tx, y = ldy1 + ty;
                Rectangle r = clampRect(x, y, x + dw, y + dh);
                if (!r.isEmpty()) {
                    surface.plain(c);
                    surface.color(argb());
                    surface.fillRect(r.x, r.y, r.width, r.height);
                }
            } else {
                shapeSpans(new Rectangle2D.Double(ldx1, ldy1, dw, dh));
                if (spans.count > 0) {
                    surface.plain(clipRect);
                    surface.color(argb());
                    surface.fillSpans(spans.rects, spans.count);
                }
            }
            color = keep;
            paint = keepPaint;
        }
        if (intTranslate) {
            long x = ldx1 + tx, y = ldy1 + ty;
            if (clampRect(x, y, x + dw, y + dh).isEmpty()) {
                stats.countNative(Native.NOTHING);
            } else {
                surface.plain(clipRect);
                surface.drawImage(handle, (int) x, (int) y, (int) dw, (int) dh);
                stats.countNative(Native.IMAGE);
            }
        } else {
            surface.matrix(clipRect, transform);
            surface.drawImage(handle, (int) ldx1, (int) ldy1, (int) dw, (int) dh);
            stats.countNative(Native.TRANSFORMED_IMAGE);
        }
        surface.images.endDraw();
        return true;
    }

    /**
     * A copy of this Graphics (counting into its statistics) under its translation by fractions
     * rounded as Java2D rounds it for its pixel calls (half up), or null when that is too large.
     */
    private GLESGraphics2D rounded() {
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
    private GLESGraphics2D loopsRounded(boolean outline) {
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

    private static boolean isFinite(AffineTransform t) {
        double[] m = new double[6];
        t.getMatrix(m);
        for (double v : m) if (!Double.isFinite(v)) return false;
        return t.getDeterminant() != 0;
    }

    @Override
    public boolean drawImage(Image img, AffineTransform xform, ImageObserver obs) {
        if (img == null) return true;
        if (xform == null || xform.isIdentity()) return drawImage(img, 0, 0, null, obs);
        AffineTransform keep = transform;
        transform = new AffineTransform(transform);
        transform.concatenate(xform);
        transformChanged();
        try {
            return drawImage(img, 0, 0, null, obs);
        } finally {
            transform = keep;
            transformChanged();
        }
    }

    @Override
    public void drawImage(BufferedImage img, BufferedImageOp op, int x, int y) {
        if (img == null) return;
        BufferedImage filtered = op == null ? img : op.filter(img, null);
        drawImage(filtered, x, y, null, null);
        // A filtered copy is drawn once: its native image goes at once (after its queued job).
        if (filtered != img) surface.images.changed(filtered);
    }

    @Override
    public void drawRenderedImage(RenderedImage img, AffineTransform xform) {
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
        drawImage(b, t, null);
        if (b != img) surface.images.changed(b);
    }

    @Override
    public void drawRenderableImage(RenderableImage img, AffineTransform xform) {
        if (img == null) return;
        drawRenderedImage(img.createDefaultRendering(), xform);
    }

    // ================================================================== copyArea and the fallback

    @Override
    public void copyArea(int x, int y, int width, int height, int dx, int dy) {
        if (nothing()) return;
        if (width > 0 && height > 0 && !intTranslate && isTranslation(transform)) {
            // Java2D copies under a translation by fractions with the translation rounded.
            GLESGraphics2D g = rounded();
            if (g != null) {
                g.copyArea(x, y, width, height, dx, dy);
                return;
            }
        }
        if (width <= 0 || height <= 0 || !intTranslate) {
            stats.countNative(Native.NOTHING);
            return;
        }
        stats.countFallback(Fallback.COPY_AREA);
        Rectangle src = new Rectangle(0, 0, surface.getWidth(), surface.getHeight())
                .intersection(new Rectangle(x + tx, y + ty, width, height));
        if (src.isEmpty()) return;
        int[] px = surface.readPixels(src);
        if (px == null) {
            stats.countApproximated();
            return;
        }
        boolean plainCopy = composite instanceof AlphaComposite && ((AlphaComposite) composite).getAlpha() == 1f
                && (((AlphaComposite) composite).getRule() == AlphaComposite.SRC_OVER
                    || ((AlphaComposite) composite).getRule() == AlphaComposite.SRC);
        if (!rectangularClip || !plainCopy) {
            // Java2D copies into the clip's pixels only, by the composite (its extra alpha too):
            // the copy is an image drawn under the clip and the composite.
            BufferedImage copy = new BufferedImage(src.width, src.height, BufferedImage.TYPE_INT_RGB);
            copy.setRGB(0, 0, src.width, src.height, px, 0, src.width);
            GLESGraphics2D g = new GLESGraphics2D(this, QUIET);
            if (xorColor != null) g.setPaintMode();
            g.drawImage(copy, src.x + dx - tx, src.y + dy - ty, null);
            surface.images.changed(copy);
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
        if (clipRect.intersection(dst).isEmpty()) return;
        long handle = surface.producer().createImage(GLESImageProducer.GL_RGBA, src.width, src.height,
                                                     rgba, false);
        surface.plain(clipRect);
        surface.drawImage(handle, dst.x, dst.y, dst.width, dst.height);
        surface.producer().giveUp(handle);
    }

    /**
     * Java2D draws the operation into an image over its device bounds (cut to the clip's), with
     * this Graphics' whole state; the image is drawn through the image natives. Operations that
     * combine with what is there (XOR, composites other than source-over) start from the
     * target's pixels, read back, and replace them.
     */
    private void fallback(Fallback kind, Rectangle deviceBounds, Consumer<Graphics2D> op) {
        fallback(kind, deviceBounds, op, null, false, 0);
    }

    private void fallback(Fallback kind, Rectangle deviceBounds, Consumer<Graphics2D> op, Shape shape, boolean fill) {
        fallback(kind, deviceBounds, op, shape, fill, 0);
    }

    /** The calls whose fallback images are kept: fill(shape) and draw(shape). */
    private static final int FILL = 1, DRAW = 2;

    /** A fallback drawing by value: the call, its shape's geometry and the state its pixels depend on. */
    private record FallbackKey(int call, GLESFallbackCache.PathKey shape, Rectangle bounds,
                               AffineTransform transform, Shape clip, Stroke stroke, Paint paint,
                               Composite composite, RenderingHints hints, Object strokeControl,
                               Object resolution, Font font, Color background) {}

    /**
     * The fallback of a solid fill (fill) or outline of a shape, as Java2D's pixel calls become
     * shapes under a shaped clip: such a clip draws it through {@link #clippedSpans}. A call
     * given as FILL or DRAW (op is then fill(shape) or draw(shape)) keeps its image in the
     * surface's fallback cache and draws it again when the same call comes under the same state,
     * unless the drawing reads the target, or a piece of the state cannot be compared by value (a
     * clip that is not a rectangle, a paint that is not a colour, a stroke that is not a
     * BasicStroke).
     */
    private void fallback(Fallback kind, Rectangle deviceBounds, Consumer<Graphics2D> op, Shape shape, boolean fill,
                          int call) {
        if (kind == Fallback.CLIP && shape != null && clipRegion != null && !tooLarge(shape)) {
            // Java2D fills the stroked shape of an outline of any other stroke.
            if (fill || stroke instanceof BasicStroke) clippedSpans(shape, fill, argb());
            else clippedSpans(stroke.createStrokedShape(shape), true, argb());
            return;
        }
        if (kind == Fallback.CLIP && clipRects != null && rectsMet(deviceBounds) <= rectDraws(deviceBounds)) {
            // The call meets few rectangles of the clip: the call once under each, through the natives.
            stats.countNative(Native.RECT_CLIPS);
            for (int i = 0; i < clipRects.length; i += 4) {
                if (!meets(i, deviceBounds)) continue;
                GLESGraphics2D part = new GLESGraphics2D(this, QUIET);
                part.partOf = deviceClip;
                part.deviceClip = new Rectangle(clipRects[i], clipRects[i + 1], clipRects[i + 2] - clipRects[i],
                                                clipRects[i + 3] - clipRects[i + 1]);
                part.updateClip();
                op.accept(part);
            }
            return;
        }
        stats.countFallback(kind);
        Rectangle b = deviceBounds == null ? new Rectangle(clipRect) : deviceBounds.intersection(clipRect);
        if (b.isEmpty()) return;
        boolean destination = xorColor != null || !(composite instanceof AlphaComposite)
                || (((AlphaComposite) composite).getRule() != AlphaComposite.SRC_OVER);
        FallbackKey key = null;
        if (call != 0 && !destination && rectangularClip && paint instanceof Color
                && stroke instanceof BasicStroke) {
            key = new FallbackKey(call, new GLESFallbackCache.PathKey(shape), new Rectangle(b),
                                  new AffineTransform(transform), deviceClip, stroke, paint, composite,
                                  hints.all(), hints.value(RenderingHints.KEY_STROKE_CONTROL),
                                  hints.value(RenderingHints.KEY_RESOLUTION_VARIANT), font, background);
            long kept = surface.fallbacks.get(key);
            if (kept != 0) {
                surface.plain(clipRect);
                surface.drawImage(kept, b.x, b.y, b.width, b.height);
                return;
            }
        }
        BufferedImage img = new BufferedImage(b.width, b.height, BufferedImage.TYPE_INT_ARGB);
        if (destination) {
            int[] px = surface.readPixels(b);
            if (px == null) {
                stats.countApproximated();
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
        boolean cut = kind == Fallback.CLIP && clipRegion != null;
        if (deviceClip != null && !cut) g.clip(deviceClip);
        g.transform(transform);
        g.setRenderingHints(hints.all());
        g.setRenderingHint(RenderingHints.KEY_STROKE_CONTROL, hints.value(RenderingHints.KEY_STROKE_CONTROL));
        g.setRenderingHint(RenderingHints.KEY_RESOLUTION_VARIANT,
                           hints.value(RenderingHints.KEY_RESOLUTION_VARIANT));
        g.setBackground(background);
        g.setFont(font);
        g.setStroke(stroke);
        g.setPaint(paint);
        if (xorColor != null) g.setXORMode(xorColor);
        else g.setComposite(composite);
        op.accept(g);
        g.dispose();
        if (destination) {
            int[] px = img.getRGB(0, 0, b.width, b.height, null, 0, b.width);
            for (int i = 0; i < px.length; i++) px[i] |= 0xff000000;
            img.setRGB(0, 0, b.width, b.height, px, 0, b.width);
        }
        if (cut) keepRegion(img, b);
        long handle = surface.producer().createImage(GLESImageProducer.GL_RGBA, b.width, b.height,
                                                     GLESImageCache.rgba(img), false);
        surface.plain(clipRect);
        surface.drawImage(handle, b.x, b.y, b.width, b.height);
        if (key == null || !surface.fallbacks.put(key, handle, b.width, b.height)) surface.producer().giveUp(handle);
    }

    /** Clears the pixels of an image over the device rectangle b that lie outside the clip's region. */
    private void keepRegion(BufferedImage img, Rectangle b) {
        int[] px = img.getRGB(0, 0, b.width, b.height, null, 0, b.width);
        int[] kept = new int[px.length];
        int[] box = {b.x, b.y, b.x + b.width, b.y + b.height};
        SpanIterator it = clipRegion.getSpanIterator(box);
        while (it.nextSpan(box))
            for (int y = box[1]; y < box[3]; y++) {
                int o = (y - b.y) * b.width + box[0] - b.x;
                System.arraycopy(px, o, kept, o, box[2] - box[0]);
            }
        img.setRGB(0, 0, b.width, b.height, kept, 0, b.width);
    }

    @Override
    public String toString() {
        return getClass().getName() + "[font=" + font + ",color=" + color + "]";
    }
}
