// The replay, seen in pixels: a frame of every primitive is drawn, flushed, and read back from the
// new back buffer. The interposer's eglSwapBuffers paints that buffer magenta (Mesa would keep the
// old contents), so only a replay of every job can bring the frame back. Also: clipping by the
// scissor box and by the stencil buffer cut the same pixels.
#include "replay_frame.h"

#include <functional>

using glestest::GLTest;
using glestest::Rgba;

namespace {

class ReplayPixels : public GLTest {};

TEST_F(ReplayPixels, TheNewBackBufferHoldsTheFrameDrawnAtPosting) {
    useReplayMode();
    gli::setRecording(false);  // thousands of calls, none of them looked at: quicker under qemu
    const std::vector<replayframe::Call> frame = replayframe::load();
    ASSERT_GT(frame.size(), 40u);
    const jlong h = gles::toHandle(surface);
    replayframe::draw(jni, h, frame);
    EXPECT_FALSE(jni.pending());
    const std::vector<Rgba> atPosting = replayframe::readTopFirst(kWidth, kHeight);

    Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h);
    const std::vector<Rgba> replayed = replayframe::readTopFirst(kWidth, kHeight);
    EXPECT_EQ(replayframe::difference(replayed, atPosting, kWidth), "");
    EXPECT_EQ(replayframe::compareWithReference(atPosting, kWidth, kHeight, replayframe::driver()),
              "");

    // Without jobs the next flush leaves the poison: the replay, not the driver, drew the frame.
    Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h);
    const std::vector<Rgba> empty = replayframe::readTopFirst(kWidth, kHeight);
    EXPECT_EQ(replayframe::difference(empty, std::vector<Rgba>(empty.size(), Rgba{255, 0, 255, 255}),
                                      kWidth),
              "");
    EXPECT_TRUE(jni.liveGlobalRefs.empty());
}

// A single opaque fill in a frame of its own: its inside is the fill (its edges are
// coverage_test's), and the rest is the poison of the swap.
TEST_F(ReplayPixels, ASingleFillIsReplayedOverThePoison) {
    useReplayMode();
    const jlong h = gles::toHandle(surface);
    Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, 1, 1, 1, 1);
    Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, 100, 50, 40, 30);
    Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h);
    // Inside: toolkit columns 100..139 and rows 50..79, well away from the edges.
    for (int y = 52; y < 78; y += 5)
        for (int x = 102; x < 139; x += 5)
            EXPECT_EQ(glestest::pixelAt(x + 1, kHeight - 1 - y), (Rgba{255, 255, 255, 255}))
                << x << "," << y;
    // Outside, the poison of the swap.
    EXPECT_EQ(glestest::pixelAt(100 + 1 + 45, kHeight - 1 - 60), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(glestest::pixelAt(120, kHeight - 1 - 90), (Rgba{255, 0, 255, 255}));
}

// ---------------------------------------------------------------- scissor and stencil

class ClipPixels : public GLTest {
  protected:
    bool createTargetInSetUp() const override { return false; }

    // A new target with the given clip switch (read at creation), the calls drawn on it, and its
    // pixels after the flush (the kept buffer, or the replay into the new one). The target is gone
    // afterwards, so the next one can take the window.
    std::vector<Rgba> drawOnNewTarget(bool withStencil, const std::function<void(jlong)> &calls) {
        gli::setRecording(false);
        glesRequestClipWithStencil(withStencil);
        surface = makeTarget();
        EXPECT_NE(surface, nullptr);
        if (surface == nullptr) return {};
        EXPECT_TRUE(glIsEnabled(withStencil ? GL_STENCIL_TEST : GL_SCISSOR_TEST));
        driver = replayframe::driver();
        const jlong h = gles::toHandle(surface);
        calls(h);
        Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(jni, nullptr, h);
        std::vector<Rgba> pixels = replayframe::readTopFirst(kWidth, kHeight);
        glestest::destroyTarget(surface);
        surface = nullptr;
        return pixels;
    }
    std::string driver;
};

TEST_F(ClipPixels, ScissorAndStencilCutTheSamePixelsOfTheFrame) {
    const std::vector<replayframe::Call> frame = replayframe::load();
    auto drawFrame = [&](jlong h) { replayframe::draw(jni, h, frame); };
    const std::vector<Rgba> scissor = drawOnNewTarget(false, drawFrame);
    const std::vector<Rgba> stencil = drawOnNewTarget(true, drawFrame);
    ASSERT_EQ(scissor.size(), static_cast<size_t>(kWidth) * kHeight);
    EXPECT_EQ(replayframe::difference(stencil, scissor, kWidth), "");
    EXPECT_EQ(replayframe::compareWithReference(stencil, kWidth, kHeight, driver), "");
    EXPECT_FALSE(jni.pending());
}

// Clips of many sizes and places, some partly off the target; past the 255 stencil values,
// through a clear. Each stencil clip gets a fresh value, so nothing of an earlier clip's
// area lets anything through, exactly as the scissor box moves.
TEST_F(ClipPixels, ManyMovingClipsCutTheSamePixelsBothWays) {
    auto drawClips = [&](jlong h) {
        Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, 0, 0, 0, 1);
        Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, -1, -1, 802, 482);
        for (int i = 0; i < 260; ++i) {
            const jint x = (i * 37) % 760 - 10, y = (i * 23) % 450 - 5;
            const jint w = 1 + i % 41, ht = 1 + i % 29;
            Java_java_awt_GLESRenderer_nativeSetClip(jni, nullptr, h, x, y, w, ht);
            Java_java_awt_GLESRenderer_nativeSetColor(jni, nullptr, h, (i % 5) / 4.0f,
                                                      (i % 3) / 2.0f, 1, 1);
            // Well beyond the clip on every side, but not the whole screen: quick under emulation.
            Java_java_awt_GLESRenderer_nativeFillRect(jni, nullptr, h, x - 8, y - 8, w + 16, ht + 16);
        }
    };
    const std::vector<Rgba> scissor = drawOnNewTarget(false, drawClips);
    const std::vector<Rgba> stencil = drawOnNewTarget(true, drawClips);
    EXPECT_EQ(replayframe::difference(stencil, scissor, kWidth), "");
}

}  // namespace
