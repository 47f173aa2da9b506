package com.kovel.demo;

import com.kovel.GLESAffiner;
import com.kovel.host.GLESImages;
import java.awt.GLESRenderer;
import java.awt.geom.AffineTransform;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * Drawing on one render target through the toolkit's classes, in the toolkit's coordinates, with
 * the geometry computed here as the toolkit's Java side does. Counts the jobs it posts.
 *
 * <p>Every float array goes to exactly one call and is never touched again: where the frame is
 * replayed after the flush, the renderer reads it once more.
 */
final class Painter {
    static final int GL_POINTS = 0, GL_LINES = 1, GL_LINE_LOOP = 2, GL_LINE_STRIP = 3,
                     GL_TRIANGLES = 4, GL_TRIANGLE_STRIP = 5, GL_TRIANGLE_FAN = 6;

    final GLESRenderer renderer;
    final int width;
    final int height;
    private final Map<String, long[]> labels = new HashMap<>();  // text -> {image, w, h}
    private final List<Long> givenUpAfterFrame = new ArrayList<>();
    private int jobs;

    Painter(long target, int width, int height) {
        this.renderer = new GLESRenderer(target);
        this.width = width;
        this.height = height;
    }

    int jobsPosted() {
        return jobs;
    }

    void color(int argb) {
        renderer.setColor(argb);
    }

    void fillRect(int x, int y, int w, int h) {
        jobs++;
        renderer.fillRect(x, y, w, h);
    }

    void drawRect(int x, int y, int w, int h) {
        jobs++;
        renderer.drawRect(x, y, w, h);
    }

    void line(int x1, int y1, int x2, int y2) {
        jobs++;
        renderer.drawLine(x1, y1, x2, y2);
    }

    void shape(int mode, float[] xy) {
        jobs++;
        renderer.drawArray(xy, xy.length, mode);
    }

    void fillPie(float cx, float cy, float r, double start, double extent) {
        float[] v = Shapes.pie(cx, cy, r, start, extent);
        jobs++;
        renderer.fillArc(v, v.length);
    }

    void fillCircle(float cx, float cy, float r) {
        fillPie(cx, cy, r, 0, 360);
    }

    void fillRoundRect(int x, int y, int w, int h, int r) {
        float[] v = Shapes.roundRectRows(x, y, w, h, r);
        jobs++;
        renderer.fillRoundRect(v, v.length);
    }

    void strokeRoundRect(int x, int y, int w, int h, int r) {
        shape(GL_LINE_LOOP, Shapes.roundRectOutline(x, y, w, h, r));
    }

    /** A convex shape: its fan, then its outline and corners. */
    void fillPolygon(float[] outline) {
        float cx = 0, cy = 0;
        for (int i = 0; i < outline.length; i += 2) {
            cx += outline[i];
            cy += outline[i + 1];
        }
        int n = outline.length / 2;
        shape(GL_TRIANGLE_FAN, Shapes.fan(cx / n, cy / n, outline));
    }

    /** A translucent convex shape, each pixel blended once. */
    void fillTranslucent(float[] outline) {
        shape(GL_TRIANGLES, Shapes.triangles(outline));
    }

    void image(long image, int x, int y, int w, int h) {
        jobs++;
        renderer.drawImage(image, x, y, w, h);
    }

    void tile(long image, int x, int y, int tileWidth, int tileHeight, int w, int h) {
        jobs++;
        renderer.tileRect(image, x, y, tileWidth, tileHeight, w, h);
    }

    void clip(int x, int y, int w, int h) {
        renderer.setClip(x, y, w, h);
    }

    void unclip() {
        renderer.setClip(0, 0, width, height);
    }

    /** Composes a transform onto the one in force. */
    void transform(AffineTransform t) {
        jobs++;
        GLESAffiner.multiply(renderer.target(), t);
    }

    void resetTransform() {
        jobs++;
        GLESAffiner.reset(renderer.target());
    }

    /** Text in the pixel font, tinted with argb; the label image is kept for later frames. */
    void text(String text, int scale, int x, int y, int argb) {
        long[] label = labels.computeIfAbsent(scale + ":" + text, k -> makeLabel(text, scale));
        color(argb);
        image(label[0], x, y, (int) label[1], (int) label[2]);
    }

    /** Text whose label is drawn in this frame only: given up once the frame is posted. */
    void textOnce(String text, int scale, int x, int y, int argb) {
        long[] label = makeLabel(text, scale);
        color(argb);
        image(label[0], x, y, (int) label[1], (int) label[2]);
        givenUpAfterFrame.add(label[0]);
    }

    /**
     * Gives up this frame's labels. The queued jobs may still draw them at the replay, so the
     * producer schedules them for deletion at the end of the next flush.
     */
    void endFrame() {
        for (long image : givenUpAfterFrame) GLESImages.giveUp(image);
        givenUpAfterFrame.clear();
    }

    /** Gives up every label; the render context must be current. */
    void dispose() {
        endFrame();
        for (long[] label : labels.values()) GLESImages.giveUp(label[0]);
        labels.clear();
    }

    static int textWidth(String text, int scale) {
        return PixelFont.width(text, scale);
    }

    // Labels are padded to sides that are powers of two. The renderer leaves the texels beyond
    // an image's own width and height undefined (uninitialised texture memory), and linear
    // filtering blends them into the right and bottom edges of an image drawn under a scale or a
    // rotation, as the transformed panel's labels are.
    private static long[] makeLabel(String text, int scale) {
        int w = PixelFont.width(text, scale), h = PixelFont.height(scale);
        int pw = powerOfTwo(w), ph = powerOfTwo(h);
        byte[] padded = new byte[pw * ph];
        if (w > 0) {
            byte[] alpha = PixelFont.render(text, scale);
            for (int y = 0; y < h; y++) System.arraycopy(alpha, y * w, padded, y * pw, w);
        }
        long image = GLESImages.fromPixels(GLESImages.GL_ALPHA, pw, ph, padded, true);
        return new long[] {image, pw, ph};
    }

    private static int powerOfTwo(int n) {
        int p = 2;  // the renderer's smallest texture side
        while (p < n) p *= 2;
        return p;
    }
}
