package glestest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovel.GLESAffiner;
import com.kovel.host.GLESHost;
import com.kovel.lwuit.gles.GLESSurfaceData;
import java.awt.geom.AffineTransform;
import java.lang.ref.WeakReference;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Native canvases on a real VM: run() before every job, the rectangle left alone, faults. */
class NativeCanvasTest {
    private static final int BLACK = 0xff000000;
    private static final int RED = 0xffff0000;
    private static final int GREEN = 0xff00ff00;

    private static TestScreen screen;
    private static GLESSurfaceData surface;

    /** Counts its calls; throws the exception it is given, once. */
    static final class CountingCanvas implements Runnable {
        final AtomicInteger calls;
        RuntimeException throwNext;

        CountingCanvas(AtomicInteger calls) {
            this.calls = calls;
        }

        CountingCanvas() {
            this(new AtomicInteger());
        }

        @Override
        public void run() {
            calls.incrementAndGet();
            RuntimeException e = throwNext;
            throwNext = null;
            if (e != null) throw e;
        }
    }

    @BeforeAll
    static void openScreen() {
        screen = TestScreen.open(160, 120);
        surface = new GLESSurfaceData(screen.handle());
    }

    // Each test draws a frame of its own that starts with the plain projection: the replay begins
    // with the matrix that the last job left.
    @BeforeEach
    void startFrame() {
        surface.unregisterCanvas();
        screen.target.flush();
        GLESAffiner.reset(screen.handle());
    }

    @AfterEach
    void endFrame() {
        surface.unregisterCanvas();
        screen.target.flush();
    }

    private static void fillScreen(int argb) {
        screen.renderer.setColor(argb);
        screen.renderer.fillRect(0, 0, screen.width, screen.height);
    }

    private static void assertPixel(int expected, int x, int y, String when) {
        int got = screen.pixel(x, y);
        assertEquals(expected, got, when + ": toolkit " + x + "," + y + " is " + TestScreen.argb(got));
    }

    // Where the screen keeps its buffer at a swap the flush runs no job again, so run() is called
    // at posting only.
    private static boolean replays() {
        return !GLESHost.bufferKeptAtSwap();
    }

    @Test
    void runIsCalledBeforeEveryJobAtPostingAndAtTheReplay() {
        CountingCanvas canvas = new CountingCanvas();
        surface.registerCanvas(140, 0, 10, 10, canvas);
        screen.target.flush();  // n jobs from an empty queue
        canvas.calls.set(0);
        // The last job reads no array: the queue's JNI calls after run() must still be proper.
        GLESAffiner.multiply(screen.handle(), AffineTransform.getTranslateInstance(1, 1));
        for (int i = 0; i < 4; i++) screen.renderer.fillRect(i * 10, 0, 5, 5);
        assertEquals(5, canvas.calls.get());
        screen.target.flush();
        final int total = replays() ? 10 : 5;
        assertEquals(total, canvas.calls.get());

        surface.unregisterCanvas();
        screen.renderer.fillRect(0, 0, 5, 5);
        screen.target.flush();
        assertEquals(total, canvas.calls.get());
    }

    // The canvas's y is in GL rows, like the clip's: (20, 20, 40, 30) covers GL rows 20..49, toolkit
    // rows 70..99, and toolkit columns 21..60.
    @Test
    void theCanvasRectangleIsLeftAloneInBothBuffers() {
        surface.registerCanvas(20, 20, 40, 30, new CountingCanvas());
        for (int frame = 0; frame < 2; frame++) {
            fillScreen(RED);
            String when = "frame " + frame;
            assertNotEquals(RED, screen.pixel(40, 85), when + ": inside the canvas");
            for (int[] p : new int[][] {{18, 85}, {63, 85}, {40, 67}, {40, 102}})
                assertPixel(RED, p[0], p[1], when);
            screen.target.flush();
            assertNotEquals(RED, screen.pixel(40, 85), when + " replayed: inside the canvas");
            assertPixel(RED, 18, 85, when + " replayed");
        }
    }

    @Test
    void aCanvasWithoutRunIsRefusedAndNothingIsRegistered() {
        assertThrows(NoSuchMethodError.class, () -> GLESSurfaceData.nativeRegisterCanvas(
                screen.handle(), 20, 20, 40, 30, new Object()));
        fillScreen(RED);
        assertPixel(RED, 40, 85, "where the canvas would be");
    }

    @Test
    void badArgumentsRaise() {
        NullPointerException npe = assertThrows(NullPointerException.class,
                () -> GLESSurfaceData.nativeRegisterCanvas(screen.handle(), 0, 0, 1, 1, null));
        assertEquals("canvas", npe.getMessage());
        InternalError e = assertThrows(InternalError.class,
                () -> GLESSurfaceData.nativeRegisterCanvas(0L, 0, 0, 1, 1, new CountingCanvas()));
        assertEquals("directRenderTarget has not been initialised", e.getMessage());
        e = assertThrows(InternalError.class, () -> GLESSurfaceData.nativeUnregisterCanvas(0L));
        assertEquals("directRenderTarget has not been initialised", e.getMessage());
    }

    // The exception reaches the caller of the native whose job called run(); the queue's GL work
    // goes on, the transform included, and -Xcheck:jni sees no JNI call made while it is pending.
    @Test
    void anExceptionFromRunReachesTheCallerAndTheFrameIsStillDrawn() {
        CountingCanvas canvas = new CountingCanvas();
        surface.registerCanvas(140, 0, 10, 10, canvas);
        fillScreen(BLACK);
        canvas.throwNext = new IllegalStateException("at posting");
        IllegalStateException e = assertThrows(IllegalStateException.class,
                () -> GLESAffiner.multiply(screen.handle(),
                                           AffineTransform.getTranslateInstance(10, 20)));
        assertEquals("at posting", e.getMessage());
        screen.renderer.setColor(GREEN);
        screen.renderer.fillRect(5, 5, 10, 10);
        assertPixel(GREEN, 20, 30, "posted");
        assertPixel(BLACK, 10, 10, "posted");

        canvas.throwNext = new IllegalStateException("in the replay");
        if (replays()) {
            e = assertThrows(IllegalStateException.class, () -> screen.target.flush());
            assertEquals("in the replay", e.getMessage());
        } else {
            screen.target.flush();  // nothing runs again, run() included
            assertEquals("in the replay", canvas.throwNext.getMessage());
            canvas.throwNext = null;
        }
        assertPixel(GREEN, 20, 30, "replayed");
        assertPixel(BLACK, 10, 10, "replayed");
    }

    // Registering anew without unregistering first must not keep the earlier canvas alive.
    @Test
    void aReplacedCanvasIsReleased() {
        AtomicInteger firstCalls = new AtomicInteger();
        WeakReference<Runnable> first = registerFresh(firstCalls);
        AtomicInteger secondCalls = new AtomicInteger();
        WeakReference<Runnable> second = registerFresh(secondCalls);
        screen.renderer.fillRect(0, 0, 5, 5);
        assertEquals(0, firstCalls.get());
        assertEquals(1, secondCalls.get());
        assertTrue(collected(first), "the replaced canvas is still referenced");

        surface.unregisterCanvas();
        assertTrue(collected(second), "the unregistered canvas is still referenced");
    }

    // ---------------------------------------------------------------- Java calling back from run()

    private static final int GL_TRIANGLE_FAN = 6;

    /** Calls back into the library from run(): what it is handed, once. */
    static class CallingCanvas implements Runnable {
        Runnable next;
        int calls;
        int depth;
        int deepest;

        @Override
        public void run() {
            calls++;
            deepest = Math.max(deepest, ++depth);
            Runnable action = next;
            next = null;
            try {
                if (action != null) action.run();
            } finally {
                depth--;
            }
        }
    }

    private static float[] square(float x, float y, float side) {
        return new float[] {x, y, x + side, y, x + side, y + side, x, y + side};
    }

    // run() flushes while a job that reads a Java array is being posted, at the start of a
    // frame, in its middle and with the queue full. The flush waits until run() has returned and
    // comes before the job, which still reads its array (a deleted reference would end the VM
    // under -Xcheck:jni) and is drawn into both buffers of the next frame.
    @ParameterizedTest(name = "{0} jobs before")
    @ValueSource(ints = {0, 3, 1023, 1024})
    void aFlushFromRunComesBeforeTheJobAndTheJobStillReadsItsArray(int before) {
        CallingCanvas canvas = new CallingCanvas();
        surface.registerCanvas(140, 0, 10, 10, canvas);
        fillScreen(BLACK);
        for (int i = 1; i < before; i++) screen.renderer.fillRect(0, 0, 1, 1);
        canvas.next = screen.target::flush;
        screen.renderer.setColor(RED);
        screen.renderer.drawArray(square(40, 40, 20), 8, GL_TRIANGLE_FAN);
        assertEquals(1, canvas.deepest);
        assertPixel(RED, 50, 50, "posted");
        screen.target.flush();
        assertPixel(RED, 50, 50, "replayed");
    }

    // A run() that draws at every call, as a toolkit's canvas may: each post calls it once, what
    // it posts calls it no more, and the replay draws the same jobs again without queueing more.
    @Test
    void drawingFromRunIsDrawnOnceInEachBufferAndNeverRecurses() {
        CallingCanvas canvas = new CallingCanvas() {
            @Override
            public void run() {
                next = () -> {
                    screen.renderer.setColor(GREEN);
                    screen.renderer.drawArray(square(80, 40, 20), 8, GL_TRIANGLE_FAN);
                    screen.renderer.setColor(RED);
                };
                super.run();
            }
        };
        fillScreen(BLACK);
        surface.registerCanvas(140, 0, 10, 10, canvas);
        screen.renderer.setColor(RED);
        for (int i = 0; i < 3; i++) screen.renderer.drawArray(square(40, 40, 20), 8, GL_TRIANGLE_FAN);
        assertEquals(3, canvas.calls);
        assertEquals(1, canvas.deepest);
        assertPixel(RED, 50, 50, "posted");
        assertPixel(GREEN, 90, 50, "posted, from run()");
        screen.target.flush();
        // Where the screen replays, once per queued job: the frame's reset, the black fill, three
        // squares and run()'s three.
        assertEquals(replays() ? 3 + 8 : 3, canvas.calls);
        assertEquals(1, canvas.deepest);
        assertPixel(RED, 50, 50, "replayed");
        assertPixel(GREEN, 90, 50, "replayed, from run()");
    }

    // run() unregisters its own canvas, and draws on: the record it was called through goes, and
    // the job is drawn without the hole.
    @Test
    void runMayUnregisterItsOwnCanvas() {
        CallingCanvas canvas = new CallingCanvas();
        surface.registerCanvas(40, 60, 20, 20, canvas);
        fillScreen(BLACK);
        canvas.next = surface::unregisterCanvas;
        fillScreen(RED);
        assertPixel(RED, 50, 50, "posted, where the canvas was");
        screen.target.flush();
        assertPixel(RED, 50, 50, "replayed");
    }

    private static WeakReference<Runnable> registerFresh(AtomicInteger calls) {
        CountingCanvas canvas = new CountingCanvas(calls);
        surface.registerCanvas(140, 0, 10, 10, canvas);
        return new WeakReference<>(canvas);
    }

    private static boolean collected(WeakReference<?> ref) {
        for (int i = 0; i < 50 && ref.get() != null; i++) {
            System.gc();
            try {
                Thread.sleep(10);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                break;
            }
        }
        return ref.get() == null;
    }
}
