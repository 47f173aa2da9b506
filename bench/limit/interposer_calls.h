// interposer_calls.h: a call recorded by the test interposer as a call of a recording.
#ifndef GLES_BENCH_INTERPOSER_CALLS_H
#define GLES_BENCH_INTERPOSER_CALLS_H

#include "interposer.h"
#include "recording.h"

#include <stdlib.h>

#include <string>

inline recording::Call fromInterposer(const gli::Call &c) {
    recording::Call r;
    r.name = c.name;
    r.args = c.args;
    r.vertices = c.vertices;
    r.texCoords = c.texCoords;
    r.colors = c.colors;
    r.indices = c.indices;
    r.pixels = c.pixels;
    const size_t arrow = c.text.find(" -> ");
    if (c.name == "glGenTextures" && arrow != std::string::npos)
        r.result = strtol(c.text.c_str() + arrow + 4, nullptr, 10);
    const size_t close = c.text.rfind(')');
    r.pointer = !(close != std::string::npos && close >= 4 && c.text.compare(close - 4, 4, "null") == 0);
    return r;
}

#endif  // GLES_BENCH_INTERPOSER_CALLS_H
