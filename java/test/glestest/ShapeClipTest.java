package glestest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovel.awt.GLESGraphicsSurface;
import com.kovel.awt.GLESPaintStatistics;
import com.kovel.awt.GLESPaintStatistics.Fallback;
import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.Font;
import java.awt.Graphics2D;
import java.awt.Polygon;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.geom.Area;
import java.awt.geom.Ellipse2D;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;
import java.util.stream.Stream;
import javax.swing.JComponent;
import javax.swing.JEditorPane;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;

/**
 * Drawing under clips that are not one rectangle (a CSS border's trapezoids, a triangle, a turned
 * square, rectilinear shapes, circles), through the layer and through Java2D into a
 * BufferedImage, compared pixel by pixel; and the path each call took: fills and outlines are
 * cut to the clip's spans, images and text drawn under each of a few rectangles of the clip, and
 * only a clip of many rectangles sends images and text through the fallback.
 */
class ShapeClipTest {
    private static final int S = 48;
    private static final int BACKGROUND = 0xff203040;

    private static TestScreen screen;
    private static GLESGraphicsSurface surface;
    private static BufferedImage opaqueImage;
    private static BufferedImage translucentImage;

    @BeforeAll
    static void open() {
        System.setProperty("awt.useSystemAAFontSettings", "off");
        System.setProperty("swing.aatext", "false");
        screen = TestScreen.openEmptyingTextures(200, 170);
        surface = Java2DComparison.surfaceOn(screen);
        opaqueImage = TestScreen.pattern(19, 15, BufferedImage.TYPE_INT_RGB);
        translucentImage = TestScreen.pattern(17, 13, BufferedImage.TYPE_INT_ARGB);
    }

    @AfterAll
    static void release() {
        Java2DComparison.release(surface);
    }

    /**
     * A clip as paint code sets it; few: its pixels make so few rectangles that the images and
     * text of the table are drawn once under each (true), so many that they go through the
     * fallback (false), or either by the rows a call meets (null). Said of the plain placing.
     */
    private record Clip(String name, Boolean few, Consumer<Graphics2D> set) {}

    private static Clip shape(String name, Boolean few, java.awt.Shape s) {
        return new Clip(name, few, g -> g.clip(s));
    }

    private static Polygon polygon(int... xy) {
        Polygon p = new Polygon();
        for (int i = 0; i < xy.length; i += 2) p.addPoint(xy[i], xy[i + 1]);
        return p;
    }

    static List<Clip> clips() {
        List<Clip> c = new ArrayList<>();
        // A box's border of widths 6 (top), 5 (right), 9 (bottom), 7 (left): one trapezoid a side.
        c.add(shape("CSS top side", null, polygon(2, 2, 46, 2, 41, 8, 9, 8)));
        c.add(shape("CSS right side", null, polygon(46, 2, 46, 46, 41, 37, 41, 8)));
        c.add(shape("CSS bottom side", null, polygon(2, 46, 9, 37, 41, 37, 46, 46)));
        c.add(shape("CSS left side", null, polygon(2, 2, 9, 8, 9, 37, 2, 46)));
        // As the HTML views' borders set it: the side's polygon under a quarter turn about the
        // inner corner, inside the component's rectangle, the transform put back afterwards.
        c.add(new Clip("CSS right side as HTML views clip it", null, g -> {
            g.clipRect(0, 0, 44, 48);
            g.translate(40, 8);
            g.rotate(Math.PI / 2);
            g.clip(polygon(0, 0, -6, -6, 36, -6, 30, 0));
            g.rotate(-Math.PI / 2);
            g.translate(-40, -8);
        }));
        // A thin border's side: three rows, each a rectangle, under which images and text are drawn.
        c.add(shape("CSS top side 3 wide", true, polygon(2, 20, 46, 20, 43, 23, 5, 23)));
        c.add(shape("triangle", false, polygon(4, 44, 24, 3, 45, 40)));
        // Java2D's region of a clip follows the stroke control hint when the clip is set, not later.
        c.add(new Clip("triangle set under pure stroke control", false, g -> {
            g.setRenderingHint(RenderingHints.KEY_STROKE_CONTROL, RenderingHints.VALUE_STROKE_PURE);
            g.clip(polygon(4, 44, 24, 3, 45, 40));
            g.setRenderingHint(RenderingHints.KEY_STROKE_CONTROL, RenderingHints.VALUE_STROKE_DEFAULT);
        }));
        c.add(new Clip("turned square", false, g -> {
            g.rotate(0.5, 24, 24);
            g.clip(new Rectangle(10, 10, 28, 28));
            g.rotate(-0.5, 24, 24);
        }));
        c.add(shape("rectilinear L", true, polygon(4, 4, 16, 4, 16, 32, 44, 32, 44, 44, 4, 44)));
        Area two = new Area(new Rectangle(4, 4, 24, 20));
        two.add(new Area(new Rectangle(16, 14, 28, 30)));
        c.add(shape("union of two rectangles", true, two));
        c.add(shape("small circle", null, new Ellipse2D.Float(14, 14, 20, 20)));
        c.add(shape("circle of many rows", false, new Ellipse2D.Float(1, 1, 46, 46)));
        return c;
    }

    /** Calls drawn under each clip; images: whether they are images or text (drawn per rectangle). */
    private record Op(String name, boolean images, boolean blends, Consumer<Graphics2D> paint) {}

    static List<Op> ops() {
        List<Op> o = new ArrayList<>();
        o.add(new Op("fillRect", false, false, g -> {
            g.setColor(Color.ORANGE);
            g.fillRect(-5, -5, 70, 70);
            g.setColor(Color.MAGENTA);
            g.fillRect(10, 8, 7, 31);
        }));
        o.add(new Op("sloped lines, outlines", false, false, g -> {
            g.setColor(Color.CYAN);
            g.drawLine(0, 0, 47, 40);
            g.drawLine(47, 2, 3, 45);
            g.drawLine(10, 47, 40, 0);
            g.drawLine(2, 30, 46, 30);
            g.drawRect(6, 6, 30, 20);
            g.drawOval(8, 8, 30, 30);
            g.drawPolygon(new int[] {5, 40, 20}, new int[] {40, 35, 5}, 3);
            g.setStroke(new BasicStroke(3f));
            g.drawLine(4, 20, 44, 26);
        }));
        o.add(new Op("fillOval, fillPolygon, fillArc", false, false, g -> {
            g.setColor(Color.YELLOW);
            g.fillOval(3, 5, 40, 33);
            g.setColor(Color.RED);
            g.fillPolygon(new int[] {0, 47, 30, 10}, new int[] {20, 10, 47, 40}, 4);
            g.setColor(Color.GREEN);
            g.fillArc(10, 10, 30, 30, 30, 200);
        }));
        o.add(new Op("drawString", true, false, g -> {
            g.setColor(Color.WHITE);
            g.setFont(new Font(Font.DIALOG, Font.BOLD, 15));
            g.drawString("Clip", 1, 14);
            g.drawString("WWW", 0, 30);
            g.drawString("ok", 10, 46);
        }));
        o.add(new Op("drawImage: plain, scaled, translucent", true, true, g -> {
            g.drawImage(opaqueImage, 3, 2, null);
            g.drawImage(opaqueImage, 14, 12, 34, 22, null);
            g.drawImage(translucentImage, 26, 30, null);
            g.drawImage(translucentImage, 2, 17, null);
        }));
        o.add(new Op("translucent fills and lines", false, true, g -> {
            g.setColor(new Color(0, 255, 0, 128));
            g.fillRect(-2, -2, 60, 60);
            g.setColor(new Color(255, 64, 0, 140));
            g.fillOval(5, 10, 30, 20);
            g.fillPolygon(new int[] {0, 47, 24}, new int[] {47, 47, 0}, 3);
            g.drawLine(0, 5, 47, 44);
        }));
        // Counted as a copy: the fill before it is cut to the clip's spans.
        o.add(new Op("copyArea", false, false, g -> {
            g.setColor(Color.ORANGE);
            g.fillRect(-5, -5, 70, 70);
            g.setColor(Color.WHITE);
            g.fillRect(0, 0, 20, 48);
            // Java2D copies areas only under translations.
            if (g.getTransform().getType() <= java.awt.geom.AffineTransform.TYPE_TRANSLATION)
                g.copyArea(0, 0, 30, 48, 18, 0);
        }));
        o.add(new Op("clearRect", false, false, g -> {
            g.setBackground(new Color(0x5080c0));
            g.clearRect(3, 3, 40, 40);
        }));
        return o;
    }

    /** How the clip and the calls are placed on the target. */
    private record Variant(String name, Consumer<Graphics2D> setUp) {}

    private static final List<Variant> VARIANTS = List.of(
            new Variant("plain", g -> {}),
            new Variant("moved, a quarter turn", g -> {
                g.translate(S + 3, 2);
                g.rotate(Math.PI / 2);
            }));

    @TestFactory
    Stream<DynamicTest> callsUnderShapedClipsEqualJava2D() {
        List<DynamicTest> tests = new ArrayList<>();
        for (Variant v : VARIANTS)
            for (Clip c : clips())
                for (Op o : ops())
                    tests.add(DynamicTest.dynamicTest(o.name() + " under " + c.name() + " [" + v.name() + "]",
                                                      () -> compare(v, c, o)));
        return tests.stream();
    }

    private static void paint(Graphics2D g, Variant v, Clip c, Op o) {
        g.setColor(new Color(BACKGROUND));
        g.fillRect(0, 0, S + 8, S + 8);
        v.setUp().accept(g);
        c.set().accept(g);
        o.paint().accept(g);
    }

    private static void compare(Variant v, Clip c, Op o) throws IOException {
        int w = S + 8, h = S + 8;
        BufferedImage expected = new BufferedImage(screen.width, screen.height, BufferedImage.TYPE_INT_RGB);
        Graphics2D j = expected.createGraphics();
        paint(j, v, c, o);
        j.dispose();

        GLESPaintStatistics counted = Java2DComparison.paintedByLayer(surface, null, g -> paint(g, v, c, o));
        String what = o.name() + " under " + c.name() + " [" + v.name() + "]";
        check(what, expected, screen.pixels(0, 0, w, h), w, h, o.blends() ? 1 : 0);
        long clipFallbacks = counted.fallbackCalls(Fallback.CLIP);
        if (!o.images()) {
            assertEquals(0, clipFallbacks, what + ": fills and outlines never fall back for the clip: " + counted);
            assertTrue(counted.nativeCalls(GLESPaintStatistics.Native.CLIPPED_SPANS) > 0, what + ": " + counted);
        } else if (v == VARIANTS.get(0) && c.few() != null) {
            if (c.few()) assertEquals(0, clipFallbacks, what + ": drawn under each rectangle: " + counted);
            else assertTrue(clipFallbacks > 0, what + ": images and text fall back under many rectangles: " + counted);
        }
    }

    /** Fails on a pixel that differs by more than the tolerance per channel, writing both images. */
    private static void check(String what, BufferedImage expected, int[] actual, int w, int h, int tolerance)
            throws IOException {
        int differ = 0, first = -1;
        for (int i = 0; i < actual.length; i++) {
            if (Java2DComparison.channelDifference(expected.getRGB(i % w, i / w), actual[i]) > tolerance) {
                differ++;
                if (first < 0) first = i;
            }
        }
        if (differ == 0) return;
        Path out = Java2DComparison.writeImages("shape-clip", what, expected, actual, w, h);
        throw new AssertionError(what + ": " + differ + " pixels differ from Java2D; the first at (" + first % w + ", "
                                 + first / w + "): " + TestScreen.argb(actual[first]) + ", expected "
                                 + TestScreen.argb(expected.getRGB(first % w, first / w)) + " (images in " + out + ")");
    }

    /** An HTML view whose CSS borders clip to trapezoids: solid sides of four colours, dashed, double, groove, inset, a table. */
    static JComponent htmlView() {
        JEditorPane p = new JEditorPane("text/html",
                "<html><body style='font-family: Dialog; font-size: 10pt; margin: 4px'>"
                + "<div style='border-style: solid; border-width: 4px 6px 3px 8px;"
                + " border-color: red green blue orange; padding: 2px'>Solid sides, a colour each</div>"
                + "<div style='border: 2px dashed #446688; margin-top: 3px; padding: 1px'>dashed</div>"
                + "<div style='border: 6px double #884422; margin-top: 3px'>double</div>"
                + "<div style='border-style: groove; border-width: 5px; border-color: #66aa66; margin-top: 3px'>groove</div>"
                + "<table border='1' cellpadding='2' style='margin-top: 3px'><tr><td>a</td><td>bb</td></tr>"
                + "<tr><td style='border: 3px inset #aa6666'>c</td><td style='border: 1px solid black'>dd</td></tr></table>"
                + "</body></html>");
        p.setBackground(new Color(0xf4f0e8));
        p.setPreferredSize(new Dimension(200, 170));
        p.setEditable(false);
        return p;
    }

    /**
     * The HTML view painted through the layer equals Java2D's painting, and its borders' calls
     * (every one under a trapezoid) take the natives: none falls back for the clip.
     */
    @Test
    void htmlViewWithCssBordersEqualsJava2DWithoutClipFallbacks() throws Exception {
        JComponent root = Java2DComparison.made(ShapeClipTest::htmlView, Integer.MAX_VALUE, Integer.MAX_VALUE, c -> {});
        BufferedImage java2d = Java2DComparison.paintedByJava2D(root, Color.WHITE);
        int w = root.getWidth(), h = root.getHeight();
        GLESPaintStatistics counted = Java2DComparison.paintedByLayer(surface, null, root::paint);
        check("HTML view with CSS borders", java2d, screen.pixels(0, 0, w, h), w, h, 0);
        Java2DComparison.writeReport("shape-clip-html.md", String.format(
                "HTML view with CSS borders, %dx%d: %d calls, %d through the fallback; %s%n",
                w, h, counted.totalCalls(), counted.fallbackCalls(), counted));
        assertEquals(0, counted.fallbackCalls(Fallback.CLIP), counted.toString());
        assertTrue(counted.nativeCalls(GLESPaintStatistics.Native.CLIPPED_SPANS) >= 16,
                   "the borders' sides are cut to their trapezoids: " + counted);
    }
}
