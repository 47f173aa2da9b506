// Reads back the current surface with glReadPixels, turning GL's bottom-up rows into the
// toolkit's top-down order.
#include "host_readback.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <string.h>

bool hostCurrentSurfaceSize(int *width, int *height) {
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE ||
        eglGetCurrentContext() == EGL_NO_CONTEXT)
        return false;
    EGLint w = 0, h = 0;
    if (!eglQuerySurface(display, surface, EGL_WIDTH, &w) ||
        !eglQuerySurface(display, surface, EGL_HEIGHT, &h))
        return false;
    *width = w;
    *height = h;
    return true;
}

void hostReadCurrentSurface(int x, int y, int width, int height, uint8_t *rgba) {
    int surfaceWidth = 0, surfaceHeight = 0;
    if (!hostCurrentSurfaceSize(&surfaceWidth, &surfaceHeight) || width <= 0 || height <= 0) return;
    // Rows of 4-byte pixels are always 4-aligned, so the default pack alignment fits.
    const size_t row = static_cast<size_t>(width) * 4;
    glReadPixels(x, surfaceHeight - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // GL delivers the bottom row first: swap rows in place.
    uint8_t tmp[4096];
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t *a = rgba + static_cast<size_t>(top) * row;
        uint8_t *b = rgba + static_cast<size_t>(bottom) * row;
        for (size_t off = 0; off < row; off += sizeof tmp) {
            size_t n = row - off < sizeof tmp ? row - off : sizeof tmp;
            memcpy(tmp, a + off, n);
            memcpy(a + off, b + off, n);
            memcpy(b + off, tmp, n);
        }
    }
}
