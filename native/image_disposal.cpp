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

}  // namespace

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
    int32_t n = image->texture.slotIndex;
    if (n <= 0 || n >= textureTableEntries) return 0;
    // The owner is not consulted: eviction and release leave the stamp, so an image drawn in this
    // frame is still needed even after its texture was taken away.
    return textures[n].lastFlush == flushCounter ? 1 : 0;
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
