package com.kovel.host;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.params.provider.Arguments.arguments;

import glestest.TestScreen;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.util.stream.Stream;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The image producer from Java: every bad argument is an exception, never a crash. */
class GLESImagesTest {
    @BeforeAll
    static void openScreen() {
        // Giving images up deletes their textures: a context is current from here on.
        TestScreen.open(16, 16);
    }

    static Stream<Arguments> badPixelImages() {
        return Stream.of(
                arguments("format 0x1905", 0x1905, 2, 2, new byte[16]),
                arguments("width 0", GLESImages.GL_RGBA, 0, 2, new byte[16]),
                arguments("negative height", GLESImages.GL_RGBA, 2, -2, new byte[16]),
                arguments("2^34 bytes", GLESImages.GL_RGBA, 65536, 65536, new byte[16]),
                arguments("2^31 + bytes", GLESImages.GL_ALPHA, 46341, 46341, new byte[16]),
                arguments("short array", GLESImages.GL_RGB, 3, 3, new byte[26]));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badPixelImages")
    void badPixelImagesAreRefused(String name, int format, int w, int h, byte[] pixels) {
        assertThrows(IllegalArgumentException.class,
                     () -> GLESImages.fromPixels(format, w, h, pixels, false));
    }

    @Test
    void nullsAndDeadHandlesAreRefused() {
        assertThrows(NullPointerException.class,
                     () -> GLESImages.fromPixels(GLESImages.GL_RGBA, 1, 1, null, false));
        assertThrows(NullPointerException.class, () -> GLESImages.fromPng(null));
        assertThrows(IllegalArgumentException.class, () -> GLESImages.giveUp(0));
        assertThrows(IllegalArgumentException.class, () -> GLESImages.width(0));
        assertThrows(IllegalArgumentException.class, () -> GLESImages.pixels(0));
        long image = GLESImages.fromPixels(GLESImages.GL_RGBA, 1, 1, new byte[4], false);
        assertThrows(NullPointerException.class, () -> GLESImages.updatePixels(image, null));
        assertThrows(IllegalArgumentException.class,
                     () -> GLESImages.updatePixels(image, new byte[3]));
        assertThrows(NullPointerException.class, () -> GLESImages.writePng(image, null));
        GLESImages.giveUp(image);
    }

    @Test
    void filesThatAreNoPngAreAnIOException() throws IOException {
        File text = File.createTempFile("not", ".png");
        Files.writeString(text.toPath(), "no PNG here");
        try {
            IOException e = assertThrows(IOException.class, () -> GLESImages.fromPng(text.getPath()));
            assertTrue(!e.getMessage().isEmpty());
            assertThrows(IOException.class,
                         () -> GLESImages.fromPng(text.getPath() + ".missing"));
            assertThrows(IllegalArgumentException.class,
                         () -> GLESImages.fromPng(text.getPath(), 0x1234, false));
        } finally {
            text.delete();
        }
    }

    // What the producer writes, Java's own decoder reads back as the same pixels.
    @Test
    void writtenPngIsReadByImageIO() throws IOException {
        byte[] rgb = new byte[5 * 3 * 3];
        for (int i = 0; i < rgb.length; i++) rgb[i] = (byte) (17 * i);
        long image = GLESImages.fromPixels(GLESImages.GL_RGB, 5, 3, rgb, false);
        File f = File.createTempFile("written", ".png");
        try {
            GLESImages.writePng(image, f.getPath());
            BufferedImage read = ImageIO.read(f);
            assertEquals(5, read.getWidth());
            assertEquals(3, read.getHeight());
            for (int y = 0; y < 3; y++)
                for (int x = 0; x < 5; x++) {
                    int o = (y * 5 + x) * 3;
                    int want = 0xff000000 | (rgb[o] & 0xff) << 16 | (rgb[o + 1] & 0xff) << 8
                            | (rgb[o + 2] & 0xff);
                    assertEquals(want, read.getRGB(x, y), x + "," + y);
                }
            long again = GLESImages.fromPng(f.getPath());
            assertEquals(GLESImages.GL_RGB, GLESImages.format(again));
            assertArrayEquals(rgb, GLESImages.pixels(again));
            GLESImages.giveUp(again);
        } finally {
            f.delete();
        }
        GLESImages.giveUp(image);
    }
}
