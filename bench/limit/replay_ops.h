// replay_ops.h: a recorded frame as a table of calls that a few lines issue again: the
// minimal program of the comparison, used by frame_replay on its own target and, for the time
// comparison, by frame_library right after its own frames on the library's target.
#ifndef GLES_BENCH_REPLAY_OPS_H
#define GLES_BENCH_REPLAY_OPS_H

#include "recording.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <stddef.h>

#include <map>
#include <string>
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
    StencilOp, ColorMask, Clear, GenTexture, DeleteTexture, TexImage2D, TexSubImage2D,
    PixelStorei, FillVertices, ColorPointer, DrawElements, Unknown
};

struct Op {
    Code code;
    GLint i[4];
    GLint j[4];  // the further integer arguments of the texture uploads
    GLfloat f[6];
    GLuint *made;  // a texture the frame makes: the name it got when the frame ran
    const void *ptr;  // DrawElements: the indices (i[0] mode, i[1] count, i[2] type)
    // FillVertices: the vertices (or colours) a draw reads, copied into the array at ptr (the
    // scratch array of the pointer op numbered i[0]) before it draws; no GL call.
    const float *src;
    size_t bytes;
};

// The frame's calls as ops; texture names go through mapName (recorded name -> name here).
// Textures that the frame makes are made again each time it runs (with the recorded pixels, or
// zeros where none were recorded) and deleted by its end.
std::vector<Op> compile(const std::vector<recording::Call> &calls, GLuint (*mapName)(double));

// The texture calls of a frame (glGenTextures, glBindTexture, glDeleteTextures, glTexImage2D,
// glTexSubImage2D, glPixelStorei) as ops: names made by the frame are looked up in `made`.
struct TextureNames {
    GLuint (*mapName)(double);
    std::map<long, GLuint *> made;  // recorded name -> cell of the name made at run time
};
bool isTextureCall(const std::string &name);
// The array elements a glDrawElements reads: 1 + its largest index.
size_t elementsRead(const recording::Call &call);
Op textureOp(const recording::Call &call, TextureNames &names);
Op bindOp(double recordedName, TextureNames &names);
// Deletes, at the frame's end, what it made and did not delete.
void deleteMade(TextureNames &names, std::vector<Op> &ops);
// A FillVertices op for the pointer op numbered pointerOp (size floats per value, the pointer's
// stride, from vertex `first`, `offset` floats into each vertex).
Op fillOp(size_t pointerOp, const std::vector<float> &values, GLint size, GLint stride, GLint first,
          size_t offset);
// Gives every pointer op its scratch array (one per layout) and every FillVertices op the array
// of its pointer.
void placeScratch(std::vector<Op> &ops);
void run(const Target &target, const Op *begin, const Op *end);

// The vertex array and the bound texture, which the library keeps aimed and bound from job to job
// and remembers so: a frame issued beside it puts them back where the library left them (outside
// the time measured), as code sharing a context with a renderer that caches GL state must.
struct Held {
    void *vertexPointer, *colourPointer, *texCoordPointer;
    GLint vertexSize, vertexStride, texture, colourSize, colourType, colourStride, texCoordSize,
        texCoordStride;
    // Texturing, its coordinate array and blending: the library keeps them as its last draw
    // left them.
    GLboolean vertexArray, colourArray, texCoordArray, texturing, blend;
    GLfloat colour[4];  // the current colour, which the library sets only where it changes
};
Held holdLibraryState();
void restoreLibraryState(const Held &held);

}  // namespace replay

#endif  // GLES_BENCH_REPLAY_OPS_H
