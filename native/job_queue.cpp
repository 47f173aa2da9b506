// The per-frame queue of draw jobs. A job is drawn when it is posted, into the back buffer, and
// again after the buffer swap, into the buffer that has just become the back buffer: each job is
// thus drawn once into each buffer, whether or not EGL keeps the back buffer's contents.
#include "gles_private.h"

#include <string.h>

namespace gles {

uint8_t flushing = 0;
int32_t jobsRunning = 0;

void resetQueueForTests() {
    flushing = 0;
    jobsRunning = 0;
}

bool canPost(const GLESSurfaceData *surface) {
    if (surface->jobs == nullptr) return false;
    // A full queue is flushed before the post, unless the post comes from inside a job (a
    // canvas's run() is Java code that may draw through the toolkit) or a flush: flushing then
    // would empty the queue under the job that is running, deleting the Java array it is about to
    // read. Such a post is dropped.
    return surface->jobCount < GLES_MAX_JOBS || (jobsRunning == 0 && !flushing);
}

// Every job function whose entry point posts a global reference to a Java array belongs here.
bool jobHoldsJavaArray(GLESJobFunction function) {
    return function == glesDrawShapeJob || function == glesFillArcJob ||
           function == glesFillRoundRectJob || function == glesMultMatrixJob;
}

jint runJob(JNIEnv *env, GLESSurfaceData *surface, GLESJob *job) {
    ++jobsRunning;
    if (surface->canvas != nullptr) glesPrepareForSystemJob(env, surface->canvas);

    // Float comparisons: a NaN differs from everything, so it is applied every time.
    const GLfloat *clip = job->clip;
    GLfloat *applied = surface->appliedClip;
    if (surface->clipDirty || clip[0] != applied[0] || clip[1] != applied[1] ||
        clip[2] != applied[2] || clip[3] != applied[3]) {
        glesSetStencilForClipRect(job, surface->canvas);
        memcpy(applied, clip, sizeof surface->appliedClip);
        surface->clipDirty = 0;
    }

    const GLfloat *color = job->color;
    GLfloat *appliedColor = surface->appliedColor;
    if (color[0] != appliedColor[0] || color[1] != appliedColor[1] ||
        color[2] != appliedColor[2] || color[3] != appliedColor[3]) {
        glColor4f(color[0], color[1], color[2], color[3]);
        memcpy(appliedColor, color, sizeof surface->appliedColor);
    }

    const jint *a = job->args;
    const jint result =
        job->function(env, surface, job->object, a[0], a[1], a[2], a[3], a[4], a[5]);
    --jobsRunning;
    return result;
}

void flushJobs(JNIEnv *env, GLESSurfaceData *surface) {
    flushing = 1;
    // The new back buffer has its own scissor/stencil state to build: force the first replayed
    // job to apply its clip. The colour is GL state of the context and survives the swap.
    surface->appliedClip[2] = 0.0f;
    surface->appliedClip[3] = 0.0f;
    eglSwapBuffers(surface->display, surface->surface);
    resetStencilBuffer();

    // jobCount is read again before each job: a canvas's run() is Java code and may post more.
    for (int32_t i = 0; i < surface->jobCount; ++i) runJob(env, surface, &surface->jobs[i]);

    // The Java arrays that queued jobs read were kept alive by global references, taken when
    // they were posted; the jobs are gone now. DeleteGlobalRef is allowed with an exception
    // pending, which a canvas's run() may have left.
    for (int32_t i = 0; i < surface->jobCount; ++i) {
        GLESJob &job = surface->jobs[i];
        if (job.object != nullptr && gles::jobHoldsJavaArray(job.function))
            env->DeleteGlobalRef(static_cast<jobject>(job.object));
    }
    surface->jobCount = 0;

    // Images that queued jobs still drew could not go earlier; the replay was their last use.
    while (GLESImage *image = GLESUtils_imagesScheduledForDeletion) {
        GLESUtils_imagesScheduledForDeletion = image->nextScheduled;
        glesDisposeImage(image);
    }
    flushing = 0;
    flushCounter++;
}

}  // namespace gles

extern "C" {

GLES_EXPORT jint GLES_postJob(JNIEnv *env, GLESJobFunction function, GLESSurfaceData *surface,
                              void *object, jint a0, jint a1, jint a2, jint a3, jint a4, jint a5) {
    // Only records with a job array can queue (off-screen targets are made without one): there
    // the job is dropped rather than written through a null array.
    if (!gles::canPost(surface)) return 0;
    // A full queue is flushed the way its target flushes: an off-screen target's without a
    // replay into its one buffer, and without disposing of the images that the screen's queue
    // still draws (flushJobs here did both, for every post but the image natives').
    if (surface->jobCount >= GLES_MAX_JOBS) gles::flushTarget(env, surface);

    GLESJob &job = surface->jobs[surface->jobCount];
    job.function = function;
    job.object = object;
    job.args[0] = a0;
    job.args[1] = a1;
    job.args[2] = a2;
    job.args[3] = a3;
    job.args[4] = a4;
    job.args[5] = a5;
    memcpy(job.color, surface->color, sizeof job.color);
    memcpy(job.clip, surface->clip, sizeof job.clip);
    // Queued before it runs: the image job, when GL runs out of memory, takes its own job (the
    // last one) out of the queue, flushes, and puts it back.
    surface->jobCount++;
    return gles::runJob(env, surface, &job);
}

GLES_EXPORT void glesPrepareForSystemJob(JNIEnv *env, GLESCanvas *canvas) {
    if (canvas->canvasRef == nullptr || canvas->runMethod == nullptr) return;
    // An exception from an earlier run() (or any other) is still pending until the native method
    // returns to Java; no JNI call may be made meanwhile, so the canvas misses this job.
    if (env->ExceptionCheck()) return;
    // Through the table's variadic entry, with no arguments to pass on.
    env->functions->CallVoidMethod(env, canvas->canvasRef, canvas->runMethod);
}

}  // extern "C"

GLES_JNI void JNICALL Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(JNIEnv *env, jclass,
                                                                               jlong surfaceData) {
    auto *surface = gles::fromHandle<GLESSurfaceData>(surfaceData);
    if (surface == nullptr) {
        glesThrowException(env, gles::kNotInitialised);
        return;
    }
    if (glesCheckContext(surface, env) == 0) return;
    // Java may hand an off-screen target's handle here as well (its own flush forwards to this
    // method): it is flushed the off-screen way, without a replay into its one buffer and without
    // disposing of the images that the screen's queue still draws.
    gles::flushTarget(env, surface);
}
