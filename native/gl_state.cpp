// What the current GL context holds, as the library last set it, and putting a job's clip, clip
// test, canvas hole and colour in force against it. Targets that share a context differ in
// their clips, colours and canvases, not in their GL state: it is one. Comparing with a copy kept
// per target drew a screen job in the colour and under the scissor box that an off-screen job had
// left.
#include "gles_private.h"

#include <math.h>
#include <string.h>

namespace gles {

ContextState glState;

namespace {
// The colour of the untextured job being drawn, and the colour array its draws read: filled with
// that colour as far as a draw needs, from where the last fill of the same colour ended.
GLfloat jobColor[4];
GLESSurfaceData *jobTarget;
GLfloat vertexColors[4 * kColorArrayVertices];

void fillVertexColors(GLsizei count) {
    // Bit for bit: a colour with a NaN is the same colour as itself.
    if (memcmp(glState.colorsFilledWith, jobColor, sizeof jobColor) != 0) {
        memcpy(glState.colorsFilledWith, jobColor, sizeof jobColor);
        glState.colorsFilled = 0;
    }
    for (GLsizei i = glState.colorsFilled; i < count; ++i)
        memcpy(vertexColors + 4 * i, jobColor, sizeof jobColor);
    if (count > glState.colorsFilled) glState.colorsFilled = count;
}

// The current colour through the record, for draws that do not read the colour array.
bool setCurrentColor(const GLfloat *color) {
    GLfloat *held = glState.color;
    if (glState.colorKnown && color[0] == held[0] && color[1] == held[1] && color[2] == held[2] &&
        color[3] == held[3])
        return false;
    glColor4f(color[0], color[1], color[2], color[3]);
    memcpy(held, color, sizeof glState.color);
    glState.colorKnown = true;
    return true;
}
}  // namespace

void forgetGLState() {
    // Held draws go to their own surface first, whichever context is current by now.
    issueBatchWhereverCurrent();
    jobTarget = nullptr;
    glState.current = EGL_NO_SURFACE;
    glState.colorKnown = false;
    glState.clipTest = ClipTest::kUnknown;
    glState.stencilSurface = EGL_NO_SURFACE;
    glState.texture = 0;
    glState.colorArray = Switch::kUnknown;
    glState.colorPointer = nullptr;
    glState.blend = Switch::kUnknown;
    glState.texturing = Switch::kUnknown;
    glState.texCoordArray = Switch::kUnknown;
    glState.texCoordPointer = nullptr;
    glState.keepsAxes = Switch::kUnknown;
    forgetVertexArray();
    forgetClip();
}

void endTargetSetUp() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glState.texturing = Switch::kDisabled;
    glState.texCoordArray = Switch::kDisabled;
    forgetVertexArray();  // disabled: the next draw enables and aims it
    projectionChanged();
}

void forgetTextureSampling() {
    for (int32_t i = 0; i < textureTableEntries; ++i) textures[i].sampling = kSamplingUnset;
}

void forgetRecordOfContext(const GLESSurfaceData *surface) {
    forgetGLState();
    forgetTextureSampling();
    glState.context = surface->context;
}

bool blendOnlyWhereNeeded = true;

void setBlendOnlyWhereNeededForTests(bool on) { blendOnlyWhereNeeded = on; }

void useBlend(bool on) {
    if (!blendOnlyWhereNeeded) on = true;
    const Switch wanted = on ? Switch::kEnabled : Switch::kDisabled;
    if (glState.blend == wanted) return;
    issueBatch();
    if (on) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    glState.blend = wanted;
}

void useTexturing(bool on) {
    const Switch wanted = on ? Switch::kEnabled : Switch::kDisabled;
    if (glState.texturing == wanted && glState.texCoordArray == wanted) return;
    // What is held is untextured: drawn before texturing goes on.
    if (on) issueBatch();
    if (glState.texturing != wanted) {
        if (on) glEnable(GL_TEXTURE_2D);
        else glDisable(GL_TEXTURE_2D);
        glState.texturing = wanted;
    }
    if (glState.texCoordArray != wanted) {
        if (on) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        else glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glState.texCoordArray = wanted;
    }
}

namespace {
void askProjection() {
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const bool axes = m[1] == 0.0f && m[4] == 0.0f;
    glState.keepsAxes = axes ? Switch::kEnabled : Switch::kDisabled;
    // A plain projection over the viewport scales by 2 / width and 2 / height, to within
    // rounding (x87 builds compute the quotient wider than GL stored it).
    glState.unitScale = axes && viewport[2] > 0 && viewport[3] > 0 &&
                        fabsf(m[0] * static_cast<GLfloat>(viewport[2]) - 2.0f) <= 1e-5f &&
                        fabsf(m[5] * static_cast<GLfloat>(viewport[3]) - 2.0f) <= 1e-5f;
}
}  // namespace

bool projectionKeepsAxes() {
    if (glState.keepsAxes == Switch::kUnknown) askProjection();
    return glState.keepsAxes == Switch::kEnabled;
}

bool projectionKeepsUnits() {
    if (glState.keepsAxes == Switch::kUnknown) askProjection();
    return glState.unitScale;
}

void useColorArray(bool enabled) {
    const Switch wanted = enabled ? Switch::kEnabled : Switch::kDisabled;
    if (glState.colorArray == wanted) return;
    if (enabled) glEnableClientState(GL_COLOR_ARRAY);
    else glDisableClientState(GL_COLOR_ARRAY);
    glState.colorArray = wanted;
}

void forgetVertexArray() { glState.vertexPointer = nullptr; }

void useVertexArray(const void *pointer, GLint size, GLsizei stride) {
    if (glState.vertexPointer == nullptr) glEnableClientState(GL_VERTEX_ARRAY);
    if (glState.vertexPointer != pointer || glState.vertexSize != size ||
        glState.vertexStride != stride)
        glVertexPointer(size, GL_FLOAT, stride, pointer);
    glState.vertexPointer = pointer;
    glState.vertexSize = size;
    glState.vertexStride = stride;
}

void forgetClip() {
    glState.clipKnown = false;
    glState.hasHole = false;
}

void enableClipTest(ClipTest test) {
    issueBatch();
    const bool stencil = test == ClipTest::kStencil;
    glDisable(stencil ? GL_SCISSOR_TEST : GL_STENCIL_TEST);
    glEnable(stencil ? GL_STENCIL_TEST : GL_SCISSOR_TEST);
    glState.clipTest = test;
}

void reissueClipState() {
    issueBatch();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    const ClipTest test = glState.clipTest;
    if (test == ClipTest::kUnknown) {
        forgetClip();
        return;
    }
    enableClipTest(test);
    if (!glState.clipKnown) return;
    if (!glState.clipByStencil) scissorTo(glState.clip);
    else if (stencilBoundary >= 1 && stencilBoundary <= 255)
        glStencilFunc(GL_EQUAL, static_cast<GLint>(stencilBoundary), 0xFF);
    else
        forgetClip();
}

}  // namespace gles

namespace {

// The stencil path clips whenever stencil clipping was asked for or the target has a canvas, whose
// hole the scissor box cannot make; the enabled test must be the one the path writes.
gles::ClipTest clipTestFor(const GLESSurfaceData *surface) {
    return gles::glesClipWithStencil || surface->canvas != nullptr ? gles::ClipTest::kStencil
                                                                   : gles::ClipTest::kScissor;
}

// The clip of each target as its jobs draw with it: the rectangle, and the projection in force at
// the job where it took effect, the first job of a frame or the first with another rectangle (a
// stencil clip turns with the transform it was set under). GL's own stencil may have to be
// written again (another surface drawn, foreign code, a cleared buffer); it is then written under
// that same projection, so that what a job draws depends on the calls alone. Matrix jobs draw
// nothing and take no clip.
struct TargetClip {
    const GLESSurfaceData *surface;
    bool valid;
    GLfloat rect[4];
    bool hasMatrix;  // taken on the stencil path; the scissor box needs none
    GLfloat matrix[16];
};
constexpr int kMaxTargetClips = 16;
TargetClip targetClips[kMaxTargetClips];
int targetClipCount = 0;
int nextReplaced = 0;

TargetClip *lastTargetClip = nullptr;  // a frame draws on one target after another

TargetClip &targetClipOf(const GLESSurfaceData *surface) {
    if (lastTargetClip != nullptr && lastTargetClip->surface == surface) return *lastTargetClip;
    for (int i = 0; i < targetClipCount; ++i)
        if (targetClips[i].surface == surface) return *(lastTargetClip = &targetClips[i]);
    // More targets than entries: one is taken over, and its clip takes effect again there.
    TargetClip &t = targetClipCount < kMaxTargetClips ? targetClips[targetClipCount++]
                                                       : targetClips[nextReplaced++ % kMaxTargetClips];
    t.surface = surface;
    t.valid = false;
    lastTargetClip = &t;
    return t;
}

bool sameClip(const GLfloat *a, const GLfloat *b) {
    // Float comparisons: a NaN differs from everything, so such a clip is applied every time.
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// True when the clip GL holds is the one the job needs on this target: the same rectangle, on
// the same path, with the same canvas hole, in the stencil buffer of the surface drawn now.
bool clipInForce(const GLESSurfaceData *surface, const GLESJob *job, bool byStencil) {
    const gles::ContextState &gl = gles::glState;
    if (!gl.clipKnown || gl.clipByStencil != byStencil || !sameClip(gl.clip, job->clip))
        return false;
    if (!byStencil) return true;  // the scissor box is context state: any surface shares it
    if (gl.stencilSurface != surface->surface) return false;
    const GLESCanvas *c = surface->canvas;
    if (gl.hasHole != (c != nullptr)) return false;
    return c == nullptr || (gl.hole[0] == c->x && gl.hole[1] == c->y && gl.hole[2] == c->width &&
                            gl.hole[3] == c->height);
}

}  // namespace

namespace gles {

void clipTakesEffectAgain(const GLESSurfaceData *surface) { targetClipOf(surface).valid = false; }

void resetTargetClipsForTests() {
    targetClipCount = 0;
    lastTargetClip = nullptr;
    nextReplaced = 0;
}

void applyJobState(GLESSurfaceData *surface, const GLESJob *job, JobKind kind) {
    // Only untextured jobs join the held draws: a matrix job changes the transform they are drawn
    // under, the others draw (or may draw) in their own way.
    if (kind != JobKind::kArrayColour) issueBatch();
    if (kind == JobKind::kMatrix) return;
    const ClipTest test = clipTestFor(surface);
    if (glState.clipTest != test) enableClipTest(test);

    const bool byStencil = test == ClipTest::kStencil;
    TargetClip &taken = targetClipOf(surface);
    const bool takesEffect = !taken.valid || surface->clipDirty || !sameClip(taken.rect, job->clip);
    if (takesEffect) {
        taken.valid = true;
        memcpy(taken.rect, job->clip, sizeof taken.rect);
        taken.hasMatrix = byStencil;
        if (byStencil) glGetFloatv(GL_PROJECTION_MATRIX, taken.matrix);
    }
    if (takesEffect || !clipInForce(surface, job, byStencil)) {
        issueBatch();
        // The stencil counter describes one surface's buffer: another surface's may hold any
        // value from before, so the region starts from a cleared buffer there.
        if (byStencil && glState.stencilSurface != surface->surface) resetStencilBuffer();
        const bool underOwnMatrix = byStencil && !takesEffect && taken.hasMatrix;
        writeClip(job, surface->canvas, underOwnMatrix ? taken.matrix : nullptr);
        glState.clipKnown = true;
        glState.clipByStencil = byStencil;
        memcpy(glState.clip, job->clip, sizeof glState.clip);
        const GLESCanvas *c = surface->canvas;
        glState.hasHole = byStencil && c != nullptr;
        if (glState.hasHole) {
            glState.hole[0] = c->x;
            glState.hole[1] = c->y;
            glState.hole[2] = c->width;
            glState.hole[3] = c->height;
        }
        if (byStencil) glState.stencilSurface = surface->surface;
        // What was put in force through this record, for whoever reads the record.
        memcpy(surface->appliedClip, job->clip, sizeof surface->appliedClip);
        surface->clipDirty = 0;
    }
    // The untextured jobs carry their colour in the colour array: changing GL's current colour
    // from job to job costs the driver more than the array does (the current colour is state that
    // each draw after a change validates anew, the array is data).
    if (kind == JobKind::kArrayColour) {
        useBlend(translucent(job->color));
        memcpy(jobColor, job->color, sizeof jobColor);
        jobTarget = surface;
        memcpy(surface->appliedColor, job->color, sizeof surface->appliedColor);
        return;
    }
    // Images and tiles decide for themselves (their texture may have alpha); the host's job
    // finds blending on, as the target's set-up leaves it.
    if (kind == JobKind::kForeign) useBlend(true);
    useColorArray(false);
    applyColor(surface, job->color);
}

void applyColor(GLESSurfaceData *surface, const GLfloat *color) {
    setCurrentColor(color);
    // The target's own record, also where GL held the colour already from another target's job.
    memcpy(surface->appliedColor, color, sizeof surface->appliedColor);
}

JobKind jobKindOf(GLESJobFunction f) {
    if (f == glesFillRectJob || f == glesDrawRectJob || f == glesDrawLineJob ||
        f == glesDrawShapeJob || f == glesFillArcJob || f == glesFillRoundRectJob)
        return JobKind::kArrayColour;
    if (f == glesDrawImageJob || f == glesTileRectJob || f == glesDrawImage)
        return JobKind::kCurrentColour;
    if (f == glesLoadIdentityJob || f == glesMultMatrixJob) return JobKind::kMatrix;
    return JobKind::kForeign;
}
bool holdInJobColor(const GLfloat *xy, GLsizei count, GLenum mode, GLfloat shiftX,
                    GLfloat shiftY) {
    // Only a job that applyJobState put in force has a target to hold its draws for.
    return jobTarget != nullptr && batchDraw(jobTarget, xy, count, mode, jobColor, shiftX, shiftY);
}

void drawNowInJobColor(const GLfloat *xy, const GLenum *modes, int modeCount, GLsizei count) {
    // What is held first, and then the vertex array aimed here: issuing aims it at the batch.
    issueBatch();
    useTexturing(false);
    useVertexArray(xy, 2, 0);
    if (count < 0 || count > kColorArrayVertices) {
        useColorArray(false);
        setCurrentColor(jobColor);
        for (int i = 0; i < modeCount; ++i) glDrawArrays(modes[i], 0, count);
        return;
    }
    fillVertexColors(count);
    if (glState.colorPointer != vertexColors) {
        glColorPointer(4, GL_FLOAT, 0, vertexColors);
        glState.colorPointer = vertexColors;
    }
    useColorArray(true);
    for (int i = 0; i < modeCount; ++i) glDrawArrays(modes[i], 0, count);
    // GL leaves the current colour undefined after a draw from the colour array.
    glState.colorKnown = false;
}

}  // namespace gles
