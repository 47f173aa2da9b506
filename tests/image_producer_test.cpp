// The host's image producer: records as the renderer expects them, from given pixels in the five
// formats and from PNG files of every kind (written here with libpng), the failures, and giving
// images up the way the host must.
#include "alloc_hook.h"
#include "gl_fixture.h"
#include "image_producer.h"
#include "screenshot.h"

#include <png.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using glestest::capturedStderr;
using glestest::GLTest;
using glestest::Rgba;

namespace {

// Builds image records from byte patterns and PNG files and compares their fields, pixels and
// allocations with what went in. kFormats feeds both parameterised suites, so each of the five
// formats passes through the same checks. The tests before GivingUp draw nothing and need no GL
// surface; GivingUp takes one from GLTest to queue draws and flush them. The allocation checks
// depend on order: the hook's log is reset shortly before the call under test and read after it.
// The PNG tests write under a per-process name and unlink the file at their end.
constexpr GLenum kFormats[] = {GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};

// The process id keeps test programs that run at the same time from overwriting each other's
// files. Within one process the name alone tells files apart, so a test may reuse one only after
// it is done with the earlier content.
std::string tempPath(const std::string &name) {
    return testing::TempDir() + "image_producer_" + std::to_string(getpid()) + "_" + name;
}

// Test bytes that make shifted, swapped or repeated data visible; different seeds give different
// images of the same size.
std::vector<uint8_t> pattern(size_t bytes, int seed = 0) {
    std::vector<uint8_t> px(bytes);
    // The cast keeps the low 8 bits: with seed 0, byte 9 is 261 - 256 = 5. The i >> 5 term adds
    // one more every 32 bytes, so byte 256 is 8 and not 0 again, and a copy that is off by 256
    // bytes still shows.
    for (size_t i = 0; i < bytes; ++i) px[i] = static_cast<uint8_t>(seed + 29 * i + (i >> 5));
    return px;
}

// Copies the pixels out for comparison. The length comes from the record's own format and size,
// taking rows to be packed without padding, so the record must have its pixels already.
std::vector<uint8_t> pixelsOf(const GLESImage *im) {
    const auto *p = static_cast<const uint8_t *>(im->pixels);
    return std::vector<uint8_t>(p, p + hostPixelBytes(im->pixelFormat, im->width, im->height));
}

// Frees a record the way the renderer would, without needing a context for an untextured image.
void release(GLESImage *im) { glesDisposeImage(im); }

// ---------------------------------------------------------------- sizes

TEST(Producer, BytesPerPixelAndSizesThatFit) {
    // Runs parallel to kFormats: entry i is the pixel size of kFormats[i], so both must keep the
    // same order and length.
    const int bpp[] = {1, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(hostBytesPerPixel(kFormats[i]), bpp[i]);
    // Unsupported formats give 0. 0x1905 and 0x190B lie directly below GL_ALPHA and directly above
    // GL_LUMINANCE_ALPHA, so a range check that is one too wide fails here.
    for (GLenum other : {0u, 0x1905u, 0x190Bu, 0x80E1u}) EXPECT_EQ(hostBytesPerPixel(other), 0);
    struct Row {
        GLenum format;
        int32_t w, h;
        size_t bytes;
    };
    // A result of 0 stands for every refusal: an empty or negative side, an unknown format or a
    // product that is too large. Two negative sides multiply to a positive number, so testing the
    // sign of the product would not be enough. 46340 x 46340 still fits, as 2,147,395,600 is below
    // 2,147,483,647.
    const Row rows[] = {
        {GL_RGB, 3, 2, 18},
        {GL_RGBA, 640, 480, 1228800},
        {GL_RGBA, 0, 10, 0},
        {GL_ALPHA, 10, -1, 0},
        {GL_ALPHA, INT32_MIN, INT32_MIN, 0},
        {GL_ALPHA, 46341, 46341, 0},     // 2,147,488,281 bytes: one past a signed 32-bit size
        {GL_ALPHA, 46340, 46340, 2147395600u},
        {GL_RGBA, 65536, 65536, 0},      // 2^34: would wrap a 32-bit product to 0
        {GL_RGBA, 0x40000000, 4, 0},
        {0x1234, 4, 4, 0},
    };
    for (const Row &r : rows)
        EXPECT_EQ(hostPixelBytes(r.format, r.w, r.h), r.bytes) << r.w << " x " << r.h;
}

// ---------------------------------------------------------------- from pixels

class FromPixels : public testing::TestWithParam<GLenum> {};

TEST_P(FromPixels, RecordIsWhatTheRendererExpects) {
    const GLenum format = GetParam();
    const int bpp = hostBytesPerPixel(format);
    const std::vector<uint8_t> px = pattern(5 * 3 * bpp);
    for (bool modulate : {false, true}) {
        // Starts as a failure, so that the HOST_IMAGE_OK expected below must have been written by
        // the call.
        HostImageStatus status = HOST_IMAGE_NO_MEMORY;
        GLESImage *im = hostImageFromPixels(format, 5, 3, px.data(), modulate, &status);
        ASSERT_NE(im, nullptr);
        EXPECT_EQ(status, HOST_IMAGE_OK);
        EXPECT_EQ(im->modulateWithColor, modulate ? 1 : 0);
        EXPECT_EQ(im->pixelFormat, format);
        EXPECT_EQ(im->pixelType, static_cast<uint32_t>(GL_UNSIGNED_BYTE));
        EXPECT_EQ(im->width, 5);
        EXPECT_EQ(im->height, 3);
        EXPECT_EQ(im->bytesPerRow, 5 * bpp);  // rows one after another
        EXPECT_NE(im->pixels, px.data());     // a copy
        EXPECT_EQ(pixelsOf(im), px);
        // No texture exists yet, and this is also what lets release() work here without a GL
        // context.
        EXPECT_EQ(im->texture.slotIndex, 0);
        EXPECT_EQ(im->texture.textureName, 0u);
        // A new record is not dirty although it already has pixels; the flag reports a later
        // change through hostUpdateImagePixels.
        EXPECT_EQ(im->textureDirty, 0);
        EXPECT_EQ(im->nextScheduled, nullptr);
        EXPECT_EQ(im->scheduledForDeletion, 0);
        // The host counts the record as its own until it is given up; GivingUp checks the other
        // side of this.
        EXPECT_TRUE(hostIsProducedImage(im));
        EXPECT_EQ(glesGetPixelDataFormat(im), format);
        release(im);
    }
}

INSTANTIATE_TEST_SUITE_P(AllFive, FromPixels, testing::ValuesIn(kFormats));

TEST(Producer, BadFormatsAndSizesAreRefused) {
    const uint8_t px[64] = {};
    struct Row {
        GLenum format;
        int32_t w, h;
        HostImageStatus status;
    };
    // One row for each reason: an unknown format, a zero side, a negative side, and a product of
    // 2^34 bytes that is too large although both sides are positive.
    const Row rows[] = {{0x1905, 2, 2, HOST_IMAGE_BAD_FORMAT}, {GL_RGBA, 0, 2, HOST_IMAGE_BAD_SIZE},
                        {GL_RGBA, 2, -2, HOST_IMAGE_BAD_SIZE},
                        {GL_RGBA, 65536, 65536, HOST_IMAGE_BAD_SIZE}};
    for (const Row &r : rows) {
        HostImageStatus status = HOST_IMAGE_OK;
        allochook::resetCount();
        EXPECT_EQ(hostImageFromPixels(r.format, r.w, r.h, px, false, &status), nullptr);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(allochook::calls(), 0);  // refused before anything is allocated
    }
}

TEST(Producer, AllocationFailuresLeaveNothingBehind) {
    const std::vector<uint8_t> px = pattern(16);
    // The producer makes two allocations here, so failing the first and then the second covers
    // each point at which it can run out of memory.
    for (int n : {1, 2}) {
        HostImageStatus status = HOST_IMAGE_OK;
        allochook::resetCount();
        {
            // The failure is armed for this block alone and is gone again before the results are
            // checked.
            allochook::FailScope fail(n);
            EXPECT_EQ(hostImageFromPixels(GL_RGBA, 2, 2, px.data(), false, &status), nullptr);
        }
        EXPECT_EQ(status, HOST_IMAGE_NO_MEMORY);
        // With n = 1 nothing was obtained; with n = 2 one block was, and the next line demands
        // that this block was given back.
        EXPECT_EQ(allochook::allocated().size(), static_cast<size_t>(n - 1));
        EXPECT_EQ(allochook::freed(), allochook::allocated());
    }
}

TEST(Producer, ImageWithoutPixelsGetsThemLater) {
    // Null pixels are accepted and give a record with its size and format but no buffer. The null
    // status pointer shows that a caller may ignore the status.
    GLESImage *im = hostImageFromPixels(GL_LUMINANCE_ALPHA, 3, 3, nullptr, false, nullptr);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->pixels, nullptr);
    const std::vector<uint8_t> px = pattern(18, 7);
    ASSERT_TRUE(hostUpdateImagePixels(im, px.data()));
    EXPECT_EQ(pixelsOf(im), px);
    EXPECT_EQ(im->textureDirty, 1);
    // Cleared by hand, so that the second update has to set the flag again for the check below to
    // pass.
    im->textureDirty = 0;
    void *buffer = im->pixels;
    const std::vector<uint8_t> again = pattern(18, 99);
    ASSERT_TRUE(hostUpdateImagePixels(im, again.data()));
    EXPECT_EQ(im->pixels, buffer);  // same size and format: the same buffer
    EXPECT_EQ(pixelsOf(im), again);
    EXPECT_EQ(im->textureDirty, 1);
    // An update needs pixels: null is refused, unlike at creation.
    EXPECT_FALSE(hostUpdateImagePixels(im, nullptr));
    release(im);
}

// ---------------------------------------------------------------- PNG files

// Writes an image with libpng's simplified API; `format` is libpng's.
void writePng(const std::string &path, png_uint_32 format, int w, int h, const void *data,
              const void *colormap = nullptr, int entries = 0) {
    png_image png;
    // libpng wants the whole structure zeroed and the version set before any call; the fields left
    // at zero include its opaque pointer.
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = w;
    png.height = h;
    png.format = format;
    png.colormap_entries = entries;
    // The first 0 asks for no reduction to 8 bits, so linear input is stored with 16-bit
    // components. The second 0 is the row stride and means packed rows. A failed ASSERT_TRUE
    // leaves just this helper; the calling test goes on.
    ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, data, 0, colormap)) << png.message;
}

class PngRoundTrip : public testing::TestWithParam<GLenum> {};

// Every format written by the producer reads back as the same pixels: the file's own kind for
// four of them; alpha comes back as white grey with alpha, or as the alpha alone when asked.
TEST_P(PngRoundTrip, WriteThenReadGivesTheSamePixels) {
    const GLenum format = GetParam();
    // A width of 7 gives rows of 7, 14, 21 or 28 bytes. The first three are no multiple of 4, so
    // row padding added on either side would shift the pixels and show.
    const int w = 7, h = 5, bpp = hostBytesPerPixel(format);
    const std::vector<uint8_t> px = pattern(w * h * bpp, 3);
    GLESImage *im = hostImageFromPixels(format, w, h, px.data(), false, nullptr);
    const std::string path = tempPath("roundtrip.png");
    char why[128] = "";
    ASSERT_TRUE(hostWriteImagePng(im, path.c_str(), why, sizeof why)) << why;
    release(im);

    HostImageStatus status = HOST_IMAGE_NO_MEMORY;
    // Format 0 keeps the kind found in the file. The modulate flag is true here and false in the
    // second read.
    GLESImage *natural = hostImageFromPng(path.c_str(), 0, true, &status, why, sizeof why);
    ASSERT_NE(natural, nullptr) << why;
    EXPECT_EQ(status, HOST_IMAGE_OK);
    EXPECT_EQ(natural->width, w);
    EXPECT_EQ(natural->height, h);
    EXPECT_EQ(natural->modulateWithColor, 1);
    if (format == GL_ALPHA) {
        EXPECT_EQ(natural->pixelFormat, static_cast<uint32_t>(GL_LUMINANCE_ALPHA));
        std::vector<uint8_t> ga;
        // Each alpha byte becomes a white pixel with that alpha: the first, 3, turns into the pair
        // 255, 3.
        for (uint8_t a : px) ga.insert(ga.end(), {0xFF, a});
        EXPECT_EQ(pixelsOf(natural), ga);
    } else {
        EXPECT_EQ(natural->pixelFormat, format);
        EXPECT_EQ(pixelsOf(natural), px);
    }
    EXPECT_EQ(natural->bytesPerRow, w * hostBytesPerPixel(natural->pixelFormat));
    release(natural);

    // Naming the format brings alpha images back to one byte per pixel; for the other four it must
    // change nothing.
    GLESImage *asked = hostImageFromPng(path.c_str(), format, false, &status);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->pixelFormat, format);
    EXPECT_EQ(pixelsOf(asked), px);
    release(asked);
    unlink(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(AllFive, PngRoundTrip, testing::ValuesIn(kFormats));

// A screenshot's file holds the pixels' colour, opaque whatever their alpha, top row first; a path
// that cannot be written is refused with a reason.
TEST(Screenshot, FileHoldsThePixelsColourOpaque) {
    const std::string path = tempPath("screenshot.png");
    for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{17, 5}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::vector<uint8_t> rgba = pattern(w * h * 4, w);
        char why[128] = "";
        ASSERT_TRUE(hostWritePng(path.c_str(), w, h, rgba.data(), why, sizeof why)) << why;
        int32_t rw = 0, rh = 0;
        uint8_t *back = nullptr;
        ASSERT_TRUE(hostReadPng(path.c_str(), &rw, &rh, &back, why, sizeof why)) << why;
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        std::vector<uint8_t> want = rgba;
        for (size_t i = 3; i < want.size(); i += 4) want[i] = 255;
        EXPECT_EQ(std::vector<uint8_t>(back, back + want.size()), want);
        free(back);
    }
    unlink(path.c_str());
    const uint8_t pixel[4] = {1, 2, 3, 4};
    char why[128] = "";
    EXPECT_FALSE(hostWritePng((tempPath("no-such-folder") + "/x.png").c_str(), 1, 1, pixel, why, sizeof why));
    EXPECT_STRNE(why, "");
}

// Conversions on reading: alpha dropped onto black, colour to grey, a palette with transparency,
// 16-bit components.
TEST(Producer, PngFilesOfOtherKindsAreConverted) {
    // One path serves all three kinds: each writePng replaces the file before the next read.
    const std::string path = tempPath("kinds.png");
    // Two pixels: opaque orange, and orange with no alpha at all.
    const uint8_t rgba[8] = {200, 100, 50, 255, 200, 100, 50, 0};
    writePng(path, PNG_FORMAT_RGBA, 2, 1, rgba);
    GLESImage *rgb = hostImageFromPng(path.c_str(), GL_RGB, false, nullptr);
    ASSERT_NE(rgb, nullptr);
    // The second pixel has alpha 0, so black shows through in full and its orange is lost; the
    // first is opaque and keeps its values.
    EXPECT_EQ(pixelsOf(rgb), (std::vector<uint8_t>{200, 100, 50, 0, 0, 0}));
    release(rgb);
    GLESImage *alpha = hostImageFromPng(path.c_str(), GL_ALPHA, false, nullptr);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(pixelsOf(alpha), (std::vector<uint8_t>{255, 0}));
    release(alpha);
    GLESImage *grey = hostImageFromPng(path.c_str(), GL_LUMINANCE, false, nullptr);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->pixelFormat, static_cast<uint32_t>(GL_LUMINANCE));
    // The exact grey depends on the weights and gamma of the conversion, so the test asks just for
    // something other than black.
    EXPECT_NE(pixelsOf(grey)[0], 0);  // some grey for orange, black for the transparent one
    EXPECT_EQ(pixelsOf(grey)[1], 0);
    release(grey);

    // A palette of three colours, one half transparent: comes out as RGBA.
    const uint8_t colormap[12] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255};
    // The second row mirrors the first, so a swap of rows or columns changes the result.
    const uint8_t indices[6] = {0, 1, 2, 2, 1, 0};
    writePng(path, PNG_FORMAT_RGBA_COLORMAP, 3, 2, indices, colormap, 3);
    GLESImage *pal = hostImageFromPng(path.c_str(), 0, false, nullptr);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->pixelFormat, static_cast<uint32_t>(GL_RGBA));
    std::vector<uint8_t> want;
    // Looks each index up by hand: index 1 takes colormap bytes 4 to 7, which are 0, 255, 0, 128.
    // The half alpha must survive unblended.
    for (uint8_t i : indices) want.insert(want.end(), colormap + 4 * i, colormap + 4 * i + 4);
    EXPECT_EQ(pixelsOf(pal), want);
    release(pal);

    // 16-bit linear components: black and white stay black and white.
    const uint16_t wide[6] = {0, 0, 0, 65535, 65535, 65535};
    writePng(path, PNG_FORMAT_LINEAR_RGB, 2, 1, wide);
    GLESImage *deep = hostImageFromPng(path.c_str(), 0, false, nullptr);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->pixelFormat, static_cast<uint32_t>(GL_RGB));
    EXPECT_EQ(pixelsOf(deep), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    release(deep);
    unlink(path.c_str());
}

TEST(Producer, BadFilesAreRefusedWithAReason) {
    const std::string text = tempPath("not.png"), cut = tempPath("cut.png");
    FILE *f = fopen(text.c_str(), "w");
    fputs("this is no PNG file at all\n", f);
    fclose(f);
    // A valid file cut short in its image data.
    const std::vector<uint8_t> px = pattern(64 * 64 * 4);
    writePng(cut, PNG_FORMAT_RGBA, 64, 64, px.data());
    FILE *whole = fopen(cut.c_str(), "rb");
    std::vector<char> bytes(1 << 20);
    // The vector is sized first so that fread has room, then cut to the count read. One mebibyte
    // is ample for 16,384 bytes of pixels.
    bytes.resize(fread(bytes.data(), 1, bytes.size(), whole));
    fclose(whole);
    FILE *shortened = fopen(cut.c_str(), "wb");
    // Half the file keeps the signature and the header, so reading starts well and fails later,
    // when memory for the decoding may already be in use.
    fwrite(bytes.data(), 1, bytes.size() / 2, shortened);
    fclose(shortened);

    // The three files fail at different stages: on opening, at the signature, and within the image
    // data.
    for (const std::string &path : {tempPath("missing.png"), text, cut}) {
        SCOPED_TRACE(path);
        HostImageStatus status = HOST_IMAGE_OK;
        char why[128] = "";
        allochook::resetCount();
        EXPECT_EQ(hostImageFromPng(path.c_str(), 0, false, &status, why, sizeof why), nullptr);
        EXPECT_EQ(status, HOST_IMAGE_BAD_FILE);
        EXPECT_STRNE(why, "");
        // Whatever was allocated for the decoding is freed again.
        for (void *p : allochook::allocated())
            EXPECT_NE(std::find(allochook::freed().begin(), allochook::freed().end(), p),
                      allochook::freed().end());
    }
    HostImageStatus status = HOST_IMAGE_OK;
    EXPECT_EQ(hostImageFromPng(nullptr, 0, false, &status), nullptr);
    EXPECT_EQ(status, HOST_IMAGE_BAD_FILE);
    // The file is no PNG either, yet the answer is about the format: a bad format is reported
    // ahead of bad content.
    EXPECT_EQ(hostImageFromPng(text.c_str(), 0x1234, false, &status), nullptr);
    EXPECT_EQ(status, HOST_IMAGE_BAD_FORMAT);
    unlink(text.c_str());
    unlink(cut.c_str());
}

// ---------------------------------------------------------------- giving images up

class GivingUp : public GLTest {};

// An image no queued job draws goes at once; one that the queue still draws waits for the end of
// the next flush (whose replay, where the buffer is not kept, draws it again). Giving it up again
// changes nothing.
TEST_F(GivingUp, NeededImagesWaitForTheFlush) {
    const std::vector<uint8_t> px(4 * 4 * 4, 0xFF);
    GLESImage *idle = hostImageFromPixels(GL_RGBA, 4, 4, px.data(), false, nullptr);
    GLESImage *drawn = hostImageFromPixels(GL_RGBA, 4, 4, px.data(), false, nullptr);
    const jlong h = gles::toHandle(surface);
    Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, h, gles::toHandle(drawn), 10, 10, 0,
                                               0, 4, 4);

    // Reset after the draw, so that the log holds just what giving the images up does.
    allochook::resetCount();
    // Read now, because the record is gone after the next call.
    void *idlePixels = idle->pixels;
    hostGiveUpImage(idle);
    // The order matters as well: pixels first, since the record holds the pointer to them.
    EXPECT_EQ(allochook::freed(), (std::vector<void *>{idlePixels, idle}));

    allochook::resetCount();
    hostGiveUpImage(drawn);
    EXPECT_TRUE(allochook::freed().empty());
    EXPECT_EQ(GLESUtils_imagesScheduledForDeletion, drawn);
    // The memory still exists, but the host no longer counts the record as its own as soon as it
    // is on the deletion list.
    EXPECT_FALSE(hostIsProducedImage(drawn));
    hostGiveUpImage(drawn);  // the list's now
    EXPECT_TRUE(allochook::freed().empty());
    // A second entry for the same record would have linked it to itself.
    EXPECT_EQ(drawn->nextScheduled, nullptr);

    void *drawnPixels = drawn->pixels;
    Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h);
    // GL counts rows from the bottom, so kHeight - 11 is row 10 from the top, the first row of the
    // image.
    EXPECT_EQ(glestest::pixelAt(11, kHeight - 11), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(allochook::freed(), (std::vector<void *>{drawnPixels, drawn}));
    EXPECT_EQ(GLESUtils_imagesScheduledForDeletion, nullptr);
}

// A decoded PNG on the screen shows the file's pixels.
TEST_F(GivingUp, DecodedPngIsDrawnAsInTheFile) {
    const std::string path = tempPath("draw.png");
    std::vector<uint8_t> rgb;
    // Red grows with x up to 200 and green with y up to 180, so a flipped or transposed image
    // shows. A row takes 18 bytes, which is no multiple of 4, so an upload with wrong row
    // alignment would show too.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            rgb.insert(rgb.end(), {static_cast<uint8_t>(40 * x), static_cast<uint8_t>(60 * y), 200});
    writePng(path, PNG_FORMAT_RGB, 6, 4, rgb.data());
    GLESImage *im = hostImageFromPng(path.c_str(), 0, false, nullptr);
    ASSERT_NE(im, nullptr);
    Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, gles::toHandle(surface),
                                               gles::toHandle(im), 100, 50, 0, 0, 6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // Turns y, counted from the top, into GL's row from the bottom; image row 0 is at
            // kHeight - 51.
            Rgba p = glestest::pixelAt(100 + x, kHeight - 1 - (50 + y));
            // Pixel (2, 1) starts at byte (1 * 6 + 2) * 3 = 24.
            const uint8_t *want = &rgb[(y * 6 + x) * 3];
            // One step of tolerance per channel leaves room for rounding between bytes and the
            // surface.
            EXPECT_NEAR(p.r, want[0], 1) << x << "," << y;
            EXPECT_NEAR(p.g, want[1], 1) << x << "," << y;
            EXPECT_NEAR(p.b, want[2], 1) << x << "," << y;
        }
    hostGiveUpImage(im);
    unlink(path.c_str());
}

}  // namespace
