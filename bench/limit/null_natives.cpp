// The toolkit's natives with nothing behind them: loaded as the library (-Dglesrender.library),
// they let the Graphics layer's Java side be timed alone, Swing's paint code and the layer, with
// the cost of each JNI call but none of the library's or the driver's work
// (java/bench/glesswing/SwingCpu's "java" mode). Only the natives the layer calls are here.
#include <jni.h>

extern "C" {

JNIEXPORT void JNICALL Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(JNIEnv *, jclass, jlong) {}
JNIEXPORT void JNICALL Java_java_awt_GLESToolkit_nativeSetClipWithStencil(JNIEnv *, jclass, jboolean) {}
JNIEXPORT jint JNICALL Java_java_awt_GLESRenderer_nativeGetMaxNumJobs(JNIEnv *, jclass) { return 1024; }
JNIEXPORT void JNICALL Java_java_awt_GLESRenderer_nativeSetColor(JNIEnv *, jclass, jlong, jfloat, jfloat, jfloat,
                                                                 jfloat) {}
JNIEXPORT void JNICALL Java_java_awt_GLESRenderer_nativeSetClip(JNIEnv *, jclass, jlong, jint, jint, jint, jint) {}
JNIEXPORT void JNICALL Java_java_awt_GLESRenderer_nativeSetActiveRenderTarget(JNIEnv *, jclass, jlong) {}
JNIEXPORT void JNICALL Java_java_awt_GLESRenderer_nativeDrawArray(JNIEnv *, jclass, jlong, jfloatArray, jint,
                                                                  jint) {}
JNIEXPORT void JNICALL Java_java_awt_GLESRenderer_nativeFillRect(JNIEnv *, jclass, jlong, jint, jint, jint, jint) {}
JNIEXPORT void JNICALL Java_java_awt_GLESRenderer_nativeDrawRect(JNIEnv *, jclass, jlong, jint, jint, jint, jint) {}
JNIEXPORT void JNICALL Java_java_awt_GLESRenderer_nativeDrawLine(JNIEnv *, jclass, jlong, jint, jint, jint, jint) {}
JNIEXPORT jint JNICALL Java_java_awt_GLESRenderer_nativeDrawImage(JNIEnv *, jclass, jlong, jlong, jint, jint, jint,
                                                                  jint, jint, jint) {
    return 0;
}
JNIEXPORT void JNICALL Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(JNIEnv *, jclass, jlong) {}
JNIEXPORT void JNICALL Java_com_kovel_GLESAffiner_nativeMultMatrix(JNIEnv *, jclass, jlong, jfloatArray) {}

}  // extern "C"
