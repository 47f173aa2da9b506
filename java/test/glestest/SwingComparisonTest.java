package glestest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovel.awt.GLESGraphicsSurface;
import com.kovel.demo.SwingDemo;
import com.kovel.demo.SwingScene;
import com.kovel.awt.GLESPaintStatistics;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.GraphicsEnvironment;
import java.awt.HeadlessException;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Supplier;
import javax.swing.JButton;
import javax.swing.JCheckBox;
import javax.swing.JComboBox;
import javax.swing.JComponent;
import javax.swing.JLabel;
import javax.swing.JList;
import javax.swing.JProgressBar;
import javax.swing.JRadioButton;
import javax.swing.JScrollPane;
import javax.swing.JSlider;
import javax.swing.JTabbedPane;
import javax.swing.JTable;
import javax.swing.JTextField;
import javax.swing.JTree;
import javax.swing.LookAndFeel;
import javax.swing.UIManager;
import javax.swing.plaf.metal.MetalLookAndFeel;
import javax.swing.plaf.nimbus.NimbusLookAndFeel;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * OpenJDK's own Swing components, unmodified, painted through the toolkit's Graphics and through
 * Java2D into a BufferedImage, compared pixel by pixel (text antialiasing off, the same fonts).
 * Writes a table per component and look-and-feel: the share of pixels equal, the share of
 * Graphics calls the natives drew, the fallbacks by kind, the largest difference per channel.
 *
 * <p>Metal must come out equal to the pixel; Nimbus, which paints with gradients, antialiasing
 * and translucent images, within 2 per channel on all but a few pixels of antialiased edges.
 */
class SwingComparisonTest {
    private static final int W = 360;
    private static final int H = 200;

    private static TestScreen screen;
    private static GLESGraphicsSurface surface;
    private static LookAndFeel original;

    @BeforeAll
    static void open() {
        System.setProperty("awt.useSystemAAFontSettings", "off");
        System.setProperty("swing.aatext", "false");
        screen = TestScreen.openEmptyingTextures(W, H);
        surface = Java2DComparison.surfaceOn(screen);
        original = UIManager.getLookAndFeel();
    }

    @AfterAll
    static void restore() throws Exception {
        Java2DComparison.release(surface);
        if (original != null) UIManager.setLookAndFeel(original);
    }

    /** The demo's Swing scene, frame after frame as the table scrolls, equals Java2D's painting. */
    @Test
    void demoSceneEqualsJava2DFrameAfterFrame() throws Exception {
        SwingScene scene = new SwingScene(W, H);
        for (int f = 0; f < 4; f++) {
            SwingDemo.frame(scene, surface, f * 7);
            BufferedImage expected = Java2DComparison.java2D(W, H, Color.WHITE, scene::paint);
            int[] actual = screen.pixels();
            int differ = 0;
            for (int i = 0; i < actual.length; i++)
                if ((actual[i] & 0xffffff) != (expected.getRGB(i % W, i / W) & 0xffffff)) differ++;
            if (differ != 0) Java2DComparison.writeImages("swing", "demo_scene_frame_" + f, expected, actual, W, H);
            assertEquals(0, differ, "frame " + f + ": pixels differ from Java2D");
        }
    }

    /** The components compared, made anew for each look-and-feel. */
    static Map<String, Supplier<JComponent>> components() {
        Map<String, Supplier<JComponent>> m = new LinkedHashMap<>();
        m.put("button", () -> new JButton("OK, go on"));
        m.put("check box", () -> {
            JCheckBox b = new JCheckBox("Remember me", true);
            return b;
        });
        m.put("radio button", () -> new JRadioButton("Express delivery", true));
        m.put("slider", () -> {
            JSlider s = new JSlider(0, 100, 35);
            s.setMajorTickSpacing(25);
            s.setMinorTickSpacing(5);
            s.setPaintTicks(true);
            s.setPaintLabels(true);
            return s;
        });
        m.put("progress bar", () -> {
            JProgressBar p = new JProgressBar(0, 100);
            p.setValue(62);
            p.setStringPainted(true);
            return p;
        });
        m.put("text field", () -> new JTextField("Some text, 42 chars of it", 20));
        m.put("combo box", () -> new JComboBox<>(new String[] {"Medium", "Small", "Large"}));
        m.put("table in a scroll pane", () -> {
            String[] cols = {"Name", "Size", "Kind", "Date"};
            Object[][] rows = new Object[30][];
            for (int i = 0; i < rows.length; i++)
                rows[i] = new Object[] {"file" + i + ".txt", 100 * i + 7, i % 3 == 0 ? "text" : "data", "2026-12-" + (10 + i % 20)};
            JTable t = new JTable(rows, cols);
            t.setRowSelectionInterval(2, 3);
            JScrollPane sp = new JScrollPane(t);
            sp.setColumnHeaderView(t.getTableHeader());
            sp.setPreferredSize(new Dimension(340, 180));
            return sp;
        });
        m.put("tree", () -> {
            JTree t = new JTree();
            t.expandRow(1);
            t.setSelectionRow(2);
            return t;
        });
        m.put("list", () -> {
            JList<String> l = new JList<>(new String[] {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"});
            l.setSelectedIndex(2);
            return l;
        });
        // Its list bullets save the antialiasing hint and put it back: a null answered would throw.
        m.put("HTML list in an editor pane", () -> {
            javax.swing.JEditorPane p = new javax.swing.JEditorPane("text/html",
                    "<html><body><ul><li>first item</li><li>second <b>bold</b> item</li>"
                    + "<li>third<ul><li>nested</li></ul></li></ul><ol><li>one</li><li>two</li></ol></body></html>");
            p.setPreferredSize(new Dimension(200, 130));
            // In a panel with a margin: the comparison asks Java2D to have painted a share of the
            // pixels in other than white, and the pane's own background is white.
            javax.swing.JPanel panel = new javax.swing.JPanel(new java.awt.BorderLayout());
            panel.setBorder(javax.swing.BorderFactory.createEmptyBorder(12, 12, 12, 12));
            panel.setBackground(new Color(0xe8ecf4));
            panel.add(p);
            return panel;
        });
        m.put("tabbed pane", () -> {
            JTabbedPane p = new JTabbedPane();
            p.addTab("General", new JLabel("General settings"));
            p.addTab("Display", new JLabel("Display"));
            p.addTab("Sound", new JLabel("Sound"));
            p.setPreferredSize(new Dimension(300, 120));
            return p;
        });
        return m;
    }

    /** One row of the report. */
    record Row(String lookAndFeel, String component, int width, int height, long equal,
               long pixels, long within2, int maxDifference, GLESPaintStatistics stats, String note) {
        double equalShare() {
            return pixels == 0 ? 0 : (double) equal / pixels;
        }

        double nativeShare() {
            long t = stats == null ? 0 : stats.totalCalls();
            return t == 0 ? 0 : (double) stats.nativeCalls() / t;
        }
    }

    private static Row compare(String laf, String name, Supplier<JComponent> make) throws Exception {
        try {
            // Made and painted by Java2D on the event thread, as Swing wants.
            JComponent root = Java2DComparison.made(make, W, H, SwingScene::noTextAntialiasing);
            BufferedImage expected = Java2DComparison.paintedByJava2D(root, Color.WHITE);
            int w = root.getWidth(), h = root.getHeight();

            GLESPaintStatistics copy = Java2DComparison.paintedByLayer(surface, Color.WHITE, root::paint);
            int[] actual = screen.pixels(0, 0, w, h);
            long equal = 0, within2 = 0;
            int max = 0;
            for (int i = 0; i < actual.length; i++) {
                int m = Java2DComparison.channelDifference(expected.getRGB(i % w, i / w), actual[i]);
                if (m == 0) equal++;
                if (m <= 2) within2++;
                max = Math.max(max, m);
            }
            if (equal != actual.length) Java2DComparison.writeImages("swing", laf + "_" + name, expected, actual, w, h);
            // A blank component would compare equal to anything: Java2D must have painted it.
            long painted = 0;
            for (int i = 0; i < actual.length; i++) if ((expected.getRGB(i % w, i / w) & 0xffffff) != 0xffffff) painted++;
            assertTrue(painted > actual.length / 20, laf + " " + name + ": Java2D painted only " + painted + " pixels");
            return new Row(laf, name, w, h, equal, actual.length, within2, max, copy, "");
        } catch (HeadlessException e) {
            return new Row(laf, name, 0, 0, 0, 0, 0, 0, null, "not painted: HeadlessException");
        }
    }

    private static List<Row> run(String laf, LookAndFeel lookAndFeel) throws Exception {
        UIManager.setLookAndFeel(lookAndFeel);
        List<Row> rows = new ArrayList<>();
        for (Map.Entry<String, Supplier<JComponent>> e : components().entrySet())
            rows.add(compare(laf, e.getKey(), e.getValue()));
        return rows;
    }

    static String report(List<Row> rows) {
        StringBuilder b = new StringBuilder();
        b.append("| look-and-feel | component | size | pixels equal | within 2 per channel | largest difference | Graphics calls by the natives | fallbacks |\n");
        b.append("|---|---|---|---:|---:|---:|---:|---|\n");
        for (Row r : rows) {
            if (r.stats() == null) {
                b.append("| ").append(r.lookAndFeel()).append(" | ").append(r.component()).append(" | | | | | | ")
                 .append(r.note()).append(" |\n");
                continue;
            }
            b.append(String.format("| %s | %s | %dx%d | %.2f %% | %.2f %% | %d | %.1f %% (%d of %d) | %s |%n",
                                   r.lookAndFeel(), r.component(), r.width(), r.height(), 100 * r.equalShare(),
                                   100.0 * r.within2() / r.pixels(), r.maxDifference(), 100 * r.nativeShare(),
                                   r.stats().nativeCalls(), r.stats().totalCalls(),
                                   r.stats().fallbacksByKind().isEmpty() ? "none" : r.stats().fallbacksByKind().toString()));
        }
        return b.toString();
    }

    private static void write(String name, List<Row> rows) throws IOException {
        String text = report(rows);
        Java2DComparison.writeReport(name, text);
        System.out.println(text);
    }

    @Test
    void metalEqualsJava2D() throws Exception {
        List<Row> rows = run("Metal", new MetalLookAndFeel());
        write("swing-metal.md", rows);
        for (Row r : rows) {
            assertEquals(r.pixels(), r.equal(), r.component() + " under Metal: pixels differ from Java2D");
            assertTrue(r.nativeShare() > 0.5, r.component() + ": most calls take the natives");
        }
    }

    @Test
    void nimbusIsCloseToJava2D() throws Exception {
        List<Row> rows = run("Nimbus", new NimbusLookAndFeel());
        write("swing-nimbus.md", rows);
        for (Row r : rows) {
            if (r.stats() == null) {
                // The headless JDK cannot paint Nimbus's slider (it asks for the mouse).
                assertTrue(GraphicsEnvironment.isHeadless(), r.component() + ": " + r.note());
                continue;
            }
            assertTrue(r.within2() >= r.pixels() * 0.99, r.component() + " under Nimbus: "
                       + (r.pixels() - r.within2()) + " of " + r.pixels() + " pixels differ by more than 2");
        }
    }

}
