// The clip rectangle of a job, put in force either as the scissor box or as a region of the
// stencil buffer. The stencil path also keeps a registered native canvas's rectangle free of the
// toolkit's drawing, which the scissor box alone cannot do.
#include "gles_private.h"

namespace gles {

// The value under which the clip in force was written into the stencil buffer (1 to 255);
// kStencilInvalid while the buffer's contents count for nothing (after loading and after a swap).
constexpr uint32_t kStencilInvalid = 0xFFFFFFFFu;
uint32_t stencilBoundary = kStencilInvalid;

void resetClipForTests() { stencilBoundary = kStencilInvalid; }

}  // namespace gles

namespace {

constexpr uint32_t kLastStencilValue = 255;  // the stencil buffer is 8 bits deep

// Four corners of a rectangle whose right and top edges are x + w - 1 and y + h - 1: the corners
// name the first and the last pixel of each row and column, and the quad is drawn as fan, outline
// and corner points, so that the region covers exactly w by h pixels, as the scissor box does.
void fillQuad(GLfloat *v, GLfloat x, GLfloat y, GLfloat w, GLfloat h) {
    const GLfloat right = x + w - 1.0f, top = y + h - 1.0f;
    v[0] = x;     v[1] = y;
    v[2] = right; v[3] = y;
    v[4] = right; v[5] = top;
    v[6] = x;     v[7] = top;
}

void drawQuad(const GLfloat *v) {
    gles::useVertexArray(v, 2, 0);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDrawArrays(GL_LINE_LOOP, 0, 4);
    glDrawArrays(GL_POINTS, 0, 4);
}

}  // namespace

extern "C" {

// The stencil contents count for nothing now, and with them a stencil clip in force.
GLES_EXPORT void resetStencilBuffer(void) {
    gles::stencilBoundary = gles::kStencilInvalid;
    if (gles::glState.clipByStencil) gles::forgetClip();
}

GLES_EXPORT void glesSetStencilForClipRect(GLESJob *job, GLESCanvas *canvas) {
    // Host code may call this too: what GL holds is known again only when the queue says so.
    gles::forgetClip();
    const GLfloat *clip = job->clip;
    if (!gles::glesClipWithStencil && canvas == nullptr) {
        // Truncated toward zero: 10.9 gives 10, -0.5 gives 0. A negative width or height (an
        // empty intersection of clips) is an empty box: GL would refuse it with
        // GL_INVALID_VALUE and keep the old box in force.
        const GLint w = gles::truncateToInt(clip[2]), h = gles::truncateToInt(clip[3]);
        glScissor(gles::truncateToInt(clip[0]), gles::truncateToInt(clip[1]), w > 0 ? w : 0,
                  h > 0 ? h : 0);
        return;
    }
    GLES_ASSERT(gles::glesClipWithStencil || canvas != NULL,
                "glesClipWithStencil || canvas != NULL", GLES_SRC_UTILS, 1399,
                "glesSetStencilForClipRect");

    // Each clip gets a fresh value, so older clip regions fail the test without a clear; the
    // buffer is cleared only when the values run out or its contents are stale.
    if (gles::stencilBoundary <= kLastStencilValue - 1) {
        gles::stencilBoundary++;
    } else {
        glClear(GL_STENCIL_BUFFER_BIT);
        gles::stencilBoundary = 1;
    }

    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // GL_NEVER makes every fragment fail, and failing writes the reference value.
    glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);

    // The corners name pixels, so they are drawn at the pixels' centres (+0.5 in x and y): an
    // outline or point exactly on a pixel boundary lights the pixel on one side or the other as
    // the rasteriser sees fit (Mesa's drivers differ, and softpipe varies with the position),
    // while through the centres every rasteriser lights exactly the clip's pixels.
    glPushMatrix();
    glTranslatef(0.5f, 0.5f, 0.0f);
    // GL copies client arrays when it draws, so storage of this call suffices.
    GLfloat vertices[8];
    // A clip less than a pixel wide or high is empty, as the scissor box is: its quad would
    // reach back past its own x or y and write a sliver.
    if (clip[2] >= 1.0f && clip[3] >= 1.0f) {
        fillQuad(vertices, clip[0], clip[1], clip[2], clip[3]);
        glStencilFunc(GL_NEVER, static_cast<GLint>(gles::stencilBoundary), 1);
        drawQuad(vertices);
    }

    if (canvas != nullptr && canvas->width > 0 && canvas->height > 0) {
        // Value 0 never passes: the canvas keeps its own pixels.
        fillQuad(vertices, static_cast<GLfloat>(canvas->x), static_cast<GLfloat>(canvas->y),
                 static_cast<GLfloat>(canvas->width), static_cast<GLfloat>(canvas->height));
        glStencilFunc(GL_NEVER, 0, 1);
        drawQuad(vertices);
    }
    glPopMatrix();

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_EQUAL, static_cast<GLint>(gles::stencilBoundary), 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

}  // extern "C"
