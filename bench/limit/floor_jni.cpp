// The natives of glesbench.Floor, the Java benchmark's yardsticks: the same calls as the
// toolkit's fill-rectangle native, stopping at each layer beneath the library. An empty native of
// the same signature (the JNI floor); one that only makes the target current; one that issues the
// GL calls for the same frame directly, one fan per rectangle, as the library would issue them
// without holding draws (the clip's scissor box after each swap, and per rectangle the
// current-making and one fan), ending a full queue and replaying at its flush where the window
// does not keep its buffer as the library's queue does (the direct yardstick). Also what the
// memory run reads: JNI global references (through JVMTI), live GL textures and the process's
// resident memory.
#include "glesrender.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <jni.h>
#include <jvmti.h>
#include <stdio.h>

namespace {

constexpr int kQueue = GLES_MAX_JOBS;

struct Rect {
    jint x, y, w, h;
};
Rect queued[kQueue];
int queuedCount = 0;

inline GLESSurfaceData *target(jlong handle) {
    return reinterpret_cast<GLESSurfaceData *>(static_cast<intptr_t>(handle));
}

inline void makeCurrent(const GLESSurfaceData *s) {
    eglMakeCurrent(s->display, s->surface, s->surface, s->context);
}

// A filled rectangle as the library draws it: one fan on the pixel boundaries around its pixels,
// one unit right, from one array that GL stays aimed at.
GLfloat vertices[8];
inline void drawRect(const GLESSurfaceData *s, const Rect &r) {
    if (r.w <= 0 || r.h <= 0) return;
    const GLfloat left = static_cast<GLfloat>(r.x + 1), right = static_cast<GLfloat>(r.x + r.w + 1);
    const GLfloat top = static_cast<GLfloat>(s->height - r.y),
                  bottom = static_cast<GLfloat>(s->height - r.y - r.h);
    const GLfloat v[8] = {left, top, right, top, right, bottom, left, bottom};
    for (int i = 0; i < 8; ++i) vertices[i] = v[i];
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

// The library sets the vertex array only where it differs from what it last set, so GL must hold
// the library's array again whenever the library draws. The yardstick aims GL at its own array
// from its first rectangle to its flush and then puts back what it found, only for a frame in
// which it aimed: putting back, at a flush with nothing queued, an array kept from an earlier
// frame left GL aimed at no array behind the library's back, and the library then drew nothing
// (which made it look five times faster than these same calls).
struct VertexArray {
    void *pointer;
    GLint size, stride;
    GLboolean enabled;
};
VertexArray found;
bool aimed = false;
void aimAtOwnArray() {
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &found.pointer);
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &found.size);
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &found.stride);
    found.enabled = glIsEnabled(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    if (!found.enabled) glEnableClientState(GL_VERTEX_ARRAY);
    aimed = true;
}
void putBackArray() {
    if (!aimed) return;
    glVertexPointer(found.size, GL_FLOAT, found.stride, found.pointer);
    if (!found.enabled) glDisableClientState(GL_VERTEX_ARRAY);
    aimed = false;
}

// The clip in force for the benchmark (the whole window) as the library applies it again at the
// first job after each swap: its scissor box, shifted one unit right like all untextured drawing.
// The library forgets its clip at every swap and sets the box itself again, so nothing is put back.
void applyClip(const GLESSurfaceData *s) { glScissor(1, 0, s->width, s->height); }

// The swap; where the window does not keep its buffer, the clip applied again for the new back
// buffer (by the first job, as the queue does) and every queued rectangle again.
void flushDirect(const GLESSurfaceData *s) {
    eglSwapBuffers(s->display, s->surface);
    if (!s->preservesBuffer) {
        if (queuedCount > 0) applyClip(s);
        for (int i = 0; i < queuedCount; ++i) drawRect(s, queued[i]);
    }
    queuedCount = 0;
    putBackArray();
}

// A full queue, as the library ends it: where the window keeps its buffer what is drawn stays,
// with no swap and GL still aimed (the queue is retired); elsewhere the frame so far is flushed.
void endFullQueue(const GLESSurfaceData *s) {
    if (!s->preservesBuffer) {
        flushDirect(s);
        return;
    }
    queuedCount = 0;
}

jint globalRefs = 0;
jint JNICALL countGlobal(jvmtiHeapReferenceKind kind, const jvmtiHeapReferenceInfo *, jlong,
                         jlong, jlong, jlong *, jlong *, jint, void *) {
    if (kind == JVMTI_HEAP_REFERENCE_JNI_GLOBAL) ++globalRefs;
    return 0;  // roots only: do not follow references out of the objects
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_glesbench_Floor_nativeEmpty(JNIEnv *, jclass, jlong, jint, jint, jint,
                                                        jint) {}

JNIEXPORT void JNICALL Java_glesbench_Floor_nativeMakeCurrent(JNIEnv *, jclass, jlong handle, jint,
                                                              jint, jint, jint) {
    makeCurrent(target(handle));
}

JNIEXPORT void JNICALL Java_glesbench_Floor_nativeDirectRect(JNIEnv *, jclass, jlong handle,
                                                             jint x, jint y, jint w, jint h) {
    const GLESSurfaceData *s = target(handle);
    makeCurrent(s);
    if (queuedCount == kQueue) endFullQueue(s);
    if (!aimed) {  // the first rectangle after a swap
        applyClip(s);
        aimAtOwnArray();
    }
    queued[queuedCount] = {x, y, w, h};
    drawRect(s, queued[queuedCount++]);
}

JNIEXPORT void JNICALL Java_glesbench_Floor_nativeDirectFlush(JNIEnv *, jclass, jlong handle) {
    const GLESSurfaceData *s = target(handle);
    makeCurrent(s);
    flushDirect(s);
}

// JNI global references of the whole VM (its own included), counted among the heap's roots.
JNIEXPORT jint JNICALL Java_glesbench_Floor_nativeGlobalRefs(JNIEnv *env, jclass) {
    JavaVM *vm = nullptr;
    jvmtiEnv *jvmti = nullptr;
    if (env->GetJavaVM(&vm) != JNI_OK ||
        vm->GetEnv(reinterpret_cast<void **>(&jvmti), JVMTI_VERSION_1_2) != JNI_OK)
        return -1;
    jvmtiCapabilities caps = {};
    caps.can_tag_objects = 1;
    if (jvmti->AddCapabilities(&caps) != JVMTI_ERROR_NONE) return -2;
    jvmtiHeapCallbacks callbacks = {};
    callbacks.heap_reference_callback = countGlobal;
    globalRefs = 0;
    const jvmtiError e = jvmti->FollowReferences(0, nullptr, nullptr, &callbacks, nullptr);
    jvmti->DisposeEnvironment();
    return e == JVMTI_ERROR_NONE ? globalRefs : -3;
}

// Texture objects that exist in the current context, of the names up to `upTo`.
JNIEXPORT jint JNICALL Java_glesbench_Floor_nativeLiveTextures(JNIEnv *, jclass, jint upTo) {
    jint n = 0;
    for (GLuint name = 1; name <= static_cast<GLuint>(upTo); ++name) n += glIsTexture(name) ? 1 : 0;
    return n;
}

}  // extern "C"
