/*
 * Works out on the CPU which pixels a shape should light, as a reference to hold drawn pixels
 * against. The drawing functions light pixels through Canvas::set and never clear any, so several
 * shapes add up on one canvas. clipTo only removes pixels and therefore has to come after the
 * shapes it limits. Lines use exact integers so that half-way cases do not depend on rounding,
 * while points and polygons use doubles. difference and differsOnlyOnBoundary then compare two
 * finished canvases, strictly or with some slack at the outline.
 */
#include "reference_raster.h"

#include <math.h>
#include <stdlib.h>

namespace refraster {

namespace {

// floor(n / d) and ceil(n / d) for d > 0, in exact integer arithmetic.
int64_t floorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
// Integer division truncates toward zero, so negative values need the correction in floorDiv.
// ceilDiv(7, 2) takes floorDiv(-7, 2) = -4 and returns 4.
int64_t ceilDiv(int64_t n, int64_t d) { return -floorDiv(-n, d); }

}  // namespace

void Canvas::set(int x, int y) {
    // The cast comes before the multiplication, so the index is computed in size_t and not in int.
    if (x >= 0 && y >= 0 && x < width && y < height) lit[static_cast<size_t>(y) * width + x] = 1;
}

// Pixels outside read as unlit, which the comparisons below rely on at the canvas's edges.
bool Canvas::at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           lit[static_cast<size_t>(y) * width + x] != 0;
}

void fillRect(Canvas &c, int x, int y, int w, int h) {
    // fillRect(10, 5, 3, 2) lights columns 11 to 13 in rows 5 and 6. A zero or negative size
    // lights nothing.
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) c.set(col + 1, row);
}

void drawRect(Canvas &c, int x, int y, int w, int h) {
    // Without this a width of -1 would still light two columns in the second loop. Zero is allowed
    // and gives a single column or row.
    if (w < 0 || h < 0) return;
    for (int col = x; col <= x + w; ++col) {
        c.set(col + 1, y);
        c.set(col + 1, y + h);
    }
    for (int row = y; row <= y + h; ++row) {
        c.set(x + 1, row);
        c.set(x + w + 1, row);
    }
}

void line(Canvas &c, int x0, int y0, int x1, int y1) {
    if (abs(x1 - x0) >= abs(y1 - y0)) {
        // Going left to right keeps the divisor positive, as ceilDiv requires, and makes both
        // directions of a line light the same pixels.
        if (x0 > x1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const int64_t dx = x1 - x0, dy = y1 - y0;
        for (int x = x0; x <= x1; ++x) {
            // In this branch dx is 0 only when both ends coincide, so the single pixel is lit
            // without dividing by zero.
            if (dx == 0) {
                c.set(x + 1, y0);
                continue;
            }
            // y = y0 + (x - x0) dy / dx; the row is ceil(y - 129/256) (half-way goes up).
            const int64_t n = 256 * (y0 * dx + (x - x0) * dy) - 129 * dx;
            // From (0, 0) to (2, 1), x = 1 lies half-way between rows: n = 256 - 258 = -2, and
            // ceilDiv(-2, 512) = 0 picks the upper row.
            c.set(x + 1, static_cast<int>(ceilDiv(n, 256 * dx)));
        }
    } else {
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const int64_t dx = x1 - x0, dy = y1 - y0;
        for (int y = y0; y <= y1; ++y) {
            // x = x0 + (y - y0) dx / dy; the column is floor(x + 129/256) (half-way goes right).
            const int64_t n = 256 * (x0 * dy + (y - y0) * dx) + 129 * dy;
            // From (0, 0) to (1, 2), y = 1 gives n = 256 + 258 = 514, and floorDiv(514, 512) = 1,
            // so column 2 is lit after the shift. dy cannot be 0 in this branch.
            c.set(static_cast<int>(floorDiv(n, 256 * dy)) + 1, y);
        }
    }
}

void point(Canvas &c, float x, float y) {
    // (2.5, 2.5) lights column 3, row 2. Doubles keep a float just below 0.5 from rounding up to 1
    // when the half is added.
    c.set(static_cast<int>(floor(double(x) + 0.5)), static_cast<int>(ceil(double(y) - 0.5)));
}

namespace {
void fillTriangleAt(Canvas &c, const float *xy, double centreX, double centreY) {
    // The sign tells on which side of the line from a to b the point p lies; 0 means on the line.
    auto side = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    for (int row = 0; row < c.height; ++row)
        for (int col = 0; col < c.width; ++col) {
            // The centre in the vertices' values, which name pixel corners: value (x, y) is the
            // top-left corner of the pixel drawn for (x, y + 1). Nudged left and down.
            const double px = col + centreX - 1.0 / 256, py = row + centreY + 3.0 / 256;
            const double s0 = side(xy[0], xy[1], xy[2], xy[3], px, py);
            const double s1 = side(xy[2], xy[3], xy[4], xy[5], px, py);
            const double s2 = side(xy[4], xy[5], xy[0], xy[1], px, py);
            // Either common sign is accepted, so the winding of the vertices does not matter.
            if ((s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0)) c.set(col, row);
        }
}
}  // namespace

// Both offsets are the half pixel to the centre less 1: the column shift in x, and the (x, y + 1)
// rule in y.
void fillTriangle(Canvas &c, const float *xy) { fillTriangleAt(c, xy, -0.5, -0.5); }

// Vertices naming pixel centres: the centre of the pixel drawn at column col is value col - 1.
void fillTriangleThroughCentres(Canvas &c, const float *xy) { fillTriangleAt(c, xy, -1.0, 0.0); }

double fillWindowPolygon(Canvas &c, const double *xy, int n) {
    double area = 0;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        area += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
    }
    // area is twice the signed area, and only its sign is used: it turns the distances below
    // positive inside for either winding.
    const double sign = area < 0 ? -1.0 : 1.0;
    double nearest = INFINITY;
    for (int row = 0; row < c.height; ++row)
        for (int col = 0; col < c.width; ++col) {
            const double px = col + 0.5, py = row + 0.5;
            bool inside = true;
            for (int i = 0; i < n; ++i) {
                const int j = (i + 1) % n;
                const double ex = xy[2 * j] - xy[2 * i], ey = xy[2 * j + 1] - xy[2 * i + 1];
                // Signed distance from the edge's line, positive inside.
                const double d =
                    sign * (ex * (py - xy[2 * i + 1]) - ey * (px - xy[2 * i])) / hypot(ex, ey);
                // A centre exactly on an edge stays unlit. A repeated corner gives 0 / 0, a NaN
                // that fails both tests, so that edge has no effect.
                if (d <= 0) inside = false;
                if (fabs(d) < nearest) {
                    // Only where the edge itself passes, not its line's extension.
                    const double t = (ex * (px - xy[2 * i]) + ey * (py - xy[2 * i + 1])) /
                                     (ex * ex + ey * ey);
                    if (t >= 0 && t <= 1) nearest = fabs(d);
                }
            }
            // Window rows count from the bottom and canvas rows from the top. No column is added,
            // since window coordinates already name the pixel on the screen.
            if (inside) c.set(col, c.height - 1 - row);
        }
    return nearest;
}

void clipTo(Canvas &c, int x, int y, int w, int h) {
    for (int row = 0; row < c.height; ++row)
        for (int col = 0; col < c.width; ++col)
            if (col < x + 1 || col >= x + 1 + w || row < y || row >= y + h)
                c.lit[static_cast<size_t>(row) * c.width + col] = 0;
}

std::string difference(const Canvas &actual, const Canvas &expected) {
    std::string extra, missing;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            if (actual.at(x, y) == expected.at(x, y)) continue;
            std::string &s = actual.at(x, y) ? extra : missing;
            // The limit is tested before appending, so a list can end slightly above 400
            // characters; later pixels are dropped from the message.
            if (s.size() < 400) s += " " + std::to_string(x) + "," + std::to_string(y);
        }
    if (extra.empty() && missing.empty()) return "";
    return "lit but not expected:" + extra + "; expected but not lit:" + missing;
}

bool differsOnlyOnBoundary(const Canvas &a, const Canvas &b) {
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            if (a.at(x, y) == b.at(x, y)) continue;
            bool boundary = false;
            // Only b decides what is boundary, so swapping the arguments can change the result. A
            // lit pixel at b's edge has unlit neighbours outside and counts; an unlit one there
            // needs a lit neighbour.
            for (int dy = -1; dy <= 1 && !boundary; ++dy)
                for (int dx = -1; dx <= 1 && !boundary; ++dx)
                    boundary = b.at(x + dx, y + dy) != b.at(x, y);
            if (!boundary) return false;
        }
    return true;
}

}  // namespace refraster
