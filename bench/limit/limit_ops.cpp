/*
 * Turns a recorded stream of GL calls into the list of replay ops for one frame at a chosen level.
 * Twice and Once hand the recorded calls to the replay compiler almost as they stand. The other
 * levels read the stream twice: a first pass finds the state the frame ends in, and a second
 * starts from it, tracks the state the stream asks for and lets an Emitter issue ops where its own
 * picture of GL differs. Under Batched, draws wait in a pending run that has to be flushed before
 * anything that depends on order. Ops point into arrays owned by a pool at namespace scope, so
 * they stay valid after compile returns.
 */
#include "limit_ops.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
    // translates and pops around every draw), which changes only through the calls kept in place.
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
    // Counts vertices, not floats: six untextured vertices are 12 floats in data, six textured
    // ones 30.
    GLsizei vertices[kBuckets] = {0, 0, 0};
    GLenum mode = 0;  // unbatched: the draw's own mode, data in data[0]
};

// Keeps two states apart: the one the stream wants, passed in by the caller, and gl_, what GL
// holds after the ops so far. An op that changes a tracked value must be paired with the same
// change to gl_, or later calls are wrongly skipped or repeated. Calls have to come in stream
// order, with finish last.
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
        // Only want changes here; no op is issued and gl_ stays as it is. Calls with no branch
        // below are ignored.
        const auto &a = c.args;
        auto i = [&](size_t k) { return static_cast<GLint>(a[k]); };
        const std::string &n = c.name;
        if (n == "glColor4f") for (int k = 0; k < 4; ++k) want.colour[k] = static_cast<float>(a[k]);
        else if (n == "glEnable") want.caps[static_cast<GLenum>(i(0))] = true;
        else if (n == "glDisable") want.caps[static_cast<GLenum>(i(0))] = false;
        else if (n == "glEnableClientState" || n == "glDisableClientState") {
            // An array that is neither the vertex nor the colour array is taken for the texture
            // coordinate array.
            const bool on = n == "glEnableClientState";
            (i(0) == GL_VERTEX_ARRAY ? want.vertexArray
             : i(0) == GL_COLOR_ARRAY ? want.colourArray : want.texArray) = on;
        } else if (n == "glDrawArrays") {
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
            // A single level of push is supported; a second push inside the first ends the
            // program.
            if (want.depth++ != 0) unsupported(n);
        } else if (n == "glPopMatrix") {
            // A pop must bring the depth from 1 to 0. Without a push it would reach -1 and end the
            // program.
            if (--want.depth != 0) unsupported(n);
            for (float &v : want.t) v = 0;
        } else if (n == "glTranslatef" && want.depth == 1) {
            // Translations inside one push add up: (1, 0, 0) then (0, 1, 0) leaves t at (1, 1, 0).
            // At depth 0 a translation changes the base matrix and is handled by event instead.
            for (int k = 0; k < 3; ++k) want.t[k] += static_cast<float>(a[k]);
        }
    }

    void draw(const recording::Call &c, const State &want) {
        const GLenum mode = static_cast<GLenum>(c.args[0]);
        const bool tex = textured(want) && !c.texCoords.empty();
        // Floats per vertex follow from the recorded data: 8 floats for 4 vertices give 2. A count
        // of zero takes 2 to avoid dividing by it.
        const size_t size = c.args[2] > 0 ? c.vertices.size() / static_cast<size_t>(c.args[2]) : 2;
        // A copy, so that a colour taken from the draw's array does not leak into the state
        // tracked for later draws.
        State s = want;
        // A draw from the colour array: the colour of its vertices, one for all of them.
        if (c.colors.size() >= 4) {
            // One colour stands for the whole draw from here on, so an array with differing
            // colours cannot be represented and ends the program.
            for (size_t k = 4; k + 3 < c.colors.size(); k += 4)
                if (memcmp(&c.colors[k], &c.colors[0], 4 * sizeof(float)) != 0) unsupported("a draw in several colours");
            memcpy(s.colour, &c.colors[0], sizeof s.colour);
        }
        std::vector<float> v;  // x, y (z) [s, t] per vertex
        const size_t n = static_cast<size_t>(c.args[2]);
        const bool bake = false;
        for (size_t k = 0; k < n; ++k) {
            // Textured vertices get three position floats, with z as 0 where the recording has
            // only x and y, so that with s and t each takes 5 floats. Untextured ones keep x and
            // y.
            for (size_t d = 0; d < (tex ? 3 : 2); ++d) {
                float p = d < size ? c.vertices[k * size + d] : 0.0f;
                if (bake) p += want.t[d];
                v.push_back(p);
            }
            if (tex) v.insert(v.end(), c.texCoords.begin() + static_cast<long>(k * 2),
                              c.texCoords.begin() + static_cast<long>(k * 2 + 2));
        }
        if (bake) for (float &x : s.t) x = 0;
        const size_t per = tex ? 5 : 2;

        // Without batching the draw keeps its own mode and goes out at once. Its data sits in the
        // first slot whatever the primitive, and emit reads the mode from the batch.
        if (level_ != Batched) {
            Batch b;
            b.state = s;
            b.textured = tex;
            b.mode = mode;
            b.data[0] = v;
            b.vertices[0] = static_cast<GLsizei>(n);
            emit(b);
            return;
        }
        // A run ends when the state or the vertex layout changes. The layout is checked separately
        // because a draw in a textured state may carry no coordinates. The old run is emitted
        // before the new one opens, which keeps runs in stream order.
        if (!pending_ || !sameForDraw(pending_->state, s) || pending_->textured != tex) {
            flush();
            pending_.reset(new Batch);
            pending_->state = s;
            pending_->textured = tex;
        }
        Batch &b = *pending_;
        // Copies one whole vertex, per floats long, so strips, fans and loops can repeat vertices
        // as separate primitives.
        auto vertex = [&](size_t k, Bucket into) {
            b.data[into].insert(b.data[into].end(), v.begin() + static_cast<long>(k * per),
                                v.begin() + static_cast<long>((k + 1) * per));
            b.vertices[into]++;
        };
        switch (mode) {
        case GL_TRIANGLE_FAN:
            // Each triangle shares vertex 0: four vertices become (0, 1, 2) and (0, 2, 3). The
            // test k + 1 < n also yields nothing for fewer than three vertices, with no unsigned
            // wrap at zero.
            for (size_t k = 1; k + 1 < n; ++k) { vertex(0, Triangles); vertex(k, Triangles); vertex(k + 1, Triangles); }
            break;
        case GL_TRIANGLE_STRIP:
            for (size_t k = 0; k + 2 < n; ++k) {
                // Odd triangles swap their first two vertices to keep the strip's winding: four
                // vertices become (0, 1, 2) and (2, 1, 3).
                vertex(k % 2 ? k + 1 : k, Triangles);
                vertex(k % 2 ? k : k + 1, Triangles);
                vertex(k + 2, Triangles);
            }
            break;
        // Vertices left over after the last full triangle are dropped, as GL does.
        case GL_TRIANGLES: for (size_t k = 0; k + 2 < n; k += 3) for (size_t j = 0; j < 3; ++j) vertex(k + j, Triangles); break;
        case GL_LINE_LOOP:
            // The modulo closes the loop: four vertices give 0-1, 1-2, 2-3 and 3-0. A lone vertex
            // would otherwise make a segment from itself to itself.
            for (size_t k = 0; n >= 2 && k < n; ++k) { vertex(k, Lines); vertex((k + 1) % n, Lines); }
            break;
        case GL_LINE_STRIP: for (size_t k = 0; k + 1 < n; ++k) { vertex(k, Lines); vertex(k + 1, Lines); } break;
        case GL_LINES: for (size_t k = 0; k + 1 < n; k += 2) { vertex(k, Lines); vertex(k + 1, Lines); } break;
        case GL_POINTS: for (size_t k = 0; k < n; ++k) vertex(k, Points); break;
        default: unsupported("a draw mode");
        }
    }

    // A call kept in its place (matrix, viewport, clear): what it depends on is put in force first.
    void event(const recording::Call &c, const State &want) {
        // Waiting draws came earlier in the stream, so they go out before this call changes the
        // matrix, the buffer or a texture they use.
        flush();
        const auto &a = c.args;
        auto f = [&](size_t k) { return static_cast<GLfloat>(a[k]); };
        auto i = [&](size_t k) { return static_cast<GLint>(a[k]); };
        if (replay::isTextureCall(c.name)) {
            // Uploads go to the texture bound; a texture made or deleted here has no parameters
            // and is bound to nothing.
            if (c.name == "glTexImage2D" || c.name == "glTexSubImage2D") syncTexture(want);
            ops.push_back(replay::textureOp(c, names_));
            // Stays 0 for calls that neither make nor delete a texture, and then the tracked state
            // is left alone.
            GLuint name = 0;
            if (c.name == "glGenTextures") name = static_cast<GLuint>(c.result);
            if (c.name == "glDeleteTextures" && a.size() > 1) name = static_cast<GLuint>(a[1]);
            if (name != 0) {
                // If the name comes up again, stale entries would make syncTexture skip a bind or
                // parameters that the new texture still needs.
                gl_.texParams.erase(name);
                if (gl_.bound == name) gl_.bound = kNoBinding;
            }
            return;
        }
        // The base matrix must be on top before a matrix call: a change made to the pushed copy
        // would be lost at the next pop. Texture calls returned above because they do not depend
        // on the matrix.
        popTranslation();
        if (c.name == "glClear") {
            // A clear is limited by the scissor and the colour mask, so they have to be in force
            // first.
            syncCommon(want);
            ops.push_back(op(replay::Clear, {i(0)}));
        } else if (c.name == "glMultMatrixf") {
            // The recording carries the matrix values in vertices; they are copied to the pool
            // because the op holds only a pointer.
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
        // Draws go first, as they still need their own state; then the shift is popped and each
        // tracked group is brought to the end state. The current colour is set again here if array
        // draws left it unknown. The swap comes last.
        flush();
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
    // Does nothing when no run is open, which is always so at the unbatched levels.
    void flush() {
        if (!pending_) return;
        emit(*pending_);
        pending_.reset();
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

    // The draw's colour for each of its vertices, into the colour array.
    void fillColours(const State &s, GLsizei vertices) {
        const bool bytes = colours_ == Colours::ByteUntextured;
        // One colour pointer serves the whole frame, since its type depends only on colours_.
        // Later fills name it by its op number.
        if (colourOp_ == SIZE_MAX) {
            ops.push_back(op(replay::ColorPointer, {4, bytes ? GL_UNSIGNED_BYTE : GL_FLOAT, 0}));
            colourOp_ = ops.size() - 1;
        }
        replay::Op fill{};
        fill.code = replay::FillVertices;
        fill.i[0] = static_cast<GLint>(colourOp_);
        std::vector<float> values;
        if (bytes) {
            unsigned char c[4];
            for (int k = 0; k < 4; ++k) {
                // Clamped first, because converting an out-of-range float to a byte is undefined.
                // Adding 0.5 rounds to nearest: 0.5 becomes 128, and 1.2 is cut to 1 and becomes
                // 255.
                const float v = s.colour[k] < 0 ? 0 : s.colour[k] > 1 ? 1 : s.colour[k];
                c[k] = static_cast<unsigned char>(v * 255.0f + 0.5f);
            }
            // The four colour bytes travel in one float slot so that keep can store them. The
            // value is a bit pattern, not a number to compute with.
            float packed;
            memcpy(&packed, c, 4);
            values.assign(static_cast<size_t>(vertices), packed);
        } else {
            // Four floats per vertex, so six vertices take 24 floats, or 96 bytes.
            for (GLsizei v = 0; v < vertices; ++v) values.insert(values.end(), s.colour, s.colour + 4);
        }
        fill.src = keep(values);
        fill.bytes = values.size() * sizeof(float);
        ops.push_back(fill);
    }

    // State goes out first, then the pointers if the layout changed, then for each kind of
    // primitive the fill and its draw.
    void emit(const Batch &b) {
        const State &s = b.state;
        const bool fromArray = colourFromArray(b.textured);
        syncCommon(s, !fromArray);
        if (b.textured) syncTexture(s);
        syncArrays(true, b.textured);
        syncColourArray(fromArray);
        // Drawing from the colour array leaves the current colour undefined.
        if (fromArray) colourKnown_ = false;
        // A shift that is already right stays pushed across draws. A different one is popped
        // first, so the new translation starts from the base matrix and does not add to the old.
        if (gl_.depth == 1 && memcmp(gl_.t, s.t, sizeof s.t) != 0) popTranslation();
        // A draw with no translation uses the base matrix as it is and needs no push.
        const bool shifted = s.t[0] != 0 || s.t[1] != 0 || s.t[2] != 0;
        if (gl_.depth == 0 && shifted) {
            ops.push_back(op(replay::PushMatrix));
            ops.push_back(op(replay::Translatef, {}, {s.t[0], s.t[1], s.t[2]}));
            gl_.depth = 1;
            memcpy(gl_.t, s.t, sizeof s.t);
        }
        static const GLenum modes[kBuckets] = {GL_TRIANGLES, GL_LINES, GL_POINTS};
        // The stride is in bytes: 5 floats of 4 bytes make 20. Zero means tightly packed pairs.
        const GLint size = b.textured ? 3 : 2, stride = b.textured ? 20 : 0;
        // One array per layout, aimed at once: each batch fills it and draws.
        if (pointerOp_ == SIZE_MAX || pointerSize_ != size || pointerStride_ != stride) {
            ops.push_back(op(replay::VertexPointer, {size, GL_FLOAT, stride}));
            pointerOp_ = ops.size() - 1;
            pointerSize_ = size;
            pointerStride_ = stride;
            if (b.textured) {
                // The last value is the vertex pointer's op number plus one, 8 for op 7, whereas a
                // fill stores the number itself.
                replay::Op tp = op(replay::TexCoordPointer, {2, GL_FLOAT, 20, static_cast<GLint>(pointerOp_ + 1)});
                tp.j[0] = 3;  // after the positions
                ops.push_back(tp);
            }
        }
        // Kinds with no vertices give no draw. An unbatched batch uses only the first slot, so it
        // gives one draw at most.
        for (int k = 0; k < kBuckets; ++k) {
            if (b.vertices[k] == 0) continue;
            replay::Op fill{};
            fill.code = replay::FillVertices;
            fill.i[0] = static_cast<GLint>(pointerOp_);
            fill.src = keep(b.data[k]);
            fill.bytes = b.data[k].size() * sizeof(float);
            ops.push_back(fill);
            // Later draws refill the same arrays, so each fill must stand between the previous
            // draw and its own.
            if (fromArray) fillColours(s, b.vertices[k]);
            const GLenum mode = level_ != Batched ? b.mode : modes[k];
            ops.push_back(op(replay::DrawArrays, {static_cast<GLint>(mode), 0, b.vertices[k]}));
        }
        // Under this choice the array is on only around the draw, so the next untextured batch
        // enables it again.
        if (fromArray && colours_ == Colours::FloatToggled) syncColourArray(false);
    }

    // Zero would not do as the mark for an unknown binding, because it is itself a binding that
    // the stream can ask for.
    static constexpr GLuint kNoBinding = 0xFFFFFFFFu;
    size_t pointerOp_ = SIZE_MAX;  // the vertex pointer in force, by op number
    size_t colourOp_ = SIZE_MAX;   // the colour pointer, by op number
    bool colourKnown_ = true;      // false after a draw from the colour array
    Colours colours_;
    GLint pointerSize_ = 0, pointerStride_ = 0;
    Level level_;
    // Begins as the frame's end state, not as GL's defaults.
    State gl_;  // what GL holds after the ops so far
    replay::TextureNames names_;
    // Null unless batching has a run open.
    std::unique_ptr<Batch> pending_;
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
    // In the order of Level; the argument must be below kLevels.
    static const char *const names[kLevels] = {"twice", "once", "checked", "minimal", "batched"};
    return names[level];
}

std::vector<replay::Op> compile(const std::vector<recording::Call> &posted, Level level,
                                Counts *counts, Colours colours) {
    std::vector<replay::Op> ops;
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
        // The state at the frame's end is the state at its start, frame after frame.
        State end;
        // Used only to track, so its ops stay empty. The last value set for each piece of state
        // wins, and the colour array follows the last draw.
        Emitter scout(level, end);
        for (const recording::Call &c : posted) scout.track(c, end);
        end.depth = 0;
        // A draw ahead of the frame's first glColor4f thus gets the colour that the previous frame
        // ended with.
        State want = end;
        Emitter e(level, end, colours);
        for (const recording::Call &c : posted) {
            const std::string &n = c.name;
            if (n == "eglMakeCurrent" && level == Checked) e.makeCurrent();
            // Context calls and queries leave no tracked state behind, and finish adds the swap
            // itself.
            if (n.compare(0, 3, "egl") == 0 || n.compare(0, 5, "glGet") == 0) continue;
            if (n == "glVertexPointer" || n == "glTexCoordPointer" || n == "glColorPointer") continue;  // with each draw
            if (n == "glDrawArrays") e.draw(c, want);
            else if (isEvent(n, want)) e.event(c, want);
            else e.track(c, want);
        }
        e.finish(end);
        ops = std::move(e.ops);
        // Runs once the list is complete, when no more ops will be added.
        replay::placeScratch(ops);
    }
    if (counts != nullptr) {
        *counts = Counts();
        // The counts pointer may be null. Pointer calls and the swap count as calls but not as
        // state calls: Color4f, VertexPointer, FillVertices, DrawArrays and SwapBuffers give 4
        // calls, 1 draw and 1 state call.
        for (const replay::Op &o : ops) {
            counts->calls++;
            if (o.code == replay::DrawArrays) counts->draws++;
            else if (o.code == replay::FillVertices) counts->calls--;  // no GL call
            else if (o.code != replay::VertexPointer && o.code != replay::TexCoordPointer &&
                     o.code != replay::ColorPointer && o.code != replay::SwapBuffers)
                counts->stateCalls++;
        }
    }
    return ops;
}

}  // namespace limit
