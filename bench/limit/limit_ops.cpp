#include "limit_ops.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace limit {

namespace {

// GL state as the frame's calls leave it: what a draw needs in force.
struct State {
    float colour[4] = {0, 0, 0, 0};
    // An entry appears once the stream has enabled or disabled that capability. A missing entry is
    // not the same as false: the map comparison in sameForDraw tells them apart, and syncCommon
    // issues a call for a capability GL has no entry for.
    std::map<GLenum, bool> caps;
    bool vertexArray = false, texArray = false, colourArray = false;
    GLuint bound = 0;
    // Keyed by texture name, then by parameter, because GL keeps parameters with the texture and
    // not with the binding.
    std::map<GLuint, std::map<GLenum, GLint>> texParams;
    GLint scissor[4] = {0, 0, 0, 0};
    GLint stencilFunc[3] = {0, 0, 0}, stencilOp[3] = {0, 0, 0};
    GLint colorMask[4] = {1, 1, 1, 1};
    // The matrix: the translation pushed on top of the frame's base matrix (the library pushes,
    // translates and pops around a draw whose shift is not in its vertices: a scaled image, a
    // point array too large to shift in place), which changes only through the calls kept in place.
    int depth = 0;
    // Sum of the translations made since the push; zero again once popped.
    float t[3] = {0, 0, 0};
};

// Texturing needs both the enable and the coordinate array. The lookup uses find because a const
// map cannot insert a default.
bool textured(const State &s) {
    auto it = s.caps.find(GL_TEXTURE_2D);
    return it != s.caps.end() && it->second && s.texArray;
}

// What a draw needs of the state, for telling whether two draws can share one.
bool sameForDraw(const State &a, const State &b) {
    // Floats are compared by their bits, so 0.0 and -0.0 count as different; that can only cost a
    // merge, never join two draws wrongly.
    if (memcmp(a.colour, b.colour, sizeof a.colour) != 0 || a.caps != b.caps ||
        a.texArray != b.texArray || memcmp(a.scissor, b.scissor, sizeof a.scissor) != 0 ||
        memcmp(a.stencilFunc, b.stencilFunc, sizeof a.stencilFunc) != 0 ||
        memcmp(a.stencilOp, b.stencilOp, sizeof a.stencilOp) != 0 ||
        memcmp(a.colorMask, b.colorMask, sizeof a.colorMask) != 0 ||
        memcmp(a.t, b.t, sizeof a.t) != 0)
        return false;
    // The binding matters only to textured draws. Asking a alone is enough, since caps and
    // texArray have just been found equal in both.
    if (!textured(a)) return true;
    if (a.bound != b.bound) return false;
    auto pa = a.texParams.find(a.bound), pb = b.texParams.find(b.bound);
    // Either both states know no parameters for the texture, or both do and they agree. The first
    // line keeps pb from being read at its end.
    return (pa == a.texParams.end()) == (pb == b.texParams.end()) &&
           (pa == a.texParams.end() || pa->second == pb->second);
}

// Owns the arrays that ops point to. Each is its own allocation, so the floats stay where they are
// when the vector grows.
std::vector<std::unique_ptr<float[]>> pool;
const float *keep(const std::vector<float> &v) {
    // The extra float gives an empty input a real element to point to.
    pool.emplace_back(new float[v.size() + 1]());
    memcpy(pool.back().get(), v.data(), v.size() * sizeof(float));
    return pool.back().get();
}

// Fills i and f from index 0 and leaves the rest of the op zero. There is no bounds check, so a
// caller must not pass more values than the op's arrays hold.
replay::Op op(replay::Code code, std::initializer_list<GLint> i = {},
              std::initializer_list<GLfloat> f = {}) {
    replay::Op o{};
    o.code = code;
    size_t k = 0;
    for (GLint v : i) o.i[k++] = v;
    k = 0;
    for (GLfloat v : f) o.f[k++] = v;
    return o;
}

// Indexes the arrays of Batch and the table of modes in emit, which must keep this order.
enum Bucket { Triangles, Lines, Points, kBuckets };

// A run of draws under one state: positions (2 floats, or 3 with 2 texture coordinates after
// them when textured) per kind of primitive.
struct Batch {
    State state;
    bool textured = false;
    std::vector<float> data[kBuckets];
    GLsizei vertices[kBuckets] = {0, 0, 0};
    std::vector<float> colours[kBuckets];  // 4 per vertex
    bool multi = false;  // its vertices in several colours: drawn from the colour array
    GLenum mode = 0;  // unbatched: the draw's own mode, data in data[0]
};

// The projection (the library keeps every matrix there, a translation not in a draw's vertices
// pushed on top) and the viewport, where the calls so far tell them: for the window-space bounds
// of the draws.
struct View {
    bool known = false;     // the matrix
    bool rotated = false;   // a matrix in force turns the axes
    bool viewportKnown = false;
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major
    GLint viewport[4] = {0, 0, 0, 0};

    void multiply(const float *x) {
        float r[16];
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row) {
                float v = 0;
                for (int k = 0; k < 4; ++k) v += m[k * 4 + row] * x[col * 4 + k];
                r[col * 4 + row] = v;
            }
        memcpy(m, r, sizeof m);
    }

    // A matrix or viewport call at push depth `depth` (matrix calls above the bottom: unknown).
    void apply(const recording::Call &c, int depth) {
        const std::string &n = c.name;
        auto f = [&](size_t k) { return static_cast<float>(c.args[k]); };
        if (n == "glViewport") {
            for (int k = 0; k < 4; ++k) viewport[k] = static_cast<GLint>(c.args[k]);
            viewportKnown = true;
            return;
        }
        if (n != "glLoadIdentity" && n != "glOrthof" && n != "glMultMatrixf" && n != "glTranslatef") return;
        if (depth != 0) {
            known = false;
            return;
        }
        if (n == "glLoadIdentity") {
            const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            memcpy(m, id, sizeof m);
            known = true;
            rotated = false;
        } else if (n == "glOrthof") {
            const float l = f(0), r = f(1), b = f(2), t = f(3), zn = f(4), zf = f(5);
            const float o[16] = {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -2 / (zf - zn), 0,
                                 -(r + l) / (r - l), -(t + b) / (t - b), -(zf + zn) / (zf - zn), 1};
            multiply(o);
        } else if (n == "glMultMatrixf" && c.vertices.size() == 16) {
            multiply(c.vertices.data());
            rotated = rotated || c.vertices[1] != 0 || c.vertices[4] != 0;
        } else if (n == "glTranslatef") {
            const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, f(0), f(1), f(2), 1};
            multiply(t);
        }
    }

    // (x, y) in window coordinates.
    void window(float x, float y, float *wx, float *wy) const {
        const float cx = m[0] * x + m[4] * y + m[12], cy = m[1] * x + m[5] * y + m[13];
        const float cw = m[3] * x + m[7] * y + m[15];
        *wx = static_cast<float>(viewport[0]) + (cx / cw + 1) * static_cast<float>(viewport[2]) / 2;
        *wy = static_cast<float>(viewport[1]) + (cy / cw + 1) * static_cast<float>(viewport[3]) / 2;
    }
};

bool isMatrixCall(const std::string &n) {
    return n == "glLoadIdentity" || n == "glOrthof" || n == "glMultMatrixf" || n == "glTranslatef" ||
           n == "glViewport";
}

// A draw of the hand frame's batch: bounds in window coordinates.
struct Box {
    float x0, y0, x1, y1;
};
bool meet(const Box &a, const Box &b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// Draws that share one state in the hand frame: 8 floats per vertex (x, y, s, t, r, g, b, a),
// indices into them, the bounds of each draw in it.
struct HandBatch {
    State state;
    bool textured = false;
    Bucket kind = Triangles;
    std::vector<float> v;
    std::vector<unsigned> indices;
    std::vector<Box> boxes;
};
constexpr size_t kPerVertex = 8;
constexpr size_t kIndexReach = 65536;  // vertices that one aim of the array serves with GLushort indices

bool sameForHand(const HandBatch &a, const HandBatch &b) {
    if (a.kind != b.kind || a.textured != b.textured || a.state.caps != b.state.caps ||
        memcmp(a.state.scissor, b.state.scissor, sizeof a.state.scissor) != 0 ||
        memcmp(a.state.stencilFunc, b.state.stencilFunc, sizeof a.state.stencilFunc) != 0 ||
        memcmp(a.state.stencilOp, b.state.stencilOp, sizeof a.state.stencilOp) != 0 ||
        memcmp(a.state.colorMask, b.state.colorMask, sizeof a.state.colorMask) != 0 ||
        memcmp(a.state.t, b.state.t, sizeof a.state.t) != 0)
        return false;
    if (!a.textured) return true;
    if (a.state.bound != b.state.bound) return false;
    auto pa = a.state.texParams.find(a.state.bound), pb = b.state.texParams.find(b.state.bound);
    return (pa == a.state.texParams.end()) == (pb == b.state.texParams.end()) &&
           (pa == a.state.texParams.end() || pa->second == pb->second);
}

// What the calls before the frame and the frame's own calls tell the hand frame: texture formats
// as uploaded, whether blending is the library's source-over, and the view the frame starts with.
struct Known {
    std::map<GLuint, GLint> formats;
    bool sourceOver = true;
    View start;
};

class Emitter {
  public:
    // GL is taken to hold start already, so nothing is issued for it. This is true only if the
    // previous frame ended in that state, which finish sees to.
    Emitter(Level level, const State &start, Colours colours = Colours::Current)
        : level_(level), colours_(colours), gl_(start),
          names_{[](double n) { return static_cast<GLuint>(n); }, {}} {}

    // Only appended to, because fills and texture coordinate pointers refer to earlier ops by
    // their index here.
    std::vector<replay::Op> ops;

    // The state GL must hold, taken from the library's call.
    void track(const recording::Call &c, State &want) {
        const auto &a = c.args;
        auto i = [&](size_t k) { return static_cast<GLint>(a[k]); };
        const std::string &n = c.name;
        if (n == "glColor4f") for (int k = 0; k < 4; ++k) want.colour[k] = static_cast<float>(a[k]);
        else if (n == "glEnable") want.caps[static_cast<GLenum>(i(0))] = true;
        else if (n == "glDisable") want.caps[static_cast<GLenum>(i(0))] = false;
        else if (n == "glEnableClientState" || n == "glDisableClientState") {
            const bool on = n == "glEnableClientState";
            (i(0) == GL_VERTEX_ARRAY ? want.vertexArray
             : i(0) == GL_COLOR_ARRAY ? want.colourArray : want.texArray) = on;
        } else if (n == "glDrawArrays" || n == "glDrawElements") {
            // The library enables the colour array once and keeps it: a frame may never say so,
            // but the interposer records the colours of each draw that reads it.
            want.colourArray = !c.colors.empty();
        } else if (n == "glBindTexture") want.bound = static_cast<GLuint>(i(1));
        else if (n == "glTexParameteri") want.texParams[want.bound][static_cast<GLenum>(i(1))] = i(2);
        else if (n == "glScissor") for (int k = 0; k < 4; ++k) want.scissor[k] = i(k);
        else if (n == "glStencilFunc") for (int k = 0; k < 3; ++k) want.stencilFunc[k] = i(k);
        else if (n == "glStencilOp") for (int k = 0; k < 3; ++k) want.stencilOp[k] = i(k);
        else if (n == "glColorMask") for (int k = 0; k < 4; ++k) want.colorMask[k] = i(k);
        else if (n == "glPushMatrix") {
            if (want.depth++ != 0) unsupported(n);
        } else if (n == "glPopMatrix") {
            if (--want.depth != 0) unsupported(n);
            for (float &v : want.t) v = 0;
        } else if (n == "glTranslatef" && want.depth == 1) {
            for (int k = 0; k < 3; ++k) want.t[k] += static_cast<float>(a[k]);
        }
    }

    void draw(const recording::Call &c, const State &want) {
        const GLenum mode = static_cast<GLenum>(c.args[0]);
        const bool tex = textured(want) && !c.texCoords.empty();
        const size_t size = c.args[2] > 0 ? c.vertices.size() / static_cast<size_t>(c.args[2]) : 2;
        State s = want;
        // A draw from the colour array: the colour of its vertices; one for all of them, or
        // several (a draw of the library's merged jobs), drawn from the array here too.
        std::vector<float> col;
        bool multi = false;
        if (c.colors.size() >= 4) {
            for (size_t k = 4; k + 3 < c.colors.size(); k += 4)
                multi = multi || memcmp(&c.colors[k], &c.colors[0], 4 * sizeof(float)) != 0;
            memcpy(s.colour, &c.colors[0], sizeof s.colour);
        }
        std::vector<float> v;  // x, y (z) [s, t] per vertex
        const size_t n = static_cast<size_t>(c.args[2]);
        const bool bake = false;
        for (size_t k = 0; k < n; ++k) {
            for (size_t d = 0; d < (tex ? 3 : 2); ++d) {
                float p = d < size ? c.vertices[k * size + d] : 0.0f;
                if (bake) p += want.t[d];
                v.push_back(p);
            }
            if (tex) v.insert(v.end(), c.texCoords.begin() + static_cast<long>(k * 2),
                              c.texCoords.begin() + static_cast<long>(k * 2 + 2));
            if (c.colors.size() >= (k + 1) * 4) col.insert(col.end(), &c.colors[k * 4], &c.colors[k * 4 + 4]);
            else col.insert(col.end(), s.colour, s.colour + 4);
        }
        if (bake) for (float &x : s.t) x = 0;
        const size_t per = tex ? 5 : 2;

        if (level_ != Batched) {
            Batch b;
            b.state = s;
            b.textured = tex;
            b.mode = mode;
            b.data[0] = v;
            b.colours[0] = col;
            b.multi = multi;
            b.vertices[0] = static_cast<GLsizei>(n);
            emit(b);
            return;
        }
        if (!pending_ || multi || pending_->multi || !sameForDraw(pending_->state, s) || pending_->textured != tex) {
            flush();
            pending_.reset(new Batch);
            pending_->state = s;
            pending_->textured = tex;
            pending_->multi = multi;
        }
        Batch &b = *pending_;
        auto vertex = [&](size_t k, Bucket into) {
            b.data[into].insert(b.data[into].end(), v.begin() + static_cast<long>(k * per),
                                v.begin() + static_cast<long>((k + 1) * per));
            b.colours[into].insert(b.colours[into].end(), col.begin() + static_cast<long>(k * 4),
                                   col.begin() + static_cast<long>(k * 4 + 4));
            b.vertices[into]++;
        };
        switch (mode) {
        case GL_TRIANGLE_FAN:
            for (size_t k = 1; k + 1 < n; ++k) { vertex(0, Triangles); vertex(k, Triangles); vertex(k + 1, Triangles); }
            break;
        case GL_TRIANGLE_STRIP:
            for (size_t k = 0; k + 2 < n; ++k) {
                vertex(k % 2 ? k + 1 : k, Triangles);
                vertex(k % 2 ? k : k + 1, Triangles);
                vertex(k + 2, Triangles);
            }
            break;
        case GL_TRIANGLES: for (size_t k = 0; k + 2 < n; k += 3) for (size_t j = 0; j < 3; ++j) vertex(k + j, Triangles); break;
        case GL_LINE_LOOP:
            for (size_t k = 0; n >= 2 && k < n; ++k) { vertex(k, Lines); vertex((k + 1) % n, Lines); }
            break;
        case GL_LINE_STRIP: for (size_t k = 0; k + 1 < n; ++k) { vertex(k, Lines); vertex(k + 1, Lines); } break;
        case GL_LINES: for (size_t k = 0; k + 1 < n; k += 2) { vertex(k, Lines); vertex(k + 1, Lines); } break;
        case GL_POINTS: for (size_t k = 0; k < n; ++k) vertex(k, Points); break;
        default: unsupported("a draw mode");
        }
    }

    // A draw of the hand frame.
    void handDraw(const recording::Call &c, const State &want) {
        const GLenum mode = static_cast<GLenum>(c.args[0]);
        const bool elements = c.name == "glDrawElements";
        const size_t n = elements ? replay::elementsRead(c) : static_cast<size_t>(c.args[2]);
        const size_t count = elements ? c.indices.size() : n;
        if (n == 0 || count == 0 || c.vertices.size() < n * 2) return;  // draws nothing
        const size_t size = c.vertices.size() / n;
        auto cap = [&](GLenum k) {
            auto it = want.caps.find(k);
            return it != want.caps.end() && it->second;
        };
        HandBatch d;
        d.state = want;
        memset(d.state.colour, 0, sizeof d.state.colour);
        d.textured = cap(GL_TEXTURE_2D);
        const bool coords = d.textured && want.texArray && c.texCoords.size() >= n * 2;
        // The translation into the vertices, except under a rotation (or a view not known).
        const bool shifted = want.t[0] != 0 || want.t[1] != 0 || want.t[2] != 0;
        const bool bake = view_.known && !view_.rotated && want.t[2] == 0;
        if (bake) {
            memset(d.state.t, 0, sizeof d.state.t);
            if (shifted) means_.baked++;
        }
        bool opaque = true;
        d.v.reserve(n * kPerVertex);
        for (size_t k = 0; k < n; ++k) {
            if (size > 2 && c.vertices[k * size + 2] != 0) unsupported("a draw off the plane z = 0");
            d.v.push_back(c.vertices[k * size] + (bake ? want.t[0] : 0));
            d.v.push_back(c.vertices[k * size + 1] + (bake ? want.t[1] : 0));
            d.v.push_back(coords ? c.texCoords[k * 2] : 0);
            d.v.push_back(coords ? c.texCoords[k * 2 + 1] : 0);
            const float *rgba = c.colors.size() >= (k + 1) * 4 ? &c.colors[k * 4] : want.colour;
            d.v.insert(d.v.end(), rgba, rgba + 4);
            opaque = opaque && rgba[3] >= 1.0f;
        }
        if (d.textured) {
            auto f = known_.formats.find(want.bound);
            opaque = opaque && f != known_.formats.end() && (f->second == GL_RGB || f->second == GL_LUMINANCE);
        }
        if (opaque && known_.sourceOver && cap(GL_BLEND)) {
            d.state.caps[GL_BLEND] = false;
            means_.blendOff++;
        }
        auto at = [&](size_t k) { return elements ? c.indices[k] : static_cast<unsigned>(k); };
        switch (mode) {
        case GL_TRIANGLES:
            for (size_t k = 0; k + 2 < count; k += 3) d.indices.insert(d.indices.end(), {at(k), at(k + 1), at(k + 2)});
            break;
        case GL_TRIANGLE_STRIP:  // GL's order: every second triangle turned back
            for (size_t k = 0; k + 2 < count; ++k)
                d.indices.insert(d.indices.end(), {at(k % 2 ? k + 1 : k), at(k % 2 ? k : k + 1), at(k + 2)});
            means_.indexedStrips++;
            break;
        case GL_TRIANGLE_FAN:
            for (size_t k = 1; k + 1 < count; ++k) d.indices.insert(d.indices.end(), {at(0), at(k), at(k + 1)});
            means_.indexedStrips++;
            break;
        case GL_LINES:
            d.kind = Lines;
            for (size_t k = 0; k + 1 < count; k += 2) d.indices.insert(d.indices.end(), {at(k), at(k + 1)});
            break;
        case GL_LINE_STRIP:
        case GL_LINE_LOOP:
            d.kind = Lines;
            for (size_t k = 0; k + 1 < count; ++k) d.indices.insert(d.indices.end(), {at(k), at(k + 1)});
            if (mode == GL_LINE_LOOP && count > 2) d.indices.insert(d.indices.end(), {at(count - 1), at(0)});
            break;
        case GL_POINTS:
            d.kind = Points;
            for (size_t k = 0; k < count; ++k) d.indices.push_back(at(k));
            break;
        default: unsupported("a draw mode");
        }
        if (d.indices.empty()) return;
        // Bounds: the vertices under the matrix in force (with a translation not put into them),
        // a pixel wider on every side (two for lines and points).
        const bool bounded = view_.known && view_.viewportKnown;
        Box box{0, 0, 0, 0};
        if (bounded) {
            const float pad = d.kind == Triangles ? 1.0f : 2.0f;
            box = {1e30f, 1e30f, -1e30f, -1e30f};
            for (size_t k = 0; k < n; ++k) {
                float wx, wy;
                view_.window(d.v[k * kPerVertex] + d.state.t[0], d.v[k * kPerVertex + 1] + d.state.t[1], &wx, &wy);
                box = {std::min(box.x0, wx - pad), std::min(box.y0, wy - pad), std::max(box.x1, wx + pad),
                       std::max(box.y1, wy + pad)};
            }
        }
        // The latest batch of the same state, if nothing in the batches after it meets this draw.
        size_t into = SIZE_MAX;
        for (size_t j = open_.size(); j-- > 0;) {
            if (!sameForHand(open_[j], d)) {
                if (!bounded) break;  // only the last batch then
                continue;
            }
            bool clear = true;
            for (size_t later = j + 1; clear && later < open_.size(); ++later)
                for (const Box &b : open_[later].boxes)
                    if (meet(b, box)) {
                        clear = false;
                        break;
                    }
            if (clear && open_[j].v.size() / kPerVertex + n <= kIndexReach) into = j;
            break;
        }
        if (n > kIndexReach) unsupported("a draw of more than 65536 vertices");
        if (into == SIZE_MAX) {
            d.boxes.push_back(box);
            open_.push_back(std::move(d));
            return;
        }
        HandBatch &b = open_[into];
        means_.merged++;
        if (into + 1 != open_.size()) means_.reordered++;
        const unsigned base = static_cast<unsigned>(b.v.size() / kPerVertex);
        b.v.insert(b.v.end(), d.v.begin(), d.v.end());
        for (unsigned i : d.indices) b.indices.push_back(base + i);
        b.boxes.push_back(box);
    }

    void noteView(const recording::Call &c, int depth) { view_.apply(c, depth); }
    void noteUpload(const recording::Call &c, const State &want) {
        if (c.name == "glTexImage2D" && c.args.size() > 2) known_.formats[want.bound] = static_cast<GLint>(c.args[2]);
        if (c.name == "glDeleteTextures" && c.args.size() > 1) known_.formats.erase(static_cast<GLuint>(c.args[1]));
    }
    void setKnown(const Known &known) {
        known_ = known;
        view_ = known.start;
    }
    const Counts &means() const { return means_; }

    // A call kept in its place (matrix, viewport, clear): what it depends on is put in force first.
    void event(const recording::Call &c, const State &want) {
        flush();
        if (isMatrixCall(c.name)) view_.apply(c, want.depth);
        noteUpload(c, want);
        const auto &a = c.args;
        auto f = [&](size_t k) { return static_cast<GLfloat>(a[k]); };
        auto i = [&](size_t k) { return static_cast<GLint>(a[k]); };
        if (replay::isTextureCall(c.name)) {
            // Uploads go to the texture bound; a texture made or deleted here has no parameters
            // and is bound to nothing.
            if (c.name == "glTexImage2D" || c.name == "glTexSubImage2D") syncTexture(want);
            ops.push_back(replay::textureOp(c, names_));
            GLuint name = 0;
            if (c.name == "glGenTextures") name = static_cast<GLuint>(c.result);
            if (c.name == "glDeleteTextures" && a.size() > 1) name = static_cast<GLuint>(a[1]);
            if (name != 0) {
                gl_.texParams.erase(name);
                if (gl_.bound == name) gl_.bound = kNoBinding;
            }
            return;
        }
        popTranslation();
        if (c.name == "glClear") {
            syncCommon(want);
            ops.push_back(op(replay::Clear, {i(0)}));
        } else if (c.name == "glMultMatrixf") {
            replay::Op o = op(replay::MultMatrixf);
            o.ptr = keep(c.vertices);
            ops.push_back(o);
        } else if (c.name == "glLoadIdentity") ops.push_back(op(replay::LoadIdentity));
        else if (c.name == "glOrthof") ops.push_back(op(replay::Orthof, {}, {f(0), f(1), f(2), f(3), f(4), f(5)}));
        else if (c.name == "glViewport") ops.push_back(op(replay::Viewport, {i(0), i(1), i(2), i(3)}));
        else if (c.name == "glTranslatef") ops.push_back(op(replay::Translatef, {}, {f(0), f(1), f(2)}));
        else unsupported(c.name);
    }

    void finish(const State &end) {
        flush();
        placeHand();
        popTranslation();
        syncCommon(end);
        syncTexture(end);
        syncArrays(end.vertexArray, end.texArray);
        // As the frame found it: the next frame assumes so.
        syncColourArray(end.colourArray);
        replay::deleteMade(names_, ops);
        ops.push_back(op(replay::SwapBuffers));
    }

    // A context check in its place: it changes nothing that a draw needs.
    void makeCurrent() { ops.push_back(op(replay::MakeCurrent)); }

    // Does not return. Callers count on that and have no path for carrying on after an unknown
    // call.
    static void unsupported(const std::string &what) {
        fprintf(stderr, "limit: no rule for %s in the posted frame\n", what.c_str());
        exit(1);
    }

  private:
    void flush() {
        for (const HandBatch &b : open_) emitHand(b);
        open_.clear();
        if (!pending_) return;
        emit(*pending_);
        pending_.reset();
    }

    void emitHand(const HandBatch &b) {
        const State &s = b.state;
        syncCommon(s, false);
        if (b.textured) syncTexture(s);
        // Every array on once: texture coordinates are read only where texturing is on.
        syncArrays(true, true);
        syncColourArray(true);
        colourKnown_ = false;
        if (gl_.depth == 1 && memcmp(gl_.t, s.t, sizeof s.t) != 0) popTranslation();
        if (gl_.depth == 0 && (s.t[0] != 0 || s.t[1] != 0 || s.t[2] != 0)) {
            ops.push_back(op(replay::PushMatrix));
            ops.push_back(op(replay::Translatef, {}, {s.t[0], s.t[1], s.t[2]}));
            gl_.depth = 1;
            memcpy(gl_.t, s.t, sizeof s.t);
        }
        const size_t count = b.v.size() / kPerVertex, start = frame_.size() / kPerVertex;
        if (!aimed_ || start + count - base_ > kIndexReach) aim(start);
        frame_.insert(frame_.end(), b.v.begin(), b.v.end());
        const size_t first = frameIndices_.size();
        for (unsigned i : b.indices) frameIndices_.push_back(static_cast<GLushort>(i + start - base_));
        static const GLenum modes[kBuckets] = {GL_TRIANGLES, GL_LINES, GL_POINTS};
        drawAt_.emplace_back(ops.size(), first);
        ops.push_back(op(replay::DrawElements, {static_cast<GLint>(modes[b.kind]),
                                                static_cast<GLint>(b.indices.size()), GL_UNSIGNED_SHORT}));
    }

    // The frame's array aimed at vertex `start`: filled first, once, before the first draw.
    void aim(size_t start) {
        if (fillAt_ == SIZE_MAX) {
            fillAt_ = ops.size();
            replay::Op fill{};
            fill.code = replay::FillVertices;
            ops.push_back(fill);  // the vertices, completed at the frame's end
            ops.push_back(fill);  // the indices
        }
        static const replay::Code codes[3] = {replay::VertexPointer, replay::TexCoordPointer, replay::ColorPointer};
        static const GLint sizes[3] = {2, 2, 4}, offsets[3] = {0, 2, 4};
        for (int k = 0; k < 3; ++k) {
            pointerAt_.emplace_back(ops.size(), start * kPerVertex + static_cast<size_t>(offsets[k]));
            ops.push_back(op(codes[k], {sizes[k], GL_FLOAT, static_cast<GLint>(kPerVertex * sizeof(float))}));
        }
        base_ = start;
        aimed_ = true;
        means_.aimed++;
    }

    // The frame's array and indices in memory, and the ops that point into them.
    void placeHand() {
        if (fillAt_ == SIZE_MAX) return;
        pool.emplace_back(new float[frame_.size() + kPerVertex]());
        float *array = pool.back().get();
        const size_t indexFloats = (frameIndices_.size() * sizeof(GLushort) + 3) / 4 + 1;
        pool.emplace_back(new float[indexFloats]());
        GLushort *indices = reinterpret_cast<GLushort *>(pool.back().get());
        pool.emplace_back(new float[indexFloats]());
        memcpy(pool.back().get(), frameIndices_.data(), frameIndices_.size() * sizeof(GLushort));
        replay::Op &fv = ops[fillAt_], &fi = ops[fillAt_ + 1];
        fi.src = pool.back().get();
        fi.bytes = frameIndices_.size() * sizeof(GLushort);
        fi.ptr = indices;
        fv.src = keep(frame_);
        fv.bytes = frame_.size() * sizeof(float);
        fv.ptr = array;
        for (const auto &[at, offset] : pointerAt_) ops[at].ptr = array + offset;
        for (const auto &[at, first] : drawAt_) ops[at].ptr = indices + first;
    }

    // The tracked depth is 0 or 1, so one pop is enough to reach the base matrix.
    void popTranslation() {
        if (gl_.depth == 0) return;
        ops.push_back(op(replay::PopMatrix));
        gl_.depth = 0;
        for (float &v : gl_.t) v = 0;
    }

    void syncCommon(const State &s, bool colour = true) {
        // A draw from the colour array passes false, because it does not use the current colour.
        // When colourKnown_ is false the stored value proves nothing and the colour is sent even
        // if equal.
        if (colour && (!colourKnown_ || memcmp(gl_.colour, s.colour, sizeof s.colour) != 0)) {
            ops.push_back(op(replay::Color4f, {}, {s.colour[0], s.colour[1], s.colour[2], s.colour[3]}));
            memcpy(gl_.colour, s.colour, sizeof s.colour);
            colourKnown_ = true;
        }
        // Only capabilities named in s are looked at; one that GL holds and s does not name is
        // left as it is.
        for (const auto &[cap, on] : s.caps) {
            auto it = gl_.caps.find(cap);
            if (it != gl_.caps.end() && it->second == on) continue;
            ops.push_back(op(on ? replay::Enable : replay::Disable, {static_cast<GLint>(cap)}));
            gl_.caps[cap] = on;
        }
        if (memcmp(gl_.scissor, s.scissor, sizeof s.scissor) != 0) {
            ops.push_back(op(replay::Scissor, {s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]}));
            memcpy(gl_.scissor, s.scissor, sizeof s.scissor);
        }
        if (memcmp(gl_.colorMask, s.colorMask, sizeof s.colorMask) != 0) {
            ops.push_back(op(replay::ColorMask, {s.colorMask[0], s.colorMask[1], s.colorMask[2], s.colorMask[3]}));
            memcpy(gl_.colorMask, s.colorMask, sizeof s.colorMask);
        }
        if (memcmp(gl_.stencilFunc, s.stencilFunc, sizeof s.stencilFunc) != 0) {
            ops.push_back(op(replay::StencilFunc, {s.stencilFunc[0], s.stencilFunc[1], s.stencilFunc[2]}));
            memcpy(gl_.stencilFunc, s.stencilFunc, sizeof s.stencilFunc);
        }
        if (memcmp(gl_.stencilOp, s.stencilOp, sizeof s.stencilOp) != 0) {
            ops.push_back(op(replay::StencilOp, {s.stencilOp[0], s.stencilOp[1], s.stencilOp[2]}));
            memcpy(gl_.stencilOp, s.stencilOp, sizeof s.stencilOp);
        }
    }

    void syncTexture(const State &s) {
        // The bind has to precede the parameters, which GL applies to whichever texture is bound.
        if (gl_.bound != s.bound) {
            ops.push_back(replay::bindOp(s.bound, names_));
            gl_.bound = s.bound;
        }
        auto want = s.texParams.find(s.bound);
        if (want == s.texParams.end()) return;
        // Makes an empty entry for a texture not seen yet or forgotten by event, so each wanted
        // parameter is then sent.
        auto &have = gl_.texParams[s.bound];
        for (const auto &[p, v] : want->second) {
            auto it = have.find(p);
            if (it != have.end() && it->second == v) continue;
            ops.push_back(op(replay::TexParameteri, {GL_TEXTURE_2D, static_cast<GLint>(p), v}));
            have[p] = v;
        }
    }

    void syncArrays(bool vertexArray, bool texArray) {
        if (gl_.vertexArray != vertexArray) {
            ops.push_back(op(vertexArray ? replay::EnableClientState : replay::DisableClientState, {GL_VERTEX_ARRAY}));
            gl_.vertexArray = vertexArray;
        }
        if (gl_.texArray != texArray) {
            ops.push_back(op(texArray ? replay::EnableClientState : replay::DisableClientState, {GL_TEXTURE_COORD_ARRAY}));
            gl_.texArray = texArray;
        }
    }

    void syncColourArray(bool on) {
        if (gl_.colourArray == on) return;
        ops.push_back(op(on ? replay::EnableClientState : replay::DisableClientState, {GL_COLOR_ARRAY}));
        gl_.colourArray = on;
    }

    // Current takes none of its draws from the array, FloatAll takes all of them, and the
    // remaining choices take untextured ones only.
    bool colourFromArray(bool textured) const {
        return colours_ == Colours::FloatAll ||
               (!textured && (colours_ == Colours::FloatUntextured || colours_ == Colours::ByteUntextured ||
                              colours_ == Colours::FloatToggled));
    }

    // The colour of each of the draw's vertices, into the colour array.
    void fillColours(const std::vector<float> &perVertex) {
        const bool bytes = colours_ == Colours::ByteUntextured;
        if (colourOp_ == SIZE_MAX) {
            ops.push_back(op(replay::ColorPointer, {4, bytes ? GL_UNSIGNED_BYTE : GL_FLOAT, 0}));
            colourOp_ = ops.size() - 1;
        }
        replay::Op fill{};
        fill.code = replay::FillVertices;
        fill.i[0] = static_cast<GLint>(colourOp_);
        std::vector<float> values;
        if (bytes) {
            for (size_t v = 0; v + 3 < perVertex.size(); v += 4) {
                unsigned char c[4];
                for (size_t k = 0; k < 4; ++k) {
                    const float x = perVertex[v + k] < 0 ? 0 : perVertex[v + k] > 1 ? 1 : perVertex[v + k];
                    c[k] = static_cast<unsigned char>(x * 255.0f + 0.5f);
                }
                float packed;
                memcpy(&packed, c, 4);
                values.push_back(packed);
            }
        } else {
            values = perVertex;
        }
        fill.src = keep(values);
        fill.bytes = values.size() * sizeof(float);
        ops.push_back(fill);
    }

    void emit(const Batch &b) {
        const State &s = b.state;
        const bool fromArray = colourFromArray(b.textured) || b.multi;
        syncCommon(s, !fromArray);
        if (b.textured) syncTexture(s);
        syncArrays(true, b.textured);
        syncColourArray(fromArray);
        // Drawing from the colour array leaves the current colour undefined.
        if (fromArray) colourKnown_ = false;
        if (gl_.depth == 1 && memcmp(gl_.t, s.t, sizeof s.t) != 0) popTranslation();
        const bool shifted = s.t[0] != 0 || s.t[1] != 0 || s.t[2] != 0;
        if (gl_.depth == 0 && shifted) {
            ops.push_back(op(replay::PushMatrix));
            ops.push_back(op(replay::Translatef, {}, {s.t[0], s.t[1], s.t[2]}));
            gl_.depth = 1;
            memcpy(gl_.t, s.t, sizeof s.t);
        }
        static const GLenum modes[kBuckets] = {GL_TRIANGLES, GL_LINES, GL_POINTS};
        const GLint size = b.textured ? 3 : 2, stride = b.textured ? 20 : 0;
        // One array per layout, aimed at once: each batch fills it and draws.
        if (pointerOp_ == SIZE_MAX || pointerSize_ != size || pointerStride_ != stride) {
            ops.push_back(op(replay::VertexPointer, {size, GL_FLOAT, stride}));
            pointerOp_ = ops.size() - 1;
            pointerSize_ = size;
            pointerStride_ = stride;
            if (b.textured) {
                replay::Op tp = op(replay::TexCoordPointer, {2, GL_FLOAT, 20, static_cast<GLint>(pointerOp_ + 1)});
                tp.j[0] = 3;  // after the positions
                ops.push_back(tp);
            }
        }
        for (int k = 0; k < kBuckets; ++k) {
            if (b.vertices[k] == 0) continue;
            replay::Op fill{};
            fill.code = replay::FillVertices;
            fill.i[0] = static_cast<GLint>(pointerOp_);
            fill.src = keep(b.data[k]);
            fill.bytes = b.data[k].size() * sizeof(float);
            ops.push_back(fill);
            if (fromArray) fillColours(b.colours[k]);
            const GLenum mode = level_ != Batched ? b.mode : modes[k];
            ops.push_back(op(replay::DrawArrays, {static_cast<GLint>(mode), 0, b.vertices[k]}));
        }
        if (fromArray && (colours_ == Colours::FloatToggled || !colourFromArray(b.textured))) syncColourArray(false);
    }

    static constexpr GLuint kNoBinding = 0xFFFFFFFFu;
    size_t pointerOp_ = SIZE_MAX;  // the vertex pointer in force, by op number
    size_t colourOp_ = SIZE_MAX;   // the colour pointer, by op number
    bool colourKnown_ = true;      // false after a draw from the colour array
    Colours colours_;
    GLint pointerSize_ = 0, pointerStride_ = 0;
    Level level_;
    State gl_;  // what GL holds after the ops so far
    replay::TextureNames names_;
    std::unique_ptr<Batch> pending_;
    // The hand frame: its batches not yet issued, its array and indices, the ops that point into
    // them, what it knows of textures and the view.
    std::vector<HandBatch> open_;
    std::vector<float> frame_;
    std::vector<GLushort> frameIndices_;
    std::vector<std::pair<size_t, size_t>> pointerAt_, drawAt_;
    size_t fillAt_ = SIZE_MAX, base_ = 0;
    bool aimed_ = false;
    Known known_;
    View view_;
    Counts means_;
};

// A bind is left out because it is only tracked and issued when a draw or upload needs it. A
// translation counts only outside a push, so want must be up to date with the calls before this
// one.
bool isEvent(const std::string &n, const State &want) {
    return (replay::isTextureCall(n) && n != "glBindTexture") || n == "glClear" || n == "glMultMatrixf" || n == "glLoadIdentity" || n == "glOrthof" ||
           n == "glViewport" || (n == "glTranslatef" && want.depth == 0);
}

}  // namespace

const char *levelName(Level level) {
    static const char *const names[kLevels] = {"twice", "once", "checked", "minimal", "batched", "hand-checks", "hand"};
    return names[level];
}

std::string meansOf(const Counts &c) {
    char text[256];
    snprintf(text, sizeof text, "blend-off=%zu merged=%zu reordered=%zu translation-in-vertices=%zu "
             "strips-indexed=%zu array-aimed=%zu", c.blendOff, c.merged, c.reordered, c.baked, c.indexedStrips, c.aimed);
    return text;
}

namespace {

// A glDrawElements as the glDrawArrays of the vertices its indices pick, in their order: the same
// primitives, for the steps that draw each call as it came.
recording::Call asArrays(const recording::Call &c) {
    recording::Call a;
    a.name = "glDrawArrays";
    a.args = {c.args[0], 0, static_cast<double>(c.indices.size())};
    const size_t elements = replay::elementsRead(c);
    const size_t size = elements ? c.vertices.size() / elements : 2;
    for (unsigned i : c.indices) {
        a.vertices.insert(a.vertices.end(), c.vertices.begin() + static_cast<long>(i * size),
                          c.vertices.begin() + static_cast<long>((i + 1) * size));
        if (c.texCoords.size() >= (i + 1) * 2)
            a.texCoords.insert(a.texCoords.end(), &c.texCoords[i * 2], &c.texCoords[i * 2 + 2]);
        if (c.colors.size() >= (i + 1) * 4) a.colors.insert(a.colors.end(), &c.colors[i * 4], &c.colors[i * 4 + 4]);
    }
    return a;
}

// Texture formats, the blend function and the view from the calls before the frame and the frame.
Known knownFrom(const std::vector<recording::Call> *before, const std::vector<recording::Call> &posted) {
    Known k;
    View view;
    bool frameResets = false, frameMoves = false;
    auto scan = [&](const std::vector<recording::Call> &calls, bool frame) {
        GLuint bound = 0;
        int depth = 0;
        for (const recording::Call &c : calls) {
            const std::string &n = c.name;
            if (n == "glBindTexture" && c.args.size() > 1) bound = static_cast<GLuint>(c.args[1]);
            else if (n == "glTexImage2D" && c.args.size() > 2 && !frame) k.formats[bound] = static_cast<GLint>(c.args[2]);
            else if (n == "glDeleteTextures" && c.args.size() > 1 && !frame) k.formats.erase(static_cast<GLuint>(c.args[1]));
            else if (n == "glBlendFunc" && c.args.size() > 1)
                k.sourceOver = k.sourceOver && c.args[0] == GL_SRC_ALPHA && c.args[1] == GL_ONE_MINUS_SRC_ALPHA;
            else if (n == "glPushMatrix") ++depth;
            else if (n == "glPopMatrix") --depth;
            if (isMatrixCall(n) && !(n == "glTranslatef" && depth != 0)) {
                view.apply(c, depth);
                if (frame && n == "glLoadIdentity") frameResets = true;
                else if (frame && n != "glViewport") frameMoves = true;
            }
        }
    };
    if (before != nullptr) scan(*before, false);
    scan(posted, true);
    // The frame starts from the view it leaves where it sets it afresh, or where it changes nothing.
    k.start = view;
    if (!frameResets && frameMoves) k.start.known = false;
    if (before == nullptr && !frameResets) k.start.known = false;
    return k;
}

}  // namespace

std::vector<replay::Op> compile(const std::vector<recording::Call> &posted, Level level,
                                Counts *counts, Colours colours, const std::vector<recording::Call> *before) {
    std::vector<replay::Op> ops;
    Counts means;
    if (level == Twice || level == Once) {
        std::vector<recording::Call> calls = posted;
        recording::Call swap;
        swap.name = "eglSwapBuffers";
        calls.push_back(swap);
        // The replay finds the textures made and filled at posting in the cache.
        if (level == Twice)
            for (const recording::Call &c : posted)
                if (!replay::isTextureCall(c.name) || c.name == "glBindTexture") calls.push_back(c);
        ops = replay::compile(calls, [](double name) { return static_cast<GLuint>(name); });
    } else {
        const bool hand = level == Hand || level == HandChecks;
        // The state at the frame's end is the state at its start, frame after frame.
        State end;
        Emitter scout(level, end);
        for (const recording::Call &c : posted) scout.track(c, end);
        end.depth = 0;
        State want = end;
        Emitter e(level, end, hand ? Colours::FloatAll : colours);
        if (hand) e.setKnown(knownFrom(before, posted));
        for (const recording::Call &c : posted) {
            const std::string &n = c.name;
            if (n == "eglMakeCurrent" && (level == Checked || level == HandChecks)) e.makeCurrent();
            if (n.compare(0, 3, "egl") == 0 || n.compare(0, 5, "glGet") == 0) continue;
            if (n == "glVertexPointer" || n == "glTexCoordPointer" || n == "glColorPointer") continue;  // with each draw
            if (n == "glDrawArrays" || n == "glDrawElements") {
                e.track(c, want);
                if (hand) e.handDraw(c, want);
                else e.draw(n == "glDrawElements" ? asArrays(c) : c, want);
            } else if (isEvent(n, want)) e.event(c, want);
            else e.track(c, want);
        }
        e.finish(end);
        means = e.means();
        ops = std::move(e.ops);
        if (!hand) replay::placeScratch(ops);
    }
    if (counts != nullptr) {
        *counts = means;
        counts->calls = counts->draws = counts->stateCalls = 0;
        for (const replay::Op &o : ops) {
            counts->calls++;
            if (o.code == replay::DrawArrays || o.code == replay::DrawElements) counts->draws++;
            else if (o.code == replay::FillVertices) counts->calls--;  // no GL call
            else if (o.code != replay::VertexPointer && o.code != replay::TexCoordPointer &&
                     o.code != replay::ColorPointer && o.code != replay::SwapBuffers)
                counts->stateCalls++;
        }
    }
    return ops;
}

}  // namespace limit
