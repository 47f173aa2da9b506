package com.kovel.awt;

import com.kovel.GLESAffiner;
import java.awt.GLESRenderer;
import java.awt.Graphics2D;
import java.awt.Image;
import java.awt.Rectangle;
import java.awt.geom.AffineTransform;

/**
 * A render target as AWT paint code sees it: hands out {@link Graphics2D} objects that draw
 * through the library's natives, and keeps what they share (the colour, clip and transform last
 * posted to the target, the native images of Java images, the glyph images, the counters).
 *
 * <p>All calls come from the one thread that drives the toolkit. A frame is painted with any
 * number of Graphics and ended with {@link #flush}.
 *
 * <p>The natives' conventions, accounted for here and nowhere else: untextured geometry and the
 * clip rectangle are drawn one pixel to the right of the coordinates given (x + 1), so every
 * such x is posted less one; textured quads are not shifted.
 */
public final class GLESGraphicsSurface {
    private static final int GL_POINTS = 0;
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
    /** Read again at every replay, and never changed: one array serves every anchor job. */
    private static final float[] NO_POINTS = new float[0];

    private final long target;
    private final int width;
    private final int height;
    private final GLESImageProducer producer;
    private final GLESPaintStatistics statistics = new GLESPaintStatistics();
    final GLESImageCache images;
    final GLESTextCache text;

    // What was last posted to the target record. The record keeps colour and clip across
    // flushes; the matrix is brought back to the identity before each flush.
    private boolean colorKnown;
    private int postedColor;
    private boolean clipKnown;
    private int clipX, clipY, clipW, clipH;
    private double[] postedMatrix;  // null: identity

    // Rectangles of one colour under one clip, gathered into one triangle array: llvmpipe's cost
    // is per draw more than per pixel, and Swing paints runs of same-coloured rectangles.
    private static final int BATCH_FLOATS = 12 * 1024;
    private float[] batch = new float[BATCH_FLOATS];
    private int batchLength;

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
    }

    /** A new Graphics over the whole target: no clip, no transform, black, the default font. */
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
        postBatch();
        resetMatrix();
        java.awt.GLESDirectRenderTarget.nativeFlushGraphics(target);
        images.expunge();
    }

    /**
     * Says that the pixels of a Java image changed where the layer cannot see it (images whose
     * raster Java2D no longer tracks): the next draw makes its native image anew.
     */
    public void imageChanged(Image image) {
        images.changed(image);
    }

    /** Gives up every native image and glyph image the surface holds. */
    public void releaseImages() {
        images.clear();
        text.clear();
    }

    // ------------------------------------------------------------------ posting state

    void color(int argb) {
        if (colorKnown && postedColor == argb) return;
        postBatch();
        GLESRenderer.nativeSetColor(target, ((argb >> 16) & 0xff) / 255f, ((argb >> 8) & 0xff) / 255f,
                                    (argb & 0xff) / 255f, (argb >>> 24) / 255f);
        postedColor = argb;
        colorKnown = true;
    }

    /** The clip in device pixels; never empty (callers draw nothing under an empty clip). */
    void clip(Rectangle c) {
        if (clipKnown && clipX == c.x && clipY == c.y && clipW == c.width && clipH == c.height) return;
        postBatch();
        // A clip posted while a transform is in force would be drawn into the stencil through it.
        resetMatrix();
        GLESRenderer.nativeSetClip(target, c.x - 1, c.y, c.width, c.height);
        clipX = c.x;
        clipY = c.y;
        clipW = c.width;
        clipH = c.height;
        clipKnown = true;
    }

    private void resetMatrix() {
        if (postedMatrix == null) return;
        postBatch();
        GLESAffiner.nativeLoadIdentityMatrix(target);
        postedMatrix = null;
    }

    /**
     * Puts a transform in force for the textured draws that follow (the clip posted first). The
     * anchor job comes first: the queue applies a changed clip before the job that carries it,
     * and an empty point array there applies it under the identity, not under the transform.
     */
    void matrix(Rectangle clip, AffineTransform at) {
        // The natives flip y about H - 1, the row convention of untextured geometry; a textured
        // quad's corners lie a row further, so the transform is taken about a point one row up
        // (else a rotation or scale moves the image by a pixel).
        AffineTransform t = AffineTransform.getTranslateInstance(0, -1);
        t.concatenate(at);
        t.translate(0, 1);
        double[] m = new double[6];
        t.getMatrix(m);
        if (postedMatrix != null && java.util.Arrays.equals(postedMatrix, m) && clipKnown
                && clipX == clip.x && clipY == clip.y && clipW == clip.width && clipH == clip.height)
            return;
        postBatch();
        resetMatrix();
        clip(clip);
        GLESRenderer.nativeDrawArray(target, NO_POINTS, 0, GL_POINTS);
        float[] f = new float[6];
        for (int i = 0; i < 6; i++) f[i] = (float) m[i];
        GLESAffiner.nativeMultMatrix(target, f);
        postedMatrix = m;
    }

    /** Untransformed drawing: the identity in force and the clip posted. */
    void plain(Rectangle clip) {
        resetMatrix();
        clip(clip);
    }

    // ------------------------------------------------------------------ primitives (device pixels)

    /** Fills width x height pixels at (x, y). */
    void fillRect(int x, int y, int w, int h) {
        if (RECT_NATIVES) {
            postBatch();
            GLESRenderer.nativeFillRect(target, x - 1, y, w, h);
        } else {
            if (batchLength + 12 > BATCH_FLOATS) postBatch();
            putRect(batch, batchLength, x, y, x + w, y + h);
            batchLength += 12;
        }
    }

    /** The outline of (w + 1) x (h + 1) pixels, each drawn once; callers send opaque colours only. */
    void drawRect(int x, int y, int w, int h) {
        postBatch();
        GLESRenderer.nativeDrawRect(target, x - 1, y, w, h);
    }

    /** A horizontal or vertical line with both end pixels; opaque colours only. */
    void drawLine(int x1, int y1, int x2, int y2) {
        postBatch();
        GLESRenderer.nativeDrawLine(target, x1 - 1, y1, x2 - 1, y2);
    }

    /**
     * Fills n rectangles given as x0, y0, x1, y1 (exclusive ends) in device pixels, as two
     * triangles each, gathered with the rectangles of the same colour and clip before them into
     * one job. The rectangles of one call must not overlap (a translucent colour would blend
     * twice); those of different calls may, GL blends triangles in their order.
     */
    void fillSpans(int[] rects, int n) {
        for (int i = 0; i < n; i++) {
            if (batchLength + 12 > BATCH_FLOATS) postBatch();
            putRect(batch, batchLength, rects[i * 4], rects[i * 4 + 1], rects[i * 4 + 2], rects[i * 4 + 3]);
            batchLength += 12;
        }
    }

    /**
     * Posts the rectangles gathered so far as one job, in an array of its own (the queue reads it
     * again at a replay). Called before anything else is posted: a colour, a clip, a transform,
     * an image, a read-back, the flush.
     */
    private void postBatch() {
        if (batchLength == 0) return;
        float[] v = java.util.Arrays.copyOf(batch, batchLength);
        batchLength = 0;
        GLESRenderer.nativeDrawArray(target, v, v.length, GL_TRIANGLES);
    }

    /** Two triangles whose edges lie on the pixel boundaries around columns x0..x1-1, rows y0..y1-1. */
    private static void putRect(float[] v, int o, int x0i, int y0i, int x1i, int y1i) {
        float x0 = x0i + SPAN_VERTEX_DX, y0 = y0i + SPAN_VERTEX_DY;
        float x1 = x1i + SPAN_VERTEX_DX, y1 = y1i + SPAN_VERTEX_DY;
        v[o++] = x0; v[o++] = y0; v[o++] = x1; v[o++] = y0; v[o++] = x1; v[o++] = y1;
        v[o++] = x0; v[o++] = y0; v[o++] = x1; v[o++] = y1; v[o++] = x0; v[o] = y1;
    }

    /** Draws a native image into the rectangle (no shift: textured quads land where they are put). */
    void drawImage(long image, int x, int y, int w, int h) {
        postBatch();
        GLESRenderer.nativeDrawImage(target, image, x, y, 0, 0, w, h);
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
