#include "replay_ops.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace replay {

namespace {

const std::map<std::string, Code> kCodes = {
    {"eglMakeCurrent", MakeCurrent}, {"eglSwapBuffers", SwapBuffers}, {"glScissor", Scissor},
    {"glColor4f", Color4f}, {"glPushMatrix", PushMatrix}, {"glPopMatrix", PopMatrix},
    {"glTranslatef", Translatef}, {"glVertexPointer", VertexPointer},
    {"glTexCoordPointer", TexCoordPointer}, {"glEnableClientState", EnableClientState},
    {"glDisableClientState", DisableClientState}, {"glDrawArrays", DrawArrays},
    {"glDrawElements", DrawElements},
    {"glEnable", Enable}, {"glDisable", Disable}, {"glBindTexture", BindTexture},
    {"glTexParameteri", TexParameteri}, {"glMultMatrixf", MultMatrixf},
    {"glLoadIdentity", LoadIdentity}, {"glOrthof", Orthof}, {"glViewport", Viewport},
    {"glStencilFunc", StencilFunc}, {"glStencilOp", StencilOp}, {"glColorMask", ColorMask},
    {"glClear", Clear},
};

// Storage of the vertex data and the scratch arrays; lives as long as the program.
std::vector<std::unique_ptr<float[]>> pool;

// The frame as a table of calls. Pointer calls stay where the library issued them, aimed at one
// scratch array per layout; before each draw, the vertices it read are copied into the array its
// pointer is aimed at, as a renderer fills its array and draws (GL reads client arrays when it
// draws, so a pointer kept from draw to draw serves new data). A texture-coordinate pointer whose
// stride matches the vertex pointer's and leaves room after the positions shares its storage,
// interleaved, as the library's textured quads lay them out.
float *laid(const std::vector<float> &values, GLint size, GLint stride, GLint first, size_t offset,
            size_t *bytes) {
    // Strides are in bytes and the array holds floats; stride 0 means tightly packed, so the step
    // is then the size itself. With 8 values, size 2, stride 16 and first 0, the step is 4 floats,
    // n is 4 vertices, and the copy takes 16 floats or 64 bytes.
    const size_t per = static_cast<size_t>(stride ? stride / 4 : size);
    const size_t n = values.size() / static_cast<size_t>(size);
    // Room for the vertices before first is included, left at zero, because glDrawArrays counts
    // first from the start of the array.
    const size_t floats = (static_cast<size_t>(first) + n) * per;
    pool.emplace_back(new float[floats + 8]());
    float *base = pool.back().get();
    for (size_t v = 0; v < n; ++v)
        memcpy(base + (static_cast<size_t>(first) + v) * per + offset, values.data() + v * size,
               static_cast<size_t>(size) * sizeof(float));
    *bytes = floats * sizeof(float);
    return base;
}

// Allocates whichever is larger, the recorded bytes or atLeast, rounded up to whole floats plus
// one; what the recording doesn't fill stays zero. An upload without recorded pixels therefore
// still gives GL enough memory to read.
const void *keepBytes(const std::vector<unsigned char> &bytes, size_t atLeast) {
    pool.emplace_back(new float[(std::max(bytes.size(), atLeast) + 3) / 4 + 1]());
    if (!bytes.empty()) memcpy(pool.back().get(), bytes.data(), bytes.size());
    return pool.back().get();
}

}  // namespace

size_t elementsRead(const recording::Call &c) {
    size_t n = 0;
    for (unsigned i : c.indices) n = std::max(n, static_cast<size_t>(i) + 1);
    return n;
}

// compile sends these names to textureOp, whose last branch takes whatever isn't matched before it
// as a texture upload. A name added here needs its own branch there.
bool isTextureCall(const std::string &n) {
    return n == "glGenTextures" || n == "glBindTexture" || n == "glDeleteTextures" ||
           n == "glTexImage2D" || n == "glTexSubImage2D" || n == "glPixelStorei";
}

// A texture that the frame itself generated has a new name on each run, so the op keeps the
// address of its slot and run reads the name from it. Other names are known beforehand and go
// through mapName once, here.
Op bindOp(double recorded, TextureNames &names) {
    Op op{};
    op.code = BindTexture;
    op.i[0] = GL_TEXTURE_2D;
    auto it = names.made.find(static_cast<long>(recorded));
    if (it != names.made.end()) op.made = it->second;
    else op.i[1] = static_cast<GLint>(names.mapName(recorded));
    return op;
}

Op textureOp(const recording::Call &c, TextureNames &names) {
    Op op{};
    // An argument that the recording lacks reads as 0.
    auto i = [&](size_t k) { return k < c.args.size() ? static_cast<GLint>(c.args[k]) : 0; };
    const std::string &n = c.name;
    if (n == "glBindTexture") return bindOp(c.args[1], names);
    if (n == "glGenTextures") {
        op.code = GenTexture;
        // One float's storage holds the GLuint that glGenTextures writes on each run. The map ties
        // the recorded name to this slot, so later binds and deletes in the frame find it.
        pool.emplace_back(new float[1]());
        op.made = reinterpret_cast<GLuint *>(pool.back().get());
        names.made[c.result] = op.made;
    } else if (n == "glDeleteTextures") {
        op.code = DeleteTexture;
        const long name = static_cast<long>(c.args.size() > 1 ? c.args[1] : 0);
        auto it = names.made.find(name);
        if (it != names.made.end()) {
            op.made = it->second;
            // Forgetting the name keeps deleteMade from deleting the texture again, and lets the
            // frame generate the same recorded name anew with another slot. The old slot itself
            // stays in the pool, as ops still point to it.
            names.made.erase(it);
        } else {
            op.i[0] = static_cast<GLint>(names.mapName(static_cast<double>(name)));
        }
    } else if (n == "glPixelStorei") {
        op.code = PixelStorei;
        op.i[0] = i(0);
        op.i[1] = i(1);
    } else {  // glTexImage2D: target level ifmt w h border fmt type; glTexSubImage2D: target level x y w h fmt type
        const bool image = n == "glTexImage2D";
        op.code = image ? TexImage2D : TexSubImage2D;
        // The eight integer arguments are split in recorded order, the first four into i and the
        // rest into j; run puts them together again in the same order.
        for (int k = 0; k < 4; ++k) op.i[k] = i(static_cast<size_t>(k));
        for (int k = 0; k < 4; ++k) op.j[k] = i(static_cast<size_t>(4 + k));
        const GLint w = image ? i(3) : i(4), h = image ? i(4) : i(5);
        // Sized for 4 bytes per pixel, so a 16 x 8 upload gets at least 512 bytes. Without a data
        // pointer ptr stays null, with which glTexImage2D allocates storage and uploads nothing.
        if (c.pointer) op.ptr = keepBytes(c.pixels, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    }
    return op;
}

// Appends a delete for each texture that the frame generated and left alive. Without it, running
// the table over and over would pile up textures.
void deleteMade(TextureNames &names, std::vector<Op> &ops) {
    for (auto &entry : names.made) {
        Op op{};
        op.code = DeleteTexture;
        op.made = entry.second;
        ops.push_back(op);
    }
    names.made.clear();
}

// The op names its pointer op by index and holds its own laid-out copy in src. Its destination
// stays null until placeScratch sets it.
Op fillOp(size_t pointerOp, const std::vector<float> &values, GLint size, GLint stride, GLint first,
          size_t offset) {
    Op op{};
    op.code = FillVertices;
    op.i[0] = static_cast<GLint>(pointerOp);
    op.src = laid(values, size, stride, first, offset, &op.bytes);
    return op;
}

// Pointer ops with the same code, size and stride share one array, as large as the biggest fill
// aimed at that layout: fills of 64 and 96 bytes give an array for 96, plus 16 spare floats.
// Sharing works because each draw's fill comes right before it. This must run after the last op is
// in the table, or a later fill could outgrow its array.
void placeScratch(std::vector<Op> &ops) {
    auto key = [](const Op &p) { return std::vector<GLint>{p.code, p.i[0], p.i[2]}; };
    std::map<std::vector<GLint>, size_t> bytes;
    for (const Op &op : ops)
        if (op.code == FillVertices) {
            size_t &b = bytes[key(ops[static_cast<size_t>(op.i[0])])];
            b = std::max(b, op.bytes + (op.i[1] ? 0 : 0));
        }
    std::map<std::vector<GLint>, float *> scratch;
    for (Op &op : ops) {
        if (op.code != VertexPointer && op.code != TexCoordPointer && op.code != ColorPointer) continue;
        if (op.code == TexCoordPointer && op.i[3] > 0) continue;  // shares a vertex pointer's
        float *&s = scratch[key(op)];
        if (s == nullptr) {
            pool.emplace_back(new float[bytes[key(op)] / sizeof(float) + 16]());
            s = pool.back().get();
        }
        op.ptr = s;
    }
    // A second pass, since these addresses derive from those just set: an interleaved texture
    // pointer lies j[0] floats into its vertex array, and a fill writes where its pointer op aims.
    for (Op &op : ops) {
        if (op.code == TexCoordPointer && op.i[3] > 0)
            op.ptr = static_cast<const float *>(ops[static_cast<size_t>(op.i[3] - 1)].ptr) + op.j[0];
        if (op.code == FillVertices) op.ptr = ops[static_cast<size_t>(op.i[0])].ptr;
    }
}

std::vector<Op> compile(const std::vector<recording::Call> &calls, GLuint (*mapName)(double)) {
    std::vector<Op> ops;
    TextureNames names{mapName, {}};
    // The pointers GL holds when the frame starts: those the frame leaves, frame after frame.
    const recording::Call *lastVertex = nullptr, *lastTex = nullptr, *lastColour = nullptr;
    for (const recording::Call &c : calls) {
        if (c.name == "glVertexPointer") lastVertex = &c;
        if (c.name == "glTexCoordPointer") lastTex = &c;
        if (c.name == "glColorPointer") lastColour = &c;
    }
    size_t vertexOp = SIZE_MAX, texOp = SIZE_MAX, colourOp = SIZE_MAX;
    auto pointer = [&](Code code, const recording::Call &c) {
        Op op{};
        op.code = code;
        for (size_t k = 0; k < c.args.size() && k < 3; ++k) op.i[k] = static_cast<GLint>(c.args[k]);
        // Interleaved after the vertex pointer's positions: i[3] names that pointer (plus one),
        // j[0] the offset in floats.
        if (code == TexCoordPointer && vertexOp != SIZE_MAX && op.i[2] != 0 &&
            op.i[2] == ops[vertexOp].i[2] && op.i[2] >= (ops[vertexOp].i[0] + op.i[0]) * 4) {
            op.i[3] = static_cast<GLint>(vertexOp + 1);
            op.j[0] = ops[vertexOp].i[0];
        }
        ops.push_back(op);
        (code == VertexPointer ? vertexOp : code == ColorPointer ? colourOp : texOp) = ops.size() - 1;
    };
    // A frame that never sets the pointer draws with the one it found: aimed as its first draw reads.
    recording::Call firstLayout;
    if (lastVertex == nullptr)
        for (const recording::Call &c : calls)
            if (c.name == "glDrawArrays" && c.args.size() > 2 && c.args[2] > 0 && !c.vertices.empty()) {
                firstLayout.name = "glVertexPointer";
                firstLayout.args = {static_cast<double>(c.vertices.size()) / c.args[2], GL_FLOAT, 0};
                lastVertex = &firstLayout;
                break;
            } else if (c.name == "glDrawElements" && !c.indices.empty() && !c.vertices.empty()) {
                firstLayout.name = "glVertexPointer";
                firstLayout.args = {static_cast<double>(c.vertices.size()) / elementsRead(c), GL_FLOAT, 0};
                lastVertex = &firstLayout;
                break;
            }
    // Likewise the colour and texture-coordinate pointers, which the library sets once and keeps:
    // aimed at separate floats as the first draw that reads them.
    auto firstReading = [&](std::vector<float> recording::Call::*values, const char *name,
                            double size, recording::Call &made) -> const recording::Call * {
        for (const recording::Call &c : calls)
            if ((c.name == "glDrawArrays" || c.name == "glDrawElements") && !(c.*values).empty()) {
                made.name = name;
                made.args = {size, GL_FLOAT, 0};
                return &made;
            }
        return nullptr;
    };
    recording::Call firstColours, firstTexCoords;
    if (lastColour == nullptr) lastColour = firstReading(&recording::Call::colors, "glColorPointer", 4, firstColours);
    if (lastTex == nullptr) lastTex = firstReading(&recording::Call::texCoords, "glTexCoordPointer", 2, firstTexCoords);
    if (lastVertex) pointer(VertexPointer, *lastVertex);
    if (lastTex) pointer(TexCoordPointer, *lastTex);
    if (lastColour) pointer(ColorPointer, *lastColour);
    for (const recording::Call &c : calls) {
        if (isTextureCall(c.name)) {
            ops.push_back(textureOp(c, names));
            continue;
        }
        if (c.name.compare(0, 5, "glGet") == 0) continue;  // the image job's error check: no drawing
        if (c.name == "glVertexPointer" || c.name == "glTexCoordPointer" || c.name == "glColorPointer") {
            pointer(c.name == "glVertexPointer" ? VertexPointer
                    : c.name == "glColorPointer" ? ColorPointer : TexCoordPointer, c);
            continue;
        }
        auto it = kCodes.find(c.name);
        if (it == kCodes.end()) {
            fprintf(stderr, "frame_replay: no replay for %s in the frame\n", c.name.c_str());
            exit(1);
        }
        Op op{};
        op.code = it->second;
        for (size_t k = 0; k < c.args.size() && k < 6; ++k) {
            if (k < 4) op.i[k] = static_cast<GLint>(c.args[k]);
            op.f[k] = static_cast<GLfloat>(c.args[k]);
        }
        if (op.code == MultMatrixf) {
            pool.emplace_back(new float[16]);
            memcpy(pool.back().get(), c.vertices.data(), 16 * sizeof(float));
            op.ptr = pool.back().get();
        }
        if (op.code == DrawElements) {
            if (c.indices.empty()) {
                fprintf(stderr, "frame_replay: a glDrawElements recorded without its indices\n");
                exit(1);
            }
            // The indices as the library gave them; the array elements they reach from element 0.
            std::vector<GLushort> indices(c.indices.begin(), c.indices.end());
            pool.emplace_back(new float[(indices.size() * sizeof(GLushort) + 3) / 4 + 1]());
            memcpy(pool.back().get(), indices.data(), indices.size() * sizeof(GLushort));
            op.ptr = pool.back().get();
            op.i[2] = GL_UNSIGNED_SHORT;
            op.i[3] = 0;  // draws from element 0
        }
        if ((op.code == DrawArrays || op.code == DrawElements) && vertexOp != SIZE_MAX) {
            const GLint first = op.code == DrawArrays ? op.i[1] : 0;
            const Op vp = ops[vertexOp];
            const bool withTex = !c.texCoords.empty() && texOp != SIZE_MAX;
            const Op tp = withTex ? ops[texOp] : Op{};
            if (!c.vertices.empty()) {
                Op fill = fillOp(vertexOp, c.vertices, vp.i[0], vp.i[2], first, 0);
                // Interleaved texture coordinates go into the same copy, after the positions.
                if (withTex && tp.i[3] > 0) {
                    const size_t per = static_cast<size_t>(vp.i[2] / 4);
                    float *base = const_cast<float *>(fill.src);
                    for (size_t v = 0; v * 2 + 1 < c.texCoords.size(); ++v)
                        memcpy(base + (static_cast<size_t>(first) + v) * per + static_cast<size_t>(tp.j[0]),
                               c.texCoords.data() + v * 2, 2 * sizeof(float));
                }
                ops.push_back(fill);
            }
            if (withTex && tp.i[3] == 0) ops.push_back(fillOp(texOp, c.texCoords, tp.i[0], tp.i[2], first, 0));
            if (!c.colors.empty() && colourOp != SIZE_MAX) {
                const Op cp = ops[colourOp];
                ops.push_back(fillOp(colourOp, c.colors, cp.i[0], cp.i[2], first, 0));
            }
        }
        ops.push_back(op);
    }
    deleteMade(names, ops);
    placeScratch(ops);
    return ops;
}

Held holdLibraryState() {
    Held h{};
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &h.vertexPointer);
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &h.vertexSize);
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &h.vertexStride);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &h.texture);
    h.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
    glGetPointerv(GL_COLOR_ARRAY_POINTER, &h.colourPointer);
    glGetIntegerv(GL_COLOR_ARRAY_SIZE, &h.colourSize);
    glGetIntegerv(GL_COLOR_ARRAY_TYPE, &h.colourType);
    glGetIntegerv(GL_COLOR_ARRAY_STRIDE, &h.colourStride);
    h.colourArray = glIsEnabled(GL_COLOR_ARRAY);
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &h.texCoordPointer);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &h.texCoordSize);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_STRIDE, &h.texCoordStride);
    h.texCoordArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    h.texturing = glIsEnabled(GL_TEXTURE_2D);
    h.blend = glIsEnabled(GL_BLEND);
    glGetFloatv(GL_CURRENT_COLOR, h.colour);
    return h;
}

void restoreLibraryState(const Held &h) {
    glVertexPointer(h.vertexSize, GL_FLOAT, h.vertexStride, h.vertexPointer);
    if (h.vertexArray) glEnableClientState(GL_VERTEX_ARRAY);
    else glDisableClientState(GL_VERTEX_ARRAY);
    glColorPointer(h.colourSize, static_cast<GLenum>(h.colourType), h.colourStride, h.colourPointer);
    if (h.colourArray) glEnableClientState(GL_COLOR_ARRAY);
    else glDisableClientState(GL_COLOR_ARRAY);
    glTexCoordPointer(h.texCoordSize, GL_FLOAT, h.texCoordStride, h.texCoordPointer);
    if (h.texCoordArray) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    else glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (h.texturing) glEnable(GL_TEXTURE_2D);
    else glDisable(GL_TEXTURE_2D);
    if (h.blend) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    glColor4f(h.colour[0], h.colour[1], h.colour[2], h.colour[3]);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(h.texture));
}

void run(const Target &t, const Op *op, const Op *end) {
    for (; op != end; ++op) {
        switch (op->code) {
        case MakeCurrent: eglMakeCurrent(t.display, t.surface, t.surface, t.context); break;
        case SwapBuffers: eglSwapBuffers(t.display, t.surface); break;
        case Scissor: glScissor(op->i[0], op->i[1], op->i[2], op->i[3]); break;
        case Color4f: glColor4f(op->f[0], op->f[1], op->f[2], op->f[3]); break;
        case PushMatrix: glPushMatrix(); break;
        case PopMatrix: glPopMatrix(); break;
        case Translatef: glTranslatef(op->f[0], op->f[1], op->f[2]); break;
        case VertexPointer: glVertexPointer(op->i[0], static_cast<GLenum>(op->i[1]), op->i[2], op->ptr); break;
        case TexCoordPointer: glTexCoordPointer(op->i[0], static_cast<GLenum>(op->i[1]), op->i[2], op->ptr); break;
        case ColorPointer: glColorPointer(op->i[0], static_cast<GLenum>(op->i[1]), op->i[2], op->ptr); break;
        case FillVertices: memcpy(const_cast<void *>(op->ptr), op->src, op->bytes); break;
        case EnableClientState: glEnableClientState(static_cast<GLenum>(op->i[0])); break;
        case DisableClientState: glDisableClientState(static_cast<GLenum>(op->i[0])); break;
        case DrawArrays: glDrawArrays(static_cast<GLenum>(op->i[0]), op->i[1], op->i[2]); break;
        case DrawElements:
            glDrawElements(static_cast<GLenum>(op->i[0]), op->i[1], static_cast<GLenum>(op->i[2]), op->ptr);
            break;
        case Enable: glEnable(static_cast<GLenum>(op->i[0])); break;
        case Disable: glDisable(static_cast<GLenum>(op->i[0])); break;
        case BindTexture:
            glBindTexture(static_cast<GLenum>(op->i[0]), op->made ? *op->made : static_cast<GLuint>(op->i[1]));
            break;
        case GenTexture: glGenTextures(1, op->made); break;
        case DeleteTexture: {
            const GLuint name = op->made ? *op->made : static_cast<GLuint>(op->i[0]);
            glDeleteTextures(1, &name);
            break;
        }
        case PixelStorei: glPixelStorei(static_cast<GLenum>(op->i[0]), op->i[1]); break;
        case TexImage2D:
            glTexImage2D(static_cast<GLenum>(op->i[0]), op->i[1], op->i[2], op->i[3], op->j[0], op->j[1],
                         static_cast<GLenum>(op->j[2]), static_cast<GLenum>(op->j[3]), op->ptr);
            break;
        case TexSubImage2D:
            glTexSubImage2D(static_cast<GLenum>(op->i[0]), op->i[1], op->i[2], op->i[3], op->j[0], op->j[1],
                            static_cast<GLenum>(op->j[2]), static_cast<GLenum>(op->j[3]), op->ptr);
            break;
        case TexParameteri: glTexParameteri(static_cast<GLenum>(op->i[0]), static_cast<GLenum>(op->i[1]), op->i[2]); break;
        case MultMatrixf: glMultMatrixf(static_cast<const GLfloat *>(op->ptr)); break;
        case LoadIdentity: glLoadIdentity(); break;
        case Orthof: glOrthof(op->f[0], op->f[1], op->f[2], op->f[3], op->f[4], op->f[5]); break;
        case Viewport: glViewport(op->i[0], op->i[1], op->i[2], op->i[3]); break;
        case StencilFunc: glStencilFunc(static_cast<GLenum>(op->i[0]), op->i[1], static_cast<GLuint>(op->i[2])); break;
        case StencilOp: glStencilOp(static_cast<GLenum>(op->i[0]), static_cast<GLenum>(op->i[1]), static_cast<GLenum>(op->i[2])); break;
        case ColorMask: glColorMask(static_cast<GLboolean>(op->i[0]), static_cast<GLboolean>(op->i[1]), static_cast<GLboolean>(op->i[2]), static_cast<GLboolean>(op->i[3])); break;
        case Clear: glClear(static_cast<GLbitfield>(op->i[0])); break;
        case Unknown: break;
        }
    }
}

}  // namespace replay
