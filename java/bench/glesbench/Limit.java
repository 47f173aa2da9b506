package glesbench;

/**
 * The fastest frame that gives the same pixels as a frame Java posts through the library, made
 * from the library's GL calls while the frame was posted (bench/limit/limit_ops.h), for frames of
 * the toolkit on the real VM. Needs the test interposer preloaded into the VM.
 */
final class Limit {
    static {
        System.load(System.getProperty("glesbench.limit.library"));
    }

    /** The steps of limit_ops.h, in their order, the last ("hand") the limit. */
    static final String[] LEVELS = nativeLevels();

    private Limit() {}

    /**
     * On: the calls from now on are recorded; off: the frames of every step are made from them,
     * up to the first swap.
     */
    static native void nativeRecord(boolean on);

    /** Nothing recorded from now on, and the buffers left as the driver leaves them at a swap. */
    static native void nativeRecordNothing();

    /**
     * As {@link #nativeRecordNothing} for the buffers, but the calls from now on recorded until
     * {@code nativeRecord(true)}: what the frame's limit learns from the calls before it (texture
     * formats, the matrix and viewport).
     */
    static native void nativeRecordBefore();

    /** The names of the steps. */
    private static native String[] nativeLevels();

    /** What the means of a step did, as "name=count" words. */
    static native String nativeMeans(int level);

    /** CPU time of the whole process, nanoseconds. */
    static native long nativeProcessCpuTime();

    /** One frame of a step, on the current surface, ending with the swap. */
    static native void nativeRun(int level);

    static native void nativeFinish();

    /** Around each step's frame: keeps and puts back the arrays and texture the library left. */
    static native void nativeHold();

    static native void nativeRestore();

    /** GL and EGL calls, draws and state calls of a step's frame. */
    static native void nativeCounts(int level, long[] out);

    /** Both buffers of the current surface black. */
    static native void nativeClearBoth();

    /** Keeps the back buffer (window 0) or what the window shows, under a number from 0 to 7. */
    static native void nativeSnapshot(int slot, long window, int width, int height);

    /** Pixels that differ between two snapshots. */
    static native int nativeDiffering(int a, int b);
}
