// Textured quads on real Mesa: texture sizes and the minimum width, uploads only when the texture
// is new or the pixels changed, the bytes charged per format, modulation against forced white,
// tile repetition, the pixels that reach the window for every format, and bad image records.
#include "gl_fixture.h"
#include "gl_state_check.h"
#include "image_producer.h"

#include <stdlib.h>

#include <vector>

using glestest::capturedStderr;
using glestest::GLTest;
using glestest::Rgba;

namespace {

constexpr GLenum kFormats[] = {GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};

GLuint boundTexture() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return static_cast<GLuint>(name);
}

bool enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

class Quads : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        // The cache's first acquisition defines its dummy texture; made here, it stays out of the
        // uploads that the tests count.
        gles::GLESUtils_allocateDummyTexture();
        gli::clear();
    }
    void TearDown() override {
        for (GLESImage *im : images_) glesDisposeImage(im);
        images_.clear();
        GLTest::TearDown();
    }

    // An image from the producer, disposed of at the end. Without pixels given, every byte is 0xFF.
    GLESImage *image(GLenum format, int w, int h, std::vector<uint8_t> pixels = {},
                     bool modulate = false) {
        if (pixels.empty()) pixels.assign(hostPixelBytes(format, w, h), 0xFF);
        GLESImage *im = hostImageFromPixels(format, w, h, pixels.data(), modulate, nullptr);
        EXPECT_NE(im, nullptr);
        images_.push_back(im);
        return im;
    }
    // A record the producer would not make (odd format, odd size): the renderer must cope.
    GLESImage *rawImage(uint32_t format, int w, int h, size_t pixelBytes) {
        auto *im = static_cast<GLESImage *>(calloc(1, sizeof(GLESImage)));
        im->pixelFormat = format;
        im->width = w;
        im->height = h;
        im->pixels = pixelBytes ? calloc(1, pixelBytes) : nullptr;
        images_.push_back(im);
        return im;
    }

    jint draw(GLESImage *im, jint x, jint y, jint w, jint h) {
        return gles::glesDrawImage(jni, surface, im, x, y, 0, 0, w, h);
    }
    jint tile(GLESImage *im, jint x, jint y, jint tw, jint th, jint w, jint h) {
        return gles::glesTileRectJob(jni, surface, im, x, y, tw, th, w, h);
    }
    // Through the queue, so that the job's colour is put in force first.
    jint post(GLESJobFunction f, GLESImage *im, jint x, jint y, jint a2, jint a3, jint w, jint h) {
        return GLES_postJob(jni, f, surface, im, x, y, a2, a3, w, h);
    }
    void setColor(float r, float g, float b, float a) {
        Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, gles::toHandle(surface), r, g, b,
                                                  a);
    }
    // A toolkit pixel (origin top-left) of the window.
    Rgba at(int x, int y) { return glestest::pixelAt(x, kHeight - 1 - y); }

    std::vector<GLESImage *> images_;
};

// ---------------------------------------------------------------- texture sizes

struct SizeCase {
    const char *name;
    bool tile;
    int w, h;
    int tw, th;                // the texture allocated
    float sMax, tMax;          // texture coordinates at the far corner (image: of the image's part)
    std::string message;       // what goes to stderr
};

class TextureSizes : public Quads, public testing::WithParamInterface<SizeCase> {};

TEST_P(TextureSizes, AllocateThePowerOfTwoSizeAndMapTheImagesPart) {
    const SizeCase &c = GetParam();
    GLESImage *im = image(GL_RGBA, c.w, c.h);
    jint result = 0;
    std::string err = capturedStderr([&] {
        // A destination of 64 x 32 for the image; for the tile, one copy per texture size.
        result = c.tile ? tile(im, 10, 20, c.tw, c.th, c.tw, c.th) : draw(im, 10, 20, 64, 32);
    });
    EXPECT_EQ(err, c.message);
    auto images = gli::callsNamed("glTexImage2D");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].text,
              "glTexImage2D(0x0DE1, 0, 0x1908, " + std::to_string(c.tw) + ", " +
                  std::to_string(c.th) + ", 0, 0x1908, 0x1401, null)");
    auto subs = gli::callsNamed("glTexSubImage2D");
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].text, "glTexSubImage2D(0x0DE1, 0, 0, 0, " + std::to_string(c.w) + ", " +
                                std::to_string(c.h) + ", 0x1908, 0x1401, ptr)");
    EXPECT_EQ(result, c.tile ? 0 : 4 * c.tw * c.th);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 4 * c.tw * c.th);
    auto draws = gli::callsNamed("glDrawArrays");
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].texCoords.size(), 8u);
    // Vertex 2 is the far corner (s max, t 0), vertex 0 the near one (0, t max).
    EXPECT_FLOAT_EQ(draws[0].texCoords[4], c.sMax);
    EXPECT_FLOAT_EQ(draws[0].texCoords[5], 0.0f);
    EXPECT_FLOAT_EQ(draws[0].texCoords[0], 0.0f);
    EXPECT_FLOAT_EQ(draws[0].texCoords[1], c.tMax);
}

const std::string kBad1x1 = "\nBad width or height _width=1 iwidth=2 _height=1 iheight=2\n";

INSTANTIATE_TEST_SUITE_P(
    MinimumWidthAndTiles, TextureSizes,
    testing::Values(SizeCase{"image1x1", false, 1, 1, 2, 2, 0.5f, 0.5f, ""},
                    SizeCase{"image4x64", false, 4, 64, 16, 64, 0.25f, 1.0f, ""},
                    SizeCase{"image4x8", false, 4, 8, 8, 8, 0.5f, 1.0f, ""},
                    SizeCase{"image4x4", false, 4, 4, 4, 4, 1.0f, 1.0f, ""},
                    SizeCase{"image8x2", false, 8, 2, 8, 2, 1.0f, 1.0f, ""},
                    SizeCase{"image15x40", false, 15, 40, 16, 64, 15.0f / 16, 40.0f / 64, ""},
                    SizeCase{"image100x50", false, 100, 50, 128, 64, 100.0f / 128, 50.0f / 64, ""},
                    // Tiles get exactly the power-of-two size; one copy per tile spans 1.0.
                    SizeCase{"tile1x1", true, 1, 1, 2, 2, 1.0f, 1.0f, kBad1x1},
                    SizeCase{"tile4x64", true, 4, 64, 4, 64, 1.0f, 1.0f, ""},
                    SizeCase{"tile5x3", true, 5, 3, 8, 4, 1.0f, 1.0f,
                             "\nBad width or height _width=5 iwidth=8 _height=3 iheight=4\n"}),
    [](const testing::TestParamInfo<SizeCase> &info) { return info.param.name; });

// The quad covers the toolkit rectangle at (x, y): in GL, from (x, H - y - height) upwards, with
// no +1 in x. At its own size under the plain projection the translation is in the vertices;
// scaled, or under a transform that scales, it goes onto the matrix, where the coordinates
// interpolate as GL's own products make them.
TEST_F(Quads, QuadIsTheToolkitRectangleWithTheFirstRowAtTheTop) {
    GLESImage *im = image(GL_RGBA, 100, 50);
    const float s = 100.0f / 128, t = 50.0f / 64;
    const std::vector<float> st = {0, t, s, t, s, 0, 0, 0};
    draw(im, 10, 20, 100, 50);
    EXPECT_EQ(gli::count("glPushMatrix") + gli::count("glTranslatef"), 0u);
    auto d = gli::callsNamed("glDrawArrays")[0];
    EXPECT_EQ(d.text, "glDrawArrays(6, 0, 4)");
    const std::vector<float> placed = {10, 410, 0, 110, 410, 0, 110, 460, 0, 10, 460, 0};
    EXPECT_EQ(d.vertices, placed);
    EXPECT_EQ(d.texCoords, st);

    struct Case {
        const char *name;
        jint w, h;
        bool scaleTransform;
        const char *translation;
    } cases[] = {
        {"scaled", 64, 32, false, "glTranslatef(10, 428, 0)"},
        {"ownSizeUnderAScale", 100, 50, true, "glTranslatef(10, 410, 0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        jfloatArray scale = jni.floatArray({1.5f, 0, 0, 1.5f, 0, 0});
        if (c.scaleTransform)
            Java_com_kovel_GLESAffiner_nativeMultMatrix(jni, nullptr, gles::toHandle(surface), scale);
        gli::clear();
        draw(im, 10, 20, c.w, c.h);
        EXPECT_EQ(gli::trace({"glPushMatrix", "glTranslatef", "glPopMatrix"}),
                  std::string("glPushMatrix()\n") + c.translation + "\nglPopMatrix()\n");
        d = gli::callsNamed("glDrawArrays")[0];
        const std::vector<float> xyz = {0, 0, 0, float(c.w), 0, 0, float(c.w), float(c.h), 0, 0, float(c.h), 0};
        EXPECT_EQ(d.vertices, xyz);
        EXPECT_EQ(d.texCoords, st);
        Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(jni, nullptr, gles::toHandle(surface));
    }
}

TEST_F(Quads, TileRepetitionsCountTileSizesAcrossTheRectangle) {
    GLESImage *im = image(GL_RGBA, 32, 16);
    tile(im, 5, 7, 32, 16, 100, 30);
    auto d = gli::callsNamed("glDrawArrays")[0];
    const std::vector<float> st = {0, 1.875f, 3.125f, 1.875f, 3.125f, 0, 0, 0};
    EXPECT_EQ(d.texCoords, st);
    const std::vector<float> xyz = {5, 443, 0, 105, 443, 0, 105, 473, 0, 5, 473, 0};
    EXPECT_EQ(d.vertices, xyz);
    // Repeat and nearest for tiles, clamp and linear for images, in this order.
    EXPECT_EQ(gli::trace({"glTexParameteri"}),
              "glTexParameteri(0x0DE1, 0x2802, 0x2901)\nglTexParameteri(0x0DE1, 0x2803, 0x2901)\n"
              "glTexParameteri(0x0DE1, 0x2800, 0x2600)\nglTexParameteri(0x0DE1, 0x2801, 0x2600)\n");
    gli::clear();
    draw(im, 5, 7, 32, 16);
    EXPECT_EQ(gli::trace({"glTexParameteri"}),
              "glTexParameteri(0x0DE1, 0x2802, 0x812F)\nglTexParameteri(0x0DE1, 0x2803, 0x812F)\n"
              "glTexParameteri(0x0DE1, 0x2800, 0x2601)\nglTexParameteri(0x0DE1, 0x2801, 0x2601)\n");
}

// ---------------------------------------------------------------- binding and parameters on change

// Each step draws image a or b as an image or a tile, or does something to GL behind the quads'
// back; the binds and parameter calls that follow are counted, and the sampled pixel shows that
// the parameters in force are the step's own (a tile samples the nearest texel).
struct BindStep {
    char what;       // 'a', 'b': image; 'A', 'B': tile; 'r': a's texture released; 'f': GL state forgotten
    int binds, params;
};
struct BindCase {
    const char *name;
    std::vector<BindStep> steps;
};
void PrintTo(const BindCase &c, std::ostream *os) { *os << c.name; }

class BindOnChange : public Quads, public testing::WithParamInterface<BindCase> {};

TEST_P(BindOnChange, BindsAndSetsParametersOnlyWhereGLHoldsOthers) {
    GLESImage *a = image(GL_RGBA, 16, 16), *b = image(GL_RGBA, 16, 16);
    int i = 0;
    for (const BindStep &step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++ << " '" << step.what << "'");
        gli::clear();
        switch (step.what) {
        case 'a': draw(a, 0, 0, 16, 16); break;
        case 'b': draw(b, 0, 0, 16, 16); break;
        case 'A': tile(a, 0, 0, 16, 16, 32, 32); break;
        case 'B': tile(b, 0, 0, 16, 16, 32, 32); break;
        case 'r': glesReleaseTexture(&a->texture); break;
        case 'f': gles::forgetGLState(); break;
        }
        EXPECT_EQ(gli::count("glBindTexture"), static_cast<size_t>(step.binds));
        EXPECT_EQ(gli::count("glTexParameteri"), static_cast<size_t>(step.params));
        if (step.what == 'r' || step.what == 'f') continue;
        // What GL samples with is what the step needs, not what an earlier step left.
        GLint wrap = 0, filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
        const bool tiled = step.what == 'A' || step.what == 'B';
        EXPECT_EQ(wrap, tiled ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        EXPECT_EQ(filter, tiled ? GL_NEAREST : GL_LINEAR);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound),
                  (step.what == 'a' || step.what == 'A' ? a : b)->texture.textureName);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, BindOnChange,
    testing::Values(
        BindCase{"sameImageAgain", {{'a', 1, 4}, {'a', 0, 0}, {'a', 0, 0}}},
        BindCase{"twoImagesInTurn", {{'a', 1, 4}, {'b', 1, 4}, {'a', 1, 0}, {'b', 1, 0}}},
        BindCase{"imageThenTileOfIt", {{'a', 1, 4}, {'A', 0, 4}, {'A', 0, 0}, {'a', 0, 4}}},
        // A deleted texture unbinds, and its slot's next texture is a new object.
        BindCase{"releasedTextureIsMadeAnew", {{'a', 1, 4}, {'r', 0, 0}, {'a', 1, 4}}},
        BindCase{"forgottenStateBindsAgain", {{'a', 1, 4}, {'f', 0, 0}, {'a', 1, 0}}}),
    [](const testing::TestParamInfo<BindCase> &info) { return info.param.name; });

// ---------------------------------------------------------------- uploads

TEST_F(Quads, UploadsOnlyWhenTheTextureIsNewOrThePixelsChanged) {
    GLESImage *im = image(GL_RGBA, 100, 50);
    auto uploads = [] {
        return std::make_pair(gli::count("glTexImage2D"), gli::count("glTexSubImage2D"));
    };
    using P = std::pair<size_t, size_t>;

    EXPECT_EQ(draw(im, 0, 0, 100, 50), 32768);  // 4 x 128 x 64 requested from the cache
    EXPECT_EQ(uploads(), P(1, 1));
    EXPECT_EQ(im->textureDirty, 0);
    const GLuint name = im->texture.textureName;
    EXPECT_EQ(boundTexture(), name);

    gli::clear();
    EXPECT_EQ(draw(im, 0, 0, 100, 50), 0);  // still cached, not dirty: no upload
    EXPECT_EQ(uploads(), P(0, 0));

    gli::clear();
    im->textureDirty = 1;  // the producer changed the pixels
    EXPECT_EQ(draw(im, 0, 0, 100, 50), 0);
    EXPECT_EQ(uploads(), P(0, 1));
    EXPECT_EQ(im->textureDirty, 0);
    EXPECT_EQ(im->texture.textureName, name);

    gli::clear();
    glesReleaseTexture(&im->texture);  // the cache gave the texture up
    EXPECT_EQ(draw(im, 0, 0, 100, 50), 32768);
    EXPECT_EQ(uploads(), P(1, 1));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Charged bytes per texel: alpha 1, everything else 4 (RGB and luminance included), and a format
// outside the five is uploaded as RGBA.
TEST_F(Quads, BytesChargedPerFormat) {
    struct Row {
        uint32_t format;
        int charge;
        GLenum uploadedAs;
    };
    const Row rows[] = {{GL_ALPHA, 1, GL_ALPHA},
                        {GL_LUMINANCE, 4, GL_LUMINANCE},
                        {GL_LUMINANCE_ALPHA, 4, GL_LUMINANCE_ALPHA},
                        {GL_RGB, 4, GL_RGB},
                        {GL_RGBA, 4, GL_RGBA},
                        {0x1905, 4, GL_RGBA},
                        {0x190B, 4, GL_RGBA}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.format);
        GLESImage *im = rawImage(r.format, 8, 4, 8 * 4 * 4);
        EXPECT_EQ(glesGetBytesPerTexel(im), r.charge);
        EXPECT_EQ(glesGetPixelDataFormat(im), r.uploadedAs);
        gli::clear();
        const jint before = getTotalSizeOfCachedTextures();
        EXPECT_EQ(draw(im, 0, 0, 8, 4), r.charge * 8 * 4);
        EXPECT_EQ(getTotalSizeOfCachedTextures() - before, r.charge * 8 * 4);
        auto t = gli::callsNamed("glTexImage2D");
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].args[2], r.uploadedAs);
        EXPECT_EQ(t[0].args[6], r.uploadedAs);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST(PixelFormats, RenderTargetAndImageFormatCodes) {
    EXPECT_EQ(glesGetBytesFormat(4), static_cast<GLenum>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(glesGetImageFormat(4), 0x01001520);
    for (jint other : {0, 2, 3, -4, 8}) {
        EXPECT_EQ(glesGetBytesFormat(other), static_cast<GLenum>(GL_UNSIGNED_SHORT_5_6_5));
        EXPECT_EQ(glesGetImageFormat(other), 0x01001110);
    }
}

// ---------------------------------------------------------------- colour

struct ColourCase {
    const char *name;
    bool tile;
    bool modulate;
    Rgba pixel;           // the white image drawn with the job's colour red
    float applied[4];     // appliedColor afterwards
    size_t colourCalls;   // glColor4f calls: the job's red, then white when forced
};

class Colour : public Quads, public testing::WithParamInterface<ColourCase> {};

TEST_P(Colour, ModulationTintsAndForcedWhiteIsRecorded) {
    const ColourCase &c = GetParam();
    GLESImage *im = image(GL_RGBA, 4, 4, {}, c.modulate);
    setColor(1, 0, 0, 1);
    if (c.tile)
        post(gles::glesTileRectJob, im, 20, 30, 4, 4, 8, 8);
    else
        post(gles::glesDrawImageJob, im, 20, 30, 0, 0, 8, 8);
    EXPECT_EQ(at(22, 32), c.pixel);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(surface->appliedColor[i], c.applied[i]) << i;
    EXPECT_EQ(gli::count("glColor4f"), c.colourCalls);
    // The queue knows what GL holds: a red job after a forced white applies red again. (An
    // untextured job would not tell: it takes its colour from the colour array.)
    gli::clear();
    post(gles::glesDrawImageJob, image(GL_RGBA, 4, 4, {}, true), 40, 30, 0, 0, 4, 4);
    EXPECT_EQ(gli::count("glColor4f"), c.colourCalls - 1);
    EXPECT_EQ(at(41, 31), (Rgba{255, 0, 0, 255}));
}

// A target's appliedColor is the colour of its last job also where GL held that colour already,
// from another target's job: the screen's red image, then the off-screen target's.
TEST_F(Quads, AppliedColorIsEachTargetsOwnWhereGLHeldTheColourAlready) {
    GLESImage *seed = glestest::solidImage(4, 4, {0, 0, 0, 255});
    GLESSurfaceData *off = glestest::createOffScreenTarget(jni, surface, seed);
    ASSERT_NE(off, nullptr);
    GLESImage *im = image(GL_RGBA, 4, 4, {}, true);
    colour(1, 0, 0, 1);
    drawImage(im, 0, 0);
    const jlong offHandle = gles::toHandle(off);
    Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, offHandle, 1, 0, 0, 1);
    Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, offHandle, gles::toHandle(im), 0, 0, 0, 0, 4, 4);
    const float red[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(off->appliedColor[i], red[i]) << i;
    gles::destroyOffScreenTargetForTests(off);
    glesDisposeImage(seed);
}

INSTANTIATE_TEST_SUITE_P(
    ImagesAndTiles, Colour,
    testing::Values(
        ColourCase{"imageModulated", false, true, {255, 0, 0, 255}, {1, 0, 0, 1}, 1},
        ColourCase{"imageInItsOwnColours", false, false, {255, 255, 255, 255}, {1, 1, 1, 1}, 2},
        // Tiles never look at the flag.
        ColourCase{"tileModulated", true, true, {255, 255, 255, 255}, {1, 1, 1, 1}, 2},
        ColourCase{"tilePlain", true, false, {255, 255, 255, 255}, {1, 1, 1, 1}, 2}),
    [](const testing::TestParamInfo<ColourCase> &info) { return info.param.name; });

TEST_F(Quads, WhiteIsNotForcedAgainWhileItIsInForce) {
    GLESImage *im = image(GL_RGBA, 4, 4);
    setColor(1, 1, 1, 1);
    post(gles::glesDrawImageJob, im, 0, 0, 0, 0, 4, 4);
    post(gles::glesTileRectJob, im, 10, 0, 4, 4, 4, 4);
    EXPECT_EQ(gli::trace({"glColor4f"}), "glColor4f(1, 1, 1, 1)\n");  // the job's, once
}

// ---------------------------------------------------------------- pixels

// What a texel looks like drawn in white over the opaque black window: the texture environment
// multiplies, blending uses the source alpha.
Rgba overBlack(GLenum format, const uint8_t *t) {
    auto blend = [](int c, int a) { return static_cast<uint8_t>((c * a + 127) / 255); };
    switch (format) {
    case GL_ALPHA: return {blend(255, t[0]), blend(255, t[0]), blend(255, t[0]), 0};
    case GL_LUMINANCE: return {t[0], t[0], t[0], 0};
    case GL_LUMINANCE_ALPHA: return {blend(t[0], t[1]), blend(t[0], t[1]), blend(t[0], t[1]), 0};
    case GL_RGB: return {t[0], t[1], t[2], 0};
    default: return {blend(t[0], t[3]), blend(t[1], t[3]), blend(t[2], t[3]), 0};
    }
}

bool nearRgb(Rgba a, Rgba b, int tolerance) {
    return abs(a.r - b.r) <= tolerance && abs(a.g - b.g) <= tolerance &&
           abs(a.b - b.b) <= tolerance;
}

// Texels of a 3 x 2 image, distinct per component, opaque and translucent. A width of 3 makes
// rows whose byte length is not a multiple of 4 in every format but RGBA: they must be read
// packed, one after another.
std::vector<uint8_t> texels(GLenum format) {
    const int bpp = hostBytesPerPixel(format);
    std::vector<uint8_t> px(3 * 2 * bpp);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(40 + 37 * i);
    if (format == GL_RGBA || format == GL_LUMINANCE_ALPHA)
        for (int p = 0; p < 6; ++p) px[p * bpp + bpp - 1] = p % 2 ? 255 : 200;  // alphas
    return px;
}

class FormatPixels : public Quads, public testing::WithParamInterface<GLenum> {};

TEST_P(FormatPixels, EveryTexelReachesTheWindowAtItsPlace) {
    const GLenum format = GetParam();
    const std::vector<uint8_t> px = texels(format);
    const int bpp = hostBytesPerPixel(format);
    GLESImage *im = image(format, 3, 2, px);
    // 1:1, so that each pixel samples its texel's centre: exact despite linear filtering.
    draw(im, 30, 40, 3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            Rgba want = overBlack(format, &px[(y * 3 + x) * bpp]);
            EXPECT_PRED3(nearRgb, at(30 + x, 40 + y), want, 1) << "texel " << x << "," << y;
        }
    // Scaled up by 7: the middle pixel of each texel's block samples that texel's centre.
    draw(im, 100, 100, 21, 14);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            Rgba want = overBlack(format, &px[(y * 3 + x) * bpp]);
            EXPECT_PRED3(nearRgb, at(100 + 7 * x + 3, 100 + 7 * y + 3), want, 1)
                << "scaled texel " << x << "," << y;
        }
    EXPECT_EQ(at(29, 40), (Rgba{0, 0, 0, 255}));  // nothing outside the quad
    EXPECT_EQ(at(33, 41), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

std::string formatName(const testing::TestParamInfo<GLenum> &info) {
    static const char *const names[] = {"Alpha", "Luminance", "LuminanceAlpha", "Rgb", "Rgba"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(AllFive, FormatPixels, testing::ValuesIn(kFormats), formatName);

// A 2 x 2 tile repeated over 7 x 5 pixels from the rectangle's top-left corner, each copy 2 x 2
// (nearest filtering: exact), and at twice the size.
TEST_F(Quads, TilesRepeatTheImageFromTheTopLeftCorner) {
    const Rgba colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                             {255, 255, 0, 255}};
    std::vector<uint8_t> px;
    for (const Rgba &c : colours) px.insert(px.end(), {c.r, c.g, c.b, c.a});
    GLESImage *im = image(GL_RGBA, 2, 2, px);
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const int x0 = 50 * scale, y0 = 60;
        tile(im, x0, y0, 2 * scale, 2 * scale, 7 * scale, 5 * scale);
        for (int y = 0; y < 5 * scale; ++y)
            for (int x = 0; x < 7 * scale; ++x)
                ASSERT_EQ(at(x0 + x, y0 + y), colours[(y / scale % 2) * 2 + x / scale % 2])
                    << x << "," << y;
        EXPECT_EQ(at(x0 + 7 * scale, y0), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(at(x0, y0 + 5 * scale), (Rgba{0, 0, 0, 255}));
    }
}

// ---------------------------------------------------------------- GL state after a quad

TEST_F(Quads, TextureCoordinateArrayIsNotLeftOnForTheUntexturedJobs) {
    GLESImage *im = image(GL_RGBA, 8, 8);
    for (bool asTile : {false, true}) {
        SCOPED_TRACE(asTile);
        asTile ? tile(im, 0, 0, 8, 8, 8, 8) : draw(im, 0, 0, 8, 8);
        // Left on for the next image, as the record says.
        EXPECT_TRUE(enabled(GL_VERTEX_ARRAY));
        EXPECT_EQ(boundTexture(), im->texture.textureName);
        EXPECT_EQ(glstate::mismatches(), "");
        // An untextured job that follows draws no texture coordinates, untextured.
        gli::clear();
        Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, gles::toHandle(surface), 20, 20,
                                                  5, 5);
        glestest::drawHeld();
        EXPECT_FALSE(enabled(GL_TEXTURE_COORD_ARRAY));
        EXPECT_FALSE(enabled(GL_TEXTURE_2D));
        auto draws = gli::callsNamed("glDrawArrays");
        for (const gli::Call &d : gli::callsNamed("glDrawElements")) draws.push_back(d);
        ASSERT_FALSE(draws.empty());
        for (const gli::Call &d : draws) EXPECT_TRUE(d.texCoords.empty()) << d.text;
        EXPECT_EQ(glstate::mismatches(), "");
    }
}

// Foreign code finds texturing and the texture-coordinate array off, though an image leaves them
// on for the next one: a host's job, a canvas's run() and the host between natives.
struct TexturingSeen {
    GLboolean texturing = GL_TRUE, coordinates = GL_TRUE;
    void look() {
        texturing = glIsEnabled(GL_TEXTURE_2D);
        coordinates = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    }
};
TexturingSeen texturingSeen;
jint seeTexturing(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint) {
    texturingSeen.look();
    return 0;
}

TEST_F(Quads, ForeignCodeFindsTexturingOff) {
    GLESImage *im = image(GL_RGBA, 8, 8);
    const jlong h = gles::toHandle(surface);
    auto drawImage = [&] {
        Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, h, gles::toHandle(im), 0, 0, 0, 0, 8, 8);
        ASSERT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_TRUE);
        texturingSeen = TexturingSeen{};
    };
    drawImage();
    GLES_postJob(jni, seeTexturing, surface, nullptr, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(texturingSeen.texturing, GL_FALSE) << "host job";
    EXPECT_EQ(texturingSeen.coordinates, GL_FALSE) << "host job";

    jobject canvas = jni.object(true, [](fakejni::Env &) { texturingSeen.look(); });
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(jni, nullptr, h, 700, 0, 5, 5, canvas);
    drawImage();
    Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, h, gles::toHandle(im), 20, 0, 0, 0, 8, 8);
    EXPECT_EQ(texturingSeen.texturing, GL_FALSE) << "run()";
    EXPECT_EQ(texturingSeen.coordinates, GL_FALSE) << "run()";
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni, nullptr, h);

    drawImage();
    glesBeginForeignGL();
    texturingSeen.look();
    glesEndForeignGL(0);
    EXPECT_EQ(texturingSeen.texturing, GL_FALSE) << "between natives";
    EXPECT_EQ(texturingSeen.coordinates, GL_FALSE) << "between natives";
    EXPECT_EQ(glstate::mismatches(), "");
    EXPECT_FALSE(jni.pending());
}

// ---------------------------------------------------------------- records that draw nothing

TEST_F(Quads, ImageWithoutPixelsIsReportedAndSkipped) {
    GLESImage *im = hostImageFromPixels(GL_RGBA, 4, 4, nullptr, false, nullptr);
    images_.push_back(im);
    char want[128];
    for (bool asTile : {false, true}) {
        gli::clear();
        std::string err = capturedStderr([&] {
            EXPECT_EQ(asTile ? tile(im, 0, 0, 4, 4, 4, 4) : draw(im, 0, 0, 4, 4), 0);
        });
        snprintf(want, sizeof want, "%s: native image data is not ready yet for image %p ...\n",
                 asTile ? "glesTileRect" : "glesDrawImage", static_cast<void *>(im));
        EXPECT_EQ(err, want);
        EXPECT_EQ(gli::count("glDrawArrays"), 0u);
        EXPECT_EQ(gli::count("glEnable"), 0u);
    }
    EXPECT_EQ(im->texture.slotIndex, 0);
}

// Zero and negative sizes draw nothing, silently; so does a tile of no width or height (which
// would divide by zero). Sizes whose texture GL cannot hold draw nothing either, and reach no GL
// call that would leave GL_INVALID_VALUE behind (or, beyond 2^21 on i386 and 2^24 on amd64,
// smash Mesa's stack): a texture side beyond GL_MAX_TEXTURE_SIZE (16384 on llvmpipe and
// softpipe), one with no power of two in an int, a byte size beyond the cache's 32-bit sizes. A
// line says why.
TEST_F(Quads, DegenerateSizesDrawNothingAndAcquireNothing) {
    struct Row {
        const char *name;
        int w, h;
        bool tile;
        int tileW, tileH;
        bool tooLarge;
    };
    const Row rows[] = {
        {"zero width", 0, 4, false, 0, 0, false},
        {"zero height", 4, 0, true, 4, 4, false},
        {"negative width", -4, 4, false, 0, 0, false},
        {"negative height", 4, -1, true, 4, 4, false},
        {"tile width 0", 4, 4, true, 0, 4, false},
        {"tile height 0", 4, 4, true, 4, 0, false},
        {"bytes overflow", 1 << 15, 1 << 15, false, 0, 0, true},
        {"tile bytes overflow", 1 << 16, 1 << 15, true, 1, 1, true},
        {"side beyond 2^30", (1 << 30) + 1, 1, false, 0, 0, true},
        {"width 16385", 16385, 4, false, 0, 0, true},
        {"tile height 16385", 4, 16385, true, 4, 4, true},
        {"32768 square", 1 << 15, 1 << 15, false, 0, 0, true},
        {"tile width 32768", 1 << 15, 2, true, 2, 2, true},
        {"width 2^21", 1 << 21, 1, false, 0, 0, true},
        {"tile height 2^21", 1, 1 << 21, true, 1, 1, true},
        {"width 2^24 + 1", (1 << 24) + 1, 1, false, 0, 0, true},
        {"tile width 2^24 + 1", (1 << 24) + 1, 1, true, 1, 1, true},
        // A narrow image is widened to 16 texels: its height alone is too large.
        {"1 x 2^24 + 1", 1, (1 << 24) + 1, false, 0, 0, true},
        {"tile 1 x 2^24 + 1", 1, (1 << 24) + 1, true, 1, 1, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Records with a one-byte buffer: nothing may read the pixels.
        GLESImage *im = rawImage(GL_RGBA, r.w, r.h, 1);
        gli::clear();
        jint result = 1;
        std::string err = capturedStderr([&] {
            result = r.tile ? tile(im, 0, 0, r.tileW, r.tileH, 8, 8) : draw(im, 0, 0, 8, 8);
        });
        EXPECT_EQ(result, 0);
        if (r.tooLarge) {
            char want[160];
            snprintf(want, sizeof want, "%s: image %p of %d x %d pixels is too large for a texture\n",
                     r.tile ? "glesTileRect" : "glesDrawImage", static_cast<void *>(im), r.w, r.h);
            EXPECT_NE(err.find(want), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(gli::count("glTexImage2D"), 0u);
        EXPECT_EQ(gli::count("glDrawArrays"), 0u);
        EXPECT_EQ(im->texture.slotIndex, 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// The limit is GL's own: a side of exactly GL_MAX_TEXTURE_SIZE is drawn, one more is refused,
// for images and tiles alike, and a narrow image widened up to it still fits.
TEST_F(Quads, SidesUpToGLsLargestTextureAreDrawn) {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    ASSERT_GE(limit, 64);
    struct Row {
        bool tile;
        int w, h;
        int tw, th;  // the texture made; 0: refused
    };
    const Row rows[] = {{false, limit, 1, limit, 2},     {true, 1, limit, 2, limit},
                        {false, 4, limit, 16, limit},    {false, limit + 1, 1, 0, 0},
                        {true, 1, limit + 1, 0, 0},      {false, 4, limit + 1, 0, 0},
                        {true, limit + 1, limit, 0, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << (r.tile ? "tile " : "image ") << r.w << " x " << r.h);
        // Pixels only where they are to be read: a refused image must not be read at all.
        GLESImage *im = r.tw ? image(GL_ALPHA, r.w, r.h) : rawImage(GL_ALPHA, r.w, r.h, 1);
        gli::clear();
        std::string err = capturedStderr([&] {
            r.tile ? tile(im, 0, 0, r.w, r.h, 8, 8) : draw(im, 0, 0, 8, 8);
        });
        auto made = gli::callsNamed("glTexImage2D");
        if (r.tw) {
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0].args[3], r.tw);
            EXPECT_EQ(made[0].args[4], r.th);
            EXPECT_EQ(gli::count("glDrawArrays"), 1u);
            EXPECT_EQ(err.find("too large"), std::string::npos) << err;
        } else {
            EXPECT_TRUE(made.empty());
            EXPECT_EQ(gli::count("glDrawArrays"), 0u);
            EXPECT_NE(err.find("too large for a texture"), std::string::npos) << err;
            EXPECT_EQ(im->texture.slotIndex, 0);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glesReleaseTexture(&im->texture);
    }
}

// A texture in the cache does not vouch for the image: one that grew beyond GL's limit since
// (a read-back gives an image the target's size) is refused before the cached texture is drawn.
TEST_F(Quads, CachedTextureOfAnImageThatGrewBeyondTheLimitIsNotDrawn) {
    GLESImage *im = image(GL_RGBA, 4, 4);
    for (bool asTile : {false, true}) {
        SCOPED_TRACE(asTile);
        im->width = 4;
        asTile ? tile(im, 0, 0, 4, 4, 4, 4) : draw(im, 0, 0, 4, 4);
        ASSERT_NE(im->texture.slotIndex, 0);
        im->width = (1 << 24) + 1;
        gli::clear();
        std::string err = capturedStderr([&] {
            asTile ? tile(im, 0, 0, 4, 4, 4, 4) : draw(im, 0, 0, 4, 4);
        });
        EXPECT_NE(err.find("too large for a texture"), std::string::npos) << err;
        EXPECT_EQ(gli::count("glDrawArrays"), 0u);
        EXPECT_EQ(gli::count("glTexSubImage2D"), 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    im->width = 4;
}

TEST_F(Quads, TargetThatCannotBeMadeCurrentDrawsNothing) {
    GLESImage *im = image(GL_RGBA, 4, 4);
    gli::failEgl("eglMakeCurrent", 1, EGL_BAD_SURFACE);
    std::string err = capturedStderr([&] { EXPECT_EQ(draw(im, 0, 0, 4, 4), 0); });
    EXPECT_EQ(err, "EGL_BAD_SURFACE\n");
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().message, "eglMakeCurrent failed");
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
    EXPECT_EQ(im->texture.slotIndex, 0);
}

}  // namespace
