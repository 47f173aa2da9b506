// Seeded random runs of the texture cache against a plain model of it: acquisitions, releases,
// eviction passes, freeing all, flushes (draining the deferred-deletion list as the flush does, then
// advancing flushCounter), disposals the way the host makes them, and schedulings, over a few
// hundred images. After every operation: the table's invariants, the reuse order, and the model's
// lists, total, results and each image's slot. CACHE_PROPERTY_SEED and CACHE_PROPERTY_OPS replace
// the fixed seed and length, to explore further.
#include "cache_invariants.h"
#include "gl_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>
#include <sstream>

using cachecheck::listText;

namespace {

using List = std::vector<int32_t>;

// The cache as its description reads, in 64-bit arithmetic, for sizes inside the contract.
struct Model {
    struct Slot {
        int owner = -1;  // image id
        int64_t size = 0;
        uint32_t lastFlush = 0;
    };
    struct Image {
        int32_t slotIndex = 0;
        bool scheduled = false;
    };
    std::vector<Slot> slots;
    List freeList, allocList;
    int64_t total = 0;
    int64_t budget;
    double load;
    uint32_t counter = 0;
    std::vector<Image> images;
    std::vector<int> scheduled;  // head first
    int roomMade = 0, forced = 0;  // acquisitions that had to make room, and to force it

    Model(int entries, int64_t budget, double load, int imageCount)
        : slots(static_cast<size_t>(entries)), budget(budget), load(load),
          images(static_cast<size_t>(imageCount)) {
        for (int32_t i = 1; i < entries; ++i) freeList.push_back(i);
    }

    int64_t evict(int64_t space, bool force) {
        int64_t freed = 0, more = space;
        size_t k = 0;
        while (k < allocList.size() && more > 0) {
            Slot &s = slots[allocList[k]];
            if (s.lastFlush == counter && !force) break;
            s.owner = -1;
            total -= s.size;
            freed += s.size;
            more -= s.size;
            ++k;
        }
        freeList.insert(freeList.begin(), allocList.begin(), allocList.begin() + k);
        allocList.erase(allocList.begin(), allocList.begin() + k);
        return freed;
    }
    int acquire(int id, int64_t size) {
        int32_t n = images[id].slotIndex;
        int result;
        if (n != 0 && slots[n].owner == id) {
            allocList.erase(std::find(allocList.begin(), allocList.end(), n));
            allocList.push_back(n);
            result = 1;
        } else {
            if (freeList.empty() || size + total > budget) {
                int64_t amount = std::max(budget, total) - static_cast<int64_t>(budget * load);
                int64_t space = std::max(amount, size);
                evict(space, false);
                ++roomMade;
                if (freeList.empty()) {
                    evict(space, true);
                    ++forced;
                }
            }
            n = freeList.front();
            freeList.erase(freeList.begin());
            slots[n].owner = id;
            slots[n].size = size;
            total += size;
            allocList.push_back(n);
            images[id].slotIndex = n;
            result = 0;
        }
        slots[n].lastFlush = counter;
        return result;
    }
    void release(int id) {
        int32_t n = images[id].slotIndex;
        if (n == 0 || slots[n].owner < 0) return;
        slots[n].owner = -1;
        allocList.erase(std::find(allocList.begin(), allocList.end(), n));
        freeList.insert(freeList.begin(), n);
        total -= slots[n].size;
        slots[n].size = 0;
    }
    int needed(int id) const {
        int32_t n = images[id].slotIndex;
        return n > 0 && slots[n].lastFlush == counter ? 1 : 0;
    }
    void dispose(int id) {
        release(id);
        images[id] = Image();  // the producer's next image in this place starts without a slot
    }
    void schedule(int id) {
        if (images[id].scheduled) return;
        images[id].scheduled = true;
        scheduled.insert(scheduled.begin(), id);
    }
};

// How often each operation comes, in percent: flush, acquire, release, eviction pass, free all,
// give up (the host's way: schedule if needed, else dispose), schedule, ask whether needed.
struct Mix {
    int flush, acquire, release, pass, freeAll, giveUp, schedule, query;
};

struct Config {
    const char *name;
    int entries;
    jint kilobytes;
    float load;
    int images;
    jint maxSize;
    Mix mix;
    unsigned seed;
    bool reachesForcedPass;
};

std::ostream &operator<<(std::ostream &os, const Config &c) { return os << c.name; }

class CacheProperty : public glestest::GLTest, public testing::WithParamInterface<Config> {
  protected:
    void TearDown() override {
        for (GLESImage *im : pool) {
            // Scheduled ones are on the list; freeing them here is the end of the process for them.
            free(im->pixels);
            free(im);
        }
        GLTest::TearDown();
    }
    std::vector<GLESImage *> pool;
};

std::string describe(const char *what, int id, long value = 0) {
    std::ostringstream s;
    s << what << "(image " << id << ", " << value << ")";
    return s.str();
}

TEST_P(CacheProperty, AgreesWithTheModelAfterEveryOperation) {
    const Config c = GetParam();
    unsigned seed = c.seed;
    int ops = 5000;
    if (const char *s = getenv("CACHE_PROPERTY_SEED")) seed = static_cast<unsigned>(atoi(s));
    if (const char *s = getenv("CACHE_PROPERTY_OPS")) ops = atoi(s);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    gli::setRecording(false);  // thousands of calls; the GL checks below use glIsTexture instead
    glesSetTextureCacheBufferSize(c.entries);
    glesSetTextureCacheSize(c.kilobytes);
    glesSetTextureCacheLoad(c.load);
    Model m(c.entries, static_cast<int64_t>(c.kilobytes) * 1024, c.load, c.images);
    for (int i = 0; i < c.images; ++i) pool.push_back(cachecheck::newImage(16));
    auto id = [&](GLESImage *im) {
        return static_cast<int>(std::find(pool.begin(), pool.end(), im) - pool.begin());
    };

    // The first acquisition builds the table; the dummy texture is bound right after it.
    GLuint dummy = 0;
    std::deque<std::string> recent;  // the last operations, for the failure message
    std::set<int> counts;            // which paths the run took, to show it is not idle
    for (int op = 0; op < ops; ++op) {
        cachecheck::Snapshot before = cachecheck::snapshot();
        const Mix &x = c.mix;
        const int total = x.flush + x.acquire + x.release + x.pass + x.freeAll + x.giveUp +
                          x.schedule + x.query;
        int roll = pick(total);
        int bound = 0;
        auto is = [&](int share) { return roll < (bound += share); };
        int who = pick(c.images);
        GLESImage *im = pool[who];
        std::string what;
        if (is(x.flush)) {
            // The flush's drain: newest scheduled first, each disposed of, then the counter.
            std::vector<int> order;
            for (GLESImage *s = GLESUtils_imagesScheduledForDeletion; s; s = s->nextScheduled)
                order.push_back(id(s));
            ASSERT_EQ(order, m.scheduled) << "seed " << seed << " op " << op;
            while (GLESImage *s = GLESUtils_imagesScheduledForDeletion) {
                GLESUtils_imagesScheduledForDeletion = s->nextScheduled;
                int sid = id(s);
                glesDisposeImage(s);
                pool[sid] = cachecheck::newImage(16);
                m.dispose(sid);
                // Each disposal is one release: check the reuse order one by one.
                ASSERT_EQ(cachecheck::checkAll(before), "") << "seed " << seed << " op " << op;
                before = cachecheck::snapshot();
            }
            m.scheduled.clear();
            ++flushCounter;
            ++m.counter;
            what = "flush";
            counts.insert(0);
        } else if (is(x.acquire)) {
            jint size = 1 + pick(c.maxSize);
            int want = m.acquire(who, size);
            int got = glesGetTexture(&im->texture, size);
            if (dummy == 0) {
                GLint bound = 0;
                glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
                dummy = static_cast<GLuint>(bound);
            }
            if (got == 0) glBindTexture(GL_TEXTURE_2D, im->texture.textureName);
            what = describe("acquire", who, size);
            ASSERT_EQ(got, want) << what << ", seed " << seed << " op " << op;
            counts.insert(got == 1 ? 1 : 2);
        } else if (is(x.release)) {
            m.release(who);
            glesReleaseTexture(&im->texture);
            what = describe("release", who);
        } else if (is(x.pass)) {
            jint space = 1 + pick(2 * c.maxSize);
            bool force = pick(4) == 0;
            int64_t want = m.evict(space, force);
            jint got = gles::glesFreeUsedTextures(space, force);
            what = describe(force ? "forced pass" : "pass", who, space);
            ASSERT_EQ(got, want) << what << ", seed " << seed << " op " << op;
        } else if (is(x.freeAll)) {
            int64_t want = m.evict(m.budget, false);
            EXPECT_EQ(glesFreeAllTextures(), want) << "seed " << seed << " op " << op;
            what = "free all";
        } else if (is(x.giveUp)) {
            // The host gives up an image: scheduled while a queued job may still draw it.
            if (m.images[who].scheduled) continue;
            int needed = glesNeededInFlush(im);
            ASSERT_EQ(needed, m.needed(who)) << "seed " << seed << " op " << op;
            if (needed) {
                glesScheduleForDeletion(im);
                m.schedule(who);
                what = describe("give up: schedule", who);
                counts.insert(3);
            } else {
                glesDisposeImage(im);
                pool[who] = cachecheck::newImage(16);
                m.dispose(who);
                what = describe("give up: dispose", who);
                counts.insert(4);
            }
        } else if (is(x.schedule)) {
            glesScheduleForDeletion(im);  // also again, which must change nothing
            m.schedule(who);
            what = describe("schedule", who);
        } else {
            ASSERT_EQ(glesNeededInFlush(im), m.needed(who)) << "seed " << seed << " op " << op;
            what = describe("needed in flush", who);
        }
        recent.push_back(what);
        if (recent.size() > 8) recent.pop_front();
        auto context = [&] {
            std::string s = "seed " + std::to_string(seed) + ", op " + std::to_string(op) +
                            "; last operations:";
            for (const std::string &r : recent) s += " " + r + ";";
            return s;
        };

        std::string broken = cachecheck::checkAll(before);
        ASSERT_EQ(broken, "") << context();
        cachecheck::Snapshot after = cachecheck::snapshot();
        if (after.names.empty()) continue;  // nothing acquired yet
        ASSERT_EQ(after.freeList, m.freeList) << context();
        ASSERT_EQ(after.allocList, m.allocList) << context();
        ASSERT_EQ(getTotalSizeOfCachedTextures(), m.total) << context();
        for (int32_t n : m.allocList) {
            const gles::GLESTextureSlot &s = gles::textures[n];
            ASSERT_EQ(s.owner, &pool[m.slots[n].owner]->texture) << "slot " << n << "; " << context();
            ASSERT_EQ(s.size, m.slots[n].size) << "slot " << n << "; " << context();
        }
        for (int32_t n = 1; n < c.entries; ++n)
            ASSERT_EQ(gles::textures[n].lastFlush, m.slots[n].lastFlush) << "slot " << n << "; " << context();
        for (int i = 0; i < c.images; ++i)
            ASSERT_EQ(pool[i]->texture.slotIndex, m.images[i].slotIndex) << "image " << i << "; " << context();

        // Textures: every name this operation gave up is gone unless a slot holds it again (Mesa
        // may reuse names), every name a slot now holds is a texture, and the dummy stays.
        std::set<GLuint> held;
        for (int32_t n : after.allocList) held.insert(after.names[n]);
        for (int32_t n = 1; n < c.entries; ++n) {
            bool wasHeld = before.names.size() > static_cast<size_t>(n) && before.owners[n];
            bool changed = !wasHeld || !after.owners[n] || after.names[n] != before.names[n];
            if (wasHeld && changed && !held.count(before.names[n]))
                ASSERT_FALSE(glIsTexture(before.names[n])) << "slot " << n << "; " << context();
            if (after.owners[n] && (!wasHeld || changed))
                ASSERT_TRUE(glIsTexture(after.names[n])) << "slot " << n << "; " << context();
        }
        ASSERT_FALSE(held.count(dummy)) << context();
        if (op % 97 == 0) ASSERT_TRUE(glIsTexture(dummy)) << context();
    }
    // The run reached the paths that matter: hits, misses, flushes, both ways of giving up.
    EXPECT_EQ(counts, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_GT(m.roomMade, 0);
    if (c.reachesForcedPass) EXPECT_GT(m.forced, 0);
    gli::setRecording(true);
}

const Config kConfigs[] = {
    // The defaults, 399 slots and 4 MiB, kept full: both the slot count and the budget run out.
    {"Defaults", 400, 4096, 0, 500, 24000, {3, 86, 2, 1, 0, 4, 2, 2}, 1, false},
    // A small table whose slots are often all needed in this flush: forced passes.
    {"FewSlotsRarelyFlushed", 16, 1024, 0.5f, 100, 65536, {2, 60, 8, 4, 3, 10, 5, 8}, 2, true},
    // Load 1: each eviction frees about the new texture's size.
    {"LoadOne", 64, 256, 1, 200, 16384, {8, 54, 8, 4, 3, 8, 5, 10}, 3, false},
    // Textures up to several times the budget, extended temporarily.
    {"TexturesLargerThanTheBudget", 400, 64, 2, 300, 200000, {6, 56, 8, 4, 3, 8, 5, 10}, 4, false},
};

INSTANTIATE_TEST_SUITE_P(Seeded, CacheProperty, testing::ValuesIn(kConfigs),
                         [](const testing::TestParamInfo<Config> &info) { return std::string(info.param.name); });

}  // namespace
