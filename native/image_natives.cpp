// The natives of java.awt.GLESRenderer that draw images: one scaled into a rectangle, or tiled
// over one. Like the geometry natives they check the target, make it current and post one job;
// they also check the image handle, and refuse an image too large for a texture with a Java
// exception before posting: the job, which runs again at every replay inside some later native,
// can only skip it.
#include "gles_private.h"

#include <stdio.h>

namespace {

// An image handle of 0 is reported, not raised: the image may simply not be decoded yet.
GLESImage *imageOf(jlong image, const char *method) {
    auto *record = gles::fromHandle<GLESImage>(image);
    if (record == nullptr)
        fprintf(stderr, "%s: native image data is not ready yet for image %p ...\n", method,
                static_cast<void *>(record));
    return record;
}

jint postImageJob(JNIEnv *env, GLESSurfaceData *surface, GLESJobFunction function,
                  GLESImage *image, jint a0, jint a1, jint a2, jint a3, jint a4, jint a5) {
    // A full queue is retired by the post (retireTarget).
    const jint result = GLES_postJob(env, function, surface, image, a0, a1, a2, a3, a4, a5);
    // A replay reads the image again even when this run acquired no texture for it: the host
    // must be told that it is needed (glesNeededInFlush).
    gles::noteImageQueued(image);
    return result;
}

}  // namespace

GLES_JNI void JNICALL Java_java_awt_GLESRenderer_nativeTileRect(JNIEnv *env, jclass,
                                                                jlong surfaceData, jlong image,
                                                                jint x, jint y, jint tileWidth,
                                                                jint tileHeight, jint width,
                                                                jint height) {
    GLESSurfaceData *surface = gles::currentTargetOf(env, surfaceData);
    if (surface == nullptr) return;
    const char *const name = "Java_java_awt_GLESRenderer_nativeTileRect";
    GLESImage *record = imageOf(image, name);
    if (record == nullptr) return;
    if (gles::refuseImageTooLarge(env, surface, record, true, name)) return;
    postImageJob(env, surface, gles::glesTileRectJob, record, x, y, tileWidth, tileHeight, width,
                 height);
}

// Returns the image job's result for its run at posting: how far its out-of-memory recovery went,
// or -1 when the job was not drawn (dropped, posted during a replay, or refused as too large).
GLES_JNI jint JNICALL Java_java_awt_GLESRenderer_nativeDrawImage(JNIEnv *env, jclass,
                                                                 jlong surfaceData, jlong image,
                                                                 jint x, jint y, jint carried1,
                                                                 jint carried2, jint width,
                                                                 jint height) {
    GLESSurfaceData *surface = gles::currentTargetOf(env, surfaceData);
    if (surface == nullptr) return 0;
    const char *const name = "Java_java_awt_GLESRenderer_nativeDrawImage";
    GLESImage *record = imageOf(image, name);
    if (record == nullptr) return 0;
    if (gles::refuseImageTooLarge(env, surface, record, false, name)) return gles::kNotDrawn;
    return postImageJob(env, surface, gles::glesDrawImageJob, record, x, y, carried1, carried2,
                        width, height);
}
