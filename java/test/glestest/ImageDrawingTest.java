package glestest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovel.host.GLESImages;
import java.awt.GLESRenderer;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Images and tiles drawn on a real VM: PNG files decoded by the host's producer, read back. */
class ImageDrawingTest {
    private static final int BLACK = 0xff000000;

    private static TestScreen screen;
    private static GLESRenderer renderer;
    private static Path dir;

    @BeforeAll
    static void open() throws IOException {
        screen = TestScreen.open(200, 120);
        renderer = screen.renderer;
        dir = Files.createTempDirectory("glesimages");
    }

    @AfterAll
    static void removeFiles() throws IOException {
        for (File f : dir.toFile().listFiles()) f.delete();
        Files.delete(dir);
    }

    // Every test starts a frame on a black screen.
    @BeforeEach
    void clear() {
        screen.target.flush();
        renderer.setClip(0, 0, screen.width, screen.height);
        renderer.setColor(BLACK);
        renderer.fillRect(-10, -10, screen.width + 20, screen.height + 20);
    }

    /** A PNG written by Java's own encoder, of pixels that differ everywhere. */
    static BufferedImage distinctImage(int w, int h, int type) {
        BufferedImage image = new BufferedImage(w, h, type);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                image.setRGB(x, y, 0xff000000 | (40 * x & 0xff) << 16 | (50 * y & 0xff) << 8
                        | (200 - 20 * x & 0xff));
        return image;
    }

    static String write(BufferedImage image, String name) throws IOException {
        File f = dir.resolve(name).toFile();
        assertTrue(ImageIO.write(image, "png", f));
        return f.getPath();
    }

    static void assertPixels(BufferedImage want, int[] got, int tolerance) {
        for (int y = 0; y < want.getHeight(); y++)
            for (int x = 0; x < want.getWidth(); x++) {
                int w = want.getRGB(x, y), g = got[y * want.getWidth() + x];
                for (int shift = 0; shift < 24; shift += 8) {
                    int d = Math.abs((w >> shift & 0xff) - (g >> shift & 0xff));
                    assertTrue(d <= tolerance, "pixel " + x + "," + y + ": " + TestScreen.argb(g)
                            + ", expected " + TestScreen.argb(w));
                }
            }
    }

    @ParameterizedTest(name = "BufferedImage type {0}")
    @ValueSource(ints = {BufferedImage.TYPE_INT_RGB, BufferedImage.TYPE_INT_ARGB})
    void pngImageIsDrawnAtItsPlaceAndAgainAfterTheFlush(int type) throws IOException {
        BufferedImage png = distinctImage(9, 7, type);
        long image = GLESImages.fromPng(write(png, "distinct" + type + ".png"));
        assertEquals(9, GLESImages.width(image));
        assertEquals(7, GLESImages.height(image));
        assertEquals(0, renderer.drawImage(image, 20, 30, 9, 7));
        assertPixels(png, screen.pixels(20, 30, 9, 7), 1);
        assertEquals(BLACK, screen.pixel(19, 30));
        assertEquals(BLACK, screen.pixel(29, 30));
        // The replay draws it into the other buffer.
        screen.target.flush();
        assertPixels(png, screen.pixels(20, 30, 9, 7), 1);
        GLESImages.giveUp(image);
    }

    @Test
    void scaledImageMapsEveryTexelToItsBlock() throws IOException {
        BufferedImage png = distinctImage(3, 2, BufferedImage.TYPE_INT_RGB);
        long image = GLESImages.fromPng(write(png, "small.png"));
        renderer.drawImage(image, 40, 40, 21, 14);  // 7 pixels per texel
        int[] got = screen.pixels(40, 40, 21, 14);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) {
                int g = got[(7 * y + 3) * 21 + 7 * x + 3], w = png.getRGB(x, y);
                for (int shift = 0; shift < 24; shift += 8)
                    assertTrue(Math.abs((w >> shift & 0xff) - (g >> shift & 0xff)) <= 1,
                               "texel " + x + "," + y + ": " + TestScreen.argb(g));
            }
        GLESImages.giveUp(image);
    }

    @Test
    void tilesRepeatFromTheRectanglesCorner() throws IOException {
        BufferedImage png = distinctImage(2, 2, BufferedImage.TYPE_INT_RGB);
        long image = GLESImages.fromPng(write(png, "tile.png"));
        renderer.tileRect(image, 100, 20, 4, 4, 14, 10);  // each copy 4 x 4 pixels
        int[] got = screen.pixels(100, 20, 14, 10);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 14; x++)
                assertEquals(TestScreen.argb(png.getRGB(x / 2 % 2, y / 2 % 2)),
                             TestScreen.argb(got[y * 14 + x]), "pixel " + x + "," + y);
        assertEquals(BLACK, screen.pixel(114, 20));
        GLESImages.giveUp(image);
    }

    @Test
    void everyPixelFormatFromGivenPixels() {
        int[][] cases = {  // format, then the bytes of one opaque pixel, then the colour shown
            {GLESImages.GL_RGBA, 10, 200, 30, 255, 0xff0ac81e},
            {GLESImages.GL_RGB, 10, 200, 30, 0xff0ac81e},
            {GLESImages.GL_LUMINANCE, 90, 0xff5a5a5a},
            {GLESImages.GL_LUMINANCE_ALPHA, 90, 255, 0xff5a5a5a},
            {GLESImages.GL_ALPHA, 255, 0xffffffff},
        };
        int x = 10;
        for (int[] c : cases) {
            int bpp = GLESImages.bytesPerPixel(c[0]);
            // Three pixels a row: rows whose length is not a multiple of four bytes.
            byte[] pixels = new byte[3 * 2 * bpp];
            for (int i = 0; i < pixels.length; i++) pixels[i] = (byte) c[1 + i % bpp];
            long image = GLESImages.fromPixels(c[0], 3, 2, pixels, false);
            renderer.drawImage(image, x, 80, 3, 2);
            int[] got = screen.pixels(x, 80, 3, 2);
            for (int p : got)
                assertEquals(TestScreen.argb(c[1 + bpp]), TestScreen.argb(p), "format " + c[0]);
            GLESImages.giveUp(image);
            x += 10;
        }
    }

    @Test
    void modulatedImagesTakeTheColourAndPlainOnesDoNot() {
        byte[] white = new byte[4 * 4 * 4];
        java.util.Arrays.fill(white, (byte) 0xff);
        long tinted = GLESImages.fromPixels(GLESImages.GL_RGBA, 4, 4, white, true);
        long plain = GLESImages.fromPixels(GLESImages.GL_RGBA, 4, 4, white, false);
        renderer.setColor(0xff00ff00);
        renderer.drawImage(tinted, 10, 10, 4, 4);
        renderer.drawImage(plain, 20, 10, 4, 4);
        renderer.tileRect(tinted, 30, 10, 4, 4, 4, 4);
        assertEquals(TestScreen.argb(0xff00ff00), TestScreen.argb(screen.pixel(11, 11)));
        assertEquals(TestScreen.argb(0xffffffff), TestScreen.argb(screen.pixel(21, 11)));
        assertEquals(TestScreen.argb(0xffffffff), TestScreen.argb(screen.pixel(31, 11)));
        GLESImages.giveUp(tinted);
        GLESImages.giveUp(plain);
    }

    @Test
    void imageWithoutPixelsIsSkippedUntilItHasThem() {
        long image = GLESImages.notReady(GLESImages.GL_RGB, 2, 2, false);
        assertEquals(0, renderer.drawImage(image, 60, 10, 2, 2));
        assertEquals(BLACK, screen.pixel(60, 10));
        assertEquals(null, GLESImages.pixels(image));
        byte[] red = {(byte) 255, 0, 0, (byte) 255, 0, 0, (byte) 255, 0, 0, (byte) 255, 0, 0};
        GLESImages.updatePixels(image, red);
        assertTrue(GLESImages.textureDirty(image));
        assertArrayEquals(red, GLESImages.pixels(image));
        renderer.drawImage(image, 60, 10, 2, 2);
        assertEquals(TestScreen.argb(0xffff0000), TestScreen.argb(screen.pixel(61, 11)));
        GLESImages.giveUp(image);
    }

    @Test
    void imageGivenUpWhileQueuedIsStillDrawnByTheReplay() {
        byte[] blue = new byte[4 * 4 * 3];
        for (int i = 2; i < blue.length; i += 3) blue[i] = (byte) 255;
        long image = GLESImages.fromPixels(GLESImages.GL_RGB, 4, 4, blue, false);
        renderer.drawImage(image, 150, 100, 4, 4);
        GLESImages.giveUp(image);  // scheduled: the queue draws it again after the swap
        assertThrows(IllegalArgumentException.class, () -> GLESImages.giveUp(image));
        screen.target.flush();
        assertEquals(TestScreen.argb(0xff0000ff), TestScreen.argb(screen.pixel(151, 101)));
    }

    @Test
    void badHandlesNeverReachGL() {
        byte[] px = new byte[16];
        long image = GLESImages.fromPixels(GLESImages.GL_RGBA, 2, 2, px, false);
        InternalError e = assertThrows(InternalError.class,
                () -> GLESRenderer.nativeDrawImage(0, image, 0, 0, 0, 0, 2, 2));
        assertEquals("directRenderTarget has not been initialised", e.getMessage());
        assertThrows(InternalError.class,
                () -> GLESRenderer.nativeTileRect(0, image, 0, 0, 2, 2, 2, 2));
        // An image handle of 0 is reported on stderr, not raised.
        assertEquals(0, renderer.drawImage(0, 0, 0, 2, 2));
        renderer.tileRect(0, 0, 0, 2, 2, 2, 2);
        // A tile of no width or height draws nothing.
        renderer.tileRect(image, 0, 0, 0, 2, 2, 2);
        renderer.tileRect(image, 0, 0, 2, 0, 2, 2);
        GLESImages.giveUp(image);
    }
}
