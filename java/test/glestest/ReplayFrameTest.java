package glestest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.GLESRenderer;
import java.awt.GLESToolkit;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * The frame of the C++ replay pixel test (tests/data/replay_frame.txt), drawn through the toolkit's
 * renderer on the real VM: at posting, after the flush's replay, and clipped by the stencil buffer
 * instead of the scissor box, it must hold the pixels of the C++ test's reference image for the
 * driver (tests/data/replay_frame.&lt;driver&gt;.png).
 */
class ReplayFrameTest {
    private static final int W = 800;
    private static final int H = 480;
    private static Path data;
    private static List<String[]> frame;
    private static int[] reference;

    /** The source tree, from the CMake cache of the build that made the library. */
    private static Path sourceDir() throws IOException {
        Path library = Paths.get(System.getProperty(GLESToolkit.LIBRARY_PROPERTY));
        Path cache = library.getParent().getParent().resolve("CMakeCache.txt");
        for (String line : Files.readAllLines(cache))
            if (line.startsWith("CMAKE_HOME_DIRECTORY:INTERNAL="))
                return Paths.get(line.substring(line.indexOf('=') + 1));
        throw new IOException("no source directory in " + cache);
    }

    @BeforeAll
    static void loadFrameAndReference() throws IOException {
        data = sourceDir().resolve("tests/data");
        frame = new ArrayList<>();
        for (String line : Files.readAllLines(data.resolve("replay_frame.txt")))
            if (!line.isEmpty() && !line.startsWith("#")) frame.add(line.trim().split("\\s+"));
        // Mesa's two drivers blend the frame's translucent fill one step apart.
        String driver = "softpipe".equals(System.getenv("GALLIUM_DRIVER")) ? "softpipe" : "llvmpipe";
        Path png = data.resolve("replay_frame." + driver + ".png");
        BufferedImage image = ImageIO.read(png.toFile());
        assertNotNull(image, "cannot read " + png);
        assertEquals(W, image.getWidth());
        assertEquals(H, image.getHeight());
        reference = image.getRGB(0, 0, W, H, null, 0, W);
    }

    private static float[] floats(String[] call, int from) {
        float[] values = new float[call.length - from];
        for (int i = from; i < call.length; i++) values[i - from] = Float.parseFloat(call[i]);
        return values;
    }

    private static int i(String[] call, int k) {
        return (int) Float.parseFloat(call[k + 1]);
    }

    /** Draws the frame; every array is new and stays untouched until the flush, as required. */
    private static void draw(GLESRenderer r) {
        for (String[] c : frame) {
            switch (c[0]) {
                case "color":
                    float[] rgba = floats(c, 1);
                    r.setColor(rgba[0], rgba[1], rgba[2], rgba[3]);
                    break;
                case "clip": r.setClip(i(c, 0), i(c, 1), i(c, 2), i(c, 3)); break;
                case "fillRect": r.fillRect(i(c, 0), i(c, 1), i(c, 2), i(c, 3)); break;
                case "drawRect": r.drawRect(i(c, 0), i(c, 1), i(c, 2), i(c, 3)); break;
                case "line": r.drawLine(i(c, 0), i(c, 1), i(c, 2), i(c, 3)); break;
                case "shape": {
                    float[] points = floats(c, 2);
                    r.drawArray(points, points.length, i(c, 0));
                    break;
                }
                case "arc": {
                    float[] points = floats(c, 1);
                    r.fillArc(points, points.length);
                    break;
                }
                case "roundRect": {
                    float[] points = floats(c, 1);
                    r.fillRoundRect(points, points.length);
                    break;
                }
                default: throw new IllegalArgumentException("unknown call in the frame: " + c[0]);
            }
        }
    }

    /** Null when equal, else how many pixels differ and the first (x, y from the top left). */
    private static String difference(int[] actual) {
        int count = 0, first = -1;
        for (int k = 0; k < actual.length; k++)
            if (actual[k] != reference[k]) {
                if (first < 0) first = k;
                count++;
            }
        if (count == 0) return null;
        return count + " pixels differ, the first at (" + first % W + ", " + first / W + "): "
                + TestScreen.argb(actual[first]) + ", expected " + TestScreen.argb(reference[first]);
    }

    private static void drawAndCompare(TestScreen screen) {
        draw(screen.renderer);
        assertNull(difference(screen.pixels()), "as posted");
        screen.target.flush();
        assertNull(difference(screen.pixels()), "after the replay");
        // The frame covers the whole target: nothing of the black it was created with is left.
        assertTrue(Arrays.stream(screen.pixels()).noneMatch(p -> p == 0xff000000));
    }

    @Test
    void theFrameMatchesTheCppTestsPixelsAtPostingAndAfterTheReplay() {
        drawAndCompare(TestScreen.open(W, H));
    }

    @Test
    void clippingWithTheStencilBufferCutsTheSamePixels() {
        GLESToolkit.setClipWithStencil(true);
        try {
            drawAndCompare(TestScreen.open(W, H));
        } finally {
            GLESToolkit.setClipWithStencil(false);
        }
    }
}
