// Rectangles, lines and the point-array shapes: the exact GL calls and vertices of each job, the
// end-point ordering of calcLine, and the per-function buffers that the point arrays are read into.
#include "alloc_hook.h"
#include "draw_calls.h"
#include "gl_fixture.h"
#include "gl_state_check.h"
#include "image_producer.h"

#include <algorithm>
#include <cmath>

using drawcalls::draws;
using drawcalls::frame;
using glestest::GLTest;

namespace {

// The jobs read only the target's height; a small one makes the vertex tables readable.
class Jobs : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        target.height = 100;
        target.width = 200;
    }
    GLESSurfaceData target{};
};

using JobFunction = jint (*)(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint,
                             jint);

// ---------------------------------------------------------------- rectangles and lines

struct RectCase {
    const char *name;
    JobFunction job;
    jint a0, a1, a2, a3;
    std::string frame;
};
void PrintTo(const RectCase &c, std::ostream *os) { *os << c.name; }

class RectAndLineJobs : public Jobs, public testing::WithParamInterface<RectCase> {};

TEST_P(RectAndLineJobs, DrawTheirVertexTableUnderTheShift) {
    const RectCase &c = GetParam();
    EXPECT_EQ(c.job(jni, &target, nullptr, c.a0, c.a1, c.a2, c.a3, 0, 0), 0);
    EXPECT_EQ(frame(), c.frame);
}

// The +1 in x goes into the vertices (no matrix push, translate and pop); a new context's first
// draw enables the vertex array and aims it at the jobs' shared array.
#define FRAME_START std::string("glEnableClientState(0x8074)\nglVertexPointer(2, 0x1406, 0, ptr)\n")
#define FILL(v) ("glDrawArrays(6, 0, 4) : " + drawcalls::shifted(v, 1, 0) + "\n")
#define STRIP(n, v) ("glDrawArrays(5, 0, " #n ") : " + drawcalls::shifted(v, 1, 0) + "\n")

INSTANTIATE_TEST_SUITE_P(
    Table, RectAndLineJobs,
    testing::Values(
        // One quad on the pixel boundaries around the width x height pixels; toolkit row y is GL
        // row 99 - y, spanning [99 - y, 100 - y].
        RectCase{"fill", gles::glesFillRectJob, 10, 20, 5, 4,
                 FRAME_START + FILL("10,80 15,80 15,76 10,76")},
        RectCase{"fillOnePixel", gles::glesFillRectJob, 3, 4, 1, 1,
                 FRAME_START + FILL("3,96 4,96 4,95 3,95")},
        // A size of 0 or less covers no pixel: no GL call at all.
        RectCase{"fillWidthZero", gles::glesFillRectJob, 10, 20, 0, 3, ""},
        RectCase{"fillHeightZero", gles::glesFillRectJob, 10, 20, 3, 0, ""},
        RectCase{"fillNegative", gles::glesFillRectJob, 10, 20, -2, -3, ""},
        // Outlines cover width + 1 by height + 1 pixels: the top, bottom, left and right sides
        // as bands of five vertices (the third half a pixel along a long side, so that no inner
        // edge meets a pixel centre), joined by repeated vertices.
        RectCase{"outline", gles::glesDrawRectJob, 10, 20, 5, 4,
                 FRAME_START + STRIP(26, "10,79 10,80 10.5,79 16,80 16,79 16,79 10,75 "
                                       "10,75 10,76 10.5,75 16,76 16,75 16,75 10,76 "
                                       "10,76 11,76 10,76.5 11,79 10,79 10,79 15,76 "
                                       "15,76 16,76 15,76.5 16,79 15,79")},
        RectCase{"outlineEmpty", gles::glesDrawRectJob, 10, 20, 0, 0,
                 FRAME_START + STRIP(5, "10,79 10,80 10.5,79 11,80 11,79")},
        RectCase{"outlineNoWidth", gles::glesDrawRectJob, 10, 20, 0, 3,
                 FRAME_START + STRIP(5, "10,76 11,76 10,76.5 11,80 10,80")},
        RectCase{"outlineNegative", gles::glesDrawRectJob, 10, 20, -1, 3, ""},
        // Horizontal and vertical lines are one band; the order of the ends does not matter.
        RectCase{"lineSameRow", gles::glesDrawLineJob, 10, 20, 5, 20,
                 FRAME_START + STRIP(5, "5,79 5,80 5.5,79 11,80 11,79")},
        RectCase{"linePoint", gles::glesDrawLineJob, 4, 4, 4, 4,
                 FRAME_START + STRIP(5, "4,95 4,96 4.5,95 5,96 5,95")},
        // A steep line (GL (3, 91) to (7, 97)): half-pixel caps on the end rows and the band
        // between, one pixel wide, moved right by 1/256 (0.00390625).
        RectCase{"lineUpwards", gles::glesDrawLineJob, 3, 8, 7, 2,
                 FRAME_START + STRIP(8, "3.00391,91 4.00391,91 3.00391,91.5 4.00391,91.5 "
                                      "7.00391,97.5 8.00391,97.5 7.00391,98 8.00391,98")}),
    [](const testing::TestParamInfo<RectCase> &info) { return info.param.name; });

// A line gives the same vertices whichever end was named first.
TEST_F(Jobs, LinesDoNotDependOnTheOrderOfTheirEnds) {
    for (auto ends : {std::vector<jint>{3, 8, 7, 2}, {2, 5, 30, 9}, {4, 4, 9, 4}}) {
        gli::clear();
        gles::glesDrawLineJob(jni, &target, nullptr, ends[0], ends[1], ends[2], ends[3], 0, 0);
        const std::string forwards = draws();
        gli::clear();
        gles::glesDrawLineJob(jni, &target, nullptr, ends[2], ends[3], ends[0], ends[1], 0, 0);
        EXPECT_EQ(draws(), forwards);
    }
}

// Sums of extreme Java ints wrap as 32-bit arithmetic does instead of overflowing (the sanitizer
// build would stop here otherwise).
TEST_F(Jobs, ExtremeIntsWrapLikeThirtyTwoBitArithmetic) {
    gles::glesFillRectJob(jni, &target, nullptr, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0);
    gles::glesDrawRectJob(jni, &target, nullptr, INT32_MAX, INT32_MIN, 1, 1, 0, 0);
    const std::vector<gli::Call> d = gli::callsNamed("glDrawArrays");
    ASSERT_EQ(d.size(), 2u);
    // x + width = 2^32 - 2 wraps to -2 (drawn at -1, with the +1 in x); H - INT32_MIN wraps to
    // INT32_MIN + 100.
    EXPECT_EQ(d[0].vertices[2], -1.0f);
    EXPECT_EQ(d[0].vertices[1], static_cast<float>(INT32_MIN + 100));
    // right + 1 = INT32_MAX + 2, among the outline's x values.
    bool wrappedRight = false;
    for (size_t i = 0; i < d[1].vertices.size(); i += 2)
        wrappedRight |= d[1].vertices[i] == static_cast<float>(INT32_MIN);
    EXPECT_TRUE(wrappedRight);
    EXPECT_EQ(*std::max_element(d[1].vertices.begin(), d[1].vertices.end()), static_cast<float>(INT32_MAX));
}

// The jobs leave the matrix as they found it and the vertex array on.
TEST_F(Jobs, LeaveTheMatrixStackAsTheyFoundItAndTheVertexArrayOn) {
    GLfloat before[16], after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, before);
    GLint depthBefore = 0, depthAfter = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depthBefore);
    gles::glesFillRectJob(jni, &target, nullptr, 1, 2, 3, 4, 0, 0);
    gles::glesDrawRectJob(jni, &target, nullptr, 1, 2, 3, 4, 0, 0);
    gles::glesDrawLineJob(jni, &target, nullptr, 1, 2, 3, 4, 0, 0);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depthAfter);
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    EXPECT_EQ(depthAfter, depthBefore);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---------------------------------------------------------------- state only on change

// The vertex array is enabled and aimed only where GL does not hold it already, and the shift
// needs no matrix call: counted over runs of jobs, with something else touching the array
// between them. Each step draws on the real target.
struct ArrayStep {
    char what;  // 'f' fill, 'l' line, 'i' image, 'p' a point array too large to shift in place,
                // 'u' GL state forgotten (outside code)
    int enables, pointers, pushes;
};
struct ArrayCase {
    const char *name;
    std::vector<ArrayStep> steps;
};
void PrintTo(const ArrayCase &c, std::ostream *os) { *os << c.name; }

class ArrayOnChange : public GLTest, public testing::WithParamInterface<ArrayCase> {};

TEST_P(ArrayOnChange, EnablesAndAimsTheVertexArrayOnlyWhereGLHoldsOtherwise) {
    std::vector<uint8_t> white(16 * 16 * 4, 0xFF);
    GLESImage *image = hostImageFromPixels(GL_RGBA, 16, 16, white.data(), false, nullptr);
    std::vector<float> many(6000);
    for (size_t k = 0; k < many.size(); k += 2) many[k] = many[k + 1] = static_cast<float>(k % 97);
    jfloatArray points = jni.floatArray(many);
    gli::clear();
    int i = 0;
    for (const ArrayStep &step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++ << " '" << step.what << "'");
        gli::clear();
        switch (step.what) {
        case 'f': gles::glesFillRectJob(jni, surface, nullptr, 10, 10, 5, 5, 0, 0); break;
        case 'l': gles::glesDrawLineJob(jni, surface, nullptr, 10, 10, 50, 30, 0, 0); break;
        case 'i': gles::glesDrawImage(jni, surface, image, 40, 40, 0, 0, 16, 16); break;
        case 'p':
            gles::glesDrawShapeJob(jni, surface, points, static_cast<jint>(many.size()), GL_POINTS,
                                   0, 0, 0, 0);
            break;
        case 'u': gles::forgetGLState(); break;
        }
        size_t vertexArrayEnables = 0;
        for (const gli::Call &c : gli::callsNamed("glEnableClientState"))
            vertexArrayEnables += static_cast<GLenum>(c.args[0]) == GL_VERTEX_ARRAY;
        EXPECT_EQ(vertexArrayEnables, static_cast<size_t>(step.enables));
        EXPECT_EQ(gli::count("glVertexPointer"), static_cast<size_t>(step.pointers));
        EXPECT_EQ(gli::count("glPushMatrix"), static_cast<size_t>(step.pushes));
        EXPECT_EQ(gli::count("glPushMatrix"), gli::count("glPopMatrix"));
        EXPECT_EQ(glstate::mismatches(), "");
    }
    glesDisposeImage(image);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ArrayOnChange,
    testing::Values(
        // The target's set-up leaves the array disabled: the first draw enables and aims it.
        ArrayCase{"runOfRectsAndLines", {{'f', 1, 1, 0}, {'f', 0, 0, 0}, {'l', 0, 0, 0}, {'f', 0, 0, 0}}},
        // An image aims the array at its quad (placed in the vertices, no matrix call); the next
        // rectangle aims it back.
        ArrayCase{"imageBetween", {{'f', 1, 1, 0}, {'i', 0, 1, 0}, {'f', 0, 1, 0}, {'f', 0, 0, 0}}},
        ArrayCase{"forgottenState", {{'f', 1, 1, 0}, {'u', 0, 0, 0}, {'f', 1, 1, 0}}},
        // Too large to shift in place: the matrix carries the shift, the array is the job's own.
        ArrayCase{"largePointArray", {{'f', 1, 1, 0}, {'p', 0, 1, 1}, {'f', 0, 1, 0}}}),
    [](const testing::TestParamInfo<ArrayCase> &info) { return info.param.name; });

// ---------------------------------------------------------------- calcLine

TEST(CalcLine, ConvertsAndOrdersEverySegmentInPlace) {
    GLESSurfaceData target{};
    target.height = 100;
    const float nan = std::nanf("");
    struct Case {
        std::vector<float> in, out;
    } cases[] = {
        {{}, {}},
        // Two independent segments: the second is swapped, the first is not.
        {{1, 2, 3, 4, 7, 9, 5, 1}, {1, 97, 3, 95, 5, 98, 7, 90}},
        {{9, 5, 2, 5}, {2, 94, 9, 94}},
        // Comparisons with a NaN are false: nothing is swapped.
        {{nan, 5, 1, 5}, {nan, 94, 1, 94}},
        {{1, nan, 2, 3}, {1, nan, 2, 96}},
        // Fractions are kept; the conversion is (H - y) - 1 in float.
        {{0.5f, 10.25f, 0.5f, 10.75f}, {0.5f, 88.75f, 0.5f, 88.25f}},
    };
    for (const Case &c : cases) {
        std::vector<float> buf = c.in;
        buf.push_back(12345.0f);  // beyond length: untouched
        gles::calcLine(&target, buf.data(), static_cast<jint>(c.in.size()));
        for (size_t i = 0; i < c.out.size(); ++i) {
            if (std::isnan(c.out[i]))
                EXPECT_TRUE(std::isnan(buf[i])) << i;
            else
                EXPECT_EQ(buf[i], c.out[i]) << i;
        }
        EXPECT_EQ(buf[c.in.size()], 12345.0f);
    }
}

TEST(CalcLineDeathTest, LengthNotAMultipleOfFourAsserts) {
    GLESSurfaceData target{};
    target.height = 100;
    float buf[8] = {};
    for (jint length : {6, 1, -1}) {
        EXPECT_DEATH(gles::calcLine(&target, buf, length),
                     "native/GLESRenderer:1504: calcLine: Assertion `length%4==0' failed")
            << length;
    }
}

// ---------------------------------------------------------------- point arrays

// The draws of a job without the vertex data: each draw's mode and count.
std::string callOutline() {
    std::string out;
    for (const gli::Call &c : gli::calls())
        if (c.name == "glDrawArrays")
            out += "draw " + std::to_string(static_cast<int>(c.args[0])) + " " +
                   std::to_string(static_cast<int>(c.args[2])) + "\n";
    return out;
}

TEST_F(Jobs, DrawShapeDrawsEachModeInItsOwnPasses) {
    constexpr float kNone = -1.0f;
    struct Case {
        jint mode;
        const char *calls;
        float x, y;  // the first draw's first vertex: the first point (1, 97) and its shift
    } cases[] = {
        // Points sit on their own pixel, unshifted, nudged off the pixel boundaries by 1/256.
        {GL_POINTS, "draw 0 3\n", 1.50390625f, 97.50390625f},
        // Lines as one strip under the +1 shift, end pixels included: a sloped line (8
        // vertices), two joining vertices and, for the odd third vertex, a line of no length
        // (one band, 5).
        {GL_LINES, "draw 5 15\n", kNone, kNone},
        {GL_LINE_LOOP, "draw 5 28\n", kNone, kNone},
        {GL_LINE_STRIP, "draw 5 18\n", kNone, kNone},
        // Fills with their vertices on pixel corners, shifted by 1 + 1/256 and 3/256.
        {GL_TRIANGLES, "draw 4 3\n", 2.00390625f, 97.01171875f},
        {GL_TRIANGLE_STRIP, "draw 5 3\n", 2.00390625f, 97.01171875f},
        // A filled polygon: its fan, then its closed outline.
        {GL_TRIANGLE_FAN, "draw 6 3\ndraw 5 28\n", 2.00390625f, 97.01171875f},
        {9, "draw 9 3\n", 2.00390625f, 97.01171875f},
    };
    // Count 7: three vertices, y converted in place.
    jfloatArray points = jni.floatArray({1, 2, 3, 4, 5, 6, 7});
    for (const Case &c : cases) {
        gli::clear();
        EXPECT_EQ(gles::glesDrawShapeJob(jni, &target, points, 7, c.mode, 0, 0, 0, 0), 0);
        EXPECT_EQ(callOutline(), c.calls) << c.mode;
        // The shift is in the vertices, not on the matrix.
        EXPECT_EQ(gli::count("glPushMatrix") + gli::count("glTranslatef"), 0u) << c.mode;
        if (c.x == kNone) continue;
        const std::vector<gli::Call> d = gli::callsNamed("glDrawArrays");
        ASSERT_FALSE(d.empty());
        ASSERT_GE(d[0].vertices.size(), 2u);
        EXPECT_EQ(d[0].vertices[0], c.x) << c.mode;
        EXPECT_EQ(d[0].vertices[1], c.y) << c.mode;
    }
    glGetError();  // the unknown mode's GL_INVALID_ENUM
}

// The radial lines of an arc, as the line job would draw each (end points truncated toward zero),
// all in one strip, joined by repeating the last vertex of one line and the first of the next.
TEST_F(Jobs, FillArcDrawsTwoLinesPerOutlinePointInOneStrip) {
    auto lineVertices = [&](jint x0, jint y0, jint x1, jint y1) {
        gli::clear();
        gles::glesDrawLineJob(jni, &target, nullptr, x0, y0, x1, y1, 0, 0);
        return gli::callsNamed("glDrawArrays")[0].vertices;
    };
    struct Case {
        const char *name;
        std::vector<float> floats;
        std::vector<std::vector<jint>> lines;  // toolkit end points
    } cases[] = {
        {"centreOnly", {10, 10}, {}},
        // |dx| > |dy|: the second line ends one unit closer in x.
        {"wide", {10, 10, 15, 12}, {{10, 10, 15, 12}, {10, 10, 14, 12}}},
        // A tie moves y.
        {"tie", {10, 10, 13, 13}, {{10, 10, 13, 13}, {10, 10, 13, 12}}},
        {"atCentre", {10, 10, 10, 10}, {{10, 10, 10, 10}, {10, 10, 10, 10}}},
        // Truncation toward zero, not rounding: 10.9 -> 10, -0.5 -> 0; the moved point 19.7 -> 19.
        {"truncated", {10.9f, -0.5f, 20.7f, 5.2f}, {{10, 0, 20, 5}, {10, 0, 19, 5}}},
        // A trailing odd float pairs with nothing and is ignored.
        {"odd", {10, 10, 15, 12, 99}, {{10, 10, 15, 12}, {10, 10, 14, 12}}},
    };
    for (const Case &c : cases) {
        std::vector<float> want;
        for (const auto &l : c.lines) {
            const std::vector<float> v = lineVertices(l[0], l[1], l[2], l[3]);
            if (!want.empty()) want.insert(want.end(), {want[want.size() - 2], want.back(), v[0], v[1]});
            want.insert(want.end(), v.begin(), v.end());
        }
        gli::clear();
        jfloatArray points = jni.floatArray(c.floats);
        gles::glesFillArcJob(jni, &target, points, static_cast<jint>(c.floats.size()), 0, 0, 0, 0,
                             0);
        const std::vector<gli::Call> d = gli::callsNamed("glDrawArrays");
        if (want.empty()) {
            EXPECT_EQ(gli::calls().size(), 0u) << c.name;  // nothing to draw: no GL call
            continue;
        }
        ASSERT_EQ(d.size(), 1u) << c.name;
        EXPECT_EQ(d[0].args[0], static_cast<int>(GL_TRIANGLE_STRIP));
        EXPECT_EQ(d[0].vertices, want) << c.name;
        EXPECT_EQ(gli::count("glPushMatrix"), 0u);
    }
    EXPECT_FALSE(jni.pending());
}

// Many lines overflow the strip's buffer into further strips, drawn from the same array (GL keeps
// its pointer), and no line is lost or drawn twice.
TEST_F(Jobs, ManyLinesSpillIntoFurtherStrips) {
    std::vector<float> v = {10, 10};
    for (int i = 0; i < 100; ++i) v.insert(v.end(), {float(30 + i), 70.0f});
    jfloatArray points = jni.floatArray(v);
    gles::glesFillArcJob(jni, &target, points, static_cast<jint>(v.size()), 0, 0, 0, 0, 0);
    size_t vertices = 0;
    const size_t draws = gli::count("glDrawArrays");
    for (const gli::Call &d : gli::callsNamed("glDrawArrays")) vertices += d.args[2];
    EXPECT_GT(draws, 1u);
    // 200 sloped lines of 8 vertices, and 2 to join each to the one before it in its draw.
    EXPECT_EQ(vertices, 200u * 8u + 2u * (200u - draws));
    EXPECT_LE(gli::count("glVertexPointer"), 1u);
    EXPECT_EQ(gli::count("glPushMatrix"), 0u);
}

TEST_F(Jobs, FillRoundRectDrawsEachRowAsOneBand) {
    jfloatArray points = jni.floatArray({0, 0, 10, 0, 9, 1, 2, 1});
    gles::glesFillRoundRectJob(jni, &target, points, 8, 0, 0, 0, 0, 0);
    EXPECT_EQ(frame(), "glEnableClientState(0x8074)\nglVertexPointer(2, 0x1406, 0, ptr)\n"
                       "glDrawArrays(5, 0, 12) : " +
                           drawcalls::shifted("0,99 0,100 0.5,99 11,100 11,99 11,99 2,98 "
                                              "2,98 2,99 2.5,98 10,99 10,98", 1, 0) + "\n");
}

// The buffers grow in powers of two from 2048 floats, one per function, and never shrink.
TEST_F(Jobs, EachFunctionsBufferGrowsInPowersOfTwoAndNeverShrinks) {
    jfloatArray points = jni.floatArray(std::vector<float>(8192, 1.0f));
    // Rounded rectangles take whole segments of 4 floats: where their step differs, its own.
    enum RoundRect { kSame, kAllocates, kNotRun };
    struct Step {
        jint count;
        bool allocates;
        RoundRect roundRect = kSame;
    } steps[] = {{0, false},   {-4, false},  {12, true},    {2048, false},
                 // One float beyond the buffer: too small by one would overflow by 4 bytes.
                 {2049, true, kNotRun}, {2052, false, kAllocates}, {3000, false},
                 {4096, false}, {100, false},  {4100, true},  {8192, false}};
    gli::setRecording(false);  // thousands of arc lines; only the allocations matter here
    for (JobFunction job : {gles::glesDrawShapeJob, gles::glesFillRoundRectJob,
                            gles::glesFillArcJob}) {
        void *previous = nullptr;
        for (const Step &step : steps) {
            const bool roundRect = job == gles::glesFillRoundRectJob;
            if (roundRect && step.roundRect == kNotRun) continue;
            const bool allocates =
                roundRect && step.roundRect == kAllocates ? true : step.allocates;
            const Step s{step.count, allocates};
            allochook::resetCount();
            job(jni, &target, points, s.count, GL_POINTS, 0, 0, 0, 0);
            const int made = allochook::calls();
            EXPECT_EQ(made, s.allocates ? 1 : 0) << s.count;
            if (s.allocates && made == 1) {
                // The old buffer goes first, then the new one comes.
                if (previous) {
                    ASSERT_EQ(allochook::freed().size(), 1u);
                    EXPECT_EQ(allochook::freed()[0], previous);
                }
                previous = allochook::allocated()[0];
            } else {
                EXPECT_TRUE(allochook::freed().empty()) << s.count;
            }
        }
    }
    // The three buffers are independent: each grew on its own (three times each, above).
    EXPECT_FALSE(jni.pending());
    gles::resetPrimitivesForTests();
}

TEST_F(Jobs, CountsOfZeroOrLessFindNoBufferAndDrawNothing) {
    jfloatArray points = jni.floatArray({1, 2, 3, 4});
    for (jint count : {0, -1, INT32_MIN}) {
        allochook::resetCount();
        gles::glesDrawShapeJob(jni, &target, points, count, GL_LINES, 0, 0, 0, 0);
        gles::glesFillArcJob(jni, &target, points, count, 0, 0, 0, 0, 0);
        gles::glesFillRoundRectJob(jni, &target, points, count & ~3, 0, 0, 0, 0, 0);
        EXPECT_EQ(allochook::calls(), 0);
    }
    EXPECT_EQ(jni.getFloatArrayRegionCalls, 0);
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
}

// A failed allocation draws nothing and says nothing; the next call tries again instead of
// finding the capacity recorded and no buffer.
TEST_F(Jobs, AFailedAllocationDrawsNothingAndTheNextCallRetries) {
    jfloatArray points = jni.floatArray({1, 2, 3, 4});
    std::string err = glestest::capturedStderr([&] {
        allochook::FailScope fail(1);
        gles::glesDrawShapeJob(jni, &target, points, 4, GL_LINES, 0, 0, 0, 0);
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
    EXPECT_EQ(jni.getFloatArrayRegionCalls, 0);
    allochook::resetCount();
    gles::glesDrawShapeJob(jni, &target, points, 4, GL_LINES, 0, 0, 0, 0);
    EXPECT_EQ(allochook::calls(), 1);
    EXPECT_EQ(gli::count("glDrawArrays"), 1u);
}

// 2^30 floats are 4 GiB: on a 32-bit device that size does not exist, and wrapping it to 0
// would hand GetFloatArrayRegion a tiny buffer to fill.
TEST_F(Jobs, ACapacityBeyondTheAddressSpaceIsAFailedAllocation) {
    if (sizeof(size_t) != 4) GTEST_SKIP() << "only a 32-bit size_t overflows here";
    jfloatArray points = jni.floatArray({1, 2, 3, 4});
    allochook::resetCount();
    gles::glesDrawShapeJob(jni, &target, points, (1 << 29) + 1, GL_POINTS, 0, 0, 0, 0);
    EXPECT_EQ(allochook::calls(), 0);
    EXPECT_EQ(jni.getFloatArrayRegionCalls, 0);
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
}

// With a Java exception pending, whether raised by the read itself or before the job ran, the
// jobs make no further JNI call and draw nothing.
TEST_F(Jobs, APendingExceptionStopsTheReadAndTheDraw) {
    jfloatArray shortArray = jni.floatArray({1, 2, 3, 4});
    for (JobFunction job :
         {gles::glesDrawShapeJob, gles::glesFillArcJob, gles::glesFillRoundRectJob}) {
        jni.clearPending();
        gli::clear();
        const int reads = jni.getFloatArrayRegionCalls;
        job(jni, &target, shortArray, 8, GL_LINES, 0, 0, 0, 0);  // count beyond the array
        EXPECT_EQ(jni.getFloatArrayRegionCalls, reads + 1);
        ASSERT_TRUE(jni.pending());
        EXPECT_EQ(jni.pendingException().className, "java/lang/ArrayIndexOutOfBoundsException");
        job(jni, &target, shortArray, 4, GL_LINES, 0, 0, 0, 0);  // a good count, still pending
        EXPECT_EQ(jni.getFloatArrayRegionCalls, reads + 1);
        EXPECT_EQ(gli::count("glDrawArrays"), 0u);
    }
    EXPECT_TRUE(jni.callsWhilePending.empty());
}

}  // namespace
