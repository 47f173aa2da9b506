package glestest;

import com.kovel.awt.GLESGraphicsSurface;
import com.kovel.lwuit.gles.GLESSurfaceData;
import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.GLESRenderer;
import java.awt.geom.AffineTransform;
import java.awt.image.BufferedImage;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;

/**
 * The layer's colour, clip and transform when others post to the same target between its calls:
 * a second surface over the target, and a native canvas whose run() (called before every job)
 * posts through the natives or paints through the layer. Each case paints the same Graphics calls
 * through Java2D into a BufferedImage, where what run() paints through the layer comes at the
 * point where the layer's next job calls run(), and what it posts through the natives changes
 * nothing; the pixels must be equal (translucent colours within 1 per channel). Reuses
 * GraphicsLayerTest's comparison, for images of its size.
 */
class SharedTargetStateTest {
    private static final int W = 96;
    private static final int H = 72;
    /** The canvas's own rectangle, which the toolkit's drawing leaves alone: the bottom-right corner. */
    private static final int CANVAS = 3;

    private static TestScreen screen;
    private static GLESSurfaceData canvasTarget;
    private static GLESGraphicsSurface first;
    private static GLESGraphicsSurface second;
    private static BufferedImage image;
    private static final ArmedCanvas canvas = new ArmedCanvas();

    /** Does what it is handed at its next call, once. */
    static final class ArmedCanvas implements Runnable {
        Runnable next;

        @Override
        public void run() {
            Runnable r = next;
            next = null;
            if (r != null) r.run();
        }
    }

    @BeforeAll
    static void open() {
        screen = TestScreen.openEmptyingTextures(W, H);
        first = Java2DComparison.surfaceOn(screen);
        second = Java2DComparison.surfaceOn(screen);
        canvasTarget = new GLESSurfaceData(screen.handle());
        // The canvas's y is in GL rows, from the bottom.
        canvasTarget.registerCanvas(W - CANVAS - 1, 0, CANVAS, CANVAS, canvas);
        image = new BufferedImage(9, 7, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 9; x++) image.setRGB(x, y, (x * 28) << 16 | (y * 36) << 8 | 0x80);
    }

    @AfterAll
    static void close() {
        canvasTarget.unregisterCanvas();
        first.releaseImages();
        second.releaseImages();
        first.flush();
    }

    /**
     * Where a case paints: the main Graphics, one over the same target beside it, and a way to
     * have the canvas's run() do something at the layer's next job.
     */
    interface Painter {
        Graphics2D main();

        Graphics2D beside();

        /** Through the layer: the inner paint; through Java2D, the same paint at once. */
        void atNextJob(Consumer<Graphics2D> paint, boolean secondSurface);

        /** Through the natives, bypassing the layer: nothing for Java2D. */
        void rawAtNextJob(Consumer<Long> post);
    }

    private record Case(String name, Consumer<Painter> paint) {}

    private static final Color RED = Color.RED;
    private static final Color BLUE = Color.BLUE;
    private static final Color HALF_GREEN = new Color(0, 255, 0, 128);

    private static List<Case> cases() {
        List<Case> c = new ArrayList<>();
        c.add(new Case("a second surface over the same target: colour, clip, transform, gathered spans", p -> {
            Graphics2D a = p.main(), b = p.beside();
            a.setColor(RED);
            a.fillRect(2, 2, 10, 10);
            b.setColor(BLUE);
            b.fillRect(14, 2, 10, 10);
            a.fillRect(26, 2, 10, 10);
            a.clipRect(0, 0, 50, 30);
            b.clipRect(40, 0, 40, 60);
            b.fillRect(0, 14, W, 4);
            a.fillRect(0, 20, W, 4);
            a.rotate(Math.PI / 2, 20, 40);
            a.drawImage(image, 15, 35, null);
            b.rotate(-Math.PI / 2, 60, 40);
            b.drawImage(image, 55, 35, null);
            a.drawImage(image, 25, 35, null);
            a.setTransform(new AffineTransform());
            a.setColor(HALF_GREEN);
            a.fillOval(2, 30, 12, 12);
            b.setColor(RED);
            b.fillOval(60, 30, 10, 10);
            a.fillOval(8, 36, 12, 12);
        }));
        c.add(new Case("a clip set just before a turned image stays in device pixels", p -> {
            // With the canvas registered every clip goes through the stencil, which the library
            // draws under the transform of the job that first draws with it.
            Graphics2D a = p.main();
            a.setColor(RED);
            a.fillRect(0, 0, 8, 8);
            a.clipRect(10, 10, 40, 12);
            a.rotate(Math.PI / 2, 30, 25);
            a.drawImage(image, 20, 15, null);
            a.setTransform(new AffineTransform());
            a.fillRect(12, 12, 4, 4);
        }));
        c.add(new Case("run() posts a colour, a clip and a transform through the natives", p -> {
            Graphics2D a = p.main();
            a.setColor(RED);
            a.clipRect(1, 1, 70, 50);
            a.fillRect(2, 2, 10, 10);
            p.rawAtNextJob(h -> {
                GLESRenderer.nativeSetColor(h, 0f, 0f, 1f, 1f);
                GLESRenderer.nativeSetClip(h, 40, 40, 5, 5);
            });
            a.fillRect(14, 2, 10, 10);
            a.fillRect(26, 2, 10, 10);
            a.setColor(HALF_GREEN);
            a.fillOval(40, 2, 20, 20);
        }));
        c.add(new Case("run() paints through the layer on the same surface", p -> {
            Graphics2D a = p.main();
            a.setColor(RED);
            a.clipRect(1, 1, 70, 50);
            a.fillRect(2, 2, 10, 10);
            p.atNextJob(g -> {
                g.setColor(BLUE);
                g.clipRect(30, 0, 40, 40);
                g.fillRect(0, 20, W, 5);
                Graphics2D turned = (Graphics2D) g.create();
                turned.rotate(Math.PI / 2, 50, 10);
                turned.drawImage(image, 50, 5, null);
                turned.dispose();
                // Spans gathered last, translucent, in the colour the outer calls take next.
                g.setColor(HALF_GREEN);
                g.fillOval(35, 26, 14, 14);
            }, false);
            a.fillRect(14, 2, 10, 10);
            // Right after: the colour and clip that run() posted last, while the target has the
            // outer ones again.
            Graphics2D same = (Graphics2D) a.create();
            same.setColor(HALF_GREEN);
            same.setClip(30, 0, 40, 40);
            same.fillRect(20, 36, 40, 3);
            same.dispose();
            a.fillRect(26, 2, 10, 10);
            a.fillRect(2, 30, 60, 3);
        }));
        c.add(new Case("run() paints through a second surface while a transform is in force", p -> {
            Graphics2D a = p.main();
            a.clipRect(0, 0, 60, 50);
            a.rotate(Math.PI / 2, 30, 25);
            a.drawImage(image, 20, 20, null);
            p.atNextJob(g -> {
                g.setColor(BLUE);
                g.fillRect(0, 0, 20, 20);
                g.rotate(-Math.PI / 2, 40, 10);
                g.drawImage(image, 40, 2, null);
            }, true);
            a.drawImage(image, 32, 20, null);
            a.drawImage(image, 20, 30, null);
            // The clip changes under the same transform.
            a.clipRect(25, 0, 60, 60);
            a.drawImage(image, 30, 32, null);
            a.setTransform(new AffineTransform());
            a.setColor(RED);
            a.fillRect(0, 50, 50, 4);
        }));
        return c;
    }

    @TestFactory
    Stream<DynamicTest> othersPostingToTheTargetChangeNothingTheLayerDraws() {
        return cases().stream().map(k -> DynamicTest.dynamicTest(k.name(), () -> compare(k)));
    }

    private static void compare(Case k) throws Exception {
        BufferedImage expected = new BufferedImage(W, H, BufferedImage.TYPE_INT_RGB);
        Graphics2D j = expected.createGraphics(), jb = expected.createGraphics();
        j.setColor(Color.DARK_GRAY);
        j.fillRect(0, 0, W, H);
        k.paint().accept(new Painter() {
            public Graphics2D main() {
                return j;
            }

            public Graphics2D beside() {
                return jb;
            }

            public void atNextJob(Consumer<Graphics2D> paint, boolean secondSurface) {
                Graphics2D g = expected.createGraphics();
                paint.accept(g);
                g.dispose();
            }

            public void rawAtNextJob(Consumer<Long> post) {}
        });
        j.dispose();
        jb.dispose();

        Graphics2D g = first.createGraphics(), gb = second.createGraphics();
        g.setColor(Color.DARK_GRAY);
        g.fillRect(0, 0, W, H);
        k.paint().accept(new Painter() {
            public Graphics2D main() {
                return g;
            }

            public Graphics2D beside() {
                return gb;
            }

            public void atNextJob(Consumer<Graphics2D> paint, boolean secondSurface) {
                canvas.next = () -> {
                    Graphics2D inner = (secondSurface ? second : first).createGraphics();
                    paint.accept(inner);
                    inner.dispose();
                };
            }

            public void rawAtNextJob(Consumer<Long> post) {
                canvas.next = () -> post.accept(screen.handle());
            }
        });
        canvas.next = null;
        g.dispose();
        gb.dispose();
        first.flush();
        int[] actual = screen.pixels();
        // The canvas's rectangle is left out: the toolkit's drawing leaves it alone.
        for (int y = H - CANVAS - 1; y < H; y++)
            for (int x = W - CANVAS - 1; x < W; x++) {
                actual[y * W + x] = 0xff000000;
                expected.setRGB(x, y, 0xff000000);
            }
        // A quarter turn's edges may meet pixel centres: ties as in GraphicsLayerTest.
        GraphicsLayerTest.check(k.name(), expected, actual, 1, true);
    }
}
