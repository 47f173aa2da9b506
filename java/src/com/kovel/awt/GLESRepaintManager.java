package com.kovel.awt;

import java.awt.Color;
import java.awt.Component;
import java.awt.Container;
import java.awt.Graphics2D;
import java.awt.Point;
import java.awt.Rectangle;
import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import javax.swing.JComponent;
import javax.swing.RepaintManager;

/**
 * A {@link RepaintManager} that paints only what changed: Swing's dirty regions of the trees it
 * was given, each through a {@link GLESGraphicsSurface} clipped to the region, every surface
 * flushed once per frame.
 *
 * <p>A toolkit installs it with {@link RepaintManager#setCurrentManager(RepaintManager)}, gives
 * it its roots with {@link #addRoot} (a {@link JComponent} painted onto a surface at an origin)
 * and calls {@link #paintFrame()} once per frame on the thread that drives the library. The
 * manager schedules nothing on the event dispatch thread: Swing's own manager would post its
 * painting there, and a tree without peers (a headless VM, where the layer runs) would have its
 * regions dropped, as {@code JComponent.getGraphics()} is null there.
 *
 * <p>What {@link JComponent#repaint} reports for a component under a root is kept here, in the
 * root's coordinates, clipped to the bounds of the component and of each of its ancestors (what
 * lies outside them is never shown), dropped where the component or an ancestor is invisible or
 * has no size. The regions of a root are a short list of rectangles, not one union: rectangles
 * that overlap, or that touch so that their union covers no more than both, are merged; far
 * apart ones stay apart (a table and a progress bar on either side of a window), up to
 * {@link #MAX_REGIONS}; past that a new rectangle is merged with the one whose union with it
 * grows least. The regions of
 * other components, under no root, go to Swing's own manager.
 *
 * <p>Each region is painted with {@code root.paint(g)} under a clip of the region, the root's
 * origin translated to; a root that is not opaque has the region filled with its background
 * colour (white where it has none) first, as a window's background would be. Every region thus
 * starts from opaque pixels, so a frame drawn twice into one buffer (the library's replay into a
 * buffer that already holds the frame) comes out the same; and as the library draws each frame's
 * queue into both buffers where it does not keep the back buffer at a swap, a partial frame keeps
 * both buffers whole in either swap mode.
 *
 * <p>A frame with nothing dirty posts nothing and does not flush: the buffers already hold the
 * last frame (both of them, where the library replays), so presenting it again would only cost a
 * swap.
 *
 * <p>Components laid out anew ({@link JComponent#revalidate}) are laid out before the regions are
 * painted. {@code Container.validate()} does nothing where a container has no peer, so for such
 * trees the manager lays out the validate root's containers itself and marks dirty the old and
 * new places of every component whose bounds changed (a component with a peer repaints those
 * itself when it moves). A component moved or hidden directly, outside a layout, repaints nothing
 * in a tree without peers: the code that moves it calls {@code repaint} on its parent.
 *
 * <p>Swing's double buffer is off under this manager: the surface draws into the window's back
 * buffer already.
 */
public class GLESRepaintManager extends RepaintManager {
    /** The most rectangles a root's regions are kept in. */
    public static final int MAX_REGIONS = 8;
    private static final Component[] NONE = new Component[0];

    /** A root, the surface it is painted onto, its origin there, and its pending regions. */
    private static final class Root {
        final JComponent component;
        final GLESGraphicsSurface surface;
        final int x, y;
        /** x0, y0, x1, y1 (exclusive ends) per region, in the root's coordinates. */
        int[] regions = new int[MAX_REGIONS * 4];
        int count;

        Root(JComponent component, GLESGraphicsSurface surface, int x, int y) {
            this.component = component;
            this.surface = surface;
            this.x = x;
            this.y = y;
        }
    }

    /** The roots in the order given; guarded by this. */
    private final List<Root> roots = new ArrayList<>();
    /** The same, for the frame to go through without allocating; made anew when roots change. */
    private Root[] rootArray = new Root[0];
    /** Validate roots under a root to lay out before the next frame; guarded by this. */
    private final Map<Component, Root> invalid = new IdentityHashMap<>();
    /** The pixels of the regions painted by the last frame that painted, over all roots. */
    private long lastArea;
    /** The regions being painted (taken from a root's list), reused frame after frame. */
    private int[] painting = new int[MAX_REGIONS * 4];
    /** Surfaces posted to by {@link #paintRegions()} and not yet flushed by {@link #paintFrame()}. */
    private final List<GLESGraphicsSurface> unflushed = new ArrayList<>(2);

    /** A manager with no roots yet, Swing's double buffer off. */
    public GLESRepaintManager() {
        setDoubleBufferingEnabled(false);
    }

    /**
     * Paints root onto the surface with the root's (0, 0) at (x, y) of the surface, from the next
     * frame on; the whole root is marked dirty. Roots must not overlap on one surface. Adding a
     * root again moves it.
     *
     * @throws NullPointerException if root or surface is null
     */
    public synchronized void addRoot(JComponent root, GLESGraphicsSurface surface, int x, int y) {
        if (root == null) throw new NullPointerException("root");
        if (surface == null) throw new NullPointerException("surface");
        removeRoot(root);
        roots.add(new Root(root, surface, x, y));
        rootArray = roots.toArray(new Root[0]);
        markCompletelyDirty(root);
    }

    /** Stops painting root; its pending regions are forgotten. Not a root: nothing happens. */
    public synchronized void removeRoot(JComponent root) {
        for (int i = 0; i < roots.size(); i++)
            if (roots.get(i).component == root) {
                Root r = roots.remove(i);
                rootArray = roots.toArray(new Root[0]);
                invalid.values().removeIf(v -> v == r);
                return;
            }
    }

    /**
     * The pending regions of a root, in its coordinates (empty for no regions or no root): what
     * the next frame paints of it.
     */
    public synchronized Rectangle[] dirtyRegions(JComponent root) {
        Root r = rootRecord(root);
        if (r == null) return new Rectangle[0];
        Rectangle[] out = new Rectangle[r.count];
        for (int i = 0; i < r.count; i++) {
            int o = i * 4;
            out[i] = new Rectangle(r.regions[o], r.regions[o + 1], r.regions[o + 2] - r.regions[o],
                                   r.regions[o + 3] - r.regions[o + 1]);
        }
        return out;
    }

    /** The pixels covered by the regions that the last frame painted, over all roots; 0 before any. */
    public synchronized long lastFrameArea() {
        return lastArea;
    }

    // ------------------------------------------------------------------ collecting regions

    @Override
    public void addDirtyRegion(JComponent c, int x, int y, int w, int h) {
        if (!addUnderRoot(c, x, y, w, h)) super.addDirtyRegion(c, x, y, w, h);
    }

    @Override
    public void markCompletelyDirty(JComponent c) {
        addDirtyRegion(c, 0, 0, Integer.MAX_VALUE, Integer.MAX_VALUE);
    }

    /**
     * For a root: its pending regions are forgotten. For a component under one: the regions
     * that lie inside its visible area are (those that reach beyond it stay). Else Swing's.
     */
    @Override
    public void markCompletelyClean(JComponent c) {
        synchronized (this) {
            Rectangle area = new Rectangle();
            Root r = locate(c, area);
            if (r != null) {
                int k = 0;
                for (int i = 0; i < r.count; i++) {
                    int o = i * 4;
                    boolean inside = r.component == c || (r.regions[o] >= area.x && r.regions[o + 1] >= area.y
                            && r.regions[o + 2] <= area.x + area.width && r.regions[o + 3] <= area.y + area.height);
                    if (!inside) {
                        System.arraycopy(r.regions, o, r.regions, k * 4, 4);
                        k++;
                    }
                }
                r.count = k;
                return;
            }
        }
        super.markCompletelyClean(c);
    }

    /**
     * Whether the next frame paints the whole visible area of c (one pending region holds it);
     * a component under no root: Swing's answer.
     */
    @Override
    public boolean isCompletelyDirty(JComponent c) {
        synchronized (this) {
            Rectangle area = new Rectangle();
            Root r = locate(c, area);
            if (r != null) {
                if (area.isEmpty()) return false;
                for (int i = 0; i < r.count; i++) {
                    int o = i * 4;
                    if (r.regions[o] <= area.x && r.regions[o + 1] <= area.y
                            && r.regions[o + 2] >= area.x + area.width && r.regions[o + 3] >= area.y + area.height)
                        return true;
                }
                return false;
            }
        }
        return super.isCompletelyDirty(c);
    }

    /**
     * The part of c that the next frame paints, in c's coordinates, as one rectangle (the
     * bounds of the pending regions over c's visible area); empty where none.
     */
    @Override
    public Rectangle getDirtyRegion(JComponent c) {
        synchronized (this) {
            Rectangle area = new Rectangle();
            Root r = locate(c, area);
            if (r != null) {
                Rectangle d = new Rectangle();
                for (int i = 0; i < r.count; i++) {
                    int o = i * 4;
                    Rectangle p = new Rectangle(r.regions[o], r.regions[o + 1], r.regions[o + 2] - r.regions[o],
                                                r.regions[o + 3] - r.regions[o + 1]).intersection(area);
                    if (p.isEmpty()) continue;
                    d = d.isEmpty() ? p : d.union(p);
                }
                if (d.isEmpty()) return new Rectangle();
                Point offset = offsetInRoot(c, r);
                d.translate(-offset.x, -offset.y);
                return d;
            }
        }
        return super.getDirtyRegion(c);
    }

    @Override
    public void addInvalidComponent(JComponent c) {
        synchronized (this) {
            Component validateRoot = null;
            for (Component p = c; p != null; p = p.getParent()) {
                if (p instanceof javax.swing.CellRendererPane) return;  // renderers are laid out as painted
                if (!p.isVisible()) return;
                Root r = rootRecord(p);
                if (validateRoot == null && (r != null || (p instanceof JComponent && ((JComponent) p).isValidateRoot())))
                    validateRoot = p;
                if (r != null) {
                    invalid.put(validateRoot, r);
                    return;
                }
            }
        }
        super.addInvalidComponent(c);
    }

    @Override
    public void removeInvalidComponent(JComponent c) {
        synchronized (this) {
            invalid.remove(c);
        }
        super.removeInvalidComponent(c);
    }

    /**
     * Lays out the components under the roots that asked to be laid out again, then Swing's
     * own. Components with a peer are validated; for a tree without, the validate root's
     * containers are laid out here and the old and new places of those that moved marked dirty.
     */
    @Override
    public void validateInvalidComponents() {
        Component[] pending = NONE;
        synchronized (this) {
            if (!invalid.isEmpty()) {
                pending = invalid.keySet().toArray(NONE);
                invalid.clear();
            }
        }
        for (Component c : pending) {
            if (c.isDisplayable()) c.validate();
            else if (c instanceof Container) layOut((Container) c);
        }
        super.validateInvalidComponents();
    }

    /** Lays out a container and those inside it; marks dirty where their children moved. */
    private void layOut(Container c) {
        Component[] kids = c.getComponents();
        Rectangle[] before = new Rectangle[kids.length];
        for (int i = 0; i < kids.length; i++) before[i] = kids[i].getBounds();
        c.doLayout();
        for (int i = 0; i < kids.length; i++) {
            Rectangle after = kids[i].getBounds();
            if (!after.equals(before[i]) && c instanceof JComponent) {
                JComponent parent = (JComponent) c;
                addDirtyRegion(parent, before[i].x, before[i].y, before[i].width, before[i].height);
                addDirtyRegion(parent, after.x, after.y, after.width, after.height);
            }
            if (kids[i] instanceof Container) layOut((Container) kids[i]);
        }
    }

    // ------------------------------------------------------------------ painting

    /** Paints the dirty regions as {@link #paintFrame()} does (Swing calls this name). */
    @Override
    public void paintDirtyRegions() {
        paintFrame();
    }

    /**
     * One frame: {@link #paintRegions()}, then each surface painted on flushed, once. Call it on
     * the thread that drives the library.
     *
     * @return false where nothing was dirty: nothing was posted and nothing flushed
     */
    public boolean paintFrame() {
        boolean any = paintRegions();
        for (GLESGraphicsSurface s : unflushed) s.flush();
        unflushed.clear();
        return any;
    }

    /**
     * Lays out what asked for it and posts every root's pending regions to its surface, without
     * flushing: the caller flushes the surfaces (a frame that paints more than Swing's tree).
     * Call it on the thread that drives the library.
     *
     * @return whether anything was posted
     */
    public boolean paintRegions() {
        unflushed.clear();
        validateInvalidComponents();
        Root[] all;
        synchronized (this) {
            all = rootArray;
        }
        long area = 0;
        boolean any = false;
        for (Root r : all) {
            int n;
            synchronized (this) {
                n = r.count;
                if (n == 0) continue;
                // Regions reported while the tree paints (a component repainting itself as it
                // paints) go to the next frame.
                int[] t = painting;
                painting = r.regions;
                r.regions = t;
                r.count = 0;
            }
            area += paint(r, painting, n);
            any = true;
            if (!unflushed.contains(r.surface)) unflushed.add(r.surface);
        }
        if (any) {
            synchronized (this) {
                lastArea = area;
            }
        }
        return any;
    }

    /** Paints n regions of a root onto its surface; the pixels they cover. */
    private static long paint(Root r, int[] regions, int n) {
        JComponent root = r.component;
        Color background = null;
        if (!root.isOpaque()) {
            background = root.getBackground();
            background = background == null ? Color.WHITE : new Color(background.getRGB() | 0xff000000);
        }
        long area = 0;
        Graphics2D g = r.surface.createGraphics();
        try {
            g.translate(r.x, r.y);
            for (int i = 0; i < n; i++) {
                int o = i * 4;
                int x0 = regions[o], y0 = regions[o + 1], w = regions[o + 2] - x0, h = regions[o + 3] - y0;
                area += (long) w * h;
                Graphics2D rg = (Graphics2D) g.create();
                try {
                    rg.clipRect(x0, y0, w, h);
                    if (background != null) {
                        rg.setColor(background);
                        rg.fillRect(x0, y0, w, h);
                    }
                    root.paint(rg);
                } finally {
                    rg.dispose();
                }
            }
        } finally {
            g.dispose();
        }
        return area;
    }

    // ------------------------------------------------------------------ regions of a root

    private Root rootRecord(Component c) {
        for (Root r : roots)
            if (r.component == c) return r;
        return null;
    }

    /**
     * The root above c (c itself included) and, in area, c's visible area in the root's
     * coordinates (clipped to c and each ancestor); null where c is under no root.
     */
    private Root locate(Component c, Rectangle area) {
        long x0 = 0, y0 = 0, x1 = c.getWidth(), y1 = c.getHeight();
        for (Component p = c; p != null; p = p.getParent()) {
            Root r = rootRecord(p);
            if (r != null) {
                area.setBounds((int) x0, (int) y0, (int) Math.max(0, x1 - x0), (int) Math.max(0, y1 - y0));
                return r;
            }
            long px = p.getX(), py = p.getY();
            Container parent = p.getParent();
            x0 += px; y0 += py; x1 += px; y1 += py;
            if (parent != null) {
                x0 = Math.max(x0, 0); y0 = Math.max(y0, 0);
                x1 = Math.min(x1, parent.getWidth()); y1 = Math.min(y1, parent.getHeight());
            }
        }
        return null;
    }

    /** Where c's (0, 0) lies in the root's coordinates. */
    private static Point offsetInRoot(Component c, Root r) {
        int x = 0, y = 0;
        for (Component p = c; p != null && p != r.component; p = p.getParent()) {
            x += p.getX();
            y += p.getY();
        }
        return new Point(x, y);
    }

    /**
     * Adds the region (x, y, w, h) of c to the root above it: false where c is under no root.
     * Dropped (true) where it is empty once clipped, or c or an ancestor is invisible.
     */
    private boolean addUnderRoot(JComponent c, int x, int y, int w, int h) {
        if (c == null) return false;
        synchronized (this) {
            if (roots.isEmpty()) return false;
            // In the component's coordinates, clipped to it; then to each ancestor on the way up.
            long x0 = Math.max(x, 0), y0 = Math.max(y, 0);
            long x1 = Math.min((long) x + Math.max(w, 0), c.getWidth());
            long y1 = Math.min((long) y + Math.max(h, 0), c.getHeight());
            boolean shown = true;
            for (Component p = c; p != null; p = p.getParent()) {
                if (!p.isVisible()) shown = false;
                Root r = rootRecord(p);
                if (r != null) {
                    if (shown && x1 > x0 && y1 > y0) add(r, (int) x0, (int) y0, (int) x1, (int) y1);
                    return true;
                }
                long px = p.getX(), py = p.getY();
                x0 += px; y0 += py; x1 += px; y1 += py;
                Container parent = p.getParent();
                if (parent != null) {
                    x0 = Math.max(x0, 0); y0 = Math.max(y0, 0);
                    x1 = Math.min(x1, parent.getWidth()); y1 = Math.min(y1, parent.getHeight());
                }
            }
            return false;
        }
    }

    /** Adds a non-empty rectangle to a root's regions, merging as the class says. */
    private static void add(Root r, int x0, int y0, int x1, int y1) {
        int[] v = r.regions;
        boolean merged = true;
        while (merged) {
            merged = false;
            for (int i = 0; i < r.count; i++) {
                int o = i * 4;
                int ux0 = Math.min(x0, v[o]), uy0 = Math.min(y0, v[o + 1]);
                int ux1 = Math.max(x1, v[o + 2]), uy1 = Math.max(y1, v[o + 3]);
                boolean overlap = x0 < v[o + 2] && v[o] < x1 && y0 < v[o + 3] && v[o + 1] < y1;
                long union = (long) (ux1 - ux0) * (uy1 - uy0);
                long both = (long) (x1 - x0) * (y1 - y0) + (long) (v[o + 2] - v[o]) * (v[o + 3] - v[o + 1]);
                if (overlap || union <= both) {
                    x0 = ux0; y0 = uy0; x1 = ux1; y1 = uy1;
                    remove(r, i);
                    merged = true;
                    break;
                }
            }
        }
        if (r.count == MAX_REGIONS) {
            // The pair whose union grows least, the new rectangle counted, becomes one.
            int best = -1;
            long growth = Long.MAX_VALUE;
            for (int i = 0; i < r.count; i++) {
                int o = i * 4;
                long g = (long) (Math.max(x1, v[o + 2]) - Math.min(x0, v[o]))
                        * (Math.max(y1, v[o + 3]) - Math.min(y0, v[o + 1]))
                        - (long) (x1 - x0) * (y1 - y0) - (long) (v[o + 2] - v[o]) * (v[o + 3] - v[o + 1]);
                if (g < growth) {
                    growth = g;
                    best = i;
                }
            }
            int o = best * 4;
            int nx0 = Math.min(x0, v[o]), ny0 = Math.min(y0, v[o + 1]);
            int nx1 = Math.max(x1, v[o + 2]), ny1 = Math.max(y1, v[o + 3]);
            remove(r, best);
            add(r, nx0, ny0, nx1, ny1);
            return;
        }
        int o = r.count * 4;
        v[o] = x0;
        v[o + 1] = y0;
        v[o + 2] = x1;
        v[o + 3] = y1;
        r.count++;
    }

    private static void remove(Root r, int i) {
        System.arraycopy(r.regions, (i + 1) * 4, r.regions, i * 4, (r.count - i - 1) * 4);
        r.count--;
    }
}
