package com.kovel.awt;

import com.kovel.GLESAffiner;
import com.kovel.GLESImageProducer;
import java.awt.GLESRenderer;
import java.awt.Graphics2D;
import java.awt.Image;
import java.awt.Rectangle;
import java.awt.geom.AffineTransform;

/**
 * A render target as AWT paint code sees it: hands out {@link Graphics2D} objects that draw
 * through the library's natives, and keeps what they share (the native images of Java images,
 * the glyph images, the fallback images kept, the counters; the colour, clip and transform last
 * posted to the target are shared by every surface over the same target).
 *
 * <p>All drawing comes from the one thread that drives the toolkit. A frame is painted with any
 * number of Graphics, of any number of surfaces over the target, and ended with {@link #flush}.
 *
 * <p>The natives' conventions, accounted for here and nowhere else: untextured geometry and the
 * clip rectangle are drawn one pixel to the right of the coordinates given (x + 1), so every
 * such x is posted less one; textured quads are not shifted.
 */
public final class GLESGraphicsSurface {
    private static final int GL_TRIANGLES = 4;
    /** The natives put a vertex (x, y) of a point array on the GL pixel corner (x + 1, H - 1 - y). */
    private static final float SPAN_VERTEX_DX = -1f;
    private static final float SPAN_VERTEX_DY = -1f;
    /**
     * Whether rectangles, outlines and lines go to their own natives (a fill covers width x
     * height pixels, an outline (width + 1) x (height + 1), a line both end pixels, all one
     * pixel right of the x given): the default; {@code -Dglesrender.graphics.rectNatives=false}
     * sends them as triangles on pixel corners instead, gathered into one array per colour and
     * clip.
     */
    static final boolean RECT_NATIVES =
            Boolean.parseBoolean(System.getProperty("glesrender.graphics.rectNatives", "true"));

    private final long target;
    private final int width;
    private final int height;
    private final GLESImageProducer producer;
    private final GLESPaintStatistics statistics = new GLESPaintStatistics();
    final GLESImageCache images;
    final GLESTextCache text;
    final GLESFallbackCache fallbacks;

    /** What every surface over this target shares: what was last posted to it, the gathered rectangles. */
    private final Posted posted;

    /**
     * A surface over a render target of the given size (its handle, as {@code
     * GLESDirectRenderTarget.handle()} gives it), making native images through the producer.
     */
    public GLESGraphicsSurface(long targetHandle, int width, int height, GLESImageProducer producer) {
        if (targetHandle == 0) throw new IllegalArgumentException("no render target");
        if (width <= 0 || height <= 0) throw new IllegalArgumentException("bad size");
        if (producer == null) throw new NullPointerException("producer");
        this.target = targetHandle;
        this.width = width;
        this.height = height;
        this.producer = producer;
        this.images = new GLESImageCache(producer);
        this.text = new GLESTextCache(producer);
        this.fallbacks = new GLESFallbackCache(producer);
        this.posted = Posted.of(targetHandle);
    }

    /** A new Graphics over the whole target: no clip, no transform, white on black, the default font. */
    public Graphics2D createGraphics() {
        return new GLESGraphics2D(this);
    }

    public int getWidth() {
        return width;
    }

    public int getHeight() {
        return height;
    }

    public long targetHandle() {
        return target;
    }

    public GLESPaintStatistics statistics() {
        return statistics;
    }

    /**
     * Ends the frame: presents it (the library swaps and replays the queue) and gives up the
     * native images of Java images that have been collected.
     */
    public void flush() {
        Posted p = posted;
        postBatch();
        resetMatrix();
        p.enter();
        try {
            java.awt.GLESDirectRenderTarget.nativeFlushGraphics(target);
        } finally {
            p.leave();
        }
        images.expunge();
    }

    /**
     * Says that the pixels of a Java image changed where the layer cannot see it: the next draw
     * makes its native image anew. A BufferedImage needs no call (Java2D tracks the writes to its
     * raster, and one whose raster it no longer tracks is compared with a copy of its pixels at
     * every draw); other images' pixels are taken once.
     */
    public void imageChanged(Image image) {
        images.changed(image);
    }

    /**
     * Says that something other than this layer posted a colour, a clip or a transform to the
     * target (through {@code GLESRenderer} or {@code GLESAffiner}): the layer posts its own again
     * before it next draws. Surfaces over the same target share what they posted, and a canvas's
     * {@code run()} painting through the layer is seen by it; a {@code run()} that posts through
     * the natives directly needs no call either, as the library restores the target's colour
     * and clip after it (a transform it leaves in force is its own fault).
     */
    public void targetChanged() {
        postBatch();
        posted.forget();
    }

    /**
     * The pixel bytes of the native images the surface keeps for Java images at their own size
     * (4 a pixel; as long as the Java images live).
     */
    public long imageBytes() {
        return images.imageBytes();
    }

    /** The pixel bytes of the scaled copies of images kept (at most 4 MiB). */
    public long scaledImageBytes() {
        return images.variantBytes();
    }

    /** The pixel bytes of the text images kept (at most 2 MiB). */
    public long textBytes() {
        return text.bytes();
    }

    /** The pixel bytes of the fallback images kept to be drawn again (at most 4 MiB). */
    public long fallbackImageBytes() {
        return fallbacks.bytes();
    }

    /** The bytes of the pixels of sloped lines kept, shared by every surface (at most 1 MiB). */
    public static long lineBytes() {
        return GLESShapePipe.lineCacheBytes();
    }

    /** Gives up every native image and glyph image the surface holds. */
    public void releaseImages() {
        images.clear();
        text.clear();
        fallbacks.clear();
    }

    // ------------------------------------------------------------------ posting state

    /**
     * What the layer last posted to one target's record, shared by every surface over that
     * target, so that none skips a colour, clip or transform because of what it alone posted.
     * The record keeps colour and clip across flushes; the matrix is brought back to the
     * identity before each flush.
     *
     * <p>A native canvas's {@code run()}, called by the library inside any native that posts a
     * job, may paint through the layer on the same target (nested use): what it posts is drawn
     * at once, before the outer job. Such use draws whatever it gathers before it returns and
     * leaves the transform as it found it (the outer job is drawn under it); the library puts the
     * colour and clip back after {@code run()}, so the layer forgets what the nested use posted
     * and posts its own again when the outermost native has returned.
     */
    static final class Posted {
        private static final int BATCH_FLOATS = 12 * 1024;
        private static final java.util.Map<Long, Posted> BY_TARGET = new java.util.HashMap<>();

        boolean colorKnown;
        int color;
        boolean clipKnown;
        int clipX, clipY, clipW, clipH;
        boolean matrixKnown;  // false: whatever another poster left, taken for unknown
        double[] matrix;  // null: the identity
        /** A clip posted that no drawing job has taken yet (see {@link #clip}). */
        boolean clipPending;
        /** Natives of the layer under way on this target (more than one: nested use). */
        int depth;
        /** Whether the layer posted from inside a native under way. */
        boolean nested;
        /** The transform in force when the outermost native was called (nested use restores it). */
        boolean entryMatrixKnown;
        double[] entryMatrix;

        // Rectangles of one colour under one clip, gathered into one triangle array: llvmpipe's
        // cost is per draw more than per pixel, and Swing paints runs of same-coloured rectangles.
        final float[] batch = new float[BATCH_FLOATS];
        int batchLength;

        static Posted of(long target) {
            synchronized (BY_TARGET) {
                return BY_TARGET.computeIfAbsent(target, t -> new Posted());
            }
        }

        void forget() {
            colorKnown = false;
            clipKnown = false;
            matrixKnown = false;
        }

        /** Before a native that may call a canvas's run(). */
        void enter() {
            if (depth++ == 0) {
                entryMatrixKnown = matrixKnown;
                entryMatrix = matrix;
            } else {
                nested = true;
            }
        }

        /** After it, thrown or not. */
        void leave() {
            if (--depth == 0 && nested) {
                nested = false;
                colorKnown = false;
                clipKnown = false;
            }
        }
    }

    void color(int argb) {
        Posted p = posted;
        if (p.colorKnown && p.color == argb) return;
        postBatch();
        GLESRenderer.nativeSetColor(target, ((argb >> 16) & 0xff) / 255f, ((argb >> 8) & 0xff) / 255f,
                                    (argb & 0xff) / 255f, (argb >>> 24) / 255f);
        p.color = argb;
        p.colorKnown = true;
    }

    /**
     * The clip in device pixels; never empty (callers draw nothing under an empty clip). The
     * library draws a stencil clip under the transform in force at the first drawing job after
     * the clip changed (transform jobs take none), and keeps drawing with it until the clip
     * changes again: a clip in device pixels is posted under the identity, and taken there by an
     * empty fill before a transform goes back in force ({@link #loadMatrix}).
     */
    void clip(Rectangle c) {
        Posted p = posted;
        if (p.clipKnown && p.clipX == c.x && p.clipY == c.y && p.clipW == c.width && p.clipH == c.height)
            return;
        postBatch();
        final boolean restore = p.matrixKnown && p.matrix != null;
        final double[] m = p.matrix;
        if (!p.matrixKnown || p.matrix != null) resetMatrix();
        GLESRenderer.nativeSetClip(target, c.x - 1, c.y, c.width, c.height);
        p.clipX = c.x;
        p.clipY = c.y;
        p.clipW = c.width;
        p.clipH = c.height;
        p.clipKnown = true;
        p.clipPending = true;
        if (restore) loadMatrix(m);
    }

    /** An empty fill: draws nothing, and takes the clip posted under the matrix in force now. */
    private void takeClip() {
        Posted p = posted;
        p.enter();
        try {
            GLESRenderer.nativeFillRect(target, 0, 0, 0, 0);
        } finally {
            p.leave();
        }
        p.clipPending = false;
    }

    private void resetMatrix() {
        loadMatrix(null);
    }

    /**
     * Puts the matrix m (null: the identity) in force. While a native is under way the matrix is
     * taken for unknown: a canvas's run() may throw out of it after its job was posted.
     */
    private void loadMatrix(double[] m) {
        Posted p = posted;
        if (p.matrixKnown && java.util.Arrays.equals(p.matrix, m)) return;
        postBatch();
        // The natives compose onto the matrix in force: from the identity.
        if (!p.matrixKnown || p.matrix != null) {
            p.enter();
            try {
                p.matrixKnown = false;
                GLESAffiner.nativeLoadIdentityMatrix(target);
            } finally {
                p.leave();
            }
            p.matrix = null;
            p.matrixKnown = true;
        }
        if (m == null) return;
        if (p.clipPending) takeClip();
        float[] f = new float[6];
        for (int i = 0; i < 6; i++) f[i] = (float) m[i];
        p.enter();
        try {
            p.matrixKnown = false;
            GLESAffiner.nativeMultMatrix(target, f);
        } finally {
            p.leave();
        }
        p.matrix = m;
        p.matrixKnown = true;
    }

    /** Puts a transform in force for the textured draws that follow, and the clip. */
    void matrix(Rectangle clip, AffineTransform at) {
        // The natives flip y about H - 1, the row convention of untextured geometry; a textured
        // quad's corners lie a row further, so the transform is taken about a point one row up
        // (else a rotation or scale moves the image by a pixel).
        AffineTransform t = AffineTransform.getTranslateInstance(0, -1);
        t.concatenate(at);
        t.translate(0, 1);
        double[] m = new double[6];
        t.getMatrix(m);
        Posted p = posted;
        if (!p.matrixKnown || !java.util.Arrays.equals(p.matrix, m)) {
            // The clip under the identity first: it is taken there before the transform.
            resetMatrix();
            clip(clip);
            loadMatrix(m);
        } else {
            clip(clip);
        }
    }

    /** Untransformed drawing: the identity in force and the clip posted. */
    void plain(Rectangle clip) {
        resetMatrix();
        clip(clip);
    }

    /**
     * After each drawing: inside a native under way on this target (a canvas's run() painting
     * through the layer) what was gathered is drawn now, and the transform that the outer job is
     * drawn under is put back.
     */
    private void drawn() {
        Posted p = posted;
        if (p.depth == 0) return;
        p.nested = true;
        postBatch();
        if (p.entryMatrixKnown) loadMatrix(p.entryMatrix);
    }

    // ------------------------------------------------------------------ primitives (device pixels)

    /** Fills width x height pixels at (x, y). */
    void fillRect(int x, int y, int w, int h) {
        if (RECT_NATIVES) {
            postBatch();
            Posted p = posted;
            p.enter();
            try {
                GLESRenderer.nativeFillRect(target, x - 1, y, w, h);
            } finally {
                p.leave();
            }
        } else {
            Posted p = posted;
            if (p.batchLength + 12 > Posted.BATCH_FLOATS) postBatch();
            putRect(p.batch, p.batchLength, x, y, x + w, y + h);
            p.batchLength += 12;
        }
        drawn();
    }

    /** The outline of (w + 1) x (h + 1) pixels, each drawn once; callers send opaque colours only. */
    void drawRect(int x, int y, int w, int h) {
        postBatch();
        Posted p = posted;
        p.enter();
        try {
            GLESRenderer.nativeDrawRect(target, x - 1, y, w, h);
        } finally {
            p.leave();
        }
        drawn();
    }

    /** A horizontal or vertical line with both end pixels; opaque colours only. */
    void drawLine(int x1, int y1, int x2, int y2) {
        postBatch();
        Posted p = posted;
        p.enter();
        try {
            GLESRenderer.nativeDrawLine(target, x1 - 1, y1, x2 - 1, y2);
        } finally {
            p.leave();
        }
        drawn();
    }

    /**
     * Fills n rectangles given as x0, y0, x1, y1 (exclusive ends) in device pixels, as two
     * triangles each, gathered with the rectangles of the same colour and clip before them into
     * one job. The rectangles of one call must not overlap (a translucent colour would blend
     * twice); those of different calls may, GL blends triangles in their order.
     */
    void fillSpans(int[] rects, int n) {
        Posted p = posted;
        for (int i = 0; i < n; i++) {
            if (p.batchLength + 12 > Posted.BATCH_FLOATS) postBatch();
            putRect(p.batch, p.batchLength, rects[i * 4], rects[i * 4 + 1], rects[i * 4 + 2], rects[i * 4 + 3]);
            p.batchLength += 12;
        }
        drawn();
    }

    /**
     * Posts the rectangles gathered so far as one job, in an array of its own (the queue reads it
     * again at a replay). Called before anything else is posted: a colour, a clip, a transform,
     * an image, a read-back, the flush.
     */
    private void postBatch() {
        Posted p = posted;
        if (p.batchLength == 0) return;
        float[] v = java.util.Arrays.copyOf(p.batch, p.batchLength);
        p.batchLength = 0;
        p.enter();
        try {
            GLESRenderer.nativeDrawArray(target, v, v.length, GL_TRIANGLES);
        } finally {
            p.leave();
        }
    }

    /** Two triangles whose edges lie on the pixel boundaries around columns x0..x1-1, rows y0..y1-1. */
    private static void putRect(float[] v, int o, int x0i, int y0i, int x1i, int y1i) {
        float x0 = x0i + SPAN_VERTEX_DX, y0 = y0i + SPAN_VERTEX_DY;
        float x1 = x1i + SPAN_VERTEX_DX, y1 = y1i + SPAN_VERTEX_DY;
        v[o++] = x0; v[o++] = y0; v[o++] = x1; v[o++] = y0; v[o++] = x1; v[o++] = y1;
        v[o++] = x0; v[o++] = y0; v[o++] = x1; v[o++] = y1; v[o++] = x0; v[o] = y1;
    }

    /**
     * Draws a native image into the rectangle (no shift: textured quads land where they are put).
     * An image larger than GL's largest texture is refused by the library with an
     * IllegalArgumentException (and a line on the standard error stream); paint code does not
     * expect drawImage to throw, so nothing is drawn.
     */
    void drawImage(long image, int x, int y, int w, int h) {
        postBatch();
        Posted p = posted;
        p.enter();
        try {
            GLESRenderer.nativeDrawImage(target, image, x, y, 0, 0, w, h);
        } catch (IllegalArgumentException tooLarge) {
            // Nothing to draw: the library said so on the standard error stream.
        } finally {
            p.leave();
        }
        drawn();
    }

    /** The target's pixels so far in this frame, or null when the host cannot read them. */
    int[] readPixels(Rectangle r) {
        postBatch();
        GLESRenderer.nativeSetActiveRenderTarget(target);
        return producer.readPixels(r.x, r.y, r.width, r.height);
    }

    GLESImageProducer producer() {
        return producer;
    }
}
