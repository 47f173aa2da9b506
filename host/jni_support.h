// jni_support.h: what the host library's JNI files share: raising a Java exception by class name,
// and the rule by which pointers cross to Java as handles.
#ifndef HOST_JNI_SUPPORT_H
#define HOST_JNI_SUPPORT_H

#include <jni.h>
#include <stdint.h>

// Raises a new exception of the class named in slash form.
inline void throwNew(JNIEnv *env, const char *className, const char *message) {
    jclass cls = env->FindClass(className);
    if (cls == nullptr) return;  // FindClass has raised its own error
    env->ThrowNew(cls, message);
    env->DeleteLocalRef(cls);
}

// Handles cross to Java as a long: the pointer through intptr_t, so sign-extended on 32-bit, the
// same rule as the renderer's handles.
inline jlong toHandle(const void *p) { return static_cast<jlong>(reinterpret_cast<intptr_t>(p)); }
template <typename T>
inline T *fromHandle(jlong handle) {
    return reinterpret_cast<T *>(static_cast<intptr_t>(handle));
}

#endif  // HOST_JNI_SUPPORT_H
