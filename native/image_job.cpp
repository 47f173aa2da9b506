// The image job: draws an image and, when GL runs out of memory for its new texture, recovers in
// up to two steps: free the cache and retry; then retire the queue's jobs drawn so far (or, where
// the buffer is not kept, flush it) so that no texture counts as needed any more, free the cache
// again and retry. In a replay the cache is freed once and no retry is made: the queue cannot be
// flushed from inside its own flush, and the texture has to stay for the rest of the replay.
#include "gles_private.h"

#include <stdio.h>
#include <string.h>

namespace {

constexpr int kLastRound = 3;

void reportFreed(jint freed, jint need) {
    fprintf(stderr,
            "Freed %d bytes of texture memory, need %d bytes. Texture memory still in use: %d "
            "bytes\n",
            freed, need, getTotalSizeOfCachedTextures());
}

// The job goes back into the queue that retiring has just emptied, with the target's current
// colour and clip, as a post would record it; a replay at the next flush draws it again. It is
// not run here: the next round's attempt draws the image, under the colour and clip of the job
// being run, put in force again (a flush's replay leaves those of the last job it drew).
void putJobBack(GLESSurfaceData *surface, const GLESJob &own) {
    if (surface->jobCount < GLES_MAX_JOBS) {
        GLESJob &job = surface->jobs[surface->jobCount++];
        job = own;
        memcpy(job.color, surface->color, sizeof job.color);
        memcpy(job.clip, surface->clip, sizeof job.clip);
    }
    gles::applyJobState(surface, &own);
}

}  // namespace

namespace gles {

// Reading a pixel makes GL carry out everything queued before it, the texture deletions
// included, so that their memory is free for the next attempt. The value is not used.
void forceGLtoExecuteCommands() {
    GLubyte pixel[4];
    issueBatch();
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glFinish();
}

jint glesDrawImageJob(JNIEnv *env, GLESSurfaceData *surface, void *object, jint a0, jint a1,
                      jint a2, jint a3, jint a4, jint a5) {
    auto *image = static_cast<GLESImage *>(object);
    int round = 0;
    jint freed = 0, need = 0;
    bool done = false;

    while (round < kLastRound && !done) {
        // A retry is worth making only when at least the bytes asked for were freed; during a
        // replay nothing can be done beyond the first freeing, so no retry is made there at all.
        if (round == 0 || (freed >= need && !flushing)) {
            need = glesDrawImage(env, surface, image, a0, a1, a2, a3, a4, a5);
            // Only a new texture can run out of memory; a cached one is drawn without a check.
            done = need == 0 || glesPrintGLError() != GL_OUT_OF_MEMORY;
        }
        if (done) break;
        round++;
        // The failed texture goes, so the next attempt asks for a new one and uploads again. In a
        // replay the texture stays: no later attempt of this run could use a new one.
        if (!flushing) glesReleaseTexture(&image->texture);
        if (round == 1) {
            freed = glesFreeAllTextures();
            reportFreed(freed, need);
            forceGLtoExecuteCommands();
        } else if (round == 2 && !flushing) {
            // The job comes out while the queue is retired (a flush, where the buffer is not
            // kept, would otherwise replay it), and goes back in afterwards. Only its own job, the last of its queue (a post appends before it
            // runs), and only when nothing else is running: a job posted from a canvas's run(),
            // or by another job, would have the queue flushed under what called it.
            GLESJob *own = runningJob();
            const bool ownIsLast =
                surface->jobCount > 0 && own == &surface->jobs[surface->jobCount - 1];
            if (ownIsLast && flushAllowedNow(surface, 1)) {
                const GLESJob saved = *own;
                surface->jobCount--;
                retireTarget(env, surface);
                freed += glesFreeAllTextures();
                reportFreed(freed, need);
                forceGLtoExecuteCommands();
                putJobBack(surface, saved);
            } else {
                fputs("Inside a running job: the draw job queue cannot be flushed to recover\n",
                      stderr);
            }
        }
    }

    if (round == 0) return 0;
    if (round < kLastRound) {
        fputs("Recovered from GL_OUT_OF_MEMORY\n", stderr);
        return round;
    }
    if (flushing) {
        fputs("Currently flushing the draw job queue: no recovery action was applicable\n",
              stderr);
        return kLastRound;
    }
    // A last try, whose outcome is only reported.
    glesDrawImage(env, surface, image, a0, a1, a2, a3, a4, a5);
    if (glGetError() == GL_OUT_OF_MEMORY)
        fputs("Texture allocation failed, even after recovery actions\n", stderr);
    else
        fputs("Unexpectedly recovered from GL_OUT_OF_MEMORY\n", stderr);
    return kLastRound;
}

}  // namespace gles
