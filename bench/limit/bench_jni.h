// bench_jni.h: the cheapest JNIEnv that can drive the library's natives, standing in for the VM in
// the benchmark programs. Float arrays are plain records; a global reference is the array itself,
// so that what the VM's side costs stays small next to the library's and Mesa's.
#ifndef GLES_BENCH_JNI_H
#define GLES_BENCH_JNI_H

#include <jni.h>

namespace benchjni {

// Makes the environment; every JNI function the natives do not need aborts with its name.
JNIEnv *env();

// A float[] of `length` elements, copied from `values`; never freed (the scenes are made once).
jfloatArray floatArray(const float *values, int length);

// Global references made and deleted so far.
long liveGlobalRefs();

}  // namespace benchjni

#endif  // GLES_BENCH_JNI_H
