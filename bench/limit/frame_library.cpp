// A frame through the library: jobs posted through the Java natives (with the benchmark JNIEnv
// for a VM), then the flush (the swap, and the replay where the target does not keep its buffer),
// on an on-screen target in an X11 window.
//
//   frame_library SCENE time FRAMES ROUNDS   median CPU time of FRAMES x ROUNDS frames, microseconds, and page faults per frame
//   frame_library SCENE callgrind FRAMES     callgrind dumps "post" and "flush" per frame
//   frame_library kinds callgrind FRAMES JOBS
//   frame_library memory FRAMES              FRAMES frames of 100 mixed jobs, an image given up and
//                                            a new one made every tenth frame; every tenth of
//                                            the run prints "frame mallocBytes globalRefs
//                                            liveTextures cacheBytes"
//   frame_library paired RECORDING FRAMES    the mixed frame through the library and its recorded
//                                            stream replayed, in turn on the same target: medians
//                                            of the CPU time of each and of the pair's ratio
//   frame_library limit SCENE RECORDING ROUNDS
//                                            the frame through the library against the frames of
//                                            limit_ops.h made from its posted calls, in turn on
//                                            the same target, ROUNDS times; prints the pixels of
//                                            both buffers compared, each frame's calls, the means
//                                            the hand frame used, the median CPU time (of the
//                                            process: llvmpipe's threads too) of each with its
//                                            quartiles, and the rounds' ratios of the library to
//                                            the hand frame with the context checks ("ratio"),
//                                            to the hand frame ("ratio-hand") and to "checked"
//   frame_library colours SCENE RECORDING ROUNDS
//                                            the Minimal step of limit_ops.h with its colours from
//                                            the current colour (glColor4f) and from colour
//                                            arrays, in turn, ROUNDS times: pixels of each
//                                            against the first, and the median of each round's
//                                            ratio to the first with its quartiles
//
// SCENE is "mixed" (the frame of 1024 mixed jobs that frame_record records), a job kind's number
// (1024 jobs of that kind), or "kinds": with callgrind, every kind in turn, its dumps named
// "post K" and "flush K", for the costs per job.
#include "bench_jni.h"
#include "frame_timing.h"
#include "recording.h"
#include "limit_ops.h"
#include "replay_ops.h"
#include "scene.h"

#include <GLES/gl.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <vector>

namespace {

using frametiming::now;

size_t differing(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) n += memcmp(&a[i], &b[i], 4) != 0;
    return n;
}

// Both buffers black, by GL alone, leaving the library's state as it was.
void clearBothBuffers(const GLESSurfaceData *s) {
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);  // the target's clear colour is opaque black
    eglSwapBuffers(s->display, s->surface);
    glClear(GL_COLOR_BUFFER_BIT);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The median and quartiles of a run of figures (none: all zero).
struct Spread {
    double median, q1, q3;
};
Spread spreadOf(std::vector<double> v) {
    if (v.empty()) return {0, 0, 0};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() / 4], v[v.size() * 3 / 4]};
}

// The calls of the recorded frame up to its flush: what its jobs issued when they were posted.
// With `setup`, the calls before the frame too.
bool readPosted(const char *recordingPath, std::vector<recording::Call> *posted,
                std::vector<recording::Call> *setup = nullptr) {
    recording::Stream stream;
    if (!recording::read(recordingPath, &stream)) {
        fprintf(stderr, "frame_library: cannot read %s\n", recordingPath);
        return false;
    }
    posted->assign(stream.frame.begin(), stream.frame.begin() + static_cast<long>(stream.flushStart));
    if (setup != nullptr) *setup = stream.setup;
    return true;
}

int limitComparison(const char *sceneName, const char *recordingPath, int rounds) {
    std::vector<recording::Call> posted, setup;
    if (!readPosted(recordingPath, &posted, &setup)) return 1;
    const scene::Frame frame = scene::frameNamed(sceneName);
    if (frame.jobs.empty()) return 2;
    const auto *s = reinterpret_cast<const GLESSurfaceData *>(static_cast<intptr_t>(scene::target()));
    const replay::Target target = {s->display, s->surface, s->context};
    std::vector<replay::Op> ops[limit::kLevels];
    limit::Counts counts[limit::kLevels];
    for (int l = 0; l < limit::kLevels; ++l)
        ops[l] = limit::compile(posted, static_cast<limit::Level>(l), &counts[l], limit::Colours::FloatAll, &setup);
    auto library = [&] {
        scene::post(frame);
        scene::flush();
    };
    auto limitFrame = [&](int l) { replay::run(target, ops[l].data(), ops[l].data() + ops[l].size()); };
    // Around each limit frame, untimed: the arrays and texture that the library left in force.
    replay::Held held{};
    auto hold = [&] { held = replay::holdLibraryState(); };
    auto restore = [&] { replay::restoreLibraryState(held); };
    for (int i = 0; i < 3; ++i) library();

    // Pixels: the library's frame and the limit's from the same black buffers, both buffers each.
    clearBothBuffers(s);
    scene::post(frame);
    const std::vector<unsigned char> posting = scene::readBack();
    scene::flush();
    const std::vector<unsigned char> libShown = scene::readShown(), libBack = scene::readBack();
    size_t translucent = 0;
    for (const scene::Job &job : frame.jobs) translucent += job.color[3] < 1.0f;
    // Pixels that differ from the library's: shown, back buffer; then the library's own frame
    // shown and its back buffer against the frame as posted, the translucent jobs, the jobs.
    printf("pixels library %zu %zu %zu %zu %zu %zu\n", differing(libShown, posting),
           differing(libBack, posting), differing(libShown, posting), differing(libBack, posting),
           translucent, frame.jobs.size());
    for (int l = 0; l < limit::kLevels; ++l) {
        clearBothBuffers(s);
        hold();
        limitFrame(l);
        const std::vector<unsigned char> shown = scene::readShown(), back = scene::readBack();
        restore();
        printf("pixels %s %zu %zu\n", limit::levelName(static_cast<limit::Level>(l)),
               differing(libShown, shown), differing(libBack, back));
    }
    printf("kept %d\n", s->preservesBuffer);
    for (int l = 0; l < limit::kLevels; ++l)
        printf("calls %s %zu %zu %zu\n", limit::levelName(static_cast<limit::Level>(l)), counts[l].calls,
               counts[l].draws, counts[l].stateCalls);

    // Time: each frame in turn, round after round, so that the machine's other work weighs on all.
    std::vector<double> times[limit::kLevels + 1];
    for (int r = -2; r < rounds; ++r) {
        double t0 = now();
        library();
        glFinish();
        double t1 = now();
        if (r >= 0) times[limit::kLevels].push_back(t1 - t0);
        for (int l = 0; l < limit::kLevels; ++l) {
            hold();
            t0 = now();
            limitFrame(l);
            glFinish();
            t1 = now();
            restore();
            if (r >= 0) times[l].push_back(t1 - t0);
        }
    }
    auto report = [&](const char *name, const std::vector<double> &t) {
        const Spread sp = spreadOf(t);
        printf("time %s %.1f %.1f %.1f %zu\n", name, sp.median, sp.q1, sp.q3, t.size());
    };
    report("library", times[limit::kLevels]);
    for (int l = 0; l < limit::kLevels; ++l) report(limit::levelName(static_cast<limit::Level>(l)), times[l]);
    // Ratios frame by frame: the library's against the limit, and against the checked frame,
    // each drawn right after it.
    auto ratio = [&](const char *name, limit::Level level) {
        std::vector<double> ratios;
        for (size_t i = 0; i < times[level].size(); ++i)
            ratios.push_back(times[limit::kLevels][i] / times[level][i]);
        const Spread sp = spreadOf(ratios);
        printf("%s %.4f %.4f %.4f\n", name, sp.median, sp.q1, sp.q3);
    };
    // The limit is the hand frame; the goal's yardstick is the hand frame with every native's
    // context check put back.
    printf("limit hand\n");
    printf("means %s\n", limit::meansOf(counts[limit::Hand]).c_str());
    printf("clock process-cpu\n");
    ratio("ratio", limit::HandChecks);
    ratio("ratio-hand", limit::Hand);
    ratio("ratio-checked", limit::Checked);
    return 0;
}

// The colour of each draw from glColor4f or from a colour array, in the Minimal and Batched steps.
int colourComparison(const char *sceneName, const char *recordingPath, int rounds) {
    std::vector<recording::Call> posted;
    if (!readPosted(recordingPath, &posted)) return 1;
    const auto *s = reinterpret_cast<const GLESSurfaceData *>(static_cast<intptr_t>(scene::target()));
    const replay::Target target = {s->display, s->surface, s->context};
    struct Variant {
        const char *name;
        limit::Level level;
        limit::Colours colours;
        std::vector<replay::Op> ops;
        std::vector<double> times;
    };
    std::vector<Variant> variants = {
        {"minimal", limit::Minimal, limit::Colours::Current, {}, {}},
        {"minimal-float", limit::Minimal, limit::Colours::FloatUntextured, {}, {}},
        {"minimal-byte", limit::Minimal, limit::Colours::ByteUntextured, {}, {}},
        {"minimal-float-all", limit::Minimal, limit::Colours::FloatAll, {}, {}},
        {"minimal-float-toggled", limit::Minimal, limit::Colours::FloatToggled, {}, {}},
        {"batched", limit::Batched, limit::Colours::Current, {}, {}},
        {"batched-float", limit::Batched, limit::Colours::FloatUntextured, {}, {}},
        {"batched-float-all", limit::Batched, limit::Colours::FloatAll, {}, {}},
    };
    for (Variant &v : variants) {
        limit::Counts c;
        v.ops = limit::compile(posted, v.level, &c, v.colours);
        printf("calls %s %zu %zu %zu\n", v.name, c.calls, c.draws, c.stateCalls);
    }
    const scene::Frame frame = scene::frameNamed(sceneName);
    if (frame.jobs.empty()) return 2;
    for (int i = 0; i < 3; ++i) {
        scene::post(frame);
        scene::flush();
    }
    auto run = [&](const Variant &v) { replay::run(target, v.ops.data(), v.ops.data() + v.ops.size()); };
    std::vector<unsigned char> shown0, back0;
    for (size_t k = 0; k < variants.size(); ++k) {
        clearBothBuffers(s);
        const replay::Held held = replay::holdLibraryState();
        run(variants[k]);
        const std::vector<unsigned char> shown = scene::readShown(), back = scene::readBack();
        replay::restoreLibraryState(held);
        if (k == 0) {
            shown0 = shown;
            back0 = back;
        }
        printf("pixels %s %zu %zu\n", variants[k].name, differing(shown0, shown), differing(back0, back));
    }
    for (int r = -2; r < rounds; ++r) {
        // Each variant in turn; the library's frame between rounds keeps the state it expects.
        scene::post(frame);
        scene::flush();
        for (Variant &v : variants) {
            const replay::Held held = replay::holdLibraryState();
            const double t0 = now();
            run(v);
            glFinish();
            const double t1 = now();
            replay::restoreLibraryState(held);
            if (r >= 0) v.times.push_back(t1 - t0);
        }
    }
    for (const Variant &v : variants) {
        const Variant &base = v.level == limit::Minimal ? variants[0] : variants[5];
        std::vector<double> ratios;
        for (size_t i = 0; i < v.times.size(); ++i) ratios.push_back(v.times[i] / base.times[i]);
        const Spread t = spreadOf(v.times), q = spreadOf(ratios);
        printf("time %s %.1f %.1f %.1f ratio %.4f %.4f %.4f %zu\n", v.name, t.median, t.q1, t.q3, q.median,
               q.q1, q.q3, v.times.size());
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4 && !(argc == 3 && strcmp(argv[1], "memory") == 0)) {
        fprintf(stderr, "usage: %s mixed|KIND|kinds time|callgrind ... | paired RECORDING FRAMES | memory FRAMES\n", argv[0]);
        return 2;
    }
    if (!scene::openTarget()) return 1;
    if (strcmp(argv[1], "memory") == 0) {
        // The first 100 jobs of the mixed frame, the transform and its reset among them.
        scene::Frame frame = scene::mixedFrame();
        frame.jobs.resize(100);
        frame.jobs[40].kind = scene::Transform;
        frame.jobs[40].array = scene::mixedFrame().jobs[384].array;
        frame.jobs[70].kind = scene::Identity;
        std::vector<size_t> imageJobs;
        for (size_t i = 0; i < frame.jobs.size(); ++i)
            if (frame.jobs[i].kind == scene::Image) imageJobs.push_back(i);
        const int frames = atoi(argv[2]);
        unsigned made = 100;
        for (int f = 1; f <= frames; ++f) {
            scene::post(frame);
            scene::flush();
            if (f % 10 == 0) {
                // The producer's protocol: scheduled while a queued job still draws it, else at once.
                GLESImage *old = frame.jobs[imageJobs[static_cast<size_t>(f / 10) % imageJobs.size()]].image;
                GLESImage *replacement = scene::makeImage(GL_RGBA, 64, 64, false, made++);
                for (scene::Job &job : frame.jobs)
                    if (job.image == old) job.image = replacement;
                if (glesNeededInFlush(old)) glesScheduleForDeletion(old);
                else glesDisposeImage(old);
            }
            if (f % (frames / 10 > 0 ? frames / 10 : 1) == 0) {
                const struct mallinfo2 m = mallinfo2();
                int textures = 0;
                for (GLuint name = 1; name <= 1u << 16; ++name) textures += glIsTexture(name) ? 1 : 0;
                printf("%d %zu %ld %d %d\n", f, m.uordblks + m.hblkhd, benchjni::liveGlobalRefs(),
                       textures, getTotalSizeOfCachedTextures());
                fflush(stdout);
            }
        }
        return 0;
    }
    if (strcmp(argv[1], "paired") == 0) {
        // Frame by frame in turn, so that whatever else the machine does weighs on both alike.
        // The replay starts from the state the library's frame leaves, which is the state its
        // recording started from: the recorded frame is one of a steady run.
        recording::Stream stream;
        if (!recording::read(argv[2], &stream)) {
            fprintf(stderr, "frame_library: cannot read %s\n", argv[2]);
            return 1;
        }
        const auto *s = reinterpret_cast<const GLESSurfaceData *>(static_cast<intptr_t>(scene::target()));
        const replay::Target target = {s->display, s->surface, s->context};
        const std::vector<replay::Op> ops =
            replay::compile(stream.frame, [](double name) { return static_cast<GLuint>(name); });
        const scene::Frame frame = scene::mixedFrame();
        const int frames = atoi(argv[3]);
        std::vector<double> library, direct, ratios;
        for (int i = -3; i < frames; ++i) {
            const double t0 = now();
            scene::post(frame);
            scene::flush();
            glFinish();
            const double t1 = now();
            const replay::Held held = replay::holdLibraryState();
            const double t1b = now();
            replay::run(target, ops.data(), ops.data() + ops.size());
            glFinish();
            const double t2 = now() - (t1b - t1);
            replay::restoreLibraryState(held);
            if (i < 0) continue;
            library.push_back(t1 - t0);
            direct.push_back(t2 - t1);
            ratios.push_back((t1 - t0) / (t2 - t1));
        }
        for (auto *v : {&library, &direct, &ratios}) std::sort(v->begin(), v->end());
        const size_t m = static_cast<size_t>(frames) / 2;
        printf("%.2f %.2f %.4f\n", library[m], direct[m], ratios[m]);
        return 0;
    }
    if (strcmp(argv[1], "limit") == 0)
        return argc == 5 ? limitComparison(argv[2], argv[3], atoi(argv[4])) : 2;
    if (strcmp(argv[1], "colours") == 0)
        return argc == 5 ? colourComparison(argv[2], argv[3], atoi(argv[4])) : 2;
    if (strcmp(argv[1], "kinds") == 0) {
        const int frames = atoi(argv[3]);
        const int jobs = argc > 4 ? atoi(argv[4]) : GLES_MAX_JOBS;
        for (int kind = 0; kind < scene::kKinds; ++kind) {
            const scene::Frame frame = scene::kindFrame(kind, jobs);
            for (int i = 0; i < 2; ++i) {
                scene::post(frame);
                scene::flush();
            }
            CALLGRIND_START_INSTRUMENTATION;
            for (int i = 0; i < frames; ++i) {
                char label[32];
                CALLGRIND_ZERO_STATS;
                scene::post(frame);
                snprintf(label, sizeof label, "post %d", kind);
                CALLGRIND_DUMP_STATS_AT(label);
                scene::flush();
                snprintf(label, sizeof label, "flush %d", kind);
                CALLGRIND_DUMP_STATS_AT(label);
            }
            CALLGRIND_STOP_INSTRUMENTATION;
        }
        return 0;
    }
    const bool mixed = strcmp(argv[1], "mixed") == 0;
    const scene::Frame frame = mixed ? scene::mixedFrame() : scene::kindFrame(atoi(argv[1]), GLES_MAX_JOBS);
    // Three frames first, as frame_record draws before the frame it records.
    for (int i = 0; i < 3; ++i) {
        scene::post(frame);
        scene::flush();
    }
    glFinish();

    return frametiming::measureFrames(
        argv[2], atoi(argv[3]), argc > 4 ? atoi(argv[4]) : 5, [&] { scene::post(frame); },
        [] { scene::flush(); });
}
