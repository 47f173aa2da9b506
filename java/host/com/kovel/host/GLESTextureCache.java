package com.kovel.host;

/**
 * The renderer's texture cache as the host's native code sees it: its settings and its byte
 * total. On a device the VM's own native code makes these calls; here the host library does.
 */
public final class GLESTextureCache {
    static {
        GLESHost.ensureLoaded();  // the natives live in the host library
    }

    private GLESTextureCache() {}

    /** Switches the cache's messages on the standard error stream on, for good. */
    public static void setVerbose() {
        nativeSetVerbose();
    }

    /**
     * Frees the textures that no queued job needs (up to the budget's worth of bytes) and
     * returns the bytes freed. The render context must be current.
     */
    public static int freeAll() {
        return nativeFreeAll();
    }

    /** Bytes charged to the textures in the cache. */
    public static int totalBytes() {
        return nativeTotalBytes();
    }

    private static native void nativeSetVerbose();

    private static native int nativeFreeAll();

    private static native int nativeTotalBytes();
}
