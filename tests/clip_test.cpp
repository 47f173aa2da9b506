// The clip rectangle by scissor box or stencil buffer: the GL calls of each path, the stencil
// counter, and the GL state the stencil path leaves behind.
#include "draw_calls.h"
#include "gl_fixture.h"

#include <cmath>

using glestest::GLTest;

namespace {

GLESJob jobWithClip(GLfloat x, GLfloat y, GLfloat w, GLfloat h) {
    GLESJob job{};
    job.clip[0] = x;
    job.clip[1] = y;
    job.clip[2] = w;
    job.clip[3] = h;
    return job;
}

const std::vector<std::string> kClipCalls = {
    "glScissor",       "glClear",      "glColorMask",  "glStencilOp",    "glStencilFunc",
    "glEnableClientState", "glVertexPointer", "glDrawArrays", "glEnable", "glDisable",
    "glPushMatrix",    "glTranslatef", "glPopMatrix"};

class Clip : public GLTest {};

// Truncation toward zero, whatever the sign; values a cast could not represent saturate.
TEST_F(Clip, ScissorPathTruncatesTheClipAndCallsNothingElse) {
    const float nan = std::nanf("");
    struct Case {
        GLfloat x, y, w, h;
        const char *call;
    } cases[] = {
        {10.9f, -0.5f, 100.99f, 0.5f, "glScissor(10, 0, 100, 0)\n"},
        {-1.5f, -10.9f, 3.0f, 4.0f, "glScissor(-1, -10, 3, 4)\n"},
        {3e9f, -3e9f, nan, 2147483648.0f, "glScissor(2147483647, -2147483648, 0, 2147483647)\n"},
        // An empty intersection's negative size is an empty box, which GL accepts.
        {10.0f, 20.0f, -5.0f, -0.5f, "glScissor(10, 20, 0, 0)\n"},
        {10.0f, 20.0f, 7.0f, -3.0f, "glScissor(10, 20, 7, 0)\n"},
    };
    for (const Case &c : cases) {
        gli::clear();
        GLESJob job = jobWithClip(c.x, c.y, c.w, c.h);
        glesSetStencilForClipRect(&job, nullptr);
        EXPECT_EQ(drawcalls::frame(kClipCalls), c.call);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(gles::stencilBoundary, 0xFFFFFFFFu);
}

// The vertex array is enabled and aimed where GL does not hold it already: the clip quad and the
// canvas quad share one array, so the second quad draws without a pointer call.
#define STENCIL_POINTER "glEnableClientState(0x8074)\nglVertexPointer(2, 0x1406, 0, ptr)\n"
#define STENCIL_QUAD(v) "glDrawArrays(6, 0, 4) : " v "\n"

// One quad on the outer pixel boundaries of the scissor box's pixels: the clip truncated toward
// zero as the scissor path takes it, right and top edges at x + w and y + h, no matrix calls.
TEST_F(Clip, StencilPathWritesAFreshValueUnderTheClipQuad) {
    glesRequestClipWithStencil(1);
    GLESJob job = jobWithClip(10.5f, 20.25f, 30.5f, 40.75f);
    glesSetStencilForClipRect(&job, nullptr);
    EXPECT_EQ(drawcalls::frame(kClipCalls),
              "glClear(0x0400)\n"
              "glColorMask(0, 0, 0, 0)\n"
              "glStencilOp(0x1E01, 0x1E00, 0x1E00)\n"
              "glStencilFunc(0x0200, 1, 0x0001)\n" STENCIL_POINTER STENCIL_QUAD("10,20 40,20 40,60 10,60")
              "glColorMask(1, 1, 1, 1)\n"
              "glStencilFunc(0x0202, 1, 0x00FF)\n"
              "glStencilOp(0x1E00, 0x1E00, 0x1E00)\n");
}

// A canvas sends even an unrequested clip down the stencil path, and its rectangle gets value 0.
TEST_F(Clip, ACanvasRectangleIsWrittenWithZeroAfterTheClip) {
    GLESCanvas canvas{};
    canvas.x = 11;
    canvas.y = 20;
    canvas.width = 30;
    canvas.height = 40;
    gles::stencilBoundary = 6;
    GLESJob job = jobWithClip(1, 2, 3, 4);
    glesSetStencilForClipRect(&job, &canvas);
    EXPECT_EQ(drawcalls::frame(kClipCalls),
              "glColorMask(0, 0, 0, 0)\n"
              "glStencilOp(0x1E01, 0x1E00, 0x1E00)\n"
              "glStencilFunc(0x0200, 7, 0x0001)\n" STENCIL_POINTER STENCIL_QUAD("1,2 4,2 4,6 1,6")
              "glStencilFunc(0x0200, 0, 0x0001)\n" STENCIL_QUAD("11,20 41,20 41,60 11,60")
              "glColorMask(1, 1, 1, 1)\n"
              "glStencilFunc(0x0202, 7, 0x00FF)\n"
              "glStencilOp(0x1E00, 0x1E00, 0x1E00)\n");
}

// 1 after a clear, then 2 to 255 without one; the next clears and starts at 1 again. A reset
// (after every swap) makes the next clip clear too.
TEST_F(Clip, TheStencilCounterRunsFromOneTo255AndThenClears) {
    glesRequestClipWithStencil(1);
    GLESJob job = jobWithClip(0, 0, 8, 8);
    std::vector<int> refs;
    std::vector<int> clears;
    auto apply = [&](int n) {
        for (int i = 0; i < n; ++i) {
            gli::clear();
            glesSetStencilForClipRect(&job, nullptr);
            refs.push_back(static_cast<int>(gli::callsNamed("glStencilFunc")[0].args[1]));
            if (gli::count("glClear")) clears.push_back(static_cast<int>(refs.size()));
        }
    };
    apply(256);
    for (int i = 0; i < 255; ++i) ASSERT_EQ(refs[i], i + 1) << i;
    EXPECT_EQ(refs[255], 1);
    EXPECT_EQ(clears, (std::vector<int>{1, 256}));
    apply(2);
    resetStencilBuffer();
    EXPECT_EQ(gles::stencilBoundary, 0xFFFFFFFFu);
    apply(1);
    EXPECT_EQ(refs.back(), 1);
    EXPECT_EQ(clears.back(), 259);
}

// What the stencil path leaves in force, read back from Mesa.
TEST_F(Clip, StencilPathLeavesTheTestForItsValueAndTheMaskOpen) {
    glesRequestClipWithStencil(1);
    gles::stencilBoundary = 41;
    GLint depthBefore = 0, depthAfter = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depthBefore);
    GLESJob job = jobWithClip(5, 5, 20, 20);
    glesSetStencilForClipRect(&job, nullptr);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (GLboolean m : mask) EXPECT_EQ(m, GL_TRUE);
    GLint v = 0;
    const std::pair<GLenum, GLint> state[] = {
        {GL_STENCIL_FUNC, GL_EQUAL},          {GL_STENCIL_REF, 42},
        {GL_STENCIL_VALUE_MASK, 0xFF},        {GL_STENCIL_FAIL, GL_KEEP},
        {GL_STENCIL_PASS_DEPTH_FAIL, GL_KEEP}, {GL_STENCIL_PASS_DEPTH_PASS, GL_KEEP}};
    for (auto [name, value] : state) {
        glGetIntegerv(name, &v);
        EXPECT_EQ(v, value) << std::hex << name;
    }
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(ClipReset, PutsTheCounterBackToInvalid) {
    gles::stencilBoundary = 3;
    gles::resetClipForTests();
    EXPECT_EQ(gles::stencilBoundary, 0xFFFFFFFFu);
}

}  // namespace
