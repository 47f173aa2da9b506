package java.awt;

/**
 * Loads the native renderer and holds the settings that must be made before the on-screen target
 * exists.
 *
 * <p>The library is loaded from here, a class of {@code java.desktop}: the library then belongs to
 * the boot loader, which binds the natives of every class of this module, the {@code com.kovel}
 * ones included. Loading it from a class on the class path would leave those natives unbound.
 */
public final class GLESToolkit {
    /** System property with the path of {@code libglesrender.so}, read by {@link #ensureLoaded}. */
    public static final String LIBRARY_PROPERTY = "glesrender.library";

    private static String loadedPath;

    private GLESToolkit() {}

    /**
     * Loads the library from an absolute path. Loading the same file again does nothing; a second,
     * different library is refused, as both would define the same natives.
     */
    public static synchronized void loadLibrary(String path) {
        if (path.equals(loadedPath)) return;
        if (loadedPath != null)
            throw new IllegalStateException("glesrender already loaded from " + loadedPath);
        System.load(path);  // must stay in this class: the caller decides the loader
        loadedPath = path;
    }

    /** The path the library was loaded from, or null. */
    public static synchronized String loadedLibrary() {
        return loadedPath;
    }

    /**
     * Loads the library named by the system property, unless one is loaded already or the
     * property is unset; every class with natives calls this when it is initialised.
     */
    public static synchronized void ensureLoaded() {
        String path = System.getProperty(LIBRARY_PROPERTY);
        if (loadedPath == null && path != null && !path.isEmpty()) loadLibrary(path);
    }

    static {
        ensureLoaded();
    }

    /**
     * Clip with the stencil buffer instead of the scissor box. The clip test is chosen when the
     * on-screen target is created, so call this before.
     */
    public static void setClipWithStencil(boolean on) {
        nativeSetClipWithStencil(on);
    }

    public static native void nativeSetClipWithStencil(boolean flag);
}
