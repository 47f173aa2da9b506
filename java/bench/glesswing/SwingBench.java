package glesswing;

import com.kovel.awt.GLESGraphicsSurface;
import com.kovel.awt.GLESPaintStatistics;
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
 * frame, a tree) repainted whole, frame after frame, for a given time.
 *
 * <pre>
 *   SwingBench layer  SECONDS WIDTH HEIGHT   through the toolkit's Graphics into the library's window
 *   SwingBench window SECONDS WIDTH HEIGHT   by Swing into a JFrame of the same size, through the
 *                                            JDK's own pipeline (-Dsun.java2d.opengl=true for GL)
 * </pre>
 *
 * Prints one line: frames per second, frames, and (layer) the Graphics calls per frame by path.
 * The first second is a warm-up and not counted.
 */
public final class SwingBench {
    private SwingBench() {}

    public static void main(String[] args) throws Exception {
        String mode = args[0];
        double seconds = Double.parseDouble(args[1]);
        int w = Integer.parseInt(args[2]), h = Integer.parseInt(args[3]);
        if (mode.equals("layer")) layer(seconds, w, h);
        else if (mode.equals("window")) window(seconds, w, h);
        else throw new IllegalArgumentException("mode " + mode);
        System.exit(0);
    }

    private static void layer(double seconds, int w, int h) {
        GLESHost.open();
        long window = GLESHost.createWindow(w, h);
        GLESDirectRenderTarget screen = GLESDirectRenderTarget.create(GLESHost.eglDisplay(), window,
                                                                      GLESHost.configId(), w, h, 32);
        GLESGraphicsSurface surface = new GLESGraphicsSurface(screen.handle(), w, h, GLESImages.producer());
        SwingScene scene = new SwingScene(w, h);
        int[] frame = {0};
        Runnable one = () -> {
            scene.update(frame[0]++);
            Graphics2D g = surface.createGraphics();
            g.setColor(Color.WHITE);
            g.fillRect(0, 0, w, h);
            scene.paint(g);
            g.dispose();
            surface.flush();
        };
        run(one, 1.0);
        surface.statistics().reset();
        int before = frame[0];
        double fps = run(one, seconds);
        int n = frame[0] - before;
        GLESPaintStatistics s = surface.statistics();
        StringBuilder kinds = new StringBuilder();
        for (GLESPaintStatistics.Native k : GLESPaintStatistics.Native.values())
            kinds.append(String.format(Locale.ROOT, " native.%s %.1f", k, (double) s.nativeCalls(k) / n));
        for (GLESPaintStatistics.Fallback k : GLESPaintStatistics.Fallback.values())
            kinds.append(String.format(Locale.ROOT, " fallback.%s %.1f", k, (double) s.fallbackCalls(k) / n));
        System.out.printf(Locale.ROOT, "fps %.1f frames %d calls %.1f native %.1f fallback %.1f%s%n", fps, n,
                          (double) s.totalCalls() / n, (double) s.nativeCalls() / n,
                          (double) s.fallbackCalls() / n, kinds);
        surface.releaseImages();
        surface.flush();
    }

    private static void window(double seconds, int w, int h) throws Exception {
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
                    root[0].paintImmediately(0, 0, w, h);
                });
                // The frame is done when the X server (or GL) has drawn it.
                Toolkit.getDefaultToolkit().sync();
            } catch (Exception e) {
                throw new IllegalStateException(e);
            }
        };
        run(one, 1.0);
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
