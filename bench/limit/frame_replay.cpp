// The limit: the GL/EGL call stream of a frame, as frame_record took it from the library, issued
// again by a minimal program on the same kind of target (an X11 window of the desktop host with
// the library's EGL configuration). The set-up calls are replayed once so that GL holds the same
// state and textures; then the frame's calls run from a compact table with their vertex data laid
// out in memory beforehand (replay_ops.h), so that nothing is left but the calls themselves.
//
//   frame_replay RECORDING_FILE time FRAMES ROUNDS    median CPU time of FRAMES x ROUNDS frames, microseconds, and page faults per frame
//   frame_replay RECORDING_FILE callgrind FRAMES      callgrind dumps "post" and "flush" per frame
#include "frame_timing.h"
#include "host_display.h"
#include "recording.h"
#include "replay_ops.h"
#include "scene.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Target {
    HostDisplay display;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};
Target t;

std::map<long, GLuint> textureNames;  // recorded name -> name made here

GLuint mapped(double recorded) {
    auto it = textureNames.find(static_cast<long>(recorded));
    return it != textureNames.end() ? it->second : static_cast<GLuint>(recorded);
}

// The window, surface and context made as the library makes them.
bool openTarget() {
    if (!hostOpenDisplay(&t.display)) return false;
    Window window = hostCreateWindow(&t.display, scene::kWidth, scene::kHeight);
    const EGLint byId[] = {EGL_CONFIG_ID, t.display.configId, EGL_NONE};
    EGLConfig config;
    EGLint n = 0;
    if (!eglChooseConfig(t.display.egl, byId, &config, 1, &n) || n != 1) return false;
    const EGLint attributes[] = {EGL_RENDER_BUFFER, EGL_BACK_BUFFER, EGL_NONE};
    t.surface = eglCreateWindowSurface(t.display.egl, config, window, attributes);
    t.context = eglCreateContext(t.display.egl, config, EGL_NO_CONTEXT, nullptr);
    return t.surface != EGL_NO_SURFACE && t.context != EGL_NO_CONTEXT &&
           eglMakeCurrent(t.display.egl, t.surface, t.surface, t.context);
}

// The set-up (target creation, the first frames with their uploads): issued once, straight from
// the record. Pixels are zeros of the right size: what they are does not change what GL does.
void replaySetup(const std::vector<recording::Call> &calls) {
    std::vector<unsigned char> zeros;
    const void *vertexPointer = nullptr, *texPointer = nullptr;
    std::vector<std::vector<float>> keep;
    for (const recording::Call &c : calls) {
        const auto &a = c.args;
        const std::string &n = c.name;
        auto i = [&](size_t k) { return static_cast<GLint>(a[k]); };
        auto e = [&](size_t k) { return static_cast<GLenum>(a[k]); };
        auto f = [&](size_t k) { return static_cast<GLfloat>(a[k]); };
        // A draw from the recorded positions, packed, `size` floats a vertex: the set-up's pixels
        // do not matter, only that GL has seen these draws (and compiled what they need) before
        // the frame.
        auto aimArrays = [&](const recording::Call &draw, GLint size) {
            keep.push_back(draw.vertices);
            glVertexPointer(size, GL_FLOAT, 0, keep.back().data());
            if (!draw.texCoords.empty()) {
                keep.push_back(draw.texCoords);
                glTexCoordPointer(2, GL_FLOAT, 0, keep.back().data());
            }
            if (!draw.colors.empty()) {
                keep.push_back(draw.colors);
                glColorPointer(4, GL_FLOAT, 0, keep.back().data());
            }
        };
        if (n == "eglSwapInterval") eglSwapInterval(t.display.egl, i(0));
        else if (n == "eglSwapBuffers") eglSwapBuffers(t.display.egl, t.surface);
        else if (n == "eglMakeCurrent") eglMakeCurrent(t.display.egl, t.surface, t.surface, t.context);
        else if (n.compare(0, 3, "egl") == 0) continue;  // creation and queries: done above
        else if (n == "glGetError" || n == "glGetString") continue;
        else if (n == "glViewport") glViewport(i(0), i(1), i(2), i(3));
        else if (n == "glEnable") glEnable(e(0));
        else if (n == "glDisable") glDisable(e(0));
        else if (n == "glMatrixMode") glMatrixMode(e(0));
        else if (n == "glLoadIdentity") glLoadIdentity();
        else if (n == "glOrthof") glOrthof(f(0), f(1), f(2), f(3), f(4), f(5));
        else if (n == "glBindTexture") glBindTexture(e(0), mapped(a[1]));
        else if (n == "glTexParameteri") glTexParameteri(e(0), e(1), i(2));
        else if (n == "glBlendFunc") glBlendFunc(e(0), e(1));
        else if (n == "glClearColor") glClearColor(f(0), f(1), f(2), f(3));
        else if (n == "glClear") glClear(static_cast<GLbitfield>(a[0]));
        else if (n == "glColor4f") glColor4f(f(0), f(1), f(2), f(3));
        else if (n == "glScissor") glScissor(i(0), i(1), i(2), i(3));
        else if (n == "glColorMask") glColorMask(i(0), i(1), i(2), i(3));
        else if (n == "glStencilOp") glStencilOp(e(0), e(1), e(2));
        else if (n == "glStencilFunc") glStencilFunc(e(0), i(1), static_cast<GLuint>(a[2]));
        else if (n == "glPushMatrix") glPushMatrix();
        else if (n == "glPopMatrix") glPopMatrix();
        else if (n == "glTranslatef") glTranslatef(f(0), f(1), f(2));
        else if (n == "glFinish") glFinish();
        else if (n == "glEnableClientState") glEnableClientState(e(0));
        else if (n == "glDisableClientState") glDisableClientState(e(0));
        else if (n == "glVertexPointer") { vertexPointer = &a; (void)vertexPointer; glVertexPointer(i(0), e(1), i(2), nullptr); }
        else if (n == "glTexCoordPointer") { texPointer = &a; (void)texPointer; glTexCoordPointer(i(0), e(1), i(2), nullptr); }
        else if (n == "glColorPointer") glColorPointer(i(0), e(1), i(2), nullptr);
        else if (n == "glDrawArrays") {
            GLint size = c.vertices.size() && a[2] > 0 ? static_cast<GLint>(c.vertices.size() / static_cast<size_t>(a[2])) : 2;
            aimArrays(c, size);
            glDrawArrays(e(0), 0, i(2));
        } else if (n == "glDrawElements" && !c.indices.empty()) {
            aimArrays(c, static_cast<GLint>(c.vertices.size() / replay::elementsRead(c)));
            const std::vector<GLushort> indices(c.indices.begin(), c.indices.end());
            glDrawElements(e(0), static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        }
        else if (n == "glMultMatrixf") glMultMatrixf(c.vertices.data());
        else if (n == "glGenTextures") {
            GLuint name = 0;
            glGenTextures(1, &name);
            textureNames[c.result] = name;
        } else if (n == "glDeleteTextures") {
            GLuint name = mapped(a[1]);
            glDeleteTextures(1, &name);
        } else if (n == "glTexImage2D" || n == "glTexSubImage2D") {
            const bool image = n == "glTexImage2D";
            const size_t bytes = static_cast<size_t>(i(image ? 3 : 4)) * static_cast<size_t>(i(image ? 4 : 5)) * 4;
            if (zeros.size() < bytes) zeros.resize(bytes);
            const void *pixels = c.pointer ? zeros.data() : nullptr;
            if (image) glTexImage2D(e(0), i(1), i(2), i(3), i(4), i(5), e(6), e(7), pixels);
            else glTexSubImage2D(e(0), i(1), i(2), i(3), i(4), i(5), e(6), e(7), pixels);
        } else if (n == "glReadPixels") {
            GLubyte pixel[4];
            glReadPixels(i(0), i(1), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        } else {
            fprintf(stderr, "frame_replay: no replay for %s in the set-up\n", n.c_str());
            exit(1);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s RECORDING time FRAMES ROUNDS | RECORDING callgrind FRAMES\n", argv[0]);
        return 2;
    }
    recording::Stream stream;
    if (!recording::read(argv[1], &stream)) {
        fprintf(stderr, "frame_replay: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!openTarget()) return 1;
    replaySetup(stream.setup);
    const std::vector<replay::Op> ops = replay::compile(stream.frame, mapped);
    const replay::Target target = {t.display.egl, t.surface, t.context};
    auto run = [&](const replay::Op *from, const replay::Op *to) { replay::run(target, from, to); };
    // The flush starts at its swap (ops and calls are not one for one: pointers and fills).
    const replay::Op *begin = ops.data(), *end = begin + ops.size(), *flush = begin;
    while (flush != end && flush->code != replay::SwapBuffers) ++flush;
    // The same number of frames before the measurement as the library program draws.
    for (int i = 0; i < 3; ++i) run(begin, end);
    glFinish();

    return frametiming::measureFrames(
        argv[2], atoi(argv[3]), argc > 4 ? atoi(argv[4]) : 5, [&] { run(begin, flush); },
        [&] { run(flush, end); });
}
