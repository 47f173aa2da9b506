// gles_private.h: what the library's files share among themselves but do not export.
// Before changing the tree, read CONTRIBUTING.md at its top.
#ifndef GLES_PRIVATE_H
#define GLES_PRIVATE_H

#include "gles_jni.h"
#include "glesrender.h"

#include <assert.h>
#include <stdint.h>

// Source names that assertion reports carry, after the two halves of the library.
#define GLES_SRC_UTILS "native/GLESUtils"
#define GLES_SRC_RENDERER "native/GLESRenderer"

// Hands a failed invariant to the platform's assertion handler with the expression text, source
// name, line and function that the reports have always carried, whatever the compiler sees here.
#if defined(__GLIBC__)
// Declared here too: <assert.h> hides it when NDEBUG is set, and these checks stay in every build.
extern "C" void __assert_fail(const char *assertion, const char *file, unsigned int line,
                              const char *function) noexcept __attribute__((__noreturn__));
#define GLES_ASSERT(cond, text, source, line, function) \
    ((cond) ? (void)0 : __assert_fail(text, source, line, function))
#else
#define GLES_ASSERT(cond, text, source, line, function) \
    ((cond) ? (void)0 : __assert(function, source, line, text))
#endif

// JNI natives (declared in gles_jni.h) and exported functions are the only names with default
// visibility.
#define GLES_JNI extern "C" GLES_EXPORT

namespace gles {

// Handles: Java holds a record as a long. On 32-bit the address is sign-extended into it and only
// the low 32 bits come back; on 64-bit the whole pointer travels. One pair, used everywhere.
inline jlong toHandle(const void *record) {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(record));
}
template <typename T>
inline T *fromHandle(jlong handle) {
    return reinterpret_cast<T *>(static_cast<intptr_t>(handle));
}

// Raises a new Java exception of the class named in slash form (the runtime's JNU_ThrowByName).
void throwByName(JNIEnv *env, const char *className, const char *message);

constexpr const char *kNotInitialised = "directRenderTarget has not been initialised";

// ---- Job queue ----
extern uint8_t flushing;
// Jobs being run (nested when a canvas's run() posts, or the image job flushes).
extern int32_t jobsRunning;
// True when a post to the record would be queued: it has a queue, and a full one can be flushed.
bool canPost(const GLESSurfaceData *surface);
jint runJob(JNIEnv *env, GLESSurfaceData *surface, GLESJob *job);
void flushJobs(JNIEnv *env, GLESSurfaceData *surface);
// Flushes any target's queue: the on-screen one through flushJobs; an off-screen one, whose single
// buffer already holds every job, without replaying (offscreen_target.cpp).
void flushTarget(JNIEnv *env, GLESSurfaceData *surface);

// ---- Drawing jobs ----
jint glesFillRectJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesDrawRectJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesDrawLineJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
void calcLine(GLESSurfaceData *surface, GLfloat *segments, jint length);
// Float to int by truncation toward zero, saturating (NaN gives 0) where a cast is undefined.
GLint truncateToInt(GLfloat v);
// Push, translate by shiftX, draw the vertices once per mode, pop.
void drawUntextured(const GLfloat *vertices, GLsizei count, GLfloat shiftX, const GLenum *modes,
                    int modeCount);
jint glesDrawShapeJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesFillArcJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesFillRoundRectJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesDrawImage(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesTileRectJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesDrawImageJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
void forceGLtoExecuteCommands();
jint glesLoadIdentityJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesMultMatrixJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);

// True for the job functions whose object is a global reference to a Java array, which the queue
// deletes when it is emptied.
bool jobHoldsJavaArray(GLESJobFunction function);

// ---- Texture cache ----
struct GLESTextureSlot {
    GLuint textureName;
    GLESTextureRef *owner;  // none while the slot is free
    int32_t size;           // bytes charged
    uint32_t lastFlush;     // flushCounter at the last acquisition; kept when freed
    int32_t next;           // next slot on the free or allocated list; 0 ends it
    int32_t prev;           // previous slot on the allocated list; 0 for the head
};

extern GLESTextureSlot *textures;
extern int32_t glesTextureBufferSize_;
extern int32_t firstFree;
extern int32_t firstAlloc;
extern int32_t lastAlloc;
extern int32_t totalSizeOfTextures;
extern int32_t glesMaxTextureMemory_;
extern float glesTextureMemoryLoad_;
extern uint8_t glesTextureCacheVerbose_;
extern uint8_t noTextureAllocatedYet;
extern uint8_t textureBufferInitialized;
// Entries of the table as built (0 before): the bounds of a valid slot index, whatever
// glesTextureBufferSize_ says after the build.
extern int32_t textureTableEntries;

// A job that draws the image is queued in this frame, whether or not it acquired a texture: the
// image is needed in this flush (glesNeededInFlush) even without a slot stamped in it.
void noteImageQueued(GLESImage *image);
void forgetQueuedImages();

jint glesFreeUsedTextures(jint spaceToFree, bool force);
void GLESUtils_glesInitTextureBufferSize();
void GLESUtils_allocateDummyTexture();

// ---- Clip ----
extern uint8_t glesClipWithStencil;
extern uint32_t stencilBoundary;

// ---- Test support ----
// Puts the process-wide state of each subsystem back to its load-time values, so that one test
// process can run many independent cases. Each subsystem that has such state defines its own.
void resetTargetsForTests();
void resetQueueForTests();
void resetCacheForTests();
void resetClipForTests();
void resetPrimitivesForTests();
void resetTransformsForTests();

}  // namespace gles

#endif  // GLES_PRIVATE_H
