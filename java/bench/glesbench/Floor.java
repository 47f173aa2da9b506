package glesbench;

/**
 * The benchmark's yardsticks, in a library of their own ({@code libglesbenchfloor.so}, loaded from
 * the path in the system property {@code glesbench.floor.library}). The first three have the
 * signature of {@code GLESRenderer.nativeFillRect}: an empty native (the JNI floor), one that only
 * makes the target current, and one that issues GL calls for the same frame directly, one fan a
 * rectangle, as the library would without holding draws (ending a full queue, and replaying at
 * {@link #nativeDirectFlush} where the window does not keep its buffer, as the library's queue
 * does). The direct calls leave GL's vertex array as they found it:
 * the library sets it only where it changed.
 */
final class Floor {
    static {
        System.load(System.getProperty("glesbench.floor.library"));
    }

    private Floor() {}

    static native void nativeEmpty(long surfaceData, int x, int y, int width, int height);

    static native void nativeMakeCurrent(long surfaceData, int x, int y, int width, int height);

    static native void nativeDirectRect(long surfaceData, int x, int y, int width, int height);

    static native void nativeDirectFlush(long surfaceData);

    /** JNI global references of the whole VM, counted through JVMTI; negative on failure. */
    static native int nativeGlobalRefs();

    /** GL texture objects alive in the current context among the names 1 to upTo. */
    static native int nativeLiveTextures(int upTo);
}
