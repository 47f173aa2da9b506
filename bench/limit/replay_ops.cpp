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
    {"glEnable", Enable}, {"glDisable", Disable}, {"glBindTexture", BindTexture},
    {"glTexParameteri", TexParameteri}, {"glMultMatrixf", MultMatrixf},
    {"glLoadIdentity", LoadIdentity}, {"glOrthof", Orthof}, {"glViewport", Viewport},
    {"glStencilFunc", StencilFunc}, {"glStencilOp", StencilOp}, {"glColorMask", ColorMask},
    {"glClear", Clear},
};

// Storage of the vertex data and the scratch arrays; lives as long as the program.
std::vector<std::unique_ptr<float[]>> pool;

// The frame as a table of calls. Each pointer call comes with the vertices that the draws after it
// read, laid out at the pointer's stride; when it runs, it copies them into one scratch array per
// layout and points GL there, as a hand-written renderer fills one array and draws from it (GL
// does less work when a pointer call repeats the pointer it has). A texture-coordinate pointer
// given right after a vertex pointer of the same stride shares its storage, interleaved after the
// positions, as the library's textured quads lay them out: GL copies such arrays in one piece.
struct Pending {
    size_t op = SIZE_MAX;
    GLint size = 0, stride = 0;
    std::vector<std::pair<GLint, std::vector<float>>> reads;  // first vertex, data
};

size_t verticesRead(const Pending &p) {
    size_t n = 0;
    for (auto &r : p.reads)
        n = std::max(n, static_cast<size_t>(r.first) + r.second.size() / static_cast<size_t>(p.size));
    return n;
}

void lay(const Pending &p, float *base, size_t floatsPerVertex, size_t vertices) {
    std::vector<bool> set(vertices, false);
    for (auto &r : p.reads) {
        for (size_t v = 0; v < r.second.size() / static_cast<size_t>(p.size); ++v) {
            const size_t index = static_cast<size_t>(r.first) + v;
            float *dst = base + index * floatsPerVertex;
            const float *src = r.second.data() + v * static_cast<size_t>(p.size);
            if (set[index] && memcmp(dst, src, static_cast<size_t>(p.size) * 4) != 0) {
                fputs("frame_replay: draws read different data through one pointer\n", stderr);
                exit(1);
            }
            memcpy(dst, src, static_cast<size_t>(p.size) * 4);
            set[index] = true;
        }
    }
}

const void *keepBytes(const std::vector<unsigned char> &bytes, size_t atLeast) {
    pool.emplace_back(new float[(std::max(bytes.size(), atLeast) + 3) / 4 + 1]());
    if (!bytes.empty()) memcpy(pool.back().get(), bytes.data(), bytes.size());
    return pool.back().get();
}

}  // namespace

bool isTextureCall(const std::string &n) {
    return n == "glGenTextures" || n == "glBindTexture" || n == "glDeleteTextures" ||
           n == "glTexImage2D" || n == "glTexSubImage2D" || n == "glPixelStorei";
}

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
    auto i = [&](size_t k) { return k < c.args.size() ? static_cast<GLint>(c.args[k]) : 0; };
    const std::string &n = c.name;
    if (n == "glBindTexture") return bindOp(c.args[1], names);
    if (n == "glGenTextures") {
        op.code = GenTexture;
        pool.emplace_back(new float[1]());
        op.made = reinterpret_cast<GLuint *>(pool.back().get());
        names.made[c.result] = op.made;
    } else if (n == "glDeleteTextures") {
        op.code = DeleteTexture;
        const long name = static_cast<long>(c.args.size() > 1 ? c.args[1] : 0);
        auto it = names.made.find(name);
        if (it != names.made.end()) {
            op.made = it->second;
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
        for (int k = 0; k < 4; ++k) op.i[k] = i(static_cast<size_t>(k));
        for (int k = 0; k < 4; ++k) op.j[k] = i(static_cast<size_t>(4 + k));
        const GLint w = image ? i(3) : i(4), h = image ? i(4) : i(5);
        if (c.pointer) op.ptr = keepBytes(c.pixels, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    }
    return op;
}

void deleteMade(TextureNames &names, std::vector<Op> &ops) {
    for (auto &entry : names.made) {
        Op op{};
        op.code = DeleteTexture;
        op.made = entry.second;
        ops.push_back(op);
    }
    names.made.clear();
}

std::vector<Op> compile(const std::vector<recording::Call> &calls, GLuint (*mapName)(double)) {
    std::vector<Op> ops;
    TextureNames names{mapName, {}};
    Pending vertex, tex;
    bool paired = false;  // tex shares vertex's storage
    auto close = [&](Pending &p) {
        if (p.op == SIZE_MAX) return;
        const size_t floatsPerVertex = static_cast<size_t>(p.stride ? p.stride / 4 : p.size);
        size_t vertices = std::max<size_t>(1, verticesRead(p));
        if (paired) vertices = std::max(vertices, verticesRead(tex));
        pool.emplace_back(new float[vertices * floatsPerVertex]());
        float *base = pool.back().get();
        lay(p, base, floatsPerVertex, vertices);
        ops[p.op].src = base;
        ops[p.op].bytes = vertices * floatsPerVertex * sizeof(float);
        if (paired) {
            lay(tex, base + p.size, floatsPerVertex, vertices);
            ops[tex.op].src = nullptr;
            ops[tex.op].bytes = 0;
            tex = Pending();
            paired = false;
        }
        p = Pending();
    };
    for (const recording::Call &c : calls) {
        if (isTextureCall(c.name)) {
            ops.push_back(textureOp(c, names));
            continue;
        }
        if (c.name.compare(0, 5, "glGet") == 0) continue;  // the image job's error check: no drawing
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
        if (op.code == BindTexture) op.i[1] = static_cast<GLint>(mapName(c.args[1]));
        if (op.code == MultMatrixf) {
            pool.emplace_back(new float[16]);
            memcpy(pool.back().get(), c.vertices.data(), 16 * sizeof(float));
            op.ptr = pool.back().get();
        }
        if (op.code == VertexPointer) {
            close(vertex);
            vertex.op = ops.size();
            vertex.size = op.i[0];
            vertex.stride = op.i[2];
        }
        if (op.code == TexCoordPointer) {
            if (paired) {
                fputs("frame_replay: two texture-coordinate pointers on one vertex pointer\n", stderr);
                exit(1);
            }
            close(tex);
            tex.op = ops.size();
            tex.size = op.i[0];
            tex.stride = op.i[2];
            paired = !ops.empty() && ops.back().code == VertexPointer && vertex.op == ops.size() - 1 &&
                     op.i[2] != 0 && op.i[2] == vertex.stride && op.i[2] >= (vertex.size + op.i[0]) * 4;
        }
        if (op.code == DrawArrays) {
            if (!c.vertices.empty()) vertex.reads.push_back({op.i[1], c.vertices});
            if (!c.texCoords.empty()) tex.reads.push_back({op.i[1], c.texCoords});
        }
        ops.push_back(op);
    }
    close(vertex);
    close(tex);
    deleteMade(names, ops);
    // One scratch array per pointer layout, as large as the largest copy into it.
    std::map<std::vector<GLint>, size_t> scratchBytes;
    auto key = [&](const Op &op) {
        const bool shared = op.code == VertexPointer && &op != &ops.back() &&
                            (&op)[1].code == TexCoordPointer && (&op)[1].src == nullptr;
        return std::vector<GLint>{op.code, op.i[0], op.i[2], shared};
    };
    for (const Op &op : ops)
        if (op.src != nullptr) scratchBytes[key(op)] = std::max(scratchBytes[key(op)], op.bytes);
    std::map<std::vector<GLint>, float *> scratch;
    for (auto &entry : scratchBytes) {
        pool.emplace_back(new float[entry.second / sizeof(float) + 1]());
        scratch[entry.first] = pool.back().get();
    }
    for (size_t k = 0; k < ops.size(); ++k) {
        Op &op = ops[k];
        if (op.src != nullptr) op.ptr = scratch[key(op)];
        if (op.code == TexCoordPointer && op.src == nullptr)  // shares the vertex pointer's
            op.ptr = static_cast<const float *>(ops[k - 1].ptr) + ops[k - 1].i[0];
    }
    return ops;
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
        case VertexPointer:
            memcpy(const_cast<void *>(op->ptr), op->src, op->bytes);
            glVertexPointer(op->i[0], static_cast<GLenum>(op->i[1]), op->i[2], op->ptr);
            break;
        case TexCoordPointer:
            if (op->src != nullptr) memcpy(const_cast<void *>(op->ptr), op->src, op->bytes);
            glTexCoordPointer(op->i[0], static_cast<GLenum>(op->i[1]), op->i[2], op->ptr);
            break;
        case EnableClientState: glEnableClientState(static_cast<GLenum>(op->i[0])); break;
        case DisableClientState: glDisableClientState(static_cast<GLenum>(op->i[0])); break;
        case DrawArrays: glDrawArrays(static_cast<GLenum>(op->i[0]), op->i[1], op->i[2]); break;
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
