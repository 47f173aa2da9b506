// The soak's window into what it measures, for glessoak.SoakNative: the texture cache's settings
// and total (the renderer's exported functions, as a device's VM would call them), the host's
// question before giving an image up, the deferred-deletion list, the frees of image records
// (counted by soak_free.cpp, preloaded), the GL textures that exist, the VM's JNI global
// references (JVMTI) and the process's resident memory.
#include <dlfcn.h>
#include <jni.h>
#include <jvmti.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "glesrender.h"

namespace {

jvmtiEnv *jvmti = nullptr;

GLESImage *imageOf(jlong handle) { return reinterpret_cast<GLESImage *>(static_cast<intptr_t>(handle)); }

jint JNICALL countGlobal(jvmtiHeapReferenceKind kind, const jvmtiHeapReferenceInfo *, jlong,
                         jlong, jlong, jlong *, jlong *, jint, void *count) {
    if (kind == JVMTI_HEAP_REFERENCE_JNI_GLOBAL) ++*static_cast<jlong *>(count);
    return 0;  // the roots only: nothing they refer to is visited
}

using TrackFn = int (*)(void *);
using CountsFn = void (*)(long *, long *);

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *) {
    if (vm->GetEnv(reinterpret_cast<void **>(&jvmti), JVMTI_VERSION_1_2) == JNI_OK) {
        jvmtiCapabilities caps;
        memset(&caps, 0, sizeof caps);
        caps.can_tag_objects = 1;
        if (jvmti->AddCapabilities(&caps) != JVMTI_ERROR_NONE) jvmti = nullptr;
    }
    return JNI_VERSION_1_8;
}

JNIEXPORT void JNICALL Java_glessoak_SoakNative_setCache(JNIEnv *, jclass, jint kilobytes,
                                                         jint entries, jfloat load) {
    glesSetTextureCacheSize(kilobytes);
    glesSetTextureCacheBufferSize(entries);
    glesSetTextureCacheLoad(load);
}

JNIEXPORT jint JNICALL Java_glessoak_SoakNative_cachedBytes(JNIEnv *, jclass) {
    return getTotalSizeOfCachedTextures();
}

JNIEXPORT jboolean JNICALL Java_glessoak_SoakNative_neededInFlush(JNIEnv *, jclass, jlong image) {
    return glesNeededInFlush(imageOf(image)) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_glessoak_SoakNative_scheduledImages(JNIEnv *, jclass) {
    jint n = 0;
    for (GLESImage *im = GLESUtils_imagesScheduledForDeletion; im != nullptr && n < 1000000;
         im = im->nextScheduled)
        ++n;
    return n;
}

// False when the free counter is not preloaded or its table is full.
JNIEXPORT jboolean JNICALL Java_glessoak_SoakNative_track(JNIEnv *, jclass, jlong image) {
    static auto track = reinterpret_cast<TrackFn>(dlsym(RTLD_DEFAULT, "soakTrackImage"));
    return track != nullptr && track(imageOf(image)) ? JNI_TRUE : JNI_FALSE;
}

// out[0]: tracked images not freed yet; out[1]: tracked images freed.
JNIEXPORT jboolean JNICALL Java_glessoak_SoakNative_imageCounts(JNIEnv *env, jclass,
                                                                jlongArray out) {
    static auto counts = reinterpret_cast<CountsFn>(dlsym(RTLD_DEFAULT, "soakImageCounts"));
    if (counts == nullptr || out == nullptr || env->GetArrayLength(out) < 2) return JNI_FALSE;
    long live = 0, freed = 0;
    counts(&live, &freed);
    const jlong values[2] = {live, freed};
    env->SetLongArrayRegion(out, 0, 2, values);
    return JNI_TRUE;
}

// The texture objects of the current context. Names are handed out upwards, so every name in
// use lies below the one that a new generation returns.
JNIEXPORT jint JNICALL Java_glessoak_SoakNative_glTextures(JNIEnv *, jclass) {
    GLuint probe = 0;
    glGenTextures(1, &probe);
    glDeleteTextures(1, &probe);
    jint n = 0;
    for (GLuint name = 1; name < probe + 64; ++name) n += glIsTexture(name) == GL_TRUE;
    return n;
}

// The VM's JNI global references, counted among the heap's roots; -1 without JVMTI.
JNIEXPORT jlong JNICALL Java_glessoak_SoakNative_globalRefs(JNIEnv *, jclass) {
    if (jvmti == nullptr) return -1;
    jvmtiHeapCallbacks callbacks;
    memset(&callbacks, 0, sizeof callbacks);
    callbacks.heap_reference_callback = &countGlobal;
    jlong count = 0;
    if (jvmti->FollowReferences(0, nullptr, nullptr, &callbacks, &count) != JVMTI_ERROR_NONE)
        return -1;
    return count;
}

JNIEXPORT jlong JNICALL Java_glessoak_SoakNative_residentKilobytes(JNIEnv *, jclass) {
    FILE *f = fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    fclose(f);
    return kb;
}

}  // extern "C"
