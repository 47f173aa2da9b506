// Opens the desktop stand-in for a device's display: X11 with EGL on top.
#include "host_display.h"

#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

// Opens an X connection, initialises EGL on it and settles on one configuration id, kept in
// HostDisplay for the calls that follow. Window creation turns that id back into its X visual, so
// the window and EGL surfaces made from the same configuration agree on pixel layout.
// hostOpenDisplay has to succeed before a window is created, and hostCloseDisplay comes last.
// Read-back goes through the X server instead of GL, so it needs just the connection and the
// window.
EGLint attrib(EGLDisplay d, EGLConfig c, EGLint name) {
    EGLint v = 0;
    eglGetConfigAttrib(d, c, name, &v);
    return v;
}

// The configuration the toolkit asks for by id: 8 bits per colour, an 8-bit stencil buffer,
// window and pbuffer surfaces, GLES 1, and a visual the X server's default screen can show.
EGLint chooseConfigId(const HostDisplay &d) {
    const EGLint wanted[] = {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                             EGL_STENCIL_SIZE, 8, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
                             EGL_SURFACE_TYPE, EGL_WINDOW_BIT | EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig configs[256];
    EGLint n = 0;
    if (!eglChooseConfig(d.egl, wanted, configs, 256, &n) || n == 0) return 0;
    VisualID defaultVisual = XVisualIDFromVisual(DefaultVisual(d.x11, DefaultScreen(d.x11)));
    EGLint fallback = 0;
    for (EGLint i = 0; i < n; ++i) {
        // eglChooseConfig treats sizes as minimums, so deeper stencil buffers can come back too;
        // this keeps exactly 8.
        if (attrib(d.egl, configs[i], EGL_STENCIL_SIZE) != 8) continue;
        EGLint id = attrib(d.egl, configs[i], EGL_CONFIG_ID);
        // The first match in EGL's order is kept in case none has the default visual. It stays 0
        // when nothing matches, which hostOpenDisplay takes as failure.
        if (fallback == 0) fallback = id;
        if (static_cast<VisualID>(attrib(d.egl, configs[i], EGL_NATIVE_VISUAL_ID)) ==
            defaultVisual)
            return id;
    }
    return fallback;
}

}  // namespace

bool hostOpenDisplay(HostDisplay *d) {
    d->x11 = XOpenDisplay(nullptr);
    // A busy server can refuse a connection for a moment (its queue of pending connections full,
    // as under a parallel test run on two cores): try again for up to two seconds.
    const char *name = getenv("DISPLAY");
    for (int tries = 0; d->x11 == nullptr && name != nullptr && name[0] != '\0' && tries < 40; ++tries) {
        const struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        d->x11 = XOpenDisplay(nullptr);
    }
    if (d->x11 == nullptr) {
        fprintf(stderr, "host: cannot open the X display (is DISPLAY set?)\n");
        return false;
    }
    d->egl = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(d->x11));
    EGLint major = 0, minor = 0;
    if (d->egl == EGL_NO_DISPLAY || !eglInitialize(d->egl, &major, &minor)) {
        fprintf(stderr, "host: cannot initialise EGL on the X display\n");
        XCloseDisplay(d->x11);
        d->x11 = nullptr;
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    d->configId = chooseConfigId(*d);
    if (d->configId == 0) {
        fprintf(stderr, "host: no EGL configuration with an 8-bit stencil buffer\n");
        hostCloseDisplay(d);
        return false;
    }
    return true;
}

// The context is released first, because eglTerminate leaves a current one alive until then. EGL
// goes before the X connection it runs on. The resets make a second call do nothing.
void hostCloseDisplay(HostDisplay *d) {
    if (d->egl != EGL_NO_DISPLAY) {
        eglMakeCurrent(d->egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglTerminate(d->egl);
    }
    if (d->x11) XCloseDisplay(d->x11);
    d->x11 = nullptr;
    d->egl = EGL_NO_DISPLAY;
}

Window hostCreateWindow(HostDisplay *d, int width, int height) {
    EGLint visualId = 0;
    const EGLint byId[] = {EGL_CONFIG_ID, d->configId, EGL_NONE};
    EGLConfig config;
    EGLint n = 0;
    if (eglChooseConfig(d->egl, byId, &config, 1, &n) && n == 1)
        visualId = attrib(d->egl, config, EGL_NATIVE_VISUAL_ID);
    XVisualInfo templ{};
    templ.visualid = static_cast<VisualID>(visualId);
    int count = 0;
    // A visual id of 0 or one without a match gives null, and the screen's default visual and
    // depth are used instead.
    XVisualInfo *info = XGetVisualInfo(d->x11, VisualIDMask, &templ, &count);
    int screen = DefaultScreen(d->x11);
    Window root = RootWindow(d->x11, screen);
    Visual *visual = info ? info->visual : DefaultVisual(d->x11, screen);
    int depth = info ? info->depth : DefaultDepth(d->x11, screen);
    XSetWindowAttributes attrs{};
    // A window whose visual differs from its parent's needs its own colormap and border pixel; the
    // inherited defaults would raise BadMatch.
    attrs.colormap = XCreateColormap(d->x11, root, visual, AllocNone);
    attrs.background_pixel = 0;
    attrs.border_pixel = 0;
    Window w = XCreateWindow(d->x11, root, 0, 0, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 0, depth, InputOutput, visual,
                             CWColormap | CWBackPixel | CWBorderPixel, &attrs);
    if (info) XFree(info);
    XStoreName(d->x11, w, "glesrender");
    XMapWindow(d->x11, w);
    XSync(d->x11, False);
    return w;
}

void hostDestroyWindow(HostDisplay *d, Window w) {
    XDestroyWindow(d->x11, w);
    XSync(d->x11, False);
}

bool hostReadWindow(Display *x11, Window window, int width, int height, unsigned char *rgba) {
    // Cleared up front so that a false return leaves zeros.
    memset(rgba, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    XSync(x11, False);
    XImage *image = XGetImage(x11, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    // Shifts the mask down to bit 0 and scales the value to 0..255. With mask 0xF800 the shift is
    // 11 and the mask 31, so 31 gives 255 and 16 gives 131. A zero mask gives 0.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<unsigned char>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            // X images start at the top, so with height 480 output row 0 reads image row 479.
            const unsigned long p = XGetPixel(image, col, height - 1 - row);
            unsigned char *o = rgba + (static_cast<size_t>(row) * width + col) * 4;
            o[0] = channel(p, image->red_mask);
            o[1] = channel(p, image->green_mask);
            o[2] = channel(p, image->blue_mask);
            o[3] = 255;
        }
    XDestroyImage(image);
    return true;
}
