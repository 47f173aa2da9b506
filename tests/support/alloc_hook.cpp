#include "alloc_hook.h"

extern "C" void *__real_malloc(size_t size);
extern "C" void *__real_calloc(size_t count, size_t size);
extern "C" void __real_free(void *p);

namespace {
int countdown = 0;
int failuresLeft = 0;
int callCount = 0;
// Recording stays off until the first resetCount(), so that start-up allocations of the test
// program itself are not kept.
bool tracking = false;
std::vector<void *> &allocatedList() {
    static auto *v = new std::vector<void *>;
    return *v;
}
std::vector<void *> &freedList() {
    static auto *v = new std::vector<void *>;
    return *v;
}
}  // namespace

namespace {
bool failThisCall() {
    ++callCount;
    if (countdown > 0 && --countdown == 0) {
        if (--failuresLeft > 0) countdown = 1;
        return true;
    }
    return false;
}
void track(void *p) {
    if (tracking && p) {
        tracking = false;  // the vector's own growth goes through operator new, not here
        allocatedList().push_back(p);
        tracking = true;
    }
}
}  // namespace

extern "C" void *__wrap_malloc(size_t size) {
    if (failThisCall()) return nullptr;
    void *p = __real_malloc(size);
    track(p);
    return p;
}

// The compiler may turn malloc followed by a zero fill into calloc, so calloc counts the same.
extern "C" void *__wrap_calloc(size_t count, size_t size) {
    if (failThisCall()) return nullptr;
    void *p = __real_calloc(count, size);
    track(p);
    return p;
}

extern "C" void __wrap_free(void *p) {
    if (tracking && p) {
        tracking = false;
        freedList().push_back(p);
        tracking = true;
    }
    __real_free(p);
}

namespace allochook {
void failNth(int n, int times) {
    countdown = n;
    failuresLeft = times;
}
void disarm() {
    countdown = 0;
    failuresLeft = 0;
}
int calls() { return callCount; }
void resetCount() {
    callCount = 0;
    allocatedList().clear();
    freedList().clear();
    tracking = true;
}
const std::vector<void *> &allocated() { return allocatedList(); }
const std::vector<void *> &freed() { return freedList(); }
}  // namespace allochook
