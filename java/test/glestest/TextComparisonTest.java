package glestest;

import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovel.awt.GLESGraphicsSurface;
import com.kovel.host.GLESImages;
import java.awt.Color;
import java.awt.Component;
import java.awt.Container;
import java.awt.Dimension;
import java.awt.Font;
import java.awt.Graphics2D;
import java.awt.HeadlessException;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Consumer;
import java.util.function.Supplier;
import java.util.stream.Stream;
import javax.swing.JButton;
import javax.swing.JComponent;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.JScrollPane;
import javax.swing.JTable;
import javax.swing.UIManager;
import javax.swing.plaf.metal.MetalLookAndFeel;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;

/**
 * Text through the toolkit's Graphics against Java2D painting into a BufferedImage, every pixel:
 * fonts x colours x backgrounds x text hints x origins, and Swing components with the text hints
 * the desktop gives them. Each hint setting and kind of colour has the largest difference per
 * channel it must stay within (the table {@link #TOLERANCES}); a report of what was measured is
 * written to text-comparison.md in the test output directory.
 *
 * <p>LCD text of an opaque colour is drawn greyscale by default: it is compared with Java2D's
 * greyscale antialiased text, and with Java2D's LCD text where the destination is read back
 * ({@code -Dglesrender.text.lcd=readback}). Java2D itself draws LCD text of a translucent colour
 * greyscale.
 */
class TextComparisonTest {
    private static final int W = 400;
    private static final int H = 180;
    private static final int CELL_W = 100;
    private static final int CELL_H = 22;
    private static final int FRAME_H = 4 * CELL_H;

    private static final Font[] FONTS = {
            new Font(Font.DIALOG, Font.PLAIN, 12), new Font(Font.SERIF, Font.PLAIN, 14),
            new Font(Font.MONOSPACED, Font.PLAIN, 11), new Font(Font.SERIF, Font.BOLD | Font.ITALIC, 16)};
    /** Pairs that Java2D draws overlapping (kerning pairs, italic f, j under the line before). */
    private static final String TEXT = "AVWfy ffj, T.";
    private static final Color[] COLOURS = {
            new Color(0x20, 0x24, 0x30), new Color(0xf0, 0xee, 0xe0), new Color(200, 30, 60, 128),
            new Color(20, 60, 220, 40)};
    private static final Color[] BACKGROUNDS = {Color.WHITE, Color.BLACK, new Color(0x7a, 0x8a, 0x9a)};
    private static final float[] FRACTIONS = {0.25f, 0.5f, 0.75f, 0.3f, 0.9f, 0.1f, 0.625f};
    private static final double[] TRANSLATIONS = {-0.75, -0.5, -0.25, 0.25, 0.5, 0.75, 0.4};

    /** A text hint setting: text antialiasing, fractional metrics, LCD text read back. */
    private record Setting(String name, Object aa, Object fm, boolean readBack) {
        boolean lcd() {
            return aa == RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_HRGB;
        }
    }

    private static final List<Setting> SETTINGS = new ArrayList<>();

    static {
        Object[][] aas = {{"off", RenderingHints.VALUE_TEXT_ANTIALIAS_OFF},
                          {"on", RenderingHints.VALUE_TEXT_ANTIALIAS_ON},
                          {"LCD HRGB", RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_HRGB},
                          {"GASP", RenderingHints.VALUE_TEXT_ANTIALIAS_GASP}};
        for (Object[] aa : aas)
            for (boolean fm : new boolean[] {false, true})
                SETTINGS.add(new Setting(aa[0] + (fm ? ", fractional metrics" : ""), aa[1],
                                         fm ? RenderingHints.VALUE_FRACTIONALMETRICS_ON
                                            : RenderingHints.VALUE_FRACTIONALMETRICS_OFF, false));
        for (boolean fm : new boolean[] {false, true})
            SETTINGS.add(new Setting("LCD HRGB read back" + (fm ? ", fractional metrics" : ""),
                                     RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_HRGB,
                                     fm ? RenderingHints.VALUE_FRACTIONALMETRICS_ON
                                        : RenderingHints.VALUE_FRACTIONALMETRICS_OFF, true));
    }

    /**
     * The largest difference per channel from Java2D, by text antialiasing and colour. GL's
     * blend of a glyph's coverage may round otherwise than Java2D's loops, by 1. Java2D blends
     * each glyph: where two antialiased glyphs overlap, a translucent colour's run (layers of
     * glyphs that do not overlap) is blended twice, 2 in all; an opaque colour's run is one
     * image of their coverage, blended once, 2 from Java2D's two roundings. LCD through the
     * cache is compared with Java2D's greyscale text, LCD read back with its LCD text (which
     * Java2D draws greyscale for a translucent colour).
     */
    private static final Object[][] TOLERANCES = {
            // text antialiasing,  opaque, translucent
            {"off",                0,      1},
            {"on",                 2,      2},
            {"GASP",               2,      2},
            {"LCD HRGB",           2,      2},
            {"LCD HRGB read back", 0,      2}};

    private static int tolerance(Setting s, boolean translucent) {
        String kind = s.readBack() ? "LCD HRGB read back" : s.name().replace(", fractional metrics", "");
        for (Object[] t : TOLERANCES)
            if (t[0].equals(kind)) return (Integer) t[translucent ? 2 : 1];
        throw new AssertionError("no tolerance for " + s.name());
    }

    /** Where each cell's text starts and how: the origin's kind. */
    private enum Origin {
        INTEGER("integer origin"),
        FRACTION("drawString(float, float) at fractions"),
        TRANSLATE("fractional translate and a fractional origin"),
        NEGATIVE("negative fractional translate, origins left of the screen");

        final String what;

        Origin(String what) {
            this.what = what;
        }
    }

    private static TestScreen screen;
    private static GLESGraphicsSurface surface;
    /** Largest difference measured by setting and colour kind; the LCD settings' from LCD too. */
    private static final Map<String, int[]> MEASURED = new LinkedHashMap<>();
    private static final List<String> SWING_ROWS = new ArrayList<>();

    @BeforeAll
    static void open() {
        screen = TestScreen.openEmptyingTextures(W, H);
        surface = Java2DComparison.surfaceOn(screen);
    }

    @AfterAll
    static void report() throws IOException {
        System.clearProperty("glesrender.text.lcd");
        Java2DComparison.release(surface);
        StringBuilder b = new StringBuilder();
        b.append("| hint setting | colour | tolerance | largest difference | from Java2D's LCD text |\n");
        b.append("|---|---|---:|---:|---:|\n");
        for (Map.Entry<String, int[]> e : MEASURED.entrySet()) {
            int[] m = e.getValue();
            b.append(e.getKey()).append(" | ").append(m[0]).append(" | ").append(m[1]).append(" | ")
             .append(m[2] < 0 ? "" : String.valueOf(m[2])).append(" |\n");
        }
        b.append("\n| Swing component | text hints | compared with | tolerance | largest difference | pixels equal |\n");
        b.append("|---|---|---|---:|---:|---:|\n");
        for (String r : SWING_ROWS) b.append(r).append('\n');
        Java2DComparison.writeReport("text-comparison.md", b.toString());
        System.out.println(b);
    }

    private static void paintCells(Graphics2D g, Setting s, Origin o, boolean lcdAsGreyscale) {
        Object aa = lcdAsGreyscale && s.lcd() ? RenderingHints.VALUE_TEXT_ANTIALIAS_ON : s.aa();
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, aa);
        g.setRenderingHint(RenderingHints.KEY_FRACTIONALMETRICS, s.fm());
        for (int row = 0; row < FONTS.length; row++)
            for (int col = 0; col < COLOURS.length; col++) {
                int i = row * COLOURS.length + col;
                int x = col * CELL_W + 3, y = row * CELL_H + 16;
                float fa = FRACTIONS[i % FRACTIONS.length], fb = FRACTIONS[(i + 3) % FRACTIONS.length];
                double ta = TRANSLATIONS[i % TRANSLATIONS.length], tb = TRANSLATIONS[(i + 2) % TRANSLATIONS.length];
                Graphics2D c = (Graphics2D) g.create();
                c.clipRect(col * CELL_W, row * CELL_H, CELL_W, CELL_H);
                c.setFont(FONTS[row]);
                c.setColor(COLOURS[col]);
                switch (o) {
                    case INTEGER -> c.drawString(TEXT, x, y);
                    case FRACTION -> c.drawString(TEXT, x + fa, y + fb);
                    case TRANSLATE -> {
                        c.translate(x + ta, y + tb);
                        c.drawString(TEXT, fa - 0.5f, fb - 0.5f);
                    }
                    case NEGATIVE -> {
                        c.translate(-200 + ta, -100 + tb);
                        // The first column starts left of the screen.
                        c.drawString(TEXT, x + 200 - (col == 0 ? 7 : 0) - fa, y + 100 - fb);
                    }
                }
                c.dispose();
            }
    }

    private static BufferedImage java2d(Color bg, Setting s, Origin o, boolean lcdAsGreyscale) {
        return Java2DComparison.java2D(W, FRAME_H, bg, j -> paintCells(j, s, o, lcdAsGreyscale));
    }

    @TestFactory
    Stream<DynamicTest> textEqualsJava2D() {
        List<DynamicTest> tests = new ArrayList<>();
        for (Setting s : SETTINGS)
            for (Color bg : BACKGROUNDS)
                tests.add(DynamicTest.dynamicTest(s.name() + " on " + TestScreen.argb(bg.getRGB()),
                                                  () -> compare(s, bg)));
        return tests.stream();
    }

    private static void compare(Setting s, Color bg) throws IOException {
        if (s.readBack()) System.setProperty("glesrender.text.lcd", "readback");
        else System.clearProperty("glesrender.text.lcd");
        List<String> failures = new ArrayList<>();
        for (Origin o : Origin.values()) {
            BufferedImage expected = java2d(bg, s, o, s.lcd() && !s.readBack());
            BufferedImage lcd = s.lcd() && !s.readBack() ? java2d(bg, s, o, false) : null;
            Java2DComparison.paintedByLayer(surface, bg, g -> paintCells(g, s, o, false));
            int[] actual = screen.pixels(0, 0, W, FRAME_H);
            boolean written = false;
            for (int row = 0; row < FONTS.length; row++)
                for (int col = 0; col < COLOURS.length; col++) {
                    boolean translucent = COLOURS[col].getAlpha() != 255;
                    int d = maxDifference(expected, actual, col * CELL_W, row * CELL_H);
                    int dl = lcd == null ? -1 : maxDifference(lcd, actual, col * CELL_W, row * CELL_H);
                    String k = "| " + s.name() + " | " + (translucent ? "translucent" : "opaque");
                    int[] m = MEASURED.computeIfAbsent(k, x -> new int[] {tolerance(s, translucent), 0, -1});
                    m[1] = Math.max(m[1], d);
                    m[2] = Math.max(m[2], dl);
                    if (d > tolerance(s, translucent)) {
                        failures.add(o.what + ", " + FONTS[row].getFontName() + " " + FONTS[row].getSize() + ", "
                                     + TestScreen.argb(COLOURS[col].getRGB()) + ": " + d + " per channel");
                        if (!written) write(s.name() + " " + o + " " + Integer.toHexString(bg.getRGB()), expected, actual);
                        written = true;
                    }
                }
        }
        assertTrue(failures.isEmpty(), s.name() + " on " + TestScreen.argb(bg.getRGB())
                   + ": cells differ from Java2D beyond the tolerance: " + failures);
    }

    private static int maxDifference(BufferedImage e, int[] a, int x0, int y0) {
        int m = 0;
        for (int y = y0; y < y0 + CELL_H; y++)
            for (int x = x0; x < x0 + CELL_W; x++) m = Math.max(m, Java2DComparison.channelDifference(e.getRGB(x, y), a[y * W + x]));
        return m;
    }

    private static void write(String name, BufferedImage expected, int[] actual) throws IOException {
        Java2DComparison.writeImages("text", name, expected, actual, expected.getWidth(), expected.getHeight());
    }

    /**
     * Text that Java2D lays out (combining marks, Arabic joining) is not the glyphs of the
     * string's glyph vector: a translucent colour's run is drawn by Java2D itself.
     */
    @org.junit.jupiter.api.Test
    void textThatJava2DLaysOutEqualsJava2D() throws IOException {
        String[] texts = {"cafe\u0301 n\u0303o\u0308", "\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645"};
        Consumer<Graphics2D> paint = g -> {
            g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
            g.setFont(new Font(Font.SERIF, Font.PLAIN, 16));
            for (int i = 0; i < COLOURS.length; i++)
                for (int t = 0; t < texts.length; t++) {
                    g.setColor(COLOURS[i]);
                    g.drawString(texts[t], 4 + t * 200, 18 + i * CELL_H);
                }
        };
        BufferedImage expected = Java2DComparison.java2D(W, FRAME_H, BACKGROUNDS[2], paint);
        Java2DComparison.paintedByLayer(surface, BACKGROUNDS[2], paint);
        int[] actual = screen.pixels(0, 0, W, FRAME_H);
        for (int i = 0; i < COLOURS.length; i++) {
            boolean translucent = COLOURS[i].getAlpha() != 255;
            int d = Math.max(maxDifference(expected, actual, 0, i * CELL_H),
                             Math.max(maxDifference(expected, actual, 200, i * CELL_H),
                                      Math.max(maxDifference(expected, actual, 100, i * CELL_H),
                                               maxDifference(expected, actual, 300, i * CELL_H))));
            if (d > 2) write("laid out " + i, expected, actual);
            assertTrue(d <= 2, TestScreen.argb(COLOURS[i].getRGB()) + ": " + d + " per channel from Java2D"
                       + (translucent ? "" : " (one image of an opaque colour's coverage)"));
        }
    }

    /** Counts the bytes of the live glyph images (one byte a pixel). */
    private static final class GlyphBytes implements com.kovel.GLESImageProducer {
        final Map<Long, Integer> live = new java.util.HashMap<>();
        long made;

        @Override
        public long createImage(int format, int width, int height, byte[] pixels, boolean modulate) {
            long h = GLESImages.producer().createImage(format, width, height, pixels, modulate);
            if (format == GL_ALPHA) {
                live.put(h, width * height);
                made++;
            }
            return h;
        }

        @Override
        public void giveUp(long image) {
            live.remove(image);
            GLESImages.producer().giveUp(image);
        }

        long bytes() {
            return live.values().stream().mapToLong(Integer::longValue).sum();
        }
    }

    /**
     * Runs kept as layers stay within the glyph cache's bound of 2 MiB of coverage (every
     * layer counted); each run here has overlapping glyphs, so more images than runs are made.
     */
    @org.junit.jupiter.api.Test
    void layeredRunsStayWithinTheCacheBound() {
        GlyphBytes producer = new GlyphBytes();
        GLESGraphicsSurface own = new GLESGraphicsSurface(screen.handle(), W, H, producer);
        Graphics2D g = own.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setFont(new Font(Font.SERIF, Font.BOLD | Font.ITALIC, 160));
        g.setColor(new Color(40, 80, 160, 128));
        long most = 0;
        int runs = 24;
        for (int i = 0; i < runs; i++) {
            g.drawString("W/W\\/" + (char) ('A' + i), 0, 160);
            most = Math.max(most, producer.bytes());
        }
        g.dispose();
        own.flush();
        assertTrue(producer.made > runs, "runs of overlapping glyphs are layers: " + producer.made + " images");
        assertTrue(most <= 2 << 20, "glyph images beyond the bound: " + most + " bytes live");
        assertTrue(producer.live.size() < producer.made, "the least recently drawn runs are given up");
        own.releaseImages();
        own.flush();
        assertTrue(producer.live.isEmpty(), "released: " + producer.live);
    }

    // ------------------------------------------------------------------ Swing

    /** Components whose text Swing draws with the hints of its components. */
    private static Map<String, Supplier<JComponent>> components() {
        Map<String, Supplier<JComponent>> m = new LinkedHashMap<>();
        m.put("label", () -> new JLabel("Label text: AVWfy, 42"));
        m.put("button", () -> new JButton("Apply to all"));
        m.put("disabled button", () -> {
            JButton b = new JButton("Not now");
            b.setEnabled(false);
            return b;
        });
        m.put("table cells", () -> {
            Object[][] rows = new Object[4][];
            for (int i = 0; i < rows.length; i++) rows[i] = new Object[] {"file" + i + ".txt", 100 * i + 7, "Wavy"};
            JTable t = new JTable(rows, new String[] {"Name", "Size", "Kind"});
            t.setRowSelectionInterval(1, 1);
            JScrollPane sp = new JScrollPane(t);
            sp.setColumnHeaderView(t.getTableHeader());
            sp.setPreferredSize(new Dimension(300, 100));
            JPanel p = new JPanel(new java.awt.BorderLayout());
            p.add(sp);
            return p;
        });
        return m;
    }

    /**
     * The text hints that {@code -Dawt.useSystemAAFontSettings=lcd} or {@code =on} gives Swing
     * (the toolkit's desktop hints, which the look-and-feel puts on its components: the
     * antialiasing hint, Java2D's default contrast), put on the components directly: the
     * toolkit reads that property once in a VM.
     */
    private static void textHints(Component c, Object aa) {
        if (c instanceof JComponent) ((JComponent) c).putClientProperty(RenderingHints.KEY_TEXT_ANTIALIASING, aa);
        // A table's cells and header are painted by renderers, which are no children of it.
        if (c instanceof JTable) {
            JTable t = (JTable) c;
            for (Class<?> k : new Class<?>[] {Object.class, Number.class})
                textHints(t.prepareRenderer(t.getDefaultRenderer(k), 0, 0), aa);
            if (t.getTableHeader() != null) {
                textHints(t.getTableHeader(), aa);
                textHints((Component) t.getTableHeader().getDefaultRenderer(), aa);
            }
        }
        if (c instanceof Container)
            for (Component k : ((Container) c).getComponents()) textHints(k, aa);
    }

    /** A Swing setting: the desktop's text hint, and what the layer's painting is compared with. */
    private record SwingCase(String hints, Object aa, boolean readBack, Object expectedAA, String against, int tolerance) {}

    /** Swing's text colours are opaque: the tolerances of {@link #TOLERANCES} for them. */
    private static final SwingCase[] SWING = {
            new SwingCase("on", RenderingHints.VALUE_TEXT_ANTIALIAS_ON, false, RenderingHints.VALUE_TEXT_ANTIALIAS_ON,
                          "Java2D", 2),
            new SwingCase("lcd", RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_HRGB, false,
                          RenderingHints.VALUE_TEXT_ANTIALIAS_ON, "Java2D with greyscale text", 2),
            new SwingCase("lcd, read back", RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_HRGB, true,
                          RenderingHints.VALUE_TEXT_ANTIALIAS_LCD_HRGB, "Java2D", 0)};

    @TestFactory
    Stream<DynamicTest> swingTextEqualsJava2D() throws Exception {
        List<DynamicTest> tests = new ArrayList<>();
        for (SwingCase k : SWING)
            for (Map.Entry<String, Supplier<JComponent>> e : components().entrySet())
                tests.add(DynamicTest.dynamicTest(e.getKey() + ", awt.useSystemAAFontSettings=" + k.hints(),
                                                  () -> compareSwing(k, e.getKey(), e.getValue())));
        return tests.stream();
    }

    private static void compareSwing(SwingCase k, String name, Supplier<JComponent> make) throws Exception {
        javax.swing.LookAndFeel original = UIManager.getLookAndFeel();
        try {
            UIManager.setLookAndFeel(new MetalLookAndFeel());
            JComponent root = Java2DComparison.made(make, W, H, c -> {});
            Java2DComparison.onEventThread(() -> textHints(root, k.expectedAA()));
            BufferedImage expected = Java2DComparison.paintedByJava2D(root, Color.WHITE);
            Java2DComparison.onEventThread(() -> textHints(root, k.aa()));
            int w = root.getWidth(), h = root.getHeight();
            if (k.readBack()) System.setProperty("glesrender.text.lcd", "readback");
            else System.clearProperty("glesrender.text.lcd");
            Java2DComparison.paintedByLayer(surface, Color.WHITE, root::paint);
            System.clearProperty("glesrender.text.lcd");
            int[] actual = screen.pixels(0, 0, w, h);
            int max = 0;
            long equal = 0;
            for (int i = 0; i < actual.length; i++) {
                int m = Java2DComparison.channelDifference(expected.getRGB(i % w, i / w), actual[i]);
                max = Math.max(max, m);
                if (m == 0) equal++;
            }
            SWING_ROWS.add(String.format("| %s | %s | %s | %d | %d | %.2f %% |", name, k.hints(), k.against(), k.tolerance(),
                                         max, 100.0 * equal / actual.length));
            if (max > k.tolerance()) write("swing " + name + " " + k.hints(), expected, actual);
            assertTrue(max <= k.tolerance(), name + " with " + k.hints() + ": " + max + " per channel from " + k.against());
        } catch (HeadlessException e) {
            SWING_ROWS.add("| " + name + " | " + k.hints() + " | not painted: HeadlessException | | | |");
        } finally {
            UIManager.setLookAndFeel(original);
        }
    }
}
