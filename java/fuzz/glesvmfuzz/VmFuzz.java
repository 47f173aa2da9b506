package glesvmfuzz;

import com.kovel.GLESAffiner;
import com.kovel.host.GLESHost;
import com.kovel.host.GLESImages;
import com.kovel.lwuit.gles.GLESSurfaceData;
import java.awt.GLESDirectRenderTarget;
import java.awt.GLESOffScreenRenderTarget;
import java.awt.GLESPlatformScreen;
import java.awt.GLESRenderer;
import java.awt.GLESToolkit;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.TreeMap;

/**
 * One seed of the fuzz on a real VM: random calls of every native of the toolkit's classes and of
 * the host's image producer, with hostile arguments (handles of 0 or of the wrong kind of target,
 * negative and huge sizes and counts, NaN and infinite floats, images with sides far beyond what
 * GL holds, short and missing arrays, canvases whose run() draws and throws), then a check that the
 * library still draws right: a known fill and a known image on the screen, flushed and read back,
 * and the same on an off-screen target read back into an image, compared pixel by pixel with
 * colours computed here. A Java exception from a hostile call is expected and counted; the VM must
 * not crash, -Xcheck:jni must not warn (scripts/vmfuzz.sh reads the log for that), and every pixel
 * must be right.
 *
 * <p>Usage: {@code VmFuzz SEED [CALLS]} with the library paths in the toolkit's and the host's
 * system properties. Prints {@code vmfuzz: seed S: ok ...} and exits 0, or prints what was wrong
 * and exits 1.
 */
public final class VmFuzz {
    private static final int WIDTH = 160, HEIGHT = 120;
    private static final int MAX_OFF_SCREENS = 2, MAX_IMAGES = 24;
    private static final int[] FORMATS = {GLESImages.GL_ALPHA, GLESImages.GL_LUMINANCE,
            GLESImages.GL_LUMINANCE_ALPHA, GLESImages.GL_RGB, GLESImages.GL_RGBA};
    // Sides around and far beyond GL's largest texture (16384 on Mesa), and where Mesa's
    // glTexImage2D once smashed its stack (2^21 on i386, 2^24 on amd64).
    private static final int[] HUGE_SIDES = {16384, 16385, 32768, 1 << 21, (1 << 24) + 1, 1 << 30};

    private final Random random;
    private final long seed;
    private GLESDirectRenderTarget screen;
    private final List<Long> images = new ArrayList<>();
    private final List<Long> offScreens = new ArrayList<>();
    private final Map<String, Integer> thrown = new TreeMap<>();
    private int canvasDepth;
    private long calls;

    private VmFuzz(long seed) {
        this.seed = seed;
        this.random = new Random(seed);
    }

    // ---------------------------------------------------------------- hostile values

    private int anyInt() {
        switch (random.nextInt(12)) {
            case 0: return 0;
            case 1: return -1;
            case 2: return Integer.MIN_VALUE;
            case 3: return Integer.MAX_VALUE;
            case 4: return HUGE_SIDES[random.nextInt(HUGE_SIDES.length)];
            case 5: return random.nextInt();
            default: return random.nextInt(240) - 40;
        }
    }

    // Mostly a usable size, sometimes a hostile one.
    private int size() {
        return random.nextBoolean() ? 1 + random.nextInt(80) : anyInt();
    }

    private float anyFloat() {
        switch (random.nextInt(12)) {
            case 0: return Float.NaN;
            case 1: return Float.POSITIVE_INFINITY;
            case 2: return Float.NEGATIVE_INFINITY;
            case 3: return Float.MAX_VALUE;
            case 4: return -1e-30f;
            case 5: return Float.intBitsToFloat(random.nextInt());
            default: return (random.nextInt(300) - 50) / 2f;
        }
    }

    private float colourComponent() {
        return random.nextInt(4) == 0 ? anyFloat() : random.nextFloat();
    }

    private float[] floats(int maxLength) {
        if (random.nextInt(12) == 0) return null;
        float[] a = new float[random.nextInt(maxLength + 1)];
        for (int i = 0; i < a.length; i++)
            a[i] = random.nextInt(3) == 0 ? anyFloat() : random.nextInt(WIDTH);
        return a;
    }

    private int countFor(float[] a) {
        int length = a == null ? 0 : a.length;
        switch (random.nextInt(6)) {
            case 0: return length + 1 + random.nextInt(8);
            case 1: return length & ~3;
            case 2: return anyInt();
            default: return length;
        }
    }

    // ---------------------------------------------------------------- objects of this seed

    private long target() {
        switch (random.nextInt(8)) {
            case 0: return 0;
            case 1:
            case 2:
                if (!offScreens.isEmpty()) return offScreens.get(random.nextInt(offScreens.size()));
                return screen.handle();
            default: return screen.handle();
        }
    }

    private long image() {
        if (images.isEmpty() || random.nextInt(10) == 0) return 0;
        return images.get(random.nextInt(images.size()));
    }

    private void makeImage() {
        if (images.size() >= MAX_IMAGES) return;
        int format = random.nextInt(10) == 0 ? anyInt() : FORMATS[random.nextInt(FORMATS.length)];
        boolean modulate = random.nextBoolean();
        int kind = random.nextInt(10);
        if (kind == 0) {
            // Not decoded yet, of any size at all: no pixels are needed for it.
            int w = random.nextBoolean() ? HUGE_SIDES[random.nextInt(HUGE_SIDES.length)] : size();
            int h = random.nextBoolean() ? HUGE_SIDES[random.nextInt(HUGE_SIDES.length)] : size();
            images.add(GLESImages.notReady(format, w, h, modulate));
        } else if (kind == 1) {
            // A real image one side of which GL cannot hold: thin, so that it costs little memory.
            int huge = HUGE_SIDES[random.nextInt(4)];  // up to 2^21: 2 MiB of alpha at most
            boolean wide = random.nextBoolean();
            int w = wide ? huge : 1 + random.nextInt(2), h = wide ? 1 + random.nextInt(2) : huge;
            images.add(GLESImages.fromPixels(GLESImages.GL_ALPHA, w, h, new byte[w * h], modulate));
        } else if (kind == 2 && random.nextInt(8) == 0) {
            // Now and then the largest: 2^24 + 1 pixels on one side, 16 MiB.
            int side = (1 << 24) + 1;
            boolean wide = random.nextBoolean();
            images.add(GLESImages.fromPixels(GLESImages.GL_ALPHA, wide ? side : 1, wide ? 1 : side,
                    new byte[side], modulate));
        } else {
            int w = 1 + random.nextInt(40), h = 1 + random.nextInt(40);
            int bpp = Math.max(1, GLESImages.bytesPerPixel(format));
            // Sometimes a buffer shorter than the size says.
            byte[] pixels = new byte[Math.max(0, w * h * bpp - (random.nextInt(6) == 0 ? 1 : 0))];
            random.nextBytes(pixels);
            images.add(GLESImages.fromPixels(format, w, h, pixels, modulate));
        }
    }

    // The host's protocol; the handle is dead afterwards and leaves the list.
    private void giveUp() {
        if (images.isEmpty()) return;
        long image = images.remove(random.nextInt(images.size()));
        GLESImages.giveUp(image);
    }

    // ---------------------------------------------------------------- one call

    private void step() {
        calls++;
        long t = target();
        switch (random.nextInt(30)) {
            case 0:
                GLESRenderer.nativeSetColor(t, colourComponent(), colourComponent(),
                        colourComponent(), colourComponent());
                break;
            case 1: GLESRenderer.nativeSetClip(t, size(), size(), size(), size()); break;
            case 2: GLESRenderer.nativeSetActiveRenderTarget(t); break;
            case 3: {
                float[] a = floats(40);
                int mode = random.nextInt(5) == 0 ? anyInt() : random.nextInt(7);
                GLESRenderer.nativeDrawArray(t, a, countFor(a), mode);
                break;
            }
            case 4: {
                float[] a = floats(40);
                GLESRenderer.nativeFillArc(t, a, countFor(a));
                break;
            }
            case 5: {
                float[] a = floats(40);
                GLESRenderer.nativeFillRoundRect(t, a, countFor(a));
                break;
            }
            case 6: GLESRenderer.nativeFillRect(t, size(), size(), size(), size()); break;
            case 7: GLESRenderer.nativeDrawRect(t, size(), size(), size(), size()); break;
            case 8: GLESRenderer.nativeDrawLine(t, size(), size(), size(), size()); break;
            case 9:
            case 10:
                GLESRenderer.nativeTileRect(t, image(), size(), size(), size(), size(), size(),
                        size());
                break;
            case 11:
            case 12:
                GLESRenderer.nativeDrawImage(t, image(), size(), size(), anyInt(), anyInt(),
                        size(), size());
                break;
            case 13: GLESRenderer.nativeGetMaxNumJobs(); break;
            case 14: GLESAffiner.nativeLoadIdentityMatrix(t); break;
            case 15: {
                int length = random.nextInt(5) == 0 ? random.nextInt(8) : 6;
                float[] m = random.nextInt(8) == 0 ? null : new float[length];
                if (m != null) {
                    // Mostly a near-identity transform, sometimes anything.
                    for (int i = 0; i < m.length; i++)
                        m[i] = random.nextInt(3) == 0 ? anyFloat()
                                : (i == 0 || i == 3 ? 1 : 0) + (random.nextFloat() - 0.5f) / 4;
                }
                GLESAffiner.nativeMultMatrix(t, m);
                break;
            }
            case 16: GLESAffiner.nativePrintln(random.nextLong()); break;
            case 17: registerCanvas(t); break;
            case 18: GLESSurfaceData.nativeUnregisterCanvas(t); break;
            case 19:
                if (offScreens.size() < MAX_OFF_SCREENS && canvasDepth == 0) {
                    long h = GLESOffScreenRenderTarget.nativeInitSurfaceData(t, image());
                    if (h != 0) offScreens.add(h);
                }
                break;
            case 20: GLESOffScreenRenderTarget.nativeFlushGraphics(t); break;
            case 21: GLESOffScreenRenderTarget.nativeFlushGraphics(t, image()); break;
            case 22: GLESOffScreenRenderTarget.nativeDispose(t); break;
            case 23: GLESDirectRenderTarget.nativeFlushGraphics(t); break;
            case 24: GLESDirectRenderTarget.nativeDispose(t); break;
            case 25:
                GLESPlatformScreen.nativeGetEGLContext(t);
                GLESPlatformScreen.nativeGetEGLSurface(t);
                break;
            case 26: GLESToolkit.nativeSetClipWithStencil(random.nextBoolean()); break;
            case 27:
            case 28: if (canvasDepth == 0) makeImage(); break;
            default:
                if (canvasDepth > 0) break;
                switch (random.nextInt(4)) {
                    case 0: giveUp(); break;
                    case 1: {
                        long image = image();
                        if (image != 0) GLESImages.textureDirty(image);
                        break;
                    }
                    case 2: {
                        long image = image();
                        if (image != 0) GLESImages.pixels(image);
                        break;
                    }
                    default: {
                        long image = image();
                        if (image == 0) break;
                        int w = GLESImages.width(image), h = GLESImages.height(image);
                        int bpp = GLESImages.bytesPerPixel(GLESImages.format(image));
                        long bytes = (long) w * h * bpp;
                        if (bytes > 0 && bytes <= 1 << 16)
                            GLESImages.updatePixels(image, new byte[(int) bytes]);
                        break;
                    }
                }
        }
    }

    private void registerCanvas(long t) {
        if (canvasDepth > 0) return;
        Object canvas;
        switch (random.nextInt(8)) {
            case 0: canvas = null; break;
            case 1: canvas = new Object(); break;  // no run()
            default: {
                final long canvasSeed = random.nextLong();
                canvas = (Runnable) () -> runCanvas(canvasSeed);
            }
        }
        GLESSurfaceData.nativeRegisterCanvas(t, size(), size(), size(), size(), canvas);
    }

    // A canvas's run(): Java code that calls the natives itself, before every job; now and then
    // it throws.
    private void runCanvas(long canvasSeed) {
        if (canvasDepth > 0) return;
        canvasDepth++;
        try {
            int n = (int) Math.floorMod(canvasSeed, 3L);
            for (int i = 0; i < n; i++) call();
            if (Math.floorMod(canvasSeed, 11L) == 0)
                throw new IllegalStateException("canvas run() fails");
        } finally {
            canvasDepth--;
        }
    }

    private void call() {
        try {
            step();
        } catch (RuntimeException | Error e) {
            count(e);
        }
    }

    private void count(Throwable e) {
        thrown.merge(e.getClass().getSimpleName(), 1, Integer::sum);
    }

    // ---------------------------------------------------------------- the check

    // The library still draws right after whatever came before: a fill of one colour over the
    // whole target and, 1:1, a solid image of another, on the screen (flushed, then read back)
    // and on an off-screen target (read back into an image). Returns what was wrong, or null.
    private String check() {
        long h = screen.handle();
        // A canvas keeps its rectangle clear of the toolkit's drawing, and its run() draws: none
        // may stay, on any target.
        GLESSurfaceData.nativeUnregisterCanvas(h);
        for (long target : offScreens) GLESSurfaceData.nativeUnregisterCanvas(target);
        int fill = 0xFF000000 | random.nextInt(0x1000000);
        int mark = 0xFF000000 | random.nextInt(0x1000000);
        long markImage = solidImage(mark, 16, 16);

        drawFillAndMark(h, fill, markImage);
        screen.flush();
        GLESRenderer.nativeSetActiveRenderTarget(h);
        int[] shown = GLESHost.readPixels(0, 0, WIDTH, HEIGHT);
        String wrong = compare("the screen", shown, fill, mark);
        if (wrong != null) return wrong;

        long target = offScreens.isEmpty() ? 0 : offScreens.get(0);
        if (target == 0)
            target = GLESOffScreenRenderTarget.nativeInitSurfaceData(h,
                    solidImage(0xFF000000, 4, 4));
        drawFillAndMark(target, fill, markImage);
        long back = solidImage(0xFF000000, 4, 4);
        GLESOffScreenRenderTarget.nativeFlushGraphics(target, back);
        if (GLESImages.width(back) != WIDTH || GLESImages.height(back) != HEIGHT)
            return "the off-screen read-back is " + GLESImages.width(back) + " x "
                    + GLESImages.height(back);
        byte[] rgba = GLESImages.pixels(back);
        int[] read = new int[WIDTH * HEIGHT];
        for (int i = 0; i < read.length; i++) {
            int o = i * 4;
            read[i] = (rgba[o + 3] & 0xff) << 24 | (rgba[o] & 0xff) << 16
                    | (rgba[o + 1] & 0xff) << 8 | (rgba[o + 2] & 0xff);
        }
        return compare("the off-screen read-back", read, fill, mark);
    }

    private static void drawFillAndMark(long target, int fill, long markImage) {
        GLESRenderer renderer = new GLESRenderer(target);
        GLESAffiner.reset(target);
        // The untextured jobs and the clip sit one pixel right of the toolkit's x (the quads do
        // not): from x = -1 they cover column 0 as well.
        renderer.setClip(-1, 0, WIDTH + 1, HEIGHT);
        renderer.setColor(fill);
        renderer.fillRect(-1, 0, WIDTH + 1, HEIGHT);
        renderer.drawImage(markImage, 8, 8, 16, 16);
    }

    // Pixels top row first, 0xAARRGGBB: the mark at (8, 8) to (23, 23), the fill elsewhere.
    private static String compare(String what, int[] argb, int fill, int mark) {
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++) {
                int want = expected(x, y, fill, mark), got = argb[y * WIDTH + x];
                if (got != want) return wrongPixel(what, x, y, got, want);
            }
        return null;
    }

    private static int expected(int x, int y, int fill, int mark) {
        return x >= 8 && x < 24 && y >= 8 && y < 24 ? mark : fill;
    }

    private static String wrongPixel(String what, int x, int y, int got, int want) {
        return String.format("wrong pixel in %s at (%d, %d): 0x%08X, expected 0x%08X", what, x,
                y, got, want);
    }

    private long solidImage(int argb, int w, int h) {
        byte[] px = new byte[w * h * 4];
        for (int i = 0; i < px.length; i += 4) {
            px[i] = (byte) (argb >> 16);
            px[i + 1] = (byte) (argb >> 8);
            px[i + 2] = (byte) argb;
            px[i + 3] = (byte) (argb >>> 24);
        }
        return GLESImages.fromPixels(GLESImages.GL_RGBA, w, h, px, false);
    }

    // ---------------------------------------------------------------- screens of odd sizes

    // A second screen of hostile sides, on a window of its own, with off-screen targets made from
    // it and read-backs of it: refused, or empty, never a crash. Last in a seed: it makes a second
    // context, and the library serves one on-screen target per process (the texture cache's names
    // belong to the first one's context).
    private void oddScreen() {
        int[] sides = {0, -1, 1, 16385, (1 << 24) + 1, Integer.MAX_VALUE, 5000, WIDTH};
        int w = sides[random.nextInt(sides.length)], h = sides[random.nextInt(sides.length)];
        long window = GLESHost.createWindow(WIDTH, HEIGHT);
        long odd;
        try {
            odd = GLESDirectRenderTarget.nativeInitSurfaceData(GLESHost.eglDisplay(), window,
                    GLESHost.configId(), w, h, 32);
        } catch (RuntimeException | Error e) {
            count(e);
            return;
        }
        for (int i = 0; i < 6; i++) {
            try {
                long image = solidImage(0xFF00FF00, 1 + random.nextInt(20), 1 + random.nextInt(20));
                switch (random.nextInt(4)) {
                    case 0: GLESOffScreenRenderTarget.nativeInitSurfaceData(odd, image); break;
                    case 1:
                        GLESOffScreenRenderTarget.nativeFlushGraphics(odd, image);
                        GLESRenderer.nativeDrawImage(odd, image, 0, 0, 0, 0, 10, 10);
                        break;
                    case 2: GLESRenderer.nativeFillRect(odd, 0, 0, size(), size()); break;
                    default: GLESDirectRenderTarget.nativeFlushGraphics(odd); break;
                }
            } catch (RuntimeException | Error e) {
                count(e);
            }
        }
    }

    // ---------------------------------------------------------------- one seed

    // On a line of its own: the library's messages on stderr do not all end theirs.
    private static void report(String line) {
        System.out.println();
        System.out.println(line);
    }

    public static void main(String[] args) {
        long seed = Long.parseLong(args[0]);
        int n = args.length > 1 ? Integer.parseInt(args[1]) : 1500;
        VmFuzz fuzz = new VmFuzz(seed);
        GLESHost.open();
        long window = GLESHost.createWindow(WIDTH, HEIGHT);
        // Creations that fail first: no display, no window, a configuration id that is none
        // (-1 would be EGL_DONT_CARE, which matches any).
        long[][] bad = {{0, window, GLESHost.configId()},
                {GLESHost.eglDisplay(), 0, GLESHost.configId()},
                {GLESHost.eglDisplay(), window, Integer.MAX_VALUE}};
        for (long[] b : bad) {
            try {
                GLESDirectRenderTarget.nativeInitSurfaceData(b[0], b[1], (int) b[2], WIDTH,
                        HEIGHT, 32);
                report("vmfuzz: seed " + seed + ": a screen was made from bad arguments");
                System.exit(1);
            } catch (RuntimeException | Error e) {
                fuzz.count(e);
            }
        }
        fuzz.screen = GLESDirectRenderTarget.create(GLESHost.eglDisplay(), window,
                GLESHost.configId(), WIDTH, HEIGHT, 32);
        for (int i = 0; i < n; i++) fuzz.call();
        String wrong;
        try {
            wrong = fuzz.check();
        } catch (RuntimeException | Error e) {
            wrong = "the check raised " + e;
        }
        if (wrong != null) {
            report("vmfuzz: seed " + seed + ": " + wrong + " (after " + fuzz.calls + " calls)");
            System.exit(1);
        }
        if (fuzz.random.nextInt(3) == 0) fuzz.oddScreen();
        report("vmfuzz: seed " + seed + ": ok, " + fuzz.calls + " calls, exceptions "
                + fuzz.thrown);
    }
}
