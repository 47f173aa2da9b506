package glestest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovel.host.GLESImages;
import java.awt.GLESOffScreenRenderTarget;
import java.awt.GLESRenderer;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Off-screen targets on a real VM: made from a PNG image, drawn into, read back, drawn again. */
class OffScreenTargetTest {
    private static final int W = 160;
    private static final int H = 120;
    private static final int RED = 0xffff0000;
    private static final int GREEN = 0xff00ff00;
    private static final int BLUE = 0xff0000ff;

    private static TestScreen screen;

    @BeforeAll
    static void open() {
        screen = TestScreen.open(W, H);
    }

    /** A 40 x 20 PNG image: red, with a blue top row and a green left column. */
    static long markedPng() throws IOException {
        BufferedImage png = new BufferedImage(40, 20, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 40; x++) png.setRGB(x, y, x == 0 ? GREEN : y == 0 ? BLUE : RED);
        File f = File.createTempFile("marked", ".png");
        try {
            assertTrue(ImageIO.write(png, "png", f));
            return GLESImages.fromPng(f.getPath());
        } finally {
            f.delete();
        }
    }

    static int pixel(byte[] rgba, int width, int x, int y) {
        int o = (y * width + x) * 4;
        return (rgba[o + 3] & 0xff) << 24 | (rgba[o] & 0xff) << 16 | (rgba[o + 1] & 0xff) << 8
                | (rgba[o + 2] & 0xff);
    }

    static void assertPixel(int want, byte[] rgba, int x, int y) {
        assertEquals(TestScreen.argb(want), TestScreen.argb(pixel(rgba, W, x, y)), x + "," + y);
    }

    @Test
    void readBackHoldsTheImageAndWhatWasDrawnTopRowFirst() throws IOException {
        long image = markedPng();
        GLESOffScreenRenderTarget target = GLESOffScreenRenderTarget.create(screen.target, image);
        assertNotEquals(0L, target.handle());
        // Drawing into the target through the renderer, as into the screen.
        GLESRenderer r = new GLESRenderer(target.handle());
        r.setClip(0, 0, W, H);
        r.setColor(BLUE);
        r.fillRect(60, 40, 30, 20);
        long tile = GLESImages.fromPixels(GLESImages.GL_RGBA, 2, 2, new byte[] {
                (byte) 255, 0, 0, (byte) 255, 0, (byte) 255, 0, (byte) 255,
                0, (byte) 255, 0, (byte) 255, (byte) 255, 0, 0, (byte) 255}, false);
        r.tileRect(tile, 100, 80, 2, 2, 8, 8);
        target.flush();

        long back = GLESImages.fromPixels(GLESImages.GL_LUMINANCE, 1, 1, new byte[1], false);
        target.readBack(back);
        assertEquals(W, GLESImages.width(back));
        assertEquals(H, GLESImages.height(back));
        assertEquals(GLESImages.GL_RGBA, GLESImages.format(back));
        assertEquals(W * 4, GLESImages.bytesPerRow(back));
        assertTrue(GLESImages.textureDirty(back));
        byte[] rgba = GLESImages.pixels(back);
        assertEquals(W * H * 4, rgba.length);
        assertPixel(GREEN, rgba, 0, 0);
        assertPixel(BLUE, rgba, 1, 0);
        assertPixel(GREEN, rgba, 0, 19);
        assertPixel(RED, rgba, 20, 10);
        assertPixel(RED, rgba, 39, 19);
        assertPixel(BLUE, rgba, 75, 50);
        assertPixel(RED, rgba, 100, 80);
        assertPixel(GREEN, rgba, 101, 80);
        assertPixel(GREEN, rgba, 100, 81);
        assertPixel(RED, rgba, 107, 87);

        // Drawn on the screen, the read-back shows the same pixels where they were (inside areas
        // of one colour, where filtering cannot tell).
        screen.renderer.setClip(0, 0, W, H);
        screen.renderer.drawImage(back, 0, 0, W, H);
        int[] shown = screen.pixels();
        for (int[] p : new int[][] {{20, 10}, {75, 50}, {5, 5}})
            assertEquals(TestScreen.argb(pixel(rgba, W, p[0], p[1])),
                         TestScreen.argb(shown[p[1] * W + p[0]]), p[0] + "," + p[1]);
        // The screen goes on drawing in its own colours after the target's.
        screen.renderer.setColor(BLUE);
        screen.renderer.fillRect(120, 10, 20, 20);
        assertEquals(TestScreen.argb(BLUE), TestScreen.argb(screen.pixel(130, 20)));
        screen.target.flush();
        for (long im : new long[] {image, tile, back}) GLESImages.giveUp(im);
    }

    @Test
    void targetOutlivesDisposalAndFlushes() throws IOException {
        long image = markedPng();
        GLESOffScreenRenderTarget target = GLESOffScreenRenderTarget.create(screen.target, image);
        target.dispose();
        target.flush();
        target.readBack(image);
        byte[] rgba = GLESImages.pixels(image);
        assertPixel(GREEN, rgba, 0, 0);
        assertPixel(RED, rgba, 39, 19);
        // Reading back again reads the same target into the image it already holds.
        target.readBack(image);
        assertPixel(RED, GLESImages.pixels(image), 39, 19);
        screen.renderer.makeActive();
        GLESImages.giveUp(image);
    }

    @Test
    void badHandlesRaiseOrAreReported() throws IOException {
        long image = markedPng();
        InternalError e = assertThrows(InternalError.class,
                () -> GLESOffScreenRenderTarget.nativeInitSurfaceData(0, image));
        assertEquals("directRenderTarget has not been initialised", e.getMessage());
        e = assertThrows(InternalError.class,
                () -> GLESOffScreenRenderTarget.nativeInitSurfaceData(screen.handle(), 0));
        assertEquals("Java_java_awt_GLESOffScreenRenderTarget_nativeInitSurfaceData: native image "
                     + "data is not ready yet", e.getMessage());
        e = assertThrows(InternalError.class,
                () -> GLESOffScreenRenderTarget.nativeFlushGraphics(0, image));
        assertEquals("render target has not been initialised", e.getMessage());
        e = assertThrows(InternalError.class,
                () -> GLESOffScreenRenderTarget.nativeFlushGraphics(0));
        assertEquals("directRenderTarget has not been initialised", e.getMessage());
        GLESOffScreenRenderTarget target = GLESOffScreenRenderTarget.create(screen.target, image);
        target.readBack(0);  // reported on stderr; nothing changes
        assertEquals(40, GLESImages.width(image));
        screen.renderer.makeActive();
        GLESImages.giveUp(image);
    }
}
