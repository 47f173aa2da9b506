// GL changed behind the library's back, and the next job of each kind. The library keeps a record
// of what it set in GL and issues only what differs; a host's job function, a canvas's run(), a
// host between natives and a second on-screen target may all change GL. Each case draws one job
// of a kind (so that the record holds what it set), lets the foreign code change GL, then draws
// the job of that kind under a clip that cuts it, and flushes. The frame must be the one computed
// without the library (the shapes' pixels from the reference rasteriser, in known colours) in the
// back buffer before the flush, in the window after it and in the back buffer after it, and the
// one the library draws with its record off (every state call issued before every draw).
#include "gl_fixture.h"
#include "image_producer.h"
#include "reference_raster.h"
#include "render_oracle.h"

#include <X11/Xlib.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Small windows: every case reads three pictures twice, and armhf draws them on softpipe.
constexpr int kW = 40, kH = 32;
// Out of the way of the 800 x 480 windows that other test programs put at the origin meanwhile
// (what the window shows is read from the X server), and of this program's other mode.
int windowX(int index) { return 840 + index * (kW + 8); }
int windowY() {
    const char *mode = getenv("GLESRENDER_SWAP_BEHAVIOUR");
    return mode != nullptr && strcmp(mode, "replay") == 0 ? 660 : 560;
}

struct Color {
    float r, g, b, a;
};
constexpr Color kBackdrop{0, 0, 0, 1};
constexpr Color kPoison{1, 0, 1, 1};  // what the interposer paints a new back buffer with
constexpr Color kWarm{1, 1, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kHalfRed{1, 0, 0, 0.5f};
// The images: half-transparent blue on the left, green on the right; drawn 16 x 12 at its own
// size (a scaled image is filtered), and 4 x 4 with two columns of each, tiled.
constexpr Color kTexelLeft{0, 0, 1, 128 / 255.0f}, kTexelRight{0, 1, 0, 128 / 255.0f};

// Toolkit rectangles: the clip of both jobs, which cuts both shapes, so that the foreign code
// runs while the clip the probe needs is in force already; and the warm-up job's own clip where a
// second target draws in between (the clip the record holds is then the other context's).
struct Box {
    int x, y, w, h;
};
constexpr Box kProbeClip{0, 0, 16, 24}, kWarmClip{0, 0, 14, 12};
// The probe's shape lies at (4, 16); the warm-up's is the same shape moved by this.
constexpr int kWarmDx = -2, kWarmDy = -14;
// A registered canvas's rectangle, where the toolkit draws nothing.
constexpr Box kCanvas{32, 0, 8, 32};

// ---------------------------------------------------------------- the next jobs

enum class Kind { kFillRect, kDrawRect, kDrawLine, kPoints, kRoundRect, kImage, kTile, kTransform };

struct KindInfo {
    Kind kind;
    const char *name;
};
const KindInfo kKinds[] = {{Kind::kFillRect, "fillRect"},   {Kind::kDrawRect, "drawRect"},
                           {Kind::kDrawLine, "drawLine"},   {Kind::kPoints, "points"},
                           {Kind::kRoundRect, "roundRect"}, {Kind::kImage, "drawImage"},
                           {Kind::kTile, "tileRect"},       {Kind::kTransform, "transformThenFill"}};

bool textured(Kind k) { return k == Kind::kImage || k == Kind::kTile; }
// Outlines, lines and points light their joints twice: drawn opaque, so that double blending
// cannot show. The others are half transparent, so that blending left off shows.
// The textured kinds draw in white whatever the colour (their images do not modulate with it):
// white is what the record then holds throughout, so that a colour changed behind it shows.
Color probeColor(Kind k) {
    if (k == Kind::kImage || k == Kind::kTile) return kWhite;
    return k == Kind::kDrawRect || k == Kind::kDrawLine || k == Kind::kPoints ? kRed : kHalfRed;
}
Color warmColor(Kind k) { return k == Kind::kImage || k == Kind::kTile ? kWhite : kWarm; }

// The last two lie outside the clip.
const float kPointsXY[] = {5, 17, 8, 20, 12, 22, 15, 23, 10, 19, 20, 18, 9, 26};
constexpr int kPointCount = 7;

// ---------------------------------------------------------------- the expected picture

struct Picture {
    std::vector<float> rgb;  // toolkit rows, 3 floats per pixel
    explicit Picture(Color c) : rgb(static_cast<size_t>(kW) * kH * 3) {
        for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = c.r, rgb[i + 1] = c.g, rgb[i + 2] = c.b;
    }
    void blend(int x, int y, Color c) {
        float *p = &rgb[(static_cast<size_t>(y) * kW + x) * 3];
        p[0] = c.r * c.a + p[0] * (1 - c.a);
        p[1] = c.g * c.a + p[1] * (1 - c.a);
        p[2] = c.b * c.a + p[2] * (1 - c.a);
    }
    void blend(const refraster::Canvas &lit, Color c) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (lit.at(x, y)) blend(x, y, c);
    }
};

// Pixels a shape of the kind at (4 + dx, 16 + dy) covers, clipped; texel colours are given per
// pixel by textureColor for the textured kinds.
refraster::Canvas coverage(Kind k, int dx, int dy, Box clip, bool transformed) {
    refraster::Canvas c(kW, kH);
    const int x = 4 + dx, y = 16 + dy;
    switch (k) {
    case Kind::kFillRect: refraster::fillRect(c, x, y, 16, 12); break;
    case Kind::kTransform:
        refraster::fillRect(c, x + (transformed ? 3 : 0), y + (transformed ? 2 : 0), 16, 12);
        break;
    case Kind::kDrawRect: refraster::drawRect(c, x, y, 16, 10); break;
    case Kind::kDrawLine: refraster::line(c, x, y + 2, x + 20, y + 10); break;
    case Kind::kPoints:
        for (int i = 0; i < kPointCount; ++i)
            refraster::point(c, kPointsXY[2 * i] + dx, kPointsXY[2 * i + 1] + dy);
        break;
    case Kind::kRoundRect:
        for (int row = 0; row < 12; ++row) refraster::line(c, x, y + row, x + 15, y + row);
        break;
    case Kind::kImage:
    case Kind::kTile:
        // Textured quads are not shifted: one column left of a fill of the same rectangle.
        refraster::fillRect(c, x - 1, y, 16, 12);
        break;
    }
    refraster::clipTo(c, clip.x, clip.y, clip.w, clip.h);
    return c;
}

Color texelAt(Kind k, int x, int dx) {
    const int u = x - (4 + dx);
    const bool left = k == Kind::kImage ? u < 8 : u % 4 < 2;
    return left ? kTexelLeft : kTexelRight;
}

Picture expected(Kind k, Box warmClip, Color backdrop, bool stencil) {
    Picture p(backdrop);
    const refraster::Canvas warm = coverage(k, kWarmDx, kWarmDy, warmClip, false);
    // A stencil clip turns with the transform of the job where it takes effect: the probe's own
    // under the transform kind when the warm job had another clip (translated by (3, 2) then).
    const bool clipMoves = k == Kind::kTransform && stencil &&
                           (warmClip.w != kProbeClip.w || warmClip.h != kProbeClip.h);
    const Box probeClip = clipMoves ? Box{kProbeClip.x + 3, kProbeClip.y + 2, kProbeClip.w,
                                          kProbeClip.h}
                                    : kProbeClip;
    const refraster::Canvas probe = coverage(k, 0, 0, probeClip, true);
    if (textured(k)) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if (warm.at(x, y)) p.blend(x, y, texelAt(k, x, kWarmDx));
                if (probe.at(x, y)) p.blend(x, y, texelAt(k, x, 0));
            }
    } else {
        p.blend(warm, kWarm);
        p.blend(probe, probeColor(k));
    }
    return p;
}

// Pixels of a picture read back (GL rows, bottom first) that are not the expected colours
// within 2 of 255 in each of red, green and blue, as "x,y rgb(..) expected rgb(..)".
std::string unlike(const oracle::Pixels &px, const Picture &want) {
    if (px.size() != static_cast<size_t>(kW) * kH) return "not read back";
    std::string out;
    int count = 0;
    for (int row = 0; row < kH; ++row)
        for (int x = 0; x < kW; ++x) {
            const uint32_t p = px[static_cast<size_t>(row) * kW + x];
            const int y = kH - 1 - row;
            const float *e = &want.rgb[(static_cast<size_t>(y) * kW + x) * 3];
            const int got[3] = {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)};
            bool bad = false;
            for (int i = 0; i < 3; ++i) bad |= abs(got[i] - int(e[i] * 255 + 0.5f)) > 2;
            if (bad && count++ < 4)
                out += std::to_string(x) + "," + std::to_string(y) + " rgb(" +
                       std::to_string(got[0]) + "," + std::to_string(got[1]) + "," +
                       std::to_string(got[2]) + ") expected rgb(" +
                       std::to_string(int(e[0] * 255 + 0.5f)) + "," +
                       std::to_string(int(e[1] * 255 + 0.5f)) + "," +
                       std::to_string(int(e[2] * 255 + 0.5f)) + "); ";
        }
    if (count > 4) out += std::to_string(count) + " pixels in all";
    return out;
}

// ---------------------------------------------------------------- the foreign changes

// What the foreign code may reach: the case's image (for its texture's name).
GLESImage *caseImage = nullptr;

// A complete 1 x 1 opaque green texture of the host's own, bound.
void bindOwnTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const uint8_t green[4] = {0, 255, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void disableVertexArray() { glDisableClientState(GL_VERTEX_ARRAY); }
void aimVertexArrayAtOwnData() {
    // A triangle far outside the window, on the stack: gone when the function returns.
    volatile GLfloat v[6] = {-500, -500, -400, -500, -450, -400};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, const_cast<GLfloat *>(v));
    glDrawArrays(GL_TRIANGLES, 0, 3);
}
void ownColorArray() {
    // Filled with green, drawn from (far outside the window), disabled again: the pointer stays.
    volatile GLfloat colors[12] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    volatile GLfloat v[6] = {-500, -500, -400, -500, -450, -400};
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, const_cast<GLfloat *>(colors));
    glVertexPointer(2, GL_FLOAT, 0, const_cast<GLfloat *>(v));
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableClientState(GL_COLOR_ARRAY);
}
void enableTexCoordArray() {
    static const GLfloat st[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, st);
}
void bindsTexture() { bindOwnTexture(); }
void bindsAndEnablesTexture() {
    bindOwnTexture();
    glEnable(GL_TEXTURE_2D);
}
void cachedTextureParameters() {
    if (caseImage == nullptr || caseImage->texture.textureName == 0) return;
    glBindTexture(GL_TEXTURE_2D, caseImage->texture.textureName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
}
void color() { glColor4f(0, 1, 0, 1); }
void noBlend() { glDisable(GL_BLEND); }
void otherBlendFunc() { glBlendFunc(GL_ONE, GL_ZERO); }
void otherScissor() {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 3, 3);
}
void noScissor() { glDisable(GL_SCISSOR_TEST); }
void stencilNever() {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NEVER, 0, 0xFF);
}
void stencilAlwaysWriting() {
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
}
void colorMask() { glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE); }
void modelviewTranslated() {
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(5, 3, 0);
}
void pushedProjection() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glTranslatef(0.5f, 0, 0);
}
void viewport() { glViewport(0, 0, 16, 16); }
void depthNever() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_NEVER);
}
// Much at once, some of it put back: what a host's own drawing code leaves.
void mixed() {
    aimVertexArrayAtOwnData();
    glColor4f(0, 0, 1, 1);
    glBlendFunc(GL_ONE, GL_ONE);
    glScissor(1, 1, 2, 2);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(2, 2, 0);
    glPopMatrix();
    glTranslatef(-3, 0, 0);
    glViewport(0, 0, 20, 20);
    glViewport(0, 0, 64, 64);
    bindOwnTexture();
    glDisable(GL_BLEND);
    glEnable(GL_BLEND);
}

void (*currentChange)() = nullptr;
jint hostJob(JNIEnv *, GLESSurfaceData *, void *, jint, jint, jint, jint, jint, jint) {
    if (currentChange) currentChange();
    return 0;
}

enum class Via {
    kHostJob,        // a job function of the host's, posted with GLES_postJob
    kCanvasRun,      // a registered canvas's run(), called before every job
    kBracket,        // the host between natives, inside glesBeginForeignGL/glesEndForeignGL
    kSecondTarget,   // another on-screen target (its own window and context) draws
    kStencilOnOther  // the host writes a clip with glesSetStencilForClipRect on the other target
};

struct Row {
    const char *name;
    Via via;
    void (*change)();
    bool stencil;  // stencil clipping requested
};

const Row kRows[] = {
    {"none", Via::kHostJob, nullptr, false},
    {"hostDisablesVertexArray", Via::kHostJob, disableVertexArray, false},
    {"hostAimsVertexArrayAtItsStack", Via::kHostJob, aimVertexArrayAtOwnData, false},
    {"hostEnablesTexCoordArray", Via::kHostJob, enableTexCoordArray, false},
    {"runFillsItsOwnColorArray", Via::kCanvasRun, ownColorArray, true},
    {"runAimsVertexArrayAtItsStack", Via::kCanvasRun, aimVertexArrayAtOwnData, true},
    {"hostBindsATexture", Via::kHostJob, bindsTexture, false},
    {"hostBindsAndEnablesATexture", Via::kHostJob, bindsAndEnablesTexture, false},
    {"hostSetsCachedTextureParameters", Via::kHostJob, cachedTextureParameters, false},
    {"hostSetsColor", Via::kHostJob, color, false},
    {"runSetsColor", Via::kCanvasRun, color, true},
    {"hostDisablesBlending", Via::kHostJob, noBlend, false},
    {"hostSetsBlendFunc", Via::kHostJob, otherBlendFunc, false},
    {"hostSetsScissorBox", Via::kHostJob, otherScissor, false},
    {"hostDisablesScissorTest", Via::kHostJob, noScissor, false},
    {"hostSetsStencilFunc", Via::kHostJob, stencilNever, false},
    {"hostSetsStencilFuncWithStencilClip", Via::kHostJob, stencilNever, true},
    {"runSetsStencilFuncAndOp", Via::kCanvasRun, stencilAlwaysWriting, true},
    {"hostSetsColorMask", Via::kHostJob, colorMask, false},
    {"hostLeavesModelviewTranslated", Via::kHostJob, modelviewTranslated, false},
    {"hostPushesProjectionAndMovesTexture", Via::kHostJob, pushedProjection, false},
    {"hostSetsViewport", Via::kHostJob, viewport, false},
    {"hostEnablesDepthTest", Via::kHostJob, depthNever, false},
    {"hostBracketsMixedChanges", Via::kBracket, mixed, false},
    {"hostBracketsMixedChangesWithStencilClip", Via::kBracket, mixed, true},
    {"secondTargetDraws", Via::kSecondTarget, nullptr, false},
    {"secondTargetDrawsWithStencilClip", Via::kSecondTarget, nullptr, true},
    {"hostWritesStencilClipOnOtherTarget", Via::kStencilOnOther, nullptr, true},
    {"hostWritesScissorClipOnOtherTarget", Via::kStencilOnOther, nullptr, false},
};

// ---------------------------------------------------------------- the cases

struct Case {
    const Row *row;
    const KindInfo *kind;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.row->name << "_" << c.kind->name; }

std::vector<Case> allCases() {
    std::vector<Case> out;
    for (const Row &r : kRows)
        for (const KindInfo &k : kKinds) out.push_back({&r, &k});
    return out;
}

class ForeignGL : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        glestest::display();
        glestest::resetLibraryState();
        gli::reset();
        gli::setRecording(false);
        glesRequestClipWithStencil(GetParam().row->stencil);
        a_ = makeScreen(0);
        ASSERT_NE(a_.surface, nullptr);
        if (usesSecond()) {
            b_ = makeScreen(1);
            ASSERT_NE(b_.surface, nullptr);
        }
        if (textured(kind())) {
            const int w = kind() == Kind::kImage ? 16 : 4, h = kind() == Kind::kImage ? 12 : 4;
            std::vector<uint8_t> px;
            for (int row = 0; row < h; ++row)
                for (int col = 0; col < w; ++col)
                    px.insert(px.end(), col < w / 2
                                            ? std::initializer_list<uint8_t>{0, 0, 255, 128}
                                            : std::initializer_list<uint8_t>{0, 255, 0, 128});
            image_ = hostImageFromPixels(GL_RGBA, w, h, px.data(), false, nullptr);
            ASSERT_NE(image_, nullptr);
        }
        caseImage = image_;
        currentChange = GetParam().row->change;
        if (GetParam().row->via == Via::kCanvasRun) {
            jobject canvas = jni_.object(true, [](fakejni::Env &) {
                if (currentChange) currentChange();
            });
            Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeRegisterCanvas(
                jni_, nullptr, handle(a_), kCanvas.x, kCanvas.y, kCanvas.w, kCanvas.h, canvas);
            ASSERT_FALSE(jni_.pending());
        }
    }
    void TearDown() override {
        Java_com_kovel_lwuit_gles_GLESSurfaceData_nativeUnregisterCanvas(jni_, nullptr, handle(a_));
        currentChange = nullptr;
        caseImage = nullptr;
        if (image_ != nullptr) glesDisposeImage(image_);
        for (oracle::Screen *s : {&b_, &a_}) {
            glestest::destroyTarget(s->surface);
            if (s->window) hostDestroyWindow(&glestest::display(), s->window);
        }
        glesRequestClipWithStencil(false);
        gles::setStateRecordForTests(true);
        gli::reset();
    }

    oracle::Screen makeScreen(int index) {
        HostDisplay &d = glestest::display();
        Window w = hostCreateWindow(&d, kW, kH);
        XMoveWindow(d.x11, w, windowX(index), windowY());
        XSync(d.x11, False);
        return {glestest::createTarget(jni_, w, kW, kH), w, kW, kH};
    }
    bool usesSecond() const {
        const Via v = GetParam().row->via;
        return v == Via::kSecondTarget || v == Via::kStencilOnOther;
    }
    Kind kind() const { return GetParam().kind->kind; }
    static jlong handle(const oracle::Screen &s) { return gles::toHandle(s.surface); }

    void setClip(const oracle::Screen &s, Box b) {
        Java_java_awt_GLESRenderer_nativeSetClip(jni_, nullptr, handle(s), b.x, b.y, b.w, b.h);
    }
    void setColor(const oracle::Screen &s, Color c) {
        Java_java_awt_GLESRenderer_nativeSetColor(jni_, nullptr, handle(s), c.r, c.g, c.b, c.a);
    }

    // One job of the case's kind at (4 + dx, 16 + dy); the probe of the transform kind is
    // translated by (3, 2) and the transform taken off again afterwards.
    void job(int dx, int dy, bool probe) {
        const jlong h = handle(a_);
        const int x = 4 + dx, y = 16 + dy;
        switch (kind()) {
        case Kind::kFillRect: Java_java_awt_GLESRenderer_nativeFillRect(jni_, nullptr, h, x, y, 16, 12); break;
        case Kind::kTransform:
            if (probe)
                Java_com_kovel_GLESAffiner_nativeMultMatrix(jni_, nullptr, h,
                                                           jni_.floatArray({1, 0, 0, 1, 3, 2}));
            Java_java_awt_GLESRenderer_nativeFillRect(jni_, nullptr, h, x, y, 16, 12);
            if (probe) Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(jni_, nullptr, h);
            break;
        case Kind::kDrawRect: Java_java_awt_GLESRenderer_nativeDrawRect(jni_, nullptr, h, x, y, 16, 10); break;
        case Kind::kDrawLine:
            Java_java_awt_GLESRenderer_nativeDrawLine(jni_, nullptr, h, x, y + 2, x + 20, y + 10);
            break;
        case Kind::kPoints: {
            std::vector<float> v;
            for (int i = 0; i < kPointCount; ++i)
                v.insert(v.end(), {kPointsXY[2 * i] + dx, kPointsXY[2 * i + 1] + dy});
            Java_java_awt_GLESRenderer_nativeDrawArray(jni_, nullptr, h, jni_.floatArray(v),
                                                       2 * kPointCount, GL_POINTS);
            break;
        }
        case Kind::kRoundRect: {
            std::vector<float> v;
            for (int row = 0; row < 12; ++row)
                v.insert(v.end(), {float(x), float(y + row), float(x + 15), float(y + row)});
            Java_java_awt_GLESRenderer_nativeFillRoundRect(jni_, nullptr, h, jni_.floatArray(v),
                                                           static_cast<jint>(v.size()));
            break;
        }
        case Kind::kImage:
            Java_java_awt_GLESRenderer_nativeDrawImage(jni_, nullptr, h, gles::toHandle(image_), x,
                                                       y, 0, 0, 16, 12);
            break;
        case Kind::kTile:
            Java_java_awt_GLESRenderer_nativeTileRect(jni_, nullptr, h, gles::toHandle(image_), x,
                                                      y, 4, 4, 16, 12);
            break;
        }
    }

    void foreign() {
        const Row &row = *GetParam().row;
        switch (row.via) {
        case Via::kHostJob:
            GLES_postJob(jni_, hostJob, a_.surface, nullptr, 0, 0, 0, 0, 0, 0);
            break;
        case Via::kCanvasRun: break;  // run() is called before every job
        case Via::kBracket:
            glesBeginForeignGL();
            row.change();
            glesEndForeignGL(GLES_GL_ALL);
            break;
        case Via::kSecondTarget:
            // The other target draws over its whole window under the probe's clip: the clip the
            // record then holds is the one the probe asks for, in the other context.
            setClip(b_, kProbeClip);
            setColor(b_, kWarm);
            Java_java_awt_GLESRenderer_nativeFillRect(jni_, nullptr, handle(b_), 0, 0, kW, kH);
            break;
        case Via::kStencilOnOther: {
            // The host writes a small clip on the other target, then makes the first current
            // again, as it found it.
            GLESJob job;
            memset(&job, 0, sizeof job);
            const GLfloat clip[4] = {2, 2, 3, 3};
            memcpy(job.clip, clip, sizeof clip);
            eglMakeCurrent(b_.surface->display, b_.surface->surface, b_.surface->surface,
                           b_.surface->context);
            glesSetStencilForClipRect(&job, b_.surface->canvas);
            eglMakeCurrent(a_.surface->display, a_.surface->surface, a_.surface->surface,
                           a_.surface->context);
            break;
        }
        }
    }

    Box warmClip() const {
        return GetParam().row->via == Via::kSecondTarget ? kWarmClip : kProbeClip;
    }

    void draw() {
        setClip(a_, warmClip());
        setColor(a_, warmColor(kind()));
        job(kWarmDx, kWarmDy, false);
        // A job function of the host's runs with Java's colour current: white, as the textured
        // jobs need it.
        setColor(a_, kWhite);
        foreign();
        setClip(a_, kProbeClip);
        setColor(a_, probeColor(kind()));
        job(0, 0, true);
    }

    fakejni::Env jni_;
    oracle::Screen a_{}, b_{};
    GLESImage *image_ = nullptr;
};

// The frame in known colours in all three pictures, and the same frame with the record off.
TEST_P(ForeignGL, TheNextJobDrawsAsWithoutTheRecord) {
    std::vector<GLESSurfaceData *> screens = {a_.surface};
    if (b_.surface) screens.push_back(b_.surface);
    const oracle::Start start = oracle::saveStart(screens);
    const float backdrop[4] = {kBackdrop.r, kBackdrop.g, kBackdrop.b, kBackdrop.a};
    oracle::Frame on, off;
    Display *x11 = glestest::display().x11;
    oracle::drawTwice(
        a_, x11, start, backdrop, [this] { draw(); },
        [this] {
            Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni_, nullptr, handle(a_));
        },
        &on, &off);
    EXPECT_FALSE(jni_.pending());

    const bool stencil = GetParam().row->stencil;
    const Picture first = expected(kind(), warmClip(), kBackdrop, stencil);
    const Picture second =
        expected(kind(), warmClip(), a_.surface->preservesBuffer ? kBackdrop : kPoison, stencil);
    EXPECT_EQ(unlike(on.posted, first), "") << "back buffer before the flush";
    EXPECT_EQ(unlike(on.shown, first), "") << "window after the flush";
    EXPECT_EQ(unlike(on.after, second), "") << "back buffer after the flush";
    EXPECT_EQ(unlike(off.posted, first), "") << "record off: back buffer before the flush";
    EXPECT_EQ(oracle::differences(on, off, kW), "");
}

INSTANTIATE_TEST_SUITE_P(Table, ForeignGL, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.row->name) + "_" +
                                    info.param.kind->name;
                         });

}  // namespace
