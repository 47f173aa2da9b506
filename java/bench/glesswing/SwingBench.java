package glesswing;

import com.kovel.awt.GLESGraphicsSurface;
import com.kovel.awt.GLESPaintStatistics;
import com.kovel.awt.GLESRepaintManager;
import com.kovel.demo.SwingScene;
import com.kovel.host.GLESHost;
import com.kovel.host.GLESImages;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.GLESDirectRenderTarget;
import java.awt.Graphics2D;
import java.awt.Toolkit;
import java.util.Locale;
import javax.swing.JComponent;
import javax.swing.JFrame;
import javax.swing.RepaintManager;
import javax.swing.SwingUtilities;

/**
 * Real paint traffic: the demo's Swing tree (a form, a table of 200 rows scrolling one row a
 * frame, a progress bar moving, a tree), frame after frame for a given time, repainted whole or
 * only where Swing marked it dirty (partial).
 *
 * <pre>
 *   SwingBench layer  SECONDS WIDTH HEIGHT [partial]
 *                                            through the toolkit's Graphics into the library's
 *                                            window; partial: through GLESRepaintManager
 *   SwingBench window SECONDS WIDTH HEIGHT [partial]
 *                                            by Swing into a JFrame of the same size, through the
 *                                            JDK's own pipeline (-Dsun.java2d.opengl=true for GL);
 *                                            whole: paintImmediately of the whole root; partial:
 *                                            Swing's own RepaintManager paints its dirty regions
 *   SwingBench counts FRAMES WIDTH HEIGHT FILE [partial]
 *                                            FRAMES frames through the layer; every GL and EGL call
 *                                            of the first and of the last three written to FILE
 *                                            (see Counts), a section for each frame's posting
 *                                            ("post N") and one for its flush ("flush N")
 * </pre>
 *
 * layer and window print one line: frames per second, frames, and (layer) the Graphics calls per
 * frame by path and (partial layer) the pixels repainted per frame. The first second is a warm-up
 * and not counted (-Dglesswing.warmup=SECONDS for another); a partial run's first frame is whole. counts prints a line "graphics N CALLS"
 * for each frame it records: the Graphics calls of frame N.
 */
public final class SwingBench {
    private SwingBench() {}

    /** Seconds of frames before the timed ones: -Dglesswing.warmup (an emulated VM's JIT takes longer). */
    private static final double WARMUP_SECONDS = Double.parseDouble(System.getProperty("glesswing.warmup", "1"));

    public static void main(String[] args) throws Exception {
        String mode = args[0];
        double seconds = Double.parseDouble(args[1]);
        int w = Integer.parseInt(args[2]), h = Integer.parseInt(args[3]);
        int extra = mode.equals("counts") ? 5 : 4;
        boolean partial = args.length > extra && args[extra].equals("partial");
        if (args.length > extra && !partial) throw new IllegalArgumentException("not partial: " + args[extra]);
        if (mode.equals("layer")) layer(seconds, w, h, partial);
        else if (mode.equals("window")) window(seconds, w, h, partial);
        else if (mode.equals("counts")) counts((int) seconds, w, h, args[4], partial);
        else throw new IllegalArgumentException("mode " + mode);
        System.exit(0);
    }

    /**
     * The layer's surface on a window of the library, and the scene to paint into it; partial:
     * through a repaint manager, the first frame whole.
     */
    private static final class Layer {
        final int w, h;
        final GLESGraphicsSurface surface;
        final SwingScene scene;
        final GLESRepaintManager manager;
        int frame;

        Layer(int w, int h, boolean partial) {
            this.w = w;
            this.h = h;
            GLESHost.open();
            long window = GLESHost.createWindow(w, h);
            GLESDirectRenderTarget screen = GLESDirectRenderTarget.create(GLESHost.eglDisplay(), window,
                                                                          GLESHost.configId(), w, h, 32);
            surface = new GLESGraphicsSurface(screen.handle(), w, h, GLESImages.producer());
            manager = partial ? new GLESRepaintManager() : null;
            if (partial) RepaintManager.setCurrentManager(manager);
            scene = new SwingScene(w, h);
            if (partial) manager.addRoot(scene.root(), surface, 0, 0);
        }

        /** One frame posted: the tree updated and painted whole or where dirty; not flushed. */
        void post() {
            scene.update(frame++);
            if (manager != null) {
                manager.paintRegions();
                return;
            }
            Graphics2D g = surface.createGraphics();
            g.setColor(Color.WHITE);
            g.fillRect(0, 0, w, h);
            scene.paint(g);
            g.dispose();
        }
    }

    private static void counts(int frames, int w, int h, String file, boolean partial) {
        if (frames < 5) throw new IllegalArgumentException("counts needs at least 5 frames, not " + frames);
        String unseen = Counts.nativeCheck();
        if (unseen != null) throw new IllegalStateException(unseen);
        Counts.nativeOff();
        Layer layer = new Layer(w, h, partial);
        for (int f = 1; f <= frames; f++) {
            boolean recorded = f == 1 || f > frames - 3;
            if (recorded) {
                layer.surface.statistics().reset();
                Counts.nativeStart();
            }
            layer.post();
            if (recorded && !Counts.nativeSection("post " + f, file))
                throw new IllegalStateException("cannot write " + file);
            layer.surface.flush();
            if (recorded) {
                if (!Counts.nativeSection("flush " + f, file)) throw new IllegalStateException("cannot write " + file);
                Counts.nativeOff();
                System.out.printf(Locale.ROOT, "graphics %d %d%n", f, layer.surface.statistics().totalCalls());
            }
        }
        layer.surface.releaseImages();
        layer.surface.flush();
    }

    private static void layer(double seconds, int w, int h, boolean partial) {
        Layer layer = new Layer(w, h, partial);
        GLESGraphicsSurface surface = layer.surface;
        long[] area = {0};
        Runnable one = () -> {
            layer.post();
            surface.flush();
            if (partial) area[0] += layer.manager.lastFrameArea();
        };
        run(one, WARMUP_SECONDS);
        surface.statistics().reset();
        area[0] = 0;
        int before = layer.frame;
        double fps = run(one, seconds);
        int n = layer.frame - before;
        GLESPaintStatistics s = surface.statistics();
        StringBuilder kinds = new StringBuilder();
        for (GLESPaintStatistics.Native k : GLESPaintStatistics.Native.values())
            kinds.append(String.format(Locale.ROOT, " native.%s %.1f", k, (double) s.nativeCalls(k) / n));
        for (GLESPaintStatistics.Fallback k : GLESPaintStatistics.Fallback.values())
            kinds.append(String.format(Locale.ROOT, " fallback.%s %.1f", k, (double) s.fallbackCalls(k) / n));
        if (partial) kinds.append(String.format(Locale.ROOT, " pixels %.0f", (double) area[0] / n));
        System.out.printf(Locale.ROOT, "fps %.1f frames %d calls %.1f native %.1f fallback %.1f%s%n", fps, n,
                          (double) s.totalCalls() / n, (double) s.nativeCalls() / n,
                          (double) s.fallbackCalls() / n, kinds);
        surface.releaseImages();
        surface.flush();
    }

    private static void window(double seconds, int w, int h, boolean partial) throws Exception {
        SwingScene[] scene = new SwingScene[1];
        JComponent[] root = new JComponent[1];
        SwingUtilities.invokeAndWait(() -> {
            scene[0] = new SwingScene(w, h);
            root[0] = scene[0].root();
            // Swing paints a window as it always does: into its back buffer, then onto the screen.
            RepaintManager.currentManager(root[0]).setDoubleBufferingEnabled(true);
            JFrame f = new JFrame("swing bench");
            f.setUndecorated(true);
            root[0].setPreferredSize(new Dimension(w, h));
            f.setContentPane(root[0]);
            f.pack();
            f.setVisible(true);
        });
        Thread.sleep(500);
        int[] frame = {0};
        Runnable one = () -> {
            try {
                SwingUtilities.invokeAndWait(() -> {
                    scene[0].update(frame[0]++);
                    // Partial: what Swing itself would paint of the frame, at once rather than
                    // in the event it posted for it (which then finds nothing left to paint).
                    if (partial) RepaintManager.currentManager(root[0]).paintDirtyRegions();
                    else root[0].paintImmediately(0, 0, w, h);
                });
                // The frame is done when the X server (or GL) has drawn it.
                Toolkit.getDefaultToolkit().sync();
            } catch (Exception e) {
                throw new IllegalStateException(e);
            }
        };
        run(one, WARMUP_SECONDS);
        int before = frame[0];
        double fps = run(one, seconds);
        System.out.printf(Locale.ROOT, "fps %.1f frames %d%n", fps, frame[0] - before);
    }

    /** Runs frames for the given time; frames per second. */
    private static double run(Runnable frame, double seconds) {
        long start = System.nanoTime(), end = start + (long) (seconds * 1e9);
        int n = 0;
        long now;
        do {
            frame.run();
            n++;
            now = System.nanoTime();
        } while (now < end);
        return n / ((now - start) / 1e9);
    }
}
