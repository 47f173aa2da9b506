package glestest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.params.provider.Arguments.arguments;

import com.kovel.host.GLESHost;
import java.awt.GLESDirectRenderTarget;
import java.awt.GLESPlatformScreen;
import java.util.function.LongToIntFunction;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The on-screen target created and queried through the real VM. */
class OnScreenTargetTest {
    // EGL numbers its configurations from 1; no implementation here has this many.
    private static final int UNKNOWN_CONFIG_ID = 1_000_000;

    @BeforeAll
    static void openDisplay() {
        GLESHost.open();
    }

    @Test
    void createsACurrentTargetWithABlackBackBuffer() {
        TestScreen screen = TestScreen.open(64, 48);
        assertNotEquals(0L, screen.handle());
        // The EGL objects the record hands back are the ones it made current, cut to 32 bits.
        assertEquals((int) GLESHost.currentEGLSurface(),
                     GLESPlatformScreen.nativeGetEGLSurface(screen.handle()));
        assertEquals((int) GLESHost.currentEGLContext(),
                     GLESPlatformScreen.nativeGetEGLContext(screen.handle()));
        assertNotEquals(0L, GLESHost.currentEGLContext());
        assertNull(screen.firstDifference(screen.pixels(), 0xff000000));
    }

    static Stream<Arguments> eglQueries() {
        return Stream.of(
                arguments("nativeGetEGLContext",
                          (LongToIntFunction) GLESPlatformScreen::nativeGetEGLContext),
                arguments("nativeGetEGLSurface",
                          (LongToIntFunction) GLESPlatformScreen::nativeGetEGLSurface));
    }

    @ParameterizedTest(name = "{0}(0)")
    @MethodSource("eglQueries")
    void eglQueriesRefuseTheNullHandle(String name, LongToIntFunction query) {
        InternalError e = assertThrows(InternalError.class, () -> query.applyAsInt(0L));
        assertEquals("directRenderTarget has not been initialised", e.getMessage());
    }

    @Test
    void unknownConfigurationIdIsRefusedAndLeavesTheWindowUsable() {
        long window = GLESHost.createWindow(32, 16);
        InternalError e = assertThrows(InternalError.class,
                () -> GLESDirectRenderTarget.nativeInitSurfaceData(
                        GLESHost.eglDisplay(), window, UNKNOWN_CONFIG_ID, 32, 16, 32));
        assertEquals("eglChooseConfig return no usable config", e.getMessage());
        // Nothing was left on the window: a target can still be made on it.
        GLESDirectRenderTarget target = GLESDirectRenderTarget.create(
                GLESHost.eglDisplay(), window, GLESHost.configId(), 32, 16, 32);
        assertNotEquals(0L, target.handle());
    }
}
