package glessoak;

/**
 * What the soak measures, through its own small native library (java/soak/soak_native.cpp): the
 * renderer's cache settings and total, the host's question before giving an image up, the
 * deferred-deletion list, the frees of image records (counted by the preloaded
 * java/soak/soak_free.cpp), the GL textures that exist, the VM's JNI global references and the
 * process's resident memory.
 */
final class SoakNative {
    /** System property with the path of libglesrendersoak.so. */
    static final String LIBRARY_PROPERTY = "glessoak.library";

    static {
        System.load(System.getProperty(LIBRARY_PROPERTY));
    }

    private SoakNative() {}

    /** Budget in KiB, slot-table entries (counts only before the first texture), load. */
    static native void setCache(int kilobytes, int entries, float load);

    static native int cachedBytes();

    static native boolean neededInFlush(long image);

    static native int scheduledImages();

    /** Starts counting the frees of this image record; false without the preloaded counter. */
    static native boolean track(long image);

    /** out[0]: tracked images not freed yet, out[1]: tracked images freed. */
    static native boolean imageCounts(long[] out);

    /** Texture objects of the current GL context. */
    static native int glTextures();

    /** JNI global references of the VM, -1 when they cannot be counted. */
    static native long globalRefs();

    static native long residentKilobytes();
}
