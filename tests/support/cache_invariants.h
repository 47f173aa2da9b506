// cache_invariants.h: checks of the texture cache's slot table for tests, property tests and
// fuzzers, and the small helpers that make images for them.
//
// The static invariants (every usable slot on exactly one of the two lists, owners on the allocated
// list only and matching their references, the byte total, the needed run at the tail) are read
// from the table as it stands. Reuse order is a property of a change, so it is checked between two
// snapshots taken before and after one operation.
#ifndef GLES_TEST_CACHE_INVARIANTS_H
#define GLES_TEST_CACHE_INVARIANTS_H

#include "gles_private.h"

#include <stdint.h>
#include <string>
#include <vector>

namespace cachecheck {

// Invariants 1 to 5 on the current table: "" when all hold, else a description of the first
// violation. Before the table is built, the module state must have its load-time list values.
std::string checkInvariants();

// The lists as they stand, for comparing two moments.
struct Snapshot {
    std::vector<int32_t> freeList;   // from firstFree
    std::vector<int32_t> allocList;  // from firstAlloc, oldest first
    std::vector<GLuint> names;       // textureName of every entry (index = slot)
    std::vector<GLESTextureRef *> owners;
};
Snapshot snapshot();

// Invariant 6 between `before` and `after` one operation: the slots taken came from the head of
// the free list, and the slots freed were put at its head, ahead of the slots already free, in
// the order they had on the allocated list, as one run of it. "" when that holds.
std::string checkReuseOrder(const Snapshot &before, const Snapshot &after);

// Both of the above, for tests that check after every step.
std::string checkAll(const Snapshot &before);

// "1, 2, 3" for messages.
std::string listText(const std::vector<int32_t> &list);

// A zero-filled image record from malloc, as the producer makes them, with `pixelBytes` of pixels
// (none when 0), for the disposal functions to free.
GLESImage *newImage(size_t pixelBytes = 16);

}  // namespace cachecheck

#endif  // GLES_TEST_CACHE_INVARIANTS_H
