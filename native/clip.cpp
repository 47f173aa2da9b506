// The clip rectangle of a job, put in force either as the scissor box or as a region of the
// stencil buffer. The stencil path also keeps a registered native canvas's rectangle free of the
// toolkit's drawing, which the scissor box alone cannot do.
#include "gles_private.h"

namespace gles {

// The value under which the clip in force was written into the stencil buffer (1 to 255);
// kStencilInvalid while the buffer's contents count for nothing (at loading, and after
// resetStencilBuffer: a swap, another surface's clip, foreign code that wrote stencil values).
constexpr uint32_t kStencilInvalid = 0xFFFFFFFFu;
uint32_t stencilBoundary = kStencilInvalid;

void resetClipForTests() { stencilBoundary = kStencilInvalid; }

}  // namespace gles

namespace {

constexpr uint32_t kLastStencilValue = 255;  // the stencil buffer is 8 bits deep

// The clip's rectangle as the scissor box takes it: truncated toward zero, an empty box for a
// width or height below one pixel. Its pixels are columns x to x + w - 1 and rows y to y + h - 1.
struct PixelBox {
    GLint x, y, w, h;
};

PixelBox pixelBoxOf(GLfloat x, GLfloat y, GLfloat w, GLfloat h) {
    const GLint tw = gles::truncateToInt(w), th = gles::truncateToInt(h);
    return {gles::truncateToInt(x), gles::truncateToInt(y), tw > 0 ? tw : 0, th > 0 ? th : 0};
}

// One quad on the box's outer pixel boundaries, as a filled rectangle is drawn: no pixel centre
// lies on its edges upright, so every rasteriser writes exactly the box's pixels, and under a
// transform the pixels whose centres lie inside the transformed quad, as the same rectangle filled
// under that transform covers. An empty box draws nothing.
void drawBox(const PixelBox &b) {
    if (b.w == 0 || b.h == 0) return;
    const GLfloat left = static_cast<GLfloat>(b.x), bottom = static_cast<GLfloat>(b.y);
    const GLfloat right = static_cast<GLfloat>(int64_t{b.x} + b.w);
    const GLfloat top = static_cast<GLfloat>(int64_t{b.y} + b.h);
    // GL copies client arrays when it draws, so storage of this call suffices.
    const GLfloat v[8] = {left, bottom, right, bottom, right, top, left, top};
    gles::useTexturing(false);
    gles::useVertexArray(v, 2, 0);
    gles::useColorArray(false);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

}  // namespace

namespace gles {

void scissorTo(const GLfloat *clip) {
    // Truncated toward zero: 10.9 gives 10, -0.5 gives 0. A negative width or height (an empty
    // intersection of clips) is an empty box: GL would refuse it with GL_INVALID_VALUE and keep
    // the old box in force.
    const PixelBox box = pixelBoxOf(clip[0], clip[1], clip[2], clip[3]);
    glScissor(box.x, box.y, box.w, box.h);
}

void writeClip(const GLESJob *job, const GLESCanvas *canvas, const GLfloat *matrix) {
    issueBatch();  // drawn under the clip in force before
    const GLfloat *clip = job->clip;
    if (!glesClipWithStencil && canvas == nullptr) {
        scissorTo(clip);
        return;
    }
    GLES_ASSERT(glesClipWithStencil || canvas != NULL,
                "glesClipWithStencil || canvas != NULL", GLES_SRC_UTILS, 1399,
                "glesSetStencilForClipRect");

    // Each clip gets a fresh value, so older clip regions fail the test without a clear; the
    // buffer is cleared only when the values run out or its contents are stale.
    if (stencilBoundary <= kLastStencilValue - 1) {
        stencilBoundary++;
    } else {
        glClear(GL_STENCIL_BUFFER_BIT);
        stencilBoundary = 1;
    }

    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // GL_NEVER makes every fragment fail, and failing writes the reference value.
    glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);

    // The quads pass through the projection like any drawing, so a transform in force turns the
    // clip with it; written again, a clip goes through the matrix it was first drawn under.
    if (matrix != nullptr) {
        glPushMatrix();
        glLoadMatrixf(matrix);
    }
    const PixelBox box = pixelBoxOf(clip[0], clip[1], clip[2], clip[3]);
    if (box.w > 0 && box.h > 0) {
        glStencilFunc(GL_NEVER, static_cast<GLint>(stencilBoundary), 1);
        drawBox(box);
    }
    if (canvas != nullptr && canvas->width > 0 && canvas->height > 0) {
        // Value 0 never passes: the canvas keeps its own pixels.
        glStencilFunc(GL_NEVER, 0, 1);
        drawBox({canvas->x, canvas->y, canvas->width, canvas->height});
    }

    if (matrix != nullptr) glPopMatrix();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_EQUAL, static_cast<GLint>(stencilBoundary), 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

}  // namespace gles

extern "C" {

// The stencil contents count for nothing now, and with them a stencil clip in force.
GLES_EXPORT void resetStencilBuffer(void) {
    gles::issueBatchWhereverCurrent();
    gles::stencilBoundary = gles::kStencilInvalid;
    if (gles::glState.clipByStencil) gles::forgetClip();
}

GLES_EXPORT void glesSetStencilForClipRect(GLESJob *job, GLESCanvas *canvas) {
    using gles::glState;
    gles::issueBatchWhereverCurrent();
    // A host's call: the stencil values count for the surface current now, which need not be the
    // one the queue wrote last; its counter starts afresh there, and the queue's next clip on
    // another surface starts afresh on that one.
    const EGLSurface current = eglGetCurrentSurface(EGL_DRAW);
    if (glState.stencilSurface != EGL_NO_SURFACE && current != glState.stencilSurface)
        gles::stencilBoundary = gles::kStencilInvalid;
    glState.stencilSurface = current;
    gles::writeClip(job, canvas, nullptr);
    // What GL holds is known again only when the queue says so.
    gles::forgetClip();
}

}  // extern "C"
