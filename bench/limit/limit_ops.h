// limit_ops.h: the fastest frame that puts the same pixels on the screen as the library's, made
// from the GL calls that the library issued while its jobs were posted (each job drawn once), as
// a hand-written renderer would issue them, and the steps between that stream and it:
//
//   Twice      the posted calls, the swap, the posted calls again: each job drawn into both
//              buffers, as the library's replay does
//   Once       the posted calls and the swap: each job drawn once
//   Checked    the same draws, each state call issued only where GL does not already hold the
//              value (colour, enables, client arrays, texture binding and parameters, scissor,
//              stencil, the matrix: a translation the library pushes for a draw kept pushed
//              across draws of the same one), and the eglMakeCurrent of every native's context check kept in place:
//              the fastest frame that still draws each job when it is posted and makes its
//              target current on every call, as the library must
//   Minimal    Checked without the eglMakeCurrent calls
//   Batched    Minimal with consecutive draws under the same state merged into one draw per kind
//              of primitive (triangles, lines, points), and each textured quad's translation put
//              into its vertices
//   HandChecks Hand with the eglMakeCurrent of every native's context check put back in place:
//              the yardstick of a library that batches its jobs (Java may make another context
//              current between two natives, so every native keeps its check)
//   Hand       the limit: the frame a hand would write from the same draws. One vertex array for
//              the frame (positions, texture coordinates and a float colour per vertex,
//              interleaved), filled once and aimed once (again only where 16-bit indices no
//              longer reach); every draw indexed (glDrawElements, GL_TRIANGLES, strips and fans
//              in GL's own vertex order); blending off for opaque draws (every vertex's alpha 1,
//              and untextured or a texture uploaded as GL_RGB or GL_LUMINANCE); draws of any
//              colours under one state merged into one draw, also into the latest draw of their
//              state further back when nothing drawn since overlaps their window-space bounds;
//              translations put into the vertices except under a rotation
//
// Batched reorders draws only among draws of one colour and one state, where the blend of each
// fragment is the same operation whichever comes first; Hand only past draws whose bounds (under
// the matrix in force, a pixel wider on every side) do not meet. The benchmark compares the pixels.
#ifndef GLES_BENCH_LIMIT_OPS_H
#define GLES_BENCH_LIMIT_OPS_H

#include "recording.h"
#include "replay_ops.h"

#include <string>
#include <vector>

namespace limit {

enum Level { Twice, Once, Checked, Minimal, Batched, HandChecks, Hand, kLevels };
const char *levelName(Level level);

struct Counts {
    size_t calls = 0, draws = 0, stateCalls = 0;
    // Hand: what each of its means did. Draws blended by the library drawn with blending off;
    // draws merged into an earlier draw, of them those moved back past other draws; draws whose
    // translation went into their vertices; strips and fans drawn as indexed triangles; the times
    // the frame's array was aimed.
    size_t blendOff = 0, merged = 0, reordered = 0, baked = 0, indexedStrips = 0, aimed = 0;
};
// The means of Hand and what each did, as "name=count" words.
std::string meansOf(const Counts &counts);

// Where the draws of the Minimal and Batched steps take their colour from: the current colour
// (glColor4f where it changes, as the library does), or a colour array filled at each draw with
// the colour the draw needs, as floats or as bytes, for untextured draws only (textured draws then
// disable the array and take the current colour, set again after any draw from the array, which
// leaves it undefined) or for every draw; FloatToggled enables the array for each untextured draw
// and disables it after. Bytes do not give the same pixels for colours between the 256 steps.
// frame_library's "colours" mode measures them against each other; the limit takes FloatAll, of
// those with the same pixels the fastest or as fast as any on llvmpipe.
enum class Colours { Current, FloatUntextured, ByteUntextured, FloatAll, FloatToggled };

// The frame at `level` from the posted calls (the stream up to the flush), ending with the swap.
// The frame starts from the GL state that the same frame leaves, as in a steady run. `before`:
// calls issued before the frame (may be null), for the formats of the textures it draws and the
// matrix and viewport it starts with where the frame itself does not set them.
std::vector<replay::Op> compile(const std::vector<recording::Call> &posted, Level level,
                                Counts *counts, Colours colours = Colours::FloatAll,
                                const std::vector<recording::Call> *before = nullptr);

}  // namespace limit

#endif  // GLES_BENCH_LIMIT_OPS_H
