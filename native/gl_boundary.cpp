// The boundary between the library's GL and everybody else's. The record of what GL holds
// (gl_state.cpp) lets each job issue only what differs; it holds only while the library alone
// changes the context. Where other code gets the context (a host's job function, a canvas's run(),
// a host between natives inside glesBeginForeignGL/glesEndForeignGL), the library saves beforehand
// what it cannot rebuild, and afterwards puts back the state every job takes for granted and
// forgets what the record says of the rest. Like a GL pipeline that flushes before foreign code and
// assumes nothing after it, but at the cost of a few calls only where foreign code runs.
#include "gles_private.h"

#include <stdio.h>

namespace {

// Brackets open now, innermost last: a job of the library's that runs inside one (a canvas's
// run() calling a native) is itself a boundary for the foreign code around it.
constexpr int kMaxBrackets = 8;
gles::ForeignGLSaved *openBrackets[kMaxBrackets];
// The host's own brackets (the exported pair), whose saved state lives here.
gles::ForeignGLSaved hostBrackets[kMaxBrackets];
int hostBracketCount = 0;

void pushBracket(gles::ForeignGLSaved *saved) {
    if (gles::openForeignBrackets < kMaxBrackets) openBrackets[gles::openForeignBrackets] = saved;
    ++gles::openForeignBrackets;
}

void popBracket() {
    if (gles::openForeignBrackets > 0) --gles::openForeignBrackets;
}

// Pops a matrix stack down to the one matrix the library uses; foreign code that pushed without
// popping would make the textured quads' push overflow.
void popToBottom(GLenum mode, GLenum depthQuery) {
    glMatrixMode(mode);
    GLint depth = 1;
    glGetIntegerv(depthQuery, &depth);
    for (; depth > 1; --depth) glPopMatrix();
}

void restoreLibraryState(const gles::ForeignGLSaved &saved, jint changed) {
    using gles::glState;
    if (changed & GLES_GL_ARRAYS) {
        // The texture unit of every client array the library sets is the first one.
        glClientActiveTexture(GL_TEXTURE0);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glState.colorArray = gles::Switch::kDisabled;
        glState.colorPointer = nullptr;
        glState.texCoordArray = gles::Switch::kDisabled;
        glState.texCoordPointer = nullptr;
        gles::forgetVertexArray();
    }
    if (changed & GLES_GL_TEXTURE) {
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_TEXTURE_2D);
        glState.texturing = gles::Switch::kDisabled;
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glState.texture = 0;
        // Foreign code holding a cached texture's name may have set its parameters.
        gles::forgetTextureSampling();
    }
    if (changed & GLES_GL_COLOR) glState.colorKnown = false;
    if (changed & GLES_GL_CLIP) gles::reissueClipState();
    if (changed & GLES_GL_STENCIL_BUFFER) {
        // Values written into the stencil buffer: none of it counts any more.
        resetStencilBuffer();
        glState.stencilSurface = EGL_NO_SURFACE;
    }
    if (changed & GLES_GL_BLEND) {
        glEnable(GL_BLEND);
        glState.blend = gles::Switch::kEnabled;
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Tests and switches the library never turns on, which would drop or shade its pixels.
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
    }
    if (changed & GLES_GL_MATRIX) {
        popToBottom(GL_TEXTURE, GL_TEXTURE_STACK_DEPTH);
        glLoadIdentity();
        popToBottom(GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH);
        glLoadIdentity();
        popToBottom(GL_PROJECTION, GL_PROJECTION_STACK_DEPTH);
        gles::loadProjection(saved);
    }
    // Any surface, or another context, may have been made current.
    glState.current = EGL_NO_SURFACE;
}

}  // namespace

namespace gles {

int openForeignBrackets = 0;

void saveProjection(ForeignGLSaved &saved) {
    glGetFloatv(GL_PROJECTION_MATRIX, saved.projection);
    glGetIntegerv(GL_VIEWPORT, saved.viewport);
}

void loadProjection(const ForeignGLSaved &saved) {
    issueBatch();
    projectionChanged();
    glLoadMatrixf(saved.projection);
    glViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
}
bool stateRecordOn = true;

void beginForeignGL(ForeignGLSaved &saved) {
    // What the library drew comes before whatever the foreign code draws or reads, which finds
    // texturing and the texture-coordinate array off.
    issueBatch();
    useTexturing(false);
    saveProjection(saved);
    pushBracket(&saved);
}

void endForeignGL(const ForeignGLSaved &saved, jint changed) {
    popBracket();
    restoreLibraryState(saved, changed);
}

void putBackForLibraryJob() {
    if (openForeignBrackets > kMaxBrackets) return;
    // A native called from foreign code: GL holds whatever that code left.
    restoreLibraryState(*openBrackets[openForeignBrackets - 1], GLES_GL_ALL);
}

void saveForForeignCode() {
    issueBatch();
    if (openForeignBrackets > kMaxBrackets) return;
    // The job may have changed the transform: that is what the foreign code's end puts back.
    saveProjection(*openBrackets[gles::openForeignBrackets - 1]);
}

void setStateRecordForTests(bool on) { stateRecordOn = on; }

void issueAllState() {
    issueBatch();
    ForeignGLSaved saved;
    saveProjection(saved);
    restoreLibraryState(saved, GLES_GL_ALL);
}

void resetBoundaryForTests() {
    openForeignBrackets = 0;
    blendOnlyWhereNeeded = true;
    hostBracketCount = 0;
    stateRecordOn = true;
}

}  // namespace gles

extern "C" {

GLES_EXPORT void glesBeginForeignGL(void) {
    gles::issueBatchWhereverCurrent();
    if (hostBracketCount >= kMaxBrackets) {
        fputs("glesBeginForeignGL: brackets nested too deep: ignored\n", stderr);
        ++hostBracketCount;
        return;
    }
    gles::beginForeignGL(hostBrackets[hostBracketCount++]);
}

GLES_EXPORT void glesEndForeignGL(jint changed) {
    if (hostBracketCount == 0) {
        fputs("glesEndForeignGL: no glesBeginForeignGL to end\n", stderr);
        return;
    }
    --hostBracketCount;
    if (hostBracketCount >= kMaxBrackets) return;  // its begin was ignored
    gles::endForeignGL(hostBrackets[hostBracketCount], changed & (GLES_GL_ALL | GLES_GL_STENCIL_BUFFER));
}

}  // extern "C"
