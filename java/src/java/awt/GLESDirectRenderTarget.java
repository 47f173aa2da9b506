package java.awt;

/**
 * The on-screen render target: the window the toolkit draws into. Its record lives until the
 * process ends; only this target has a job queue, so drawing goes through its handle.
 */
public final class GLESDirectRenderTarget {
    static {
        GLESToolkit.ensureLoaded();
    }

    private final long surfaceData;
    private final int width;
    private final int height;

    private GLESDirectRenderTarget(long surfaceData, int width, int height) {
        this.surfaceData = surfaceData;
        this.width = width;
        this.height = height;
    }

    /**
     * Creates the target on an EGL display and native window that the host made, with the EGL
     * configuration of the given id. Failures raise {@link InternalError} from the library.
     */
    public static GLESDirectRenderTarget create(long eglDisplay, long nativeWindow, int configId,
                                                int width, int height, int bitsPerPixel) {
        long handle = nativeInitSurfaceData(eglDisplay, nativeWindow, configId, width, height,
                                            bitsPerPixel);
        // The library returns 0 only with an exception pending, which Java has thrown by now.
        return new GLESDirectRenderTarget(handle, width, height);
    }

    /** The record's handle, for the natives of the other classes. */
    public long handle() {
        return surfaceData;
    }

    public int width() {
        return width;
    }

    public int height() {
        return height;
    }

    /**
     * Presents the frame: swaps the buffers. Where EGL does not keep the back buffer at the swap,
     * the frame's jobs are drawn again into the new one, so that both buffers hold the frame.
     */
    public void flush() {
        nativeFlushGraphics(surfaceData);
    }

    /** Releases nothing: targets live until the process ends. */
    public void dispose() {
        nativeDispose(surfaceData);
    }

    public static native long nativeInitSurfaceData(long display, long nativeWindow, int configId,
                                                    int width, int height, int bitsPerPixel);

    public static native void nativeDispose(long surfaceData);

    public static native void nativeFlushGraphics(long surfaceData);
}
