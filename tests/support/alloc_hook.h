// alloc_hook.h: the test programs link the library's objects with -Wl,--wrap=malloc, so every
// malloc call made by code linked into the program (the library, not Mesa or libc) goes through
// here; calloc and free likewise. Arm it right before a library call and disarm right after.
#ifndef GLES_TEST_ALLOC_HOOK_H
#define GLES_TEST_ALLOC_HOOK_H

#include <stddef.h>

#include <vector>

namespace allochook {

// The n-th malloc from now (1 = the next) returns null, and so do the `times - 1` after it.
void failNth(int n, int times = 1);
void disarm();
// Calls of malloc since the last resetCount(), failed ones included.
int calls();
void resetCount();
// Successful mallocs and the frees (of non-null pointers) since the last resetCount(), in order,
// so a test can tell what was released and in which order.
const std::vector<void *> &allocated();
const std::vector<void *> &freed();

// Fails the n-th malloc for the lifetime of the object.
struct FailScope {
    explicit FailScope(int n, int times = 1) { failNth(n, times); }
    ~FailScope() { disarm(); }
};

}  // namespace allochook

#endif
