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

// Whether the matrix in force (transforms go onto the projection) maps horizontal and vertical
// lines to horizontal and vertical lines: then a vertex on a band's side keeps the same window
// row (column) as the side's corners, bit for bit.
bool transformKeepsAxes() { return gles::projectionKeepsAxes(); }

// [x0, x1] x [y0, y1], one pixel high or wide, as a strip of five vertices: two triangles on the
// corners would share a diagonal through the middle pixel's centre whenever the band is an odd
// number of pixels long, and which of them takes that pixel then depends on how the driver rounds
// the vertices into the window (one ABI lost it). A fifth vertex half a pixel along one long side
// makes the inner edges cross the band's row (column) of centres a quarter pixel from any centre.
// Under a rotation or shear (splitSides false) it stays the quad of its four corners: no vertex
// is on a pixel boundary then anyway, and a point added on a side need not stay on it once the
// driver snaps it to its grid, which would move the pixels of rotated drawing.
bool splitSides = true;

int appendBand(GLfloat *out, GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1) {
    if (!splitSides) {
        const GLfloat v[8] = {x0, y0, x0, y1, x1, y0, x1, y1};
        for (int i = 0; i < 8; ++i) out[i] = v[i];
        return 8;
    }
    if (y1 - y0 <= x1 - x0) {  // one pixel high
        const GLfloat v[10] = {x0, y0, x0, y1, x0 + 0.5f, y0, x1, y1, x1, y0};
        for (int i = 0; i < 10; ++i) out[i] = v[i];
    } else {
        const GLfloat v[10] = {x0, y0, x1, y0, x0, y0 + 0.5f, x1, y1, x0, y1};
        for (int i = 0; i < 10; ++i) out[i] = v[i];
    }
    return 10;
}

// Joins the n floats written at out + used + 4 to the strip of `used` floats before them by
// degenerate triangles (the last vertex so far and the next piece's first repeated), which
// cover no pixel; returns the floats of the strip.
int joinStrip(GLfloat *out, int used, int n) {
    GLfloat *join = out + used;
    join[0] = join[-2];
    join[1] = join[-1];
    join[2] = join[4];
    join[3] = join[5];
    return used + 4 + n;
}

int appendJoinedBand(GLfloat *out, int used, GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1) {
    if (used == 0) return appendBand(out, x0, y0, x1, y1);
    return joinStrip(out, used, appendBand(out + used + 4, x0, y0, x1, y1));
}

}  // namespace

namespace gles {

namespace {
// Floats of untextured geometry that the jobs' drawing shifts in place of the matrix: more than
// any rectangle, line or rounded rectangle needs; larger point arrays keep the matrix.
constexpr GLsizei kScratchFloats = 4096;
GLfloat scratch[kScratchFloats];
static_assert(kScratchFloats / 2 <= kColorArrayVertices,
              "every draw from the scratch array takes its colour from the colour array");

// Rectangles and lines write their shifted vertices straight into the scratch array.
void drawScratch(GLsizei count, GLenum mode) {
    if (!holdInJobColor(scratch, count, mode)) drawNowInJobColor(scratch, &mode, 1, count);
}
}  // namespace

// Held with the draws before it where it can be (the held copy takes the shift), else drawn at
// once. The shift goes into the vertices, not onto the matrix: no push, translate and pop per
// job, and one array that GL stays aimed at from job to job (it reads the data at each draw). The
// sums round like the matrix would only to the last bit, and every vertex here keeps clear of
// pixel centres (on boundaries, or 1/256 off), so the same pixels are lit. Arrays too large for
// the scratch array, drawn at once, keep the matrix.
void drawUntextured(const GLfloat *vertices, GLsizei count, GLfloat shiftX, GLfloat shiftY,
                    const GLenum *modes, int modeCount) {
    if (modeCount == 1 && holdInJobColor(vertices, count, modes[0], shiftX, shiftY)) return;
    if (count >= 0 && count <= kScratchFloats / 2) {
        for (GLsizei i = 0; i < 2 * count; i += 2) {
            scratch[i] = vertices[i] + shiftX;
            scratch[i + 1] = vertices[i + 1] + shiftY;
        }
        drawNowInJobColor(scratch, modes, modeCount, count);
        return;
    }
    issueBatch();  // drawn under the matrix before the translation
    glPushMatrix();
    glTranslatef(shiftX, shiftY, 0.0f);
    drawNowInJobColor(vertices, modes, modeCount, count);
    glPopMatrix();
}

// A line lights one pixel per column (per row when it is steeper than 45 degrees) from one end
// pixel to the other: the pixel nearest to the line through the two pixels' centres. Where the
// line passes exactly half-way between two pixels, the upper one (the right one for steep lines)
// is taken. Drawn as a band one pixel high around the line, with half-pixel caps that end on the
// end pixels' outer boundaries: a strip of eight vertices (a left cap, the band, a right cap);
// the band's sloped edges are raised (moved right) by 1/256 so that no centre lies on them. The
// result does not depend on which end comes first.
int appendLine(GLfloat *out, GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1) {
    if (x0 == x1 || y0 == y1)
        return appendBand(out, x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, (x0 < x1 ? x1 : x0) + 1.0f,
                          (y0 < y1 ? y1 : y0) + 1.0f);
    const bool steep = fabsf(y1 - y0) > fabsf(x1 - x0);
    if (steep ? y0 > y1 : x0 > x1) {
        GLfloat t = x0; x0 = x1; x1 = t;
        t = y0; y0 = y1; y1 = t;
    }
    if (!steep) {
        y0 += kTieBias;
        y1 += kTieBias;
        const GLfloat v[16] = {x0,        y0, x0,        y0 + 1.0f, x0 + 0.5f, y0, x0 + 0.5f, y0 + 1.0f,
                               x1 + 0.5f, y1, x1 + 0.5f, y1 + 1.0f, x1 + 1.0f, y1, x1 + 1.0f, y1 + 1.0f};
        for (int i = 0; i < 16; ++i) out[i] = v[i];
    } else {
        x0 += kTieBias;
        x1 += kTieBias;
        const GLfloat v[16] = {x0, y0,        x0 + 1.0f, y0,        x0, y0 + 0.5f, x0 + 1.0f, y0 + 0.5f,
                               x1, y1 + 0.5f, x1 + 1.0f, y1 + 0.5f, x1, y1 + 1.0f, x1 + 1.0f, y1 + 1.0f};
        for (int i = 0; i < 16; ++i) out[i] = v[i];
    }
    return 16;
}

LineStrip::~LineStrip() { finishStrip(); }

// The lines share one strip, joined by degenerate triangles (the last vertex of one line and the
// first of the next repeated), which cover no pixel. The +1 in x of untextured geometry goes onto
// the two ends here, once per line, rather than onto every vertex of the strip (whole and half
// pixel values shifted by a whole pixel are exact either way).
void LineStrip::add(GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1) {
    if (used_ + 4 + kMaxLineFloats > kCapacity) finishStrip();
    x0 += 1.0f;
    x1 += 1.0f;
    if (used_ == 0) {
        splitSides = transformKeepsAxes();
        used_ = appendLine(vertices_, x0, y0, x1, y1);
        return;
    }
    used_ = joinStrip(vertices_, used_, appendLine(vertices_ + used_ + 4, x0, y0, x1, y1));
}

void LineStrip::finishStrip() {
    static_assert(kCapacity / 2 <= kColorArrayVertices,
                  "a strip of lines takes its colour from the colour array");
    if (used_ == 0) return;
    const GLenum strip = GL_TRIANGLE_STRIP;
    if (!holdInJobColor(vertices_, used_ / 2, strip)) drawNowInJobColor(vertices_, &strip, 1, used_ / 2);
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
    // The +1 in x of untextured geometry, as drawUntextured adds it.
    const GLfloat left = wrapped(x) + 1.0f, right = wrapped(int64_t{x} + width) + 1.0f;
    const GLfloat top = wrapped(h - y), bottom = wrapped(h - y - height);
    const GLfloat quad[8] = {left, top, right, top, right, bottom, left, bottom};
    for (int i = 0; i < 8; ++i) scratch[i] = quad[i];
    drawScratch(4, GL_TRIANGLE_FAN);
    return 0;
}

// An outline covers (width + 1) x (height + 1) pixels (x + width, not x + width - 1): the toolkit's
// drawRect. Drawn as its four sides, bands one pixel thick (the top and bottom ones full width,
// the left and right ones between them), in one strip: each pixel once (a translucent outline
// blends evenly), and no pixel centre on any edge of the strip (under a transform that keeps the
// axes; see appendBand for the others). A width or height of 0 gives a line, both 0 one pixel. A
// negative width or height draws nothing.
jint glesDrawRectJob(JNIEnv *, GLESSurfaceData *surface, void *, jint x, jint y, jint width,
                     jint height, jint, jint) {
    if (width < 0 || height < 0) return 0;
    const int64_t h = surface->height;
    // Shifted by the +1 in x of untextured geometry.
    const GLfloat left = wrapped(x) + 1.0f, right = (wrapped(int64_t{x} + width) + 1.0f) + 1.0f;
    const GLfloat top = wrapped(h - y), bottom = wrapped(h - 1 - y - height);
    splitSides = transformKeepsAxes();
    if (width == 0 || height == 0) {
        drawScratch(appendBand(scratch, left, bottom, right, top) / 2, GL_TRIANGLE_STRIP);
        return 0;
    }
    if (!splitSides) {
        // The ring of the eight corners, outer and inner in turn (see appendBand).
        const GLfloat inL = left + 1.0f, inR = right - 1.0f, inT = top - 1.0f, inB = bottom + 1.0f;
        const GLfloat ring[20] = {left, top,  inL, inT, right, top,  inR, inT, right, bottom,
                                  inR,  inB, left, bottom, inL, inB, left, top,  inL, inT};
        for (int i = 0; i < 20; ++i) scratch[i] = ring[i];
        drawScratch(10, GL_TRIANGLE_STRIP);
        return 0;
    }
    int used = appendJoinedBand(scratch, 0, left, top - 1.0f, right, top);
    used = appendJoinedBand(scratch, used, left, bottom, right, bottom + 1.0f);
    if (height > 1) {
        used = appendJoinedBand(scratch, used, left, bottom + 1.0f, left + 1.0f, top - 1.0f);
        used = appendJoinedBand(scratch, used, right - 1.0f, bottom + 1.0f, right, top - 1.0f);
    }
    drawScratch(used / 2, GL_TRIANGLE_STRIP);
    return 0;
}

// Both end pixels are lit, whichever end was named first.
jint glesDrawLineJob(JNIEnv *, GLESSurfaceData *surface, void *, jint x1, jint y1, jint x2,
                     jint y2, jint, jint) {
    GLfloat segment[4] = {static_cast<GLfloat>(x1), static_cast<GLfloat>(y1),
                          static_cast<GLfloat>(x2), static_cast<GLfloat>(y2)};
    calcLine(surface, segment, 4);
    if (segment[0] == segment[2] || segment[1] == segment[3]) splitSides = transformKeepsAxes();
    // The +1 in x on the ends, as LineStrip adds it.
    const int used =
        appendLine(scratch, segment[0] + 1.0f, segment[1], segment[2] + 1.0f, segment[3]);
    drawScratch(used / 2, GL_TRIANGLE_STRIP);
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
