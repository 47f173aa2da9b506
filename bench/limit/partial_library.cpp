// The partial-update screen through the library: after one whole frame, each frame posts only the
// 10 cells that changed, each under its own clip (the cell's background, then its primitive), and
// flushes; the queue's replay draws them into the other buffer too, so both stay whole.
//
//   partial_library partial SECONDS    frames per second posting only what changed
//   partial_library full SECONDS       frames per second redrawing the whole screen (for scale)
//   partial_library swap SECONDS       frames per second of flushes with nothing posted: the swap
//                                      alone, the floor of any frame
//   partial_library check              after 200 partial frames, the screen equals a whole redraw
#include "bench_jni.h"
#include "gles_jni.h"
#include "partial_scene.h"
#include "scene.h"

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
Cell cells[kCells];
jfloatArray triangles[kCells];

void setColour(const unsigned char *rgb) {
    Java_java_awt_GLESRenderer_nativeSetColor(env, nullptr, h, rgb[0] / 255.0f, rgb[1] / 255.0f,
                                              rgb[2] / 255.0f, 1.0f);
}

void drawPrimitive(int i) {
    const Cell &c = cells[i];
    const Geometry g = geometry(c);
    setColour(kPalette[c.colour]);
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
    Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(env, nullptr, h);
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
    Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(env, nullptr, h);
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
        fprintf(stderr, "usage: %s partial|full SECONDS | check\n", argv[0]);
        return 2;
    }
    if (!scene::openTarget()) return 1;
    env = benchjni::env();
    h = scene::target();
    for (int i = 0; i < kCells; ++i) {
        cells[i] = cell(i);
        const Geometry g = geometry(cells[i]);
        const float t[6] = {static_cast<float>(g.x0), static_cast<float>(g.y0), static_cast<float>(g.x1),
                            static_cast<float>(g.y1), static_cast<float>(g.x2), static_cast<float>(g.y2)};
        triangles[i] = benchjni::floatArray(t, 6);
    }
    wholeFrame();
    wholeFrame();  // both buffers

    if (strcmp(argv[1], "check") == 0) {
        for (int f = 0; f < 200; ++f) {
            change(f);
            partialFrame(f);
        }
        const std::vector<unsigned char> partial = screen();
        wholeFrame();
        const bool same = partial == screen();
        printf("%s\n", same ? "identical" : "DIFFERENT");
        return same ? 0 : 1;
    }
    const bool full = strcmp(argv[1], "full") == 0, swapOnly = strcmp(argv[1], "swap") == 0;
    auto draw = [&](int f) {
        if (swapOnly)
            Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(env, nullptr, h);
        else if (full)
            wholeFrame();
        else
            partialFrame(f);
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
