// Which pixels each untextured primitive covers, drawn through the renderer's natives on real Mesa
// and compared with the reference rasteriser of the test support (computed without the library):
// rectangles, outlines, lines, the modes of nativeDrawArray, arcs and rounded rectangles, outlines
// and lines under shears, under the scissor and the stencil clip. The same table runs on llvmpipe
// and on softpipe (a second ctest entry with GALLIUM_DRIVER=softpipe, and the armhf build), and
// must give the same pixels.
#include "gl_fixture.h"
#include "reference_raster.h"

#include <math.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

using glestest::GLTest;
using refraster::Canvas;

namespace {

constexpr int W = 800, H = 480;  // GLTest's window

// The toolkit's own point lists, computed as its Java side does (java/demo Shapes).
std::vector<float> pie(float cx, float cy, float r, double start, double extent) {
    const int steps = static_cast<int>(ceil(fabs(extent) / 180.0 * M_PI * r)) + 1;
    std::vector<float> v = {cx, cy};
    for (int i = 0; i <= steps; ++i) {
        const double a = (start + extent * i / steps) * M_PI / 180.0;
        v.push_back(static_cast<float>(cx + r * cos(a)));
        v.push_back(static_cast<float>(cy - r * sin(a)));
    }
    return v;
}

std::vector<float> roundRectRows(int x, int y, int w, int h, int r) {
    std::vector<float> v;
    for (int row = 0; row < h; ++row) {
        double d = 0;
        if (row < r) d = r - row - 0.5;
        if (row >= h - r) d = row - (h - r) + 0.5;
        const float inset = d > 0 ? static_cast<float>(lround(r - sqrt(r * r - d * d))) : 0;
        v.insert(v.end(), {x + inset, float(y + row), x + w - 1 - inset, float(y + row)});
    }
    return v;
}

// The filled polygon of a pie's points, as triangles from its centre.
void fillFan(Canvas &c, const std::vector<float> &v) {
    for (size_t i = 2; i + 3 < v.size(); i += 2) {
        const float t[6] = {v[0], v[1], v[i], v[i + 1], v[i + 2], v[i + 3]};
        refraster::fillTriangleThroughCentres(c, t);
    }
}

struct Case {
    const char *name;
    std::function<void(fakejni::Env &, jlong)> draw;
    std::function<void(Canvas &)> expect;
    // Arcs are defined by points along their rim, truncated to whole pixels by their radial
    // lines: they equal the filled polygon through those points except on its boundary.
    bool boundaryOnly = false;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

void fillRect(fakejni::Env &e, jlong h, int x, int y, int w, int hh) {
    Java_java_awt_GLESRenderer_nativeFillRect(e, nullptr, h, x, y, w, hh);
}
void drawRect(fakejni::Env &e, jlong h, int x, int y, int w, int hh) {
    Java_java_awt_GLESRenderer_nativeDrawRect(e, nullptr, h, x, y, w, hh);
}
void line(fakejni::Env &e, jlong h, int x0, int y0, int x1, int y1) {
    Java_java_awt_GLESRenderer_nativeDrawLine(e, nullptr, h, x0, y0, x1, y1);
}
void clip(fakejni::Env &e, jlong h, int x, int y, int w, int hh) {
    Java_java_awt_GLESRenderer_nativeSetClip(e, nullptr, h, x, y, w, hh);
}
void shape(fakejni::Env &e, jlong h, jint mode, std::vector<float> v) {
    const jint n = static_cast<jint>(v.size());
    Java_java_awt_GLESRenderer_nativeDrawArray(e, nullptr, h, e.floatArray(std::move(v)), n, mode);
}
void arc(fakejni::Env &e, jlong h, std::vector<float> v) {
    const jint n = static_cast<jint>(v.size());
    Java_java_awt_GLESRenderer_nativeFillArc(e, nullptr, h, e.floatArray(std::move(v)), n);
}
void roundRect(fakejni::Env &e, jlong h, std::vector<float> v) {
    const jint n = static_cast<jint>(v.size());
    Java_java_awt_GLESRenderer_nativeFillRoundRect(e, nullptr, h, e.floatArray(std::move(v)), n);
}

using refraster::drawRect;
using refraster::fillRect;
using refraster::line;

// Each of (0..8) x (0..8) sizes at several places of the target, one job each (fewer than a
// queue holds, so that the replay draws them all).
template <typename Draw>
void outlinesAcrossTheTarget(Draw draw) {
    for (int col = 0; col < 39; ++col)
        for (int row = 0; row < 23; ++row) draw(2 + 20 * col, 1 + 20 * row + col % 3, col % 9, row % 9);
}
// Horizontal and vertical lines of 1 to 17 pixels, both orders of their ends.
template <typename Draw>
void axisLinesAcrossTheTarget(Draw draw) {
    for (int col = 0; col < 39; ++col)
        for (int row = 0; row < 11; ++row) {
            const int x = 1 + 20 * col, y = 2 + 40 * row + col % 5, n = (col + row) % 17;
            if (col % 2) draw(x + n, y, x, y); else draw(x, y, x + n, y);
            if (row % 2) draw(x + 3, y + 4 + n, x + 3, y + 4); else draw(x + 3, y + 4, x + 3, y + 4 + n);
        }
}

// A rectangle clipped at each of its edges, and clips of no size.
std::vector<Case> rectangles() {
    return {
        {"fill5x3", [](auto &e, jlong h) { fillRect(e, h, 10, 20, 5, 3); },
         [](Canvas &c) { fillRect(c, 10, 20, 5, 3); }},
        {"fill4x6", [](auto &e, jlong h) { fillRect(e, h, 10, 20, 4, 6); },
         [](Canvas &c) { fillRect(c, 10, 20, 4, 6); }},
        {"fill1x1", [](auto &e, jlong h) { fillRect(e, h, 10, 20, 1, 1); },
         [](Canvas &c) { fillRect(c, 10, 20, 1, 1); }},
        // A size of 0 or less covers nothing.
        {"fillNoWidth", [](auto &e, jlong h) { fillRect(e, h, 10, 20, 0, 5); }, [](Canvas &) {}},
        {"fillNoHeight", [](auto &e, jlong h) { fillRect(e, h, 10, 20, 5, 0); }, [](Canvas &) {}},
        {"fillNegative", [](auto &e, jlong h) { fillRect(e, h, 10, 20, -3, 4); }, [](Canvas &) {}},
        // At the target's borders: the parts beyond them are simply not there.
        {"fillTopLeftBorder", [](auto &e, jlong h) { fillRect(e, h, -4, -3, 7, 6); },
         [](Canvas &c) { fillRect(c, -4, -3, 7, 6); }},
        {"fillBottomRightBorder", [](auto &e, jlong h) { fillRect(e, h, W - 4, H - 3, 9, 8); },
         [](Canvas &c) { fillRect(c, W - 4, H - 3, 9, 8); }},
        {"clippedAtEachEdge",
         [](auto &e, jlong h) {
             clip(e, h, 12, 22, 5, 4);  // inside the rectangle on every side
             fillRect(e, h, 10, 20, 10, 8);
             clip(e, h, 30, 20, 10, 8);  // the rectangle reaches past the clip on the left
             fillRect(e, h, 27, 21, 6, 3);
             clip(e, h, 30, 40, 10, 8);  // ... past the right and the bottom
             fillRect(e, h, 37, 45, 9, 9);
             clip(e, h, 50, 40, 10, 8);  // ... past the top
             fillRect(e, h, 52, 36, 3, 6);
         },
         [](Canvas &c) {
             Canvas a(W, H), b(W, H), d(W, H), f(W, H);
             fillRect(a, 10, 20, 10, 8), refraster::clipTo(a, 12, 22, 5, 4);
             fillRect(b, 27, 21, 6, 3), refraster::clipTo(b, 30, 20, 10, 8);
             fillRect(d, 37, 45, 9, 9), refraster::clipTo(d, 30, 40, 10, 8);
             fillRect(f, 52, 36, 3, 6), refraster::clipTo(f, 50, 40, 10, 8);
             for (size_t i = 0; i < c.lit.size(); ++i) c.lit[i] = a.lit[i] | b.lit[i] | d.lit[i] | f.lit[i];
         }},
        // An empty intersection of clips has a negative size: nothing passes, on both paths.
        {"clipOfNegativeSize",
         [](auto &e, jlong h) {
             clip(e, h, 10, 20, -5, 8);
             fillRect(e, h, 0, 0, 100, 100);
             clip(e, h, 10, 20, 8, -1);
             fillRect(e, h, 0, 0, 100, 100);
             clip(e, h, 10, 20, 0, 8);
             fillRect(e, h, 0, 0, 100, 100);
         },
         [](Canvas &) {}},
        {"outline5x3", [](auto &e, jlong h) { drawRect(e, h, 10, 20, 5, 3); },
         [](Canvas &c) { drawRect(c, 10, 20, 5, 3); }},
        {"outline4x6", [](auto &e, jlong h) { drawRect(e, h, 10, 20, 4, 6); },
         [](Canvas &c) { drawRect(c, 10, 20, 4, 6); }},
        {"outline1x1", [](auto &e, jlong h) { drawRect(e, h, 10, 20, 1, 1); },
         [](Canvas &c) { drawRect(c, 10, 20, 1, 1); }},
        {"outlineOfNoSize", [](auto &e, jlong h) { drawRect(e, h, 10, 20, 0, 0); },
         [](Canvas &c) { drawRect(c, 10, 20, 0, 0); }},
        {"outlineNoWidth", [](auto &e, jlong h) { drawRect(e, h, 10, 20, 0, 4); },
         [](Canvas &c) { drawRect(c, 10, 20, 0, 4); }},
        {"outlineNoHeight", [](auto &e, jlong h) { drawRect(e, h, 10, 20, 4, 0); },
         [](Canvas &c) { drawRect(c, 10, 20, 4, 0); }},
        {"outlineNegative", [](auto &e, jlong h) { drawRect(e, h, 10, 20, -4, 3); }, [](Canvas &) {}},
        {"outlineAtBorders", [](auto &e, jlong h) { drawRect(e, h, -1, -1, W, H); },
         [](Canvas &c) { drawRect(c, -1, -1, W, H); }},
        // A slider's track as the Graphics layer draws it (an odd height: the left edge's middle
        // pixel was once lost on one ABI).
        {"outlineOfASliderTrack", [](auto &e, jlong h) { drawRect(e, h, 11, 5, 61, 5); },
         [](Canvas &c) { drawRect(c, 11, 5, 61, 5); }},
        // Outlines and axis-aligned lines of sizes 0 to 8 all over the target: where their
        // pixels are decided must not depend on how a driver rounds the mapping of each position
        // to the window (pixel centres on edges inside a shape once left a hole on one ABI).
        {"outlinesAcrossTheTarget",
         [](auto &e, jlong h) { outlinesAcrossTheTarget([&](int x, int y, int w, int hh) { drawRect(e, h, x, y, w, hh); }); },
         [](Canvas &c) { outlinesAcrossTheTarget([&](int x, int y, int w, int hh) { drawRect(c, x, y, w, hh); }); }},
        {"axisLinesAcrossTheTarget",
         [](auto &e, jlong h) { axisLinesAcrossTheTarget([&](int x0, int y0, int x1, int y1) { line(e, h, x0, y0, x1, y1); }); },
         [](Canvas &c) { axisLinesAcrossTheTarget([&](int x0, int y0, int x1, int y1) { line(c, x0, y0, x1, y1); }); }},
    };
}

// Lines in both orders of their ends must cover the same pixels: each case draws one order and
// the reference, which knows no order, is the same for both.
struct LineCase {
    const char *name;
    int x0, y0, x1, y1;
};
const LineCase kLines[] = {
    {"point", 10, 20, 10, 20},         {"horizontal", 10, 20, 30, 20},
    {"vertical", 10, 20, 10, 35},      {"diagonal", 10, 20, 25, 35},
    {"antiDiagonal", 10, 35, 25, 20},  {"shallowWithTies", 10, 20, 14, 21},
    {"steepWithTies", 10, 20, 11, 24}, {"shallowDown", 10, 20, 40, 31},
    {"shallowUp", 10, 31, 40, 20},     {"steepDown", 10, 20, 17, 45},
    {"steepUp", 17, 20, 10, 45},       {"long", 3, 5, 700, 400},
    {"acrossTheTopBorder", 5, -6, 30, 6},
};

std::vector<Case> lines() {
    std::vector<Case> cases;
    for (const LineCase &l : kLines)
        for (bool reversed : {false, true}) {
            // Names live as long as the table: the cases are made once.
            static std::deque<std::string> names;  // stable addresses
            names.push_back(std::string(l.name) + (reversed ? "Reversed" : ""));
            cases.push_back({names.back().c_str(),
                             [l, reversed](auto &e, jlong h) {
                                 if (reversed) line(e, h, l.x1, l.y1, l.x0, l.y0);
                                 else line(e, h, l.x0, l.y0, l.x1, l.y1);
                             },
                             [l](Canvas &c) { line(c, l.x0, l.y0, l.x1, l.y1); }});
        }
    return cases;
}

std::vector<Case> pointArrays() {
    constexpr jint kPoints = 0, kLinesMode = 1, kLoop = 2, kStrip = 3, kTriangles = 4,
                   kTriangleStrip = 5, kFan = 6;
    return {
        // Points are not shifted; half-way values go right and up.
        {"points",
         [](auto &e, jlong h) { shape(e, h, kPoints, {10, 20, 12, 20, 14.5f, 22.5f, 16.4f, 24.6f}); },
         [](Canvas &c) {
             refraster::point(c, 10, 20), refraster::point(c, 12, 20);
             refraster::point(c, 14.5f, 22.5f), refraster::point(c, 16.4f, 24.6f);
         }},
        {"lines", [](auto &e, jlong h) { shape(e, h, kLinesMode, {10, 20, 20, 25, 30, 20, 30, 32}); },
         [](Canvas &c) { line(c, 10, 20, 20, 25), line(c, 30, 20, 30, 32); }},
        {"lineLoop", [](auto &e, jlong h) { shape(e, h, kLoop, {10, 20, 24, 27, 12, 33}); },
         [](Canvas &c) { line(c, 10, 20, 24, 27), line(c, 24, 27, 12, 33), line(c, 12, 33, 10, 20); }},
        // A loop of one vertex closes on itself: that vertex's pixel.
        {"lineLoopOfOneVertex", [](auto &e, jlong h) { shape(e, h, kLoop, {10, 20}); },
         [](Canvas &c) { line(c, 10, 20, 10, 20); }},
        {"lineStrip", [](auto &e, jlong h) { shape(e, h, kStrip, {10, 33, 13, 20, 16, 33, 19, 20}); },
         [](Canvas &c) { line(c, 10, 33, 13, 20), line(c, 13, 20, 16, 33), line(c, 16, 33, 19, 20); }},
        // Fractional ends go to their nearest pixel.
        {"fractionalLine", [](auto &e, jlong h) { shape(e, h, kLinesMode, {10.4f, 20.6f, 20.5f, 23.2f}); },
         [](Canvas &c) { line(c, 10, 21, 21, 23); }},
        {"triangles",
         [](auto &e, jlong h) { shape(e, h, kTriangles, {10, 20, 30, 20, 10, 34, 40, 22, 52, 40, 33, 38}); },
         [](Canvas &c) {
             const float a[6] = {10, 20, 30, 20, 10, 34}, b[6] = {40, 22, 52, 40, 33, 38};
             refraster::fillTriangle(c, a), refraster::fillTriangle(c, b);
         }},
        {"triangleStrip", [](auto &e, jlong h) { shape(e, h, kTriangleStrip, {10, 20, 14, 36, 18, 22, 22, 36}); },
         [](Canvas &c) {
             const float a[6] = {10, 20, 14, 36, 18, 22}, b[6] = {14, 36, 18, 22, 22, 36};
             refraster::fillTriangle(c, a), refraster::fillTriangle(c, b);
         }},
        // A filled polygon: the triangles and its outline through every vertex.
        {"fan", [](auto &e, jlong h) { shape(e, h, kFan, {20, 28, 10, 20, 30, 21, 27, 37, 12, 34}); },
         [](Canvas &c) {
             const float v[10] = {20, 28, 10, 20, 30, 21, 27, 37, 12, 34};
             for (int i = 1; i + 1 < 5; ++i) {
                 const float t[6] = {v[0], v[1], v[2 * i], v[2 * i + 1], v[2 * i + 2], v[2 * i + 3]};
                 refraster::fillTriangle(c, t);
             }
             for (int i = 0; i < 5; ++i)
                 line(c, int(v[2 * i]), int(v[2 * i + 1]), int(v[(2 * i + 2) % 10]), int(v[(2 * i + 3) % 10]));
         }},
    };
}

std::vector<Case> arcsAndRoundRects() {
    std::vector<Case> cases;
    struct Arc {
        const char *name;
        float cx, cy, r;
        double start, extent;
    };
    static const Arc arcs[] = {{"circleR3", 20, 20, 3, 0, 360},    {"circleR9", 30, 30, 9, 0, 360},
                               {"circleR18", 40, 40, 18, 0, 360},  {"pieR18", 40, 40, 18, 90, 140},
                               {"pieR12", 30, 30, 12, -30, 75},    {"slicesR20", 40, 40, 20, 200, 50}};
    for (const Arc &a : arcs)
        cases.push_back({a.name, [a](auto &e, jlong h) { arc(e, h, pie(a.cx, a.cy, a.r, a.start, a.extent)); },
                         [a](Canvas &c) { fillFan(c, pie(a.cx, a.cy, a.r, a.start, a.extent)); }, true});
    struct Rounded {
        const char *name;
        int x, y, w, h, r;
    };
    static const Rounded rounded[] = {{"roundR0", 10, 20, 12, 8, 0}, {"roundR2", 10, 20, 12, 8, 2},
                                      {"roundR5", 10, 20, 30, 11, 5}, {"roundR9", 10, 20, 40, 18, 9}};
    for (const Rounded &r : rounded)
        cases.push_back({r.name, [r](auto &e, jlong h) { roundRect(e, h, roundRectRows(r.x, r.y, r.w, r.h, r.r)); },
                         [r](Canvas &c) {
                             const std::vector<float> v = roundRectRows(r.x, r.y, r.w, r.h, r.r);
                             for (size_t i = 0; i < v.size(); i += 4)
                                 line(c, int(v[i]), int(v[i + 1]), int(v[i + 2]), int(v[i + 3]));
                         }});
    // A segment whose ends lie on different rows is a line of drawLine's rule, shallow or steep,
    // its fractional ends at their nearest pixels; not a row band.
    cases.push_back({"roundRectSlopedSegments",
                     [](auto &e, jlong h) { roundRect(e, h, {10, 20, 30, 27, 40.4f, 20.6f, 44, 35}); },
                     [](Canvas &c) { line(c, 10, 20, 30, 27), line(c, 40, 21, 44, 35); }});
    return cases;
}

// Outlines of every size from 0 x 0 to 8 x 8 and horizontal and vertical lines of 1 to 17 pixels,
// both orders of their ends, for the shears below.
template <typename Outline, typename Line>
void outlinesAndAxisLines(Outline outline, Line axisLine) {
    for (int col = 0; col < 9; ++col)
        for (int row = 0; row < 9; ++row) outline(10 + 25 * col, 10 + 25 * row, col, row);
    for (int n = 0; n < 17; ++n) {
        const int x = 250 + 3 * n, y = 20 + 13 * (n % 4);
        if (n % 2) axisLine(x, y, x, y + n); else axisLine(x, y + n, x, y);
        if (n % 2) axisLine(x, 150 + 5 * n, x + n, 150 + 5 * n); else axisLine(x + n, 150 + 5 * n, x, 150 + 5 * n);
    }
}

// Under a transform that turns the axes (a shear here), an outline or a horizontal or vertical
// line covers the pixels whose centres lie inside its pixels' outer boundary, transformed: the
// outline's (width + 1) x (height + 1) pixels less the (width - 1) x (height - 1) inside them, a
// line's band one pixel thick. The shears are by a quarter and the shifts whole, so that every
// centre lies more than 1/16 of a pixel from every transformed edge (checked): no tie to break.
struct Shear {
    const char *name;
    float m[6];  // x' = m0 x + m2 y + m4, y' = m1 x + m3 y + m5, toolkit coordinates
};

// The window corners of the GL-window rectangle {left, bottom, right, top} through the transform.
void transformedCorners(const float *m, const double *r, double *corners) {
    const double gx[4] = {r[0], r[2], r[2], r[0]}, gy[4] = {r[1], r[1], r[3], r[3]};
    for (int i = 0; i < 4; ++i) {
        const double tx = gx[i], ty = H - 1 - gy[i];
        corners[2 * i] = m[0] * tx + m[2] * ty + m[4];
        corners[2 * i + 1] = H - 1 - (m[1] * tx + m[3] * ty + m[5]);
    }
}

// Lights the pixels of the rectangle `outer` through the transform, less those of `hole` (none:
// nothing left out), found in a patch around it (the whole target, for each of a hundred shapes,
// would take seconds under emulation). Returns the least distance of a centre from an edge.
double fillTransformed(Canvas &c, const float *m, const double *outer, const double *hole) {
    double corners[8];
    transformedCorners(m, outer, corners);
    double x0 = corners[0], x1 = corners[0], y0 = corners[1], y1 = corners[1];
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, corners[2 * i]), x1 = std::max(x1, corners[2 * i]);
        y0 = std::min(y0, corners[2 * i + 1]), y1 = std::max(y1, corners[2 * i + 1]);
    }
    const int ox = static_cast<int>(floor(x0)) - 1, oy = static_cast<int>(floor(y0)) - 1;
    const int pw = static_cast<int>(ceil(x1)) - ox + 2, ph = static_cast<int>(ceil(y1)) - oy + 2;
    auto shifted = [&](double *xy) {
        for (int i = 0; i < 4; ++i) xy[2 * i] -= ox, xy[2 * i + 1] -= oy;
    };
    Canvas lit(pw, ph), cut(pw, ph);
    shifted(corners);
    double nearest = refraster::fillWindowPolygon(lit, corners, 4);
    if (hole != nullptr) {
        transformedCorners(m, hole, corners);
        shifted(corners);
        nearest = std::min(nearest, refraster::fillWindowPolygon(cut, corners, 4));
    }
    // Patch row y (top first) is window row ph - 1 - y, target row H - 1 - (that + oy).
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x)
            if (lit.at(x, y) && !cut.at(x, y)) c.set(x + ox, H - ph - oy + y);
    return nearest;
}

void expectUnderShear(Canvas &c, const float *m) {
    double nearest = 1;
    outlinesAndAxisLines(
        [&](int x, int y, int w, int hh) {
            // The outline's outer boundary in GL window coordinates (the +1 shift in x).
            const double left = x + 1, right = x + w + 2, top = H - y, bottom = H - 1 - y - hh;
            const double outer[4] = {left, bottom, right, top};
            const double hole[4] = {left + 1, bottom + 1, right - 1, top - 1};
            nearest = std::min(nearest, fillTransformed(c, m, outer, w > 1 && hh > 1 ? hole : nullptr));
        },
        [&](int x0, int y0, int x1, int y1) {
            const double band[4] = {std::min(x0, x1) + 1.0, H - 1.0 - std::max(y0, y1),
                                    std::max(x0, x1) + 2.0, double(H - std::min(y0, y1))};
            nearest = std::min(nearest, fillTransformed(c, m, band, nullptr));
        });
    EXPECT_GE(nearest, 1.0 / 16) << "a pixel centre near a transformed edge";
}

const Shear kShears[] = {
    {"outlinesAndLinesUnderAHorizontalShear", {1, 0, 0.25f, 1, 7, 0}},
    {"outlinesAndLinesUnderAVerticalShear", {1, 0.25f, 0, 1, 0, 5}},
};

std::vector<Case> shears() {
    std::vector<Case> cases;
    for (const Shear &sh : kShears)
        cases.push_back({sh.name,
                         [&sh](auto &e, jlong h) {
                             Java_com_kovel_GLESAffiner_nativeMultMatrix(
                                 e, nullptr, h, e.floatArray(std::vector<float>(sh.m, sh.m + 6)));
                             outlinesAndAxisLines([&](int x, int y, int w, int hh) { drawRect(e, h, x, y, w, hh); },
                                                  [&](int x0, int y0, int x1, int y1) { line(e, h, x0, y0, x1, y1); });
                         },
                         [&sh](Canvas &c) { expectUnderShear(c, sh.m); }});
    return cases;
}

std::vector<Case> allCases() {
    std::vector<Case> all;
    for (auto part : {rectangles(), lines(), pointArrays(), arcsAndRoundRects(), shears()})
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Param {
    Case c;
    bool stencil;
};
void PrintTo(const Param &p, std::ostream *os) { *os << p.c.name; }

class Coverage : public GLTest, public testing::WithParamInterface<Param> {
  protected:
    bool createTargetInSetUp() const override { return false; }
};

// The lit pixels of the whole target, toolkit rows (top first), GL columns.
Canvas readBack() {
    const std::vector<glestest::Rgba> px = glestest::readPixels(0, 0, W, H);
    Canvas c(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (px[static_cast<size_t>(H - 1 - y) * W + x].r > 128) c.set(x, y);
    return c;
}

TEST_P(Coverage, CoversTheReferencePixelsAtPostingAndAfterTheFlush) {
    const Param &p = GetParam();
    glesRequestClipWithStencil(p.stencil ? JNI_TRUE : JNI_FALSE);
    surface = makeTarget();
    ASSERT_NE(surface, nullptr);
    const jlong h = gles::toHandle(surface);
    // Black everywhere, then white shapes under a clip of the whole target (+1 in x like all
    // toolkit clips, which leaves GL column 0 outside: the reference's column -1).
    Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, h, -1, 0, W + 1, H);
    Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, 0, 0, 0, 1);
    Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, -1, 0, W + 1, H);
    Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, 1, 1, 1, 1);
    p.c.draw(jni, h);
    ASSERT_FALSE(jni.pending());
    Canvas want(W, H);
    p.c.expect(want);
    // After the flush: the kept buffer, or the frame replayed into the other one.
    for (const char *when : {"as posted", "after the flush"}) {
        const Canvas got = readBack();
        if (p.c.boundaryOnly)
            EXPECT_TRUE(refraster::differsOnlyOnBoundary(got, want))
                << when << ": " << refraster::difference(got, want);
        else
            EXPECT_EQ(refraster::difference(got, want), "") << when;
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The stencil clip turns with the drawing: under a rotation (and a scale) its region is the
// pixels whose centres lie inside the rotated clip rectangle, the same pixels that a filled
// rectangle of the same place covers under the same transform, on every driver.
struct Rotated {
    float degrees, cx, cy, scale;
    int x, y, w, h;
};
void PrintTo(const Rotated &r, std::ostream *os) { *os << r.degrees << " degrees"; }

class RotatedStencilClip : public GLTest, public testing::WithParamInterface<Rotated> {
  protected:
    bool createTargetInSetUp() const override { return false; }
};

TEST_P(RotatedStencilClip, CoversThePixelsWhoseCentresLieInsideTheRotatedRectangle) {
    const Rotated &r = GetParam();
    glesRequestClipWithStencil(JNI_TRUE);
    surface = makeTarget();
    ASSERT_NE(surface, nullptr);
    const jlong h = gles::toHandle(surface);
    const float a = r.degrees * static_cast<float>(M_PI) / 180.0f;
    auto snapped = [](double v) { return static_cast<float>(round(v * 64) / 64); };
    const float c = snapped(cos(a) * r.scale), s = snapped(sin(a) * r.scale);
    const std::vector<float> m = {c, s, -s, c, snapped(r.cx - c * r.cx + s * r.cy),
                                  snapped(r.cy - s * r.cx - c * r.cy)};
    // The clip's GL corners (x + 1, bottom-up rows) through the transform in toolkit
    // coordinates, where GL y is H - 1 - y.
    const double gx[4] = {r.x + 1.0, r.x + 1.0 + r.w, r.x + 1.0 + r.w, r.x + 1.0};
    const double gy[4] = {double(H - r.y - r.h), double(H - r.y - r.h), double(H - r.y),
                          double(H - r.y)};
    double corners[8];
    for (int i = 0; i < 4; ++i) {
        const double tx = gx[i], ty = H - 1 - gy[i];
        corners[2 * i] = m[0] * tx + m[2] * ty + m[4];
        corners[2 * i + 1] = H - 1 - (m[1] * tx + m[3] * ty + m[5]);
    }
    Canvas want(W, H);
    ASSERT_GT(refraster::fillWindowPolygon(want, corners, 4), 1.0 / 128);

    // The clip under a fill of everything, then the same rectangle filled under no clip.
    for (bool byClip : {true, false}) {
        Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(jni, nullptr, h);
        Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, h, -1, 0, W + 1, H);
        Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, 0, 0, 0, 1);
        Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, -1, 0, W + 1, H);
        Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, 1, 1, 1, 1);
        Java_com_kovel_GLESAffiner_nativeMultMatrix(jni, nullptr, h, jni.floatArray(m));
        if (byClip) {
            Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, h, r.x, r.y, r.w, r.h);
            Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, -2000, -2000, 4000, 4000);
        } else {
            Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, r.x, r.y, r.w, r.h);
        }
        ASSERT_FALSE(jni.pending());
        EXPECT_EQ(refraster::difference(readBack(), want), "") << (byClip ? "clip" : "fill");
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h);
        if (byClip)
            EXPECT_EQ(refraster::difference(readBack(), want), "") << "clip after the flush";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each case keeps every pixel centre at least 1/128 of a pixel from the rotated edges (the test
// checks it): there the pixels are defined without a tie rule.
INSTANTIATE_TEST_SUITE_P(Table, RotatedStencilClip,
                         testing::Values(Rotated{25, 70, 54, 1, 56, 10, 28, 28},
                                         Rotated{-30, 176, 107, 1.5f, 180, 90, 40, 17},
                                         Rotated{60, 400, 0, 0.75f, 350, 200, 100, 80},
                                         Rotated{40, 290, 308, 1, 300, 300, 20, 20},
                                         // a quarter turn keeps boundaries on boundaries
                                         Rotated{90, 100, 300, 1, 90, 280, 13, 30},
                                         Rotated{-7, 550, 10, 1.25f, 560, 20, 31, 1}));

std::vector<Param> params() {
    std::vector<Param> out;
    for (bool stencil : {false, true})
        for (const Case &c : allCases()) out.push_back({c, stencil});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, Coverage, testing::ValuesIn(params()),
                         [](const testing::TestParamInfo<Param> &info) {
                             return std::string(info.param.stencil ? "stencil_" : "scissor_") +
                                    info.param.c.name;
                         });

}  // namespace
