// Diagnostic dumps for the host: GL and EGL identification, an EGL configuration's attributes,
// image format names and memory notes. Nothing inside the library calls them.
#include "gles_private.h"

#include <stdio.h>

namespace {

// A string query may come back empty (no current context, a bad display): print "(null)" rather
// than hand printf a null pointer.
const char *orNull(const void *s) { return s ? static_cast<const char *>(s) : "(null)"; }

EGLint configAttrib(EGLDisplay display, EGLConfig config, EGLint attribute, EGLint preset) {
    EGLint value = preset;  // a failed query prints the preset value
    eglGetConfigAttrib(display, config, attribute, &value);
    return value;
}

struct FormatName {
    uint32_t code;
    const char *name;
};

constexpr FormatName kImageFormats[] = {
    {0x0, "IMG_FMT_INVALID"},
    {0x1, "IMG_FMT_MONO"},
    {0x8, "IMG_FMT_G8"},
    {0x408, "IMG_FMT_A8"},
    {0x801, "IMG_FMT_PAL1"},
    {0x804, "IMG_FMT_PAL4"},
    {0x808, "IMG_FMT_PAL8"},
    {0x1001110, "IMG_FMT_PKLE_RGB565"},
    {0x1001210, "IMG_FMT_PKBE_RGB565"},
    {0x1510, "IMG_FMT_PKLE_ARGB1555"},
    {0x1610, "IMG_FMT_PKBE_ARGB1555"},
    {0x1110, "IMG_FMT_PKLE_XRGB1555"},
    {0x1210, "IMG_FMT_PKBE_XRGB1555"},
    {0x1018, "IMG_FMT_BGR888"},
    {0x1001018, "IMG_FMT_RGB888"},
    {0x1001520, "IMG_FMT_PKLE_ABGR8888"},
    {0x1001620, "IMG_FMT_PKBE_ABGR8888"},
    {0x1001120, "IMG_FMT_PKLE_XBGR8888"},
    {0x1001220, "IMG_FMT_PKBE_XBGR8888"},
    {0x1520, "IMG_FMT_PKLE_ARGB8888"},
    {0x1620, "IMG_FMT_PKBE_ARGB8888"},
    {0x1120, "IMG_FMT_PKLE_XRGB8888"},
    {0x1220, "IMG_FMT_PKBE_XRGB8888"},
    {0x2018, "IMG_FMT_YUV888"},
};

}  // namespace

extern "C" {

GLES_EXPORT void glesPrintGLInfo(void) {
    fprintf(stderr, "GL_VENDOR = %s\n", orNull(glGetString(GL_VENDOR)));
    fprintf(stderr, "GL_RENDERER = %s\n", orNull(glGetString(GL_RENDERER)));
    fprintf(stderr, "GL_VERSION = %s\n", orNull(glGetString(GL_VERSION)));
    fprintf(stderr, "GL_EXTENSIONS = %s\n", orNull(glGetString(GL_EXTENSIONS)));
}

GLES_EXPORT void glesPrintInfo(EGLDisplay display, EGLConfig config) {
    fprintf(stderr, "EGL_VENDOR = %s\n", orNull(eglQueryString(display, EGL_VENDOR)));
    fprintf(stderr, "EGL_VERSION = %s\n", orNull(eglQueryString(display, EGL_VERSION)));
    fprintf(stderr, "EGL_CLIENT_APIS = %s\n", orNull(eglQueryString(display, EGL_CLIENT_APIS)));
    fprintf(stderr, "EGL_EXTENSIONS = %s\n\n", orNull(eglQueryString(display, EGL_EXTENSIONS)));

    fprintf(stderr, "EGL_CONFIG_ID = %d\n", configAttrib(display, config, EGL_CONFIG_ID, -1));
    fprintf(stderr, "EGL_RED_SIZE = %d\n", configAttrib(display, config, EGL_RED_SIZE, 0));
    fprintf(stderr, "EGL_GREEN_SIZE = %d\n", configAttrib(display, config, EGL_GREEN_SIZE, 0));
    // This one line has always gone to standard output; hosts that parse the dump expect it there.
    printf("EGL_BLUE_SIZE = %d\n", configAttrib(display, config, EGL_BLUE_SIZE, 0));
    fprintf(stderr, "EGL_ALPHA_SIZE = %d\n", configAttrib(display, config, EGL_ALPHA_SIZE, 0));
    fprintf(stderr, "EGL_DEPTH_SIZE = %d\n", configAttrib(display, config, EGL_DEPTH_SIZE, 0));
    fprintf(stderr, "EGL_LEVEL = %d\n", configAttrib(display, config, EGL_LEVEL, 0));
    fprintf(stderr, "EGL_NATIVE_RENDERABLE = %s\n",
            configAttrib(display, config, EGL_NATIVE_RENDERABLE, 0) ? "EGL_TRUE" : "EGL_FALSE");
    fprintf(stderr, "EGL_NATIVE_VISUAL_TYPE = %d\n",
            configAttrib(display, config, EGL_NATIVE_VISUAL_TYPE, 0));
    fprintf(stderr, "EGL_RENDERABLE_TYPE = 0x%04x\n",
            configAttrib(display, config, EGL_RENDERABLE_TYPE, 0));
    fprintf(stderr, "EGL_SURFACE_TYPE = 0x%04x\n",
            configAttrib(display, config, EGL_SURFACE_TYPE, 0));
    if (configAttrib(display, config, EGL_TRANSPARENT_TYPE, 0) == EGL_TRANSPARENT_RGB) {
        fputs("EGL_TRANSPARENT_TYPE = EGL_TRANSPARENT_RGB\n", stderr);
        fprintf(stderr, "EGL_TRANSPARENT_RED = 0x%02x\n",
                configAttrib(display, config, EGL_TRANSPARENT_RED_VALUE, 0));
        fprintf(stderr, "EGL_TRANSPARENT_GREEN = 0x%02x\n",
                configAttrib(display, config, EGL_TRANSPARENT_GREEN_VALUE, 0));
        fprintf(stderr, "EGL_TRANSPARENT_BLUE = 0x%02x\n\n",
                configAttrib(display, config, EGL_TRANSPARENT_BLUE_VALUE, 0));
    } else {
        fputs("EGL_TRANSPARENT_TYPE = EGL_NONE\n\n", stderr);
    }
}

GLES_EXPORT void glesImageDisplayFormat(uint32_t code) {
    for (const FormatName &f : kImageFormats) {
        if (f.code == code) {
            fprintf(stderr, "%s\n", f.name);
            return;
        }
    }
}

// The library has no measure of free memory; this is the hook the two notes report through.
GLES_EXPORT jint freeMem(void) { return 0; }

GLES_EXPORT jint showLeak(jint before, const char *where) {
    jint now = freeMem();
    if (before != now)
        fprintf(stderr, "Leaked %d bytes, free memory is %d at %s\n", before - now, now, where);
    return now;
}

GLES_EXPORT void showFreeMem(const char *where) {
    fprintf(stderr, "Free memory %d at %s\n", freeMem(), where);
}

}  // extern "C"
