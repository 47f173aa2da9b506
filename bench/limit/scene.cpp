/*
 * Builds lists of draw jobs from index arithmetic alone, so a frame comes out the same on each
 * run, and posts them through the library's Java natives. The display, window and target handle
 * are file-wide, so there is one target per process: openTarget must succeed before post, flush or
 * either read-back. The frame builders call fill, setColour and setClip for the jobs, and post
 * walks the list in order. Nothing is presented until the caller calls flush.
 */
#include "scene.h"

#include "bench_jni.h"
#include "gles_jni.h"
#include "host_display.h"
#include "window_pixels.h"

#include <GLES/gl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace scene {

namespace {

HostDisplay display;
Window window = 0;
jlong handle = 0;
Hook beforeJob = nullptr;

// The fifth entry, with alpha 0.5, is the one that makes blending matter.
const float kPalette[][4] = {
    {0.9f, 0.2f, 0.2f, 1.0f}, {0.2f, 0.8f, 0.3f, 1.0f}, {0.2f, 0.4f, 0.9f, 1.0f},
    {0.9f, 0.9f, 0.2f, 1.0f}, {0.6f, 0.3f, 0.8f, 0.5f}, {1.0f, 1.0f, 1.0f, 1.0f},
    {0.1f, 0.7f, 0.8f, 1.0f},
};
constexpr int kColours = sizeof kPalette / sizeof kPalette[0];

// One block of 32 jobs: mostly rectangles and lines, as a toolkit's widgets are, with shapes from
// point arrays and images from the cache among them.
const int kPattern[32] = {
    FillRect, Line, FillRect, DrawRect, FillRect, Image, Line, FillRect,
    Polygon, FillRect, Line, RoundRect, FillRect, Tile, Line, FillRect,
    Image, FillRect, Line, DrawRect, FillRect, Polyline, Line, FillRect,
    DrawRect, Image, FillRect, Arc, Line, Polygon, Polyline, RoundRect,
};

// Built on first use and kept for the life of the process, so the same records come back in every
// frame and their textures can stay cached.
std::vector<GLESImage *> &images() {
    static std::vector<GLESImage *> list;
    if (list.empty()) {
        for (unsigned i = 0; i < 4; ++i) list.push_back(makeImage(GL_RGBA, 64, 64, false, i));
        list.push_back(makeImage(GL_RGBA, 32, 32, true, 4));
        list.push_back(makeImage(GL_ALPHA, 32, 32, true, 5));
    }
    return list;
}

GLESImage *tileImage() {
    static GLESImage *tile = makeImage(GL_RGBA, 16, 16, false, 9);
    return tile;
}

jfloatArray array(std::vector<float> values) {
    return benchjni::floatArray(values.data(), static_cast<int>(values.size()));
}

// Geometry of job i of kind `kind`, somewhere on the screen, 8 to 40 pixels across.
void fill(Job &job, int i) {
    // Keeps x in 10..749 and y in 10..429, w in 8..40 and h in 6..34, so a box ends by 789 across
    // and 463 down, inside 800 by 480. Job 100 gets x 10, y 210, w 9, h 10.
    const int x = (i * 37) % (kWidth - 60) + 10, y = (i * 23) % (kHeight - 60) + 10;
    const int w = 8 + i % 33, h = 6 + (i * 7) % 29;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The callers pass a Job with only its kind set, and the cases below write just the arguments
    // they need, so the rest must be cleared here.
    memset(job.args, 0, sizeof job.args);
    job.array = nullptr;
    job.image = nullptr;
    switch (job.kind) {
    case FillRect:
    case DrawRect:
        job.args[0] = x, job.args[1] = y, job.args[2] = w, job.args[3] = h;
        break;
    case Line:
        // The remainder of i by 3 picks the slope: 0 goes up by h, 1 is horizontal, 2 goes down by
        // h.
        job.args[0] = x, job.args[1] = y, job.args[2] = x + w, job.args[3] = y + (i % 3 - 1) * h;
        break;
    case Polygon:  // a filled pentagon
    case Polyline: {
        std::vector<float> p;
        for (int k = 0; k < 5; ++k) {
            // 1.2566 is a fifth of a full turn in radians; radius 12 about a centre 12 in from x
            // and y keeps the figure within 24 pixels.
            p.push_back(fx + 12 + 12 * cosf(k * 1.2566f));
            p.push_back(fy + 12 + 12 * sinf(k * 1.2566f));
        }
        job.array = array(p);
        // The count is in floats, not points: five points of two. As a line strip the same points
        // leave the fifth side open.
        job.args[0] = 10;
        job.args[1] = job.kind == Polygon ? GL_TRIANGLE_FAN : GL_LINE_STRIP;
        break;
    }
    case Arc: {  // a quarter disc: centre and six outline points
        std::vector<float> p = {fx, fy};
        for (int k = 0; k < 6; ++k) {
            // The steps of 0.3 radians end at 1.5, just short of a quarter turn. With the centre
            // first, the array holds 14 floats.
            p.push_back(fx + 14 * cosf(k * 0.3f));
            p.push_back(fy + 14 * sinf(k * 0.3f));
        }
        job.array = array(p);
        job.args[0] = static_cast<int>(p.size());
        break;
    }
    case RoundRect: {  // four segments: the rows of a small rounded box
        std::vector<float> p;
        for (int k = 0; k < 4; ++k) {
            // The first and last rows are 2 pixels shorter at each end, which rounds the corners.
            // Each row is a pair of end points, so four rows give 16 floats.
            const float inset = k == 0 || k == 3 ? 2.0f : 0.0f;
            p.insert(p.end(), {fx + inset, fy + k, fx + w - inset, fy + k});
        }
        job.array = array(p);
        job.args[0] = static_cast<int>(p.size());
        break;
    }
    case Image: {
        GLESImage *image = images()[static_cast<size_t>(i) % images().size()];
        job.image = image;
        // Arguments 2 and 3 stay zero from the memset; the size goes in 4 and 5, where post passes
        // it last.
        job.args[0] = x, job.args[1] = y, job.args[4] = image->width, job.args[5] = image->height;
        break;
    }
    case Tile:
        job.image = tileImage();
        job.args[0] = x, job.args[1] = y, job.args[2] = 16, job.args[3] = 16;
        // An area of 48 by 32 over tiles of 16 by 16 takes three columns and two rows, six tiles.
        job.args[4] = 48, job.args[5] = 32;
        break;
    case Transform:  // a small rotation about a point, as a toolkit's animation would apply
    case Identity: {
        const float a = 0.1f, c = cosf(a), s = sinf(a);
        const float matrix[6] = {c, s, -s, c, 40.0f, -30.0f};
        // Identity keeps its null array, since its native takes no matrix.
        if (job.kind == Transform) job.array = array(std::vector<float>(matrix, matrix + 6));
        break;
    }
    }
}

void setColour(Job &job, int i) {
    // Three jobs in a row share a colour, so post sets it once for the three. Jobs 12 to 14 get
    // the translucent entry, and job 21 starts the palette again.
    memcpy(job.color, kPalette[(i / 3) % kColours], sizeof job.color);
}

void setClip(Job &job, int i) {
    const int block = i / 128;
    // In every second block of 128 jobs the first 24 are clipped to a smaller box: jobs 128 to 151
    // at x 80, jobs 384 to 407 at x 120. Over 1024 jobs, post therefore sets the clip nine times.
    if (block % 2 == 1 && i % 128 < 24) {
        const int c[4] = {60 + block * 20, 40, 420, 300};
        memcpy(job.clip, c, sizeof c);
    } else {
        const int c[4] = {0, 0, kWidth, kHeight};
        memcpy(job.clip, c, sizeof c);
    }
}

}  // namespace

const char *kindName(int kind) {
    // The order must follow enum Kind; a kind added there without a name here would give a null
    // pointer, not "?".
    static const char *const names[kKinds] = {
        "filled rectangle", "outlined rectangle", "line", "filled polygon", "polyline",
        "arc (6 points)", "rounded rectangle (4 rows)", "image (cached)", "tiled image (cached)",
        "transform", "identity"};
    return kind >= 0 && kind < kKinds ? names[kind] : "?";
}

bool openTarget() {
    if (!hostOpenDisplay(&display)) return false;
    window = hostCreateWindow(&display, kWidth, kHeight);
    if (window == 0) return false;
    // The window must be made first, with the configuration hostOpenDisplay chose, because the
    // target is created on both.
    handle = Java_java_awt_GLESDirectRenderTarget_nativeInitSurfaceData(
        benchjni::env(), nullptr, static_cast<jlong>(reinterpret_cast<intptr_t>(display.egl)),
        static_cast<jlong>(window), display.configId, kWidth, kHeight, 32);
    if (handle == 0) {
        fputs("bench: the on-screen target could not be created\n", stderr);
        return false;
    }
    return true;
}

jlong target() { return handle; }

// The calloc leaves every field not set below at zero. Any format but GL_ALPHA is sized at four
// bytes a pixel.
GLESImage *makeImage(GLenum format, int width, int height, bool modulate, unsigned seed) {
    auto *image = static_cast<GLESImage *>(calloc(1, sizeof(GLESImage)));
    const int bpp = format == GL_ALPHA ? 1 : 4;
    auto *pixels = static_cast<unsigned char *>(malloc(static_cast<size_t>(width * height * bpp)));
    // Mixes position and seed so that images differ: with seed 1, byte 0 is 31 and byte 32 is 255
    // ^ 1 = 254.
    for (int i = 0; i < width * height * bpp; ++i)
        pixels[i] = static_cast<unsigned char>((i * 7 + seed * 31) ^ (i >> 5));
    image->modulateWithColor = modulate ? 1 : 0;
    image->pixelFormat = format;
    image->pixelType = GL_UNSIGNED_BYTE;
    image->pixels = pixels;
    image->width = width;
    image->height = height;
    image->bytesPerRow = width * bpp;
    return image;
}

Frame mixedFrame() {
    Frame frame;
    for (int i = 0; i < GLES_MAX_JOBS; ++i) {
        Job job;
        // Jobs 385 to 639 are drawn under the rotation, and the identity at 640 ends it well
        // before the frame does. Both replace a filled rectangle of the pattern, and the frame has
        // as many jobs as the queue has room for.
        job.kind = i == 384 ? Transform : i == 640 ? Identity : kPattern[i % 32];
        fill(job, i);
        setColour(job, i);
        setClip(job, i);
        frame.jobs.push_back(job);
    }
    return frame;
}

Frame kindFrame(int kind, int count) {
    Frame frame;
    for (int i = 0; i < count; ++i) {
        Job job;
        job.kind = kind;
        fill(job, i);
        if (kind == Transform) {  // the identity, so that a frame of them composes to nothing
            const float m[6] = {1, 0, 0, 1, 0, 0};
            // Replaces the rotation fill made, which would otherwise build up with each job.
            job.array = array(std::vector<float>(m, m + 6));
        }
        // A fixed index gives every job the same colour, so post sets colour and clip once and the
        // rest of the frame is the kind's own calls.
        setColour(job, 0);
        const int c[4] = {0, 0, kWidth, kHeight};
        memcpy(job.clip, c, sizeof c);
        frame.jobs.push_back(job);
    }
    return frame;
}

Frame rectFrame() {
    Frame frame;
    for (int i = 0; i < 1000; ++i) {
        Job job;
        job.kind = FillRect;
        fill(job, i);
        // The colour changes every third job, which makes 334 colour calls for the 1,000
        // rectangles.
        setColour(job, i);
        const int c[4] = {0, 0, kWidth, kHeight};
        memcpy(job.clip, c, sizeof c);
        frame.jobs.push_back(job);
    }
    return frame;
}

Frame frameNamed(const char *name) {
    if (strcmp(name, "mixed") == 0) return mixedFrame();
    if (strcmp(name, "rects") == 0) return rectFrame();
    return Frame();
}

std::vector<unsigned char> readShown() { return windowPixels(display.x11, window, kWidth, kHeight); }

std::vector<unsigned char> readBack() {
    std::vector<unsigned char> out(static_cast<size_t>(kWidth) * kHeight * 4);
    // glReadPixels reads whatever surface is current, so the target's must be. Rows of 3,200 bytes
    // need no padding at GL's default alignment.
    glFinish();
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    // The window has no alpha to show: compare colours only.
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
}

// The hook stays for every later post until it is replaced; nullptr removes it.
void setBeforeJob(Hook hook) { beforeJob = hook; }

void post(const Frame &frame) {
    JNIEnv *env = benchjni::env();
    const jlong h = handle;
    // What the toolkit last set: the first job of every frame sets both.
    float colour[4] = {-1, -1, -1, -1};
    int clip[4] = {-1, -1, -1, -1};
    int index = 0;
    for (const Job &job : frame.jobs) {
        // Called before the colour and clip calls, so that these count towards the job that needs
        // them.
        if (beforeJob) beforeJob(index);
        ++index;
        // No palette colour or clip is negative, so the starting values of -1 differ from any
        // first job.
        if (memcmp(colour, job.color, sizeof colour) != 0) {
            memcpy(colour, job.color, sizeof colour);
            Java_java_awt_GLESRenderer_nativeSetColor(env, nullptr, h, colour[0], colour[1],
                                                      colour[2], colour[3]);
        }
        if (memcmp(clip, job.clip, sizeof clip) != 0) {
            memcpy(clip, job.clip, sizeof clip);
            Java_java_awt_GLESRenderer_nativeSetClip(env, nullptr, h, clip[0], clip[1], clip[2],
                                                     clip[3]);
        }
        const int *a = job.args;
        switch (job.kind) {
        case FillRect:
            Java_java_awt_GLESRenderer_nativeFillRect(env, nullptr, h, a[0], a[1], a[2], a[3]);
            break;
        case DrawRect:
            Java_java_awt_GLESRenderer_nativeDrawRect(env, nullptr, h, a[0], a[1], a[2], a[3]);
            break;
        case Line:
            Java_java_awt_GLESRenderer_nativeDrawLine(env, nullptr, h, a[0], a[1], a[2], a[3]);
            break;
        case Polygon:
        case Polyline:
            Java_java_awt_GLESRenderer_nativeDrawArray(env, nullptr, h, job.array, a[0], a[1]);
            break;
        case Arc:
            Java_java_awt_GLESRenderer_nativeFillArc(env, nullptr, h, job.array, a[0]);
            break;
        case RoundRect:
            Java_java_awt_GLESRenderer_nativeFillRoundRect(env, nullptr, h, job.array, a[0]);
            break;
        case Image:
            Java_java_awt_GLESRenderer_nativeDrawImage(env, nullptr, h,
                                                       static_cast<jlong>(reinterpret_cast<intptr_t>(job.image)),
                                                       a[0], a[1], a[2], a[3], a[4], a[5]);
            break;
        case Tile:
            Java_java_awt_GLESRenderer_nativeTileRect(env, nullptr, h,
                                                      static_cast<jlong>(reinterpret_cast<intptr_t>(job.image)),
                                                      a[0], a[1], a[2], a[3], a[4], a[5]);
            break;
        case Transform:
            Java_com_kovel_GLESAffiner_nativeMultMatrix(env, nullptr, h, job.array);
            break;
        case Identity:
            Java_com_kovel_GLESAffiner_nativeLoadIdentityMatrix(env, nullptr, h);
            break;
        }
    }
    // One more call, with the number of jobs as index, closes the last job's range; an empty frame
    // gives just index 0.
    if (beforeJob) beforeJob(index);
}

void flush() { Java_java_awt_GLESDirectRenderTarget_nativeFlushGraphics(benchjni::env(), nullptr, handle); }

}  // namespace scene
