// The natives of java.awt.GLESRenderer for a target's state (colour, clip, which target is
// current) and for geometry. Each checks its target and its Java arguments, raises the Java
// exception when they are bad, and posts one job; the drawing lives in the job functions.
#include "gles_private.h"

#include <stdio.h>

namespace {

void postRectJob(JNIEnv *env, jlong surfaceData, GLESJobFunction function, jint a0, jint a1,
                 jint a2, jint a3) {
    if (GLESSurfaceData *surface = gles::currentTargetOf(env, surfaceData))
        GLES_postJob(env, function, surface, nullptr, a0, a1, a2, a3, 0, 0);
}

void raise(JNIEnv *env, const char *className, const char *format, jint a, jint b = 0) {
    char message[128];
    snprintf(message, sizeof message, format, a, b);
    gles::throwByName(env, className, message);
}

// The jobs read count floats with GetFloatArrayRegion, at posting and again at the replay. A null
// array would crash the VM there, and a count past the array's end would leave an exception
// pending with the buffer half filled; both are refused here, with the exception the toolkit's
// own code would meet. Counts above 2^30 are beyond what the buffers can be sized for.
bool pointsAreUsable(JNIEnv *env, jfloatArray points, jint count) {
    if (points == nullptr) {
        gles::throwByName(env, "java/lang/NullPointerException", "points");
        return false;
    }
    if (count < 0 || count > (1 << 30)) {
        raise(env, "java/lang/IllegalArgumentException", "count %d out of range 0 to 2^30",
              count);
        return false;
    }
    const jsize length = env->GetArrayLength(points);
    if (count > length) {
        raise(env, "java/lang/ArrayIndexOutOfBoundsException",
              "count %d out of bounds for length %d", count, length);
        return false;
    }
    return true;
}

// The job keeps the array and may read it again in a later native call (the replay of a flush
// where the buffer is not kept), when the local reference is long gone: it holds a global
// reference, which the queue deletes when it is emptied.
void postPointsJob(JNIEnv *env, GLESSurfaceData *surface, GLESJobFunction function,
                   jfloatArray points, jint count, jint mode) {
    // A post that does not queue the job deletes the reference itself.
    jobject array = env->NewGlobalRef(points);
    if (array == nullptr) {
        glesThrowOOM(env, "NATIVE CODE: failed to create a global reference to the points");
        return;
    }
    GLES_postJob(env, function, surface, array, count, mode, 0, 0, 0, 0);
}

}  // namespace

GLES_JNI jint JNICALL Java_java_awt_GLESRenderer_nativeGetMaxNumJobs(JNIEnv *, jclass) {
    return GLES_MAX_JOBS;
}

// Stored only: jobs posted afterwards carry it. Nothing is drawn, so no context is needed.
GLES_JNI void JNICALL Java_java_awt_GLESRenderer_nativeSetColor(JNIEnv *env, jclass,
                                                                jlong surfaceData, jfloat r,
                                                                jfloat g, jfloat b, jfloat a) {
    GLESSurfaceData *surface = gles::targetOf(env, surfaceData);
    if (surface == nullptr) return;
    surface->color[0] = r;
    surface->color[1] = g;
    surface->color[2] = b;
    surface->color[3] = a;
}

// The clip is kept in GL window coordinates: y becomes the bottom edge, height - y - h. x gets
// the same +1 as the untextured geometry (x + 1, not x), so that clip and drawing stay aligned.
// 32-bit arithmetic, wrapping for extreme ints rather than overflowing.
GLES_JNI void JNICALL Java_java_awt_GLESRenderer_nativeSetClip(JNIEnv *env, jclass,
                                                               jlong surfaceData, jint x, jint y,
                                                               jint width, jint height) {
    GLESSurfaceData *surface = gles::currentTargetOf(env, surfaceData);
    if (surface == nullptr) return;
    surface->clip[0] = static_cast<GLfloat>(static_cast<int32_t>(int64_t{x} + 1));
    surface->clip[1] =
        static_cast<GLfloat>(static_cast<int32_t>(int64_t{surface->height} - y - height));
    surface->clip[2] = static_cast<GLfloat>(width);
    surface->clip[3] = static_cast<GLfloat>(height);
}

GLES_JNI void JNICALL Java_java_awt_GLESRenderer_nativeSetActiveRenderTarget(JNIEnv *env, jclass,
                                                                             jlong surfaceData) {
    gles::currentTargetOf(env, surfaceData);
}

// A shape of no whole vertex draws nothing and is not posted; neither is a mode GL does not know,
// which would only leave GL_INVALID_ENUM behind for the next glGetError.
GLES_JNI void JNICALL Java_java_awt_GLESRenderer_nativeDrawArray(JNIEnv *env, jclass,
                                                                 jlong surfaceData,
                                                                 jfloatArray points, jint count,
                                                                 jint mode) {
    GLESSurfaceData *surface = gles::currentTargetOf(env, surfaceData);
    if (surface == nullptr || !pointsAreUsable(env, points, count)) return;
    if (count < 2 || mode < GL_POINTS || mode > GL_TRIANGLE_FAN) return;
    postPointsJob(env, surface, gles::glesDrawShapeJob, points, count, mode);
}

// The centre and at least one outline point, or nothing is drawn. An odd count is accepted: the
// job ignores the trailing float.
GLES_JNI void JNICALL Java_java_awt_GLESRenderer_nativeFillArc(JNIEnv *env, jclass,
                                                               jlong surfaceData,
                                                               jfloatArray points, jint count) {
    GLESSurfaceData *surface = gles::currentTargetOf(env, surfaceData);
    if (surface == nullptr || !pointsAreUsable(env, points, count)) return;
    if (count < 4) return;
    postPointsJob(env, surface, gles::glesFillArcJob, points, count, 0);
}

// Four floats per segment: any other count would trip calcLine's assertion and end the VM.
GLES_JNI void JNICALL Java_java_awt_GLESRenderer_nativeFillRoundRect(JNIEnv *env, jclass,
                                                                     jlong surfaceData,
                                                                     jfloatArray points,
                                                                     jint count) {
    GLESSurfaceData *surface = gles::currentTargetOf(env, surfaceData);
    if (surface == nullptr || !pointsAreUsable(env, points, count)) return;
    if (count % 4 != 0) {
        raise(env, "java/lang/IllegalArgumentException", "count %d is not a multiple of 4",
              count);
        return;
    }
    if (count == 0) return;
    postPointsJob(env, surface, gles::glesFillRoundRectJob, points, count, 0);
}

GLES_JNI void JNICALL Java_java_awt_GLESRenderer_nativeFillRect(JNIEnv *env, jclass,
                                                                jlong surfaceData, jint x, jint y,
                                                                jint width, jint height) {
    postRectJob(env, surfaceData, gles::glesFillRectJob, x, y, width, height);
}

GLES_JNI void JNICALL Java_java_awt_GLESRenderer_nativeDrawRect(JNIEnv *env, jclass,
                                                                jlong surfaceData, jint x, jint y,
                                                                jint width, jint height) {
    postRectJob(env, surfaceData, gles::glesDrawRectJob, x, y, width, height);
}

GLES_JNI void JNICALL Java_java_awt_GLESRenderer_nativeDrawLine(JNIEnv *env, jclass,
                                                                jlong surfaceData, jint x1,
                                                                jint y1, jint x2, jint y2) {
    postRectJob(env, surfaceData, gles::glesDrawLineJob, x1, y1, x2, y2);
}
