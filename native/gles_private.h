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

// The target record of a handle; none for a handle of 0, which raises notInitialised (before
// any other argument is looked at).
GLESSurfaceData *targetOf(JNIEnv *env, jlong handle, const char *notInitialised = kNotInitialised);
// The same target, made current; none after the failure has been reported.
GLESSurfaceData *currentTargetOf(JNIEnv *env, jlong handle,
                                 const char *notInitialised = kNotInitialised);

// ---- What GL holds ----
// A screen and the off-screen targets made from it draw on one EGL context, and with it on one
// set of GL state (a second screen's context is the rare exception, see context): the current
// colour, the scissor box, which clip test is enabled, the stencil function, the matrices. This
// record says what the library last put in force there, whichever target that was for. A job is
// compared with it, not with anything of its own target, so that each target is drawn with its own
// colour, clip, clip test and canvas hole whatever order the natives come in, and only the
// difference is issued. A field marked unknown is set again by the next job that needs it; it is
// marked so exactly where something outside the queue touches that state.
enum class ClipTest : uint8_t { kUnknown, kScissor, kStencil };
// A switch of GL's as the record holds it: a client array, a capability, or whether the projection
// keeps the axes.
enum class Switch : uint8_t { kUnknown, kDisabled, kEnabled };

struct ContextState {
    // The context the record describes: another one made current (a second on-screen target's)
    // holds state of its own, and the record is forgotten at the switch.
    EGLContext context;
    // The surface the library made current last (EGL_NO_SURFACE: unknown). Java code in a
    // canvas's run() may make another one current in the middle of a job.
    EGLSurface current;
    bool colorKnown;
    GLfloat color[4];
    ClipTest clipTest;  // which of GL_SCISSOR_TEST and GL_STENCIL_TEST is enabled
    // The clip in force: the scissor box, or a region of stencilSurface's stencil buffer under
    // stencilBoundary with, when hasHole, a canvas rectangle cut out of it.
    bool clipKnown;
    bool clipByStencil;
    GLfloat clip[4];
    bool hasHole;
    int32_t hole[4];
    EGLSurface stencilSurface;
    // The texture bound to GL_TEXTURE_2D, as the library last bound it; 0: unknown (no image's
    // texture is named 0). Deleting the bound texture makes it unknown.
    GLuint texture;
    // The vertex array: enabled, aimed at vertexPointer with that size and stride (GL reads the
    // data when it draws, so one pointer serves every draw that fills the same storage). None:
    // unknown, enabled and set again by the next draw.
    const void *vertexPointer;
    GLint vertexSize;
    GLsizei vertexStride;
    // The colour array, which the untextured jobs draw their colour from: enabled from the first
    // such draw until a draw that takes GL's current colour (an image, a tile, a stencil quad, a
    // job of the host's), which disables it first; left enabled, GL would colour that draw from
    // the array and read past what was filled. colorArray: whether it is enabled (kUnknown: set
    // again by the next draw either way). Aimed at colorPointer (four floats per vertex); none:
    // unknown, aimed again by the next such draw. The first colorsFilled vertices of the
    // library's own colour storage for draws issued at once (gl_state.cpp) hold colorsFilledWith.
    Switch colorArray;
    const void *colorPointer;
    GLsizei colorsFilled;
    GLfloat colorsFilledWith[4];
    // Blending, on only for draws whose result depends on what lies beneath: a translucent
    // colour, or a texture with alpha. An opaque draw blended with GL_SRC_ALPHA,
    // GL_ONE_MINUS_SRC_ALPHA writes its own colour, so the pixels are the same either way, and
    // llvmpipe spends much of a frame blending. kUnknown: set by the next draw either way.
    Switch blend;
    // GL_TEXTURE_2D and the texture-coordinate array (aimed at texCoordPointer; none: unknown):
    // enabled by an image or tile and left so for the next one; every other draw, and foreign
    // code, finds both disabled.
    Switch texturing;
    Switch texCoordArray;
    const void *texCoordPointer;
    // Whether the projection in force keeps horizontal and vertical lines so (no rotation or
    // shear), and whether it is more: one unit per pixel on the viewport, a whole translation at
    // most. Asked of GL once after each change of the projection (kUnknown: ask).
    Switch keepsAxes;
    bool unitScale;
};
extern ContextState glState;

// Everything unknown: a new context, or GL state changed by code that does not say what it did.
void forgetGLState();
// The end of a target's GL set-up at its creation: the client arrays and texturing off, recorded
// so, and the projection it loaded to be asked of GL again.
void endTargetSetUp();
// The wrap and filter parameters of every cached texture unknown (textures.sampling): foreign
// code may have set them, or another context with textures of its own is current.
void forgetTextureSampling();
// Notes that surface's context has been made current: the record is forgotten when the context
// differs from the one it describes.
void forgetRecordOfContext(const GLESSurfaceData *surface);
inline void noteCurrent(const GLESSurfaceData *surface) {
    if (glState.context != surface->context) forgetRecordOfContext(surface);
    glState.current = surface->surface;
}
// The clip in force unknown: after a swap, or when the clip was written from outside the queue.
void forgetClip();
// Enables the one clip test and disables the other, and records it.
void enableClipTest(ClipTest test);
// What kind of job a function is, found once per job: the untextured ones take the job's colour
// from the colour array (holdInJobColor) and set no current colour; the matrix jobs draw nothing
// and take neither colour nor clip; images and tiles draw with the job's colour as GL's current
// colour; any other function is the host's, foreign code that runs with the job's colour current
// and may change anything.
enum class JobKind : uint8_t { kArrayColour, kMatrix, kCurrentColour, kForeign };
JobKind jobKindOf(GLESJobFunction function);
inline bool ignoresCurrentColor(GLESJobFunction function) {
    const JobKind k = jobKindOf(function);
    return k == JobKind::kArrayColour || k == JobKind::kMatrix;
}
// Puts the job's clip (with the target's canvas hole and the clip test it needs) and colour in
// force, issuing only what differs from what GL holds.
void applyJobState(GLESSurfaceData *surface, const GLESJob *job, JobKind kind);
inline void applyJobState(GLESSurfaceData *surface, const GLESJob *job) {
    applyJobState(surface, job, jobKindOf(job->function));
}
// A target's clip takes effect anew at its next job: at a frame's start (a flush, also before its
// replay), so that posting and replay draw it under the same transform.
void clipTakesEffectAgain(const GLESSurfaceData *surface);
// Sets the GL colour through the record, as a job that draws in a colour of its own does.
void applyColor(GLESSurfaceData *surface, const GLfloat *color);
// Vertices that one draw from the colour array may have at most; a larger draw takes the job's
// colour as the current colour.
constexpr GLsizei kColorArrayVertices = 2048;
// Draws `count` vertices at xy (two floats each), once per mode, each vertex in the colour of
// the job that applyJobState put in force last, at once (after what is held).
void drawNowInJobColor(const GLfloat *xy, const GLenum *modes, int modeCount, GLsizei count);
// The same draw of the vertices at xy (two floats each, shifted by shiftX, shiftY) held with
// the draws before it where it can be; false when it cannot (the caller draws it at once).
bool holdInJobColor(const GLfloat *xy, GLsizei count, GLenum mode, GLfloat shiftX = 0.0f,
                    GLfloat shiftY = 0.0f);
// ---- Untextured draws held across jobs (draw_batch.cpp) ----
// Consecutive untextured draws under one clip, transform and blend state are held and issued as
// one draw, each vertex in its job's colour. Whatever changes that state, draws otherwise, reads
// pixels, swaps, makes another surface current or lets foreign code at GL issues them first.
// Takes the draw of `count` vertices (two floats each, shifted by shiftX, shiftY) in `color`;
// false when it cannot be held (points, more vertices than a batch holds, held draws off): the
// caller draws it at once.
bool batchDraw(GLESSurfaceData *surface, const GLfloat *xy, GLsizei count, GLenum mode,
               const GLfloat *color, GLfloat shiftX, GLfloat shiftY);
// Draws held so far, on the surface they were drawn for.
extern int heldDraws;
extern GLESSurfaceData *heldTarget;  // their target; none while nothing is held
void drawBatch();
// Issues the held draws; the library's record says their surface is current.
inline void issueBatch() {
    if (heldDraws != 0) drawBatch();
}
// Issues them where EGL may have another context or surface current (an exported function, a
// native's context check): theirs is made current for the draw, and the caller's again after.
void issueBatchWhereverCurrent();
// Issues the held draws of any surface but this one (before it is made current).
inline void issueBatchUnlessFor(const GLESSurfaceData *surface) {
    if (heldDraws != 0 && heldTarget != surface) issueBatchWhereverCurrent();
}
// Forgets what is held for a surface about to be destroyed.
void dropBatchOf(const GLESSurfaceData *surface);
// Tests only: with it off, every untextured draw is issued as the job draws it.
void setBatchingForTests(bool on);

// Enables or disables the colour array, issuing only what GL does not hold. Every draw that does
// not read the colour array calls it with false first.
void useColorArray(bool enabled);
// Enables or disables blending, issuing only what GL does not hold.
void useBlend(bool on);
// Enables or disables texturing on unit 0 and the texture-coordinate array together, issuing
// only what GL does not hold.
void useTexturing(bool on);
// Whether the projection in force maps horizontal and vertical lines to such lines, bit for bit
// (no rotation or shear terms); and the projection changed, to be asked again.
bool projectionKeepsAxes();
// Whether it also keeps one unit per pixel (a plain projection, translated by the toolkit at
// most): a whole-pixel translation then goes into vertices exactly as onto the matrix.
bool projectionKeepsUnits();
inline void projectionChanged() { glState.keepsAxes = Switch::kUnknown; }
// Whether a draw in this colour (GL's current colour, or the colour array's) needs blending:
// its alpha is below one, or not a number. Alpha above one is clamped to one by GL.
inline bool translucent(const GLfloat *color) { return !(color[3] >= 1.0f); }
// Tests only: with it off, every draw blends, which must give the same pixels.
void setBlendOnlyWhereNeededForTests(bool on);
extern bool blendOnlyWhereNeeded;
// Enables the vertex array and aims it at `pointer` (floats), issuing only what GL does not hold.
void useVertexArray(const void *pointer, GLint size, GLsizei stride);
// The vertex array unknown: after code that enables, disables or aims it without the record.
void forgetVertexArray();

// ---- The GL ownership boundary ----
// Code other than the library's may change any GL state of the context: a host's job function, a
// canvas's run(), a host between natives (inside glesBeginForeignGL/glesEndForeignGL). Before it
// runs, what the record cannot rebuild is saved (the projection matrix in force, the viewport);
// after it, the state every job relies on is put back and the record forgets the rest, so the
// next job issues what it needs. Nothing of this runs where no foreign code does.
struct ForeignGLSaved {
    GLfloat projection[16];
    GLint viewport[4];
};
// The projection matrix and viewport in force, into saved; and loaded again from it.
void saveProjection(ForeignGLSaved &saved);
void loadProjection(const ForeignGLSaved &saved);
void beginForeignGL(ForeignGLSaved &saved);
// changed: the GLES_GL_* groups the foreign code may have touched (GLES_GL_ALL when unknown).
void endForeignGL(const ForeignGLSaved &saved, jint changed);
// Around a job of the library's that runs while foreign code is under way (a native called from a
// canvas's run()): GL is put back first, and the transform the job leaves is what the foreign
// code's end restores. No-ops outside foreign code.
extern int openForeignBrackets;
void putBackForLibraryJob();
void saveForForeignCode();
inline void enterLibraryJob() {
    if (openForeignBrackets != 0) putBackForLibraryJob();
}
inline void leaveLibraryJob() {
    if (openForeignBrackets != 0) saveForForeignCode();
}
// Tests only: with the record off, every job runs as if foreign code had run before it (the
// whole state put back, nothing trusted), which must give the same pixels as with it on.
void setStateRecordForTests(bool on);
// Before each job: with the record off, puts everything back and forgets the record.
extern bool stateRecordOn;
void issueAllState();
inline void issueAllStateIfRecordOff() {
    if (!stateRecordOn) issueAllState();
}

// ---- Job queue ----
extern uint8_t flushing;
// Jobs being run (nested when a job function posts, or the image job flushes).
extern int32_t jobsRunning;
// Calls of a canvas's run() under way: Java code that may call any native.
extern int32_t canvasRunDepth;
// What GLES_postJob returns, and nativeDrawImage passes on, for a job that was not drawn.
constexpr jint kNotDrawn = -1;
jint runJob(JNIEnv *env, GLESSurfaceData *surface, GLESJob *job, bool callCanvas);
void flushJobs(JNIEnv *env, GLESSurfaceData *surface);
// Ends the jobs drawn so far without presenting them where the buffer is kept (a full queue, the
// image job's recovery): their objects let go, their images disposable and their textures
// evictable as at a frame's end, the frame shown only when the toolkit flushes. A screen whose
// buffer is not kept is flushed instead (the replay needs the frame's jobs for the new back
// buffer), and an off-screen target is flushed its own way, which leaves the screen's images be.
void retireTarget(JNIEnv *env, GLESSurfaceData *surface);
// Flushes any target's queue: the on-screen one through flushJobs; an off-screen one, whose single
// buffer already holds every job, without replaying (offscreen_target.cpp).
void flushTarget(JNIEnv *env, GLESSurfaceData *surface);
// The flush that Java asks for (nativeFlushGraphics of either target): at once, or, when a job is
// running or a canvas's run() is under way, when that has finished (a flush under way satisfies a
// request for its own target).
void requestFlush(JNIEnv *env, GLESSurfaceData *surface);
// True when the queue of surface may be flushed now, with ownJobs jobs running that are the
// caller's own: no other job is running (whose object the flush would release), no flush is under
// way, and no canvas's run() would be called from inside itself by the replay.
bool flushAllowedNow(const GLESSurfaceData *surface, int ownJobs);
// The job being run, innermost first; none outside a job.
GLESJob *runningJob();
// Empties the queue without running it, letting go of the Java arrays that its jobs kept alive.
void discardJobs(JNIEnv *env, GLESSurfaceData *surface);
// Releases what a job that is not queued holds (the global reference of a Java array).
void releaseJobObject(JNIEnv *env, GLESJobFunction function, void *object);
// Off-screen targets (offscreen_target.cpp).
bool isOffScreen(const GLESSurfaceData *surface);
// Their jobs are drawn once, into their one buffer: at the end of a screen's frame they are let go.
void discardOffScreenQueues(JNIEnv *env);

// ---- Drawing jobs ----
jint glesFillRectJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesDrawRectJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesDrawLineJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
void calcLine(GLESSurfaceData *surface, GLfloat *segments, jint length);
// Float to int toward zero, as a cast would, but a NaN gives 0 and values past the range
// saturate (where a cast is undefined). Inline: arcs truncate every rim point several times.
inline GLint truncateToInt(GLfloat v) {
    if (!(v == v)) return 0;  // NaN
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<GLint>(v);
}
// Draws the vertices shifted by (shiftX, shiftY), once per mode.
void drawUntextured(const GLfloat *vertices, GLsizei count, GLfloat shiftX, GLfloat shiftY,
                    const GLenum *modes, int modeCount);
// Sums of Java ints and the target height wrap like the device's 32-bit arithmetic instead of
// overflowing (which C++ leaves undefined); ordinary coordinates are unaffected.
inline GLfloat wrapped(int64_t v) { return static_cast<GLfloat>(static_cast<int32_t>(v)); }
// Float to the nearest whole pixel value (half-way values go up), saturating like truncateToInt.
// Inline and without floorf: every vertex of a point array's lines goes through it.
inline GLfloat nearestPixel(GLfloat v) {
    const GLfloat r = v + 0.5f;
    if (!(r > -2147483648.0f && r < 2147483648.0f)) return static_cast<GLfloat>(truncateToInt(r));
    GLint i = static_cast<GLint>(r);  // toward zero: one too high below zero
    if (static_cast<GLfloat>(i) > r) --i;
    return static_cast<GLfloat>(i);
}
// One step of the coarsest sub-pixel grid among Mesa's rasterisers (llvmpipe snaps vertices to
// 1/256 of a pixel): the smallest nudge that moves an edge off a pixel centre on every driver.
constexpr GLfloat kTieBias = 1.0f / 256.0f;
// Floats that appendLine writes at most: a strip of eight vertices.
constexpr int kMaxLineFloats = 16;
// Appends the triangle strip of the line from pixel (x0, y0) to pixel (x1, y1), whole-pixel values
// in GL window coordinates before the +1 shift; returns the floats written.
int appendLine(GLfloat *out, GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1);
// Lines joined into one triangle strip, shifted +1 in x, in as few strips as fit a buffer on the
// stack; each full strip, and the last at the end of the object's life, is held with the job's
// other draws (or drawn at once where it cannot be). Nothing at all when no line is added.
class LineStrip {
  public:
    LineStrip() = default;
    LineStrip(const LineStrip &) = delete;
    LineStrip &operator=(const LineStrip &) = delete;
    ~LineStrip();
    void add(GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1);

  private:
    void finishStrip();
    static constexpr int kCapacity = 128 * (kMaxLineFloats + 4);
    GLfloat vertices_[kCapacity];
    int used_ = 0;
};
jint glesDrawShapeJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesFillArcJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesFillRoundRectJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesDrawImage(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesTileRectJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
jint glesDrawImageJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
// GL_MAX_TEXTURE_SIZE of the surface's context (asked once per context, current then).
GLint maxTextureSide(const GLESSurfaceData *surface);
// Raises IllegalArgumentException, and answers true, for an image whose texture GL cannot hold
// (as an image, or as a tile): the entry points refuse it before anything is posted or drawn.
bool refuseImageTooLarge(JNIEnv *env, const GLESSurfaceData *surface, const GLESImage *image,
                         bool tile, const char *caller);
void forceGLtoExecuteCommands();
jint glesLoadIdentityJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint);
// The viewport of width x height pixels and, as the current (projection) matrix, one unit per
// pixel with y up and no transform. A size of 0 or less has no pixels: neither is set (GL would
// refuse them with GL_INVALID_VALUE), the matrix is the identity.
void loadPlainProjection(GLint width, GLint height);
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
    // The wrap and filter parameters set on the slot's texture (a TextureSampling); a new texture
    // has none set yet.
    uint8_t sampling;
};

// The texture parameters of a textured quad: set on a texture only when it holds others.
enum TextureSampling : uint8_t { kSamplingUnset, kSamplingImage, kSamplingTile };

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
// glesGetTexture for the library's own draws, which keep the record of the bound texture.
jint acquireTexture(GLESTextureRef *ref, jint size);
void GLESUtils_glesInitTextureBufferSize();
void GLESUtils_allocateDummyTexture();

// ---- Clip ----
extern uint8_t glesClipWithStencil;
extern uint32_t stencilBoundary;
// Writes the job's clip (and the canvas hole) into the scissor box or the stencil buffer of the
// current surface; the stencil quads go through `matrix` (none: the projection in force). The
// queue's own path; the exported glesSetStencilForClipRect is the host's.
void writeClip(const GLESJob *job, const GLESCanvas *canvas, const GLfloat *matrix);
// The scissor box of a clip rectangle, as writeClip's scissor path sets it.
void scissorTo(const GLfloat *clip);
// Issues again the clip state the record says is in force (the enabled clip test, the scissor
// box, or the stencil function for the region the stencil buffer holds), after foreign code that
// may have changed that state but not the stencil buffer's contents; forgets what it cannot.
void reissueClipState();

// ---- Test support ----
// Puts the process-wide state of each subsystem back to its load-time values, so that one test
// process can run many independent cases. Each subsystem that has such state defines its own.
void resetTargetsForTests();
void resetQueueForTests();
void resetCacheForTests();
void resetClipForTests();
void resetPrimitivesForTests();
void resetTransformsForTests();
void resetBoundaryForTests();
void resetTargetClipsForTests();
void resetBatchForTests();

}  // namespace gles

#endif  // GLES_PRIVATE_H
