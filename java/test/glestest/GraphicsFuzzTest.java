package glestest;

import static org.junit.jupiter.api.Assertions.fail;

import com.kovel.awt.GLESGraphicsSurface;
import com.kovel.host.GLESHost;
import java.awt.AlphaComposite;
import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Composite;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.GradientPaint;
import java.awt.Graphics2D;
import java.awt.Polygon;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.Shape;
import java.awt.geom.AffineTransform;
import java.awt.geom.Area;
import java.awt.geom.Ellipse2D;
import java.awt.geom.Rectangle2D;
import java.awt.image.BufferedImage;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.List;
import java.util.Locale;
import java.util.Random;
import java.util.function.Consumer;
import java.util.function.Function;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;

/**
 * Random sequences of Graphics calls, from fixed seeds, on one Graphics and the children it
 * creates: the same sequence through the layer on the screen and through Java2D into a
 * BufferedImage, every pixel compared at each flush in the sequence and at its end.
 *
 * <p>The tolerance is per pixel: 0 where only opaque drawing without antialiasing touched it;
 * where a call blends (a translucent colour or image, an extra alpha, a gradient's fallback,
 * antialiased text or shapes), the pixels of its device bounds (grown by 2, cut to the clip's
 * bounds) may differ by that call's bound more: 1 per channel for a blend (GL and Java2D round
 * a blend differently, by at most 1), 2 for antialiased text (the bound of TextComparisonTest)
 * and antialiased shapes (their coverage is an image blended once more). A blend changes an
 * error it meets by a factor of at most 1, so the sum of the bounds of the calls that touched a
 * pixel bounds its difference. An opaque fillRect or clearRect under a rectangular clip and a
 * whole-pixel translation sets its pixels exactly again; copyArea carries the bounds of the
 * pixels it copies (of their neighbours too), and adds 1 under an extra alpha.
 *
 * <p>A failing sequence is shrunk (calls dropped one by one while it still fails) and reported
 * with its seed. More seeds: {@code -Dglesrender.graphics.fuzz.seeds=N}; the first seed:
 * {@code -Dglesrender.graphics.fuzz.first=S}.
 */
class GraphicsFuzzTest {
    private static final int W = 120;
    private static final int H = 90;
    private static final int BACKGROUND = 0xff203040;
    private static final int STEPS = 40;
    private static final int SEEDS = Integer.getInteger("glesrender.graphics.fuzz.seeds", 16);
    private static final long FIRST_SEED = Long.getLong("glesrender.graphics.fuzz.first", 1);

    private static TestScreen screen;
    private static GLESGraphicsSurface surface;
    private static BufferedImage opaqueImage;
    private static BufferedImage translucentImage;

    @BeforeAll
    static void open() {
        screen = TestScreen.openEmptyingTextures(W, H);
        surface = Java2DComparison.surfaceOn(screen);
        opaqueImage = TestScreen.pattern(13, 9, BufferedImage.TYPE_INT_RGB);
        translucentImage = TestScreen.pattern(11, 7, BufferedImage.TYPE_INT_ARGB);
    }

    @AfterAll
    static void release() {
        Java2DComparison.release(surface);
    }

    // ================================================================== calls

    /** What a call does to the pixels, for the tolerance model. */
    private enum Kind { STATE, DRAW, TEXT, TRANSLUCENT_IMAGE, IMAGE, FILL_RECT, CLEAR_RECT, COPY, CREATE, DISPOSE, FLUSH }

    /**
     * One call: its text, the call, and the user space bounds of the pixels it may touch
     * (given the Graphics it is called on, for text), or null.
     */
    private record Step(String text, Kind kind, Consumer<Graphics2D> call, Function<Graphics2D, Rectangle2D> area) {
        @Override
        public String toString() {
            return text;
        }
    }

    private static Step state(String text, Consumer<Graphics2D> call) {
        return new Step(text, Kind.STATE, call, null);
    }

    private static Step draw(String text, Shape bounds, Consumer<Graphics2D> call) {
        Rectangle2D b = bounds.getBounds2D();
        return new Step(text, Kind.DRAW, call, g -> b);
    }

    private static String colour(Color c) {
        return c.getAlpha() == 255 ? String.format("new Color(0x%06x)", c.getRGB() & 0xffffff)
                : String.format("new Color(0x%08x, true)", c.getRGB());
    }

    private static String f(double v) {
        return v == Math.rint(v) ? String.valueOf((long) v) : String.format(Locale.ROOT, "%s", v);
    }

    static Step fillRect(int x, int y, int w, int h) {
        return new Step(String.format("fillRect(%d, %d, %d, %d)", x, y, w, h), Kind.FILL_RECT,
                        g -> g.fillRect(x, y, w, h), g -> new Rectangle(x, y, Math.max(w, 0), Math.max(h, 0)));
    }

    static Step clearRect(int x, int y, int w, int h) {
        return new Step(String.format("clearRect(%d, %d, %d, %d)", x, y, w, h), Kind.CLEAR_RECT,
                        g -> g.clearRect(x, y, w, h), g -> new Rectangle(x, y, Math.max(w, 0), Math.max(h, 0)));
    }

    static Step drawRect(int x, int y, int w, int h) {
        return draw(String.format("drawRect(%d, %d, %d, %d)", x, y, w, h), new Rectangle(x, y, w + 1, h + 1),
                    g -> g.drawRect(x, y, w, h));
    }

    static Step drawLine(int x1, int y1, int x2, int y2) {
        return draw(String.format("drawLine(%d, %d, %d, %d)", x1, y1, x2, y2),
                    new Rectangle(Math.min(x1, x2), Math.min(y1, y2), Math.abs(x2 - x1) + 1, Math.abs(y2 - y1) + 1),
                    g -> g.drawLine(x1, y1, x2, y2));
    }

    static Step fillOval(int x, int y, int w, int h) {
        return draw(String.format("fillOval(%d, %d, %d, %d)", x, y, w, h), new Rectangle(x, y, w + 1, h + 1),
                    g -> g.fillOval(x, y, w, h));
    }

    static Step drawArc(int x, int y, int w, int h, int start, int extent) {
        return draw(String.format("drawArc(%d, %d, %d, %d, %d, %d)", x, y, w, h, start, extent),
                    new Rectangle(x, y, w + 1, h + 1), g -> g.drawArc(x, y, w, h, start, extent));
    }

    static Step fillRoundRect(int x, int y, int w, int h, int aw, int ah) {
        return draw(String.format("fillRoundRect(%d, %d, %d, %d, %d, %d)", x, y, w, h, aw, ah),
                    new Rectangle(x, y, w + 1, h + 1), g -> g.fillRoundRect(x, y, w, h, aw, ah));
    }

    private static String ints(int[] v) {
        StringBuilder b = new StringBuilder("new int[] {");
        for (int i = 0; i < v.length; i++) b.append(i > 0 ? ", " : "").append(v[i]);
        return b.append('}').toString();
    }

    static Step fillPolygon(int[] xs, int[] ys) {
        return draw("fillPolygon(" + ints(xs) + ", " + ints(ys) + ", " + xs.length + ")",
                    new Polygon(xs, ys, xs.length).getBounds(), g -> g.fillPolygon(xs, ys, xs.length));
    }

    static Step drawPolyline(int[] xs, int[] ys) {
        Rectangle b = new Polygon(xs, ys, xs.length).getBounds();
        b.width++;
        b.height++;
        return draw("drawPolyline(" + ints(xs) + ", " + ints(ys) + ", " + xs.length + ")", b,
                    g -> g.drawPolyline(xs, ys, xs.length));
    }

    /** A shape and how to write it. */
    record Figure(String text, Shape shape) {}

    static Figure triangle(int x1, int y1, int x2, int y2, int x3, int y3) {
        return new Figure(String.format("triangle(%d, %d, %d, %d, %d, %d)", x1, y1, x2, y2, x3, y3),
                          new Polygon(new int[] {x1, x2, x3}, new int[] {y1, y2, y3}, 3));
    }

    /** A trapezoid: a top side from x to x + w at y, the bottom side inset by d at y + h. */
    static Figure trapezoid(int x, int y, int w, int h, int d) {
        return new Figure(String.format("trapezoid(%d, %d, %d, %d, %d)", x, y, w, h, d),
                          new Polygon(new int[] {x, x + w, x + w - d, x + d}, new int[] {y, y, y + h, y + h}, 4));
    }

    static Figure ellipse(double x, double y, double w, double h) {
        return new Figure("ellipse(" + f(x) + ", " + f(y) + ", " + f(w) + ", " + f(h) + ")",
                          new Ellipse2D.Double(x, y, w, h));
    }

    static Figure union(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
        Area a = new Area(new Rectangle(x1, y1, w1, h1));
        a.add(new Area(new Rectangle(x2, y2, w2, h2)));
        return new Figure(String.format("union(%d, %d, %d, %d, %d, %d, %d, %d)", x1, y1, w1, h1, x2, y2, w2, h2), a);
    }

    static Figure rect(double x, double y, double w, double h) {
        return new Figure("rect(" + f(x) + ", " + f(y) + ", " + f(w) + ", " + f(h) + ")",
                          new Rectangle2D.Double(x, y, w, h));
    }

    static Step fill(Figure s) {
        return draw("fill(" + s.text() + ")", s.shape(), g -> g.fill(s.shape()));
    }

    static Step drawShape(Figure s) {
        return draw("draw(" + s.text() + ")", s.shape(), g -> g.draw(s.shape()));
    }

    static Step setClip(Figure s) {
        return state("setClip(" + s.text() + ")", g -> g.setClip(s.shape()));
    }

    static Step clip(Figure s) {
        return state("clip(" + s.text() + ")", g -> g.clip(s.shape()));
    }

    static Step clipRect(int x, int y, int w, int h) {
        return state(String.format("clipRect(%d, %d, %d, %d)", x, y, w, h), g -> g.clipRect(x, y, w, h));
    }

    static Step noClip() {
        return state("setClip(null)", g -> g.setClip(null));
    }

    static Step setColor(Color c) {
        return state("setColor(" + colour(c) + ")", g -> g.setColor(c));
    }

    static Step setBackground(Color c) {
        return state("setBackground(" + colour(c) + ")", g -> g.setBackground(c));
    }

    static Step setGradient(int x1, int y1, Color c1, int x2, int y2, Color c2, boolean cyclic) {
        GradientPaint p = new GradientPaint(x1, y1, c1, x2, y2, c2, cyclic);
        return state(String.format("setPaint(new GradientPaint(%d, %d, %s, %d, %d, %s, %b))", x1, y1, colour(c1),
                                   x2, y2, colour(c2), cyclic), g -> g.setPaint(p));
    }

    static Step setStroke(float width, boolean round) {
        BasicStroke s = round ? new BasicStroke(width, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND)
                : new BasicStroke(width);
        return state("setStroke(new BasicStroke(" + f(width) + "f" + (round ? ", CAP_ROUND, JOIN_ROUND" : "") + "))",
                     g -> g.setStroke(s));
    }

    static Step setExtraAlpha(float a) {
        Composite c = a == 1f ? AlphaComposite.SrcOver : AlphaComposite.SrcOver.derive(a);
        return state("setComposite(AlphaComposite.SrcOver" + (a == 1f ? "" : ".derive(" + f(a) + "f)") + ")",
                     g -> g.setComposite(c));
    }

    static Step translate(double x, double y) {
        if (x == Math.rint(x) && y == Math.rint(y))
            return state("translate(" + (int) x + ", " + (int) y + ")", g -> g.translate((int) x, (int) y));
        return state("translate(" + f(x) + ", " + f(y) + ")", g -> g.translate(x, y));
    }

    static Step setTranslation(double x, double y) {
        return state("setTransform(getTranslateInstance(" + f(x) + ", " + f(y) + "))",
                     g -> g.setTransform(AffineTransform.getTranslateInstance(x, y)));
    }

    private static final Object[][] TEXT_AA = {
            {"TEXT_ANTIALIAS_OFF", RenderingHints.VALUE_TEXT_ANTIALIAS_OFF},
            {"TEXT_ANTIALIAS_ON", RenderingHints.VALUE_TEXT_ANTIALIAS_ON}};

    static Step textAntialiasing(boolean on) {
        Object[] v = TEXT_AA[on ? 1 : 0];
        return state("setRenderingHint(KEY_TEXT_ANTIALIASING, " + v[0] + ")",
                     g -> g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, v[1]));
    }

    static Step fractionalMetrics(boolean on) {
        return state("setRenderingHint(KEY_FRACTIONALMETRICS, " + (on ? "ON" : "OFF") + ")",
                     g -> g.setRenderingHint(RenderingHints.KEY_FRACTIONALMETRICS,
                                             on ? RenderingHints.VALUE_FRACTIONALMETRICS_ON
                                                : RenderingHints.VALUE_FRACTIONALMETRICS_OFF));
    }

    static Step antialiasing(boolean on) {
        return state("setRenderingHint(KEY_ANTIALIASING, " + (on ? "ON" : "OFF") + ")",
                     g -> g.setRenderingHint(RenderingHints.KEY_ANTIALIASING,
                                             on ? RenderingHints.VALUE_ANTIALIAS_ON : RenderingHints.VALUE_ANTIALIAS_OFF));
    }

    private static final Font[] FONTS = {
            new Font(Font.DIALOG, Font.PLAIN, 12), new Font(Font.SERIF, Font.BOLD, 14),
            new Font(Font.MONOSPACED, Font.PLAIN, 11), new Font(Font.SANS_SERIF, Font.ITALIC, 13)};

    static Step setFont(int i) {
        return state("setFont(FONTS[" + i + "])", g -> g.setFont(FONTS[i]));
    }

    static Step drawString(String s, float x, float y) {
        boolean whole = x == Math.rint(x) && y == Math.rint(y);
        return new Step("drawString(\"" + s + "\", " + (whole ? (int) x + ", " + (int) y : f(x) + "f, " + f(y) + "f") + ")",
                        Kind.TEXT, whole ? g -> g.drawString(s, (int) x, (int) y) : g -> g.drawString(s, x, y), g -> {
            FontMetrics m = g.getFontMetrics();
            int a = m.getMaxAscent(), d = m.getMaxDescent();
            return new Rectangle2D.Double(x - 6, y - a - 4, m.stringWidth(s) + 14, a + d + 8);
        });
    }

    static Step drawImage(boolean translucent, int x, int y) {
        BufferedImage i = translucent ? translucentImage : opaqueImage;
        return new Step("drawImage(" + (translucent ? "translucentImage" : "opaqueImage") + ", " + x + ", " + y + ", null)",
                        translucent ? Kind.TRANSLUCENT_IMAGE : Kind.IMAGE, g -> g.drawImage(i, x, y, null),
                        g -> new Rectangle(x, y, i.getWidth(), i.getHeight()));
    }

    static Step drawImage(boolean translucent, int x, int y, int w, int h) {
        BufferedImage i = translucent ? translucentImage : opaqueImage;
        return new Step("drawImage(" + (translucent ? "translucentImage" : "opaqueImage") + ", " + x + ", " + y + ", "
                        + w + ", " + h + ", null)", translucent ? Kind.TRANSLUCENT_IMAGE : Kind.IMAGE,
                        g -> g.drawImage(i, x, y, w, h, null),
                        g -> new Rectangle(Math.min(x, x + w), Math.min(y, y + h), Math.abs(w), Math.abs(h)));
    }

    static Step copyArea(int x, int y, int w, int h, int dx, int dy) {
        return new Step(String.format("copyArea(%d, %d, %d, %d, %d, %d)", x, y, w, h, dx, dy), Kind.COPY,
                        g -> g.copyArea(x, y, w, h, dx, dy), g -> new Rectangle(x, y, w, h));
    }

    static Step create() {
        return new Step("create()", Kind.CREATE, null, null);
    }

    static Step dispose() {
        return new Step("dispose()", Kind.DISPOSE, null, null);
    }

    /** The layer's frame ends (and both are compared) here. */
    static Step flush() {
        return new Step("flush()", Kind.FLUSH, null, null);
    }

    /** The same call again, with a translation before it and back after it. */
    static Step moved(Step s, double x, double y) {
        Step there = translate(x, y), back = translate(-x, -y);
        return new Step(there + "; " + s + "; " + back, s.kind(), g -> {
            there.call().accept(g);
            s.call().accept(g);
            back.call().accept(g);
        }, s.area() == null ? null : g -> {
            Rectangle2D a = s.area().apply(g);
            return new Rectangle2D.Double(a.getX() + x, a.getY() + y, a.getWidth(), a.getHeight());
        });
    }

    // ================================================================== random sequences

    private static final Color[] OPAQUE = {
            Color.WHITE, Color.RED, new Color(0x30c050), Color.BLUE, Color.YELLOW, new Color(0x806040), Color.BLACK};
    private static final Color[] TRANSLUCENT = {
            new Color(255, 0, 0, 128), new Color(0, 255, 200, 40), new Color(250, 250, 250, 200),
            new Color(20, 40, 220, 90)};
    private static final String[] TEXTS = {"Hello", "AVWfy", "ffj, T.", "Swing 42", "x"};
    private static final double[] FRACTIONS = {0.25, 0.5, 0.75, 0.3, -0.5, -0.25, 0.4};
    private static final float[] ALPHAS = {0.5f, 0.3f, 0.8f, 1f};

    private static int x(Random r) {
        return r.nextInt(W + 20) - 10;
    }

    private static int y(Random r) {
        return r.nextInt(H + 20) - 10;
    }

    private static int size(Random r) {
        int n = r.nextInt(20);
        return n == 0 ? 0 : n == 1 ? -3 : 1 + r.nextInt(n < 12 ? 30 : 70);
    }

    private static Color colour(Random r) {
        return r.nextInt(3) == 0 ? TRANSLUCENT[r.nextInt(TRANSLUCENT.length)] : OPAQUE[r.nextInt(OPAQUE.length)];
    }

    private static Figure figure(Random r) {
        int x = x(r), y = y(r);
        switch (r.nextInt(5)) {
            case 0: return triangle(x, y, x(r), y(r), x(r), y(r));
            case 1: return trapezoid(x, y, 10 + r.nextInt(60), 3 + r.nextInt(30), r.nextInt(12) - 4);
            case 2: return ellipse(x + (r.nextBoolean() ? 0 : 0.5), y, 4 + r.nextInt(60), 4 + r.nextInt(50));
            case 3: return union(x, y, 5 + r.nextInt(40), 5 + r.nextInt(30), x + r.nextInt(30), y + r.nextInt(20),
                                 5 + r.nextInt(40), 5 + r.nextInt(30));
            default: return rect(x + (r.nextBoolean() ? 0 : FRACTIONS[r.nextInt(FRACTIONS.length)]), y,
                                 5 + r.nextInt(80), 5 + r.nextInt(60));
        }
    }

    private static int[] coords(Random r, int n, boolean xs) {
        int[] v = new int[n];
        for (int i = 0; i < n; i++) v[i] = xs ? x(r) : y(r);
        return v;
    }

    private static Step drawing(Random r) {
        int x = x(r), y = y(r);
        switch (r.nextInt(15)) {
            case 0: return fillRect(x, y, size(r), size(r));
            case 1: return drawRect(x, y, size(r), size(r));
            case 2: return clearRect(x, y, size(r), size(r));
            case 3: return r.nextBoolean() ? drawLine(x, y, x(r), y(r))
                    : r.nextBoolean() ? drawLine(x, y, x, y(r)) : drawLine(x, y, x(r), y);
            case 4: return fillOval(x, y, size(r), size(r));
            case 5: return drawArc(x, y, size(r), size(r), r.nextInt(360), r.nextInt(400) - 100);
            case 6: return fillRoundRect(x, y, size(r), size(r), r.nextInt(20), r.nextInt(20));
            case 7: {
                int n = 3 + r.nextInt(4);
                return fillPolygon(coords(r, n, true), coords(r, n, false));
            }
            case 8: {
                int n = 2 + r.nextInt(4);
                return drawPolyline(coords(r, n, true), coords(r, n, false));
            }
            case 9: return fill(figure(r));
            case 10: return drawShape(figure(r));
            case 11: {
                String s = TEXTS[r.nextInt(TEXTS.length)];
                return r.nextBoolean() ? drawString(s, x, y)
                        : drawString(s, x + (float) FRACTIONS[r.nextInt(FRACTIONS.length)], y + 0.25f * r.nextInt(4));
            }
            case 12: return drawImage(r.nextBoolean(), x, y);
            case 13: return drawImage(r.nextBoolean(), x, y, size(r) + 1, size(r) + 1);
            default: return copyArea(x, y, size(r), size(r), r.nextInt(60) - 30, r.nextInt(40) - 20);
        }
    }

    private static Step stateChange(Random r) {
        switch (r.nextInt(16)) {
            case 0: case 1: return setColor(colour(r));
            case 2: return setBackground(OPAQUE[r.nextInt(OPAQUE.length)]);
            case 3: return setGradient(x(r), y(r), colour(r), x(r), y(r), colour(r), r.nextBoolean());
            case 4: {
                float[] widths = {1f, 1f, 2f, 3.5f, 5f};
                return setStroke(widths[r.nextInt(widths.length)], r.nextInt(3) == 0);
            }
            case 5: return setExtraAlpha(ALPHAS[r.nextInt(ALPHAS.length)]);
            case 6: return r.nextBoolean() ? translate(r.nextInt(17) - 8, r.nextInt(13) - 6)
                    : translate(FRACTIONS[r.nextInt(FRACTIONS.length)], r.nextBoolean() ? 0 : FRACTIONS[r.nextInt(FRACTIONS.length)]);
            case 7: return r.nextInt(3) == 0 ? setTranslation(r.nextInt(5), FRACTIONS[r.nextInt(FRACTIONS.length)])
                    : setTranslation(0, 0);
            case 8: return r.nextBoolean() ? setClip(figure(r)) : noClip();
            case 9: return r.nextBoolean() ? clip(figure(r)) : clipRect(x(r) / 2, y(r) / 2, 20 + r.nextInt(100), 20 + r.nextInt(80));
            case 10: return textAntialiasing(r.nextBoolean());
            case 11: return fractionalMetrics(r.nextBoolean());
            case 12: return setFont(r.nextInt(FONTS.length));
            case 13: return r.nextBoolean() ? antialiasing(r.nextBoolean()) : setColor(colour(r));
            case 14: return create();
            default: return dispose();
        }
    }

    static List<Step> sequence(long seed) {
        Random r = new Random(seed);
        List<Step> steps = new ArrayList<>();
        List<Step> drawn = new ArrayList<>();
        while (steps.size() < STEPS) {
            int k = r.nextInt(20);
            Step s;
            if (k < 9) {
                s = drawing(r);
                drawn.add(s);
            } else if (k < 16) {
                s = stateChange(r);
            } else if (k < 18 && !drawn.isEmpty()) {
                // A call again, as it was or moved: kept fallback images and cached spans are met again.
                // Or again after a change of the state its pixels depend on.
                Step d = drawn.get(r.nextInt(drawn.size()));
                int how = r.nextInt(4);
                Step[] changes = {stateChange(r), setStroke(r.nextBoolean() ? 2f : 5f, r.nextBoolean()), setColor(colour(r)),
                                  antialiasing(true)};
                if (how == 3) steps.add(changes[r.nextInt(changes.length)]);
                s = how <= 1 || how == 3 ? d : r.nextBoolean() ? moved(d, r.nextInt(21) - 10, r.nextInt(15) - 7)
                        : moved(d, FRACTIONS[r.nextInt(FRACTIONS.length)], FRACTIONS[r.nextInt(FRACTIONS.length)]);
            } else if (k == 18) {
                // A fallback drawing (antialiased) again after a change of a piece of the state
                // that decides its pixels: its kept image must not be drawn again.
                float w = r.nextBoolean() ? 2f : 5f;
                boolean round = r.nextBoolean();
                Step d = r.nextBoolean() ? fill(figure(r)) : drawShape(figure(r));
                Step[] changes = {setStroke(w, !round), setColor(colour(r)), setExtraAlpha(ALPHAS[r.nextInt(3)]),
                                  translate(0.25, 0), fractionalMetrics(true)};
                steps.add(setStroke(w, round));
                steps.add(antialiasing(true));
                steps.add(d);
                steps.add(changes[r.nextInt(changes.length)]);
                s = d;
            } else {
                s = flush();
            }
            steps.add(s);
        }
        return steps;
    }

    // ================================================================== running and comparing

    /** One side's Graphics: the first and those created from it, the last the current one. */
    private static final class Side {
        final Deque<Graphics2D> stack = new ArrayDeque<>();

        Side(Graphics2D g) {
            g.setColor(new Color(BACKGROUND));
            g.fillRect(0, 0, W, H);
            g.setColor(Color.WHITE);
            g.setBackground(Color.BLACK);
            g.setFont(FONTS[0]);
            stack.push(g);
        }

        /** Runs a call on the current Graphics; false for a flush. */
        void run(Step s) {
            switch (s.kind()) {
                case CREATE -> stack.push((Graphics2D) stack.peek().create());
                case DISPOSE -> {
                    if (stack.size() > 1) stack.pop().dispose();
                }
                case FLUSH -> {}
                default -> s.call().accept(stack.peek());
            }
        }

        void end() {
            while (!stack.isEmpty()) stack.pop().dispose();
        }
    }

    /** The per-pixel tolerance, from the Java2D Graphics' state before each call. */
    private static final class Tolerance {
        final int[] bound = new int[W * H];

        void before(Step s, Graphics2D j) {
            if (s.area() == null) return;
            AffineTransform t = j.getTransform();
            boolean whole = t.getTranslateX() == Math.rint(t.getTranslateX())
                    && t.getTranslateY() == Math.rint(t.getTranslateY());
            Rectangle2D a = s.area().apply(j);
            // An outline's pixels lie up to half the stroke's width out (its joins further).
            int out = s.kind() == Kind.DRAW && j.getStroke() instanceof BasicStroke
                    ? (int) Math.ceil(((BasicStroke) j.getStroke()).getLineWidth() * 2) : 0;
            Rectangle d = grow(t.createTransformedShape(a).getBounds(), 2 + out).intersection(clipBounds(j));
            if (d.isEmpty()) return;
            Shape clip = j.getClip();
            boolean rectangular = clip == null || clip instanceof Rectangle2D;
            switch (s.kind()) {
                case COPY -> {
                    copy(a, t, j, s);
                    return;
                }
                case FILL_RECT, CLEAR_RECT -> {
                    boolean exact = whole && rectangular && (s.kind() == Kind.CLEAR_RECT
                            ? j.getBackground().getAlpha() == 255
                            : j.getPaint() instanceof Color && j.getColor().getAlpha() == 255 && extraAlpha(j) == 1f);
                    if (exact && clip != null) {
                        Rectangle2D c = t.createTransformedShape(clip).getBounds2D();
                        exact = c.getMinX() == Math.rint(c.getMinX()) && c.getMinY() == Math.rint(c.getMinY())
                                && c.getMaxX() == Math.rint(c.getMaxX()) && c.getMaxY() == Math.rint(c.getMaxY());
                    }
                    if (exact) {
                        set(t.createTransformedShape(a).getBounds().intersection(clipBounds(j)), 0);
                        return;
                    }
                    if (s.kind() == Kind.CLEAR_RECT) {
                        if (j.getBackground().getAlpha() != 255) add(d, 1);
                        return;
                    }
                }
                default -> {}
            }
            add(d, cost(s, j));
        }

        private static float extraAlpha(Graphics2D j) {
            Composite c = j.getComposite();
            return c instanceof AlphaComposite ? ((AlphaComposite) c).getAlpha() : 1f;
        }

        /** The call's bound on the difference it makes. */
        private static int cost(Step s, Graphics2D j) {
            Object textHint = j.getRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING);
            boolean aa = j.getRenderingHint(RenderingHints.KEY_ANTIALIASING) == RenderingHints.VALUE_ANTIALIAS_ON;
            // Text follows the antialiasing hint by default.
            boolean aaText = textHint == RenderingHints.VALUE_TEXT_ANTIALIAS_ON
                    || aa && textHint == RenderingHints.VALUE_TEXT_ANTIALIAS_DEFAULT;
            boolean translucent = extraAlpha(j) != 1f;
            switch (s.kind()) {
                case TEXT:
                    if (aaText) return 2;
                    return translucent || j.getColor().getAlpha() != 255 ? 1 : 0;
                case IMAGE:
                    return translucent ? 1 : 0;
                case TRANSLUCENT_IMAGE:
                    return 1;
                default:
                    int c = aa ? 2 : 0;
                    if (!(j.getPaint() instanceof Color) || translucent || j.getColor().getAlpha() != 255) c++;
                    return c;
            }
        }

        /** Java2D's copy: the source under the translation rounded, the destination cut to the clip. */
        private void copy(Rectangle2D a, AffineTransform t, Graphics2D j, Step s) {
            int tx = (int) Math.floor(t.getTranslateX() + 0.5), ty = (int) Math.floor(t.getTranslateY() + 0.5);
            Rectangle src = grow(new Rectangle((int) a.getX() + tx, (int) a.getY() + ty, (int) a.getWidth(), (int) a.getHeight()), 1)
                    .intersection(new Rectangle(0, 0, W, H));
            if (src.isEmpty()) return;
            String[] p = s.text().replaceAll("[^0-9,-]", "").split(",");
            int dx = Integer.parseInt(p[4]), dy = Integer.parseInt(p[5]);
            int[] old = bound.clone();
            Rectangle dst = new Rectangle(src.x + dx, src.y + dy, src.width, src.height)
                    .intersection(grow(clipBounds(j), 1)).intersection(new Rectangle(0, 0, W, H));
            for (int y = dst.y; y < dst.y + dst.height; y++)
                for (int x = dst.x; x < dst.x + dst.width; x++) {
                    int m = 0;
                    for (int v = -1; v <= 1; v++)
                        for (int u = -1; u <= 1; u++) {
                            int sx = x - dx + u, sy = y - dy + v;
                            if (sx >= 0 && sy >= 0 && sx < W && sy < H) m = Math.max(m, old[sy * W + sx]);
                        }
                    bound[y * W + x] = Math.max(bound[y * W + x], m);
                }
            // Under an extra alpha the copy blends.
            if (extraAlpha(j) != 1f) add(dst, 1);
        }

        private static Rectangle clipBounds(Graphics2D j) {
            Shape c = j.getClip();
            Rectangle all = new Rectangle(0, 0, W, H);
            if (c == null) return all;
            return grow(j.getTransform().createTransformedShape(c).getBounds(), 1).intersection(all);
        }

        private static Rectangle grow(Rectangle r, int n) {
            return new Rectangle(r.x - n, r.y - n, r.width + 2 * n, r.height + 2 * n);
        }

        private void add(Rectangle r, int c) {
            if (c == 0) return;
            for (int y = Math.max(0, r.y); y < Math.min(H, r.y + r.height); y++)
                for (int x = Math.max(0, r.x); x < Math.min(W, r.x + r.width); x++) bound[y * W + x] += c;
        }

        private void set(Rectangle r, int c) {
            for (int y = Math.max(0, r.y); y < Math.min(H, r.y + r.height); y++)
                for (int x = Math.max(0, r.x); x < Math.min(W, r.x + r.width); x++) bound[y * W + x] = c;
        }
    }

    /** Runs the calls on both; a description of the first comparison that fails, or null. */
    static String run(List<Step> steps) {
        BufferedImage expected = new BufferedImage(W, H, BufferedImage.TYPE_INT_RGB);
        Side java2d = new Side(expected.createGraphics());
        Side layer = new Side(surface.createGraphics());
        Tolerance tolerance = new Tolerance();
        // Where the buffer is not kept the library draws each frame again after the swap, and
        // Mesa hands the same buffer back: a frame that does not start over opaque pixels would
        // blend its translucent calls twice there. The sequence is then one frame, from the
        // opaque fill, compared after its one flush.
        boolean flushes = GLESHost.bufferKeptAtSwap();
        for (int i = 0; i < steps.size(); i++) {
            Step s = steps.get(i);
            if (s.kind() == Kind.FLUSH && !flushes) continue;
            tolerance.before(s, java2d.stack.peek());
            java2d.run(s);
            layer.run(s);
            if (s.kind() == Kind.FLUSH) {
                surface.flush();
                String d = differences(expected, tolerance, "after call " + i);
                if (d != null) {
                    java2d.end();
                    layer.end();
                    surface.flush();
                    return d;
                }
            }
        }
        java2d.end();
        layer.end();
        surface.flush();
        return differences(expected, tolerance, "at the end");
    }

    private static String differences(BufferedImage expected, Tolerance tolerance, String when) {
        int[] actual = screen.pixels();
        StringBuilder b = new StringBuilder();
        int n = 0;
        for (int i = 0; i < actual.length; i++) {
            int e = expected.getRGB(i % W, i / W), a = actual[i];
            if (Java2DComparison.channelDifference(e, a) > tolerance.bound[i]) {
                if (n < 8)
                    b.append(String.format("%n  (%d, %d): %s, expected %s, tolerance %d", i % W, i / W,
                                           TestScreen.argb(a), TestScreen.argb(e), tolerance.bound[i]));
                n++;
            }
        }
        return n == 0 ? null : n + " pixels differ from Java2D " + when + ":" + b;
    }

    private static String listing(List<Step> steps) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < steps.size(); i++) b.append(String.format("%n  %2d  %s", i, steps.get(i)));
        return b.toString();
    }

    /** Drops calls one by one while the sequence still fails: the smallest failing sequence found. */
    private static List<Step> shrink(List<Step> steps) {
        List<Step> s = new ArrayList<>(steps);
        int tries = 0;
        boolean dropped = true;
        while (dropped && tries < 400) {
            dropped = false;
            for (int i = s.size() - 1; i >= 0 && tries < 400; i--) {
                List<Step> t = new ArrayList<>(s);
                t.remove(i);
                tries++;
                if (run(t) != null) {
                    s = t;
                    dropped = true;
                }
            }
        }
        return s;
    }

    private static void check(String what, List<Step> steps) {
        String d = run(steps);
        if (d == null) return;
        List<Step> small = shrink(steps);
        String ds = run(small);
        fail(what + ": " + d + "\ncalls:" + listing(steps)
             + (ds == null ? "\n(shrinking lost the failure)"
                : "\nthe smallest failing sequence found (" + small.size() + " calls): " + ds + listing(small)));
    }

    /** Sequences the fuzzing found failing once, shrunk: faults the layer had. */
    static List<List<Step>> regressions() {
        return List.of(
                // An image under a translation by fractions was filtered between its pixels;
                // Java2D draws it at the translation rounded.
                List.of(setTranslation(3, 0.4), drawImage(false, 57, -8)),
                List.of(translate(0.5, -0.25), drawImage(false, 20, 30, 27, 14), drawImage(true, 60, 40)),
                // copyArea ignored the extra alpha, which Java2D's copy blends by.
                List.of(setExtraAlpha(0.8f), fillOval(53, 77, 12, 9), copyArea(19, 56, 40, 34, -19, 8)),
                // copyArea under a translation by fractions copied nothing; Java2D rounds it.
                List.of(fillRect(10, 10, 20, 20), translate(0.5, 0.75), copyArea(5, 5, 30, 30, 40, 20)),
                // Under a translation by fractions Java2D's loops take fillRect, fillPolygon and
                // thin lines and outlines of a colour it copies at the translation rounded; the
                // layer drew them at the fractions.
                List.of(translate(0.75, 0.25), fillRect(55, -10, 47, 15), fillPolygon(new int[] {15, 97, 29, 98},
                        new int[] {37, 40, 62, 5}), drawLine(126, 40, 65, 0), drawRect(4, 60, 30, 20),
                        drawPolyline(new int[] {-3, 5, 55, 74, 49}, new int[] {35, -3, 18, 54, 34}), clearRect(70, 50, 20, 20)),
                // ... but a translucent colour's through shapes at the fractions.
                List.of(setColor(TRANSLUCENT[0]), translate(0.75, 0.25), fillRect(55, -10, 47, 15),
                        drawLine(126, 40, 65, 0), drawRect(4, 60, 30, 20)),
                // A rectangle filled under a translation by fractions was traced as a path, not
                // as the rectangle Java2D takes otherwise.
                List.of(translate(0.75, 0.25), fill(rect(89.3, 73, 79, 15)), fill(rect(10, 14, 30, 58))),
                // A translucent image Java2D scales under a translation by fractions is
                // transformed (nearest neighbours at the fractions), not scaled at them rounded.
                List.of(translate(0.25, 0.75), drawImage(true, 22, 17, 15, 11), drawImage(true, 60, 40, 41, 22)),
                // An antialiased fillRect under a translation by fractions has edges between pixels.
                List.of(translate(0.25, -0.25), antialiasing(true), fillRect(23, -8, 50, 61)),
                // A wide outline through the fallback for antialiasing or a gradient was cut to the
                // bounds of its path, not of its stroke.
                List.of(antialiasing(true), setStroke(5f, false), drawShape(trapezoid(4, 34, 51, 30, 6)),
                        drawLine(39, 23, 21, 56), antialiasing(false),
                        setGradient(48, 32, new Color(0x806040), 71, 66, Color.BLUE, false),
                        drawShape(triangle(50, 87, 22, 99, 43, 80))),
                // Under a shaped clip Java2D draws pixel calls as shapes, at the fractions.
                List.of(setClip(triangle(10, 8, 92, 64, 47, 72)), setTranslation(0, -0.5),
                        drawPolyline(new int[] {111, 68, 39, 29}, new int[] {17, 22, 36, 31}),
                        fillPolygon(new int[] {96, 75, 8}, new int[] {53, 1, -10}), clearRect(46, 12, 14, 67)));
    }

    @TestFactory
    Stream<DynamicTest> regressionSequencesEqualJava2D() {
        List<DynamicTest> tests = new ArrayList<>();
        List<List<Step>> all = regressions();
        for (int i = 0; i < all.size(); i++) {
            List<Step> steps = all.get(i);
            tests.add(DynamicTest.dynamicTest(steps.toString(), () -> check("regression", steps)));
        }
        return tests.stream();
    }

    @TestFactory
    Stream<DynamicTest> randomSequencesEqualJava2D() {
        List<DynamicTest> tests = new ArrayList<>();
        for (long seed = FIRST_SEED; seed < FIRST_SEED + SEEDS; seed++) {
            long s = seed;
            tests.add(DynamicTest.dynamicTest("seed " + s, () -> check("seed " + s, sequence(s))));
        }
        return tests.stream();
    }
}
