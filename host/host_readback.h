// host_readback.h: reading back the pixels of the EGL surface current on the calling thread,
// for the real-VM tests and the screenshots (screenshot_jni.cpp).
#ifndef HOST_READBACK_H
#define HOST_READBACK_H

#include <stdint.h>

// Size of the current draw surface; false when no context or surface is current.
bool hostCurrentSurfaceSize(int *width, int *height);

// Reads the rectangle at the toolkit's (x, y) (origin top-left, y down) into rgba: width * height
// pixels of 4 bytes R, G, B, A, the top row first. The caller has checked that the rectangle lies
// inside the current surface.
void hostReadCurrentSurface(int x, int y, int width, int height, uint8_t *rgba);

#endif  // HOST_READBACK_H
