// The texture cache on real Mesa textures: building the table, acquisition with its fast and slow
// paths, eviction, release, disposal, the deferred-deletion list and the settings. Every step that
// goes through the fixture's helpers is followed by the invariant and reuse-order checks.
#include "alloc_hook.h"
#include "cache_invariants.h"
#include "gl_fixture.h"

#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

using cachecheck::checkAll;
using cachecheck::checkInvariants;
using cachecheck::listText;
using cachecheck::snapshot;
using glestest::capturedStderr;
using glestest::GLTest;

namespace {

using List = std::vector<int32_t>;

constexpr const char *kFullByCount =
    "Texture cache full (max number of textures reached). Freeing textures ...\n";
constexpr const char *kFullByMemory =
    "Texture cache full (max amount of texture memory reached). Freeing textures ...\n";
constexpr const char *kStillNeeded =
    "WARNING: Trying to free a texture that is still needed. Consider increasing the load or size "
    "of the texture cache.\n";
constexpr const char *kExtended =
    "WARNING: The texture cache is too small. It needs to be extended temporarily. Consider "
    "increasing the total amount of memory for the texture cache.\n";
constexpr const char *kTooFewSlots =
    "WARNING: The number of cached textures is too small. This may result in rendering bugs. "
    "Consider increasing the maximal number of cached textures.\n";
constexpr const char *kDummyOOM = "out of memory in native code (GLESUtils_allocateDummyTexture())\n";
constexpr const char *kTableOOM =
    "out of memory in native code; unable to initialize texture buffer "
    "(GLESUtils_glesInitTextureBufferSize())\n";

std::string freedLine(int bytes) { return std::to_string(bytes) + " bytes texture space were freed.\n"; }

bool isTexture(GLuint name) { return glIsTexture(name) == GL_TRUE; }

GLuint boundTexture() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return static_cast<GLuint>(name);
}

List freeList() { return snapshot().freeList; }
List allocList() { return snapshot().allocList; }

class CacheTest : public GLTest {
  protected:
    void TearDown() override {
        for (GLESImage *im : images_) {
            free(im->pixels);
            free(im);
        }
        images_.clear();
        GLTest::TearDown();
    }

    // An image the fixture frees at the end unless a test disposes of it through dispose().
    GLESImage *image(size_t pixelBytes = 16) {
        images_.push_back(cachecheck::newImage(pixelBytes));
        return images_.back();
    }
    std::vector<GLESImage *> images(int n) {
        std::vector<GLESImage *> out;
        for (int i = 0; i < n; ++i) out.push_back(image());
        return out;
    }

    // Acquires as the drawing code does: a new texture is bound (and so becomes a texture object
    // that glIsTexture knows). Checks the invariants and the reuse order afterwards.
    jint acquire(GLESImage *im, jint size) {
        cachecheck::Snapshot before = snapshot();
        jint r = glesGetTexture(&im->texture, size);
        if (r == 0) glBindTexture(GL_TEXTURE_2D, im->texture.textureName);
        expectSound(before);
        return r;
    }
    void release(GLESImage *im) {
        cachecheck::Snapshot before = snapshot();
        glesReleaseTexture(&im->texture);
        expectSound(before);
    }
    jint evict(jint spaceToFree, bool force) {
        cachecheck::Snapshot before = snapshot();
        jint freed = gles::glesFreeUsedTextures(spaceToFree, force);
        expectSound(before);
        return freed;
    }
    jint freeAll() {
        cachecheck::Snapshot before = snapshot();
        jint freed = glesFreeAllTextures();
        expectSound(before);
        return freed;
    }
    void dispose(GLESImage *im) {
        images_.erase(std::find(images_.begin(), images_.end(), im));
        cachecheck::Snapshot before = snapshot();
        glesDisposeImage(im);
        expectSound(before);
    }
    // The image's slot, or 0 when it holds none now.
    int32_t slotOf(GLESImage *im) const {
        int32_t n = im->texture.slotIndex;
        return n > 0 && n < gles::textureTableEntries && gles::textures[n].owner == &im->texture
                   ? n
                   : 0;
    }
    static void expectSound(const cachecheck::Snapshot &before) {
        std::string e = checkAll(before);
        EXPECT_EQ(e, "") << "free list " << listText(freeList()) << "; allocated "
                         << listText(allocList());
    }
    static void nextFlush() { ++flushCounter; }

  private:
    std::vector<GLESImage *> images_;
};

// ---------------------------------------------------------------- building the table

TEST_F(CacheTest, FirstAcquisitionMakesTheDummyTextureThenTheTable) {
    EXPECT_EQ(checkInvariants(), "");
    GLESImage *a = image();
    gli::clear();
    ASSERT_EQ(glesGetTexture(&a->texture, 64), 0);
    GLuint dummy = boundTexture();  // acquisition binds nothing: the dummy stays bound
    GLuint name = a->texture.textureName;
    EXPECT_NE(dummy, 0u);
    EXPECT_NE(dummy, name);
    char expected[512];
    snprintf(expected, sizeof expected,
             "glGenTextures(1) -> %u\n"
             "glBindTexture(0x0DE1, %u)\n"
             "glTexParameteri(0x0DE1, 0x2802, 0x812F)\n"
             "glTexParameteri(0x0DE1, 0x2803, 0x812F)\n"
             "glTexParameteri(0x0DE1, 0x2800, 0x2601)\n"
             "glTexParameteri(0x0DE1, 0x2801, 0x2601)\n"
             "glTexImage2D(0x0DE1, 0, 0x1906, 4, 4, 0, 0x1906, 0x1401, ptr)\n"
             "glGenTextures(1) -> %u\n",
             dummy, dummy, name);
    EXPECT_EQ(gli::trace(), expected);
    GLint value = 0;
    for (GLenum p : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
        glGetTexParameteriv(GL_TEXTURE_2D, p, &value);
        EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    }
    for (GLenum p : {GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER}) {
        glGetTexParameteriv(GL_TEXTURE_2D, p, &value);
        EXPECT_EQ(value, GL_LINEAR);
    }
    // The default table: 399 usable slots, the first one taken, the rest free in ascending order.
    EXPECT_EQ(gles::textureTableEntries, 400);
    EXPECT_EQ(a->texture.slotIndex, 1);
    List rest;
    for (int32_t i = 2; i <= 399; ++i) rest.push_back(i);
    EXPECT_EQ(freeList(), rest);
    EXPECT_EQ(allocList(), List{1});
    EXPECT_EQ(checkInvariants(), "");

    // Later acquisitions make no second dummy, and it outlives every cached texture.
    gli::clear();
    GLESImage *b = image();
    acquire(b, 64);
    EXPECT_EQ(gli::count("glGenTextures"), 1u);
    nextFlush();
    EXPECT_EQ(freeAll(), 128);
    EXPECT_TRUE(isTexture(dummy));
    EXPECT_FALSE(isTexture(name));
    EXPECT_FALSE(isTexture(b->texture.textureName));
}

TEST_F(CacheTest, DefaultTableHolds399TexturesAndThe400thImageMakesRoomFirst) {
    glesSetTextureCacheVerbose();
    std::vector<GLESImage *> held = images(399);
    std::string out = capturedStderr([&] {
        for (int i = 0; i < 399; ++i) ASSERT_EQ(acquire(held[i], 1024), 0) << i;
    });
    EXPECT_EQ(out, "");  // 399 fit without a word
    EXPECT_EQ(gles::firstFree, 0);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 399 * 1024);
    std::vector<GLuint> names;
    for (GLESImage *im : held) names.push_back(im->texture.textureName);

    nextFlush();
    GLESImage *extra = image();
    out = capturedStderr([&] { EXPECT_EQ(acquire(extra, 1024), 0); });
    // With load 0 the pass aims at the whole budget, so every texture not needed goes.
    EXPECT_EQ(out, std::string(kFullByCount) + freedLine(399 * 1024));
    for (GLuint n : names) EXPECT_FALSE(isTexture(n)) << n;
    EXPECT_EQ(extra->texture.slotIndex, 1);  // the freed run is reused first, oldest first
    EXPECT_EQ(allocList(), List{1});
    EXPECT_EQ(freeList().front(), 2);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 1024);
}

TEST_F(CacheTest, BufferSizeCountsOnlyUntilTheTableIsBuilt) {
    glesSetTextureCacheBufferSize(2);
    GLESImage *a = image(), *b = image();
    EXPECT_EQ(acquire(a, 100), 0);
    EXPECT_EQ(gles::textureTableEntries, 2);
    EXPECT_EQ(freeList(), List{});
    glesSetTextureCacheBufferSize(50);  // too late: the table stays as it is
    EXPECT_EQ(gles::glesTextureBufferSize_, 50);
    nextFlush();
    EXPECT_EQ(acquire(b, 100), 0);
    EXPECT_EQ(b->texture.slotIndex, 1);  // the one slot, taken from a
    EXPECT_EQ(slotOf(a), 0);
    EXPECT_EQ(gles::textureTableEntries, 2);
}

// ---------------------------------------------------------------- acquisition

TEST_F(CacheTest, CachedTextureIsKeptAndMovesToTheTail) {
    std::vector<GLESImage *> im = images(3);
    for (GLESImage *i : im) ASSERT_EQ(acquire(i, 100), 0);
    GLuint name = im[2]->texture.textureName;
    gli::clear();
    // The tail stays put; the size argument of a hit is not charged.
    EXPECT_EQ(acquire(im[2], 99999), 1);
    EXPECT_EQ(allocList(), (List{1, 2, 3}));
    EXPECT_EQ(im[2]->texture.textureName, name);
    EXPECT_EQ(gles::textures[3].size, 100);
    // A middle slot and then the head move to the tail.
    EXPECT_EQ(acquire(im[1], 5), 1);
    EXPECT_EQ(allocList(), (List{1, 3, 2}));
    EXPECT_EQ(acquire(im[0], 5), 1);
    EXPECT_EQ(allocList(), (List{3, 2, 1}));
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 300);
    EXPECT_EQ(gli::calls().size(), 0u);
    // A hit restamps the slot: after a flush the re-acquired one is needed, the others not.
    nextFlush();
    EXPECT_EQ(acquire(im[2], 100), 1);
    EXPECT_EQ(glesNeededInFlush(im[2]), 1);
    EXPECT_EQ(glesNeededInFlush(im[1]), 0);
}

TEST_F(CacheTest, FastPathAllocatesNothingAndCallsNoGL) {
    std::vector<GLESImage *> im = images(50);
    for (GLESImage *i : im) ASSERT_EQ(acquire(i, 256), 0);
    allochook::resetCount();
    gli::clear();
    int hits = 0;
    for (int round = 0; round < 3; ++round)
        for (int k : {49, 0, 25, 25, 13, 48})  // tail, head, middle, tail again, ...
            hits += glesGetTexture(&im[k]->texture, 256);
    EXPECT_EQ(hits, 18);
    EXPECT_EQ(allochook::calls(), 0);
    EXPECT_TRUE(gli::calls().empty()) << gli::trace();
    EXPECT_EQ(checkInvariants(), "");
}

TEST_F(CacheTest, EvictedReferenceGetsANewTextureInTheSameSlot) {
    GLESImage *a = image();
    ASSERT_EQ(acquire(a, 100), 0);
    GLuint old = a->texture.textureName;
    nextFlush();
    EXPECT_EQ(freeAll(), 100);
    EXPECT_FALSE(isTexture(old));
    EXPECT_EQ(a->texture.slotIndex, 1);  // eviction never writes to the reference
    EXPECT_EQ(acquire(a, 100), 0);
    EXPECT_EQ(a->texture.slotIndex, 1);  // freed slots are reused first
    EXPECT_TRUE(isTexture(a->texture.textureName));
}

TEST_F(CacheTest, ReferenceWhoseSlotWentToAnotherImage) {
    GLESImage *a = image(), *b = image();
    ASSERT_EQ(acquire(a, 100), 0);
    nextFlush();
    freeAll();
    ASSERT_EQ(acquire(b, 200), 0);
    ASSERT_EQ(b->texture.slotIndex, 1);  // a still names slot 1, which b holds now
    GLuint bName = b->texture.textureName;
    EXPECT_EQ(glesNeededInFlush(a), 1);  // the named slot was acquired in this flush, by b

    // a is not taken for the owner: it gets a slot of its own, and b's is left alone.
    EXPECT_EQ(acquire(a, 100), 0);
    EXPECT_EQ(a->texture.slotIndex, 2);
    EXPECT_EQ(acquire(b, 200), 1);
    EXPECT_EQ(b->texture.textureName, bName);

    // Releasing through a stale reference gives up the slot it names, whoever holds it.
    GLESImage *c = image();
    ASSERT_EQ(acquire(c, 300), 0);  // slot 3
    release(a);                     // a's slot 2
    nextFlush();
    freeAll();  // frees b (slot 1) and c (slot 3)
    GLESImage *d = image();
    ASSERT_EQ(acquire(d, 400), 0);
    ASSERT_EQ(d->texture.slotIndex, 1);
    GLuint dName = d->texture.textureName;
    release(b);  // b still names slot 1, now d's
    EXPECT_FALSE(isTexture(dName));
    EXPECT_EQ(slotOf(d), 0);
    EXPECT_EQ(acquire(d, 400), 0);
}

TEST_F(CacheTest, TotalMeetingTheBudgetExactlyEvictsNothing) {
    glesSetTextureCacheVerbose();
    glesSetTextureCacheSize(64);
    GLESImage *a = image(), *b = image(), *c = image();
    ASSERT_EQ(acquire(a, 32768), 0);
    nextFlush();
    std::string out = capturedStderr([&] { EXPECT_EQ(acquire(b, 32768), 0); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(slotOf(a), 1);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 65536);
    // One byte more is over: a and b are not needed after a flush, so both go.
    nextFlush();
    out = capturedStderr([&] { EXPECT_EQ(acquire(c, 1), 0); });
    EXPECT_EQ(out, std::string(kFullByMemory) + freedLine(65536));
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 1);
}

TEST_F(CacheTest, TextureLargerThanTheBudgetIsMadeAnyway) {
    glesSetTextureCacheVerbose();
    glesSetTextureCacheSize(64);
    GLESImage *a = image(), *b = image(), *c = image(), *big = image();
    acquire(a, 16384);
    acquire(b, 16384);
    nextFlush();
    acquire(c, 16384);  // needed in this flush
    std::string out = capturedStderr([&] { EXPECT_EQ(acquire(big, 100000), 0); });
    // Everything not needed goes, the pass stops at c, and the budget is exceeded for now.
    EXPECT_EQ(out, std::string(kFullByMemory) + kStillNeeded + freedLine(32768) + kExtended);
    EXPECT_EQ(slotOf(a), 0);
    EXPECT_EQ(slotOf(b), 0);
    EXPECT_NE(slotOf(c), 0);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 116384);
    EXPECT_GT(getTotalSizeOfCachedTextures(), gles::glesMaxTextureMemory_);
}

// All three slots hold textures needed in this flush: the first pass frees nothing and the forced
// pass takes from the head. With load 1 it aims at the new size, so it takes only the least
// recently acquired; with load 0 at the whole budget, so it takes all of them, oldest first.
TEST_F(CacheTest, EverySlotNeededInThisFlushForcesOutTheLeastRecentlyAcquired) {
    struct Case {
        float load;
        List evictedOrder;  // image indexes, as they reach the free list
        List remaining;     // allocated list afterwards, as image indexes (3 = the new one)
    };
    for (const Case &k : {Case{1, {1}, {2, 0, 3}}, Case{0, {1, 2, 0}, {3}}}) {
        SCOPED_TRACE(k.load);
        gles::resetCacheForTests();
        glesSetTextureCacheVerbose();
        glesSetTextureCacheBufferSize(4);
        glesSetTextureCacheLoad(k.load);
        std::vector<GLESImage *> im = images(4);
        for (int i = 0; i < 3; ++i) acquire(im[i], 1000);
        acquire(im[0], 1000);  // order now 1, 2, 0 (least recently acquired first)
        std::vector<GLuint> names;
        for (int i = 0; i < 3; ++i) names.push_back(im[i]->texture.textureName);
        std::string out = capturedStderr([&] { EXPECT_EQ(acquire(im[3], 1000), 0); });
        EXPECT_EQ(out, std::string(kFullByCount) + kStillNeeded + freedLine(0) + kTooFewSlots);
        for (int i : k.evictedOrder) {
            EXPECT_FALSE(isTexture(names[i])) << i;
            EXPECT_EQ(slotOf(im[i]), 0) << i;
            EXPECT_EQ(glesNeededInFlush(im[i]), 1) << i;  // the stamp survives eviction
        }
        // The new image took the first evicted slot; the rest of the run follows in order.
        EXPECT_EQ(im[3]->texture.slotIndex, im[k.evictedOrder[0]]->texture.slotIndex);
        List freed, remaining;
        for (size_t j = 1; j < k.evictedOrder.size(); ++j)
            freed.push_back(im[k.evictedOrder[j]]->texture.slotIndex);
        for (int i : k.remaining) remaining.push_back(im[i]->texture.slotIndex);
        EXPECT_EQ(freeList(), freed);
        EXPECT_EQ(allocList(), remaining);
    }
}

// The load takes budget x load off the eviction amount: the budget 64 KiB is full with four
// textures of 16 KiB, none needed, and a fifth of 16 KiB comes. A whole-number load takes whole
// budgets off, a fraction that part of the budget; what lies outside (negative, NaN) counts as 0.
TEST_F(CacheTest, LoadScalesTheEvictionAmount) {
    struct Case {
        float load;
        int evicted;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Case k : {Case{0, 4}, Case{1, 1}, Case{2, 1}, Case{0.5f, 2}, Case{0.25f, 3},
                   Case{0.3f, 3}, Case{0.99f, 1}, Case{-1, 4}, Case{-inf, 4}, Case{nan, 4},
                   Case{inf, 1}, Case{1e30f, 1}}) {
        SCOPED_TRACE(k.load);
        gles::resetCacheForTests();
        glesSetTextureCacheSize(64);
        glesSetTextureCacheLoad(k.load);
        EXPECT_TRUE(gles::glesTextureMemoryLoad_ >= 0);
        std::vector<GLESImage *> im = images(5);
        for (int i = 0; i < 4; ++i) acquire(im[i], 16384);
        nextFlush();
        acquire(im[4], 16384);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(slotOf(im[i]) == 0, i < k.evicted) << i;
        EXPECT_EQ(getTotalSizeOfCachedTextures(), (5 - k.evicted) * 16384);
    }
    // The amount is never below the new texture's size: with load 1 (amount 0) and textures of
    // 8 KiB at the head, one of 20,000 bytes takes three of them.
    gles::resetCacheForTests();
    glesSetTextureCacheSize(64);
    glesSetTextureCacheLoad(1);
    std::vector<GLESImage *> small = images(9);
    for (int i = 0; i < 8; ++i) acquire(small[i], 8192);
    nextFlush();
    acquire(small[8], 20000);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(slotOf(small[i]) == 0, i < 3) << i;
}

// Outside the contract: sizes of 0 or less charge nothing, and a size whose sum with the total
// would overflow is charged only up to the largest total, so the total stays the slots' sum.
TEST_F(CacheTest, SizesOutsideTheContractAreChargedSafely) {
    for (jint size : {0, -1, std::numeric_limits<jint>::min()}) {
        SCOPED_TRACE(size);
        gles::resetCacheForTests();
        glesSetTextureCacheBufferSize(2);
        glesSetTextureCacheLoad(1);  // an amount of 0 before the size is taken into account
        GLESImage *a = image(), *b = image();
        EXPECT_EQ(acquire(a, size), 0);
        EXPECT_EQ(gles::textures[1].size, 0);
        EXPECT_EQ(getTotalSizeOfCachedTextures(), 0);
        nextFlush();
        EXPECT_EQ(acquire(b, size), 0);  // the full table makes room with a positive amount
        EXPECT_EQ(slotOf(a), 0);
        EXPECT_EQ(acquire(b, size), 1);
    }
    gles::resetCacheForTests();
    const jint maxSize = std::numeric_limits<jint>::max();
    GLESImage *a = image(), *b = image(), *c = image(), *d = image();
    acquire(a, 1000);
    EXPECT_EQ(acquire(b, maxSize), 0);  // a is needed, so the total would overflow
    EXPECT_EQ(gles::textures[b->texture.slotIndex].size, maxSize - 1000);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), maxSize);
    EXPECT_EQ(acquire(c, 5), 0);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), maxSize);
    nextFlush();
    // The pass stops once the amount is freed, so c, charged nothing, stays.
    EXPECT_EQ(acquire(d, maxSize), 0);
    EXPECT_EQ(allocList(), (List{c->texture.slotIndex, d->texture.slotIndex}));
    EXPECT_EQ(getTotalSizeOfCachedTextures(), maxSize);
}

// ---------------------------------------------------------------- the eviction pass

// Allocated list P, Q, R (oldest first), with sizes 1000, 2000 and 3000.
TEST_F(CacheTest, EvictionPassFreesARunFromTheHead) {
    struct Case {
        const char *what;
        bool rNeeded;
        jint spaceToFree;
        bool force;
        jint freed;
        List freeHead;  // images at the head of the free list, in order
        List left;      // images still allocated
        bool warns;
    };
    const jint big = 1 << 30;
    const Case cases[] = {
        {"amount of P's size", false, 1000, false, 1000, {0}, {1, 2}, false},
        {"R needed stops the pass", true, big, false, 3000, {0, 1}, {2}, true},
        {"forced takes all", true, big, true, 6000, {0, 1, 2}, {}, false},
        {"the last freed overshoots", false, 1500, false, 3000, {0, 1}, {2}, false},
        {"amount met before R: no warning", true, 3000, false, 3000, {0, 1}, {2}, false},
        {"needed head frees nothing", true, 1, false, 0, {}, {0, 1, 2}, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        gles::resetCacheForTests();
        glesSetTextureCacheVerbose();
        std::vector<GLESImage *> im = images(3);
        const jint sizes[] = {1000, 2000, 3000};
        for (int i = 0; i < 3; ++i) acquire(im[i], sizes[i]);
        List oldFree = freeList();
        nextFlush();
        if (k.rNeeded) acquire(im[2], 3000);
        if (std::string(k.what) == "needed head frees nothing")
            for (GLESImage *i : im) acquire(i, 0);  // all needed, P first
        std::vector<GLuint> names;
        for (GLESImage *i : im) names.push_back(i->texture.textureName);
        jint freed = 0;
        std::string out = capturedStderr([&] { freed = evict(k.spaceToFree, k.force); });
        EXPECT_EQ(freed, k.freed);
        EXPECT_EQ(out, k.warns ? kStillNeeded : "");
        List wantFree, wantLeft;
        for (int i : k.freeHead) wantFree.push_back(im[i]->texture.slotIndex);
        wantFree.insert(wantFree.end(), oldFree.begin(), oldFree.end());
        for (int i : k.left) wantLeft.push_back(im[i]->texture.slotIndex);
        EXPECT_EQ(freeList(), wantFree);
        EXPECT_EQ(allocList(), wantLeft);
        if (!wantLeft.empty()) EXPECT_EQ(gles::textures[wantLeft.front()].prev, 0);
        for (int i : k.freeHead) EXPECT_FALSE(isTexture(names[i])) << i;
        for (int i : k.left) EXPECT_TRUE(isTexture(names[i])) << i;
        EXPECT_EQ(getTotalSizeOfCachedTextures(), 6000 - k.freed);
    }
}

TEST_F(CacheTest, EvictionOfAnEmptyListReturnsZeroSilently) {
    glesSetTextureCacheVerbose();
    GLESImage *a = image();
    for (bool built : {false, true}) {
        if (built) {
            acquire(a, 10);
            release(a);
        }
        for (bool force : {false, true}) {
            gli::clear();
            std::string out = capturedStderr([&] { EXPECT_EQ(evict(1, force), 0); });
            EXPECT_EQ(out, "");
            EXPECT_TRUE(gli::calls().empty());
        }
    }
}

TEST_F(CacheTest, FreeAllSparesNeededTexturesAndStopsAtTheBudget) {
    glesSetTextureCacheSize(64);
    std::vector<GLESImage *> im = images(4);
    // Right after a flush, within the budget: everything goes and the old total comes back.
    acquire(im[0], 10000);
    acquire(im[1], 20000);
    nextFlush();
    EXPECT_EQ(freeAll(), 30000);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 0);
    // Over the budget (three needed textures extend it): it stops once the budget's worth is
    // freed, leaving the older texture that is not needed in place.
    for (int i = 0; i < 3; ++i) acquire(im[i], 40000);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 120000);
    EXPECT_EQ(freeAll(), 0);  // all needed in this flush
    nextFlush();
    acquire(im[3], 1);  // 120001 over the budget: the pass aims at the whole total
    EXPECT_EQ(slotOf(im[2]), 0);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 1);
    release(im[3]);
    for (int i = 0; i < 3; ++i) acquire(im[i], 40000);
    nextFlush();
    EXPECT_EQ(freeAll(), 80000);
    EXPECT_NE(slotOf(im[2]), 0);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 40000);
}

// ---------------------------------------------------------------- release

TEST_F(CacheTest, ReleaseUnlinksTheSlotAndOffersItFirst) {
    struct Case {
        int which;      // 0 head, 1 middle, 2 tail of three
        List leftOver;  // images still allocated
    };
    for (Case k : {Case{0, {1, 2}}, Case{1, {0, 2}}, Case{2, {0, 1}}}) {
        SCOPED_TRACE(k.which);
        gles::resetCacheForTests();
        std::vector<GLESImage *> im = images(4);
        for (int i = 0; i < 3; ++i) acquire(im[i], 100 * (i + 1));
        GLuint name = im[k.which]->texture.textureName;
        int32_t slot = im[k.which]->texture.slotIndex;
        gli::clear();
        release(im[k.which]);
        EXPECT_EQ(gli::trace(), "glDeleteTextures(1) <- " + std::to_string(name) + "\n");
        EXPECT_FALSE(isTexture(name));
        EXPECT_EQ(freeList().front(), slot);
        EXPECT_EQ(gles::textures[slot].textureName, 0u);
        EXPECT_EQ(gles::textures[slot].size, 0);
        EXPECT_EQ(im[k.which]->texture.slotIndex, slot);  // the reference is left as it was
        EXPECT_EQ(im[k.which]->texture.textureName, name);
        List left;
        for (int i : k.leftOver) left.push_back(im[i]->texture.slotIndex);
        EXPECT_EQ(allocList(), left);
        EXPECT_EQ(getTotalSizeOfCachedTextures(), 600 - 100 * (k.which + 1));
        acquire(im[3], 5);
        EXPECT_EQ(im[3]->texture.slotIndex, slot);
    }
    // Releasing the only occupied slot empties the allocated list.
    gles::resetCacheForTests();
    GLESImage *only = image();
    acquire(only, 1);
    release(only);
    EXPECT_EQ(gles::firstAlloc, 0);
    EXPECT_EQ(gles::lastAlloc, 0);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 0);
}

TEST_F(CacheTest, ReleasingWhatIsNotHeldDoesNothing) {
    GLESImage *never = image(), *a = image();
    release(never);  // before the table exists
    acquire(a, 10);
    release(a);
    List free = freeList();
    gli::clear();
    release(never);  // slot 0
    release(a);      // a free slot
    glesReleaseTexture(nullptr);
    for (int32_t bogus : {-1, 400, std::numeric_limits<int32_t>::min()}) {
        GLESImage *b = image();
        b->texture.slotIndex = bogus;  // not an index this cache handed out
        release(b);
        EXPECT_EQ(glesNeededInFlush(b), 0);
    }
    EXPECT_TRUE(gli::calls().empty()) << gli::trace();
    EXPECT_EQ(freeList(), free);
}

// ---------------------------------------------------------------- disposal

TEST_F(CacheTest, DisposeFreesPixelsThenReleasesTheTextureThenFreesTheRecord) {
    GLESImage *a = image(64), *b = image(0);
    acquire(a, 100);
    acquire(b, 100);
    GLuint aName = a->texture.textureName;
    void *pixels = a->pixels;
    allochook::resetCount();
    gli::clear();
    dispose(a);
    EXPECT_EQ(allochook::freed(), (std::vector<void *>{pixels, a}));
    EXPECT_EQ(gli::trace(), "glDeleteTextures(1) <- " + std::to_string(aName) + "\n");
    EXPECT_FALSE(isTexture(aName));
    // Without pixels only the texture and the record go.
    allochook::resetCount();
    dispose(b);
    EXPECT_EQ(allochook::freed(), std::vector<void *>{b});
    EXPECT_EQ(allocList(), List{});
    // A null image is no image; so is one that never had a texture.
    allochook::resetCount();
    glesDisposeImage(nullptr);
    EXPECT_TRUE(allochook::freed().empty());
    GLESImage *fresh = image();
    dispose(fresh);
    EXPECT_EQ(allochook::freed().size(), 2u);  // its pixels and the record
}

TEST_F(CacheTest, NeededInFlushFollowsTheNamedSlotsStamp) {
    GLESImage *a = image(), *b = image(), *never = image();
    EXPECT_EQ(glesNeededInFlush(nullptr), 0);
    EXPECT_EQ(glesNeededInFlush(never), 0);
    acquire(a, 100);
    EXPECT_EQ(glesNeededInFlush(a), 1);
    nextFlush();
    EXPECT_EQ(glesNeededInFlush(a), 0);  // until it is drawn again
    acquire(a, 100);
    EXPECT_EQ(glesNeededInFlush(a), 1);
    evict(1, true);  // forced out in this flush
    EXPECT_EQ(slotOf(a), 0);
    EXPECT_EQ(glesNeededInFlush(a), 1);
    acquire(a, 100);
    release(a);
    EXPECT_EQ(glesNeededInFlush(a), 1);
    nextFlush();
    acquire(b, 100);  // takes the slot that a still names
    ASSERT_EQ(b->texture.slotIndex, a->texture.slotIndex);
    EXPECT_EQ(glesNeededInFlush(a), 1);
    EXPECT_EQ(glesNeededInFlush(never), 0);
}

TEST_F(CacheTest, SchedulingTwiceLeavesOneEntryAndTheNewestComesFirst) {
    GLESImage *x = image(), *y = image(), *z = image();
    glesScheduleForDeletion(x);
    glesScheduleForDeletion(y);
    glesScheduleForDeletion(z);
    glesScheduleForDeletion(y);
    glesScheduleForDeletion(x);
    glesScheduleForDeletion(nullptr);
    std::vector<GLESImage *> order;
    for (GLESImage *i = GLESUtils_imagesScheduledForDeletion; i && order.size() < 10;
         i = i->nextScheduled)
        order.push_back(i);
    EXPECT_EQ(order, (std::vector<GLESImage *>{z, y, x}));
    for (GLESImage *i : order) EXPECT_EQ(i->scheduledForDeletion, 1);
}

// ---------------------------------------------------------------- settings

TEST_F(CacheTest, CacheSizeIsInKilobytesAndClampedToItsLimits) {
    struct Case {
        jint kilobytes;
        int32_t bytes;
    };
    const jint imin = std::numeric_limits<jint>::min(), imax = std::numeric_limits<jint>::max();
    for (Case k : {Case{2048, 2097152}, Case{4096, 4194304}, Case{1, 1024},
                   Case{2097151, 2147482624}, Case{0, 1024}, Case{-5, 1024}, Case{imin, 1024},
                   Case{2097152, 2147482624}, Case{imax, 2147482624}}) {
        SCOPED_TRACE(k.kilobytes);
        glesSetTextureCacheSize(k.kilobytes);
        EXPECT_EQ(gles::glesMaxTextureMemory_, k.bytes);
        EXPECT_EQ(freeAll(), 0);  // the pass needs a positive budget
    }
    // A lower budget evicts nothing by itself, only at the next new texture.
    glesSetTextureCacheSize(4096);
    std::vector<GLESImage *> im = images(3);
    acquire(im[0], 4096);
    acquire(im[1], 4096);
    nextFlush();
    glesSetTextureCacheSize(4);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 8192);
    acquire(im[2], 10);
    EXPECT_EQ(getTotalSizeOfCachedTextures(), 10);
}

TEST_F(CacheTest, BufferSizeBelowTwoGivesOneUsableSlot) {
    for (jint entries : {1, 0, -7, std::numeric_limits<jint>::min()}) {
        SCOPED_TRACE(entries);
        gles::resetCacheForTests();
        glesSetTextureCacheBufferSize(entries);
        EXPECT_EQ(gles::glesTextureBufferSize_, 2);
        GLESImage *a = image(), *b = image();
        EXPECT_EQ(acquire(a, 10), 0);
        EXPECT_EQ(acquire(b, 10), 0);  // in the same flush: forced out
        EXPECT_EQ(slotOf(a), 0);
        EXPECT_EQ(slotOf(b), 1);
    }
}

// One run through every message: full by count, still needed, too few slots, full by memory,
// extended. Silent unless verbose is on.
TEST_F(CacheTest, MessagesOnlyWhenVerbose) {
    const std::string verbose = std::string(kFullByCount) + kStillNeeded + freedLine(0) +
                                kTooFewSlots + kFullByMemory + kStillNeeded + freedLine(0) +
                                kExtended + kFullByCount + freedLine(2000) + kFullByCount +
                                freedLine(2);
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        gles::resetCacheForTests();
        if (on) glesSetTextureCacheVerbose();
        glesSetTextureCacheBufferSize(3);  // two slots
        glesSetTextureCacheSize(1);
        std::vector<GLESImage *> im = images(5);
        std::string out = capturedStderr([&] {
            acquire(im[0], 500);
            acquire(im[1], 500);
            acquire(im[2], 500);   // both slots needed: forced
            acquire(im[3], 1500);  // over the budget, the other slot is needed: extended
            nextFlush();
            acquire(im[4], 1);     // over the budget: frees both, none needed
            acquire(im[0], 1);
            nextFlush();
            acquire(im[1], 1);     // no free slot: frees both
        });
        EXPECT_EQ(out, on ? verbose : "");
    }
}

// ---------------------------------------------------------------- one-time allocation failures

TEST_F(CacheTest, DummyTextureWithoutItsBufferIsDefinedWithoutData) {
    GLESImage *a = image();
    gli::clear();
    jint r = -1;
    std::string out = capturedStderr([&] {
        allochook::FailScope fail(1);  // the 16-byte buffer is the first allocation
        r = glesGetTexture(&a->texture, 100);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, kDummyOOM);
    EXPECT_EQ(gli::callsNamed("glTexImage2D").size(), 1u);
    EXPECT_EQ(gli::callsNamed("glTexImage2D")[0].text,
              "glTexImage2D(0x0DE1, 0, 0x1906, 4, 4, 0, 0x1906, 0x1401, null)");
    EXPECT_TRUE(isTexture(boundTexture()));
    EXPECT_EQ(gles::noTextureAllocatedYet, 0);
    EXPECT_EQ(gles::textureTableEntries, 400);  // the table was built all the same
    EXPECT_EQ(checkInvariants(), "");
    gli::clear();
    GLESImage *b = image();
    acquire(b, 100);
    EXPECT_EQ(gli::count("glTexImage2D"), 0u);  // no second try at the dummy
}

TEST_F(CacheTest, TableAllocationFailureRetriesWithTwoEntries) {
    GLESImage *a = image(), *b = image();
    std::string out = capturedStderr([&] {
        allochook::FailScope fail(2);  // after the dummy's buffer
        EXPECT_EQ(glesGetTexture(&a->texture, 100), 0);
    });
    EXPECT_EQ(out, kTableOOM);
    EXPECT_EQ(gles::glesTextureBufferSize_, 2);
    EXPECT_EQ(gles::textureTableEntries, 2);
    EXPECT_EQ(a->texture.slotIndex, 1);
    EXPECT_EQ(checkInvariants(), "");
    nextFlush();
    EXPECT_EQ(acquire(b, 100), 0);  // one usable slot: b takes it from a
    EXPECT_EQ(slotOf(a), 0);
    EXPECT_EQ(slotOf(b), 1);
}

using CacheDeathTest = CacheTest;

// A forked death-test child (the "fast" style) shares the parent's exit handlers, and one of them
// stops the X server that the parent goes on using. This one runs first and leaves with the same
// status, skipping the rest.
void leaveWithoutExitHandlers(int status, void *) { _exit(status); }

TEST_F(CacheDeathTest, TableAllocationFailingTwiceEndsTheProcessWithStatusOne) {
    GLESImage *a = image();
    EXPECT_EXIT(
        {
            on_exit(leaveWithoutExitHandlers, nullptr);
            allochook::FailScope fail(2, 2);
            glesGetTexture(&a->texture, 100);
        },
        testing::ExitedWithCode(1),
        "out of memory in native code; unable to initialize texture buffer "
        "\\(GLESUtils_glesInitTextureBufferSize\\(\\)\\)");
}

// The internal checks carry the expression, source name, line and function that reports have
// always had. Only the first can be reached without corrupting the lists by hand.
TEST_F(CacheDeathTest, InternalChecksReportExpressionSourceLineAndFunction) {
    struct Case {
        const char *what;
        void (*corrupt)();
        jint spaceToFree;
        const char *report;
    };
    const Case cases[] = {
        {"no amount", [] {}, 0, "native/GLESUtils:894: glesFreeUsedTextures: Assertion `spaceToFree > 0' failed"},
        {"list without tail", [] { gles::lastAlloc = 0; }, 1,
         "native/GLESUtils:902: glesFreeUsedTextures: Assertion `lastAlloc != 0' failed"},
        {"head without owner", [] { gles::textures[gles::firstAlloc].owner = nullptr; }, 1,
         "native/GLESUtils:917: glesFreeUsedTextures: Assertion `s->owner != NULL' failed"},
    };
    GLESImage *a = image();
    acquire(a, 10);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_DEATH(
            {
                k.corrupt();
                gles::glesFreeUsedTextures(k.spaceToFree, false);
            },
            k.report);
    }
}

}  // namespace
