package glesbench;

import com.kovel.GLESAffiner;
import com.kovel.demo.Showcase;
import com.kovel.host.GLESHost;
import com.kovel.host.GLESImages;
import com.kovel.host.GLESTextureCache;
import java.awt.GLESDirectRenderTarget;
import java.awt.GLESRenderer;
import java.awt.GLESToolkit;
import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Arrays;

/**
 * The library through the real VM.
 *
 * <pre>
 *   jobs      frames of 100, 1,000 and 10,000 filled rectangles (a full queue of 1,024 ends on its
 *             own: retired where the buffer is kept, flushed where not), through the library and through the yardsticks of {@link Floor}; prints
 *             "jobs variant nanosecondsPerJob nanosecondsPerEmptyFrame" lines, "jobs ratio
 *             libraryOverDirect 0 lowest highest", the median of the ratios of pairs run one after
 *             the other and the lowest and highest pair's, and
 *             "jobs pixels shownDiffering backDiffering lit": a frame of the direct calls and one of
 *             the library, each from black buffers after the pairs, compared (the window as shown
 *             and the back buffer after the flush), and the pixels the library's frame lit
 *   memory N  N frames of 100 mixed jobs with fresh arrays, images from the cache and images given
 *             up and made anew; every N/10 frames prints "frame residentKiB globalRefs
 *             liveTextures cacheBytes"
 *   showcase R  the showcase's last frame (its frame counter made anew each time) through the
 *             library against the frames of {@link Limit}, in turn, R rounds; prints what
 *             frame_library's "limit" prints. Needs the test interposer preloaded.
 * </pre>
 */
public final class Bench {
    private static final int WIDTH = 800, HEIGHT = 480;
    private static final String[] VARIANTS = {"empty", "current", "direct", "library"};

    private Bench() {}

    public static void main(String[] args) throws IOException {
        GLESHost.open();
        if (args[0].equals("showcase")) {
            showcase(Integer.parseInt(args[1]));
            return;
        }
        long window = GLESHost.createWindow(WIDTH, HEIGHT);
        GLESDirectRenderTarget target = GLESDirectRenderTarget.create(
                GLESHost.eglDisplay(), window, GLESHost.configId(), WIDTH, HEIGHT, 32);
        long h = target.handle();
        GLESRenderer.nativeSetColor(h, 0.2f, 0.6f, 1.0f, 1.0f);
        GLESRenderer.nativeSetClip(h, 0, 0, WIDTH, HEIGHT);
        if (args[0].equals("jobs")) jobs(h, window);
        else memory(h, Integer.parseInt(args[1]));
    }

    // ---------------------------------------------------------------- jobs per second

    private static int x(int i) { return (i * 37) % (WIDTH - 60) + 10; }
    private static int y(int i) { return (i * 23) % (HEIGHT - 60) + 10; }
    private static int w(int i) { return 8 + i % 33; }
    private static int hgt(int i) { return 6 + (i * 7) % 29; }

    private static void frameEmpty(long h, int jobs) {
        for (int i = 0; i < jobs; i++) Floor.nativeEmpty(h, x(i), y(i), w(i), hgt(i));
    }

    private static void frameCurrent(long h, int jobs) {
        for (int i = 0; i < jobs; i++) Floor.nativeMakeCurrent(h, x(i), y(i), w(i), hgt(i));
    }

    private static void frameDirect(long h, int jobs) {
        for (int i = 0; i < jobs; i++) Floor.nativeDirectRect(h, x(i), y(i), w(i), hgt(i));
        Floor.nativeDirectFlush(h);
    }

    private static void frameLibrary(long h, int jobs) {
        for (int i = 0; i < jobs; i++) GLESRenderer.nativeFillRect(h, x(i), y(i), w(i), hgt(i));
        GLESDirectRenderTarget.nativeFlushGraphics(h);
    }

    private static void frame(int variant, long h, int jobs) {
        switch (variant) {
            case 0: frameEmpty(h, jobs); break;
            case 1: frameCurrent(h, jobs); break;
            case 2: frameDirect(h, jobs); break;
            default: frameLibrary(h, jobs); break;
        }
    }

    private static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    /**
     * CPU nanoseconds of this thread per frame of `jobs` jobs, over enough frames for about 3,000
     * jobs (at least one frame). With llvmpipe on the calling thread that is all the work but the X server's, and what
     * other work on a shared machine takes does not count.
     */
    private static double timeFrames(int variant, long h, int jobs) {
        int frames = Math.max(1, 3000 / Math.max(jobs, 1));
        if (jobs == 0) frames = 200;
        long start = THREADS.getCurrentThreadCpuTime();
        for (int f = 0; f < frames; f++) frame(variant, h, jobs);
        return (THREADS.getCurrentThreadCpuTime() - start) / (double) frames;
    }

    private static void jobs(long h, long window) {
        Limit.nativeRecordNothing();  // only its snapshots are used here
        int[] sizes = {100, 1000, 10000};
        // Warm up every path, so that the JIT has compiled the loops before anything counts.
        for (int v = 0; v < VARIANTS.length; v++)
            for (int r = 0; r < 3; r++) timeFrames(v, h, 1000);
        int rounds = 5;
        double[][] empty = new double[VARIANTS.length][rounds];
        for (int r = 0; r < rounds; r++)
            for (int v = 0; v < VARIANTS.length; v++) empty[v][r] = timeFrames(v, h, 0);
        for (int n : sizes) {
            // The floor and the make-current natives cost little and vary little: a few rounds.
            double[][] perJob = new double[VARIANTS.length][];
            for (int v = 0; v < 2; v++) {
                perJob[v] = new double[rounds];
                for (int r = 0; r < rounds; r++) perJob[v][r] = timeFrames(v, h, n) / n;
            }
            // The direct calls and the library differ by about a hundredth, less than what other
            // work on the machine does to either: they run in pairs, one right after the other,
            // and the ratio is taken pair by pair.
            int pairs = 15;
            perJob[2] = new double[pairs];
            perJob[3] = new double[pairs];
            double[] ratios = new double[pairs];
            for (int p = 0; p < pairs; p++) {
                perJob[2][p] = timeFrames(2, h, n) / n;
                perJob[3][p] = timeFrames(3, h, n) / n;
                ratios[p] = perJob[3][p] / perJob[2][p];
            }
            for (int v = 0; v < VARIANTS.length; v++)
                System.out.printf("%d %s %.1f %.1f%n", n, VARIANTS[v], median(perJob[v]), median(empty[v]));
            double[] sorted = ratios.clone();
            java.util.Arrays.sort(sorted);
            System.out.printf("%d ratio %.4f 0 %.4f %.4f%n", n, median(ratios), sorted[0], sorted[pairs - 1]);
            comparePixels(h, window, n);
        }
    }

    /**
     * The direct calls and the library's frame of `jobs` rectangles, each drawn from black buffers
     * in the state the pairs left, compared: a yardstick that drew other pixels (or a library
     * that drew none) would make the ratio meaningless.
     */
    private static void comparePixels(long h, long window, int jobs) {
        Limit.nativeClearBoth();
        Limit.nativeSnapshot(0, 0, WIDTH, HEIGHT);  // black
        frame(2, h, jobs);
        Limit.nativeSnapshot(1, window, WIDTH, HEIGHT);
        Limit.nativeSnapshot(2, 0, WIDTH, HEIGHT);
        Limit.nativeClearBoth();
        frame(3, h, jobs);
        Limit.nativeSnapshot(3, window, WIDTH, HEIGHT);
        Limit.nativeSnapshot(4, 0, WIDTH, HEIGHT);
        System.out.printf("%d pixels %d %d %d%n", jobs, Limit.nativeDiffering(1, 3),
                          Limit.nativeDiffering(2, 4), Limit.nativeDiffering(4, 0));
    }

    private static double median(double[] values) {
        double[] v = values.clone();
        Arrays.sort(v);
        return v[v.length / 2];
    }

    // ---------------------------------------------------------------- memory over many frames

    private static long residentKiB() throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status")))
            if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
        return -1;
    }

    private static long newImage(int seed) {
        int side = 32 << (seed % 2);
        byte[] pixels = new byte[side * side * 4];
        for (int i = 0; i < pixels.length; i++) pixels[i] = (byte) (i * 7 + seed * 31);
        return GLESImages.fromPixels(GLESImages.GL_RGBA, side, side, pixels, false);
    }

    private static void memory(long h, int frames) throws IOException {
        long[] images = new long[8];
        for (int i = 0; i < images.length; i++) images[i] = newImage(i);
        int made = images.length;
        int every = Math.max(1, frames / 10);
        float[] identity = {1, 0, 0, 1, 0, 0};
        for (int f = 1; f <= frames; f++) {
            for (int i = 0; i < 100; i++) {
                int k = f * 100 + i;
                GLESRenderer.nativeSetColor(h, (k % 7) / 7f, 0.5f, 1f - (k % 5) / 5f, 1f);
                switch (i % 10) {
                    case 0: case 1: case 2:
                        GLESRenderer.nativeFillRect(h, x(k), y(k), w(k), hgt(k));
                        break;
                    case 3:
                        GLESRenderer.nativeDrawLine(h, x(k), y(k), x(k) + w(k), y(k) + hgt(k));
                        break;
                    case 4: {  // a fresh array per call: the queue holds it until the flush
                        float px = x(k), py = y(k);
                        float[] p = {px, py, px + 20, py, px + 10, py + 15};
                        GLESRenderer.nativeDrawArray(h, p, p.length, 6);
                        break;
                    }
                    case 5: {
                        float px = x(k), py = y(k);
                        float[] p = {px, py, px + 12, py, px + 11, py + 4, px + 8, py + 8};
                        GLESRenderer.nativeFillArc(h, p, p.length);
                        break;
                    }
                    case 6:
                        GLESAffiner.nativeMultMatrix(h, identity.clone());
                        break;
                    default:
                        GLESRenderer.nativeDrawImage(h, images[k % images.length], x(k), y(k), 0, 0,
                                48, 48);
                        break;
                }
            }
            GLESDirectRenderTarget.nativeFlushGraphics(h);
            // An image given up and another made every tenth frame: disposal, deferred deletion
            // and new textures go on all the time.
            if (f % 10 == 0) {
                int slot = (f / 10) % images.length;
                GLESImages.giveUp(images[slot]);
                images[slot] = newImage(made++);
            }
            if (f % every == 0) {
                GLESRenderer.nativeSetActiveRenderTarget(h);
                System.out.printf("%d %d %d %d %d%n", f, residentKiB(), Floor.nativeGlobalRefs(),
                        Floor.nativeLiveTextures(1 << 16), GLESTextureCache.totalBytes());
            }
        }
    }

    // ---------------------------------------------------------------- the showcase against the limit

    /** CPU time of the whole process (llvmpipe's threads too), nanoseconds. */
    private static long cpu() {
        return Limit.nativeProcessCpuTime();
    }

    private static void printTimes(String name, long[] nanos) {
        long[] t = nanos.clone();
        Arrays.sort(t);
        System.out.printf(java.util.Locale.ROOT, "time %s %.1f %.1f %.1f %d%n", name, t[t.length / 2] / 1e3,
                          t[t.length / 4] / 1e3, t[t.length * 3 / 4] / 1e3, t.length);
    }

    /** The median and quartiles of the rounds' ratios of the library's time to a step's. */
    private static void printRatios(String name, long[] library, long[] step) {
        double[] ratios = new double[library.length];
        for (int r = 0; r < ratios.length; r++) ratios[r] = library[r] / (double) step[r];
        Arrays.sort(ratios);
        System.out.printf(java.util.Locale.ROOT, "%s %.4f %.4f %.4f%n", name, ratios[ratios.length / 2],
                          ratios[ratios.length / 4], ratios[ratios.length * 3 / 4]);
    }

    private static void showcase(int rounds) throws IOException {
        Limit.nativeRecordBefore();
        Showcase.Options o = Showcase.Options.parse("--size=" + WIDTH + "x" + HEIGHT);
        o.resources = System.getProperty("glesbench.resources", o.resources);
        GLESToolkit.setClipWithStencil(o.stencil);
        long window = GLESHost.createWindow(WIDTH, HEIGHT);
        GLESDirectRenderTarget target = GLESDirectRenderTarget.create(
                GLESHost.eglDisplay(), window, GLESHost.configId(), WIDTH, HEIGHT, 32);
        Showcase show = new Showcase(o, target);
        final int last = o.frames - 1;
        Runnable library = () -> {
            show.drawFrame(last);
            target.flush();
        };
        for (int i = 0; i < 3; i++) library.run();
        int jobsBefore = show.jobsPosted();
        // Through the flush: the library issues the draws it holds there, before the swap.
        Limit.nativeRecord(true);
        show.drawFrame(last);
        target.flush();
        Limit.nativeRecord(false);
        int jobs = show.jobsPosted() - jobsBefore;

        // Pixels, from black buffers: 0 as posted, 1 and 2 the library's shown and back buffer.
        Limit.nativeClearBoth();
        show.drawFrame(last);
        Limit.nativeSnapshot(0, 0, WIDTH, HEIGHT);
        target.flush();
        Limit.nativeSnapshot(1, window, WIDTH, HEIGHT);
        Limit.nativeSnapshot(2, 0, WIDTH, HEIGHT);
        System.out.printf("pixels library %d %d %d %d -1 %d%n", Limit.nativeDiffering(1, 0),
                          Limit.nativeDiffering(2, 0), Limit.nativeDiffering(1, 0),
                          Limit.nativeDiffering(2, 0), jobs);
        for (int l = 0; l < Limit.LEVELS.length; l++) {
            Limit.nativeClearBoth();
            Limit.nativeHold();
            Limit.nativeRun(l);
            Limit.nativeSnapshot(3, window, WIDTH, HEIGHT);
            Limit.nativeSnapshot(4, 0, WIDTH, HEIGHT);
            Limit.nativeRestore();
            System.out.printf("pixels %s %d %d%n", Limit.LEVELS[l], Limit.nativeDiffering(1, 3),
                              Limit.nativeDiffering(2, 4));
        }
        System.out.println("kept " + (GLESHost.bufferKeptAtSwap() ? 1 : 0));
        long[] c = new long[3];
        for (int l = 0; l < Limit.LEVELS.length; l++) {
            Limit.nativeCounts(l, c);
            System.out.printf("calls %s %d %d %d%n", Limit.LEVELS[l], c[0], c[1], c[2]);
        }

        // Time: the library's frame and each step's in turn, round after round.
        long[] lib = new long[rounds];
        long[][] steps = new long[Limit.LEVELS.length][rounds];
        for (int r = -2; r < rounds; r++) {
            long t0 = cpu();
            library.run();
            Limit.nativeFinish();
            long t1 = cpu();
            if (r >= 0) lib[r] = t1 - t0;
            for (int l = 0; l < Limit.LEVELS.length; l++) {
                Limit.nativeHold();
                t0 = cpu();
                Limit.nativeRun(l);
                Limit.nativeFinish();
                t1 = cpu();
                Limit.nativeRestore();
                if (r >= 0) steps[l][r] = t1 - t0;
            }
        }
        // The limit is the hand frame; the goal's yardstick the hand frame with the context checks.
        final int hand = Arrays.asList(Limit.LEVELS).indexOf("hand");
        System.out.println("limit hand");
        System.out.println("means " + Limit.nativeMeans(hand));
        System.out.println("clock process-cpu");
        printTimes("library", lib);
        for (int l = 0; l < Limit.LEVELS.length; l++) printTimes(Limit.LEVELS[l], steps[l]);
        printRatios("ratio", lib, steps[Arrays.asList(Limit.LEVELS).indexOf("hand-checks")]);
        printRatios("ratio-hand", lib, steps[hand]);
        printRatios("ratio-checked", lib, steps[Arrays.asList(Limit.LEVELS).indexOf("checked")]);
        show.dispose();
    }
}
