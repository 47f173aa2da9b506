package glestest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovel.awt.GLESGraphicsSurface;
import com.kovel.awt.GLESRepaintManager;
import com.kovel.demo.SwingScene;
import com.kovel.host.GLESHost;
import java.awt.Color;
import java.awt.Container;
import java.awt.Graphics2D;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.function.Consumer;
import java.util.stream.Stream;
import javax.swing.JComponent;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.JProgressBar;
import javax.swing.JScrollPane;
import javax.swing.JTable;
import javax.swing.JViewport;
import javax.swing.LookAndFeel;
import javax.swing.RepaintManager;
import javax.swing.UIManager;
import javax.swing.plaf.metal.MetalLookAndFeel;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;

/**
 * {@link GLESRepaintManager} painting a small animated Swing tree (a label, a table scrolling in
 * its scroll pane, a progress bar; Metal) frame after frame, only where Swing marked it dirty: the
 * whole screen after every frame must equal the tree's last state painted whole by Java2D into a
 * BufferedImage, in the swap mode the suite runs in (the screen is read after the flush, so in the
 * replay mode every other frame checks the other buffer, which got the partial frame by the
 * replay only). Then the regions the manager keeps for marks whose regions are known by hand.
 */
class RepaintManagerTest {
    private static final int W = 176;
    private static final int H = 168;
    /** Where the root lies on the screen, and its size. */
    private static final int OX = 9, OY = 7, RW = 160, RH = 120;
    /** Where the second root (not opaque) lies, and its size. */
    private static final int OX2 = 9, OY2 = 132, RW2 = 60, RH2 = 30;
    /** The second root's background, under its translucent label. */
    private static final Color BACKGROUND2 = new Color(0xf0e0c0);
    private static final Color SCREEN = new Color(0x2040a0);

    private static TestScreen screen;
    private static GLESGraphicsSurface surface;
    private static LookAndFeel originalLaf;
    private static RepaintManager originalManager;
    private static GLESRepaintManager manager;
    private static Tree tree;

    /** The tree: a root without a layout manager, so that every bound is known. */
    static final class Tree {
        final JPanel root = new JPanel(null);
        final JLabel label = new JLabel("Frame 0");
        final JTable table;
        final JScrollPane scroll;
        final JProgressBar progress = new JProgressBar(0, 100);
        /** Partly outside the root: 20 x 10 of its 40 x 20 pixels show. */
        final JLabel edge = new JLabel("edge");
        final JLabel hidden = new JLabel("hidden");
        /** Laid out by a layout manager: a wider first label moves the second. */
        final JPanel flow = new JPanel(new java.awt.FlowLayout(java.awt.FlowLayout.LEFT, 2, 2));
        final JLabel first = new JLabel("a");
        final JLabel second = new JLabel("b");
        final JLabel empty = new JLabel("empty");
        /** Under no root. */
        final JLabel detached = new JLabel("detached");
        /**
         * A root that paints no background, with a label whose background is translucent: each
         * of its regions must start from the root's background, or the label blends again over
         * what the last frame left (and, where the library draws the frame again into the same
         * buffer, over itself).
         */
        final JPanel clear = new JPanel(null);
        final JLabel glass = new JLabel("0");

        Tree() {
            Object[][] rows = new Object[24][];
            for (int i = 0; i < rows.length; i++) rows[i] = new Object[] {i, "row " + i};
            table = new JTable(rows, new String[] {"#", "Name"});
            table.setRowSelectionInterval(1, 1);
            scroll = new JScrollPane(table);
            progress.setStringPainted(true);
            label.setOpaque(true);
            label.setBackground(new Color(0xe0f0e0));
            root.add(label).setBounds(4, 4, 70, 16);
            root.add(scroll).setBounds(80, 4, 76, 90);
            root.add(progress).setBounds(4, 100, 132, 16);
            root.add(edge).setBounds(140, 110, 40, 20);
            root.add(hidden).setBounds(4, 30, 60, 16);
            hidden.setVisible(false);
            root.add(empty).setBounds(4, 50, 0, 0);
            flow.add(first);
            flow.add(second);
            root.add(flow).setBounds(4, 70, 70, 24);
            root.setSize(RW, RH);
            SwingScene.noTextAntialiasing(root);
            SwingScene.layout(root);
            clear.setOpaque(false);
            clear.setBackground(BACKGROUND2);
            glass.setOpaque(true);
            glass.setBackground(new Color(200, 0, 0, 100));
            clear.add(glass).setBounds(5, 5, 40, 16);
            clear.setSize(RW2, RH2);
            SwingScene.noTextAntialiasing(clear);
        }

        /** Frame f's state: the table scrolled by a row, the next row selected, the bar moved. */
        void update(int f) {
            JViewport v = scroll.getViewport();
            v.setViewPosition(new Point(0, f * table.getRowHeight()));
            v.repaint();  // a view moved repaints itself only where it has a peer
            table.setRowSelectionInterval(f + 1, f + 1);
            progress.setValue(f * 17 % 101);
            label.setText("Frame " + f);
            glass.setText(Integer.toString(f));
        }
    }

    @BeforeAll
    static void open() throws Exception {
        System.setProperty("awt.useSystemAAFontSettings", "off");
        System.setProperty("swing.aatext", "false");
        originalLaf = UIManager.getLookAndFeel();
        UIManager.setLookAndFeel(new MetalLookAndFeel());
        screen = TestScreen.openEmptyingTextures(W, H);
        surface = Java2DComparison.surfaceOn(screen);
        // The screen around the root, in both buffers (where the library replays, by the replay).
        Graphics2D g = surface.createGraphics();
        g.setColor(SCREEN);
        g.fillRect(0, 0, W, H);
        g.dispose();
        surface.flush();
        originalManager = RepaintManager.currentManager(null);
        manager = new GLESRepaintManager();
        RepaintManager.setCurrentManager(manager);
        tree = new Tree();
        manager.addRoot(tree.root, surface, OX, OY);
        manager.addRoot(tree.clear, surface, OX2, OY2);
    }

    @AfterAll
    static void restore() throws Exception {
        RepaintManager.setCurrentManager(originalManager);
        Java2DComparison.release(surface);
        if (originalLaf != null) UIManager.setLookAndFeel(originalLaf);
    }

    private static String mode() {
        screen.renderer.makeActive();
        return GLESHost.bufferKeptAtSwap() ? "the buffer kept" : "replaying";
    }

    /**
     * The whole screen against the trees' state painted whole by Java2D (the second root over its
     * background); null when equal. Where the translucent label blends, GL and Java2D may round
     * a channel one step apart.
     */
    private static String differenceFromJava2D() {
        BufferedImage expected = new BufferedImage(W, H, BufferedImage.TYPE_INT_RGB);
        Graphics2D j = expected.createGraphics();
        j.setColor(SCREEN);
        j.fillRect(0, 0, W, H);
        Graphics2D j1 = (Graphics2D) j.create();
        j1.translate(OX, OY);
        tree.root.paint(j1);
        j1.dispose();
        j.translate(OX2, OY2);
        j.setColor(BACKGROUND2);
        j.fillRect(0, 0, RW2, RH2);
        tree.clear.paint(j);
        j.dispose();
        Rectangle blended = tree.glass.getBounds();
        blended.translate(OX2, OY2);
        int[] actual = screen.pixels();
        int count = 0, first = -1;
        for (int k = 0; k < actual.length; k++) {
            int a = actual[k], e = expected.getRGB(k % W, k / W);
            int step = blended.contains(k % W, k / W) ? 1 : 0;
            if (Java2DComparison.channelDifference(e, a) > step) {
                if (first < 0) first = k;
                count++;
            }
        }
        if (count == 0) return null;
        return count + " pixels differ from Java2D's, the first at (" + first % W + ", " + first / W + "): "
                + TestScreen.argb(actual[first]) + ", expected "
                + TestScreen.argb(expected.getRGB(first % W, first / W)) + " (" + mode() + ")";
    }

    /** Paints the pending regions; returns the Graphics calls the frame made. */
    private static long frame() {
        long before = surface.statistics().totalCalls();
        manager.paintFrame();
        return surface.statistics().totalCalls() - before;
    }

    @Test
    void partialFramesLeaveTheScreenAsAWholeRepaintWouldAndPostLess() {
        manager.markCompletelyDirty(tree.root);
        long whole = frame();
        assertEquals(null, differenceFromJava2D(), "the whole frame");
        for (int f = 1; f <= 4; f++) {
            tree.update(f);
            long calls = frame();
            assertEquals(null, differenceFromJava2D(), "frame " + f);
            // The label, the scroll pane and the bar changed: fewer calls than the whole tree
            // (regions painted without their clip would each make the whole tree's), and less
            // than three quarters of its pixels.
            assertTrue(calls < whole, "frame " + f + " made " + calls + " calls, the whole " + whole);
            assertTrue(manager.lastFrameArea() < RW * RH * 3 / 4,
                       "frame " + f + " painted " + manager.lastFrameArea() + " pixels of " + RW * RH);
        }
    }

    /** A mark, and the regions it leaves, in the root's coordinates, as worked out by hand. */
    private static DynamicTest mark(String name, Consumer<Tree> marks, Rectangle... expected) {
        return mark(name, tree.root, marks, expected);
    }

    /** The same, for the regions of one root (the other's must stay empty). */
    private static DynamicTest mark(String name, JComponent on, Consumer<Tree> marks, Rectangle... expected) {
        return DynamicTest.dynamicTest(name, () -> {
            manager.paintFrame();  // nothing left over from before
            marks.accept(tree);
            assertEquals(set(expected), set(manager.dirtyRegions(on)), name);
            JComponent other = on == tree.root ? tree.clear : tree.root;
            assertEquals(0, manager.dirtyRegions(other).length, "regions of the other root");
            long before = surface.statistics().totalCalls();
            boolean painted = manager.paintFrame();
            assertEquals(expected.length > 0, painted, "whether the frame painted");
            if (expected.length == 0)
                assertEquals(before, surface.statistics().totalCalls(), "calls of a frame with nothing dirty");
            assertEquals(null, differenceFromJava2D(), name);
            assertEquals(0, manager.dirtyRegions(on).length, "regions left after the frame");
        });
    }

    private static Set<Rectangle> set(Rectangle... r) {
        return new HashSet<>(Arrays.asList(r));
    }

    @TestFactory
    Stream<DynamicTest> regionsKeptForMarks() {
        return Stream.of(
                mark("nothing dirty", t -> {}),
                mark("a component of a root that is not opaque", tree.clear, t -> t.glass.repaint(),
                     new Rectangle(5, 5, 40, 16)),
                mark("a component", t -> t.label.repaint(), new Rectangle(4, 4, 70, 16)),
                mark("a component marked twice", t -> {
                    t.label.repaint();
                    t.label.repaint(10, 2, 20, 5);
                }, new Rectangle(4, 4, 70, 16)),
                mark("a region partly outside its component", t -> t.label.repaint(-10, -10, 30, 30),
                     new Rectangle(4, 4, 20, 16)),
                mark("a component partly outside the root", t -> t.edge.repaint(), new Rectangle(140, 110, 20, 10)),
                mark("a component's region outside its parent", t -> t.table.repaint(0, 300, 50, 10)),
                mark("an invisible component", t -> t.hidden.repaint()),
                mark("a component of no size", t -> t.empty.repaint()),
                mark("an empty region", t -> t.label.repaint(3, 3, 0, 5)),
                mark("a component under no root", t -> t.detached.repaint()),
                mark("regions far apart", t -> {
                    t.label.repaint();
                    t.progress.repaint();
                }, new Rectangle(4, 4, 70, 16), new Rectangle(4, 100, 132, 16)),
                mark("overlapping regions", t -> {
                    t.label.repaint(0, 0, 40, 10);
                    t.label.repaint(30, 5, 40, 11);
                }, new Rectangle(4, 4, 70, 16)),
                mark("regions side by side", t -> {
                    t.progress.repaint(0, 0, 60, 16);
                    t.progress.repaint(60, 0, 72, 16);
                }, new Rectangle(4, 100, 132, 16)),
                mark("a region inside another", t -> {
                    t.progress.repaint(10, 2, 5, 5);
                    t.progress.repaint();
                }, new Rectangle(4, 100, 132, 16)),
                mark("a region joining two", t -> {
                    t.label.repaint(0, 0, 10, 16);
                    t.label.repaint(60, 0, 10, 16);
                    t.label.repaint(5, 0, 60, 16);
                }, new Rectangle(4, 4, 70, 16)),
                mark("the whole root", t -> manager.markCompletelyDirty(t.root), new Rectangle(0, 0, RW, RH)));
    }

    /**
     * A label made wider: Swing repaints it where it was and asks for a layout, which moves the
     * label beside it. Without peers, Container.validate() does nothing: the manager lays the
     * tree out and repaints what moved, before it paints.
     */
    @Test
    void aLayoutRepaintsWhatMoved() throws Exception {
        manager.paintFrame();
        int before = tree.second.getX();
        tree.first.setText(tree.first.getText() + " wider");
        javax.swing.SwingUtilities.invokeAndWait(() -> {});  // revalidate() off the event thread goes there
        manager.paintFrame();
        assertTrue(tree.second.getX() > before, "the second label moved from " + before);
        assertEquals(null, differenceFromJava2D());
    }

    /** More far-apart regions than the manager keeps: fewer rectangles, none of the marks lost. */
    @Test
    void moreRegionsThanKeptAreMergedWithoutLosingAny() {
        manager.paintFrame();
        List<Rectangle> marked = new ArrayList<>();
        for (int i = 0; i < 12; i++) {
            int x = (i % 4) * 40 + (i / 4) * 3, y = (i / 4) * 40 + i;
            tree.root.repaint(x, y, 6, 5);
            marked.add(new Rectangle(x, y, 6, 5));
        }
        Rectangle[] kept = manager.dirtyRegions(tree.root);
        assertTrue(kept.length <= GLESRepaintManager.MAX_REGIONS, kept.length + " regions kept");
        for (Rectangle m : marked)
            for (int y = m.y; y < m.y + m.height; y++)
                for (int x = m.x; x < m.x + m.width; x++) {
                    final int px = x, py = y;
                    assertTrue(Arrays.stream(kept).anyMatch(k -> k.contains(px, py)),
                               "pixel (" + x + ", " + y + ") of " + m + " in none of " + Arrays.toString(kept));
                }
        manager.paintFrame();
        assertEquals(null, differenceFromJava2D());
    }

    /** The manager's answers to Swing about a component: its dirty part, whether all of it is. */
    @Test
    void dirtyRegionOfAComponentInItsOwnCoordinates() {
        manager.paintFrame();
        tree.root.repaint(0, 96, 20, 10);  // over the bar's top-left corner (4, 100)
        assertEquals(new Rectangle(0, 0, 16, 6), manager.getDirtyRegion(tree.progress));
        assertFalse(manager.isCompletelyDirty(tree.progress));
        assertEquals(new Rectangle(), manager.getDirtyRegion(tree.label));
        tree.progress.repaint();
        assertTrue(manager.isCompletelyDirty(tree.progress));
        manager.markCompletelyClean(tree.progress);
        assertEquals(1, manager.dirtyRegions(tree.root).length, "the region reaching out of the bar stays");
        manager.paintFrame();
        assertEquals(null, differenceFromJava2D());
    }
}
