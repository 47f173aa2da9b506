// What a frame shows depends on the calls alone, not on where the queue happened to fill, nor on the
// transform that the last frame left: a full queue shows nothing before the toolkit's flush where
// the buffer is kept, the replay starts from the projection the frame began with, and a stencil
// clip is drawn under the transform in force where it takes effect, whatever came before.
// Every case runs in the mode the suite runs in (kept buffer, or replay after each swap).
#include "gl_fixture.h"
#include "image_producer.h"
#include "interposer.h"

#include <vector>

using glestest::GLTest;
using glestest::Rgba;

namespace {

constexpr int kCell = 10;
constexpr int kColumns = 800 / kCell;

class FrameState : public GLTest {
  protected:
    // The +1 in x of untextured geometry taken back: the rectangle covers toolkit x to x + w - 1.
    void fill(int x, int y, int w, int hh) {
        Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h(), x - 1, y, w, hh);
    }
    void translate(float dx, float dy) {
        Java_com_kovel_GLESAffiner_nativeMultMatrix(jni, nullptr, h(),
                                                    jni.floatArray({1, 0, 0, 1, dx, dy}));
    }
    void identity() { Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(jni, nullptr, h()); }
    std::vector<Rgba> back() { return glestest::readPixels(0, 0, kWidth, kHeight); }
    std::vector<Rgba> shown() { return glestest::readWindow(window, kWidth, kHeight); }
    // Toolkit coordinates; alpha is not compared (the window's is always 255).
    static Rgba at(const std::vector<Rgba> &pixels, int x, int y) {
        Rgba p = pixels[static_cast<size_t>(kHeight - 1 - y) * kWidth + x];
        p.a = 255;
        return p;
    }
    static Rgba cellColour(int i) {
        return {static_cast<uint8_t>(i % 2 ? 255 : 0), static_cast<uint8_t>((i / 2) % 2 ? 255 : 0),
                static_cast<uint8_t>(i % 7 == 0 ? 255 : 0), 255};
    }
    void fillCell(int i) {
        const Rgba c = cellColour(i);
        colour(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
        fill((i % kColumns) * kCell, (i / kColumns) * kCell, kCell, kCell);
    }
    // Cells 0 to n - 1 in their colours, the rest of the window `rest`: counted wrong pixels.
    static size_t wrongCells(const std::vector<Rgba> &pixels, int n, Rgba rest) {
        size_t wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int i = (y / kCell) * kColumns + x / kCell;
                wrong += !(at(pixels, x, y) == (i < n ? cellColour(i) : rest));
            }
        return wrong;
    }
};

const Rgba kBlack{0, 0, 0, 255};

// A frame of more jobs than the queue holds.
TEST_F(FrameState, AFullQueueShowsNothingBeforeTheFlushWhereTheBufferIsKept) {
    colour(0, 0, 0);
    fill(0, 0, kWidth, kHeight);
    flush();
    const int jobs = GLES_MAX_JOBS + 500;
    gli::clear();
    // Each frame draws the whole window: a buffer that is not kept holds anything at a swap.
    colour(0, 0, 0);
    fill(0, 0, kWidth, kHeight);
    for (int i = 0; i < jobs; ++i) fillCell(i);
    ASSERT_FALSE(jni.pending());
    EXPECT_EQ(wrongCells(back(), jobs, kBlack), 0u) << "as posted";
    if (surface->preservesBuffer) {
        // The first jobs were retired, not presented: the window still shows the last frame.
        EXPECT_EQ(gli::count("eglSwapBuffers"), 0u);
        EXPECT_EQ(wrongCells(shown(), 0, kBlack), 0u) << "shown before the flush";
        EXPECT_LT(surface->jobCount, GLES_MAX_JOBS);
    } else {
        EXPECT_EQ(gli::count("eglSwapBuffers"), 1u);
    }
    flush();
    EXPECT_EQ(wrongCells(shown(), jobs, kBlack), 0u) << "shown";
    // Replaying, the queue was flushed at the full queue and the frame's first jobs are not in
    // the buffer after the next swap.
    if (surface->preservesBuffer)
        EXPECT_EQ(wrongCells(back(), jobs, kBlack), 0u) << "the next back buffer";
}

// A queue that fills while a transform is in force: the jobs before the transform were drawn
// without it, and are so in every buffer.
TEST_F(FrameState, JobsBeforeATransformStayUntransformedInEveryBuffer) {
    identity();
    colour(0, 0, 0);
    fill(0, 0, kWidth, kHeight);
    flush();
    // The frame begins under the identity the last one left, without a reset of its own.
    colour(0, 0, 0);
    fill(0, 0, kWidth, kHeight);
    colour(1, 0, 0);
    fill(0, 0, kCell, kCell);  // cell 0, before the transform
    translate(200, 0);
    colour(0, 0, 1);
    // The rest of the frame's jobs, under the transform: more than the queue holds.
    for (int i = 0; i < GLES_MAX_JOBS + 10; ++i) fill(0, 100, kCell, kCell);
    identity();
    for (const char *when : {"posted", "shown", "next back buffer"}) {
        std::vector<Rgba> px = back();
        if (when[0] == 's') {
            flush();
            px = shown();
        } else if (when[0] == 'n' && !surface->preservesBuffer) {
            continue;  // the frame's first jobs went with the flush at the full queue
        }
        EXPECT_EQ(at(px, 5, 5), (Rgba{255, 0, 0, 255})) << when;
        EXPECT_EQ(at(px, 205, 5), kBlack) << when;
        EXPECT_EQ(at(px, 205, 105), (Rgba{0, 0, 255, 255})) << when;
        EXPECT_EQ(at(px, 5, 105), kBlack) << when;
    }
}

// A stencil clip takes effect under the transform of the job that draws with it, not under the
// one a flush, a matrix job or an earlier frame left in force.
TEST_F(FrameState, AStencilClipIsNotDrawnUnderTheLastFramesTransform) {
    glesRequestClipWithStencil(JNI_TRUE);
    glestest::destroyTarget(surface);
    surface = makeTarget();
    ASSERT_NE(surface, nullptr);
    identity();
    clip(-1, 0, kWidth + 1, kHeight);  // the whole window (x + 1 leaves GL column 0 out)
    translate(40, 30);
    colour(0, 0, 1);
    fill(100, 100, 10, 10);
    flush();
    identity();
    clip(-1, 0, kWidth + 1, kHeight);
    colour(1, 0, 0);
    fill(0, 0, kWidth, kHeight);
    auto notRed = [](const std::vector<Rgba> &px) {
        size_t n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) n += !(at(px, x, y) == Rgba{255, 0, 0, 255});
        return n;
    };
    EXPECT_EQ(notRed(back()), 0u) << "posted";
    flush();
    EXPECT_EQ(notRed(shown()), 0u) << "shown";
    EXPECT_EQ(notRed(back()), 0u) << "next back buffer";
}

// Where the buffer is kept, a full queue ends no frame: a stencil clip taken under the identity
// stays where it was for the jobs after the queue filled, whatever transform they draw under.
TEST_F(FrameState, AFullQueueDoesNotMoveAStencilClipWhereTheBufferIsKept) {
    glesRequestClipWithStencil(JNI_TRUE);
    glestest::destroyTarget(surface);
    surface = makeTarget();
    ASSERT_NE(surface, nullptr);
    if (!surface->preservesBuffer) GTEST_SKIP() << "replaying, a full queue is a flush";
    identity();
    colour(0, 0, 0);
    clip(-1, 0, kWidth + 1, kHeight);
    fill(0, 0, kWidth, kHeight);
    clip(99, 100, 50, 40);  // toolkit columns 100 to 149, rows 100 to 139
    colour(0, 0, 1);
    fill(0, 0, 1, 1);       // takes the clip under the identity (and draws nothing inside it)
    translate(40, 30);
    colour(1, 0, 0);
    // Over the clip's region both where it is and where the transform would move it (40, 30
    // further), and no larger: softpipe under emulation fills every pixel of each.
    for (int i = 0; i < GLES_MAX_JOBS + 10; ++i) fill(0, 0, 200, 200);
    identity();
    const std::vector<Rgba> px = back();
    size_t wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 100 && x < 150 && y >= 100 && y < 140;
            wrong += !(at(px, x, y) == (inside ? Rgba{255, 0, 0, 255} : kBlack));
        }
    EXPECT_EQ(wrong, 0u);
}

// A second on-screen target has a context of its own: GL state the library set there says
// nothing of the first one's. Here blending: off in the first context for an opaque fill, on in
// the second for a translucent one; the first context's translucent fill must blend.
TEST_F(FrameState, AnotherContextsStateIsNotTakenForThisOnes) {
    Window second = hostCreateWindow(&glestest::display(), 64, 64);
    GLESSurfaceData *other = glestest::createTarget(jni, second, 64, 64);
    ASSERT_NE(other, nullptr);
    const jlong o = gles::toHandle(other);
    colour(0, 0, 0);
    fill(0, 0, 20, 20);  // opaque: blending off in this context
    Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, o, 0, 1, 0, 0.5f);
    Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, o, 0, 0, 10, 10);
    colour(1, 0, 0);
    Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h(), 1, 0, 0, 0.5f);
    fill(0, 0, 10, 10);
    const Rgba p = at(back(), 5, 5);
    EXPECT_EQ(p.g, 0);
    EXPECT_NEAR(p.r, 128, 1);
    glestest::destroyTarget(other);
    hostDestroyWindow(&glestest::display(), second);
    ASSERT_EQ(glesCheckContext(surface, jni), 1);
}

// The host may call glesPrepareForSystemJob itself, outside any job: a flush that run() asks for
// is done when run() has returned, not after whatever job comes next.
TEST_F(FrameState, AFlushAskedForByARunTheHostCallsIsDoneWhenRunReturns) {
    jobject object = jni.object(true, [this](fakejni::Env &) { flush(); });
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(jni, nullptr, h(), 0, 0, 5, 5,
                                                                   object);
    ASSERT_NE(surface->canvas, nullptr);
    gli::clear();
    glesPrepareForSystemJob(jni, surface->canvas);
    EXPECT_EQ(gli::count("eglSwapBuffers"), 1u);
    EXPECT_FALSE(jni.pending());
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni, nullptr, h());
}

// The image job that runs out of memory flushes the queue to recover and draws again: where the
// flush replays, the retry draws under the failing job's own clip, not the last replayed job's.
TEST_F(FrameState, AnImageRetriedAfterARecoveryFlushDrawsUnderItsOwnClip) {
    useReplayMode();
    gles::GLESUtils_allocateDummyTexture();
    auto image = [](int w, int hh, Rgba c) {
        std::vector<uint8_t> px;
        for (int i = 0; i < w * hh; ++i) px.insert(px.end(), {c.r, c.g, c.b, 255});
        return hostImageFromPixels(GL_RGBA, w, hh, px.data(), false, nullptr);
    };
    auto draw = [this](GLESImage *im, int x, int y) {
        return Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, h(), gles::toHandle(im), x,
                                                          y, 0, 0, im->width, im->height);
    };
    // The last frame's small texture frees too little; this frame's large one is needed until the
    // flush, so the recovery flushes (and replays) before its retry.
    GLESImage *small = image(16, 16, {0, 0, 255, 255});
    GLESImage *green = image(100, 50, {0, 255, 0, 255});
    GLESImage *red = image(100, 50, {255, 0, 0, 255});
    colour(1, 1, 1);
    clip(-1, 0, kWidth + 1, kHeight);
    fill(0, 0, kWidth, kHeight);
    draw(small, 0, 0);
    flush();
    gli::clear();
    colour(0, 0, 0);
    fill(0, 0, kWidth, kHeight);
    clip(0, 300, 100, 50);
    colour(1, 1, 1);
    draw(green, 0, 300);
    clip(-1, 0, kWidth + 1, kHeight);
    gli::injectGlErrorAfter("glTexImage2D", GL_OUT_OF_MEMORY, 1);
    jint result = 0;
    glestest::capturedStderr([&] { result = draw(red, 200, 100); });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(gli::count("eglSwapBuffers"), 1u);
    const std::vector<Rgba> px = back();
    EXPECT_EQ(at(px, 250, 125), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(px, 50, 325), (Rgba{0, 255, 0, 255}));
    flush();
    for (GLESImage *im : {small, green, red}) glesDisposeImage(im);
}

}  // namespace
