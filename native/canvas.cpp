// Native canvases: a Java object that draws into a rectangle of a target by itself. While one is
// registered, the queue calls its run() before every job, and every clip applied to the target
// goes through the stencil buffer, which writes 0 over the canvas rectangle so that the toolkit's
// drawing leaves it alone. The scissor box alone could not keep a hole in the clip.
#include "gles_private.h"

#include <stdlib.h>

namespace {

void releaseCanvas(JNIEnv *env, GLESCanvas *canvas) {
    if (canvas->canvasRef != nullptr) env->DeleteGlobalRef(canvas->canvasRef);
    free(canvas);
}

// Without stencil clipping requested, the enabled test follows the canvas: the stencil test while
// one is registered, the scissor test otherwise. With it requested, the target's creation enabled
// the stencil test for good.
void followCanvasWithClipTest(bool withCanvas) {
    if (glesIsClipWithStencilRequested()) return;
    // The test now follows this target; the next job of any other target that needs the other
    // test switches it back.
    gles::enableClipTest(withCanvas ? gles::ClipTest::kStencil : gles::ClipTest::kScissor);
}

}  // namespace

// Neither native makes the target current: the clip test is switched on the context current now,
// as the record of it says. A registration that fails leaves the target as it was.
GLES_JNI void JNICALL Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(
    JNIEnv *env, jclass, jlong surfaceData, jint x, jint y, jint width, jint height,
    jobject canvasObject) {
    GLESSurfaceData *surface = gles::targetOf(env, surfaceData);
    if (surface == nullptr) return;
    // GetObjectClass on null would crash the VM.
    if (canvasObject == nullptr) {
        gles::throwByName(env, "java/lang/NullPointerException", "canvas");
        return;
    }
    auto *canvas = static_cast<GLESCanvas *>(malloc(sizeof(GLESCanvas)));
    if (canvas == nullptr) {
        glesThrowOOM(env, "NATIVE CODE: failed to malloc structure for GLESCanvas");
        return;
    }
    // x + 1, not x: the clip rectangle's x carries the same shift, and the stencil path draws the
    // two in the same coordinates. 32-bit wrap-around, as on the device, for the largest int.
    canvas->x = static_cast<int32_t>(static_cast<uint32_t>(x) + 1u);
    canvas->y = y;
    canvas->width = width;
    canvas->height = height;
    canvas->canvasRef = nullptr;

    jclass cls = env->GetObjectClass(canvasObject);
    canvas->runMethod = env->GetMethodID(cls, "run", "()V");
    env->DeleteLocalRef(cls);  // allowed with the NoSuchMethodError pending
    if (canvas->runMethod == nullptr) {
        free(canvas);  // the caller sees the NoSuchMethodError
        return;
    }
    canvas->canvasRef = env->NewGlobalRef(canvasObject);
    if (canvas->canvasRef == nullptr) {
        free(canvas);
        // Said aloud: otherwise the toolkit would draw over a canvas it believes registered.
        glesThrowOOM(env, "NATIVE CODE: failed to create a global reference to the canvas");
        return;
    }

    // The toolkit unregisters before it registers anew; if it does not, the earlier canvas is
    // replaced, and its record and global reference must not be lost.
    if (surface->canvas != nullptr) releaseCanvas(env, surface->canvas);
    surface->canvas = canvas;
    surface->clipDirty = 1;  // the next job writes the canvas hole into the stencil buffer
    followCanvasWithClipTest(true);
}

GLES_JNI void JNICALL Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(
    JNIEnv *env, jclass, jlong surfaceData) {
    GLESSurfaceData *surface = gles::targetOf(env, surfaceData);
    if (surface == nullptr) return;
    if (surface->canvas != nullptr) {
        releaseCanvas(env, surface->canvas);
        surface->canvas = nullptr;
    }
    // Whether or not a canvas was registered: the next job applies its clip afresh, by scissor
    // again unless stencil clipping was requested.
    surface->clipDirty = 1;
    followCanvasWithClipTest(false);
}
