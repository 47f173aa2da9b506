// The image job's recovery from GL running out of memory, with the interposer making glGetError
// report GL_OUT_OF_MEMORY after glTexImage2D: every course of events, at posting and during a
// replay, with its messages in order, its result, the queue it leaves, and drawing that goes on.
#include "gl_fixture.h"
#include "image_producer.h"

#include <string.h>

#include <vector>

using glestest::capturedStderr;
using glestest::GLTest;
using glestest::Rgba;

namespace {

constexpr const char *kOOM = "GL_OUT_OF_MEMORY\n";
constexpr const char *kRecovered = "Recovered from GL_OUT_OF_MEMORY\n";
constexpr const char *kFlushing =
    "Currently flushing the draw job queue: no recovery action was applicable\n";
constexpr const char *kFailed = "Texture allocation failed, even after recovery actions\n";
constexpr const char *kUnexpected = "Unexpectedly recovered from GL_OUT_OF_MEMORY\n";

// 100 x 50 pixels make a 128 x 64 texture of 32768 bytes; 16 x 16 pixels one of 1024.
constexpr int kBig = 32768, kSmall = 1024;

std::string freedLine(int freed, int need, int inUse) {
    char line[160];
    snprintf(line, sizeof line,
             "Freed %d bytes of texture memory, need %d bytes. Texture memory still in use: %d "
             "bytes\n",
             freed, need, inUse);
    return line;
}

class ImageJob : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        // Made before any test counts uploads or arms an injection on glTexImage2D.
        gles::GLESUtils_allocateDummyTexture();
        gli::clear();
    }
    void TearDown() override {
        gles::flushing = 0;
        for (GLESImage *im : images_) glesDisposeImage(im);
        GLTest::TearDown();
    }

    // An opaque image of one colour: 100 x 50 (kBig) or 16 x 16 (kSmall) pixels.
    GLESImage *image(int bytes, Rgba colour = {255, 0, 0, 255}) {
        const int w = bytes == kBig ? 100 : 16, h = bytes == kBig ? 50 : 16;
        std::vector<uint8_t> px;
        for (int i = 0; i < w * h; ++i) px.insert(px.end(), {colour.r, colour.g, colour.b, 255});
        GLESImage *im = hostImageFromPixels(GL_RGBA, w, h, px.data(), false, nullptr);
        images_.push_back(im);
        return im;
    }
    jint post(GLESImage *im, jint x = 200, jint y = 100) {
        return Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, gles::toHandle(surface),
                                                          gles::toHandle(im), x, y, 7, 9,
                                                          im->width, im->height);
    }
    void flush() {
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr,
                                                                 gles::toHandle(surface));
    }
    Rgba at(int x, int y) { return glestest::pixelAt(x, kHeight - 1 - y); }

    std::vector<GLESImage *> images_;
};

// ---------------------------------------------------------------- the course of events at posting

struct Course {
    const char *name;
    std::vector<int> lastFrame;  // textures drawn before the last flush: free to evict
    std::vector<int> thisFrame;  // posted in this frame before the failing image: spared until a flush
    int injections;              // glTexImage2D calls after which GL reports out of memory
    jint result;
    std::vector<std::string> messages;
    size_t allocations;          // glTexImage2D calls of the failing image's job
    size_t swaps;                // 1 when the job flushed the queue (retired it, where the buffer
                                 // is kept: then nothing is presented)
    bool inReplay = false;       // the job runs as the flush's replay runs it, not at its post
};
void PrintTo(const Course &c, std::ostream *os) { *os << c.name; }

class Recovery : public ImageJob, public testing::WithParamInterface<Course> {
  protected:
    // The job queued as its post queued it, then run as the replay of a flush under way runs it.
    jint runAsReplayed(GLESImage *im) {
        GLESJob &job = surface->jobs[surface->jobCount++];
        memset(&job, 0, sizeof job);
        job.function = gles::glesDrawImageJob;
        job.object = im;
        const jint args[6] = {200, 100, 7, 9, im->width, im->height};
        memcpy(job.args, args, sizeof args);
        memcpy(job.color, surface->color, sizeof job.color);
        memcpy(job.clip, surface->clip, sizeof job.clip);
        gles::flushing = 1;
        const jint result = gles::runJob(jni, surface, &job, false);
        gles::flushing = 0;
        return result;
    }
};

TEST_P(Recovery, MessagesResultAndQueue) {
    const Course &c = GetParam();
    for (int bytes : c.lastFrame) post(image(bytes, {0, 0, 255, 255}), 0, 0);
    flush();
    for (int bytes : c.thisFrame) post(image(bytes, {0, 255, 0, 255}), 0, 300);
    const int32_t queued = surface->jobCount;
    GLESImage *im = image(kBig);
    gli::clear();
    gli::injectGlErrorAfter("glTexImage2D", GL_OUT_OF_MEMORY, c.injections);

    jint result = -1;
    std::string err = capturedStderr([&] { result = c.inReplay ? runAsReplayed(im) : post(im); });

    std::string want;
    for (const std::string &m : c.messages) want += m;
    EXPECT_EQ(err, want);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(gli::count("glTexImage2D"), c.allocations);
    EXPECT_EQ(gli::count("eglSwapBuffers"), surface->preservesBuffer ? 0u : c.swaps);
    // The job is the last one queued; after the step that retires (or flushes) the queue it is the
    // only one.
    ASSERT_EQ(surface->jobCount, c.swaps ? 1 : queued + 1);
    const GLESJob &job = surface->jobs[surface->jobCount - 1];
    EXPECT_EQ(job.function, gles::glesDrawImageJob);
    EXPECT_EQ(job.object, im);
    const jint args[6] = {200, 100, 7, 9, 100, 50};
    EXPECT_EQ(memcmp(job.args, args, sizeof args), 0);
    // Whatever the result, the image is on the screen now, and the cache holds its texture.
    EXPECT_EQ(at(250, 125), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(gles::textures[im->texture.slotIndex].owner, &im->texture);
    EXPECT_FALSE(jni.pending());

    // Drawing goes on: after the flush the image is still there (the kept buffer, or the replay
    // into the new one), and a new post draws from the cached texture.
    flush();
    EXPECT_EQ(at(250, 125), (Rgba{255, 0, 0, 255}));
    gli::clear();
    EXPECT_EQ(post(im, 400, 300), 0);
    EXPECT_EQ(gli::count("glTexImage2D"), 0u);
    EXPECT_EQ(at(450, 325), (Rgba{255, 0, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(
    AtPosting, Recovery,
    testing::Values(
        // The last frame's texture covers the need: the retry after freeing works.
        Course{"freeingSuffices", {kBig}, {}, 1, 1,
               {kOOM, freedLine(kBig, kBig, 0), kRecovered}, 2, 0},
        // Too little freed: no retry; retiring the queue (flushing it, where the buffer is not
        // kept) lets this frame's textures go too, which is enough.
        Course{"flushingSuffices", {kSmall}, {kBig}, 1, 2,
               {kOOM, freedLine(kSmall, kBig, kBig), freedLine(kSmall + kBig, kBig, 0),
                kRecovered},
               2, 1},
        // Still too little after the queue is retired: neither retry is made; the last attempt
        // works.
        Course{"neverEnoughFreed", {kSmall}, {kSmall}, 1, 3,
               {kOOM, freedLine(kSmall, kBig, kSmall), freedLine(2 * kSmall, kBig, 0),
                kUnexpected},
               2, 1},
        // Both retries fail, the last attempt works.
        Course{"lastAttemptWorks", {kBig}, {}, 3, 3,
               {kOOM, freedLine(kBig, kBig, 0), kOOM, freedLine(kBig, kBig, 0), kOOM,
                kUnexpected},
               4, 1},
        // And fails: the texture it made stays in the cache all the same.
        Course{"allocationFails", {kBig}, {}, 4, 3,
               {kOOM, freedLine(kBig, kBig, 0), kOOM, freedLine(kBig, kBig, 0), kOOM, kFailed},
               4, 1}),
    [](const testing::TestParamInfo<Course> &info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    InAReplay, Recovery,
    testing::Values(
        // The last frame's texture covers the need, but a replay makes no retry: its texture,
        // kept, is needed for the rest of the replay, and the queue cannot be flushed under it.
        Course{"freeingWouldSuffice", {kBig}, {}, 1, 3,
               {kOOM, freedLine(kBig, kBig, kBig), kFlushing}, 1, 0, true}),
    [](const testing::TestParamInfo<Course> &info) { return info.param.name; });

TEST_F(ImageJob, CachedTextureIsDrawnWithoutAnErrorCheck) {
    GLESImage *im = image(kBig);
    post(im);
    gli::clear();
    gli::injectGlErrorAfter("glTexImage2D", GL_OUT_OF_MEMORY, 1);
    std::string err = capturedStderr([&] { EXPECT_EQ(post(im), 0); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(gli::count("glGetError"), 0u);
    EXPECT_EQ(gli::count("glTexImage2D"), 0u);
}

// Any other error after a new texture ends the job at once; its name is printed.
TEST_F(ImageJob, OtherErrorsEndTheJobWithResultZero) {
    GLESImage *im = image(kBig);
    gli::injectGlErrorAfter("glTexImage2D", GL_INVALID_VALUE, 1);
    std::string err = capturedStderr([&] { EXPECT_EQ(post(im), 0); });
    EXPECT_EQ(err, "GL_INVALID_VALUE\n");
    EXPECT_EQ(gli::count("glTexImage2D"), 1u);
    EXPECT_EQ(surface->jobCount, 1);
}

// The job put back after the queue is retired (or flushed) carries the target's colour and clip of
// that moment, not the ones it was queued with, and its own function, image and arguments.
TEST_F(ImageJob, JobPutBackCarriesTheCurrentColourAndClip) {
    const jlong h = gles::toHandle(surface);
    post(image(kSmall), 0, 0);
    flush();
    post(image(kBig, {0, 255, 0, 255}), 0, 300);
    Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, 0.25f, 0.5f, 0.75f, 1);
    Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, h, 10, 20, 300, 200);
    // Queued as if posted earlier, with another colour and clip.
    GLESImage *im = image(kBig);
    GLESJob &queued = surface->jobs[surface->jobCount++];
    memset(&queued, 0, sizeof queued);
    queued.function = gles::glesDrawImageJob;
    queued.object = im;
    const jint args[6] = {200, 100, -3, 12345, 100, 50};
    memcpy(queued.args, args, sizeof args);
    const GLfloat white[4] = {1, 1, 1, 1}, screen[4] = {0, 0, 800, 480};
    memcpy(queued.color, white, sizeof white);
    memcpy(queued.clip, screen, sizeof screen);

    gli::injectGlErrorAfter("glTexImage2D", GL_OUT_OF_MEMORY, 1);
    jint result = 0;
    capturedStderr([&] { result = gles::runJob(jni, surface, &queued, false); });
    EXPECT_EQ(result, 2);
    ASSERT_EQ(surface->jobCount, 1);
    const GLESJob &job = surface->jobs[0];
    EXPECT_EQ(job.function, gles::glesDrawImageJob);
    EXPECT_EQ(job.object, im);
    EXPECT_EQ(memcmp(job.args, args, sizeof args), 0);
    const GLfloat colour[4] = {0.25f, 0.5f, 0.75f, 1}, clip[4] = {11, 260, 300, 200};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(job.color[i], colour[i]) << i;
        EXPECT_EQ(job.clip[i], clip[i]) << i;
    }
}

// ---------------------------------------------------------------- during a replay

TEST_F(ImageJob, ReplayFreesOnceAndGivesUpKeepingTheTexture) {
    useReplayMode();
    GLESImage *im = image(kBig);
    EXPECT_EQ(post(im), 0);
    // The cache lost the texture before the flush, so the replay makes a new one.
    glesReleaseTexture(&im->texture);
    gli::clear();
    gli::injectGlErrorAfter("glTexImage2D", GL_OUT_OF_MEMORY, 1);
    std::string err = capturedStderr([&] { flush(); });
    // The replay made the texture in this flush: it is needed and cannot be freed.
    EXPECT_EQ(err, std::string(kOOM) + freedLine(0, kBig, kBig) + kFlushing);
    EXPECT_EQ(gli::count("glTexImage2D"), 1u);
    EXPECT_EQ(gli::count("eglSwapBuffers"), 1u);  // the flush's own, no other
    EXPECT_EQ(gles::textures[im->texture.slotIndex].owner, &im->texture);  // not released
    EXPECT_EQ(surface->jobCount, 0);
    // Drawing goes on.
    gli::clear();
    EXPECT_EQ(post(im, 0, 0), 0);
    EXPECT_EQ(at(50, 25), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(gli::count("glTexImage2D"), 0u);
}

TEST_F(ImageJob, ReplayResultIsThreeAndTheQueueIsUntouched) {
    post(image(kSmall), 0, 0);
    flush();
    post(image(kSmall), 0, 0);
    const int32_t queued = surface->jobCount;
    GLESImage *im = image(kBig);
    gli::clear();
    gles::flushing = 1;
    gli::injectGlErrorAfter("glTexImage2D", GL_OUT_OF_MEMORY, 1);
    jint result = 0;
    std::string err = capturedStderr(
        [&] { result = gles::glesDrawImageJob(jni, surface, im, 200, 100, 0, 0, 100, 50); });
    gles::flushing = 0;
    EXPECT_EQ(result, 3);
    EXPECT_EQ(err, std::string(kOOM) + freedLine(kSmall, kBig, kBig + kSmall) + kFlushing);
    EXPECT_EQ(surface->jobCount, queued);
    EXPECT_EQ(gli::count("eglSwapBuffers"), 0u);
    EXPECT_EQ(gli::count("glTexImage2D"), 1u);
    EXPECT_EQ(gles::textures[im->texture.slotIndex].owner, &im->texture);
}

// ---------------------------------------------------------------- forcing GL

TEST_F(ImageJob, ForcingGLReadsOnePixelAndFinishes) {
    gles::forceGLtoExecuteCommands();
    EXPECT_EQ(gli::trace(),
              "glReadPixels(10, 10, 1, 1, 0x1908, 0x1401, ptr)\nglFinish()\n");
}

class TinyTarget : public ImageJob {
    bool createTargetInSetUp() const override { return false; }
};

// Pixel (10, 10) lies outside a 4 x 4 target: GL delivers an undefined value, which is discarded.
TEST_F(TinyTarget, ForcingGLOnATargetSmallerThanItsPixel) {
    Window w = hostCreateWindow(&glestest::display(), 4, 4);
    surface = glestest::createTarget(jni, w, 4, 4);
    ASSERT_NE(surface, nullptr);
    gles::forceGLtoExecuteCommands();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glestest::destroyTarget(surface);
    surface = nullptr;
    hostDestroyWindow(&glestest::display(), w);
}

}  // namespace
