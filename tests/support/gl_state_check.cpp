// Reads the current context's state back and compares it with the library's record of it.
#include "gl_state_check.h"

#include "gles_private.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace glstate {

namespace {

void note(std::string &out, const char *fmt, double a, double b) {
    char line[160];
    // snprintf cuts a message longer than the buffer and still terminates it, so the newline is
    // appended separately and each item keeps its own line.
    snprintf(line, sizeof line, fmt, a, b);
    out += line;
    out += '\n';
}

bool enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

}  // namespace

std::string mismatches() {
    const gles::ContextState &gl = gles::glState;
    std::string out;

    // Colours outside [0, 1] or not numbers may be held clamped: only plain ones are compared.
    if (gl.colorKnown) {
        bool plain = true;
        for (GLfloat c : gl.color) plain = plain && c >= 0.0f && c <= 1.0f;
        if (plain) {
            GLfloat held[4];
            glGetFloatv(GL_CURRENT_COLOR, held);
            for (int i = 0; i < 4; ++i)
                if (fabsf(held[i] - gl.color[i]) > 1e-6f)
                    note(out, "colour component held %g, recorded %g", held[i], gl.color[i]);
        }
    }

    if (gl.clipTest != gles::ClipTest::kUnknown) {
        const bool stencil = gl.clipTest == gles::ClipTest::kStencil;
        if (enabled(GL_STENCIL_TEST) != stencil)
            note(out, "stencil test enabled %g, recorded %g", enabled(GL_STENCIL_TEST), stencil);
        if (enabled(GL_SCISSOR_TEST) != !stencil)
            note(out, "scissor test enabled %g, recorded %g", enabled(GL_SCISSOR_TEST), !stencil);
    }

    if (gl.clipKnown && !gl.clipByStencil) {
        // Truncated toward zero; a negative side is an empty box.
        GLint box[4], want[4];
        glGetIntegerv(GL_SCISSOR_BOX, box);
        for (int i = 0; i < 4; ++i) {
            want[i] = gles::truncateToInt(gl.clip[i]);
            if (i >= 2 && want[i] < 0) want[i] = 0;
            if (box[i] != want[i])
                note(out, "scissor box value held %g, recorded %g", box[i], want[i]);
        }
    }
    // GL reports the stencil value clamped to the surface's stencil bits: a configuration
    // without a stencil buffer (the host may choose one) holds none to compare.
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    if (gl.clipKnown && gl.clipByStencil && stencilBits >= 8) {
        GLint func = 0, ref = 0, mask = 0;
        glGetIntegerv(GL_STENCIL_FUNC, &func);
        glGetIntegerv(GL_STENCIL_REF, &ref);
        glGetIntegerv(GL_STENCIL_VALUE_MASK, &mask);
        if (func != GL_EQUAL) note(out, "stencil function 0x%04x, not 0x%04x", func, GL_EQUAL);
        if (ref != static_cast<GLint>(gles::stencilBoundary))
            note(out, "stencil value held %g, counter %g", ref, gles::stencilBoundary);
        if ((mask & 0xFF) != 0xFF) note(out, "stencil mask 0x%02x, not 0x%02x", mask, 0xFF);
    }

    if (gl.texture != 0) {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        if (static_cast<GLuint>(bound) != gl.texture)
            note(out, "bound texture %g, recorded %g", bound, gl.texture);
    }

    GLboolean colorMask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    for (int i = 0; i < 4; ++i)
        if (colorMask[i] != GL_TRUE) note(out, "colour mask component %g closed (%g)", i, 0);

    GLint mode = 0, depth = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    if (mode != GL_PROJECTION) note(out, "matrix mode 0x%04x, not 0x%04x", mode, GL_PROJECTION);
    if (depth != 1) note(out, "projection stack depth %g, not %g", depth, 1);
    // What the record says of the projection (whether it keeps the axes, and one unit a pixel),
    // asked of GL as the library asks it.
    if (gl.keepsAxes != gles::Switch::kUnknown) {
        GLfloat m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        const bool axes = m[1] == 0.0f && m[4] == 0.0f;
        const bool unit = axes && viewport[2] > 0 && viewport[3] > 0 &&
                          fabsf(m[0] * static_cast<GLfloat>(viewport[2]) - 2.0f) <= 1e-5f &&
                          fabsf(m[5] * static_cast<GLfloat>(viewport[3]) - 2.0f) <= 1e-5f;
        if (axes != (gl.keepsAxes == gles::Switch::kEnabled))
            note(out, "projection keeps the axes: %g, recorded %g", axes, gl.keepsAxes == gles::Switch::kEnabled);
        else if (unit != gl.unitScale)
            note(out, "projection of one unit a pixel: %g, recorded %g", unit, gl.unitScale);
    }
    if (gl.vertexPointer != nullptr) {
        GLvoid *pointer = nullptr;
        GLint size = 0, stride = 0;
        glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
        glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &size);
        glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
        if (glIsEnabled(GL_VERTEX_ARRAY) != GL_TRUE)
            note(out, "vertex array disabled (%g), recorded enabled (%g)", 0, 1);
        if (pointer != gl.vertexPointer) note(out, "vertex pointer differs from the record (%g, %g)", 0, 1);
        if (size != gl.vertexSize) note(out, "vertex size held %g, recorded %g", size, gl.vertexSize);
        if (stride != gl.vertexStride)
            note(out, "vertex stride held %g, recorded %g", stride, gl.vertexStride);
    }
    // Texturing and its coordinate array as the record says (an image leaves them on for the
    // next one); unknown only where foreign code may have left them either way.
    if (gl.texturing != gles::Switch::kUnknown) {
        const bool recorded = gl.texturing == gles::Switch::kEnabled;
        if (enabled(GL_TEXTURE_2D) != recorded)
            note(out, "texturing enabled %g, recorded %g", enabled(GL_TEXTURE_2D), recorded);
    }
    if (gl.texCoordArray != gles::Switch::kUnknown) {
        const bool held = glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_TRUE;
        const bool recorded = gl.texCoordArray == gles::Switch::kEnabled;
        if (held != recorded) note(out, "texture-coordinate array enabled %g, recorded %g", held, recorded);
    }
    if (gl.texCoordPointer != nullptr) {
        GLvoid *pointer = nullptr;
        glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
        if (pointer != gl.texCoordPointer)
            note(out, "texture-coordinate pointer differs from the record (%g, %g)", 0, 1);
    }
    // The draws that take no texture find it off, whatever the record says.
    if (gl.vertexPointer != nullptr && gl.texturing == gles::Switch::kUnknown && enabled(GL_TEXTURE_2D))
        note(out, "texturing enabled with the record unknown (%g, %g)", 1, 0);
    if (gl.colorArray != gles::Switch::kUnknown) {
        const bool held = glIsEnabled(GL_COLOR_ARRAY) == GL_TRUE;
        const bool recorded = gl.colorArray == gles::Switch::kEnabled;
        if (held != recorded) note(out, "colour array enabled %g, recorded %g", held, recorded);
    }
    if (gl.blend != gles::Switch::kUnknown) {
        const bool held = enabled(GL_BLEND);
        const bool recorded = gl.blend == gles::Switch::kEnabled;
        if (held != recorded) note(out, "blending enabled %g, recorded %g", held, recorded);
    }
    if (gl.colorPointer != nullptr) {
        GLvoid *pointer = nullptr;
        GLint size = 0, type = 0, stride = 0;
        glGetPointerv(GL_COLOR_ARRAY_POINTER, &pointer);
        glGetIntegerv(GL_COLOR_ARRAY_SIZE, &size);
        glGetIntegerv(GL_COLOR_ARRAY_TYPE, &type);
        glGetIntegerv(GL_COLOR_ARRAY_STRIDE, &stride);
        if (pointer != gl.colorPointer) note(out, "colour pointer differs from the record (%g, %g)", 0, 1);
        if (size != 4 || type != GL_FLOAT || stride != 0)
            note(out, "colour array of %g components (type 0x%04x), not four floats", size, type);
        // What the next draw of the same colour reuses without filling it again.
        const GLfloat *colors = static_cast<const GLfloat *>(pointer);
        for (GLsizei i = 0; pointer == gl.colorPointer && i < gl.colorsFilled; ++i)
            if (memcmp(colors + 4 * i, gl.colorsFilledWith, sizeof gl.colorsFilledWith) != 0) {
                note(out, "colour array vertex %g of %g filled holds another colour", i, gl.colorsFilled);
                break;
            }
    }
    return out;
}

}  // namespace glstate
