// JNI side of the desktop host stand-in (com.kovel.host.GLESHost): what a device's VM hands the
// toolkit (the EGL display, a native window, a configuration id) and the pixel read-back that the
// tests and the demo use. Bad arguments raise Java exceptions; nothing here may crash the VM.
#include <jni.h>
#include <stdint.h>
#include <stdlib.h>

#include "host_display.h"
#include "glesrender.h"
#include "host_readback.h"
#include "jni_support.h"

namespace {

// A VM has one display, opened once and shared by every window.
HostDisplay hostDisplay;
bool opened = false;

bool requireOpen(JNIEnv *env) {
    if (opened) return true;
    throwNew(env, "java/lang/IllegalStateException", "the host display is not open");
    return false;
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_kovel_host_GLESHost_nativeOpenDisplay(JNIEnv *, jclass) {
    if (!opened) opened = hostOpenDisplay(&hostDisplay);  // prints why on failure
    return opened ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_kovel_host_GLESHost_nativeCloseDisplay(JNIEnv *, jclass) {
    if (opened) hostCloseDisplay(&hostDisplay);
    opened = false;
}

JNIEXPORT jlong JNICALL Java_com_kovel_host_GLESHost_nativeGetEGLDisplay(JNIEnv *env, jclass) {
    return requireOpen(env) ? toHandle(hostDisplay.egl) : 0;
}

JNIEXPORT jint JNICALL Java_com_kovel_host_GLESHost_nativeGetConfigId(JNIEnv *env, jclass) {
    return requireOpen(env) ? hostDisplay.configId : 0;
}

JNIEXPORT jlong JNICALL Java_com_kovel_host_GLESHost_nativeCreateWindow(JNIEnv *env, jclass,
                                                                        jint width, jint height) {
    if (!requireOpen(env)) return 0;
    // X takes 16-bit sizes; 0 is a protocol error that would end the VM.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        throwNew(env, "java/lang/IllegalArgumentException", "window size out of range");
        return 0;
    }
    Window w = hostCreateWindow(&hostDisplay, width, height);
    if (w == 0) throwNew(env, "java/lang/IllegalStateException", "cannot create a window");
    return static_cast<jlong>(w);  // an XID: small and positive on every ABI
}

JNIEXPORT void JNICALL Java_com_kovel_host_GLESHost_nativeDestroyWindow(JNIEnv *env, jclass,
                                                                        jlong window) {
    if (!requireOpen(env)) return;
    if (window == 0) return;
    hostDestroyWindow(&hostDisplay, static_cast<Window>(window));
}

JNIEXPORT jlong JNICALL Java_com_kovel_host_GLESHost_nativeGetCurrentEGLSurface(JNIEnv *,
                                                                               jclass) {
    return toHandle(eglGetCurrentSurface(EGL_DRAW));
}

JNIEXPORT jlong JNICALL Java_com_kovel_host_GLESHost_nativeGetCurrentEGLContext(JNIEnv *,
                                                                               jclass) {
    return toHandle(eglGetCurrentContext());
}

JNIEXPORT jboolean JNICALL Java_com_kovel_host_GLESHost_nativeBufferKeptAtSwap(JNIEnv *, jclass) {
    EGLint behaviour = 0;
    return eglQuerySurface(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW),
                           EGL_SWAP_BEHAVIOR, &behaviour) == EGL_TRUE &&
                   behaviour == EGL_BUFFER_PRESERVED
               ? JNI_TRUE
               : JNI_FALSE;
}

// Fills rgba with the rectangle at the toolkit's (x, y) of the current surface, top row first,
// four bytes R, G, B, A per pixel.
JNIEXPORT void JNICALL Java_com_kovel_host_GLESHost_nativeReadPixels(JNIEnv *env, jclass, jint x,
                                                                     jint y, jint width,
                                                                     jint height,
                                                                     jbyteArray rgba) {
    if (rgba == nullptr) {
        throwNew(env, "java/lang/NullPointerException", "rgba");
        return;
    }
    int surfaceWidth = 0, surfaceHeight = 0;
    if (!hostCurrentSurfaceSize(&surfaceWidth, &surfaceHeight)) {
        throwNew(env, "java/lang/IllegalStateException", "no EGL surface is current");
        return;
    }
    // 64-bit sums: x + width must not wrap around.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 ||
        static_cast<int64_t>(x) + width > surfaceWidth ||
        static_cast<int64_t>(y) + height > surfaceHeight) {
        throwNew(env, "java/lang/IllegalArgumentException",
                 "rectangle is not inside the current surface");
        return;
    }
    const int64_t bytes = static_cast<int64_t>(width) * height * 4;
    if (env->GetArrayLength(rgba) < bytes) {
        throwNew(env, "java/lang/IllegalArgumentException", "rgba is shorter than width*height*4");
        return;
    }
    auto *buffer = static_cast<uint8_t *>(malloc(static_cast<size_t>(bytes)));
    if (buffer == nullptr) {
        throwNew(env, "java/lang/OutOfMemoryError", "read-back buffer");
        return;
    }
    // A reader of GL between natives: what the renderer holds is drawn first.
    glesBeginForeignGL();
    hostReadCurrentSurface(x, y, width, height, buffer);
    glesEndForeignGL(0);
    env->SetByteArrayRegion(rgba, 0, static_cast<jsize>(bytes), reinterpret_cast<jbyte *>(buffer));
    free(buffer);
}

}  // extern "C"
