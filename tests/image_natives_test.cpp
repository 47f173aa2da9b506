// The renderer's two image natives: their checks in order, what they post, what nativeDrawImage
// returns, and images whose pixels are not there yet.
#include "gl_fixture.h"
#include "image_producer.h"

#include <string.h>

#include <vector>

using glestest::capturedStderr;
using glestest::GLTest;
using glestest::Rgba;

namespace {

class ImageNatives : public GLTest {
  protected:
    void TearDown() override {
        for (GLESImage *im : images_) glesDisposeImage(im);
        GLTest::TearDown();
    }
    GLESImage *image(int w, int h, bool withPixels = true) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0xFF);
        GLESImage *im =
            hostImageFromPixels(GL_RGBA, w, h, withPixels ? px.data() : nullptr, false, nullptr);
        images_.push_back(im);
        return im;
    }
    jint drawImage(jlong target, jlong im, jint x, jint y, jint c1, jint c2, jint w, jint h) {
        return Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, target, im, x, y, c1, c2,
                                                          w, h);
    }
    void tileRect(jlong target, jlong im, jint x, jint y, jint tw, jint th, jint w, jint h) {
        Java_java_awt_GLESRenderer_nativeTileRect(jni, nullptr, target, im, x, y, tw, th, w, h);
    }
    jlong h() { return gles::toHandle(surface); }
    Rgba at(int x, int y) { return glestest::pixelAt(x, kHeight - 1 - y); }

    std::vector<GLESImage *> images_;
};

TEST_F(ImageNatives, TargetHandleZeroRaisesBeforeTheImageIsLookedAt) {
    std::string err = capturedStderr([&] {
        EXPECT_EQ(drawImage(0, 0, 0, 0, 0, 0, 4, 4), 0);
        ASSERT_TRUE(jni.pending());
        EXPECT_EQ(jni.pendingException().className, "java/lang/InternalError");
        EXPECT_EQ(jni.pendingException().message, "directRenderTarget has not been initialised");
        jni.clearPending();
        tileRect(0, 0, 0, 0, 4, 4, 4, 4);
        ASSERT_TRUE(jni.pending());
        EXPECT_EQ(jni.pendingException().message, "directRenderTarget has not been initialised");
    });
    EXPECT_EQ(err, "");  // no "not ready" line: the image was never looked at
    EXPECT_EQ(surface->jobCount, 0);
    EXPECT_EQ(gli::count("eglMakeCurrent"), 0u);
}

TEST_F(ImageNatives, TargetThatCannotBeMadeCurrentPostsNothing) {
    GLESImage *im = image(4, 4);
    for (bool asTile : {false, true}) {
        jni.clearPending();
        gli::failEgl("eglMakeCurrent", 1, EGL_BAD_ACCESS);
        std::string err = capturedStderr([&] {
            if (asTile)
                tileRect(h(), gles::toHandle(im), 0, 0, 4, 4, 4, 4);
            else
                EXPECT_EQ(drawImage(h(), gles::toHandle(im), 0, 0, 0, 0, 4, 4), 0);
        });
        EXPECT_EQ(err, "EGL_BAD_ACCESS\n");
        ASSERT_TRUE(jni.pending());
        EXPECT_EQ(jni.pendingException().message, "eglMakeCurrent failed");
        EXPECT_EQ(surface->jobCount, 0);
    }
}

TEST_F(ImageNatives, ImageHandleZeroIsReportedNotRaised) {
    std::string err = capturedStderr([&] {
        EXPECT_EQ(drawImage(h(), 0, 0, 0, 0, 0, 4, 4), 0);
        tileRect(h(), 0, 0, 0, 4, 4, 4, 4);
    });
    char want[256];
    snprintf(want, sizeof want,
             "%s: native image data is not ready yet for image %p ...\n"
             "%s: native image data is not ready yet for image %p ...\n",
             "Java_java_awt_GLESRenderer_nativeDrawImage", static_cast<void *>(nullptr),
             "Java_java_awt_GLESRenderer_nativeTileRect", static_cast<void *>(nullptr));
    EXPECT_EQ(err, want);
    EXPECT_FALSE(jni.pending());
    EXPECT_EQ(surface->jobCount, 0);
}

// Each native posts one job with the image and its six ints in their Java order; the third and
// fourth of nativeDrawImage travel along and change nothing.
TEST_F(ImageNatives, PostTheirJobWithTheArgumentsInJavaOrder) {
    GLESImage *im = image(4, 4);
    EXPECT_EQ(drawImage(h(), gles::toHandle(im), 10, 20, -7, 123456, 30, 40), 0);
    tileRect(h(), gles::toHandle(im), 50, 60, 4, 8, 70, 80);
    ASSERT_EQ(surface->jobCount, 2);
    const GLESJob &d = surface->jobs[0], &t = surface->jobs[1];
    EXPECT_EQ(d.function, gles::glesDrawImageJob);
    EXPECT_EQ(t.function, gles::glesTileRectJob);
    EXPECT_EQ(d.object, im);
    EXPECT_EQ(t.object, im);
    const jint dArgs[6] = {10, 20, -7, 123456, 30, 40}, tArgs[6] = {50, 60, 4, 8, 70, 80};
    EXPECT_EQ(memcmp(d.args, dArgs, sizeof dArgs), 0);
    EXPECT_EQ(memcmp(t.args, tArgs, sizeof tArgs), 0);
    auto first = gli::callsNamed("glDrawArrays")[0];

    // The same image with other carried values draws the same quad.
    gli::clear();
    drawImage(h(), gles::toHandle(im), 10, 20, 0, 0, 30, 40);
    auto second = gli::callsNamed("glDrawArrays")[0];
    EXPECT_EQ(first.vertices, second.vertices);
    EXPECT_EQ(first.texCoords, second.texCoords);
}

// An image that is not decoded yet is posted all the same and reported at each run, the replay
// included; once it has pixels, the replay draws it.
TEST_F(ImageNatives, ImageWithoutPixelsIsPostedAndReportedAtEachRun) {
    useReplayMode();
    GLESImage *im = image(4, 4, false);
    char line[160];
    snprintf(line, sizeof line, "glesDrawImage: native image data is not ready yet for image %p ...\n",
             static_cast<void *>(im));
    std::string err = capturedStderr([&] {
        EXPECT_EQ(drawImage(h(), gles::toHandle(im), 100, 100, 0, 0, 4, 4), 0);
    });
    EXPECT_EQ(err, line);
    EXPECT_EQ(surface->jobCount, 1);
    err = capturedStderr([&] {
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h());
    });
    EXPECT_EQ(err, line);

    const std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
    capturedStderr([&] { drawImage(h(), gles::toHandle(im), 100, 100, 0, 0, 4, 4); });
    ASSERT_TRUE(hostUpdateImagePixels(im, white.data()));
    err = capturedStderr([&] {
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h());
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(at(101, 101), (Rgba{255, 255, 255, 255}));
}

// A post into a full queue flushes it first: one swap, the old jobs replayed, the new job first
// of the new queue.
TEST_F(ImageNatives, FullQueueIsFlushedBeforeThePost) {
    useReplayMode();
    GLESImage *im = image(4, 4);
    for (int i = 0; i < GLES_MAX_JOBS; ++i) tileRect(h(), gles::toHandle(im), i % 100, 0, 4, 4, 4, 4);
    EXPECT_EQ(surface->jobCount, GLES_MAX_JOBS);
    gli::clear();
    drawImage(h(), gles::toHandle(im), 300, 300, 0, 0, 4, 4);
    EXPECT_EQ(gli::count("eglSwapBuffers"), 1u);
    EXPECT_EQ(gli::count("glDrawArrays"), static_cast<size_t>(GLES_MAX_JOBS) + 1);
    EXPECT_EQ(surface->jobCount, 1);
    EXPECT_EQ(surface->jobs[0].function, gles::glesDrawImageJob);
}

}  // namespace
