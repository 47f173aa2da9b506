// Native canvases through the two natives: the record and its global reference, the GL test that
// each switches, run() before every job at posting and at the replay, the canvas rectangle kept
// free of the toolkit's drawing in both buffers, an exception thrown by run(), and bad input.
#include "alloc_hook.h"
#include "gl_fixture.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>

using glestest::GLTest;
using glestest::Rgba;

namespace {

// The transform job and the queue set a pending exception aside (ExceptionOccurred) and raise it
// again afterwards (Throw). This replaces the pair in one Env's table: ExceptionOccurred remembers
// what each throwable it hands out stands for, Throw raises that again (into Env::thrown too), and
// a Throw of any other throwable fails the test.
class Rethrow {
  public:
    explicit Rethrow(fakejni::Env &jni) {
        current = &jni;
        saved.clear();
        auto *table = const_cast<JNINativeInterface_ *>(jni.env()->functions);
        occurred = table->ExceptionOccurred;
        table->ExceptionOccurred = &Rethrow::exceptionOccurred;
        table->Throw = &Rethrow::doThrow;
    }

  private:
    static jthrowable exceptionOccurred(JNIEnv *env) {
        jthrowable t = occurred(env);
        if (t != nullptr) saved[t] = current->pendingException();
        return t;
    }
    static jint doThrow(JNIEnv *, jthrowable t) {
        auto it = saved.find(t);
        if (it == saved.end()) {
            ADD_FAILURE() << "Throw of a throwable that ExceptionOccurred did not hand out";
            return -1;
        }
        current->raise(it->second.className, it->second.message);
        return 0;
    }
    static inline fakejni::Env *current = nullptr;
    static inline std::map<jthrowable, fakejni::Thrown> saved;
    static inline jthrowable (*occurred)(JNIEnv *) = nullptr;
};

// The clip switches of both natives, one call per line.
std::string switches() { return gli::trace({"glEnable", "glDisable"}); }

// What the queue did, one letter per call: R a canvas's run() (its marker), C the clip written
// into the stencil buffer, H the canvas hole in it, S a scissor box, P a rectangle or line job,
// M a transform job, L a reset, | the buffer swap.
std::string sequence() {
    std::string out;
    bool masked = false;  // between the stencil path's closing and opening of the colour mask
    // Only the loads of the projection that the transform jobs make: not those of the other
    // matrices that are put back after run(), nor the stencil quads' own plain projection.
    GLenum mode = GL_PROJECTION;
    int pushed = 0;
    glestest::drawHeld();
    for (const gli::Call &c : gli::calls()) {
        if (c.name == "glMatrixMode") mode = static_cast<GLenum>(c.args[0]);
        else if (c.name == "glPushMatrix") ++pushed;
        else if (c.name == "glPopMatrix") --pushed;
        if (c.name == "glFinish") out += 'R';
        else if (c.name == "glStencilFunc" && c.args[0] == GL_NEVER) out += c.args[1] == 0 ? 'H' : 'C';
        else if (c.name == "glScissor") out += 'S';
        else if (c.name == "glColorMask") masked = c.args[0] == 0;
        else if ((c.name == "glDrawArrays" || c.name == "glDrawElements") && !masked)
            out += 'P';  // a job's one draw (each job is drawn before the next run())
        else if (c.name == "glLoadIdentity" && mode == GL_PROJECTION && pushed == 0) out += 'L';
        else if (c.name == "eglSwapBuffers") out += '|';
        else if (c.name == "glMultMatrixf" && (out.empty() || out.back() != 'M')) out += 'M';
    }
    return out;
}

class Canvases : public GLTest {
  protected:
    bool createTargetInSetUp() const override { return false; }
    void SetUp() override {
        GLTest::SetUp();
        glesRequestClipWithStencil(stencilRequested());
        surface = makeTarget();
        ASSERT_NE(surface, nullptr);
        gli::clear();
    }
    virtual bool stencilRequested() const { return false; }

    jlong handle() const { return gles::toHandle(surface); }
    // A canvas object whose run() leaves a marker in the GL record and counts its calls.
    jobject canvasObject(std::function<void(fakejni::Env &)> also = {}) {
        return jni.object(true, [also](fakejni::Env &e) {
            glFinish();
            if (also) also(e);
        });
    }
    void registerCanvas(jint x, jint y, jint w, jint h, jobject canvas) {
        Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(jni, nullptr, handle(), x, y,
                                                                       w, h, canvas);
    }
    void unregisterCanvas() {
        Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni, nullptr, handle());
    }
    int runCalls(jobject canvas) { return jni.deref(canvas)->runCalls; }

    void setColor(float r, float g, float b) {
        Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, handle(), r, g, b, 1);
    }
    void fillRect(jint x, jint y, jint w, jint h) {
        Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, handle(), x, y, w, h);
    }
    void flush() {
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, handle());
    }
    void mult(std::vector<float> a) {
        Java_com_kovel_GLESAffiner_nativeMultMatrix(jni, nullptr, handle(), jni.floatArray(a));
    }
    void loadIdentity() {
        Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(jni, nullptr, handle());
    }
};

// Every case with stencil clipping requested and without.
class EitherClip : public Canvases, public testing::WithParamInterface<bool> {
  protected:
    bool stencilRequested() const override { return GetParam(); }
};

std::string clipName(const testing::TestParamInfo<bool> &info) {
    return info.param ? "stencilRequested" : "scissor";
}

// ---------------------------------------------------------------- registration and its undoing

TEST_P(EitherClip, RegistrationKeepsTheRectangleAndAReferenceAndSwitchesToTheStencilTest) {
    jobject object = canvasObject();
    surface->clipDirty = 0;
    allochook::resetCount();
    registerCanvas(10, 20, 30, 40, object);
    EXPECT_FALSE(jni.pending());

    GLESCanvas *canvas = surface->canvas;
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(allochook::allocated().size(), 1u);
    EXPECT_EQ(allochook::allocated()[0], canvas);
    // x + 1, like the clip's x; y as given, in the clip's (GL) rows.
    EXPECT_EQ(canvas->x, 11);
    EXPECT_EQ(canvas->y, 20);
    EXPECT_EQ(canvas->width, 30);
    EXPECT_EQ(canvas->height, 40);
    EXPECT_EQ(jni.liveGlobalRefs.count(canvas->canvasRef), 1u);
    EXPECT_NE(canvas->canvasRef, object) << "a local reference would be dead after the call";
    EXPECT_EQ(jni.deref(canvas->canvasRef), jni.deref(object));
    EXPECT_NE(canvas->runMethod, nullptr);
    EXPECT_EQ(surface->clipDirty, 1);
    EXPECT_EQ(jni.liveLocalRefs, 0);

    // With stencil clipping requested the target's creation enabled the stencil test for good.
    EXPECT_EQ(switches(), GetParam() ? "" : "glDisable(0x0C11)\nglEnable(0x0B90)\n");
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(gli::count("eglMakeCurrent"), 0u) << "neither native makes the target current";

    gli::clear();
    surface->clipDirty = 0;
    allochook::resetCount();
    unregisterCanvas();
    EXPECT_FALSE(jni.pending());
    EXPECT_EQ(surface->canvas, nullptr);
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
    EXPECT_EQ(jni.deleteGlobalRefCalls, 1);
    ASSERT_EQ(allochook::freed().size(), 1u);
    EXPECT_EQ(allochook::freed()[0], canvas);
    EXPECT_EQ(surface->clipDirty, 1);
    EXPECT_EQ(switches(), GetParam() ? "" : "glDisable(0x0B90)\nglEnable(0x0C11)\n");
    EXPECT_EQ(bool(glIsEnabled(GL_STENCIL_TEST)), GetParam());
    EXPECT_EQ(bool(glIsEnabled(GL_SCISSOR_TEST)), !GetParam());
}

TEST_P(EitherClip, UnregistrationWithoutACanvasStillDirtiesTheClipAndSwitches) {
    surface->clipDirty = 0;
    unregisterCanvas();
    EXPECT_FALSE(jni.pending());
    EXPECT_EQ(surface->clipDirty, 1);
    EXPECT_EQ(jni.deleteGlobalRefCalls, 0);
    EXPECT_EQ(switches(), GetParam() ? "" : "glDisable(0x0B90)\nglEnable(0x0C11)\n");
}

// The job after registration calls run() first and writes its clip with the canvas hole, though
// the clip equals the one last applied; after unregistration no run() and no hole, and without
// stencil clipping requested the scissor box again.
TEST_P(EitherClip, TheNextJobsFollowTheRegistration) {
    jobject object = canvasObject();
    fillRect(0, 0, 10, 10);
    registerCanvas(100, 50, 200, 100, object);
    glestest::drawHeld();
    gli::clear();
    fillRect(0, 0, 10, 10);
    fillRect(20, 0, 10, 10);
    // run() may change any GL state but the stencil buffer's contents: after each call the clip
    // state is issued again (the scissor box on the scissor path), the region is not rewritten.
    EXPECT_EQ(sequence(), GetParam() ? "RCHPRP" : "RSCHPRP");
    EXPECT_EQ(runCalls(object), 2);

    unregisterCanvas();
    gli::clear();
    fillRect(0, 0, 10, 10);
    EXPECT_EQ(sequence(), GetParam() ? "CP" : "SP");
    EXPECT_EQ(runCalls(object), 2);
    EXPECT_FALSE(jni.pending());
}

// Values, not testing::Bool: Xlib defines Bool as a macro.
INSTANTIATE_TEST_SUITE_P(StencilSwitch, EitherClip, testing::Values(false, true), clipName);

// ---------------------------------------------------------------- run() and the queue

// n jobs, n calls at posting and n more at the replay, each before its job.
TEST_F(Canvases, RunIsCalledBeforeEveryJobAtPostingAndAtTheReplay) {
    useReplayMode();
    jobject object = canvasObject();
    registerCanvas(700, 400, 50, 50, object);
    gli::clear();
    fillRect(0, 0, 10, 10);
    mult({1, 0, 0, 1, 5, 5});
    Java_java_awt_GLESRenderer_nativeDrawLine(jni, nullptr, handle(), 0, 0, 20, 20);
    loadIdentity();
    Java_java_awt_GLESRenderer_nativeDrawRect(jni, nullptr, handle(), 30, 30, 10, 10);
    EXPECT_EQ(runCalls(object), 5);
    flush();
    EXPECT_EQ(runCalls(object), 10);
    // The clip is written again after the swap, with the hole; the replay starts from the plain
    // projection the target's first frame began with.
    EXPECT_EQ(sequence(), "RCHPRMRPRLRP|LRCHPRMRPRLRP");
    EXPECT_FALSE(jni.pending());
    EXPECT_TRUE(jni.callsWhilePending.empty());

    // Unregistered: the next frame calls nobody.
    unregisterCanvas();
    fillRect(0, 0, 10, 10);
    flush();
    EXPECT_EQ(runCalls(object), 10);
}

// A canvas replaced without being unregistered first gives up its record and reference; a
// failed registration leaves the registered one in place.
TEST_F(Canvases, RegisteringOverACanvasReleasesTheEarlierOne) {
    jobject first = canvasObject(), second = canvasObject();
    registerCanvas(10, 10, 20, 20, first);
    GLESCanvas *earlier = surface->canvas;
    jobject earlierRef = earlier->canvasRef;

    allochook::resetCount();
    registerCanvas(30, 30, 40, 40, second);
    EXPECT_FALSE(jni.pending());
    ASSERT_NE(surface->canvas, nullptr);
    EXPECT_NE(surface->canvas, earlier);
    EXPECT_EQ(surface->canvas->x, 31);
    EXPECT_EQ(jni.liveGlobalRefs.count(earlierRef), 0u);
    EXPECT_EQ(jni.liveGlobalRefs.size(), 1u);
    ASSERT_EQ(allochook::freed().size(), 1u);
    EXPECT_EQ(allochook::freed()[0], earlier);

    fillRect(0, 0, 10, 10);
    EXPECT_EQ(runCalls(first), 0);
    EXPECT_EQ(runCalls(second), 1);

    // No run()V: the NoSuchMethodError reaches the caller and the second canvas stays.
    GLESCanvas *current = surface->canvas;
    registerCanvas(50, 50, 5, 5, jni.object(false));
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/NoSuchMethodError");
    EXPECT_EQ(surface->canvas, current);
    EXPECT_EQ(jni.liveGlobalRefs.size(), 1u);

    jni.clearPending();
    unregisterCanvas();
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
}

// An exception from run() stays pending until the native returns; meanwhile no JNI call is made
// that JNI forbids then, and the GL work goes on: the transform job still applies its matrix and
// the jobs still draw, at posting and at the replay.
TEST_F(Canvases, AnExceptionFromRunReachesTheCallerWhileTheQueueGoesOn) {
    useReplayMode();
    Rethrow rethrow(jni);
    bool failing = false;
    jobject object = canvasObject([&failing](fakejni::Env &e) {
        if (failing) e.raise("java/lang/IllegalStateException", "canvas failed");
    });
    registerCanvas(700, 400, 50, 50, object);

    // At posting: the run() before the transform job throws.
    loadIdentity();
    setColor(1, 0, 0);
    fillRect(0, 0, 800, 480);
    failing = true;
    mult({1, 0, 0, 1, 10, 20});
    failing = false;
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/IllegalStateException");
    EXPECT_EQ(jni.pendingException().message, "canvas failed");
    EXPECT_TRUE(jni.callsWhilePending.empty())
        << "JNI called with an exception pending: " << jni.callsWhilePending[0];
    jni.clearPending();  // Java has thrown it by now

    setColor(0, 1, 0);
    fillRect(10, 10, 20, 20);  // lands on toolkit x 20..39, y 30..49
    Java_java_awt_GLESRenderer_nativeDrawArray(jni, nullptr, handle(),
                                               jni.floatArray({100, 100, 120, 120}), 4, GL_LINES);
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
    auto toolkitPixel = [this](int x, int y) { return glestest::pixelAt(x, kHeight - 1 - y); };
    EXPECT_EQ(toolkitPixel(30, 40), green);
    EXPECT_EQ(toolkitPixel(15, 15), red);
    // The frame ends as it began, without a transform (the replay starts from the projection in
    // force at the frame's start, whatever the last job left).
    loadIdentity();

    // At the replay: the first run() throws, before the reset.
    const int before = runCalls(object);
    failing = true;
    flush();
    failing = false;
    EXPECT_GT(runCalls(object), before);
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/IllegalStateException");
    EXPECT_TRUE(jni.callsWhilePending.empty())
        << "JNI called with an exception pending: " << jni.callsWhilePending[0];
    EXPECT_EQ(surface->jobCount, 0);
    EXPECT_EQ(jni.liveGlobalRefs.size(), 1u) << "the queue's references are gone, the canvas's stays";
    EXPECT_EQ(toolkitPixel(30, 40), green);
    EXPECT_EQ(toolkitPixel(15, 15), red);
    jni.clearPending();
    unregisterCanvas();
}

// ---------------------------------------------------------------- the canvas rectangle in pixels

// Java's (100, 50, 200, 100) is GL x 101..300 and GL y 50..149: the clip's coordinates, x + 1.
// Drawing over the whole screen leaves it alone in the buffer drawn at posting (still black from
// the target's creation) and in the one drawn at the replay (still the interposer's magenta).
TEST_P(EitherClip, TheCanvasRectangleStaysUntouchedInBothBuffers) {
    useReplayMode();
    registerCanvas(100, 50, 200, 100, canvasObject());
    setColor(1, 0, 0);
    fillRect(0, 0, 800, 480);
    fillRect(150, 300, 100, 100);  // partly over the canvas: toolkit rows 300..399 are GL 80..179

    const Rgba red{255, 0, 0, 255}, black{0, 0, 0, 255}, magenta{255, 0, 255, 255};
    // Two pixels in from each edge, inside and out.
    const std::array<std::array<int, 2>, 5> inside = {
        {{103, 52}, {298, 52}, {103, 147}, {298, 147}, {200, 100}}};
    const std::array<std::array<int, 2>, 5> outside = {
        {{98, 100}, {303, 100}, {200, 47}, {200, 152}, {400, 300}}};
    auto check = [&](Rgba canvasColour, const char *when) {
        for (auto p : inside)
            EXPECT_EQ(glestest::pixelAt(p[0], p[1]), canvasColour) << when << " GL " << p[0] << "," << p[1];
        for (auto p : outside)
            EXPECT_EQ(glestest::pixelAt(p[0], p[1]), red) << when << " GL " << p[0] << "," << p[1];
    };
    check(black, "posted");
    flush();
    check(magenta, "replayed");
    EXPECT_FALSE(jni.pending());
    unregisterCanvas();
}

// ---------------------------------------------------------------- bad input

TEST_F(Canvases, AClassWithoutRunIsNotRegistered) {
    surface->clipDirty = 0;
    allochook::resetCount();
    registerCanvas(10, 20, 30, 40, jni.object(false));
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/NoSuchMethodError");
    EXPECT_EQ(jni.thrown.size(), 1u);
    EXPECT_EQ(surface->canvas, nullptr);
    EXPECT_EQ(surface->clipDirty, 0);
    EXPECT_EQ(switches(), "");
    EXPECT_EQ(jni.newGlobalRefCalls, 0);
    EXPECT_EQ(allochook::allocated().size(), allochook::freed().size());
    EXPECT_EQ(jni.liveLocalRefs, 0);
}

struct BadRegistration {
    const char *name;
    bool zeroHandle;
    bool nullCanvas;
    std::function<void(fakejni::Env &)> inject;
    const char *exceptionClass;
    const char *message;
};

void PrintTo(const BadRegistration &b, std::ostream *os) { *os << b.name; }

class BadRegistrations : public Canvases, public testing::WithParamInterface<BadRegistration> {};

// A clear Java exception and the target as it was: no canvas, no reference, no switch, no dirty
// clip, nothing left allocated.
TEST_P(BadRegistrations, RaiseAndChangeNothing) {
    const BadRegistration &row = GetParam();
    jobject object = row.nullCanvas ? nullptr : canvasObject();
    surface->clipDirty = 0;
    allochook::resetCount();
    {
        if (row.inject) row.inject(jni);
        Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(
            jni, nullptr, row.zeroHandle ? 0 : handle(), 10, 20, 30, 40, object);
        allochook::disarm();
    }
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, row.exceptionClass);
    EXPECT_EQ(jni.pendingException().message, row.message);
    EXPECT_EQ(jni.thrown.size(), 1u);
    EXPECT_EQ(surface->canvas, nullptr);
    EXPECT_EQ(surface->clipDirty, 0);
    EXPECT_EQ(switches(), "");
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
    EXPECT_EQ(allochook::allocated().size(), allochook::freed().size());
    EXPECT_EQ(jni.liveLocalRefs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadRegistrations,
    testing::Values(
        BadRegistration{"handleZero", true, false, {}, "java/lang/InternalError",
                        "directRenderTarget has not been initialised"},
        BadRegistration{"nullCanvas", false, true, {}, "java/lang/NullPointerException", "canvas"},
        BadRegistration{"recordAllocation", false, false,
                        [](fakejni::Env &) { allochook::failNth(1); },
                        "java/lang/OutOfMemoryError",
                        "NATIVE CODE: failed to malloc structure for GLESCanvas"},
        BadRegistration{"globalReference", false, false,
                        [](fakejni::Env &e) { e.failNewGlobalRef = true; },
                        "java/lang/OutOfMemoryError",
                        "NATIVE CODE: failed to create a global reference to the canvas"}),
    [](const testing::TestParamInfo<BadRegistration> &info) { return info.param.name; });

TEST_F(Canvases, UnregistrationWithHandleZeroRaisesAndChangesNothing) {
    registerCanvas(10, 20, 30, 40, canvasObject());
    surface->clipDirty = 0;
    gli::clear();
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni, nullptr, 0);
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/InternalError");
    EXPECT_EQ(jni.pendingException().message, "directRenderTarget has not been initialised");
    EXPECT_NE(surface->canvas, nullptr);
    EXPECT_EQ(surface->clipDirty, 0);
    EXPECT_EQ(switches(), "");
    EXPECT_EQ(jni.liveGlobalRefs.size(), 1u);
    jni.clearPending();
    unregisterCanvas();
}

}  // namespace
