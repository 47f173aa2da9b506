// Images drawn as textured quads: scaled into a rectangle (glesDrawImage) or repeated over one
// (glesTileRectJob), each from the image's texture in the cache, uploaded only when the texture is
// new or the pixels changed; and the small pixel-format functions that go with them.
#include "gles_private.h"

#include <stdio.h>

namespace {

constexpr int32_t kInt32Max = 0x7FFFFFFF;
// Narrower textures than this are widened (up to their height) by glesDrawImage.
constexpr jint kMinimumTextureWidth = 16;

// Four vertices of x, y, z, s, t. Static rather than on the stack: GL keeps the array pointers
// after the draw, and this way they never point at storage that has gone. One thread draws.
GLfloat quad[4 * 5];
constexpr GLsizei kQuadStride = 5 * sizeof(GLfloat);

enum class QuadKind { Image, Tile };

// Bytes GL reads per texel of an upload in this format (not what the cache charges).
jint uploadBytesPerTexel(GLenum format) {
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    default: return 4;
    }
}

void setVertex(int i, GLfloat x, GLfloat y, GLfloat s, GLfloat t) {
    GLfloat *v = quad + 5 * i;
    v[0] = x;
    v[1] = y;
    v[2] = 0.0f;
    v[3] = s;
    v[4] = t;
}

void forceOpaqueWhite(GLESSurfaceData *surface) {
    static const GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    gles::applyColor(surface, kWhite);
}

// Uploads the image's pixels into the bound texture: storage first when the texture is new.
// Returns the bytes of storage allocated, else 0.
jint upload(GLESImage *image, bool newTexture, jint tw, jint th, jint size) {
    const GLenum format = glesGetPixelDataFormat(image);
    jint allocated = 0;
    if (newTexture) {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), tw, th, 0, format,
                     GL_UNSIGNED_BYTE, nullptr);
        allocated = size;
    }
    // The rows lie one after another. GL's default unpack alignment of 4 would read each row of
    // a width whose byte length is not a multiple of 4 from the wrong place, and read past the
    // end of the buffer: for those rows only, GL is told that they are packed.
    const bool packedRows = (static_cast<int64_t>(image->width) * uploadBytesPerTexel(format)) % 4;
    if (packedRows) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image->width, image->height, format,
                    GL_UNSIGNED_BYTE, image->pixels);
    if (packedRows) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    image->textureDirty = 0;
    return allocated;
}

// Binds the image's texture and gives it the quad's wrap and filter parameters, each only where GL
// does not already hold it: a run of draws from one texture binds once, and a texture keeps its
// parameters from draw to draw (the slot remembers which it has).
void bindWithSampling(const GLESTextureRef &ref, QuadKind kind) {
    using gles::glState;
    if (glState.texture != ref.textureName || ref.textureName == 0) {
        glBindTexture(GL_TEXTURE_2D, ref.textureName);
        glState.texture = ref.textureName;
    }
    const uint8_t wanted = kind == QuadKind::Tile ? gles::kSamplingTile : gles::kSamplingImage;
    const bool inTable = ref.slotIndex > 0 && ref.slotIndex < gles::textureTableEntries;
    uint8_t *held = inTable ? &gles::textures[ref.slotIndex].sampling : nullptr;
    if (held != nullptr && *held == wanted) return;
    const GLint wrap = kind == QuadKind::Tile ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    const GLint filter = kind == QuadKind::Tile ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    if (held != nullptr) *held = wanted;
}

jint tooLarge(const char *name, const GLESImage *image) {
    fprintf(stderr, "%s: image %p of %d x %d pixels is too large for a texture\n", name,
            static_cast<const void *>(image), image->width, image->height);
    return 0;
}

// GL_MAX_TEXTURE_SIZE does not change for a context: it is asked once, on the first draw after a
// context is made (a test process makes many), so that a draw from a cached texture asks GL for
// nothing more.
EGLContext maxSideContext = EGL_NO_CONTEXT;
GLint maxSide = 0;

// The texture GL is given for an image of positive sides: powers of two, a narrow image widened.
struct TextureSize {
    jint tw, th, bytes;
};

// False when GL cannot hold the texture: a side with no power of two in an int (beyond 2^30) or
// beyond GL_MAX_TEXTURE_SIZE, where glTexImage2D would only raise GL_INVALID_VALUE (and Mesa's,
// for sides from 2^21 on i386 and 2^24 on amd64, smashes its stack), or a byte size beyond the
// cache's signed 32-bit sizes.
bool textureSizeOf(const GLESSurfaceData *surface, const GLESImage *image, QuadKind kind,
                   TextureSize *out) {
    const jint w = image->width, h = image->height;
    jint tw = glesNextPowerOfTwo(w), th = glesNextPowerOfTwo(h);
    if (tw <= 0 || th <= 0) return false;
    // Narrow textures are widened: 4 x 64 gets 16 x 64, 4 x 8 gets 8 x 8 (never beyond the
    // height, so never beyond what the height is checked against).
    if (kind == QuadKind::Image && tw < kMinimumTextureWidth && th > tw)
        tw = th < kMinimumTextureWidth ? th : kMinimumTextureWidth;
    const GLint limit = gles::maxTextureSide(surface);
    if (tw > limit || th > limit) return false;
    const int64_t bytes = int64_t{glesGetBytesPerTexel(const_cast<GLESImage *>(image))} * tw * th;
    if (bytes > kInt32Max) return false;
    *out = TextureSize{tw, th, static_cast<jint>(bytes)};
    return true;
}

// The common body of both quads. args are the job's six; the result is the bytes of texture
// storage allocated in this call.
jint drawTexturedQuad(JNIEnv *env, GLESSurfaceData *surface, GLESImage *image, QuadKind kind,
                      const jint *args) {
    if (glesCheckContext(surface, env) != 1) return 0;
    const char *name = kind == QuadKind::Image ? "glesDrawImage" : "glesTileRect";
    if (image == nullptr) {
        fprintf(stderr, "%s: native image data is not ready yet for image %p ...\n", name,
                static_cast<void *>(image));
        return 0;
    }
    const jint w = image->width, h = image->height;
    // Nothing to draw, decoded or not (a read-back of an empty target leaves such an image);
    // negative sizes from a faulty producer count as none as well.
    if (w <= 0 || h <= 0) return 0;
    if (image->pixels == nullptr) {
        fprintf(stderr, "%s: native image data is not ready yet for image %p ...\n", name,
                static_cast<void *>(image));
        return 0;
    }
    // A tile of no width or height would repeat the texture infinitely often: nothing is drawn.
    if (kind == QuadKind::Tile && (args[2] == 0 || args[3] == 0)) return 0;

    // The natives refuse such images before posting; this job still meets one that changed its
    // size after it was posted, or that was posted by the host, and, run again at a replay inside
    // some later native, it says so on stderr only.
    TextureSize texture;
    if (!textureSizeOf(surface, image, kind, &texture)) return tooLarge(name, image);
    const jint tw = texture.tw, th = texture.th, size = texture.bytes;
    if (kind == QuadKind::Tile && (w != tw || h != th))
        fprintf(stderr, "\nBad width or height _width=%d iwidth=%d _height=%d iheight=%d\n", w,
                tw, h, th);

    gles::useTexturing(true);
    const bool newTexture = gles::acquireTexture(&image->texture, size) == 0;
    if (newTexture) image->textureDirty = 1;
    bindWithSampling(image->texture, kind);

    jint allocated = 0;
    if (image->textureDirty) allocated = upload(image, newTexture, tw, th, size);

    // The texture environment multiplies by the current colour: opaque white shows the texture's
    // own colours. Tiles are never tinted.
    if (kind == QuadKind::Tile || !image->modulateWithColor) forceOpaqueWhite(surface);

    // Textured quads sit at the toolkit's x itself: no +1 as for the untextured geometry. The
    // translation goes into the vertices where the projection is one unit per pixel and the
    // texture is sampled at texel centres (a tile, or an image at its own size): whole values then
    // sum exactly as the matrix would place them, and a last-bit difference moves no sample.
    // Under any other transform, or scaled, onto the matrix: there a last-bit difference in the
    // interpolated coordinates can change a filtered colour by one step on some rasterisers.
    const jint x = args[0], y = args[1], width = args[4], height = args[5];
    const GLfloat dx = gles::wrapped(x), dy = gles::wrapped(int64_t{surface->height} - y - height);
    const bool unscaled = kind == QuadKind::Tile || (width == w && height == h);
    const bool translateVertices = unscaled && gles::projectionKeepsUnits();
    if (!translateVertices) {
        glPushMatrix();
        glTranslatef(dx, dy, 0.0f);
    }
    const GLfloat ox = translateVertices ? dx : 0.0f, oy = translateVertices ? dy : 0.0f;

    const GLfloat fw = static_cast<GLfloat>(width), fh = static_cast<GLfloat>(height);
    GLfloat sMax, tMax;
    if (kind == QuadKind::Tile) {
        // Repetitions: one copy of the whole texture spans tile width x tile height units.
        sMax = fw / static_cast<GLfloat>(args[2]);
        tMax = fh / static_cast<GLfloat>(args[3]);
    } else {
        // Only the image's part of the texture is mapped, so the image is scaled to the quad.
        sMax = static_cast<GLfloat>(w) / static_cast<GLfloat>(tw);
        tMax = static_cast<GLfloat>(h) / static_cast<GLfloat>(th);
    }
    // t = 0 (the first row of the pixels) at the top edge.
    setVertex(0, ox, oy, 0.0f, tMax);
    setVertex(1, ox + fw, oy, sMax, tMax);
    setVertex(2, ox + fw, oy + fh, sMax, 0.0f);
    setVertex(3, ox, oy + fh, 0.0f, 0.0f);

    gles::useVertexArray(quad, 3, kQuadStride);
    if (gles::glState.texCoordPointer != quad + 3) {
        glTexCoordPointer(2, GL_FLOAT, kQuadStride, quad + 3);
        gles::glState.texCoordPointer = quad + 3;
    }
    gles::useColorArray(false);
    // The texture environment multiplies: a texture without alpha under an opaque colour gives
    // opaque fragments, which need no blending.
    const GLenum format = glesGetPixelDataFormat(image);
    const bool textureOpaque = format == GL_RGB || format == GL_LUMINANCE;
    gles::useBlend(!textureOpaque || !gles::glState.colorKnown ||
                   gles::translucent(gles::glState.color));
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    // Texturing and the texture-coordinate array stay on for the next image: every other draw
    // turns them off first (left enabled, GL would fetch coordinates from these four vertices for
    // every vertex an untextured draw draws, far past the array's end).
    if (!translateVertices) glPopMatrix();
    return allocated;
}

}  // namespace

namespace gles {

GLint maxTextureSide(const GLESSurfaceData *surface) {
    if (maxSide > 0 && maxSideContext == surface->context) return maxSide;
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    // No answer (no context current): the least that GLES 1 promises, and asked again next time.
    if (side <= 0) return 64;
    maxSide = side;
    maxSideContext = surface->context;
    return side;
}

// Where a Java native is the caller, an image that GL cannot hold as a texture raises
// IllegalArgumentException with its size, besides the job's line on stderr; true then.
bool refuseImageTooLarge(JNIEnv *env, const GLESSurfaceData *surface, const GLESImage *image,
                         bool tile, const char *caller) {
    if (image->width <= 0 || image->height <= 0) return false;  // nothing to draw, not too large
    TextureSize texture;
    if (textureSizeOf(surface, image, tile ? QuadKind::Tile : QuadKind::Image, &texture))
        return false;
    tooLarge(caller, image);
    char message[160];
    snprintf(message, sizeof message,
             "image of %d x %d pixels is too large for a texture (GL takes sides up to %d)",
             image->width, image->height, maxTextureSide(surface));
    throwByName(env, "java/lang/IllegalArgumentException", message);
    return true;
}

jint glesDrawImage(JNIEnv *env, GLESSurfaceData *surface, void *object, jint a0, jint a1, jint a2,
                   jint a3, jint a4, jint a5) {
    const jint args[6] = {a0, a1, a2, a3, a4, a5};
    return drawTexturedQuad(env, surface, static_cast<GLESImage *>(object), QuadKind::Image, args);
}

jint glesTileRectJob(JNIEnv *env, GLESSurfaceData *surface, void *object, jint a0, jint a1,
                     jint a2, jint a3, jint a4, jint a5) {
    const jint args[6] = {a0, a1, a2, a3, a4, a5};
    drawTexturedQuad(env, surface, static_cast<GLESImage *>(object), QuadKind::Tile, args);
    return 0;
}

}  // namespace gles

extern "C" {

GLES_EXPORT GLenum glesGetBytesFormat(jint bytesPerPixel) {
    return bytesPerPixel == 4 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_5_6_5;
}

// Codes the diagnostics print as IMG_FMT_PKLE_ABGR8888 and IMG_FMT_PKLE_RGB565.
GLES_EXPORT jint glesGetImageFormat(jint bytesPerPixel) {
    return bytesPerPixel == 4 ? 0x01001520 : 0x01001110;
}

GLES_EXPORT GLenum glesGetPixelDataFormat(GLESImage *image) {
    const GLenum f = image->pixelFormat;
    return f >= GL_ALPHA && f <= GL_LUMINANCE_ALPHA ? f : GL_RGBA;
}

// What a texel costs the cache's budget, not GL's storage: RGB and the luminance formats are
// charged as four bytes.
GLES_EXPORT jint glesGetBytesPerTexel(GLESImage *image) {
    return image->pixelFormat == GL_ALPHA ? 1 : 4;
}

}  // extern "C"
