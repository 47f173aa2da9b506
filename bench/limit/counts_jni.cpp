// The natives of glesswing.Counts: every GL and EGL call of a stretch of a Java program's frames,
// written to a file, for bench/run.sh to count. The test interposer (which records the calls it
// defines, in order, with their arguments) and call_tally (which counts the rest by name) are
// preloaded into the VM; this library links to both and finds the preloaded copies.
//
// The file has one section per call of nativeSection: a line "== NAME", then each recorded call
// as the interposer writes it ("glDrawArrays(0x0004, 0, 6)"), one a line, in order, then a line
// "+ FUNCTION COUNT" for each function call_tally counted.
#include "call_tally.h"
#include "interposer.h"

#include <jni.h>
#include <stdio.h>

extern "C" {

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
