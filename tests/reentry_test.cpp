// Java calling back into the library from a canvas's run(), and targets drawn in any order on the
// one shared context. Each case is checked for the Java references (none read after deletion, the
// fake JNIEnv aborts on that; each deleted once; none left), for the pixels of both buffers of the
// screen's frame (posted and replayed), and for the GL state against the library's record of it.
#include "gl_fixture.h"
#include "gl_state_check.h"
#include "image_producer.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

using glestest::capturedStderr;
using glestest::GLTest;
using glestest::kBlack;
using glestest::kBlue;
using glestest::kGreen;
using glestest::kPoison;
using glestest::kRed;
using glestest::Rgba;

namespace {

// A screen of 800 x 480 with an off-screen target beside it, and the natives as Java calls them.
class Targets : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        makeOffScreen();
    }
    void makeOffScreen() {
        // Both buffers of a frame are looked at: the flush draws the frame again into the other.
        useReplayMode();
        GLESImage *seed = image(4, 4, kBlack);
        off = glestest::createOffScreenTarget(jni, surface, seed);
        ASSERT_NE(off, nullptr);
        // A pbuffer is not cleared at creation: it may hold an earlier one's pixels.
        setColor(jni, off, kBlack);
        fillRect(jni, off, -1, 0, kWidth + 1, kHeight);
        Java_java_awt_GLESRenderer_nativeSetActiveRenderTarget(jni, nullptr, h(surface));
        gli::clear();
    }
    void TearDown() override {
        glesCheckContext(surface, jni);
        // A canvas a test left registered goes with its record and global reference.
        if (surface != nullptr && surface->canvas != nullptr)
            Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni, nullptr, h(surface));
        for (GLESImage *im : images_) glesDisposeImage(im);
        gles::destroyOffScreenTargetForTests(off);
        GLTest::TearDown();
    }

    static jlong h(GLESSurfaceData *s) { return gles::toHandle(s); }
    GLESImage *image(int w, int hh, Rgba c) {
        GLESImage *im = glestest::solidImage(w, hh, c);
        images_.push_back(im);
        return im;
    }
    static void setColor(JNIEnv *e, GLESSurfaceData *s, Rgba c) {
        Java_java_awt_GLESRenderer_nativeSetColor(e, nullptr, h(s), c.r / 255.0f, c.g / 255.0f,
                                                  c.b / 255.0f, 1);
    }
    static void setClip(JNIEnv *e, GLESSurfaceData *s, jint x, jint y, jint w, jint hh) {
        Java_java_awt_GLESRenderer_nativeSetClip(e, nullptr, h(s), x, y, w, hh);
    }
    static void fillRect(JNIEnv *e, GLESSurfaceData *s, jint x, jint y, jint w, jint hh) {
        Java_java_awt_GLESRenderer_nativeFillRect(e, nullptr, h(s), x, y, w, hh);
    }
    static void fillQuad(fakejni::Env &e, GLESSurfaceData *s, float x, float y, float size) {
        jfloatArray quad = e.floatArray({x, y, x + size, y, x + size, y + size, x, y + size});
        Java_java_awt_GLESRenderer_nativeDrawArray(e, nullptr, h(s), quad, 8, GL_TRIANGLE_FAN);
    }
    void flush(GLESSurfaceData *s) {
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h(s));
    }
    void registerCanvas(GLESSurfaceData *s, jint x, jint y, jint w, jint hh, jobject canvas) {
        Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(jni, nullptr, h(s), x, y,
                                                                       w, hh, canvas);
    }
    // A toolkit pixel of the target s (made current for the read).
    Rgba at(GLESSurfaceData *s, int x, int y) {
        glesCheckContext(s, jni);
        return glestest::pixelAt(x, kHeight - 1 - y);
    }

    GLESSurfaceData *off = nullptr;
    std::vector<GLESImage *> images_;
};

// ---------------------------------------------------------------- calls from run()

// What the canvas's run() does, once, at the first call of the chosen phase.
enum class Action {
    kDrawRect,       // a green rectangle on the screen
    kDrawTwoRects,   // two of them
    kDrawKeepingGreen, // the rectangle, and the target's colour left green
    kDrawArray,      // a green quad through a Java array
    kDrawImage,      // a green image
    kDrawImageOOM,   // a green image whose texture runs out of memory
    kFlush,          // the screen's flush
    kFlushTwice,     // the screen's flush, asked for twice
    kFlushOffScreen, // the off-screen target's flush
    kRegister,       // another canvas in place of this one
    kUnregister,     // this canvas goes
    kSwitchAndDraw,  // the off-screen target made current and drawn on in blue
    kRaise,          // an exception
    kColourArrayOn,  // GL's colour array enabled and aimed at blue, as drawing of its own leaves it
};
enum class Where {
    kFirst,            // the job that calls run() is the frame's first
    kMiddle,           // three jobs before it
    kAlmostFull,       // 1023 before it: run()'s first post fills the queue
    kFull,             // 1024 before it: its post flushes first
    kImageRecovering,  // the job is an image whose recovery flushes the queue (run() replayed)
};
enum class Phase { kPosting, kReplay };
// Where run()'s green drawing ends up on the screen.
enum class Green { kNowhere, kBothBuffers, kPostedBufferOnly };

struct ReentryCase {
    const char *name;
    Action action;
    Where where;
    Phase phase;
    const char *queueTail;  // the screen's last jobs after the post: F rectangle, A array, I image
    int frames;             // flushes during the post
    Green green;
    bool canvasAfter;       // a canvas is registered on the screen afterwards
    jint result;            // run()'s nativeDrawImage result (image actions)
    const char *message;    // printed during the post, or ""
    // The job is a red image, which draws in GL's current colour (always where the image
    // recovers), not the red quad of an array, which draws from the colour array.
    bool imageJob = false;
};
void PrintTo(const ReentryCase &c, std::ostream *os) { *os << c.name; }

constexpr const char *kFullInside =
    "GLES_postJob: the job queue is full inside a running job or canvas: job dropped\n";
constexpr const char *kNoFlushInside =
    "Inside a running job: the draw job queue cannot be flushed to recover\n";

class FromRun : public Targets, public testing::WithParamInterface<ReentryCase> {
  protected:
    // run(): the action once, at the first call of its phase.
    void act(fakejni::Env &e) {
        const ReentryCase &c = GetParam();
        const bool inReplay = gles::flushing != 0;
        if (acted || inReplay != (c.phase == Phase::kReplay)) return;
        acted = true;
        switch (c.action) {
        case Action::kDrawRect:
        case Action::kDrawTwoRects:
        case Action::kDrawKeepingGreen:
            setColor(e, surface, kGreen);
            fillRect(e, surface, 100, 100, 20, 20);
            if (c.action == Action::kDrawTwoRects) fillRect(e, surface, 130, 100, 20, 20);
            if (c.action != Action::kDrawKeepingGreen) setColor(e, surface, kRed);
            break;
        case Action::kDrawArray:
            setColor(e, surface, kGreen);
            fillQuad(e, surface, 100, 100, 20);
            setColor(e, surface, kRed);
            break;
        case Action::kDrawImageOOM:
            gli::injectGlErrorAfter("glTexImage2D", GL_OUT_OF_MEMORY, 1);
            [[fallthrough]];
        case Action::kDrawImage:
            runResult = Java_java_awt_GLESRenderer_nativeDrawImage(
                e, nullptr, h(surface), gles::toHandle(green), 100, 100, 0, 0, 20, 20);
            break;
        case Action::kFlush:
        case Action::kFlushTwice:
            Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(e, nullptr, h(surface));
            if (c.action == Action::kFlushTwice)
                Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(e, nullptr, h(surface));
            break;
        case Action::kFlushOffScreen:
            Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(e, nullptr, h(off));
            break;
        case Action::kRegister:
            Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(
                e, nullptr, h(surface), 760, 0, 10, 10, e.object(true));
            break;
        case Action::kUnregister:
            Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(e, nullptr, h(surface));
            break;
        case Action::kSwitchAndDraw:
            Java_java_awt_GLESRenderer_nativeSetActiveRenderTarget(e, nullptr, h(off));
            setColor(e, off, kBlue);
            fillRect(e, off, 50, 50, 10, 10);
            break;
        case Action::kRaise: e.raise("java/lang/IllegalStateException", "from run()"); break;
        case Action::kColourArrayOn: {
            static const GLfloat blue[4 * 4] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, 0, blue);
            break;
        }
        }
    }

    std::string queueTail(size_t n) const {
        std::string out;
        for (int32_t i = surface->jobCount - static_cast<int32_t>(n); i < surface->jobCount; ++i) {
            if (i < 0) continue;
            const GLESJobFunction f = surface->jobs[i].function;
            out += f == gles::glesFillRectJob ? 'F' : f == gles::glesDrawShapeJob ? 'A'
                 : f == gles::glesDrawImageJob ? 'I' : '?';
        }
        return out;
    }

    bool acted = false;
    jint runResult = -99;
    GLESImage *green = nullptr;
};

TEST_P(FromRun, NoReferenceIsLostAndBothBuffersGetTheSameJobs) {
    const ReentryCase &c = GetParam();
    green = image(20, 20, kGreen);
    GLESImage *red = image(20, 20, kRed);
    // Filler jobs draw 1 x 1 at the top left, out of the way of what is looked at.
    const int before = c.where == Where::kMiddle       ? 3
                       : c.where == Where::kAlmostFull ? GLES_MAX_JOBS - 1
                       : c.where == Where::kFull       ? GLES_MAX_JOBS
                                                       : 0;
    for (int i = 0; i < before; ++i) fillRect(jni, surface, 0, 0, 1, 1);
    if (c.where == Where::kImageRecovering) {
        // An image of the same size drawn earlier in the frame: only the flush makes its texture
        // free, so the recovery reaches its flush step.
        Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, h(surface),
                                                   gles::toHandle(image(20, 20, kBlack)), 0, 300,
                                                   0, 0, 20, 20);
    }
    registerCanvas(surface, 700, 0, 10, 10, jni.object(true, [this](fakejni::Env &e) { act(e); }));
    setColor(jni, surface, kRed);
    const uint32_t frames = flushCounter;

    // The job whose run() calls back: a red quad through a Java array, or a red image.
    jint imageResult = 0;
    const std::string err = capturedStderr([&] {
        if (c.where == Where::kImageRecovering || c.imageJob) {
            if (c.where == Where::kImageRecovering)
                gli::injectGlErrorAfter("glTexImage2D", GL_OUT_OF_MEMORY, 1);
            imageResult = Java_java_awt_GLESRenderer_nativeDrawImage(
                jni, nullptr, h(surface), gles::toHandle(red), 200, 200, 0, 0, 20, 20);
        } else {
            fillQuad(jni, surface, 200, 200, 20);
        }
    });
    EXPECT_TRUE(jni.callsWhilePending.empty());
    if (c.action == Action::kRaise) {
        ASSERT_TRUE(jni.pending());
        EXPECT_EQ(jni.pendingException().className, "java/lang/IllegalStateException");
        jni.clearPending();
    }
    EXPECT_FALSE(jni.pending());
    if (c.phase == Phase::kPosting) EXPECT_TRUE(acted);
    EXPECT_EQ(flushCounter - frames, static_cast<uint32_t>(c.frames));
    EXPECT_EQ(queueTail(strlen(c.queueTail)), c.queueTail);
    if (c.where == Where::kImageRecovering) EXPECT_EQ(imageResult, 2);
    if (*c.message) EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(glstate::mismatches(), "");
    // Whatever colour run() set on the target, the target's is again the one Java set before.
    const GLfloat javaRed[4] = {1, 0, 0, 1};
    EXPECT_EQ(memcmp(surface->color, javaRed, sizeof javaRed), 0);

    // The posted buffer, then the replayed one (the interposer paints it magenta at the swap).
    const Rgba postedJob = at(surface, 210, 210), postedGreen = at(surface, 110, 110);
    flush(surface);
    EXPECT_FALSE(jni.pending());
    if (c.phase == Phase::kReplay) EXPECT_TRUE(acted);
    if (c.action == Action::kDrawImage || c.action == Action::kDrawImageOOM)
        EXPECT_EQ(runResult, c.result);
    EXPECT_EQ(surface->canvas != nullptr, c.canvasAfter);
    EXPECT_EQ(glstate::mismatches(), "");
    EXPECT_EQ(memcmp(surface->color, javaRed, sizeof javaRed), 0);
    EXPECT_EQ(postedJob, kRed);
    EXPECT_EQ(at(surface, 210, 210), kRed);
    EXPECT_EQ(postedGreen == kGreen, c.green != Green::kNowhere) << postedGreen;
    EXPECT_EQ(at(surface, 110, 110), c.green == Green::kBothBuffers ? kGreen : kPoison);
    if (c.action == Action::kSwitchAndDraw && c.phase == Phase::kPosting) {
        EXPECT_EQ(at(off, 55, 55), kBlue);
        EXPECT_FALSE(at(off, 210, 210) == kRed);  // the job went to its own target
    }

    // Every Java reference but the canvas's has gone, each deleted once (the fake aborts on a
    // second deletion or a read after it).
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni, nullptr, h(surface));
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
    EXPECT_EQ(jni.newGlobalRefCalls, jni.deleteGlobalRefCalls);
    EXPECT_EQ(off->jobCount, 0);
}

using A = Action;
using W = Where;
using P = Phase;
using G = Green;
INSTANTIATE_TEST_SUITE_P(
    Table, FromRun,
    testing::Values(
        // Drawing: queued before the job and drawn at once, run() not called again for it.
        ReentryCase{"drawFirst", A::kDrawRect, W::kFirst, P::kPosting, "FA", 0, G::kBothBuffers, true, 0, ""},
        ReentryCase{"drawMiddle", A::kDrawRect, W::kMiddle, P::kPosting, "FFA", 0, G::kBothBuffers, true, 0, ""},
        // run()'s post fills the queue, which is flushed when run() returns: the job opens the
        // next frame, and run()'s rectangle is in the frame before (replayed into this buffer).
        ReentryCase{"drawAlmostFull", A::kDrawRect, W::kAlmostFull, P::kPosting, "A", 1, G::kPostedBufferOnly, true, 0, ""},
        ReentryCase{"drawTwoAlmostFull", A::kDrawTwoRects, W::kAlmostFull, P::kPosting, "A", 1, G::kPostedBufferOnly, true, 0, kFullInside},
        // run() leaves the target green: the job keeps the red Java set, and so does the target.
        ReentryCase{"drawLeavingGreen", A::kDrawKeepingGreen, W::kMiddle, P::kPosting, "FFA", 0, G::kBothBuffers, true, 0, ""},
        ReentryCase{"drawLeavingGreenInReplay", A::kDrawKeepingGreen, W::kMiddle, P::kReplay, "FA", 0, G::kNowhere, true, 0, ""},
        ReentryCase{"drawFull", A::kDrawRect, W::kFull, P::kPosting, "FA", 1, G::kBothBuffers, true, 0, ""},
        ReentryCase{"drawInReplay", A::kDrawRect, W::kMiddle, P::kReplay, "FA", 0, G::kNowhere, true, 0, ""},
        ReentryCase{"drawArrayFirst", A::kDrawArray, W::kFirst, P::kPosting, "AA", 0, G::kBothBuffers, true, 0, ""},
        ReentryCase{"drawArrayFull", A::kDrawArray, W::kFull, P::kPosting, "AA", 1, G::kBothBuffers, true, 0, ""},
        ReentryCase{"drawArrayInReplay", A::kDrawArray, W::kMiddle, P::kReplay, "FA", 0, G::kNowhere, true, 0, ""},
        ReentryCase{"drawImage", A::kDrawImage, W::kMiddle, P::kPosting, "FIA", 0, G::kBothBuffers, true, 0, ""},
        ReentryCase{"drawImageInReplay", A::kDrawImage, W::kMiddle, P::kReplay, "FA", 0, G::kNowhere, true, -1, ""},
        // The image posted from run() runs out of memory: its recovery cannot flush under the
        // post; the last attempt finds the memory.
        ReentryCase{"drawImageRecovering", A::kDrawImageOOM, W::kMiddle, P::kPosting, "FIA", 0, G::kBothBuffers, true, 3, kNoFlushInside},
        // A flush from run() waits until run() has returned, then comes before the job.
        ReentryCase{"flushFirst", A::kFlush, W::kFirst, P::kPosting, "A", 1, G::kNowhere, true, 0, ""},
        ReentryCase{"flushMiddle", A::kFlush, W::kMiddle, P::kPosting, "A", 1, G::kNowhere, true, 0, ""},
        ReentryCase{"flushFull", A::kFlush, W::kFull, P::kPosting, "A", 2, G::kNowhere, true, 0, ""},
        // Asked for twice, the flush is done once.
        ReentryCase{"flushTwice", A::kFlushTwice, W::kMiddle, P::kPosting, "A", 1, G::kNowhere, true, 0, ""},
        ReentryCase{"flushInReplay", A::kFlush, W::kMiddle, P::kReplay, "FA", 0, G::kNowhere, true, 0, ""},
        ReentryCase{"flushOffScreen", A::kFlushOffScreen, W::kMiddle, P::kPosting, "FA", 0, G::kNowhere, true, 0, ""},
        ReentryCase{"registerAnother", A::kRegister, W::kMiddle, P::kPosting, "FA", 0, G::kNowhere, true, 0, ""},
        ReentryCase{"unregister", A::kUnregister, W::kMiddle, P::kPosting, "FA", 0, G::kNowhere, false, 0, ""},
        ReentryCase{"unregisterInReplay", A::kUnregister, W::kMiddle, P::kReplay, "FA", 0, G::kNowhere, false, 0, ""},
        ReentryCase{"switchTargets", A::kSwitchAndDraw, W::kMiddle, P::kPosting, "FA", 0, G::kNowhere, true, 0, ""},
        ReentryCase{"switchTargetsInReplay", A::kSwitchAndDraw, W::kMiddle, P::kReplay, "FA", 0, G::kNowhere, true, 0, ""},
        ReentryCase{"raise", A::kRaise, W::kMiddle, P::kPosting, "FA", 0, G::kNowhere, true, 0, ""},
        // run() leaves GL drawing colours from an array of its own: the image after it is drawn
        // in its own colours all the same.
        ReentryCase{"colourArrayLeftOn", A::kColourArrayOn, W::kMiddle, P::kPosting, "FI", 0, G::kNowhere, true, 0, "", true},
        // The image job's recovery flush replays the queue, calling run() again.
        ReentryCase{"drawWhileImageRecovers", A::kDrawArray, W::kImageRecovering, P::kReplay, "I", 1, G::kNowhere, true, 0, ""},
        ReentryCase{"flushWhileImageRecovers", A::kFlush, W::kImageRecovering, P::kReplay, "I", 1, G::kNowhere, true, 0, ""},
        ReentryCase{"switchWhileImageRecovers", A::kSwitchAndDraw, W::kImageRecovering, P::kReplay, "I", 1, G::kNowhere, true, 0, ""}),
    [](const testing::TestParamInfo<ReentryCase> &info) { return info.param.name; });

// A canvas whose run() draws at every call, as a toolkit's would: each post calls run() once and
// what it posts calls no run(); the replay draws the same jobs again without queueing more.
TEST_F(Targets, ARunThatAlwaysDrawsRecursesNoFurtherAndTheReplayAddsNothing) {
    int depth = 0, deepest = 0, runs = 0;
    registerCanvas(surface, 700, 0, 10, 10, jni.object(true, [&](fakejni::Env &e) {
                       ++runs;
                       deepest = std::max(deepest, ++depth);
                       fillQuad(e, surface, 100, 100, 20);
                       --depth;
                   }));
    setColor(jni, surface, kRed);
    for (int i = 0; i < 3; ++i) fillQuad(jni, surface, 200, 200, 20);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(surface->jobCount, 6);
    flush(surface);
    EXPECT_EQ(runs, 3 + 6);
    EXPECT_EQ(flushCounter, 1u);
    EXPECT_EQ(surface->jobCount, 0);
    EXPECT_EQ(jni.liveGlobalRefs.size(), 1u);  // the canvas's
    EXPECT_EQ(jni.newGlobalRefCalls - 1, jni.deleteGlobalRefCalls);
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni, nullptr, h(surface));
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
}

// ---------------------------------------------------------------- targets in any order

struct Interleaving {
    const char *name;
    bool stencil;             // stencil clipping requested
    bool canvasOnScreen;      // hole at toolkit (50, 50), 20 x 20
    bool canvasOnOffScreen;   // hole at toolkit (350, 50), 20 x 20
    bool unregisterOffScreen; // between the off-screen job and the screen's second
    bool flushOffScreen;      // the same, a flush of the off-screen target
    bool sameClip;            // both targets clip to the left half, with the same values
    // After the screen's flush, a frame of the off-screen target alone, the screen's flush with
    // nothing queued, and the off-screen target's next frame under a clip moved right.
    bool offScreenAgain = false;
};
void PrintTo(const Interleaving &c, std::ostream *os) { *os << c.name; }

class Interleaved : public Targets, public testing::WithParamInterface<Interleaving> {
  protected:
    bool createTargetInSetUp() const override { return false; }
    void SetUp() override {
        GLTest::SetUp();
        glesRequestClipWithStencil(GetParam().stencil);
        surface = makeTarget();
        ASSERT_NE(surface, nullptr);
        makeOffScreen();
    }
};

// Screen, off-screen, screen: each job drawn in its own target's colour, under its own clip, clip
// test and canvas hole, whatever the other target left in the shared context.
TEST_P(Interleaved, EachTargetDrawsWithItsOwnState) {
    const Interleaving &c = GetParam();
    JNIEnv *e = jni;
    if (c.canvasOnScreen) registerCanvas(surface, 50, 50, 20, 20, jni.object(true));
    setClip(e, surface, 0, 0, 400, 480);
    setColor(e, surface, kRed);
    fillRect(e, surface, 0, 0, 800, 240);
    EXPECT_EQ(glstate::mismatches(), "");

    Java_java_awt_GLESRenderer_nativeSetActiveRenderTarget(e, nullptr, h(off));
    if (c.canvasOnOffScreen) registerCanvas(off, 350, 50, 20, 20, jni.object(true));
    if (c.sameClip)
        setClip(e, off, 0, 0, 400, 480);
    else
        setClip(e, off, 300, 0, 200, 480);
    setColor(e, off, kBlue);
    fillRect(e, off, 0, 0, 800, 480);
    EXPECT_EQ(glstate::mismatches(), "");
    if (c.unregisterOffScreen)
        Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(e, nullptr, h(off));
    if (c.flushOffScreen)
        Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(e, nullptr, h(off));

    // The screen again, with the colour and clip of its first job, below it.
    fillRect(e, surface, 0, 240, 800, 240);
    EXPECT_EQ(glstate::mismatches(), "");
    EXPECT_FALSE(jni.pending());

    // A canvas's y is in GL rows: the holes span toolkit rows 410 to 429.
    const Rgba hole = c.canvasOnScreen ? kBlack : kRed;
    EXPECT_EQ(at(surface, 100, 200), kRed);
    EXPECT_EQ(at(surface, 100, 300), kRed);
    EXPECT_EQ(at(surface, 60, 420), hole);
    EXPECT_EQ(at(surface, 500, 200), kBlack);  // outside the screen's clip
    EXPECT_EQ(at(surface, 500, 300), kBlack);
    const int offInside = c.sameClip ? 100 : 320, offOutside = c.sameClip ? 500 : 100;
    EXPECT_EQ(at(off, offInside, 200), kBlue);
    EXPECT_FALSE(at(off, offOutside, 200) == kBlue);
    EXPECT_FALSE(at(off, 100, 200) == kRed);
    if (c.canvasOnOffScreen && !c.sameClip) {
        EXPECT_EQ(at(off, 380, 420), kBlue);
        EXPECT_FALSE(at(off, 360, 420) == kBlue);
    }

    flush(surface);
    EXPECT_EQ(glstate::mismatches(), "");
    EXPECT_EQ(at(surface, 100, 200), kRed);  // the replay, into a buffer painted magenta
    EXPECT_EQ(at(surface, 100, 300), kRed);
    EXPECT_EQ(at(surface, 60, 420), c.canvasOnScreen ? kPoison : kRed);
    EXPECT_EQ(at(surface, 500, 200), kPoison);

    if (c.offScreenAgain) {
        setClip(e, off, 300, 0, 200, 480);
        setColor(e, off, kBlue);
        fillRect(e, off, 0, 0, 800, 480);
        flush(surface);
        // The swap starts the screen's stencil values afresh, but the pbuffer still holds the
        // last frame's clip region: nothing of it may let the new fill through.
        setClip(e, off, 550, 0, 200, 480);
        setColor(e, off, kGreen);
        fillRect(e, off, 0, 0, 800, 480);
        EXPECT_EQ(glstate::mismatches(), "");
        EXPECT_EQ(at(off, 600, 200), kGreen);
        EXPECT_EQ(at(off, offInside, 200), kBlue);
        EXPECT_FALSE(at(off, offOutside, 200) == kGreen);
    }
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(e, nullptr, h(surface));
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(e, nullptr, h(off));
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Interleaved,
    testing::Values(
        Interleaving{"scissor", false, false, false, false, false, false},
        Interleaving{"stencil", true, false, false, false, false, false},
        Interleaving{"canvasOnScreen", false, true, false, false, false, false},
        Interleaving{"canvasOnOffScreen", false, false, true, false, false, false},
        Interleaving{"canvasesOnBoth", false, true, true, false, false, false},
        Interleaving{"stencilWithCanvasOnScreen", true, true, false, false, false, false},
        // Unregistering on the off-screen target switched the screen's test to the scissor.
        Interleaving{"unregisterOffScreen", false, true, true, true, false, false},
        // The same clip values on both: only the surface tells the stencil regions apart.
        Interleaving{"sameClipByStencil", true, false, false, false, false, true},
        Interleaving{"sameClipByScissor", false, false, false, false, false, true},
        // The off-screen flush resets the stencil counter between the screen's two jobs.
        Interleaving{"offScreenFlushBetween", true, false, false, false, true, true},
        Interleaving{"offScreenFlushWithCanvas", false, true, false, false, true, false},
        // Off-screen frames on both sides of a screen's frame that draws nothing.
        Interleaving{"stencilOffScreenOverTwoFrames", true, false, false, false, false, false, true}),
    [](const testing::TestParamInfo<Interleaving> &info) { return info.param.name; });

}  // namespace
