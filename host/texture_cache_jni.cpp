// JNI side of com.kovel.host.GLESTextureCache: the cache settings and total that a device's VM
// reaches through the renderer's exported functions.
#include <jni.h>

#include "glesrender.h"

extern "C" {

JNIEXPORT void JNICALL Java_com_kovel_host_GLESTextureCache_nativeSetVerbose(JNIEnv *, jclass) {
    glesSetTextureCacheVerbose();
}

JNIEXPORT jint JNICALL Java_com_kovel_host_GLESTextureCache_nativeFreeAll(JNIEnv *, jclass) {
    return glesFreeAllTextures();
}

JNIEXPORT jint JNICALL Java_com_kovel_host_GLESTextureCache_nativeTotalBytes(JNIEnv *, jclass) {
    return getTotalSizeOfCachedTextures();
}

}  // extern "C"
