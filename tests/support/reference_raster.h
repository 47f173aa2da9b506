// reference_raster.h: which pixels the toolkit's untextured primitives cover, computed without the
// library or GL, from the toolkit's drawing rules: toolkit coordinates (origin top-left, y down),
// untextured geometry one column right of its x, a fill covering width x height pixels, an
// outline (width + 1) x (height + 1), a line one pixel per column (per row when steep) with both
// end pixels, points on their own pixel, triangles the pixels whose centres lie inside.
#ifndef GLES_TEST_REFERENCE_RASTER_H
#define GLES_TEST_REFERENCE_RASTER_H

#include <stdint.h>
#include <string>
#include <vector>

namespace refraster {

// Lit or unlit pixels of a target, in toolkit coordinates; pixels outside are ignored.
struct Canvas {
    int width = 0, height = 0;
    std::vector<uint8_t> lit;
    Canvas(int w, int h) : width(w), height(h), lit(static_cast<size_t>(w) * h, 0) {}
    void set(int x, int y);
    bool at(int x, int y) const;
    bool operator==(const Canvas &o) const { return lit == o.lit; }
};

void fillRect(Canvas &c, int x, int y, int w, int h);
void drawRect(Canvas &c, int x, int y, int w, int h);
// The pixel nearest to the exact line through the end pixels' centres in each column (each row
// of a steep line); half-way goes up on the screen (right for steep lines). Counted from the
// exact line with integers: a pixel within 1/256 of a pixel beyond half-way still counts as
// half-way, which is the nudge the library draws with.
void line(Canvas &c, int x0, int y0, int x1, int y1);
// The point's own pixel: its position rounded to the nearest whole value, halves up and right.
// Not shifted.
void point(Canvas &c, float x, float y);
// Pixels whose centres lie inside the triangle, whose vertices name pixel corners: value (x, y)
// is the top-left corner of the pixel that a fill at (x, y + 1) covers (x + 1 on the screen, for
// the shift). A centre exactly on an edge counts when the point 1/256 to its left and 3/256
// below it (on the screen) is inside.
void fillTriangle(Canvas &c, const float *xy);
// The same with vertices naming pixel centres, as the points of an arc's rim do.
void fillTriangleThroughCentres(Canvas &c, const float *xy);
// Pixels whose centres lie inside a convex polygon of n corners given in GL window coordinates
// (origin bottom-left, y up; pixel (col, row) has its centre at col + 0.5, row + 0.5), in either
// winding. Returns the smallest distance from a centre to the polygon's edges, so that a case can
// show that it leaves no rasteriser a tie to break.
double fillWindowPolygon(Canvas &c, const double *xy, int n);
// Keeps only the pixels inside the toolkit clip rectangle (which carries the same +1 in x).
void clipTo(Canvas &c, int x, int y, int w, int h);

// Lit pixels of one canvas that the other leaves unlit, as "x,y x,y ..." (for failure messages).
std::string difference(const Canvas &actual, const Canvas &expected);
// True when every pixel in which a and b differ lies on the boundary of b's shape: it has an
// 8-neighbour of the other state in b (or lies at b's edge).
bool differsOnlyOnBoundary(const Canvas &a, const Canvas &b);

}  // namespace refraster

#endif
