// Off-screen render targets: a pbuffer of the screen's texture size on the one shared context,
// made from the on-screen target and an image that is drawn into it at once; drawn into through
// the renderer's natives like the screen; its pixels read back into an image.
//
// A pbuffer has a single buffer. Every job is drawn into it when it is posted, so a flush replays
// nothing: drawing the queue a second time into the same buffer would blend each translucent job
// twice. The flush only empties the queue.
#include "gles_private.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The record comes first, so that the handle Java holds is the record's address.
struct OffScreenTarget {
    GLESSurfaceData record;
    GLESSurfaceData *direct;  // the on-screen record it was made from
    OffScreenTarget *next;    // every off-screen target made, newest first
};

// Targets live until the process ends; this list tells their records from the on-screen ones.
OffScreenTarget *offScreenTargets = nullptr;

OffScreenTarget *offScreenTargetOf(GLESSurfaceData *surface) {
    for (OffScreenTarget *t = offScreenTargets; t != nullptr; t = t->next)
        if (&t->record == surface) return t;
    return nullptr;
}

const char *const kImageNotReady =
    "Java_java_awt_GLESOffScreenRenderTarget_nativeInitSurfaceData: native image data is not "
    "ready yet";

// Puts the record's own clip and colour in force, as the queue does before a job: the scissor box
// or stencil region and the colour GL holds may be the screen's.
void applyRecordState(GLESSurfaceData *surface) {
    GLESJob job;
    memset(&job, 0, sizeof job);
    memcpy(job.clip, surface->clip, sizeof job.clip);
    memcpy(job.color, surface->color, sizeof job.color);
    gles::applyJobState(surface, &job);
}

// GL state of the shared context for drawing into the pbuffer; it stays in force for the screen
// too, where it keeps one unit per pixel with the origin at the bottom left.
void setUpGL(const GLESSurfaceData *s) {
    glEnable(GL_BLEND);
    gles::glState.blend = gles::Switch::kEnabled;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A screen of no size has a pbuffer of none: GL refuses a negative viewport and an empty
    // projection (GL_INVALID_VALUE), and nothing can be seen there anyway.
    const bool hasPixels = s->textureWidth > 0 && s->textureHeight > 0;
    if (hasPixels) glViewport(0, 0, s->textureWidth, s->textureHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (hasPixels)
        glOrthof(0, static_cast<GLfloat>(s->textureWidth), 0,
                 static_cast<GLfloat>(s->textureHeight), -1.0f, 1.0f);
    glClearColor(0, 0, 0, 1.0f);
    gles::endTargetSetUp();
}

void flushOffScreen(JNIEnv *env, OffScreenTarget *t) {
    gles::issueBatch();
    gles::discardJobs(env, &t->record);
    if (t->direct->jobCount == 0) {
        // The rest of a flush: the swap does nothing to a pbuffer, there is nothing to replay,
        // the scheduled images are disposed of and the frame counter moves on.
        gles::flushJobs(env, &t->record);
    } else {
        // The screen's queue still draws its images again after its own swap: disposing of the
        // scheduled images, or moving the frame counter on (which would let the host dispose of
        // images that queue draws), is left to the screen's flush.
        resetStencilBuffer();
    }
}

// Reverses the order of the rows: GL delivers the bottom row first, images keep the top row first.
void flipRows(uint32_t *pixels, int32_t width, int32_t height) {
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint32_t *a = pixels + static_cast<size_t>(top) * width;
        uint32_t *b = pixels + static_cast<size_t>(bottom) * width;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = a[x];
            a[x] = b[x];
            b[x] = p;
        }
    }
}

}  // namespace

namespace gles {

bool isOffScreen(const GLESSurfaceData *surface) {
    return offScreenTargetOf(const_cast<GLESSurfaceData *>(surface)) != nullptr;
}

void discardOffScreenQueues(JNIEnv *env) {
    for (OffScreenTarget *t = offScreenTargets; t != nullptr; t = t->next)
        discardJobs(env, &t->record);
}

void flushTarget(JNIEnv *env, GLESSurfaceData *surface) {
    if (OffScreenTarget *t = offScreenTargetOf(surface))
        flushOffScreen(env, t);
    else
        flushJobs(env, surface);
}

// Targets are never released by the library; tests that make many give theirs back here.
void destroyOffScreenTargetForTests(GLESSurfaceData *surface) {
    for (OffScreenTarget **p = &offScreenTargets; *p != nullptr; p = &(*p)->next) {
        if (&(*p)->record != surface) continue;
        OffScreenTarget *t = *p;
        *p = t->next;
        dropBatchOf(surface);
        eglMakeCurrent(surface->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroySurface(surface->display, surface->surface);
        free(surface->jobs);
        free(t);
        return;
    }
}

}  // namespace gles

GLES_JNI jlong JNICALL Java_java_awt_GLESOffScreenRenderTarget_nativeInitSurfaceData(
    JNIEnv *env, jclass, jlong directSurfaceData, jlong imageHandle) {
    auto *direct = gles::fromHandle<GLESSurfaceData>(directSurfaceData);
    if (direct == nullptr) {
        fputs("off screen: surfaceData == NULL\n", stderr);
        glesThrowException(env, gles::kNotInitialised);
        return 0;
    }
    auto *image = gles::fromHandle<GLESImage>(imageHandle);
    if (image == nullptr) {
        glesThrowException(env, kImageNotReady);
        return 0;
    }
    // An image GL cannot hold as a texture makes no target: refused before anything is made. GL's
    // limit is asked of the shared context, which is made current for it if it is not.
    if (eglGetCurrentContext() != direct->context && glesCheckContext(direct, env) != 1) return 0;
    if (gles::refuseImageTooLarge(env, direct, image, false,
                                  "Java_java_awt_GLESOffScreenRenderTarget_nativeInitSurfaceData"))
        return 0;

    // A pbuffer that EGL or GL cannot make is not asked for: Mesa's X11 platform makes a pixmap
    // for it, and the X server's error for a side of 0 or one beyond its limit ends the process.
    // The pbuffer is bound as a texture: its sides are GL's texture sides as well.
    EGLint maxWidth = gles::maxTextureSide(direct), maxHeight = maxWidth, pbuffer = 0;
    if (eglGetConfigAttrib(direct->display, direct->config, EGL_MAX_PBUFFER_WIDTH, &pbuffer) &&
        pbuffer > 0 && pbuffer < maxWidth)
        maxWidth = pbuffer;
    if (eglGetConfigAttrib(direct->display, direct->config, EGL_MAX_PBUFFER_HEIGHT, &pbuffer) &&
        pbuffer > 0 && pbuffer < maxHeight)
        maxHeight = pbuffer;
    if (direct->textureWidth <= 0 || direct->textureHeight <= 0 ||
        direct->textureWidth > maxWidth || direct->textureHeight > maxHeight) {
        char message[200];
        snprintf(message, sizeof message,
                 "cannot make an off-screen target for a screen of %d x %d pixels: its pbuffer "
                 "of %d x %d is not within 1 x 1 to %d x %d",
                 direct->width, direct->height, direct->textureWidth, direct->textureHeight,
                 maxWidth, maxHeight);
        gles::throwByName(env, "java/lang/IllegalArgumentException", message);
        return 0;
    }

    auto *t = static_cast<OffScreenTarget *>(malloc(sizeof(OffScreenTarget)));
    if (t == nullptr) {
        fputs("off screen: offscreenData failed to malloc\n", stderr);
        fflush(stderr);
        glesThrowException(env, "failed to allocate native offscreen GLESSurfaceData");
        return 0;
    }
    memset(t, 0, sizeof *t);
    GLESSurfaceData *s = &t->record;
    // A queue like the screen's, so that the renderer's natives can draw into the target.
    s->jobs = static_cast<GLESJob *>(malloc(GLES_MAX_JOBS * sizeof(GLESJob)));
    if (s->jobs == nullptr) {
        free(t);
        fputs("off screen: offscreenData->jobs failed to malloc\n", stderr);
        fflush(stderr);
        glesThrowException(env, "failed to allocate native offscreen GLESSurfaceData->jobs");
        return 0;
    }
    // Given another off-screen target's handle for the screen's, the new target belongs to that
    // one's screen: the screen's queue is the one whose images its flushes must leave alone.
    const OffScreenTarget *parent = offScreenTargetOf(direct);
    t->direct = parent != nullptr ? parent->direct : direct;
    s->display = direct->display;
    s->nativeWindow = direct->nativeWindow;
    s->config = direct->config;
    // Always the screen's size, whatever the image's.
    s->width = direct->width;
    s->height = direct->height;
    s->context = direct->context;
    s->textureWidth = direct->textureWidth;
    s->textureHeight = direct->textureHeight;
    memcpy(s->color, direct->color, sizeof s->color);
    s->clip[0] = 0.0f;
    s->clip[1] = 0.0f;
    s->clip[2] = static_cast<GLfloat>(s->width);
    s->clip[3] = static_cast<GLfloat>(s->height);

    const EGLint attributes[] = {EGL_WIDTH,          direct->textureWidth,
                                 EGL_HEIGHT,         direct->textureHeight,
                                 EGL_TEXTURE_TARGET, EGL_TEXTURE_2D,
                                 EGL_TEXTURE_FORMAT, EGL_TEXTURE_RGB,
                                 EGL_MIPMAP_TEXTURE, EGL_FALSE,
                                 EGL_NONE};
    s->surface = eglCreatePbufferSurface(s->display, s->config, attributes);
    if (s->surface == EGL_NO_SURFACE) {
        glesPrintEGLError();
        free(s->jobs);
        free(t);
        fputs("eglCreatePbufferSurface failed\n", stderr);
        glesThrowException(env, "EGL_NO_SURFACE: cannot create surface");
        return 0;
    }
    // The context is the screen's: it stays, whatever happens here.
    gles::issueBatchWhereverCurrent();
    if (eglMakeCurrent(s->display, s->surface, s->surface, s->context) != EGL_TRUE) {
        glesPrintEGLError();
        eglDestroySurface(s->display, s->surface);
        free(s->jobs);
        free(t);
        glesThrowException(env, "eglMakeCurrent error");
        return 0;
    }
    gles::noteCurrent(s);
    setUpGL(s);

    fputs("drawing native image over texture", stderr);
    // The scissor box or stencil left by the screen's last job would clip the image, and GL's
    // colour is the screen's: the image is drawn under this target's own clip and colour, as a
    // job would be. Its result is not looked at: a failed draw does not fail the creation.
    applyRecordState(s);
    gles::glesDrawImage(env, s, image, 0, 0, image->width, image->height, image->width,
                        image->height);

    t->next = offScreenTargets;
    offScreenTargets = t;
    return gles::toHandle(s);
}

// Targets live until the process ends: disposal releases nothing.
GLES_JNI void JNICALL Java_java_awt_GLESOffScreenRenderTarget_nativeDispose(JNIEnv *, jclass,
                                                                            jlong) {}

GLES_JNI void JNICALL Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(
    JNIEnv *env, jclass, jlong surfaceData) {
    GLESSurfaceData *surface = gles::currentTargetOf(env, surfaceData);
    if (surface == nullptr) return;
    gles::requestFlush(env, surface);
}

GLES_JNI void JNICALL Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__JJ(
    JNIEnv *env, jclass, jlong surfaceData, jlong imageHandle) {
    GLESSurfaceData *surface =
        gles::currentTargetOf(env, surfaceData, "render target has not been initialised");
    if (surface == nullptr) return;
    auto *image = gles::fromHandle<GLESImage>(imageHandle);
    if (image == nullptr) {
        fprintf(stderr, "%s: native image data is not ready yet for image %p...\n",
                "Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__JJ",
                static_cast<void *>(image));
        return;
    }

    // Jobs are drawn when they are posted: the target already holds everything, and
    // glReadPixels waits for GL to finish. A target of no width or height (0 or less) reads back
    // as an empty image, 0 x 0 with no pixels, which draws nothing; one with a side GL could not
    // hold as a texture, or more bytes than an image's 32-bit sizes take, is refused: nothing GL
    // drew lies there, and the image could never be drawn.
    const int32_t width = surface->width, height = surface->height;
    const bool empty = width <= 0 || height <= 0;
    void *pixels = nullptr;
    if (!empty) {
        const GLint limit = gles::maxTextureSide(surface);
        const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
        if (width > limit || height > limit || bytes > 0x7FFFFFFFu) {
            char message[160];
            snprintf(message, sizeof message,
                     "cannot read back a target of %d x %d pixels into an image (GL takes sides "
                     "up to %d)",
                     width, height, limit);
            gles::throwByName(env, "java/lang/IllegalArgumentException", message);
            return;
        }
        pixels = malloc(static_cast<size_t>(bytes));
        if (pixels == nullptr) {
            glesThrowOOM(env, "NATIVE CODE: failed to malloc nativepixelData for overlay");
            return;
        }
        gles::issueBatch();
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        flipRows(static_cast<uint32_t *>(pixels), width, height);
    }

    // The texture was made for the old size and format; the next draw makes one for the new.
    glesReleaseTexture(&image->texture);
    image->pixelType = GL_UNSIGNED_BYTE;
    // The pixels are RGBA now, whatever the image held before; the upload reads them by format.
    image->pixelFormat = GL_RGBA;
    image->bytesPerRow = empty ? 0 : width * 4;
    image->width = empty ? 0 : width;
    image->height = empty ? 0 : height;
    free(image->pixels);
    image->textureDirty = 1;
    image->pixels = pixels;
    // The target's jobs are all in the pixels now and nothing replays them: the Java arrays they
    // kept alive are let go (a target read back and then abandoned never flushes). Not under a
    // running job, whose own array that may be.
    if (offScreenTargetOf(surface) != nullptr && gles::jobsRunning == 0)
        gles::discardJobs(env, surface);
}
