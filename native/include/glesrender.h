/*
 * glesrender.h: the records shared with the toolkit's host and the functions and variables that
 * libglesrender.so exports to other native code of the virtual machine.
 *
 * Widths are those of the 32-bit device: on i386 and armhf every record below has exactly the
 * documented offsets. On 64-bit hosts pointers widen naturally; only the 32-bit layout is binding.
 */
#ifndef GLESRENDER_H
#define GLESRENDER_H

#include <stdint.h>
#include <EGL/egl.h>
#include <GLES/gl.h>
#include <jni.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(GLESRENDER_BUILDING)
#define GLES_EXPORT __attribute__((visibility("default")))
#else
#define GLES_EXPORT
#endif

typedef struct GLESSurfaceData GLESSurfaceData;
typedef struct GLESImage GLESImage;
typedef struct GLESCanvas GLESCanvas;

/* A draw job function: environment, target, the job's object, then its six arguments. */
typedef jint (*GLESJobFunction)(JNIEnv *env, GLESSurfaceData *surface, void *object,
                                jint a0, jint a1, jint a2, jint a3, jint a4, jint a5);

typedef struct GLESJob {
    GLESJobFunction function;
    void *object;      /* a GLESImage, a global reference to a Java float[], or none */
    jint args[6];
    GLfloat color[4];  /* r, g, b, a as posted */
    GLfloat clip[4];   /* x, y, w, h in GL window coordinates as posted */
} GLESJob;

struct GLESSurfaceData {
    EGLDisplay display;
    EGLNativeWindowType nativeWindow;
    EGLConfig config;
    EGLSurface surface;
    int32_t width;
    int32_t height;
    EGLContext context;
    int32_t textureWidth;
    int32_t textureHeight;
    GLfloat color[4];         /* the colour Java set: the next post carries it */
    GLfloat appliedColor[4];  /* the colour of the last job drawn on this target; for a host
                                 that reads the record: the library decides what to issue from
                                 its own record of the context, not from this */
    GLfloat clip[4];          /* the clip Java set (GL window coordinates, x + 1) */
    GLfloat appliedClip[4];   /* the clip last written into GL for this target; width and height
                                 0 from a swap until the next job writes it again; for a host
                                 that reads the record, as appliedColor */
    GLESJob *jobs;
    int32_t jobCount;
    GLESCanvas *canvas;
    uint8_t clipDirty;
    /* Set at creation when EGL keeps the back buffer's contents at a swap (the window asked for
       EGL_BUFFER_PRESERVED and got it): the flush then draws nothing again. In the padding after
       clipDirty, so the documented offsets and the size stay as they are. */
    uint8_t preservesBuffer;
};

/* The two words by which an image holds a slot of the texture cache. */
typedef struct GLESTextureRef {
    int32_t slotIndex;     /* 0: none; never cleared by the cache */
    uint32_t textureName;
} GLESTextureRef;

/* Made, filled and owned by the image producer; the layout is shared with it. */
struct GLESImage {
    uint8_t producer0[4];
    uint8_t modulateWithColor;
    uint8_t producer1[3];
    uint32_t pixelFormat;
    uint32_t pixelType;
    uint8_t producer2[8];
    void *pixels;
    int32_t height;        /* height comes before width */
    int32_t width;
    int32_t bytesPerRow;
    uint8_t producer3[4];
    GLESTextureRef texture;
    uint8_t textureDirty;
    uint8_t producer4[3];
    uint8_t producer5[4];
    GLESImage *nextScheduled;
    uint8_t scheduledForDeletion;
};

struct GLESCanvas {
    int32_t x;             /* Java's x + 1, like the clip rectangle */
    int32_t y;
    int32_t width;
    int32_t height;
    jobject canvasRef;     /* global reference */
    jmethodID runMethod;   /* run()V */
};

/* Number of jobs a target's queue holds before a post retires them (drawn already; flushed where
   the buffer is not kept at a swap). */
#define GLES_MAX_JOBS 1024

/* Errors and context check. */
GLES_EXPORT void glesThrowException(JNIEnv *env, const char *message);
GLES_EXPORT void glesThrowOOM(JNIEnv *env, const char *message);
GLES_EXPORT jint glesCheckContext(GLESSurfaceData *surface, JNIEnv *env);
GLES_EXPORT EGLint glesPrintEGLError(void);
GLES_EXPORT GLenum glesPrintGLError(void);

/* On-screen target helpers. */
GLES_EXPORT jint glesNextPowerOfTwo(jint n);
GLES_EXPORT void glesRequestClipWithStencil(jboolean flag);
GLES_EXPORT jint glesIsClipWithStencilRequested(void);
/* What the on-screen target does about the back buffer at a swap, decided when it is created:
   GLES_SWAP_PRESERVE (the default) asks EGL to keep it where the window's configuration allows
   (EGL_SWAP_BEHAVIOR_PRESERVED_BIT) and then draws each job once; GLES_SWAP_REPLAY draws every job
   of the frame again into the new back buffer after each swap. Where EGL cannot keep the buffer,
   the target replays whatever is asked. Without a call, the environment variable
   GLESRENDER_SWAP_BEHAVIOUR ("preserve" or "replay") decides; other values are ignored. */
#define GLES_SWAP_REPLAY 0
#define GLES_SWAP_PRESERVE 1
GLES_EXPORT void glesSetSwapBehaviour(jint mode);

/* Job queue. */
GLES_EXPORT jint GLES_postJob(JNIEnv *env, GLESJobFunction function, GLESSurfaceData *surface,
                              void *object, jint a0, jint a1, jint a2, jint a3, jint a4, jint a5);
GLES_EXPORT void glesPrepareForSystemJob(JNIEnv *env, GLESCanvas *canvas);

/* Code of the host's that draws with the library's context between natives. The library keeps a
   record of the GL state it has set and issues only what differs; GL state changed behind it would
   make later jobs draw wrongly. Bracket such code: glesBeginForeignGL saves what the library cannot
   rebuild by itself (the projection matrix with the toolkit's transform, the viewport);
   glesEndForeignGL(changed) puts back the state every job relies on and forgets the record for the
   groups named in changed (GLES_GL_ALL when unsure). A host's job function and a canvas's run()
   are bracketed by the library itself. Brackets nest up to 8 deep. */
#define GLES_GL_ARRAYS 0x01  /* client arrays: enabled or not, their pointers */
#define GLES_GL_TEXTURE 0x02 /* bound texture, its parameters, texturing enabled, texture env */
#define GLES_GL_COLOR 0x04   /* current colour */
#define GLES_GL_CLIP 0x08    /* scissor box and test, stencil test, function and op, colour mask */
#define GLES_GL_BLEND 0x10   /* blending enabled, blend function */
#define GLES_GL_MATRIX 0x20  /* matrix mode, every matrix, the viewport */
#define GLES_GL_ALL 0x3F
/* Not a group of state but the stencil buffer's contents, which GLES_GL_ALL does not include:
   code that writes stencil values says so (here, or with resetStencilBuffer() inside a job
   function or run()), and the next stencil clip starts from a cleared buffer. */
#define GLES_GL_STENCIL_BUFFER 0x40
GLES_EXPORT void glesBeginForeignGL(void);
GLES_EXPORT void glesEndForeignGL(jint changed);

/* Clipping by scissor or stencil. */
GLES_EXPORT void glesSetStencilForClipRect(GLESJob *job, GLESCanvas *canvas);
GLES_EXPORT void resetStencilBuffer(void);

/* Pixel formats. */
GLES_EXPORT GLenum glesGetBytesFormat(jint bytesPerPixel);
GLES_EXPORT jint glesGetImageFormat(jint bytesPerPixel);
GLES_EXPORT GLenum glesGetPixelDataFormat(GLESImage *image);
GLES_EXPORT jint glesGetBytesPerTexel(GLESImage *image);

/* Texture cache. */
GLES_EXPORT extern uint32_t flushCounter;
GLES_EXPORT extern GLESImage *GLESUtils_imagesScheduledForDeletion;
GLES_EXPORT jint glesGetTexture(GLESTextureRef *ref, jint size);
GLES_EXPORT void glesReleaseTexture(GLESTextureRef *ref);
GLES_EXPORT jint glesFreeAllTextures(void);
GLES_EXPORT void glesDisposeImage(GLESImage *image);
GLES_EXPORT jint glesNeededInFlush(GLESImage *image);
GLES_EXPORT void glesScheduleForDeletion(GLESImage *image);
GLES_EXPORT jint getTotalSizeOfCachedTextures(void);
GLES_EXPORT void glesSetTextureCacheSize(jint kilobytes);
GLES_EXPORT void glesSetTextureCacheBufferSize(jint entries);
GLES_EXPORT void glesSetTextureCacheLoad(float load);
GLES_EXPORT void glesSetTextureCacheVerbose(void);

/* Diagnostics. */
GLES_EXPORT void glesPrintGLInfo(void);
GLES_EXPORT void glesPrintInfo(EGLDisplay display, EGLConfig config);
GLES_EXPORT void glesImageDisplayFormat(uint32_t code);
GLES_EXPORT jint freeMem(void);
GLES_EXPORT jint showLeak(jint before, const char *where);
GLES_EXPORT void showFreeMem(const char *where);

#ifdef __cplusplus
}
#endif

#endif /* GLESRENDER_H */
