// screenshot.h: what the renderer drew, as PNG files: screenshots of a surface, and the
// comparison with a reference image that the golden tests make.
//
// Pixels are width x height pixels of 4 bytes R, G, B, A, the top row first (as
// hostReadCurrentSurface and the toolkit's coordinates have them). Screenshots and references are
// opaque RGB files: the window shows colour only, whatever alpha the configuration keeps.
#ifndef HOST_SCREENSHOT_H
#define HOST_SCREENSHOT_H

#include <stddef.h>
#include <stdint.h>

// Writes the pixels as an opaque RGB PNG file. False on failure, with the reason in `why`.
bool hostWritePng(const char *path, int32_t width, int32_t height, const uint8_t *rgba,
                  char *why, size_t whySize);

// Reads a PNG file of any kind as RGBA pixels into a buffer from malloc (the caller frees it).
// False on failure, with the reason in `why`.
bool hostReadPng(const char *path, int32_t *width, int32_t *height, uint8_t **rgba, char *why,
                 size_t whySize);

// The Mesa driver of the current context as the references' directories name it: "llvmpipe",
// "softpipe" (their blending and filtering may differ by one step, so a scene that blends or
// filters may keep a reference per driver), or "other".
const char *hostDriverName();

enum HostGoldenStatus {
    HOST_GOLDEN_MATCH = 0,     // every pixel's colour equals the reference's
    HOST_GOLDEN_MISMATCH = 1,  // a size or a colour differs, or there is no reference yet
    HOST_GOLDEN_UPDATED = 2,   // update asked for: the reference was written
    HOST_GOLDEN_ERROR = 3,     // a file could not be written
};

// True when GLESRENDER_UPDATE_REFERENCES is set to anything but "" or "0".
bool hostGoldenUpdateRequested();

// Compares the pixels' colour (alpha is not compared) with the scene's reference: the one of this
// driver and ABI, <referenceDir>/<driver>-<abi>/<scene>.png, if there is one, else the driver's,
// <referenceDir>/<driver>/<scene>.png, else the one shared by every driver and ABI,
// <referenceDir>/<scene>.png. On a mismatch it writes <scene>_actual.png and <scene>_diff.png
// (differing pixels red, the others a faint grey of the reference) into <outDir>/<driver>/ and
// says in `report` how many pixels differ, where the first one (top row first) is, what it is
// and what it should be. With update set it writes the reference instead: llvmpipe on x86_64
// writes the shared one; any other driver or ABI writes its own only where its pixels differ
// from the shared one (or, on another ABI, from its driver's) and removes an own reference that
// is no longer needed. Directories are made as needed.
HostGoldenStatus hostCompareWithReference(const char *referenceDir, const char *scene,
                                          const char *outDir, int32_t width, int32_t height,
                                          const uint8_t *rgba, bool update, char *report,
                                          size_t reportSize);

#endif  // HOST_SCREENSHOT_H
