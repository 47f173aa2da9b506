package java.awt;

/**
 * The screen's EGL objects, for host code that needs them. Both natives accept any target's
 * handle and return the EGL handle as an int: the device's pointers are 32 bits wide (on a 64-bit
 * host the value is truncated and good only for printing).
 */
public final class GLESPlatformScreen {
    static {
        GLESToolkit.ensureLoaded();
    }

    private GLESPlatformScreen() {}

    public static native int nativeGetEGLContext(long surfaceData);

    public static native int nativeGetEGLSurface(long surfaceData);
}
