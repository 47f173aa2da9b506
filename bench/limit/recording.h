// recording.h: a GL/EGL call stream as recorded through the interposer, in a text file that the
// replay program reads back: one call per line with its numeric arguments and the vertex data that
// its draw reads, so that a program of a few lines can issue the same stream again.
//
//   <name> a <n> <args...> v <n> <floats...> t <n> <floats...> [c <n> <floats...>] [i <n> <indices...>] r <result> p <pointer given>
//
// Sections start with a line "section setup" or "section frame"; "post <i>" lines in the frame
// section give the index of the first call of each phase (posting, then "flush").
#ifndef GLES_BENCH_RECORDING_H
#define GLES_BENCH_RECORDING_H

#include <string>
#include <vector>

namespace recording {

struct Call {
    std::string name;
    std::vector<double> args;
    std::vector<float> vertices;
    std::vector<float> texCoords;
    std::vector<float> colors;  // a draw with the colour array enabled: 4 per vertex
    // glDrawElements (GL_UNSIGNED_SHORT): its indices; vertices, texCoords and colors then hold
    // the array elements from 0 to the largest index.
    std::vector<unsigned> indices;
    long result = 0;       // glGenTextures: the name made
    bool pointer = false;  // the last pointer argument was not null
    // Texture uploads recorded with their data (in memory only; the file keeps none, and a replay
    // of it uploads zeros of the right size).
    std::vector<unsigned char> pixels;
};

struct Stream {
    std::vector<Call> setup;
    std::vector<Call> frame;
    size_t flushStart = 0;  // index in frame of the flush's first call (the swap)
};

bool write(const char *path, const Stream &stream);
bool read(const char *path, Stream *stream);

}  // namespace recording

#endif  // GLES_BENCH_RECORDING_H
