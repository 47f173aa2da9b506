package glestest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovel.awt.GLESFallbackCache;
import com.kovel.awt.GLESGraphicsSurface;
import com.kovel.GLESImageProducer;
import com.kovel.host.GLESImages;
import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.geom.Line2D;
import java.awt.geom.Path2D;
import java.awt.image.BufferedImage;
import java.util.Arrays;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.function.Consumer;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * Fallback drawings that repeat (a wide stroke, as Swing's progress bar draws its bar each frame)
 * are uploaded once and drawn again from the kept image; a change in any state that decides their
 * pixels gives the new pixels; the kept images stay within their bound. Pixels are compared with
 * Java2D drawing the same calls into a BufferedImage; uploads are counted at the producer.
 */
class FallbackCacheTest {
    private static final int W = 256;
    private static final int H = 128;

    private static TestScreen screen;
    private static GLESGraphicsSurface surface;
    private static final Counting producer = new Counting(GLESImages.producer());

    /** The host's producer, counting the images made and given up, and their bytes. */
    private static final class Counting implements GLESImageProducer {
        final GLESImageProducer to;
        final Map<Long, Integer> live = new HashMap<>();
        int made;

        Counting(GLESImageProducer to) {
            this.to = to;
        }

        @Override
        public long createImage(int format, int width, int height, byte[] pixels, boolean modulate) {
            long h = to.createImage(format, width, height, pixels, modulate);
            made++;
            live.put(h, width * height * 4);
            return h;
        }

        @Override
        public void giveUp(long image) {
            live.remove(image);
            to.giveUp(image);
        }

        @Override
        public int[] readPixels(int x, int y, int width, int height) {
            return to.readPixels(x, y, width, height);
        }

        long liveBytes() {
            long n = 0;
            for (int b : live.values()) n += b;
            return n;
        }
    }

    @BeforeAll
    static void open() {
        screen = TestScreen.open(W, H);
        surface = new GLESGraphicsSurface(screen.handle(), W, H, producer);
    }

    @AfterAll
    static void close() {
        Java2DComparison.release(surface);
    }

    @BeforeEach
    void fresh() {
        surface.releaseImages();
        surface.flush();
    }

    /** A frame: white, then the drawing through the layer; the uploads it made. */
    private static int frame(Consumer<Graphics2D> draw) {
        int before = producer.made;
        Graphics2D g = surface.createGraphics();
        g.setColor(Color.WHITE);
        g.fillRect(0, 0, W, H);
        draw.accept(g);
        g.dispose();
        surface.flush();
        return producer.made - before;
    }

    private static void assertJava2D(String what, Consumer<Graphics2D> draw) {
        assertJava2D(what, draw, 0);
    }

    /**
     * The screen against Java2D, to within tolerance per channel (antialiased edges drawn into
     * the fallback's transparent image and then blended come out a little apart).
     */
    private static void assertJava2D(String what, Consumer<Graphics2D> draw, int tolerance) {
        BufferedImage expected = Java2DComparison.java2D(W, H, Color.WHITE, draw);
        int[] actual = screen.pixels();
        int differ = 0, painted = 0;
        for (int i = 0; i < actual.length; i++) {
            int e = expected.getRGB(i % W, i / W) & 0xffffff;
            if (Java2DComparison.channelDifference(e, actual[i]) > tolerance) differ++;
            if (e != 0xffffff) painted++;
        }
        assertTrue(painted > 0, what + ": Java2D painted nothing");
        assertEquals(0, differ, what + ": pixels differ from Java2D");
    }

    /** The progress bar's call: a wide butt-capped line, in blue. */
    private static void bar(Graphics2D g) {
        g.setColor(new Color(40, 80, 200));
        g.setStroke(new BasicStroke(9f, BasicStroke.CAP_BUTT, BasicStroke.JOIN_BEVEL));
        g.drawLine(10, 20, 70, 20);
    }

    @Test
    void repeatedFallbackIsUploadedOnceAndStaysJava2D() {
        Consumer<Graphics2D> draw = FallbackCacheTest::bar;
        assertEquals(1, frame(draw), "the first frame uploads the fallback image");
        assertJava2D("first frame", draw);
        for (int f = 2; f <= 4; f++) {
            assertEquals(0, frame(draw), "frame " + f + " uploads again");
            assertJava2D("frame " + f, draw);
        }
        // The same geometry in a shape the caller changes afterwards: the key holds a copy.
        Path2D.Float path = new Path2D.Float();
        path.moveTo(10, 40);
        path.lineTo(70, 40);
        Consumer<Graphics2D> shape = g -> {
            g.setColor(Color.RED);
            g.setStroke(new BasicStroke(5f));
            g.draw(path);
        };
        assertEquals(1, frame(shape));
        path.lineTo(80, 60);
        assertEquals(1, frame(shape), "a changed path is a new drawing");
        assertJava2D("changed path", shape);
    }

    /** Each case changes one piece of state after the bar; the new pixels must come out. */
    static Map<String, Consumer<Graphics2D>> changes() {
        Map<String, Consumer<Graphics2D>> m = new LinkedHashMap<>();
        m.put("colour", g -> g.setColor(new Color(200, 40, 40)));
        m.put("translucent colour", g -> g.setColor(new Color(40, 80, 200, 120)));
        m.put("stroke width", g -> g.setStroke(new BasicStroke(5f, BasicStroke.CAP_BUTT, BasicStroke.JOIN_BEVEL)));
        m.put("stroke cap", g -> g.setStroke(new BasicStroke(9f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_BEVEL)));
        // Cases that leave the image's bounds as they were: only the key's state tells them apart.
        m.put("dashes", g -> g.setStroke(new BasicStroke(9f, BasicStroke.CAP_BUTT, BasicStroke.JOIN_BEVEL, 10f,
                                                         new float[] {6f, 3f}, 0f)));
        m.put("sub-pixel translation", g -> g.translate(0.3, 0));
        m.put("same colour, other alpha", g -> g.setColor(new Color(40, 80, 200, 200)));
        m.put("rotation", g -> g.rotate(0.2, 40, 20));
        m.put("scale", g -> g.scale(1.25, 1.5));
        m.put("clip", g -> g.clipRect(0, 0, 40, H));
        return m;
    }

    @Test
    void changedStateGivesItsOwnPixels() {
        for (Map.Entry<String, Consumer<Graphics2D>> c : changes().entrySet()) {
            surface.releaseImages();
            Consumer<Graphics2D> base = g -> {
                g.setColor(new Color(40, 80, 200));
                g.setStroke(new BasicStroke(9f, BasicStroke.CAP_BUTT, BasicStroke.JOIN_BEVEL));
                g.draw(new Line2D.Float(10.3f, 20.4f, 69.6f, 20.4f));
            };
            Consumer<Graphics2D> changed = g -> {
                g.setColor(new Color(40, 80, 200));
                g.setStroke(new BasicStroke(9f, BasicStroke.CAP_BUTT, BasicStroke.JOIN_BEVEL));
                c.getValue().accept(g);
                g.draw(new Line2D.Float(10.3f, 20.4f, 69.6f, 20.4f));
            };
            assertTrue(!Arrays.equals(Java2DComparison.java2D(W, H, Color.WHITE, base).getRGB(0, 0, W, H, null, 0, W),
                                      Java2DComparison.java2D(W, H, Color.WHITE, changed).getRGB(0, 0, W, H, null, 0, W)),
                       c.getKey() + ": Java2D draws the same pixels either way");
            frame(base);
            frame(base);
            assertJava2D(c.getKey() + ": the bar", base);
            int[] before = screen.pixels();
            frame(changed);
            assertJava2D(c.getKey() + ": changed", changed);
            int moved = 0;
            int[] after = screen.pixels();
            for (int i = 0; i < after.length; i++) if (after[i] != before[i]) moved++;
            assertTrue(moved > 0, c.getKey() + ": only " + moved + " pixels changed");
            frame(base);
            assertJava2D(c.getKey() + ": the bar again", base);
        }
    }

    @Test
    void keptImagesStayWithinTheirBound() {
        // Bars as tall as the screen, of many lengths, each an image of its own (up to 128 KiB),
        // three times more than the bound holds.
        long drawn = 0;
        int bars = 0;
        for (int len = 100; drawn < 3L * GLESFallbackCache.CACHE_BYTES; len = len < 250 ? len + 1 : 100, bars++) {
            Graphics2D g = surface.createGraphics();
            g.setColor(Color.BLUE);
            g.setStroke(new BasicStroke(300f + drawn / (1L << 20), BasicStroke.CAP_BUTT, BasicStroke.JOIN_MITER));
            g.draw(new Line2D.Float(2, H / 2f, 2 + len, H / 2f));
            g.dispose();
            drawn += 4L * (len + 4) * H;
            assertTrue(producer.liveBytes() <= GLESFallbackCache.CACHE_BYTES,
                       "after " + bars + " bars the kept images hold " + producer.liveBytes() + " bytes");
            if (bars % 16 == 15) surface.flush();
        }
        surface.flush();
        assertTrue(producer.liveBytes() > GLESFallbackCache.CACHE_BYTES / 2,
                   "the cache kept only " + producer.liveBytes() + " bytes");
        surface.releaseImages();
        surface.flush();
        assertEquals(0, producer.liveBytes(), "images left after releaseImages");
    }
}
