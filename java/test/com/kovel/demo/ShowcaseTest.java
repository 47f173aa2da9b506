package com.kovel.demo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovel.host.GLESHost;
import com.kovel.host.GLESScreenshots;
import com.kovel.host.GLESTextureCache;
import glestest.TestScreen;
import java.awt.GLESToolkit;
import java.io.IOException;
import java.nio.file.Path;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The showcase on the real VM: its last frame, as posted and as replayed after the flush,
 * matches its reference image (tests/golden/showcase_CLIP.png, or the driver's or ABI's own where
 * tests/golden/README.md says why), with either
 * clip. A difference writes the actual and diff images under golden-out/ in the Java test output
 * (BUILD_DIR/java). GLESRENDER_UPDATE_REFERENCES=1 writes the reference instead.
 */
class ShowcaseTest {
    // The smallest size the layout takes keeps the reference small.
    private static final int WIDTH = 800, HEIGHT = 480;
    private static final Path ROOT = Path.of(System.getProperty("glesrender.source.dir", "."));
    private static final Path OUT =
            Path.of(System.getProperty("glesrender.test.out", "build")).resolve("golden-out");

    @ParameterizedTest(name = "stencil {0}")
    @ValueSource(booleans = {true, false})
    void lastFrameMatchesItsReference(boolean stencil) throws IOException {
        // Read when the screen is made and at every clip: it stays set for the whole run.
        GLESToolkit.setClipWithStencil(stencil);
        try {
            drawAndCompare(stencil, TestScreen.open(WIDTH, HEIGHT));
        } finally {
            GLESToolkit.setClipWithStencil(false);
        }
    }

    private static void drawAndCompare(boolean stencil, TestScreen screen) throws IOException {
        // Each screen has a context of its own, but the texture cache serves the whole process:
        // slots left by the screens of earlier tests name textures of their contexts, and
        // evicting them would delete this context's textures of the same names. A device has
        // one screen; here the cache is emptied for the new one.
        screen.target.flush();  // nothing queued needs a texture any more
        while (GLESTextureCache.freeAll() > 0) continue;
        Showcase.Options options = Showcase.Options.parse(
                "--size", WIDTH + "x" + HEIGHT, "--frames", "2",
                stencil ? "--stencil" : "--no-stencil",
                "--resources", ROOT.resolve("java/demo/resources").toString());
        Showcase showcase = new Showcase(options, screen.target);
        showcase.drawFrame(0);
        screen.target.flush();
        showcase.drawFrame(1);
        screen.renderer.makeActive();
        Assumptions.assumeFalse(GLESScreenshots.driverName().equals("other"),
                                "no references for this driver");
        byte[] posted = GLESHost.readPixelsRGBA(0, 0, WIDTH, HEIGHT);
        screen.target.flush();
        screen.renderer.makeActive();
        byte[] replayed = GLESHost.readPixelsRGBA(0, 0, WIDTH, HEIGHT);

        String scene = "showcase_" + (stencil ? "stencil" : "scissor");
        String references = ROOT.resolve("tests/golden").toString();
        GLESScreenshots.Comparison atPosting = GLESScreenshots.compare(
                references, scene, OUT.toString(), WIDTH, HEIGHT, posted,
                GLESScreenshots.updateRequested());
        if (atPosting.updated) System.out.println(atPosting.report);
        assertTrue(atPosting.matched, "as posted: " + atPosting.report);
        GLESScreenshots.Comparison afterReplay = GLESScreenshots.compare(
                references, scene, OUT.toString(), WIDTH, HEIGHT, replayed, false);
        assertTrue(afterReplay.matched, "after the replay: " + afterReplay.report);
        // The off-screen target's native canvas ran before every job posted to it.
        assertTrue(showcase.canvasRuns() > 0);

        showcase.dispose();
        screen.target.flush();  // disposes of the images still scheduled
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "--size 100x100 | --size 100x100: expected a whole number from 800 to 4096 as the width",
        "--size 800x10  | --size 800x10: expected a whole number from 480 to 4096 as the height",
        "--size 800            | --size 800: expected WIDTHxHEIGHT, e.g. 800x480",
        "--frames 0            | --frames 0: expected a whole number from 1 to 100000",
        "--frames=many         | --frames many: expected a whole number from 1 to 100000",
        "--hold -1             | --hold -1: expected seconds from 0 to 86400",
        "--fps                 | --fps needs a value",
        "--colour red          | unknown option --colour",
    })
    void badOptionsAreRefusedWithTheReason(String args, String message) {
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                () -> Showcase.Options.parse(args.trim().split(" +")));
        assertEquals(message, e.getMessage());
    }

    @Test
    void optionsTakeBothSpellingsOfAValue() {
        Showcase.Options o = Showcase.Options.parse("--size=1024X600", "--frames", "3",
                                                    "--no-stencil", "--output=x.png");
        assertEquals(1024, o.width);
        assertEquals(600, o.height);
        assertEquals(3, o.frames);
        assertEquals(false, o.stencil);
        assertEquals("x.png", o.output);
    }
}
