// gl_fixture.h: a real X11 window with Mesa's EGL under the library, one per test, and the helpers
// most tests share: reading pixels back, capturing stderr, resetting process-wide state.
#ifndef GLES_TEST_GL_FIXTURE_H
#define GLES_TEST_GL_FIXTURE_H

#include <gtest/gtest.h>

#include "fake_jni.h"
#include "gles_private.h"
#include "host_display.h"
#include "interposer.h"

#include <stdint.h>
#include <functional>
#include <string>
#include <vector>

namespace gles {
// Off-screen targets, like on-screen ones, live until the process ends; tests release theirs
// (offscreen_target.cpp).
void destroyOffScreenTargetForTests(GLESSurfaceData *surface);
}  // namespace gles

namespace glestest {

// The process's X and EGL display, opened once (Xvfb is started when DISPLAY is unset).
HostDisplay &display();

// Puts every subsystem's process-wide state back to its load-time values.
void resetLibraryState();

// Creates an on-screen target through the Java native, with the fake JNIEnv.
GLESSurfaceData *createTarget(JNIEnv *env, Window window, int width, int height);
// Puts a target made in the preserving mode into the replay mode, as a creation after
// glesSetSwapBehaviour(GLES_SWAP_REPLAY) would have made it: EGL may hand back any buffer at a
// swap (the interposer then poisons it) and the flush draws every job again. For the tests of the
// replay; they pass in either mode the suite runs in.
void useReplayMode(GLESSurfaceData *surface);
// Releases what the library never releases (targets live until the process ends) so that each
// test leaves nothing behind: the EGL surface and context, the job array, the record.
void destroyTarget(GLESSurfaceData *surface);

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream &operator<<(std::ostream &os, const Rgba &c);
// Opaque colours the pixel tests name; kPoison is what the interposer paints into a buffer EGL
// does not keep at a swap.
constexpr Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255},
    kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255}, kPoison{255, 0, 255, 255};
// Issues the untextured draws the library holds (as any reader of GL pixels or calls must see
// them), on their own target.
void drawHeld();
// Draw calls recorded: glDrawArrays and glDrawElements.
size_t drawCalls();
// One pixel of the current read surface, in GL window coordinates (origin bottom-left).
Rgba pixelAt(int x, int y);
// A whole rectangle, bottom row first, as glReadPixels gives it.
std::vector<Rgba> readPixels(int x, int y, int width, int height);
// What the window shows (the frame presented last), read from the X server, bottom row first
// like readPixels, alpha 255.
std::vector<Rgba> readWindow(Window window, int width, int height);
// What a frame leaves: the back buffer as posted, then, after flush(), the window and the next
// back buffer (each read whole, width x height).
struct FramePictures {
    std::vector<Rgba> posted, shown, after;
};
FramePictures framePictures(Window window, int width, int height, const std::function<void()> &flush);
// Expects two frames' pictures equal pixel for pixel, each of the three.
void expectSamePictures(const FramePictures &a, const FramePictures &b);
// Pixels of one colour, RGBA bytes, as an image record or a read-back holds them.
std::vector<uint8_t> filled(int width, int height, Rgba c);
// An RGBA image of one colour from the host's producer, untinted; the caller disposes of it.
GLESImage *solidImage(int width, int height, Rgba c);
// An off-screen target made through the Java native for the on-screen target `screen`, starting
// with the image `seed`, what the creation prints swallowed; the screen is the active target again
// afterwards. None when the creation failed.
GLESSurfaceData *createOffScreenTarget(JNIEnv *env, GLESSurfaceData *screen, GLESImage *seed);

// Runs fn with stderr (or stdout) captured and returns what it printed.
template <typename Fn>
std::string capturedStderr(Fn &&fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}
template <typename Fn>
std::string capturedStdout(Fn &&fn) {
    testing::internal::CaptureStdout();
    fn();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// A test with a fresh library state, a fake JNIEnv, a window of 800 x 480 and, unless a test asks
// otherwise, the on-screen target created on it.
class GLTest : public testing::Test {
  protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 480;
    void SetUp() override;
    void TearDown() override;
    // Creates the target now (SetUp does it unless createTargetInSetUp() returns false).
    GLESSurfaceData *makeTarget();
    virtual bool createTargetInSetUp() const { return true; }
    // The target made in SetUp, put into the replay mode (call first in a test).
    void useReplayMode() { glestest::useReplayMode(surface); }

  public:
    // The natives as Java calls them, on the target made in SetUp (public: a table of cases may
    // call them through the fixture).
    jlong h() const { return gles::toHandle(surface); }
    void colour(float r, float g, float b, float a = 1) {
        Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h(), r, g, b, a);
    }
    void clip(int x, int y, int w, int hh) {
        Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, h(), x, y, w, hh);
    }
    void fillRect(int x, int y, int w, int hh) {
        Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h(), x, y, w, hh);
    }
    void drawImage(GLESImage *image, int x, int y) {
        Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, h(), gles::toHandle(image), x, y,
                                                   0, 0, image->width, image->height);
    }
    void flush() { Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h()); }

  protected:

    fakejni::Env jni;
    Window window = 0;
    GLESSurfaceData *surface = nullptr;
};

}  // namespace glestest

#endif
