package glestest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.kovel.awt.GLESGraphicsSurface;
import com.kovel.awt.GLESPaintStatistics;
import com.kovel.host.GLESImages;
import com.kovel.host.GLESScreenshots;
import java.awt.AlphaComposite;
import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.GradientPaint;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.Polygon;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.font.GlyphVector;
import java.awt.geom.AffineTransform;
import java.awt.geom.Ellipse2D;
import java.awt.geom.GeneralPath;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;

/**
 * The toolkit's Graphics against Java2D: every case paints the same calls through the layer on
 * the screen and through Java2D into a BufferedImage, plain, clipped, translated, rotated by a
 * quarter turn and inside create/dispose, and the pixels must be equal (translucent colours:
 * within 1 per channel, GL and Java2D round blends differently). The screen is read after the
 * flush: where the buffer is not kept at the swap, what is compared is the queue's replay into
 * the other buffer.
 */
class GraphicsLayerTest {
    private static final int W = 96;
    private static final int H = 72;
    private static final int BACKGROUND = 0xff203040;

    private static TestScreen screen;
    private static GLESGraphicsSurface surface;
    private static BufferedImage opaqueImage;
    private static BufferedImage translucentImage;

    @BeforeAll
    static void open() {
        screen = TestScreen.openEmptyingTextures(W, H);
        surface = Java2DComparison.surfaceOn(screen);
        screen.renderer.makeActive();
        System.err.println("GraphicsLayerTest on " + GLESScreenshots.driverName());
        opaqueImage = TestScreen.pattern(13, 9, BufferedImage.TYPE_INT_RGB);
        translucentImage = TestScreen.pattern(11, 7, BufferedImage.TYPE_INT_ARGB);
    }

    @AfterAll
    static void releaseImages() {
        Java2DComparison.release(surface);
    }

    /** One row of the table: calls on a Graphics, and whether they blend translucent colours. */
    private record Case(String name, boolean blends, Consumer<Graphics2D> paint) {}

    private static Case exact(String name, Consumer<Graphics2D> paint) {
        return new Case(name, false, paint);
    }

    private static Case blended(String name, Consumer<Graphics2D> paint) {
        return new Case(name, true, paint);
    }

    private static final Font FONT = new Font(Font.DIALOG, Font.PLAIN, 12);
    private static final Font BOLD = new Font(Font.SANS_SERIF, Font.BOLD, 15);

    private static List<Case> cases() {
        List<Case> c = new ArrayList<>();
        c.add(exact("fillRect: sizes 1, odd, even, 0 and negative", g -> {
            g.setColor(Color.RED);
            g.fillRect(3, 4, 1, 1);
            g.fillRect(6, 4, 7, 5);
            g.setColor(Color.GREEN);
            g.fillRect(20, 10, 30, 20);
            g.fillRect(60, 10, 0, 10);
            g.fillRect(70, 10, -5, 10);
            g.fillRect(-10, -10, 15, 12);
            g.fillRect(W - 5, H - 5, 40, 40);
        }));
        c.add(exact("fillRect: huge coordinates", g -> {
            g.setColor(Color.YELLOW);
            g.fillRect(Integer.MIN_VALUE / 2, 5, Integer.MAX_VALUE, 10);
            g.fillRect(10, 20, Integer.MAX_VALUE, Integer.MAX_VALUE);
            g.fillRect(Integer.MAX_VALUE - 5, 0, 100, 100);
        }));
        c.add(exact("drawRect: sizes 0, 1, odd, at the borders", g -> {
            g.setColor(Color.CYAN);
            g.drawRect(2, 2, 0, 0);
            g.drawRect(5, 2, 1, 1);
            g.drawRect(10, 5, 20, 11);
            g.drawRect(40, 5, 0, 9);
            g.drawRect(45, 5, 9, 0);
            g.drawRect(-3, 30, 20, 10);
            g.drawRect(70, 50, 40, 40);
            g.drawRect(60, 20, -3, 5);
        }));
        c.add(blended("drawRect of width or height 0, translucent and opaque", g -> {
            g.setColor(new Color(255, 0, 0, 128));
            g.drawRect(10, 5, 0, 20);
            g.drawRect(15, 5, 12, 0);
            g.drawRect(30, 5, 0, 0);
            g.drawRect(-2, 30, 6, 0);
            g.drawRect(8, 40, 0, 50);
            g.setColor(Color.GREEN);
            g.drawRect(35, 5, 0, 20);
            g.drawRect(40, 5, 12, 0);
            g.drawRect(40, 10, 0, 0);
        }));
        c.add(exact("clips with edges at .5 and other fractions", g -> {
            Graphics2D a = (Graphics2D) g.create();
            a.clip(new java.awt.geom.Rectangle2D.Double(10.5, 6.5, 30, 20.5));
            a.setColor(Color.RED);
            a.fillRect(0, 0, W, H);
            a.dispose();
            Graphics2D b = (Graphics2D) g.create();
            b.translate(0.5, -0.5);
            b.clipRect(50, 10, 20, 15);
            b.setColor(Color.GREEN);
            b.fillRect(0, 0, W, H);
            b.dispose();
            Graphics2D c2 = (Graphics2D) g.create();
            c2.clip(new java.awt.geom.Rectangle2D.Double(-3.5, 40.25, 30.75, 20.5));
            c2.setColor(Color.BLUE);
            c2.fillRect(0, 0, W, H);
            c2.drawImage(opaqueImage, 5, 45, null);
            c2.dispose();
        }));
        c.add(exact("clearRect with the background", g -> {
            g.setBackground(Color.MAGENTA);
            g.clearRect(5, 5, 30, 20);
            g.setBackground(new Color(0x123456));
            g.clearRect(40, 30, 50, 50);
        }));
        c.add(exact("drawLine: horizontal, vertical, every octant, a point", g -> {
            g.setColor(Color.WHITE);
            g.drawLine(2, 2, 40, 2);
            g.drawLine(40, 4, 2, 4);
            g.drawLine(2, 6, 2, 40);
            g.drawLine(4, 40, 4, 6);
            g.drawLine(7, 7, 7, 7);
            int cx = 60, cy = 36;
            int[][] ends = {{30, 5}, {30, 13}, {19, 30}, {7, 30}, {-30, 5}, {-30, -13}, {-19, -30},
                            {-7, -30}, {30, -5}, {13, 30}, {-13, 30}, {5, -30}, {20, 20}, {-20, 20}};
            for (int[] e : ends) g.drawLine(cx, cy, cx + e[0], cy + e[1]);
            g.drawLine(-50, -40, 120, 90);
        }));
        c.add(exact("drawPolyline and drawPolygon, self-intersecting", g -> {
            g.setColor(Color.ORANGE);
            g.drawPolyline(new int[] {3, 20, 8, 40, 45}, new int[] {3, 30, 40, 10, 60}, 5);
            g.setColor(Color.PINK);
            g.drawPolygon(new int[] {70, 80, 55, 85, 60}, new int[] {5, 40, 18, 18, 40}, 5);
            g.drawPolygon(new Polygon(new int[] {50, 90, 90, 50}, new int[] {50, 50, 60, 60}, 4));
            g.drawPolyline(new int[] {5}, new int[] {65}, 1);
        }));
        c.add(exact("fillPolygon: concave and self-intersecting by the even-odd rule", g -> {
            g.setColor(Color.GREEN);
            g.fillPolygon(new int[] {30, 40, 15, 45, 20}, new int[] {5, 40, 18, 18, 40}, 5);
            g.setColor(Color.BLUE);
            g.fillPolygon(new int[] {50, 90, 90, 70, 50}, new int[] {10, 10, 60, 30, 60}, 5);
            g.fillPolygon(new Polygon(new int[] {5, 25, 5}, new int[] {45, 50, 70}, 3));
            g.fillPolygon(new int[] {1, 2}, new int[] {1, 2}, 2);
        }));
        c.add(exact("ovals, filled and outlined", g -> {
            g.setColor(Color.RED);
            g.fillOval(2, 2, 20, 14);
            g.fillOval(25, 2, 1, 1);
            g.fillOval(28, 2, 5, 5);
            g.drawOval(40, 2, 21, 15);
            g.drawOval(65, 2, 0, 0);
            g.drawOval(70, 5, 3, 3);
            g.fillOval(-10, 30, 40, 40);
            g.drawOval(50, 30, 60, 30);
        }));
        c.add(exact("arcs, filled and outlined", g -> {
            g.setColor(Color.YELLOW);
            g.fillArc(2, 2, 30, 30, 30, 120);
            g.fillArc(35, 2, 30, 24, -45, 270);
            g.drawArc(2, 35, 30, 30, 200, 100);
            g.drawArc(40, 35, 25, 31, 0, 360);
            g.fillArc(70, 35, 20, 20, 90, -60);
        }));
        c.add(exact("rounded rectangles, filled and outlined", g -> {
            g.setColor(Color.CYAN);
            g.fillRoundRect(2, 2, 30, 20, 8, 8);
            g.drawRoundRect(35, 2, 30, 20, 10, 6);
            g.fillRoundRect(2, 30, 40, 30, 40, 30);
            g.drawRoundRect(50, 30, 40, 30, 0, 0);
            g.fillRoundRect(70, 2, 20, 20, 3, 17);
        }));
        c.add(exact("shapes: a curved path filled and drawn", g -> {
            GeneralPath p = new GeneralPath();
            p.moveTo(5, 60);
            p.curveTo(20, -10, 60, 100, 90, 10);
            p.quadTo(60, 60, 5, 60);
            g.setColor(Color.GREEN);
            g.fill(p);
            g.setColor(Color.WHITE);
            g.draw(p);
            g.draw(new Ellipse2D.Double(10.5, 10.25, 20.5, 15.75));
        }));
        c.add(blended("drawImage at its size, opaque and translucent, with a background colour", g -> {
            assertTrue(g.drawImage(opaqueImage, 3, 4, null));
            assertTrue(g.drawImage(translucentImage, 30, 4, null));
            assertTrue(g.drawImage(translucentImage, 50, 4, Color.ORANGE, null));
            assertTrue(g.drawImage(opaqueImage, -5, 66, null));
            assertTrue(g.drawImage(null, 5, 5, null));
        }));
        c.add(exact("drawImage scaled, a source rectangle, flipped", g -> {
            g.drawImage(opaqueImage, 2, 2, 40, 27, null);
            g.drawImage(opaqueImage, 45, 2, 7, 5, Color.RED, null);
            g.drawImage(opaqueImage, 55, 2, 90, 30, 2, 1, 9, 8, null);
            g.drawImage(opaqueImage, 40, 60, 3, 35, 0, 0, 13, 9, null);
            g.drawImage(translucentImage, 60, 35, 95, 70, 0, 0, 11, 7, Color.BLUE, null);
            g.drawImage(opaqueImage, 10, 40, 0, 10, null);
            g.drawImage(opaqueImage, 10, 40, -20, 20, null);
        }));
        c.add(blended("drawImage of a source rectangle the size of the destination, offset", g -> {
            g.drawImage(opaqueImage, 3, 3, 10, 8, 2, 1, 9, 6, null);
            g.drawImage(opaqueImage, 20, 3, 33, 12, 3, 2, 16, 11, null);
            g.drawImage(translucentImage, 40, 3, 51, 10, 1, 0, 12, 7, null);
            g.drawImage(opaqueImage, 60, 12, 47, 3, 0, 0, 13, 9, null);
            g.drawImage(opaqueImage, 3, 30, 16, 39, -2, -1, 11, 8, Color.RED, null);
        }));
        c.add(blended("AlphaComposite.Src with translucent images and colours", g -> {
            g.setColor(Color.YELLOW);
            g.fillRect(0, 0, 60, 40);
            g.setComposite(AlphaComposite.Src);
            assertTrue(g.drawImage(translucentImage, 5, 5, null));
            g.drawImage(translucentImage, 20, 5, 42, 19, null);
            g.drawImage(translucentImage, 45, 5, Color.BLUE, null);
            g.drawImage(opaqueImage, 5, 25, null);
            g.setComposite(AlphaComposite.Src.derive(0.5f));
            g.drawImage(opaqueImage, 25, 25, null);
        }));
        c.add(exact("text: drawString, drawChars, drawGlyphVector, fonts and colours", g -> {
            g.setFont(FONT);
            g.setColor(Color.WHITE);
            g.drawString("Hello, world", 3, 14);
            g.setColor(Color.YELLOW);
            g.drawChars("xyzzy".toCharArray(), 1, 3, 60, 14);
            g.setFont(BOLD);
            g.setColor(Color.GREEN);
            g.drawString("Swing 42", 5.5f, 35.25f);
            GlyphVector gv = BOLD.createGlyphVector(g.getFontRenderContext(), "gv");
            g.setColor(Color.CYAN);
            g.drawGlyphVector(gv, 60, 40);
            g.setFont(FONT);
            g.drawString("", 4, 4);
            g.drawString("cut at the edge", 40, 70);
            assertEquals(g.getFontMetrics().stringWidth("Hello"), g.getFontMetrics(FONT).stringWidth("Hello"));
        }));
        c.add(blended("translucent colours: fills, outlines, lines, shapes, text", g -> {
            g.setColor(new Color(255, 0, 0, 128));
            g.fillRect(5, 5, 40, 30);
            g.fillRect(25, 20, 40, 30);
            g.setColor(new Color(0, 255, 0, 100));
            g.drawRect(10, 10, 50, 40);
            g.drawLine(0, 60, 90, 60);
            g.drawLine(0, 0, 90, 70);
            g.fillOval(50, 5, 40, 30);
            g.setColor(new Color(255, 255, 255, 160));
            g.drawString("alpha", 10, 68);
            g.setComposite(AlphaComposite.SrcOver.derive(0.5f));
            g.setColor(Color.BLUE);
            g.fillRect(60, 40, 30, 30);
        }));
        c.add(blended("fallbacks: paint, stroke, antialiasing, clip shape, XOR, composite, copyArea", g -> {
            g.setPaint(new GradientPaint(0, 0, Color.RED, 40, 20, Color.BLUE));
            g.fillRect(2, 2, 40, 20);
            g.setColor(Color.GREEN);
            g.setStroke(new BasicStroke(3f));
            g.drawLine(50, 5, 90, 25);
            g.setStroke(new BasicStroke(1f, BasicStroke.CAP_BUTT, BasicStroke.JOIN_MITER, 10f, new float[] {3, 2}, 0));
            g.drawRect(45, 30, 40, 10);
            g.setStroke(new BasicStroke());
            g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
            g.fillOval(5, 30, 25, 25);
            g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_OFF);
            Graphics2D round = (Graphics2D) g.create();
            round.setClip(new Ellipse2D.Float(30, 40, 30, 30));
            round.setColor(Color.ORANGE);
            round.fillRect(0, 0, W, H);
            round.drawImage(opaqueImage, 35, 45, null);
            round.dispose();
            g.setXORMode(Color.WHITE);
            g.fillRect(10, 10, 30, 30);
            g.setPaintMode();
            g.setComposite(AlphaComposite.Src);
            g.setColor(new Color(0, 0, 255, 90));
            g.fillRect(60, 50, 20, 15);
            g.setComposite(AlphaComposite.SrcOver.derive(0.5f));
            g.drawImage(opaqueImage, 80, 50, null);
            g.setComposite(AlphaComposite.SrcOver);
            // Java2D copies areas only under translations.
            if (g.getTransform().getType() <= AffineTransform.TYPE_TRANSLATION) g.copyArea(0, 0, 20, 20, 70, 0);
        }));
        c.add(blended("a clip made of rectangles (a titled border's), every kind of call under it", g -> {
            java.awt.geom.Path2D.Float frame = new java.awt.geom.Path2D.Float();
            frame.append(new Rectangle(4, 4, 80, 10), false);
            frame.append(new Rectangle(4, 14, 20, 40), false);
            frame.append(new Rectangle(50, 30, 40, 30), false);
            g.clip(frame);
            g.setColor(Color.ORANGE);
            g.fillRect(0, 0, W, H);
            g.setColor(Color.BLUE);
            g.drawRect(6, 6, 70, 50);
            g.drawLine(0, 0, 90, 70);
            g.fillOval(10, 10, 60, 50);
            g.setColor(new Color(0, 255, 0, 128));
            g.fillRect(2, 2, 90, 60);
            g.drawImage(opaqueImage, 52, 33, null);
            g.setColor(Color.WHITE);
            g.drawString("clipped", 5, 13);
        }));
        c.add(exact("create/dispose: the copy has its own state", g -> {
            g.setColor(Color.RED);
            Graphics2D c1 = (Graphics2D) g.create();
            c1.translate(10, 10);
            c1.clipRect(0, 0, 30, 30);
            c1.setColor(Color.GREEN);
            c1.setFont(BOLD);
            c1.fillRect(-5, -5, 60, 60);
            Graphics c2 = c1.create(5, 5, 10, 10);
            c2.setColor(Color.BLUE);
            c2.fillRect(0, 0, 100, 100);
            c2.dispose();
            c2.fillRect(0, 0, 100, 100);
            c1.drawString("x", 2, 25);
            c1.dispose();
            g.fillRect(50, 50, 20, 10);
            g.drawString("y", 70, 30);
        }));
        return c;
    }

    /** How the calls of a case are wrapped: the variants every case runs under. */
    private record Variant(String name, Consumer<Graphics2D> setUp) {}

    private static final List<Variant> VARIANTS = List.of(
            new Variant("plain", g -> {}),
            new Variant("clipped", g -> g.clipRect(9, 7, 61, 45)),
            new Variant("translated", g -> g.translate(7, -3)),
            new Variant("clipped, translated, clipped", g -> {
                g.setClip(new Rectangle(4, 3, 80, 60));
                g.translate(-3, 4);
                g.clipRect(10, 2, 70, 50);
            }),
            new Variant("a quarter turn", g -> g.rotate(Math.PI / 2, W / 2, H / 2)));

    @TestFactory
    Stream<DynamicTest> primitivesEqualJava2D() {
        List<DynamicTest> tests = new ArrayList<>();
        for (Case k : cases())
            for (Variant v : VARIANTS) {
                tests.add(DynamicTest.dynamicTest(k.name() + " [" + v.name() + "]", () -> compare(k, v, false)));
            }
        for (Case k : cases())
            tests.add(DynamicTest.dynamicTest(k.name() + " [inside create/dispose]", () -> compare(k, VARIANTS.get(1), true)));
        return tests.stream();
    }

    private static void compare(Case k, Variant v, boolean inCreate) throws IOException {
        Consumer<Graphics2D> paint = g -> {
            g.setColor(Color.WHITE);
            run(g, k, v, inCreate);
        };
        BufferedImage expected = Java2DComparison.java2D(W, H, new Color(BACKGROUND), paint);
        Java2DComparison.paintedByLayer(surface, new Color(BACKGROUND), paint);
        int[] actual = screen.pixels();
        check(k.name() + " [" + v.name() + (inCreate ? ", in create" : "") + "]", expected, actual,
              k.blends() ? 1 : 0, v == VARIANTS.get(VARIANTS.size() - 1));
    }

    private static void run(Graphics2D g, Case k, Variant v, boolean inCreate) {
        v.setUp().accept(g);
        if (inCreate) {
            Graphics2D c = (Graphics2D) g.create(2, 3, 80, 60);
            k.paint().accept(c);
            c.dispose();
            // The original is untouched by the copy's state.
            g.fillRect(90, 0, 6, 6);
        } else {
            k.paint().accept(g);
        }
    }

    private static boolean close(int e, int a, int tolerance) {
        return Java2DComparison.channelDifference(e, a) <= tolerance;
    }

    /** The colour lies within one pixel (a row or column away) in the other image. */
    private static boolean nearby(BufferedImage expected, int[] actual, int i, int tolerance) {
        int x = i % W, y = i / W;
        boolean inExpected = false, inActual = false;
        for (int[] d : new int[][] {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
            int nx = x + d[0], ny = y + d[1];
            if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
            if (close(expected.getRGB(nx, ny), actual[i], tolerance)) inExpected = true;
            if (close(expected.getRGB(x, y), actual[ny * W + nx], tolerance)) inActual = true;
        }
        return inExpected && inActual;
    }

    /**
     * Fails on any pixel that differs by more than the tolerance per channel; with ties, a pixel
     * of a sloped edge may lie one pixel over (a rotated path's float coordinates met a pixel
     * centre: Java2D's own loops and its path loops break the tie differently).
     */
    static void check(String what, BufferedImage expected, int[] actual, int tolerance, boolean ties)
            throws IOException {
        int differ = 0, first = -1;
        for (int i = 0; i < actual.length; i++) {
            int e = expected.getRGB(i % W, i / W), a = actual[i];
            boolean same = close(e, a, tolerance) || ties && nearby(expected, actual, i, tolerance);
            if (!same) {
                differ++;
                if (first < 0) first = i;
            }
        }
        if (differ == 0) return;
        Path out = Java2DComparison.writeImages("graphics-layer", what, expected, actual, W, H);
        fail(what + ": " + differ + " pixels differ from Java2D; the first at (" + first % W + ", "
             + first / W + "): " + TestScreen.argb(actual[first]) + ", expected "
             + TestScreen.argb(expected.getRGB(first % W, first / W)) + " (images in " + out + ")");
    }

    // ------------------------------------------------------------------ behaviour beside pixels

    @Test
    void stateAndClipQueriesAnswerAsJava2D() {
        Graphics2D g = surface.createGraphics();
        Graphics2D j = new BufferedImage(W, H, BufferedImage.TYPE_INT_RGB).createGraphics();
        for (Graphics2D x : new Graphics2D[] {g, j}) {
            assertNull(x.getClip());
            assertNull(x.getClipBounds());
            x.translate(10, 5);
            x.clipRect(0, 0, 20, 10);
        }
        assertEquals(j.getClipBounds(), g.getClipBounds());
        assertEquals(j.getClip(), g.getClip());
        for (int[] r : new int[][] {{0, 0, 1, 1}, {-5, -5, 5, 5}, {-5, -5, 6, 6}, {19, 9, 1, 1}, {20, 0, 5, 5},
                                    {5, 5, 0, 5}, {5, 5, -1, 5}})
            assertEquals(j.hitClip(r[0], r[1], r[2], r[3]), g.hitClip(r[0], r[1], r[2], r[3]),
                         "hitClip " + java.util.Arrays.toString(r));
        for (Graphics2D x : new Graphics2D[] {g, j}) {
            x.clip(new Rectangle(5, 5, 100, 100));
            x.scale(2, 2);
        }
        assertEquals(j.getClipBounds(), g.getClipBounds());
        assertEquals(j.getTransform(), g.getTransform());
        assertEquals(j.getFontRenderContext().getTransform(), g.getFontRenderContext().getTransform());
        assertEquals(j.getFontRenderContext().getAntiAliasingHint(), g.getFontRenderContext().getAntiAliasingHint());
        assertEquals(j.getFontRenderContext().getFractionalMetricsHint(), g.getFontRenderContext().getFractionalMetricsHint());
        assertEquals(j.getColor(), g.getColor());
        assertEquals(j.getBackground(), g.getBackground());
        assertEquals(j.getFont(), g.getFont());
        for (Graphics2D x : new Graphics2D[] {g, j}) x.setClip(null);
        assertNull(g.getClip());
        assertThrows(IllegalArgumentException.class, () -> g.setStroke(null));
        assertThrows(IllegalArgumentException.class, () -> g.setComposite(null));
        assertThrows(IllegalArgumentException.class,
                     () -> g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, "on"));
        assertThrows(NullPointerException.class, () -> g.drawString((String) null, 1, 1));
        assertThrows(NullPointerException.class, () -> j.drawString((String) null, 1, 1));
        g.dispose();
        j.dispose();
    }

    private static final RenderingHints.Key[] HINT_KEYS = {
            RenderingHints.KEY_ALPHA_INTERPOLATION, RenderingHints.KEY_ANTIALIASING,
            RenderingHints.KEY_COLOR_RENDERING, RenderingHints.KEY_DITHERING,
            RenderingHints.KEY_FRACTIONALMETRICS, RenderingHints.KEY_INTERPOLATION,
            RenderingHints.KEY_RENDERING, RenderingHints.KEY_RESOLUTION_VARIANT,
            RenderingHints.KEY_STROKE_CONTROL, RenderingHints.KEY_TEXT_ANTIALIASING,
            RenderingHints.KEY_TEXT_LCD_CONTRAST};

    /** A shape as Java2D's answers can be compared: its kind and its bounds. */
    private static String shape(java.awt.Shape s) {
        if (s == null) return "null";
        java.awt.geom.Rectangle2D b = s.getBounds2D();
        String kind = s instanceof Rectangle ? "Rectangle" : s instanceof java.awt.geom.Rectangle2D ? "Rectangle2D" : "path";
        return String.format("%s[%.6f, %.6f, %.6f, %.6f]", kind, b.getX(), b.getY(), b.getWidth(), b.getHeight());
    }

    /** What every getter of the Graphics answers, by name. */
    private static java.util.Map<String, Object> answers(Graphics2D g) {
        java.util.Map<String, Object> m = new java.util.LinkedHashMap<>();
        m.put("getColor", g.getColor());
        m.put("getPaint", g.getPaint());
        java.awt.Composite c = g.getComposite();
        m.put("getComposite", c instanceof AlphaComposite ? c : c.getClass().getName());
        m.put("getBackground", g.getBackground());
        m.put("getStroke", g.getStroke());
        m.put("getFont", g.getFont());
        for (RenderingHints.Key k : HINT_KEYS) m.put("getRenderingHint(" + k + ")", g.getRenderingHint(k));
        m.put("getRenderingHints", g.getRenderingHints());
        m.put("getTransform", g.getTransform());
        m.put("getClip", shape(g.getClip()));
        m.put("getClipBounds", g.getClipBounds());
        java.awt.FontMetrics fm = g.getFontMetrics();
        m.put("getFontMetrics", List.of(fm.getFont(), fm.getAscent(), fm.getDescent(), fm.getLeading(),
                                        fm.stringWidth("Hello, W"), fm.getFontRenderContext()));
        m.put("getFontMetrics(bold)", g.getFontMetrics(BOLD).stringWidth("Hello, W"));
        m.put("getFontRenderContext", g.getFontRenderContext());
        java.awt.GraphicsConfiguration gc = g.getDeviceConfiguration();
        m.put("getDeviceConfiguration", List.of(gc.getDevice().getType(), gc.getDefaultTransform()));
        return m;
    }

    private static void assertSameAnswers(Graphics2D expected, Graphics2D actual, String when) {
        java.util.Map<String, Object> e = answers(expected), a = answers(actual);
        for (String k : e.keySet()) assertEquals(e.get(k), a.get(k), k + " " + when);
        // What Swing does with a hint: saves it and puts it back.
        for (Graphics2D g : new Graphics2D[] {expected, actual})
            for (RenderingHints.Key k : HINT_KEYS) {
                Object v = g.getRenderingHint(k);
                if (v != null) g.setRenderingHint(k, v);
            }
    }

    /** Every setter of a Graphics2D, with values other than the defaults where there are any. */
    private static List<java.util.Map.Entry<String, Consumer<Graphics2D>>> setters() {
        GradientPaint gradient = new GradientPaint(0, 0, Color.RED, 10, 5, Color.BLUE);
        BasicStroke wide = new BasicStroke(3f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_BEVEL, 4f, new float[] {2, 1}, 0.5f);
        List<java.util.Map.Entry<String, Consumer<Graphics2D>>> s = new ArrayList<>();
        s.add(java.util.Map.entry("setColor", g -> g.setColor(Color.RED)));
        s.add(java.util.Map.entry("setColor(null)", g -> g.setColor(null)));
        s.add(java.util.Map.entry("setPaint(gradient)", g -> g.setPaint(gradient)));
        s.add(java.util.Map.entry("setPaint(null)", g -> g.setPaint(null)));
        s.add(java.util.Map.entry("setXORMode", g -> g.setXORMode(Color.GREEN)));
        s.add(java.util.Map.entry("setPaintMode", Graphics2D::setPaintMode));
        s.add(java.util.Map.entry("setComposite", g -> g.setComposite(AlphaComposite.Src.derive(0.5f))));
        s.add(java.util.Map.entry("setBackground", g -> g.setBackground(Color.YELLOW)));
        s.add(java.util.Map.entry("setBackground(null)", g -> g.setBackground(null)));
        s.add(java.util.Map.entry("setStroke", g -> g.setStroke(wide)));
        s.add(java.util.Map.entry("setFont", g -> g.setFont(BOLD)));
        s.add(java.util.Map.entry("setFont(null)", g -> g.setFont(null)));
        Object[][] hints = {
                {RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON},
                {RenderingHints.KEY_RENDERING, RenderingHints.VALUE_RENDER_QUALITY},
                {RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_HRGB},
                {RenderingHints.KEY_TEXT_LCD_CONTRAST, 200},
                {RenderingHints.KEY_FRACTIONALMETRICS, RenderingHints.VALUE_FRACTIONALMETRICS_ON},
                {RenderingHints.KEY_STROKE_CONTROL, RenderingHints.VALUE_STROKE_PURE},
                {RenderingHints.KEY_RESOLUTION_VARIANT, RenderingHints.VALUE_RESOLUTION_VARIANT_BASE},
                {RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR},
                {RenderingHints.KEY_DITHERING, RenderingHints.VALUE_DITHER_ENABLE},
                {RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_DEFAULT},
                {RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_DEFAULT}};
        for (Object[] h : hints)
            s.add(java.util.Map.entry("setRenderingHint(" + h[0] + ", " + h[1] + ")",
                                      g -> g.setRenderingHint((RenderingHints.Key) h[0], h[1])));
        s.add(java.util.Map.entry("setRenderingHints", g -> g.setRenderingHints(java.util.Map.of(
                RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON,
                RenderingHints.KEY_COLOR_RENDERING, RenderingHints.VALUE_COLOR_RENDER_QUALITY))));
        s.add(java.util.Map.entry("addRenderingHints", g -> g.addRenderingHints(java.util.Map.of(
                RenderingHints.KEY_FRACTIONALMETRICS, RenderingHints.VALUE_FRACTIONALMETRICS_ON,
                RenderingHints.KEY_ALPHA_INTERPOLATION, RenderingHints.VALUE_ALPHA_INTERPOLATION_SPEED))));
        s.add(java.util.Map.entry("setRenderingHints(only Java2D's own)", g -> g.setRenderingHints(java.util.Map.of(
                RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON))));
        s.add(java.util.Map.entry("translate", g -> g.translate(3, 4)));
        s.add(java.util.Map.entry("clipRect", g -> g.clipRect(2, 1, 40, 30)));
        s.add(java.util.Map.entry("translate(fraction)", g -> g.translate(0.5, -0.25)));
        s.add(java.util.Map.entry("clip(.5)", g -> g.clip(new java.awt.geom.Rectangle2D.Double(1.5, 2.5, 30, 20.5))));
        s.add(java.util.Map.entry("scale", g -> g.scale(2, 1.5)));
        s.add(java.util.Map.entry("rotate", g -> g.rotate(0.3, 10, 10)));
        s.add(java.util.Map.entry("clip(ellipse)", g -> g.clip(new Ellipse2D.Float(0, 0, 30, 20))));
        s.add(java.util.Map.entry("shear", g -> g.shear(0.25, 0)));
        s.add(java.util.Map.entry("setClip(null)", g -> g.setClip(null)));
        s.add(java.util.Map.entry("setTransform", g -> g.setTransform(AffineTransform.getScaleInstance(1, 2))));
        s.add(java.util.Map.entry("setClip", g -> g.setClip(5, 6, 20, 10)));
        s.add(java.util.Map.entry("transform", g -> g.transform(AffineTransform.getQuadrantRotateInstance(1))));
        return s;
    }

    @Test
    void everyGetterAnswersAsJava2DFreshAfterCreateAndAfterEverySetter() {
        Graphics2D j = new BufferedImage(W, H, BufferedImage.TYPE_INT_RGB).createGraphics();
        Graphics2D g = surface.createGraphics();
        assertSameAnswers(j, g, "fresh");
        Graphics2D jc = (Graphics2D) j.create(), gc = (Graphics2D) g.create();
        assertSameAnswers(jc, gc, "after create() of a fresh Graphics");
        // Each setter on a fresh Graphics and on its copy, then all of them one after another.
        for (java.util.Map.Entry<String, Consumer<Graphics2D>> e : setters()) {
            Graphics2D j1 = new BufferedImage(W, H, BufferedImage.TYPE_INT_RGB).createGraphics();
            Graphics2D g1 = surface.createGraphics();
            e.getValue().accept(j1);
            e.getValue().accept(g1);
            assertSameAnswers(j1, g1, "after " + e.getKey());
            assertSameAnswers((Graphics2D) j1.create(), (Graphics2D) g1.create(), "after " + e.getKey() + ", create()");
            e.getValue().accept(jc);
            e.getValue().accept(gc);
            assertSameAnswers(jc, gc, "after every setter up to " + e.getKey());
            Graphics2D jcc = (Graphics2D) jc.create(), gcc = (Graphics2D) gc.create();
            assertSameAnswers(jcc, gcc, "after every setter up to " + e.getKey() + ", create()");
        }
        for (Graphics2D x : new Graphics2D[] {g, j, gc, jc}) x.dispose();
    }

    @Test
    void badArgumentsAndDisposedGraphicsDoWhatJava2DDoes() {
        Graphics2D g = surface.createGraphics();
        g.fillRect(0, 0, -1, -1);
        g.drawRect(0, 0, -5, 3);
        g.drawOval(0, 0, -5, -5);
        g.fillArc(0, 0, 10, 10, 0, 0);
        assertTrue(g.drawImage(null, 0, 0, null));
        assertTrue(g.drawImage(null, 0, 0, 10, 10, Color.RED, null));
        assertTrue(g.drawImage(opaqueImage, 0, 0, 1 << 30, 1 << 30, null));
        g.drawLine(Integer.MIN_VALUE, Integer.MIN_VALUE, Integer.MAX_VALUE, Integer.MAX_VALUE);
        g.fillOval(Integer.MAX_VALUE - 2, 0, 1000, 1000);
        g.fillPolygon(new int[] {Integer.MIN_VALUE, Integer.MAX_VALUE, 0}, new int[] {0, 0, Integer.MAX_VALUE}, 3);
        assertThrows(ArrayIndexOutOfBoundsException.class, () -> g.fillPolygon(new int[2], new int[2], 3));
        assertThrows(ArrayIndexOutOfBoundsException.class, () -> g.drawChars(new char[2], 1, 5, 0, 0));
        g.dispose();
        // Drawing through a disposed Graphics draws nothing and raises nothing, as with Java2D.
        GLESPaintStatistics s = surface.statistics();
        long before = s.nativeCalls(GLESPaintStatistics.Native.NOTHING);
        g.fillRect(0, 0, 10, 10);
        g.drawString("gone", 5, 5);
        g.drawImage(opaqueImage, 0, 0, null);
        assertEquals(before + 3, s.nativeCalls(GLESPaintStatistics.Native.NOTHING));
        surface.flush();
    }

    @Test
    void fallbacksAreCountedByKind() {
        GLESPaintStatistics s = surface.statistics();
        s.reset();
        Graphics2D g = surface.createGraphics();
        g.fillRect(0, 0, 5, 5);
        g.setPaint(new GradientPaint(0, 0, Color.RED, 10, 0, Color.BLUE));
        g.fillRect(0, 0, 5, 5);
        g.setColor(Color.RED);
        g.setStroke(new BasicStroke(2));
        g.drawLine(0, 0, 10, 10);
        g.setStroke(new BasicStroke());
        g.setXORMode(Color.BLACK);
        g.drawLine(0, 0, 10, 10);
        g.setPaintMode();
        // Under a circle, a fill is cut to the clip's spans; an image across rows of as many spans
        // falls back.
        g.clip(new Ellipse2D.Float(0, 0, 90, 70));
        g.fillRect(40, 30, 5, 5);
        g.drawImage(opaqueImage, 40, 2, null);
        g.dispose();
        assertEquals(1, s.nativeCalls(GLESPaintStatistics.Native.RECT_LINE));
        assertEquals(1, s.fallbackCalls(GLESPaintStatistics.Fallback.PAINT));
        assertEquals(1, s.fallbackCalls(GLESPaintStatistics.Fallback.STROKE));
        assertEquals(1, s.fallbackCalls(GLESPaintStatistics.Fallback.XOR));
        assertEquals(1, s.nativeCalls(GLESPaintStatistics.Native.CLIPPED_SPANS));
        assertEquals(1, s.fallbackCalls(GLESPaintStatistics.Fallback.CLIP));
        assertEquals(6, s.totalCalls());
        surface.flush();
    }

    /** The host's producer, recording what is made and given up, and the bytes of what lives. */
    private static class CountingProducer implements com.kovel.GLESImageProducer {
        final java.util.Set<Long> live = new java.util.HashSet<>();
        final List<Long> givenUp = new ArrayList<>();
        final java.util.Map<Long, Integer> bytes = new java.util.HashMap<>();
        long liveBytes;

        @Override
        public long createImage(int format, int width, int height, byte[] pixels, boolean modulate) {
            long h = GLESImages.producer().createImage(format, width, height, pixels, modulate);
            live.add(h);
            bytes.put(h, pixels.length);
            liveBytes += pixels.length;
            return h;
        }

        @Override
        public void giveUp(long image) {
            assertTrue(live.remove(image), "given up twice or never made: " + image);
            liveBytes -= bytes.remove(image);
            givenUp.add(image);
            GLESImages.producer().giveUp(image);
        }

        @Override
        public int[] readPixels(int x, int y, int width, int height) {
            return GLESImages.producer().readPixels(x, y, width, height);
        }
    }

    @Test
    void nativeImagesLiveAsLongAsTheirJavaImagesAndTextStaysWithinItsBound() throws Exception {
        CountingProducer producer = new CountingProducer();
        GLESGraphicsSurface own = new GLESGraphicsSurface(screen.handle(), W, H, producer);
        Graphics2D g = own.createGraphics();
        BufferedImage kept = TestScreen.pattern(8, 8, BufferedImage.TYPE_INT_RGB);
        g.drawImage(kept, 0, 0, null);
        g.drawImage(kept, 10, 0, null);
        assertEquals(1, producer.live.size(), "one native image per Java image");
        java.lang.ref.WeakReference<BufferedImage> gone = new java.lang.ref.WeakReference<>(TestScreen.pattern(8, 8, BufferedImage.TYPE_INT_RGB));
        g.drawImage(gone.get(), 20, 0, null);
        assertEquals(2, producer.live.size());
        // The VM queues a cleared reference on a thread of its own, some time after the collection.
        for (int i = 0; i < 200 && producer.givenUp.isEmpty(); i++) {
            System.gc();
            Thread.sleep(10);
            own.flush();
        }
        assertEquals(1, producer.givenUp.size(), "the collected image's native image is given up at a flush");
        long dead = producer.givenUp.get(0);
        assertThrows(IllegalArgumentException.class, () -> GLESImages.width(dead));
        // A fallback's image is drawn once and given up at once, through the deferred deletion.
        g.setPaint(new GradientPaint(0, 0, Color.RED, 10, 0, Color.BLUE));
        g.fillRect(0, 0, 10, 10);
        assertEquals(2, producer.givenUp.size());
        g.setColor(Color.WHITE);
        // Large text runs pass the byte bound soon: the least recently drawn go first.
        g.setFont(new Font(Font.SANS_SERIF, Font.BOLD, 160));
        for (int i = 0; i < 100; i++) g.drawString("W" + i, 0, 100);
        own.flush();
        long textLive = producer.live.size() - 1;  // the kept image
        assertTrue(textLive < 100, "text images are given up beyond the bound: " + textLive + " live");
        assertTrue(producer.givenUp.size() > 2);
        own.releaseImages();
        own.flush();
        assertTrue(producer.live.isEmpty(), "released: " + producer.live);
        g.dispose();
        assertTrue(kept.getWidth() > 0);
    }

    /**
     * Scaled copies of many images at many sizes: the copies kept stay within 4 MiB over all
     * images, the surface's figure says what the producer holds, and a copy larger than the bound
     * is drawn (Java2D's pixels) and given up.
     */
    @Test
    void scaledCopiesStayWithinTheirByteBound() {
        final long bound = 4 << 20;
        CountingProducer producer = new CountingProducer();
        GLESGraphicsSurface own = new GLESGraphicsSurface(screen.handle(), W, H, producer);
        Graphics2D g = own.createGraphics();
        List<BufferedImage> sources = new ArrayList<>();
        for (int i = 0; i < 8; i++) sources.add(TestScreen.pattern(16, 16, BufferedImage.TYPE_INT_RGB));
        long ownSize = 0;  // the images at their own size
        for (BufferedImage b : sources) {
            ownSize += 16 * 16 * 4;
            for (int s = 0; s < 4; s++) {
                g.drawImage(b, -200, -200, 300 + s, 300 + s, null);  // 360 KB or so each
                long scaled = producer.liveBytes - ownSize;
                assertTrue(scaled <= bound, "scaled copies hold " + scaled + " bytes");
                assertEquals(scaled, own.scaledImageBytes());
            }
        }
        assertTrue(own.scaledImageBytes() > bound - 400_000, "the bound is used: " + own.scaledImageBytes());
        assertEquals(ownSize, own.imageBytes());
        // Larger than the bound alone: drawn once, given up after its draw.
        long before = producer.liveBytes;
        BufferedImage big = sources.get(0);
        g.drawImage(big, 0, 0, 1100, 1000, null);
        assertEquals(before, producer.liveBytes, "the copy larger than the bound is not kept");
        g.dispose();
        own.flush();
        BufferedImage expected = new BufferedImage(W, H, BufferedImage.TYPE_INT_RGB);
        Graphics2D j = expected.createGraphics();
        j.drawImage(big, 0, 0, 1100, 1000, null);
        j.dispose();
        for (int[] p : new int[][] {{0, 0}, {W - 1, H - 1}, {W / 2, H / 3}})
            assertEquals(expected.getRGB(p[0], p[1]), screen.pixel(p[0], p[1]), "pixel " + p[0] + "," + p[1]);
        own.releaseImages();
        own.flush();
        assertEquals(0, producer.liveBytes);
        assertEquals(0, own.scaledImageBytes());
    }

    @Test
    void anImageJava2DNoLongerTracksIsMadeAnewOnlyWhenItsPixelsChanged() throws IOException {
        CountingProducer producer = new CountingProducer();
        GLESGraphicsSurface own = new GLESGraphicsSurface(screen.handle(), W, H, producer);
        BufferedImage b = new BufferedImage(8, 8, BufferedImage.TYPE_INT_RGB);
        int[] data = ((java.awt.image.DataBufferInt) b.getRaster().getDataBuffer()).getData();
        java.util.Arrays.fill(data, 0xff0000);
        Graphics2D g = own.createGraphics();
        for (int i = 0; i < 10; i++) g.drawImage(b, i * 9, 0, null);
        assertEquals(1, producer.live.size() + producer.givenUp.size(), "made once for ten draws of the same pixels");
        java.util.Arrays.fill(data, 0x00ff00);
        g.drawImage(b, 0, 10, null);
        g.drawImage(b, 9, 10, null);
        assertEquals(2, producer.live.size() + producer.givenUp.size(), "made anew once its pixels changed");
        g.dispose();
        own.flush();
        assertEquals(0xffff0000, screen.pixel(85, 3));
        assertEquals(0xff00ff00, screen.pixel(12, 13));
        own.releaseImages();
        own.flush();
    }

    @Test
    void aSurfaceThatIsNeverFlushedGivesUpCollectedImagesAtItsNextDraw() throws Exception {
        CountingProducer producer = new CountingProducer();
        GLESGraphicsSurface own = new GLESGraphicsSurface(screen.handle(), W, H, producer);
        Graphics2D g = own.createGraphics();
        java.lang.ref.WeakReference<BufferedImage> gone =
                new java.lang.ref.WeakReference<>(TestScreen.pattern(8, 8, BufferedImage.TYPE_INT_RGB));
        g.drawImage(gone.get(), 0, 0, null);
        BufferedImage kept = TestScreen.pattern(4, 4, BufferedImage.TYPE_INT_RGB);
        // Another surface flushes the target; this one only draws.
        for (int i = 0; i < 200 && producer.givenUp.isEmpty(); i++) {
            System.gc();
            Thread.sleep(10);
            surface.flush();
            g.drawImage(kept, 20, 0, null);
        }
        assertEquals(1, producer.givenUp.size(), "the collected image's native image is given up at a draw");
        g.dispose();
        own.releaseImages();
        surface.flush();
        assertTrue(producer.live.isEmpty());
    }

    @Test
    void withoutReadBackCombiningCallsAreCountedAsApproximated() {
        CountingProducer blind = new CountingProducer() {
            @Override
            public int[] readPixels(int x, int y, int width, int height) {
                return null;
            }
        };
        GLESGraphicsSurface own = new GLESGraphicsSurface(screen.handle(), W, H, blind);
        Graphics2D g = own.createGraphics();
        g.setXORMode(Color.WHITE);
        g.fillRect(0, 0, 10, 10);
        g.setPaintMode();
        g.copyArea(0, 0, 10, 10, 20, 0);
        g.setComposite(AlphaComposite.Src);
        g.setColor(new Color(0, 0, 255, 90));
        g.fillRect(0, 0, 10, 10);
        g.dispose();
        GLESPaintStatistics s = own.statistics();
        assertEquals(1, s.fallbackCalls(GLESPaintStatistics.Fallback.XOR));
        assertEquals(1, s.fallbackCalls(GLESPaintStatistics.Fallback.COPY_AREA));
        assertEquals(1, s.fallbackCalls(GLESPaintStatistics.Fallback.COMPOSITE));
        assertEquals(3, s.approximatedCalls());
        own.flush();
        assertTrue(blind.live.isEmpty(), "the fallbacks' images are given up: " + blind.live);
    }

    /** An image wider than GL's largest texture draws nothing, and paint code sees no exception. */
    @Test
    void anImageLargerThanATextureDrawsNothingAndThrowsNothing() {
        BufferedImage wide = new BufferedImage(1 << 15, 2, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = surface.createGraphics();
        g.setColor(Color.BLUE);
        g.fillRect(0, 0, 4, 4);
        g.drawImage(wide, 0, 0, null);
        g.setColor(Color.RED);
        g.fillRect(4, 0, 4, 4);
        surface.flush();
        assertEquals(0xff0000ff, screen.pixel(1, 1));
        assertEquals(0xffff0000, screen.pixel(5, 1));
        g.dispose();
    }

    @Test
    void changedImagesAreDrawnAnew() throws IOException {
        BufferedImage b = new BufferedImage(8, 8, BufferedImage.TYPE_INT_RGB);
        Graphics2D bg = b.createGraphics();
        bg.setColor(Color.RED);
        bg.fillRect(0, 0, 8, 8);
        Graphics2D g = surface.createGraphics();
        g.drawImage(b, 0, 0, null);
        surface.flush();
        assertEquals(0xffff0000, screen.pixel(3, 3));
        // Java2D tracks writes through its own Graphics and setRGB...
        bg.setColor(Color.GREEN);
        bg.fillRect(0, 0, 8, 8);
        g.drawImage(b, 0, 0, null);
        surface.flush();
        assertEquals(0xff00ff00, screen.pixel(3, 3));
        // ...but not writes into an array taken out of the raster: those are said.
        int[] data = ((java.awt.image.DataBufferInt) b.getRaster().getDataBuffer()).getData();
        java.util.Arrays.fill(data, 0x0000ff);
        surface.imageChanged(b);
        g.drawImage(b, 0, 0, null);
        surface.flush();
        assertEquals(0xff0000ff, screen.pixel(3, 3));
        g.dispose();
        bg.dispose();
        assertFalse(screen.pixel(3, 3) == 0);
    }
}
