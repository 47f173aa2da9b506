// gles_jni.h: the Java native methods of the toolkit's classes, as the library implements them.
// The Java declarations in java/ have exactly these parameter lists (receivers unused; all the
// natives are static on the Java side).
#ifndef GLES_JNI_H
#define GLES_JNI_H

#include "glesrender.h"

#ifdef __cplusplus
extern "C" {
#endif

/* java.awt.GLESDirectRenderTarget */
GLES_EXPORT jlong JNICALL Java_java_awt_GLESDirectRenderTarget_nativeInitSurfaceData(
    JNIEnv *, jclass, jlong display, jlong nativeWindow, jint configId, jint width, jint height,
    jint bitsPerPixel);
// The handle is the record's address cast through intptr_t, so it means something only in this
// process and while the record lives. On a 32-bit build an address such as 0x80001000 arrives in
// Java as a negative long: test a handle against 0, not by its sign.
GLES_EXPORT void JNICALL Java_java_awt_GLESDirectRenderTarget_nativeDispose(JNIEnv *, jclass,
                                                                            jlong surfaceData);
// Inside a canvas's run() the flush is put off by requestFlush, so a caller there cannot count on
// an empty queue on return.
GLES_EXPORT void JNICALL Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(JNIEnv *, jclass,
                                                                                  jlong surfaceData);

/* java.awt.GLESPlatformScreen */
GLES_EXPORT jint JNICALL Java_java_awt_GLESPlatformScreen_nativeGetEGLContext(JNIEnv *, jclass,
                                                                             jlong surfaceData);
GLES_EXPORT jint JNICALL Java_java_awt_GLESPlatformScreen_nativeGetEGLSurface(JNIEnv *, jclass,
                                                                             jlong surfaceData);

/* java.awt.GLESToolkit */
GLES_EXPORT void JNICALL Java_java_awt_GLESToolkit_nativeSetClipWithStencil(JNIEnv *, jclass,
                                                                            jboolean flag);

/* java.awt.GLESOffScreenRenderTarget */
GLES_EXPORT jlong JNICALL Java_java_awt_GLESOffScreenRenderTarget_nativeInitSurfaceData(
    JNIEnv *, jclass, jlong directSurfaceData, jlong image);
GLES_EXPORT void JNICALL Java_java_awt_GLESOffScreenRenderTarget_nativeDispose(JNIEnv *, jclass,
                                                                               jlong surfaceData);
// The suffixes __J and __JJ are JNI's encoding of the argument types, needed because Java
// overloads the name. Change a parameter and the suffix must change too, or the runtime does not
// find the function.
GLES_EXPORT void JNICALL Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(
    JNIEnv *, jclass, jlong surfaceData);
GLES_EXPORT void JNICALL Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__JJ(
    JNIEnv *, jclass, jlong surfaceData, jlong image);

/* java.awt.GLESRenderer */
GLES_EXPORT jint JNICALL Java_java_awt_GLESRenderer_nativeGetMaxNumJobs(JNIEnv *, jclass);
// A draw from the colour array clears colorKnown, so an image job after it issues glColor4f even
// when the colour is unchanged.
GLES_EXPORT void JNICALL Java_java_awt_GLESRenderer_nativeSetColor(JNIEnv *, jclass, jlong,
                                                                   jfloat r, jfloat g, jfloat b,
                                                                   jfloat a);
// A job holds its clip as floats, which sameClip compares exactly; whole numbers stay distinct up
// to 16777216.
GLES_EXPORT void JNICALL Java_java_awt_GLESRenderer_nativeSetClip(JNIEnv *, jclass, jlong, jint x,
                                                                  jint y, jint width, jint height);
// An equal scissor clip carries over to another target unless its clipDirty is set. A stencil clip
// does not: it lives in one surface's buffer and is cleared and written again.
GLES_EXPORT void JNICALL Java_java_awt_GLESRenderer_nativeSetActiveRenderTarget(JNIEnv *, jclass,
                                                                                jlong);
// A JNI local reference ends when the native returns, but a queued job may run later, hence the
// global reference. A new job function that keeps an array must be covered by jobHoldsJavaArray.
GLES_EXPORT void JNICALL Java_java_awt_GLESRenderer_nativeDrawArray(JNIEnv *, jclass, jlong,
                                                                    jfloatArray points, jint count,
                                                                    jint mode);
// The vertex count of a draw picks the colour's route, not the colour: 2048 vertices read the
// colour array, 2049 use glColor4f.
GLES_EXPORT void JNICALL Java_java_awt_GLESRenderer_nativeFillArc(JNIEnv *, jclass, jlong,
                                                                  jfloatArray points, jint count);
GLES_EXPORT void JNICALL Java_java_awt_GLESRenderer_nativeFillRoundRect(JNIEnv *, jclass, jlong,
                                                                        jfloatArray points,
                                                                        jint count);
// An untextured job function must be listed in ignoresCurrentColor. Otherwise applyJobState leaves
// jobColor alone and drawInJobColor paints in an earlier job's colour.
GLES_EXPORT void JNICALL Java_java_awt_GLESRenderer_nativeFillRect(JNIEnv *, jclass, jlong, jint x,
                                                                   jint y, jint width, jint height);
GLES_EXPORT void JNICALL Java_java_awt_GLESRenderer_nativeDrawRect(JNIEnv *, jclass, jlong, jint x,
                                                                   jint y, jint width, jint height);
GLES_EXPORT void JNICALL Java_java_awt_GLESRenderer_nativeDrawLine(JNIEnv *, jclass, jlong, jint x1,
                                                                   jint y1, jint x2, jint y2);
// Tiles and images need different texture parameters, so alternating both on one texture sets them
// at each switch.
GLES_EXPORT void JNICALL Java_java_awt_GLESRenderer_nativeTileRect(JNIEnv *, jclass, jlong,
                                                                   jlong image, jint x, jint y,
                                                                   jint tileWidth, jint tileHeight,
                                                                   jint width, jint height);
// The result is kNotDrawn (-1) when the job was not drawn.
GLES_EXPORT jint JNICALL Java_java_awt_GLESRenderer_nativeDrawImage(JNIEnv *, jclass, jlong,
                                                                    jlong image, jint x, jint y,
                                                                    jint carried1, jint carried2,
                                                                    jint width, jint height);

/* com.kovel.GLESAffiner */
GLES_EXPORT void JNICALL Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(JNIEnv *, jclass,
                                                                            jlong surfaceData);
// Matrix products depend on order, so this job has to keep its place among the queued draws.
GLES_EXPORT void JNICALL Java_com_kovel_GLESAffiner_nativeMultMatrix(JNIEnv *, jclass,
                                                                    jlong surfaceData,
                                                                    jfloatArray matrix);
GLES_EXPORT void JNICALL Java_com_kovel_GLESAffiner_nativePrintln(JNIEnv *, jclass, jlong value);

/* com.kovel.lwuit.gles.GLESSurfaceData */
GLES_EXPORT void JNICALL Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(
    JNIEnv *, jclass, jlong surfaceData, jint x, jint y, jint width, jint height, jobject canvas);
// Once the target's canvas is null and stencil clipping was not asked for, clipTestFor returns to
// the scissor test. clipInForce then sees the other path and the clip is issued again, even for
// the same rectangle.
GLES_EXPORT void JNICALL Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(
    JNIEnv *, jclass, jlong surfaceData);

#ifdef __cplusplus
}
#endif

#endif /* GLES_JNI_H */
