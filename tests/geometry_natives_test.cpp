// The renderer's state and geometry natives: what each stores and posts, the checks of the
// handle and the context, and the refusal of bad Java arguments without posting anything.
#include "gl_fixture.h"

#include <functional>

using glestest::GLTest;

namespace {

// The rows of the tables below are plain functions, not members of the fixture, so they are handed
// a Natives & and reach its fake JNI environment through these public accessors. GLTest prepares
// the target and the environment; a test reads the target's record directly after the call.
class Natives : public GLTest {
  public:
    jlong handle() const { return gles::toHandle(surface); }
    GLESSurfaceData *target() const { return surface; }
    // Returned by reference, so that an array a row creates lives in the same environment whose
    // pending exception and global references the test then inspects.
    fakejni::Env &env() { return jni; }
};

TEST(MaxNumJobs, Is1024WithoutAnyTarget) {
    fakejni::Env jni;
    // The literal is written out instead of GLES_MAX_JOBS, so that a change of the returned limit
    // fails here. A bare environment is enough, as the native takes no handle.
    EXPECT_EQ(Java_java_awt_GLESRenderer_nativeGetMaxNumJobs(jni, nullptr), 1024);
}

// Java counts y from the top and GL from the bottom, so the stored y is height - y - h, and x is
// moved by one. For {10, 20, 100, 50} on a target 480 high that gives x = 10 + 1 = 11 and y = 480
// - 20 - 50 = 410; width and height are kept as given.
TEST_F(Natives, SetClipStoresGLWindowCoordinatesWithTheShiftInX) {
    struct Case {
        jint x, y, w, h;
        GLfloat want[4];
    } cases[] = {
        {10, 20, 100, 50, {11, 410, 100, 50}},
        {0, 0, 800, 480, {1, 0, 800, 480}},
        {-5, 500, 10, 10, {-4, -30, 10, 10}},
        // 32-bit arithmetic wraps instead of overflowing.
        {INT32_MAX, INT32_MIN, 1, INT32_MAX,
         {static_cast<GLfloat>(INT32_MIN), static_cast<GLfloat>(480 + 1), 1,
          static_cast<GLfloat>(INT32_MAX)}},
    };
    // Nothing is clamped to the target: y = 500 with h = 10 gives 480 - 500 - 10 = -30. In the
    // wrapping case INT32_MAX + 1 becomes INT32_MIN, and INT32_MIN + INT32_MAX is -1, so y ends as
    // 480 + 1 = 481.
    for (const Case &c : cases) {
        Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, handle(), c.x, c.y, c.w, c.h);
        // Exact comparison of floats works here because the small whole numbers have exact float
        // values and the huge ones are rounded by the same cast on the expected side.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(surface->clip[i], c.want[i]) << c.x << " " << i;
    }
    EXPECT_EQ(surface->jobCount, 0);  // takes effect for later posts only
    EXPECT_FALSE(jni.pending());
}

// The colour needs no context: it is only stored.
TEST_F(Natives, SetColorStoresEvenWhenTheTargetCannotBeMadeCurrent) {
    gli::failEgl("eglMakeCurrent", 5);
    Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, handle(), 2.0f, -1.0f, 0.5f, 0.25f);
    const GLfloat want[4] = {2.0f, -1.0f, 0.5f, 0.25f};  // unclamped
    for (int i = 0; i < 4; ++i) EXPECT_EQ(surface->color[i], want[i]);
    EXPECT_FALSE(jni.pending());
    // The failure armed above is never met: the native does not even try to make the target
    // current, which is why no exception is pending either.
    EXPECT_EQ(gli::count("eglMakeCurrent"), 0u);
}

TEST_F(Natives, SetActiveRenderTargetMakesItCurrent) {
    // The context is released first; otherwise the checks below could pass on one that was already
    // current before the native ran.
    eglMakeCurrent(surface->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    Java_java_awt_GLESRenderer_nativeSetActiveRenderTarget(jni, nullptr, handle());
    EXPECT_EQ(eglGetCurrentContext(), surface->context);
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), surface->surface);
}

// ---------------------------------------------------------------- what each drawing native posts

struct PostCase {
    // Also becomes the last part of the generated test's name, so it must be unique in its table
    // and hold only letters, digits and underscores.
    const char *name;
    std::function<void(Natives &, jlong)> call;
    GLESJobFunction function;
    // Whether the job keeps the Java array. If so, the test expects one live global reference and
    // finds it in the job; if not, it expects a null object and no reference at all.
    bool holdsArray;
    // All six are compared, so a row states 0 for the arguments its native does not use.
    jint args[6];
};
// GoogleTest finds this by argument-dependent lookup and shows the name in its output instead of
// the raw bytes of the struct. It has to stay in the namespace of its type.
void PrintTo(const PostCase &c, std::ostream *os) { *os << c.name; }

// Natives already derives from the test base class, so only the parameter interface is added, not
// TestWithParam, which would bring in a second base.
class Posts : public Natives, public testing::WithParamInterface<PostCase> {};

TEST_P(Posts, OneJobWithItsFunctionObjectAndArguments) {
    const PostCase &c = GetParam();
    Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, handle(), 1, 0, 0, 1);
    Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, handle(), 1, 2, 300, 400);
    c.call(*this, handle());
    EXPECT_FALSE(jni.pending());
    ASSERT_EQ(surface->jobCount, 1);
    const GLESJob &job = surface->jobs[0];
    EXPECT_EQ(job.function, c.function);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(job.args[i], c.args[i]) << i;
    EXPECT_EQ(job.color[0], 1.0f);
    EXPECT_EQ(job.clip[1], 480.0f - 2 - 400);
    if (c.holdsArray) {
        ASSERT_EQ(jni.liveGlobalRefs.size(), 1u);
        EXPECT_EQ(job.object, *jni.liveGlobalRefs.begin());
    } else {
        EXPECT_EQ(job.object, nullptr);
        EXPECT_TRUE(jni.liveGlobalRefs.empty());
    }
    glestest::drawHeld();
    EXPECT_GT(glestest::drawCalls(), 0u);  // run at once
}

// Called inside each row's function, so the array is made when the test runs. The table itself is
// built before any fixture or environment exists.
jfloatArray eightFloats(Natives &t) { return t.env().floatArray({1, 2, 3, 4, 5, 6, 7, 8}); }

// The numbers differ within each row and from one rectangle or line native to the next, so swapped
// arguments or a call to the wrong native show up in args.
INSTANTIATE_TEST_SUITE_P(
    EveryMethod, Posts,
    testing::Values(
        PostCase{"drawArray",
                 [](Natives &t, jlong h) {
                     // The odd count 7 is expected in the job unchanged; the native does not round
                     // it down to whole vertices when it stores it.
                     Java_java_awt_GLESRenderer_nativeDrawArray(t.env(), nullptr, h, eightFloats(t),
                                                                7, GL_LINE_LOOP);
                 },
                 gles::glesDrawShapeJob, true, {7, GL_LINE_LOOP, 0, 0, 0, 0}},
        PostCase{"fillArc",
                 [](Natives &t, jlong h) {
                     Java_java_awt_GLESRenderer_nativeFillArc(t.env(), nullptr, h, eightFloats(t), 8);
                 },
                 gles::glesFillArcJob, true, {8, 0, 0, 0, 0, 0}},
        PostCase{"fillRoundRect",
                 [](Natives &t, jlong h) {
                     Java_java_awt_GLESRenderer_nativeFillRoundRect(t.env(), nullptr, h,
                                                                    eightFloats(t), 8);
                 },
                 gles::glesFillRoundRectJob, true, {8, 0, 0, 0, 0, 0}},
        PostCase{"fillRect",
                 [](Natives &t, jlong h) {
                     Java_java_awt_GLESRenderer_nativeFillRect(t.env(), nullptr, h, 1, 2, 3, 4);
                 },
                 gles::glesFillRectJob, false, {1, 2, 3, 4, 0, 0}},
        PostCase{"drawRect",
                 [](Natives &t, jlong h) {
                     Java_java_awt_GLESRenderer_nativeDrawRect(t.env(), nullptr, h, 5, 6, 7, 8);
                 },
                 gles::glesDrawRectJob, false, {5, 6, 7, 8, 0, 0}},
        PostCase{"drawLine",
                 [](Natives &t, jlong h) {
                     Java_java_awt_GLESRenderer_nativeDrawLine(t.env(), nullptr, h, 9, 10, 11, 12);
                 },
                 gles::glesDrawLineJob, false, {9, 10, 11, 12, 0, 0}}),
    [](const testing::TestParamInfo<PostCase> &info) { return info.param.name; });

// ---------------------------------------------------------------- handle and context checks

using NativeCall = std::function<void(JNIEnv *, jlong, jfloatArray)>;

// One signature fits all, so natives without an array ignore that parameter. The count 4 matches
// the four-float array of the context test and is a multiple of 4, as fillRoundRect demands; only
// the handle or the context can then be the reason for a refusal.
const std::pair<const char *, NativeCall> kTargetNatives[] = {
    {"setColor", [](JNIEnv *e, jlong h, jfloatArray) {
         Java_java_awt_GLESRenderer_nativeSetColor(e, nullptr, h, 1, 1, 1, 1);
     }},
    {"setClip", [](JNIEnv *e, jlong h, jfloatArray) {
         Java_java_awt_GLESRenderer_nativeSetClip(e, nullptr, h, 1, 1, 1, 1);
     }},
    {"setActiveRenderTarget", [](JNIEnv *e, jlong h, jfloatArray) {
         Java_java_awt_GLESRenderer_nativeSetActiveRenderTarget(e, nullptr, h);
     }},
    {"drawArray", [](JNIEnv *e, jlong h, jfloatArray a) {
         Java_java_awt_GLESRenderer_nativeDrawArray(e, nullptr, h, a, 4, GL_LINES);
     }},
    {"fillArc", [](JNIEnv *e, jlong h, jfloatArray a) {
         Java_java_awt_GLESRenderer_nativeFillArc(e, nullptr, h, a, 4);
     }},
    {"fillRoundRect", [](JNIEnv *e, jlong h, jfloatArray a) {
         Java_java_awt_GLESRenderer_nativeFillRoundRect(e, nullptr, h, a, 4);
     }},
    {"fillRect", [](JNIEnv *e, jlong h, jfloatArray) {
         Java_java_awt_GLESRenderer_nativeFillRect(e, nullptr, h, 1, 1, 1, 1);
     }},
    {"drawRect", [](JNIEnv *e, jlong h, jfloatArray) {
         Java_java_awt_GLESRenderer_nativeDrawRect(e, nullptr, h, 1, 1, 1, 1);
     }},
    {"drawLine", [](JNIEnv *e, jlong h, jfloatArray) {
         Java_java_awt_GLESRenderer_nativeDrawLine(e, nullptr, h, 1, 1, 1, 1);
     }},
};

// Handle 0 raises before any other argument is looked at: here the array is null too.
TEST(HandleZero, EveryNativeRaisesInternalErrorAndDoesNothingElse) {
    for (const auto &[name, call] : kTargetNatives) {
        // A new environment and an empty call record for each native, so that neither an exception
        // nor a count from the previous round can satisfy the checks.
        fakejni::Env jni;
        gli::clear();
        call(jni, 0, nullptr);
        ASSERT_TRUE(jni.pending()) << name;
        EXPECT_EQ(jni.pendingException().className, "java/lang/InternalError") << name;
        EXPECT_EQ(jni.pendingException().message, "directRenderTarget has not been initialised");
        // Exactly one throw: the native returns at once and does not go on to raise a second error
        // for the null array.
        EXPECT_EQ(jni.thrown.size(), 1u) << name;
        EXPECT_TRUE(gli::calls().empty()) << name;
        EXPECT_EQ(jni.newGlobalRefCalls, 0) << name;
    }
}

TEST_F(Natives, ATargetThatCannotBeMadeCurrentStoresAndPostsNothing) {
    jfloatArray points = jni.floatArray({1, 2, 3, 4});
    // A copy of the record, taken before the loop, to compare the clip with afterwards.
    const GLESSurfaceData before = *surface;
    for (const auto &[name, call] : kTargetNatives) {
        // Converted to std::string because comparing two const char pointers would compare
        // addresses, not text.
        if (std::string(name) == "setColor") continue;  // no context check there
        jni.clearPending();
        // Armed anew in each round, after the exception of the previous one has been cleared.
        gli::failEgl("eglMakeCurrent", 1, EGL_BAD_SURFACE);
        glestest::capturedStderr([&] { call(jni, handle(), points); });
        ASSERT_TRUE(jni.pending()) << name;
        EXPECT_EQ(jni.pendingException().message, "eglMakeCurrent failed") << name;
    }
    EXPECT_EQ(surface->jobCount, 0);
    // Had setClip gone on after the failure, its arguments 1, 1, 1, 1 would have left {2, 478, 1,
    // 1} here.
    EXPECT_EQ(memcmp(surface->clip, before.clip, sizeof before.clip), 0);
    EXPECT_EQ(jni.newGlobalRefCalls, 0);
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
}

// ---------------------------------------------------------------- bad arguments from Java

struct BadInput {
    const char *name;
    std::function<void(Natives &, jlong, jfloatArray)> call;
    const char *exception;  // none: a harmless no-op
    const char *message;
    // True for input that is odd but drawable. It decides the expected number of jobs, global
    // references and array reads: one of each, or none.
    bool posted;
};
void PrintTo(const BadInput &c, std::ostream *os) { *os << c.name; }

class BadInputs : public Natives, public testing::WithParamInterface<BadInput> {};

TEST_P(BadInputs, AreRefusedWithAJavaExceptionOrIgnoredAndNeverCrash) {
    const BadInput &c = GetParam();
    // Ten floats: the lengths in the expected messages come from here, and counts of 11 and 12 lie
    // just beyond it.
    jfloatArray points = jni.floatArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    c.call(*this, handle(), points);
    if (c.exception) {
        ASSERT_TRUE(jni.pending()) << c.name;
        EXPECT_EQ(jni.pendingException().className, c.exception);
        EXPECT_EQ(jni.pendingException().message, c.message);
    } else {
        EXPECT_FALSE(jni.pending()) << c.name;
    }
    EXPECT_EQ(surface->jobCount, c.posted ? 1 : 0);
    EXPECT_EQ(jni.liveGlobalRefs.size(), c.posted ? 1u : 0u);
    if (!c.posted) EXPECT_EQ(gli::count("glDrawArrays"), 0u);
    // A refused call never reads the array's contents; an accepted one copies them once, when the
    // job runs.
    EXPECT_EQ(jni.getFloatArrayRegionCalls, c.posted ? 1 : 0);
    // JNI forbids most calls while an exception is pending, so a native must return after raising
    // one.
    EXPECT_TRUE(jni.callsWhilePending.empty());
    // Catches a bad value that was passed on to GL, such as a mode that glDrawArrays would answer
    // with GL_INVALID_ENUM.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

void drawArray(Natives &t, jlong h, jfloatArray a, jint count, jint mode) {
    Java_java_awt_GLESRenderer_nativeDrawArray(t.env(), nullptr, h, a, count, mode);
}
void fillArc(Natives &t, jlong h, jfloatArray a, jint count) {
    Java_java_awt_GLESRenderer_nativeFillArc(t.env(), nullptr, h, a, count);
}
void fillRoundRect(Natives &t, jlong h, jfloatArray a, jint count) {
    Java_java_awt_GLESRenderer_nativeFillRoundRect(t.env(), nullptr, h, a, count);
}

constexpr const char *kNPE = "java/lang/NullPointerException";
constexpr const char *kAIOOBE = "java/lang/ArrayIndexOutOfBoundsException";
constexpr const char *kIAE = "java/lang/IllegalArgumentException";

// The rows also fix the order of the checks. A null array with count 0 still raises, so null comes
// before the test for nothing to draw; 2^30 + 4 on ten floats reports the range, not the length.
// Each row breaks one rule where it can: 12 is a multiple of 4 but too long, 6 fits but is no
// multiple. Modes 7 and -1 lie just outside GL's 0 to 6, and an arc of 3 floats is ignored while
// one of 5, with two whole vertices, is drawn.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInputs,
    testing::Values(
        BadInput{"nullArrayShape", [](Natives &t, jlong h, jfloatArray) { drawArray(t, h, nullptr, 4, 1); },
                 kNPE, "points", false},
        BadInput{"nullArrayArc", [](Natives &t, jlong h, jfloatArray) { fillArc(t, h, nullptr, 0); },
                 kNPE, "points", false},
        BadInput{"nullArrayRoundRect",
                 [](Natives &t, jlong h, jfloatArray) { fillRoundRect(t, h, nullptr, 4); }, kNPE,
                 "points", false},
        BadInput{"countBeyondLength",
                 [](Natives &t, jlong h, jfloatArray a) { drawArray(t, h, a, 12, 1); }, kAIOOBE,
                 "count 12 out of bounds for length 10", false},
        BadInput{"arcCountBeyondLength",
                 [](Natives &t, jlong h, jfloatArray a) { fillArc(t, h, a, 11); }, kAIOOBE,
                 "count 11 out of bounds for length 10", false},
        BadInput{"roundRectCountBeyondLength",
                 [](Natives &t, jlong h, jfloatArray a) { fillRoundRect(t, h, a, 12); }, kAIOOBE,
                 "count 12 out of bounds for length 10", false},
        BadInput{"negativeCount",
                 [](Natives &t, jlong h, jfloatArray a) { drawArray(t, h, a, -2, 1); }, kIAE,
                 "count -2 out of range 0 to 2^30", false},
        BadInput{"negativeArcCount",
                 [](Natives &t, jlong h, jfloatArray a) { fillArc(t, h, a, INT32_MIN); }, kIAE,
                 "count -2147483648 out of range 0 to 2^30", false},
        BadInput{"countAbove2To30",
                 [](Natives &t, jlong h, jfloatArray a) { fillRoundRect(t, h, a, (1 << 30) + 4); },
                 kIAE, "count 1073741828 out of range 0 to 2^30", false},
        BadInput{"roundRectNotMultipleOf4",
                 [](Natives &t, jlong h, jfloatArray a) { fillRoundRect(t, h, a, 6); }, kIAE,
                 "count 6 is not a multiple of 4", false},
        // Harmless no-ops: nothing can be drawn, nothing is posted.
        BadInput{"unknownMode",
                 [](Natives &t, jlong h, jfloatArray a) { drawArray(t, h, a, 8, 7); }, nullptr,
                 nullptr, false},
        BadInput{"negativeMode",
                 [](Natives &t, jlong h, jfloatArray a) { drawArray(t, h, a, 8, -1); }, nullptr,
                 nullptr, false},
        BadInput{"noWholeVertex",
                 [](Natives &t, jlong h, jfloatArray a) { drawArray(t, h, a, 1, 0); }, nullptr,
                 nullptr, false},
        BadInput{"arcWithoutOutline",
                 [](Natives &t, jlong h, jfloatArray a) { fillArc(t, h, a, 3); }, nullptr,
                 nullptr, false},
        BadInput{"emptyRoundRect",
                 [](Natives &t, jlong h, jfloatArray a) { fillRoundRect(t, h, a, 0); }, nullptr,
                 nullptr, false},
        // An odd arc count is drawn; the trailing float is ignored.
        BadInput{"oddArcCount",
                 [](Natives &t, jlong h, jfloatArray a) { fillArc(t, h, a, 5); }, nullptr,
                 nullptr, true},
        BadInput{"countUpToTheLength",
                 [](Natives &t, jlong h, jfloatArray a) { drawArray(t, h, a, 10, 6); }, nullptr,
                 nullptr, true}),
    [](const testing::TestParamInfo<BadInput> &info) { return info.param.name; });

TEST_F(Natives, AFailedGlobalReferenceRaisesOutOfMemoryAndPostsNothing) {
    // NewGlobalRef reports failure by returning null. The array and count are valid, one whole
    // point, so the reference alone can cause the refusal.
    jni.failNewGlobalRef = true;
    Java_java_awt_GLESRenderer_nativeDrawArray(jni, nullptr, handle(), jni.floatArray({1, 2}), 2,
                                               GL_POINTS);
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/OutOfMemoryError");
    EXPECT_EQ(jni.pendingException().message,
              "NATIVE CODE: failed to create a global reference to the points");
    // A job without its reference must not be queued, since the replay would have no array to
    // read.
    EXPECT_EQ(surface->jobCount, 0);
    EXPECT_EQ(gli::count("glDrawArrays"), 0u);
}

}  // namespace
