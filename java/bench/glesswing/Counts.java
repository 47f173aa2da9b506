package glesswing;

/**
 * Every GL and EGL call of a stretch of frames, written to a file section by section
 * (bench/limit/counts_jni.cpp). Needs the test interposer and bench/limit's call tally preloaded
 * into the VM, and the system property {@code glesswing.counts.library} naming the library.
 */
final class Counts {
    static {
        System.load(System.getProperty("glesswing.counts.library"));
    }

    private Counts() {}

    /** Null where every GL and EGL call of the library is recorded or tallied; else why not. */
    static native String nativeCheck();

    /** Nothing recorded from now on; the buffers as the driver leaves them at a swap. */
    static native void nativeOff();

    /** Records from now on, from an empty record. */
    static native void nativeStart();

    /**
     * Appends the calls since the last start or section to the file, under the name, and goes on
     * recording from an empty record; false where the file could not be written.
     */
    static native boolean nativeSection(String name, String path);
}
