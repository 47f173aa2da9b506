// Regression tests for faults that the fuzzer (fuzz/render_fuzzer.cpp) found, one group per
// fault, each the smallest sequence of calls that showed it.
#include "alloc_hook.h"
#include "gl_fixture.h"
#include "gl_state_check.h"
#include "image_producer.h"

#include <stdint.h>

#include <algorithm>
#include <functional>
#include <vector>

using glestest::capturedStderr;
using glestest::GLTest;

namespace {

// ---------------------------------------------------------------- images queued without a texture

// An image job that acquires no texture when it is posted (the image has no pixels yet, or no
// size, or is tiled with a tile of no size) is still queued, and its replay reads the image again.
// glesNeededInFlush used to answer 0 for such an image, so a host that followed the protocol
// disposed of it at once and the flush's replay read freed memory (heap-use-after-free under
// AddressSanitizer). Now the host is told that it is needed, schedules it, and the drain frees it
// at the end of the flush (after the replay, where there is one).
class ImageLifetime : public GLTest {
  protected:
    void TearDown() override {
        for (GLESImage *im : images_) glesDisposeImage(im);
        GLTest::TearDown();
    }
    GLESImage *image(int w, int h, bool withPixels) {
        std::vector<uint8_t> px(16 * 16 * 4, 0xFF);
        GLESImage *im = hostImageFromPixels(GL_RGBA, w > 0 ? w : 1, h > 0 ? h : 1,
                                            withPixels ? px.data() : nullptr, false, nullptr);
        im->width = w;  // as a producer may leave them
        im->height = h;
        images_.push_back(im);
        return im;
    }
    jlong h() { return gles::toHandle(surface); }
    void draw(GLESImage *im) {
        Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, h(), gles::toHandle(im), 10, 10,
                                                   0, 0, 16, 16);
    }
    void tile(GLESImage *im, jint tileWidth) {
        Java_java_awt_GLESRenderer_nativeTileRect(jni, nullptr, h(), gles::toHandle(im), 10, 10,
                                                  tileWidth, 16, 32, 32);
    }
    void flush() {
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h());
    }

    std::vector<GLESImage *> images_;
};

TEST_F(ImageLifetime, IsNeededInThisFlushAndFreedOnceAtItsEnd) {
    struct Case {
        const char *name;
        GLESImage *image;
        std::function<void(GLESImage *)> post;
    };
    GLESImage *never = image(16, 16, true);  // made, never posted
    // In every frame, not only the first: the list of such images is renewed at each flush.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const std::vector<Case> cases = {
            {"no pixels yet", image(16, 16, false), [&](GLESImage *im) { draw(im); }},
            {"no width", image(0, 16, true), [&](GLESImage *im) { draw(im); }},
            {"tile of no width", image(16, 16, true), [&](GLESImage *im) { tile(im, 0); }},
            {"tiled without pixels", image(16, 16, false), [&](GLESImage *im) { tile(im, 16); }},
        };
        capturedStderr([&] {
            for (const Case &c : cases) c.post(c.image);
        });
        EXPECT_EQ(surface->jobCount, static_cast<int32_t>(cases.size()));
        for (const Case &c : cases) {
            EXPECT_EQ(c.image->texture.slotIndex, 0) << c.name;  // no texture was acquired
            EXPECT_EQ(glesNeededInFlush(c.image), 1) << c.name;
        }
        EXPECT_EQ(glesNeededInFlush(never), 0);

        // The host gives them all up by the protocol; none is freed before the flush ends.
        allochook::resetCount();
        for (const Case &c : cases) {
            hostGiveUpImage(c.image);
            images_.erase(std::find(images_.begin(), images_.end(), c.image));
        }
        EXPECT_TRUE(allochook::freed().empty());
        capturedStderr([&] { flush(); });
        EXPECT_FALSE(jni.pending());
        EXPECT_EQ(GLESUtils_imagesScheduledForDeletion, nullptr);
        for (const Case &c : cases) {
            int frees = 0;
            for (void *p : allochook::freed()) frees += p == c.image;
            EXPECT_EQ(frees, 1) << c.name;
        }
        // A new frame: nothing of the last one is needed any more.
        EXPECT_EQ(glesNeededInFlush(never), 0);
    }
}

// More images posted without a texture in one frame than a whole queue (the screen's full queue
// and an off-screen target's): every image counts as needed until the next flush, which only
// defers disposals.
TEST_F(ImageLifetime, BeyondAWholeQueueEveryImageCountsAsNeededUntilTheFlush) {
    GLESImage *seed = image(16, 16, true);
    GLESSurfaceData *off = glestest::createOffScreenTarget(jni, surface, seed);
    ASSERT_NE(off, nullptr);
    std::vector<GLESImage *> many;
    for (int i = 0; i < GLES_MAX_JOBS; ++i) many.push_back(image(16, 16, false));
    GLESImage *onOff = image(16, 16, false), *never = image(16, 16, true);
    capturedStderr([&] {
        for (GLESImage *im : many) draw(im);  // the 1025th post would end the full queue first
        Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, gles::toHandle(off),
                                                   gles::toHandle(onOff), 0, 0, 0, 0, 16, 16);
    });
    EXPECT_EQ(surface->jobCount, GLES_MAX_JOBS);
    EXPECT_EQ(off->jobCount, 1);
    EXPECT_EQ(glesNeededInFlush(onOff), 1);
    EXPECT_EQ(glesNeededInFlush(never), 1);  // conservative
    capturedStderr([&] {
        Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(jni, nullptr,
                                                                        gles::toHandle(off));
        flush();
    });
    EXPECT_EQ(glesNeededInFlush(never), 0);
    EXPECT_EQ(glesNeededInFlush(onOff), 0);
    glesCheckContext(surface, jni);
    for (GLESImage *im : images_) glesDisposeImage(im);
    images_.clear();
    gles::destroyOffScreenTargetForTests(off);
}

// ---------------------------------------------------------------- off-screen flushes

// Two ways of flushing an off-screen target used to flush it like the screen: a post that found
// its queue full, and the on-screen class's flush native given its handle. Both replayed its jobs
// into the pbuffer's one buffer (drawing each twice) and drained the deferred-deletion list,
// freeing an image that a job in the screen's queue still drew, which the screen's flush then read
// (heap-use-after-free). Only the image natives and the off-screen class's flush did it the
// off-screen way; now every flush of an off-screen target does.
struct OffScreenFlush {
    const char *name;
    // Makes the off-screen target flush while the screen's queue holds the image.
    std::function<void(JNIEnv *, jlong, GLESImage *)> flush;
    size_t draws;  // glDrawArrays calls in that
};

class OffScreenFlushes : public ImageLifetime, public testing::WithParamInterface<OffScreenFlush> {};

TEST_P(OffScreenFlushes, NeitherReplaysNorDisposesOfTheScreensImages) {
    const OffScreenFlush &c = GetParam();
    // Counted one draw per job: nothing held across jobs.
    gles::setBatchingForTests(false);
    GLESImage *seed = image(16, 16, true);
    GLESImage *drawn = image(16, 16, true);
    GLESSurfaceData *off = glestest::createOffScreenTarget(jni, surface, seed);
    ASSERT_NE(off, nullptr);
    // The screen draws the image, the host gives it up: scheduled, since a queued job draws it.
    draw(drawn);
    ASSERT_EQ(glesNeededInFlush(drawn), 1);
    allochook::resetCount();
    hostGiveUpImage(drawn);
    images_.erase(images_.begin() + 1);

    const jlong o = gles::toHandle(off);
    gli::clear();
    c.flush(jni, o, seed);
    EXPECT_FALSE(jni.pending());
    EXPECT_EQ(gli::count("glDrawArrays"), c.draws);  // each job drawn once, none replayed
    EXPECT_EQ(GLESUtils_imagesScheduledForDeletion, drawn);
    for (void *p : allochook::freed()) EXPECT_NE(p, drawn);

    // The screen's flush (replaying the image where the buffer is not kept) then frees it, once.
    capturedStderr([&] { flush(); });
    EXPECT_FALSE(jni.pending());
    int frees = 0;
    for (void *p : allochook::freed()) frees += p == drawn;
    EXPECT_EQ(frees, 1);
    glesCheckContext(surface, jni);
    for (GLESImage *im : images_) glesDisposeImage(im);
    images_.clear();
    gles::destroyOffScreenTargetForTests(off);
}

INSTANTIATE_TEST_SUITE_P(
    FoundByTheFuzzer, OffScreenFlushes,
    testing::Values(
        // A long frame on the off-screen target: the 1025th post finds its queue full.
        OffScreenFlush{"fullQueue",
                       [](JNIEnv *env, jlong o, GLESImage *) {
                           for (int i = 0; i <= GLES_MAX_JOBS; ++i)
                               Java_java_awt_GLESRenderer_nativeFillRect(env, nullptr, o, i % 100,
                                                                         5, 4, 4);
                       },
                       1u * (GLES_MAX_JOBS + 1)},  // one quad per rectangle
        // A second off-screen target, made from the first one's handle instead of the screen's,
        // flushed: it used to take the first one, whose queue is empty, for the screen.
        OffScreenFlush{"madeFromAnOffScreenHandle",
                       [](JNIEnv *env, jlong o, GLESImage *seed) {
                           jlong second = 0;
                           capturedStderr([&] {
                               second = Java_java_awt_GLESOffScreenRenderTarget_nativeInitSurfaceData(
                                   env, nullptr, o, gles::toHandle(seed));
                           });
                           Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(env, nullptr,
                                                                                           second);
                           gles::destroyOffScreenTargetForTests(
                               gles::fromHandle<GLESSurfaceData>(second));
                       },
                       1u},
        // The on-screen class's flush given the off-screen handle, as the off-screen class's
        // own flush forwards it.
        OffScreenFlush{"onScreenNative",
                       [](JNIEnv *env, jlong o, GLESImage *) {
                           Java_java_awt_GLESRenderer_nativeFillRect(env, nullptr, o, 5, 5, 4, 4);
                           Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(env, nullptr, o);
                       },
                       1u}),
    [](const testing::TestParamInfo<OffScreenFlush> &info) { return info.param.name; });

// ---------------------------------------------------------------- extreme target sizes

// A read-back of a target whose record holds extreme sides (the on-screen target's creation
// stores the sizes it is given) multiplied them into the buffer's byte count in signed 64 bits:
// INT_MIN x INT_MIN x 4 and INT_MAX x INT_MAX x 4 overflow (undefined behaviour, reported by
// UBSan). Sides of 0 or less give an empty image (0 x 0, no pixels); INT_MAX, beyond GL's largest
// texture, is refused with IllegalArgumentException. Neither asks malloc or GL for anything.
class ExtremeSizes : public GLTest {
    bool createTargetInSetUp() const override { return false; }
};

TEST_F(ExtremeSizes, ReadBackOfATargetWithExtremeSidesAllocatesNothing) {
    for (int32_t side : {INT32_MIN, -1, 0, INT32_MAX}) {
        SCOPED_TRACE(side);
        GLESSurfaceData *screen = nullptr;
        capturedStderr([&] { screen = glestest::createTarget(jni, window, side, side); });
        ASSERT_NE(screen, nullptr);
        std::vector<uint8_t> px(16 * 16 * 4, 0x80);
        GLESImage *im = hostImageFromPixels(GL_RGBA, 16, 16, px.data(), false, nullptr);
        void *pixels = im->pixels;
        gli::clear();
        Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__JJ(
            jni, nullptr, gles::toHandle(screen), gles::toHandle(im));
        EXPECT_EQ(gli::count("glReadPixels"), 0u);
        if (side > 0) {
            ASSERT_TRUE(jni.pending());
            EXPECT_EQ(jni.pendingException().className, "java/lang/IllegalArgumentException");
            EXPECT_EQ(im->pixels, pixels);
            EXPECT_EQ(im->width, 16);
        } else {
            EXPECT_FALSE(jni.pending());
            EXPECT_EQ(im->pixels, nullptr);
            EXPECT_EQ(im->width, 0);
        }
        jni.clearPending();
        glesDisposeImage(im);
        glestest::destroyTarget(screen);
    }
}

// ---------------------------------------------------------------- posts from inside a job

// A canvas's run() is Java code and may draw through the toolkit: its post lands in the queue of
// the job that is being posted. When that post found the queue full, it flushed it: the flush
// emptied the queue and deleted the global references of its jobs, the running one's included,
// which then read its array through a deleted reference (a crash in the VM; the fake JNIEnv
// aborts). run() is called now before the job is queued and run: what run() posts is queued
// before it, and a queue that run() filled is ended once run() has returned, when nothing runs
// (flushed, as here where the buffer is not kept; retired where it is).
class PostFromRun : public GLTest {};

TEST_F(PostFromRun, FillingTheQueueFlushesItBeforeTheJobAndTheJobKeepsItsArray) {
    useReplayMode();
    const jlong h = gles::toHandle(surface);
    int runs = 0;
    jobject canvas = jni.object(true, [&](fakejni::Env &e) {
        ++runs;
        Java_java_awt_GLESRenderer_nativeFillRect(e, nullptr, h, 1, 1, 4, 4);
    });
    for (int i = 0; i < GLES_MAX_JOBS - 1; ++i)
        Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, 5, 5, 4, 4);
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(jni, nullptr, h, 0, 0, 1, 1,
                                                                   canvas);
    ASSERT_EQ(surface->jobCount, GLES_MAX_JOBS - 1);
    const uint32_t frames = flushCounter;
    // run(), called before the transform job is queued, posts the 1024th job.
    gli::clear();
    jfloatArray shift = jni.floatArray({1, 0, 0, 1, 0, 0});
    Java_com_kovel_GLESAffiner_nativeMultMatrix(jni, nullptr, h, shift);
    EXPECT_FALSE(jni.pending());
    EXPECT_EQ(flushCounter, frames + 1);  // the full queue, after run() returned
    ASSERT_EQ(surface->jobCount, 1);      // the transform job opens the next frame
    EXPECT_EQ(surface->jobs[0].function, gles::glesMultMatrixJob);
    EXPECT_EQ(gli::count("glMultMatrixf"), 3u);  // it read its array and applied it
    EXPECT_EQ(jni.liveGlobalRefs.size(), 2u);    // the canvas and the matrix
    // run() once at the post and once per replayed job; what it drew in the replay was not queued.
    EXPECT_EQ(runs, 1 + GLES_MAX_JOBS);

    // The next flush replays the queue and deletes the matrix's reference, once.
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni, nullptr, h);
    Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h);
    EXPECT_FALSE(jni.pending());
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
    EXPECT_EQ(surface->jobCount, 0);
}

// ---------------------------------------------------------------- the record of what GL holds

// Found by the check that GL holds what the library's record says. An off-screen target's flush
// while the screen's queue still holds jobs resets the stencil counter, but the record went on
// saying that the screen's stencil clip was in force, under a value the counter no longer named:
// the next job with the same clip relied on a region that the next stencil clip (from a cleared
// buffer, at value 1) would no longer tell apart. Now a reset forgets a stencil clip in force, and
// the next job writes its clip afresh.
class StencilReset : public GLTest {
  protected:
    bool createTargetInSetUp() const override { return false; }
};

TEST_F(StencilReset, ForgetsTheStencilClipInForce) {
    glesRequestClipWithStencil(1);
    surface = makeTarget();
    ASSERT_NE(surface, nullptr);
    const jlong h = gles::toHandle(surface);
    GLESImage *seed = glestest::solidImage(4, 4, glestest::kWhite);
    GLESSurfaceData *off = glestest::createOffScreenTarget(jni, surface, seed);
    ASSERT_NE(off, nullptr);
    Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, h, 10, 10, 100, 100);
    Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, 0, 0, 50, 50);
    Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, 0, 1, 0, 1);
    Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(jni, nullptr,
                                                                    gles::toHandle(off));
    EXPECT_EQ(surface->jobCount, 1);  // the screen's frame goes on
    EXPECT_EQ(gles::stencilBoundary, 0xFFFFFFFFu);
    EXPECT_EQ(glstate::mismatches(), "");

    gli::clear();
    Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, 0, 0, 50, 50);
    // The same clip is written again, into a cleared buffer, under the first value.
    EXPECT_EQ(gli::trace({"glClear", "glStencilFunc"}),
              "glClear(0x0400)\nglStencilFunc(0x0200, 1, 0x0001)\nglStencilFunc(0x0202, 1, 0x00FF)\n");
    EXPECT_EQ(glstate::mismatches(), "");
    EXPECT_EQ(glestest::pixelAt(20, kHeight - 1 - 20), (glestest::Rgba{0, 255, 0, 255}));
    EXPECT_EQ(glestest::pixelAt(5, kHeight - 1 - 5), (glestest::Rgba{0, 0, 0, 255}));
    glesDisposeImage(seed);
    gles::destroyOffScreenTargetForTests(off);
    glesCheckContext(surface, jni);
}

}  // namespace
