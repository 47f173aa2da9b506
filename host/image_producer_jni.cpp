// JNI side of the image producer (com.kovel.host.GLESImages): native images for the renderer,
// made from PNG files or Java byte arrays, handed to Java as handles, and given up the way the
// host must. Bad arguments raise Java exceptions; nothing here may crash the VM.
#include <jni.h>
#include <stdint.h>
#include <stdio.h>

#include "image_producer.h"
#include "jni_support.h"

namespace {

void throwStatus(JNIEnv *env, HostImageStatus status, const char *why) {
    switch (status) {
    case HOST_IMAGE_BAD_FORMAT:
        throwNew(env, "java/lang/IllegalArgumentException", "not one of the five pixel formats");
        break;
    case HOST_IMAGE_BAD_SIZE:
        throwNew(env, "java/lang/IllegalArgumentException",
                 "width and height must be positive and the pixels fit in 2^31 - 1 bytes");
        break;
    case HOST_IMAGE_NO_MEMORY: throwNew(env, "java/lang/OutOfMemoryError", "native image"); break;
    case HOST_IMAGE_BAD_FILE: throwNew(env, "java/io/IOException", why); break;
    case HOST_IMAGE_OK: break;
    }
}

// The image behind a handle, or none with IllegalArgumentException pending. Only a handle of 0
// and records that are not the producer's live images can be told; a freed one cannot.
GLESImage *liveImage(JNIEnv *env, jlong handle) {
    GLESImage *image = fromHandle<GLESImage>(handle);
    if (image == nullptr) {
        throwNew(env, "java/lang/IllegalArgumentException", "image handle is 0");
        return nullptr;
    }
    if (!hostIsProducedImage(image)) {
        throwNew(env, "java/lang/IllegalArgumentException",
                 "not a live image of the producer (given up already?)");
        return nullptr;
    }
    return image;
}

// The path as a C string for the file functions; none with an exception pending.
const char *pathChars(JNIEnv *env, jstring path) {
    if (path == nullptr) {
        throwNew(env, "java/lang/NullPointerException", "path");
        return nullptr;
    }
    return env->GetStringUTFChars(path, nullptr);  // null with OutOfMemoryError pending
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_kovel_host_GLESImages_nativeFromPixels(JNIEnv *env, jclass,
                                                                        jint format, jint width,
                                                                        jint height,
                                                                        jbyteArray pixels,
                                                                        jboolean modulate) {
    if (hostBytesPerPixel(static_cast<GLenum>(format)) == 0) {
        throwStatus(env, HOST_IMAGE_BAD_FORMAT, nullptr);
        return 0;
    }
    const size_t bytes = hostPixelBytes(static_cast<GLenum>(format), width, height);
    if (bytes == 0) {
        throwStatus(env, HOST_IMAGE_BAD_SIZE, nullptr);
        return 0;
    }
    HostImageStatus status = HOST_IMAGE_OK;
    GLESImage *image = nullptr;
    if (pixels == nullptr) {
        // Not decoded yet: the renderer skips the image until it gets pixels.
        image = hostImageFromPixels(static_cast<GLenum>(format), width, height, nullptr,
                                    modulate != JNI_FALSE, &status);
    } else {
        if (static_cast<size_t>(env->GetArrayLength(pixels)) < bytes) {
            throwNew(env, "java/lang/IllegalArgumentException",
                     "pixels is shorter than width * height * bytes per pixel");
            return 0;
        }
        // Only the copy happens in the critical region: no JNI call, nothing that blocks.
        void *data = env->GetPrimitiveArrayCritical(pixels, nullptr);
        if (data == nullptr) return 0;  // OutOfMemoryError pending
        image = hostImageFromPixels(static_cast<GLenum>(format), width, height, data,
                                    modulate != JNI_FALSE, &status);
        env->ReleasePrimitiveArrayCritical(pixels, data, JNI_ABORT);
    }
    if (image == nullptr) throwStatus(env, status, nullptr);
    return toHandle(image);
}

JNIEXPORT jlong JNICALL Java_com_kovel_host_GLESImages_nativeFromPng(JNIEnv *env, jclass,
                                                                     jstring path, jint format,
                                                                     jboolean modulate) {
    const char *chars = pathChars(env, path);
    if (chars == nullptr) return 0;
    HostImageStatus status = HOST_IMAGE_OK;
    char why[256] = "";
    GLESImage *image = hostImageFromPng(chars, static_cast<GLenum>(format), modulate != JNI_FALSE,
                                        &status, why, sizeof why);
    env->ReleaseStringUTFChars(path, chars);
    if (image == nullptr) throwStatus(env, status, why);
    return toHandle(image);
}

JNIEXPORT void JNICALL Java_com_kovel_host_GLESImages_nativeUpdatePixels(JNIEnv *env, jclass,
                                                                        jlong handle,
                                                                        jbyteArray pixels) {
    GLESImage *image = liveImage(env, handle);
    if (image == nullptr) return;
    if (pixels == nullptr) {
        throwNew(env, "java/lang/NullPointerException", "pixels");
        return;
    }
    const size_t bytes = hostPixelBytes(image->pixelFormat, image->width, image->height);
    if (bytes == 0 || static_cast<size_t>(env->GetArrayLength(pixels)) < bytes) {
        throwNew(env, "java/lang/IllegalArgumentException",
                 "pixels is shorter than the image's width * height * bytes per pixel");
        return;
    }
    void *data = env->GetPrimitiveArrayCritical(pixels, nullptr);
    if (data == nullptr) return;
    const bool ok = hostUpdateImagePixels(image, data);
    env->ReleasePrimitiveArrayCritical(pixels, data, JNI_ABORT);
    if (!ok) throwNew(env, "java/lang/OutOfMemoryError", "native image pixels");
}

JNIEXPORT void JNICALL Java_com_kovel_host_GLESImages_nativeGiveUp(JNIEnv *env, jclass,
                                                                  jlong handle) {
    if (GLESImage *image = liveImage(env, handle)) hostGiveUpImage(image);
}

// width, height, pixel format, bytes per row, texture dirty, has pixels.
JNIEXPORT void JNICALL Java_com_kovel_host_GLESImages_nativeDescribe(JNIEnv *env, jclass,
                                                                    jlong handle, jintArray out) {
    GLESImage *image = liveImage(env, handle);
    if (image == nullptr) return;
    if (out == nullptr || env->GetArrayLength(out) < 6) {
        throwNew(env, "java/lang/IllegalArgumentException", "out needs 6 elements");
        return;
    }
    const jint values[6] = {image->width,       image->height,
                            static_cast<jint>(image->pixelFormat), image->bytesPerRow,
                            image->textureDirty, image->pixels != nullptr ? 1 : 0};
    env->SetIntArrayRegion(out, 0, 6, values);
}

// A copy of the pixels (width * height * bytes per pixel of the format), or null when there are
// none.
JNIEXPORT jbyteArray JNICALL Java_com_kovel_host_GLESImages_nativePixels(JNIEnv *env, jclass,
                                                                        jlong handle) {
    GLESImage *image = liveImage(env, handle);
    if (image == nullptr || image->pixels == nullptr) return nullptr;
    const size_t bytes = hostPixelBytes(image->pixelFormat, image->width, image->height);
    if (bytes == 0) {
        throwNew(env, "java/lang/IllegalStateException", "the image has no size of a known format");
        return nullptr;
    }
    jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes));
    if (array == nullptr) return nullptr;  // OutOfMemoryError pending
    env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes),
                            static_cast<const jbyte *>(image->pixels));
    return array;
}

JNIEXPORT void JNICALL Java_com_kovel_host_GLESImages_nativeWritePng(JNIEnv *env, jclass,
                                                                    jlong handle, jstring path) {
    GLESImage *image = liveImage(env, handle);
    if (image == nullptr) return;
    const char *chars = pathChars(env, path);
    if (chars == nullptr) return;
    char why[256] = "";
    const bool ok = hostWriteImagePng(image, chars, why, sizeof why);
    env->ReleaseStringUTFChars(path, chars);
    if (!ok) throwNew(env, "java/io/IOException", why);
}

}  // extern "C"
