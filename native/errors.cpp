// Error reporting and the context check: the one way the library turns trouble into a Java
// exception or a line on stderr, and makes a render target current before GL work.
#include "gles_private.h"

#include <stdio.h>

namespace gles {

void throwByName(JNIEnv *env, const char *className, const char *message) {
    jclass cls = env->FindClass(className);
    if (cls == nullptr) return;  // FindClass has raised NoClassDefFoundError already
    env->ThrowNew(cls, message);
    env->DeleteLocalRef(cls);
}

GLESSurfaceData *targetOf(JNIEnv *env, jlong handle, const char *notInitialised) {
    auto *surface = fromHandle<GLESSurfaceData>(handle);
    if (surface == nullptr) glesThrowException(env, notInitialised);
    return surface;
}

GLESSurfaceData *currentTargetOf(JNIEnv *env, jlong handle, const char *notInitialised) {
    GLESSurfaceData *surface = targetOf(env, handle, notInitialised);
    return surface != nullptr && glesCheckContext(surface, env) == 1 ? surface : nullptr;
}

}  // namespace gles

namespace {

// ExceptionCheck, not ExceptionOccurred: the latter returns a local reference that would pile up
// in a native method that reports many failures in one call.
void throwUnlessPending(JNIEnv *env, const char *className, const char *message) {
    if (env->ExceptionCheck()) {
        fprintf(stderr, "%s\n", message);
        return;
    }
    gles::throwByName(env, className, message);
}

struct ErrorName {
    int code;
    const char *text;
};

constexpr ErrorName kEGLErrors[] = {
    {EGL_SUCCESS, "EGL_SUCCESS\n"},
    {EGL_NOT_INITIALIZED, "EGL_NOT_INITIALIZED\n"},
    {EGL_BAD_ACCESS, "EGL_BAD_ACCESS\n"},
    {EGL_BAD_ALLOC, "EGL_BAD_ALLOC\n"},
    {EGL_BAD_ATTRIBUTE, "EGL_BAD_ATTRIBUTE\n"},
    {EGL_BAD_CONTEXT, "EGL_BAD_CONTEXT\n"},
    {EGL_BAD_CURRENT_SURFACE, "EGL_BAD_CURRENT_SURFACE\n"},
    {EGL_BAD_DISPLAY, "EGL_BAD_DISPLAY\n"},
    {EGL_BAD_MATCH, "EGL_BAD_MATCH\n"},
    {EGL_BAD_NATIVE_PIXMAP, "EGL_BAD_NATIVE_PIXMAP\n"},
    {EGL_BAD_NATIVE_WINDOW, "EGL_BAD_NATIVE_WINDOW\n"},
    {EGL_BAD_SURFACE, "EGL_BAD_SURFACE\n"},
    // EGL_BAD_CONFIG and EGL_BAD_PARAMETER have never had a name here: they print as numbers.
};

constexpr ErrorName kGLErrors[] = {
    {GL_INVALID_ENUM, "GL_INVALID_ENUM\n"},
    {GL_INVALID_VALUE, "GL_INVALID_VALUE\n"},
    {GL_INVALID_OPERATION, "GL_INVALID_OPERATION\n"},
    {GL_STACK_OVERFLOW, "GL_STACK_OVERFLOW\n"},
    {GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW\n"},
    {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY\n"},
};

template <size_t N>
const char *nameOf(const ErrorName (&table)[N], int code) {
    for (const ErrorName &e : table)
        if (e.code == code) return e.text;
    return nullptr;
}

}  // namespace

extern "C" {

GLES_EXPORT void glesThrowException(JNIEnv *env, const char *message) {
    throwUnlessPending(env, "java/lang/InternalError", message);
}

GLES_EXPORT void glesThrowOOM(JNIEnv *env, const char *message) {
    throwUnlessPending(env, "java/lang/OutOfMemoryError", message);
}

GLES_EXPORT jint glesCheckContext(GLESSurfaceData *surface, JNIEnv *env) {
    // Draws held for another target go there before this one is made current.
    gles::issueBatchUnlessFor(surface);
    if (eglMakeCurrent(surface->display, surface->surface, surface->surface, surface->context) ==
        EGL_TRUE) {
        gles::noteCurrent(surface);
        return 1;
    }
    glesPrintEGLError();
    glesThrowException(env, "eglMakeCurrent failed");
    return 0;
}

GLES_EXPORT EGLint glesPrintEGLError(void) {
    EGLint code = eglGetError();
    if (const char *text = nameOf(kEGLErrors, code))
        fputs(text, stderr);
    else
        fprintf(stderr, "unknown error: %d\n", code);
    return code;
}

GLES_EXPORT GLenum glesPrintGLError(void) {
    GLenum code = glGetError();
    if (code == GL_NO_ERROR) return code;
    if (const char *text = nameOf(kGLErrors, static_cast<int>(code)))
        fputs(text, stderr);
    else
        fprintf(stderr, "Unknown GL error %d\n", static_cast<int>(code));
    return code;
}

}  // extern "C"
