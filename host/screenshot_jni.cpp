// JNI side of the screenshots (com.kovel.host.GLESScreenshots): the current surface or given
// pixels written as PNG files, and the golden comparison of the Java tests. Bad arguments raise
// Java exceptions; nothing here may crash the VM.
#include <jni.h>
#include <stdint.h>
#include <stdlib.h>

#include "glesrender.h"
#include "host_readback.h"
#include "jni_support.h"
#include "screenshot.h"

namespace {

// A copy of the Java pixels (width * height * 4 bytes) from malloc, or none with an exception
// pending. The length is checked before the copy: the VM's copy would not.
uint8_t *copyPixels(JNIEnv *env, jint width, jint height, jbyteArray rgba) {
    if (rgba == nullptr) {
        throwNew(env, "java/lang/NullPointerException", "rgba");
        return nullptr;
    }
    // The same limit as sizeOk in screenshot.cpp, tested here so that a bad size becomes a Java
    // exception. It also keeps the byte count below within a jsize.
    if (width <= 0 || height <= 0 || int64_t{width} * height * 4 > 0x7FFFFFFF) {
        throwNew(env, "java/lang/IllegalArgumentException", "width and height must be positive");
        return nullptr;
    }
    const jsize bytes = static_cast<jsize>(int64_t{width} * height * 4);
    // A longer array is accepted and its tail ignored.
    if (env->GetArrayLength(rgba) < bytes) {
        throwNew(env, "java/lang/IllegalArgumentException", "rgba is shorter than width*height*4");
        return nullptr;
    }
    auto *buffer = static_cast<uint8_t *>(malloc(static_cast<size_t>(bytes)));
    if (buffer == nullptr) {
        throwNew(env, "java/lang/OutOfMemoryError", "pixels");
        return nullptr;
    }
    // Copying the pixels means that the Java array is not held while files are read and written.
    env->GetByteArrayRegion(rgba, 0, bytes, reinterpret_cast<jbyte *>(buffer));
    return buffer;
}

// Runs fn with the string's characters, or raises NullPointerException for a null string.
template <typename Fn>
void withChars(JNIEnv *env, jstring s, const char *name, Fn &&fn) {
    // The name becomes the exception's message, so the Java caller sees which argument was null.
    if (s == nullptr) {
        throwNew(env, "java/lang/NullPointerException", name);
        return;
    }
    const char *chars = env->GetStringUTFChars(s, nullptr);
    if (chars == nullptr) return;  // OutOfMemoryError pending
    // The characters are valid only during this call. When the string is null or can't be read, fn
    // does not run and the caller's variables keep their initial values.
    fn(chars);
    env->ReleaseStringUTFChars(s, chars);
}

// Writes the pixels to the file at path, or raises: NullPointerException for a null path,
// IOException with the reason when the file cannot be written.
void writePngAt(JNIEnv *env, jstring path, int width, int height, const uint8_t *rgba) {
    char why[256] = "";
    bool ok = true;
    withChars(env, path, "path",
              [&](const char *p) { ok = hostWritePng(p, width, height, rgba, why, sizeof why); });
    if (!ok) throwNew(env, "java/io/IOException", why);
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_kovel_host_GLESScreenshots_nativeWriteSurface(JNIEnv *env, jclass,
                                                                             jstring path) {
    int width = 0, height = 0;
    if (!hostCurrentSurfaceSize(&width, &height)) {
        throwNew(env, "java/lang/IllegalStateException", "no EGL surface is current");
        return;
    }
    auto *rgba = static_cast<uint8_t *>(malloc(static_cast<size_t>(width) * height * 4));
    if (rgba == nullptr) {
        throwNew(env, "java/lang/OutOfMemoryError", "screenshot");
        return;
    }
    // A reader of GL between natives: what the renderer holds is drawn first.
    glesBeginForeignGL();
    hostReadCurrentSurface(0, 0, width, height, rgba);
    glesEndForeignGL(0);
    writePngAt(env, path, width, height, rgba);
    free(rgba);
}

JNIEXPORT void JNICALL Java_com_kovel_host_GLESScreenshots_nativeWritePng(JNIEnv *env, jclass,
                                                                         jstring path, jint width,
                                                                         jint height,
                                                                         jbyteArray rgba) {
    uint8_t *pixels = copyPixels(env, width, height, rgba);
    if (pixels == nullptr) return;
    writePngAt(env, path, width, height, pixels);
    free(pixels);
}

JNIEXPORT jint JNICALL Java_com_kovel_host_GLESScreenshots_nativeCompare(
    JNIEnv *env, jclass, jstring referenceDir, jstring scene, jstring outDir, jint width,
    jint height, jbyteArray rgba, jboolean update, jobjectArray report) {
    // Checked before any work, because the text is stored in element 0 at the end, after files may
    // already have been written.
    if (report == nullptr || env->GetArrayLength(report) < 1) {
        throwNew(env, "java/lang/IllegalArgumentException", "report needs one element");
        return HOST_GOLDEN_ERROR;
    }
    uint8_t *pixels = copyPixels(env, width, height, rgba);
    if (pixels == nullptr) return HOST_GOLDEN_ERROR;
    char text[8192] = "";
    // Remains the result if one of the strings is null and the comparison never runs.
    HostGoldenStatus status = HOST_GOLDEN_ERROR;
    // Nested so that all three strings are held during the comparison and released in reverse
    // order. If an outer one fails, the inner calls are skipped and just one exception is raised.
    withChars(env, referenceDir, "referenceDir", [&](const char *ref) {
        withChars(env, scene, "scene", [&](const char *name) {
            withChars(env, outDir, "outDir", [&](const char *out) {
                status = hostCompareWithReference(ref, name, out, width, height, pixels,
                                                  update == JNI_TRUE, text, sizeof text);
            });
        });
    });
    // Freed on the one path that all outcomes share, before the check for a pending exception.
    free(pixels);
    // NewStringUTF must not be called with an exception pending. Java sees the exception and not
    // this return value.
    if (env->ExceptionCheck()) return HOST_GOLDEN_ERROR;
    jstring s = env->NewStringUTF(text);
    if (s == nullptr) return HOST_GOLDEN_ERROR;  // OutOfMemoryError pending
    env->SetObjectArrayElement(report, 0, s);
    env->DeleteLocalRef(s);
    // Crosses to Java as the plain number given in screenshot.h, 0 to 3, so renumbering the enum
    // changes what Java receives. A mismatch is an ordinary result here and raises nothing.
    return status;
}

JNIEXPORT jstring JNICALL Java_com_kovel_host_GLESScreenshots_nativeDriverName(JNIEnv *env,
                                                                              jclass) {
    // The answer depends on the context current on the calling thread; with none it is "other".
    return env->NewStringUTF(hostDriverName());
}

JNIEXPORT jboolean JNICALL Java_com_kovel_host_GLESScreenshots_nativeUpdateRequested(JNIEnv *,
                                                                                    jclass) {
    // The environment is read anew on each call, so nothing is cached here.
    return hostGoldenUpdateRequested() ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
