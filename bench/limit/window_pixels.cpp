/*
 * Sizes a zeroed buffer at four bytes a pixel and has the host fill it.
 */
#include "window_pixels.h"

#include "host_display.h"

std::vector<unsigned char> windowPixels(Display *display, Window window, int width, int height) {
    std::vector<unsigned char> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    hostReadWindow(display, window, width, height, out.data());
    return out;
}
