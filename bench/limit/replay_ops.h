// replay_ops.h: a recorded frame as a table of calls that a few lines issue again: the
// minimal program of the comparison, used by frame_replay on its own target and, for the time
// comparison, by frame_library right after its own frames on the library's target.
#ifndef GLES_BENCH_REPLAY_OPS_H
#define GLES_BENCH_REPLAY_OPS_H

#include "recording.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <stddef.h>

#include <vector>

namespace replay {

struct Target {
    EGLDisplay display;
    EGLSurface surface;
    EGLContext context;
};

enum Code : unsigned char {
    MakeCurrent, SwapBuffers, Scissor, Color4f, PushMatrix, PopMatrix, Translatef, VertexPointer,
    TexCoordPointer, EnableClientState, DisableClientState, DrawArrays, Enable, Disable,
    BindTexture, TexParameteri, MultMatrixf, LoadIdentity, Orthof, Viewport, StencilFunc,
    StencilOp, ColorMask, Clear, Unknown
};

struct Op {
    Code code;
    GLint i[4];
    GLfloat f[6];
    const void *ptr;
    // Pointer calls: the vertices to copy into ptr first (none for a texture-coordinate pointer
    // that shares the vertex pointer's storage).
    const float *src;
    size_t bytes;
};

// The frame's calls as ops; texture names go through mapName (recorded name -> name here).
std::vector<Op> compile(const std::vector<recording::Call> &calls, GLuint (*mapName)(double));
void run(const Target &target, const Op *begin, const Op *end);

}  // namespace replay

#endif  // GLES_BENCH_REPLAY_OPS_H
