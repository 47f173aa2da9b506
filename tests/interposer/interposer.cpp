// The GL/EGL interposer: each entry point below records its call, forwards it to the next
// definition (Mesa, through dlsym(RTLD_NEXT)) and may fail on request. Linked into the test
// programs ahead of libGLESv1_CM and libEGL, or preloaded into a VM.
#include "interposer.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>

namespace {

// Wraps GL and EGL functions under their own names, so that tests can see the calls a program
// makes and change how some of them end. A wrapper finds the real function, notes the call through
// record(), and then forwards it or returns a failure that a test asked for. The gli functions are
// the test's side: they set failures and read the calls. Both sides meet in the single State from
// st(), which has no lock, so they must not run at the same time on different threads. Wrappers
// for client arrays and pixel storage also mirror GL state, which later draws and uploads need to
// copy their data.
struct Arg {
    enum Kind { Int, Enum, Float, Ptr } kind;
    double value;
};
// A double holds every 32-bit integer, enum and float exactly, so one field serves these kinds and
// nothing is rounded.
Arg I(GLint v) { return {Arg::Int, static_cast<double>(v)}; }
Arg E(GLenum v) { return {Arg::Enum, static_cast<double>(v)}; }
Arg F(GLfloat v) { return {Arg::Float, static_cast<double>(v)}; }
// An address is reduced to null or not null, which keeps traces equal from one run to the next.
Arg P(const void *p) { return {Arg::Ptr, p ? 1.0 : 0.0}; }

struct State {
    bool recording = true;
    std::vector<gli::Call> calls;
    std::map<std::string, std::pair<int, EGLint>> eglFailures;  // function -> (times, error)
    int chooseNothing = 0;
    EGLint injectedEglError = 0;
    struct GlInjection {
        int times;
        GLenum error;
    };
    std::map<std::string, GlInjection> glInjections;
    std::vector<GLenum> pendingGlErrors;
    bool poison = true;
    bool recordPixels = false;
    GLint unpackAlignment = 4;
    float poisonColor[4] = {1, 0, 1, 1};
    bool scribbleColor = false;
    float scribbleColorValue[4] = {0, 0, 0, 0};
    int scribbleStencil = -1;
    EGLint reportedSwapBehaviour = 0;
    // Client array state, so that a draw can record the vertices GL reads.
    bool vertexArray = false, texCoordArray = false, colorArray = false;
    struct Pointer {
        GLint size = 0;
        GLenum type = 0;
        GLsizei stride = 0;
        const void *ptr = nullptr;
    } vertexPointer, texCoordPointer, colorPointer;
};

State &st() {
    static State *s = new State;  // never destroyed: GL may be called during exit
    return *s;
}

void *next(const char *name) {
    // RTLD_NEXT searches the libraries after this one. A plain lookup by name could find the
    // wrapper itself and recurse without end.
    void *f = dlsym(RTLD_NEXT, name);
    if (f == nullptr) {
        fprintf(stderr, "interposer: no next definition of %s\n", name);
        // No wrapper could forward its call without the real function, so the program stops here,
        // with the name printed, and not at a null call later.
        abort();
    }
    return f;
}

// Declares a static local called real, typed from the function's own declaration. The lookup is
// therefore done once per wrapper, at its first call, and a wrapper cannot use the name real for
// anything else.
#define REAL(name) \
    static auto real = reinterpret_cast<decltype(&::name)>(next(#name))

// Adds a call to the log and returns it so that the caller can attach data, or returns null when
// recording is off. Use the pointer at once: the next recorded call may move the vector's
// contents.
gli::Call *record(const char *name, std::initializer_list<Arg> args, const char *suffix = "") {
    State &s = st();
    // Leaves early when there is nothing to log and no GL error to arm. With recording off but
    // injections present, the function goes on as far as the check after the injection step.
    if (!s.recording && s.glInjections.empty()) return nullptr;
    // Pending injected GL errors are armed by the named call whether or not we record.
    auto inj = s.glInjections.find(name);
    // With times at 2, the first two calls queue the error and the third does not. A used-up entry
    // stays in the map at 0.
    if (inj != s.glInjections.end() && inj->second.times > 0) {
        inj->second.times--;
        s.pendingGlErrors.push_back(inj->second.error);
    }
    if (!s.recording) return nullptr;
    gli::Call c;
    c.name = name;
    c.text = name;
    c.text += '(';
    bool first = true;
    char buf[64];
    for (const Arg &a : args) {
        if (!first) c.text += ", ";
        first = false;
        switch (a.kind) {
        case Arg::Int: snprintf(buf, sizeof buf, "%d", static_cast<int>(a.value)); break;
        // Enums are printed as hex, so glEnable(GL_BLEND) is logged as glEnable(0x0BE2).
        case Arg::Enum: snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(a.value)); break;
        case Arg::Float: snprintf(buf, sizeof buf, "%g", a.value); break;
        case Arg::Ptr: snprintf(buf, sizeof buf, "%s", a.value != 0 ? "ptr" : "null"); break;
        }
        c.text += buf;
        // Pointers appear in the text but not in args, so positions in args skip them:
        // eglSwapInterval(display, 1) has the interval at args[0].
        if (a.kind != Arg::Ptr) c.args.push_back(a.value);
    }
    c.text += ')';
    c.text += suffix;
    s.calls.push_back(std::move(c));
    return &s.calls.back();
}

// True when the call is to fail; sets the error that eglGetError reports next.
bool eglShouldFail(const char *name) {
    State &s = st();
    auto it = s.eglFailures.find(name);
    // An unknown name and a used-up count both mean that the call goes through.
    if (it == s.eglFailures.end() || it->second.first <= 0) return false;
    it->second.first--;
    // Stored until eglGetError collects it. If two calls fail before that, the later error
    // replaces the earlier one.
    s.injectedEglError = it->second.second;
    return true;
}

// The bytes an upload reads, rows padded to the unpack alignment.
void keepPixels(gli::Call *c, GLsizei w, GLsizei h, GLenum fmt, GLenum type, const void *pixels) {
    State &s = st();
    // Null pixels are normal for glTexImage2D, which then just reserves storage. Other component
    // types are skipped because the size computation below counts one byte per component.
    if (!s.recordPixels || pixels == nullptr || w <= 0 || h <= 0 || type != GL_UNSIGNED_BYTE) return;
    // Stays at 4 for GL_RGBA and for any format not named below.
    size_t bpp = 4;
    if (fmt == GL_ALPHA || fmt == GL_LUMINANCE) bpp = 1;
    else if (fmt == GL_LUMINANCE_ALPHA) bpp = 2;
    else if (fmt == GL_RGB) bpp = 3;
    const size_t row = static_cast<size_t>(w) * bpp, align = static_cast<size_t>(s.unpackAlignment);
    // Rounds the row up to the alignment: 3 RGB pixels take 9 bytes, and with alignment 4 the
    // stride is 12.
    const size_t stride = (row + align - 1) / align * align;
    // The last row counts without padding, because GL does not read beyond it and the caller's
    // buffer may end there. Two rows of the example take 12 + 9 = 21 bytes.
    const size_t bytes = stride * static_cast<size_t>(h - 1) + row;
    const auto *p = static_cast<const unsigned char *>(pixels);
    c->pixels.assign(p, p + bytes);
}

// Copies the floats a draw takes from one client array, with p.size values per vertex and any gaps
// between vertices left out.
std::vector<float> readArray(const State::Pointer &p, GLint first, GLsizei count) {
    std::vector<float> out;
    // Gives an empty result for a missing array, another component type or a nonsensical range.
    // The upper limit keeps a wild count from reading far through memory.
    if (p.ptr == nullptr || p.type != GL_FLOAT || first < 0 || count <= 0 || count > 1000000)
        return out;
    // In GL a stride of 0 means tightly packed: with two floats per vertex the step becomes 8
    // bytes.
    GLsizei stride = p.stride ? p.stride : p.size * static_cast<GLsizei>(sizeof(float));
    const char *base = static_cast<const char *>(p.ptr);
    for (GLsizei i = first; i < first + count; ++i) {
        // Counts from the start of the array, so first = 4 with a stride of 8 begins at byte 32.
        const float *v = reinterpret_cast<const float *>(base + static_cast<size_t>(i) * stride);
        out.insert(out.end(), v, v + p.size);
    }
    return out;
}

}  // namespace

namespace gli {

void setRecording(bool on) { st().recording = on; }
void setRecordPixels(bool on) { st().recordPixels = on; }
void clear() { st().calls.clear(); }
const std::vector<Call> &calls() { return st().calls; }
std::vector<Call> callsNamed(const std::string &name) {
    std::vector<Call> out;
    for (const Call &c : st().calls)
        if (c.name == name) out.push_back(c);
    return out;
}
size_t count(const std::string &name) {
    size_t n = 0;
    for (const Call &c : st().calls) n += c.name == name;
    return n;
}
std::string trace() { return trace({}); }
std::string trace(const std::vector<std::string> &names) {
    std::string out;
    for (const Call &c : st().calls) {
        bool wanted = names.empty();
        for (const std::string &n : names) wanted = wanted || n == c.name;
        if (wanted) out += c.text + "\n";
    }
    return out;
}
void failEgl(const std::string &function, int times, EGLint error) {
    st().eglFailures[function] = {times, error};
}
void setNextEglError(EGLint error) { st().injectedEglError = error; }
void setNextGlError(GLenum error) { st().pendingGlErrors.push_back(error); }
void chooseConfigFindsNothing(int times) { st().chooseNothing = times; }
void injectGlErrorAfter(const std::string &afterFunction, GLenum error, int times) {
    st().glInjections[afterFunction] = {times, error};
}
static void setRgba(float *to, float r, float g, float b, float a) {
    to[0] = r;
    to[1] = g;
    to[2] = b;
    to[3] = a;
}
void setPoisonOnSwap(bool on, float r, float g, float b, float a) {
    st().poison = on;
    setRgba(st().poisonColor, r, g, b, a);
}
void setScribbleColorAfterColorArray(bool on, float r, float g, float b, float a) {
    st().scribbleColor = on;
    setRgba(st().scribbleColorValue, r, g, b, a);
}
void setScribbleStencilOnSwap(int value) { st().scribbleStencil = value; }
void reportSwapBehaviour(EGLint value) { st().reportedSwapBehaviour = value; }
void reset() {
    State &s = st();
    s.scribbleColor = false;
    s.scribbleStencil = -1;
    s.reportedSwapBehaviour = 0;
    s.calls.clear();
    s.eglFailures.clear();
    s.chooseNothing = 0;
    s.injectedEglError = 0;
    s.glInjections.clear();
    s.pendingGlErrors.clear();
    s.recording = true;
    s.recordPixels = false;
    setPoisonOnSwap(true);
}

}  // namespace gli

// ---------------------------------------------------------------- GL
extern "C" {

// The call argument carries its own parentheses, so the last line expands to something like real
// (cap). The remaining arguments become the list for record(), and that list may be empty.
// Recording comes first, so the log has the call even if the driver crashes in it.
#define GL_FORWARD(name, params, call, ...) \
    GL_API void GL_APIENTRY name params {   \
        REAL(name);                         \
        record(#name, {__VA_ARGS__});       \
        real call;                          \
    }

GL_FORWARD(glEnable, (GLenum cap), (cap), E(cap))
GL_FORWARD(glDisable, (GLenum cap), (cap), E(cap))
GL_FORWARD(glBlendFunc, (GLenum s, GLenum d), (s, d), E(s), E(d))
GL_FORWARD(glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h), I(x), I(y), I(w), I(h))
GL_FORWARD(glMatrixMode, (GLenum m), (m), E(m))
GL_FORWARD(glLoadIdentity, (void), ())
GL_FORWARD(glOrthof, (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f),
           (l, r, b, t, n, f), F(l), F(r), F(b), F(t), F(n), F(f))
GL_FORWARD(glBindTexture, (GLenum t, GLuint name), (t, name), E(t), I(static_cast<GLint>(name)))
GL_FORWARD(glTexParameteri, (GLenum t, GLenum p, GLint v), (t, p, v), E(t), E(p),
           E(static_cast<GLenum>(v)))
GL_FORWARD(glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a), F(r), F(g),
           F(b), F(a))
GL_FORWARD(glClear, (GLbitfield m), (m), E(m))
GL_FORWARD(glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a), F(r), F(g), F(b),
           F(a))
GL_FORWARD(glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h), I(x), I(y), I(w), I(h))
GL_FORWARD(glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a), I(r),
           I(g), I(b), I(a))
GL_FORWARD(glStencilOp, (GLenum f, GLenum zf, GLenum zp), (f, zf, zp), E(f), E(zf), E(zp))
GL_FORWARD(glStencilFunc, (GLenum f, GLint ref, GLuint mask), (f, ref, mask), E(f), I(ref), E(mask))
GL_FORWARD(glPushMatrix, (void), ())
GL_FORWARD(glPopMatrix, (void), ())
GL_FORWARD(glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), F(x), F(y), F(z))
GL_FORWARD(glFinish, (void), ())
GL_API void GL_APIENTRY glTexSubImage2D(GLenum t, GLint level, GLint x, GLint y, GLsizei w,
                                        GLsizei h, GLenum fmt, GLenum type, const void *pixels) {
    REAL(glTexSubImage2D);
    // Bytes are copied only for a recorded call, and before it is forwarded.
    if (gli::Call *c = record("glTexSubImage2D", {E(t), I(level), I(x), I(y), I(w), I(h), E(fmt),
                                                  E(type), P(pixels)}))
        keepPixels(c, w, h, fmt, type, pixels);
    real(t, level, x, y, w, h, fmt, type, pixels);
}
GL_API void GL_APIENTRY glTexImage2D(GLenum t, GLint level, GLint ifmt, GLsizei w, GLsizei h,
                                     GLint border, GLenum fmt, GLenum type, const void *pixels) {
    REAL(glTexImage2D);
    if (gli::Call *c = record("glTexImage2D", {E(t), I(level), E(static_cast<GLenum>(ifmt)), I(w),
                                               I(h), I(border), E(fmt), E(type), P(pixels)}))
        keepPixels(c, w, h, fmt, type, pixels);
    real(t, level, ifmt, w, h, border, fmt, type, pixels);
}
GL_API void GL_APIENTRY glPixelStorei(GLenum p, GLint v) {
    REAL(glPixelStorei);
    // Followed even while recording is off; otherwise uploads recorded later would be cut into
    // rows of the wrong length.
    if (p == GL_UNPACK_ALIGNMENT) st().unpackAlignment = v;
    record("glPixelStorei", {E(p), I(v)});
    real(p, v);
}
GL_FORWARD(glReadPixels,
           (GLint x, GLint y, GLsizei w, GLsizei h, GLenum fmt, GLenum type, void *pixels),
           (x, y, w, h, fmt, type, pixels), I(x), I(y), I(w), I(h), E(fmt), E(type), P(pixels))

GL_API void GL_APIENTRY glEnableClientState(GLenum a) {
    REAL(glEnableClientState);
    record("glEnableClientState", {E(a)});
    // Kept up to date whether or not the call was recorded, so that a later draw knows which
    // arrays are in use.
    if (a == GL_VERTEX_ARRAY) st().vertexArray = true;
    if (a == GL_TEXTURE_COORD_ARRAY) st().texCoordArray = true;
    if (a == GL_COLOR_ARRAY) st().colorArray = true;
    real(a);
}

GL_API void GL_APIENTRY glDisableClientState(GLenum a) {
    REAL(glDisableClientState);
    record("glDisableClientState", {E(a)});
    if (a == GL_VERTEX_ARRAY) st().vertexArray = false;
    if (a == GL_TEXTURE_COORD_ARRAY) st().texCoordArray = false;
    if (a == GL_COLOR_ARRAY) st().colorArray = false;
    real(a);
}

GL_API void GL_APIENTRY glVertexPointer(GLint size, GLenum type, GLsizei stride, const void *p) {
    REAL(glVertexPointer);
    record("glVertexPointer", {I(size), E(type), I(stride), P(p)});
    // Only the description is stored. GL reads client arrays at the draw, so copying here could
    // catch values that the caller still changes.
    st().vertexPointer = {size, type, stride, p};
    real(size, type, stride, p);
}

GL_API void GL_APIENTRY glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void *p) {
    REAL(glTexCoordPointer);
    record("glTexCoordPointer", {I(size), E(type), I(stride), P(p)});
    st().texCoordPointer = {size, type, stride, p};
    real(size, type, stride, p);
}

GL_API void GL_APIENTRY glColorPointer(GLint size, GLenum type, GLsizei stride, const void *p) {
    REAL(glColorPointer);
    record("glColorPointer", {I(size), E(type), I(stride), P(p)});
    st().colorPointer = {size, type, stride, p};
    real(size, type, stride, p);
}

namespace {
// GL leaves the current colour undefined after a draw from the colour array; with scribbling on,
// it is set to a colour of its own (not recorded: the library did not ask for it).
void scribbleAfterColorArrayDraw() {
    State &s = st();
    if (!s.scribbleColor || !s.colorArray) return;
    static auto color = reinterpret_cast<decltype(&::glColor4f)>(next("glColor4f"));
    color(s.scribbleColorValue[0], s.scribbleColorValue[1], s.scribbleColorValue[2],
          s.scribbleColorValue[3]);
}
}  // namespace

GL_API void GL_APIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    REAL(glDrawArrays);
    if (gli::Call *c = record("glDrawArrays", {I(static_cast<GLint>(mode)), I(first), I(count)})) {
        State &s = st();
        if (s.vertexArray) c->vertices = readArray(s.vertexPointer, first, count);
        if (s.texCoordArray) c->texCoords = readArray(s.texCoordPointer, first, count);
        if (s.colorArray) c->colors = readArray(s.colorPointer, first, count);
    }
    real(mode, first, count);
    scribbleAfterColorArrayDraw();
}

GL_API void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices) {
    REAL(glDrawElements);
    if (gli::Call *c = record("glDrawElements", {I(static_cast<GLint>(mode)), I(count), E(type)})) {
        State &s = st();
        if (type == GL_UNSIGNED_SHORT && indices != nullptr && count > 0 && count <= 1000000) {
            const GLushort *ix = static_cast<const GLushort *>(indices);
            c->indices.assign(ix, ix + count);
            GLsizei elements = 0;
            for (unsigned i : c->indices) elements = i + 1 > static_cast<unsigned>(elements) ? i + 1 : elements;
            if (s.vertexArray) c->vertices = readArray(s.vertexPointer, 0, elements);
            if (s.texCoordArray) c->texCoords = readArray(s.texCoordPointer, 0, elements);
            if (s.colorArray) c->colors = readArray(s.colorPointer, 0, elements);
        }
    }
    real(mode, count, type, indices);
    scribbleAfterColorArrayDraw();
}

GL_API void GL_APIENTRY glMultMatrixf(const GLfloat *m) {
    REAL(glMultMatrixf);
    // The 16 matrix entries are kept in the vertices field, in the order they were passed.
    if (gli::Call *c = record("glMultMatrixf", {P(m)})) c->vertices.assign(m, m + 16);
    real(m);
}

GL_API void GL_APIENTRY glGenTextures(GLsizei n, GLuint *names) {
    REAL(glGenTextures);
    // Runs before record(), unlike most wrappers, because the names exist only after the call. A
    // single name is appended to the text, as in glGenTextures(1) -> 5.
    real(n, names);
    char suffix[32] = "";
    if (n == 1) snprintf(suffix, sizeof suffix, " -> %u", names[0]);
    record("glGenTextures", {I(n)}, suffix);
}

GL_API void GL_APIENTRY glDeleteTextures(GLsizei n, const GLuint *names) {
    REAL(glDeleteTextures);
    char suffix[32] = "";
    // The arrow points the other way from the one in glGenTextures, so a trace shows creation and
    // deletion of the same name apart.
    if (n == 1) snprintf(suffix, sizeof suffix, " <- %u", names[0]);
    if (gli::Call *c = record("glDeleteTextures", {I(n)}, suffix))
        if (n == 1) c->args.push_back(names[0]);
    real(n, names);
}

GL_API GLenum GL_APIENTRY glGetError(void) {
    REAL(glGetError);
    State &s = st();
    GLenum e;
    // While injected errors wait, the real glGetError is not called. A genuine error stays in GL
    // and comes out once the queue is empty.
    if (!s.pendingGlErrors.empty()) {
        e = s.pendingGlErrors.front();
        s.pendingGlErrors.erase(s.pendingGlErrors.begin());
    } else {
        e = real();
    }
    char suffix[32];
    snprintf(suffix, sizeof suffix, " -> 0x%04X", e);
    record("glGetError", {}, suffix);
    return e;
}

GL_API const GLubyte *GL_APIENTRY glGetString(GLenum name) {
    REAL(glGetString);
    record("glGetString", {E(name)});
    return real(name);
}

// ---------------------------------------------------------------- EGL

#define EGL_FAILABLE(ret, name, params, call, failValue, ...) \
    EGLAPI ret EGLAPIENTRY name params {                    \
        REAL(name);                                         \
        record(#name, {__VA_ARGS__});                       \
        if (eglShouldFail(#name)) return failValue;         \
        return real call;                                   \
    }

EGL_FAILABLE(EGLSurface, eglCreateWindowSurface,
             (EGLDisplay d, EGLConfig c, EGLNativeWindowType w, const EGLint *a), (d, c, w, a),
             EGL_NO_SURFACE, P(a))
EGL_FAILABLE(EGLSurface, eglCreatePbufferSurface, (EGLDisplay d, EGLConfig c, const EGLint *a),
             (d, c, a), EGL_NO_SURFACE, P(a))
EGLAPI EGLBoolean EGLAPIENTRY eglQuerySurface(EGLDisplay d, EGLSurface s, EGLint attr, EGLint *v) {
    REAL(eglQuerySurface);
    record("eglQuerySurface", {E(static_cast<GLenum>(attr))});
    if (eglShouldFail("eglQuerySurface")) return EGL_FALSE;
    const EGLBoolean ok = real(d, s, attr, v);
    const EGLint reported = st().reportedSwapBehaviour;
    if (ok == EGL_TRUE && attr == EGL_SWAP_BEHAVIOR && reported != 0 && v != nullptr) *v = reported;
    return ok;
}
EGL_FAILABLE(EGLContext, eglCreateContext,
             (EGLDisplay d, EGLConfig c, EGLContext share, const EGLint *a), (d, c, share, a),
             EGL_NO_CONTEXT, P(share), P(a))
EGL_FAILABLE(EGLBoolean, eglMakeCurrent, (EGLDisplay d, EGLSurface dr, EGLSurface rd, EGLContext c),
             (d, dr, rd, c), EGL_FALSE, P(dr), P(rd), P(c))
EGL_FAILABLE(EGLBoolean, eglSwapInterval, (EGLDisplay d, EGLint i), (d, i), EGL_FALSE, I(i))
EGL_FAILABLE(EGLBoolean, eglDestroySurface, (EGLDisplay d, EGLSurface s), (d, s), EGL_FALSE, P(s))
EGL_FAILABLE(EGLBoolean, eglDestroyContext, (EGLDisplay d, EGLContext c), (d, c), EGL_FALSE, P(c))
EGL_FAILABLE(EGLBoolean, eglSurfaceAttrib, (EGLDisplay d, EGLSurface s, EGLint attr, EGLint v),
             (d, s, attr, v), EGL_FALSE, E(static_cast<GLenum>(attr)), E(static_cast<GLenum>(v)))

EGLAPI EGLBoolean EGLAPIENTRY eglChooseConfig(EGLDisplay d, const EGLint *attrs, EGLConfig *configs,
                                              EGLint size, EGLint *num) {
    REAL(eglChooseConfig);
    record("eglChooseConfig", {I(size)});
    // Checked before chooseNothing, so a call that fails does not use up one of the empty results.
    if (eglShouldFail("eglChooseConfig")) return EGL_FALSE;
    // Finding no config is a success in EGL: the call returns EGL_TRUE with a count of 0 and sets
    // no error.
    if (st().chooseNothing > 0) {
        st().chooseNothing--;
        if (num) *num = 0;
        return EGL_TRUE;
    }
    return real(d, attrs, configs, size, num);
}

EGLAPI EGLint EGLAPIENTRY eglGetError(void) {
    REAL(eglGetError);
    EGLint real_error = real();  // always read, so that Mesa's error state is consumed too
    State &s = st();
    EGLint e = s.injectedEglError ? s.injectedEglError : real_error;
    // Reading an EGL error clears it, so an injected one is reported once too.
    s.injectedEglError = 0;
    char suffix[32];
    snprintf(suffix, sizeof suffix, " -> 0x%04X", e);
    record("eglGetError", {}, suffix);
    return e;
}

EGLAPI EGLBoolean EGLAPIENTRY eglSwapBuffers(EGLDisplay d, EGLSurface s) {
    REAL(eglSwapBuffers);
    record("eglSwapBuffers", {P(s)});
    if (eglShouldFail("eglSwapBuffers")) return EGL_FALSE;
    EGLBoolean ok = real(d, s);
    State &state = st();
    // A surface told to keep its buffer keeps it (as Mesa does for every surface); any other may
    // hand back garbage, which the poison stands for.
    static auto querySurface = reinterpret_cast<decltype(&::eglQuerySurface)>(next("eglQuerySurface"));
    EGLint behaviour = 0;
    const bool kept = querySurface(d, s, EGL_SWAP_BEHAVIOR, &behaviour) == EGL_TRUE &&
                      behaviour == EGL_BUFFER_PRESERVED;
    if (ok && state.poison && !kept) {
        // Clear the new back buffer behind the library's back, with the state it had restored.
        static auto enable = reinterpret_cast<decltype(&::glEnable)>(next("glEnable"));
        static auto disable = reinterpret_cast<decltype(&::glDisable)>(next("glDisable"));
        static auto clearColor = reinterpret_cast<decltype(&::glClearColor)>(next("glClearColor"));
        static auto clear = reinterpret_cast<decltype(&::glClear)>(next("glClear"));
        static auto colorMask = reinterpret_cast<decltype(&::glColorMask)>(next("glColorMask"));
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        GLboolean mask[4];
        GLfloat previous[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
        disable(GL_SCISSOR_TEST);
        colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        clearColor(state.poisonColor[0], state.poisonColor[1], state.poisonColor[2],
                   state.poisonColor[3]);
        clear(GL_COLOR_BUFFER_BIT);
        clearColor(previous[0], previous[1], previous[2], previous[3]);
        colorMask(mask[0], mask[1], mask[2], mask[3]);
        if (scissor) enable(GL_SCISSOR_TEST);
    }
    if (ok && state.scribbleStencil >= 0) {
        // The whole stencil buffer, whatever test, mask and box the library left in force.
        static auto enable = reinterpret_cast<decltype(&::glEnable)>(next("glEnable"));
        static auto disable = reinterpret_cast<decltype(&::glDisable)>(next("glDisable"));
        static auto clear = reinterpret_cast<decltype(&::glClear)>(next("glClear"));
        static auto clearStencil =
            reinterpret_cast<decltype(&::glClearStencil)>(next("glClearStencil"));
        static auto stencilMask = reinterpret_cast<decltype(&::glStencilMask)>(next("glStencilMask"));
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        GLint previousClear = 0, previousMask = 0;
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &previousClear);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &previousMask);
        disable(GL_SCISSOR_TEST);
        stencilMask(0xFFu);
        clearStencil(state.scribbleStencil);
        clear(GL_STENCIL_BUFFER_BIT);
        clearStencil(previousClear);
        stencilMask(static_cast<GLuint>(previousMask));
        if (scissor) enable(GL_SCISSOR_TEST);
    }
    return ok;
}

EGLAPI const char *EGLAPIENTRY eglQueryString(EGLDisplay d, EGLint name) {
    REAL(eglQueryString);
    // The name is logged but the returned string is not.
    record("eglQueryString", {E(static_cast<GLenum>(name))});
    return real(d, name);
}

EGLAPI EGLBoolean EGLAPIENTRY eglGetConfigAttrib(EGLDisplay d, EGLConfig c, EGLint attr,
                                                 EGLint *value) {
    REAL(eglGetConfigAttrib);
    record("eglGetConfigAttrib", {E(static_cast<GLenum>(attr))});
    // Returns without writing to value, so the caller still holds whatever it put there.
    if (eglShouldFail("eglGetConfigAttrib")) return EGL_FALSE;
    return real(d, c, attr, value);
}

}  // extern "C"
