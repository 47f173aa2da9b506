// Draws and GL calls per job of each kind, and the time of a frame of 1,000 filled rectangles,
// through the build of the library this program is linked to. No part of the benchmark runs it: run
// it by hand on two builds to compare them. The draws counted are the glDrawArrays issued while the
// jobs are posted; the untextured draws the library holds are issued at the flush, unrecorded.
//
//   draw_counts kinds          per kind, 100 jobs posted: "kind NAME draws calls" (tab-separated) per job, the
//                              colour and clip calls left out (they come with the frame, not the
//                              job kind)
//   draw_counts rects FRAMES   the frame of 1,000 filled rectangles posted and flushed FRAMES
//                              times: "rects DRAWS CALLS MEDIAN_US" (draws and calls per frame at
//                              posting, CPU microseconds per frame with glFinish)
#include "interposer.h"
#include "scene.h"

#include <GLES/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace {

double microseconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// GL calls recorded since the last clear, without the colour and the clip.
size_t jobCalls() {
    size_t n = 0;
    for (const gli::Call &c : gli::calls())
        if (c.name.rfind("gl", 0) == 0 && c.name.rfind("egl", 0) != 0 && c.name != "glColor4f" &&
            c.name != "glScissor" && c.name.rfind("glStencil", 0) != 0 && c.name != "glColorMask" &&
            c.name != "glClear" && c.name != "glGetError")
            ++n;
    return n;
}

// Posts the frame once recorded, after a frame that sizes the buffers and uploads the images.
void recordOnce(const scene::Frame &frame) {
    gli::setRecording(false);
    scene::post(frame);
    scene::flush();
    gli::clear();
    gli::setRecording(true);
    scene::post(frame);
    gli::setRecording(false);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || !scene::openTarget()) {
        fprintf(stderr, "usage: %s kinds | rects FRAMES\n", argv[0]);
        return 2;
    }
    if (strcmp(argv[1], "kinds") == 0) {
        constexpr int kJobs = 100;
        for (int kind = 0; kind < scene::kKinds; ++kind) {
            recordOnce(scene::kindFrame(kind, kJobs));
            printf("kind\t%s\t%.2f\t%.2f\n", scene::kindName(kind),
                   gli::count("glDrawArrays") / double(kJobs), jobCalls() / double(kJobs));
            scene::flush();
        }
        return 0;
    }
    if (strcmp(argv[1], "rects") == 0 && argc == 3) {
        const scene::Frame frame = scene::rectFrame();
        recordOnce(frame);
        const size_t draws = gli::count("glDrawArrays"), calls = gli::calls().size();
        scene::flush();
        gli::clear();
        const int frames = atoi(argv[2]);
        std::vector<double> t;
        for (int i = -3; i < frames; ++i) {
            const double start = microseconds();
            scene::post(frame);
            scene::flush();
            glFinish();
            if (i >= 0) t.push_back(microseconds() - start);
        }
        std::sort(t.begin(), t.end());
        printf("rects %zu %zu %.1f\n", draws, calls, t.empty() ? 0.0 : t[t.size() / 2]);
        return 0;
    }
    fprintf(stderr, "usage: %s kinds | rects FRAMES\n", argv[0]);
    return 2;
}
