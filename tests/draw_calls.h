// draw_calls.h: what the queue and drawing tests read out of the interposer's record: the GL calls
// of untextured draws, each glDrawArrays with the vertices it drew, one line per call.
#ifndef GLES_TEST_DRAW_CALLS_H
#define GLES_TEST_DRAW_CALLS_H

#include "interposer.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace drawcalls {

// "x,y x,y ..." for the vertices of one draw (two floats each).
inline std::string vertexText(const std::vector<float> &v) {
    std::string out;
    char buf[48];
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        snprintf(buf, sizeof buf, "%s%g,%g", i ? " " : "", v[i], v[i + 1]);
        out += buf;
    }
    return out;
}

// "x,y x,y ..." with (dx, dy) added to every vertex, printed as vertexText prints: the vertices a
// job hands GL for geometry given before its shift.
inline std::string shifted(const std::string &text, float dx, float dy) {
    std::vector<float> v;
    const char *p = text.c_str();
    char *end = nullptr;
    while (*p) {
        const float x = strtof(p, &end);
        if (end == p || *end != ',') break;
        const float y = strtof(end + 1, &end);
        v.push_back(x + dx);
        v.push_back(y + dy);
        p = end;
        while (*p == ' ') ++p;
    }
    return vertexText(v);
}

// The colour array's enabling and disabling, which frame() leaves out: the tests that care where a
// draw takes its colour from read the colours recorded with it (gli::Call::colors).
inline bool colorArrayToggle(const gli::Call &c) {
    return (c.name == "glEnableClientState" || c.name == "glDisableClientState") && !c.args.empty() &&
           static_cast<int>(c.args[0]) == 0x8076;  // GL_COLOR_ARRAY
}

// The recorded calls among `names`, glDrawArrays followed by " : " and its vertices.
inline std::string frame(const std::vector<std::string> &names = {
                             "glPushMatrix", "glTranslatef", "glVertexPointer",
                             "glEnableClientState", "glDrawArrays", "glPopMatrix"}) {
    std::string out;
    for (const gli::Call &c : gli::calls()) {
        bool wanted = false;
        for (const std::string &n : names) wanted = wanted || n == c.name;
        if (!wanted || colorArrayToggle(c)) continue;
        out += c.text;
        if (c.name == "glDrawArrays") out += " : " + vertexText(c.vertices);
        out += "\n";
    }
    return out;
}

// Only the draws: "mode count : vertices" per line.
inline std::string draws() {
    std::string out;
    char buf[48];
    for (const gli::Call &c : gli::callsNamed("glDrawArrays")) {
        snprintf(buf, sizeof buf, "%d %d : ", static_cast<int>(c.args[0]),
                 static_cast<int>(c.args[2]));
        out += buf + vertexText(c.vertices) + "\n";
    }
    return out;
}

}  // namespace drawcalls

#endif  // GLES_TEST_DRAW_CALLS_H
