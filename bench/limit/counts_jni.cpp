// The natives of glesswing.Counts: every GL and EGL call of a stretch of a Java program's frames,
// written to a file, for bench/part8_swing.sh to count. The test interposer (which records the calls it
// defines, in order, with their arguments) and call_tally (which counts the rest by name) are
// preloaded into the VM; this library links to both and finds the preloaded copies.
//
// The file has one section per call of nativeSection: a line "== NAME", then each recorded call
// as the interposer writes it ("glDrawArrays(0x0004, 0, 6)"), one a line, in order, then a line
// "+ FUNCTION COUNT" for each function call_tally counted.
#include "call_tally.h"
#include "interposer.h"

#include <dlfcn.h>
#include <jni.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// The object that the program's global scope finds `name` in first: the one a library loaded
// later binds its call to (the global scope comes before the library's own dependencies).
std::string firstDefinition(void *program, const char *name) {
    Dl_info info{};
    void *f = dlsym(program, name);
    if (f == nullptr || dladdr(f, &info) == 0 || info.dli_fname == nullptr) return "nowhere";
    return info.dli_fname;
}

bool endsWith(const std::string &s, const char *tail) {
    const size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

extern "C" {

// Null where each GL and EGL call the library makes reaches the interposer or call_tally first:
// both preloaded, the interposer first. Else what is wrong.
JNIEXPORT jstring JNICALL Java_glesswing_Counts_nativeCheck(JNIEnv *env, jclass) {
    void *program = dlopen(nullptr, RTLD_NOW);
    std::string wrong;
    for (const char *name : {"glDrawArrays", "glDrawElements", "eglSwapBuffers", "eglMakeCurrent"}) {
        const std::string at = firstDefinition(program, name);
        if (!endsWith(at, "/liblimit_interposer.so")) wrong += std::string(" ") + name + " in " + at + ";";
    }
    for (int e = 0; e < callTallyEntries(); ++e) {
        const std::string at = firstDefinition(program, callTallyName(e));
        if (!endsWith(at, "/liblimit_interposer.so") && !endsWith(at, "/libcall_tally.so"))
            wrong += std::string(" ") + callTallyName(e) + " in " + at + ";";
    }
    if (program != nullptr) dlclose(program);
    if (wrong.empty()) return nullptr;
    wrong = "calls that neither the interposer nor the tally sees (preload both, the interposer first):" + wrong;
    return env->NewStringUTF(wrong.c_str());
}

// Nothing recorded or counted from now on, and the buffers left as the driver leaves them at a
// swap (the interposer paints a buffer not kept, for the tests).
JNIEXPORT void JNICALL Java_glesswing_Counts_nativeOff(JNIEnv *, jclass) {
    gli::setRecording(false);
    gli::setPoisonOnSwap(false);
    callTallyStop();
    gli::clear();
}

JNIEXPORT void JNICALL Java_glesswing_Counts_nativeStart(JNIEnv *, jclass) {
    gli::clear();
    gli::setRecording(true);
    callTallyStart();
}

// Appends the calls since the last start or section to the file as a section; recording goes on.
// False where the file cannot be written.
JNIEXPORT jboolean JNICALL Java_glesswing_Counts_nativeSection(JNIEnv *env, jclass, jstring name,
                                                              jstring path) {
    gli::setRecording(false);
    callTallyStop();
    const char *n = env->GetStringUTFChars(name, nullptr);
    const char *p = env->GetStringUTFChars(path, nullptr);
    bool ok = false;
    if (n != nullptr && p != nullptr) {
        if (FILE *f = fopen(p, "a")) {
            fprintf(f, "== %s\n", n);
            for (const gli::Call &c : gli::calls()) fprintf(f, "%s\n", c.text.c_str());
            for (int e = 0; e < callTallyEntries(); ++e)
                if (callTallyCount(e) > 0) fprintf(f, "+ %s %zu\n", callTallyName(e), callTallyCount(e));
            ok = fclose(f) == 0;
        }
    }
    if (n != nullptr) env->ReleaseStringUTFChars(name, n);
    if (p != nullptr) env->ReleaseStringUTFChars(path, p);
    gli::clear();
    gli::setRecording(true);
    callTallyStart();
    return ok ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
