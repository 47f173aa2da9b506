// Off-screen targets on real Mesa pbuffers: the record and the GL set-up, the image drawn at
// creation, every creation failure, the read-back with its sizes and pixels, the flush, drawing
// through the renderer's natives, and the on-screen target drawing correctly afterwards.
#include "alloc_hook.h"
#include "gl_fixture.h"
#include "gl_state_check.h"
#include "image_producer.h"

#include <malloc.h>
#include <string.h>

#include <functional>
#include <vector>

using glestest::capturedStderr;
using glestest::filled;
using glestest::GLTest;
using glestest::kBlack;
using glestest::kBlue;
using glestest::kGreen;
using glestest::kRed;
using glestest::kWhite;
using glestest::Rgba;

namespace {

constexpr const char *kDrawing = "drawing native image over texture";

class OffScreen : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        // A swap on a pbuffer does nothing; the interposer's clearing after it would hide that.
        gli::setPoisonOnSwap(false);
    }
    void TearDown() override {
        if (surface != nullptr) glesCheckContext(surface, jni);
        for (GLESImage *im : images_) glesDisposeImage(im);
        for (GLESSurfaceData *s : targets_) gles::destroyOffScreenTargetForTests(s);
        GLTest::TearDown();
    }

    GLESImage *image(GLenum format, int w, int h, const std::vector<uint8_t> &px) {
        GLESImage *im = hostImageFromPixels(format, w, h, px.empty() ? nullptr : px.data(), false,
                                            nullptr);
        images_.push_back(im);
        return im;
    }
    // A red 100 x 50 image with a blue first row and a green first column, so that flips and
    // shifts show.
    GLESImage *markedImage() {
        std::vector<uint8_t> px = filled(100, 50, kRed);
        for (int x = 0; x < 100; ++x) memcpy(&px[x * 4], &kBlue, 4);
        for (int y = 0; y < 50; ++y) memcpy(&px[y * 400], &kGreen, 4);
        return image(GL_RGBA, 100, 50, px);
    }

    jlong create(jlong direct, jlong im) {
        return Java_java_awt_GLESOffScreenRenderTarget_nativeInitSurfaceData(jni, nullptr, direct,
                                                                            im);
    }
    GLESSurfaceData *offScreen(GLESImage *im, GLESSurfaceData *direct = nullptr) {
        jlong h = 0;
        capturedStderr([&] {
            h = create(gles::toHandle(direct ? direct : surface), gles::toHandle(im));
        });
        auto *s = gles::fromHandle<GLESSurfaceData>(h);
        if (s != nullptr) targets_.push_back(s);
        return s;
    }
    void readBack(GLESSurfaceData *s, GLESImage *im) {
        Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__JJ(
            jni, nullptr, gles::toHandle(s), gles::toHandle(im));
    }
    void flushOff(GLESSurfaceData *s) {
        Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(jni, nullptr,
                                                                        gles::toHandle(s));
    }
    void flushOn() {
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr,
                                                                 gles::toHandle(surface));
    }
    void setColor(GLESSurfaceData *s, float r, float g, float b, float a) {
        Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, gles::toHandle(s), r, g, b, a);
    }
    void fillRect(GLESSurfaceData *s, int x, int y, int w, int h) {
        Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, gles::toHandle(s), x, y, w, h);
    }
    jint drawImage(GLESSurfaceData *s, GLESImage *im, int x, int y) {
        return Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, gles::toHandle(s),
                                                          gles::toHandle(im), x, y, 0, 0,
                                                          im->width, im->height);
    }
    // A toolkit pixel of the target current now (any target has the screen's height).
    Rgba at(int x, int y) { return glestest::pixelAt(x, kHeight - 1 - y); }
    static Rgba imagePixel(const GLESImage *im, int x, int y) {
        Rgba c;
        memcpy(&c, static_cast<const uint8_t *>(im->pixels) + (y * im->width + x) * 4, 4);
        return c;
    }

    std::vector<GLESImage *> images_;
    std::vector<GLESSurfaceData *> targets_;
};

// ---------------------------------------------------------------- creation

TEST_F(OffScreen, RecordTakesTheScreensSizeContextAndColour) {
    setColor(surface, 0.5f, 0.25f, 1, 1);
    GLESImage *im = markedImage();
    jlong h = 0;
    std::string err = capturedStderr([&] { h = create(gles::toHandle(surface), gles::toHandle(im)); });
    auto *s = gles::fromHandle<GLESSurfaceData>(h);
    ASSERT_NE(s, nullptr);
    targets_.push_back(s);
    EXPECT_EQ(err, kDrawing);
    EXPECT_FALSE(jni.pending());
    EXPECT_EQ(s->display, surface->display);
    EXPECT_EQ(s->nativeWindow, surface->nativeWindow);
    EXPECT_EQ(s->config, surface->config);
    EXPECT_EQ(s->context, surface->context);
    EXPECT_EQ(s->width, 800);  // the screen's, not the image's
    EXPECT_EQ(s->height, 480);
    EXPECT_EQ(s->textureWidth, 1024);
    EXPECT_EQ(s->textureHeight, 512);
    const GLfloat colour[4] = {0.5f, 0.25f, 1, 1}, clip[4] = {0, 0, 800, 480};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->color[i], colour[i]);
        EXPECT_EQ(s->clip[i], clip[i]);
    }
    // A queue of its own, empty, so that the renderer's natives can draw into it.
    EXPECT_NE(s->jobs, nullptr);
    EXPECT_NE(s->jobs, surface->jobs);
    EXPECT_EQ(s->jobCount, 0);
    EXPECT_EQ(s->canvas, nullptr);
    // A pbuffer of the screen's power-of-two size, current now.
    EGLint w = 0, hh = 0;
    eglQuerySurface(s->display, s->surface, EGL_WIDTH, &w);
    eglQuerySurface(s->display, s->surface, EGL_HEIGHT, &hh);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(hh, 512);
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), s->surface);
    EXPECT_EQ(eglGetCurrentContext(), surface->context);
    // The image at the target's top-left corner, at its own size, first row on top.
    EXPECT_EQ(at(0, 0), kGreen);
    EXPECT_EQ(at(1, 0), kBlue);
    EXPECT_EQ(at(99, 0), kBlue);
    EXPECT_EQ(at(0, 49), kGreen);
    EXPECT_EQ(at(50, 25), kRed);
    EXPECT_EQ(at(99, 49), kRed);
}

TEST_F(OffScreen, GLSetUpForThePbuffer) {
    GLESImage *im = markedImage();
    offScreen(im);
    const std::string setUp = gli::trace({"glEnable", "glBlendFunc", "glViewport", "glMatrixMode",
                                          "glLoadIdentity", "glOrthof", "glClearColor",
                                          "glDisableClientState", "glDisable", "glClear"});
    EXPECT_EQ(setUp.substr(0, setUp.find("glEnable(0x0DE1)")),
              "glEnable(0x0BE2)\nglBlendFunc(0x0302, 0x0303)\nglViewport(0, 0, 1024, 512)\n"
              "glMatrixMode(0x1701)\nglLoadIdentity()\nglOrthof(0, 1024, 0, 512, -1, 1)\n"
              "glClearColor(0, 0, 0, 1)\nglDisableClientState(0x8074)\n"
              "glDisableClientState(0x8078)\nglDisable(0x0DE1)\n"
              // The image's job, which finds the colour array in an unknown state.
              "glDisableClientState(0x8076)\n");
    EXPECT_EQ(gli::count("glClear"), 0u);  // the pbuffer is not cleared
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
}

// The target loads a projection of its own: what the record knew of the screen's (turned a
// quarter by the toolkit's transform, asked by the drawing under it) is asked of GL again.
TEST_F(OffScreen, WhatTheRecordKnewOfTheScreensProjectionIsAskedAgain) {
    Java_com_kovel_GLESAffiner_nativeMultMatrix(jni, nullptr, gles::toHandle(surface),
                                                jni.floatArray({0, 1, -1, 0, 400, 0}));
    fillRect(surface, 10, 10, 20, 20);
    ASSERT_FALSE(gles::projectionKeepsAxes());
    ASSERT_NE(offScreen(markedImage()), nullptr);
    EXPECT_EQ(glstate::mismatches(), "");
}

// The scissor box or stencil that the screen's last job left would clip the image; the image is
// drawn under the target's own clip, whichever way clipping is done.
class CreationClip : public OffScreen, public testing::WithParamInterface<bool> {
    bool createTargetInSetUp() const override { return false; }
};

TEST_P(CreationClip, ImageIsDrawnWholeWhateverTheScreenClipped) {
    glesRequestClipWithStencil(GetParam());
    surface = makeTarget();
    ASSERT_NE(surface, nullptr);
    const jlong h = gles::toHandle(surface);
    Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, h, 300, 300, 10, 10);
    fillRect(surface, 300, 300, 10, 10);
    GLESSurfaceData *s = offScreen(markedImage());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(at(0, 0), kGreen);  // column 0 too, which a clip set through the natives leaves out
    EXPECT_EQ(at(50, 25), kRed);
    EXPECT_EQ(at(99, 49), kRed);
}

INSTANTIATE_TEST_SUITE_P(ScissorAndStencil, CreationClip, testing::Values(false, true));

TEST_F(OffScreen, ImageWithoutPixelsStillGivesATarget) {
    GLESImage *im = image(GL_RGBA, 10, 10, {});
    jlong h = 0;
    std::string err = capturedStderr([&] { h = create(gles::toHandle(surface), gles::toHandle(im)); });
    ASSERT_NE(h, 0);
    targets_.push_back(gles::fromHandle<GLESSurfaceData>(h));
    char want[160];
    snprintf(want, sizeof want,
             "%sglesDrawImage: native image data is not ready yet for image %p ...\n", kDrawing,
             static_cast<void *>(im));
    EXPECT_EQ(err, want);
    EXPECT_FALSE(jni.pending());
}

// ---------------------------------------------------------------- creation failures

struct Failure {
    const char *name;
    bool noDirect, noImage;
    int failMalloc;  // the n-th malloc of the call fails (0: none)
    const char *failEgl;
    EGLint eglError;
    std::string stderrText;
    const char *message;
    int freedBlocks;  // the job array and the record, newest first
    std::string eglReleases;
};

class CreationFailures : public OffScreen, public testing::WithParamInterface<Failure> {};

TEST_P(CreationFailures, RaiseReleaseAndLeaveTheScreenDrawing) {
    const Failure &f = GetParam();
    GLESImage *im = markedImage();
    setColor(surface, 0, 0, 1, 1);
    fillRect(surface, 10, 10, 20, 20);
    gli::clear();
    jlong h = 1;
    std::string err = capturedStderr([&] {
        allochook::resetCount();
        if (f.failMalloc) allochook::failNth(f.failMalloc);
        if (f.failEgl) gli::failEgl(f.failEgl, 1, f.eglError);
        h = create(f.noDirect ? 0 : gles::toHandle(surface), f.noImage ? 0 : gles::toHandle(im));
        allochook::disarm();
    });
    EXPECT_EQ(h, 0);
    EXPECT_EQ(err, f.stderrText);
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/InternalError");
    EXPECT_EQ(jni.pendingException().message, f.message);
    const auto &made = allochook::allocated();
    const auto &freed = allochook::freed();
    ASSERT_EQ(static_cast<int>(freed.size()), f.freedBlocks);
    if (f.freedBlocks == 2) {
        EXPECT_EQ(freed[0], made[1]);
        EXPECT_EQ(freed[1], made[0]);
    } else if (f.freedBlocks == 1) {
        EXPECT_EQ(freed[0], made[0]);
    }
    // The shared context is never destroyed.
    EXPECT_EQ(gli::trace({"eglDestroySurface", "eglDestroyContext"}), f.eglReleases);
    jni.clearPending();

    // The screen still draws, in its own colour.
    fillRect(surface, 40, 40, 20, 20);
    EXPECT_FALSE(jni.pending());
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), surface->surface);
    EXPECT_EQ(at(50, 50), kBlue);
    // And a target can be made afterwards.
    EXPECT_NE(offScreen(im), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRow, CreationFailures,
    testing::Values(
        Failure{"noScreen", true, false, 0, nullptr, 0, "off screen: surfaceData == NULL\n",
                "directRenderTarget has not been initialised", 0, ""},
        Failure{"noImage", false, true, 0, nullptr, 0, "",
                "Java_java_awt_GLESOffScreenRenderTarget_nativeInitSurfaceData: native image "
                "data is not ready yet",
                0, ""},
        Failure{"record", false, false, 1, nullptr, 0, "off screen: offscreenData failed to malloc\n",
                "failed to allocate native offscreen GLESSurfaceData", 0, ""},
        Failure{"jobs", false, false, 2, nullptr, 0,
                "off screen: offscreenData->jobs failed to malloc\n",
                "failed to allocate native offscreen GLESSurfaceData->jobs", 1, ""},
        Failure{"pbuffer", false, false, 0, "eglCreatePbufferSurface", EGL_BAD_ALLOC,
                "EGL_BAD_ALLOC\neglCreatePbufferSurface failed\n",
                "EGL_NO_SURFACE: cannot create surface", 2, ""},
        Failure{"makeCurrent", false, false, 0, "eglMakeCurrent", EGL_BAD_MATCH, "EGL_BAD_MATCH\n",
                "eglMakeCurrent error", 2, "eglDestroySurface(ptr)\n"}),
    [](const testing::TestParamInfo<Failure> &info) { return info.param.name; });

// An image GL cannot hold as a texture (a side beyond GL_MAX_TEXTURE_SIZE, 16384 on llvmpipe and
// softpipe) makes no target: IllegalArgumentException with its size and a line on stderr, before
// anything is allocated or made, and no GL error left behind. Records with a one-byte buffer:
// nothing may read the pixels.
TEST_F(OffScreen, ImageTooLargeForATextureMakesNoTarget) {
    const std::pair<int, int> sizes[] = {{16385, 16},   {16, 16385},        {1 << 15, 1 << 15},
                                         {1 << 21, 1},  {(1 << 24) + 1, 1}, {1, (1 << 24) + 1}};
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        auto *im = static_cast<GLESImage *>(calloc(1, sizeof(GLESImage)));
        im->pixelFormat = GL_RGBA;
        im->width = w;
        im->height = h;
        im->pixels = calloc(1, 1);
        images_.push_back(im);
        gli::clear();
        jlong handle = 1;
        allochook::resetCount();
        std::string err = capturedStderr(
            [&] { handle = create(gles::toHandle(surface), gles::toHandle(im)); });
        EXPECT_EQ(handle, 0);
        EXPECT_TRUE(allochook::allocated().empty());
        char line[200];
        snprintf(line, sizeof line,
                 "Java_java_awt_GLESOffScreenRenderTarget_nativeInitSurfaceData: image %p of %d x "
                 "%d pixels is too large for a texture\n",
                 static_cast<void *>(im), w, h);
        EXPECT_EQ(err, line);
        ASSERT_TRUE(jni.pending());
        EXPECT_EQ(jni.pendingException().className, "java/lang/IllegalArgumentException");
        EXPECT_EQ(jni.pendingException().message,
                  "image of " + std::to_string(w) + " x " + std::to_string(h) +
                      " pixels is too large for a texture (GL takes sides up to " +
                      std::to_string(limit) + ")");
        jni.clearPending();
        EXPECT_EQ(gli::count("eglCreatePbufferSurface"), 0u);
        EXPECT_EQ(gli::count("glTexImage2D"), 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The screen still draws.
    setColor(surface, 0, 0, 1, 1);
    fillRect(surface, 40, 40, 20, 20);
    EXPECT_EQ(at(50, 50), kBlue);
}

// ---------------------------------------------------------------- read-back

class SmallScreen : public OffScreen {
    bool createTargetInSetUp() const override { return false; }
};

// On a 640 x 480 screen the image of 100 x 50 becomes 640 x 480 RGBA pixels, 2560 bytes a row,
// in a new buffer of 1,228,800 bytes; the old buffer is freed.
TEST_F(SmallScreen, ReadBackOfA640x480Screen) {
    Window w = hostCreateWindow(&glestest::display(), 640, 480);
    surface = glestest::createTarget(jni, w, 640, 480);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->textureWidth, 1024);
    EXPECT_EQ(surface->textureHeight, 512);
    GLESImage *im = image(GL_LUMINANCE, 100, 50, std::vector<uint8_t>(5000, 0x80));
    GLESSurfaceData *s = offScreen(im);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 640);
    EXPECT_EQ(s->height, 480);
    EGLint pw = 0, ph = 0;
    eglQuerySurface(s->display, s->surface, EGL_WIDTH, &pw);
    eglQuerySurface(s->display, s->surface, EGL_HEIGHT, &ph);
    EXPECT_EQ(pw, 1024);
    EXPECT_EQ(ph, 512);

    void *old = im->pixels;
    allochook::resetCount();
    readBack(s, im);
    EXPECT_FALSE(jni.pending());
    EXPECT_EQ(im->width, 640);
    EXPECT_EQ(im->height, 480);
    EXPECT_EQ(im->bytesPerRow, 2560);
    EXPECT_EQ(im->pixelType, static_cast<uint32_t>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(im->pixelFormat, static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(im->textureDirty, 1);
    ASSERT_EQ(allochook::allocated().size(), 1u);
    EXPECT_EQ(allochook::allocated()[0], im->pixels);
    const size_t usable = malloc_usable_size(im->pixels);
    EXPECT_GE(usable, 1228800u);
    EXPECT_LT(usable, 1228800u + 8192u);
    ASSERT_EQ(allochook::freed().size(), 1u);
    EXPECT_EQ(allochook::freed()[0], old);
    EXPECT_EQ(imagePixel(im, 0, 0), (Rgba{0x80, 0x80, 0x80, 255}));
    EXPECT_EQ(imagePixel(im, 99, 49), (Rgba{0x80, 0x80, 0x80, 255}));

    gles::destroyOffScreenTargetForTests(s);
    targets_.clear();
    glesCheckContext(surface, jni);
    for (GLESImage *i : images_) glesDisposeImage(i);
    images_.clear();
    glestest::destroyTarget(surface);
    surface = nullptr;
    hostDestroyWindow(&glestest::display(), w);
}

// The read-back holds what was drawn into the target, the toolkit's top row first, and drawn
// again it shows the same pixels: the next upload reads the new buffer as the RGBA it is, into a
// texture made for its new size.
TEST_F(OffScreen, ReadBackHoldsWhatWasDrawnAndDrawsItAgain) {
    // A luminance image: its pixels become RGBA, and its old texture had the old size.
    GLESImage *im = image(GL_LUMINANCE, 100, 50, std::vector<uint8_t>(5000, 0xFF));
    GLESSurfaceData *s = offScreen(im);
    ASSERT_NE(s, nullptr);
    const GLuint oldName = im->texture.textureName;
    setColor(s, 0, 1, 0, 1);
    fillRect(s, 200, 100, 30, 20);
    GLESImage *marked = markedImage();
    drawImage(s, marked, 300, 200);
    // What GL holds, for the comparison.
    std::vector<Rgba> gl = glestest::readPixels(0, 0, 800, 480);

    gli::clear();
    readBack(s, im);
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);  // nothing drawn or replayed first
    EXPECT_EQ(gli::callsNamed("glDeleteTextures").size(), 1u);
    EXPECT_EQ(gli::callsNamed("glDeleteTextures")[0].args.back(), oldName);
    for (int y = 0; y < 480; ++y)
        ASSERT_EQ(memcmp(static_cast<uint8_t *>(im->pixels) + y * 3200, &gl[(479 - y) * 800], 3200),
                  0)
            << "row " << y;
    EXPECT_EQ(imagePixel(im, 50, 25), kWhite);
    EXPECT_EQ(imagePixel(im, 210, 110), kGreen);
    EXPECT_EQ(imagePixel(im, 300, 200), kGreen);
    EXPECT_EQ(imagePixel(im, 301, 200), kBlue);
    EXPECT_EQ(imagePixel(im, 350, 225), kRed);

    // Drawn on the screen at its own size: every drawn pixel where it was.
    glesCheckContext(surface, jni);
    gli::clear();
    Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, gles::toHandle(surface),
                                               gles::toHandle(im), 0, 0, 0, 0, 800, 480);
    auto t = gli::callsNamed("glTexImage2D");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "glTexImage2D(0x0DE1, 0, 0x1908, 1024, 512, 0, 0x1908, 0x1401, null)");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Inside areas of one colour, where the filtering cannot differ between drivers.
    for (auto [x, y] : {std::pair{50, 25}, {210, 110}, {310, 220}, {350, 225}})
        EXPECT_EQ(at(x, y), imagePixel(im, x, y)) << x << "," << y;
}

TEST_F(OffScreen, ReadBackFailuresChangeNothing) {
    GLESImage *im = markedImage();
    GLESSurfaceData *s = offScreen(im);
    ASSERT_NE(s, nullptr);
    void *pixels = im->pixels;
    auto unchanged = [&] {
        EXPECT_EQ(im->pixels, pixels);
        EXPECT_EQ(im->width, 100);
        EXPECT_EQ(im->height, 50);
        EXPECT_EQ(im->textureDirty, 0);
    };

    // No target.
    std::string err = capturedStderr([&] { readBack(nullptr, im); });
    EXPECT_EQ(err, "");
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/InternalError");
    EXPECT_EQ(jni.pendingException().message, "render target has not been initialised");
    jni.clearPending();
    unchanged();

    // No image: a line with the null pointer, nothing else.
    err = capturedStderr([&] { readBack(s, nullptr); });
    char want[160];
    snprintf(want, sizeof want, "%s: native image data is not ready yet for image %p...\n",
             "Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__JJ",
             static_cast<void *>(nullptr));
    EXPECT_EQ(err, want);
    EXPECT_FALSE(jni.pending());

    // The target cannot be made current.
    gli::failEgl("eglMakeCurrent", 1, EGL_BAD_SURFACE);
    err = capturedStderr([&] { readBack(s, im); });
    EXPECT_EQ(err, "EGL_BAD_SURFACE\n");
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().message, "eglMakeCurrent failed");
    jni.clearPending();
    unchanged();

    // No buffer.
    gli::clear();
    {
        allochook::FailScope fail(1);
        readBack(s, im);
    }
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/OutOfMemoryError");
    EXPECT_EQ(jni.pendingException().message,
              "NATIVE CODE: failed to malloc nativepixelData for overlay");
    EXPECT_EQ(gli::count("glReadPixels"), 0u);
    jni.clearPending();
    unchanged();
}

// Targets whose record holds odd sides (the on-screen target's creation keeps the sizes it is
// given, and an off-screen target takes the screen's). One of no width or height (0 or less)
// reads back as an empty image, 0 x 0 RGBA without pixels, without asking for memory or reading
// GL; drawn, it draws nothing, silently. One with a side beyond GL's largest texture, or more
// bytes than an image's 32-bit sizes hold, is refused with IllegalArgumentException before
// anything is allocated: the image stays as it was.
struct ReadBackSize {
    const char *name;
    int w, h;
    bool refused;
};
void PrintTo(const ReadBackSize &c, std::ostream *os) { *os << c.name; }

class ReadBackSizes : public OffScreen, public testing::WithParamInterface<ReadBackSize> {
    bool createTargetInSetUp() const override { return false; }
};

TEST_P(ReadBackSizes, EmptyTargetsGiveAnEmptyImageAndAbsurdOnesAreRefused) {
    const ReadBackSize &c = GetParam();
    GLESSurfaceData *screen = nullptr;
    capturedStderr([&] { screen = glestest::createTarget(jni, window, c.w, c.h); });
    ASSERT_NE(screen, nullptr);
    surface = screen;  // released by the fixture
    GLESImage *im = image(GL_LUMINANCE, 16, 16, std::vector<uint8_t>(256, 0x80));
    GLESSurfaceData *const target = screen;
    // What the creation of a screen of such sides leaves in GL is not the read-back's.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    void *old = im->pixels;
    gli::clear();
    allochook::resetCount();
    std::string err = capturedStderr([&] { readBack(target, im); });
    EXPECT_EQ(gli::count("glReadPixels"), 0u);
    EXPECT_TRUE(allochook::allocated().empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (c.refused) {
        ASSERT_TRUE(jni.pending());
        EXPECT_EQ(jni.pendingException().className, "java/lang/IllegalArgumentException");
        EXPECT_EQ(jni.pendingException().message,
                  "cannot read back a target of " + std::to_string(c.w) + " x " +
                      std::to_string(c.h) + " pixels into an image (GL takes sides up to " +
                      std::to_string(limit) + ")");
        jni.clearPending();
        EXPECT_EQ(im->pixels, old);
        EXPECT_EQ(im->width, 16);
        EXPECT_EQ(im->height, 16);
        EXPECT_EQ(im->pixelFormat, static_cast<uint32_t>(GL_LUMINANCE));
        return;
    }
    EXPECT_FALSE(jni.pending()) << jni.pendingException().className;
    EXPECT_EQ(err, "");
    EXPECT_EQ(im->pixels, nullptr);
    ASSERT_EQ(allochook::freed().size(), 1u);
    EXPECT_EQ(allochook::freed()[0], old);
    EXPECT_EQ(im->width, 0);
    EXPECT_EQ(im->height, 0);
    EXPECT_EQ(im->bytesPerRow, 0);
    EXPECT_EQ(im->pixelFormat, static_cast<uint32_t>(GL_RGBA));
    // Drawn or tiled anywhere, the empty image draws nothing and says nothing.
    gli::clear();
    err = capturedStderr([&] {
        drawImage(target, im, 0, 0);
        Java_java_awt_GLESRenderer_nativeTileRect(jni, nullptr, gles::toHandle(target),
                                                  gles::toHandle(im), 0, 0, 4, 4, 8, 8);
    });
    EXPECT_EQ(err, "");
    EXPECT_FALSE(jni.pending());
    EXPECT_EQ(gli::count("glTexImage2D"), 0u);
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // And read back again, it stays empty.
    readBack(target, im);
    EXPECT_FALSE(jni.pending());
    EXPECT_EQ(im->width, 0);
    EXPECT_EQ(im->pixels, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    OddSides, ReadBackSizes,
    testing::Values(ReadBackSize{"zeroWidth", 0, 480, false},
                    ReadBackSize{"zeroHeight", 800, 0, false},
                    ReadBackSize{"zeroBoth", 0, 0, false},
                    ReadBackSize{"negativeWidth", -5, 480, false},
                    ReadBackSize{"widthBeyondTheLimit", 16385, 8, true},
                    ReadBackSize{"heightBeyondTheLimit", 8, 16385, true},
                    ReadBackSize{"width2p24plus1", (1 << 24) + 1, 1, true},
                    ReadBackSize{"int32MaxSquare", INT32_MAX, INT32_MAX, true}),
    [](const testing::TestParamInfo<ReadBackSize> &info) { return info.param.name; });

// A screen whose pbuffer EGL or GL could not make (a side of 0 or less, or beyond EGL's largest
// pbuffer or GL's largest texture) makes no off-screen target: Mesa would ask the X server for a
// pixmap of that size, and the server's error ends the process. IllegalArgumentException with the
// screen's size, before anything is allocated or asked of EGL.
using ScreenSides = std::pair<int, int>;
class OffScreenOfOddScreens : public OffScreen, public testing::WithParamInterface<ScreenSides> {
    bool createTargetInSetUp() const override { return false; }
};

TEST_P(OffScreenOfOddScreens, IsRefusedBeforeThePbuffer) {
    const auto [w, h] = GetParam();
    GLESSurfaceData *screen = nullptr;
    capturedStderr([&] { screen = glestest::createTarget(jni, window, w, h); });
    ASSERT_NE(screen, nullptr);
    surface = screen;  // released by the fixture
    GLESImage *im = markedImage();
    gli::clear();
    allochook::resetCount();
    jlong handle = 1;
    capturedStderr([&] { handle = create(gles::toHandle(screen), gles::toHandle(im)); });
    EXPECT_EQ(handle, 0);
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/IllegalArgumentException");
    const std::string start = "cannot make an off-screen target for a screen of " +
                              std::to_string(w) + " x " + std::to_string(h) + " pixels";
    EXPECT_EQ(jni.pendingException().message.substr(0, start.size()), start);
    jni.clearPending();
    EXPECT_EQ(gli::count("eglCreatePbufferSurface"), 0u);
    EXPECT_TRUE(allochook::allocated().empty());
}

std::string screenName(const testing::TestParamInfo<ScreenSides> &info) {
    static const char *const names[] = {"zeroHeight", "zeroWidth",   "negativeWidth",
                                        "width16385", "height40000", "widthInt32Max"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Sides, OffScreenOfOddScreens,
                         testing::Values(ScreenSides{800, 0}, ScreenSides{0, 480},
                                         ScreenSides{-5, 480}, ScreenSides{16385, 8},
                                         ScreenSides{8, 40000}, ScreenSides{INT32_MAX, 8}),
                         screenName);

// ---------------------------------------------------------------- flush and drawing through natives

TEST_F(OffScreen, FlushWithHandleZeroRaises) {
    flushOff(nullptr);
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().message, "directRenderTarget has not been initialised");
}

// The single buffer already holds each job: the flush empties the queue without drawing it
// again, which would blend a translucent job twice.
TEST_F(OffScreen, FlushEmptiesTheQueueWithoutReplaying) {
    GLESSurfaceData *s = offScreen(markedImage());
    ASSERT_NE(s, nullptr);
    // An opaque ground first: the pbuffer starts undefined.
    setColor(s, 0, 0, 0, 1);
    fillRect(s, 390, 290, 40, 30);
    setColor(s, 1, 1, 1, 0.5f);
    fillRect(s, 400, 300, 10, 10);
    drawImage(s, markedImage(), 500, 300);
    EXPECT_EQ(s->jobCount, 3);
    const Rgba once = at(405, 305);
    EXPECT_NEAR(once.r, 128, 1);
    const uint32_t frames = flushCounter;

    gli::clear();
    flushOff(s);
    EXPECT_FALSE(jni.pending());
    EXPECT_EQ(s->jobCount, 0);
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
    EXPECT_EQ(at(405, 305), once);
    EXPECT_EQ(flushCounter, frames + 1);  // the screen's queue is empty: the frame moves on
    // Disposal does nothing; the target goes on working.
    Java_java_awt_GLESOffScreenRenderTarget_nativeDispose(jni, nullptr, gles::toHandle(s));
    setColor(s, 0, 0, 1, 1);
    fillRect(s, 420, 300, 10, 10);
    EXPECT_EQ(at(425, 305), kBlue);
    flushOff(s);
    GLESImage *back = markedImage();
    readBack(s, back);
    EXPECT_EQ(imagePixel(back, 425, 305), kBlue);
    EXPECT_EQ(imagePixel(back, 405, 305), once);
}

// The arrays of an off-screen target's jobs are let go once nothing can draw them again: at its
// read-back (a target read back and then abandoned never flushes) and at the screen's flush.
TEST_F(OffScreen, ItsJobsArraysGoAtTheReadBackAndAtTheScreensFlush) {
    GLESSurfaceData *s = offScreen(markedImage());
    ASSERT_NE(s, nullptr);
    const std::function<void()> ends[] = {[&] { readBack(s, markedImage()); }, [&] { flushOn(); }};
    for (const auto &end : ends) {
        for (int i = 0; i < 2; ++i)
            Java_java_awt_GLESRenderer_nativeDrawArray(
                jni, nullptr, gles::toHandle(s), jni.floatArray({10, 10, 30, 10, 30, 30}), 6,
                GL_TRIANGLES);
        fillRect(surface, 1, 1, 2, 2);  // the screen's queue is not empty
        EXPECT_EQ(jni.liveGlobalRefs.size(), 2u);
        end();
        EXPECT_FALSE(jni.pending());
        EXPECT_EQ(s->jobCount, 0);
        EXPECT_TRUE(jni.liveGlobalRefs.empty());
        EXPECT_EQ(jni.deleteGlobalRefCalls, jni.newGlobalRefCalls);
    }
}

// A queue that fills up is emptied the same way before the next image job is posted.
TEST_F(OffScreen, FullQueueIsNotReplayedIntoThePbuffer) {
    GLESImage *im = markedImage();
    GLESSurfaceData *s = offScreen(im);
    ASSERT_NE(s, nullptr);
    GLESImage *tileImage = image(GL_RGBA, 4, 4, filled(4, 4, kWhite));
    for (int i = 0; i < GLES_MAX_JOBS; ++i)
        Java_java_awt_GLESRenderer_nativeTileRect(jni, nullptr, gles::toHandle(s),
                                                  gles::toHandle(tileImage), 0, 0, 4, 4, 4, 4);
    gli::clear();
    drawImage(s, im, 200, 200);
    EXPECT_EQ(gli::count("glDrawArrays"), 1u);
    EXPECT_EQ(s->jobCount, 1);
}

// While the screen's queue still holds jobs, the images they draw must outlive the off-screen
// flush: it leaves the scheduled images and the frame counter to the screen's flush (whose replay,
// where the buffer is not kept, draws them again).
TEST_F(OffScreen, ScreensQueuedImagesOutliveTheOffScreenFlush) {
    gli::setPoisonOnSwap(true);
    GLESSurfaceData *s = offScreen(markedImage());
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> px = filled(20, 20, kGreen);
    GLESImage *doomed = hostImageFromPixels(GL_RGBA, 20, 20, px.data(), false, nullptr);
    drawImage(surface, doomed, 100, 100);
    // The host gives it up while the screen's queue still draws it.
    ASSERT_EQ(glesNeededInFlush(doomed), 1);
    hostGiveUpImage(doomed);
    ASSERT_EQ(GLESUtils_imagesScheduledForDeletion, doomed);
    const uint32_t frames = flushCounter;

    flushOff(s);
    EXPECT_EQ(GLESUtils_imagesScheduledForDeletion, doomed);
    EXPECT_EQ(flushCounter, frames);
    EXPECT_EQ(glesNeededInFlush(doomed), 1);

    allochook::resetCount();
    flushOn();
    EXPECT_EQ(at(110, 110), kGreen);  // the kept buffer, or the replay into the new one
    EXPECT_EQ(GLESUtils_imagesScheduledForDeletion, nullptr);
    EXPECT_EQ(flushCounter, frames + 1);
    ASSERT_EQ(allochook::freed().size(), 2u);  // pixels, then the record
    EXPECT_EQ(allochook::freed()[1], doomed);
}

// The one record of the shared context holds what the off-screen drawing put in force last (its
// clip, its colour): the screen's next job, with the same colour and clip as the screen's last one,
// puts its own in force again.
TEST_F(OffScreen, ScreenDrawsInItsOwnColourAndClipAfterOffScreenDrawing) {
    const jlong h = gles::toHandle(surface);
    Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, h, 0, 0, 50, 50);
    setColor(surface, 1, 0, 0, 1);
    fillRect(surface, 10, 10, 10, 10);
    GLESSurfaceData *s = offScreen(markedImage());  // draws in white under its own full clip
    ASSERT_NE(s, nullptr);
    setColor(s, 0, 0, 1, 1);
    fillRect(s, 0, 0, 5, 5);
    flushOff(s);

    gli::clear();
    fillRect(surface, 20, 20, 100, 100);  // same colour and clip as the screen's last job
    EXPECT_EQ(gli::count("glColor4f"), 0u);   // its colour is in the colour array
    EXPECT_EQ(gli::count("glScissor"), 1u);
    EXPECT_EQ(at(30, 30), kRed);
    EXPECT_EQ(at(60, 60), kBlack);  // outside the screen's clip
    // One unit per pixel still, origin at the bottom left: a blue 5 x 5 image lands exactly.
    drawImage(surface, image(GL_RGBA, 5, 5, filled(5, 5, kBlue)), 30, 30);
    EXPECT_EQ(at(30, 30), kBlue);
    EXPECT_EQ(at(34, 34), kBlue);
    EXPECT_EQ(at(29, 32), kRed);
    EXPECT_EQ(at(35, 32), kRed);
    EXPECT_EQ(at(32, 29), kRed);
    EXPECT_EQ(at(32, 35), kRed);
}

// The image job's flush step on an off-screen target empties its queue without replaying it.
TEST_F(OffScreen, OutOfMemoryRecoveryFlushesWithoutReplaying) {
    gles::GLESUtils_allocateDummyTexture();
    GLESSurfaceData *s = offScreen(markedImage());
    ASSERT_NE(s, nullptr);
    setColor(s, 0, 0, 0, 1);
    fillRect(s, 390, 290, 40, 30);
    setColor(s, 1, 1, 1, 0.5f);
    fillRect(s, 400, 300, 10, 10);
    const Rgba once = at(405, 305);
    EXPECT_NEAR(once.r, 128, 1);
    GLESImage *im = markedImage();
    gli::clear();
    gli::injectGlErrorAfter("glTexImage2D", GL_OUT_OF_MEMORY, 1);
    jint result = 0;
    capturedStderr([&] { result = drawImage(s, im, 200, 200); });
    // Nothing could be freed before the flush step, all of it after: the retry works.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(gli::count("glDrawArrays"), 2u);  // the two attempts, no replayed job
    EXPECT_EQ(at(405, 305), once);
    EXPECT_EQ(at(250, 225), kRed);
    ASSERT_EQ(s->jobCount, 1);
    EXPECT_EQ(s->jobs[0].object, im);
}

}  // namespace
