#include "gl_fixture.h"

#include "image_producer.h"

#include <X11/Xutil.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

// Subsystems define their reset when they have process-wide state; weak, so that a test program
// links whichever exist.
namespace gles {
__attribute__((weak)) void resetTargetsForTests();
__attribute__((weak)) void resetQueueForTests();
__attribute__((weak)) void resetCacheForTests();
__attribute__((weak)) void resetClipForTests();
__attribute__((weak)) void resetPrimitivesForTests();
__attribute__((weak)) void resetTransformsForTests();
// The library holds untextured draws until something outside it may draw or read: a test reading
// pixels is such a reader, and a target destroyed here takes what is held for it along.
__attribute__((weak)) void issueBatchWhereverCurrent();
__attribute__((weak)) void dropBatchOf(const GLESSurfaceData *surface);
}  // namespace gles

namespace glestest {

namespace {

pid_t xvfbPid = 0;
pid_t xvfbStarter = 0;  // forked death-test children exit too, and must leave the server alone

void stopXvfb() {
    if (xvfbPid > 0 && getpid() == xvfbStarter) {
        kill(xvfbPid, SIGTERM);
        waitpid(xvfbPid, nullptr, 0);
        xvfbPid = 0;
    }
}

// The display that the ctest run's fixture started (tests/support/xvfb_fixture.sh), if any.
bool useSharedDisplay() {
    const char *file = getenv("GLESRENDER_XVFB_DISPLAY_FILE");
    if (file == nullptr || *file == '\0') return false;
    FILE *f = fopen(file, "r");
    if (f == nullptr) return false;
    unsigned number = 0;
    const bool ok = fscanf(f, "%u", &number) == 1;
    fclose(f);
    if (!ok) return false;
    setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
    return true;
}

// Starts Xvfb on a display it picks itself; false if it ended without naming one.
bool startXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Dies with the test program, and keeps none of its output streams: an orphaned server
        // holding ctest's pipe would make ctest wait for ever.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        char fd[16];
        snprintf(fd, sizeof fd, "%d", fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {0};
    ssize_t n;
    do n = read(fds[0], buf, sizeof buf - 1);
    while (n < 0 && errno == EINTR);
    close(fds[0]);
    if (pid < 0) return false;
    if (n <= 0) {
        waitpid(pid, nullptr, 0);
        return false;
    }
    xvfbPid = pid;
    xvfbStarter = getpid();
    atexit(stopXvfb);
    std::string name = ":" + std::string(buf, buf + strcspn(buf, "\n"));
    setenv("DISPLAY", name.c_str(), 1);
    return true;
}

// Tests use the given display, else the ctest run's, else one of their own.
void startXvfbIfNeeded() {
    const char *d = getenv("DISPLAY");
    if ((d && *d) || useSharedDisplay()) return;
    // A server that ends before it names its display (one starting or stopping beside it may
    // have taken the one it chose) is started again.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (startXvfb()) return;
    fprintf(stderr, "tests: could not start Xvfb\n");
}

}  // namespace

HostDisplay &display() {
    static HostDisplay d;
    static bool opened = false;
    if (!opened) {
        opened = true;
        startXvfbIfNeeded();
        if (!hostOpenDisplay(&d)) {
            fprintf(stderr, "tests: no display\n");
            abort();
        }
    }
    return d;
}

void resetLibraryState() {
    for (void (*reset)() : {gles::resetTargetsForTests, gles::resetQueueForTests,
                            gles::resetCacheForTests, gles::resetClipForTests,
                            gles::resetPrimitivesForTests, gles::resetTransformsForTests})
        if (reset) reset();
}

GLESSurfaceData *createTarget(JNIEnv *env, Window window, int width, int height) {
    HostDisplay &d = display();
    jlong h = Java_java_awt_GLESDirectRenderTarget_nativeInitSurfaceData(
        env, nullptr, gles::toHandle(d.egl), static_cast<jlong>(window), d.configId, width, height,
        32);
    return gles::fromHandle<GLESSurfaceData>(h);
}

void useReplayMode(GLESSurfaceData *s) {
    eglSurfaceAttrib(s->display, s->surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_DESTROYED);
    s->preservesBuffer = 0;
    gli::clear();
}

void destroyTarget(GLESSurfaceData *s) {
    if (s == nullptr) return;
    if (gles::dropBatchOf) gles::dropBatchOf(s);
    eglMakeCurrent(s->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(s->display, s->surface);
    if (s->jobs) eglDestroyContext(s->display, s->context);  // only on-screen records own one
    free(s->jobs);
    free(s);
}

std::ostream &operator<<(std::ostream &os, const Rgba &c) {
    return os << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a)
              << ")";
}

std::vector<Rgba> readWindow(Window window, int width, int height) {
    std::vector<Rgba> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    hostReadWindow(display().x11, window, width, height, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

void drawHeld() {
    if (gles::issueBatchWhereverCurrent) gles::issueBatchWhereverCurrent();
}

size_t drawCalls() { return gli::count("glDrawArrays") + gli::count("glDrawElements"); }

std::vector<Rgba> readPixels(int x, int y, int width, int height) {
    std::vector<Rgba> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (gles::issueBatchWhereverCurrent) gles::issueBatchWhereverCurrent();
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

Rgba pixelAt(int x, int y) { return readPixels(x, y, 1, 1)[0]; }

FramePictures framePictures(Window window, int width, int height, const std::function<void()> &flush) {
    FramePictures p;
    p.posted = readPixels(0, 0, width, height);
    flush();
    p.shown = readWindow(window, width, height);
    p.after = readPixels(0, 0, width, height);
    return p;
}

void expectSamePictures(const FramePictures &a, const FramePictures &b) {
    auto differing = [](const std::vector<Rgba> &x, const std::vector<Rgba> &y) {
        size_t n = x.size() == y.size() ? 0 : x.size() + y.size();
        for (size_t i = 0; i < x.size() && i < y.size(); ++i) n += !(x[i] == y[i]);
        return n;
    };
    EXPECT_EQ(differing(a.posted, b.posted), 0u) << "posted";
    EXPECT_EQ(differing(a.shown, b.shown), 0u) << "shown";
    EXPECT_EQ(differing(a.after, b.after), 0u) << "after the swap";
}

std::vector<uint8_t> filled(int width, int height, Rgba c) {
    std::vector<uint8_t> px;
    px.reserve(static_cast<size_t>(width) * height * 4);
    for (int i = 0; i < width * height; ++i) px.insert(px.end(), {c.r, c.g, c.b, c.a});
    return px;
}

GLESImage *solidImage(int width, int height, Rgba c) {
    return hostImageFromPixels(GL_RGBA, width, height, filled(width, height, c).data(), false,
                               nullptr);
}

GLESSurfaceData *createOffScreenTarget(JNIEnv *env, GLESSurfaceData *screen, GLESImage *seed) {
    GLESSurfaceData *off = nullptr;
    capturedStderr([&] {
        off = gles::fromHandle<GLESSurfaceData>(
            Java_java_awt_GLESOffScreenRenderTarget_nativeInitSurfaceData(
                env, nullptr, gles::toHandle(screen), gles::toHandle(seed)));
    });
    Java_java_awt_GLESRenderer_nativeSetActiveRenderTarget(env, nullptr, gles::toHandle(screen));
    return off;
}

void GLTest::SetUp() {
    display();
    resetLibraryState();
    gli::reset();
    window = hostCreateWindow(&display(), kWidth, kHeight);
    if (createTargetInSetUp()) {
        surface = makeTarget();
        ASSERT_NE(surface, nullptr);
    }
    gli::clear();
}

GLESSurfaceData *GLTest::makeTarget() { return createTarget(jni, window, kWidth, kHeight); }

void GLTest::TearDown() {
    destroyTarget(surface);
    surface = nullptr;
    hostDestroyWindow(&display(), window);
    gli::reset();
}

}  // namespace glestest

// The test programs run every test in one process; main is here so that each program gets the
// same set-up.
int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // Death tests fork; "threadsafe" re-executes the program, which keeps Mesa's threads sane.
    // Under user-mode emulation the program cannot re-execute itself, so cross runs ask for "fast".
    const char *style = getenv("GLESRENDER_DEATH_TEST_STYLE");
    GTEST_FLAG_SET(death_test_style, style && *style ? style : "threadsafe");
    return RUN_ALL_TESTS();
}
