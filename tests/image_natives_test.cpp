// The renderer's two image natives: their checks in order, what they post, what nativeDrawImage
// returns, and images whose pixels are not there yet.
#include "gl_fixture.h"
#include "image_producer.h"

#include <stdlib.h>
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

// ---------------------------------------------------------------- images too large for a texture

// A record of any size with a one-byte buffer, or none: nothing may read its pixels.
GLESImage *sizedRecord(int w, int h, bool withPixels = true) {
    auto *im = static_cast<GLESImage *>(calloc(1, sizeof(GLESImage)));
    im->pixelFormat = GL_RGBA;
    im->pixelType = GL_UNSIGNED_BYTE;
    im->width = w;
    im->height = h;
    im->pixels = withPixels ? calloc(1, 1) : nullptr;
    return im;
}

struct TooLargeCase {
    const char *name;
    bool tile;
    int w, h;
    bool withPixels;
};
void PrintTo(const TooLargeCase &c, std::ostream *os) { *os << c.name; }

class TooLarge : public ImageNatives, public testing::WithParamInterface<TooLargeCase> {};

// Either native refuses an image whose texture GL cannot hold (a side beyond GL_MAX_TEXTURE_SIZE,
// 16384 on llvmpipe and softpipe) with IllegalArgumentException naming its size, and a line on
// stderr: nothing is posted or drawn, the image is not counted as needed in this flush, and no GL
// error is left behind.
TEST_P(TooLarge, IsRefusedWithAJavaErrorBeforeThePost) {
    const TooLargeCase &c = GetParam();
    GLESImage *im = sizedRecord(c.w, c.h, c.withPixels);
    images_.push_back(im);
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    gli::clear();
    jint result = 0;
    std::string err = capturedStderr([&] {
        if (c.tile)
            tileRect(h(), gles::toHandle(im), 0, 0, 4, 4, 8, 8);
        else
            result = drawImage(h(), gles::toHandle(im), 0, 0, 0, 0, 8, 8);
    });
    char line[200];
    snprintf(line, sizeof line, "Java_java_awt_GLESRenderer_%s: image %p of %d x %d pixels is too "
             "large for a texture\n", c.tile ? "nativeTileRect" : "nativeDrawImage",
             static_cast<void *>(im), c.w, c.h);
    EXPECT_EQ(err, line);
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/IllegalArgumentException");
    EXPECT_EQ(jni.pendingException().message,
              "image of " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                  " pixels is too large for a texture (GL takes sides up to " +
                  std::to_string(limit) + ")");
    if (!c.tile) EXPECT_EQ(result, gles::kNotDrawn);
    EXPECT_EQ(surface->jobCount, 0);
    EXPECT_EQ(glesNeededInFlush(im), 0);
    EXPECT_EQ(gli::count("glTexImage2D"), 0u);
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TooLarge,
    testing::Values(TooLargeCase{"width16385", false, 16385, 16, true},
                    TooLargeCase{"tileHeight16385", true, 16, 16385, true},
                    TooLargeCase{"square32768", false, 1 << 15, 1 << 15, true},
                    TooLargeCase{"tileWidth32768", true, 1 << 15, 2, true},
                    TooLargeCase{"width2p21", false, 1 << 21, 1, true},
                    TooLargeCase{"tileHeight2p21", true, 1, 1 << 21, true},
                    TooLargeCase{"width2p24plus1", false, (1 << 24) + 1, 1, true},
                    TooLargeCase{"tileWidth2p24plus1", true, (1 << 24) + 1, 1, true},
                    TooLargeCase{"oneByHuge", false, 1, (1 << 24) + 1, true},
                    TooLargeCase{"tileOneByHuge", true, 1, (1 << 24) + 1, true},
                    // Its pixels would come at the same size: it could never be drawn.
                    TooLargeCase{"notDecodedYet", false, 1 << 21, 1, false}),
    [](const testing::TestParamInfo<TooLargeCase> &info) { return info.param.name; });

// The job keeps its own check as the last line of defence: an image that grew beyond the limit
// after it was posted (a read-back gives it the target's size) is skipped when a later native
// replays the queue, with the line on stderr and no Java exception, which there would land on an
// unrelated call.
TEST_F(ImageNatives, ImageThatGrewAfterThePostIsSkippedSilentlyAtTheReplay) {
    useReplayMode();
    GLESImage *im = image(4, 4);
    drawImage(h(), gles::toHandle(im), 100, 100, 0, 0, 4, 4);
    tileRect(h(), gles::toHandle(im), 200, 100, 4, 4, 8, 8);
    ASSERT_EQ(surface->jobCount, 2);
    ASSERT_FALSE(jni.pending());
    im->width = (1 << 24) + 1;
    gli::clear();
    std::string err = capturedStderr([&] {
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h());
    });
    im->width = 4;  // for the disposal
    EXPECT_FALSE(jni.pending());
    char line[2][160];
    snprintf(line[0], sizeof line[0], "glesDrawImage: image %p of %d x 4 pixels is too large",
             static_cast<void *>(im), (1 << 24) + 1);
    snprintf(line[1], sizeof line[1], "glesTileRect: image %p of %d x 4 pixels is too large",
             static_cast<void *>(im), (1 << 24) + 1);
    EXPECT_NE(err.find(line[0]), std::string::npos) << err;
    EXPECT_NE(err.find(line[1]), std::string::npos) << err;
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Where the buffer is not kept, a post into a full queue flushes it first: one swap, the old jobs
// replayed, the new job first of the new queue.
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
