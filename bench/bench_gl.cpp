/*
 * Walks EGL from display to configuration to pbuffer and context, each step using the handles of
 * the ones before, and binds the result to the calling thread.
 */
#include "bench_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <stdio.h>

namespace benchgl {

bool makeContextCurrent() {
    // Set only after eglMakeCurrent succeeds, so a failed attempt starts afresh on the next call.
    // Later calls return without touching EGL and bind nothing on another thread.
    static bool current = false;
    if (current) return true;
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        fprintf(stderr, "bench: no eglGetPlatformDisplayEXT\n");
        return false;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    // The order matters: eglInitialize is reached only with a real display.
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        fprintf(stderr, "bench: no surfaceless EGL display (0x%x)\n", eglGetError());
        return false;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match, leaving config unset, so the count is tested too.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        fprintf(stderr, "bench: no GLES 1 pbuffer configuration\n");
        return false;
    }
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    // Both handles are tested before eglMakeCurrent, which therefore runs only if both were
    // created.
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(display, surface, surface, context)) {
        fprintf(stderr, "bench: cannot make a context current (0x%x)\n", eglGetError());
        return false;
    }
    current = true;
    return true;
}

}  // namespace benchgl
