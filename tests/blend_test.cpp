// Blending only where a draw's result depends on what lies beneath it: which draws blend, and a
// frame of opaque and translucent draws giving the same pixels, in the posted buffer, the window
// and the buffer after the swap, as the same frame with every draw blended.
#include "gl_fixture.h"
#include "gl_state_check.h"
#include "image_producer.h"
#include "interposer.h"

#include <vector>

using glestest::GLTest;
using glestest::Rgba;

namespace {

class Blend : public GLTest {
  protected:
    void TearDown() override {
        for (GLESImage *im : images_) glesDisposeImage(im);
        GLTest::TearDown();
    }
    // An image of one colour in the given pixel format (4 bytes a pixel in the buffer, as the
    // producer lays out every format's rows here), drawn tinted by the current colour or not.
    GLESImage *image(GLenum format, int w, int hh, Rgba c, bool tinted) {
        std::vector<uint8_t> px;
        for (int i = 0; i < w * hh; ++i) px.insert(px.end(), {c.r, c.g, c.b, c.a});
        GLESImage *im = hostImageFromPixels(GL_RGBA, w, hh, px.data(), false, nullptr);
        im->pixelFormat = format;
        im->modulateWithColor = tinted ? 1 : 0;
        images_.push_back(im);
        return im;
    }
    void tile(GLESImage *im, int x, int y) {
        Java_java_awt_GLESRenderer_nativeTileRect(jni, nullptr, h(), gles::toHandle(im), x, y,
                                                  im->width, im->height, 3 * im->width,
                                                  2 * im->height);
    }

    std::vector<GLESImage *> images_;
};

struct Draw {
    const char *name;
    float alpha;         // of the colour posted before the draw
    int kind;            // 0 fill, 1 image, 2 tinted image, 3 tile
    GLenum format;       // of the image
    bool blends;
};
void PrintTo(const Draw &d, std::ostream *os) { *os << d.name; }

class WhichDraws : public Blend, public testing::WithParamInterface<Draw> {};

TEST_P(WhichDraws, BlendOnlyWhereTheResultDependsOnThePixelsBeneath) {
    const Draw &d = GetParam();
    colour(0.5f, 0.25f, 1, d.alpha);
    switch (d.kind) {
    case 0: fillRect(10, 10, 20, 20); break;
    case 1: drawImage(image(d.format, 8, 8, {200, 100, 50, 128}, false), 10, 10); break;
    case 2: drawImage(image(d.format, 8, 8, {200, 100, 50, 128}, true), 10, 10); break;
    case 3: tile(image(d.format, 4, 4, {200, 100, 50, 128}, false), 10, 10); break;
    }
    ASSERT_FALSE(jni.pending());
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, d.blends);
    EXPECT_EQ(glstate::mismatches(), "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhichDraws,
    testing::Values(Draw{"opaqueFill", 1, 0, 0, false},
                    Draw{"translucentFill", 0.5f, 0, 0, true},
                    Draw{"alphaAboveOneIsOpaque", 1.5f, 0, 0, false},
                    Draw{"rgbImage", 0.5f, 1, GL_RGB, false},
                    Draw{"rgbImageTintedOpaque", 1, 2, GL_RGB, false},
                    Draw{"rgbImageTintedTranslucent", 0.5f, 2, GL_RGB, true},
                    Draw{"luminanceImage", 1, 1, GL_LUMINANCE, false},
                    Draw{"rgbaImage", 1, 1, GL_RGBA, true},
                    Draw{"alphaImage", 1, 1, GL_ALPHA, true},
                    Draw{"luminanceAlphaImage", 1, 1, GL_LUMINANCE_ALPHA, true},
                    Draw{"rgbTile", 0.5f, 3, GL_RGB, false},
                    Draw{"rgbaTile", 1, 3, GL_RGBA, true}),
    [](const testing::TestParamInfo<Draw> &info) { return info.param.name; });

// Code of the host's finds blending on, as the target's set-up left it, whatever the draw before
// it needed: a job function of its own and a canvas's run().
GLboolean blendSeen = GL_FALSE;
jint seeBlend(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint) {
    blendSeen = glIsEnabled(GL_BLEND);
    return 0;
}

TEST_F(Blend, ForeignCodeFindsBlendingOn) {
    colour(1, 0, 0, 1);
    fillRect(10, 10, 20, 20);
    ASSERT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    blendSeen = GL_FALSE;
    GLES_postJob(jni, seeBlend, surface, nullptr, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(blendSeen, GL_TRUE) << "host job";

    jobject canvas = jni.object(true, [](fakejni::Env &) { blendSeen = glIsEnabled(GL_BLEND); });
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(jni, nullptr, h(), 700, 0, 5, 5,
                                                                   canvas);
    fillRect(10, 10, 20, 20);
    blendSeen = GL_FALSE;
    fillRect(40, 10, 20, 20);
    EXPECT_EQ(blendSeen, GL_TRUE) << "run()";
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni, nullptr, h());
    EXPECT_FALSE(jni.pending());
}

// The same frame twice: every draw blended, then blending only where needed. Opaque and
// translucent fills, images of each format tinted and not, and tiles, overlapping one another.
TEST_F(Blend, TheSamePixelsInEveryBufferAsWithEveryDrawBlended) {
    GLESImage *rgb = image(GL_RGB, 16, 16, {200, 100, 50, 255}, true);
    GLESImage *rgba = image(GL_RGBA, 16, 16, {20, 200, 90, 100}, true);
    GLESImage *alpha = image(GL_ALPHA, 16, 16, {0, 0, 0, 160}, true);
    GLESImage *lum = image(GL_LUMINANCE, 8, 8, {90, 0, 0, 255}, false);
    auto frame = [&] {
        colour(0.1f, 0.2f, 0.3f, 1);
        fillRect(-1, 0, kWidth + 1, kHeight);  // every column: x + 1 shifts untextured geometry
        for (int i = 0; i < 6; ++i) {
            const int x = 20 + 60 * i, y = 20 + 10 * i;
            colour(1, 0.5f, 0.25f, i % 2 ? 0.5f : 1);
            fillRect(x, y, 40, 30);
            colour(0.25f, 1, 0.5f, i % 3 ? 1 : 0.25f);
            drawImage(rgb, x + 10, y + 10);
            drawImage(rgba, x + 20, y + 5);
            colour(1, 1, 1, i % 2 ? 0.75f : 1);
            drawImage(alpha, x + 5, y + 20);
            drawImage(lum, x + 30, y + 25);
            tile(lum, x, y + 40);
            colour(0, 0, 1, 0.5f);
            Java_java_awt_GLESRenderer_nativeDrawLine(jni, nullptr, h(), x, y, x + 50, y + 35);
        }
        return glestest::framePictures(window, kWidth, kHeight, [&] { flush(); });
    };
    gles::setBlendOnlyWhereNeededForTests(false);
    const glestest::FramePictures every = frame();
    gles::setBlendOnlyWhereNeededForTests(true);
    const glestest::FramePictures needed = frame();
    ASSERT_FALSE(jni.pending());
    glestest::expectSamePictures(every, needed);
    // The frame has translucent cells: a test that blended nothing would prove nothing.
    const Rgba under = needed.posted[static_cast<size_t>(kHeight - 1 - 35) * kWidth + 5];
    const Rgba blended = needed.posted[static_cast<size_t>(kHeight - 1 - 35) * kWidth + 85];
    EXPECT_FALSE(blended == under);
    EXPECT_FALSE(blended == (Rgba{255, 128, 64, 255}));
}

}  // namespace
