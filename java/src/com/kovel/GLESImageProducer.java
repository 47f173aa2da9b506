package com.kovel;

/**
 * What the host's image producer does for the toolkit (its Graphics layer among others): makes native images (GLESImage
 * records, as handles) from pixels, gives them up through the deferred-deletion protocol, and,
 * where the host can, reads the pixels of the render target back.
 *
 * <p>Every call comes from the thread that draws, with the render target's context current.
 */
public interface GLESImageProducer {
    /** One byte of coverage per pixel, drawn tinted by the drawing colour. */
    int GL_ALPHA = 0x1906;
    /** Four bytes R, G, B, A per pixel, not premultiplied. */
    int GL_RGBA = 0x1908;

    /**
     * A native image holding a copy of the pixels: rows of {@code width} pixels, the top row
     * first. With {@code modulateWithColor} the library tints it by the drawing colour.
     */
    long createImage(int format, int width, int height, byte[] pixels, boolean modulateWithColor);

    /**
     * Gives the image up: disposed of at once, or scheduled for deletion at the end of the next
     * flush while a queued job still draws it. The handle is dead afterwards.
     */
    void giveUp(long image);

    /**
     * The target's pixels as 0xAARRGGBB, top row first, in the toolkit's coordinates, or null when
     * the host cannot read them back. The target has been made current.
     */
    default int[] readPixels(int x, int y, int width, int height) {
        return null;
    }
}
