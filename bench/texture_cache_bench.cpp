// The texture cache's two paths with the default table of 399 slots and the default budget: a hit
// (a cached texture acquired again, at the tail or moved there from the head) and a miss that has
// to make room first (evicting one texture with load 1, or every texture not needed with the
// default load 0). Sizes of 1 KiB keep the slot count, not the budget, the limit. The GL names
// are generated and deleted in Mesa; no texture storage is defined, so only the cache and the
// name management are measured.
#include "bench_gl.h"
#include "cache_invariants.h"
#include "interposer.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <vector>

namespace {

constexpr int kUsableSlots = 399;
constexpr jint kSize = 1024;

// A fresh cache with the load given and `count` images, the first `held` of them acquired.
struct Cache {
    std::vector<GLESImage *> images;
    Cache(int count, int held, float load = 0) {
        // Delete the textures of the previous run before its table goes.
        ++flushCounter;
        glesFreeAllTextures();
        gles::resetCacheForTests();
        glesSetTextureCacheLoad(load);
        for (int i = 0; i < count; ++i) images.push_back(cachecheck::newImage(0));
        for (int i = 0; i < held; ++i) glesGetTexture(&images[i]->texture, kSize);
    }
    ~Cache() {
        for (GLESImage *im : images) free(im);
    }
    GLESTextureRef *ref(int i) { return &images[i]->texture; }
};

void BM_HitAtTheTail(benchmark::State &state) {
    Cache cache(1, 1);
    for (auto _ : state) benchmark::DoNotOptimize(glesGetTexture(cache.ref(0), kSize));
}
BENCHMARK(BM_HitAtTheTail);

// Acquiring the 399 images in turn: each hit unlinks the head and appends it at the tail.
void BM_HitMovingTheHeadToTheTail(benchmark::State &state) {
    Cache cache(kUsableSlots, kUsableSlots);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(glesGetTexture(cache.ref(i), kSize));
        if (++i == kUsableSlots) i = 0;
    }
}
BENCHMARK(BM_HitMovingTheHeadToTheTail);

// 400 images in turn through 399 slots, a flush between acquisitions: every acquisition misses on
// a full table and, with load 1, evicts just the least recently acquired texture.
void BM_MissEvictingOne(benchmark::State &state) {
    Cache cache(kUsableSlots + 1, kUsableSlots, 1);
    int i = kUsableSlots;
    for (auto _ : state) {
        ++flushCounter;
        benchmark::DoNotOptimize(glesGetTexture(cache.ref(i), kSize));
        if (++i == kUsableSlots + 1) i = 0;
    }
}
BENCHMARK(BM_MissEvictingOne);

// With the default load 0 the miss on a full table evicts all 399 textures not needed; the
// table is filled again outside the timing.
void BM_MissEvictingAll(benchmark::State &state) {
    Cache cache(kUsableSlots + 1, kUsableSlots);
    for (auto _ : state) {
        ++flushCounter;
        benchmark::DoNotOptimize(glesGetTexture(cache.ref(kUsableSlots), kSize));
        state.PauseTiming();
        ++flushCounter;
        for (int i = 0; i < kUsableSlots; ++i) glesGetTexture(cache.ref(i), kSize);
        state.ResumeTiming();
    }
    state.counters["evicted"] = kUsableSlots;
}
BENCHMARK(BM_MissEvictingAll);

}  // namespace

int main(int argc, char **argv) {
    if (!benchgl::makeContextCurrent()) return 1;
    gli::setRecording(false);  // the interposer forwards without keeping a record
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
