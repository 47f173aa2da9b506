// call_tally.h: counts, by name, of the GL and EGL calls that the test interposer does not record
// (call_tally.cpp, preloaded after the interposer).
#ifndef GLES_BENCH_CALL_TALLY_H
#define GLES_BENCH_CALL_TALLY_H

#include <stddef.h>

extern "C" {
// Zeroes every count and counts from now on; stops counting.
void callTallyStart();
void callTallyStop();
// The entry points counted, by number from 0, with their counts since the last start.
int callTallyEntries();
const char *callTallyName(int entry);
size_t callTallyCount(int entry);
}

#endif  // GLES_BENCH_CALL_TALLY_H
