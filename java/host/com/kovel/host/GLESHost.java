package com.kovel.host;

/**
 * The desktop stand-in for what a device's VM gives the toolkit: the X display with EGL on it, a
 * configuration id with an 8-bit stencil buffer, native windows, and a read-back of the pixels of
 * the current EGL surface. The image producer is {@link GLESImages}, the screenshots and the
 * golden comparison {@link GLESScreenshots}.
 *
 * <p>One display per VM. EGL handles travel as longs, like the renderer's handles. Everything
 * runs on the thread that drives the toolkit: the current surface is that thread's.
 */
public final class GLESHost {
    /** System property with the path of {@code libglesrenderhost.so}. */
    public static final String LIBRARY_PROPERTY = "glesrender.host.library";

    private static boolean opened;

    static {
        String path = System.getProperty(LIBRARY_PROPERTY);
        if (path != null && !path.isEmpty()) System.load(path);
    }

    private GLESHost() {}

    /**
     * Loads the host library named by the system property, once: calling it initialises this
     * class, which loads it. Every host class with natives calls this when it is initialised.
     */
    static void ensureLoaded() {}

    /** Loads the host library from a path, when the system property does not name it. */
    public static void loadLibrary(String path) {
        System.load(path);
    }

    /** Opens the display named by DISPLAY once; later calls do nothing. */
    public static synchronized void open() {
        if (opened) return;
        if (!nativeOpenDisplay())
            throw new IllegalStateException(
                    "cannot open the X display with EGL (the reason is on the standard error stream)");
        opened = true;
    }

    /** Closes the display; windows and targets on it are gone with it. */
    public static synchronized void close() {
        nativeCloseDisplay();
        opened = false;
    }

    /** The initialised EGLDisplay, for {@code GLESDirectRenderTarget.create}. */
    public static long eglDisplay() {
        return nativeGetEGLDisplay();
    }

    /** Id of a window and pbuffer capable GLES 1 configuration with an 8-bit stencil buffer. */
    public static int configId() {
        return nativeGetConfigId();
    }

    /** A mapped window of the given size, as the native window handle. */
    public static long createWindow(int width, int height) {
        return nativeCreateWindow(width, height);
    }

    /** Destroys a window. Do not destroy one whose EGL surface the renderer may still use. */
    public static void destroyWindow(long window) {
        nativeDestroyWindow(window);
    }

    /** The calling thread's current EGL draw surface, or 0. */
    public static long currentEGLSurface() {
        return nativeGetCurrentEGLSurface();
    }

    /** The calling thread's current EGL context, or 0. */
    public static long currentEGLContext() {
        return nativeGetCurrentEGLContext();
    }

    /**
     * Pixels of the current surface in the toolkit's coordinates (origin top-left, y down), top
     * row first, four bytes R, G, B, A each. Make the target current first.
     */
    public static byte[] readPixelsRGBA(int x, int y, int width, int height) {
        if (width <= 0 || height <= 0 || (long) width * height * 4 > Integer.MAX_VALUE)
            throw new IllegalArgumentException("bad size " + width + "x" + height);
        byte[] rgba = new byte[width * height * 4];
        nativeReadPixels(x, y, width, height, rgba);
        return rgba;
    }

    /** As {@link #readPixelsRGBA}, one int 0xAARRGGBB per pixel. */
    public static int[] readPixels(int x, int y, int width, int height) {
        byte[] rgba = readPixelsRGBA(x, y, width, height);
        int[] argb = new int[width * height];
        for (int i = 0; i < argb.length; i++) {
            int o = i * 4;
            argb[i] = (rgba[o + 3] & 0xff) << 24 | (rgba[o] & 0xff) << 16
                    | (rgba[o + 1] & 0xff) << 8 | (rgba[o + 2] & 0xff);
        }
        return argb;
    }

    /**
     * Whether the current surface keeps its back buffer at a swap (EGL_BUFFER_PRESERVED): the
     * renderer then draws each job once and its flush runs no job again.
     */
    public static boolean bufferKeptAtSwap() {
        return nativeBufferKeptAtSwap();
    }

    /** One pixel of the current surface as 0xAARRGGBB. */
    public static int pixel(int x, int y) {
        return readPixels(x, y, 1, 1)[0];
    }

    private static native boolean nativeOpenDisplay();

    private static native void nativeCloseDisplay();

    private static native long nativeGetEGLDisplay();

    private static native int nativeGetConfigId();

    private static native long nativeCreateWindow(int width, int height);

    private static native void nativeDestroyWindow(long window);

    private static native long nativeGetCurrentEGLSurface();

    private static native long nativeGetCurrentEGLContext();

    private static native boolean nativeBufferKeptAtSwap();

    /** rgba holds at least width * height * 4 bytes. */
    static native void nativeReadPixels(int x, int y, int width, int height, byte[] rgba);
}
