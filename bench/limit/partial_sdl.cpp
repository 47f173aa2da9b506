// The partial-update screen drawn by SDL2's renderer (opengles2 driver over EGL, on the same
// Xvfb), redrawing the whole screen each frame, as an application without buffer reuse must.
// Only SDL's public API.
//
//   partial_sdl SECONDS [BATCHING] [SURFACE]   frames per second; the renderer's name on stderr
//
// BATCHING 0 or 1 sets SDL_HINT_RENDER_BATCHING: SDL leaves batching off when a renderer is asked
// for by name, as here, unless the hint turns it on (its draws then go to GL in merged runs at the
// present). SURFACE "window" (the default)
// presents with SDL_RenderPresent, a swap that copies the frame to the X server; "texture" draws
// into a target texture and hands it over with glFinish, as a swap that copies nothing would.
#include "partial_scene.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

using namespace partial;

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 2.0;
    const char *batching = argc > 2 ? argv[2] : "0";
    const bool toTexture = argc > 3 && strcmp(argv[3], "texture") == 0;
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, batching);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "partial_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window *window = SDL_CreateWindow("partial", 0, 0, kWidth, kHeight, 0);
    SDL_Renderer *renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info;
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 || strcmp(info.name, "opengles2") != 0) {
        fprintf(stderr, "partial_sdl: no opengles2 renderer (%s)\n", renderer ? info.name : SDL_GetError());
        return 1;
    }
    fprintf(stderr, "partial_sdl: renderer %s, batching %s, %s\n", info.name, batching,
            toTexture ? "target texture" : "window");
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_Texture *target = nullptr;
    void (*finish)(void) = nullptr;
    if (toTexture) {
        target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                                   kWidth, kHeight);
        finish = reinterpret_cast<void (*)(void)>(SDL_GL_GetProcAddress("glFinish"));
        if (target == nullptr || finish == nullptr || SDL_SetRenderTarget(renderer, target) != 0) {
            fprintf(stderr, "partial_sdl: no target texture (%s)\n", SDL_GetError());
            return 1;
        }
    }

    Cell cells[kCells];
    for (int i = 0; i < kCells; ++i) cells[i] = cell(i);
    auto draw = [&]() {
        SDL_SetRenderDrawColor(renderer, kBackground[0], kBackground[1], kBackground[2], 255);
        SDL_RenderClear(renderer);
        for (int i = 0; i < kCells; ++i) {
            const Cell &c = cells[i];
            const Geometry g = geometry(c);
            const unsigned char *rgb = kPalette[c.colour];
            SDL_SetRenderDrawColor(renderer, rgb[0], rgb[1], rgb[2], kAlpha[c.colour]);
            switch (c.kind) {
            case FilledRect: {
                const SDL_Rect r = {g.x0, g.y0, g.x1 - g.x0 + 1, g.y1 - g.y0 + 1};
                SDL_RenderFillRect(renderer, &r);
                break;
            }
            case OutlinedRect: {
                const SDL_Rect r = {g.x0, g.y0, g.x1 - g.x0 + 1, g.y1 - g.y0 + 1};
                SDL_RenderDrawRect(renderer, &r);
                break;
            }
            case Line:
                SDL_RenderDrawLine(renderer, g.x0, g.y0, g.x1, g.y1);
                break;
            default: {
                const SDL_Color colour = {rgb[0], rgb[1], rgb[2], kAlpha[c.colour]};
                const SDL_Vertex v[3] = {
                    {{static_cast<float>(g.x0), static_cast<float>(g.y0)}, colour, {0, 0}},
                    {{static_cast<float>(g.x1), static_cast<float>(g.y1)}, colour, {0, 0}},
                    {{static_cast<float>(g.x2), static_cast<float>(g.y2)}, colour, {0, 0}},
                };
                SDL_RenderGeometry(renderer, nullptr, v, 3, nullptr, 0);
                break;
            }
            }
        }
        if (toTexture) {
            SDL_RenderFlush(renderer);
            finish();
        } else {
            SDL_RenderPresent(renderer);
        }
    };
    auto change = [&](int frame) {
        for (int k = 0; k < kChangesPerFrame; ++k) {
            Cell &c = cells[changed(frame, k)];
            c.colour = (c.colour + 1) % 8;
        }
    };
    int frame = 0;
    for (; frame < 20; ++frame) {
        change(frame);
        draw();
    }
    const Uint64 start = SDL_GetPerformanceCounter();
    const double rate = static_cast<double>(SDL_GetPerformanceFrequency());
    int frames = 0;
    while (static_cast<double>(SDL_GetPerformanceCounter() - start) / rate < seconds) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {}
        change(frame++);
        draw();
        ++frames;
    }
    printf("%.1f\n", frames / (static_cast<double>(SDL_GetPerformanceCounter() - start) / rate));
    if (target) SDL_DestroyTexture(target);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
