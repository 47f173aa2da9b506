// The job queue: posting, the colour and clip filters, the flush (swap, stencil reset, replay,
// deferred disposal, flushCounter), the canvas callback, and the global references of the Java
// arrays that queued jobs read.
#include "alloc_hook.h"
#include "draw_calls.h"
#include "gl_fixture.h"
#include "gl_state_check.h"

#include <stdlib.h>

#include <cmath>
#include <functional>

using drawcalls::draws;
using glestest::GLTest;

namespace {

// A job of our own, posted through the exported GLES_postJob as outside native code would: it
// notes what it saw each time it runs and returns its first argument.
struct Probe {
    int runs = 0;
    std::vector<int> flushingSeen;
    std::vector<uint32_t> counterSeen;
    std::vector<size_t> freedSeen;  // blocks freed so far (alloc hook) when it ran
    std::function<void(JNIEnv *)> during;  // what the job does besides, if anything
};

jint probeJob(JNIEnv *env, GLESSurfaceData *, void *object, jint a0, jint, jint, jint, jint, jint) {
    auto *p = static_cast<Probe *>(object);
    p->runs++;
    p->flushingSeen.push_back(gles::flushing);
    p->counterSeen.push_back(flushCounter);
    p->freedSeen.push_back(allochook::freed().size());
    if (p->during) p->during(env);
    return a0;
}

class Queue : public GLTest {
  public:
    GLESSurfaceData *target() const { return surface; }
    // A job of outside code, which runs with the job's colour as GL's current colour.
    void postOwnJob() { GLES_postJob(jni, probeJob, surface, &probe_, 0, 0, 0, 0, 0, 0); }
    // A job of the library's that draws with GL's current colour: a 4 x 4 image tinted by it.
    void drawTinted() {
        if (tinted_ == nullptr) {
            tinted_ = static_cast<GLESImage *>(calloc(1, sizeof(GLESImage)));
            tinted_->pixels = calloc(4 * 4, 4);
            tinted_->width = tinted_->height = 4;
            tinted_->bytesPerRow = 16;
            tinted_->pixelFormat = GL_RGBA;
            tinted_->pixelType = GL_UNSIGNED_BYTE;
            tinted_->modulateWithColor = 1;
        }
        Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, h(), gles::toHandle(tinted_),
                                                   10, 10, 0, 0, 4, 4);
    }
    void TearDown() override {
        if (tinted_ != nullptr) glesDisposeImage(tinted_);
        GLTest::TearDown();
    }

  private:
    Probe probe_;
    GLESImage *tinted_ = nullptr;
};

// ---------------------------------------------------------------- posting

TEST_F(Queue, The1025thPostFlushesTheFullQueueFirst) {
    gles::setBatchingForTests(false);  // one draw per job, in order
    useReplayMode();
    for (jint i = 0; i < GLES_MAX_JOBS; ++i) fillRect(i, 0, 1, 1);
    EXPECT_EQ(surface->jobCount, GLES_MAX_JOBS);
    gli::clear();
    const uint32_t before = flushCounter;
    fillRect(5000, 7, 1, 1);

    // After the native's eglMakeCurrent, the frame so far is presented first.
    const std::vector<gli::Call> &calls = gli::calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "eglMakeCurrent");
    EXPECT_EQ(calls[1].name, "eglSwapBuffers");
    EXPECT_EQ(gli::count("eglSwapBuffers"), 1u);
    // Then the 1024 jobs in order, and the new job last.
    std::vector<gli::Call> fans;
    for (const gli::Call &c : gli::callsNamed("glDrawArrays"))
        if (c.args[0] == GL_TRIANGLE_FAN) fans.push_back(c);
    ASSERT_EQ(fans.size(), static_cast<size_t>(GLES_MAX_JOBS) + 1);
    // (x, drawn one unit right.)
    for (int i = 0; i < GLES_MAX_JOBS; ++i) ASSERT_EQ(fans[i].vertices[0], i + 1) << i;
    EXPECT_EQ(fans.back().vertices[0], 5001);
    EXPECT_EQ(surface->jobCount, 1);
    EXPECT_EQ(surface->jobs[0].args[0], 5000);
    EXPECT_EQ(surface->jobs[0].args[1], 7);
    EXPECT_EQ(flushCounter, before + 1);
}

TEST_F(Queue, PostStoresTheJobWithTheCurrentColourAndClipAndReturnsItsResult) {
    colour(0.25f, 0.5f, 0.75f, 1);
    clip(10, 20, 100, 50);
    Probe probe;
    EXPECT_EQ(GLES_postJob(jni, probeJob, surface, &probe, 7, 1, 2, 3, 4, 5), 7);
    EXPECT_EQ(probe.runs, 1);
    ASSERT_EQ(surface->jobCount, 1);
    const GLESJob &job = surface->jobs[0];
    EXPECT_EQ(job.function, &probeJob);
    EXPECT_EQ(job.object, &probe);
    const jint args[6] = {7, 1, 2, 3, 4, 5};
    const GLfloat color[4] = {0.25f, 0.5f, 0.75f, 1}, clip[4] = {11, 410, 100, 50};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(job.args[i], args[i]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(job.color[i], color[i]);
        EXPECT_EQ(job.clip[i], clip[i]);
    }
    // Later changes do not reach a queued job.
    colour(1, 0, 0, 1);
    EXPECT_EQ(surface->jobs[0].color[0], 0.25f);
}

// ---------------------------------------------------------------- colour and clip filters

TEST_F(Queue, TheFirstJobAppliesColourAndClip) {
    postOwnJob();
    // After the host's job the scissor box is issued again: it may have changed it.
    EXPECT_EQ(gli::trace({"glColor4f", "glScissor"}),
              "glScissor(0, 0, 800, 480)\nglColor4f(0, 0, 0, 1)\nglScissor(0, 0, 800, 480)\n");
    EXPECT_EQ(surface->clipDirty, 0);
}

// The untextured jobs draw their colour from the colour array, which stays enabled from one such
// job to the next; a job that draws with GL's current colour finds the array disabled and its
// colour set, even the colour of the job before: drawing from the array leaves it undefined.
TEST_F(Queue, UntexturedJobsTakeTheirColourFromTheColourArray) {
    gles::setBatchingForTests(false);  // each job's own draw and colours
    colour(1, 0, 0, 0.5f);
    fillRect(1, 1, 4, 4);
    colour(0, 0, 1, 1);
    fillRect(2, 2, 4, 4);
    Java_java_awt_GLESRenderer_nativeDrawLine(jni, nullptr, h(), 0, 0, 30, 20);
    postOwnJob();
    fillRect(3, 3, 4, 4);
    EXPECT_EQ(gli::trace({"glColor4f", "glEnableClientState", "glDisableClientState", "glDrawArrays"}),
              "glEnableClientState(0x8074)\nglEnableClientState(0x8076)\n"
              "glDrawArrays(6, 0, 4)\nglDrawArrays(6, 0, 4)\nglDrawArrays(5, 0, 8)\n"
              "glDisableClientState(0x8076)\nglColor4f(0, 0, 1, 1)\n"
              // After the host's job every client array is put back disabled.
              "glDisableClientState(0x8078)\nglDisableClientState(0x8075)\n"
              "glDisableClientState(0x8076)\n"
              "glEnableClientState(0x8074)\nglEnableClientState(0x8076)\nglDrawArrays(6, 0, 4)\n");
    const float colours[4][4] = {{1, 0, 0, 0.5f}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
    const std::vector<gli::Call> drawn = gli::callsNamed("glDrawArrays");
    ASSERT_EQ(drawn.size(), 4u);
    for (size_t d = 0; d < drawn.size(); ++d) {
        const size_t vertices = static_cast<size_t>(drawn[d].args[2]);
        ASSERT_EQ(drawn[d].colors.size(), 4 * vertices) << d;
        for (size_t v = 0; v < 4 * vertices; ++v) EXPECT_EQ(drawn[d].colors[v], colours[d][v % 4]) << d;
    }
    EXPECT_EQ(glstate::mismatches(), "");
}

// A draw of more vertices than the colour array holds draws in GL's current colour instead, set
// for it: a run of 3,000 points (50 distinct pixels) in blue after a red rectangle.
TEST_F(Queue, ADrawLargerThanTheColourArrayTakesTheCurrentColour) {
    colour(1, 0, 0, 1);
    fillRect(0, 0, 4, 4);
    std::vector<float> points;
    for (int i = 0; i < 3000; ++i) {
        points.push_back(static_cast<float>(100 + i % 50));
        points.push_back(200);
    }
    colour(0, 0, 1, 1);
    Java_java_awt_GLESRenderer_nativeDrawArray(jni, nullptr, h(), jni.floatArray(points),
                                               static_cast<jint>(points.size()), GL_POINTS);
    size_t red = 0, blue = 0;
    for (const glestest::Rgba &p : glestest::readPixels(0, 0, 800, 480)) {
        red += p == glestest::Rgba{255, 0, 0, 255};
        blue += p == glestest::Rgba{0, 0, 255, 255};
    }
    EXPECT_EQ(red, 16u);
    EXPECT_EQ(blue, 50u);
    EXPECT_EQ(glstate::mismatches(), "");
}

struct FilterCase {
    const char *name;
    std::function<void(Queue &)> between;  // what happens between two posts
    size_t colorCalls, clipCalls;          // issued by the second post
};
void PrintTo(const FilterCase &c, std::ostream *os) { *os << c.name; }

class Filters : public Queue, public testing::WithParamInterface<FilterCase> {};

TEST_P(Filters, SecondPostIssuesOnlyWhatChanged) {
    colour(1, 0, 0, 1);
    clip(1, 2, 3, 4);
    drawTinted();
    GetParam().between(*this);
    gli::clear();
    drawTinted();
    EXPECT_EQ(gli::count("glColor4f"), GetParam().colorCalls);
    EXPECT_EQ(gli::count("glScissor"), GetParam().clipCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Filters,
    testing::Values(
        FilterCase{"nothing", [](Queue &) {}, 0, 0},
        FilterCase{"sameValuesAgain",
                   [](Queue &q) {
                       q.colour(1, 0, 0, 1);
                       q.clip(1, 2, 3, 4);
                   },
                   0, 0},
        FilterCase{"alpha", [](Queue &q) { q.colour(1, 0, 0, 0.5f); }, 1, 0},
        // Each side of the clip on its own: widgets in a row share y and height, in a column x
        // and width.
        FilterCase{"clipX", [](Queue &q) { q.clip(2, 2, 3, 4); }, 0, 1},
        FilterCase{"clipY", [](Queue &q) { q.clip(1, 3, 3, 4); }, 0, 1},
        FilterCase{"clipWidth", [](Queue &q) { q.clip(1, 2, 4, 4); }, 0, 1},
        FilterCase{"clipHeight", [](Queue &q) { q.clip(1, 2, 3, 5); }, 0, 1},
        FilterCase{"both",
                   [](Queue &q) {
                       q.colour(0, 0, 1, 1);
                       q.clip(0, 0, 9, 9);
                   },
                   1, 1},
        // A NaN differs from itself: such a colour is applied every time.
        FilterCase{"nanColour",
                   [](Queue &q) {
                       q.colour(std::nanf(""), 0, 0, 1);
                       q.drawTinted();
                   },
                   1, 0},
        // clipDirty forces the clip even when it is equal.
        FilterCase{"clipDirty", [](Queue &q) { q.target()->clipDirty = 1; }, 0, 1}),
    [](const testing::TestParamInfo<FilterCase> &info) { return info.param.name; });

// After the swap the clip is applied again; the colour is GL state and survives.
TEST_F(Queue, TheRecordedColourSurvivesAFlushAndTheClipIsAppliedAgain) {
    useReplayMode();
    colour(0, 1, 0, 1);
    clip(10, 20, 30, 40);
    fillRect(1, 2, 3, 4);
    gli::clear();
    flush();
    EXPECT_EQ(gli::trace({"eglSwapBuffers", "glScissor", "glColor4f"}),
              "eglSwapBuffers(ptr)\nglScissor(11, 420, 30, 40)\n");
    EXPECT_EQ(surface->appliedClip[2], 30.0f);

    // Two colours: the replay starts from the colour applied last, so both are issued again.
    colour(1, 0, 0, 1);
    postOwnJob();
    colour(0, 0, 1, 1);
    postOwnJob();
    gli::clear();
    flush();
    EXPECT_EQ(gli::trace({"glColor4f"}), "glColor4f(1, 0, 0, 1)\nglColor4f(0, 0, 1, 1)\n");
}

// ---------------------------------------------------------------- the flush

TEST_F(Queue, FlushSwapsResetsTheStencilReplaysDisposesAndCountsInThisOrder) {
    useReplayMode();
    glesRequestClipWithStencil(1);  // so that the replay's clip shows the stencil reset
    GLESImage *images[3];
    void *pixels[3];
    for (int i = 0; i < 3; ++i) {
        images[i] = static_cast<GLESImage *>(calloc(1, sizeof(GLESImage)));
        images[i]->pixels = pixels[i] = malloc(16);
    }
    Probe probe;
    GLES_postJob(jni, probeJob, surface, &probe, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(gles::stencilBoundary, 1u);
    for (GLESImage *image : images) glesScheduleForDeletion(image);  // X, Y, Z
    allochook::resetCount();
    gli::clear();
    const uint32_t before = flushCounter;
    flush();

    // Swap, then the stencil clears and counts from 1 again (the replayed host's job is
    // followed by its stencil function issued again).
    EXPECT_EQ(gli::trace({"eglSwapBuffers", "glClear", "glStencilFunc"}),
              "eglSwapBuffers(ptr)\nglClear(0x0400)\nglStencilFunc(0x0200, 1, 0x0001)\n"
              "glStencilFunc(0x0202, 1, 0x00FF)\nglStencilFunc(0x0202, 1, 0x00FF)\n");
    // The replay ran with flushing set, before any disposal and before the count moved.
    EXPECT_EQ(probe.flushingSeen, (std::vector<int>{0, 1}));
    EXPECT_EQ(probe.freedSeen.back(), 0u);
    EXPECT_EQ(probe.counterSeen.back(), before);
    // Newest first: Z, Y, X, each pixels then record.
    const std::vector<void *> want = {pixels[2], images[2], pixels[1], images[1], pixels[0],
                                      images[0]};
    EXPECT_EQ(allochook::freed(), want);
    EXPECT_EQ(GLESUtils_imagesScheduledForDeletion, nullptr);
    EXPECT_EQ(gles::flushing, 0);
    EXPECT_EQ(flushCounter, before + 1);
    EXPECT_EQ(surface->jobCount, 0);
}

// A host's job that asks for the flush (a toolkit's paint run from it, say) gets it once the job
// has ended, not under the job, whose queue it would empty, and not never.
TEST_F(Queue, AFlushAskedForByAHostJobIsDoneWhenTheJobEnds) {
    useReplayMode();
    fillRect(0, 0, 1, 1);
    const uint32_t before = flushCounter;
    Probe probe;
    uint32_t framesWhenAsked = 0;
    probe.during = [&](JNIEnv *env) {
        if (probe.runs > 1) return;  // at posting only; its replay asks for nothing
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(env, nullptr, h());
        framesWhenAsked = flushCounter;
    };
    GLES_postJob(jni, probeJob, surface, &probe, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(framesWhenAsked, before);
    EXPECT_EQ(flushCounter, before + 1);
    // Run at its post, then by the flush's replay with the rest of its frame.
    EXPECT_EQ(probe.flushingSeen, (std::vector<int>{0, 1}));
    EXPECT_EQ(surface->jobCount, 0);
    EXPECT_FALSE(jni.pending());
}

TEST_F(Queue, AnEmptyFlushStillSwapsResetsDisposesAndCounts) {
    gles::stencilBoundary = 7;
    auto *image = static_cast<GLESImage *>(calloc(1, sizeof(GLESImage)));
    glesScheduleForDeletion(image);
    allochook::resetCount();
    flush();
    EXPECT_EQ(gli::count("eglSwapBuffers"), 1u);
    EXPECT_EQ(gles::stencilBoundary, 0xFFFFFFFFu);
    EXPECT_EQ(allochook::freed(), std::vector<void *>{image});
    EXPECT_EQ(flushCounter, 1u);
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
}

TEST_F(Queue, FlushWithHandleZeroRaisesAndTouchesNothing) {
    fillRect(0, 0, 1, 1);
    gli::clear();
    Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, 0);
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/InternalError");
    EXPECT_EQ(jni.pendingException().message, "directRenderTarget has not been initialised");
    EXPECT_TRUE(gli::calls().empty());
    EXPECT_EQ(flushCounter, 0u);
    EXPECT_EQ(surface->jobCount, 1);
}

TEST_F(Queue, FlushOfATargetThatCannotBeMadeCurrentChangesNothing) {
    fillRect(0, 0, 1, 1);
    gli::clear();
    gli::failEgl("eglMakeCurrent", 1, EGL_BAD_SURFACE);
    std::string err = glestest::capturedStderr([&] { flush(); });
    EXPECT_EQ(err, "EGL_BAD_SURFACE\n");
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().message, "eglMakeCurrent failed");
    EXPECT_EQ(gli::count("eglSwapBuffers"), 0u);
    EXPECT_EQ(surface->jobCount, 1);
    EXPECT_EQ(flushCounter, 0u);
}

// ---------------------------------------------------------------- the canvas callback

class WithCanvas : public Queue {
  protected:
    void SetUp() override {
        Queue::SetUp();
        jobject object = jni.object(true, [this](fakejni::Env &e) {
            drawsAtRun.push_back(gli::count("glDrawArrays"));
            if (throwAtRun == static_cast<int>(drawsAtRun.size()))
                e.raise("java/lang/RuntimeException", "from run()");
        });
        JNIEnv *env = jni;
        jclass cls = env->GetObjectClass(object);
        canvas.runMethod = env->GetMethodID(cls, "run", "()V");
        env->DeleteLocalRef(cls);
        canvas.canvasRef = env->NewGlobalRef(object);
        canvas.x = 700;
        canvas.y = 0;
        canvas.width = 10;
        canvas.height = 10;
        surface->canvas = &canvas;
    }
    void TearDown() override {
        surface->canvas = nullptr;
        static_cast<JNIEnv *>(jni)->DeleteGlobalRef(canvas.canvasRef);
        Queue::TearDown();
    }
    GLESCanvas canvas{};
    std::vector<size_t> drawsAtRun;
    int throwAtRun = 0;  // the n-th call of run() raises
};

TEST_F(WithCanvas, RunIsCalledBeforeEveryJobAtPostingAndAtReplay) {
    useReplayMode();
    for (int i = 0; i < 3; ++i) fillRect(i, 0, 1, 1);
    // Before each job's clip and drawing: the first job's clip (clip and canvas quads, one draw
    // each) and its one quad came after the first call; run() leaves the stencil buffer's
    // contents alone, so the clip is not written again.
    EXPECT_EQ(drawsAtRun, (std::vector<size_t>{0, 3, 4}));
    flush();
    EXPECT_EQ(drawsAtRun.size(), 6u);
    EXPECT_EQ(jni.callVoidMethodCalls, 6);
    // With a canvas, every clip takes the stencil path, even with the switch off.
    EXPECT_GT(gli::count("glStencilFunc"), 0u);
    EXPECT_EQ(gli::count("glScissor"), 0u);
}

// Java sees run()'s exception when the native returns; until then the queue calls no JNI function
// but goes on drawing.
TEST_F(WithCanvas, AnExceptionFromRunStopsTheCallbacksButNotTheDrawing) {
    useReplayMode();
    throwAtRun = 1;
    fillRect(0, 0, 1, 1);
    fillRect(1, 0, 1, 1);
    ASSERT_TRUE(jni.pending());
    flush();  // as if Java had not returned yet: still pending
    EXPECT_EQ(jni.callVoidMethodCalls, 1);
    EXPECT_TRUE(jni.callsWhilePending.empty());
    // Posted and replayed: the stencil clip (two quads, one draw each) and two rectangles.
    EXPECT_EQ(gli::count("glDrawArrays"), 2u * (2u + 1u + 1u));
    jni.clearPending();
    fillRect(2, 0, 1, 1);
    EXPECT_EQ(jni.callVoidMethodCalls, 2);
}

TEST_F(WithCanvas, AnIncompleteCanvasIsNotCalled) {
    jmethodID method = canvas.runMethod;
    canvas.runMethod = nullptr;
    fillRect(0, 0, 1, 1);
    canvas.runMethod = method;
    jobject ref = canvas.canvasRef;
    canvas.canvasRef = nullptr;
    fillRect(0, 0, 1, 1);
    canvas.canvasRef = ref;
    EXPECT_EQ(jni.callVoidMethodCalls, 0);
}

// ---------------------------------------------------------------- Java arrays held by jobs

class Arrays : public Queue {
  protected:
    void drawArray(jfloatArray a, jint count, jint mode) {
        Java_java_awt_GLESRenderer_nativeDrawArray(jni, nullptr, h(), a, count, mode);
    }
    void fillArc(jfloatArray a, jint count) {
        Java_java_awt_GLESRenderer_nativeFillArc(jni, nullptr, h(), a, count);
    }
    void fillRoundRect(jfloatArray a, jint count) {
        Java_java_awt_GLESRenderer_nativeFillRoundRect(jni, nullptr, h(), a, count);
    }
    void postFrame() {
        drawArray(strip, 6, GL_LINE_STRIP);
        drawArray(polygon, 8, GL_TRIANGLE_FAN);  // the same buffer as the strip's
        fillArc(arc, 8);
        fillRoundRect(roundRect, 8);
        fillRect(1, 1, 5, 5);
    }
    jfloatArray strip = jni.floatArray({10, 10, 50, 12, 30, 70});
    jfloatArray polygon = jni.floatArray({100, 100, 150, 100, 150, 140, 100, 140});
    jfloatArray arc = jni.floatArray({200, 200, 230, 200, 228, 210, 220, 225});
    jfloatArray roundRect = jni.floatArray({300, 300, 340, 300, 302, 301, 338, 301});
};

TEST_F(Arrays, EveryReferenceIsDeletedWhenTheQueueIsEmptied) {
    postFrame();
    EXPECT_EQ(jni.liveGlobalRefs.size(), 4u);
    EXPECT_EQ(jni.newGlobalRefCalls, 4);
    // The jobs hold the global references, not the arrays' local ones.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(jni.liveGlobalRefs.count(static_cast<jobject>(surface->jobs[i].object)), 1u);
    flush();
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
    EXPECT_EQ(jni.deleteGlobalRefCalls, 4);
    EXPECT_TRUE(jni.callsWhilePending.empty());
}

// A full queue ends in the middle of a frame (retired where the buffer is kept, flushed where it
// is not): the references of the jobs it empties go with it.
TEST_F(Arrays, AFullQueueReleasesItsReferencesWhenItEndsMidFrame) {
    for (int i = 0; i < GLES_MAX_JOBS - 1; ++i) fillRect(i, 0, 1, 1);
    drawArray(strip, 6, GL_LINE_STRIP);  // the last of the full queue
    EXPECT_EQ(jni.liveGlobalRefs.size(), 1u);
    drawArray(polygon, 8, GL_TRIANGLE_FAN);  // ends the full queue first
    EXPECT_EQ(surface->jobCount, 1);
    ASSERT_EQ(jni.liveGlobalRefs.size(), 1u);
    EXPECT_EQ(jni.deref(*jni.liveGlobalRefs.begin()), jni.deref(polygon));
    flush();
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
}

// DeleteGlobalRef is one of the calls JNI allows with an exception pending.
TEST_F(Arrays, ReferencesAreDeletedEvenWithAnExceptionPending) {
    postFrame();
    jni.raise("java/lang/RuntimeException", "pending");
    gles::flushJobs(jni, surface);
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
    EXPECT_TRUE(jni.callsWhilePending.empty());
}

// The replay reads each job's own array again: two shapes that share one buffer come out as
// they went in.
TEST_F(Arrays, TheReplayReadsTheSameFloats) {
    gles::setBatchingForTests(false);  // each job's own vertices
    useReplayMode();
    postFrame();
    const std::string atPosting = draws();
    // The strip's two lines (8 vertices each, 2 joining them) and the polygon's fan at the floats
    // given, with their shifts (1 in x for lines, 1 + 1/256 and 3/256 for fills) in the vertices.
    EXPECT_NE(atPosting.find("5 18 : 11,469.004"), std::string::npos) << atPosting;
    EXPECT_NE(atPosting.find("6 4 : 101.004,379.012 151.004,379.012 151.004,339.012 101.004,339.012"),
              std::string::npos)
        << atPosting;
    gli::clear();
    flush();
    EXPECT_EQ(draws(), atPosting);
}

// When the read raises, that job draws nothing, and no JNI call is made while the exception is
// pending: the later array jobs read theirs with it set aside, so the rest of the queue draws as
// it did when posted, and Java sees the exception when the native returns.
TEST_F(Arrays, AReplayAfterAFailedReadDrawsTheRestWithTheExceptionSetAside) {
    useReplayMode();
    jfloatArray shortArray = jni.floatArray({1, 2});
    // Posted as native code could; the natives refuse a count beyond the array.
    GLES_postJob(jni, gles::glesDrawShapeJob, surface,
                 static_cast<JNIEnv *>(jni)->NewGlobalRef(shortArray), 8, GL_LINES, 0, 0, 0, 0);
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
    jni.clearPending();
    gli::clear();
    postFrame();
    const std::string atPosting = draws();
    gli::clear();
    const int reads = jni.getFloatArrayRegionCalls;
    flush();
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/ArrayIndexOutOfBoundsException");
    EXPECT_EQ(jni.thrown.size(), 2u);  // at posting and at the replay, nothing else
    EXPECT_GT(jni.getFloatArrayRegionCalls, reads + 1);
    EXPECT_TRUE(jni.callsWhilePending.empty());
    EXPECT_EQ(draws(), atPosting);
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
}

// Once the first frame has sized the buffers, a frame of every kind of job allocates nothing,
// neither when posted nor when flushed.
TEST_F(Arrays, PostingAllocatesNothingOnceTheBuffersAreSized) {
    postFrame();
    flush();
    allochook::resetCount();
    postFrame();
    drawArray(polygon, 8, GL_POINTS);
    Java_java_awt_GLESRenderer_nativeDrawRect(jni, nullptr, h(), 1, 2, 3, 4);
    Java_java_awt_GLESRenderer_nativeDrawLine(jni, nullptr, h(), 1, 2, 3, 4);
    clip(5, 5, 100, 100);
    colour(1, 1, 0, 1);
    fillRect(9, 9, 9, 9);
    flush();
    EXPECT_EQ(allochook::calls(), 0);
}

}  // namespace
