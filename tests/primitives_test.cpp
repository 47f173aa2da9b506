// Rectangles, lines and the point-array shapes: the exact GL calls and vertices of each job, the
// end-point ordering of calcLine, and the per-function buffers that the point arrays are read into.
#include "alloc_hook.h"
#include "draw_calls.h"
#include "gl_fixture.h"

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
    const char *frame;
};
void PrintTo(const RectCase &c, std::ostream *os) { *os << c.name; }

class RectAndLineJobs : public Jobs, public testing::WithParamInterface<RectCase> {};

TEST_P(RectAndLineJobs, DrawTheirVertexTableUnderTheShift) {
    const RectCase &c = GetParam();
    EXPECT_EQ(c.job(jni, &target, nullptr, c.a0, c.a1, c.a2, c.a3, 0, 0), 0);
    EXPECT_EQ(frame(), c.frame);
}

#define FRAME_START "glPushMatrix()\nglTranslatef(1, 0, 0)\nglVertexPointer(2, 0x1406, 0, ptr)\n" \
                    "glEnableClientState(0x8074)\n"
#define FILL(v) "glDrawArrays(6, 0, 4) : " v "\nglDrawArrays(2, 0, 4) : " v "\nglDrawArrays(0, 0, 4) : " v "\n"
#define OUTLINE(v) "glDrawArrays(2, 0, 4) : " v "\nglDrawArrays(0, 0, 4) : " v "\n"
#define LINE(v) "glDrawArrays(1, 0, 2) : " v "\nglDrawArrays(0, 0, 2) : " v "\n"

INSTANTIATE_TEST_SUITE_P(
    Table, RectAndLineJobs,
    testing::Values(
        // Corners width - 1 and height - 1 apart; toolkit row y is GL row 99 - y.
        RectCase{"fill", gles::glesFillRectJob, 10, 20, 5, 4,
                 FRAME_START FILL("10,79 14,79 14,76 10,76") "glPopMatrix()\n"},
        RectCase{"fillOnePixel", gles::glesFillRectJob, 3, 4, 1, 1,
                 FRAME_START FILL("3,95 3,95 3,95 3,95") "glPopMatrix()\n"},
        // Width 0 is drawn, not skipped: the right edge lies left of the left one.
        RectCase{"fillWidthZero", gles::glesFillRectJob, 10, 20, 0, 3,
                 FRAME_START FILL("10,79 9,79 9,77 10,77") "glPopMatrix()\n"},
        RectCase{"fillNegative", gles::glesFillRectJob, 10, 20, -2, -3,
                 FRAME_START FILL("10,79 7,79 7,83 10,83") "glPopMatrix()\n"},
        // Outlines span width and height units.
        RectCase{"outline", gles::glesDrawRectJob, 10, 20, 5, 4,
                 FRAME_START OUTLINE("10,79 15,79 15,75 10,75") "glPopMatrix()\n"},
        RectCase{"outlineEmpty", gles::glesDrawRectJob, 10, 20, 0, 0,
                 FRAME_START OUTLINE("10,79 10,79 10,79 10,79") "glPopMatrix()\n"},
        // Same row: the smaller x first. Otherwise the end with the smaller toolkit y first.
        RectCase{"lineSameRow", gles::glesDrawLineJob, 10, 20, 5, 20,
                 FRAME_START LINE("5,79 10,79") "glPopMatrix()\n"},
        RectCase{"lineUpwards", gles::glesDrawLineJob, 3, 8, 7, 2,
                 FRAME_START LINE("7,97 3,91") "glPopMatrix()\n"},
        RectCase{"lineDownwards", gles::glesDrawLineJob, 7, 2, 3, 8,
                 FRAME_START LINE("7,97 3,91") "glPopMatrix()\n"},
        RectCase{"linePoint", gles::glesDrawLineJob, 4, 4, 4, 4,
                 FRAME_START LINE("4,95 4,95") "glPopMatrix()\n"}),
    [](const testing::TestParamInfo<RectCase> &info) { return info.param.name; });

// Sums of extreme Java ints wrap as 32-bit arithmetic does instead of overflowing (the sanitizer
// build would stop here otherwise).
TEST_F(Jobs, ExtremeIntsWrapLikeThirtyTwoBitArithmetic) {
    gles::glesFillRectJob(jni, &target, nullptr, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0);
    gles::glesDrawRectJob(jni, &target, nullptr, INT32_MAX, INT32_MIN, 1, 1, 0, 0);
    const std::vector<gli::Call> d = gli::callsNamed("glDrawArrays");
    ASSERT_EQ(d.size(), 5u);
    // x + width - 1 = 2^32 - 3 wraps to -3; H - 1 - INT32_MIN wraps to INT32_MIN + 99.
    EXPECT_EQ(d[0].vertices[2], -3.0f);
    EXPECT_EQ(d[0].vertices[1], static_cast<float>(INT32_MIN + 99));
    EXPECT_EQ(d[3].vertices[2], static_cast<float>(INT32_MIN));  // INT32_MAX + 1
}

// The jobs set only the matrix push and pop, the pointer and the client state: the stack depth
// is back where it was and the vertex array stays enabled.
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

struct ShapeCase {
    jint mode;
    const char *translate;
    std::vector<int> passes;  // modes after the first
};

TEST_F(Jobs, DrawShapeShiftsAllButPointsAndAddsThePassesOfItsMode) {
    const ShapeCase cases[] = {
        {GL_POINTS, "glTranslatef(0, 0, 0)", {}},
        {GL_LINES, "glTranslatef(1, 0, 0)", {GL_POINTS}},
        {GL_LINE_LOOP, "glTranslatef(1, 0, 0)", {GL_POINTS}},
        {GL_LINE_STRIP, "glTranslatef(1, 0, 0)", {}},
        {GL_TRIANGLES, "glTranslatef(1, 0, 0)", {}},
        {GL_TRIANGLE_STRIP, "glTranslatef(1, 0, 0)", {}},
        {GL_TRIANGLE_FAN, "glTranslatef(1, 0, 0)", {GL_LINE_LOOP, GL_POINTS}},
        {9, "glTranslatef(1, 0, 0)", {}},  // GL rejects the draw
    };
    jfloatArray points = jni.floatArray({1, 2, 3, 4, 5, 6, 7});
    for (const ShapeCase &c : cases) {
        gli::clear();
        EXPECT_EQ(gles::glesDrawShapeJob(jni, &target, points, 7, c.mode, 0, 0, 0, 0), 0);
        // Count 7: three vertices, y converted in place, no reordering.
        std::string want = "glPushMatrix()\n" + std::string(c.translate) +
                           "\nglVertexPointer(2, 0x1406, 0, ptr)\nglEnableClientState(0x8074)\n";
        std::vector<int> modes = {c.mode};
        modes.insert(modes.end(), c.passes.begin(), c.passes.end());
        for (int m : modes)
            want += "glDrawArrays(" + std::to_string(m) + ", 0, 3) : 1,97 3,95 5,93\n";
        want += "glPopMatrix()\n";
        EXPECT_EQ(frame(), want) << c.mode;
    }
    glGetError();  // the unknown mode's GL_INVALID_ENUM
}

TEST_F(Jobs, FillArcDrawsTwoLinesPerOutlinePoint) {
    struct Case {
        const char *name;
        std::vector<float> floats;
        std::string lines;  // the GL_LINES draws, in order
    } cases[] = {
        {"centreOnly", {10, 10}, ""},
        // |dx| > |dy|: the second line ends one unit closer in x.
        {"wide", {10, 10, 15, 12}, "1 2 : 10,89 15,87\n1 2 : 10,89 14,87\n"},
        // A tie moves y.
        {"tie", {10, 10, 13, 13}, "1 2 : 10,89 13,86\n1 2 : 10,89 13,87\n"},
        // The outline point is higher on the screen, so calcLine puts it first.
        {"tall", {10, 10, 11, 4}, "1 2 : 11,95 10,89\n1 2 : 11,94 10,89\n"},
        {"atCentre", {10, 10, 10, 10}, "1 2 : 10,89 10,89\n1 2 : 10,89 10,89\n"},
        // Truncation toward zero, not rounding: 10.9 -> 10, -0.5 -> 0; the moved point 19.7 -> 19.
        {"truncated", {10.9f, -0.5f, 20.7f, 5.2f}, "1 2 : 10,99 20,94\n1 2 : 10,99 19,94\n"},
        // A trailing odd float pairs with nothing and is ignored.
        {"odd", {10, 10, 15, 12, 99}, "1 2 : 10,89 15,87\n1 2 : 10,89 14,87\n"},
    };
    for (const Case &c : cases) {
        gli::clear();
        jfloatArray points = jni.floatArray(c.floats);
        gles::glesFillArcJob(jni, &target, points, static_cast<jint>(c.floats.size()), 0, 0, 0, 0,
                             0);
        std::string lines;
        for (const gli::Call &d : gli::callsNamed("glDrawArrays"))
            if (d.args[0] == GL_LINES) lines += "1 2 : " + drawcalls::vertexText(d.vertices) + "\n";
        EXPECT_EQ(lines, c.lines) << c.name;
        // Each line is a whole line job: its own frame, the line and its end points.
        EXPECT_EQ(gli::count("glPushMatrix"), gli::count("glPopMatrix"));
        EXPECT_EQ(gli::count("glDrawArrays"), 2 * gli::count("glPushMatrix")) << c.name;
    }
    EXPECT_FALSE(jni.pending());
}

TEST_F(Jobs, FillRoundRectDrawsItsSegmentsAndTheirEnds) {
    jfloatArray points = jni.floatArray({0, 0, 10, 0, 5, 9, 5, 1});
    gles::glesFillRoundRectJob(jni, &target, points, 8, 0, 0, 0, 0, 0);
    EXPECT_EQ(frame(), FRAME_START
              "glDrawArrays(1, 0, 4) : 0,99 10,99 5,98 5,90\n"
              "glDrawArrays(0, 0, 4) : 0,99 10,99 5,98 5,90\n"
              "glPopMatrix()\n");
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
    EXPECT_EQ(draws(), "1 2 : 1,97 3,95\n0 2 : 1,97 3,95\n");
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
