package com.kovel.demo;

import java.awt.BorderLayout;
import java.awt.Component;
import java.awt.Container;
import java.awt.Dimension;
import java.awt.Graphics2D;
import java.awt.GridBagConstraints;
import java.awt.GridBagLayout;
import java.awt.Insets;
import java.awt.Point;
import java.awt.RenderingHints;
import javax.swing.BorderFactory;
import javax.swing.ButtonGroup;
import javax.swing.JButton;
import javax.swing.JCheckBox;
import javax.swing.JComboBox;
import javax.swing.JComponent;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.JProgressBar;
import javax.swing.JRadioButton;
import javax.swing.JScrollPane;
import javax.swing.JSlider;
import javax.swing.JSplitPane;
import javax.swing.JTable;
import javax.swing.JTextField;
import javax.swing.JTree;
import javax.swing.JViewport;
import javax.swing.RepaintManager;
import javax.swing.UIManager;
import javax.swing.plaf.metal.MetalLookAndFeel;

/**
 * A Swing window's contents without the window: a form, a table of a few hundred cells and a tree
 * under Metal, laid out for a given size and painted with {@code paint(Graphics)} into whatever
 * Graphics it is given. Each frame scrolls the table by one row and moves the progress bar, so
 * that frame after frame is real paint traffic, painted whole or, through a repaint manager that
 * collects Swing's dirty regions, only where it changed.
 */
public final class SwingScene {
    public static final int TABLE_ROWS = 200;

    private final JComponent root;
    private final JTable table;
    private final JScrollPane tableScroll;
    private final JProgressBar progress;
    private final JComponent form;

    /** Builds the tree under Metal, with text antialiasing off and Swing's double buffer off. */
    public SwingScene(int width, int height) {
        System.setProperty("awt.useSystemAAFontSettings", "off");
        System.setProperty("swing.aatext", "false");
        try {
            UIManager.setLookAndFeel(new MetalLookAndFeel());
        } catch (javax.swing.UnsupportedLookAndFeelException e) {
            throw new IllegalStateException(e);
        }
        form = form();
        progress = new JProgressBar(0, 100);
        progress.setStringPainted(true);
        GridBagConstraints c = new GridBagConstraints();
        c.gridx = 0;
        c.gridwidth = 2;
        c.fill = GridBagConstraints.HORIZONTAL;
        c.insets = new Insets(4, 6, 4, 6);
        form.add(progress, c);

        String[] cols = {"#", "Name", "Size", "Kind", "Modified"};
        Object[][] rows = new Object[TABLE_ROWS][];
        String[] kinds = {"text", "image", "archive", "data"};
        for (int i = 0; i < TABLE_ROWS; i++)
            rows[i] = new Object[] {i + 1, "document-" + i + ".txt", (i * 37 % 900 + 12) + " KB",
                                    kinds[i % 4], "2026-12-" + (1 + i % 28)};
        table = new JTable(rows, cols);
        table.setRowSelectionInterval(3, 3);
        tableScroll = new JScrollPane(table);
        tableScroll.setColumnHeaderView(table.getTableHeader());

        JTree tree = new JTree();
        for (int r = 0; r < tree.getRowCount(); r++) tree.expandRow(r);
        tree.setSelectionRow(2);
        JScrollPane treeScroll = new JScrollPane(tree);

        JSplitPane right = new JSplitPane(JSplitPane.VERTICAL_SPLIT, tableScroll, treeScroll);
        right.setDividerLocation(height * 11 / 20);
        JPanel panel = new JPanel(new BorderLayout());
        panel.add(form, BorderLayout.WEST);
        panel.add(right, BorderLayout.CENTER);
        root = panel;
        root.setSize(width, height);
        noTextAntialiasing(root);
        layout(root);
        RepaintManager.currentManager(root).setDoubleBufferingEnabled(false);
    }

    private static JComponent form() {
        JPanel p = new JPanel(new GridBagLayout());
        p.setBorder(BorderFactory.createTitledBorder("Account"));
        GridBagConstraints l = new GridBagConstraints(), f = new GridBagConstraints();
        l.gridx = 0;
        l.anchor = GridBagConstraints.LINE_END;
        l.insets = new Insets(4, 6, 4, 4);
        f.gridx = 1;
        f.fill = GridBagConstraints.HORIZONTAL;
        f.insets = new Insets(4, 0, 4, 6);
        p.add(new JLabel("Name"), l);
        p.add(new JTextField("Ada Lovelace", 14), f);
        p.add(new JLabel("E-mail"), l);
        p.add(new JTextField("ada@example.org", 14), f);
        p.add(new JLabel("Country"), l);
        p.add(new JComboBox<>(new String[] {"United Kingdom", "France", "Japan"}), f);
        p.add(new JLabel("Plan"), l);
        JPanel plans = new JPanel(new java.awt.FlowLayout(java.awt.FlowLayout.LEFT, 0, 0));
        ButtonGroup g = new ButtonGroup();
        for (String s : new String[] {"Basic", "Pro"}) {
            JRadioButton b = new JRadioButton(s, s.equals("Pro"));
            g.add(b);
            plans.add(b);
        }
        p.add(plans, f);
        p.add(new JLabel("Volume"), l);
        JSlider s = new JSlider(0, 10, 7);
        s.setMajorTickSpacing(5);
        s.setMinorTickSpacing(1);
        s.setPaintTicks(true);
        p.add(s, f);
        p.add(new JLabel(""), l);
        p.add(new JCheckBox("Send me the newsletter", true), f);
        JPanel buttons = new JPanel(new java.awt.FlowLayout(java.awt.FlowLayout.RIGHT, 6, 0));
        buttons.add(new JButton("Cancel"));
        buttons.add(new JButton("Save"));
        GridBagConstraints b = new GridBagConstraints();
        b.gridx = 0;
        b.gridwidth = 2;
        b.anchor = GridBagConstraints.LINE_END;
        b.insets = new Insets(8, 6, 4, 6);
        p.add(buttons, b);
        p.setPreferredSize(new Dimension(Math.max(260, p.getPreferredSize().width), 10));
        return p;
    }

    /**
     * Scrolls the table to the frame's row, selects it and moves the progress bar. Swing marks
     * dirty what changed (see {@code GLESRepaintManager}); the table's view moved by the scroll
     * repaints itself only where it is showing (has a peer, which blits it), so a tree without
     * peers marks its viewport dirty here.
     */
    public void update(int frame) {
        int rowHeight = table.getRowHeight();
        JViewport viewport = tableScroll.getViewport();
        int visible = viewport.getHeight() / Math.max(1, rowHeight);
        int top = frame % Math.max(1, TABLE_ROWS - visible);
        Point to = new Point(0, top * rowHeight);
        if (!to.equals(viewport.getViewPosition())) {
            viewport.setViewPosition(to);
            if (!viewport.isShowing()) viewport.repaint();
        }
        table.setRowSelectionInterval(top + 2, top + 2);
        progress.setValue(frame % 101);
        layout(root);
    }

    /** Paints the whole tree into g, as a window's paint would. */
    public void paint(Graphics2D g) {
        root.paint(g);
    }

    public int width() {
        return root.getWidth();
    }

    public int height() {
        return root.getHeight();
    }

    /** The root of the tree, for a window to show. */
    public JComponent root() {
        return root;
    }

    /** The table in its scroll pane, for painting it alone. */
    public JComponent tableArea() {
        return tableScroll;
    }

    /** The form, for painting it alone. */
    public JComponent formArea() {
        return form;
    }

    /** Text antialiasing off on c and every component under it (client property, as Swing reads it). */
    public static void noTextAntialiasing(Component c) {
        if (c instanceof JComponent)
            ((JComponent) c).putClientProperty(RenderingHints.KEY_TEXT_ANTIALIASING,
                                               RenderingHints.VALUE_TEXT_ANTIALIAS_OFF);
        if (c instanceof Container)
            for (Component k : ((Container) c).getComponents()) noTextAntialiasing(k);
    }

    /** Lays out c and every container under it: a tree without peers is not laid out by validate(). */
    public static void layout(Component c) {
        if (c instanceof Container) {
            ((Container) c).doLayout();
            for (Component k : ((Container) c).getComponents()) layout(k);
        }
    }
}
