package java.awt;

/**
 * An off-screen render target: a pbuffer of the screen's size and configuration, sharing the
 * screen's context, with an image drawn into it at creation. Its pixels are read back into an
 * image. It has no job queue of its own.
 */
public final class GLESOffScreenRenderTarget {
    static {
        GLESToolkit.ensureLoaded();
    }

    private final long surfaceData;

    private GLESOffScreenRenderTarget(long surfaceData) {
        this.surfaceData = surfaceData;
    }

    /** Creates the target from the screen and the handle of a native image (a GLESImage). */
    public static GLESOffScreenRenderTarget create(GLESDirectRenderTarget screen, long image) {
        return new GLESOffScreenRenderTarget(nativeInitSurfaceData(screen.handle(), image));
    }

    public long handle() {
        return surfaceData;
    }

    public void flush() {
        nativeFlushGraphics(surfaceData);
    }

    /** Replaces the image's pixels with the target's, rows bottom first as GL reads them. */
    public void readBack(long image) {
        nativeFlushGraphics(surfaceData, image);
    }

    /** Releases nothing: targets live until the process ends. */
    public void dispose() {
        nativeDispose(surfaceData);
    }

    public static native long nativeInitSurfaceData(long directSurfaceData, long image);

    public static native void nativeDispose(long surfaceData);

    public static native void nativeFlushGraphics(long surfaceData);

    public static native void nativeFlushGraphics(long surfaceData, long image);
}
