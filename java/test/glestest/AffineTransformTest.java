package glestest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.params.provider.Arguments.arguments;

import com.kovel.GLESAffiner;
import java.awt.geom.AffineTransform;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The toolkit's affine transforms on a real VM: transformed drawing, the replay, bad input. */
class AffineTransformTest {
    private static final int BLACK = 0xff000000;
    private static final int GREEN = 0xff00ff00;

    private static TestScreen screen;

    @BeforeAll
    static void openScreen() {
        screen = TestScreen.open(160, 120);
    }

    // A frame starts with the plain projection and a black screen: the replay begins with the
    // matrix the last job left.
    @BeforeEach
    void startFrame() {
        GLESAffiner.reset(screen.handle());
        screen.renderer.setColor(BLACK);
        screen.renderer.fillRect(0, 0, screen.width, screen.height);
    }

    @AfterEach
    void endFrame() {
        GLESAffiner.reset(screen.handle());
        screen.target.flush();
    }

    /** A 10 x 10 green square at toolkit (5, 5), drawn through the transform. */
    private static void drawSquare(AffineTransform t) {
        GLESAffiner.multiply(screen.handle(), t);
        screen.renderer.setColor(GREEN);
        screen.renderer.fillRect(5, 5, 10, 10);
    }

    private static void assertPixel(int expected, int x, int y, String when) {
        int got = screen.pixel(x, y);
        assertEquals(expected, got, when + ": toolkit " + x + "," + y + " is " + TestScreen.argb(got));
    }

    static Stream<Arguments> transforms() {
        AffineTransform rotated = new AffineTransform();
        rotated.translate(100, 20);
        rotated.rotate(Math.PI / 2);
        rotated.scale(2, 2);
        return Stream.of(
                // The square's centre (10, 10) goes to the first point; the second stays black.
                arguments("translate(10, 20)", AffineTransform.getTranslateInstance(10, 20),
                          new int[] {20, 30}, new int[] {10, 10}),
                arguments("scale(2)", AffineTransform.getScaleInstance(2, 2),
                          new int[] {20, 20}, new int[] {35, 35}),
                // (x, y) to (100 - 2y, 20 + 2x): the centre lands on (80, 40).
                arguments("translate, quarter turn, scale", rotated,
                          new int[] {80, 40}, new int[] {10, 10}));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("transforms")
    void drawingFollowsTheTransformAtPostingAndAfterTheReplay(String name, AffineTransform t,
                                                              int[] covered, int[] uncovered) {
        drawSquare(t);
        assertPixel(GREEN, covered[0], covered[1], "posted");
        assertPixel(BLACK, uncovered[0], uncovered[1], "posted");
        int[] posted = screen.pixels(2, 2, screen.width - 4, screen.height - 4);

        screen.target.flush();
        assertPixel(GREEN, covered[0], covered[1], "replayed");
        assertArrayEquals(posted, screen.pixels(2, 2, screen.width - 4, screen.height - 4),
                          "the replayed frame differs from the posted one");
    }

    @Test
    void transformsComposeAndTheResetEndsThem() {
        GLESAffiner.multiply(screen.handle(), AffineTransform.getTranslateInstance(20, 0));
        drawSquare(AffineTransform.getTranslateInstance(20, 0));
        assertPixel(GREEN, 50, 10, "composed");
        GLESAffiner.reset(screen.handle());
        screen.renderer.setColor(0xffff0000);
        screen.renderer.fillRect(5, 5, 10, 10);
        assertPixel(0xffff0000, 10, 10, "after the reset");
    }

    static Stream<Arguments> badCalls() {
        long h = screen.handle();
        return Stream.of(
                arguments("reset of handle 0", InternalError.class,
                          "directRenderTarget has not been initialized",
                          (Executable) () -> GLESAffiner.nativeLoadIdentityMatrix(0L)),
                arguments("multiply on handle 0", InternalError.class,
                          "directRenderTarget has not been initialised",
                          (Executable) () -> GLESAffiner.nativeMultMatrix(0L, new float[6])),
                arguments("null matrix", NullPointerException.class, "matrix",
                          (Executable) () -> GLESAffiner.nativeMultMatrix(h, null)),
                arguments("five floats", ArrayIndexOutOfBoundsException.class,
                          "matrix of length 5: an affine transform needs 6 floats",
                          (Executable) () -> GLESAffiner.nativeMultMatrix(
                                  h, new float[] {1, 0, 0, 1, 40})));
    }

    // A clear exception, and nothing posted: the next square is drawn where it belongs.
    @ParameterizedTest(name = "{0}")
    @MethodSource("badCalls")
    void badInputRaisesAndPostsNothing(String name, Class<? extends Throwable> type,
                                       String message, Executable call) {
        Throwable e = assertThrows(type, call);
        assertEquals(message, e.getMessage());
        drawSquare(new AffineTransform());
        assertPixel(GREEN, 10, 10, "after the refused call");
        assertPixel(BLACK, 50, 10, "after the refused call");
    }
}
