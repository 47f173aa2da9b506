// The partial-update screen through the library: after one whole frame, each frame posts only the
// 10 cells that changed, each under its own clip (the cell's background, then its primitive), and
// flushes; where the window keeps its buffer that is all, elsewhere the queue's replay draws them
// into the other buffer too, so both stay whole.
//
//   partial_library partial SECONDS [SURFACE]   frames per second posting only what changed
//   partial_library full SECONDS [SURFACE]      frames per second redrawing the whole screen
//   partial_library swap SECONDS [SURFACE]      frames per second of flushes with nothing posted:
//                                               the swap alone, the floor of any frame
//   partial_library pixel SECONDS [SURFACE]     frames per second of one 1 x 1 rectangle each: the
//                                               floor of any frame that draws (with llvmpipe's
//                                               threads, what handing a frame to them costs)
//   partial_library check [SURFACE]             after 200 partial frames, the screen equals a whole
//                                               redraw, and the translucent cells are blended once
//
// SURFACE "window" (the default) is the X11 window, whose swap copies the frame to the X server;
// "pbuffer" draws into a pbuffer of the window's configuration instead, presented by glFinish, as
// on a device whose swap hands the buffer over without copying it (its swap is a no-op). The
// pbuffer has one buffer, so it is run with the target keeping its buffer.
#include "bench_jni.h"
#include "gles_jni.h"
#include "partial_scene.h"
#include "scene.h"

#include "glesrender.h"

#include <EGL/egl.h>

#include <GLES/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

using namespace partial;

namespace {

JNIEnv *env;
jlong h;
bool onPbuffer = false;

// The flush; on the pbuffer, whose swap does nothing, glFinish stands for the hand-over.
void present() {
    Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(env, nullptr, h);
    if (onPbuffer) glFinish();
}

// The target's window surface swapped for a pbuffer of the same configuration and size.
bool moveToPbuffer() {
    auto *s = reinterpret_cast<GLESSurfaceData *>(static_cast<intptr_t>(h));
    const EGLint attributes[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
    EGLSurface pbuffer = eglCreatePbufferSurface(s->display, s->config, attributes);
    if (pbuffer == EGL_NO_SURFACE || !eglMakeCurrent(s->display, pbuffer, pbuffer, s->context))
        return false;
    s->surface = pbuffer;
    s->preservesBuffer = 1;  // one buffer: a replay would draw every job into it twice
    return true;
}

// A translucent filled cell's centre against its colour blended once over the background.
bool blendedOnce(const std::vector<unsigned char> &pixels, const Cell &c) {
    const Geometry g = geometry(c);
    const int x = (g.x0 + g.x1) / 2, y = kHeight - 1 - (g.y0 + g.y1) / 2;
    const unsigned char *p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
    const float a = kAlpha[c.colour] / 255.0f;
    for (int k = 0; k < 3; ++k) {
        const float want = kPalette[c.colour][k] * a + kBackground[k] * (1 - a);
        if (p[k] < want - 1.5f || p[k] > want + 1.5f) return false;
    }
    return true;
}
Cell cells[kCells];
jfloatArray triangles[kCells];

void setColour(const unsigned char *rgb, unsigned char alpha = 255) {
    Java_java_awt_GLESRenderer_nativeSetColor(env, nullptr, h, rgb[0] / 255.0f, rgb[1] / 255.0f,
                                              rgb[2] / 255.0f, alpha / 255.0f);
}

void drawPrimitive(int i) {
    const Cell &c = cells[i];
    const Geometry g = geometry(c);
    setColour(kPalette[c.colour], kAlpha[c.colour]);
    switch (c.kind) {
    case FilledRect:
        Java_java_awt_GLESRenderer_nativeFillRect(env, nullptr, h, g.x0, g.y0, g.x1 - g.x0 + 1, g.y1 - g.y0 + 1);
        break;
    case OutlinedRect:
        Java_java_awt_GLESRenderer_nativeDrawRect(env, nullptr, h, g.x0, g.y0, g.x1 - g.x0, g.y1 - g.y0);
        break;
    case Line:
        Java_java_awt_GLESRenderer_nativeDrawLine(env, nullptr, h, g.x0, g.y0, g.x1, g.y1);
        break;
    default:
        Java_java_awt_GLESRenderer_nativeDrawArray(env, nullptr, h, triangles[i], 6, GL_TRIANGLE_FAN);
        break;
    }
}

void wholeFrame() {
    Java_java_awt_GLESRenderer_nativeSetClip(env, nullptr, h, 0, 0, kWidth, kHeight);
    setColour(kBackground);
    Java_java_awt_GLESRenderer_nativeFillRect(env, nullptr, h, 0, 0, kWidth, kHeight);
    for (int i = 0; i < kCells; ++i) drawPrimitive(i);
    present();
}

void change(int frame) {
    for (int k = 0; k < kChangesPerFrame; ++k) {
        Cell &c = cells[changed(frame, k)];
        c.colour = (c.colour + 1) % 8;
    }
}

// Only the changed cells, each clipped to itself: its background, then its primitive.
void partialFrame(int frame) {
    for (int k = 0; k < kChangesPerFrame; ++k) {
        const int i = changed(frame, k);
        const Cell &c = cells[i];
        Java_java_awt_GLESRenderer_nativeSetClip(env, nullptr, h, c.x, c.y, kCellWidth, kCellHeight);
        setColour(kBackground);
        Java_java_awt_GLESRenderer_nativeFillRect(env, nullptr, h, c.x, c.y, kCellWidth, kCellHeight);
        drawPrimitive(i);
    }
    present();
}

double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

std::vector<unsigned char> screen() {
    std::vector<unsigned char> pixels(kWidth * kHeight * 4);
    glFinish();
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s partial|full|swap|pixel SECONDS [window|pbuffer] | check [window|pbuffer]\n", argv[0]);
        return 2;
    }
    if (!scene::openTarget()) return 1;
    env = benchjni::env();
    h = scene::target();
    const bool checking = strcmp(argv[1], "check") == 0;
    const char *surfaceName = argc > (checking ? 2 : 3) ? argv[checking ? 2 : 3] : "window";
    if (strcmp(surfaceName, "pbuffer") == 0) {
        onPbuffer = true;
        if (!moveToPbuffer()) {
            fputs("partial_library: no pbuffer\n", stderr);
            return 1;
        }
    }
    for (int i = 0; i < kCells; ++i) {
        cells[i] = cell(i);
        const Geometry g = geometry(cells[i]);
        const float t[6] = {static_cast<float>(g.x0), static_cast<float>(g.y0), static_cast<float>(g.x1),
                            static_cast<float>(g.y1), static_cast<float>(g.x2), static_cast<float>(g.y2)};
        triangles[i] = benchjni::floatArray(t, 6);
    }
    wholeFrame();
    wholeFrame();  // both buffers

    if (checking) {
        for (int f = 0; f < 200; ++f) {
            change(f);
            partialFrame(f);
        }
        const std::vector<unsigned char> partial = screen();
        wholeFrame();
        const bool same = partial == screen();
        int translucent = 0, once = 0;
        for (int i = 0; i < kCells; ++i)
            if (cells[i].kind == FilledRect && kAlpha[cells[i].colour] < 255) {
                ++translucent;
                once += blendedOnce(partial, cells[i]);
            }
        printf("%s, %d of %d translucent cells blended once\n", same ? "identical" : "DIFFERENT",
               once, translucent);
        return same && once == translucent ? 0 : 1;
    }
    const bool full = strcmp(argv[1], "full") == 0, swapOnly = strcmp(argv[1], "swap") == 0;
    const bool pixel = strcmp(argv[1], "pixel") == 0;
    auto draw = [&](int f) {
        if (swapOnly) {
            present();
        } else if (pixel) {
            Java_java_awt_GLESRenderer_nativeFillRect(env, nullptr, h, f % kWidth, 0, 1, 1);
            present();
        } else if (full) {
            wholeFrame();
        } else {
            partialFrame(f);
        }
    };
    const double seconds = argc > 2 ? atof(argv[2]) : 2.0;
    int frame = 0;
    for (; frame < 20; ++frame) {  // settle
        change(frame);
        draw(frame);
    }
    glFinish();
    const double start = now();
    int frames = 0;
    while (now() - start < seconds) {
        change(frame);
        draw(frame);
        ++frame;
        ++frames;
    }
    glFinish();
    printf("%.1f\n", frames / (now() - start));
    return 0;
}
