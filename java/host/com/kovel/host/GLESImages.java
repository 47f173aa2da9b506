package com.kovel.host;

import java.io.IOException;

/**
 * The host's image producer: native images for the renderer (the handles that
 * {@code GLESRenderer.nativeDrawImage}, {@code nativeTileRect} and the off-screen target take),
 * made from PNG files or from given pixels, and given up the way the host must.
 *
 * <p>Pixels are rows of {@code width} pixels one after another, the top row first, one byte per
 * component, in one of five formats. An image belongs to its maker until {@link #giveUp}; after
 * that its handle must not be used again. Everything runs on the thread that drives the toolkit,
 * with the render context current when an image is given up.
 */
public final class GLESImages {
    public static final int GL_ALPHA = 0x1906;
    public static final int GL_RGB = 0x1907;
    public static final int GL_RGBA = 0x1908;
    public static final int GL_LUMINANCE = 0x1909;
    public static final int GL_LUMINANCE_ALPHA = 0x190A;

    static {
        GLESHost.ensureLoaded();  // the natives live in the host library
    }

    private GLESImages() {}

    /**
     * The producer as the toolkit's Graphics uses it: images from pixels, given up through
     * {@link #giveUp}, and the current surface's pixels read back.
     */
    public static com.kovel.GLESImageProducer producer() {
        return PRODUCER;
    }

    private static final com.kovel.GLESImageProducer PRODUCER = new com.kovel.GLESImageProducer() {
        @Override
        public long createImage(int format, int width, int height, byte[] pixels,
                                boolean modulateWithColor) {
            return fromPixels(format, width, height, pixels, modulateWithColor);
        }

        @Override
        public void giveUp(long image) {
            GLESImages.giveUp(image);
        }

        @Override
        public int[] readPixels(int x, int y, int width, int height) {
            return GLESHost.readPixels(x, y, width, height);
        }
    };

    /** Bytes per pixel of one of the five formats; 0 for any other value. */
    public static int bytesPerPixel(int format) {
        switch (format) {
            case GL_ALPHA:
            case GL_LUMINANCE:
                return 1;
            case GL_LUMINANCE_ALPHA:
                return 2;
            case GL_RGB:
                return 3;
            case GL_RGBA:
                return 4;
            default:
                return 0;
        }
    }

    /**
     * An image holding a copy of {@code pixels} (at least width * height * bytesPerPixel bytes).
     * With {@code modulateWithColor} the renderer tints it with the drawing colour.
     */
    public static long fromPixels(
            int format, int width, int height, byte[] pixels, boolean modulateWithColor) {
        if (pixels == null) throw new NullPointerException("pixels");
        return nativeFromPixels(format, width, height, pixels, modulateWithColor);
    }

    /** An image whose pixels are not there yet: the renderer skips it until {@link #updatePixels}. */
    public static long notReady(int format, int width, int height, boolean modulateWithColor) {
        return nativeFromPixels(format, width, height, null, modulateWithColor);
    }

    /**
     * An image decoded from a PNG file. Format 0 keeps the file's kind (grey, grey and alpha,
     * colour, colour and alpha); one of the five converts to it.
     */
    public static long fromPng(String path, int format, boolean modulateWithColor)
            throws IOException {
        return nativeFromPng(path, format, modulateWithColor);
    }

    public static long fromPng(String path) throws IOException {
        return nativeFromPng(path, 0, false);
    }

    /** New pixels of the image's own size and format; the next draw uploads them. */
    public static void updatePixels(long image, byte[] pixels) {
        nativeUpdatePixels(image, pixels);
    }

    /**
     * Gives the image up: disposed of at once, or at the end of the next flush while a queued
     * draw job still draws it. The handle is dead afterwards.
     */
    public static void giveUp(long image) {
        nativeGiveUp(image);
    }

    public static int width(long image) {
        return describe(image)[0];
    }

    public static int height(long image) {
        return describe(image)[1];
    }

    public static int format(long image) {
        return describe(image)[2];
    }

    public static int bytesPerRow(long image) {
        return describe(image)[3];
    }

    /** True when the renderer will upload the pixels again at the next draw. */
    public static boolean textureDirty(long image) {
        return describe(image)[4] != 0;
    }

    /** A copy of the image's pixels, top row first, or null when it has none yet. */
    public static byte[] pixels(long image) {
        return nativePixels(image);
    }

    /** The image's pixels as a PNG file (alpha-only images as white with that alpha). */
    public static void writePng(long image, String path) throws IOException {
        nativeWritePng(image, path);
    }

    private static int[] describe(long image) {
        int[] out = new int[6];
        nativeDescribe(image, out);
        return out;
    }

    private static native long nativeFromPixels(
            int format, int width, int height, byte[] pixels, boolean modulate);

    private static native long nativeFromPng(String path, int format, boolean modulate)
            throws IOException;

    private static native void nativeUpdatePixels(long image, byte[] pixels);

    private static native void nativeGiveUp(long image);

    private static native void nativeDescribe(long image, int[] out);

    private static native byte[] nativePixels(long image);

    private static native void nativeWritePng(long image, String path) throws IOException;
}
