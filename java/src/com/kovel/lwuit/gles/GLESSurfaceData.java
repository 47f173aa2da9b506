package com.kovel.lwuit.gles;

import java.awt.GLESToolkit;

/**
 * A target's native canvas: a rectangle that the toolkit's drawing leaves alone, and an object
 * whose {@code run()} the library calls before each drawing job so the canvas can draw itself.
 */
public final class GLESSurfaceData {
    static {
        GLESToolkit.ensureLoaded();
    }

    private final long surfaceData;

    public GLESSurfaceData(long surfaceData) {
        this.surfaceData = surfaceData;
    }

    public long handle() {
        return surfaceData;
    }

    /** Registers the canvas at the toolkit's rectangle; the library keeps a global reference. */
    public void registerCanvas(int x, int y, int width, int height, Runnable canvas) {
        nativeRegisterCanvas(surfaceData, x, y, width, height, canvas);
    }

    public void unregisterCanvas() {
        nativeUnregisterCanvas(surfaceData);
    }

    /** canvas: any object with a method {@code void run()}, looked up on its own class. */
    public static native void nativeRegisterCanvas(long surfaceData, int x, int y, int width,
                                                   int height, Object canvas);

    public static native void nativeUnregisterCanvas(long surfaceData);
}
