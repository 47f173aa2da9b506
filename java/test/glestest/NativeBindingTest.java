package glestest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.params.provider.Arguments.arguments;

import com.kovel.GLESAffiner;
import com.kovel.lwuit.gles.GLESSurfaceData;
import java.awt.GLESRenderer;
import java.awt.GLESToolkit;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The natives of every package bind to the library: JNI looks only in libraries of the declaring
 * class's loader, so the com.kovel classes work only as part of the patched java.desktop, with
 * the library loaded by a class of that module. An unbound native throws UnsatisfiedLinkError;
 * a bound one refuses the null handle with InternalError.
 */
class NativeBindingTest {
    @Test
    void theToolkitIsABootClassOfJavaDesktop() {
        assertEquals("java.desktop", GLESAffiner.class.getModule().getName());
        assertEquals(null, GLESAffiner.class.getClassLoader());
        assertEquals(null, GLESToolkit.class.getClassLoader());
    }

    static Stream<Arguments> oneNativePerPackage() {
        return Stream.of(
                arguments("java.awt", (Executable) () -> GLESRenderer.nativeSetClip(0L, 0, 0, 1, 1)),
                arguments("com.kovel",
                          (Executable) () -> GLESAffiner.nativeLoadIdentityMatrix(0L)),
                arguments("com.kovel.lwuit.gles",
                          (Executable) () -> GLESSurfaceData.nativeUnregisterCanvas(0L)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("oneNativePerPackage")
    void nativesOfEveryPackageAreBound(String name, Executable call) {
        assertThrows(InternalError.class, call);
    }
}
