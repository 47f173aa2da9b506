#include "cache_invariants.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>

using namespace gles;

namespace cachecheck {

namespace {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

enum Where : uint8_t { kNowhere, kFree, kAllocated };

}  // namespace

std::string listText(const std::vector<int32_t> &list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(list[i]);
    }
    return out.empty() ? "(empty)" : out;
}

std::string checkInvariants() {
    if (!textureBufferInitialized) {
        if (textures != nullptr || textureTableEntries != 0)
            return "a table exists but is not marked as built";
        if (firstFree != 1 || firstAlloc != 0 || lastAlloc != 0 || totalSizeOfTextures != 0)
            return format("before the table is built: firstFree %d, firstAlloc %d, lastAlloc %d, "
                          "total %d (want 1, 0, 0, 0)",
                          firstFree, firstAlloc, lastAlloc, totalSizeOfTextures);
        return "";
    }
    const int32_t n = textureTableEntries;
    if (textures == nullptr || n < 2)
        return format("built table has %d entries at %p", n, static_cast<void *>(textures));
    std::vector<uint8_t> where(static_cast<size_t>(n), kNowhere);

    // 1: the free list, singly linked, ends with 0 and has no cycle.
    for (int32_t ix = firstFree; ix != 0; ix = textures[ix].next) {
        if (ix < 1 || ix >= n) return format("free list reaches index %d, outside 1..%d", ix, n - 1);
        if (where[ix] != kNowhere) return format("slot %d comes twice on the free list", ix);
        where[ix] = kFree;
    }
    // 1: the allocated list, doubly linked from firstAlloc to lastAlloc.
    if ((firstAlloc == 0) != (lastAlloc == 0))
        return format("allocated list ends disagree: firstAlloc %d, lastAlloc %d", firstAlloc,
                      lastAlloc);
    int32_t prev = 0;
    for (int32_t ix = firstAlloc; ix != 0; ix = textures[ix].next) {
        if (ix < 1 || ix >= n)
            return format("allocated list reaches index %d, outside 1..%d", ix, n - 1);
        if (where[ix] == kFree) return format("slot %d is on both lists", ix);
        if (where[ix] == kAllocated) return format("slot %d comes twice on the allocated list", ix);
        where[ix] = kAllocated;
        if (textures[ix].prev != prev)
            return format("slot %d on the allocated list has prev %d, want %d", ix,
                          textures[ix].prev, prev);
        prev = ix;
    }
    if (prev != lastAlloc)
        return format("allocated list ends at slot %d but lastAlloc is %d", prev, lastAlloc);
    for (int32_t i = 1; i < n; ++i)
        if (where[i] == kNowhere) return format("slot %d is on neither list", i);

    // 2 and 3: owners exactly on the allocated list, each naming its slot and texture.
    int64_t sum = 0;
    for (int32_t i = 1; i < n; ++i) {
        const GLESTextureSlot &s = textures[i];
        if (where[i] == kFree) {
            if (s.owner != nullptr) return format("free slot %d has an owner", i);
            continue;
        }
        if (s.owner == nullptr) return format("allocated slot %d has no owner", i);
        if (s.owner->slotIndex != i)
            return format("owner of slot %d names slot %d", i, s.owner->slotIndex);
        if (s.owner->textureName != s.textureName)
            return format("owner of slot %d holds texture %u, the slot %u", i,
                          s.owner->textureName, s.textureName);
        sum += s.size;
    }
    // 4: the total.
    if (sum != totalSizeOfTextures)
        return format("totalSizeOfTextures is %d, the allocated slots' sizes add up to %lld",
                      totalSizeOfTextures, static_cast<long long>(sum));
    // 5: acquisition order. Stamps along the list grow (in flushCounter's wrapping sense), so the
    // number of flushes since each stamp never grows from head to tail and those needed in this
    // flush (0 flushes ago) form the tail.
    uint32_t lastAge = UINT32_MAX;
    for (int32_t ix = firstAlloc; ix != 0; ix = textures[ix].next) {
        uint32_t age = flushCounter - textures[ix].lastFlush;
        if (age > lastAge)
            return format("slot %d, stamped %u flushes ago, comes after a slot stamped %u ago", ix,
                          age, lastAge);
        lastAge = age;
    }
    return "";
}

Snapshot snapshot() {
    Snapshot s;
    if (!textureBufferInitialized || textures == nullptr) {
        s.freeList.clear();  // nothing is linked yet
        return s;
    }
    const int32_t n = textureTableEntries;
    // Bounded walks, so that a broken list shows up in checkInvariants rather than hanging here.
    for (int32_t ix = firstFree, k = 0; ix > 0 && ix < n && k < n; ix = textures[ix].next, ++k)
        s.freeList.push_back(ix);
    for (int32_t ix = firstAlloc, k = 0; ix > 0 && ix < n && k < n; ix = textures[ix].next, ++k)
        s.allocList.push_back(ix);
    s.names.resize(static_cast<size_t>(n));
    s.owners.resize(static_cast<size_t>(n));
    for (int32_t i = 1; i < n; ++i) {
        s.names[i] = textures[i].textureName;
        s.owners[i] = textures[i].owner;
    }
    return s;
}

std::string checkReuseOrder(const Snapshot &before, const Snapshot &after) {
    if (before.names.empty()) return "";  // the table was built by this operation
    const std::vector<int32_t> &oldFree = before.freeList, &newFree = after.freeList;
    std::set<int32_t> wasFree(oldFree.begin(), oldFree.end());
    // The new free list is the newly freed run followed by what is left of the old one.
    size_t runLength = 0;
    while (runLength < newFree.size() && !wasFree.count(newFree[runLength])) ++runLength;
    size_t kept = newFree.size() - runLength;
    if (kept > oldFree.size())
        return "free list after: " + listText(newFree) + "; before: " + listText(oldFree);
    size_t taken = oldFree.size() - kept;
    for (size_t j = 0; j < kept; ++j)
        if (newFree[runLength + j] != oldFree[taken + j])
            return "slots already free were not kept in order behind the freed ones: before " +
                   listText(oldFree) + ", after " + listText(newFree);
    // The slots that left the free list are its head and are now in use.
    std::set<int32_t> nowAllocated(after.allocList.begin(), after.allocList.end());
    for (size_t j = 0; j < taken; ++j)
        if (!nowAllocated.count(oldFree[j]))
            return format("slot %d left the free list but is not allocated", oldFree[j]);
    // The freed run is one run of the old allocated list, in its order.
    if (runLength > 0) {
        auto at = std::find(before.allocList.begin(), before.allocList.end(), newFree[0]);
        if (at == before.allocList.end())
            return format("slot %d was freed but was not allocated", newFree[0]);
        size_t pos = static_cast<size_t>(at - before.allocList.begin());
        for (size_t j = 0; j < runLength; ++j)
            if (pos + j >= before.allocList.size() || before.allocList[pos + j] != newFree[j])
                return "freed slots " +
                       listText(std::vector<int32_t>(newFree.begin(), newFree.begin() + runLength)) +
                       " are not a run of the allocated list " + listText(before.allocList);
    }
    // Every slot that left the allocated list went to the head of the free list.
    std::set<int32_t> run(newFree.begin(), newFree.begin() + runLength);
    for (int32_t ix : before.allocList)
        if (!nowAllocated.count(ix) && !run.count(ix))
            return format("slot %d left the allocated list but is not at the free list's head", ix);
    return "";
}

std::string checkAll(const Snapshot &before) {
    std::string e = checkInvariants();
    if (!e.empty()) return e;
    return checkReuseOrder(before, snapshot());
}

GLESImage *newImage(size_t pixelBytes) {
    auto *image = static_cast<GLESImage *>(malloc(sizeof(GLESImage)));
    memset(image, 0, sizeof *image);
    if (pixelBytes > 0) {
        image->pixels = malloc(pixelBytes);
        memset(image->pixels, 0, pixelBytes);
    }
    return image;
}

}  // namespace cachecheck
