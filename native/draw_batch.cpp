// Untextured draws of consecutive jobs, held and issued as one draw. A job's untextured geometry
// is copied here with its colour written into every vertex; GL keeps the order of the primitives
// inside one draw, so the pixels are those of the draws one after another. What the held draws
// need of GL (the clip test, the scissor box or the stencil function and buffer, blending, the
// matrices and viewport, the current surface) must not change before they are issued: whatever
// changes it, or draws, reads or lets foreign code at GL, issues them first.
//
// Strips and fans become triangles of 16-bit indices in GL's own vertex order, so that no vertex
// is repeated; the degenerate triangles that join strips (two corners the same) cover no pixel
// and are left out. A batch of one draw is issued as that draw.
#include "gles_private.h"

#include <string.h>

namespace gles {

namespace {

constexpr GLsizei kBatchVertices = 8192;  // all reachable by a 16-bit index
constexpr GLsizei kBatchIndices = 3 * kBatchVertices;

struct Batch {
    GLsizei vertices;
    GLsizei indices;
    GLenum firstMode;  // the first held draw's, issued as it is when it is the only one
    GLfloat xy[2 * kBatchVertices];
    GLfloat colors[4 * kBatchVertices];
    GLushort index[kBatchIndices];
};
Batch batch;

bool sameCorner(const GLfloat *xy, GLsizei a, GLsizei b) {
    return xy[2 * a] == xy[2 * b] && xy[2 * a + 1] == xy[2 * b + 1];
}

// The triangle (a, b, c) of the held vertices, unless two of its corners are one point.
void addTriangle(GLsizei a, GLsizei b, GLsizei c) {
    const GLfloat *xy = batch.xy;
    if (sameCorner(xy, a, b) || sameCorner(xy, b, c) || sameCorner(xy, a, c)) return;
    GLushort *out = batch.index + batch.indices;
    out[0] = static_cast<GLushort>(a);
    out[1] = static_cast<GLushort>(b);
    out[2] = static_cast<GLushort>(c);
    batch.indices += 3;
}

// Indices for `count` vertices from `first` drawn as `mode`: triangle i of a strip is
// (i, i + 1, i + 2), with the first two swapped for odd i as GL orders them; of a fan (0, i + 1,
// i + 2).
void addIndices(GLenum mode, GLsizei first, GLsizei count) {
    switch (mode) {
    case GL_TRIANGLES:
        for (GLsizei i = 0; i + 2 < count; i += 3) addTriangle(first + i, first + i + 1, first + i + 2);
        break;
    case GL_TRIANGLE_STRIP:
        for (GLsizei i = 0; i + 2 < count; ++i) {
            if (i & 1) addTriangle(first + i + 1, first + i, first + i + 2);
            else addTriangle(first + i, first + i + 1, first + i + 2);
        }
        break;
    default:  // GL_TRIANGLE_FAN
        for (GLsizei i = 0; i + 2 < count; ++i) addTriangle(first, first + i + 1, first + i + 2);
        break;
    }
}

bool batching = true;

}  // namespace

int heldDraws = 0;
GLESSurfaceData *heldTarget = nullptr;

namespace {
void emptyBatch() {
    heldDraws = 0;
    batch.vertices = 0;
    batch.indices = 0;
    heldTarget = nullptr;
}
}  // namespace

void setBatchingForTests(bool on) {
    issueBatch();
    batching = on;
}

bool batchDraw(GLESSurfaceData *surface, const GLfloat *xy, GLsizei count, GLenum mode,
               const GLfloat *color, GLfloat shiftX, GLfloat shiftY) {
    if (!batching || count < 0 || count > kBatchVertices ||
        (mode != GL_TRIANGLES && mode != GL_TRIANGLE_STRIP && mode != GL_TRIANGLE_FAN))
        return false;
    if (heldDraws != 0 && (heldTarget != surface || batch.vertices + count > kBatchVertices ||
                             batch.indices + 3 * count > kBatchIndices))
        issueBatch();
    const GLsizei first = batch.vertices;
    GLfloat *v = batch.xy + 2 * first;
    if (shiftX == 0.0f && shiftY == 0.0f) {
        memcpy(v, xy, sizeof(GLfloat) * 2 * static_cast<size_t>(count));
    } else {
        for (GLsizei i = 0; i < 2 * count; i += 2) {
            v[i] = xy[i] + shiftX;
            v[i + 1] = xy[i + 1] + shiftY;
        }
    }
    GLfloat *c = batch.colors + 4 * first;
    for (GLsizei i = 0; i < count; ++i, c += 4) memcpy(c, color, sizeof(GLfloat) * 4);
    addIndices(mode, first, count);
    if (heldDraws++ == 0) {
        heldTarget = surface;
        batch.firstMode = mode;
    }
    batch.vertices += count;
    return true;
}

void drawBatch() {
    const GLsizei vertices = batch.vertices, indices = batch.indices;
    const int draws = heldDraws;
    emptyBatch();
    if (draws == 1 ? vertices == 0 : indices == 0) return;
    useTexturing(false);
    useVertexArray(batch.xy, 2, 0);
    if (glState.colorPointer != batch.colors) {
        glColorPointer(4, GL_FLOAT, 0, batch.colors);
        glState.colorPointer = batch.colors;
        // What the record says is filled is of the array aimed at before.
        glState.colorsFilled = 0;
    }
    useColorArray(true);
    if (draws == 1) glDrawArrays(batch.firstMode, 0, vertices);
    else glDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_SHORT, batch.index);
    // GL leaves the current colour undefined after a draw from the colour array.
    glState.colorKnown = false;
}

void issueBatchWhereverCurrent() {
    if (heldDraws == 0) return;
    GLESSurfaceData *s = heldTarget;
    const EGLContext context = eglGetCurrentContext();
    const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
    if (context == s->context && draw == s->surface) {
        drawBatch();
        return;
    }
    // Another context or surface made current since (by foreign code, between natives): the
    // draws go to their own target, and the caller's is made current again after.
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface read = eglGetCurrentSurface(EGL_READ);
    if (eglMakeCurrent(s->display, s->surface, s->surface, s->context) != EGL_TRUE) {
        dropBatchOf(s);
        return;
    }
    drawBatch();
    if (context == EGL_NO_CONTEXT)
        eglMakeCurrent(s->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    else
        eglMakeCurrent(display, draw, read, context);
    glState.current = EGL_NO_SURFACE;
}

void dropBatchOf(const GLESSurfaceData *surface) {
    if (heldDraws != 0 && heldTarget == surface) emptyBatch();
}

void resetBatchForTests() {
    emptyBatch();
    batching = true;
}

}  // namespace gles
