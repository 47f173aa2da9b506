// The partial-update screen drawn by SDL2's renderer (opengles2 driver over EGL, on the same
// Xvfb), redrawing the whole screen each frame, as an application without buffer reuse must.
// Only SDL's public API.
//
//   partial_sdl SECONDS     frames per second; the renderer's name on stderr
#include "partial_scene.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

using namespace partial;

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 2.0;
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
    fprintf(stderr, "partial_sdl: renderer %s\n", info.name);

    Cell cells[kCells];
    for (int i = 0; i < kCells; ++i) cells[i] = cell(i);
    auto draw = [&]() {
        SDL_SetRenderDrawColor(renderer, kBackground[0], kBackground[1], kBackground[2], 255);
        SDL_RenderClear(renderer);
        for (int i = 0; i < kCells; ++i) {
            const Cell &c = cells[i];
            const Geometry g = geometry(c);
            const unsigned char *rgb = kPalette[c.colour];
            SDL_SetRenderDrawColor(renderer, rgb[0], rgb[1], rgb[2], 255);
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
                const SDL_Color colour = {rgb[0], rgb[1], rgb[2], 255};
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
        SDL_RenderPresent(renderer);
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
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
