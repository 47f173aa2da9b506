/*
 * Builds a JNIEnv out of a plain function table and keeps a record of what is done through it. The
 * constructor points every table entry at an aborting trap, then replaces the supported ones with
 * Impl's static functions. Each of those gets back from the JNIEnv pointer to its Env and works on
 * that Env's objects, counters and pending exception. References are addresses of entries in
 * objects_ or globals_, and deref turns them back into an Object. Exceptions raised through
 * ThrowNew, a failed lookup or a test callback all meet in raise.
 */
#include "fake_jni.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <utility>

namespace fakejni {

namespace {

// One instantiation per table index, so the function itself knows which entry was called.
template <size_t N>
void trap() {
    fprintf(stderr, "fake JNIEnv: unexpected call of JNI function #%zu\n", N);
    abort();
}

// The fold expression expands to one assignment per index, 0 to kSlots - 1.
template <size_t... N>
void fillTraps(void **slots, std::index_sequence<N...>) {
    ((slots[N] = reinterpret_cast<void *>(&trap<N>)), ...);
}

// Counts the reserved entries at the start of the table too, so trap numbers match the JNI
// function table, where GetVersion is 4.
constexpr size_t kSlots = sizeof(JNINativeInterface_) / sizeof(void *);

}  // namespace

struct Impl {
    // The cast holds because env is Holder's first member, so both have the same address. Moving
    // that member would break every function here.
    static Env &self(JNIEnv *env) { return *reinterpret_cast<Env::Holder *>(env)->self; }

    // Only records the name; the call then goes ahead. The functions that JNI allows with an
    // exception pending do not call this.
    static void checkPending(JNIEnv *env, const char *function) {
        Env &e = self(env);
        if (e.pending()) e.callsWhilePending.push_back(function);
    }

    // Never fails, and makes a new Object per call, so two lookups of one name give different
    // handles.
    static jclass FindClass(JNIEnv *env, const char *name) {
        checkPending(env, "FindClass");
        Object o;
        o.className = name;
        o.isClass = true;
        self(env).liveLocalRefs++;
        return reinterpret_cast<jclass>(self(env).make(std::move(o)));
    }
    static jint ThrowNew(JNIEnv *env, jclass cls, const char *msg) {
        checkPending(env, "ThrowNew");
        Env &e = self(env);
        Object *c = e.deref(cls);
        e.raise(c ? c->className : "?", msg ? msg : "");
        return 0;
    }
    // Hands out a copy as a new Object. The exception stays pending until ExceptionClear.
    static jthrowable ExceptionOccurred(JNIEnv *env) {
        Env &e = self(env);
        if (!e.pending()) return nullptr;
        e.liveLocalRefs++;
        Object o;
        o.className = e.pendingException().className;
        o.message = e.pendingException().message;
        return reinterpret_cast<jthrowable>(e.make(std::move(o)));
    }
    // Raises again a throwable that ExceptionOccurred handed out.
    static jint Throw(JNIEnv *env, jthrowable t) {
        checkPending(env, "Throw");
        Env &e = self(env);
        Object *o = e.deref(t);
        if (o == nullptr) {
            fprintf(stderr, "fake JNIEnv: Throw of an unknown throwable\n");
            abort();
        }
        // The same exception again, not a new one: not added to thrown.
        if (!e.pending_.set) {
            // If another exception is already pending, that one is kept, as in raise.
            e.pending_.set = true;
            e.pending_.value = {o->className, o->message};
        }
        return 0;
    }
    static jboolean ExceptionCheck(JNIEnv *env) { return self(env).pending() ? JNI_TRUE : JNI_FALSE; }
    static void ExceptionClear(JNIEnv *env) { self(env).clearPending(); }
    // Only the count drops; the Object itself stays until the Env is destroyed.
    static void DeleteLocalRef(JNIEnv *env, jobject) { self(env).liveLocalRefs--; }
    static jclass GetObjectClass(JNIEnv *env, jobject obj) {
        checkPending(env, "GetObjectClass");
        Env &e = self(env);
        Object *target = e.deref(obj);
        Object o;
        o.className = "Canvas";
        o.isClass = true;
        // Copied to the class object because GetMethodID sees only the class, not the instance.
        o.hasRunMethod = target && target->hasRunMethod;
        e.liveLocalRefs++;
        return reinterpret_cast<jclass>(e.make(std::move(o)));
    }
    static jmethodID GetMethodID(JNIEnv *env, jclass cls, const char *name, const char *sig) {
        checkPending(env, "GetMethodID");
        Env &e = self(env);
        Object *c = e.deref(cls);
        if (c && c->hasRunMethod && strcmp(name, "run") == 0 && strcmp(sig, "()V") == 0)
            return reinterpret_cast<jmethodID>(&Impl::runMethodTag);
        // As in a VM, a failed lookup leaves an exception pending as well as returning null.
        e.raise("java/lang/NoSuchMethodError", name);
        return nullptr;
    }
    static jobject NewGlobalRef(JNIEnv *env, jobject obj) {
        checkPending(env, "NewGlobalRef");
        Env &e = self(env);
        e.newGlobalRefCalls++;
        Object *target = e.deref(obj);
        if (e.failNewGlobalRef || target == nullptr) return nullptr;
        // target is already resolved, so a global reference made from another global one still
        // works after the first is deleted.
        e.globals_.push_back(std::make_unique<Env::GlobalRef>(Env::GlobalRef{target}));
        auto ref = reinterpret_cast<jobject>(e.globals_.back().get());
        e.liveGlobalRefs.insert(ref);
        return ref;
    }
    static void DeleteGlobalRef(JNIEnv *env, jobject ref) {
        Env &e = self(env);
        e.deleteGlobalRefCalls++;
        if (ref == nullptr) return;
        // Only the set entry goes. The GlobalRef stays in globals_, so its address is not reused
        // and a second delete or a late use is recognised.
        if (e.liveGlobalRefs.erase(ref) == 0) {
            fprintf(stderr, "fake JNIEnv: DeleteGlobalRef of a reference that is not live\n");
            abort();
        }
    }
    static void CallVoidMethod(JNIEnv *env, jobject obj, jmethodID id, ...) {
        checkPending(env, "CallVoidMethod");
        Env &e = self(env);
        e.callVoidMethodCalls++;
        Object *target = e.deref(obj);
        if (target == nullptr || id != reinterpret_cast<jmethodID>(&Impl::runMethodTag)) {
            fprintf(stderr, "fake JNIEnv: CallVoidMethod on a bad object or method\n");
            abort();
        }
        // Counted before the callback, so onRun already sees its own call included.
        target->runCalls++;
        if (target->onRun) target->onRun(e);
    }
    static jsize GetArrayLength(JNIEnv *env, jarray arr) {
        checkPending(env, "GetArrayLength");
        Object *a = self(env).deref(arr);
        if (a == nullptr || !a->isFloatArray) {
            fprintf(stderr, "fake JNIEnv: GetArrayLength on something that is not an array\n");
            abort();
        }
        return static_cast<jsize>(a->floats.size());
    }
    static void GetFloatArrayRegion(JNIEnv *env, jfloatArray arr, jsize start, jsize len,
                                    jfloat *buf) {
        checkPending(env, "GetFloatArrayRegion");
        Env &e = self(env);
        e.getFloatArrayRegionCalls++;
        Object *a = e.deref(arr);
        if (a == nullptr || !a->isFloatArray) {
            // A real VM crashes here.
            fprintf(stderr, "fake JNIEnv: GetFloatArrayRegion on a null or unknown array\n");
            abort();
        }
        jsize size = static_cast<jsize>(a->floats.size());
        // Comparing len with size - start avoids overflow in start + len. With size 6, start 4 and
        // len 3 raise, since 3 > 2, while start 6 with len 0 passes. On failure buf is left
        // untouched.
        if (start < 0 || len < 0 || start > size || len > size - start) {
            e.raise("java/lang/ArrayIndexOutOfBoundsException", "Array region out of bounds");
            return;
        }
        if (len > 0) memcpy(buf, a->floats.data() + start, static_cast<size_t>(len) * sizeof(float));
    }
    // Only its address matters: it serves as the one valid method ID.
    static int runMethodTag;
};

int Impl::runMethodTag = 0;

Env::Env() {
    memset(&table_, 0, sizeof table_);
    // Must come before the assignments below, which it would otherwise overwrite.
    fillTraps(reinterpret_cast<void **>(&table_), std::make_index_sequence<kSlots>{});
    table_.FindClass = &Impl::FindClass;
    table_.ThrowNew = &Impl::ThrowNew;
    table_.ExceptionOccurred = &Impl::ExceptionOccurred;
    table_.Throw = &Impl::Throw;
    table_.ExceptionCheck = &Impl::ExceptionCheck;
    table_.ExceptionClear = &Impl::ExceptionClear;
    table_.DeleteLocalRef = &Impl::DeleteLocalRef;
    table_.GetObjectClass = &Impl::GetObjectClass;
    table_.GetMethodID = &Impl::GetMethodID;
    table_.NewGlobalRef = &Impl::NewGlobalRef;
    table_.DeleteGlobalRef = &Impl::DeleteGlobalRef;
    table_.CallVoidMethod = &Impl::CallVoidMethod;
    table_.GetArrayLength = &Impl::GetArrayLength;
    table_.GetFloatArrayRegion = &Impl::GetFloatArrayRegion;
    // The holder points into this Env, so the Env must stay at one address.
    holder_.env.functions = &table_;
    holder_.self = this;
}

Env::~Env() = default;

// Each Object is allocated separately, so handles stay valid when the vector grows.
Object *Env::make(Object o) {
    objects_.push_back(std::make_unique<Object>(std::move(o)));
    return objects_.back().get();
}

jfloatArray Env::floatArray(std::vector<float> values) {
    Object o;
    o.className = "[F";
    o.isFloatArray = true;
    o.floats = std::move(values);
    return reinterpret_cast<jfloatArray>(make(std::move(o)));
}

// Not counted in liveLocalRefs, which covers only references made through the JNI functions.
jobject Env::object(bool hasRunMethod, std::function<void(Env &)> onRun) {
    Object o;
    o.className = "Canvas";
    o.hasRunMethod = hasRunMethod;
    o.onRun = std::move(onRun);
    return reinterpret_cast<jobject>(make(std::move(o)));
}

Object *Env::deref(jobject ref) const {
    if (ref == nullptr) return nullptr;
    // A deleted global reference is still found here, but gives null because it has left
    // liveGlobalRefs.
    for (const auto &g : globals_)
        if (reinterpret_cast<jobject>(g.get()) == ref)
            return liveGlobalRefs.count(ref) ? g->target : nullptr;
    for (const auto &o : objects_)
        if (reinterpret_cast<jobject>(o.get()) == ref) return o.get();
    return nullptr;
}

// Every exception is logged but only the first becomes pending: raising A then B leaves two
// entries in thrown and A pending.
void Env::raise(const std::string &className, const std::string &message) {
    thrown.push_back({className, message});
    if (!pending_.set) {
        pending_.set = true;
        pending_.value = {className, message};
    }
}

}  // namespace fakejni
