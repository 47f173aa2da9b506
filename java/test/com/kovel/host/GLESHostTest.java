package com.kovel.host;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.params.provider.Arguments.arguments;

import glestest.TestScreen;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The host's read-back: toolkit orientation, and bad arguments refused without touching GL. */
class GLESHostTest {
    private static final int W = 40;
    private static final int H = 30;
    private static TestScreen screen;

    @BeforeAll
    static void openScreen() {
        screen = TestScreen.open(W, H);
    }

    @Test
    void readsTheTopRowFirstInToolkitCoordinates() {
        screen.renderer.setClip(0, 0, W, H);
        screen.renderer.setColor(0xffff0000);
        screen.renderer.fillRect(0, 0, W, 10);  // the top band, in toolkit coordinates
        screen.renderer.setColor(0xff0000ff);
        screen.renderer.fillRect(0, 20, W, 10); // the bottom band
        // Rows well inside each band, away from the edges where pixel conventions decide.
        int[] column = screen.pixels(W / 2, 0, 1, H);
        assertEquals(TestScreen.argb(0xffff0000), TestScreen.argb(column[5]));
        assertEquals(TestScreen.argb(0xff000000), TestScreen.argb(column[15]));
        assertEquals(TestScreen.argb(0xff0000ff), TestScreen.argb(column[25]));
        // The byte form holds the same pixel as R, G, B, A.
        screen.renderer.makeActive();
        assertArrayEquals(new byte[] {(byte) 0xff, 0, 0, (byte) 0xff},
                          GLESHost.readPixelsRGBA(W / 2, 5, 1, 1));
    }

    static Stream<Arguments> badReads() {
        return Stream.of(
                arguments("null array", 0, 0, 1, 1, null, NullPointerException.class),
                arguments("array too short", 0, 0, 2, 2, new byte[15],
                          IllegalArgumentException.class),
                arguments("negative x", -1, 0, 1, 1, new byte[4], IllegalArgumentException.class),
                arguments("negative y", 0, -1, 1, 1, new byte[4], IllegalArgumentException.class),
                arguments("past the right edge", W - 1, 0, 2, 1, new byte[8],
                          IllegalArgumentException.class),
                arguments("past the bottom edge", 0, H - 1, 1, 2, new byte[8],
                          IllegalArgumentException.class),
                arguments("zero width", 0, 0, 0, 1, new byte[4], IllegalArgumentException.class),
                arguments("x + width wraps", Integer.MAX_VALUE, 0, Integer.MAX_VALUE, 1,
                          new byte[4], IllegalArgumentException.class));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badReads")
    void badReadsAreRefused(String name, int x, int y, int w, int h, byte[] rgba,
                            Class<? extends Throwable> expected) {
        screen.renderer.makeActive();
        assertThrows(expected, () -> GLESHost.nativeReadPixels(x, y, w, h, rgba));
    }
}
