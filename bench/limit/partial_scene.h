// partial_scene.h: the screen of the partial-update comparison, shared by the library's program and
// the SDL one: 1,000 primitives in a grid of 40 x 25 cells of 20 x 19 pixels (filled rectangles,
// outlined rectangles, lines and filled triangles in turn), of which 10 change colour per frame;
// two of the eight colours are translucent.
#ifndef GLES_BENCH_PARTIAL_SCENE_H
#define GLES_BENCH_PARTIAL_SCENE_H

namespace partial {

constexpr int kWidth = 800, kHeight = 480;
constexpr int kColumns = 40, kCellWidth = 20, kCellHeight = 19;
constexpr int kCells = 1000, kChangesPerFrame = 10;
enum Kind { FilledRect, OutlinedRect, Line, Triangle };

struct Cell {
    int x, y;       // top-left corner, toolkit coordinates
    int kind;
    int colour;     // index into kPalette
};

constexpr unsigned char kPalette[8][3] = {
    {230, 60, 60}, {60, 200, 80}, {60, 100, 230}, {230, 230, 60},
    {150, 80, 200}, {250, 250, 250}, {30, 180, 200}, {240, 140, 40},
};
// Two colours are translucent: their cells show the background through the primitive, blended
// once (a second blend, where a replay draws into a kept buffer, would show).
constexpr unsigned char kAlpha[8] = {255, 255, 255, 255, 128, 255, 255, 96};
constexpr unsigned char kBackground[3] = {20, 20, 30};

inline Cell cell(int i) { return {(i % kColumns) * kCellWidth, (i / kColumns) * kCellHeight, i % 4, i % 8}; }

// The cell that the k-th change of frame f touches: spread over the screen, all of them in turn.
inline int changed(int frame, int k) { return (frame * 97 + k * 101) % kCells; }

// Corners of the primitive inside its cell.
struct Geometry {
    int x0, y0, x1, y1;  // rectangle: left, top, right, bottom (inclusive); line: end points
    int x2, y2;          // the triangle's third corner
};
inline Geometry geometry(const Cell &c) {
    switch (c.kind) {
    case FilledRect: return {c.x + 2, c.y + 2, c.x + 17, c.y + 16, 0, 0};
    case OutlinedRect: return {c.x + 3, c.y + 3, c.x + 16, c.y + 15, 0, 0};
    case Line: return {c.x + 2, c.y + 2, c.x + 17, c.y + 16, 0, 0};
    default: return {c.x + 2, c.y + 16, c.x + 17, c.y + 16, c.x + 10, c.y + 2};
    }
}

}  // namespace partial

#endif  // GLES_BENCH_PARTIAL_SCENE_H
