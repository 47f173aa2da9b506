// host_display.h: what a device's VM provides the renderer with, on a desktop: an X11 window,
// its EGL display, and the id of an EGL configuration with an 8-bit stencil buffer.
#ifndef HOST_DISPLAY_H
#define HOST_DISPLAY_H

#include <EGL/egl.h>
#include <X11/Xlib.h>

struct HostDisplay {
    Display *x11 = nullptr;
    EGLDisplay egl = EGL_NO_DISPLAY;
    EGLint configId = 0;  // window and pbuffer capable, GLES 1, stencil 8
};

// Opens the X display named by DISPLAY and initialises EGL on it; false with a message on stderr.
bool hostOpenDisplay(HostDisplay *display);
void hostCloseDisplay(HostDisplay *display);

// A mapped window of the given size whose visual matches the chosen configuration; 0 on failure.
Window hostCreateWindow(HostDisplay *display, int width, int height);
void hostDestroyWindow(HostDisplay *display, Window window);

// What the X server shows of the window (the frame presented last), width x height RGBA pixels
// into rgba, the bottom row first as glReadPixels gives them, alpha 255. False (rgba zeroed) when
// the server gives no image.
bool hostReadWindow(Display *x11, Window window, int width, int height, unsigned char *rgba);

#endif  // HOST_DISPLAY_H
