// The texture cache through its exported functions, on the library's real target:
//
//   cache_bench hit IMAGES COUNT          COUNT acquisitions of IMAGES cached images in turn (1: a
//                                         hit at the tail; more: each hit moves a slot to the
//                                         tail); callgrind dump "hits"; prints ns per hit
//   cache_bench evict ENTRIES LOAD COUNT  a table of ENTRIES, full of textures not needed any more;
//                                         COUNT misses that must make room (LOAD 1: one slot each;
//                                         0: every slot not needed); callgrind dump "evictions";
//                                         prints ns per miss and slots freed per miss
//   cache_bench uploads PATTERN LOAD      10,000 image draws through nativeDrawImage in frames of
//                                         10, over 40 images with a budget that holds 20; prints
//                                         the uploads, the optimum for the same draws (evicting
//                                         the image needed again latest) and the draws
#include "bench_jni.h"
#include "gles_jni.h"
#include "interposer.h"
#include "scene.h"

#include <GLES/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <valgrind/callgrind.h>

#include <vector>

namespace {

double now() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
}

std::vector<GLESImage *> records(int count) {
    std::vector<GLESImage *> images;
    for (int i = 0; i < count; ++i) images.push_back(static_cast<GLESImage *>(calloc(1, sizeof(GLESImage))));
    return images;
}

int hits(int count, long n) {
    std::vector<GLESImage *> images = records(count);
    for (GLESImage *im : images) glesGetTexture(&im->texture, 1024);
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_ZERO_STATS;
    const double start = now();
    int sum = 0, k = 0;
    for (long i = 0; i < n; ++i) {
        sum += glesGetTexture(&images[static_cast<size_t>(k)]->texture, 1024);
        if (++k == count) k = 0;
    }
    const double end = now();
    CALLGRIND_DUMP_STATS_AT("hits");
    if (sum != n) fprintf(stderr, "cache_bench: a hit missed\n");
    printf("%.2f\n", (end - start) / static_cast<double>(n));
    return 0;
}

// Misses on a full table. Before each, the table is filled again (the last miss's texture let go,
// every evicted image acquired again) and every cached texture becomes one of an earlier frame.
int evictions(int entries, float load, int n) {
    glesSetTextureCacheBufferSize(entries);
    glesSetTextureCacheSize(2097151);  // the slots, not the budget, run out
    glesSetTextureCacheLoad(load);
    const int slots = entries - 1;
    std::vector<GLESImage *> held = records(slots), missing = records(n);
    double total = 0;
    long freedSlots = 0;
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;  // collecting only around the misses
    for (int i = 0; i < n; ++i) {
        if (i > 0) glesReleaseTexture(&missing[static_cast<size_t>(i - 1)]->texture);
        for (GLESImage *im : held) glesGetTexture(&im->texture, 1024);
        ++flushCounter;
        const jint before = getTotalSizeOfCachedTextures();
        CALLGRIND_TOGGLE_COLLECT;
        const double start = now();
        glesGetTexture(&missing[static_cast<size_t>(i)]->texture, 1024);
        total += now() - start;
        CALLGRIND_TOGGLE_COLLECT;
        freedSlots += (before + 1024 - getTotalSizeOfCachedTextures()) / 1024;
    }
    CALLGRIND_DUMP_STATS_AT("evictions");
    printf("%.0f %.1f\n", total / n, static_cast<double>(freedSlots) / n);
    return 0;
}

// Image number of draw d (frame d / 10) in each pattern.
int imageOf(const char *pattern, int d, unsigned *seed) {
    const int frame = d / 10, k = d % 10;
    if (strcmp(pattern, "scrolling") == 0) return (frame / 4 + k) % 40;  // a list moving on
    if (strcmp(pattern, "cyclic") == 0) return d % 40;                      // every image in turn
    *seed = *seed * 1103515245u + 12345u;
    const unsigned r = (*seed >> 16) & 0x7fff;
    if (strcmp(pattern, "hot") == 0) return r % 10 < 8 ? static_cast<int>(r / 10 % 8) : 8 + static_cast<int>(r / 10 % 32);
    return static_cast<int>(r % 40);  // "random"
}

// Fewest uploads any policy could make with room for `capacity` textures: on a miss with no room,
// the texture evicted is the one needed again latest (and never one needed in this frame).
long optimum(const std::vector<int> &draws, int capacity) {
    std::vector<int> cached;
    long uploads = 0;
    for (size_t d = 0; d < draws.size(); ++d) {
        bool hit = false;
        for (int c : cached) hit = hit || c == draws[d];
        if (hit) continue;
        ++uploads;
        if (static_cast<int>(cached.size()) < capacity) {
            cached.push_back(draws[d]);
            continue;
        }
        size_t victim = 0, latest = 0;
        for (size_t c = 0; c < cached.size(); ++c) {
            size_t next = d + 1;
            while (next < draws.size() && draws[next] != cached[c]) ++next;
            bool thisFrame = false;
            for (size_t e = d - d % 10; e < d; ++e) thisFrame = thisFrame || draws[e] == cached[c];
            if (!thisFrame && next >= latest) {
                latest = next;
                victim = c;
            }
        }
        cached[victim] = draws[d];
    }
    return uploads;
}

int uploads(const char *pattern, float load) {
    constexpr int kImages = 40, kDraws = 10000, kSide = 64;
    glesSetTextureCacheSize(kImages / 2 * kSide * kSide * 4 / 1024);  // half of the images
    glesSetTextureCacheLoad(load);
    if (!scene::openTarget()) return 1;
    std::vector<GLESImage *> images;
    for (int i = 0; i < kImages; ++i) images.push_back(scene::makeImage(GL_RGBA, kSide, kSide, false, static_cast<unsigned>(i)));
    std::vector<int> draws;
    unsigned seed = 7;
    for (int d = 0; d < kDraws; ++d) draws.push_back(imageOf(pattern, d, &seed));
    JNIEnv *env = benchjni::env();
    const jlong h = scene::target();
    gli::clear();
    long uploaded = 0;
    for (int d = 0; d < kDraws; ++d) {
        const jlong image = static_cast<jlong>(reinterpret_cast<intptr_t>(images[static_cast<size_t>(draws[static_cast<size_t>(d)])]));
        Java_java_awt_GLESRenderer_nativeDrawImage(env, nullptr, h, image, (d % 10) * 70, 100, 0, 0, kSide, kSide);
        if (d % 10 == 9) {
            Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(env, nullptr, h);
            uploaded += static_cast<long>(gli::count("glTexSubImage2D"));
            gli::clear();
        }
    }
    printf("%ld %ld %d\n", uploaded, optimum(draws, kImages / 2), kDraws);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    gli::setPoisonOnSwap(false);
    if (argc >= 4 && strcmp(argv[1], "hit") == 0) {
        if (!scene::openTarget()) return 1;
        gli::setRecording(false);
        return hits(atoi(argv[2]), atol(argv[3]));
    }
    if (argc >= 5 && strcmp(argv[1], "evict") == 0) {
        if (!scene::openTarget()) return 1;
        gli::setRecording(false);
        return evictions(atoi(argv[2]), static_cast<float>(atof(argv[3])), atoi(argv[4]));
    }
    if (argc >= 4 && strcmp(argv[1], "uploads") == 0) return uploads(argv[2], static_cast<float>(atof(argv[3])));
    fprintf(stderr, "usage: %s hit IMAGES COUNT | evict ENTRIES LOAD COUNT | uploads PATTERN LOAD\n", argv[0]);
    return 2;
}
