// fake_jni.h: a JNIEnv for tests without a VM. A real JNINativeInterface_ table in which the
// functions the library calls are implemented and every other entry aborts with its index, so a
// test sees each exception raised, each reference made and freed, and each callback.
#ifndef GLES_TEST_FAKE_JNI_H
#define GLES_TEST_FAKE_JNI_H

#include <jni.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fakejni {

class Env;

struct Object {
    std::string className;           // "java/lang/Object", or the class a FindClass named
    bool isClass = false;
    bool hasRunMethod = false;       // the class declares run()V
    std::vector<float> floats;       // a float[]
    bool isFloatArray = false;
    int runCalls = 0;
    std::function<void(Env &)> onRun;  // what run() does (it may throw through env.raise)
    std::string message;             // of a throwable handed out by ExceptionOccurred
};

struct Thrown {
    std::string className;
    std::string message;
};

class Env {
  public:
    Env();
    ~Env();
    Env(const Env &) = delete;
    Env &operator=(const Env &) = delete;

    JNIEnv *env() { return &holder_.env; }
    operator JNIEnv *() { return env(); }

    // Objects live as long as the Env. A "local reference" is the object's own address.
    jfloatArray floatArray(std::vector<float> values);
    jobject object(bool hasRunMethod, std::function<void(Env &)> onRun = {});
    Object *deref(jobject ref) const;  // follows global references; null if unknown or deleted

    // Exceptions.
    bool pending() const { return pending_.has_value(); }
    const Thrown &pendingException() const { return *pending_; }
    void raise(const std::string &className, const std::string &message);
    void clearPending() { pending_.reset(); }
    std::vector<Thrown> thrown;  // every exception raised, in order

    // Reference bookkeeping.
    std::set<jobject> liveGlobalRefs;
    int newGlobalRefCalls = 0;
    int deleteGlobalRefCalls = 0;
    int liveLocalRefs = 0;  // made by FindClass, GetObjectClass, ExceptionOccurred; minus deletes
    bool failNewGlobalRef = false;
    int callVoidMethodCalls = 0;
    int getFloatArrayRegionCalls = 0;
    // JNI calls made while an exception was pending, other than those JNI allows then.
    std::vector<std::string> callsWhilePending;

  private:
    struct Holder {
        JNIEnv env;
        Env *self;
    };
    struct GlobalRef {
        Object *target;
    };
    friend struct Impl;
    Holder holder_;
    JNINativeInterface_ table_;
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<std::unique_ptr<GlobalRef>> globals_;
    struct OptionalThrown {
        bool set = false;
        Thrown value;
        bool has_value() const { return set; }
        const Thrown &operator*() const { return value; }
        void reset() { set = false; }
    } pending_;
    Object *make(Object o);
};

}  // namespace fakejni

#endif  // GLES_TEST_FAKE_JNI_H
