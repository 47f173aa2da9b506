/*
 * Builds a JNI function table whose slots first lead to an abort, then replaces the few that have
 * an implementation here. Array handles are FloatArray records under a cast, so the array
 * functions accept only what floatArray returned.
 */
#include "bench_jni.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace benchjni {

namespace {

struct FloatArray {
    jsize length;
    float *data;
};

// References made minus those deleted; a count that keeps rising means some are not given back.
long globalRefs = 0;
JNINativeInterface_ table;
JNIEnv theEnv;

void trap() {
    fputs("bench JNIEnv: a JNI function the benchmark does not provide was called\n", stderr);
    abort();
}

FloatArray *arrayOf(jarray a) { return reinterpret_cast<FloatArray *>(a); }

jboolean JNICALL exceptionCheck(JNIEnv *) { return JNI_FALSE; }
jthrowable JNICALL exceptionOccurred(JNIEnv *) { return nullptr; }
jsize JNICALL getArrayLength(JNIEnv *, jarray a) { return arrayOf(a)->length; }
void JNICALL getFloatArrayRegion(JNIEnv *, jfloatArray a, jsize start, jsize len, jfloat *buf) {
    FloatArray *array = arrayOf(a);
    // No exception can be reported here, so a bad range aborts. With length 16, start 10 and len 6
    // pass (16 > 16 is false); len 7 aborts.
    if (start < 0 || len < 0 || start + len > array->length) trap();
    memcpy(buf, array->data + start, static_cast<size_t>(len) * sizeof(float));
}
jobject JNICALL newGlobalRef(JNIEnv *, jobject o) {
    ++globalRefs;
    return o;
}
void JNICALL deleteGlobalRef(JNIEnv *, jobject) { --globalRefs; }

}  // namespace

JNIEnv *env() {
    // Static storage starts zeroed, so a null pointer means the table is not filled yet.
    if (theEnv.functions == nullptr) {
        void **slots = reinterpret_cast<void **>(&table);
        // The table is filled as a row of pointers; this must precede the assignments below, which
        // it would overwrite.
        for (size_t i = 0; i < sizeof table / sizeof(void *); ++i)
            slots[i] = reinterpret_cast<void *>(&trap);
        table.ExceptionCheck = exceptionCheck;
        table.ExceptionOccurred = exceptionOccurred;
        table.GetArrayLength = getArrayLength;
        table.GetFloatArrayRegion = getFloatArrayRegion;
        table.NewGlobalRef = newGlobalRef;
        table.DeleteGlobalRef = deleteGlobalRef;
        theEnv.functions = &table;
    }
    return &theEnv;
}

jfloatArray floatArray(const float *values, int length) {
    auto *a = static_cast<FloatArray *>(malloc(sizeof(FloatArray)));
    a->length = length;
    // Length 0 still allocates one float, and the copy then moves nothing.
    a->data = static_cast<float *>(malloc(static_cast<size_t>(length > 0 ? length : 1) * sizeof(float)));
    memcpy(a->data, values, static_cast<size_t>(length) * sizeof(float));
    return reinterpret_cast<jfloatArray>(a);
}

long liveGlobalRefs() { return globalRefs; }

}  // namespace benchjni
