package glestest;

import com.kovel.host.GLESHost;
import java.awt.GLESDirectRenderTarget;
import java.awt.GLESRenderer;

/**
 * An on-screen target on a window of its own, for tests that draw and read pixels back.
 *
 * <p>Targets, their surfaces and contexts live until the VM ends, so a test class that draws
 * should share one screen (open it in {@code @BeforeAll}) rather than open one per test. The
 * stencil switch is read at creation: set it before opening and reset it afterwards.
 */
public final class TestScreen {
    public final int width;
    public final int height;
    public final long window;
    public final GLESDirectRenderTarget target;
    public final GLESRenderer renderer;

    private TestScreen(int width, int height, long window, GLESDirectRenderTarget target) {
        this.width = width;
        this.height = height;
        this.window = window;
        this.target = target;
        this.renderer = new GLESRenderer(target);
    }

    /** Opens the host's display if needed, then a window and a target of this size on it. */
    public static TestScreen open(int width, int height) {
        GLESHost.open();
        long window = GLESHost.createWindow(width, height);
        GLESDirectRenderTarget target = GLESDirectRenderTarget.create(
                GLESHost.eglDisplay(), window, GLESHost.configId(), width, height, 32);
        return new TestScreen(width, height, window, target);
    }

    /**
     * As {@link #open}, with the texture cache emptied: the cache serves the process, and the
     * slots of earlier tests' screens go first (their names belong to other contexts).
     */
    public static TestScreen openEmptyingTextures(int width, int height) {
        TestScreen s = open(width, height);
        s.target.flush();
        while (com.kovel.host.GLESTextureCache.freeAll() > 0) continue;
        return s;
    }

    /**
     * An image of a pattern that tells every pixel apart; of TYPE_INT_ARGB, with fully
     * transparent and translucent pixels.
     */
    public static java.awt.image.BufferedImage pattern(int w, int h, int type) {
        java.awt.image.BufferedImage b = new java.awt.image.BufferedImage(w, h, type);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int a = type == java.awt.image.BufferedImage.TYPE_INT_ARGB
                        ? ((x + y) % 3 == 0 ? 0 : (x * 40) & 0xff | 0x80) : 255;
                b.setRGB(x, y, a << 24 | (x * 19 & 0xff) << 16 | (y * 31 & 0xff) << 8 | (200 - 7 * x) & 0xff);
            }
        return b;
    }

    public long handle() {
        return target.handle();
    }

    /** Every pixel of the back buffer, 0xAARRGGBB, top row first; makes the target current. */
    public int[] pixels() {
        return pixels(0, 0, width, height);
    }

    /** A rectangle in the toolkit's coordinates (origin top-left), top row first. */
    public int[] pixels(int x, int y, int w, int h) {
        renderer.makeActive();
        return GLESHost.readPixels(x, y, w, h);
    }

    public int pixel(int x, int y) {
        return pixels(x, y, 1, 1)[0];
    }

    /** A colour for assertion messages. */
    public static String argb(int c) {
        return String.format("0x%08x", c);
    }

    /** Index and value of the first pixel that differs from the expected colour, or null. */
    public String firstDifference(int[] pixels, int expected) {
        for (int i = 0; i < pixels.length; i++)
            if (pixels[i] != expected)
                return "pixel " + i + " is " + argb(pixels[i]) + ", expected " + argb(expected);
        return null;
    }
}
