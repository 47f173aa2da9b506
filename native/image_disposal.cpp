// The cache's face towards the host: disposing of images at once or at the end of the next
// flush, telling whether queued jobs still draw an image, the byte total and the four settings.
#include "gles_private.h"

#include <stdlib.h>

using namespace gles;

namespace {

// Budgets outside 1 .. 2,097,151 KiB would make the byte budget zero, negative or overflow, and a
// pass with a budget of zero or less trips the positive-amount check: clamp to the nearest limit.
constexpr jint kMinCacheKilobytes = 1;
constexpr jint kMaxCacheKilobytes = 2097151;
// Entry 0 is reserved, so 2 entries give the one usable slot without which nothing can be cached.
constexpr jint kMinBufferEntries = 2;

// Images that a job queued in the frame `queuedFrame` (a value of flushCounter) draws although it
// acquired no texture for them at posting: pixels not there yet, no size, a tile of no size, or
// a retry that an out-of-memory recovery did not make. Their slot stamp cannot tell the host that
// a replay (where the buffer is not kept) will read them, so they are listed here. Room for a whole queue; past that, every
// image counts as needed until the next flush, which only defers disposals.
GLESImage *queuedImages[GLES_MAX_JOBS];
int32_t queuedCount = 0;
uint32_t queuedFrame = 0;
bool queuedOverflow = false;

inline bool stampedInThisFlush(const GLESImage *image) {
    const int32_t n = image->texture.slotIndex;
    return n > 0 && n < textureTableEntries && textures[n].lastFlush == flushCounter;
}

}  // namespace

namespace gles {

void noteImageQueued(GLESImage *image) {
    if (image == nullptr || stampedInThisFlush(image)) return;
    if (queuedFrame != flushCounter) forgetQueuedImages();
    for (int32_t i = 0; i < queuedCount; ++i)
        if (queuedImages[i] == image) return;
    if (queuedCount < GLES_MAX_JOBS)
        queuedImages[queuedCount++] = image;
    else
        queuedOverflow = true;
}

void forgetQueuedImages() {
    queuedFrame = flushCounter;
    queuedCount = 0;
    queuedOverflow = false;
}

}  // namespace gles

extern "C" {

GLES_EXPORT uint32_t flushCounter = 0;
GLES_EXPORT GLESImage *GLESUtils_imagesScheduledForDeletion = nullptr;

GLES_EXPORT void glesDisposeImage(GLESImage *image) {
    if (image == nullptr) return;
    if (image->pixels != nullptr) {
        free(image->pixels);
        image->pixels = nullptr;
    }
    glesReleaseTexture(&image->texture);
    free(image);
}

GLES_EXPORT jint glesNeededInFlush(GLESImage *image) {
    if (image == nullptr) return 0;
    // The owner is not consulted: eviction and release leave the stamp, so an image drawn in this
    // frame is still needed even after its texture was taken away.
    if (stampedInThisFlush(image)) return 1;
    // Queued without a texture: disposing of it now would leave the replay reading freed memory.
    if (queuedFrame == flushCounter) {
        if (queuedOverflow) return 1;
        for (int32_t i = 0; i < queuedCount; ++i)
            if (queuedImages[i] == image) return 1;
    }
    return 0;
}

GLES_EXPORT void glesScheduleForDeletion(GLESImage *image) {
    if (image == nullptr || image->scheduledForDeletion) return;  // never on the list twice
    image->scheduledForDeletion = 1;
    image->nextScheduled = GLESUtils_imagesScheduledForDeletion;
    GLESUtils_imagesScheduledForDeletion = image;
}

GLES_EXPORT jint getTotalSizeOfCachedTextures(void) { return totalSizeOfTextures; }

GLES_EXPORT void glesSetTextureCacheSize(jint kilobytes) {
    if (kilobytes < kMinCacheKilobytes) kilobytes = kMinCacheKilobytes;
    if (kilobytes > kMaxCacheKilobytes) kilobytes = kMaxCacheKilobytes;
    glesMaxTextureMemory_ = kilobytes << 10;
}

GLES_EXPORT void glesSetTextureCacheBufferSize(jint entries) {
    glesTextureBufferSize_ = entries < kMinBufferEntries ? kMinBufferEntries : entries;
}

GLES_EXPORT void glesSetTextureCacheLoad(float load) {
    // A negative load would ask an eviction for more than everything; it and NaN count as 0.
    // A fractional load takes that fraction of the budget off the eviction amount.
    glesTextureMemoryLoad_ = load > 0 ? load : 0;
}

GLES_EXPORT void glesSetTextureCacheVerbose(void) { glesTextureCacheVerbose_ = 1; }

}  // extern "C"
