// render_oracle.h: the differential oracle of the library's record of GL state. The library keeps
// a record of what it set in GL and issues only what differs; with the record off
// (gles::setStateRecordForTests(false)) it puts the whole state back before every job and trusts
// nothing, every state call issued before every draw. The same calls drawn both ways from the same
// starting pixels must give the same frame: the back buffer before the flush, what the window
// shows after it, and the back buffer after it (the kept buffer, or the replay into the one the
// swap handed back). Header-only, so that the tests and the fuzzer's own build both use it.
#ifndef GLES_TEST_RENDER_ORACLE_H
#define GLES_TEST_RENDER_ORACLE_H

#include "gles_private.h"
#include "host_display.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace oracle {

// RGBA bytes of one pixel packed little-end first, bottom row first as glReadPixels gives them.
using Pixels = std::vector<uint32_t>;

struct Frame {
    Pixels posted;  // the back buffer before the flush
    Pixels shown;   // what the window shows after the flush (alpha 255)
    Pixels after;   // the back buffer after the flush
};

// The target's window and the region of it that is compared (from the bottom-left corner).
struct Screen {
    GLESSurfaceData *surface;
    Window window;
    int width, height;
};

// Runs fn with the surface's context and surface current, then makes current again what was,
// so that the library's record of the current surface stays true.
template <typename Fn>
inline bool withCurrent(const GLESSurfaceData *s, Fn &&fn) {
    // What the library holds is drawn before the pixels are read or painted over.
    gles::issueBatchWhereverCurrent();
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
    const EGLContext context = eglGetCurrentContext();
    if (eglMakeCurrent(s->display, s->surface, s->surface, s->context) != EGL_TRUE) return false;
    fn();
    if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, draw, read, context);
    else eglMakeCurrent(s->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return true;
}

inline Pixels backBuffer(const Screen &s) {
    Pixels px(static_cast<size_t>(s.width) * s.height);
    if (!withCurrent(s.surface, [&] {
            glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        }))
        px.clear();
    return px;
}

inline Pixels window(const Screen &s, Display *x11) {
    std::vector<unsigned char> rgba(static_cast<size_t>(s.width) * s.height * 4);
    if (!hostReadWindow(x11, s.window, s.width, s.height, rgba.data())) return {};
    Pixels px(static_cast<size_t>(s.width) * s.height);
    memcpy(px.data(), rgba.data(), rgba.size());
    return px;
}

// Fills the whole back buffer with one colour: every channel writable, no scissor or stencil
// test; what GL held of those is put back, so that the library's record stays true.
inline void paint(const GLESSurfaceData *s, const float rgba[4]) {
    withCurrent(s, [&] {
        GLboolean mask[4];
        GLfloat clear[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        const GLboolean stencil = glIsEnabled(GL_STENCIL_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glColorMask(mask[0], mask[1], mask[2], mask[3]);
        if (scissor) glEnable(GL_SCISSOR_TEST);
        if (stencil) glEnable(GL_STENCIL_TEST);
    });
}

// What a frame starts from besides its pixels: each target's colour and clip as Java last set
// them, and the toolkit's transform and the viewport, which live in GL (the projection matrix of
// the screen's context). Put back before the second drawing of the same calls.
struct Start {
    struct Target {
        GLESSurfaceData *surface;
        GLfloat color[4], clip[4];
        uint8_t clipDirty;
    };
    std::vector<Target> targets;
    struct Context {
        const GLESSurfaceData *owner;
        GLfloat projection[16];
        GLint viewport[4];
    };
    std::vector<Context> contexts;
};

// screens: the on-screen targets (each with a context of its own); others: off-screen targets.
inline Start saveStart(const std::vector<GLESSurfaceData *> &screens,
                       const std::vector<GLESSurfaceData *> &others = {}) {
    Start st;
    for (const auto *list : {&screens, &others})
        for (GLESSurfaceData *s : *list) {
            Start::Target t{s, {}, {}, s->clipDirty};
            memcpy(t.color, s->color, sizeof t.color);
            memcpy(t.clip, s->clip, sizeof t.clip);
            st.targets.push_back(t);
        }
    for (GLESSurfaceData *s : screens) {
        Start::Context c{s, {}, {}};
        withCurrent(s, [&] {
            glGetFloatv(GL_PROJECTION_MATRIX, c.projection);
            glGetIntegerv(GL_VIEWPORT, c.viewport);
        });
        st.contexts.push_back(c);
    }
    return st;
}

inline void restoreStart(const Start &st) {
    for (const Start::Target &t : st.targets) {
        memcpy(t.surface->color, t.color, sizeof t.color);
        memcpy(t.surface->clip, t.clip, sizeof t.clip);
        t.surface->clipDirty = t.clipDirty;
    }
    for (const Start::Context &c : st.contexts)
        withCurrent(c.owner, [&] {
            GLint mode = GL_PROJECTION;
            glGetIntegerv(GL_MATRIX_MODE, &mode);
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(c.projection);
            glViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
            glMatrixMode(static_cast<GLenum>(mode));
        });
}

// The frame's three pictures around flush(), which flushes the screen's queue.
template <typename Flush>
inline Frame capture(const Screen &s, Display *x11, Flush &&flush) {
    Frame f;
    f.posted = backBuffer(s);
    flush();
    f.shown = window(s, x11);
    f.after = backBuffer(s);
    return f;
}

// Where two pictures of the same size differ: "what: N pixels differ, first at x,y: on 0x.. off
// 0x.." (RGBA bytes), or nothing.
inline std::string differences(const char *what, const Pixels &on, const Pixels &off, int width) {
    if (on.size() != off.size()) return std::string(what) + ": not read back\n";
    size_t count = 0, first = 0;
    for (size_t i = 0; i < on.size(); ++i)
        if (on[i] != off[i] && count++ == 0) first = i;
    if (count == 0) return {};
    auto rgba = [](uint32_t p) {
        char b[12];
        snprintf(b, sizeof b, "%02x%02x%02x%02x", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF,
                 p >> 24);
        return std::string(b);
    };
    char buf[160];
    snprintf(buf, sizeof buf, "%s: %zu pixels differ, first at GL %zu,%zu: record on %s, off %s\n",
             what, count, first % width, first / width, rgba(on[first]).c_str(),
             rgba(off[first]).c_str());
    return buf;
}

inline std::string differences(const Frame &on, const Frame &off, int width) {
    return differences("back buffer before the flush", on.posted, off.posted, width) +
           differences("window after the flush", on.shown, off.shown, width) +
           differences("back buffer after the flush", on.after, off.after, width);
}

// For tests: runs draw() twice on the screen, first with the record on, then with it off, each
// time from the same start (the frame's start as it is now, the back buffer painted `backdrop`),
// and flushes after each. Fills *on and *off with the two frames; the record is on again afterwards.
template <typename Draw, typename Flush>
inline void drawTwice(const Screen &s, Display *x11, const Start &start, const float backdrop[4],
                      Draw &&draw, Flush &&flush, Frame *on, Frame *off) {
    for (int pass = 0; pass < 2; ++pass) {
        restoreStart(start);
        paint(s.surface, backdrop);
        gles::setStateRecordForTests(pass == 0);
        draw();
        *(pass == 0 ? on : off) = capture(s, x11, flush);
    }
    gles::setStateRecordForTests(true);
}

}  // namespace oracle

#endif  // GLES_TEST_RENDER_ORACLE_H
