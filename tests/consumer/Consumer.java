import java.awt.GLESRenderer;
import java.awt.GLESToolkit;

/**
 * A VM's use of the installed toolkit: the classes come from the jar patched into java.desktop,
 * the library from -Dglesrender.library. Calls a native that needs no display.
 */
public final class Consumer {
    public static void main(String[] args) {
        int jobs = GLESRenderer.nativeGetMaxNumJobs();
        System.out.println("consumer: " + GLESRenderer.class.getModule().getName() + " jobs=" + jobs
                           + " library=" + GLESToolkit.loadedLibrary());
    }
}
