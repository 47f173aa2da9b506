// The toolkit's 2D affine transforms, applied to the projection matrix that all drawing passes
// through, and the reset to the plain projection. Both are draw jobs, so they run in their place
// among the other jobs at posting and again at the replay after a swap where the buffer is not
// kept.
#include "gles_private.h"

#include <stdio.h>
#include <string.h>

namespace gles {

// javaTransform is the identity from the first transform job on, except for the six elements
// that every transform job overwrites: x' = a0 x + a2 y + a4, y' = a1 x + a3 y + a5.
uint8_t javaTransformUninitialized = 1;
GLfloat javaTransform[16];

// The flip between toolkit rows (y down from the top) and GL rows (y up from the bottom), its own
// inverse. Element 13 is the target's height - 1, written before each use: toolkit row y is GL
// row H - 1 - y.
GLfloat javaToGl[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void resetTransformsForTests() {
    javaTransformUninitialized = 1;
    memset(javaTransform, 0, sizeof javaTransform);
    javaToGl[13] = 0.0f;
}

}  // namespace gles

namespace {

// Column-major positions of a0 ... a5 in the 4 x 4 matrix: the x axis, the y axis, the
// translation.
constexpr int kColumnX = 0, kColumnY = 4, kTranslation = 12;
constexpr jsize kMatrixFloats = 6;

// Reads a0 ... a5. No JNI call but a few is allowed while an exception is pending, and a canvas's
// run() may have left one in this very native call (runJob calls it just before the job). The
// transform must still apply, or everything after it would be drawn in the wrong place: the
// exception is set aside for the read and raised again, so Java still sees it when the native
// method returns.
bool readMatrix(JNIEnv *env, jfloatArray array, GLfloat *out) {
    jthrowable pending = env->ExceptionOccurred();
    if (pending != nullptr) env->ExceptionClear();
    env->GetFloatArrayRegion(array, 0, 2, out);
    if (!env->ExceptionCheck()) env->GetFloatArrayRegion(array, 2, 2, out + 2);
    if (!env->ExceptionCheck()) env->GetFloatArrayRegion(array, 4, 2, out + 4);
    const bool read = !env->ExceptionCheck();
    if (pending != nullptr) {
        // The earlier exception is the one the caller is owed.
        if (!read) env->ExceptionClear();
        env->Throw(pending);
        env->DeleteLocalRef(pending);
    }
    return read;
}

}  // namespace

namespace gles {

// The projection that a new target sets up: one unit per pixel, y up, no transform.
jint glesLoadIdentityJob(JNIEnv *, GLESSurfaceData *surface, void *, jint, jint, jint, jint, jint,
                         jint) {
    // The viewport goes with it: an off-screen target's set-up leaves the one context's viewport
    // at its pbuffer's power-of-two size, and this projection on that viewport would scale all
    // later drawing, on the screen too, by width / textureWidth and height / textureHeight.
    loadPlainProjection(surface->width, surface->height);
    return 0;
}

void loadPlainProjection(GLint width, GLint height) {
    issueBatch();
    projectionChanged();
    const bool hasPixels = width > 0 && height > 0;
    if (hasPixels) glViewport(0, 0, width, height);
    glLoadIdentity();
    if (hasPixels)
        glOrthof(0.0f, static_cast<GLfloat>(width), 0.0f, static_cast<GLfloat>(height), 0.0f,
                 1.0f);
}

// C becomes C x F x T x F: a vertex is flipped into toolkit coordinates, transformed there,
// flipped back, then projected. The array is read afresh at every run; the Java side leaves it
// unchanged until the next flush, so the replay applies the same transform.
jint glesMultMatrixJob(JNIEnv *env, GLESSurfaceData *surface, void *matrix, jint, jint, jint, jint,
                       jint, jint) {
    if (javaTransformUninitialized) {
        memset(javaTransform, 0, sizeof javaTransform);
        javaTransform[0] = javaTransform[5] = javaTransform[10] = javaTransform[15] = 1.0f;
        javaTransformUninitialized = 0;
    }
    // Into a local first: a failed read leaves the transform in force as it was rather than half
    // overwritten.
    GLfloat a[kMatrixFloats];
    if (!readMatrix(env, static_cast<jfloatArray>(matrix), a)) return 0;
    javaTransform[kColumnX] = a[0];
    javaTransform[kColumnX + 1] = a[1];
    javaTransform[kColumnY] = a[2];
    javaTransform[kColumnY + 1] = a[3];
    javaTransform[kTranslation] = a[4];
    javaTransform[kTranslation + 1] = a[5];

    javaToGl[13] = static_cast<GLfloat>(int64_t{surface->height} - 1);
    projectionChanged();
    glMultMatrixf(javaToGl);
    glMultMatrixf(javaTransform);
    glMultMatrixf(javaToGl);
    return 0;
}

}  // namespace gles

// The one message of the library spelt "initialized": the toolkit's own text for this method.
GLES_JNI void JNICALL Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(JNIEnv *env, jclass,
                                                                         jlong surfaceData) {
    GLESSurfaceData *surface =
        gles::currentTargetOf(env, surfaceData, "directRenderTarget has not been initialized");
    if (surface == nullptr) return;
    GLES_postJob(env, gles::glesLoadIdentityJob, surface, nullptr, 0, 0, 0, 0, 0, 0);
}

// The job reads the array at posting and again at the replay, in a later native call: a null
// array would crash the VM there and a short one would leave the transform half read, so both
// are refused here, before anything is posted. The job holds a global reference, which the queue
// deletes when it is emptied.
GLES_JNI void JNICALL Java_com_kovel_GLESAffiner_nativeMultMatrix(JNIEnv *env, jclass,
                                                                 jlong surfaceData,
                                                                 jfloatArray matrix) {
    GLESSurfaceData *surface = gles::currentTargetOf(env, surfaceData);
    if (surface == nullptr) return;
    if (matrix == nullptr) {
        gles::throwByName(env, "java/lang/NullPointerException", "matrix");
        return;
    }
    const jsize length = env->GetArrayLength(matrix);
    if (length < kMatrixFloats) {
        char message[96];
        snprintf(message, sizeof message, "matrix of length %d: an affine transform needs 6 floats",
                 static_cast<int>(length));
        gles::throwByName(env, "java/lang/ArrayIndexOutOfBoundsException", message);
        return;
    }
    jobject array = env->NewGlobalRef(matrix);
    if (array == nullptr) {
        glesThrowOOM(env, "NATIVE CODE: failed to create a global reference to the matrix");
        return;
    }
    GLES_postJob(env, gles::glesMultMatrixJob, surface, array, 0, 0, 0, 0, 0, 0);
}

// A check that the library answers; it touches no render state.
GLES_JNI void JNICALL Java_com_kovel_GLESAffiner_nativePrintln(JNIEnv *, jclass, jlong value) {
    fprintf(stderr, "Hello from the native side %lld \n", static_cast<long long>(value));
}
