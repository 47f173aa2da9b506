// replay_frame.h: the frame of the replay pixel tests (tests/data/replay_frame.txt), drawn through
// the renderer's natives, and its reference images, one per Mesa driver (the geometry is the same
// on llvmpipe and softpipe, but the frame's translucent fill blends one step apart).
//
// To regenerate the references after a deliberate change of the drawing, run the pixel tests
// with GLESRENDER_UPDATE_REFERENCES=1 on x86_64 (llvmpipe) and again with GALLIUM_DRIVER=softpipe,
// and review the PNG files in the diff. GLESRENDER_LIST_DIFFERENCES=1 lists every pixel that
// differs, not only the first.
#ifndef GLES_TEST_REPLAY_FRAME_H
#define GLES_TEST_REPLAY_FRAME_H

#include "gl_fixture.h"
#include "image_producer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace replayframe {

struct Call {
    std::string name;
    std::vector<float> values;
};

inline std::string dataDir() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/data/";
}

inline std::vector<Call> load() {
    std::vector<Call> calls;
    std::ifstream in(dataDir() + "replay_frame.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        Call c;
        words >> c.name;
        std::string w;
        while (words >> w) c.values.push_back(strtof(w.c_str(), nullptr));
        calls.push_back(std::move(c));
    }
    return calls;
}

// Draws the frame; each call that takes floats gets an array of its own, as the toolkit's would.
inline void draw(fakejni::Env &jni, jlong h, const std::vector<Call> &calls) {
    for (const Call &c : calls) {
        const std::vector<float> &v = c.values;
        auto i = [&](size_t k) { return static_cast<jint>(v[k]); };
        auto floats = [&](size_t from) {
            return std::make_pair(jni.floatArray(std::vector<float>(v.begin() + from, v.end())),
                                  static_cast<jint>(v.size() - from));
        };
        if (c.name == "color") {
            Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, v[0], v[1], v[2], v[3]);
        } else if (c.name == "clip") {
            Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, h, i(0), i(1), i(2), i(3));
        } else if (c.name == "fillRect") {
            Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, i(0), i(1), i(2), i(3));
        } else if (c.name == "drawRect") {
            Java_java_awt_GLESRenderer_nativeDrawRect(jni, nullptr, h, i(0), i(1), i(2), i(3));
        } else if (c.name == "line") {
            Java_java_awt_GLESRenderer_nativeDrawLine(jni, nullptr, h, i(0), i(1), i(2), i(3));
        } else if (c.name == "shape") {
            auto [a, n] = floats(1);
            Java_java_awt_GLESRenderer_nativeDrawArray(jni, nullptr, h, a, n, i(0));
        } else if (c.name == "arc") {
            auto [a, n] = floats(0);
            Java_java_awt_GLESRenderer_nativeFillArc(jni, nullptr, h, a, n);
        } else if (c.name == "roundRect") {
            auto [a, n] = floats(0);
            Java_java_awt_GLESRenderer_nativeFillRoundRect(jni, nullptr, h, a, n);
        } else {
            ADD_FAILURE() << "unknown call in the frame: " << c.name;
        }
    }
}

// The whole current surface, top row first (as the references and the toolkit keep it).
inline std::vector<glestest::Rgba> readTopFirst(int width, int height) {
    std::vector<glestest::Rgba> bottomFirst = glestest::readPixels(0, 0, width, height);
    std::vector<glestest::Rgba> out(bottomFirst.size());
    for (int y = 0; y < height; ++y)
        memcpy(&out[static_cast<size_t>(y) * width],
               &bottomFirst[static_cast<size_t>(height - 1 - y) * width],
               static_cast<size_t>(width) * sizeof(glestest::Rgba));
    return out;
}

// "" when equal, else where they first differ (x, y from the top left) and how many differ.
inline std::string difference(const std::vector<glestest::Rgba> &a,
                              const std::vector<glestest::Rgba> &b, int width) {
    if (a.size() != b.size()) return "sizes differ";
    size_t first = a.size(), count = 0;
    for (size_t k = 0; k < a.size(); ++k)
        if (!(a[k] == b[k])) {
            if (first == a.size()) first = k;
            ++count;
        }
    if (count == 0) return "";
    std::ostringstream os;
    os << count << " pixels differ, the first at (" << first % width << ", " << first / width
       << "): " << a[first] << " vs " << b[first];
    if (getenv("GLESRENDER_LIST_DIFFERENCES"))
        for (size_t k = 0; k < a.size(); ++k)
            if (!(a[k] == b[k])) os << "\n  (" << k % width << ", " << k / width << ")";
    return os.str();
}

inline std::string driver() {
    const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    if (renderer && strstr(renderer, "softpipe")) return "softpipe";
    if (renderer && strstr(renderer, "llvmpipe")) return "llvmpipe";
    return renderer ? renderer : "unknown";
}

// Compares with the reference image of the driver that drew the pixels; on a difference the actual image is written to the
// working directory (the build's tests/) for review. With GLESRENDER_UPDATE_REFERENCES set, the
// reference is written instead.
inline std::string compareWithReference(const std::vector<glestest::Rgba> &pixels, int width,
                                        int height, const std::string &driverName) {
    const std::string name = "replay_frame." + driverName + ".png";
    const std::string path = dataDir() + name;
    const uint8_t *rgba = reinterpret_cast<const uint8_t *>(pixels.data());
    const char *update = getenv("GLESRENDER_UPDATE_REFERENCES");
    if (update && *update) {
        hostWriteRgbaPng(path.c_str(), width, height, rgba);
        return "";
    }
    HostImageStatus status;
    GLESImage *reference = hostImageFromPng(path.c_str(), GL_RGBA, false, &status);
    if (reference == nullptr) return "no reference image " + path;
    std::vector<glestest::Rgba> want(pixels.size());
    std::string result;
    if (reference->width != width || reference->height != height) {
        result = "the reference has another size";
    } else {
        memcpy(want.data(), reference->pixels, want.size() * sizeof(glestest::Rgba));
        result = difference(pixels, want, width);
    }
    hostGiveUpImage(reference);
    if (!result.empty()) {
        hostWriteRgbaPng(name.c_str(), width, height, rgba);
        result += " (actual image written to " + name + " in the test's working directory)";
    }
    return result;
}

}  // namespace replayframe

#endif  // GLES_TEST_REPLAY_FRAME_H
