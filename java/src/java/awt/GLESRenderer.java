package java.awt;

/**
 * Draws on a render target. Coordinates are the toolkit's: origin at the top-left pixel, y
 * growing downwards. Colour and clip apply to what is drawn after they are set.
 *
 * <p>A float array handed to a drawing method stays queued until the next flush and is read
 * again when the queue is replayed: keep it unchanged until then.
 */
public final class GLESRenderer {
    static {
        GLESToolkit.ensureLoaded();
    }

    private final long surfaceData;

    /** A renderer for the target with this handle (the on-screen target for drawing). */
    public GLESRenderer(long surfaceData) {
        this.surfaceData = surfaceData;
    }

    public GLESRenderer(GLESDirectRenderTarget target) {
        this(target.handle());
    }

    public long target() {
        return surfaceData;
    }

    /** Capacity of the job queue: more jobs in one frame flush it early. */
    public static int maxNumJobs() {
        return nativeGetMaxNumJobs();
    }

    public void setColor(float r, float g, float b, float a) {
        nativeSetColor(surfaceData, r, g, b, a);
    }

    /** Colour as 0xAARRGGBB. */
    public void setColor(int argb) {
        setColor(((argb >> 16) & 0xff) / 255f, ((argb >> 8) & 0xff) / 255f, (argb & 0xff) / 255f,
                 ((argb >>> 24) & 0xff) / 255f);
    }

    public void setClip(int x, int y, int width, int height) {
        nativeSetClip(surfaceData, x, y, width, height);
    }

    /** Makes this renderer's target current. */
    public void makeActive() {
        nativeSetActiveRenderTarget(surfaceData);
    }

    public void fillRect(int x, int y, int width, int height) {
        nativeFillRect(surfaceData, x, y, width, height);
    }

    public void drawRect(int x, int y, int width, int height) {
        nativeDrawRect(surfaceData, x, y, width, height);
    }

    public void drawLine(int x1, int y1, int x2, int y2) {
        nativeDrawLine(surfaceData, x1, y1, x2, y2);
    }

    /** Draws x, y pairs with a GL primitive mode; count is the number of floats used. */
    public void drawArray(float[] points, int count, int mode) {
        nativeDrawArray(surfaceData, points, count, mode);
    }

    /** Fills an arc: the centre, then the outline's points; count is the number of floats. */
    public void fillArc(float[] points, int count) {
        nativeFillArc(surfaceData, points, count);
    }

    /** Fills a rounded rectangle from line segments, four floats each; count is of floats. */
    public void fillRoundRect(float[] segments, int count) {
        nativeFillRoundRect(surfaceData, segments, count);
    }

    /**
     * Draws a native image (a GLESImage handle) at its position and size. Returns how far the
     * out-of-memory recovery went (0 to 3), or -1 when the image was not drawn: the post was
     * dropped (a full queue inside a canvas's {@code run()}), or came from {@code run()} during a
     * replay, which draws what {@code run()} drew the first time.
     */
    public int drawImage(long image, int x, int y, int width, int height) {
        return nativeDrawImage(surfaceData, image, x, y, 0, 0, width, height);
    }

    /** Covers the rectangle with copies of the image, each tileWidth by tileHeight. */
    public void tileRect(long image, int x, int y, int tileWidth, int tileHeight, int width,
                         int height) {
        nativeTileRect(surfaceData, image, x, y, tileWidth, tileHeight, width, height);
    }

    public static native int nativeGetMaxNumJobs();

    public static native void nativeSetColor(long surfaceData, float r, float g, float b, float a);

    public static native void nativeSetClip(long surfaceData, int x, int y, int width, int height);

    public static native void nativeSetActiveRenderTarget(long surfaceData);

    public static native void nativeDrawArray(long surfaceData, float[] points, int count,
                                              int mode);

    public static native void nativeFillArc(long surfaceData, float[] points, int count);

    public static native void nativeFillRoundRect(long surfaceData, float[] points, int count);

    public static native void nativeFillRect(long surfaceData, int x, int y, int width,
                                             int height);

    public static native void nativeDrawRect(long surfaceData, int x, int y, int width,
                                             int height);

    public static native void nativeDrawLine(long surfaceData, int x1, int y1, int x2, int y2);

    public static native void nativeTileRect(long surfaceData, long image, int x, int y,
                                             int tileWidth, int tileHeight, int width, int height);

    /** The two ints after y are carried into the job and not read; -1 means not drawn. */
    public static native int nativeDrawImage(long surfaceData, long image, int x, int y,
                                             int carried1, int carried2, int width, int height);
}
