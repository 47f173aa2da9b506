// The texture cache: one table of slots, built at the first acquisition, whose occupied slots form
// a list in the order of their last acquisition and whose textures are charged against a soft
// byte budget. Eviction frees the least recently acquired textures that no queued job still needs.
#include "gles_private.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace gles {

GLESTextureSlot *textures = nullptr;
int32_t glesTextureBufferSize_ = 400;
int32_t firstFree = 1;
int32_t firstAlloc = 0;
int32_t lastAlloc = 0;
int32_t totalSizeOfTextures = 0;
int32_t glesMaxTextureMemory_ = 4096 * 1024;
float glesTextureMemoryLoad_ = 0;
uint8_t glesTextureCacheVerbose_ = 0;
uint8_t noTextureAllocatedYet = 1;
uint8_t textureBufferInitialized = 0;

// Entries of the table as it was built. glesTextureBufferSize_ may change after the build without
// effect, so the bounds checks on a reference's slot index use this instead; 0 while unbuilt.
int32_t textureTableEntries = 0;

}  // namespace gles

using namespace gles;

namespace {

// GL unbinds a texture that is deleted while bound.
void forgetBinding(GLuint name) {
    if (glState.texture == name) glState.texture = 0;
}

constexpr const char *kStillNeeded =
    "WARNING: Trying to free a texture that is still needed. Consider increasing the load or size "
    "of the texture cache.\n";
constexpr const char *kFullByCount =
    "Texture cache full (max number of textures reached). Freeing textures ...\n";
constexpr const char *kFullByMemory =
    "Texture cache full (max amount of texture memory reached). Freeing textures ...\n";
constexpr const char *kExtendedTemporarily =
    "WARNING: The texture cache is too small. It needs to be extended temporarily. Consider "
    "increasing the total amount of memory for the texture cache.\n";
constexpr const char *kTooFewSlots =
    "WARNING: The number of cached textures is too small. This may result in rendering bugs. "
    "Consider increasing the maximal number of cached textures.\n";

constexpr int32_t kInt32Max = 0x7FFFFFFF;
constexpr int32_t kDummySide = 4;

// A reference names a slot of the table only with an index inside it; anything else (0, or a
// value the producer never got from us) holds nothing.
inline bool namesSlot(int32_t index) { return index > 0 && index < textureTableEntries; }

GLESTextureSlot *allocateTable(int32_t entries) {
    // A count whose byte size does not fit in size_t (32-bit hosts) is a failed allocation, not a
    // short buffer that the linking loop would overrun.
    if (entries < 2 || static_cast<size_t>(entries) > SIZE_MAX / sizeof(GLESTextureSlot))
        return nullptr;
    return static_cast<GLESTextureSlot *>(
        malloc(static_cast<size_t>(entries) * sizeof(GLESTextureSlot)));
}

// The amount an eviction aims at: the larger of the budget and the total, less budget x load, and
// at least the new texture's size. Worked in 64-bit and double so that no load or total can
// overflow it; for whole-number loads it equals the 32-bit result wherever that one is defined. A
// fractional load takes that fraction of the budget (its bytes rounded towards zero). Never below
// 1, so that a size of 0 or less from outside cannot trip the pass's positive-amount check.
int32_t evictionAmount(int32_t size) {
    int64_t larger = glesMaxTextureMemory_ > totalSizeOfTextures ? glesMaxTextureMemory_
                                                                 : totalSizeOfTextures;
    double amount = static_cast<double>(larger) -
                    static_cast<double>(glesMaxTextureMemory_) * glesTextureMemoryLoad_;
    int64_t space = amount > kInt32Max ? kInt32Max : amount < -kInt32Max ? -kInt32Max
                                                                       : static_cast<int64_t>(amount);
    if (space < size) space = size;
    if (space < 1) space = 1;
    return static_cast<int32_t>(space);
}

// size + total compared with the budget; in 64-bit, so an overflowing size still counts as too large.
inline bool exceedsBudget(int32_t size) {
    return static_cast<int64_t>(size) + totalSizeOfTextures > glesMaxTextureMemory_;
}

// Frees slots from the head of the allocated list until the budget and the table have room for
// `size` bytes, forcing out textures needed in this flush only when no slot could be freed.
void makeRoom(int32_t size) {
    if (glesTextureCacheVerbose_) fputs(firstFree == 0 ? kFullByCount : kFullByMemory, stderr);
    int32_t spaceToFree = evictionAmount(size);
    int32_t freed = glesFreeUsedTextures(spaceToFree, false);
    if (glesTextureCacheVerbose_) fprintf(stderr, "%d bytes texture space were freed.\n", freed);
    if (firstFree != 0) {
        // The budget is soft: the texture is made anyway and later evictions bring the total down.
        if (exceedsBudget(size) && glesTextureCacheVerbose_) fputs(kExtendedTemporarily, stderr);
        return;
    }
    if (glesTextureCacheVerbose_) fputs(kTooFewSlots, stderr);
    glesFreeUsedTextures(spaceToFree, true);
    GLES_ASSERT(firstFree != 0, "firstFree != 0", GLES_SRC_UTILS, 1138, "glesGetTexture");
}

// Moves an owned slot that is not the tail to the tail of the allocated list.
inline void moveToTail(int32_t n) {
    GLESTextureSlot &s = textures[n];
    if (s.prev != 0)
        textures[s.prev].next = s.next;
    else
        firstAlloc = s.next;
    textures[s.next].prev = s.prev;  // not the tail, so it has a successor
    s.prev = lastAlloc;
    s.next = 0;
    textures[lastAlloc].next = n;
    lastAlloc = n;
}

// Takes the head of the free list for `ref`, with a new texture name, at the tail of the
// allocated list.
void takeFreeSlot(GLESTextureRef *ref, int32_t size) {
    GLES_ASSERT(firstFree != 0, "firstFree != 0", GLES_SRC_UTILS, 1147, "glesGetTexture");
    int32_t n = firstFree;
    GLESTextureSlot &s = textures[n];
    glGenTextures(1, &s.textureName);
    s.sampling = kSamplingUnset;  // a new texture object: GL's default parameters
    // Sizes from outside the contract: nothing negative is charged, and the total saturates rather
    // than overflows, so that the total stays the sum of the slots' sizes.
    int32_t charge = size > 0 ? size : 0;
    if (charge > kInt32Max - totalSizeOfTextures) charge = kInt32Max - totalSizeOfTextures;
    totalSizeOfTextures += charge;
    s.size = charge;
    ref->textureName = s.textureName;
    ref->slotIndex = n;
    s.prev = lastAlloc;
    if (lastAlloc != 0)
        textures[lastAlloc].next = n;
    else
        firstAlloc = n;
    lastAlloc = n;
    s.owner = ref;
    firstFree = s.next;
    s.next = 0;
    GLES_ASSERT(firstAlloc != 0 || lastAlloc == 0, "firstAlloc != 0 || lastAlloc == 0",
                GLES_SRC_UTILS, 1171, "glesGetTexture");
    GLES_ASSERT(lastAlloc != 0 || firstAlloc == 0, "lastAlloc != 0 || firstAlloc == 0",
                GLES_SRC_UTILS, 1172, "glesGetTexture");
}

// The slow path: the reference holds no slot (none yet, or its slot went to another image or
// back to the free list, which is left as it is). Kept out of line so that a hit stays short.
__attribute__((noinline)) jint acquireNewTexture(GLESTextureRef *ref, int32_t size) {
    if (firstFree == 0 || exceedsBudget(size)) makeRoom(size);
    takeFreeSlot(ref, size);
    textures[ref->slotIndex].lastFlush = flushCounter;
    return 0;
}

}  // namespace

namespace gles {

void GLESUtils_allocateDummyTexture() {
    // Made before any cached texture, so its name comes first, and left bound: whatever is drawn
    // textured before a real texture is bound samples transparent zeros.
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glState.texture = name;
    void *zeros = malloc(kDummySide * kDummySide);
    if (zeros == nullptr)
        fputs("out of memory in native code (GLESUtils_allocateDummyTexture())\n", stderr);
    else
        memset(zeros, 0, kDummySide * kDummySide);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Without the buffer the texture is still defined, with no pixel data: it keeps the same name,
    // size and format, and nothing is ever read through the missing buffer.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, kDummySide, kDummySide, 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, zeros);
    free(zeros);
    noTextureAllocatedYet = 0;
}

void GLESUtils_glesInitTextureBufferSize() {
    textures = allocateTable(glesTextureBufferSize_);
    if (textures == nullptr) {
        fputs("out of memory in native code; unable to initialize texture buffer "
              "(GLESUtils_glesInitTextureBufferSize())\n",
              stderr);
        glesSetTextureCacheBufferSize(2);  // the reserved entry and one usable slot
        textures = allocateTable(glesTextureBufferSize_);
        if (textures == nullptr) exit(1);
    }
    textureTableEntries = glesTextureBufferSize_;
    int32_t last = textureTableEntries - 1;
    for (int32_t i = 1; i <= last; ++i) {
        GLESTextureSlot &s = textures[i];
        s.textureName = 0;
        s.owner = nullptr;
        s.lastFlush = 0;
        s.prev = i - 1;
        s.next = i < last ? i + 1 : 0;
    }
    textureBufferInitialized = 1;
}

jint glesFreeUsedTextures(jint spaceToFree, bool force) {
    GLES_ASSERT(spaceToFree > 0, "spaceToFree > 0", GLES_SRC_UTILS, 894, "glesFreeUsedTextures");
    if (firstAlloc == 0) return 0;
    GLES_ASSERT(lastAlloc != 0, "lastAlloc != 0", GLES_SRC_UTILS, 902, "glesFreeUsedTextures");
    int32_t ix = firstAlloc;
    int32_t moreToFree = spaceToFree;
    int32_t freed = 0;
    GLESTextureSlot *t = nullptr;  // the last slot freed
    bool remainingTexturesStillNeeded = false;
    GLES_ASSERT(ix != 0, "ix != 0", GLES_SRC_UTILS, 910, "glesFreeUsedTextures");
    GLES_ASSERT(moreToFree > 0, "moreToFree > 0", GLES_SRC_UTILS, 911, "glesFreeUsedTextures");
    // The amount is checked before a slot is looked at: the last texture freed may overshoot, but
    // once the amount is reached no further slot is examined and no warning written.
    while (ix != 0 && moreToFree > 0 && !remainingTexturesStillNeeded) {
        GLESTextureSlot *s = &textures[ix];
        GLES_ASSERT(s->owner != nullptr, "s->owner != NULL", GLES_SRC_UTILS, 917,
                    "glesFreeUsedTextures");
        if (s->lastFlush != flushCounter || force) {
            s->owner = nullptr;
            totalSizeOfTextures -= s->size;
            forgetBinding(s->textureName);
            glDeleteTextures(1, &s->textureName);
            freed += s->size;
            moreToFree -= s->size;
            t = s;
            ix = s->next;
        } else {
            // Needed textures form the tail of the list, so nothing beyond may go either.
            if (glesTextureCacheVerbose_) fputs(kStillNeeded, stderr);
            remainingTexturesStillNeeded = true;
        }
        GLES_ASSERT(remainingTexturesStillNeeded || t != nullptr,
                    "remainingTexturesStillNeeded || t != NULL", GLES_SRC_UTILS, 946,
                    "glesFreeUsedTextures");
    }
    GLES_ASSERT(remainingTexturesStillNeeded || t != nullptr,
                "remainingTexturesStillNeeded || t != NULL", GLES_SRC_UTILS, 949,
                "glesFreeUsedTextures");
    if (t != nullptr) {
        // The freed run is still linked in list order: put it in one piece ahead of the slots
        // that were free already, so that the most recently freed are reused first.
        t->next = firstFree;
        firstFree = firstAlloc;
        firstAlloc = ix;
        if (ix != 0)
            textures[ix].prev = 0;
        else
            lastAlloc = 0;
        GLES_ASSERT(lastAlloc != 0 || firstAlloc == 0, "lastAlloc != 0 || firstAlloc == 0",
                    GLES_SRC_UTILS, 990, "glesFreeUsedTextures");
    }
    GLES_ASSERT(!force || firstFree != 0, "!force || firstFree != 0", GLES_SRC_UTILS, 1000,
                "glesFreeUsedTextures");
    return freed;
}

void resetCacheForTests() {
    free(textures);
    textures = nullptr;
    textureTableEntries = 0;
    glesTextureBufferSize_ = 400;
    firstFree = 1;
    firstAlloc = 0;
    lastAlloc = 0;
    totalSizeOfTextures = 0;
    glesMaxTextureMemory_ = 4096 * 1024;
    glesTextureMemoryLoad_ = 0;
    glesTextureCacheVerbose_ = 0;
    noTextureAllocatedYet = 1;
    textureBufferInitialized = 0;
    GLESUtils_imagesScheduledForDeletion = nullptr;
    flushCounter = 0;
    forgetQueuedImages();
}

}  // namespace gles

extern "C" {

GLES_EXPORT jint glesGetTexture(GLESTextureRef *ref, jint size) {
    // The host draws with it next: what the library drew comes first.
    gles::issueBatchWhereverCurrent();
    const jint cached = gles::acquireTexture(ref, size);
    // A host asks for a texture to bind it itself: the record's bound texture stops counting.
    gles::glState.texture = 0;
    return cached;
}

}  // extern "C"

namespace gles {

jint acquireTexture(GLESTextureRef *ref, jint size) {
    if (__builtin_expect(noTextureAllocatedYet, 0)) GLESUtils_allocateDummyTexture();
    if (__builtin_expect(!textureBufferInitialized, 0)) GLESUtils_glesInitTextureBufferSize();
    int32_t n = ref->slotIndex;
    if (namesSlot(n) && textures[n].owner == ref) {
        // Still cached: the slot becomes the most recently acquired; no allocation, no GL call.
        if (n != lastAlloc) moveToTail(n);
        textures[n].lastFlush = flushCounter;
        return 1;
    }
    return acquireNewTexture(ref, size);
}

}  // namespace gles

extern "C" {

GLES_EXPORT jint glesFreeAllTextures(void) { return glesFreeUsedTextures(glesMaxTextureMemory_, false); }

GLES_EXPORT void glesReleaseTexture(GLESTextureRef *ref) {
    if (ref == nullptr || !namesSlot(ref->slotIndex)) return;
    int32_t n = ref->slotIndex;
    GLESTextureSlot &s = textures[n];
    // The owner is not compared with ref: a reference whose slot went to another image releases
    // that image's texture, which then gets a new one at its next acquisition.
    if (s.owner == nullptr) return;
    s.owner = nullptr;
    if (s.prev != 0)
        textures[s.prev].next = s.next;
    else
        firstAlloc = s.next;
    if (s.next != 0)
        textures[s.next].prev = s.prev;
    else
        lastAlloc = s.prev;
    s.prev = 0;
    s.next = firstFree;
    firstFree = n;
    forgetBinding(s.textureName);
    glDeleteTextures(1, &s.textureName);
    totalSizeOfTextures -= s.size;
    s.textureName = 0;
    s.size = 0;
    GLES_ASSERT(firstAlloc != 0 || lastAlloc == 0, "firstAlloc != 0 || lastAlloc == 0",
                GLES_SRC_UTILS, 1290, "glesReleaseTexture");
    GLES_ASSERT(lastAlloc != 0 || firstAlloc == 0, "lastAlloc != 0 || firstAlloc == 0",
                GLES_SRC_UTILS, 1291, "glesReleaseTexture");
}

}  // extern "C"
