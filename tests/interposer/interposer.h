// interposer.h: the test-only GL/EGL interposer. It defines the GL and EGL entry points the
// library calls, records each call with its arguments, forwards it to Mesa and can inject faults.
#ifndef GLES_TEST_INTERPOSER_H
#define GLES_TEST_INTERPOSER_H

#include <EGL/egl.h>
#include <GLES/gl.h>

#include <string>
#include <vector>

namespace gli {

struct Call {
    std::string name;         // "glColor4f"
    std::string text;         // "glColor4f(1, 0, 0, 1)"
    std::vector<double> args; // the numeric arguments in order (pointers omitted)
    // glDrawArrays: the positions of the drawn vertices as GL will read them (size floats each);
    // glMultMatrixf: the 16 floats; glTexCoordPointer draws: see texCoords.
    std::vector<float> vertices;
    std::vector<float> texCoords;  // glDrawArrays with the texture-coordinate array enabled
    std::vector<float> colors;     // glDrawArrays with the colour array enabled: 4 per vertex
    // glDrawElements (GL_UNSIGNED_SHORT): the indices, and in vertices, texCoords and colors the
    // array elements 0 to the largest index.
    std::vector<unsigned> indices;
    // glTexImage2D / glTexSubImage2D with data, while setRecordPixels is on: the bytes GL reads.
    std::vector<unsigned char> pixels;
};

// Recording is on by default; clear() forgets what was recorded. While it is off and nothing is
// injected, a call costs one check and the forwarding.
void setRecording(bool on);
// Keep the bytes that texture uploads read (off by default, and after reset()).
void setRecordPixels(bool on);
void clear();
const std::vector<Call> &calls();
std::vector<Call> callsNamed(const std::string &name);
size_t count(const std::string &name);
// The recorded calls, one per line ("glEnable(0x0BE2)"), optionally only those named.
std::string trace();
std::string trace(const std::vector<std::string> &names);

// EGL faults: the next `times` calls of `function` are not forwarded and fail (EGL_FALSE,
// EGL_NO_SURFACE or EGL_NO_CONTEXT); the following eglGetError reports `error`.
// "eglChooseConfig" can also be made to succeed with no configuration (noMatch).
void failEgl(const std::string &function, int times = 1, EGLint error = EGL_BAD_ALLOC);
void chooseConfigFindsNothing(int times = 1);
// The next eglGetError / glGetError returns this code (for the error-name tables).
void setNextEglError(EGLint error);
void setNextGlError(GLenum error);
// GL faults: after each of the next `times` calls of `afterFunction`, the next glGetError returns
// `error` (and the real error state is left alone).
void injectGlErrorAfter(const std::string &afterFunction, GLenum error, int times = 1);

// After every forwarded eglSwapBuffers of a surface whose EGL_SWAP_BEHAVIOR is not
// EGL_BUFFER_PRESERVED, clear the new back buffer to this colour (on by default, magenta): Mesa
// keeps the old contents, which would hide a missing replay. A surface that asked EGL to keep its
// buffer keeps it.
void setPoisonOnSwap(bool on, float r = 1, float g = 0, float b = 1, float a = 1);

// Other drivers' lawful behaviour, which Mesa does not show (each off by default and after
// reset()):
// - after every draw that took its colours from the colour array, GL's current colour is set to
//   this one behind the library's back: GL leaves it undefined then, and Mesa leaves it alone;
void setScribbleColorAfterColorArray(bool on, float r = 0.25f, float g = 0.5f, float b = 0.75f,
                                     float a = 0.5f);
// - after every forwarded eglSwapBuffers, the whole stencil buffer of the new back buffer holds
//   `value` (negative: off): EGL keeps at most the colour buffer, even of a surface told to keep
//   its buffer, and Mesa keeps the stencil too;
void setScribbleStencilOnSwap(int value);
// - eglQuerySurface of EGL_SWAP_BEHAVIOR answers `value` (0: Mesa's own answer), as a
//   configuration that keeps its buffers whatever it is asked would.
void reportSwapBehaviour(EGLint value);

// Clears the record and every injection; poison back on.
void reset();

}  // namespace gli

#endif  // GLES_TEST_INTERPOSER_H
