// The per-frame queue of draw jobs. A job is drawn when it is posted, into the back buffer. Where
// EGL keeps the back buffer at a swap (the target asked for it, preservesBuffer), that is all;
// elsewhere the queue runs again after the swap, into the buffer that has just become the back
// buffer, so that each job is drawn once into each buffer.
#include "gles_private.h"

#include <stdio.h>
#include <string.h>

namespace gles {

uint8_t flushing = 0;
int32_t jobsRunning = 0;
int32_t canvasRunDepth = 0;

}  // namespace gles

namespace {

GLESJob *innermostJob = nullptr;
GLESSurfaceData *flushingSurface = nullptr;  // whose flush is under way

// Flushes that Java asked for while they could not be done (a job running, a canvas's run() under
// way), in the order asked, each target once. A toolkit flushes one or two targets at a time.
constexpr int kMaxDeferredFlushes = 8;
GLESSurfaceData *deferredFlushes[kMaxDeferredFlushes];
int deferredFlushCount = 0;

void deferFlush(GLESSurfaceData *surface) {
    for (int i = 0; i < deferredFlushCount; ++i)
        if (deferredFlushes[i] == surface) return;
    if (deferredFlushCount == kMaxDeferredFlushes) {
        fputs("nativeFlushGraphics: too many flushes asked for inside a running job: flush "
              "dropped\n",
              stderr);
        return;
    }
    deferredFlushes[deferredFlushCount++] = surface;
}

// Runs the deferred flushes once nothing is running any more; each leaves its own target current,
// and the next job makes its own target current again.
void runDeferredFlushes(JNIEnv *env) {
    while (deferredFlushCount > 0 && !gles::flushing && gles::jobsRunning == 0 &&
           gles::canvasRunDepth == 0) {
        GLESSurfaceData *surface = deferredFlushes[0];
        --deferredFlushCount;
        memmove(deferredFlushes, deferredFlushes + 1, deferredFlushCount * sizeof *deferredFlushes);
        if (glesCheckContext(surface, env) == 1) gles::flushTarget(env, surface);
    }
}

// Calls the target's canvas's run(). The colour and clip that Java set on the target are what the
// jobs after it draw with, whatever run() sets on it through the natives.
void runCanvas(JNIEnv *env, GLESSurfaceData *surface) {
    GLfloat color[4], clip[4];
    memcpy(color, surface->color, sizeof color);
    memcpy(clip, surface->clip, sizeof clip);
    glesPrepareForSystemJob(env, surface->canvas);
    memcpy(surface->color, color, sizeof color);
    memcpy(surface->clip, clip, sizeof clip);
}

// The projection and viewport in force when an on-screen target's frame began (at the end of its
// last flush), where its replay starts: the jobs of the frame put the rest in force in their order.
// A target not found here (none flushed yet) starts from the plain projection.
struct FrameStart {
    const GLESSurfaceData *surface;
    gles::ForeignGLSaved state;
};
constexpr int kMaxFrameStarts = 4;
FrameStart frameStarts[kMaxFrameStarts];
int frameStartCount = 0;

void noteFrameStart(const GLESSurfaceData *surface) {
    int i = 0;
    while (i < frameStartCount && frameStarts[i].surface != surface) ++i;
    if (i == frameStartCount) {
        if (frameStartCount == kMaxFrameStarts) i = kMaxFrameStarts - 1;  // the newest is replaced
        else ++frameStartCount;
    }
    frameStarts[i].surface = surface;
    gles::saveProjection(frameStarts[i].state);
}

void loadFrameStart(const GLESSurfaceData *surface) {
    for (int i = 0; i < frameStartCount; ++i) {
        if (frameStarts[i].surface != surface) continue;
        gles::loadProjection(frameStarts[i].state);
        return;
    }
    gles::loadPlainProjection(surface->width, surface->height);
}

void reportDropped(const char *why) {
    fprintf(stderr, "GLES_postJob: %s: job dropped\n", why);
}

}  // namespace

namespace gles {

void resetQueueForTests() {
    flushing = 0;
    jobsRunning = 0;
    canvasRunDepth = 0;
    innermostJob = nullptr;
    flushingSurface = nullptr;
    deferredFlushCount = 0;
    frameStartCount = 0;
    resetBoundaryForTests();
    resetTargetClipsForTests();
    resetBatchForTests();
    forgetGLState();
}

GLESJob *runningJob() { return innermostJob; }

bool flushAllowedNow(const GLESSurfaceData *surface, int ownJobs) {
    if (flushing || jobsRunning != ownJobs) return false;
    // An off-screen flush replays nothing, so it calls no run(); the screen's replay would call
    // the canvas's run() from inside the run() under way.
    return canvasRunDepth == 0 || isOffScreen(surface);
}

void requestFlush(JNIEnv *env, GLESSurfaceData *surface) {
    if (flushAllowedNow(surface, 0)) {
        flushTarget(env, surface);
        return;
    }
    // Asked for by a canvas's run() during this target's own replay: the flush under way is it.
    if (flushing && surface == flushingSurface) return;
    deferFlush(surface);
}

// Every job function whose entry point posts a global reference to a Java array belongs here.
bool jobHoldsJavaArray(GLESJobFunction function) {
    return function == glesDrawShapeJob || function == glesFillArcJob ||
           function == glesFillRoundRectJob || function == glesMultMatrixJob;
}

void releaseJobObject(JNIEnv *env, GLESJobFunction function, void *object) {
    // DeleteGlobalRef is allowed with an exception pending, which a canvas's run() may have left.
    if (object != nullptr && jobHoldsJavaArray(function))
        env->DeleteGlobalRef(static_cast<jobject>(object));
}

void discardJobs(JNIEnv *env, GLESSurfaceData *surface) {
    for (int32_t i = 0; i < surface->jobCount; ++i)
        releaseJobObject(env, surface->jobs[i].function, surface->jobs[i].object);
    surface->jobCount = 0;
}

jint runJob(JNIEnv *env, GLESSurfaceData *surface, GLESJob *job, bool callCanvas) {
    ++jobsRunning;
    GLESJob *outer = innermostJob;
    innermostJob = job;
    if (callCanvas && surface->canvas != nullptr) runCanvas(env, surface);

    jint result = kNotDrawn;
    // run() may have drawn on another target, which is then current.
    if (glState.current == surface->surface || glesCheckContext(surface, env) == 1) {
        // Called from foreign code (a canvas's run() posting): GL holds what that code left.
        enterLibraryJob();
        issueAllStateIfRecordOff();
        const JobKind kind = jobKindOf(job->function);
        applyJobState(surface, job, kind);
        // An array job reads its array through JNI, which no call may make with an exception
        // pending, and one often is: from a canvas's run() in this very call, or from an earlier
        // job's read. Set aside for the job and raised again afterwards (the earlier exception is
        // the one owed), it leaves the job drawing in both buffers alike.
        jthrowable pending = nullptr;
        if (jobHoldsJavaArray(job->function) && env->ExceptionCheck()) {
            pending = env->ExceptionOccurred();
            env->ExceptionClear();
        }
        const jint *a = job->args;
        if (kind != JobKind::kForeign) {
            result = job->function(env, surface, job->object, a[0], a[1], a[2], a[3], a[4], a[5]);
        } else {
            // The host's job: it finds the job's clip and colour in force and may change anything.
            ForeignGLSaved saved;
            beginForeignGL(saved);
            result = job->function(env, surface, job->object, a[0], a[1], a[2], a[3], a[4], a[5]);
            endForeignGL(saved, GLES_GL_ALL);
        }
        leaveLibraryJob();
        if (pending != nullptr) {
            if (env->ExceptionCheck()) env->ExceptionClear();
            env->Throw(pending);
            env->DeleteLocalRef(pending);
        }
    }
    innermostJob = outer;
    --jobsRunning;
    runDeferredFlushes(env);
    return result;
}

// The end of a frame, presented or not: the queue emptied, what it kept alive let go. Retired
// jobs end no frame for the clip and the transform: drawing goes on as if the queue were larger.
static void endFrame(JNIEnv *env, GLESSurfaceData *surface);

void flushJobs(JNIEnv *env, GLESSurfaceData *surface) {
    flushing = 1;
    flushingSurface = surface;
    // The new back buffer holds no clip of the frame's: the first job drawn after the swap
    // (replayed, or posted where the buffer is kept) writes its clip again. The colour is GL state
    // of the context and survives the swap.
    surface->appliedClip[2] = 0.0f;
    surface->appliedClip[3] = 0.0f;
    issueBatch();
    forgetClip();
    eglSwapBuffers(surface->display, surface->surface);
    resetStencilBuffer();
    clipTakesEffectAgain(surface);

    // No post is queued during the replay (a canvas's run() drawing again is not drawn twice):
    // the queue replays as it stands. A kept buffer already holds the frame; drawing it again
    // would blend translucent jobs twice.
    if (!surface->preservesBuffer && surface->jobCount > 0) {
        // The jobs were first drawn from the projection in force at the frame's start; any
        // transform in force now is the one the frame's jobs put there.
        loadFrameStart(surface);
        for (int32_t i = 0; i < surface->jobCount; ++i)
            runJob(env, surface, &surface->jobs[i], true);
    }
    // The next frame begins here: where it is replayed, from this projection, and its first job
    // takes its clip anew at posting as at the replay.
    if (!isOffScreen(surface)) {
        if (!surface->preservesBuffer) noteFrameStart(surface);
        clipTakesEffectAgain(surface);
    }
    // The replay's last draws, in the buffer they belong to.
    issueBatch();
    endFrame(env, surface);
}

void retireTarget(JNIEnv *env, GLESSurfaceData *surface) {
    if (!surface->preservesBuffer || isOffScreen(surface)) {
        flushTarget(env, surface);
        return;
    }
    flushing = 1;
    flushingSurface = surface;
    endFrame(env, surface);
}

static void endFrame(JNIEnv *env, GLESSurfaceData *surface) {
    // The Java arrays that queued jobs read were kept alive by global references, taken when
    // they were posted; the jobs are gone now, and so are those of the off-screen targets, whose
    // one buffer holds them already.
    discardJobs(env, surface);
    discardOffScreenQueues(env);

    // Images that queued jobs still drew could not go earlier; the replay was their last use.
    while (GLESImage *image = GLESUtils_imagesScheduledForDeletion) {
        GLESUtils_imagesScheduledForDeletion = image->nextScheduled;
        glesDisposeImage(image);
    }
    flushing = 0;
    flushingSurface = nullptr;
    flushCounter++;
    runDeferredFlushes(env);
}

}  // namespace gles

extern "C" {

GLES_EXPORT jint GLES_postJob(JNIEnv *env, GLESJobFunction function, GLESSurfaceData *surface,
                              void *object, jint a0, jint a1, jint a2, jint a3, jint a4, jint a5) {
    using namespace gles;
    // A canvas's run() called by the replay draws what it drew when the job was posted: those
    // jobs are in the queue being replayed, and drawing them again would draw them twice.
    if (flushing) {
        releaseJobObject(env, function, object);
        return kNotDrawn;
    }
    // A post from inside a job or a canvas's run() is run at once, without calling a run()
    // (which would post again, without end); it cannot flush a full queue under the job or the
    // run() that is under way.
    const bool nested = jobsRunning > 0 || canvasRunDepth > 0;
    // The job carries the colour and clip current when Java asked for it, whatever run() sets.
    GLfloat color[4], clip[4];
    memcpy(color, surface->color, sizeof color);
    memcpy(clip, surface->clip, sizeof clip);
    if (surface->jobCount >= GLES_MAX_JOBS && flushAllowedNow(surface, 0))
        retireTarget(env, surface);
    if (!nested && surface->canvas != nullptr) {
        // Before the job is queued: what run() posts is queued, and drawn, before it, as the
        // replay draws it; a flush run() asks for is done when run() has returned.
        runCanvas(env, surface);
        if (surface->jobCount >= GLES_MAX_JOBS && glesCheckContext(surface, env) == 1)
            retireTarget(env, surface);
    }
    if (surface->jobCount >= GLES_MAX_JOBS) {
        reportDropped(nested ? "the job queue is full inside a running job or canvas"
                             : "the job queue is full");
        releaseJobObject(env, function, object);
        return kNotDrawn;
    }

    GLESJob &job = surface->jobs[surface->jobCount];
    job.function = function;
    job.object = object;
    job.args[0] = a0;
    job.args[1] = a1;
    job.args[2] = a2;
    job.args[3] = a3;
    job.args[4] = a4;
    job.args[5] = a5;
    memcpy(job.color, color, sizeof job.color);
    memcpy(job.clip, clip, sizeof job.clip);
    // Queued before it runs: the image job, when GL runs out of memory, takes its own job (the
    // last one) out of the queue, retires the queue (retireTarget), and puts it back.
    surface->jobCount++;
    return runJob(env, surface, &job, false);
}

GLES_EXPORT void glesPrepareForSystemJob(JNIEnv *env, GLESCanvas *canvas) {
    gles::issueBatchWhereverCurrent();
    if (canvas->canvasRef == nullptr || canvas->runMethod == nullptr) return;
    // An exception from an earlier run() (or any other) is still pending until the native method
    // returns to Java; no JNI call may be made meanwhile, so the canvas misses this job.
    if (env->ExceptionCheck()) return;
    // run() may call any native, even unregister this very canvas: nothing of the record is read
    // after the call.
    ++gles::canvasRunDepth;
    // run() may draw with GL itself: it finds the colour array of the untextured jobs disabled,
    // and may change anything, which is put back when it returns.
    gles::useColorArray(false);
    gles::useBlend(true);
    gles::ForeignGLSaved saved;
    gles::beginForeignGL(saved);
    // Through the table's variadic entry, with no arguments to pass on.
    env->functions->CallVoidMethod(env, canvas->canvasRef, canvas->runMethod);
    gles::endForeignGL(saved, GLES_GL_ALL);
    --gles::canvasRunDepth;
    // A flush run() asked for is done now that it has returned, unless a job or another run() is
    // under way (which does it when it ends): the host may call this outside any job.
    runDeferredFlushes(env);
}

}  // extern "C"

GLES_JNI void JNICALL Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(JNIEnv *env, jclass,
                                                                               jlong surfaceData) {
    GLESSurfaceData *surface = gles::currentTargetOf(env, surfaceData);
    if (surface == nullptr) return;
    // Java may hand an off-screen target's handle here as well (its own flush forwards to this
    // method): it is flushed the off-screen way, without a replay into its one buffer and without
    // disposing of the images that the screen's queue still draws.
    gles::requestFlush(env, surface);
}
