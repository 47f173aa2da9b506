// Shapes whose geometry the Java side computes and hands over as a float array: a point list
// drawn in a GL primitive mode, an arc filled by radial lines, and a rounded rectangle filled by
// line segments. Each job function reads the array into a buffer of its own that lives from call
// to call, so that a frame of shapes allocates nothing once the buffers have grown to size.
#include "gles_private.h"

#include <stdint.h>
#include <stdlib.h>

namespace {

// The buffer a job function reads its array into.
struct FloatBuffer {
    GLfloat *floats;   // none until the first call that needs a buffer
    int32_t capacity;  // in floats
};

FloatBuffer shapeBuffer = {nullptr, 0};
FloatBuffer arcBuffer = {nullptr, 0};
FloatBuffer roundRectBuffer = {nullptr, 0};

constexpr int32_t kFirstCapacity = 2048;
// Capacities double from 2048; past 2^30 a signed 32-bit capacity would overflow.
constexpr jint kMaxCount = 1 << 30;

// Reads count floats of the job's array into the function's buffer, growing it to the next power
// of two from 2048 when count exceeds its capacity. Null means there is nothing to draw: no
// buffer, or a Java exception pending (raised by the read, or before it, when no JNI call may be
// made).
GLfloat *readFloats(JNIEnv *env, FloatBuffer &r, void *array, jint count) {
    if (count < 0 || count > kMaxCount) return nullptr;
    if (r.capacity < count) {
        int32_t capacity = kFirstCapacity;
        while (capacity < count) capacity *= 2;
        free(r.floats);
        // 2^30 floats do not fit a 32-bit size_t: that is a failed allocation, not a small one.
        r.floats = capacity <= static_cast<int64_t>(SIZE_MAX / sizeof(GLfloat))
                       ? static_cast<GLfloat *>(malloc(capacity * sizeof(GLfloat)))
                       : nullptr;
        // After a failure the next call tries again, rather than finding the capacity recorded
        // and no buffer until a larger count comes.
        r.capacity = r.floats != nullptr ? capacity : 0;
    }
    if (r.floats == nullptr) return nullptr;
    if (env->ExceptionCheck()) return nullptr;
    env->GetFloatArrayRegion(static_cast<jfloatArray>(array), 0, count, r.floats);
    if (env->ExceptionCheck()) return nullptr;
    return r.floats;
}

GLfloat signOf(GLfloat v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

int64_t magnitude(GLint v) { return v < 0 ? -int64_t{v} : int64_t{v}; }

// Moves every vertex of a converted point buffer to its nearest pixel, once for all the lines
// that meet there. A polygon's vertices lie on pixel corners, half a pixel left of and above the
// centre a line's values name: its outline takes them back by that much (d = -0.5), so that it
// hugs the fill.
void toNearestPixels(GLfloat *buf, GLsizei n, GLfloat d) {
    for (GLsizei i = 0; i < 2 * n; ++i) buf[i] = gles::nearestPixel(buf[i] + d);
}

// The line between vertices a and b of a buffer of whole pixels.
void addSegment(gles::LineStrip &lines, const GLfloat *buf, GLsizei a, GLsizei b) {
    lines.add(buf[2 * a], buf[2 * a + 1], buf[2 * b], buf[2 * b + 1]);
}

}  // namespace

namespace gles {

void resetPrimitivesForTests() {
    FloatBuffer *buffers[] = {&shapeBuffer, &arcBuffer, &roundRectBuffer};
    for (FloatBuffer *r : buffers) {
        free(r->floats);
        *r = {nullptr, 0};
    }
}

// x0, y0, x1, y1, ...: one vertex per pair; a trailing odd float belongs to no vertex.
//
// Points and lines take their values as pixel centres. Points light the pixel of their position
// (half-way values go up and right); they are not shifted, unlike the lines and fills. Lines go
// through the line rule of drawLine from the nearest pixel of each end, their end pixels included
// (no separate point pass). Triangles keep their vertices where the toolkit's Java side puts its
// spans: a vertex (x, y) on the GL pixel corner (x + 1, H - 1 - y), and cover the pixels whose
// centres lie inside them. A centre exactly on a sloped edge counts when a point 1/256 of a pixel
// to its left and 3/256 below it is inside: a translation by that much decides the same way on
// every rasteriser and moves no edge that lies on pixel boundaries across a centre. A filled
// polygon (the fan) adds its outline, so that its edge pixels and vertices are covered as well.
jint glesDrawShapeJob(JNIEnv *env, GLESSurfaceData *surface, void *points, jint count, jint mode,
                      jint, jint, jint, jint) {
    GLfloat *buf = readFloats(env, shapeBuffer, points, count);
    if (buf == nullptr) return 0;
    const GLsizei n = count / 2;
    const GLfloat h = static_cast<GLfloat>(surface->height);
    const GLenum glMode = static_cast<GLenum>(mode);
    if (mode == GL_LINES || mode == GL_LINE_LOOP || mode == GL_LINE_STRIP) {
        // Into GL rows and to the nearest pixels in one pass.
        for (GLsizei i = 0; i < 2 * n; i += 2) {
            buf[i] = nearestPixel(buf[i]);
            buf[i + 1] = nearestPixel((h - buf[i + 1]) - 1.0f);
        }
    } else {
        for (GLsizei i = 0; i < 2 * n; i += 2) buf[i + 1] = (h - buf[i + 1]) - 1.0f;
    }

    switch (mode) {
    case GL_POINTS:
        drawUntextured(buf, n, 0.5f + kTieBias, 0.5f + kTieBias, &glMode, 1);
        return 0;
    case GL_LINES: {
        LineStrip lines;
        // An odd last vertex is lit on its own, as the end point of a line of no length.
        for (GLsizei i = 0; i < n; i += 2) addSegment(lines, buf, i, i + 1 < n ? i + 1 : i);
        return 0;
    }
    case GL_LINE_LOOP:
    case GL_LINE_STRIP: {
        LineStrip lines;
        for (GLsizei i = 0; i + 1 < n; ++i) addSegment(lines, buf, i, i + 1);
        // The loop closes; a loop of one vertex lights that vertex.
        if (mode == GL_LINE_LOOP && n > 0) addSegment(lines, buf, n - 1, 0);
        return 0;
    }
    case GL_TRIANGLE_FAN: {
        drawUntextured(buf, n, 1.0f + kTieBias, 3.0f * kTieBias, &glMode, 1);
        toNearestPixels(buf, n, -0.5f);
        LineStrip outline;
        for (GLsizei i = 0; i + 1 < n; ++i) addSegment(outline, buf, i, i + 1);
        if (n > 0) addSegment(outline, buf, n - 1, 0);
        return 0;
    }
    default:  // GL_TRIANGLES, GL_TRIANGLE_STRIP; GL rejects a mode it does not know
        drawUntextured(buf, n, 1.0f + kTieBias, 3.0f * kTieBias, &glMode, 1);
        return 0;
    }
}

// cx, cy, then the outline points. Each radial line comes with a second one whose outer end is one
// unit closer to the centre along the axis of the larger distance, which closes the gaps that
// neighbouring radial lines leave near the rim. All of them go into one strip of lines.
jint glesFillArcJob(JNIEnv *env, GLESSurfaceData *surface, void *points, jint count, jint, jint,
                    jint, jint, jint) {
    GLfloat *buf = readFloats(env, arcBuffer, points, count);
    if (buf == nullptr) return 0;
    const GLfloat h = static_cast<GLfloat>(surface->height);
    // Toolkit row y is GL row H - 1 - y, as calcLine converts it.
    auto row = [h](GLint y) { return (h - static_cast<GLfloat>(y)) - 1.0f; };
    if (count < 4) return 0;
    const GLfloat cx = buf[0], cy = buf[1];
    const GLfloat centreX = static_cast<GLfloat>(truncateToInt(cx));
    const GLfloat centreY = row(truncateToInt(cy));
    LineStrip lines;
    // A trailing odd float has no partner: it is ignored, not paired with whatever follows it.
    for (jint i = 2; i + 1 < count; i += 2) {
        GLfloat px = buf[i], py = buf[i + 1];
        lines.add(centreX, centreY, static_cast<GLfloat>(truncateToInt(px)),
                  row(truncateToInt(py)));
        const GLint dx = truncateToInt(px - cx), dy = truncateToInt(py - cy);
        if (magnitude(dx) > magnitude(dy))
            px += signOf(cx - px);
        else
            py += signOf(cy - py);
        lines.add(centreX, centreY, static_cast<GLfloat>(truncateToInt(px)),
                  row(truncateToInt(py)));
    }
    return 0;
}

// x0, y0, x1, y1 per segment; count must be a multiple of 4 (asserted as calcLine does). Each
// segment is a line of the line rule from the nearest pixels of its ends, converted to GL rows as
// calcLine converts them; the line rule does not depend on the order of the ends, so calcLine's
// ordering is left out. A row segment of the toolkit's rounded rectangles becomes one quad on the
// row's pixel boundaries.
jint glesFillRoundRectJob(JNIEnv *env, GLESSurfaceData *surface, void *points, jint count, jint,
                          jint, jint, jint, jint) {
    GLfloat *buf = readFloats(env, roundRectBuffer, points, count);
    if (buf == nullptr) return 0;
    GLES_ASSERT((count & 3) == 0, "length%4==0", GLES_SRC_RENDERER, 1504, "calcLine");
    const GLfloat h = static_cast<GLfloat>(surface->height);
    LineStrip lines;
    for (jint i = 0; i < count; i += 4) {
        const GLfloat *s = buf + i;
        lines.add(nearestPixel(s[0]), nearestPixel((h - s[1]) - 1.0f), nearestPixel(s[2]),
                  nearestPixel((h - s[3]) - 1.0f));
    }
    return 0;
}

}  // namespace gles
