package com.kovel.host;

import java.io.IOException;

/**
 * What the renderer drew, as PNG files: screenshots of the current EGL surface, and the
 * comparison with a reference image that the golden tests make.
 *
 * <p>Pixels are 4 bytes R, G, B, A each, the top row first, as {@link GLESHost#readPixelsRGBA}
 * gives them. The files are opaque RGB: the window shows colour only.
 */
public final class GLESScreenshots {
    /** Outcome of {@link #compare}. */
    public static final class Comparison {
        public final boolean matched;
        public final boolean updated;
        /** Empty on a match; otherwise what differs, and where the actual and diff images are. */
        public final String report;

        Comparison(boolean matched, boolean updated, String report) {
            this.matched = matched;
            this.updated = updated;
            this.report = report;
        }
    }

    private static final int MATCH = 0;
    private static final int UPDATED = 2;

    static {
        GLESHost.ensureLoaded();  // the natives live in the host library
    }

    private GLESScreenshots() {}

    /** Writes the whole of the calling thread's current surface. Make the target current first. */
    public static void writeCurrentSurface(String path) throws IOException {
        nativeWriteSurface(path);
    }

    /** Writes width * height pixels (at least width * height * 4 bytes). */
    public static void writePng(String path, int width, int height, byte[] rgba)
            throws IOException {
        nativeWritePng(path, width, height, rgba);
    }

    /**
     * The Mesa driver of the current context as the references' directories name it:
     * "llvmpipe", "softpipe" or "other". Make a target current first.
     */
    public static String driverName() {
        return nativeDriverName();
    }

    /** True when GLESRENDER_UPDATE_REFERENCES asks for the references to be written anew. */
    public static boolean updateRequested() {
        return nativeUpdateRequested();
    }

    /**
     * Compares the pixels' colour with the scene's reference for the driver in use
     * ({@code referenceDir/DRIVER/scene.png}, or {@code DRIVER-ABI/} where this ABI differs from
     * x86_64). On a mismatch writes {@code scene_actual.png} and {@code scene_diff.png} into
     * {@code outDir/DRIVER/}. With update, writes the reference instead (and counts as matched).
     */
    public static Comparison compare(String referenceDir, String scene, String outDir, int width,
                                     int height, byte[] rgba, boolean update) {
        String[] report = new String[1];
        int status = nativeCompare(referenceDir, scene, outDir, width, height, rgba, update,
                                   report);
        String text = report[0] == null ? "" : report[0];
        return new Comparison(status == MATCH || status == UPDATED, status == UPDATED, text);
    }

    private static native void nativeWriteSurface(String path) throws IOException;

    private static native void nativeWritePng(String path, int width, int height, byte[] rgba)
            throws IOException;

    private static native int nativeCompare(String referenceDir, String scene, String outDir,
                                            int width, int height, byte[] rgba, boolean update,
                                            String[] report);

    private static native String nativeDriverName();

    private static native boolean nativeUpdateRequested();
}
