// gl_state_check.h: compares what the current GL context holds, read back with glGet*, with what
// the library's record of it (gles::glState) says, and with what every job may take for granted.
#ifndef GLES_TEST_GL_STATE_CHECK_H
#define GLES_TEST_GL_STATE_CHECK_H

#include <string>

namespace glstate {

// An empty string when GL holds what the record says: the current colour, the scissor box, which
// clip test is enabled, the stencil test's function, value and mask, the bound texture, blending,
// the vertex array and its pointer, texturing and the texture-coordinate array and its pointer, the
// colour array, its pointer and the colour it is filled with, whether the projection keeps the
// axes and has one unit a pixel; and what every job takes for
// granted: the colour mask open, the projection the current matrix, one deep, and no texturing
// left enabled where the record does not know it. Fields the record marks unknown are not
// compared. Otherwise what differs, one item per line.
std::string mismatches();

}  // namespace glstate

#endif
