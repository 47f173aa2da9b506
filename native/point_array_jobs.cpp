// Shapes whose geometry the Java side computes and hands over as a float array: a point list
// drawn in a GL primitive mode, an arc filled by radial lines, and a rounded rectangle filled by
// line segments. Each job function reads the array into a buffer of its own that lives from call
// to call, so that a frame of shapes allocates nothing once the buffers have grown to size.
#include "gles_private.h"

#include <stdint.h>
#include <stdlib.h>

namespace {

struct ArrayRegion {
    GLfloat *arrayRegion;     // none until the first call that needs a buffer
    int32_t arrayRegionSize;  // capacity in floats
};

ArrayRegion shapeRegion = {nullptr, 0};
ArrayRegion arcRegion = {nullptr, 0};
ArrayRegion roundRectRegion = {nullptr, 0};

constexpr int32_t kFirstCapacity = 2048;
// Capacities double from 2048; past 2^30 a signed 32-bit capacity would overflow.
constexpr jint kMaxCount = 1 << 30;

// Reads count floats of the job's array into the function's buffer, growing it to the next power
// of two from 2048 when count exceeds its capacity. Null means there is nothing to draw: no
// buffer, or a Java exception pending (raised by the read, or before it, when no JNI call may be
// made).
GLfloat *readFloats(JNIEnv *env, ArrayRegion &r, void *array, jint count) {
    if (count < 0 || count > kMaxCount) return nullptr;
    if (r.arrayRegionSize < count) {
        int32_t capacity = kFirstCapacity;
        while (capacity < count) capacity *= 2;
        free(r.arrayRegion);
        // 2^30 floats do not fit a 32-bit size_t: that is a failed allocation, not a small one.
        r.arrayRegion = capacity <= static_cast<int64_t>(SIZE_MAX / sizeof(GLfloat))
                            ? static_cast<GLfloat *>(malloc(capacity * sizeof(GLfloat)))
                            : nullptr;
        // After a failure the next call tries again, rather than finding the capacity recorded
        // and no buffer until a larger count comes.
        r.arrayRegionSize = r.arrayRegion != nullptr ? capacity : 0;
    }
    if (r.arrayRegion == nullptr) return nullptr;
    if (env->ExceptionCheck()) return nullptr;
    env->GetFloatArrayRegion(static_cast<jfloatArray>(array), 0, count, r.arrayRegion);
    if (env->ExceptionCheck()) return nullptr;
    return r.arrayRegion;
}

GLfloat signOf(GLfloat v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

int64_t magnitude(GLint v) { return v < 0 ? -int64_t{v} : int64_t{v}; }

}  // namespace

namespace gles {

void resetPrimitivesForTests() {
    ArrayRegion *regions[] = {&shapeRegion, &arcRegion, &roundRectRegion};
    for (ArrayRegion *r : regions) {
        free(r->arrayRegion);
        *r = {nullptr, 0};
    }
}

// x0, y0, x1, y1, ...: one vertex per pair; a trailing odd float belongs to no vertex.
jint glesDrawShapeJob(JNIEnv *env, GLESSurfaceData *surface, void *points, jint count, jint mode,
                      jint, jint, jint, jint) {
    GLfloat *buf = readFloats(env, shapeRegion, points, count);
    if (buf == nullptr) return 0;
    const GLsizei n = count / 2;
    const GLfloat h = static_cast<GLfloat>(surface->height);
    for (GLsizei i = 0; i < 2 * n; i += 2) buf[i + 1] = (h - buf[i + 1]) - 1.0f;

    // Points are not shifted: they sit on the toolkit's pixel as given. The lines and fills are,
    // like every other untextured primitive.
    GLenum passes[3] = {static_cast<GLenum>(mode), 0, 0};
    int passCount = 1;
    if (static_cast<uint32_t>(mode) - 1u <= 1u) {  // GL_LINES, GL_LINE_LOOP: light the ends too
        passes[passCount++] = GL_POINTS;
    } else if (mode == GL_TRIANGLE_FAN) {  // a filled polygon: fan, outline, vertices
        passes[passCount++] = GL_LINE_LOOP;
        passes[passCount++] = GL_POINTS;
    }
    drawUntextured(buf, n, mode == GL_POINTS ? 0.0f : 1.0f, passes, passCount);
    return 0;
}

// cx, cy, then the outline points. Each radial line comes with a second one whose outer end is one
// unit closer to the centre along the axis of the larger distance, which closes the gaps that
// neighbouring radial lines leave near the rim.
jint glesFillArcJob(JNIEnv *env, GLESSurfaceData *surface, void *points, jint count, jint, jint,
                    jint, jint, jint) {
    GLfloat *buf = readFloats(env, arcRegion, points, count);
    if (buf == nullptr) return 0;
    // A trailing odd float has no partner: it is ignored, not paired with whatever follows it.
    for (jint i = 2; i + 1 < count; i += 2) {
        const GLfloat cx = buf[0], cy = buf[1];
        GLfloat px = buf[i], py = buf[i + 1];
        const GLint centreX = truncateToInt(cx), centreY = truncateToInt(cy);
        glesDrawLineJob(env, surface, nullptr, centreX, centreY, truncateToInt(px),
                        truncateToInt(py), 0, 0);
        const GLint dx = truncateToInt(px - cx), dy = truncateToInt(py - cy);
        if (magnitude(dx) > magnitude(dy))
            px += signOf(cx - px);
        else
            py += signOf(cy - py);
        glesDrawLineJob(env, surface, nullptr, centreX, centreY, truncateToInt(px),
                        truncateToInt(py), 0, 0);
    }
    return 0;
}

// x0, y0, x1, y1 per segment; count must be a multiple of 4 (calcLine asserts it).
jint glesFillRoundRectJob(JNIEnv *env, GLESSurfaceData *surface, void *points, jint count, jint,
                          jint, jint, jint, jint) {
    GLfloat *buf = readFloats(env, roundRectRegion, points, count);
    if (buf == nullptr) return 0;
    calcLine(surface, buf, count);
    static const GLenum passes[] = {GL_LINES, GL_POINTS};
    drawUntextured(buf, count / 2, 1.0f, passes, 2);
    return 0;
}

}  // namespace gles
