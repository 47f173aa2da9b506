// Untextured jobs held across jobs and drawn as one: what one draw holds (the same triangles, in
// the same order and colours, as the jobs drawn one by one), every place that must see the held
// draws issued first (a state change, another kind of draw, foreign code, an exported function, a
// read, a swap, another target or context), and a frame's pixels in every buffer against the
// same frame drawn job by job.
#include "gl_fixture.h"
#include "gl_state_check.h"
#include "image_producer.h"
#include "interposer.h"

#include <functional>
#include <string>
#include <vector>

using glestest::GLTest;
using glestest::Rgba;

namespace {

// One triangle as GL rasterises it: three corners and the colour of each.
struct Triangle {
    float xy[6];
    float rgba[12];
    bool operator==(const Triangle &o) const {
        return memcmp(xy, o.xy, sizeof xy) == 0 && memcmp(rgba, o.rgba, sizeof rgba) == 0;
    }
};

bool degenerate(const float *a, const float *b, const float *c) {
    auto same = [](const float *p, const float *q) { return p[0] == q[0] && p[1] == q[1]; };
    return same(a, b) || same(b, c) || same(a, c);
}

// The triangles of the recorded draws, in GL's order: a strip's odd triangles with their first
// two corners swapped, a fan's around its first vertex; those of no area (two corners one point)
// left out, as they cover no pixel.
std::vector<Triangle> triangles(const std::vector<gli::Call> &calls) {
    std::vector<Triangle> out;
    auto add = [&](const gli::Call &c, size_t a, size_t b, size_t d) {
        const float *v = c.vertices.data();
        if (degenerate(v + 2 * a, v + 2 * b, v + 2 * d)) return;
        Triangle t{};
        const size_t k[3] = {a, b, d};
        for (int i = 0; i < 3; ++i) {
            t.xy[2 * i] = v[2 * k[i]];
            t.xy[2 * i + 1] = v[2 * k[i] + 1];
            for (int j = 0; j < 4; ++j) t.rgba[4 * i + j] = c.colors.empty() ? -1 : c.colors[4 * k[i] + j];
        }
        out.push_back(t);
    };
    for (const gli::Call &c : calls) {
        if (c.name == "glDrawElements") {
            for (size_t i = 0; i + 2 < c.indices.size(); i += 3) add(c, c.indices[i], c.indices[i + 1], c.indices[i + 2]);
            continue;
        }
        if (c.name != "glDrawArrays") continue;
        const GLenum mode = static_cast<GLenum>(c.args[0]);
        const size_t n = c.vertices.size() / 2;
        for (size_t i = 0; i + 2 < n; ++i) {
            if (mode == GL_TRIANGLES && i % 3 == 0) add(c, i, i + 1, i + 2);
            if (mode == GL_TRIANGLE_STRIP) i % 2 ? add(c, i + 1, i, i + 2) : add(c, i, i + 1, i + 2);
            if (mode == GL_TRIANGLE_FAN) add(c, 0, i + 1, i + 2);
        }
    }
    return out;
}

class Held : public GLTest {
  protected:
    void TearDown() override {
        for (GLESImage *im : images_) glesDisposeImage(im);
        GLTest::TearDown();
    }
    // Also on another target (its handle given).
    void fill(int x, int y, int w, int hh, jlong target = 0) {
        Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, target ? target : h(), x, y, w, hh);
    }
    GLESImage *image(int w, int hh, Rgba c) {
        std::vector<uint8_t> px;
        for (int i = 0; i < w * hh; ++i) px.insert(px.end(), {c.r, c.g, c.b, c.a});
        GLESImage *im = hostImageFromPixels(GL_RGBA, w, hh, px.data(), false, nullptr);
        images_.push_back(im);
        return im;
    }
    // One job of each untextured kind, in colours of their own.
    void untexturedJobs() {
        colour(1, 0, 0, 1);
        fill(10, 10, 30, 20);
        colour(0, 1, 0, 1);
        Java_java_awt_GLESRenderer_nativeDrawRect(jni, nullptr, h(), 50, 10, 30, 20);
        colour(0, 0, 1, 1);
        Java_java_awt_GLESRenderer_nativeDrawLine(jni, nullptr, h(), 90, 10, 140, 37);
        colour(1, 1, 0, 1);
        jfloatArray polygon = jni.floatArray({150, 10, 190, 12, 180, 40, 155, 30});
        Java_java_awt_GLESRenderer_nativeDrawArray(jni, nullptr, h(), polygon, 8, GL_TRIANGLE_FAN);
        colour(0, 1, 1, 1);
        jfloatArray arc = jni.floatArray({220, 30, 240, 30, 236, 20, 228, 12, 220, 10});
        Java_java_awt_GLESRenderer_nativeFillArc(jni, nullptr, h(), arc, 10);
        colour(1, 0, 1, 1);
        jfloatArray strip = jni.floatArray({250, 10, 250, 30, 270, 10, 280, 35, 290, 12});
        Java_java_awt_GLESRenderer_nativeDrawArray(jni, nullptr, h(), strip, 10, GL_TRIANGLE_STRIP);
    }

    std::vector<GLESImage *> images_;
};

TEST_F(Held, ConsecutiveUntexturedJobsOfAnyColourAreOneDrawOfTheSameTriangles) {
    gles::setBatchingForTests(false);
    gli::clear();
    untexturedJobs();
    const std::vector<Triangle> oneByOne = triangles(gli::calls());
    const size_t draws = gli::count("glDrawArrays");
    gles::setBatchingForTests(true);
    gli::clear();
    untexturedJobs();
    EXPECT_EQ(glestest::drawCalls(), 0u) << "held until something needs them";
    glestest::drawHeld();
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
    EXPECT_EQ(gli::count("glDrawElements"), 1u);
    EXPECT_GT(draws, 6u);
    ASSERT_GT(oneByOne.size(), 20u);
    const std::vector<Triangle> held = triangles(gli::calls());
    ASSERT_EQ(held.size(), oneByOne.size());
    for (size_t i = 0; i < held.size(); ++i) ASSERT_TRUE(held[i] == oneByOne[i]) << "triangle " << i;
    EXPECT_EQ(glstate::mismatches(), "");
    EXPECT_FALSE(jni.pending());
}

// More than one batch holds: the draws split, each within the 16-bit indices, none lost.
TEST_F(Held, AFullBatchIsIssuedAndTheNextOneStarts) {
    gli::clear();
    colour(1, 0, 0, 1);
    for (int i = 0; i < 3000; ++i) {
        colour(i % 2, 0, 1, 1);
        fill(i % 700, (i / 700) * 5, 3, 3);
    }
    glestest::drawHeld();
    const std::vector<gli::Call> draws = gli::callsNamed("glDrawElements");
    ASSERT_GE(draws.size(), 2u);
    size_t total = 0;
    for (const gli::Call &d : draws) {
        EXPECT_LE(d.vertices.size() / 2, 65536u);
        total += d.indices.size() / 6;
    }
    // Each full queue is retired where the buffer is kept (no swap, nothing drawn again), and
    // elsewhere flushed: shown and drawn again after the swap.
    const size_t replayed = surface->preservesBuffer ? 0 : GLES_MAX_JOBS * gli::count("eglSwapBuffers");
    EXPECT_EQ(total + gli::count("glDrawArrays"), 3000u + replayed);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---------------------------------------------------------------- where held draws are issued

GLESSurfaceData *offScreen = nullptr;
jint hostMarks(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint) {
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    return 0;
}
bool isMark(const gli::Call &c) { return c.name == "glClearColor" && c.args[0] > 0.09 && c.args[0] < 0.11; }

struct Boundary {
    const char *name;
    // What comes after two held jobs; then the first call that `reached` accepts must come after
    // their draw.
    std::function<void(Held &, fakejni::Env &, GLESSurfaceData *)> act;
    std::function<bool(const gli::Call &)> reached;
    // Before the held jobs, if anything.
    std::function<void(Held &, fakejni::Env &, GLESSurfaceData *)> prepare = {};
};
void PrintTo(const Boundary &b, std::ostream *os) { *os << b.name; }

class Issued : public Held, public testing::WithParamInterface<Boundary> {
  public:
    using Held::clip;
    using Held::colour;
    using Held::drawImage;
    using Held::fill;
    using Held::flush;
    using Held::image;
};

TEST_P(Issued, BeforeWhateverComesNext) {
    const Boundary &b = GetParam();
    if (b.prepare) b.prepare(*this, jni, surface);
    fill(0, 0, 1, 1);
    glestest::drawHeld();
    gli::clear();
    colour(1, 0, 0, 1);
    fill(10, 10, 20, 20);
    colour(0, 0, 1, 1);
    fill(40, 10, 20, 20);
    b.act(*this, jni, surface);
    const std::vector<gli::Call> &calls = gli::calls();
    size_t draw = calls.size(), reached = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (draw == calls.size() && calls[i].name == "glDrawElements") draw = i;
        if (reached == calls.size() && b.reached(calls[i])) reached = i;
    }
    ASSERT_LT(reached, calls.size()) << "the case never got there:\n" << gli::trace();
    ASSERT_LT(draw, calls.size()) << "the held draws were not issued:\n" << gli::trace();
    EXPECT_LT(draw, reached) << gli::trace();
    // The two jobs in their colours: red, then blue.
    const gli::Call &d = calls[draw];
    ASSERT_EQ(d.colors.size(), 4u * 8u);
    EXPECT_EQ(d.colors[0], 1.0f);
    EXPECT_EQ(d.colors[4 * 4 + 2], 1.0f);
    EXPECT_FALSE(jni.pending());
}

auto named(const char *name) {
    return [name](const gli::Call &c) { return c.name == name; };
}
auto enabling(GLenum cap) {
    return [cap](const gli::Call &c) { return c.name == "glEnable" && c.args[0] == cap; };
}

INSTANTIATE_TEST_SUITE_P(
    Table, Issued,
    testing::Values(
        Boundary{"anotherClip",
                 [](Held &t, fakejni::Env &, GLESSurfaceData *) {
                     static_cast<Issued &>(t).clip(0, 0, 100, 100);
                     static_cast<Issued &>(t).fill(5, 5, 5, 5);
                 },
                 named("glScissor")},
        Boundary{"translucent",
                 [](Held &t, fakejni::Env &, GLESSurfaceData *) {
                     static_cast<Issued &>(t).colour(1, 1, 1, 0.5f);
                     static_cast<Issued &>(t).fill(5, 5, 5, 5);
                 },
                 enabling(GL_BLEND)},
        Boundary{"transform",
                 [](Held &, fakejni::Env &env, GLESSurfaceData *s) {
                     jfloatArray m = env.floatArray({1, 0, 0, 1, 5, 5});
                     Java_com_kovel_GLESAffiner_nativeMultMatrix(env, nullptr, gles::toHandle(s), m);
                 },
                 named("glMultMatrixf")},
        Boundary{"image",
                 [](Held &t, fakejni::Env &, GLESSurfaceData *) {
                     Issued &i = static_cast<Issued &>(t);
                     i.drawImage(i.image(4, 4, {0, 255, 0, 255}), 70, 10);
                 },
                 enabling(GL_TEXTURE_2D)},
        Boundary{"hostJob",
                 [](Held &, fakejni::Env &env, GLESSurfaceData *s) {
                     GLES_postJob(env, hostMarks, s, nullptr, 0, 0, 0, 0, 0, 0);
                 },
                 isMark},
        Boundary{"canvasRun",
                 [](Held &t, fakejni::Env &env, GLESSurfaceData *s) {
                     jobject canvas = env.object(true, [](fakejni::Env &) { hostMarks(nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0); });
                     Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(env, nullptr, gles::toHandle(s),
                                                                                    700, 0, 5, 5, canvas);
                     static_cast<Issued &>(t).fill(5, 5, 5, 5);
                     Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(env, nullptr, gles::toHandle(s));
                 },
                 isMark},
        Boundary{"hostBracket",
                 [](Held &, fakejni::Env &, GLESSurfaceData *) {
                     glesBeginForeignGL();
                     hostMarks(nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0);
                     glesEndForeignGL(GLES_GL_ALL);
                 },
                 isMark},
        Boundary{"hostTexture",
                 [](Held &t, fakejni::Env &, GLESSurfaceData *) {
                     GLESImage *im = static_cast<Issued &>(t).image(4, 4, {0, 255, 0, 255});
                     glesGetTexture(&im->texture, 64);
                     hostMarks(nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0);
                 },
                 isMark},
        Boundary{"hostStencil",
                 [](Held &, fakejni::Env &, GLESSurfaceData *s) {
                     GLESJob job{};
                     job.clip[2] = 10;
                     job.clip[3] = 10;
                     glesSetStencilForClipRect(&job, s->canvas);
                     hostMarks(nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0);
                 },
                 [](const gli::Call &c) {
                     return c.name == "glScissor" || (c.name == "glColorMask" && c.args[0] == 0);
                 }},
        Boundary{"flush", [](Held &t, fakejni::Env &, GLESSurfaceData *) { static_cast<Issued &>(t).flush(); },
                 named("eglSwapBuffers")},
        Boundary{"anotherTarget",
                 [](Held &t, fakejni::Env &env, GLESSurfaceData *s) {
                     // Its own fill is held in turn, and issued when the screen is made
                     // current again: after the screen's.
                     static_cast<Issued &>(t).fill(1, 1, 2, 2, gles::toHandle(offScreen));
                     glesCheckContext(s, env);
                     gles::destroyOffScreenTargetForTests(offScreen);
                     offScreen = nullptr;
                     glesCheckContext(s, env);
                 },
                 named("glDrawArrays"),
                 [](Held &t, fakejni::Env &env, GLESSurfaceData *s) {
                     GLESImage *seed = static_cast<Issued &>(t).image(8, 8, {0, 0, 0, 255});
                     offScreen = glestest::createOffScreenTarget(env, s, seed);
                 }}),
    [](const testing::TestParamInfo<Boundary> &info) { return info.param.name; });

// Another context made current between natives (Java may do so): the held draws still go to
// their own target when another target's native comes, and the caller's context is current
// again after.
TEST_F(Held, HeldDrawsReachTheirTargetWhateverContextJavaMadeCurrent) {
    colour(1, 0, 0, 1);
    fill(10, 10, 20, 20);
    const EGLDisplay display = surface->display;
    const EGLint attributes[] = {EGL_WIDTH, 8, EGL_HEIGHT, 8, EGL_NONE};
    EGLSurface other = eglCreatePbufferSurface(display, surface->config, attributes);
    EGLContext otherContext = eglCreateContext(display, surface->config, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(other, EGL_NO_SURFACE);
    ASSERT_NE(otherContext, EGL_NO_CONTEXT);
    ASSERT_EQ(eglMakeCurrent(display, other, other, otherContext), EGL_TRUE);
    glesBeginForeignGL();  // a host about to draw in its own context: the library's go first
    EXPECT_EQ(eglGetCurrentContext(), otherContext);
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), other);
    glesEndForeignGL(0);
    EXPECT_EQ(gles::heldDraws, 0);
    glesCheckContext(surface, jni);
    EXPECT_EQ(glestest::pixelAt(15, kHeight - 1 - 15), (Rgba{255, 0, 0, 255}));
    eglDestroySurface(display, other);
    eglDestroyContext(display, otherContext);
}

// ---------------------------------------------------------------- pixels

// The same frame held and drawn job by job: opaque and translucent jobs of every untextured kind
// under clips that change, a rotation, images between them, in the posted buffer, the window and
// the buffer after the swap (where the buffer is replayed, the replay's held draws too). Once in
// the mode the suite runs in, once in the replay mode.
class HeldFrame : public Held, public testing::WithParamInterface<bool> {};

TEST_P(HeldFrame, TheSamePixelsInEveryBufferAsJobByJob) {
    if (GetParam()) useReplayMode();
    GLESImage *rgba = image(16, 16, {20, 200, 90, 100});
    jfloatArray rotation = jni.floatArray({0.8f, 0.6f, -0.6f, 0.8f, 300, 20});
    auto frame = [&] {
        // Every column (untextured geometry and its clip are shifted one to the right).
        clip(-1, 0, kWidth + 1, kHeight);
        colour(0.1f, 0.2f, 0.3f, 1);
        fill(-1, 0, kWidth + 1, kHeight);
        for (int i = 0; i < 8; ++i) {
            if (i == 4) Java_com_kovel_GLESAffiner_nativeMultMatrix(jni, nullptr, h(), rotation);
            clip(i * 20, 0, 300 + 10 * i, 200);
            untexturedJobs();
            colour(1, 0.5f, 0.25f, i % 3 ? 1 : 0.5f);
            fill(20 * i, 40 + 5 * i, 60, 30);
            colour(0, 0, 1, 0.5f);
            Java_java_awt_GLESRenderer_nativeDrawLine(jni, nullptr, h(), 5 * i, 50, 5 * i + 90, 95);
            if (i % 2) drawImage(rgba, 30 * i, 60);
        }
        Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(jni, nullptr, h());
        return glestest::framePictures(window, kWidth, kHeight, [&] { flush(); });
    };
    gles::setBatchingForTests(false);
    const glestest::FramePictures oneByOne = frame();
    gles::setBatchingForTests(true);
    const glestest::FramePictures held = frame();
    ASSERT_FALSE(jni.pending());
    glestest::expectSamePictures(oneByOne, held);

    // Something was drawn, translucent over opaque.
    const Rgba backdrop = held.posted[static_cast<size_t>(kHeight - 1 - 450) * kWidth + 700];
    EXPECT_FALSE(held.posted[static_cast<size_t>(kHeight - 1 - 20) * kWidth + 20] == backdrop);
}

INSTANTIATE_TEST_SUITE_P(SwapModes, HeldFrame, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "replayed" : "asTheSuiteRuns";
                         });

}  // namespace
