// The on-screen target, the error helpers, the records and handles, and the diagnostic dumps.
#include "alloc_hook.h"
#include "gl_fixture.h"

#include <sys/mman.h>

#include <cmath>

using glestest::capturedStderr;
using glestest::capturedStdout;
using glestest::GLTest;
using glestest::Rgba;

namespace {

// What a target made in the replay mode prints on Mesa, whose windows report
// EGL_BUFFER_DESTROYED unless told otherwise.
constexpr const char *kSwapWarning =
    "Warning (bad swapBehavior: 0x3095): the underlying EGL implementation does not guarantee to "
    "preserve the color buffer when it gets posted. This might cause rendering errors!\n"
    "glesrender: the back buffer is not kept at a swap: every job of a frame is drawn again into "
    "the new back buffer after each swap\n";

// ---------------------------------------------------------------- records and handles

TEST_F(GLTest, NewOnScreenRecordHasItsInitialValues) {
    // The texture size is the window size put through glesNextPowerOfTwo: 800 becomes 1024 and 480
    // becomes 512.
    EXPECT_EQ(surface->width, 800);
    EXPECT_EQ(surface->height, 480);
    EXPECT_EQ(surface->textureWidth, 1024);
    EXPECT_EQ(surface->textureHeight, 512);
    const GLfloat black[4] = {0, 0, 0, 1}, zero[4] = {0, 0, 0, 0}, screen[4] = {0, 0, 800, 480};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(surface->color[i], black[i]);
        // The applied copies start as all zeros while the requested colour is opaque black and the
        // requested clip is the whole window, so in a new record requested and applied values
        // differ.
        EXPECT_EQ(surface->appliedColor[i], zero[i]);
        EXPECT_EQ(surface->clip[i], screen[i]);
        EXPECT_EQ(surface->appliedClip[i], zero[i]);
    }
    EXPECT_NE(surface->jobs, nullptr);
    EXPECT_EQ(surface->jobCount, 0);
    EXPECT_EQ(surface->canvas, nullptr);
    EXPECT_EQ(surface->clipDirty, 1);
    EXPECT_EQ(surface->display, glestest::display().egl);
    EXPECT_EQ(surface->nativeWindow, static_cast<EGLNativeWindowType>(window));
    EXPECT_NE(surface->surface, EGL_NO_SURFACE);
    EXPECT_NE(surface->context, EGL_NO_CONTEXT);
    // Creation ends with the new context and surface current, so a GL call can follow without a
    // glesCheckContext in between.
    EXPECT_EQ(eglGetCurrentContext(), surface->context);
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), surface->surface);
    EXPECT_FALSE(jni.pending());
}

class OddSizes : public GLTest {
    bool createTargetInSetUp() const override { return false; }
};

TEST_F(OddSizes, WidthOfOneGivesTextureWidthTwoAndBitsPerPixelIsIgnored) {
    // The bits per pixel vary over zero, a negative and an ordinary value while the window stays 1
    // by 3. Creation has to succeed with the same texture size in each round.
    for (int bpp : {0, -5, 16}) {
        Window w = hostCreateWindow(&glestest::display(), 1, 3);
        GLESSurfaceData *s = gles::fromHandle<GLESSurfaceData>(
            Java_java_awt_GLESDirectRenderTarget_nativeInitSurfaceData(
                jni, nullptr, gles::toHandle(glestest::display().egl), static_cast<jlong>(w),
                glestest::display().configId, 1, 3, bpp));
        ASSERT_NE(s, nullptr) << bpp;
        // A width of 1 is rounded up to 2 although 1 is itself a power of two; the height of 3
        // goes to 4 in the usual way.
        EXPECT_EQ(s->textureWidth, 2);
        EXPECT_EQ(s->textureHeight, 4);
        // The target goes before its window, because its EGL surface is built on that window.
        glestest::destroyTarget(s);
        hostDestroyWindow(&glestest::display(), w);
    }
}

// A record of no or negative size (the window is real): created, but nothing is asked of GL that
// it would refuse, so no error is left pending for the caller, and a flush draws nothing.
TEST_F(OddSizes, ASizeOfNoPixelsLeavesNoGLErrorPending) {
    const int sizes[][2] = {{0, 3}, {3, 0}, {-4, 3}, {0, 0}};
    for (const auto &size : sizes) {
        Window w = hostCreateWindow(&glestest::display(), 3, 3);
        GLESSurfaceData *s = gles::fromHandle<GLESSurfaceData>(
            Java_java_awt_GLESDirectRenderTarget_nativeInitSurfaceData(
                jni, nullptr, gles::toHandle(glestest::display().egl), static_cast<jlong>(w),
                glestest::display().configId, size[0], size[1], 32));
        ASSERT_NE(s, nullptr) << size[0] << " x " << size[1];
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << size[0] << " x " << size[1];
        Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(jni, nullptr, gles::toHandle(s));
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, gles::toHandle(s));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << size[0] << " x " << size[1];
        EXPECT_FALSE(jni.pending());
        glestest::destroyTarget(s);
        hostDestroyWindow(&glestest::display(), w);
    }
}

TEST(Handles, RoundTripThroughTheWholePointer) {
    // Below 2^31, with the top bit set on 32-bit, and (on 64-bit) beyond 32 bits.
    std::vector<uintptr_t> addresses = {0x1000, 0x7FFFF000u, 0x80001000u, 0xFFFFF000u};
    // This address needs 47 bits, so a handle cut to 32 bits anywhere on the way would come back
    // as a different pointer. It is left out on 32-bit, where no pointer could hold it.
    if (sizeof(void *) == 8) addresses.push_back(static_cast<uintptr_t>(0x7F1234567000ull));
    for (uintptr_t a : addresses) {
        auto *p = reinterpret_cast<GLESSurfaceData *>(a);
        jlong h = gles::toHandle(p);
        EXPECT_EQ(gles::fromHandle<GLESSurfaceData>(h), p) << std::hex << a;
        // jlong is signed and a 32-bit pointer is sign-extended into it. There 0x80001000 gives a
        // negative handle and 0x7FFFF000 a positive one, so code that takes a negative handle for
        // an error would reject good records.
        if (sizeof(void *) == 4) EXPECT_EQ(h < 0, (a & 0x80000000u) != 0) << std::hex << a;
    }
}

// A record at an address with the top bit set travels as a negative handle and is found again.
TEST(Handles, RecordAtHighAddressIsFoundThroughItsNegativeHandle) {
    // Without MAP_FIXED the address is only a wish and the kernel may map elsewhere. On 32-bit the
    // test therefore checks that the mapping really lies at or above 0x80000000 before it relies
    // on the sign.
    void *want = reinterpret_cast<void *>(static_cast<uintptr_t>(0xC0000000u));
    void *mem = mmap(want, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    if (sizeof(void *) == 4) {
        ASSERT_GE(reinterpret_cast<uintptr_t>(mem), 0x80000000u) << "no high mapping available";
    }
    auto *s = static_cast<GLESSurfaceData *>(mem);
    // The record is laid straight over the mapped page and never goes through creation. Only the
    // two fields the getters read are filled, with made-up values that are compared and never
    // handed to EGL.
    memset(s, 0, sizeof *s);
    s->context = reinterpret_cast<EGLContext>(static_cast<uintptr_t>(0x1234));
    s->surface = reinterpret_cast<EGLSurface>(static_cast<uintptr_t>(0x5678));
    jlong h = gles::toHandle(s);
    if (sizeof(void *) == 4) EXPECT_LT(h, 0);
    fakejni::Env jni;
    EXPECT_EQ(Java_java_awt_GLESPlatformScreen_nativeGetEGLContext(jni, nullptr, h), 0x1234);
    EXPECT_EQ(Java_java_awt_GLESPlatformScreen_nativeGetEGLSurface(jni, nullptr, h), 0x5678);
    EXPECT_FALSE(jni.pending());
    munmap(mem, 4096);
}

// ---------------------------------------------------------------- creation failures

struct CreationFailure {
    const char *name;
    // Runs inside the stderr capture just before the creation call, and arms the one failure of
    // this row. It is empty where the changed configuration id is enough to cause the failure.
    std::function<void()> inject;
    int configIdOffset;          // added to the real configuration id
    std::string stderrText;      // printed before the exception
    std::vector<std::string> eglReleases;  // EGL destroy calls, in order
    int freedBlocks;             // the job array and/or the record, newest first
    // The exact message of the InternalError, which tells the failing steps apart.
    const char *message;
};

// Parameters print as their names: gtest would otherwise print their bytes, padding included.
void PrintTo(const CreationFailure &row, std::ostream *os) { *os << row.name; }

// Each row makes its own failing call, so the fixture must not have put a surface on the window
// beforehand.
class CreationFailures : public GLTest, public testing::WithParamInterface<CreationFailure> {
    bool createTargetInSetUp() const override { return false; }
};

TEST_P(CreationFailures, ReleaseInReverseOrderAndRaiseInternalError) {
    const CreationFailure &row = GetParam();
    HostDisplay &d = glestest::display();
    jlong h = 0;
    glesSetSwapBehaviour(GLES_SWAP_REPLAY);  // the rows expect the replay's warning
    std::string err = capturedStderr([&] {
        // Armed right before the call: the capture itself may allocate.
        allochook::resetCount();
        // The count is reset before the failure is armed, so the first block counted is the record
        // and the second the job array. The failNth numbers and the made indices below both depend
        // on that.
        row.inject();
        h = Java_java_awt_GLESDirectRenderTarget_nativeInitSurfaceData(
            jni, nullptr, gles::toHandle(d.egl), static_cast<jlong>(window),
            d.configId + row.configIdOffset, kWidth, kHeight, 32);
    });
    // Switched off before the checks, which build strings and may allocate themselves.
    allochook::disarm();
    EXPECT_EQ(h, 0);
    EXPECT_EQ(err, row.stderrText);
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/InternalError");
    EXPECT_EQ(jni.pendingException().message, row.message);
    // The trace is filtered to the two destroy calls and keeps their call order, so it shows both
    // which objects were released and that the context went before the surface. A row that fails
    // before any surface exists expects an empty string.
    EXPECT_EQ(gli::trace({"eglDestroyContext", "eglDestroySurface"}),
              [&] {
                  std::string s;
                  for (auto &r : row.eglReleases) s += r + "\n";
                  return s;
              }());
    // Newest first: the job array (the second block), then the record (the first).
    const auto &made = allochook::allocated();
    const auto &freed = allochook::freed();
    // The size is checked with ASSERT because the lines below index into the list. The record row
    // frees 0 blocks, as nothing was allocated; the jobs row frees 1, the record; the later rows
    // free 2.
    ASSERT_EQ(static_cast<int>(freed.size()), row.freedBlocks);
    if (row.freedBlocks == 2) {
        EXPECT_EQ(freed[0], made[1]);
        EXPECT_EQ(freed[1], made[0]);
    } else if (row.freedBlocks == 1) {
        EXPECT_EQ(freed[0], made[0]);
    }
    EXPECT_EQ(jni.liveLocalRefs, 0);
    // Nothing stays behind: the window takes a new surface and a target again.
    jni.clearPending();
    // EGL allows one window surface per native window at a time, so a surface left over from the
    // failed attempt would make this second creation fail.
    surface = makeTarget();
    EXPECT_NE(surface, nullptr);
}

// The rows follow the order of creation: record, job array, configuration, window surface,
// context, make current. Each later row has more to undo. The swap warning appears only from the
// context row on, because it is printed once the surface exists. In the noConfig row the offset of
// 100000 asks for an id no configuration has; eglChooseConfig then succeeds with no match, which
// is why EGL_SUCCESS is printed before the exception.
INSTANTIATE_TEST_SUITE_P(
    EveryRow, CreationFailures,
    testing::Values(
        CreationFailure{"record", [] { allochook::failNth(1); }, 0, "", {}, 0,
                        "failed to create native GLESSurfaceData"},
        CreationFailure{"jobs", [] { allochook::failNth(2); }, 0, "", {}, 1,
                        "failed to create native GLESSurfaceData->jobs"},
        CreationFailure{"chooseConfig",
                        [] { gli::failEgl("eglChooseConfig", 1, EGL_BAD_DISPLAY); }, 0,
                        "EGL_BAD_DISPLAY\n", {}, 2, "eglChooseConfig failed in native code"},
        CreationFailure{"noConfig", [] {}, 100000, "EGL_SUCCESS\n", {}, 2,
                        "eglChooseConfig return no usable config"},
        CreationFailure{"windowSurface",
                        [] { gli::failEgl("eglCreateWindowSurface", 1, EGL_BAD_NATIVE_WINDOW); },
                        0, "EGL_BAD_NATIVE_WINDOW\n", {}, 2,
                        "EGL_NO_SURFACE: cannot create surface"},
        CreationFailure{"context", [] { gli::failEgl("eglCreateContext", 1, EGL_BAD_CONFIG); }, 0,
                        // EGL_BAD_CONFIG has no name of its own.
                        std::string(kSwapWarning) + "unknown error: 12293\n",
                        {"eglDestroySurface(ptr)"}, 2, "EGL_NO_CONTEXT: cannot create context"},
        CreationFailure{"makeCurrent", [] { gli::failEgl("eglMakeCurrent", 1, EGL_BAD_ACCESS); },
                        0, std::string(kSwapWarning) + "EGL_BAD_ACCESS\n",
                        {"eglDestroyContext(ptr)", "eglDestroySurface(ptr)"}, 2,
                        "eglMakeCurrent error"}),
    [](const testing::TestParamInfo<CreationFailure> &info) { return info.param.name; });

// The two warnings never stop the creation.
TEST_F(OddSizes, SwapQueryAndSwapIntervalFailuresOnlyWarn) {
    glesSetSwapBehaviour(GLES_SWAP_REPLAY);
    // Only one query is made to fail. The text about the failed query then takes the place of the
    // bad swapBehavior warning, while the line about replaying the jobs still follows.
    gli::failEgl("eglQuerySurface", 1);
    std::string err = capturedStderr([&] { surface = makeTarget(); });
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(err,
              "Warning (eglQuerySurface failed): it cannot be verified that the underlying EGL "
              "implementation preservers the color buffer when it gets posted. This might cause "
              "rendering errors!\n"
              "glesrender: the back buffer is not kept at a swap: every job of a frame is drawn "
              "again into the new back buffer after each swap\n");
    // The window must be free again before the second target is made on it.
    glestest::destroyTarget(surface);

    gli::failEgl("eglSwapInterval", 1, EGL_BAD_SURFACE);
    err = capturedStderr([&] { surface = makeTarget(); });
    ASSERT_NE(surface, nullptr);
    // The surface query works this time, so the usual swap warning comes first. The failed
    // interval adds its own line and then the name of the EGL error.
    EXPECT_EQ(err, std::string(kSwapWarning) + "eglSwapInterval failed\nEGL_BAD_SURFACE\n");
    EXPECT_FALSE(jni.pending());
}

TEST_F(OddSizes, FailureWithAnExceptionPendingPrintsTheMessageInstead) {
    jni.raise("java/lang/IllegalStateException", "earlier");
    std::string err = capturedStderr([&] {
        // The first allocation is the record, so creation stops at its first step with nothing to
        // release.
        allochook::FailScope fail(1);
        EXPECT_EQ(makeTarget(), nullptr);
    });
    EXPECT_EQ(err, "failed to create native GLESSurfaceData\n");
    EXPECT_EQ(jni.pendingException().className, "java/lang/IllegalStateException");
    // Only the exception raised at the top was ever thrown. The creation error went to stderr and
    // left the earlier exception in place.
    EXPECT_EQ(jni.thrown.size(), 1u);
}

// ---------------------------------------------------------------- GL state after creation

TEST_F(OddSizes, CreationIssuesTheGLSetUpInOrder) {
    surface = makeTarget();
    ASSERT_NE(surface, nullptr);
    // The list of names is only a filter; the trace itself comes in call order. That order carries
    // meaning: GL calls need a current context, glLoadIdentity and glOrthof act on the matrix
    // chosen by glMatrixMode, and glTexParameteri acts on the texture bound just before.
    // eglSwapBuffers is in the filter but not in the expected text, so creation must clear the
    // back buffer without posting it.
    EXPECT_EQ(gli::trace({"glViewport", "glEnable", "glDisable", "glMatrixMode", "glLoadIdentity",
                          "glOrthof", "glBindTexture", "glTexParameteri", "glBlendFunc",
                          "glClearColor", "glClear", "glDisableClientState", "eglSwapInterval",
                          "eglMakeCurrent", "eglSwapBuffers"}),
              "eglMakeCurrent(ptr, ptr, ptr)\n"
              "eglSwapInterval(1)\n"
              "glViewport(0, 0, 800, 480)\n"
              "glEnable(0x0C11)\n"
              "glMatrixMode(0x1701)\n"
              "glLoadIdentity()\n"
              "glOrthof(0, 800, 0, 480, 0, 1)\n"
              "glBindTexture(0x0DE1, 1)\n"
              "glTexParameteri(0x0DE1, 0x2802, 0x812F)\n"
              "glTexParameteri(0x0DE1, 0x2803, 0x812F)\n"
              "glTexParameteri(0x0DE1, 0x2800, 0x2600)\n"
              "glTexParameteri(0x0DE1, 0x2801, 0x2600)\n"
              "glEnable(0x0BE2)\n"
              "glBlendFunc(0x0302, 0x0303)\n"
              "glClearColor(0, 0, 0, 1)\n"
              "glClear(0x4000)\n"
              "glDisableClientState(0x8074)\n"
              "glDisableClientState(0x8078)\n"
              "glDisable(0x0DE1)\n");
}

// One setting of the stencil switch together with the GL test it must turn on and the one it must
// leave off.
struct ClipTestCase {
    bool stencilRequested;
    GLenum enabled, disabled;
};

void PrintTo(const ClipTestCase &c, std::ostream *os) {
    *os << (c.stencilRequested ? "stencil requested" : "scissor");
}

class CreatedState : public GLTest, public testing::WithParamInterface<ClipTestCase> {
    bool createTargetInSetUp() const override { return false; }
};

TEST_P(CreatedState, ReadBackFromMesa) {
    // The request has to come before makeTarget, since the clip test is enabled during creation.
    glesRequestClipWithStencil(GetParam().stencilRequested);
    surface = makeTarget();
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(glIsEnabled(GetParam().enabled));
    EXPECT_FALSE(glIsEnabled(GetParam().disabled));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint v = 0;
    glGetIntegerv(GL_BLEND_SRC, &v);
    EXPECT_EQ(v, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &v);
    EXPECT_EQ(v, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    // Texture 1 stays bound although texturing itself is off.
    EXPECT_EQ(v, 1);
    for (auto [param, value] : {std::pair<GLenum, GLint>{GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
                                {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
                                {GL_TEXTURE_MAG_FILTER, GL_NEAREST},
                                {GL_TEXTURE_MIN_FILTER, GL_NEAREST}}) {
        glGetTexParameteriv(GL_TEXTURE_2D, param, &v);
        EXPECT_EQ(v, value) << std::hex << param;
    }
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    glGetIntegerv(GL_MATRIX_MODE, &v);
    // Creation leaves the projection matrix selected, so code that wants another matrix has to
    // call glMatrixMode first.
    EXPECT_EQ(v, GL_PROJECTION);
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    // This is glOrthof(0, 800, 0, 480, 0, 1) in GL's column-major order: scales of 2/800, 2/480
    // and -2, with the translation in the last four values. Window point (0, 0) goes to (-1, -1)
    // and (800, 480) to (1, 1), so y grows upwards.
    const GLfloat ortho[16] = {2.0f / 800, 0, 0, 0, 0, 2.0f / 480, 0, 0, 0, 0, -2, 0, -1, -1, -1, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], ortho[i]) << i;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 480);
    // The back buffer is opaque black everywhere.
    glDisable(GL_SCISSOR_TEST);
    std::vector<Rgba> pixels = glestest::readPixels(0, 0, 800, 480);
    size_t notBlack = 0;
    // Mismatches are counted and checked once, so a wrong colour gives one failure and not up to
    // 384000.
    for (const Rgba &p : pixels) notBlack += !(p == Rgba{0, 0, 0, 255});
    EXPECT_EQ(notBlack, 0u);
}

INSTANTIATE_TEST_SUITE_P(StencilSwitch, CreatedState,
                         testing::Values(ClipTestCase{false, GL_SCISSOR_TEST, GL_STENCIL_TEST},
                                         ClipTestCase{true, GL_STENCIL_TEST, GL_SCISSOR_TEST}));

TEST_F(GLTest, DisposeReleasesNothingAndTheHandleStillWorks) {
    jlong h = gles::toHandle(surface);
    Java_java_awt_GLESDirectRenderTarget_nativeDispose(jni, nullptr, h);
    // Dispose destroys neither EGL object, which is why the same handle can be used with the
    // getters and glesCheckContext below.
    EXPECT_EQ(gli::count("eglDestroySurface") + gli::count("eglDestroyContext"), 0u);
    EXPECT_EQ(Java_java_awt_GLESPlatformScreen_nativeGetEGLSurface(jni, nullptr, h),
              static_cast<jint>(reinterpret_cast<intptr_t>(surface->surface)));
    EXPECT_EQ(Java_java_awt_GLESPlatformScreen_nativeGetEGLContext(jni, nullptr, h),
              static_cast<jint>(reinterpret_cast<intptr_t>(surface->context)));
    EXPECT_EQ(glesCheckContext(surface, jni), 1);
    EXPECT_FALSE(jni.pending());
    // The one call counted is the one glesCheckContext made.
    EXPECT_EQ(gli::count("eglMakeCurrent"), 1u);  // the getters do not make the target current
}

TEST(ScreenGetters, HandleZeroRaisesAndReturnsZero) {
    for (auto getter : {&Java_java_awt_GLESPlatformScreen_nativeGetEGLContext,
                        &Java_java_awt_GLESPlatformScreen_nativeGetEGLSurface}) {
        // A fresh environment for each getter, so the exception raised by the first cannot satisfy
        // the checks on the second.
        fakejni::Env jni;
        EXPECT_EQ(getter(jni, nullptr, 0), 0);
        ASSERT_TRUE(jni.pending());
        EXPECT_EQ(jni.pendingException().className, "java/lang/InternalError");
        EXPECT_EQ(jni.pendingException().message, "directRenderTarget has not been initialised");
    }
}

// ---------------------------------------------------------------- the switch and powers of two

TEST(ClipWithStencilSwitch, JavaMethodStoresTheFlag) {
    // The flag is shared by the whole process, so it is reset here to give a known start and again
    // at the end to keep the 255 from reaching later tests.
    gles::resetTargetsForTests();
    EXPECT_EQ(glesIsClipWithStencilRequested(), 0);
    fakejni::Env jni;
    Java_java_awt_GLESToolkit_nativeSetClipWithStencil(jni, nullptr, JNI_TRUE);
    EXPECT_EQ(glesIsClipWithStencilRequested(), 1);
    Java_java_awt_GLESToolkit_nativeSetClipWithStencil(jni, nullptr, JNI_FALSE);
    EXPECT_EQ(glesIsClipWithStencilRequested(), 0);
    glesRequestClipWithStencil(0xFF);  // the byte as stored, zero-extended
    // The value is neither reduced to 1 nor sign-extended to -1, so callers should test it for
    // non-zero and not compare it with 1.
    EXPECT_EQ(glesIsClipWithStencilRequested(), 255);
    gles::resetTargetsForTests();
}

TEST(NextPowerOfTwo, Table) {
    // Powers of two from 2 upwards stay as they are, but 1 gives 2. Zero and negative values give
    // 0. Above 2^30 the next power is 2^31, which does not fit a jint and shows up as INT32_MIN,
    // so a large input can yield a negative size.
    const std::pair<jint, jint> cases[] = {
        {1, 2},       {2, 2},          {3, 4},          {16, 16},         {17, 32},
        {1025, 2048}, {800, 1024},     {480, 512},      {1 << 30, 1 << 30}, {0, 0},
        {-1, 0},      {-1000, 0},      {INT32_MIN, 0},  {(1 << 30) + 1, INT32_MIN},
        {INT32_MAX, INT32_MIN}};
    for (auto [n, want] : cases) EXPECT_EQ(glesNextPowerOfTwo(n), want) << n;
}

// ---------------------------------------------------------------- errors

TEST(ErrorNames, EGLTable) {
    // Codes without a name are printed in decimal, as 0x3005 is 12293, and as signed numbers, as
    // the -7 row shows.
    const std::pair<EGLint, const char *> cases[] = {
        {0x3000, "EGL_SUCCESS\n"},
        {0x3001, "EGL_NOT_INITIALIZED\n"},
        {0x3002, "EGL_BAD_ACCESS\n"},
        {0x3003, "EGL_BAD_ALLOC\n"},
        {0x3004, "EGL_BAD_ATTRIBUTE\n"},
        {0x3005, "unknown error: 12293\n"},
        {0x3006, "EGL_BAD_CONTEXT\n"},
        {0x3007, "EGL_BAD_CURRENT_SURFACE\n"},
        {0x3008, "EGL_BAD_DISPLAY\n"},
        {0x3009, "EGL_BAD_MATCH\n"},
        {0x300A, "EGL_BAD_NATIVE_PIXMAP\n"},
        {0x300B, "EGL_BAD_NATIVE_WINDOW\n"},
        {0x300C, "unknown error: 12300\n"},
        {0x300D, "EGL_BAD_SURFACE\n"},
        {0x300E, "unknown error: 12302\n"},
        {-7, "unknown error: -7\n"},
    };
    for (auto [code, text] : cases) {
        // The code is planted for the next eglGetError, so each row runs without provoking a real
        // failure. The helper must both print the name and return the code unchanged.
        gli::setNextEglError(code);
        EGLint got = 0;
        EXPECT_EQ(capturedStderr([&] { got = glesPrintEGLError(); }), text);
        EXPECT_EQ(got, code);
    }
    gli::reset();
}

TEST(ErrorNames, EGLSuccessAfterAGoodCallIsPrintedLikeAnError) {
    glestest::display();
    // Reading the error clears any older one, and the successful query after it leaves
    // EGL_SUCCESS. glesPrintEGLError prints that too, so it is meant to be called after a failure;
    // glesPrintGLError, by contrast, stays silent on 0.
    eglGetError();
    eglQueryString(glestest::display().egl, EGL_VENDOR);
    EGLint got = 0;
    EXPECT_EQ(capturedStderr([&] { got = glesPrintEGLError(); }), "EGL_SUCCESS\n");
    EXPECT_EQ(got, EGL_SUCCESS);
}

TEST(ErrorNames, GLTable) {
    const std::pair<GLenum, const char *> cases[] = {
        {0, ""},
        {0x0500, "GL_INVALID_ENUM\n"},
        {0x0501, "GL_INVALID_VALUE\n"},
        {0x0502, "GL_INVALID_OPERATION\n"},
        {0x0503, "GL_STACK_OVERFLOW\n"},
        {0x0504, "GL_STACK_UNDERFLOW\n"},
        {0x0505, "GL_OUT_OF_MEMORY\n"},
        {0x0506, "Unknown GL error 1286\n"},
        {0x8031, "Unknown GL error 32817\n"},
    };
    for (auto [code, text] : cases) {
        gli::setNextGlError(code);
        // Starting at 1 lets the first row show that the returned 0 really came from the helper.
        GLenum got = 1;
        EXPECT_EQ(capturedStderr([&] { got = glesPrintGLError(); }), text);
        EXPECT_EQ(got, code);
    }
    gli::reset();
}

TEST_F(GLTest, GLErrorIsTakenOnceLeavingTheRestPending) {
    gli::setNextGlError(GL_INVALID_ENUM);
    gli::setNextGlError(GL_INVALID_VALUE);
    EXPECT_EQ(capturedStderr([] { glesPrintGLError(); }), "GL_INVALID_ENUM\n");
    // One glGetError per call: the helper does not drain the queue, so a caller that wants every
    // pending error has to call it repeatedly.
    EXPECT_EQ(gli::count("glGetError"), 1u);
    EXPECT_EQ(capturedStderr([] { glesPrintGLError(); }), "GL_INVALID_VALUE\n");
    EXPECT_EQ(capturedStderr([] { glesPrintGLError(); }), "");  // nothing pending in Mesa
}

struct ThrowCase {
    void (*fn)(JNIEnv *, const char *);
    const char *className;
};

TEST(Throw, RaisesWithoutPendingAndPrintsWithPending) {
    for (ThrowCase c : {ThrowCase{glesThrowException, "java/lang/InternalError"},
                        ThrowCase{glesThrowOOM, "java/lang/OutOfMemoryError"}}) {
        fakejni::Env jni;
        EXPECT_EQ(capturedStderr([&] { c.fn(jni, "first"); }), "");
        ASSERT_TRUE(jni.pending());
        EXPECT_EQ(jni.pendingException().className, c.className);
        EXPECT_EQ(jni.pendingException().message, "first");
        // With an exception pending the second text goes to stderr and the first exception keeps
        // its message. Raising another would need FindClass and ThrowNew, which JNI does not
        // permit in that state.
        EXPECT_EQ(capturedStderr([&] { c.fn(jni, "second"); }), "second\n");
        EXPECT_EQ(jni.pendingException().message, "first");
        EXPECT_EQ(jni.thrown.size(), 1u);
        EXPECT_TRUE(jni.callsWhilePending.empty());
    }
}

// Reporting in a long loop with an exception pending must not pile up local references.
TEST(Throw, NoLocalReferencesPileUp) {
    fakejni::Env jni;
    glesThrowException(jni, "first");
    // The returned text is dropped; the capture only keeps 10000 lines out of the test output. A
    // single reference leaked per call would leave 10000 live at the end.
    capturedStderr([&] {
        for (int i = 0; i < 10000; ++i) glesThrowOOM(jni, "again");
    });
    EXPECT_EQ(jni.liveLocalRefs, 0);
}

TEST_F(GLTest, CheckContextMakesTheTargetCurrentEveryTime) {
    // Nothing is current at the start, so the first check has real work to do. The trace is
    // cleared next so that this call is not counted.
    eglMakeCurrent(surface->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    gli::clear();
    EXPECT_EQ(glesCheckContext(surface, jni), 1);
    EXPECT_EQ(glesCheckContext(surface, jni), 1);
    // The second check calls eglMakeCurrent again although the context is already current, so the
    // helper does not skip the call on the strength of earlier state.
    EXPECT_EQ(gli::count("eglMakeCurrent"), 2u);
    EXPECT_EQ(eglGetCurrentContext(), surface->context);
    EXPECT_FALSE(jni.pending());
}

TEST_F(GLTest, CheckContextFailureReportsAndRaises) {
    gli::failEgl("eglMakeCurrent", 1, EGL_BAD_SURFACE);
    // Starts at the success value, so the 0 checked below must come from the failing call.
    jint r = 1;
    EXPECT_EQ(capturedStderr([&] { r = glesCheckContext(surface, jni); }), "EGL_BAD_SURFACE\n");
    EXPECT_EQ(r, 0);
    ASSERT_TRUE(jni.pending());
    EXPECT_EQ(jni.pendingException().className, "java/lang/InternalError");
    EXPECT_EQ(jni.pendingException().message, "eglMakeCurrent failed");
    // The context is still usable afterwards.
    jni.clearPending();
    // The injected failure covered one call only, so this one reaches EGL and succeeds on the same
    // record.
    EXPECT_EQ(glesCheckContext(surface, jni), 1);
}

TEST(Assertion, HandsTheGivenTextToThePlatformHandler) {
    // The condition is false on purpose and differs from the text, so the match proves that the
    // message uses the given string and not the source of the condition. The failed assertion ends
    // the process, hence a death test, which runs it in a child.
    EXPECT_DEATH(GLES_ASSERT(1 + 1 == 3, "length%4==0", GLES_SRC_RENDERER, 1504, "calcLine"),
                 "native/GLESRenderer:1504: calcLine: Assertion `length%4==0' failed");
}

// ---------------------------------------------------------------- diagnostics

TEST(Diagnostics, ImageFormatNames) {
    const std::pair<uint32_t, const char *> known[] = {
        {0x0, "IMG_FMT_INVALID"},           {0x1, "IMG_FMT_MONO"},
        {0x8, "IMG_FMT_G8"},                {0x408, "IMG_FMT_A8"},
        {0x801, "IMG_FMT_PAL1"},            {0x804, "IMG_FMT_PAL4"},
        {0x808, "IMG_FMT_PAL8"},            {0x1001110, "IMG_FMT_PKLE_RGB565"},
        {0x1001210, "IMG_FMT_PKBE_RGB565"}, {0x1510, "IMG_FMT_PKLE_ARGB1555"},
        {0x1610, "IMG_FMT_PKBE_ARGB1555"},  {0x1110, "IMG_FMT_PKLE_XRGB1555"},
        {0x1210, "IMG_FMT_PKBE_XRGB1555"},  {0x1018, "IMG_FMT_BGR888"},
        {0x1001018, "IMG_FMT_RGB888"},      {0x1001520, "IMG_FMT_PKLE_ABGR8888"},
        {0x1001620, "IMG_FMT_PKBE_ABGR8888"}, {0x1001120, "IMG_FMT_PKLE_XBGR8888"},
        {0x1001220, "IMG_FMT_PKBE_XBGR8888"}, {0x1520, "IMG_FMT_PKLE_ARGB8888"},
        {0x1620, "IMG_FMT_PKBE_ARGB8888"},  {0x1120, "IMG_FMT_PKLE_XRGB8888"},
        {0x1220, "IMG_FMT_PKBE_XRGB8888"},  {0x2018, "IMG_FMT_YUV888"}};
    for (auto [code, name] : known)
        EXPECT_EQ(capturedStderr([&] { glesImageDisplayFormat(code); }), std::string(name) + "\n");
    // An unknown code prints nothing at all, not even an empty line.
    for (uint32_t unknown : {0x1530u, 0x2u, 0xFFFFFFFFu})
        EXPECT_EQ(capturedStderr([&] { glesImageDisplayFormat(unknown); }), "");
}

TEST(Diagnostics, MemoryNotes) {
    EXPECT_EQ(freeMem(), 0);
    jint r = -1;
    // A leak of 0 bytes is not reported. The start value of -1 for r shows that the 0 is returned
    // even when nothing is printed.
    EXPECT_EQ(capturedStderr([&] { r = showLeak(0, "start"); }), "");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(capturedStderr([&] { r = showLeak(100, "frame"); }),
              "Leaked 100 bytes, free memory is 0 at frame\n");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(capturedStderr([] { showFreeMem("here"); }), "Free memory 0 at here\n");
}

TEST_F(GLTest, GLInfoPrintsFourLines) {
    std::string out = capturedStderr([] { glesPrintGLInfo(); });
    // The expected lines are read from the running driver, so the test holds on any GL
    // implementation. It needs the current context the fixture provides, because glGetString
    // returns null without one.
    auto expected = [](const char *name, GLenum e) {
        return std::string(name) + " = " + reinterpret_cast<const char *>(glGetString(e)) + "\n";
    };
    EXPECT_EQ(out, expected("GL_VENDOR", GL_VENDOR) + expected("GL_RENDERER", GL_RENDERER) +
                       expected("GL_VERSION", GL_VERSION) +
                       expected("GL_EXTENSIONS", GL_EXTENSIONS));
}

TEST_F(GLTest, EGLInfoDumpsStringsAndAttributesWithBlueOnStdout) {
    EGLDisplay d = surface->display;
    std::string out;
    std::string err = capturedStderr([&] {
        // The captures are nested because the dump writes to both streams: the blue size goes to
        // stdout and everything else to stderr.
        out = capturedStdout([&] { glesPrintInfo(d, surface->config); });
    });
    auto attr = [&](EGLint a) {
        EGLint v = 0;
        eglGetConfigAttrib(d, surface->config, a, &v);
        return v;
    };
    char buf[4096];
    // The expected dump is built from direct EGL queries on the same configuration. snprintf stops
    // at 4095 characters, so the EGL strings, the extension list above all, have to fit or the
    // comparison fails.
    snprintf(buf, sizeof buf,
             "EGL_VENDOR = %s\nEGL_VERSION = %s\nEGL_CLIENT_APIS = %s\nEGL_EXTENSIONS = %s\n\n"
             "EGL_CONFIG_ID = %d\nEGL_RED_SIZE = %d\nEGL_GREEN_SIZE = %d\nEGL_ALPHA_SIZE = %d\n"
             "EGL_DEPTH_SIZE = %d\nEGL_LEVEL = %d\nEGL_NATIVE_RENDERABLE = %s\n"
             "EGL_NATIVE_VISUAL_TYPE = %d\nEGL_RENDERABLE_TYPE = 0x%04x\n"
             "EGL_SURFACE_TYPE = 0x%04x\nEGL_TRANSPARENT_TYPE = EGL_NONE\n\n",
             eglQueryString(d, EGL_VENDOR), eglQueryString(d, EGL_VERSION),
             eglQueryString(d, EGL_CLIENT_APIS), eglQueryString(d, EGL_EXTENSIONS),
             attr(EGL_CONFIG_ID), attr(EGL_RED_SIZE), attr(EGL_GREEN_SIZE), attr(EGL_ALPHA_SIZE),
             attr(EGL_DEPTH_SIZE), attr(EGL_LEVEL),
             attr(EGL_NATIVE_RENDERABLE) ? "EGL_TRUE" : "EGL_FALSE", attr(EGL_NATIVE_VISUAL_TYPE),
             attr(EGL_RENDERABLE_TYPE), attr(EGL_SURFACE_TYPE));
    EXPECT_EQ(err, buf);
    EXPECT_EQ(out, "EGL_BLUE_SIZE = " + std::to_string(attr(EGL_BLUE_SIZE)) + "\n");
    EXPECT_EQ(attr(EGL_CONFIG_ID), glestest::display().configId);
}

TEST_F(GLTest, EGLInfoPrintsPresetValuesForFailedQueries) {
    // 100 is far more than the number of attributes the dump asks for, so every query in it fails.
    gli::failEgl("eglGetConfigAttrib", 100);
    std::string out;
    std::string err = capturedStderr([&] {
        out = capturedStdout([&] { glesPrintInfo(surface->display, surface->config); });
    });
    // A failed query leaves the preset value in place: -1 for the configuration id and 0 for the
    // sizes. The 0 for native rendering is then printed as EGL_FALSE.
    EXPECT_NE(err.find("EGL_CONFIG_ID = -1\nEGL_RED_SIZE = 0\n"), std::string::npos) << err;
    EXPECT_NE(err.find("EGL_NATIVE_RENDERABLE = EGL_FALSE\n"), std::string::npos);
    EXPECT_NE(err.find("EGL_SURFACE_TYPE = 0x0000\nEGL_TRANSPARENT_TYPE = EGL_NONE\n\n"),
              std::string::npos);
    EXPECT_EQ(out, "EGL_BLUE_SIZE = 0\n");
}

}  // namespace
