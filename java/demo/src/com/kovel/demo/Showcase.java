package com.kovel.demo;

import com.kovel.host.GLESHost;
import com.kovel.host.GLESImages;
import com.kovel.host.GLESScreenshots;
import com.kovel.host.GLESTextureCache;
import com.kovel.lwuit.gles.GLESSurfaceData;
import java.awt.GLESDirectRenderTarget;
import java.awt.GLESOffScreenRenderTarget;
import java.awt.GLESToolkit;
import java.io.File;
import java.io.IOException;
import java.util.Locale;

/**
 * The showcase: draws every kind of drawing the renderer offers into a window through the
 * toolkit's Java classes, frame after frame, and writes a screenshot of the last frame.
 *
 * <pre>
 *   Showcase [--size WxH] [--frames N] [--stencil | --no-stencil] [--output PATH]
 *            [--verbose-cache] [--hold SECONDS] [--fps N] [--resources DIR]
 * </pre>
 *
 * It needs the X display of DISPLAY; scripts/demo.sh builds everything, starts Xvfb when there is
 * no display, and runs it.
 */
public final class Showcase {
    /** The command line. */
    public static final class Options {
        public int width = 800;
        public int height = 480;
        public int frames = 30;
        public boolean stencil = true;
        public String output = "showcase.png";
        public boolean verboseCache;
        public double holdSeconds;
        public int fps;
        public String resources = "java/demo/resources";
        public boolean help;

        static final int MIN_WIDTH = 800, MIN_HEIGHT = 480, MAX_SIDE = 4096;

        /** Parses the arguments; a bad one raises IllegalArgumentException with the reason. */
        public static Options parse(String... args) {
            Options o = new Options();
            for (int i = 0; i < args.length; i++) {
                String arg = args[i], value = null;
                int eq = arg.indexOf('=');
                if (arg.startsWith("--") && eq > 0) {
                    value = arg.substring(eq + 1);
                    arg = arg.substring(0, eq);
                }
                switch (arg) {
                    case "-h": case "--help": o.help = true; break;
                    case "--stencil": o.stencil = true; break;
                    case "--no-stencil": case "--scissor": o.stencil = false; break;
                    case "--verbose-cache": o.verboseCache = true; break;
                    case "--size": case "--frames": case "--output": case "--hold": case "--fps":
                    case "--resources":
                        if (value == null) {
                            if (i + 1 >= args.length)
                                throw new IllegalArgumentException(arg + " needs a value");
                            value = args[++i];
                        }
                        o.set(arg, value);
                        break;
                    default: throw new IllegalArgumentException("unknown option " + args[i]);
                }
            }
            return o;
        }

        private void set(String option, String value) {
            switch (option) {
                case "--size": {
                    String[] wh = value.toLowerCase(Locale.ROOT).split("x", -1);
                    if (wh.length != 2) throw bad(option, value, "WIDTHxHEIGHT, e.g. 800x480");
                    width = number(option, value, wh[0], "width", MIN_WIDTH, MAX_SIDE);
                    height = number(option, value, wh[1], "height", MIN_HEIGHT, MAX_SIDE);
                    break;
                }
                case "--frames": frames = number(option, value, value, "", 1, 100000); break;
                case "--fps": fps = number(option, value, value, "", 0, 240); break;
                case "--hold":
                    try {
                        holdSeconds = Double.parseDouble(value);
                    } catch (NumberFormatException e) {
                        throw bad(option, value, "seconds, e.g. 5 or 0.5");
                    }
                    if (!(holdSeconds >= 0 && holdSeconds <= 86400))
                        throw bad(option, value, "seconds from 0 to 86400");
                    break;
                case "--output":
                    if (value.isEmpty()) throw bad(option, value, "a file name");
                    output = value;
                    break;
                default: resources = value; break;
            }
        }

        // One number of the value; what names it ("width", or "" for the whole value).
        private static int number(String option, String value, String part, String what,
                                  int min, int max) {
            try {
                int n = Integer.parseInt(part.trim());
                if (n >= min && n <= max) return n;
            } catch (NumberFormatException e) {
                // reported below
            }
            String want = "a whole number from " + min + " to " + max;
            throw bad(option, value, what.isEmpty() ? want : want + " as the " + what);
        }

        private static IllegalArgumentException bad(String option, String value, String want) {
            return new IllegalArgumentException(option + " " + value + ": expected " + want);
        }

        public static String usage() {
            return String.join("\n",
                    "usage: Showcase [options]",
                    "  --size WxH        window size (default and smallest " + MIN_WIDTH + "x"
                            + MIN_HEIGHT + ", at most " + MAX_SIDE + " a side)",
                    "  --frames N        frames to draw, each flushed (default 30)",
                    "  --stencil         clip with the stencil buffer (default)",
                    "  --no-stencil      clip with the scissor box",
                    "  --output PATH     screenshot of the last frame, PNG (default showcase.png)",
                    "  --verbose-cache   print the texture cache's messages",
                    "  --hold SECONDS    keep the window on the screen after the last frame",
                    "  --fps N           at most N frames a second (default 0: no limit)",
                    "  --resources DIR   the demo's PNG images (default java/demo/resources)",
                    "  --help            this text");
        }
    }

    /** The images the scene draws: handles of the host's image producer. */
    static final class Images {
        long tile, bricks, badge, icon, checker;
        long offScreen;  // the off-screen rendering, read back

        void giveUp() {
            for (long image : new long[] {tile, bricks, badge, icon, checker, offScreen})
                if (image != 0) GLESImages.giveUp(image);
        }
    }

    private final Options options;
    private final GLESDirectRenderTarget screen;
    private final Painter painter;
    private final Images images = new Images();
    private final ShowcaseScene scene;
    private int canvasRuns;

    /**
     * Loads the images and renders the off-screen part on a screen made with the stencil switch
     * of the options. The screen must be current.
     */
    public Showcase(Options options, GLESDirectRenderTarget screen) throws IOException {
        this.options = options;
        this.screen = screen;
        this.painter = new Painter(screen.handle(), screen.width(), screen.height());
        File dir = new File(options.resources);
        images.tile = GLESImages.fromPng(new File(dir, "tile.png").getPath());
        images.bricks = GLESImages.fromPng(new File(dir, "bricks.png").getPath());
        images.badge = GLESImages.fromPng(new File(dir, "badge.png").getPath());
        // White with soft alpha: drawn in the colour of each call.
        images.icon = GLESImages.fromPng(new File(dir, "icon.png").getPath(), 0, true);
        byte[] checker = new byte[64];
        for (int i = 0; i < 64; i++)  // 4 x 4 squares of white and light grey
            checker[i] = (byte) (((i % 8) / 4 + i / 32) % 2 == 0 ? 0xff : 0xc8);
        images.checker = GLESImages.fromPixels(GLESImages.GL_LUMINANCE, 8, 8, checker, false);
        images.offScreen = renderOffScreen(new File(dir, "photo.png").getPath());
        scene = new ShowcaseScene(painter, images, options.stencil);
    }

    /**
     * A scene drawn into an off-screen target and read back into an image: the photo stretched
     * over the target, a veil and stripes over it, and a native canvas whose rectangle the
     * toolkit's drawing leaves alone, so the photo shows there untouched.
     */
    private long renderOffScreen(String photoPath) throws IOException {
        int w = screen.width(), h = screen.height();
        long photo = GLESImages.fromPng(photoPath, GLESImages.GL_RGBA, false);
        GLESOffScreenRenderTarget target = GLESOffScreenRenderTarget.create(screen, photo);
        System.err.println();  // the renderer's note on drawing the first image has no line end
        Painter o = new Painter(target.handle(), w, h);
        o.color(ShowcaseScene.WHITE);
        o.image(photo, 0, 0, w, h);
        int hx = w * 3 / 10, hy = h * 36 / 100, hw = w * 4 / 10, hh = h * 40 / 100;
        GLESSurfaceData surface = new GLESSurfaceData(target.handle());
        // The canvas's y counts rows from the bottom, as the GL window does.
        surface.registerCanvas(hx, h - hy - hh, hw, hh, () -> canvasRuns++);
        o.color(0x990b1020);
        o.fillTranslucent(new float[] {0, 0, w, 0, w, h, 0, h});
        o.color(0xd9f5a524);
        for (int x = -h; x < w; x += 96)
            o.fillTranslucent(new float[] {x, h, x + 40, h, x + 40 + h, 0, x + h, 0});
        int big = Math.max(2, w / 100), small = Math.max(1, w / 160);
        o.text("OFF-SCREEN", big, (w - Painter.textWidth("OFF-SCREEN", big)) / 2, h / 12,
               ShowcaseScene.WHITE);
        String caption = "NATIVE CANVAS";
        o.text(caption, small, (w - Painter.textWidth(caption, small)) / 2, hy + hh + h / 20,
               ShowcaseScene.WHITE);
        surface.unregisterCanvas();
        o.color(ShowcaseScene.WHITE);
        for (int k = 1; k <= 3; k++) o.drawRect(hx - k - 1, hy - k, hw + 2 * k, hh + 2 * k - 1);
        target.flush();
        long result = GLESImages.fromPixels(GLESImages.GL_RGBA, 1, 1, new byte[4], false);
        target.readBack(result);  // the target's pixels replace the image's
        o.dispose();
        GLESImages.giveUp(photo);
        return result;
    }

    /** Posts one frame; the caller flushes it. */
    public void drawFrame(int frame) {
        painter.renderer.makeActive();
        scene.draw(frame, options.frames);
    }

    /** Jobs posted so far, over all frames. */
    public int jobsPosted() {
        return painter.jobsPosted();
    }

    /** How often the off-screen target's native canvas was called. */
    public int canvasRuns() {
        return canvasRuns;
    }

    /** Gives up the images; the screen must be current. */
    public void dispose() {
        painter.renderer.makeActive();
        painter.dispose();
        images.giveUp();
    }

    public static void main(String[] args) {
        Options o;
        try {
            o = Options.parse(args);
        } catch (IllegalArgumentException e) {
            System.err.println("showcase: " + e.getMessage() + " (see --help)");
            System.exit(2);
            return;
        }
        if (o.help) {
            System.out.println(Options.usage());
            return;
        }
        try {
            run(o);
        } catch (IOException | RuntimeException e) {
            System.err.println("showcase: " + e.getMessage());
            System.exit(1);
        }
    }

    private static void run(Options o) throws IOException {
        GLESHost.open();
        // Read when the screen is made: the clip test is chosen then.
        GLESToolkit.setClipWithStencil(o.stencil);
        long window = GLESHost.createWindow(o.width, o.height);
        GLESDirectRenderTarget screen = GLESDirectRenderTarget.create(
                GLESHost.eglDisplay(), window, GLESHost.configId(), o.width, o.height, 32);
        if (o.verboseCache) GLESTextureCache.setVerbose();
        Showcase showcase = new Showcase(o, screen);

        long start = System.nanoTime();
        long frameNanos = o.fps > 0 ? 1_000_000_000L / o.fps : 0;
        for (int f = 0; f < o.frames; f++) {
            showcase.drawFrame(f);
            screen.flush();
            pace(start, f + 1, frameNanos);
        }
        double ms = (System.nanoTime() - start) / 1e6;

        // The back buffer after the last flush holds the last frame (kept, or replayed): the one shown.
        File out = new File(o.output).getAbsoluteFile();
        File parent = out.getParentFile();
        if (parent != null && !parent.isDirectory() && !parent.mkdirs())
            throw new IOException("cannot make the directory " + parent);
        new java.awt.GLESRenderer(screen).makeActive();
        GLESScreenshots.writeCurrentSurface(out.getPath());
        System.out.printf(Locale.ROOT,
                "showcase: %d frames of %dx%d, %s clipping, %d jobs, %.1f ms a frame%n",
                o.frames, o.width, o.height, o.stencil ? "stencil" : "scissor",
                showcase.jobsPosted(), ms / o.frames);
        System.out.printf(Locale.ROOT,
                "showcase: texture cache holds %d KiB; the off-screen canvas ran %d times%n",
                GLESTextureCache.totalBytes() / 1024, showcase.canvasRuns());
        System.out.println("screenshot: " + out.getPath());

        // While the window stays up, the last frame is presented again now and then, so that
        // it survives being covered and uncovered.
        long holdEnd = System.nanoTime() + (long) (o.holdSeconds * 1e9);
        while (System.nanoTime() < holdEnd) {
            sleep(Math.min(200, (holdEnd - System.nanoTime()) / 1_000_000));
            showcase.drawFrame(o.frames - 1);
            screen.flush();
        }
        showcase.dispose();
        screen.flush();  // disposes of the images still scheduled
    }

    /** Sleeps until framesDone frames of frameNanos each have passed since start (0: no pacing). */
    static void pace(long start, int framesDone, long frameNanos) {
        if (frameNanos == 0) return;
        long ahead = start + framesDone * frameNanos - System.nanoTime();
        if (ahead > 0) sleep(ahead / 1_000_000);
    }

    static void sleep(long ms) {
        try {
            Thread.sleep(Math.max(0, ms));
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
