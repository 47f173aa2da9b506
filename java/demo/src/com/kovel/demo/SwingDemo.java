package com.kovel.demo;

import com.kovel.awt.GLESGraphicsSurface;
import com.kovel.awt.GLESPaintStatistics;
import com.kovel.awt.GLESRepaintManager;
import com.kovel.host.GLESHost;
import com.kovel.host.GLESImages;
import com.kovel.host.GLESScreenshots;
import com.kovel.host.GLESTextureCache;
import java.awt.Color;
import java.awt.GLESDirectRenderTarget;
import java.awt.GLESRenderer;
import java.awt.GLESToolkit;
import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.Locale;
import javax.imageio.ImageIO;
import javax.swing.RepaintManager;

/**
 * The Swing scene of the demo: a form, a table and a tree under Metal, painted by Swing's own
 * code through the toolkit's Graphics, frame after frame (the table scrolls a row a frame, the
 * progress bar moves). A {@link GLESRepaintManager} paints it as a toolkit would: the first
 * frame whole, then only the regions Swing marked dirty. Writes a screenshot of the last frame
 * and, beside it, the tree in its last state painted whole by Java2D into a BufferedImage
 * ({@code NAME-java2d.png}), and prints how many pixels are equal.
 *
 * <p>Takes the showcase's options ({@link Showcase.Options}); the Swing tree needs no window of
 * AWT's own, so it runs on a headless VM.
 */
public final class SwingDemo {
    private SwingDemo() {}

    public static void main(String[] args) {
        Showcase.Options o;
        try {
            o = Showcase.Options.parse(args);
        } catch (IllegalArgumentException e) {
            System.err.println("swing scene: " + e.getMessage() + " (see --help)");
            System.exit(2);
            return;
        }
        if (o.help) {
            System.out.println(Showcase.Options.usage().replace("Showcase", "SwingDemo"));
            return;
        }
        try {
            run(o);
        } catch (IOException | RuntimeException e) {
            System.err.println("swing scene: " + e);
            System.exit(1);
        }
    }

    private static void run(Showcase.Options o) throws IOException {
        GLESHost.open();
        GLESToolkit.setClipWithStencil(o.stencil);
        long window = GLESHost.createWindow(o.width, o.height);
        GLESDirectRenderTarget screen = GLESDirectRenderTarget.create(
                GLESHost.eglDisplay(), window, GLESHost.configId(), o.width, o.height, 32);
        GLESGraphicsSurface surface = new GLESGraphicsSurface(screen.handle(), o.width, o.height,
                                                              GLESImages.producer());
        GLESRepaintManager manager = new GLESRepaintManager();
        RepaintManager.setCurrentManager(manager);
        SwingScene scene = new SwingScene(o.width, o.height);
        manager.addRoot(scene.root(), surface, 0, 0);
        long start = System.nanoTime();
        long frameNanos = o.fps > 0 ? 1_000_000_000L / o.fps : 0;
        long area = 0;
        for (int f = 0; f < o.frames; f++) {
            partialFrame(scene, manager, f);
            if (f > 0) area += manager.lastFrameArea();
            Showcase.pace(start, f + 1, frameNanos);
        }
        double ms = (System.nanoTime() - start) / 1e6;
        GLESPaintStatistics s = surface.statistics();

        File out = new File(o.output).getAbsoluteFile();
        File parent = out.getParentFile();
        if (parent != null && !parent.isDirectory() && !parent.mkdirs())
            throw new IOException("cannot make the directory " + parent);
        new GLESRenderer(screen).makeActive();
        GLESScreenshots.writeCurrentSurface(out.getPath());
        int[] layer = GLESHost.readPixels(0, 0, o.width, o.height);

        BufferedImage java2d = new BufferedImage(o.width, o.height, BufferedImage.TYPE_INT_RGB);
        Graphics2D j = java2d.createGraphics();
        j.setColor(Color.WHITE);
        j.fillRect(0, 0, o.width, o.height);
        scene.paint(j);
        j.dispose();
        String name = out.getName().replaceAll("\\.png$", "");
        File reference = new File(parent, name + "-java2d.png");
        ImageIO.write(java2d, "png", reference);
        long equal = 0;
        for (int i = 0; i < layer.length; i++)
            if ((layer[i] & 0xffffff) == (java2d.getRGB(i % o.width, i / o.width) & 0xffffff)) equal++;

        System.out.printf(Locale.ROOT, "swing scene: %d frames of %dx%d under Metal, %.1f ms a frame%n",
                          o.frames, o.width, o.height, ms / o.frames);
        System.out.printf(Locale.ROOT, "swing scene: the first frame whole, then %.1f%% of the pixels a frame repainted%n",
                          o.frames > 1 ? 100.0 * area / (o.frames - 1) / ((long) o.width * o.height) : 100.0);
        System.out.printf(Locale.ROOT, "swing scene: %d Graphics calls, %.1f%% drawn by the natives; %s%n",
                          s.totalCalls(), 100.0 * s.nativeCalls() / Math.max(1, s.totalCalls()), s);
        System.out.printf(Locale.ROOT, "swing scene: %d of %d pixels equal to Java2D's rendering (%s)%n",
                          equal, layer.length, reference.getPath());
        Runtime vm = Runtime.getRuntime();
        System.gc();
        System.out.printf(Locale.ROOT, "swing scene: memory: the Java heap %d KiB in use after a collection; the layer"
                          + " keeps %d KiB of images at their own size, %d KiB scaled, %d KiB of text, %d KiB of"
                          + " fallback images and %d KiB of lines; the library's textures %d KiB%n",
                          (vm.totalMemory() - vm.freeMemory()) >> 10, surface.imageBytes() >> 10,
                          surface.scaledImageBytes() >> 10, surface.textBytes() >> 10,
                          surface.fallbackImageBytes() >> 10, GLESGraphicsSurface.lineBytes() >> 10,
                          GLESTextureCache.totalBytes() >> 10);
        System.out.println("screenshot: " + out.getPath());

        long holdEnd = System.nanoTime() + (long) (o.holdSeconds * 1e9);
        int f = o.frames;
        while (System.nanoTime() < holdEnd) {
            Showcase.sleep(Math.min(200, (holdEnd - System.nanoTime()) / 1_000_000));
            partialFrame(scene, manager, f++);
        }
        surface.releaseImages();
        surface.flush();
    }

    /**
     * One frame through the repaint manager: the scene moved on, the regions Swing marked dirty
     * painted and presented (the first frame after the root was given to the manager: whole).
     */
    public static void partialFrame(SwingScene scene, GLESRepaintManager manager, int f) {
        scene.update(f);
        manager.paintFrame();
    }

    /** One frame: the scene moved on, painted whole over a white background, and presented. */
    public static void frame(SwingScene scene, GLESGraphicsSurface surface, int f) {
        scene.update(f);
        Graphics2D g = surface.createGraphics();
        g.setColor(Color.WHITE);
        g.fillRect(0, 0, surface.getWidth(), surface.getHeight());
        scene.paint(g);
        g.dispose();
        surface.flush();
    }
}
