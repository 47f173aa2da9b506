// image_producer.h: the host's image producer. It makes GLESImage records, with their pixels, from
// PNG files (libpng) or from given pixels, allocating both with malloc as the renderer expects,
// and gives them up the way a host must: an image that a queued job still draws is scheduled for
// deletion at the end of the next flush, any other is disposed of at once.
//
// Pixels are kept as rows of width texels one after another, the top row first, one byte per
// component, in one of five GL formats: GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB and
// GL_RGBA. All calls run on the thread that drives the renderer; giving an image up deletes its
// texture, so that thread must have the render context current.
#ifndef HOST_IMAGE_PRODUCER_H
#define HOST_IMAGE_PRODUCER_H

#include "glesrender.h"

#include <stddef.h>
#include <stdint.h>

enum HostImageStatus {
    HOST_IMAGE_OK = 0,
    HOST_IMAGE_BAD_FORMAT,  // not one of the five formats
    HOST_IMAGE_BAD_SIZE,    // a side of 0 or less, or more bytes than a 32-bit size holds
    HOST_IMAGE_NO_MEMORY,
    HOST_IMAGE_BAD_FILE,    // missing, unreadable or not a PNG file
};

// Bytes per pixel of a format the producer makes; 0 for any other value.
int hostBytesPerPixel(GLenum format);

// Bytes of the pixels of a width x height image, or 0 when the size is not one the producer makes.
size_t hostPixelBytes(GLenum format, int32_t width, int32_t height);

// An image holding a copy of `pixels` (hostPixelBytes bytes). With pixels null the image has no
// pixel data yet, as one that is still being decoded: the renderer skips it until
// hostUpdateImagePixels gives it some. Null on failure, with the reason in *status when given.
GLESImage *hostImageFromPixels(GLenum format, int32_t width, int32_t height, const void *pixels,
                               bool modulateWithColor, HostImageStatus *status);

// An image decoded from a PNG file. format 0 keeps the file's own kind (grey, grey and alpha,
// colour, colour and alpha); one of the five formats converts to it (GL_ALPHA keeps the alpha
// channel only). Palettes, 16-bit and low-depth files come out as 8 bits per component. The
// text of a failure goes to `why` when given.
GLESImage *hostImageFromPng(const char *path, GLenum format, bool modulateWithColor,
                            HostImageStatus *status, char *why = nullptr, size_t whySize = 0);

// Replaces the image's pixels with a copy of `pixels` of the image's own size and format, and
// marks the texture for a new upload. False when no buffer could be had; the image is unchanged.
bool hostUpdateImagePixels(GLESImage *image, const void *pixels);

// True for a record this producer made and has not given up.
bool hostIsProducedImage(const GLESImage *image);

// Gives the image up: scheduled for deletion while a queued job still draws it, else disposed of
// at once. An image already scheduled belongs to the deletion list and is left to it.
void hostGiveUpImage(GLESImage *image);

// Writes the image's pixels as a PNG file (GL_ALPHA as grey and alpha with white grey). False on
// failure, with libpng's text in `why` when given.
bool hostWriteImagePng(const GLESImage *image, const char *path, char *why = nullptr,
                       size_t whySize = 0);

// Writes width x height pixels of 4 bytes R, G, B, A, the top row first, as a PNG file.
bool hostWriteRgbaPng(const char *path, int32_t width, int32_t height, const uint8_t *rgba,
                      char *why = nullptr, size_t whySize = 0);

// Writes width x height pixels of GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB or GL_RGBA, rows one
// after another, the top row first, as a PNG file of that kind. False on failure, with the
// reason in `why` when given.
bool hostWritePngRows(const char *path, int32_t width, int32_t height, GLenum format,
                      const void *rows, char *why = nullptr, size_t whySize = 0);

#endif  // HOST_IMAGE_PRODUCER_H
