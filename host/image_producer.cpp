// The host's image producer: GLESImage records from PNG files or given pixels, and giving them up
// through the renderer's disposal functions.
#include "image_producer.h"

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Kept in the record's first span, which belongs to the producer: tells our records from other
// memory handed in as one, and an image already given up from a live one.
constexpr uint8_t kMagic[4] = {'G', 'L', 'I', 'M'};

constexpr size_t kMaxPixelBytes = 0x7FFFFFFF;

void setStatus(HostImageStatus *status, HostImageStatus value) {
    if (status != nullptr) *status = value;
}

void setWhy(char *why, size_t whySize, const char *text) {
    if (why != nullptr && whySize > 0) snprintf(why, whySize, "%s", text);
}

// A zero-filled record, as the renderer expects a new one: no slot, not scheduled, not dirty.
GLESImage *newRecord(GLenum format, int32_t width, int32_t height, bool modulateWithColor) {
    auto *image = static_cast<GLESImage *>(malloc(sizeof(GLESImage)));
    if (image == nullptr) return nullptr;
    memset(image, 0, sizeof *image);
    memcpy(image->producer0, kMagic, sizeof kMagic);
    image->modulateWithColor = modulateWithColor ? 1 : 0;
    image->pixelFormat = format;
    image->pixelType = GL_UNSIGNED_BYTE;
    image->width = width;
    image->height = height;
    image->bytesPerRow = width * hostBytesPerPixel(format);
    return image;
}

// libpng's simplified formats for the five GL formats; GL_ALPHA is read as grey and alpha.
png_uint_32 pngFormatOf(GLenum format) {
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE_ALPHA: return PNG_FORMAT_GA;
    case GL_LUMINANCE: return PNG_FORMAT_GRAY;
    case GL_RGB: return PNG_FORMAT_RGB;
    default: return PNG_FORMAT_RGBA;
    }
}

GLenum glFormatOfPng(png_uint_32 pngFormat) {
    const bool colour = pngFormat & PNG_FORMAT_FLAG_COLOR;
    const bool alpha = pngFormat & PNG_FORMAT_FLAG_ALPHA;
    if (colour) return alpha ? GL_RGBA : GL_RGB;
    return alpha ? GL_LUMINANCE_ALPHA : GL_LUMINANCE;
}

// Writes width x height pixels of the simplified format, rows one after another, as a PNG file;
// libpng's text in `why` on failure.
bool writePngFile(const char *path, int32_t width, int32_t height, png_uint_32 pngFormat,
                  const void *data, char *why, size_t whySize) {
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = pngFormat;
    const bool ok = png_image_write_to_file(&png, path, 0, data, 0, nullptr) != 0;
    if (!ok) setWhy(why, whySize, png.message);
    png_image_free(&png);
    return ok;
}

}  // namespace

int hostBytesPerPixel(GLenum format) {
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0;
    }
}

size_t hostPixelBytes(GLenum format, int32_t width, int32_t height) {
    const int bpp = hostBytesPerPixel(format);
    if (bpp == 0 || width <= 0 || height <= 0) return 0;
    // The renderer keeps sizes in signed 32-bit ints, and a 32-bit size_t must hold the buffer.
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) *
                           static_cast<uint32_t>(bpp);
    return bytes <= kMaxPixelBytes && bytes <= SIZE_MAX ? static_cast<size_t>(bytes) : 0;
}

GLESImage *hostImageFromPixels(GLenum format, int32_t width, int32_t height, const void *pixels,
                               bool modulateWithColor, HostImageStatus *status) {
    if (hostBytesPerPixel(format) == 0) {
        setStatus(status, HOST_IMAGE_BAD_FORMAT);
        return nullptr;
    }
    const size_t bytes = hostPixelBytes(format, width, height);
    if (bytes == 0) {
        setStatus(status, HOST_IMAGE_BAD_SIZE);
        return nullptr;
    }
    GLESImage *image = newRecord(format, width, height, modulateWithColor);
    if (image == nullptr) {
        setStatus(status, HOST_IMAGE_NO_MEMORY);
        return nullptr;
    }
    if (pixels != nullptr) {
        image->pixels = malloc(bytes);
        if (image->pixels == nullptr) {
            free(image);
            setStatus(status, HOST_IMAGE_NO_MEMORY);
            return nullptr;
        }
        memcpy(image->pixels, pixels, bytes);
    }
    setStatus(status, HOST_IMAGE_OK);
    return image;
}

GLESImage *hostImageFromPng(const char *path, GLenum format, bool modulateWithColor,
                            HostImageStatus *status, char *why, size_t whySize) {
    if (format != 0 && hostBytesPerPixel(format) == 0) {
        setStatus(status, HOST_IMAGE_BAD_FORMAT);
        setWhy(why, whySize, "not a pixel format of the producer");
        return nullptr;
    }
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (path == nullptr || !png_image_begin_read_from_file(&png, path)) {
        setStatus(status, HOST_IMAGE_BAD_FILE);
        setWhy(why, whySize, path == nullptr ? "no path" : png.message);
        return nullptr;
    }
    // libpng limits the sides to a million pixels, which can still overflow the byte size.
    const GLenum glFormat = format != 0 ? format : glFormatOfPng(png.format);
    const int32_t width = static_cast<int32_t>(png.width), height = static_cast<int32_t>(png.height);
    if (png.width > 0x7FFFFFFFu || png.height > 0x7FFFFFFFu ||
        hostPixelBytes(glFormat, width, height) == 0 ||
        hostPixelBytes(GL_RGBA, width, height) == 0) {
        png_image_free(&png);
        setStatus(status, HOST_IMAGE_BAD_SIZE);
        setWhy(why, whySize, "image too large");
        return nullptr;
    }
    png.format = pngFormatOf(glFormat);
    const size_t decodedBytes = PNG_IMAGE_SIZE(png);
    void *decoded = malloc(decodedBytes);
    GLESImage *image = decoded != nullptr ? newRecord(glFormat, width, height, modulateWithColor)
                                          : nullptr;
    if (image == nullptr) {
        free(decoded);
        png_image_free(&png);
        setStatus(status, HOST_IMAGE_NO_MEMORY);
        setWhy(why, whySize, "out of memory");
        return nullptr;
    }
    // Row stride 0: rows one after another. Without a background libpng composites a dropped
    // alpha channel onto what the buffer holds: zeros, so onto black.
    memset(decoded, 0, decodedBytes);
    if (!png_image_finish_read(&png, nullptr, decoded, 0, nullptr)) {
        setWhy(why, whySize, png.message);
        png_image_free(&png);
        free(decoded);
        free(image);
        setStatus(status, HOST_IMAGE_BAD_FILE);
        return nullptr;
    }
    if (glFormat == GL_ALPHA) {
        // Grey and alpha pairs down to the alpha bytes, in place.
        auto *bytes = static_cast<uint8_t *>(decoded);
        const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
        for (size_t i = 0; i < n; ++i) bytes[i] = bytes[2 * i + 1];
    }
    image->pixels = decoded;
    setStatus(status, HOST_IMAGE_OK);
    return image;
}

bool hostUpdateImagePixels(GLESImage *image, const void *pixels) {
    const size_t bytes = hostPixelBytes(image->pixelFormat, image->width, image->height);
    if (bytes == 0 || pixels == nullptr) return false;
    if (image->pixels == nullptr) {
        image->pixels = malloc(bytes);
        if (image->pixels == nullptr) return false;
    }
    memcpy(image->pixels, pixels, bytes);
    image->textureDirty = 1;
    return true;
}

bool hostIsProducedImage(const GLESImage *image) {
    return image != nullptr && memcmp(image->producer0, kMagic, sizeof kMagic) == 0 &&
           !image->scheduledForDeletion;
}

void hostGiveUpImage(GLESImage *image) {
    // Once scheduled, the image is the deletion list's: disposing of it here as well would free
    // it twice.
    if (image == nullptr || image->scheduledForDeletion) return;
    memset(image->producer0, 0, sizeof image->producer0);
    if (glesNeededInFlush(image))
        glesScheduleForDeletion(image);
    else
        glesDisposeImage(image);
}

bool hostWritePngRows(const char *path, int32_t width, int32_t height, GLenum format,
                      const void *rows, char *why, size_t whySize) {
    // GL_ALPHA has no PNG kind of its own (hostWriteImagePng widens it).
    if (path == nullptr || rows == nullptr || format == GL_ALPHA ||
        hostPixelBytes(format, width, height) == 0) {
        setWhy(why, whySize, "bad arguments");
        return false;
    }
    return writePngFile(path, width, height, pngFormatOf(format), rows, why, whySize);
}

bool hostWriteRgbaPng(const char *path, int32_t width, int32_t height, const uint8_t *rgba,
                      char *why, size_t whySize) {
    return hostWritePngRows(path, width, height, GL_RGBA, rgba, why, whySize);
}

bool hostWriteImagePng(const GLESImage *image, const char *path, char *why, size_t whySize) {
    if (image == nullptr || image->pixels == nullptr || path == nullptr) {
        setWhy(why, whySize, "no pixels");
        return false;
    }
    const GLenum format = image->pixelFormat;
    const size_t bytes = hostPixelBytes(format, image->width, image->height);
    if (bytes == 0) {
        setWhy(why, whySize, "not an image of the producer's formats");
        return false;
    }
    const void *data = image->pixels;
    void *expanded = nullptr;
    if (format == GL_ALPHA) {
        // Alpha alone has no PNG kind of its own: white grey with that alpha.
        expanded = malloc(bytes * 2);
        if (expanded == nullptr) {
            setWhy(why, whySize, "out of memory");
            return false;
        }
        const auto *a = static_cast<const uint8_t *>(image->pixels);
        auto *ga = static_cast<uint8_t *>(expanded);
        for (size_t i = 0; i < bytes; ++i) {
            ga[2 * i] = 0xFF;
            ga[2 * i + 1] = a[i];
        }
        data = expanded;
    }
    const bool ok =
        writePngFile(path, image->width, image->height, pngFormatOf(format), data, why, whySize);
    free(expanded);
    return ok;
}
