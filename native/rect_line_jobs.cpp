// Filled and outlined rectangles and lines, and calcLine, which turns line segments from toolkit
// coordinates (origin top-left, y down) into GL window coordinates (origin bottom-left, y up) and
// puts their end points into one fixed order.
#include "gles_private.h"

namespace {

// Sums of Java ints and the target height wrap like the 32-bit arithmetic of the device instead of
// overflowing (which C++ leaves undefined); ordinary coordinates are unaffected.
GLfloat wrapped(int64_t v) { return static_cast<GLfloat>(static_cast<int32_t>(v)); }

}  // namespace

namespace gles {

GLint truncateToInt(GLfloat v) {
    if (!(v == v)) return 0;  // NaN
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<GLint>(v);
}

void drawUntextured(const GLfloat *vertices, GLsizei count, GLfloat shiftX, const GLenum *modes,
                    int modeCount) {
    glPushMatrix();
    // Untextured geometry is drawn one unit right of its toolkit x (x + 1, not x). The clip
    // rectangle and a canvas's rectangle carry the same +1, so that what is drawn and what is
    // clipped stay aligned; textured quads are not shifted.
    glTranslatef(shiftX, 0.0f, 0.0f);
    // GL copies client arrays when it draws, so the caller's local storage suffices.
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (int i = 0; i < modeCount; ++i) glDrawArrays(modes[i], 0, count);
    glPopMatrix();
}

// Toolkit row y is GL row H - 1 - y. The corners lie width - 1 and height - 1 apart (x + width - 1,
// not x + width): they name the first and the last pixel of each row and column. The fan fills
// between them and the outline and corner points light the edge pixels themselves, so that the
// rectangle covers width by height pixels.
jint glesFillRectJob(JNIEnv *, GLESSurfaceData *surface, void *, jint x, jint y, jint width,
                     jint height, jint, jint) {
    const int64_t h = surface->height;
    const GLfloat left = wrapped(x), right = wrapped(int64_t{x} + width - 1);
    const GLfloat top = wrapped(h - 1 - y), bottom = wrapped(h - y - height);
    const GLfloat vertices[8] = {left, top, right, top, right, bottom, left, bottom};
    static const GLenum passes[] = {GL_TRIANGLE_FAN, GL_LINE_LOOP, GL_POINTS};
    drawUntextured(vertices, 4, 1.0f, passes, 3);
    return 0;
}

// An outline spans width and height units (x + width, not x + width - 1), one more than the
// filled rectangle, as the toolkit's drawRect covers width + 1 by height + 1 pixels.
jint glesDrawRectJob(JNIEnv *, GLESSurfaceData *surface, void *, jint x, jint y, jint width,
                     jint height, jint, jint) {
    const int64_t h = surface->height;
    const GLfloat left = wrapped(x), right = wrapped(int64_t{x} + width);
    const GLfloat top = wrapped(h - 1 - y), bottom = wrapped(h - 1 - y - height);
    const GLfloat vertices[8] = {left, top, right, top, right, bottom, left, bottom};
    static const GLenum passes[] = {GL_LINE_LOOP, GL_POINTS};
    drawUntextured(vertices, 4, 1.0f, passes, 2);
    return 0;
}

// The point pass lights both end points, which the line rule may leave out.
jint glesDrawLineJob(JNIEnv *, GLESSurfaceData *surface, void *, jint x1, jint y1, jint x2,
                     jint y2, jint, jint) {
    GLfloat segment[4] = {static_cast<GLfloat>(x1), static_cast<GLfloat>(y1),
                          static_cast<GLfloat>(x2), static_cast<GLfloat>(y2)};
    calcLine(surface, segment, 4);
    static const GLenum passes[] = {GL_LINES, GL_POINTS};
    drawUntextured(segment, 2, 1.0f, passes, 2);
    return 0;
}

// Each segment starts at the end higher on the screen, or the left one on the same row, so that a
// line is rasterised the same whichever end the toolkit named first.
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
