// call_tally.cpp: the GL and EGL entry points that the library (and its host) call and the test
// interposer does not define, counted by name while counting is on and forwarded to the next
// definition (Mesa). Preloaded after the interposer, so that a call the interposer records is never
// counted here as well:
//
//   LD_PRELOAD="liblimit_interposer.so libcall_tally.so"
//
// With the interposer's record, every GL and EGL call of a frame is seen: bench/part8_swing.sh
// checks that the two together define every GL and EGL function the library's binaries import.
#include "call_tally.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>

namespace {

enum Entry {
    GetCurrentContext, GetCurrentSurface, GetCurrentDisplay, BindAPI, GetDisplay, Initialize,
    Terminate, ActiveTexture, ClientActiveTexture, GetFloatv, GetIntegerv, LoadMatrixf,
    StencilMask, TexEnvi, kEntries
};
const char *const kNames[kEntries] = {
    "eglGetCurrentContext", "eglGetCurrentSurface", "eglGetCurrentDisplay", "eglBindAPI",
    "eglGetDisplay", "eglInitialize", "eglTerminate", "glActiveTexture", "glClientActiveTexture",
    "glGetFloatv", "glGetIntegerv", "glLoadMatrixf", "glStencilMask", "glTexEnvi",
};

std::atomic<bool> counting{false};
std::atomic<size_t> counts[kEntries];

void *next(const char *name) {
    void *f = dlsym(RTLD_NEXT, name);
    if (f == nullptr) {
        fprintf(stderr, "call_tally: no next definition of %s\n", name);
        abort();
    }
    return f;
}

void tally(Entry e) {
    if (counting.load(std::memory_order_relaxed)) counts[e].fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#define NEXT(name) static auto real = reinterpret_cast<decltype(&::name)>(next(#name))

extern "C" {

void callTallyStart() {
    for (std::atomic<size_t> &c : counts) c.store(0, std::memory_order_relaxed);
    counting.store(true, std::memory_order_relaxed);
}
void callTallyStop() { counting.store(false, std::memory_order_relaxed); }
int callTallyEntries() { return kEntries; }
const char *callTallyName(int entry) { return entry >= 0 && entry < kEntries ? kNames[entry] : ""; }
size_t callTallyCount(int entry) {
    return entry >= 0 && entry < kEntries ? counts[entry].load(std::memory_order_relaxed) : 0;
}

EGLAPI EGLContext EGLAPIENTRY eglGetCurrentContext(void) {
    NEXT(eglGetCurrentContext);
    tally(GetCurrentContext);
    return real();
}
EGLAPI EGLSurface EGLAPIENTRY eglGetCurrentSurface(EGLint which) {
    NEXT(eglGetCurrentSurface);
    tally(GetCurrentSurface);
    return real(which);
}
EGLAPI EGLDisplay EGLAPIENTRY eglGetCurrentDisplay(void) {
    NEXT(eglGetCurrentDisplay);
    tally(GetCurrentDisplay);
    return real();
}
EGLAPI EGLBoolean EGLAPIENTRY eglBindAPI(EGLenum api) {
    NEXT(eglBindAPI);
    tally(BindAPI);
    return real(api);
}
EGLAPI EGLDisplay EGLAPIENTRY eglGetDisplay(EGLNativeDisplayType display) {
    NEXT(eglGetDisplay);
    tally(GetDisplay);
    return real(display);
}
EGLAPI EGLBoolean EGLAPIENTRY eglInitialize(EGLDisplay d, EGLint *major, EGLint *minor) {
    NEXT(eglInitialize);
    tally(Initialize);
    return real(d, major, minor);
}
EGLAPI EGLBoolean EGLAPIENTRY eglTerminate(EGLDisplay d) {
    NEXT(eglTerminate);
    tally(Terminate);
    return real(d);
}
GL_API void GL_APIENTRY glActiveTexture(GLenum unit) {
    NEXT(glActiveTexture);
    tally(ActiveTexture);
    real(unit);
}
GL_API void GL_APIENTRY glClientActiveTexture(GLenum unit) {
    NEXT(glClientActiveTexture);
    tally(ClientActiveTexture);
    real(unit);
}
GL_API void GL_APIENTRY glGetFloatv(GLenum name, GLfloat *out) {
    NEXT(glGetFloatv);
    tally(GetFloatv);
    real(name, out);
}
GL_API void GL_APIENTRY glGetIntegerv(GLenum name, GLint *out) {
    NEXT(glGetIntegerv);
    tally(GetIntegerv);
    real(name, out);
}
GL_API void GL_APIENTRY glLoadMatrixf(const GLfloat *m) {
    NEXT(glLoadMatrixf);
    tally(LoadMatrixf);
    real(m);
}
GL_API void GL_APIENTRY glStencilMask(GLuint mask) {
    NEXT(glStencilMask);
    tally(StencilMask);
    real(mask);
}
GL_API void GL_APIENTRY glTexEnvi(GLenum target, GLenum name, GLint value) {
    NEXT(glTexEnvi);
    tally(TexEnvi);
    real(target, name, value);
}

}  // extern "C"
