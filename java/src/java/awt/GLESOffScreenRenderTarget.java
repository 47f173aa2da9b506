package java.awt;

/**
 * An off-screen render target: a pbuffer of the screen's power-of-two size and configuration,
 * sharing the screen's context, with an image drawn into it at creation. The renderer's natives
 * draw into it through a job queue of its own (each job is drawn once, into its one buffer); its
 * pixels are read back into an image.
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

    /**
     * Replaces the image's pixels with the target's (the screen's width and height, RGBA, the top
     * row first like every image) and lets go of the Java arrays of the jobs drawn so far.
     */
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
