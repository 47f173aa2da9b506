// Filled and outlined rectangles and lines, and calcLine, which turns line segments from toolkit
// coordinates (origin top-left, y down) into GL window coordinates (origin bottom-left, y up) and
// puts their end points into one fixed order.
//
// Pixel rules. A vertex value names a pixel: GL column x (before the +1 shift of untextured
// geometry) and GL row y cover [x, x + 1] x [y, y + 1], their centre half a unit further. Edges
// that pass through pixel centres leave the choice of pixel to the rasteriser, and drivers choose
// differently, so every primitive here is drawn as triangles whose edges lie on pixel boundaries
// (rectangles, axis-aligned lines) or, for sloped lines, whose only edges near centres are
// nudged by one step of the coarsest sub-pixel grid in use (1/256 of a pixel) to the side that a
// tie should go to.
#include "gles_private.h"

#include <math.h>

namespace {

// Sums of Java ints and the target height wrap like the 32-bit arithmetic of the device instead of
// overflowing (which C++ leaves undefined); ordinary coordinates are unaffected.
GLfloat wrapped(int64_t v) { return static_cast<GLfloat>(static_cast<int32_t>(v)); }

// Two triangles covering [x0, x1] x [y0, y1].
int appendQuad(GLfloat *out, GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1) {
    const GLfloat v[12] = {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1};
    for (int i = 0; i < 12; ++i) out[i] = v[i];
    return 12;
}

// The triangles of a strip of n points, as separate triangles (so that strips of many lines can
// share one draw).
int appendStripAsTriangles(GLfloat *out, const GLfloat *strip, int n) {
    int used = 0;
    for (int t = 0; t + 2 < n; ++t)
        for (int k = 0; k < 3; ++k) {
            out[used++] = strip[2 * (t + k)];
            out[used++] = strip[2 * (t + k) + 1];
        }
    return used;
}

}  // namespace

namespace gles {

GLint truncateToInt(GLfloat v) {
    if (!(v == v)) return 0;  // NaN
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<GLint>(v);
}

GLfloat nearestPixel(GLfloat v) { return static_cast<GLfloat>(truncateToInt(floorf(v + 0.5f))); }

void drawUntextured(const GLfloat *vertices, GLsizei count, GLfloat shiftX, GLfloat shiftY,
                    const GLenum *modes, int modeCount) {
    glPushMatrix();
    // Untextured geometry is drawn one unit right of its toolkit x (x + 1, not x). The clip
    // rectangle and a canvas's rectangle carry the same +1, so that what is drawn and what is
    // clipped stay aligned; textured quads are not shifted.
    glTranslatef(shiftX, shiftY, 0.0f);
    // GL copies client arrays when it draws, so the caller's local storage suffices.
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (int i = 0; i < modeCount; ++i) glDrawArrays(modes[i], 0, count);
    glPopMatrix();
}

// A line lights one pixel per column (per row when it is steeper than 45 degrees) from one end
// pixel to the other: the pixel nearest to the line through the two pixels' centres. Where the
// line passes exactly half-way between two pixels, the upper one (the right one for steep lines)
// is taken. Drawn as a band one pixel high around the line, with half-pixel caps that end on the
// end pixels' outer boundaries; the band's sloped edges are raised (moved right) by 1/256 so that
// no centre lies on them. The result does not depend on which end comes first.
int appendLine(GLfloat *out, GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1) {
    if (x0 == x1 || y0 == y1)
        return appendQuad(out, fminf(x0, x1), fminf(y0, y1), fmaxf(x0, x1) + 1.0f,
                          fmaxf(y0, y1) + 1.0f);
    const bool steep = fabsf(y1 - y0) > fabsf(x1 - x0);
    // Work on the major axis as u, the minor as v; swap back when writing.
    GLfloat u0 = steep ? y0 : x0, v0 = steep ? x0 : y0, u1 = steep ? y1 : x1, v1 = steep ? x1 : y1;
    if (u0 > u1) {
        GLfloat t = u0; u0 = u1; u1 = t;
        t = v0; v0 = v1; v1 = t;
    }
    v0 += kTieBias;
    v1 += kTieBias;
    const GLfloat uv[16] = {u0,        v0, u0,        v0 + 1.0f, u0 + 0.5f, v0, u0 + 0.5f, v0 + 1.0f,
                            u1 + 0.5f, v1, u1 + 0.5f, v1 + 1.0f, u1 + 1.0f, v1, u1 + 1.0f, v1 + 1.0f};
    GLfloat strip[16];
    for (int i = 0; i < 8; ++i) {
        strip[2 * i] = steep ? uv[2 * i + 1] : uv[2 * i];
        strip[2 * i + 1] = steep ? uv[2 * i] : uv[2 * i + 1];
    }
    return appendStripAsTriangles(out, strip, 8);
}

LineBatch::~LineBatch() {
    flush();
    if (begun_) glPopMatrix();
}

void LineBatch::add(GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1) {
    if (used_ + kMaxLineFloats > kCapacity) flush();
    used_ += appendLine(vertices_ + used_, x0, y0, x1, y1);
}

void LineBatch::flush() {
    if (used_ == 0) return;
    if (!begun_) {
        glPushMatrix();
        glTranslatef(1.0f, 0.0f, 0.0f);  // the +1 in x of untextured geometry
        glEnableClientState(GL_VERTEX_ARRAY);
        begun_ = true;
    }
    glVertexPointer(2, GL_FLOAT, 0, vertices_);
    glDrawArrays(GL_TRIANGLES, 0, used_ / 2);
    used_ = 0;
}

// Toolkit row y is GL row H - 1 - y, whose pixels span [H - 1 - y, H - y]. The quad lies on the
// pixel boundaries around the rectangle's width x height pixels, where no rasteriser has a choice
// to make: one draw instead of a fan with an outline and corner points on top of it. A width or
// height of 0 or less covers no pixel.
jint glesFillRectJob(JNIEnv *, GLESSurfaceData *surface, void *, jint x, jint y, jint width,
                     jint height, jint, jint) {
    if (width <= 0 || height <= 0) return 0;
    const int64_t h = surface->height;
    const GLfloat left = wrapped(x), right = wrapped(int64_t{x} + width);
    const GLfloat top = wrapped(h - y), bottom = wrapped(h - y - height);
    const GLfloat vertices[8] = {left, top, right, top, right, bottom, left, bottom};
    static const GLenum passes[] = {GL_TRIANGLE_FAN};
    drawUntextured(vertices, 4, 1.0f, 0.0f, passes, 1);
    return 0;
}

// An outline covers (width + 1) x (height + 1) pixels (x + width, not x + width - 1): the toolkit's
// drawRect. Drawn as its top and bottom rows and the columns between them, each pixel once (a
// translucent outline blends evenly); a width or height of 0 gives a line, both 0 one pixel. A
// negative width or height draws nothing.
jint glesDrawRectJob(JNIEnv *, GLESSurfaceData *surface, void *, jint x, jint y, jint width,
                     jint height, jint, jint) {
    if (width < 0 || height < 0) return 0;
    const int64_t h = surface->height;
    const GLfloat left = wrapped(x), right = wrapped(int64_t{x} + width);
    const GLfloat top = wrapped(h - 1 - y), bottom = wrapped(h - 1 - y - height);
    GLfloat vertices[48];
    int used = appendQuad(vertices, left, top, right + 1.0f, top + 1.0f);
    if (height > 0) used += appendQuad(vertices + used, left, bottom, right + 1.0f, bottom + 1.0f);
    if (height > 1) {
        used += appendQuad(vertices + used, left, bottom + 1.0f, left + 1.0f, top);
        if (width > 0) used += appendQuad(vertices + used, right, bottom + 1.0f, right + 1.0f, top);
    }
    static const GLenum passes[] = {GL_TRIANGLES};
    drawUntextured(vertices, used / 2, 1.0f, 0.0f, passes, 1);
    return 0;
}

// Both end pixels are lit, whichever end was named first.
jint glesDrawLineJob(JNIEnv *, GLESSurfaceData *surface, void *, jint x1, jint y1, jint x2,
                     jint y2, jint, jint) {
    GLfloat segment[4] = {static_cast<GLfloat>(x1), static_cast<GLfloat>(y1),
                          static_cast<GLfloat>(x2), static_cast<GLfloat>(y2)};
    calcLine(surface, segment, 4);
    GLfloat vertices[kMaxLineFloats];
    const int used = appendLine(vertices, segment[0], segment[1], segment[2], segment[3]);
    static const GLenum passes[] = {GL_TRIANGLES};
    drawUntextured(vertices, used / 2, 1.0f, 0.0f, passes, 1);
    return 0;
}

// Each segment starts at the end higher on the screen, or the left one on the same row, so that a
// line's vertices are the same whichever end the toolkit named first.
void calcLine(GLESSurfaceData *surface, GLfloat *segments, jint length) {
    GLES_ASSERT((length & 3) == 0, "length%4==0", GLES_SRC_RENDERER, 1504, "calcLine");
    const GLfloat h = static_cast<GLfloat>(surface->height);
    for (jint i = 0; i < length; i += 4) {
        GLfloat *s = segments + i;
        GLfloat x0 = s[0], y0 = (h - s[1]) - 1.0f;
        GLfloat x1 = s[2], y1 = (h - s[3]) - 1.0f;
        // Ordered comparisons: with a NaN nothing is swapped.
        if (y1 > y0 || (y0 == y1 && x0 > x1)) {
            GLfloat tx = x0, ty = y0;
            x0 = x1;
            y0 = y1;
            x1 = tx;
            y1 = ty;
        }
        s[0] = x0;
        s[1] = y0;
        s[2] = x1;
        s[3] = y1;
    }
}

}  // namespace gles
