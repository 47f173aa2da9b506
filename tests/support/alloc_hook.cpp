#include "alloc_hook.h"

extern "C" void *__real_malloc(size_t size);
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

extern "C" void *__wrap_malloc(size_t size) {
    ++callCount;
    if (countdown > 0 && --countdown == 0) {
        if (--failuresLeft > 0) countdown = 1;
        return nullptr;
    }
    void *p = __real_malloc(size);
    if (tracking && p) {
        tracking = false;  // the vector's own growth goes through operator new, not here
        allocatedList().push_back(p);
        tracking = true;
    }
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
