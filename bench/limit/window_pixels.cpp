#include "window_pixels.h"

#include <X11/Xutil.h>

std::vector<unsigned char> windowPixels(Display *display, Window window, int width, int height) {
    std::vector<unsigned char> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    XSync(display, False);
    XImage *image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return out;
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
            const unsigned long p = XGetPixel(image, col, height - 1 - row);
            unsigned char *o = &out[(static_cast<size_t>(row) * width + col) * 4];
            o[0] = channel(p, image->red_mask);
            o[1] = channel(p, image->green_mask);
            o[2] = channel(p, image->blue_mask);
            o[3] = 255;
        }
    XDestroyImage(image);
    return out;
}
