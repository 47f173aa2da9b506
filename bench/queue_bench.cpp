// A frame of 1024 filled rectangles through the library (1024 posts through the Java native, each
// run at once, then the flush: swap and replay) against the same GL and EGL call sequence issued
// directly, as a hand-written renderer would. The ratio printed at the end is the library's cost
// over the bare calls. The context is Mesa's surfaceless one with a small pbuffer: the rectangles
// cover few pixels, so the call path, not the fill rate, is measured.
#include "bench_gl.h"
#include "fake_jni.h"
#include "gles_private.h"
#include "interposer.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

namespace {

constexpr int kWidth = 800, kHeight = 480;
constexpr int kRects = GLES_MAX_JOBS;

// An on-screen record on the current pbuffer, set up as the target's creation would.
GLESSurfaceData *makeTarget() {
    static GLESSurfaceData *surface = nullptr;
    if (surface != nullptr) return surface;
    surface = static_cast<GLESSurfaceData *>(calloc(1, sizeof *surface));
    surface->jobs = static_cast<GLESJob *>(malloc(GLES_MAX_JOBS * sizeof(GLESJob)));
    surface->display = eglGetCurrentDisplay();
    surface->surface = eglGetCurrentSurface(EGL_DRAW);
    surface->context = eglGetCurrentContext();
    surface->width = kWidth;
    surface->height = kHeight;
    surface->color[3] = 1.0f;
    surface->clip[2] = kWidth;
    surface->clip[3] = kHeight;
    surface->clipDirty = 1;
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, kWidth, 0, kHeight, 0, 1);
    return surface;
}

void rectOf(int i, jint *r) {
    r[0] = (i * 37) % 760;
    r[1] = (i * 23) % 440;
    r[2] = 8 + i % 32;
    r[3] = 6 + i % 24;
}

void BM_FrameThroughTheLibrary(benchmark::State &state) {
    fakejni::Env jni;
    GLESSurfaceData *surface = makeTarget();
    const jlong h = gles::toHandle(surface);
    jint r[4];
    for (auto _ : state) {
        Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, 0.2f, 0.6f, 1.0f, 1.0f);
        for (int i = 0; i < kRects; ++i) {
            rectOf(i, r);
            Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, r[0], r[1], r[2], r[3]);
        }
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h);
    }
    glFinish();
    state.SetItemsProcessed(state.iterations() * kRects);
}
BENCHMARK(BM_FrameThroughTheLibrary)->Unit(benchmark::kMicrosecond);

// One filled rectangle as the library draws it: fan, outline and corners under the +1 shift.
inline void drawRect(const jint *r) {
    const GLfloat left = r[0], right = r[0] + r[2] - 1;
    const GLfloat top = kHeight - 1 - r[1], bottom = kHeight - r[1] - r[3];
    const GLfloat v[8] = {left, top, right, top, right, bottom, left, bottom};
    glPushMatrix();
    glTranslatef(1.0f, 0.0f, 0.0f);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDrawArrays(GL_LINE_LOOP, 0, 4);
    glDrawArrays(GL_POINTS, 0, 4);
    glPopMatrix();
}

// The library's sequence call for call: the context made current by every native, the clip and
// colour once, each rectangle at posting, then the swap, the clip again and the replay.
void BM_FrameIssuedDirectly(benchmark::State &state) {
    GLESSurfaceData *s = makeTarget();
    jint r[4];
    for (auto _ : state) {
        for (int i = 0; i < kRects; ++i) {
            eglMakeCurrent(s->display, s->surface, s->surface, s->context);
            if (i == 0) {
                glScissor(0, 0, kWidth, kHeight);
                glColor4f(0.2f, 0.6f, 1.0f, 1.0f);
            }
            rectOf(i, r);
            drawRect(r);
        }
        eglMakeCurrent(s->display, s->surface, s->surface, s->context);
        eglSwapBuffers(s->display, s->surface);
        glScissor(0, 0, kWidth, kHeight);
        for (int i = 0; i < kRects; ++i) {
            rectOf(i, r);
            drawRect(r);
        }
    }
    glFinish();
    state.SetItemsProcessed(state.iterations() * kRects);
}
BENCHMARK(BM_FrameIssuedDirectly)->Unit(benchmark::kMicrosecond);

// Collects the times so that the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            // One run, or the median of repetitions (the machine may be busy with other work).
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char **argv) {
    if (!benchgl::makeContextCurrent()) return 1;
    gli::setRecording(false);         // the interposer forwards without keeping a record
    gli::setPoisonOnSwap(false);      // and leaves the swapped buffer alone
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double library = reporter.times["BM_FrameThroughTheLibrary"];
    const double direct = reporter.times["BM_FrameIssuedDirectly"];
    if (library > 0 && direct > 0)
        printf("frame of %d filled rectangles: library %.1f us, direct %.1f us, ratio %.2f\n",
               kRects, library, direct, library / direct);
    benchmark::Shutdown();
    return 0;
}
