// What the on-screen target does about the back buffer at a swap: where EGL can keep it, the
// target asks for that and the flush draws nothing again; elsewhere the queue replays. The tests
// here prove the preserving mode (the replay mode has its own tests, which poison the buffer);
// everything that hangs on the flush (deferred deletion, the frame counter, the Java arrays'
// references, canvases, transforms, the stencil, textures forced out) keeps working without the
// replay.
#include "alloc_hook.h"
#include "gl_fixture.h"
#include "image_producer.h"

#include <stdlib.h>

#include <cmath>

using glestest::capturedStderr;
using glestest::GLTest;
using glestest::Rgba;
using glestest::solidImage;

namespace {

const std::string kReplayNote =
    "glesrender: the back buffer is not kept at a swap: every job of a frame is drawn again into "
    "the new back buffer after each swap\n";

// Sets an environment variable for the scope and puts back what the suite ran with.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        const char *old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

  private:
    const char *name_;
    bool had_ = false;
    std::string old_;
};

EGLint swapBehaviourOf(const GLESSurfaceData *s) {
    EGLint value = 0;
    eglQuerySurface(s->display, s->surface, EGL_SWAP_BEHAVIOR, &value);
    return value;
}

// ---------------------------------------------------------------- the choice at creation

struct Choice {
    const char *name;
    jint setting;         // for glesSetSwapBehaviour; -1: not called
    const char *env;      // GLESRENDER_SWAP_BEHAVIOUR; null: unset
    const char *failing;  // an EGL call that fails once, or ""
    bool preserves;
    // What eglQuerySurface says of EGL_SWAP_BEHAVIOR (0: Mesa's answer), as a configuration that
    // keeps its buffers whatever it is asked would say.
    EGLint reported = 0;
};
void PrintTo(const Choice &c, std::ostream *os) { *os << c.name; }

class SwapChoice : public GLTest, public testing::WithParamInterface<Choice> {
    bool createTargetInSetUp() const override { return false; }
};

TEST_P(SwapChoice, PreservesOnlyWhereAskedAndGrantedAndSaysWhenItReplays) {
    const Choice &c = GetParam();
    ScopedEnv env("GLESRENDER_SWAP_BEHAVIOUR", c.env);
    if (c.setting >= 0) glesSetSwapBehaviour(c.setting);
    if (*c.failing) gli::failEgl(c.failing, 1);
    gli::reportSwapBehaviour(c.reported);
    const std::string err = capturedStderr([&] { surface = makeTarget(); });
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(jni.pending());
    EXPECT_EQ(surface->preservesBuffer, c.preserves ? 1 : 0);
    if (c.preserves) {
        EXPECT_EQ(swapBehaviourOf(surface), EGL_BUFFER_PRESERVED);
        EXPECT_EQ(err, "");
    } else if (c.reported == EGL_BUFFER_PRESERVED) {
        // EGL says it keeps the buffer, and the replay was the host's choice: nothing to warn of.
        EXPECT_EQ(err, "");
    } else {
        // Whatever the reason, the warning ends with what the library does about it.
        ASSERT_GE(err.size(), kReplayNote.size()) << err;
        EXPECT_EQ(err.substr(err.size() - kReplayNote.size()), kReplayNote);
        EXPECT_EQ(err.rfind("Warning (", 0), 0u) << err;
    }

    // The frame is in the next back buffer, kept or drawn again (the interposer paints every
    // buffer that Mesa does not keep; what eglQuerySurface answers the library changes nothing
    // of what Mesa does).
    const jlong h = gles::toHandle(surface);
    Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, 0, 1, 0, 1);
    Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, 100, 100, 20, 20);
    Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h);
    EXPECT_EQ(glestest::pixelAt(111, kHeight - 1 - 110), (Rgba{0, 255, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, SwapChoice,
    testing::Values(Choice{"byDefault", -1, nullptr, "", true},
                    Choice{"environmentReplay", -1, "replay", "", false},
                    Choice{"environmentPreserve", -1, "preserve", "", true},
                    Choice{"unknownEnvironmentValueIgnored", -1, "sideways", "", true},
                    Choice{"callBeatsEnvironment", GLES_SWAP_REPLAY, "preserve", "", false},
                    Choice{"callBeatsEnvironmentToo", GLES_SWAP_PRESERVE, "replay", "", true},
                    Choice{"unknownCallValueIgnored", 7, "replay", "", false},
                    Choice{"unknownCallValueWithoutEnvironment", 7, nullptr, "", true},
                    // The replay asked for, from a configuration that says it keeps its buffers.
                    Choice{"replayWhereKeptIsReported", GLES_SWAP_REPLAY, nullptr, "", false,
                           EGL_BUFFER_PRESERVED},
                    Choice{"configurationUnreadable", -1, nullptr, "eglGetConfigAttrib", false},
                    Choice{"preservingRefused", -1, nullptr, "eglSurfaceAttrib", false},
                    Choice{"behaviourUnknown", -1, nullptr, "eglQuerySurface", false}),
    [](const testing::TestParamInfo<Choice> &info) { return info.param.name; });

// ---------------------------------------------------------------- the preserving mode

class Preserving : public GLTest {
  protected:
    bool createTargetInSetUp() const override { return false; }
    void SetUp() override {
        GLTest::SetUp();
        glesSetSwapBehaviour(GLES_SWAP_PRESERVE);
        surface = makeTarget();
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->preservesBuffer, 1);
        gli::clear();
    }
    void destroyTargetAndMakeWithStencil() {
        glestest::destroyTarget(surface);
        glesRequestClipWithStencil(true);
        surface = makeTarget();
        ASSERT_NE(surface, nullptr);
        gli::clear();
    }
    std::vector<Rgba> back() { return glestest::readPixels(0, 0, kWidth, kHeight); }
    std::vector<Rgba> shown() { return glestest::readWindow(window, kWidth, kHeight); }
    // Toolkit coordinates.
    Rgba at(const std::vector<Rgba> &pixels, int x, int y) {
        return pixels[static_cast<size_t>(kHeight - 1 - y) * kWidth + x];
    }
    static size_t differing(const std::vector<Rgba> &a, const std::vector<Rgba> &b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += !(a[i] == b[i]);
        return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
    }
};

// The source-over blend of a colour of alpha a over an opaque one, per 8-bit channel.
uint8_t blended(float src, float a, uint8_t dst) {
    return static_cast<uint8_t>(std::lround((src * a + dst / 255.0f * (1 - a)) * 255));
}
bool near(Rgba got, Rgba want) {
    return std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 &&
           std::abs(got.b - want.b) <= 1;
}

// The interposer poisons the new back buffer of every surface not told to keep it, so these
// pixels hold only because the target asked EGL for a kept buffer and got it.
TEST_F(Preserving, TheShownFrameAndTheNextBackBufferAreTheFrameWithTranslucentJobsBlendedOnce) {
    colour(0.2f, 0.4f, 0.6f, 1);
    fillRect(0, 0, kWidth, kHeight);
    colour(1, 0, 0, 0.5f);  // translucent, overlapping itself once
    fillRect(100, 100, 200, 100);
    fillRect(200, 150, 200, 100);
    colour(0, 1, 0, 0.25f);
    Java_java_awt_GLESRenderer_nativeDrawLine(jni, nullptr, h(), 50, 300, 600, 320);
    const std::vector<Rgba> posted = back();

    flush();
    EXPECT_EQ(differing(shown(), posted), 0u);
    EXPECT_EQ(differing(back(), posted), 0u);
    // Nothing of the frame is drawn again after the swap.
    const auto &calls = gli::calls();
    size_t swap = 0;
    while (swap < calls.size() && calls[swap].name != "eglSwapBuffers") ++swap;
    ASSERT_LT(swap, calls.size());
    for (size_t i = swap; i < calls.size(); ++i) EXPECT_NE(calls[i].name, "glDrawArrays");

    // A flush with nothing posted changes nothing; a replay would blend the translucent jobs again.
    flush();
    EXPECT_EQ(differing(shown(), posted), 0u);
    EXPECT_EQ(differing(back(), posted), 0u);

    // Against the blend computed here: once and twice where the two rectangles overlap.
    const Rgba base{51, 102, 153, 255};
    const Rgba once{blended(1, 0.5f, base.r), blended(0, 0.5f, base.g), blended(0, 0.5f, base.b), 255};
    const Rgba twice{blended(1, 0.5f, once.r), blended(0, 0.5f, once.g), blended(0, 0.5f, once.b), 255};
    EXPECT_TRUE(near(at(posted, 150, 120), once)) << at(posted, 150, 120) << " want " << once;
    EXPECT_TRUE(near(at(posted, 250, 170), twice)) << at(posted, 250, 170) << " want " << twice;
    EXPECT_TRUE(near(at(posted, 500, 400), base)) << at(posted, 500, 400);
}

// The flush without its replay: swap, stencil contents invalid and the clip applied again, the
// queue emptied with its Java arrays let go, the scheduled images disposed of, the counter moved.
TEST_F(Preserving, TheFlushDoesAllButTheReplay) {
    GLESImage *image = solidImage(16, 16, {0, 0, 255, 255});
    drawImage(image, 10, 10);
    jfloatArray points = jni.floatArray({300, 300, 340, 300, 320, 340});
    Java_java_awt_GLESRenderer_nativeDrawArray(jni, nullptr, h(), points, 6, GL_TRIANGLE_FAN);
    EXPECT_EQ(jni.liveGlobalRefs.size(), 1u);
    EXPECT_EQ(glesNeededInFlush(image), 1);
    glesScheduleForDeletion(image);
    const uint32_t before = flushCounter;
    allochook::resetCount();
    gli::clear();

    flush();
    EXPECT_EQ(flushCounter, before + 1);
    EXPECT_EQ(surface->jobCount, 0);
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
    EXPECT_EQ(GLESUtils_imagesScheduledForDeletion, nullptr);
    int freed = 0;
    for (void *p : allochook::freed()) freed += p == image;
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
    EXPECT_EQ(jni.getFloatArrayRegionCalls, 1);  // read at posting only
    EXPECT_EQ(gles::stencilBoundary, 0xFFFFFFFFu);

    // The first job after the swap applies its clip again, although it has not changed.
    gli::clear();
    fillRect(0, 0, 4, 4);
    EXPECT_EQ(gli::count("glScissor"), 1u);
}

// A full queue is retired, not flushed: its jobs, drawn once, are let go without a swap, the frame
// goes on in the kept buffer, and the translucent job of the first 1024 is not blended again.
TEST_F(Preserving, AFullQueueIsRetiredWithoutDrawingItAgain) {
    colour(0, 0, 0, 1);
    fillRect(0, 0, kWidth, kHeight);
    colour(1, 1, 1, 0.5f);
    fillRect(0, 0, 20, 20);
    colour(0, 1, 0, 1);
    for (int i = 0; i < GLES_MAX_JOBS - 2; ++i) fillRect(100 + i % 100 * 5, 100 + i / 100 * 5, 4, 4);
    EXPECT_EQ(surface->jobCount, GLES_MAX_JOBS);
    fillRect(700, 400, 10, 10);  // the 1025th
    EXPECT_EQ(surface->jobCount, 1);
    flush();
    for (const auto &pixels : {shown(), back()}) {
        EXPECT_TRUE(near(at(pixels, 5, 5), {128, 128, 128, 255})) << at(pixels, 5, 5);
        EXPECT_EQ(at(pixels, 102, 102), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(at(pixels, 705, 405), (Rgba{0, 255, 0, 255}));
    }
}

// The canvas's run() comes before each job at posting and not at the flush; its rectangle stays
// the canvas's own in the shown frame and in the next back buffer.
TEST_F(Preserving, ACanvasIsCalledAtPostingOnlyAndKeepsItsRectangle) {
    colour(0, 0, 1, 1);
    fillRect(0, 0, kWidth, kHeight);
    flush();
    jobject canvas = jni.object(true);
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(jni, nullptr, h(), 100, 100,
                                                                   50, 50, canvas);
    colour(1, 0, 0, 1);
    for (int i = 0; i < 3; ++i) fillRect(0, 0, kWidth, kHeight);
    EXPECT_EQ(jni.deref(canvas)->runCalls, 3);
    flush();
    EXPECT_EQ(jni.deref(canvas)->runCalls, 3);
    for (const auto &pixels : {shown(), back()}) {
        // The canvas's rectangle is given in GL's rows (y up).
        EXPECT_EQ(at(pixels, 120, kHeight - 1 - 120), (Rgba{0, 0, 255, 255}));
        EXPECT_EQ(at(pixels, 20, 20), (Rgba{255, 0, 0, 255}));
    }
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni, nullptr, h());
}

// Without a replay a transform is applied once per frame: the matrix after the flush is the one
// the frame's last job left, not composed a second time.
TEST_F(Preserving, ATransformIsAppliedOnce) {
    GLfloat before[16], after[16];
    jfloatArray shift = jni.floatArray({1, 0, 0, 1, 10, 0});
    Java_com_kovel_GLESAffiner_nativeMultMatrix(jni, nullptr, h(), shift);
    glGetFloatv(GL_PROJECTION_MATRIX, before);
    flush();
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
    Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(jni, nullptr, h());
}

// A table of one slot forces the first image's texture out for the second within the frame; the
// replay would upload it again, the preserving flush uploads nothing, and both stay on screen.
TEST_F(Preserving, TexturesForcedOutAreNotUploadedAgainAtTheFlush) {
    glesSetTextureCacheBufferSize(2);
    GLESImage *red = solidImage(16, 16, {255, 0, 0, 255});
    GLESImage *green = solidImage(16, 16, {0, 255, 0, 255});
    drawImage(red, 10, 10);
    drawImage(green, 40, 10);
    EXPECT_EQ(glesNeededInFlush(red), 1);  // forced out, still needed in this flush
    gli::clear();
    flush();
    EXPECT_EQ(gli::count("glTexImage2D") + gli::count("glTexSubImage2D"), 0u);
    for (const auto &pixels : {shown(), back()}) {
        EXPECT_EQ(at(pixels, 15, 15), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(at(pixels, 45, 15), (Rgba{0, 255, 0, 255}));
    }
    EXPECT_EQ(glesNeededInFlush(red), 0);
    glesDisposeImage(red);
    glesDisposeImage(green);
}

// With stencil clipping, the stencil buffer is not kept at a swap (EGL keeps the colour buffer
// only; Mesa keeps the stencil too, so the interposer fills it with the value the next clip takes):
// the first clip after it clears the buffer and starts the values again, and clips as it should.
TEST_F(Preserving, TheFirstStencilClipAfterTheSwapClearsTheStencil) {
    destroyTargetAndMakeWithStencil();
    clip(10, 10, 100, 100);
    fillRect(0, 0, 50, 50);
    clip(20, 20, 100, 100);
    fillRect(0, 0, 50, 50);
    EXPECT_EQ(gles::stencilBoundary, 2u);
    gli::setScribbleStencilOnSwap(1);
    flush();
    gli::clear();
    colour(0, 1, 0, 1);
    fillRect(0, 0, 50, 50);
    EXPECT_EQ(gles::stencilBoundary, 1u);
    EXPECT_EQ(gli::trace({"glClear"}), "glClear(0x0400)\n");
    // GL columns (the clip and the fill carry the same +1), toolkit rows.
    const std::vector<Rgba> pixels = back();
    const Rgba green{0, 255, 0, 255};
    EXPECT_EQ(at(pixels, 30, 30), green);
    EXPECT_FALSE(at(pixels, 15, 15) == green);  // the last frame's first clip
    EXPECT_FALSE(at(pixels, 5, 30) == green);
    EXPECT_FALSE(at(pixels, 30, 5) == green);
}

}  // namespace
