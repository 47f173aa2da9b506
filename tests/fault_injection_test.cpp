// Faults injected where the library meets the outside world, beyond what each subsystem's own
// tests inject (docs/fault-matrix.md maps every failure to the test that takes it):
//
// - the context lost in every native that makes its target current, and in the middle of a
//   replay, after the flush itself made the target current;
// - a buffer swap that fails;
// - sweeps over a whole two-frame scene that touches every allocation, EGL call and texture
//   upload of the library: each allocation in turn fails, each EGL call of each step in turn
//   fails, and GL runs out of memory after each texture allocation of each step.
// - what other drivers may lawfully do and Mesa does not, played by the interposer: the current
//   colour changed by a draw from the colour array, kept buffers reported while the replay is
//   asked for, the stencil changed at a swap.
//
// After every fault the library must have raised one of its own exceptions (or carried on
// silently where nothing is reported), made no JNI call with an exception pending, kept the texture
// cache consistent, released everything once the scene is torn down, and then draw the same scene
// correctly.
#include "alloc_hook.h"
#include "cache_invariants.h"
#include "gl_fixture.h"
#include "image_producer.h"

#include <string.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using glestest::capturedStderr;
using glestest::GLTest;
using glestest::kBlue;
using glestest::kGreen;
using glestest::kPoison;
using glestest::kRed;
using glestest::kWhite;
using glestest::Rgba;
using glestest::solidImage;

namespace {

// Every exception the library raises for a fault, and those that follow from an earlier fault
// (a target that was never made is handle 0 to every later call).
const std::set<std::pair<std::string, std::string>> kKnownExceptions = {
    {"java/lang/InternalError", "failed to create native GLESSurfaceData"},
    {"java/lang/InternalError", "failed to create native GLESSurfaceData->jobs"},
    {"java/lang/InternalError", "eglChooseConfig failed in native code"},
    {"java/lang/InternalError", "eglChooseConfig return no usable config"},
    {"java/lang/InternalError", "EGL_NO_SURFACE: cannot create surface"},
    {"java/lang/InternalError", "EGL_NO_CONTEXT: cannot create context"},
    {"java/lang/InternalError", "eglMakeCurrent error"},
    {"java/lang/InternalError", "eglMakeCurrent failed"},
    {"java/lang/InternalError", "directRenderTarget has not been initialised"},
    {"java/lang/InternalError", "directRenderTarget has not been initialized"},
    {"java/lang/InternalError", "render target has not been initialised"},
    {"java/lang/InternalError", "failed to allocate native offscreen GLESSurfaceData"},
    {"java/lang/InternalError", "failed to allocate native offscreen GLESSurfaceData->jobs"},
    {"java/lang/OutOfMemoryError", "NATIVE CODE: failed to malloc structure for GLESCanvas"},
    {"java/lang/OutOfMemoryError", "NATIVE CODE: failed to malloc nativepixelData for overlay"},
};

// ================================================================ the context lost in each native

// What a native does once it has its target current.
enum class Effect { Posts, Draws, StoresClip, MakesCurrent, Flushes, ReadsBack };

class ContextLost;

struct ContextNative {
    const char *name;
    std::function<void(ContextLost &)> call;
    Effect effect;
};

// Parameters print as their names: gtest would otherwise print their bytes, padding included.
void PrintTo(const ContextNative &n, std::ostream *os) { *os << n.name; }

class ContextLost : public GLTest, public testing::WithParamInterface<ContextNative> {
  public:
    JNIEnv *env() { return jni; }
    fakejni::Env &fake() { return jni; }
    jlong screen() { return gles::toHandle(surface); }
    jlong offscreen() { return gles::toHandle(off); }
    jlong red() { return gles::toHandle(redImage); }
    // Every drawing native draws over the toolkit rectangle (100, 100) to (140, 140).
    jfloatArray square() { return jni.floatArray({100, 100, 139, 100, 139, 139, 100, 139}); }
    jfloatArray arc() {
        std::vector<float> f = {120, 120};
        for (int y = 100; y < 140; ++y) f.insert(f.end(), {100, float(y), 139, float(y)});
        for (int x = 100; x < 140; ++x) f.insert(f.end(), {float(x), 100, float(x), 139});
        return jni.floatArray(f);
    }
    jfloatArray rows() {
        std::vector<float> f;
        for (int y = 100; y < 140; ++y) f.insert(f.end(), {100, float(y), 139, float(y)});
        return jni.floatArray(f);
    }
    jfloatArray shift() { return jni.floatArray({1, 0, 0, 1, 0, 0}); }
    GLESImage *readImage = nullptr;

  protected:
    void SetUp() override {
        GLTest::SetUp();
        redImage = solidImage(16, 16, kRed);
        readImage = solidImage(16, 16, kBlue);
        off = glestest::createOffScreenTarget(jni, surface, redImage);
        ASSERT_NE(off, nullptr);
        Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, screen(), 1, 0, 0, 1);
        ASSERT_FALSE(jni.pending());
    }
    void TearDown() override {
        if (surface != nullptr) glesCheckContext(surface, jni);
        glesDisposeImage(redImage);
        glesDisposeImage(readImage);
        gles::destroyOffScreenTargetForTests(off);
        GLTest::TearDown();
    }

    GLESImage *redImage = nullptr;
    GLESSurfaceData *off = nullptr;
};

// The state a native may change once it has its target current.
struct Observed {
    int32_t screenJobs, offJobs;
    uint32_t flushes;
    GLfloat clip[4];
    void *readPixels;
    EGLSurface current;
    size_t globalRefs;
};

TEST_P(ContextLost, RaisesDoesNoGLWorkAndTheNextCallWorks) {
    const ContextNative &n = GetParam();
    auto observe = [&] {
        Observed o{surface->jobCount, off->jobCount, flushCounter, {},
                   readImage->pixels, eglGetCurrentSurface(EGL_DRAW), jni.liveGlobalRefs.size()};
        memcpy(o.clip, surface->clip, sizeof o.clip);
        return o;
    };
    // The native that only makes its target current must be seen doing it.
    if (n.effect == Effect::MakesCurrent)
        eglMakeCurrent(surface->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    const Observed before = observe();

    gli::clear();
    gli::failEgl("eglMakeCurrent", 1, EGL_BAD_SURFACE);
    std::string err = capturedStderr([&] { n.call(*this); });
    EXPECT_EQ(err, "EGL_BAD_SURFACE\n");
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/InternalError");
    EXPECT_EQ(jni.pendingException().message, "eglMakeCurrent failed");
    EXPECT_EQ(jni.thrown.size(), 1u);
    // The failed call and the error name it printed, nothing else: no GL work, no swap.
    EXPECT_EQ(gli::trace(), "eglMakeCurrent(ptr, ptr, ptr)\neglGetError() -> 0x300D\n");
    const Observed after = observe();
    EXPECT_EQ(after.screenJobs, before.screenJobs);
    EXPECT_EQ(after.offJobs, before.offJobs);
    EXPECT_EQ(after.flushes, before.flushes);
    EXPECT_EQ(memcmp(after.clip, before.clip, sizeof after.clip), 0);
    EXPECT_EQ(after.readPixels, before.readPixels);
    EXPECT_EQ(after.current, before.current);
    EXPECT_EQ(after.globalRefs, before.globalRefs);
    EXPECT_TRUE(jni.callsWhilePending.empty());

    // Java catches the error and calls again: this time the native does its work.
    jni.clearPending();
    gli::clear();
    capturedStderr([&] { n.call(*this); });
    EXPECT_FALSE(jni.pending());
    const Observed done = observe();
    switch (n.effect) {
    case Effect::Draws:
        EXPECT_EQ(glestest::pixelAt(120, kHeight - 1 - 120), kRed);
        [[fallthrough]];
    case Effect::Posts: EXPECT_EQ(done.screenJobs, before.screenJobs + 1); break;
    case Effect::StoresClip:
        EXPECT_NE(memcmp(done.clip, before.clip, sizeof done.clip), 0);
        break;
    case Effect::MakesCurrent: EXPECT_EQ(done.current, surface->surface); break;
    case Effect::Flushes:
        EXPECT_EQ(done.flushes, before.flushes + 1);
        EXPECT_EQ(gli::count("eglSwapBuffers"), 1u);
        break;
    case Effect::ReadsBack:
        EXPECT_NE(done.readPixels, before.readPixels);
        EXPECT_EQ(readImage->width, kWidth);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryNativeThatMakesItsTargetCurrent, ContextLost,
    testing::Values(
        ContextNative{"setClip",
                      [](ContextLost &t) {
                          Java_java_awt_GLESRenderer_nativeSetClip(t.env(), nullptr, t.screen(), 10,
                                                                   20, 100, 50);
                      },
                      Effect::StoresClip},
        ContextNative{"setActiveRenderTarget",
                      [](ContextLost &t) {
                          Java_java_awt_GLESRenderer_nativeSetActiveRenderTarget(t.env(), nullptr,
                                                                                 t.screen());
                      },
                      Effect::MakesCurrent},
        ContextNative{"drawArray",
                      [](ContextLost &t) {
                          Java_java_awt_GLESRenderer_nativeDrawArray(t.env(), nullptr, t.screen(),
                                                                     t.square(), 8,
                                                                     GL_TRIANGLE_FAN);
                      },
                      Effect::Draws},
        ContextNative{"fillArc",
                      [](ContextLost &t) {
                          jfloatArray a = t.arc();
                          Java_java_awt_GLESRenderer_nativeFillArc(
                              t.env(), nullptr, t.screen(), a,
                              static_cast<jint>(t.fake().deref(a)->floats.size()));
                      },
                      Effect::Draws},
        ContextNative{"fillRoundRect",
                      [](ContextLost &t) {
                          Java_java_awt_GLESRenderer_nativeFillRoundRect(t.env(), nullptr, t.screen(),
                                                                         t.rows(), 160);
                      },
                      Effect::Draws},
        ContextNative{"fillRect",
                      [](ContextLost &t) {
                          Java_java_awt_GLESRenderer_nativeFillRect(t.env(), nullptr, t.screen(), 100,
                                                                    100, 40, 40);
                      },
                      Effect::Draws},
        ContextNative{"drawRect",
                      [](ContextLost &t) {
                          // Outlines only: the centre stays as it was, so only the post counts.
                          Java_java_awt_GLESRenderer_nativeDrawRect(t.env(), nullptr, t.screen(), 100,
                                                                    100, 40, 40);
                      },
                      Effect::Posts},
        ContextNative{"drawLine",
                      [](ContextLost &t) {
                          // Which row a line at an integer coordinate lights is the driver's
                          // choice: only the post counts.
                          Java_java_awt_GLESRenderer_nativeDrawLine(t.env(), nullptr, t.screen(), 100,
                                                                    120, 139, 120);
                      },
                      Effect::Posts},
        ContextNative{"tileRect",
                      [](ContextLost &t) {
                          Java_java_awt_GLESRenderer_nativeTileRect(t.env(), nullptr, t.screen(),
                                                                    t.red(), 100, 100, 16, 16, 40,
                                                                    40);
                      },
                      Effect::Draws},
        ContextNative{"drawImage",
                      [](ContextLost &t) {
                          Java_java_awt_GLESRenderer_nativeDrawImage(t.env(), nullptr, t.screen(),
                                                                     t.red(), 100, 100, 0, 0, 40,
                                                                     40);
                      },
                      Effect::Draws},
        ContextNative{"loadIdentityMatrix",
                      [](ContextLost &t) {
                          Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(t.env(), nullptr,
                                                                              t.screen());
                      },
                      Effect::Posts},
        ContextNative{"multMatrix",
                      [](ContextLost &t) {
                          Java_com_kovel_GLESAffiner_nativeMultMatrix(t.env(), nullptr, t.screen(),
                                                                      t.shift());
                      },
                      Effect::Posts},
        ContextNative{"flushGraphics",
                      [](ContextLost &t) {
                          Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(t.env(), nullptr,
                                                                                   t.screen());
                      },
                      Effect::Flushes},
        ContextNative{"offScreenFlushGraphics",
                      [](ContextLost &t) {
                          Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(
                              t.env(), nullptr, t.offscreen());
                      },
                      Effect::Flushes},
        ContextNative{"offScreenReadBack",
                      [](ContextLost &t) {
                          Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__JJ(
                              t.env(), nullptr, t.offscreen(), gles::toHandle(t.readImage));
                      },
                      Effect::ReadsBack}),
    [](const testing::TestParamInfo<ContextNative> &info) { return info.param.name; });

// ================================================================ faults in the middle of a flush

class MidFlush : public GLTest {
  protected:
    void TearDown() override {
        for (GLESImage *im : images_) glesDisposeImage(im);
        GLTest::TearDown();
    }
    GLESImage *image(Rgba c) {
        images_.push_back(solidImage(16, 16, c));
        return images_.back();
    }
    jlong h() { return gles::toHandle(surface); }
    void fillRect(int x, int y) {
        Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h(), x, y, 16, 16);
    }
    void drawImage(GLESImage *im, int x, int y) {
        Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, h(), gles::toHandle(im), x, y, 0,
                                                   0, 16, 16);
    }
    void drawArray(int x, int y) {
        jfloatArray a = jni.floatArray({float(x), float(y), float(x + 15), float(y),
                                        float(x + 15), float(y + 15), float(x), float(y + 15)});
        Java_java_awt_GLESRenderer_nativeDrawArray(jni, nullptr, h(), a, 8, GL_TRIANGLE_FAN);
    }
    Rgba at(int x, int y) { return glestest::pixelAt(x, kHeight - 1 - y); }

    // A frame of every kind of job, with one image scheduled for deletion by the host.
    GLESImage *postFrame() {
        Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h(), 1, 0, 0, 1);
        fillRect(10, 10);
        drawImage(image(kGreen), 40, 10);
        drawArray(70, 10);
        GLESImage *doomed = image(kBlue);
        drawImage(doomed, 100, 10);
        images_.pop_back();  // the deletion list owns it from now on
        EXPECT_EQ(glesNeededInFlush(doomed), 1);
        glesScheduleForDeletion(doomed);
        EXPECT_FALSE(jni.pending());
        return doomed;
    }
    // The rest of the flush happened: queue empty, references gone, the scheduled image freed
    // exactly once, the frame counted, the stencil contents invalid.
    void expectFlushCompleted(GLESImage *doomed, uint32_t flushesBefore) {
        EXPECT_EQ(surface->jobCount, 0);
        EXPECT_TRUE(jni.liveGlobalRefs.empty());
        EXPECT_EQ(GLESUtils_imagesScheduledForDeletion, nullptr);
        int frees = 0;
        for (void *p : allochook::freed()) frees += p == doomed;
        EXPECT_EQ(frees, 1);
        EXPECT_EQ(flushCounter, flushesBefore + 1);
        EXPECT_EQ(gles::stencilBoundary, 0xFFFFFFFFu);
        EXPECT_EQ(cachecheck::checkInvariants(), "");
    }
    // And the next frame draws normally, through the replay as well.
    void expectNextFrameDraws() {
        jni.clearPending();
        drawImage(image(kGreen), 40, 10);
        fillRect(10, 10);
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h());
        EXPECT_FALSE(jni.pending());
        EXPECT_EQ(at(48, 18), kGreen);
        EXPECT_EQ(at(18, 18), kRed);
    }

    std::vector<GLESImage *> images_;
};

// The context is lost after the flush made the target current: each image job's own check fails
// in the replay. The flush goes on with the rest, raises once, and prints the second report, made
// with the exception pending, instead of raising again.
TEST_F(MidFlush, ContextLostDuringTheReplaySkipsTheImagesAndCompletesTheFlush) {
    useReplayMode();
    GLESImage *doomed = postFrame();
    const uint32_t flushes = flushCounter;
    allochook::resetCount();
    gli::clear();
    gli::failEgl("eglMakeCurrent", 2, EGL_BAD_SURFACE);
    // What nativeFlushGraphics runs once its own check has made the target current.
    std::string err = capturedStderr([&] { gles::flushJobs(jni, surface); });
    EXPECT_EQ(err, "EGL_BAD_SURFACE\nEGL_BAD_SURFACE\neglMakeCurrent failed\n");
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().message, "eglMakeCurrent failed");
    EXPECT_EQ(jni.thrown.size(), 1u);
    EXPECT_TRUE(jni.callsWhilePending.empty());
    // The rectangle before the first image was replayed into the new back buffer. The images
    // were not; the shape between them was, its array read with the exception set aside.
    EXPECT_EQ(at(18, 18), kRed);
    EXPECT_EQ(at(48, 18), kPoison);
    EXPECT_EQ(at(78, 18), kRed);
    EXPECT_EQ(at(108, 18), kPoison);
    expectFlushCompleted(doomed, flushes);
    expectNextFrameDraws();
}

// A failing swap is ignored: the replay, the disposals and the count happen all the same, and
// nothing is raised or printed.
TEST_F(MidFlush, FailingSwapIsIgnored) {
    useReplayMode();
    GLESImage *doomed = postFrame();
    const uint32_t flushes = flushCounter;
    allochook::resetCount();
    gli::clear();
    gli::failEgl("eglSwapBuffers", 1, EGL_BAD_SURFACE);
    std::string err = capturedStderr([&] {
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h());
    });
    EXPECT_EQ(err, "");
    EXPECT_FALSE(jni.pending());
    EXPECT_EQ(gli::count("eglSwapBuffers"), 1u);
    // Rectangle (one quad), image, polygon (its fan and its outline's lines held as one draw),
    // image.
    EXPECT_EQ(glestest::drawCalls(), 1u + 1u + 1u + 1u);
    EXPECT_EQ(at(48, 18), kGreen);
    expectFlushCompleted(doomed, flushes);
    expectNextFrameDraws();
}

// ================================================================ sweeps over a whole scene

// Two frames through the natives, touching every allocation of the library (target record and
// job array, the dummy texture's buffer and the slot table, the three point buffers, a canvas
// record, an off-screen target's record and job array, a read-back buffer), every EGL call
// (creation, making current, the swap, a pbuffer) and a texture upload in each image step.
class Scene {
  public:
    static constexpr int kWidth = 320, kHeight = 240;

    explicit Scene(fakejni::Env &jni) : jni_(jni) {
        window_ = hostCreateWindow(&glestest::display(), kWidth, kHeight);
        green_ = solidImage(32, 32, kGreen);
        blue_ = solidImage(16, 16, kBlue);
        copy_ = solidImage(8, 8, kRed);
        seed_ = solidImage(32, 32, kWhite);
        canvas_ = jni.object(true);
    }
    ~Scene() {
        if (screen_) glesCheckContext(screen_, jni_);
        if (!gaveUpGreen_) glesDisposeImage(green_);
        glesDisposeImage(blue_);
        glesDisposeImage(copy_);
        glesDisposeImage(seed_);
        gles::destroyOffScreenTargetForTests(off_);
        glestest::destroyTarget(screen_);
        hostDestroyWindow(&glestest::display(), window_);
    }

    static int steps() { return static_cast<int>(kSteps.size()); }
    static const char *stepName(int i) { return kSteps[i]; }

    void run(int step) {
        const std::string name = kSteps[step];
        const jlong h = gles::toHandle(screen_);
        if (name == "create") {
            // The canvas's rectangle shows the poison of the swap, which only a replay leaves.
            glesSetSwapBehaviour(GLES_SWAP_REPLAY);
            screen_ = glestest::createTarget(jni_, window_, kWidth, kHeight);
        } else if (name == "geometry") {
            Java_java_awt_GLESRenderer_nativeSetColor(jni_, nullptr, h, 1, 0, 0, 1);
            clearPending();
            Java_java_awt_GLESRenderer_nativeSetClip(jni_, nullptr, h, 0, 0, kWidth, kHeight);
            clearPending();
            Java_java_awt_GLESRenderer_nativeFillRect(jni_, nullptr, h, 10, 10, 40, 40);
            clearPending();
            Java_java_awt_GLESRenderer_nativeDrawRect(jni_, nullptr, h, 60, 10, 40, 40);
            clearPending();
            Java_java_awt_GLESRenderer_nativeDrawLine(jni_, nullptr, h, 110, 10, 150, 50);
        } else if (name == "shapes") {
            Java_java_awt_GLESRenderer_nativeDrawArray(
                jni_, nullptr, h, jni_.floatArray({200, 10, 239, 10, 239, 49, 200, 49}), 8,
                GL_TRIANGLE_FAN);
            clearPending();
            Java_java_awt_GLESRenderer_nativeFillArc(
                jni_, nullptr, h, jni_.floatArray({270, 30, 280, 30, 270, 40, 260, 30}), 8);
            clearPending();
            Java_java_awt_GLESRenderer_nativeFillRoundRect(
                jni_, nullptr, h, jni_.floatArray({250, 60, 290, 60, 250, 61, 290, 61}), 8);
        } else if (name == "transform") {
            // Down by 60 in the toolkit's coordinates: the rectangle lands at (10, 70).
            Java_com_kovel_GLESAffiner_nativeMultMatrix(jni_, nullptr, h,
                                                        jni_.floatArray({1, 0, 0, 1, 0, 60}));
            clearPending();
            Java_java_awt_GLESRenderer_nativeFillRect(jni_, nullptr, h, 10, 10, 40, 40);
            clearPending();
            Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(jni_, nullptr, h);
        } else if (name == "images") {
            Java_java_awt_GLESRenderer_nativeDrawImage(jni_, nullptr, h, gles::toHandle(green_),
                                                       300 - 40, 10, 0, 0, 32, 32);
            clearPending();
            Java_java_awt_GLESRenderer_nativeTileRect(jni_, nullptr, h, gles::toHandle(blue_), 10,
                                                      130, 16, 16, 48, 48);
        } else if (name == "canvas") {
            // The canvas's y is a GL row, as the clip's: 50 from the bottom is the toolkit's row
            // 150 from the top on this height of 240.
            Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(
                jni_, nullptr, h, 200, 50, 40, 40, canvas_);
            clearPending();
            Java_java_awt_GLESRenderer_nativeFillRect(jni_, nullptr, h, 190, 140, 60, 60);

        } else if (name == "flush" || name == "lastFlush") {
            Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni_, nullptr, h);
        } else if (name == "offScreen") {
            // From an image not drawn yet, so that the creation makes a texture for it.
            const jlong o = Java_java_awt_GLESOffScreenRenderTarget_nativeInitSurfaceData(
                jni_, nullptr, h, gles::toHandle(seed_));
            off_ = gles::fromHandle<GLESSurfaceData>(o);
            clearPending();
            Java_java_awt_GLESRenderer_nativeSetColor(jni_, nullptr, o, 1, 1, 0, 1);
            clearPending();
            Java_java_awt_GLESRenderer_nativeFillRect(jni_, nullptr, o, 100, 100, 20, 20);
            clearPending();
            Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__JJ(
                jni_, nullptr, o, gles::toHandle(copy_));
            clearPending();
            Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(jni_, nullptr, o);
            clearPending();
            Java_java_awt_GLESRenderer_nativeSetActiveRenderTarget(jni_, nullptr, h);
        } else if (name == "drawCopy") {
            Java_java_awt_GLESRenderer_nativeDrawImage(jni_, nullptr, h, gles::toHandle(copy_),
                                                       200, 200, 0, 0, 32, 24);
        } else if (name == "giveUp") {
            hostGiveUpImage(green_);
            gaveUpGreen_ = true;
        } else if (name == "unregister") {
            Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni_, nullptr, h);
        }
        clearPending();
    }

    // Runs every step, with `before(i)` and `after(i)` around step i.
    void runAll(const std::function<void(int)> &before = {},
                const std::function<void(int)> &after = {}) {
        for (int i = 0; i < steps(); ++i) {
            if (before) before(i);
            run(i);
            if (after) after(i);
        }
    }

    // What a correct run leaves: the second frame in the back buffer (replayed after the swap,
    // so the canvas rectangle still holds the poison), and the read-back in the copy.
    void expectDrawnCorrectly() {
        ASSERT_NE(screen_, nullptr);
        glesCheckContext(screen_, jni_);
        auto at = [](int x, int y) { return glestest::pixelAt(x, kHeight - 1 - y); };
        EXPECT_EQ(at(30, 30), kRed);    // fillRect
        EXPECT_EQ(at(220, 30), kRed);   // drawArray fan
        EXPECT_EQ(at(30, 90), kRed);    // fillRect under the transform
        EXPECT_EQ(at(276, 26), kGreen); // drawImage
        EXPECT_EQ(at(30, 150), kBlue);  // tileRect
        EXPECT_EQ(at(195, 145), kRed);  // around the canvas
        EXPECT_EQ(at(220, 170), kPoison);
        // The read-back holds the screen-sized pbuffer: the white image at the top left and the
        // yellow rectangle drawn into it through the natives.
        ASSERT_EQ(copy_->width, kWidth);
        ASSERT_EQ(copy_->height, kHeight);
        auto copied = [&](int x, int y) {
            Rgba c;
            memcpy(&c, static_cast<uint8_t *>(copy_->pixels) + (y * kWidth + x) * 4, 4);
            return c;
        };
        EXPECT_EQ(copied(16, 16), kWhite);
        EXPECT_EQ(copied(110, 110), (Rgba{255, 255, 0, 255}));
    }

    GLESImage *green() const { return green_; }
    std::vector<fakejni::Thrown> exceptions;

  private:
    // The toolkit catches what a native raised and goes on with the next call.
    void clearPending() {
        if (!jni_.pending()) return;
        exceptions.push_back(jni_.pendingException());
        jni_.clearPending();
    }

    static inline const std::vector<const char *> kSteps = {
        "create",    "geometry", "shapes", "transform", "images", "flush",
        "offScreen", "canvas",   "geometry", "shapes", "transform", "images",
        "drawCopy",  "giveUp",   "lastFlush", "unregister"};

    fakejni::Env &jni_;
    Window window_ = 0;
    GLESSurfaceData *screen_ = nullptr;
    GLESSurfaceData *off_ = nullptr;
    GLESImage *green_ = nullptr, *blue_ = nullptr, *copy_ = nullptr, *seed_ = nullptr;
    jobject canvas_ = nullptr;
    bool gaveUpGreen_ = false;
};

class Sweep : public testing::Test {
  protected:
    void SetUp() override { glestest::display(); }
    // The number of faults survived, for the record (the README's figures come from here).
    void TearDown() override {
        if (faults_ == 0) return;
        RecordProperty("faults", faults_);
        printf("%s: %d faults injected and survived\n",
               testing::UnitTest::GetInstance()->current_test_info()->name(), faults_);
    }
    int faults_ = 0;

    // One fault: a scene run with the fault armed by `arm` before step i (and cleared after
    // it), a last flush as the toolkit's next frame would make, teardown, then a clean scene in
    // the state the fault left. `describe` names the fault in failure messages.
    void faultThenCleanScene(const std::string &describe, const std::function<void(int)> &arm) {
        SCOPED_TRACE(describe);
        ++faults_;
        glestest::resetLibraryState();
        gli::reset();
        fakejni::Env jni;
        allochook::resetCount();
        std::vector<fakejni::Thrown> raised;
        std::string err;
        {
            Scene faulty(jni);
            err = capturedStderr([&] {
                faulty.runAll(arm, [&](int i) {
                    allochook::disarm();
                    gli::reset();
                    EXPECT_EQ(cachecheck::checkInvariants(), "") << "after " << Scene::stepName(i);
                });
                faulty.run(Scene::steps() - 2);  // the next frame's flush
            });
            raised = faulty.exceptions;
            EXPECT_TRUE(jni.callsWhilePending.empty())
                << "JNI calls with an exception pending, the first " << jni.callsWhilePending[0];
            // Nothing of Java's is held once the queue has been flushed and the canvas let go.
            EXPECT_TRUE(jni.liveGlobalRefs.empty());
            // The image given up was freed once, whatever happened to the frame.
            int frees = 0;
            for (void *p : allochook::freed()) frees += p == faulty.green();
            EXPECT_EQ(frees, 1);
        }
        for (const fakejni::Thrown &t : raised)
            EXPECT_TRUE(kKnownExceptions.count({t.className, t.message}))
                << t.className << ": " << t.message << "\n" << err;
        {
            Scene clean(jni);
            capturedStderr([&] { clean.runAll(); });
            EXPECT_TRUE(clean.exceptions.empty())
                << clean.exceptions[0].className << ": " << clean.exceptions[0].message;
            clean.expectDrawnCorrectly();
        }
        // Targets, images and the cache's table and buffers are gone: every block that the
        // library (or the producer) allocated has been freed.
        glestest::resetLibraryState();
        std::map<void *, int> live;
        for (void *p : allochook::allocated()) live[p]++;
        for (void *p : allochook::freed()) live[p]--;
        int leaked = 0;
        for (const auto &[p, n] : live) leaked += n > 0 ? n : 0;
        EXPECT_EQ(leaked, 0);
    }

    // The steps of a clean scene that call `function`, found by running one and recording.
    static std::vector<int> stepsCalling(const std::vector<std::string> &functions) {
        glestest::resetLibraryState();
        gli::reset();
        fakejni::Env jni;
        std::vector<int> out;
        Scene scene(jni);
        capturedStderr([&] {
            scene.runAll([](int) { gli::clear(); },
                         [&](int i) {
                             for (const std::string &f : functions)
                                 if (gli::count(f) > 0) {
                                     out.push_back(i);
                                     break;
                                 }
                         });
        });
        return out;
    }
};

// The baseline of every sweep: the scene without a fault draws what the sweeps expect.
TEST_F(Sweep, SceneWithoutAFaultDrawsCorrectly) {
    glestest::resetLibraryState();
    gli::reset();
    fakejni::Env jni;
    Scene scene(jni);
    capturedStderr([&] { scene.runAll(); });
    EXPECT_TRUE(scene.exceptions.empty());
    scene.expectDrawnCorrectly();
}

TEST_F(Sweep, EachAllocationOfTheLibraryFailsInTurn) {
    // The allocations a clean scene makes through malloc and calloc of the library's own code
    // (and of the producer, whose images are made before the scene runs).
    int total = 0;
    {
        glestest::resetLibraryState();
        gli::reset();
        fakejni::Env jni;
        Scene scene(jni);
        const int start = allochook::calls();
        capturedStderr([&] { scene.runAll(); });
        total = allochook::calls() - start;
    }
    ASSERT_GE(total, 10);  // two target blocks, dummy buffer, table, three point buffers, ...
    for (int n = 1; n <= total; ++n) {
        int start = 0;
        faultThenCleanScene("allocation " + std::to_string(n) + " of " + std::to_string(total),
                            [&](int i) {
                                // Counted from the scene's first step, as in the clean run; the
                                // hook is disarmed after each step and armed again for the rest.
                                if (i == 0) start = allochook::calls();
                                const int made = allochook::calls() - start;
                                if (made < n) allochook::failNth(n - made);
                            });
    }
}

TEST_F(Sweep, EachEGLCallOfEachStepFails) {
    const std::vector<std::string> functions = {
        "eglChooseConfig",  "eglCreateWindowSurface", "eglQuerySurface",
        "eglCreateContext", "eglMakeCurrent",         "eglSwapInterval",
        "eglSwapBuffers",   "eglCreatePbufferSurface"};
    for (const std::string &f : functions) {
        for (int step : stepsCalling({f})) {
            faultThenCleanScene(f + " fails in step " + Scene::stepName(step), [&](int i) {
                if (i == step) gli::failEgl(f, 1, EGL_BAD_ALLOC);
            });
        }
    }
}

// GL runs out of memory after the first, second and third texture allocation of each step that
// allocates textures, which takes the image job through each of its recovery rounds wherever a
// texture is made in the scene: at posting and in an off-screen target's creation.
TEST_F(Sweep, GLRunsOutOfMemoryAfterEachTextureAllocationOfEachStep) {
    for (int step : stepsCalling({"glTexImage2D"})) {
        for (int times = 1; times <= 3; ++times) {
            faultThenCleanScene("GL_OUT_OF_MEMORY after " + std::to_string(times) +
                                    " texture allocations in step " + Scene::stepName(step),
                                [&](int i) {
                                    if (i == step)
                                        gli::injectGlErrorAfter("glTexImage2D", GL_OUT_OF_MEMORY,
                                                                times);
                                });
        }
    }
}

// ================================================================ other drivers

// Where Mesa does more than GL and EGL promise, the interposer plays a driver that does only what
// they promise; a frame must come out as on Mesa, at posting and replayed.
struct OtherDriver {
    const char *name;
    std::function<void()> arm;
};
void PrintTo(const OtherDriver &d, std::ostream *os) { *os << d.name; }

class OtherDrivers : public GLTest, public testing::WithParamInterface<OtherDriver> {
    bool createTargetInSetUp() const override { return false; }
};

TEST_P(OtherDrivers, DrawTheFrameAsMesaDoes) {
    GetParam().arm();
    glesRequestClipWithStencil(JNI_TRUE);
    glesSetSwapBehaviour(GLES_SWAP_REPLAY);
    capturedStderr([&] { surface = makeTarget(); });
    ASSERT_NE(surface, nullptr);
    const jlong h = gles::toHandle(surface);
    GLESImage *green = solidImage(16, 16, kGreen), *blue = solidImage(16, 16, kBlue);
    // A fill under a clip, then images and a fill in turn, all in white: each image after a fill
    // that drew from the colour array, in GL's current colour, which is white again only if the
    // library says so after that fill.
    Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, h, 0, 0, 200, 200);
    Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, 1, 0, 0, 1);
    Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, 0, 0, kWidth, kHeight);
    Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, h, -1, 0, kWidth + 1, kHeight);
    Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, 1, 1, 1, 1);
    Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, h, gles::toHandle(green), 300, 10, 0,
                                               0, 16, 16);
    Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, 500, 10, 16, 16);
    Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, h, gles::toHandle(blue), 600, 10, 0,
                                               0, 16, 16);
    auto at = [](int x, int y) { return glestest::pixelAt(x, kHeight - 1 - y); };
    for (const char *when : {"as posted", "replayed"}) {
        SCOPED_TRACE(when);
        EXPECT_EQ(at(100, 100), kRed);
        EXPECT_FALSE(at(300, 100) == kRed);  // outside the first clip
        EXPECT_EQ(at(308, 18), kGreen);
        EXPECT_EQ(at(508, 18), kWhite);
        EXPECT_EQ(at(608, 18), kBlue);
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h);
    }
    EXPECT_FALSE(jni.pending());
    glesDisposeImage(green);
    glesDisposeImage(blue);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OtherDrivers,
    testing::Values(
        // GL's current colour is undefined after a draw that took its colours from an array.
        OtherDriver{"currentColourChangedByAColourArray",
                    [] { gli::setScribbleColorAfterColorArray(true); }},
        // A configuration that keeps its buffers whatever it is asked: the replay asked for is
        // still made (the interposer paints the buffer that Mesa hands back).
        OtherDriver{"keptBuffersReportedWhileReplayIsAsked",
                    [] { gli::reportSwapBehaviour(EGL_BUFFER_PRESERVED); }},
        // EGL keeps at most the colour buffer: after a swap the stencil holds anything, here the
        // value under which the next stencil clip is written first.
        OtherDriver{"stencilChangedAtTheSwap", [] { gli::setScribbleStencilOnSwap(1); }}),
    [](const testing::TestParamInfo<OtherDriver> &info) { return info.param.name; });

}  // namespace
