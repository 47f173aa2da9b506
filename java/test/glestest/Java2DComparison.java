package glestest;

import com.kovel.awt.GLESGraphicsSurface;
import com.kovel.awt.GLESPaintStatistics;
import com.kovel.host.GLESImages;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.function.Consumer;
import java.util.function.Supplier;
import javax.imageio.ImageIO;
import javax.swing.JComponent;
import javax.swing.RepaintManager;
import javax.swing.SwingUtilities;

/**
 * What the tests that hold the toolkit's Graphics against Java2D share: the layer's surface on a
 * test screen, Java2D's painting of the same calls, the difference of two colours, the images
 * written where a comparison fails, and Swing components made and painted on the event thread.
 */
final class Java2DComparison {
    private Java2DComparison() {}

    /** The layer's surface over the whole screen, its images made by the host's producer. */
    static GLESGraphicsSurface surfaceOn(TestScreen screen) {
        return new GLESGraphicsSurface(screen.handle(), screen.width, screen.height, GLESImages.producer());
    }

    /** Gives the surface's images back and flushes, as a test class's last step. */
    static void release(GLESGraphicsSurface surface) {
        surface.releaseImages();
        surface.flush();
    }

    /** Java2D's painting: an opaque image of w x h filled with the background, then the calls. */
    static BufferedImage java2D(int w, int h, Color background, Consumer<Graphics2D> paint) {
        BufferedImage image = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        Graphics2D j = image.createGraphics();
        j.setColor(background);
        j.fillRect(0, 0, w, h);
        paint.accept(j);
        j.dispose();
        return image;
    }

    /**
     * The layer's painting: the whole surface filled with the background (none where it is
     * null), then the calls, then the flush; what the calls counted, without the fill.
     */
    static GLESPaintStatistics paintedByLayer(GLESGraphicsSurface surface, Color background, Consumer<Graphics2D> paint) {
        GLESPaintStatistics stats = surface.statistics();
        Graphics2D g = surface.createGraphics();
        if (background != null) {
            g.setColor(background);
            g.fillRect(0, 0, surface.getWidth(), surface.getHeight());
        }
        stats.reset();
        paint.accept(g);
        g.dispose();
        GLESPaintStatistics counted = stats.copy();
        surface.flush();
        return counted;
    }

    /** The largest difference of the red, green and blue channels of two 0xAARRGGBB colours. */
    static int channelDifference(int expected, int actual) {
        int m = 0;
        for (int s = 0; s < 24; s += 8) m = Math.max(m, Math.abs((expected >> s & 0xff) - (actual >> s & 0xff)));
        return m;
    }

    /**
     * Writes the layer's pixels (w x h, top row first) and the top-left w x h of Java2D's image
     * as NAME_layer.png and NAME_java2d.png into FOLDER under the test output; returns the folder.
     */
    static Path writeImages(String folder, String name, BufferedImage expected, int[] actual, int w, int h)
            throws IOException {
        Path out = Path.of(System.getProperty("glesrender.test.out", "/tmp"), folder);
        Files.createDirectories(out);
        String f = name.replaceAll("[^A-Za-z0-9]+", "_");
        BufferedImage a = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        a.setRGB(0, 0, w, h, actual, 0, w);
        ImageIO.write(a, "png", out.resolve(f + "_layer.png").toFile());
        ImageIO.write(expected.getSubimage(0, 0, w, h), "png", out.resolve(f + "_java2d.png").toFile());
        return out;
    }

    /** Writes a report (a Markdown table) as FILE into the test output. */
    static void writeReport(String file, String text) throws IOException {
        Path out = Path.of(System.getProperty("glesrender.test.out", "/tmp"));
        Files.createDirectories(out);
        Files.writeString(out.resolve(file), text);
    }

    /** Runs r on the event thread and waits; what it throws is thrown here. */
    static void onEventThread(Runnable r) throws Exception {
        try {
            SwingUtilities.invokeAndWait(r);
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            if (cause instanceof RuntimeException) throw (RuntimeException) cause;
            if (cause instanceof Error) throw (Error) cause;
            throw e;
        }
    }

    /**
     * A component made on the event thread at its preferred size (at most maxW x maxH), laid out
     * without peers, with double buffering off; prepare runs on it there before the layout.
     */
    static JComponent made(Supplier<JComponent> make, int maxW, int maxH, Consumer<JComponent> prepare)
            throws Exception {
        JComponent[] made = new JComponent[1];
        onEventThread(() -> {
            JComponent root = make.get();
            Dimension d = root.getPreferredSize();
            root.setSize(Math.min(d.width, maxW), Math.min(d.height, maxH));
            prepare.accept(root);
            com.kovel.demo.SwingScene.layout(root);
            RepaintManager.currentManager(root).setDoubleBufferingEnabled(false);
            made[0] = root;
        });
        return made[0];
    }

    /**
     * Java2D's painting of a made component over the background, on the event thread, in a later
     * event than the making: it runs after whatever that left queued there (a slider's labels are
     * sized that way, and a paint before it drew none of them). The tree is laid out again first.
     */
    static BufferedImage paintedByJava2D(JComponent root, Color background) throws Exception {
        BufferedImage[] image = new BufferedImage[1];
        onEventThread(() -> {
            com.kovel.demo.SwingScene.layout(root);
            image[0] = java2D(root.getWidth(), root.getHeight(), background, root::paint);
        });
        return image[0];
    }
}
