// Records, through the GL/EGL interposer, the call stream of a steady frame (the 1024 mixed jobs,
// or another of scene.h's frames, posted through the natives, then flushed: the swap, and the
// replay where the target does not keep its buffer), writes it for frame_replay and
// frame_library, and prints how many GL calls each kind of job issues and whether any state call
// is issued beyond what the job's sequence needs (a colour or clip call where neither changed).
//
//   frame_record RECORDING_FILE [SCENE] > calls.md
#include "bench_jni.h"
#include "interposer.h"
#include "interposer_calls.h"
#include "recording.h"
#include "scene.h"

#include "glesrender.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

std::vector<recording::Call> slice(size_t from, size_t to) {
    std::vector<recording::Call> out;
    const auto &all = gli::calls();
    for (size_t i = from; i < to && i < all.size(); ++i) out.push_back(fromInterposer(all[i]));
    return out;
}

bool isEgl(const std::string &name) { return name.compare(0, 3, "egl") == 0; }
bool isStateCall(const std::string &name) { return name == "glColor4f" || name == "glScissor"; }

bool same(const recording::Call &a, const recording::Call &b) {
    return a.name == b.name && a.args == b.args && a.vertices == b.vertices &&
           a.texCoords == b.texCoords;
}

// The colour and clip that the queue has applied, run through the jobs as the queue's rules say:
// a clip call when the clip differs or was forced by a swap; a colour call for an image or tile
// (the untextured jobs take theirs from the colour array, the matrix jobs need none) when the
// colour it draws in differs from the one in force (the job's, or the opaque white that an
// unmodulated image or a tile needs), or nothing is in force: a draw from the colour array
// leaves GL's current colour undefined.
struct Applied {
    float colour[4] = {0, 0, 0, 0};
    bool colourKnown = false;
    int clip[4] = {0, 0, 0, 0};
    bool clipForced = true;
    long colourCalls = 0, clipCalls = 0;

    void run(const scene::Job &job) {
        if (clipForced || memcmp(clip, job.clip, sizeof clip) != 0) {
            memcpy(clip, job.clip, sizeof clip);
            clipForced = false;
            ++clipCalls;
        }
        if (job.kind == scene::Transform || job.kind == scene::Identity) return;
        if (job.kind != scene::Image && job.kind != scene::Tile) {
            colourKnown = false;
            return;
        }
        set(job.color);
        const bool white = job.kind == scene::Tile || !job.image->modulateWithColor;
        const float one[4] = {1, 1, 1, 1};
        if (white) set(one);
    }

    void set(const float *c) {
        if (colourKnown && memcmp(colour, c, sizeof colour) == 0) return;
        memcpy(colour, c, sizeof colour);
        colourKnown = true;
        ++colourCalls;
    }
};

size_t countNamed(const std::vector<recording::Call> &calls, bool (*pick)(const std::string &)) {
    size_t n = 0;
    for (const auto &c : calls) n += pick(c.name);
    return n;
}

std::vector<size_t> jobStarts;
void markJob(int index) {
    if (static_cast<size_t>(index) >= jobStarts.size()) jobStarts.resize(static_cast<size_t>(index) + 1);
    jobStarts[static_cast<size_t>(index)] = gli::calls().size();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: %s RECORDING_FILE [mixed|rects]\n", argv[0]);
        return 2;
    }
    gli::setPoisonOnSwap(false);  // the stream as the library issues it, nothing added
    if (!scene::openTarget()) return 1;

    // Two frames first: the second is what every later one is (textures cached, arrays read).
    const scene::Frame frame = scene::frameNamed(argc == 3 ? argv[2] : "mixed");
    if (frame.jobs.empty()) {
        fprintf(stderr, "frame_record: no frame %s\n", argv[2]);
        return 2;
    }
    const bool kept = reinterpret_cast<const GLESSurfaceData *>(
                          static_cast<intptr_t>(scene::target()))->preservesBuffer != 0;
    Applied model;
    for (int warm = 0; warm < 2; ++warm) {
        scene::post(frame);
        for (const auto &job : frame.jobs) model.run(job);
        scene::flush();
        model.clipForced = true;
        if (!kept)
            for (const auto &job : frame.jobs) model.run(job);
    }
    recording::Stream stream;
    stream.setup = slice(0, gli::calls().size());

    const size_t frameStart = gli::calls().size();
    scene::setBeforeJob(markJob);
    scene::post(frame);
    scene::setBeforeJob(nullptr);
    size_t flushStart = gli::calls().size();
    scene::flush();
    const size_t frameEnd = gli::calls().size();
    // The draws the library holds are issued when the flush begins, before the swap: they are the
    // posting's last draws, and the flush proper starts at the swap.
    while (flushStart < frameEnd && gli::calls()[flushStart].name != "eglSwapBuffers") ++flushStart;
    stream.frame = slice(frameStart, frameEnd);
    stream.flushStart = flushStart - frameStart;
    if (!recording::write(argv[1], stream)) {
        fprintf(stderr, "frame_record: cannot write %s\n", argv[1]);
        return 1;
    }

    // The model's state calls for this frame, at posting and at the replay.
    const long colourBefore = model.colourCalls, clipBefore = model.clipCalls;
    for (const auto &job : frame.jobs) model.run(job);
    const long postColour = model.colourCalls - colourBefore, postClip = model.clipCalls - clipBefore;
    model.clipForced = true;
    if (!kept)
        for (const auto &job : frame.jobs) model.run(job);
    const long replayColour = model.colourCalls - colourBefore - postColour;
    const long replayClip = model.clipCalls - clipBefore - postClip;

    // Calls per kind at posting, from each job's own stretch of the stream.
    long jobs[scene::kKinds] = {}, gl[scene::kKinds] = {}, egl[scene::kKinds] = {},
         state[scene::kKinds] = {};
    for (size_t i = 0; i < frame.jobs.size(); ++i) {
        const int kind = frame.jobs[i].kind;
        const auto calls = slice(jobStarts[i], jobStarts[i + 1]);
        ++jobs[kind];
        for (const auto &c : calls) {
            if (isEgl(c.name)) ++egl[kind];
            else if (isStateCall(c.name)) ++state[kind];
            else ++gl[kind];
        }
    }

    // The replay must be the posting stream again: the same GL calls with the same arguments and
    // vertices, the natives' eglMakeCurrent aside, and the clip applied once more after the swap.
    const std::vector<recording::Call> posted = slice(frameStart, flushStart);
    const std::vector<recording::Call> replayed = slice(flushStart, frameEnd);
    std::vector<recording::Call> a, b;
    for (const auto &c : posted) if (c.name != "eglMakeCurrent") a.push_back(c);
    // The flush native makes its target current (at the posting's end above), then swaps.
    const size_t swap = 0;
    bool replayMatches = !replayed.empty() && replayed[swap].name == "eglSwapBuffers";
    size_t replayMakeCurrent = 0;
    for (size_t i = swap + 1; i < replayed.size(); ++i) {
        if (replayed[i].name == "eglMakeCurrent") ++replayMakeCurrent;
        else b.push_back(replayed[i]);
    }
    size_t extraClip = 0;
    if (!b.empty() && b[0].name == "glScissor" && (a.empty() || !same(a[0], b[0]))) {
        b.erase(b.begin());
        extraClip = 1;
    }
    if (kept) {
        // A kept buffer: the flush is the swap alone.
        replayMatches = replayed.size() == 1 && replayed[0].name == "eglSwapBuffers";
        extraClip = 0;
        replayMakeCurrent = 0;
    } else {
        replayMatches = replayMatches && a.size() == b.size();
        for (size_t i = 0; replayMatches && i < a.size(); ++i) replayMatches = same(a[i], b[i]);
    }
    const size_t imageJobs = static_cast<size_t>(jobs[scene::Image] + jobs[scene::Tile]);

    const auto seenColour = [](const std::vector<recording::Call> &calls) {
        size_t n = 0;
        for (const auto &c : calls) n += c.name == "glColor4f";
        return n;
    };
    const auto seenClip = [](const std::vector<recording::Call> &calls) {
        size_t n = 0;
        for (const auto &c : calls) n += c.name == "glScissor";
        return n;
    };

    printf("| job kind | jobs in the frame | GL calls per job at posting (fixed sequence) | EGL calls per job | state calls (glColor4f, glScissor) |\n");
    printf("|---|---:|---:|---:|---:|\n");
    for (int k = 0; k < scene::kKinds; ++k) {
        if (jobs[k] == 0) continue;
        printf("| %s | %ld | %.1f | %.1f | %ld |\n", scene::kindName(k), jobs[k],
               static_cast<double>(gl[k]) / jobs[k], static_cast<double>(egl[k]) / jobs[k], state[k]);
    }
    printf("\n");
    printf("| frame of %zu jobs | GL+EGL calls | glColor4f seen / needed | glScissor seen / needed |\n",
           frame.jobs.size());
    printf("|---|---:|---:|---:|\n");
    printf("| posting | %zu | %zu / %ld | %zu / %ld |\n", posted.size(), seenColour(posted),
           postColour, seenClip(posted), postClip);
    printf("| the flush (the swap, and the replay where the buffer is not kept) | %zu | %zu / %ld | %zu / %ld |\n", replayed.size(),
           seenColour(replayed), replayColour, seenClip(replayed), replayClip);
    if (kept)
        printf("\nThe target keeps its buffer at the swap: the flush is %s.\n",
               replayMatches ? "the swap alone, nothing drawn again" : "NOT the swap alone");
    else
        printf("\nReplay after the swap: %s (the posting's GL calls again, call for call with the "
               "same arguments and vertices; %zu clip call after the swap; eglMakeCurrent %zu times, "
               "once per image job, which makes its target current itself).\n",
               replayMatches ? "identical" : "DIFFERENT", extraClip, replayMakeCurrent);
    const bool spurious = seenColour(posted) != static_cast<size_t>(postColour) ||
                          seenClip(posted) != static_cast<size_t>(postClip) ||
                          (!kept && (seenColour(replayed) != static_cast<size_t>(replayColour) ||
                                     seenClip(replayed) != static_cast<size_t>(replayClip) ||
                                     replayMakeCurrent != imageJobs));
    printf("Spurious state calls: %s.\n", spurious ? "SOME (see the table)" : "none");
    fprintf(stderr, "frame_record: %zu setup calls, %zu frame calls (%zu at posting) in %s\n",
            stream.setup.size(), stream.frame.size(), stream.flushStart, argv[1]);
    return replayMatches && !spurious ? 0 : 1;
}
