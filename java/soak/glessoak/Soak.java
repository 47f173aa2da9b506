package glessoak;

import com.kovel.GLESAffiner;
import com.kovel.host.GLESHost;
import com.kovel.host.GLESImages;
import com.kovel.lwuit.gles.GLESSurfaceData;
import java.awt.GLESDirectRenderTarget;
import java.awt.GLESOffScreenRenderTarget;
import java.awt.GLESRenderer;
import java.awt.geom.AffineTransform;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;

/**
 * A long run of a mixed scene through the toolkit's classes: rectangles, lines, shapes, arcs,
 * rounded rectangles, transforms, clips, images scaled and tiled, a native canvas that comes and
 * goes, an off-screen target read back now and then, with images made and given up every frame
 * through the host's protocol and a texture cache too small for one frame, so that it evicts in
 * every frame. It samples resident memory, JNI global references and GL textures, counts the
 * images given up and the frees of their records, prints its figures and fails when anything
 * grows or an image is not freed exactly once.
 *
 * <p>Usage: {@code Soak [frames]} (100000 by default), with the library paths in the system
 * properties of the toolkit, the host and {@link SoakNative}, and soak_free.cpp preloaded
 * (scripts/soak.sh does all this).
 */
public final class Soak {
    private static final int WIDTH = 320, HEIGHT = 240;
    // Smaller than what one frame draws: every frame evicts.
    private static final int BUDGET_KB = 32, ENTRIES = 64;
    private static final int POOL = 24;
    private static final int[] FORMATS = {GLESImages.GL_ALPHA, GLESImages.GL_LUMINANCE,
            GLESImages.GL_LUMINANCE_ALPHA, GLESImages.GL_RGB, GLESImages.GL_RGBA};
    // Growth of resident memory tolerated between the end of the warm-up and the end: the VM's
    // compiler and Mesa's caches still settle; a leak of one image record a frame is more.
    private static final long RSS_SLACK_KB = 24 * 1024;

    private final Random random = new Random(20261222L);
    private final GLESDirectRenderTarget screen;
    private final GLESRenderer renderer;
    private final GLESSurfaceData canvasHost;
    private final List<Long> images = new ArrayList<>();
    private final List<Long> tiles = new ArrayList<>();
    private GLESOffScreenRenderTarget offScreen;
    private long readBackImage;
    private long made, givenUp, scheduled, disposedAtOnce, canvasRuns;
    private boolean canvasRegistered;

    private Soak(GLESDirectRenderTarget screen) {
        this.screen = screen;
        this.renderer = new GLESRenderer(screen);
        this.canvasHost = new GLESSurfaceData(screen.handle());
    }

    private static final class Sample {
        long frame, rssKb, globalRefs, cachedBytes;
        int textures;

        @Override
        public String toString() {
            return String.format("frame %d: %d kB resident, %d global references, %d GL textures,"
                    + " %d bytes cached", frame, rssKb, globalRefs, textures, cachedBytes);
        }
    }

    private static Sample sample(long frame) {
        Sample s = new Sample();
        s.frame = frame;
        s.rssKb = SoakNative.residentKilobytes();
        s.globalRefs = SoakNative.globalRefs();
        s.textures = SoakNative.glTextures();
        s.cachedBytes = SoakNative.cachedBytes();
        return s;
    }

    // ---------------------------------------------------------------- images

    private long makeImage(boolean power) {
        int format = FORMATS[random.nextInt(FORMATS.length)];
        int w = power ? 16 << random.nextInt(2) : 4 + random.nextInt(45);
        int h = power ? 16 << random.nextInt(2) : 4 + random.nextInt(45);
        long image;
        if (!power && random.nextInt(10) == 0) {
            image = GLESImages.notReady(format, w, h, random.nextBoolean());
        } else {
            byte[] pixels = new byte[w * h * GLESImages.bytesPerPixel(format)];
            random.nextBytes(pixels);
            image = GLESImages.fromPixels(format, w, h, pixels, random.nextBoolean());
        }
        if (!SoakNative.track(image))
            throw new IllegalStateException("the free counter (soak_free.cpp) is not preloaded");
        made++;
        return image;
    }

    // The host's protocol: scheduled while a queued job still draws the image, else disposed of.
    private void giveUp(long image) {
        if (SoakNative.neededInFlush(image)) scheduled++;
        else disposedAtOnce++;
        GLESImages.giveUp(image);
        givenUp++;
    }

    private long any(List<Long> list) {
        return list.get(random.nextInt(list.size()));
    }

    // ---------------------------------------------------------------- one frame

    private void frame(long n) {
        long h = screen.handle();
        renderer.setClip(0, 0, WIDTH, HEIGHT);
        for (int i = 0; i < 4; i++) {
            renderer.setColor(0xFF000000 | random.nextInt(0x1000000));
            int x = random.nextInt(WIDTH), y = random.nextInt(HEIGHT);
            switch (i) {
                case 0: renderer.fillRect(x, y, 1 + random.nextInt(80), 1 + random.nextInt(60)); break;
                case 1: renderer.drawRect(x, y, random.nextInt(80), random.nextInt(60)); break;
                case 2: renderer.drawLine(x, y, random.nextInt(WIDTH), random.nextInt(HEIGHT)); break;
                default: renderer.fillRect(x, y, 3, 3); break;
            }
        }
        // Shapes: each array is the call's own and stays unchanged until the flush.
        float[] polygon = new float[12];
        for (int i = 0; i < polygon.length; i += 2) {
            polygon[i] = random.nextInt(WIDTH);
            polygon[i + 1] = random.nextInt(HEIGHT);
        }
        renderer.setColor(0x8000FF00 | random.nextInt(0x100));
        renderer.drawArray(polygon, polygon.length, (int) (n % 7));
        float cx = 40 + random.nextInt(WIDTH - 80), cy = 40 + random.nextInt(HEIGHT - 80);
        float[] arc = new float[2 + 2 * 12];
        arc[0] = cx;
        arc[1] = cy;
        for (int i = 0; i < 12; i++) {
            arc[2 + 2 * i] = cx + (float) (30 * Math.cos(i * Math.PI / 12));
            arc[3 + 2 * i] = cy - (float) (30 * Math.sin(i * Math.PI / 12));
        }
        renderer.fillArc(arc, arc.length);
        float[] rows = new float[4 * 6];
        for (int i = 0; i < 6; i++) {
            rows[4 * i] = cx - 20;
            rows[4 * i + 1] = cy + i;
            rows[4 * i + 2] = cx + 20;
            rows[4 * i + 3] = cy + i;
        }
        renderer.fillRoundRect(rows, rows.length);

        // A transform for part of the frame, and a clip.
        GLESAffiner.multiply(h, AffineTransform.getRotateInstance(n * 0.01, WIDTH / 2.0, HEIGHT / 2.0));
        renderer.setColor(0xFFFF00FF);
        renderer.fillRect(WIDTH / 2 - 20, HEIGHT / 2 - 10, 40, 20);
        GLESAffiner.reset(h);
        renderer.setClip(20, 20, WIDTH - 40, HEIGHT - 40);

        // Images come and go: two new ones, six drawn, one tiled, two given up.
        while (images.size() < POOL - 2) images.add(makeImage(false));
        images.add(makeImage(false));
        images.add(makeImage(false));
        for (int i = 0; i < 6; i++) {
            renderer.drawImage(any(images), random.nextInt(WIDTH), random.nextInt(HEIGHT),
                    8 + random.nextInt(64), 8 + random.nextInt(64));
        }
        if (tiles.size() < 4) tiles.add(makeImage(true));
        renderer.tileRect(any(tiles), random.nextInt(WIDTH / 2), random.nextInt(HEIGHT / 2), 16, 16,
                64, 48);
        if (n % 50 == 0) {
            long image = any(images);
            int bytes = GLESImages.width(image) * GLESImages.height(image)
                    * GLESImages.bytesPerPixel(GLESImages.format(image));
            GLESImages.updatePixels(image, new byte[bytes]);
        }
        for (int i = 0; i < 2; i++) giveUp(images.remove(random.nextInt(images.size())));
        if (n % 97 == 0) {
            long tile = tiles.remove(random.nextInt(tiles.size()));
            giveUp(tile);
        }

        // A native canvas for a hundred frames in every thousand.
        if (n % 1000 == 500) {
            canvasHost.registerCanvas(200, 40, 60, 40, () -> canvasRuns++);
            canvasRegistered = true;
        } else if (n % 1000 == 600 && canvasRegistered) {
            canvasHost.unregisterCanvas();
            canvasRegistered = false;
        }

        // An off-screen target read back now and then, and its pixels drawn.
        if (n % 200 == 100) {
            offScreen.readBack(readBackImage);
            renderer.makeActive();
            renderer.drawImage(readBackImage, 0, 0, WIDTH / 4, HEIGHT / 4);
        }
        screen.flush();
    }

    // ---------------------------------------------------------------- the run

    public static void main(String[] args) {
        long frames = args.length > 0 ? Long.parseLong(args[0]) : 100000;
        // The VM compiles the scene's code over the first thousand frames or so, and resident
        // memory grows with it; the flatness of everything is measured after that.
        long warmUp = Math.min(frames, Math.max(1500, frames / 10));
        long every = Math.max(1, frames / 50);

        GLESHost.open();
        long window = GLESHost.createWindow(WIDTH, HEIGHT);
        // Before the first texture, so that the table gets this size.
        SoakNative.setCache(BUDGET_KB, ENTRIES, 0f);
        GLESDirectRenderTarget target = GLESDirectRenderTarget.create(GLESHost.eglDisplay(),
                window, GLESHost.configId(), WIDTH, HEIGHT, 32);
        Soak soak = new Soak(target);
        Sample start = sample(0);
        soak.readBackImage = soak.makeImage(true);
        soak.offScreen = GLESOffScreenRenderTarget.create(target, soak.readBackImage);
        soak.renderer.makeActive();

        long began = System.nanoTime();
        Sample warm = null, last = null;
        long maxRss = 0, maxRefs = 0, maxCached = 0;
        int maxTextures = 0;
        for (long n = 1; n <= frames; n++) {
            soak.frame(n);
            if (n == warmUp || n % every == 0 || n == frames) {
                last = sample(n);
                if (n == warmUp) warm = last;
                if (n >= warmUp) {
                    maxRss = Math.max(maxRss, last.rssKb);
                    maxRefs = Math.max(maxRefs, last.globalRefs);
                    maxTextures = Math.max(maxTextures, last.textures);
                    maxCached = Math.max(maxCached, last.cachedBytes);
                }
                System.out.println("soak: " + last);
            }
        }
        double seconds = (System.nanoTime() - began) / 1e9;
        if (warm == null) warm = last;

        // The end of the run: everything given up, the canvas let go, two more frames.
        if (soak.canvasRegistered) soak.canvasHost.unregisterCanvas();
        while (!soak.images.isEmpty()) soak.giveUp(soak.images.remove(soak.images.size() - 1));
        while (!soak.tiles.isEmpty()) soak.giveUp(soak.tiles.remove(soak.tiles.size() - 1));
        soak.giveUp(soak.readBackImage);
        target.flush();
        target.flush();
        Sample end = sample(frames + 2);
        long[] counts = new long[2];
        SoakNative.imageCounts(counts);

        List<String> failures = new ArrayList<>();
        List<String> checks = new ArrayList<>();
        System.out.printf("soak: %d frames in %.1f s (%.0f frames/s)%n", frames, seconds,
                frames / seconds);
        System.out.printf("soak: resident memory %d kB after the warm-up (frame %d), %d kB at the"
                + " end, at most %d kB%n", warm.rssKb, warm.frame, last.rssKb, maxRss);
        check(checks, failures, "resident memory flat", last.rssKb - warm.rssKb <= RSS_SLACK_KB,
                "resident memory grew by " + (last.rssKb - warm.rssKb) + " kB");
        System.out.printf("soak: JNI global references %d at the start, %d after the warm-up, %d"
                + " at the end of the frames, at most %d, %d after the last flush%n",
                start.globalRefs, warm.globalRefs, last.globalRefs, maxRefs, end.globalRefs);
        // The VM makes a few of its own while the first frames load and compile classes.
        check(checks, failures, "JNI global references flat", end.globalRefs >= 0
                && last.globalRefs <= warm.globalRefs && end.globalRefs <= warm.globalRefs,
                "JNI global references grew, or could not be counted");
        System.out.printf("soak: GL textures %d at the start, %d after the warm-up, %d at the end"
                + " of the frames, at most %d, %d once every image was given up%n",
                start.textures, warm.textures, last.textures, maxTextures, end.textures);
        // The slot table bounds what the cache holds; the dummy texture stays.
        check(checks, failures, "GL textures flat", maxTextures <= start.textures + ENTRIES + 1
                && end.textures <= start.textures + 1,
                "more GL textures than the cache has slots, or textures left behind");
        System.out.printf("soak: texture cache budget %d bytes, at most %d bytes held after a"
                + " frame, %d at the end%n", BUDGET_KB * 1024, maxCached, end.cachedBytes);
        System.out.printf("soak: images %d made, %d given up (%d scheduled for deletion, %d"
                + " disposed of at once), %d freed by the library, %d not freed, canvas run()"
                + " %d times%n", soak.made, soak.givenUp, soak.scheduled, soak.disposedAtOnce,
                counts[1], counts[0], soak.canvasRuns);
        check(checks, failures, "every image freed exactly once", counts[1] == soak.made
                && counts[0] == 0 && soak.givenUp == soak.made
                && soak.scheduled + soak.disposedAtOnce == soak.givenUp
                && SoakNative.scheduledImages() == 0,
                "not every image was freed exactly once");
        check(checks, failures, "the cache evicted", end.cachedBytes == 0
                && maxCached < 4L * BUDGET_KB * 1024 + 512 * 1024,
                "the cache held more than a frame's textures");

        System.out.printf("soak: %d checks passed, %d failed%n", checks.size() - failures.size(),
                failures.size());
        if (failures.isEmpty()) {
            System.out.println("soak: PASSED");
        } else {
            System.out.println("soak: FAILED: " + String.join("; ", failures));
            System.exit(1);
        }
    }

    private static void check(List<String> checks, List<String> failures, String name, boolean ok,
                              String failure) {
        checks.add(name);
        System.out.println("soak: check " + name + ": " + (ok ? "ok" : "FAILED"));
        if (!ok) failures.add(failure);
    }
}
