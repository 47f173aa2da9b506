// scene.h: the frames the benchmarks draw, posted through the library's Java natives with the
// benchmark JNIEnv, on an on-screen target made the way the toolkit makes it (an X11 window of the
// desktop host, its EGL display and configuration).
#ifndef GLES_BENCH_SCENE_H
#define GLES_BENCH_SCENE_H

#include "glesrender.h"

#include <string>
#include <vector>

namespace scene {

constexpr int kWidth = 800, kHeight = 480;

enum Kind {
    FillRect, DrawRect, Line, Polygon, Polyline, Arc, RoundRect, Image, Tile, Transform, Identity,
    kKinds
};
const char *kindName(int kind);

struct Job {
    int kind;
    float color[4];
    int clip[4];  // toolkit coordinates: x, y, width, height
    int args[6];
    jfloatArray array;  // points or matrix, none for the others
    GLESImage *image;
};

struct Frame {
    std::vector<Job> jobs;
};

// Opens the display and a window, creates the on-screen target; false with a message.
bool openTarget();
jlong target();

// Images: made like the host's producer makes them (malloc'd record and pixels).
GLESImage *makeImage(GLenum format, int width, int height, bool modulate, unsigned seed);

// 1024 jobs of every kind, with colour changes, clips and one transform: the frame the library is
// measured with against its GL stream.
Frame mixedFrame();
// `count` jobs of one kind, one colour, one clip.
Frame kindFrame(int kind, int count);
// 1,000 filled rectangles in the mixed frame's colours (one of them translucent), one clip.
Frame rectFrame();
// "mixed" or "rects"; an empty frame for any other name.
Frame frameNamed(const char *name);

// The window as the X server shows it (the frame presented last) and the back buffer, as RGBA
// bytes, the bottom row first.
std::vector<unsigned char> readShown();
std::vector<unsigned char> readBack();

// Posts the jobs through the natives: colour and clip set when they change, as the toolkit does.
void post(const Frame &frame);
void flush();

// Called by post() before each job's natives with the job's index, and once more after the last
// (with the job count): the recorder marks where each job's calls begin.
typedef void (*Hook)(int jobIndex);
void setBeforeJob(Hook hook);

}  // namespace scene

#endif  // GLES_BENCH_SCENE_H
