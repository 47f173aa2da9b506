// Affine transforms: the projection matrix that Mesa holds after each transform job, the GL calls
// of the two jobs, the pixels of transformed frames at posting and after the flush, the Java array's
// global reference, and the natives' answers to bad input.
#include "gl_fixture.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using glestest::capturedStderr;
using glestest::GLTest;
using glestest::Rgba;

namespace {

using Matrix = std::array<float, 16>;
// a0 ... a5: x' = a0 x + a2 y + a4, y' = a1 x + a3 y + a5, in toolkit coordinates.
using Affine = std::vector<float>;

struct Point {
    double x, y;
};

Matrix projection() {
    Matrix m;
    glGetFloatv(GL_PROJECTION_MATRIX, m.data());
    return m;
}

// glOrthof(0, w, 0, h, 0, 1), column-major.
Matrix plainOrtho(float w, float h) {
    return {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, -2, 0, -1, -1, -1, 1};
}

class Transforms : public GLTest {
  protected:
    jlong handle() const { return gles::toHandle(surface); }
    void mult(const Affine &a) {
        Java_com_kovel_GLESAffiner_nativeMultMatrix(jni, nullptr, handle(), jni.floatArray(a));
    }
    void loadIdentity() {
        Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(jni, nullptr, handle());
    }
    void flush() {
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, handle());
    }
    void setColor(float r, float g, float b) {
        Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, handle(), r, g, b, 1);
    }
    void fillRect(jint x, jint y, jint w, jint h) {
        Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, handle(), x, y, w, h);
    }

    // Where the projection in force puts a GL point, in window pixels: the plain projection puts
    // every point where it is.
    static Point throughProjection(const Matrix &p, Point g) {
        const double cx = p[0] * g.x + p[4] * g.y + p[12];
        const double cy = p[1] * g.x + p[5] * g.y + p[13];
        const double cw = p[3] * g.x + p[7] * g.y + p[15];
        return {(cx / cw + 1) * kWidth / 2, (cy / cw + 1) * kHeight / 2};
    }
    // Toolkit row y is GL row H - 1 - y.
    static Point toGl(Point t) { return {t.x, kHeight - 1 - t.y}; }

    // The projection in force maps every toolkit point p to a(p), seen in GL coordinates.
    void expectMaps(const Affine &a, const std::string &what) {
        const Matrix p = projection();
        for (Point t : {Point{0, 0}, Point{10, 10}, Point{100, 50}, Point{799, 479}}) {
            const Point want = toGl({a[0] * t.x + a[2] * t.y + a[4], a[1] * t.x + a[3] * t.y + a[5]});
            const Point got = throughProjection(p, toGl(t));
            EXPECT_NEAR(got.x, want.x, 1e-3) << what << " at toolkit " << t.x << "," << t.y;
            EXPECT_NEAR(got.y, want.y, 1e-3) << what << " at toolkit " << t.x << "," << t.y;
        }
    }
};

void expectMatrixEq(const Matrix &got, const Matrix &want) {
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << "element " << i;
}

// ---------------------------------------------------------------- the matrix after each job

struct Composition {
    const char *name;
    std::vector<Affine> jobs;  // posted in order
    Affine net;                // what the toolkit expects of all of them together
};

void PrintTo(const Composition &c, std::ostream *os) { *os << c.name; }

class Compositions : public Transforms, public testing::WithParamInterface<Composition> {};

TEST_P(Compositions, ProjectionInForceMapsToolkitPointsAsTheTransformSays) {
    const Composition &c = GetParam();
    for (const Affine &a : c.jobs) mult(a);
    EXPECT_FALSE(jni.pending());
    expectMaps(c.net, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Compositions,
    testing::Values(
        Composition{"identity", {{1, 0, 0, 1, 0, 0}}, {1, 0, 0, 1, 0, 0}},
        // 10 pixels right and 20 down on the screen: GL (10, 469) goes to (20, 449).
        Composition{"translate", {{1, 0, 0, 1, 10, 20}}, {1, 0, 0, 1, 10, 20}},
        // Toolkit (10, 10) to (20, 20): GL (10, 469) to (20, 459).
        Composition{"scale", {{2, 0, 0, 2, 0, 0}}, {2, 0, 0, 2, 0, 0}},
        Composition{"twice", {{1, 0, 0, 1, 10, 0}, {1, 0, 0, 1, 10, 0}}, {1, 0, 0, 1, 20, 0}},
        // The later job acts first on the vertex: scale (translate (p)).
        Composition{"scaleThenTranslate",
                    {{2, 0, 0, 2, 0, 0}, {1, 0, 0, 1, 10, 20}},
                    {2, 0, 0, 2, 20, 40}},
        // A quarter turn clockwise on the screen (y down) plus a shift: (x, y) to (400 - y, x).
        Composition{"rotate", {{0, 1, -1, 0, 400, 0}}, {0, 1, -1, 0, 400, 0}},
        Composition{"shear", {{1, 0.5f, 0.25f, 1, 0, 0}}, {1, 0.5f, 0.25f, 1, 0, 0}},
        // Only the first six floats count.
        Composition{"longArray", {{1, 0, 0, 1, 10, 20, 99, 98}}, {1, 0, 0, 1, 10, 20}}),
    [](const testing::TestParamInfo<Composition> &info) { return info.param.name; });

TEST_F(Transforms, IdentityArrayLeavesThePlainProjection) {
    const Matrix before = projection();
    expectMatrixEq(before, plainOrtho(kWidth, kHeight));
    mult({1, 0, 0, 1, 0, 0});
    expectMatrixEq(projection(), before);
}

TEST_F(Transforms, LoadIdentityRestoresThePlainProjectionAfterTransforms) {
    mult({0, 1, -1, 0, 400, 0});
    mult({2, 0, 0, 3, 10, 20});
    loadIdentity();
    expectMatrixEq(projection(), plainOrtho(kWidth, kHeight));
    EXPECT_EQ(gli::trace({"glLoadIdentity", "glOrthof"}),
              "glLoadIdentity()\nglOrthof(0, 800, 0, 480, 0, 1)\n");
    EXPECT_FALSE(jni.pending());
}

// Flip, transform, flip, each multiplied on the right of the projection; the flip carries the
// height - 1 of the target the job runs on, written before each use.
TEST_F(Transforms, MultiplyIssuesFlipTransformFlipWithTheTargetsHeight) {
    Window small = hostCreateWindow(&glestest::display(), 320, 200);
    GLESSurfaceData *other = glestest::createTarget(jni, small, 320, 200);
    ASSERT_NE(other, nullptr);
    gli::clear();

    mult({2, 0.5f, 0.25f, 3, 10, 20});
    Java_com_kovel_GLESAffiner_nativeMultMatrix(jni, nullptr, gles::toHandle(other),
                                               jni.floatArray({1, 0, 0, 1, 5, 6}));
    mult({1, 0, 0, 1, 0, 0});

    const std::vector<gli::Call> calls = gli::callsNamed("glMultMatrixf");
    ASSERT_EQ(calls.size(), 9u);
    auto flip = [](float hMinus1) {
        return std::vector<float>{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, hMinus1, 0, 1};
    };
    auto transform = [](float a0, float a1, float a2, float a3, float a4, float a5) {
        return std::vector<float>{a0, a1, 0, 0, a2, a3, 0, 0, 0, 0, 1, 0, a4, a5, 0, 1};
    };
    const std::vector<std::vector<float>> want = {
        flip(479), transform(2, 0.5f, 0.25f, 3, 10, 20), flip(479),
        flip(199), transform(1, 0, 0, 1, 5, 6),          flip(199),
        flip(479), transform(1, 0, 0, 1, 0, 0),          flip(479)};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(calls[i].vertices, want[i]) << "call " << i;

    glestest::destroyTarget(other);
    hostDestroyWindow(&glestest::display(), small);
    eglMakeCurrent(surface->display, surface->surface, surface->surface, surface->context);
}

// ---------------------------------------------------------------- jobs, references, replay

TEST_F(Transforms, JobsAreQueuedAndTheMatrixReferenceLivesUntilTheFlush) {
    jfloatArray array = jni.floatArray({1, 0, 0, 1, 10, 0});
    Java_com_kovel_GLESAffiner_nativeMultMatrix(jni, nullptr, handle(), array);
    loadIdentity();
    ASSERT_EQ(surface->jobCount, 2);

    const GLESJob &m = surface->jobs[0];
    EXPECT_EQ(m.function, &gles::glesMultMatrixJob);
    ASSERT_NE(m.object, nullptr);
    EXPECT_NE(m.object, array) << "a local reference would be dead by the replay";
    EXPECT_EQ(jni.deref(static_cast<jobject>(m.object)), jni.deref(array));
    EXPECT_EQ(jni.liveGlobalRefs.size(), 1u);
    const GLESJob &id = surface->jobs[1];
    EXPECT_EQ(id.function, &gles::glesLoadIdentityJob);
    EXPECT_EQ(id.object, nullptr);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m.args[i], 0);
        EXPECT_EQ(id.args[i], 0);
    }

    flush();
    EXPECT_EQ(surface->jobCount, 0);
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
    EXPECT_EQ(jni.deleteGlobalRefCalls, 1);
    EXPECT_FALSE(jni.pending());
}

// The replay starts from the projection in force when the frame began, not from the one the frame
// left: each job composes onto what it composed onto at posting, and the frame draws the same.
TEST_F(Transforms, ReplayReadsTheArrayAgainAndStartsFromTheFramesFirstMatrix) {
    useReplayMode();
    mult({1, 0, 0, 1, 10, 0});
    EXPECT_EQ(jni.getFloatArrayRegionCalls, 3);
    expectMaps({1, 0, 0, 1, 10, 0}, "posted");
    flush();
    EXPECT_EQ(jni.getFloatArrayRegionCalls, 6);
    expectMaps({1, 0, 0, 1, 10, 0}, "replayed");
    // The next frame begins where this one ended: its transform composes onto that one.
    mult({1, 0, 0, 1, 0, 7});
    expectMaps({1, 0, 0, 1, 10, 7}, "composed in the next frame");
    flush();
    expectMaps({1, 0, 0, 1, 10, 7}, "composed and replayed");

    // A frame that starts with a reset draws the same at posting and at every replay.
    loadIdentity();
    mult({2, 0, 0, 2, 5, 5});
    flush();
    expectMaps({2, 0, 0, 2, 5, 5}, "reset first");
}

// ---------------------------------------------------------------- pixels

struct Frame {
    const char *name;
    Affine transform;
    Point inside[3];   // toolkit points that the transformed rectangle covers
    Point outside[3];  // and some that it does not
};

void PrintTo(const Frame &f, std::ostream *os) { *os << f.name; }

class TransformedFrames : public Transforms, public testing::WithParamInterface<Frame> {};

// A frame as the toolkit draws one: reset, clear, transform, draw. Where the buffer is not kept the
// interposer poisons the new back buffer at the swap, so only a replay that applies the transform
// again gives the frame back; where it is kept, the frame must stay as it was.
TEST_P(TransformedFrames, PixelsAtPostingAndAgainAfterTheFlush) {
    const Frame &f = GetParam();
    loadIdentity();
    setColor(0, 0, 0);
    fillRect(0, 0, kWidth, kHeight);
    mult(f.transform);
    setColor(0, 1, 0);
    fillRect(10, 10, 30, 10);  // toolkit x 10..39, y 10..19

    const Rgba green{0, 255, 0, 255}, black{0, 0, 0, 255};
    auto check = [&](const char *when) {
        for (Point t : f.inside) {
            Point g = toGl(t);
            EXPECT_EQ(glestest::pixelAt(int(g.x), int(g.y)), green)
                << when << ": toolkit " << t.x << "," << t.y;
        }
        for (Point t : f.outside) {
            Point g = toGl(t);
            EXPECT_EQ(glestest::pixelAt(int(g.x), int(g.y)), black)
                << when << ": toolkit " << t.x << "," << t.y;
        }
    };
    check("posted");
    // Inside a border of 2: where the lines at the screen's edges land is the clear's business.
    auto inner = [] { return glestest::readPixels(2, 2, kWidth - 4, kHeight - 4); };
    const std::vector<Rgba> posted = inner();
    const Matrix matrixPosted = projection();

    flush();
    check("flushed");
    const std::vector<Rgba> flushed = inner();
    for (size_t i = 0; i < posted.size(); ++i) {
        if (flushed[i] == posted[i]) continue;
        ADD_FAILURE() << "first difference at GL " << 2 + i % (kWidth - 4) << ","
                      << 2 + i / (kWidth - 4) << ": posted " << posted[i] << ", flushed "
                      << flushed[i];
        break;
    }
    expectMatrixEq(projection(), matrixPosted);
    EXPECT_FALSE(jni.pending());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TransformedFrames,
    testing::Values(
        // Quarter turn clockwise, twice the size, shifted: (x, y) to (400 - 2y, 100 + 2x), so the
        // rectangle lands on toolkit x 360..380, y 120..180.
        Frame{"quarterTurnScaled",
              {0, 2, -2, 0, 400, 100},
              {{370, 150}, {364, 124}, {376, 176}},
              {{20, 15}, {355, 150}, {370, 190}}},
        // 30 degrees clockwise, 1.5 times the size, about the rectangle's own corner moved to
        // (300, 200): its centre (25, 15) lands near (300 + 1.5 (15 cos30 - 5 sin30),
        // 200 + 1.5 (15 sin30 + 5 cos30)) = (315.7, 217.7).
        Frame{"thirtyDegrees",
              {1.5f * 0.8660254f, 1.5f * 0.5f, -1.5f * 0.5f, 1.5f * 0.8660254f,
               300 - 1.5f * (10 * 0.8660254f - 10 * 0.5f), 200 - 1.5f * (10 * 0.5f + 10 * 0.8660254f)},
              {{315, 217}, {305, 207}, {328, 225}},
              {{20, 15}, {296, 225}, {335, 205}}}),
    [](const testing::TestParamInfo<Frame> &info) { return info.param.name; });

// ---------------------------------------------------------------- bad input

struct BadCall {
    const char *name;
    std::function<void(fakejni::Env &, jlong)> call;
    std::function<void()> inject;
    const char *exceptionClass;
    const char *message;
};

void PrintTo(const BadCall &b, std::ostream *os) { *os << b.name; }

class BadCalls : public Transforms, public testing::WithParamInterface<BadCall> {};

// A clear Java exception, nothing posted, no reference kept, no matrix touched.
TEST_P(BadCalls, RaiseAndPostNothing) {
    const BadCall &row = GetParam();
    const Matrix before = projection();
    if (row.inject) row.inject();
    capturedStderr([&] { row.call(jni, handle()); });
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, row.exceptionClass);
    EXPECT_EQ(jni.pendingException().message, row.message);
    EXPECT_EQ(jni.thrown.size(), 1u);
    EXPECT_EQ(surface->jobCount, 0);
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
    EXPECT_EQ(jni.getFloatArrayRegionCalls, 0);
    EXPECT_EQ(jni.liveLocalRefs, 0);
    EXPECT_EQ(gli::count("glMultMatrixf") + gli::count("glLoadIdentity"), 0u);
    expectMatrixEq(projection(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadCalls,
    testing::Values(
        // The reset's message is spelt "initialized", unlike every other.
        BadCall{"identityHandleZero",
                [](fakejni::Env &e, jlong) {
                    Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(e, nullptr, 0);
                },
                {}, "java/lang/InternalError", "directRenderTarget has not been initialized"},
        // The handle is checked before the array is looked at.
        BadCall{"multHandleZero",
                [](fakejni::Env &e, jlong) {
                    Java_com_kovel_GLESAffiner_nativeMultMatrix(e, nullptr, 0, nullptr);
                },
                {}, "java/lang/InternalError", "directRenderTarget has not been initialised"},
        BadCall{"nullMatrix",
                [](fakejni::Env &e, jlong h) {
                    Java_com_kovel_GLESAffiner_nativeMultMatrix(e, nullptr, h, nullptr);
                },
                {}, "java/lang/NullPointerException", "matrix"},
        BadCall{"fiveFloats",
                [](fakejni::Env &e, jlong h) {
                    Java_com_kovel_GLESAffiner_nativeMultMatrix(e, nullptr, h,
                                                               e.floatArray({1, 0, 0, 1, 10}));
                },
                {}, "java/lang/ArrayIndexOutOfBoundsException",
                "matrix of length 5: an affine transform needs 6 floats"},
        BadCall{"emptyArray",
                [](fakejni::Env &e, jlong h) {
                    Java_com_kovel_GLESAffiner_nativeMultMatrix(e, nullptr, h, e.floatArray({}));
                },
                {}, "java/lang/ArrayIndexOutOfBoundsException",
                "matrix of length 0: an affine transform needs 6 floats"},
        BadCall{"identityNotCurrent",
                [](fakejni::Env &e, jlong h) {
                    Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(e, nullptr, h);
                },
                [] { gli::failEgl("eglMakeCurrent", 1, EGL_BAD_SURFACE); },
                "java/lang/InternalError", "eglMakeCurrent failed"},
        BadCall{"multNotCurrent",
                [](fakejni::Env &e, jlong h) {
                    Java_com_kovel_GLESAffiner_nativeMultMatrix(
                        e, nullptr, h, e.floatArray({1, 0, 0, 1, 0, 0}));
                },
                [] { gli::failEgl("eglMakeCurrent", 1, EGL_BAD_SURFACE); },
                "java/lang/InternalError", "eglMakeCurrent failed"},
        BadCall{"noGlobalReference",
                [](fakejni::Env &e, jlong h) {
                    e.failNewGlobalRef = true;
                    Java_com_kovel_GLESAffiner_nativeMultMatrix(
                        e, nullptr, h, e.floatArray({1, 0, 0, 1, 0, 0}));
                },
                {}, "java/lang/OutOfMemoryError",
                "NATIVE CODE: failed to create a global reference to the matrix"}),
    [](const testing::TestParamInfo<BadCall> &info) { return info.param.name; });

// ---------------------------------------------------------------- println

TEST(Println, PrintsTheValueWithATrailingBlankAndTouchesNoGL) {
    fakejni::Env jni;
    gli::clear();
    for (auto [value, text] : {std::pair<jlong, const char *>{0, "Hello from the native side 0 \n"},
                               {-5, "Hello from the native side -5 \n"},
                               {jlong{1} << 40, "Hello from the native side 1099511627776 \n"}}) {
        EXPECT_EQ(capturedStderr([&] { Java_com_kovel_GLESAffiner_nativePrintln(jni, nullptr, value); }),
                  text);
    }
    EXPECT_TRUE(gli::calls().empty());
    EXPECT_FALSE(jni.pending());
}

}  // namespace
