// A libFuzzer harness for the whole library: each input is a sequence of calls, decoded from the
// fuzzer's bytes, of the Java natives (through the fake JNIEnv, as the VM would make them) and of
// the functions exported to other native code, on real Mesa surfaces, with hostile arguments: zero
// handles, negative and huge sizes and counts, NaN and infinite floats, zero tile sizes, images
// with no pixels or with zero or huge sizes, random cache settings, canvases registered and
// unregistered at random (some whose run() throws or draws), host job functions, run()s and host
// code between natives (inside glesBeginForeignGL/glesEndForeignGL) that change GL state behind
// the library, a second on-screen target with a context of its own, and faults injected into EGL,
// GL and malloc at random points.
//
// Between calls the harness does what Java and the host would: it clears an exception the call
// left pending. After every call it checks that no JNI call was made with an exception pending,
// the texture cache's invariants, the queue's bounds and the deferred-deletion list. At the end of
// an input it flushes, gives every image up, tears every target down and checks that no Java
// reference and no block of memory is left. A violation ends the run with a report (abort), which
// libFuzzer records as a crash with the input that caused it.
//
// Every frame of the first screen drawn without an injected fault and without a change the frame
// cannot be drawn again from (a new target, image or transform, a canvas or clip switch) is drawn
// twice from the same start: with the library's record of GL state on, then, the input rewound to
// the frame's start, with it off (every state call issued before every job). Both must give the
// same back buffer before the flush, the same picture in the window and the same back buffer
// after it (tests/support/render_oracle.h).
#include <fuzzer/FuzzedDataProvider.h>

#include "alloc_hook.h"
#include "cache_invariants.h"
#include "fake_jni.h"
#include "gl_state_check.h"
#include "gles_private.h"
#include "host_display.h"
#include "interposer.h"
#include "render_oracle.h"

#include <new>

#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace gles {
void destroyOffScreenTargetForTests(GLESSurfaceData *surface);
}  // namespace gles

namespace {

// Small windows keep every frame, pbuffer and read-back cheap.
constexpr int kWindowWidth = 64, kWindowHeight = 48;
// Two on-screen targets, each with a window and a context of its own. Textures live in the first
// one's context, and the frame counter and the deferred-deletion list are the process's (a second
// screen's flush would dispose of images that the first one's queue still draws): the second
// screen draws untextured jobs only, and while it exists the harness gives images up itself once
// no queue holds a job at all. A third window takes a creation that follows a failed one.
constexpr int kMaxScreens = 2;
constexpr int kWindows = 3;
constexpr int kMaxOffScreens = 3;   // pbuffers are the dearest thing to make
constexpr int kMaxImages = 24;
constexpr size_t kMaxOps = 400;
// What the interposer paints a new back buffer with at each swap.
constexpr float kPoison[4] = {1.0f, 0.0f, 1.0f, 1.0f};

HostDisplay display;
Window windows[kWindows];
int reportFd = 2;  // stderr as it was before libFuzzer closed it

long inputs = 0, calls = 0, framesCompared = 0, framesDrawnTwice = 0, framesDiverged = 0;
// RENDER_FUZZER_TRACE=1 names each operation as it runs, to read a crashing input.
bool tracing = false;

void report(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void report(const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0 && write(reportFd, buf, static_cast<size_t>(n) < sizeof buf ? n : sizeof buf - 1)) {
    }
}

[[noreturn]] void violation(const char *what, const std::string &detail) {
    if (tracing) {
        // The state calls recorded while tracing, the last ones.
        const std::string calls =
            gli::trace({"eglMakeCurrent", "eglSwapBuffers", "glClear", "glColor4f", "glScissor",
                        "glEnable", "glDisable", "glStencilFunc", "glDrawArrays"});
        const size_t from = calls.size() > 4000 ? calls.find('\n', calls.size() - 4000) + 1 : 0;
        if (write(reportFd, calls.data() + from, calls.size() - from)) {
        }
    }
    report("render_fuzzer: VIOLATION: %s: %s\n", what, detail.c_str());
    abort();
}

void printTotals() {
    report("render_fuzzer: %ld inputs, %ld library calls, %ld frames compared in both buffers, "
           "%ld frames drawn with the record on and off and compared (%ld not drawn alike again)\n",
           inputs, calls, framesCompared, framesDrawnTwice, framesDiverged);
}

// ---------------------------------------------------------------- the fake JNIEnv, completed

// The transform job sets a pending exception aside while it reads its array and raises it again
// with Throw, which the shared fake table leaves out: this adds it, remembering what each
// throwable handed out by ExceptionOccurred stands for.
fakejni::Env *currentEnv = nullptr;
std::map<jthrowable, fakejni::Thrown> handedOut;
jthrowable (*realExceptionOccurred)(JNIEnv *) = nullptr;

jthrowable exceptionOccurred(JNIEnv *env) {
    jthrowable t = realExceptionOccurred(env);
    if (t != nullptr) handedOut[t] = currentEnv->pendingException();
    return t;
}

jint doThrow(JNIEnv *, jthrowable t) {
    auto it = handedOut.find(t);
    if (it == handedOut.end()) violation("JNI", "Throw of a throwable that was never handed out");
    currentEnv->raise(it->second.className, it->second.message);
    return 0;
}

void completeTable(fakejni::Env &jni) {
    currentEnv = &jni;
    handedOut.clear();
    auto *table = const_cast<JNINativeInterface_ *>(jni.env()->functions);
    realExceptionOccurred = table->ExceptionOccurred;
    table->ExceptionOccurred = &exceptionOccurred;
    table->Throw = &doThrow;
}

// ---------------------------------------------------------------- one input

class Run;
// The input being run, for the host's job functions.
Run *activeRun = nullptr;
jint outsideJob(JNIEnv *, GLESSurfaceData *, void *, jint a0, jint, jint, jint, jint, jint);

// What the harness paints the first screen's back buffer with at a frame's start.
constexpr float kStartColor[4] = {kPoison[0], kPoison[1], kPoison[2], kPoison[3]};

class Run {
  public:
    explicit Run(const uint8_t *data, size_t size) : data_(data), in_(data, size) {
        completeTable(jni_);
        activeRun = this;
    }
    ~Run() { activeRun = nullptr; }

    void all() {
        for (size_t op = 0; op < kMaxOps && in_.remaining_bytes() > 0; ++op) {
            step();
            ++frameSteps_;
            afterStep();
        }
        tearDown();
    }

  private:
    // ---- hostile values

    jint anyInt() {
        switch (in_.ConsumeIntegralInRange<int>(0, 9)) {
        case 0: return 0;
        case 1: return -1;
        case 2: return INT_MIN;
        case 3: return INT_MAX;
        case 4: return 1 << 30;
        case 5: return in_.ConsumeIntegral<jint>();
        default: return in_.ConsumeIntegralInRange<jint>(-80, 160);
        }
    }
    jint size() {  // mostly usable, sometimes hostile
        return in_.ConsumeBool() ? in_.ConsumeIntegralInRange<jint>(1, 80) : anyInt();
    }
    jfloat anyFloat() {
        switch (in_.ConsumeIntegralInRange<int>(0, 9)) {
        case 0: return NAN;
        case 1: return INFINITY;
        case 2: return -INFINITY;
        case 3: return 3.4e38f;
        case 4: return -1e-30f;
        case 5: return in_.ConsumeFloatingPoint<jfloat>();
        default: return static_cast<jfloat>(in_.ConsumeIntegralInRange<int>(-100, 200)) / 2.0f;
        }
    }
    // A float array of random length and contents, or null.
    jfloatArray floats(size_t maxLength = 64) {
        if (in_.ConsumeIntegralInRange<int>(0, 15) == 0) return nullptr;
        std::vector<float> v(in_.ConsumeIntegralInRange<size_t>(0, maxLength));
        for (float &f : v) f = anyFloat();
        return jni_.floatArray(std::move(v));
    }
    // A count for an array: its length, near it, or hostile.
    jint countFor(jfloatArray a) {
        const jint length = a ? static_cast<jint>(jni_.deref(a)->floats.size()) : 0;
        switch (in_.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: return length + 1;
        case 1: return length & ~3;
        case 2: return anyInt();
        default: return length;
        }
    }

    // ---- objects of this input

    jlong target() {
        switch (in_.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: return 0;
        case 1:
            if (!offScreens_.empty())
                return gles::toHandle(offScreens_[in_.ConsumeIntegralInRange<size_t>(
                    0, offScreens_.size() - 1)]);
            [[fallthrough]];
        default:
            if (screens_.empty()) return 0;
            return gles::toHandle(
                screens_[in_.ConsumeIntegralInRange<size_t>(0, screens_.size() - 1)]);
        }
    }
    // A target that may draw images: any but the second screen, whose context holds no texture.
    jlong imageTarget() { return imageTarget(target()); }
    jlong imageTarget(jlong h) {
        return screens_.size() > 1 && record(h) == screens_[1] ? gles::toHandle(screens_[0]) : h;
    }
    GLESImage *image() {
        if (images_.empty() || in_.ConsumeIntegralInRange<int>(0, 7) == 0) return nullptr;
        return images_[in_.ConsumeIntegralInRange<size_t>(0, images_.size() - 1)];
    }
    GLESSurfaceData *record(jlong handle) { return gles::fromHandle<GLESSurfaceData>(handle); }

    static size_t bytesPerPixel(GLenum format) {
        switch (format) {
        case GL_ALPHA:
        case GL_LUMINANCE: return 1;
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_RGB: return 3;
        default: return 4;  // GL_RGBA, and what the library uploads as GL_RGBA
        }
    }

    // An image as a producer makes it, from malloc: pixels of its own size, or none (not ready
    // yet), in which case any size at all is allowed.
    void makeImage() {
        if (images_.size() >= kMaxImages) return;
        static const GLenum kFormats[] = {GL_ALPHA, GL_RGB,  GL_RGBA, GL_LUMINANCE,
                                          GL_LUMINANCE_ALPHA, 0x1234, 0};
        auto *im = static_cast<GLESImage *>(malloc(sizeof(GLESImage)));
        if (im == nullptr) return;
        memset(im, 0, sizeof *im);
        im->pixelFormat = in_.PickValueInArray(kFormats);
        im->modulateWithColor = in_.ConsumeBool();
        im->pixelType = GL_UNSIGNED_BYTE;
        const bool withPixels = in_.ConsumeIntegralInRange<int>(0, 3) != 0;
        if (withPixels) {
            im->width = in_.ConsumeIntegralInRange<jint>(1, 70);
            im->height = in_.ConsumeIntegralInRange<jint>(1, 70);
            givePixels(im);
        } else {
            im->width = anyInt();
            im->height = anyInt();
        }
        // Not read by the library; wrapped like the device's 32-bit arithmetic for huge widths.
        im->bytesPerRow = static_cast<jint>(static_cast<uint32_t>(im->width) *
                                            static_cast<uint32_t>(bytesPerPixel(im->pixelFormat)));
        images_.push_back(im);
    }
    void givePixels(GLESImage *im) {
        const size_t bytes =
            static_cast<size_t>(im->width) * im->height * bytesPerPixel(im->pixelFormat);
        void *px = malloc(bytes);
        if (px == nullptr) return;
        memset(px, in_.ConsumeIntegral<uint8_t>(), bytes);
        free(im->pixels);
        im->pixels = px;
        im->textureDirty = 1;
    }
    // The host's way of giving an image up; the handle is dead afterwards.
    void giveUp(GLESImage *im) {
        for (size_t i = 0; i < images_.size(); ++i)
            if (images_[i] == im) images_.erase(images_.begin() + static_cast<long>(i));
        if (screens_.size() > 1) {
            heldBack_.push_back(im);
            return;
        }
        if (glesNeededInFlush(im))
            glesScheduleForDeletion(im);
        else
            glesDisposeImage(im);
    }

    jobject canvas() {
        switch (in_.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: return nullptr;
        case 1: return jni_.object(false);  // no run()V: NoSuchMethodError
        case 2:
            return jni_.object(true, [](fakejni::Env &e) {
                e.raise("java/lang/IllegalStateException", "run() threw");
            });
        case 3:
        case 4: {
            // run() calls back into the library from inside the queue, as a toolkit's canvas
            // may: it draws (rectangles, arrays, images) on its own target or another, makes
            // another target current, flushes, reads back, unregisters a canvas, transforms, or
            // raises. What it does is decided by the input, a few moves per call.
            const jlong h = target();
            return jni_.object(true, [this, h](fakejni::Env &e) { callBack(e, h); });
        }
        default: return jni_.object(true);
        }
    }

    // What a canvas's run() does when it is called. run() is never called from inside a run()
    // (a post from it calls no run(), a flush from it waits): a second level is a violation.
    void callBack(fakejni::Env &e, jlong own) {
        if (runDepth_ > 0) violation("re-entry", "a canvas's run() called from inside a run()");
        if (in_.remaining_bytes() == 0) return;
        ++runDepth_;
        const int moves = in_.ConsumeIntegralInRange<int>(1, 3);
        for (int i = 0; i < moves && in_.remaining_bytes() > 0 && !e.pending(); ++i) {
            const jlong h = in_.ConsumeBool() ? own : target();
            switch (in_.ConsumeIntegralInRange<int>(0, 9)) {
            case 0:
                Java_java_awt_GLESRenderer_nativeFillRect(e, nullptr, h, anyInt() & 63,
                                                          anyInt() & 63, size(), size());
                break;
            case 1: {
                jfloatArray a = floats(16);
                if (a == nullptr) break;
                Java_java_awt_GLESRenderer_nativeDrawArray(e, nullptr, h, a, countFor(a) & 15,
                                                           in_.ConsumeIntegralInRange<jint>(0, 6));
                break;
            }
            case 2:
                if (GLESImage *im = image())
                    Java_java_awt_GLESRenderer_nativeDrawImage(e, nullptr, imageTarget(h),
                                                               gles::toHandle(im), anyInt() & 63,
                                                               anyInt() & 63, 0, 0, size(), size());
                break;
            case 3:
                if (in_.ConsumeBool())
                    Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(e, nullptr, h);
                else
                    Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(e, nullptr, h);
                break;
            case 4:
                Java_java_awt_GLESRenderer_nativeSetActiveRenderTarget(e, nullptr, h);
                Java_java_awt_GLESRenderer_nativeSetColor(e, nullptr, h, anyFloat(), 0.5f, 1, 1);
                Java_java_awt_GLESRenderer_nativeSetClip(e, nullptr, h, anyInt() & 63,
                                                         anyInt() & 63, size(), size());
                Java_java_awt_GLESRenderer_nativeFillRect(e, nullptr, h, 0, 0, 64, 48);
                break;
            case 5:
                frameTainted_ = true;
                Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(e, nullptr, h);
                break;
            case 6:
                frameTainted_ = true;
                if (GLESImage *im = image())
                    Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__JJ(
                        e, nullptr, imageTarget(h), gles::toHandle(im));
                break;
            case 7:
                frameTainted_ = true;
                Java_com_kovel_GLESAffiner_nativeMultMatrix(e, nullptr, h, floats(8));
                break;
            case 8:
                // run() draws with GL itself and leaves some of what it changed.
                foreignGL();
                break;
            default: e.raise("java/lang/IllegalStateException", "run() threw"); break;
            }
        }
        --runDepth_;
    }

    // ---- GL changed behind the library

  public:
    // A job function of the host's: with an odd first argument it changes GL.
    void hostJob(jint a0) {
        if ((a0 & 1) != 0 && in_.remaining_bytes() > 0) foreignGL();
    }

  private:
    // A complete 1 x 1 texture of the host's own, bound to the current context's unit.
    void bindOwnTexture() {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        const uint8_t texel[4] = {in_.ConsumeIntegral<uint8_t>(), 40, 200, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }

    // Raw GL as a host's own drawing code issues it, on the context current now: one to five
    // changes of the state the library keeps, each put back or not. Returns the GLES_GL_* groups
    // touched. The host's arrays are storage of this call, gone when it returns. Between natives
    // (betweenNatives) it may also draw where the window shows: no replay draws that again.
    jint foreignGL(bool betweenNatives = false) {
        if (eglGetCurrentContext() == EGL_NO_CONTEXT) return 0;
        GLfloat vertices[8] = {-500, -500, -400, -500, -450, -400, -420, -420};
        GLfloat colors[16];
        for (GLfloat &c : colors) c = static_cast<GLfloat>(in_.ConsumeIntegralInRange<int>(0, 4)) / 4;
        GLfloat texCoords[8] = {0.5f, 0.5f, 0.25f, 0.75f, 1, 0, 0, 1};
        jint groups = 0;
        const int changes = in_.ConsumeIntegralInRange<int>(1, 5);
        for (int i = 0; i < changes; ++i) {
            const bool putBack = in_.ConsumeBool();
            switch (in_.ConsumeIntegralInRange<int>(0, 16)) {
            case 0:
                glDisableClientState(GL_VERTEX_ARRAY);
                if (putBack) glEnableClientState(GL_VERTEX_ARRAY);
                groups |= GLES_GL_ARRAYS;
                break;
            case 1:  // the vertex array aimed at the host's data, drawn from out of the window
                glEnableClientState(GL_VERTEX_ARRAY);
                glVertexPointer(2, GL_FLOAT, 0, vertices);
                if (in_.ConsumeBool()) glDrawArrays(GL_TRIANGLES, 0, 3);
                if (putBack) glDisableClientState(GL_VERTEX_ARRAY);
                groups |= GLES_GL_ARRAYS;
                break;
            case 2:  // the colour array enabled on the host's colours, then disabled or not
                glEnableClientState(GL_COLOR_ARRAY);
                glColorPointer(4, GL_FLOAT, 0, colors);
                if (putBack) glDisableClientState(GL_COLOR_ARRAY);
                groups |= GLES_GL_ARRAYS;
                break;
            case 3:
                glDisableClientState(GL_COLOR_ARRAY);
                groups |= GLES_GL_ARRAYS;
                break;
            case 4:
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
                if (putBack) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                groups |= GLES_GL_ARRAYS;
                break;
            case 5:
                bindOwnTexture();
                if (in_.ConsumeBool()) glEnable(GL_TEXTURE_2D);
                if (putBack) glDisable(GL_TEXTURE_2D);
                groups |= GLES_GL_TEXTURE;
                break;
            case 6: {
                // A cached texture's name, as glesGetTexture gave it to the host, bound and its
                // parameters changed; only in the first screen's context, which holds them.
                GLESImage *im = image();
                if (im == nullptr || screens_.empty() ||
                    eglGetCurrentContext() != screens_[0]->context)
                    break;
                if (in_.ConsumeBool()) glesGetTexture(&im->texture, 64);
                if (im->texture.slotIndex == 0 || im->texture.textureName == 0) break;
                glBindTexture(GL_TEXTURE_2D, im->texture.textureName);
                static const GLint kFilters[] = {GL_NEAREST, GL_LINEAR};
                static const GLint kWraps[] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, in_.PickValueInArray(kFilters));
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, in_.PickValueInArray(kFilters));
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, in_.PickValueInArray(kWraps));
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, in_.PickValueInArray(kWraps));
                if (in_.ConsumeBool()) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
                groups |= GLES_GL_TEXTURE;
                break;
            }
            case 7:
                glColor4f(colors[0], colors[1], colors[2], colors[3]);
                groups |= GLES_GL_COLOR;
                break;
            case 8:
                if (in_.ConsumeBool()) glDisable(GL_BLEND);
                else glBlendFunc(GL_ONE, in_.ConsumeBool() ? GL_ZERO : GL_ONE);
                if (putBack) {
                    glEnable(GL_BLEND);
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                }
                groups |= GLES_GL_BLEND;
                break;
            case 9:
                glScissor(in_.ConsumeIntegralInRange<int>(0, 40), in_.ConsumeIntegralInRange<int>(0, 40),
                          in_.ConsumeIntegralInRange<int>(0, 30), in_.ConsumeIntegralInRange<int>(0, 30));
                if (in_.ConsumeBool()) glEnable(GL_SCISSOR_TEST);
                else glDisable(GL_SCISSOR_TEST);
                groups |= GLES_GL_CLIP;
                break;
            case 10: {
                static const GLenum kFuncs[] = {GL_NEVER, GL_ALWAYS, GL_EQUAL, GL_NOTEQUAL};
                static const GLenum kOps[] = {GL_KEEP, GL_REPLACE, GL_INCR, GL_ZERO};
                glStencilFunc(in_.PickValueInArray(kFuncs), in_.ConsumeIntegralInRange<int>(0, 3), 0xFF);
                glStencilOp(in_.PickValueInArray(kOps), in_.PickValueInArray(kOps),
                            in_.PickValueInArray(kOps));
                if (in_.ConsumeBool()) glEnable(GL_STENCIL_TEST);
                else glDisable(GL_STENCIL_TEST);
                groups |= GLES_GL_CLIP;
                break;
            }
            case 11:
                glColorMask(in_.ConsumeBool(), in_.ConsumeBool(), in_.ConsumeBool(), GL_TRUE);
                if (putBack) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                groups |= GLES_GL_CLIP;
                break;
            case 12: {  // matrices: pushed and not popped, others loaded, the mode left elsewhere
                static const GLenum kModes[] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
                glMatrixMode(in_.PickValueInArray(kModes));
                if (in_.ConsumeBool()) glPushMatrix();
                if (in_.ConsumeBool()) glLoadIdentity();
                glTranslatef(static_cast<GLfloat>(in_.ConsumeIntegralInRange<int>(-8, 8)), 2, 0);
                if (putBack) glMatrixMode(GL_PROJECTION);
                groups |= GLES_GL_MATRIX;
                break;
            }
            case 13:
                glViewport(0, 0, in_.ConsumeIntegralInRange<int>(1, 64), in_.ConsumeIntegralInRange<int>(1, 64));
                groups |= GLES_GL_MATRIX;
                break;
            case 14:
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(in_.ConsumeBool() ? GL_NEVER : GL_LESS);
                if (putBack) glDisable(GL_DEPTH_TEST);
                groups |= GLES_GL_BLEND;
                break;
            case 15:
                glEnable(GL_TEXTURE_2D);
                if (putBack) glDisable(GL_TEXTURE_2D);
                groups |= GLES_GL_TEXTURE;
                break;
            default:
                glDisable(GL_SCISSOR_TEST);
                glDisable(GL_STENCIL_TEST);
                groups |= GLES_GL_CLIP;
                break;
            }
        }
        if (betweenNatives && in_.ConsumeBool()) {
            // A translucent quad of its own over the whole window: what the library drew must be
            // in GL before it, or it comes out on top. Unclipped: the scissor box and stencil
            // function the library leaves need not be those of the frame drawn again.
            const GLfloat quad[8] = {-8192, -8192, 8192, -8192, 8192, 8192, -8192, 8192};
            glDisable(GL_SCISSOR_TEST);
            glDisable(GL_STENCIL_TEST);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_COLOR_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(2, GL_FLOAT, 0, quad);
            glColor4f(colors[0], colors[1], colors[2], 0.5f);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
            glDisableClientState(GL_VERTEX_ARRAY);
            groups |= GLES_GL_ARRAYS | GLES_GL_TEXTURE | GLES_GL_COLOR | GLES_GL_BLEND | GLES_GL_CLIP;
            hostDrewInFrame_ = true;
        }
        return groups;
    }

    // ---- the calls

    void step() {
        ++calls;
        JNIEnv *env = jni_;
        // Most inputs should draw: without a screen, every call but a few is refused at once.
        const int op = screens_.empty() && in_.ConsumeBool() ? 0 : in_.ConsumeIntegralInRange<int>(0, 36);
        if (tracing) report("render_fuzzer: call %ld: operation %d\n", calls, op);
        // Calls after which the replay of this frame may rightly differ from its first drawing:
        // a new target or transform (the replay starts from the matrix and viewport the frame
        // left), the canvas or the clip switch changed in the middle, pixels replaced, faults.
        static const bool kTaints[37] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0,
                                         1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        if (kTaints[op]) frameTainted_ = true;
        // Calls after which the frame cannot be drawn again from its start: they change what the
        // harness holds (targets, images, their pixels, the cache's settings and contents) or
        // inject faults, which stay armed until used.
        static const bool kChangesHarness[37] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                                 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                                                 0, 0, 0, 0, 0};
        if (kChangesHarness[op]) oracleTainted_ = true;
        if (op >= 22 && op <= 24) faultsInjected_ = true;
        switch (op) {
        case 0: {  // the on-screen target
            if (screens_.size() >= kMaxScreens) break;
            // Images scheduled for deletion would be disposed of by the second screen's flush
            // while the first one's queue still draws them.
            if (!screens_.empty() && GLESUtils_imagesScheduledForDeletion != nullptr) break;
            // A failed creation may leave its window's surface behind only by a fault of its
            // own; the next attempt gets the other window, so that such a fault shows as a
            // failure to create a surface there.
            Window window = 0;
            for (int i = 0; i < kWindows && window == 0; ++i) {
                const Window w = windows[attempts_++ % kWindows];
                bool used = false;
                for (Window u : screenWindows_) used |= u == w;
                if (!used) window = w;
            }
            // A screen that keeps its back buffer at a swap, or one whose flush draws the frame
            // again into the other buffer.
            glesSetSwapBehaviour(in_.ConsumeBool() ? GLES_SWAP_REPLAY : GLES_SWAP_PRESERVE);
            const jint configId = in_.ConsumeIntegralInRange<int>(0, 7) == 0 ? anyInt()
                                                                              : display.configId;
            const jint w = in_.ConsumeBool() ? kWindowWidth : size();
            const jint h = in_.ConsumeBool() ? kWindowHeight : size();
            const jlong handle = Java_java_awt_GLESDirectRenderTarget_nativeInitSurfaceData(
                env, nullptr, gles::toHandle(display.egl),
                static_cast<jlong>(window), configId, w, h, anyInt());
            if (handle != 0) {
                screens_.push_back(record(handle));
                screenWindows_.push_back(window);
            }
            break;
        }
        case 1:
            Java_java_awt_GLESRenderer_nativeSetColor(env, nullptr, target(), anyFloat(),
                                                      anyFloat(), anyFloat(), anyFloat());
            break;
        case 2:
            Java_java_awt_GLESRenderer_nativeSetClip(env, nullptr, target(), anyInt(), anyInt(),
                                                     anyInt(), anyInt());
            break;
        case 3: Java_java_awt_GLESRenderer_nativeSetActiveRenderTarget(env, nullptr, target()); break;
        case 4: {
            const jlong h = target();
            // Now and then more points than the colour array holds (2,048): such a draw takes
            // GL's current colour instead.
            jfloatArray a = floats(in_.ConsumeIntegralInRange<int>(0, 7) == 0 ? 4200 : 64);
            Java_java_awt_GLESRenderer_nativeDrawArray(env, nullptr, h, a, countFor(a),
                                                       in_.ConsumeBool() ? anyInt()
                                                                         : in_.ConsumeIntegralInRange<jint>(0, 6));
            break;
        }
        case 5: {
            const jlong h = target();
            jfloatArray a = floats();
            Java_java_awt_GLESRenderer_nativeFillArc(env, nullptr, h, a, countFor(a));
            break;
        }
        case 6: {
            const jlong h = target();
            jfloatArray a = floats();
            Java_java_awt_GLESRenderer_nativeFillRoundRect(env, nullptr, h, a, countFor(a));
            break;
        }
        case 7: {
            const jlong h = target();
            const jint a = anyInt(), b = anyInt(), c = size(), d = size();
            switch (in_.ConsumeIntegralInRange<int>(0, 2)) {
            case 0: Java_java_awt_GLESRenderer_nativeFillRect(env, nullptr, h, a, b, c, d); break;
            case 1: Java_java_awt_GLESRenderer_nativeDrawRect(env, nullptr, h, a, b, c, d); break;
            default: Java_java_awt_GLESRenderer_nativeDrawLine(env, nullptr, h, a, b, c, d); break;
            }
            break;
        }
        case 8: {
            const jlong h = imageTarget();
            GLESImage *im = image();
            const jint x = anyInt(), y = anyInt();
            const jint tw = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<jint>(-2, 40) : anyInt();
            const jint th = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<jint>(-2, 40) : anyInt();
            Java_java_awt_GLESRenderer_nativeTileRect(env, nullptr, h, gles::toHandle(im), x, y,
                                                      tw, th, size(), size());
            break;
        }
        case 9: {
            const jlong h = imageTarget();
            GLESImage *im = image();
            const jint x = anyInt(), y = anyInt(), c1 = anyInt(), c2 = anyInt();
            Java_java_awt_GLESRenderer_nativeDrawImage(env, nullptr, h, gles::toHandle(im), x, y,
                                                       c1, c2, size(), size());
            break;
        }
        case 10: {
            const jlong h = target();
            if (in_.ConsumeBool())
                Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(env, nullptr, h);
            else
                Java_com_kovel_GLESAffiner_nativeMultMatrix(env, nullptr, h, floats(8));
            break;
        }
        case 11: {
            const jlong h = target();
            const bool direct = in_.ConsumeBool();
            GLESSurfaceData *s = record(h);
            const bool compare = s != nullptr && !screens_.empty() && s == screens_[0] &&
                                 cleanFrame_ == flushCounter && !frameTainted_;
            // The frame drawn again with the record off and nothing held, from the same start, when
            // nothing but the library's own calls made it.
            const bool twice = compare && !oracleTainted_ && !faultsInjected_ && !oracleRunning_;
            std::vector<uint32_t> posted;
            if (compare) posted = screenPixels();
            const size_t remainingAtFlush = in_.remaining_bytes();
            const uint32_t before = flushCounter;
            auto flush = [&] {
                if (direct)
                    Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(env, nullptr, h);
                else
                    Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(env, nullptr, h);
            };
            oracle::Frame on;
            if (twice) {
                on = oracle::capture(firstScreen(), display.x11, flush);
                on.posted = posted;
            } else {
                flush();
            }
            const bool flushedOnce = flushCounter == before + 1 && !frameTainted_;
            // Both buffers of the frame hold the same picture: the posted one, and after the
            // swap the replay into the buffer the swap painted over, or the buffer EGL kept.
            if (compare && !posted.empty() && flushedOnce && !hostDrewInFrame_) {
                const std::vector<uint32_t> replayed = twice ? on.after : screenPixels();
                ++framesCompared;
                for (size_t i = 0; i < posted.size() && i < replayed.size(); ++i)
                    if (posted[i] != replayed[i]) {
                        char where[96];
                        snprintf(where, sizeof where, "pixel %zu,%zu: 0x%08x posted, 0x%08x replayed",
                                 i % kWindowWidth, i / kWindowWidth, posted[i], replayed[i]);
                        violation("the two buffers of a frame differ", where);
                    }
            }
            if (twice && flushedOnce) drawAgainWithoutRecord(on, remainingAtFlush, flush);
            break;
        }
        case 12: {
            const jlong h = target();
            const jint x = anyInt(), y = anyInt(), w = size(), hh = size();
            Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(env, nullptr, h, x, y,
                                                                           w, hh, canvas());
            break;
        }
        case 13:
            Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(env, nullptr, target());
            break;
        case 14:
            Java_java_awt_GLESToolkit_nativeSetClipWithStencil(env, nullptr, in_.ConsumeBool());
            break;
        case 15: makeImage(); break;
        case 16:
            if (GLESImage *im = image())
                if (im->width > 0 && im->width <= 70 && im->height > 0 && im->height <= 70)
                    givePixels(im);
            break;
        case 17:
            if (GLESImage *im = image()) giveUp(im);
            break;
        case 18:
            switch (in_.ConsumeIntegralInRange<int>(0, 3)) {
            case 0: glesSetTextureCacheSize(in_.ConsumeBool() ? in_.ConsumeIntegralInRange<jint>(1, 64) : anyInt()); break;
            case 1: glesSetTextureCacheBufferSize(in_.ConsumeBool() ? in_.ConsumeIntegralInRange<jint>(0, 8) : anyInt()); break;
            case 2: glesSetTextureCacheLoad(anyFloat()); break;
            default: glesSetTextureCacheVerbose(); break;
            }
            break;
        case 19:
            switch (in_.ConsumeIntegralInRange<int>(0, 5)) {
            case 0: glesFreeAllTextures(); break;
            case 1:
                if (GLESImage *im = image()) glesReleaseTexture(&im->texture);
                break;
            case 2: getTotalSizeOfCachedTextures(); break;
            case 3: glesNeededInFlush(image()); break;
            case 4: glesDisposeImage(nullptr); break;
            default:
                // The host's own acquisitions, with the render context current (the first
                // screen's, which holds the textures).
                if (GLESImage *im = image())
                    if (!screens_.empty() && eglGetCurrentContext() == screens_[0]->context)
                        glesGetTexture(&im->texture, anyInt());
                break;
            }
            break;
        case 20: {
            if (offScreens_.size() >= kMaxOffScreens) break;
            const jlong h = imageTarget();
            const jlong o = Java_java_awt_GLESOffScreenRenderTarget_nativeInitSurfaceData(
                env, nullptr, h, gles::toHandle(image()));
            if (o != 0) offScreens_.push_back(record(o));
            break;
        }
        case 21:
            Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__JJ(
                env, nullptr, imageTarget(), gles::toHandle(image()));
            break;
        case 22: {
            static const char *const kEgl[] = {
                "eglMakeCurrent",  "eglSwapBuffers",         "eglCreatePbufferSurface",
                "eglCreateContext", "eglCreateWindowSurface", "eglChooseConfig",
                "eglQuerySurface", "eglSwapInterval"};
            static const EGLint kErrors[] = {EGL_BAD_ALLOC, EGL_BAD_SURFACE, EGL_CONTEXT_LOST,
                                             EGL_BAD_MATCH, EGL_BAD_CONFIG};
            gli::failEgl(in_.PickValueInArray(kEgl), in_.ConsumeIntegralInRange<int>(1, 3),
                         in_.PickValueInArray(kErrors));
            break;
        }
        case 23: {
            static const GLenum kGlErrors[] = {GL_OUT_OF_MEMORY, GL_OUT_OF_MEMORY,
                                               GL_INVALID_VALUE, GL_INVALID_OPERATION};
            if (in_.ConsumeBool())
                gli::injectGlErrorAfter("glTexImage2D", in_.PickValueInArray(kGlErrors),
                                        in_.ConsumeIntegralInRange<int>(1, 4));
            else
                gli::setNextGlError(in_.PickValueInArray(kGlErrors));
            break;
        }
        case 24:
            allochook::failNth(in_.ConsumeIntegralInRange<int>(1, 4),
                               in_.ConsumeIntegralInRange<int>(1, 2));
            break;
        case 25: {  // the small exported functions
            GLESImage *im = image();
            switch (in_.ConsumeIntegralInRange<int>(0, 9)) {
            case 0: glesNextPowerOfTwo(anyInt()); break;
            case 1: glesGetBytesFormat(anyInt()); break;
            case 2: glesGetImageFormat(anyInt()); break;
            case 3:
                if (im) glesGetPixelDataFormat(im), glesGetBytesPerTexel(im);
                break;
            case 4: glesImageDisplayFormat(static_cast<uint32_t>(anyInt())); break;
            case 5: showLeak(anyInt(), "fuzz"), showFreeMem("fuzz"), freeMem(); break;
            case 6:
                glesPrintGLError();
                glesPrintEGLError();
                glesIsClipWithStencilRequested();
                break;
            case 7:
                glesPrintGLInfo();
                if (!screens_.empty()) glesPrintInfo(display.egl, screens_[0]->config);
                break;
            case 8: {
                const jlong h = target();
                Java_java_awt_GLESPlatformScreen_nativeGetEGLContext(env, nullptr, h);
                jni_.clearPending();
                Java_java_awt_GLESPlatformScreen_nativeGetEGLSurface(env, nullptr, h);
                jni_.clearPending();
                Java_java_awt_GLESDirectRenderTarget_nativeDispose(env, nullptr, h);
                Java_java_awt_GLESOffScreenRenderTarget_nativeDispose(env, nullptr, h);
                Java_java_awt_GLESRenderer_nativeGetMaxNumJobs(env, nullptr);
                break;
            }
            default: Java_com_kovel_GLESAffiner_nativePrintln(env, nullptr, in_.ConsumeIntegral<jlong>()); break;
            }
            break;
        }
        case 26: {  // a frame long enough to fill the queue
            const jlong h = target();
            const int n = in_.ConsumeIntegralInRange<int>(1000, 1100);
            for (int i = 0; i < n && !jni_.pending(); ++i)
                Java_java_awt_GLESRenderer_nativeFillRect(env, nullptr, h, i % 60, i % 40, 3, 3);
            break;
        }
        case 27: {  // a job function of the host's own
            GLESSurfaceData *s = record(target());
            if (s != nullptr) GLES_postJob(env, outsideJob, s, nullptr, anyInt(), 0, 0, 0, 0, 0);
            break;
        }
        case 28: {  // the clip functions the queue uses, called by the host
            GLESJob job;
            memset(&job, 0, sizeof job);
            for (GLfloat &f : job.clip) f = anyFloat();
            GLESSurfaceData *s = record(target());
            GLESCanvas *c = s ? s->canvas : nullptr;
            glesSetStencilForClipRect(&job, c);
            if (in_.ConsumeBool()) resetStencilBuffer();
            if (c != nullptr) glesPrepareForSystemJob(env, c);
            break;
        }
        case 36: {
            // The host's own GL between natives, bracketed: the groups it touched, or all.
            glesBeginForeignGL();
            const jint groups = foreignGL(true);
            glesEndForeignGL(in_.ConsumeBool() ? GLES_GL_ALL : groups);
            break;
        }
        case 29:
        case 30: {  // targets interleaved: each job with its target's own colour and clip
            for (int i = in_.ConsumeIntegralInRange<int>(2, 5); i > 0 && !jni_.pending(); --i) {
                const jlong h = target();
                if (in_.ConsumeBool())
                    Java_java_awt_GLESRenderer_nativeSetColor(env, nullptr, h, anyFloat(),
                                                              anyFloat(), anyFloat(), 1);
                if (in_.ConsumeBool())
                    Java_java_awt_GLESRenderer_nativeSetClip(env, nullptr, h, anyInt() & 63,
                                                             anyInt() & 63, size(), size());
                if (in_.ConsumeBool())
                    Java_java_awt_GLESRenderer_nativeFillRect(env, nullptr, h, anyInt() & 63,
                                                              anyInt() & 63, size(), size());
                else if (GLESImage *im = image())
                    Java_java_awt_GLESRenderer_nativeDrawImage(env, nullptr, imageTarget(h),
                                                               gles::toHandle(im), anyInt() & 63,
                                                               anyInt() & 63, 0, 0, size(), size());
            }
            break;
        }
        default: {  // the most common calls again, so that frames get drawn
            const jlong h = target();
            if (in_.ConsumeBool()) {
                Java_java_awt_GLESRenderer_nativeFillRect(env, nullptr, h,
                                                          in_.ConsumeIntegralInRange<jint>(-4, 70),
                                                          in_.ConsumeIntegralInRange<jint>(-4, 50),
                                                          in_.ConsumeIntegralInRange<jint>(0, 30),
                                                          in_.ConsumeIntegralInRange<jint>(0, 30));
            } else if (GLESImage *im = image()) {
                Java_java_awt_GLESRenderer_nativeDrawImage(
                    env, nullptr, imageTarget(h), gles::toHandle(im),
                    in_.ConsumeIntegralInRange<jint>(-4, 70),
                    in_.ConsumeIntegralInRange<jint>(-4, 50), 0, 0,
                    in_.ConsumeIntegralInRange<jint>(0, 40), in_.ConsumeIntegralInRange<jint>(0, 40));
            }
            break;
        }
        }
    }

    oracle::Screen firstScreen() const {
        return {screens_[0], screenWindows_[0], kWindowWidth, kWindowHeight};
    }

    // The frame that has just been flushed, drawn again from its start with the library's record
    // off: the input rewound to where the frame began, each target's colour and clip and each
    // context's projection and viewport as they were, the jobs that the other targets queued
    // meanwhile taken back, the back buffer painted as it was. The same calls must give the same
    // three pictures. The input then goes on from where the first flush left it.
    template <typename Flush>
    void drawAgainWithoutRecord(const oracle::Frame &on, size_t remainingAtFlush, Flush &&flush) {
        const size_t remainingAfter = in_.remaining_bytes();
        const int steps = frameSteps_;
        oracleRunning_ = true;
        seek(frameStart_.remaining);
        oracle::restoreStart(frameStart_.start);
        for (size_t i = 0; i < frameStart_.queued.size(); ++i) {
            GLESSurfaceData *s = frameStart_.queued[i].first;
            while (s->jobCount > frameStart_.queued[i].second) {
                --s->jobCount;
                gles::releaseJobObject(jni_, s->jobs[s->jobCount].function,
                                       s->jobs[s->jobCount].object);
            }
        }
        oracle::paint(screens_[0], kStartColor);
        jni_.clearPending();
        // Every state call issued before every job, and every draw issued as its job draws it.
        gles::setStateRecordForTests(false);
        gles::setBatchingForTests(false);
        const uint32_t start = flushCounter;
        for (int i = 0; i < steps && flushCounter == start; ++i) {
            step();
            afterStep();
        }
        bool alike = flushCounter == start && frameTainted_ == false;
        oracle::Frame off;
        if (alike) {
            seek(remainingAtFlush);
            off = oracle::capture(firstScreen(), display.x11, flush);
            alike = flushCounter == start + 1;
        }
        gles::setStateRecordForTests(true);
        gles::setBatchingForTests(true);
        oracleRunning_ = false;
        seek(remainingAfter);
        if (!alike) {
            ++framesDiverged;
            return;
        }
        ++framesDrawnTwice;
        const std::string differ = oracle::differences(on, off, kWindowWidth);
        if (!differ.empty()) violation("the frame differs with the record off", differ);
    }

    // Puts the input back to where `remaining` bytes were left (every value is taken from the
    // end of the input).
    void seek(size_t remaining) {
        in_.~FuzzedDataProvider();
        new (&in_) FuzzedDataProvider(data_, remaining);
    }

    // The screen's back buffer, read with its surface current; the surface the library made
    // current is made current again, so that its record of what is current stays true.
    std::vector<uint32_t> screenPixels() {
        GLESSurfaceData *s = screens_[0];
        gles::issueBatchWhereverCurrent();  // what the library holds, before it is read
        const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
        const EGLContext context = eglGetCurrentContext();
        std::vector<uint32_t> px(static_cast<size_t>(kWindowWidth) * kWindowHeight);
        if (eglMakeCurrent(s->display, s->surface, s->surface, s->context) != EGL_TRUE)
            return {};
        glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        eglMakeCurrent(s->display, draw, draw, context);
        return px;
    }

    // A new frame starts from a known picture: the colour the interposer paints the new back
    // buffer at each swap, so that the replay's buffer and the first drawing's start alike.
    void startFrame() {
        cleanFrame_ = flushCounter;
        hostDrewInFrame_ = false;
        GLESSurfaceData *s = screens_[0];
        // Jobs already queued (after a flush in the middle of a call) are drawn in this buffer.
        frameTainted_ = s->jobCount != 0;
        if (frameTainted_) return;
        const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
        const EGLContext context = eglGetCurrentContext();
        if (eglMakeCurrent(s->display, s->surface, s->surface, s->context) != EGL_TRUE) {
            frameTainted_ = true;
            return;
        }
        eglMakeCurrent(s->display, draw, draw, context);
        oracle::paint(s, kStartColor);
        // Where the frame starts, for drawing it again.
        frameStart_.remaining = in_.remaining_bytes();
        frameStart_.start = oracle::saveStart(screens_, offScreens_);
        frameStart_.queued.clear();
        for (auto *list : {&screens_, &offScreens_})
            for (GLESSurfaceData *t : *list)
                if (t != s) frameStart_.queued.emplace_back(t, t->jobCount);
        frameSteps_ = 0;
        oracleTainted_ = false;
    }

    // What must hold between any two calls.
    void afterStep() {
        allochook::disarm();
        if (!jni_.callsWhilePending.empty())
            violation("JNI call made with an exception pending", jni_.callsWhilePending[0]);
        // Java catches whatever the call raised and goes on.
        jni_.clearPending();
        std::string broken = cachecheck::checkInvariants();
        if (!broken.empty()) violation("texture cache", broken);
        if (gles::flushing != 0) violation("queue", "flushing is still set between calls");
        if (gles::jobsRunning != 0 || gles::canvasRunDepth != 0)
            violation("queue", "a job or a run() is still counted as running between calls");
        // Every live global reference is a registered canvas's or a queued job's array.
        size_t held = 0;
        for (auto *list : {&screens_, &offScreens_})
            for (GLESSurfaceData *s : *list) {
                if (s->jobCount < 0 || s->jobCount > GLES_MAX_JOBS)
                    violation("queue", "jobCount " + std::to_string(s->jobCount));
                held += s->canvas != nullptr;
                for (int32_t i = 0; i < s->jobCount; ++i)
                    held += s->jobs[i].object != nullptr &&
                            gles::jobHoldsJavaArray(s->jobs[i].function);
            }
        if (held != jni_.liveGlobalRefs.size())
            violation("JNI", std::to_string(jni_.liveGlobalRefs.size()) +
                                 " global references live, " + std::to_string(held) +
                                 " held by canvases and queued jobs");
        if (!screens_.empty() && cleanFrame_ != flushCounter && !oracleRunning_) startFrame();
        // Images given up while two screens draw go once no queue holds a job that draws them.
        if (!heldBack_.empty() && !oracleRunning_ && gles::jobsRunning == 0) {
            bool queued = false;
            for (auto *list : {&screens_, &offScreens_})
                for (GLESSurfaceData *s : *list) queued |= s->jobCount != 0;
            if (!queued) {
                for (GLESImage *im : heldBack_) glesDisposeImage(im);
                heldBack_.clear();
            }
        }
        // GL holds what the library's record says, whichever target drew last.
        if (!screens_.empty() && eglGetCurrentContext() != EGL_NO_CONTEXT) {
            const std::string gl = glstate::mismatches();
            if (!gl.empty()) violation("GL state", gl);
        }
        size_t listed = 0;
        for (GLESImage *im = GLESUtils_imagesScheduledForDeletion; im != nullptr;
             im = im->nextScheduled) {
            if (!im->scheduledForDeletion)
                violation("deferred deletion", "an image on the list is not marked");
            if (++listed > 10000) violation("deferred deletion", "the list has a cycle");
        }
    }

    void tearDown() {
        gli::reset();
        gli::setRecording(tracing);
        gli::setPoisonOnSwap(false);
        allochook::disarm();
        // The next frame: every canvas let go, every queue flushed, every image given up.
        for (auto *list : {&screens_, &offScreens_})
            for (GLESSurfaceData *s : *list)
                Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni_, nullptr,
                                                                                gles::toHandle(s));
        for (GLESSurfaceData *s : offScreens_) {
            Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(jni_, nullptr,
                                                                            gles::toHandle(s));
            jni_.clearPending();
        }
        for (GLESSurfaceData *s : screens_) {
            Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni_, nullptr,
                                                                     gles::toHandle(s));
            jni_.clearPending();
        }
        while (!images_.empty()) giveUp(images_.back());
        for (GLESImage *im : heldBack_) glesDisposeImage(im);
        heldBack_.clear();
        // Images still scheduled when no target could flush: disposed of as the drain would.
        while (GLESImage *im = GLESUtils_imagesScheduledForDeletion) {
            if (!screens_.empty()) violation("deferred deletion", "the last flush left images");
            GLESUtils_imagesScheduledForDeletion = im->nextScheduled;
            glesDisposeImage(im);
        }
        if (!jni_.liveGlobalRefs.empty())
            violation("JNI", std::to_string(jni_.liveGlobalRefs.size()) +
                                 " global references left after the last flush");
        for (GLESSurfaceData *s : offScreens_) gles::destroyOffScreenTargetForTests(s);
        for (GLESSurfaceData *s : screens_) {
            eglMakeCurrent(s->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroySurface(s->display, s->surface);
            eglDestroyContext(s->display, s->context);
            free(s->jobs);
            free(s);
        }
        for (void (*reset)() : {gles::resetTargetsForTests, gles::resetQueueForTests,
                                gles::resetCacheForTests, gles::resetClipForTests,
                                gles::resetPrimitivesForTests, gles::resetTransformsForTests})
            reset();
        // Every block the library (or this producer) took from malloc has gone back.
        std::map<void *, int> live;
        for (void *p : allochook::allocated()) live[p]++;
        for (void *p : allochook::freed()) live[p]--;
        for (const auto &[p, n] : live)
            if (n > 0) violation("memory", "a block allocated in this input was never freed");
    }

    const uint8_t *data_;
    FuzzedDataProvider in_;
    fakejni::Env jni_;
    std::vector<GLESSurfaceData *> screens_, offScreens_;
    std::vector<Window> screenWindows_;  // each screen's window
    std::vector<GLESImage *> images_;
    // Given up while a second screen exists: disposed of by the harness once no queue holds jobs.
    std::vector<GLESImage *> heldBack_;
    // The first screen's frame as it started: the input's position, the targets' colours, clips
    // and projections, the jobs queued on every other target.
    struct FrameStart {
        size_t remaining = 0;
        oracle::Start start;
        std::vector<std::pair<GLESSurfaceData *, int32_t>> queued;
    } frameStart_;
    int frameSteps_ = 0;           // calls made since the frame started
    bool oracleTainted_ = true;    // the frame cannot be drawn again from its start
    bool faultsInjected_ = false;  // faults were armed in this input: no frame is drawn again
    bool oracleRunning_ = false;   // the frame is being drawn again
    int attempts_ = 0;
    int runDepth_ = 0;
    uint32_t cleanFrame_ = UINT32_MAX;  // flushCounter when the screen's frame was last cleared
    bool frameTainted_ = true;
    // The host drew between natives in this frame, where the window shows: the buffer the replay
    // draws does not have it (the frame drawn again from its start does).
    bool hostDrewInFrame_ = false;
};

// A job function from outside the library, posted through the exported GLES_postJob.
jint outsideJob(JNIEnv *, GLESSurfaceData *, void *, jint a0, jint, jint, jint, jint, jint) {
    if (activeRun != nullptr) activeRun->hostJob(a0);
    return a0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // libFuzzer may close stderr (-close_fd_mask) against the library's many messages; the
    // harness keeps its own copy for its reports.
    reportFd = dup(2);
    tracing = getenv("RENDER_FUZZER_TRACE") != nullptr;
    if (!hostOpenDisplay(&display)) {
        report("render_fuzzer: no display (set DISPLAY to an X server)\n");
        exit(1);
    }
    // Mesa's X11 requests for hostile sizes fail asynchronously; the reads of what a window
    // shows sync the connection and would hand such an error to Xlib's default handler, which
    // ends the process. What the harness reads is checked by itself.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    // Side by side, so that what each window shows can be read from the X server.
    for (int i = 0; i < kWindows; ++i) {
        windows[i] = hostCreateWindow(&display, kWindowWidth, kWindowHeight);
        XMoveWindow(display.x11, windows[i], i * (kWindowWidth + 8), 0);
    }
    XSync(display.x11, False);
    gli::setRecording(tracing);
    gli::setPoisonOnSwap(true, kPoison[0], kPoison[1], kPoison[2], kPoison[3]);
    atexit(printTotals);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ++inputs;
    allochook::resetCount();
    gli::setPoisonOnSwap(true, kPoison[0], kPoison[1], kPoison[2], kPoison[3]);
    Run(data, size).all();
    return 0;
}
