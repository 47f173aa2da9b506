// window_pixels.h: what the X server shows of a window (the frame presented last), for comparing
// with the back buffer: RGBA bytes, the bottom row first as glReadPixels gives them, alpha 255.
#ifndef GLES_BENCH_WINDOW_PIXELS_H
#define GLES_BENCH_WINDOW_PIXELS_H

#include <X11/Xlib.h>

#include <vector>

std::vector<unsigned char> windowPixels(Display *display, Window window, int width, int height);

#endif  // GLES_BENCH_WINDOW_PIXELS_H
