// PNG files of rendered pixels with libpng's simplified interface, and the golden comparison.
#include "screenshot.h"

#include "image_producer.h"

#include <GLES/gl.h>
#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Callers may pass a null or zero-sized buffer when they don't want the reason. Longer text is cut
// to fit and stays terminated.
void setWhy(char *why, size_t whySize, const char *text) {
    if (why != nullptr && whySize > 0) snprintf(why, whySize, "%s", text);
}

// Pixels a buffer of this size can hold: both sides positive and the bytes within 2^31 - 1.
bool sizeOk(int32_t width, int32_t height) {
    // The product is taken in 64 bits, since 40000 x 40000 x 4 is 6.4e9 and would wrap in 32. A
    // square of 23170 pixels still fits (2147395600 bytes), one of 23171 does not.
    return width > 0 && height > 0 && int64_t{width} * height * 4 <= 0x7FFFFFFF;
}

// Makes every directory above the file, like mkdir -p on its parent.
bool makeParentDirectories(const char *path) {
    char *copy = strdup(path);
    if (copy == nullptr) return false;
    bool ok = true;
    // The scan starts after the first character, so that the leading slash of an absolute path is
    // not cut into an empty name. For "a/b/c.png" it makes "a", then "a/b"; the last part has no
    // slash after it and is left for the file.
    for (char *p = copy + 1; *p != '\0' && ok; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        // EEXIST is the normal case on a second run. Any other error ends the loop, as the deeper
        // directories could not be made either.
        if (mkdir(copy, 0777) != 0 && errno != EEXIST) ok = false;
        *p = '/';
    }
    free(copy);
    return ok;
}

uint32_t rgbAt(const uint8_t *rgba, size_t i) {
    // Packed as 0xRRGGBB, so 255, 128, 0 gives 0xFF8000, which prints directly with %06x. Alpha is
    // left out, which is what makes the comparisons ignore it.
    return uint32_t{rgba[4 * i]} << 16 | uint32_t{rgba[4 * i + 1]} << 8 | rgba[4 * i + 2];
}

// The diff image: differing pixels pure red, the others the reference's grey, faded so that the
// red stands out while the scene stays recognisable.
uint8_t *diffImage(int32_t width, int32_t height, const uint8_t *expected, const uint8_t *actual) {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The caller frees the image; null means that memory ran out.
    auto *out = static_cast<uint8_t *>(malloc(n * 4));
    if (out == nullptr) return nullptr;
    for (size_t i = 0; i < n; ++i) {
        uint8_t *o = out + 4 * i;
        // The same test as in compareWithFile, so the red pixels are the ones its report counts.
        if (rgbAt(expected, i) != rgbAt(actual, i)) {
            o[0] = 255;
            o[1] = o[2] = 0;
        } else {
            const uint8_t *e = expected + 4 * i;
            // The weights add up to 100, which keeps grey within 0 to 255.
            const int grey = (e[0] * 30 + e[1] * 59 + e[2] * 11) / 100;
            // Squeezes the grey into 160 to 223: black becomes 160 and white 160 + 255 / 4 = 223.
            // No unchanged pixel can therefore be dark or coloured.
            o[0] = o[1] = o[2] = static_cast<uint8_t>(160 + grey / 4);
        }
        o[3] = 255;
    }
    return out;
}

// Writes the actual image (and the diff, when a reference of the same size exists) and appends
// their names to the report.
void writeEvidence(const char *outPrefix, int32_t width, int32_t height, const uint8_t *actual,
                   const uint8_t *expected, char *report, size_t reportSize) {
    char path[4096], why[256];
    // The report must already hold a terminated string: compareWithFile's message stays and the
    // file names go after it.
    size_t used = strlen(report);
    snprintf(path, sizeof path, "%s_actual.png", outPrefix);
    // A failed write leaves its line out of the report and does not change the comparison's
    // result.
    if (makeParentDirectories(path) && hostWritePng(path, width, height, actual, why, sizeof why))
        used += snprintf(report + used, used < reportSize ? reportSize - used : 0,
                         "\n  actual: %s", path);
    // Without a reference of the same size there is nothing to compare pixel by pixel, so the
    // actual image is the only evidence.
    if (expected == nullptr) return;
    uint8_t *diff = diffImage(width, height, expected, actual);
    // The diff goes into the directory that was made for the actual image, so it needs no call of
    // its own to make one.
    snprintf(path, sizeof path, "%s_diff.png", outPrefix);
    if (diff != nullptr && hostWritePng(path, width, height, diff, why, sizeof why))
        snprintf(report + used, used < reportSize ? reportSize - used : 0, "\n  diff: %s", path);
    free(diff);
}

// The ABI the references were made on first, and this one. Another ABI whose pixels differ
// keeps its own reference next to the first one's (<driver>-<abi>/).
#if defined(__x86_64__)
constexpr const char *kAbi = "x86_64";
#elif defined(__i386__)
constexpr const char *kAbi = "i386";
#elif defined(__arm__)
constexpr const char *kAbi = "armhf";
#else
// All ABIs not listed above share this name, and with it one directory per driver.
constexpr const char *kAbi = "other";
#endif
// Decides with the driver's name whether this run owns the common reference, and in an update
// whether a driver's file or an ABI's file is the one to write.
constexpr bool kFirstAbi = strcmp(kAbi, "x86_64") == 0;

// Compares the colour of the pixels with one reference file. The reference's pixels are handed
// back in *expected (for the diff image) when its size matches; the caller frees them.
HostGoldenStatus compareWithFile(const char *path, int32_t width, int32_t height,
                                 const uint8_t *rgba, uint8_t **expected, char *report,
                                 size_t reportSize) {
    int32_t refWidth = 0, refHeight = 0;
    uint8_t *ref = nullptr;
    char why[256] = "";
    *expected = nullptr;
    // A missing file and an unreadable one end here alike, as a mismatch rather than an error.
    // *expected stays null, so the caller makes no diff image.
    if (!hostReadPng(path, &refWidth, &refHeight, &ref, why, sizeof why)) {
        snprintf(report, reportSize,
                 "no usable reference %s (%s); GLESRENDER_UPDATE_REFERENCES=1 writes it", path,
                 why);
        return HOST_GOLDEN_MISMATCH;
    }
    // Must come before the loop, which indexes both buffers with the one pixel count taken from
    // the caller's size.
    if (refWidth != width || refHeight != height) {
        snprintf(report, reportSize, "size %d x %d differs from the reference's %d x %d (%s)",
                 width, height, refWidth, refHeight, path);
        free(ref);
        return HOST_GOLDEN_MISMATCH;
    }
    *expected = ref;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < n; ++i) {
        if (rgbAt(ref, i) == rgbAt(rgba, i)) continue;
        // The old count is 0 just at the first difference, so first keeps the lowest index, which
        // is the topmost row's leftmost differing pixel.
        if (differing++ == 0) first = i;
    }
    if (differing == 0) return HOST_GOLDEN_MATCH;
    // The index is turned back into a position: at width 100, index 250 is x = 250 % 100 = 50 and
    // y = 250 / 100 = 2.
    snprintf(report, reportSize,
             "%zu of %d x %d pixels differ from %s; the first at (%zu, %zu) (top-left origin) is "
             "#%06x, expected #%06x",
             differing, width, height, path, first % static_cast<size_t>(width),
             first / static_cast<size_t>(width), rgbAt(rgba, first), rgbAt(ref, first));
    return HOST_GOLDEN_MISMATCH;
}

}  // namespace

bool hostWritePng(const char *path, int32_t width, int32_t height, const uint8_t *rgba,
                  char *why, size_t whySize) {
    if (path == nullptr || rgba == nullptr || !sizeOk(width, height)) {
        setWhy(why, whySize, "bad arguments");
        return false;
    }
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto *rgb = static_cast<uint8_t *>(malloc(n * 3));
    if (rgb == nullptr) {
        setWhy(why, whySize, "out of memory");
        return false;
    }
    for (size_t i = 0; i < n; ++i) memcpy(rgb + 3 * i, rgba + 4 * i, 3);
    const bool ok = hostWritePngRows(path, width, height, GL_RGB, rgb, why, whySize);
    free(rgb);
    return ok;
}

bool hostReadPng(const char *path, int32_t *width, int32_t *height, uint8_t **rgba, char *why,
                 size_t whySize) {
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    // Reads only the header, so the size is known and can be checked before any pixel memory is
    // allocated.
    if (!png_image_begin_read_from_file(&png, path)) {
        setWhy(why, whySize, png.message);
        return false;
    }
    // Set between the two read calls: it makes libpng convert grey, palette or RGB files to four
    // bytes per pixel, and PNG_IMAGE_SIZE below depends on it.
    png.format = PNG_FORMAT_RGBA;
    if (!sizeOk(static_cast<int32_t>(png.width), static_cast<int32_t>(png.height))) {
        png_image_free(&png);
        setWhy(why, whySize, "image too large");
        return false;
    }
    auto *buffer = static_cast<uint8_t *>(malloc(PNG_IMAGE_SIZE(png)));
    if (buffer == nullptr) {
        png_image_free(&png);
        setWhy(why, whySize, "out of memory");
        return false;
    }
    // The outputs are assigned only after this succeeds, so on failure the caller has nothing to
    // free.
    if (!png_image_finish_read(&png, nullptr, buffer, 0, nullptr)) {
        setWhy(why, whySize, png.message);
        png_image_free(&png);
        free(buffer);
        return false;
    }
    *width = static_cast<int32_t>(png.width);
    *height = static_cast<int32_t>(png.height);
    *rgba = buffer;
    return true;
}

const char *hostDriverName() {
    // Without a current context the string is null and the name falls through to "other".
    const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    // A substring search, because the renderer string carries further details beside the driver's
    // name.
    if (renderer != nullptr && strstr(renderer, "llvmpipe") != nullptr) return "llvmpipe";
    if (renderer != nullptr && strstr(renderer, "softpipe") != nullptr) return "softpipe";
    return "other";
}

bool hostGoldenUpdateRequested() {
    const char *v = getenv("GLESRENDER_UPDATE_REFERENCES");
    return v != nullptr && *v != '\0' && strcmp(v, "0") != 0;
}

HostGoldenStatus hostCompareWithReference(const char *referenceDir, const char *scene,
                                          const char *outDir, int32_t width, int32_t height,
                                          const uint8_t *rgba, bool update, char *report,
                                          size_t reportSize) {
    // One reference for every driver and ABI (<scene>.png, made on llvmpipe and x86_64); a
    // driver whose pixels differ keeps its own in <driver>/, an ABI of it in <driver>-<abi>/.
    const char *driver = hostDriverName();
    // Only this combination may overwrite the common reference in an update.
    const bool first = kFirstAbi && strcmp(driver, "llvmpipe") == 0;
    char common[4096], shared[4096], own[4096], outPrefix[4096], why[256] = "";
    // For scene "text" on softpipe and armhf these are text.png, softpipe/text.png and
    // softpipe-armhf/text.png below referenceDir.
    snprintf(common, sizeof common, "%s/%s.png", referenceDir, scene);
    snprintf(shared, sizeof shared, "%s/%s/%s.png", referenceDir, driver, scene);
    snprintf(own, sizeof own, "%s/%s-%s/%s.png", referenceDir, driver, kAbi, scene);
    snprintf(outPrefix, sizeof outPrefix, "%s/%s/%s", outDir, driver, scene);
    if (reportSize > 0) report[0] = '\0';
    uint8_t *expected = nullptr;

    if (update) {
        // Frees the reference after each try and clears the pointer, so that the next try starts
        // clean and nothing is freed twice.
        auto matches = [&](const char *path) {
            const bool same = compareWithFile(path, width, height, rgba, &expected, why,
                                              sizeof why) == HOST_GOLDEN_MATCH;
            free(expected);
            expected = nullptr;
            return same;
        };
        const char *target = common;
        if (!first) {
            if (matches(common)) {
                // The more specific files win when comparing, so stale ones would hide the common
                // reference that now fits. Removing a file that does not exist just fails, and the
                // result is ignored.
                remove(shared);
                remove(own);
                snprintf(report, reportSize, "%s matches for %s on %s too", common, driver, kAbi);
                return HOST_GOLDEN_UPDATED;
            }
            target = shared;
            if (!kFirstAbi) {
                // The driver's file is tried before an ABI gets its own, so an ABI that agrees
                // with its driver adds no file.
                if (access(shared, R_OK) == 0 && matches(shared)) {
                    remove(own);
                    snprintf(report, reportSize, "%s matches for %s too", shared, kAbi);
                    return HOST_GOLDEN_UPDATED;
                }
                // The driver's file is left as it is, since other ABIs may still match it.
                target = own;
            }
        } else {
            // A driver file left in place would be chosen before the common one about to be
            // written.
            remove(shared);
        }
        if (makeParentDirectories(target) &&
            hostWritePng(target, width, height, rgba, why, sizeof why)) {
            snprintf(report, reportSize, "updated %s", target);
            return HOST_GOLDEN_UPDATED;
        }
        snprintf(report, reportSize, "cannot write %s: %s", target, why);
        return HOST_GOLDEN_ERROR;
    }

    // The most specific readable file wins. The common one is taken without a check, so when there
    // is none at all the report names its path.
    const char *path = access(own, R_OK) == 0      ? own
                       : access(shared, R_OK) == 0 ? shared
                                                   : common;
    const HostGoldenStatus status =
        compareWithFile(path, width, height, rgba, &expected, report, reportSize);
    // Has to follow the comparison, whose message it extends and whose reference pixels it uses
    // for the diff; these are freed just below.
    if (status != HOST_GOLDEN_MATCH)
        writeEvidence(outPrefix, width, height, rgba, expected, report, reportSize);
    free(expected);
    return status;
}
