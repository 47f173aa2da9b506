// frame_timing.h: how frame_library and frame_replay measure a frame, so that the library's
// figures and the limit's are taken the same way.
#ifndef GLES_BENCH_FRAME_TIMING_H
#define GLES_BENCH_FRAME_TIMING_H

#include <GLES/gl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <vector>

namespace frametiming {

// Pages the kernel had to supply (zeroed) since the start: memory freed back and asked for again.
inline long minorFaults() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// CPU time of the process: with llvmpipe on the calling thread that is all of the frame's work but
// the X server's, and it does not count the time that other work on a shared machine takes.
inline double now() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// `frames` frames of post() then flush(): with mode "callgrind", under instrumentation, dumps
// "post" and "flush" for each; else `frames` x `rounds` frames timed one by one (glFinish in
// each), printing the median CPU time in microseconds and the page faults per frame.
template <typename Post, typename Flush>
int measureFrames(const char *mode, int frames, int rounds, Post post, Flush flush) {
    if (strcmp(mode, "callgrind") == 0) {
        CALLGRIND_START_INSTRUMENTATION;
        for (int i = 0; i < frames; ++i) {
            CALLGRIND_ZERO_STATS;
            post();
            CALLGRIND_DUMP_STATS_AT("post");
            flush();
            CALLGRIND_DUMP_STATS_AT("flush");
        }
        return 0;
    }
    std::vector<double> perFrame;
    const long faultsBefore = minorFaults();
    for (int i = 0; i < frames * rounds; ++i) {
        const double start = now();
        post();
        flush();
        glFinish();
        perFrame.push_back(now() - start);
    }
    const double faults = static_cast<double>(minorFaults() - faultsBefore) / (frames * rounds);
    std::sort(perFrame.begin(), perFrame.end());
    printf("%.2f %.0f\n", perFrame[perFrame.size() / 2], faults);
    return 0;
}

}  // namespace frametiming

#endif  // GLES_BENCH_FRAME_TIMING_H
