// The natives of glesbench.Limit: the limit of limit_ops.h for a frame that Java code posts through
// the library on the real VM (the showcase's), in the same process. The test interposer is
// preloaded into the VM; it records the GL calls of one posting, from which each step's frame is
// made, and otherwise forwards every call after one check. Also the pixels of both buffers, kept
// here by number and compared.
#include "interposer.h"
#include "interposer_calls.h"
#include "limit_ops.h"
#include "recording.h"
#include "replay_ops.h"
#include "window_pixels.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <X11/Xlib.h>
#include <jni.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

namespace {

std::vector<replay::Op> frames[limit::kLevels];
limit::Counts counts[limit::kLevels];
std::vector<recording::Call> before;  // the calls from nativeRecordBefore to the recorded frame
std::vector<unsigned char> snapshots[8];
Display *x11 = nullptr;

replay::Target current() {
    return {eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), eglGetCurrentContext()};
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_glesbench_Limit_nativeRecord(JNIEnv *, jclass, jboolean on) {
    if (on) {
        before.clear();
        for (const gli::Call &c : gli::calls()) before.push_back(fromInterposer(c));
        gli::clear();
        gli::setRecordPixels(true);
        gli::setRecording(true);
        return;
    }
    gli::setRecording(false);
    gli::setRecordPixels(false);
    std::vector<recording::Call> posted;
    // The frame up to its swap: the posting and the draws the library held until the flush.
    for (const gli::Call &c : gli::calls()) {
        if (c.name == "eglSwapBuffers") break;
        posted.push_back(fromInterposer(c));
    }
    gli::clear();
    // GLESBENCH_LIMIT_RECORDING=FILE: the calls before the frame and the frame, for frame_replay
    // and for a look at what the steps were made from.
    if (const char *path = getenv("GLESBENCH_LIMIT_RECORDING")) {
        recording::Stream stream;
        stream.setup = before;
        stream.frame = posted;
        stream.flushStart = posted.size();
        recording::write(path, stream);
    }
    for (int l = 0; l < limit::kLevels; ++l)
        frames[l] = limit::compile(posted, static_cast<limit::Level>(l), &counts[l], limit::Colours::FloatAll,
                                   &before);
    before.clear();
}

JNIEXPORT void JNICALL Java_glesbench_Limit_nativeRecordBefore(JNIEnv *, jclass) {
    gli::clear();
    gli::setRecordPixels(false);
    gli::setRecording(true);
    gli::setPoisonOnSwap(false);
}

JNIEXPORT jobjectArray JNICALL Java_glesbench_Limit_nativeLevels(JNIEnv *env, jclass) {
    jobjectArray names = env->NewObjectArray(limit::kLevels, env->FindClass("java/lang/String"), nullptr);
    for (int l = 0; names != nullptr && l < limit::kLevels; ++l)
        env->SetObjectArrayElement(names, l, env->NewStringUTF(limit::levelName(static_cast<limit::Level>(l))));
    return names;
}

JNIEXPORT jstring JNICALL Java_glesbench_Limit_nativeMeans(JNIEnv *env, jclass, jint level) {
    if (level < 0 || level >= limit::kLevels) return env->NewStringUTF("");
    return env->NewStringUTF(limit::meansOf(counts[level]).c_str());
}

// CPU time of the process: the calling thread, llvmpipe's threads and the VM's.
JNIEXPORT jlong JNICALL Java_glesbench_Limit_nativeProcessCpuTime(JNIEnv *, jclass) {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<jlong>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The interposer as a pass-through: nothing recorded, and no buffer painted at a swap (it does
// that for the tests, where a buffer not kept must show it).
JNIEXPORT void JNICALL Java_glesbench_Limit_nativeRecordNothing(JNIEnv *, jclass) {
    gli::setRecording(false);
    gli::setPoisonOnSwap(false);
}

replay::Held held;

JNIEXPORT void JNICALL Java_glesbench_Limit_nativeRun(JNIEnv *, jclass, jint level) {
    if (level < 0 || level >= limit::kLevels) return;
    const std::vector<replay::Op> &ops = frames[level];
    replay::run(current(), ops.data(), ops.data() + ops.size());
}

// Before and after each limit frame, outside the time measured: the arrays and texture that the
// library keeps in force.
JNIEXPORT void JNICALL Java_glesbench_Limit_nativeHold(JNIEnv *, jclass) {
    held = replay::holdLibraryState();
}
JNIEXPORT void JNICALL Java_glesbench_Limit_nativeRestore(JNIEnv *, jclass) {
    replay::restoreLibraryState(held);
}

JNIEXPORT void JNICALL Java_glesbench_Limit_nativeFinish(JNIEnv *, jclass) { glFinish(); }

JNIEXPORT void JNICALL Java_glesbench_Limit_nativeCounts(JNIEnv *env, jclass, jint level,
                                                         jlongArray out) {
    if (level < 0 || level >= limit::kLevels || out == nullptr || env->GetArrayLength(out) < 3) return;
    const jlong c[3] = {static_cast<jlong>(counts[level].calls), static_cast<jlong>(counts[level].draws),
                        static_cast<jlong>(counts[level].stateCalls)};
    env->SetLongArrayRegion(out, 0, 3, c);
}

// Both buffers black, by GL alone, leaving the library's state as it was.
JNIEXPORT void JNICALL Java_glesbench_Limit_nativeClearBoth(JNIEnv *, jclass) {
    const replay::Target t = current();
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat previous[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    eglSwapBuffers(t.display, t.surface);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

// The back buffer, or (window not 0) what the X server shows of the window, as RGB, bottom row first.
JNIEXPORT void JNICALL Java_glesbench_Limit_nativeSnapshot(JNIEnv *, jclass, jint slot, jlong window,
                                                           jint width, jint height) {
    std::vector<unsigned char> &out = snapshots[slot];
    out.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    if (window == 0) {
        std::vector<unsigned char> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glFinish();
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (size_t i = 0, o = 0; i < rgba.size(); i += 4, o += 3) memcpy(&out[o], &rgba[i], 3);
        return;
    }
    if (x11 == nullptr) x11 = XOpenDisplay(nullptr);
    if (x11 == nullptr) return;
    const std::vector<unsigned char> rgba = windowPixels(x11, static_cast<Window>(window), width, height);
    for (size_t i = 0, o = 0; i < rgba.size(); i += 4, o += 3) memcpy(&out[o], &rgba[i], 3);
}

JNIEXPORT jint JNICALL Java_glesbench_Limit_nativeDiffering(JNIEnv *, jclass, jint a, jint b) {
    const std::vector<unsigned char> &x = snapshots[a], &y = snapshots[b];
    jint n = 0;
    for (size_t i = 0; i + 2 < x.size() && i + 2 < y.size(); i += 3) n += memcmp(&x[i], &y[i], 3) != 0;
    return n;
}

}  // extern "C"
