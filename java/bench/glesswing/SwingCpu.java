package glesswing;

import com.kovel.awt.GLESGraphicsSurface;
import com.kovel.demo.SwingScene;
import com.kovel.host.GLESHost;
import com.kovel.host.GLESImages;
import java.awt.Color;
import java.awt.GLESDirectRenderTarget;
import java.awt.GLESRenderer;
import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.lang.management.ManagementFactory;
import java.util.Locale;

/**
 * The processor time one thread spends painting the demo's Swing tree, in one VM: through the
 * toolkit's Graphics into a library window (Swing's paint code and the layer, the frame posted;
 * then, apart, its flush), and through Java2D's software loops into a BufferedImage.
 *
 * <pre>
 *   SwingCpu ROUNDS FRAMES WIDTH HEIGHT
 *   SwingCpu ROUNDS FRAMES WIDTH HEIGHT java
 * </pre>
 *
 * The second form runs with {@code -Dglesrender.library} naming bench/limit's null natives (every
 * native the layer calls, doing nothing): the layer's frames then cost the thread Swing's paint
 * code, the layer's Java and the JNI calls alone, on a surface over no window, its images made by
 * a producer that keeps nothing. It prints no check line, and rounds of
 *
 * <pre>
 *   round R java-cpu MS java-alloc BYTES java2d-cpu MS java2d-wall MS java2d-alloc BYTES
 * </pre>
 *
 * (ROUNDS 0: the check alone.) *
 * Run under {@code LP_NO_RAST=1}, llvmpipe takes every job and rasterises none, so that what the
 * layer's frame costs the calling thread is Java, the library and Mesa's front end, without the
 * rasteriser. Prints first a line
 *
 * <pre>
 *   check changed C equal E of N
 * </pre>
 *
 * for one frame painted and flushed through the layer: C pixels of the window differ from what it
 * held before, E of N equal Java2D's frame (without the rasteriser C is 0; with it E is N). Then,
 * after a warm-up round of each, a line per round, the layer's FRAMES frames then Java2D's FRAMES:
 *
 * <pre>
 *   round R post-cpu MS post-wall MS post-alloc BYTES flush-cpu MS flush-wall MS
 *           java2d-cpu MS java2d-wall MS java2d-alloc BYTES
 * </pre>
 *
 * means per frame, CPU time of the painting thread (ThreadMXBean), wall time, and bytes the
 * thread allocated. The tree is updated (the table scrolled, the progress bar moved, laid out)
 * before each frame's timing begins: that is Swing's work whoever paints.
 */
public final class SwingCpu {
    private SwingCpu() {}

    private static final com.sun.management.ThreadMXBean THREADS =
            (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();

    public static void main(String[] args) {
        int rounds = Integer.parseInt(args[0]), frames = Integer.parseInt(args[1]);
        int w = Integer.parseInt(args[2]), h = Integer.parseInt(args[3]);
        if (rounds < 0 || frames < 1) throw new IllegalArgumentException("rounds must be 0 or more, frames positive");
        if (!THREADS.isCurrentThreadCpuTimeSupported()) throw new IllegalStateException("no thread CPU time");
        THREADS.setThreadCpuTimeEnabled(true);
        if (args.length > 4 && args[4].equals("java")) {
            javaSide(rounds, frames, w, h);
            System.exit(0);
        }
        GLESHost.open();
        long window = GLESHost.createWindow(w, h);
        GLESDirectRenderTarget screen = GLESDirectRenderTarget.create(GLESHost.eglDisplay(), window,
                                                                      GLESHost.configId(), w, h, 32);
        GLESRenderer renderer = new GLESRenderer(screen);
        GLESGraphicsSurface surface = new GLESGraphicsSurface(screen.handle(), w, h, GLESImages.producer());
        SwingScene scene = new SwingScene(w, h);
        BufferedImage image = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);

        check(renderer, surface, scene, image, w, h);
        if (rounds == 0) {
            surface.releaseImages();
            surface.flush();
            System.exit(0);
        }
        int[] frame = {1};
        double[] t = new double[8];
        layer(surface, scene, w, h, frame, frames, t);
        java2d(scene, image, w, h, frame, frames, t);
        for (int r = 1; r <= rounds; r++) {
            layer(surface, scene, w, h, frame, frames, t);
            java2d(scene, image, w, h, frame, frames, t);
            System.out.printf(Locale.ROOT, "round %d post-cpu %.4f post-wall %.4f post-alloc %.0f flush-cpu %.4f "
                              + "flush-wall %.4f java2d-cpu %.4f java2d-wall %.4f java2d-alloc %.0f%n",
                              r, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
        }
        surface.releaseImages();
        surface.flush();
        System.exit(0);
    }

    /** A producer that makes handles and keeps nothing: no image reaches a library. */
    private static final class NoImages implements com.kovel.GLESImageProducer {
        private long next = 1;

        @Override
        public long createImage(int format, int width, int height, byte[] pixels, boolean modulateWithColor) {
            return next++;
        }

        @Override
        public void giveUp(long image) {}

        @Override
        public int[] readPixels(int x, int y, int width, int height) {
            return null;
        }
    }

    /** The layer's Java side over the null natives, against Java2D, round by round. */
    private static void javaSide(int rounds, int frames, int w, int h) {
        GLESGraphicsSurface surface = new GLESGraphicsSurface(1, w, h, new NoImages());
        SwingScene scene = new SwingScene(w, h);
        BufferedImage image = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        int[] frame = {1};
        double[] t = new double[8];
        layer(surface, scene, w, h, frame, frames, t);
        java2d(scene, image, w, h, frame, frames, t);
        for (int r = 1; r <= rounds; r++) {
            layer(surface, scene, w, h, frame, frames, t);
            java2d(scene, image, w, h, frame, frames, t);
            System.out.printf(Locale.ROOT, "round %d java-cpu %.4f java-alloc %.0f java2d-cpu %.4f java2d-wall %.4f "
                              + "java2d-alloc %.0f%n", r, t[0] + t[3], t[2], t[5], t[6], t[7]);
        }
    }

    /** One frame through the layer and flushed: how many pixels changed, how many equal Java2D's. */
    private static void check(GLESRenderer renderer, GLESGraphicsSurface surface, SwingScene scene,
                              BufferedImage image, int w, int h) {
        renderer.makeActive();
        int[] before = GLESHost.readPixels(0, 0, w, h);
        scene.update(0);
        post(surface, scene, w, h);
        surface.flush();
        renderer.makeActive();
        int[] after = GLESHost.readPixels(0, 0, w, h);
        paintJava2D(scene, image, w, h);
        int changed = 0, equal = 0;
        for (int i = 0; i < after.length; i++) {
            if (after[i] != before[i]) changed++;
            if ((after[i] & 0xffffff) == (image.getRGB(i % w, i / w) & 0xffffff)) equal++;
        }
        System.out.printf(Locale.ROOT, "check changed %d equal %d of %d%n", changed, equal, after.length);
    }

    private static void post(GLESGraphicsSurface surface, SwingScene scene, int w, int h) {
        Graphics2D g = surface.createGraphics();
        g.setColor(Color.WHITE);
        g.fillRect(0, 0, w, h);
        scene.paint(g);
        g.dispose();
    }

    private static void paintJava2D(SwingScene scene, BufferedImage image, int w, int h) {
        Graphics2D g = image.createGraphics();
        g.setColor(Color.WHITE);
        g.fillRect(0, 0, w, h);
        scene.paint(g);
        g.dispose();
    }

    /** frames frames through the layer: t[0..4] the means of post CPU and wall, allocation, flush CPU and wall. */
    private static void layer(GLESGraphicsSurface surface, SwingScene scene, int w, int h, int[] frame,
                              int frames, double[] t) {
        long thread = Thread.currentThread().getId();
        long postCpu = 0, postWall = 0, flushCpu = 0, flushWall = 0, alloc = 0;
        for (int f = 0; f < frames; f++) {
            scene.update(frame[0]++);
            long a0 = THREADS.getThreadAllocatedBytes(thread);
            long c0 = THREADS.getCurrentThreadCpuTime(), w0 = System.nanoTime();
            post(surface, scene, w, h);
            long c1 = THREADS.getCurrentThreadCpuTime(), w1 = System.nanoTime();
            long a1 = THREADS.getThreadAllocatedBytes(thread);
            surface.flush();
            long c2 = THREADS.getCurrentThreadCpuTime(), w2 = System.nanoTime();
            postCpu += c1 - c0;
            postWall += w1 - w0;
            flushCpu += c2 - c1;
            flushWall += w2 - w1;
            alloc += a1 - a0;
        }
        t[0] = postCpu / 1e6 / frames;
        t[1] = postWall / 1e6 / frames;
        t[2] = (double) alloc / frames;
        t[3] = flushCpu / 1e6 / frames;
        t[4] = flushWall / 1e6 / frames;
    }

    /** frames frames through Java2D: t[5..7] the means of CPU and wall time and allocation. */
    private static void java2d(SwingScene scene, BufferedImage image, int w, int h, int[] frame, int frames,
                               double[] t) {
        long thread = Thread.currentThread().getId();
        long cpu = 0, wall = 0, alloc = 0;
        for (int f = 0; f < frames; f++) {
            scene.update(frame[0]++);
            long a0 = THREADS.getThreadAllocatedBytes(thread);
            long c0 = THREADS.getCurrentThreadCpuTime(), w0 = System.nanoTime();
            paintJava2D(scene, image, w, h);
            long c1 = THREADS.getCurrentThreadCpuTime(), w1 = System.nanoTime();
            alloc += THREADS.getThreadAllocatedBytes(thread) - a0;
            cpu += c1 - c0;
            wall += w1 - w0;
        }
        t[5] = cpu / 1e6 / frames;
        t[6] = wall / 1e6 / frames;
        t[7] = (double) alloc / frames;
    }
}
