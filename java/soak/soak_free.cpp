// Preloaded into the soak's VM (LD_PRELOAD): counts the frees of the image records that the soak
// tracks, whoever frees them. free and realloc are wrapped; everything else goes straight to
// glibc. An address is tracked from the moment the soak registers a new image until its first
// free. A second free of the same block is glibc's to catch (it aborts the VM, and the soak fails);
// what is counted here is that every image was freed, and once tracked, only once.
//
// No allocation and no library call here beyond glibc's own allocator entry points, so that the
// wrappers are safe whichever thread of the VM calls them, however early.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

extern "C" void __libc_free(void *);
extern "C" void *__libc_realloc(void *, size_t);

namespace {

// Open addressing over addresses: 0 an empty cell, 1 a removed one. The soak holds far fewer
// images than this at once; the removed cells are swept out when they pile up.
constexpr size_t kCells = 1 << 14;
constexpr uintptr_t kEmpty = 0, kRemoved = 1;
uintptr_t cells[kCells], rebuilt[kCells];
size_t removedCells = 0;
std::atomic_flag lock = ATOMIC_FLAG_INIT;
std::atomic<long> tracked{0};  // registered and not freed yet
long freed = 0;

struct Guard {
    Guard() {
        while (lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Guard() { lock.clear(std::memory_order_release); }
};

size_t home(uintptr_t p) {
    return static_cast<size_t>((p >> 4) * 0x9E3779B97F4A7C15ull >> 50) & (kCells - 1);
}

size_t find(uintptr_t p) {
    for (size_t i = home(p), n = 0; n < kCells; i = (i + 1) & (kCells - 1), ++n) {
        if (cells[i] == p) return i;
        if (cells[i] == kEmpty) return kCells;
    }
    return kCells;
}

bool insert(uintptr_t p) {
    for (size_t i = home(p), n = 0; n < kCells; i = (i + 1) & (kCells - 1), ++n) {
        if (cells[i] == kEmpty || cells[i] == kRemoved) {
            if (cells[i] == kRemoved) removedCells--;
            cells[i] = p;
            return true;
        }
    }
    return false;
}

void sweepRemoved() {
    memcpy(rebuilt, cells, sizeof cells);
    memset(cells, 0, sizeof cells);
    removedCells = 0;
    for (uintptr_t p : rebuilt)
        if (p > kRemoved) insert(p);
}

void noteFree(void *ptr) {
    if (ptr == nullptr) return;
    Guard g;
    const size_t i = find(reinterpret_cast<uintptr_t>(ptr));
    if (i == kCells) return;
    cells[i] = kRemoved;
    removedCells++;
    tracked--;
    freed++;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void free(void *p) {
    if (tracked.load(std::memory_order_relaxed) != 0) noteFree(p);
    __libc_free(p);
}

__attribute__((visibility("default"))) void *realloc(void *p, size_t size) {
    // Only a realloc that moves or frees the block ends the old address.
    void *q = __libc_realloc(p, size);
    if (p != nullptr && q != p && (q != nullptr || size == 0) &&
        tracked.load(std::memory_order_relaxed) != 0)
        noteFree(p);
    return q;
}

// The soak's side: track a new image record (false when the table is full), read the counts.
__attribute__((visibility("default"))) int soakTrackImage(void *ptr) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    if (p <= kRemoved) return 0;
    Guard g;
    if (removedCells > kCells / 4) sweepRemoved();
    if (find(p) != kCells) return 1;
    if (!insert(p)) return 0;
    tracked++;
    return 1;
}

__attribute__((visibility("default"))) void soakImageCounts(long *live, long *freedImages) {
    Guard g;
    *live = tracked.load();
    *freedImages = freed;
}

}  // extern "C"
