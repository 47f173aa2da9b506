package com.kovel;

import java.awt.GLESToolkit;
import java.awt.geom.AffineTransform;

/**
 * Applies the toolkit's 2D affine transforms to all drawing on a target. Transforms compose
 * onto the one in force until {@link #reset} returns to no transform.
 */
public final class GLESAffiner {
    static {
        GLESToolkit.ensureLoaded();
    }

    private GLESAffiner() {}

    /** Returns to drawing without a transform. */
    public static void reset(long surfaceData) {
        nativeLoadIdentityMatrix(surfaceData);
    }

    /**
     * Composes the transform onto the one in force. The six values are m00, m10, m01, m11, m02,
     * m12 (the order of {@link AffineTransform#getMatrix}). The job reads the array again when the
     * queue is replayed, so each call gets an array of its own that nobody changes afterwards.
     */
    public static void multiply(long surfaceData, AffineTransform transform) {
        double[] m = new double[6];
        transform.getMatrix(m);
        float[] matrix = new float[6];
        for (int i = 0; i < 6; i++) matrix[i] = (float) m[i];
        nativeMultMatrix(surfaceData, matrix);
    }

    public static native void nativeLoadIdentityMatrix(long surfaceData);

    /** matrix holds at least six floats: m00, m10, m01, m11, m02, m12. */
    public static native void nativeMultMatrix(long surfaceData, float[] matrix);

    /** Prints the value on the standard error stream: a check that the library answers. */
    public static native void nativePrintln(long value);
}
