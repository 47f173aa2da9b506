// Golden images: small scenes drawn through the renderer's natives on real Mesa and compared, pixel
// for pixel, with their reference PNG: tests/golden/<scene>.png, shared by llvmpipe and softpipe
// and by every ABI, whose geometry now covers the same pixels everywhere. A scene keeps a
// reference of its own in tests/golden/<driver>/ (or <driver>-<abi>/) only where the drivers'
// pixels differ, each for a reason written in tests/golden/README.md. Every scene is compared
// twice: as drawn when its jobs were posted, and after the flush: the kept buffer, or the frame
// replayed into the other buffer (which the interposer paints magenta, so a missing replay shows).
//
// A difference writes <scene>_actual.png and <scene>_diff.png under golden-out/<driver>/ in the
// test's working directory and names the first differing pixel. After a deliberate change of the
// drawing, GLESRENDER_UPDATE_REFERENCES=1 writes the references instead (scripts/
// update-references.sh does it for every driver and ABI, llvmpipe on x86_64 first); review the
// PNG files, and check the geometry against tests/coverage_test.cpp's reference rasteriser.
#include "gl_fixture.h"
#include "image_producer.h"
#include "screenshot.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using glestest::GLTest;
using glestest::Rgba;

constexpr jint kPoints = 0, kLines = 1, kLineLoop = 2, kLineStrip = 3, kTriangles = 4,
               kTriangleStrip = 5, kTriangleFan = 6;

std::string referenceDir() {
    const std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/golden";
}

// Trigonometry rounded to 1/64: the 32-bit x87 code of the i386 build keeps more precision than
// SSE, and the scenes must hand the renderer the same floats on every ABI.
float snapped(float v) { return roundf(v * 64) / 64; }

// Outline points of a pie slice for nativeFillArc, after the centre: about one per pixel of the
// rim, so that the radial lines leave no gap. Angles in degrees, counter-clockwise from 3 o'clock.
std::vector<float> pie(float cx, float cy, float r, float start, float extent) {
    std::vector<float> v = {cx, cy};
    const int steps = static_cast<int>(ceilf(fabsf(extent) / 180.0f * 3.14159265f * r)) + 1;
    for (int i = 0; i <= steps; ++i) {
        const float a = (start + extent * i / steps) * 3.14159265f / 180.0f;
        v.push_back(snapped(cx + r * cosf(a)));
        v.push_back(snapped(cy - r * sinf(a)));
    }
    return v;
}

// One horizontal segment per row of a rounded rectangle, for nativeFillRoundRect.
std::vector<float> roundRect(int x, int y, int w, int h, int r) {
    std::vector<float> v;
    for (int row = 0; row < h; ++row) {
        float d = 0;
        if (row < r) d = r - row - 0.5f;
        if (row >= h - r) d = row - (h - r) + 0.5f;
        const float inset = d > 0 ? roundf(r - sqrtf(r * r - d * d)) : 0;
        v.insert(v.end(), {x + inset, float(y + row), x + w - 1 - inset, float(y + row)});
    }
    return v;
}

// The six floats of an affine transform (m00, m10, m01, m11, m02, m12): a rotation by degrees
// about (cx, cy), then a scale about the same point, in the toolkit's coordinates.
std::vector<float> rotation(float degrees, float cx, float cy, float scale = 1) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = snapped(cosf(a) * scale), s = snapped(sinf(a) * scale);
    return {c, s, -s, c, snapped(cx - c * cx + s * cy), snapped(cy - s * cx - c * cy)};
}

// Drawing through the natives with the fake JNIEnv, on the target of one handle.
struct Painter {
    fakejni::Env &jni;
    jlong h;
    std::vector<GLESImage *> images;

    void color(uint32_t argb) {
        Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, ((argb >> 16) & 0xff) / 255.0f,
                                                  ((argb >> 8) & 0xff) / 255.0f,
                                                  (argb & 0xff) / 255.0f, (argb >> 24) / 255.0f);
    }
    void fillRect(jint x, jint y, jint w, jint hh) {
        Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, x, y, w, hh);
    }
    void drawRect(jint x, jint y, jint w, jint hh) {
        Java_java_awt_GLESRenderer_nativeDrawRect(jni, nullptr, h, x, y, w, hh);
    }
    void line(jint x1, jint y1, jint x2, jint y2) {
        Java_java_awt_GLESRenderer_nativeDrawLine(jni, nullptr, h, x1, y1, x2, y2);
    }
    // Each call gets an array of its own: the queue reads it again at the replay.
    void shape(jint mode, std::vector<float> xy) {
        const jint n = static_cast<jint>(xy.size());
        Java_java_awt_GLESRenderer_nativeDrawArray(jni, nullptr, h, jni.floatArray(std::move(xy)),
                                                   n, mode);
    }
    void arc(std::vector<float> points) {
        const jint n = static_cast<jint>(points.size());
        Java_java_awt_GLESRenderer_nativeFillArc(jni, nullptr, h, jni.floatArray(std::move(points)),
                                                 n);
    }
    void fillRoundRect(jint x, jint y, jint w, jint hh, jint r) {
        std::vector<float> v = roundRect(x, y, w, hh, r);
        const jint n = static_cast<jint>(v.size());
        jfloatArray a = jni.floatArray(std::move(v));
        Java_java_awt_GLESRenderer_nativeFillRoundRect(jni, nullptr, h, a, n);
    }
    void clip(jint x, jint y, jint w, jint hh) {
        Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, h, x, y, w, hh);
    }
    void transform(std::vector<float> m) {
        Java_com_kovel_GLESAffiner_nativeMultMatrix(jni, nullptr, h, jni.floatArray(std::move(m)));
    }
    void identity() { Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(jni, nullptr, h); }
    void image(GLESImage *im, jint x, jint y, jint w, jint hh) {
        Java_java_awt_GLESRenderer_nativeDrawImage(jni, nullptr, h, gles::toHandle(im), x, y, 0, 0,
                                                   w, hh);
    }
    void tile(GLESImage *im, jint x, jint y, jint tw, jint th, jint w, jint hh) {
        Java_java_awt_GLESRenderer_nativeTileRect(jni, nullptr, h, gles::toHandle(im), x, y, tw, th,
                                                  w, hh);
    }
    // The whole scene, edges included: untextured geometry sits one column right of its x.
    void background(uint32_t argb, int w, int hh) {
        color(argb);
        fillRect(-1, -1, w + 2, hh + 2);
    }
    // An image of the producer's, with pixels from fn(x, y) as RGBA bytes packed 0xRRGGBBAA.
    GLESImage *makeImage(GLenum format, int w, int hh, bool modulate,
                         const std::function<uint32_t(int, int)> &fn) {
        const int bpp = hostBytesPerPixel(format);
        std::vector<uint8_t> px;
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = fn(x, y);
                const uint8_t r = c >> 24, g = c >> 16, b = c >> 8, a = c;
                switch (format) {
                case GL_ALPHA: px.push_back(a); break;
                case GL_LUMINANCE: px.push_back(r); break;
                case GL_LUMINANCE_ALPHA: px.insert(px.end(), {r, a}); break;
                case GL_RGB: px.insert(px.end(), {r, g, b}); break;
                default: px.insert(px.end(), {r, g, b, a}); break;
                }
            }
        EXPECT_EQ(px.size(), static_cast<size_t>(w * hh * bpp));
        GLESImage *im = hostImageFromPixels(format, w, hh, px.data(), modulate, nullptr);
        EXPECT_NE(im, nullptr);
        images.push_back(im);
        return im;
    }
};

// A gradient with a dark frame, so that scaling and orientation show.
uint32_t gradient(int x, int y, int w, int h) {
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return 0x202040ff;
    return uint32_t(x * 255 / (w - 1)) << 24 | uint32_t(y * 255 / (h - 1)) << 16 | 0xa0ff;
}

// A disc with a soft rim, in integer arithmetic (twice the distance from the centre, squared).
uint32_t disc(int x, int y, int size) {
    const int dx = 2 * x + 1 - size, dy = 2 * y + 1 - size, d2 = dx * dx + dy * dy;
    const int inner = size - 2, outer = size;
    const uint32_t a = d2 < inner * inner ? 255 : d2 < outer * outer ? 128 : 0;
    return 0xffffff00 | a;
}

struct Scene {
    const char *name;
    int width, height;
    bool stencil;  // the clip-with-stencil switch when the target is made
    void (*draw)(Painter &, fakejni::Env &, GLESSurfaceData *);
};

void rectsAndLines(Painter &p, fakejni::Env &, GLESSurfaceData *) {
    p.background(0xffe8ecf2, 80, 48);
    p.color(0xffe5484d);
    p.fillRect(3, 3, 12, 10);
    p.color(0xff202833);
    p.fillRect(18, 3, 1, 1);   // one pixel
    p.fillRect(23, 3, 0, 10);  // no width: drawn, not skipped
    p.drawRect(26, 3, 12, 10);
    p.drawRect(42, 3, 0, 0);
    p.color(0xfff5a524);
    p.fillRect(3, 18, 20, 14);
    p.color(0xff3e63dd);
    p.drawRect(3, 18, 20, 14);
    p.color(0x803e63dd);  // translucent: the outline and corners blend a second time
    p.fillRect(12, 24, 20, 18);
    const int cx = 58, cy = 26;
    const uint32_t colours[] = {0xffe5484d, 0xfff5a524, 0xff30a46c, 0xff3e63dd};
    for (int i = 0; i < 16; ++i) {
        const float a = i * 3.14159265f / 8;
        p.color(colours[i % 4]);
        p.line(cx, cy, cx + static_cast<int>(lroundf(snapped(18 * cosf(a)))),
               cy - static_cast<int>(lroundf(snapped(18 * sinf(a)))));
    }
    p.color(0xff000000);
    p.line(40, 44, 40, 44);  // both ends on one pixel
}

void polygonModes(Painter &p, fakejni::Env &, GLESSurfaceData *) {
    p.background(0xfff3f5f9, 120, 24);
    p.color(0xff202833);
    p.shape(kPoints, {2, 3, 6, 3, 10, 3, 2.5f, 8.5f, 6.5f, 8.5f, 10.5f, 8.5f, 4, 14, 8, 18});
    p.color(0xffe5484d);
    p.shape(kLines, {18, 3, 28, 19, 28, 3, 18, 19});
    p.color(0xfff5a524);
    p.shape(kLineLoop, {34, 3, 44, 11, 34, 19});
    p.color(0xff30a46c);
    p.shape(kLineStrip, {50, 19, 52, 3, 55, 19, 58, 3, 60, 19});
    p.color(0xff3e63dd);
    p.shape(kTriangles, {66, 3, 76, 3, 66, 13, 76, 8, 76, 19, 68, 19});
    p.color(0xff8e4ec6);
    p.shape(kTriangleStrip, {82, 3, 86, 19, 90, 5, 94, 19, 98, 7});
    p.color(0xff12a594);
    std::vector<float> fan = {110, 11};
    for (int i = 0; i <= 5; ++i) {
        const float a = (90 + i * 72) * 3.14159265f / 180;
        fan.push_back(snapped(110 + 8 * cosf(a)));
        fan.push_back(snapped(11 - 8 * sinf(a)));
    }
    p.shape(kTriangleFan, fan);
}

void arcsAndRoundRects(Painter &p, fakejni::Env &, GLESSurfaceData *) {
    p.background(0xfff3f5f9, 96, 48);
    const uint32_t colours[] = {0xffe5484d, 0xfff5a524, 0xff30a46c, 0xff3e63dd};
    float start = 90;
    const float shares[] = {140, 90, 80, 50};
    for (int i = 0; i < 4; ++i) {
        p.color(colours[i]);
        p.arc(pie(22, 24, 18, start, shares[i]));
        start += shares[i];
    }
    p.color(0xff8e4ec6);
    p.arc(pie(62, 13, 9, 0, 360));
    p.color(0xff202833);
    p.arc({84, 13});  // a centre alone draws nothing
    p.color(0xff12a594);
    p.fillRoundRect(48, 26, 44, 18, 7);
    p.color(0x80ffffff);  // translucent: each row's two end points blend twice
    p.fillRoundRect(54, 30, 32, 10, 5);
}

// The same clips under both switches: the rotated one turns with the drawing only through the
// stencil buffer; the scissor box stays upright.
void clipping(Painter &p, fakejni::Env &, GLESSurfaceData *surface) {
    p.background(0xfff3f5f9, 96, 48);
    p.clip(4, 4, 36, 40);
    p.color(0xff3e63dd);
    p.arc(pie(40, 44, 30, 0, 360));
    p.color(0xfff5a524);
    for (int y = -4; y < 48; y += 6) p.fillRect(0, y, 48, 2);
    p.transform(rotation(25, 70, 24));
    p.clip(56, 10, 28, 28);
    p.color(0xffe5484d);
    p.fillRect(44, -4, 52, 56);
    p.color(0xffffffff);
    for (int x = 44; x < 96; x += 6) p.line(x, 0, x + 10, 48);
    p.identity();
    p.clip(0, 0, surface->width, surface->height);
    p.color(0xff202833);
    p.drawRect(3, 3, 36, 40);  // where the first clip was
}

void transforms(Painter &p, fakejni::Env &, GLESSurfaceData *) {
    p.background(0xfff3f5f9, 96, 64);
    GLESImage *im = p.makeImage(GL_RGBA, 16, 16, false,
                                [](int x, int y) { return gradient(x, y, 16, 16); });
    p.color(0xffb0b8c4);
    p.drawRect(4, 4, 20, 12);  // the untransformed place
    p.transform({1, 0, 0, 1, 28, 0});
    p.color(0xff3e63dd);
    p.fillRect(4, 4, 20, 12);
    p.transform({1, 0, 0, 1, 28, 0});  // composes: 56 to the right in all
    p.color(0xffe5484d);
    p.fillRect(4, 4, 20, 12);
    p.identity();
    p.transform(rotation(-30, 24, 42, 1.5f));
    p.color(0xff30a46c);
    p.fillRect(14, 36, 20, 12);
    p.color(0xff202833);
    p.line(14, 36, 34, 48);
    p.identity();
    p.transform(rotation(20, 70, 42, 1.25f));
    p.image(im, 62, 34, 16, 16);
    p.identity();
    p.color(0xff8e4ec6);
    p.fillRect(88, 56, 6, 6);  // back to no transform
}

void imagesAndTiles(Painter &p, fakejni::Env &, GLESSurfaceData *) {
    p.background(0xff2b3445, 96, 48);
    GLESImage *rgba = p.makeImage(GL_RGBA, 16, 16, false,
                                  [](int x, int y) { return gradient(x, y, 16, 16); });
    GLESImage *alpha =
        p.makeImage(GL_ALPHA, 8, 8, true, [](int x, int y) { return disc(x, y, 8); });
    GLESImage *la = p.makeImage(GL_LUMINANCE_ALPHA, 8, 8, false, [](int x, int y) {
        return (x + y) % 2 ? 0xffffffff & disc(x, y, 8) : 0x404040ff & disc(x, y, 8);
    });
    // 5 x 3 RGB: rows of 15 bytes, not a multiple of the default unpack alignment. Drawn at its
    // own size only: the texels beyond a side that is not a power of two are undefined, and a
    // scaled image blends them in at its right and bottom edges.
    GLESImage *rgb = p.makeImage(GL_RGB, 5, 3, false, [](int x, int y) {
        return (x + y) % 2 ? 0xf5a524ffu : 0x30a46cffu;
    });
    GLESImage *checker = p.makeImage(GL_RGB, 8, 8, false, [](int x, int y) {
        return (x / 4 + y / 4) % 2 ? 0xe8ecf2ffu : 0x3e63ddffu;
    });
    p.color(0xffe5484d);  // tints only the modulated image
    p.image(rgba, 2, 2, 16, 16);
    p.image(rgba, 20, 2, 32, 24);
    p.image(alpha, 56, 2, 16, 16);
    p.image(la, 74, 2, 8, 8);
    p.image(rgb, 78, 14, 5, 3);
    p.tile(checker, 2, 30, 8, 8, 44, 16);
    p.tile(checker, 50, 30, 4, 4, 44, 16);
}

// The canvas keeps its rectangle free of the toolkit's drawing and paints it itself, before every
// job, as a native canvas does (here with a scissored clear of its own).
void nativeCanvas(Painter &p, fakejni::Env &jni, GLESSurfaceData *surface) {
    p.background(0xfff3f5f9, 64, 48);
    const int H = surface->height;
    jobject canvas = jni.object(true, [H](fakejni::Env &) {
        glDisable(GL_STENCIL_TEST);
        glEnable(GL_SCISSOR_TEST);
        for (int i = 0; i < 4; ++i) {
            glScissor(17 + 8 * i, H - 12 - 24, 8, 24);
            glClearColor(i % 2 ? 0.9f : 0.2f, 0.6f, i % 2 ? 0.2f : 0.9f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glClearColor(0, 0, 0, 1);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_STENCIL_TEST);
    });
    // The canvas's y is the GL window's (rows from the bottom), unlike the clip's.
    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(jni, nullptr, p.h, 16,
                                                                   H - 12 - 24, 32, 24, canvas);
    p.color(0xff3e63dd);
    for (int y = 2; y < 48; y += 5) p.line(0, y, 63, y + 10);
    p.color(0xffe5484d);
    p.fillRect(28, 8, 8, 32);
}

// Drawn off-screen, read back, and drawn on the screen at its own size: the top-left corner shows
// what the off-screen target got (its first image, then the jobs posted to it).
void offScreen(Painter &p, fakejni::Env &jni, GLESSurfaceData *surface) {
    GLESImage *first = p.makeImage(GL_RGBA, 16, 16, false,
                                   [](int x, int y) { return gradient(x, y, 16, 16); });
    GLESImage *target = p.makeImage(GL_RGBA, 2, 2, false, [](int, int) { return 0u; });
    const jlong off = Java_java_awt_GLESOffScreenRenderTarget_nativeInitSurfaceData(
        jni, nullptr, p.h, gles::toHandle(first));
    ASSERT_NE(off, 0);
    Painter o{jni, off, {}};
    // Everything that the first image leaves undefined. A fill lights its top row and right
    // column on neither or only some drivers, so the rectangles reach past what they must cover.
    o.color(0xff2b3445);
    o.fillRect(15, -1, 50, 18);
    o.fillRect(-1, 15, 66, 34);
    o.color(0xfff5a524);
    o.arc(pie(40, 24, 14, 0, 360));
    o.color(0xffffffff);
    o.line(2, 44, 62, 20);
    // The interposer would paint the pbuffer at its (no-op) swap, as it does the window's.
    gli::setPoisonOnSwap(false);
    Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__J(jni, nullptr, off);
    gli::setPoisonOnSwap(true);
    Java_java_awt_GLESOffScreenRenderTarget_nativeFlushGraphics__JJ(jni, nullptr, off,
                                                                    gles::toHandle(target));
    EXPECT_EQ(target->width, surface->width);
    p.identity();  // the screen's plain projection, after the pbuffer's set-up
    p.image(target, 0, 0, target->width, target->height);
    p.color(0xffe5484d);
    p.fillRect(50, 36, 10, 8);  // drawn on the screen over the read-back image
    gles::destroyOffScreenTargetForTests(gles::fromHandle<GLESSurfaceData>(off));
    glesCheckContext(surface, jni);
}

const Scene kScenes[] = {
    {"rects_lines", 80, 48, false, rectsAndLines},
    {"polygon_modes", 120, 24, false, polygonModes},
    {"arcs_roundrects", 96, 48, false, arcsAndRoundRects},
    {"clip_scissor", 96, 48, false, clipping},
    {"clip_stencil", 96, 48, true, clipping},
    {"transforms", 96, 64, false, transforms},
    {"images_tiles", 96, 48, false, imagesAndTiles},
    {"native_canvas", 64, 48, false, nativeCanvas},
    {"offscreen", 64, 48, false, offScreen},
};

// Pixels of the scene's rectangle at the window's top-left, top row first.
std::vector<uint8_t> scenePixels(int windowHeight, int w, int h) {
    std::vector<Rgba> bottomFirst = glestest::readPixels(0, windowHeight - h, w, h);
    std::vector<uint8_t> out(bottomFirst.size() * 4);
    for (int y = 0; y < h; ++y)
        memcpy(&out[static_cast<size_t>(y) * w * 4],
               &bottomFirst[static_cast<size_t>(h - 1 - y) * w], static_cast<size_t>(w) * 4);
    return out;
}

class Golden : public GLTest, public testing::WithParamInterface<Scene> {
  protected:
    bool createTargetInSetUp() const override { return false; }

    // "" on a match (or an update), else the comparison's report. Updating writes the frame as
    // posted; the buffer after the flush is compared with it all the same.
    std::string compare(const char *when, bool mayUpdate) {
        const Scene &s = GetParam();
        std::vector<uint8_t> px = scenePixels(kHeight, s.width, s.height);
        char report[8192];
        const HostGoldenStatus status = hostCompareWithReference(
            referenceDir().c_str(), s.name, "golden-out", s.width, s.height, px.data(),
            mayUpdate && hostGoldenUpdateRequested(), report, sizeof report);
        if (status == HOST_GOLDEN_UPDATED) printf("%s\n", report);
        if (status == HOST_GOLDEN_MATCH || status == HOST_GOLDEN_UPDATED) return "";
        char cwd[4096];
        return std::string(when) + ": " + report + "\n  (relative to " +
               (getcwd(cwd, sizeof cwd) ? cwd : "the working directory") + ")";
    }
};

TEST_P(Golden, MatchesItsReferenceAtPostingAndAfterTheFlush) {
    const Scene &s = GetParam();
    glesRequestClipWithStencil(s.stencil ? JNI_TRUE : JNI_FALSE);
    surface = makeTarget();
    ASSERT_NE(surface, nullptr);
    Painter p{jni, gles::toHandle(surface), {}};
    s.draw(p, jni, surface);
    ASSERT_FALSE(jni.pending());
    if (std::string(hostDriverName()) == "other") GTEST_SKIP() << "no references for this driver";

    EXPECT_EQ(compare("as posted", true), "");
    Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, p.h);
    EXPECT_EQ(compare("after the flush", false), "");

    Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni, nullptr, p.h);
    for (GLESImage *im : p.images) glesDisposeImage(im);
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
}

INSTANTIATE_TEST_SUITE_P(Scenes, Golden, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<Scene> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
