// The on-screen render target: the window surface, its EGL context (which the off-screen targets
// made from it share) and the GL state that every drawing job relies on; also the
// clip-with-stencil switch, the swap behaviour and the power-of-two helper that sizes textures.
#include "gles_private.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace gles {

uint8_t glesClipWithStencil = 0;

// GLES_SWAP_PRESERVE or GLES_SWAP_REPLAY as set by glesSetSwapBehaviour; kSwapUnset until then,
// when the environment decides.
constexpr jint kSwapUnset = -1;
jint swapBehaviour = kSwapUnset;

void resetTargetsForTests() {
    glesClipWithStencil = 0;
    swapBehaviour = kSwapUnset;
}

}  // namespace gles

namespace {

const EGLint eglSurfaceAttributeList[] = {EGL_RENDER_BUFFER, EGL_BACK_BUFFER, EGL_NONE};

jlong failCreation(JNIEnv *env, const char *message) {
    glesThrowException(env, message);
    return 0;
}

// The swap behaviour asked for: the host's call, else the environment, else preserving.
jint requestedSwapBehaviour() {
    if (gles::swapBehaviour != gles::kSwapUnset) return gles::swapBehaviour;
    const char *env = getenv("GLESRENDER_SWAP_BEHAVIOUR");
    if (env != nullptr && strcmp(env, "replay") == 0) return GLES_SWAP_REPLAY;
    return GLES_SWAP_PRESERVE;
}

const char *const kReplayNote =
    "glesrender: the back buffer is not kept at a swap: every job of a frame is drawn again into "
    "the new back buffer after each swap\n";

// Decides whether the flush must draw the frame again after the swap. Where the window's
// configuration can keep the back buffer and preserving is asked for, EGL is told to keep it, and
// each job is drawn once: a replay into a kept buffer would blend every translucent job a second
// time. Otherwise the queue replays, whatever EGL says it does, and the warnings say so.
void chooseSwapBehaviour(GLESSurfaceData *s) {
    s->preservesBuffer = 0;
    EGLint surfaceType = 0;
    if (requestedSwapBehaviour() == GLES_SWAP_PRESERVE &&
        eglGetConfigAttrib(s->display, s->config, EGL_SURFACE_TYPE, &surfaceType) == EGL_TRUE &&
        (surfaceType & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) != 0)
        eglSurfaceAttrib(s->display, s->surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED);

    EGLint value = 0;
    if (eglQuerySurface(s->display, s->surface, EGL_SWAP_BEHAVIOR, &value) != EGL_TRUE) {
        fputs("Warning (eglQuerySurface failed): it cannot be verified that the underlying EGL "
              "implementation preservers the color buffer when it gets posted. This might cause "
              "rendering errors!\n",
              stderr);
        fputs(kReplayNote, stderr);
        return;  // no value is known, so there is nothing to compare
    }
    if (value != EGL_BUFFER_PRESERVED) {
        fprintf(stderr,
                "Warning (bad swapBehavior: 0x%x): the underlying EGL implementation does not "
                "guarantee to preserve the color buffer when it gets posted. This might cause "
                "rendering errors!\n",
                value);
        fputs(kReplayNote, stderr);
        return;
    }
    // Kept by EGL: replaying only if the host asked for it (a buffer EGL keeps anyway then sees
    // translucent jobs twice, which is the host's choice).
    s->preservesBuffer = requestedSwapBehaviour() == GLES_SWAP_PRESERVE ? 1 : 0;
}

// GL state that every drawing job takes for granted.
void setUpGL(GLESSurfaceData *s) {
    // A window of no size has no pixels: GL would refuse its viewport and projection with
    // GL_INVALID_VALUE (left pending for the caller's next glGetError), and nothing is seen there.
    const bool hasPixels = s->width > 0 && s->height > 0;
    if (hasPixels) glViewport(0, 0, s->width, s->height);
    glEnable(glesIsClipWithStencilRequested() ? GL_STENCIL_TEST : GL_SCISSOR_TEST);
    gles::glState.clipTest =
        glesIsClipWithStencilRequested() ? gles::ClipTest::kStencil : gles::ClipTest::kScissor;
    s->clip[0] = 0.0f;
    s->clip[1] = 0.0f;
    s->clip[2] = static_cast<GLfloat>(s->width);
    s->clip[3] = static_cast<GLfloat>(s->height);
    memset(s->appliedClip, 0, sizeof s->appliedClip);
    s->clipDirty = 1;
    // The projection matrix stays the current matrix for good: every later matrix operation of
    // the library acts on it. One unit per pixel, y up.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (hasPixels)
        glOrthof(0, static_cast<GLfloat>(s->width), 0, static_cast<GLfloat>(s->height), 0.0f,
                 1.0f);
    glBindTexture(GL_TEXTURE_2D, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glEnable(GL_BLEND);
    gles::glState.blend = gles::Switch::kEnabled;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    gles::endTargetSetUp();
}

}  // namespace

GLES_JNI jlong JNICALL Java_java_awt_GLESDirectRenderTarget_nativeInitSurfaceData(
    JNIEnv *env, jclass, jlong display, jlong nativeWindow, jint configId, jint width, jint height,
    jint /*bitsPerPixel: the configuration id alone decides*/) {
    auto *s = static_cast<GLESSurfaceData *>(malloc(sizeof(GLESSurfaceData)));
    if (s == nullptr) return failCreation(env, "failed to create native GLESSurfaceData");
    memset(s, 0, sizeof *s);
    s->jobs = static_cast<GLESJob *>(malloc(GLES_MAX_JOBS * sizeof(GLESJob)));
    if (s->jobs == nullptr) {
        free(s);
        return failCreation(env, "failed to create native GLESSurfaceData->jobs");
    }
    s->nativeWindow = static_cast<EGLNativeWindowType>(static_cast<intptr_t>(nativeWindow));
    s->display = gles::fromHandle<void>(display);
    s->width = width;
    s->height = height;
    s->jobCount = 0;
    s->canvas = nullptr;
    s->textureWidth = glesNextPowerOfTwo(width);
    s->textureHeight = glesNextPowerOfTwo(height);
    const GLfloat black[4] = {0, 0, 0, 1.0f};
    memcpy(s->color, black, sizeof black);
    memset(s->appliedColor, 0, sizeof s->appliedColor);

    // Releases what exists so far, newest first, and raises the exception.
    auto fail = [&](const char *message) {
        free(s->jobs);
        free(s);
        return failCreation(env, message);
    };

    const EGLint configAttributes[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLint count = 0;
    if (eglChooseConfig(s->display, configAttributes, &s->config, 1, &count) == EGL_FALSE) {
        glesPrintEGLError();
        return fail("eglChooseConfig failed in native code");
    }
    if (count <= 0) {
        glesPrintEGLError();
        return fail("eglChooseConfig return no usable config");
    }

    s->surface =
        eglCreateWindowSurface(s->display, s->config, s->nativeWindow, eglSurfaceAttributeList);
    if (s->surface == EGL_NO_SURFACE) {
        glesPrintEGLError();
        return fail("EGL_NO_SURFACE: cannot create surface");
    }
    chooseSwapBehaviour(s);

    s->context = eglCreateContext(s->display, s->config, EGL_NO_CONTEXT, nullptr);
    if (s->context == EGL_NO_CONTEXT) {
        glesPrintEGLError();
        eglDestroySurface(s->display, s->surface);
        return fail("EGL_NO_CONTEXT: cannot create context");
    }
    gles::issueBatchWhereverCurrent();
    if (eglMakeCurrent(s->display, s->surface, s->surface, s->context) != EGL_TRUE) {
        glesPrintEGLError();
        eglDestroyContext(s->display, s->context);
        eglDestroySurface(s->display, s->surface);
        return fail("eglMakeCurrent error");
    }
    if (eglSwapInterval(s->display, 1) != EGL_TRUE) {
        fputs("eglSwapInterval failed\n", stderr);
        glesPrintEGLError();
    }
    // A new context: nothing of what the library knew of GL holds for it.
    gles::forgetGLState();
    gles::glState.context = EGL_NO_CONTEXT;
    gles::noteCurrent(s);
    setUpGL(s);
    return gles::toHandle(s);
}

// Targets live until the process ends: disposal releases nothing.
GLES_JNI void JNICALL Java_java_awt_GLESDirectRenderTarget_nativeDispose(JNIEnv *, jclass, jlong) {}

namespace {

// The screen's EGL handles as Java ints (cut to 32 bits on 64-bit hosts: for comparing and
// printing). Any record will do; the target is not made current.
template <typename Handle>
jint eglHandleOf(JNIEnv *env, jlong surfaceData, Handle GLESSurfaceData::*field) {
    const GLESSurfaceData *s = gles::targetOf(env, surfaceData);
    if (s == nullptr) return 0;
    return static_cast<jint>(reinterpret_cast<intptr_t>(s->*field));
}

}  // namespace

GLES_JNI jint JNICALL Java_java_awt_GLESPlatformScreen_nativeGetEGLContext(JNIEnv *env, jclass,
                                                                           jlong surfaceData) {
    return eglHandleOf(env, surfaceData, &GLESSurfaceData::context);
}

GLES_JNI jint JNICALL Java_java_awt_GLESPlatformScreen_nativeGetEGLSurface(JNIEnv *env, jclass,
                                                                           jlong surfaceData) {
    return eglHandleOf(env, surfaceData, &GLESSurfaceData::surface);
}

GLES_JNI void JNICALL Java_java_awt_GLESToolkit_nativeSetClipWithStencil(JNIEnv *, jclass,
                                                                         jboolean flag) {
    glesRequestClipWithStencil(flag);
}

extern "C" {

GLES_EXPORT void glesRequestClipWithStencil(jboolean flag) { gles::glesClipWithStencil = flag; }

GLES_EXPORT jint glesIsClipWithStencilRequested(void) { return gles::glesClipWithStencil; }

// Other values are ignored, so that a typo cannot switch the replay off.
GLES_EXPORT void glesSetSwapBehaviour(jint mode) {
    if (mode == GLES_SWAP_REPLAY || mode == GLES_SWAP_PRESERVE) gles::swapBehaviour = mode;
}

// Smallest power of two not below n, for n from 2 to 2^30; 1 gives 2, as texture sizes have
// always been at least 2. 0 and negative n give 0.
GLES_EXPORT jint glesNextPowerOfTwo(jint n) {
    if (n == 1) return 2;
    if (n <= 0) return 0;  // also for INT_MIN, where n - 1 would overflow
    int32_t m = n - 1;
    m |= m >> 1;
    m |= m >> 2;
    m |= m >> 4;
    m |= m >> 8;
    m |= m >> 16;
    return static_cast<jint>(static_cast<uint32_t>(m) + 1u);  // above 2^30: negative
}

}  // extern "C"
