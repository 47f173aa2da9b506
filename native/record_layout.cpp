// The records' layout on the 32-bit device. GLESImage is shared with the image producer, so its
// offsets are binding; the other records keep the documented field order and widths.
#include "gles_private.h"

#include <stddef.h>

#if UINTPTR_MAX == 0xFFFFFFFFu

// Each use makes two compile-time checks: the offset catches a field that has moved, the size
// catches one whose type changed width while its start stayed put. Nothing is emitted into the
// program. The numbers hold only where a pointer takes 4 bytes, hence the guard around them.
#define GLES_CHECK_FIELD(record, field, offset, size)                             \
    static_assert(offsetof(record, field) == (offset), #record "." #field " offset"); \
    static_assert(sizeof(record::field) == (size), #record "." #field " size")

// Offsets left out here, such as 16 to 23, are covered only indirectly: a change there fails the
// build when it shifts a listed field.
GLES_CHECK_FIELD(GLESImage, modulateWithColor, 4, 1);
GLES_CHECK_FIELD(GLESImage, pixelFormat, 8, 4);
GLES_CHECK_FIELD(GLESImage, pixelType, 12, 4);
GLES_CHECK_FIELD(GLESImage, pixels, 24, 4);
GLES_CHECK_FIELD(GLESImage, height, 28, 4);
GLES_CHECK_FIELD(GLESImage, width, 32, 4);
GLES_CHECK_FIELD(GLESImage, bytesPerRow, 36, 4);
GLES_CHECK_FIELD(GLESImage, texture, 44, 8);
GLES_CHECK_FIELD(GLESImage, textureDirty, 52, 1);
GLES_CHECK_FIELD(GLESImage, nextScheduled, 60, 4);
GLES_CHECK_FIELD(GLESImage, scheduledForDeletion, 64, 1);
GLES_CHECK_FIELD(GLESTextureRef, slotIndex, 0, 4);
GLES_CHECK_FIELD(GLESTextureRef, textureName, 4, 4);
// The nested name's position within the whole image: 44 for texture plus 4 for textureName gives
// 48.
static_assert(offsetof(GLESImage, texture) + offsetof(GLESTextureRef, textureName) == 48,
              "GLESImage.texture.textureName offset");

// The fields of this record follow one another without gaps, so inserting one breaks every offset
// check after it.
GLES_CHECK_FIELD(GLESSurfaceData, display, 0, 4);
GLES_CHECK_FIELD(GLESSurfaceData, nativeWindow, 4, 4);
GLES_CHECK_FIELD(GLESSurfaceData, config, 8, 4);
GLES_CHECK_FIELD(GLESSurfaceData, surface, 12, 4);
GLES_CHECK_FIELD(GLESSurfaceData, width, 16, 4);
GLES_CHECK_FIELD(GLESSurfaceData, height, 20, 4);
GLES_CHECK_FIELD(GLESSurfaceData, context, 24, 4);
GLES_CHECK_FIELD(GLESSurfaceData, textureWidth, 28, 4);
GLES_CHECK_FIELD(GLESSurfaceData, textureHeight, 32, 4);
GLES_CHECK_FIELD(GLESSurfaceData, color, 36, 16);
GLES_CHECK_FIELD(GLESSurfaceData, appliedColor, 52, 16);
GLES_CHECK_FIELD(GLESSurfaceData, clip, 68, 16);
GLES_CHECK_FIELD(GLESSurfaceData, appliedClip, 84, 16);
GLES_CHECK_FIELD(GLESSurfaceData, jobs, 100, 4);
GLES_CHECK_FIELD(GLESSurfaceData, jobCount, 104, 4);
GLES_CHECK_FIELD(GLESSurfaceData, canvas, 108, 4);
GLES_CHECK_FIELD(GLESSurfaceData, clipDirty, 112, 1);
// In the padding after clipDirty: the record keeps its size.
GLES_CHECK_FIELD(GLESSurfaceData, preservesBuffer, 113, 1);
// The last flag ends at 114, and 4-byte alignment rounds the record up to 116.
static_assert(sizeof(GLESSurfaceData) == 116, "GLESSurfaceData size");

GLES_CHECK_FIELD(GLESJob, function, 0, 4);
GLES_CHECK_FIELD(GLESJob, object, 4, 4);
// Six 4-byte values, matching the six jint parameters that follow the object pointer in the job
// functions.
GLES_CHECK_FIELD(GLESJob, args, 8, 24);
GLES_CHECK_FIELD(GLESJob, color, 32, 16);
GLES_CHECK_FIELD(GLESJob, clip, 48, 16);
// 48 + 16 = 64, so there is no tail padding, and the entries of the jobs array lie 64 bytes apart.
static_assert(sizeof(GLESJob) == 64, "GLESJob size");

GLES_CHECK_FIELD(GLESCanvas, x, 0, 4);
GLES_CHECK_FIELD(GLESCanvas, y, 4, 4);
GLES_CHECK_FIELD(GLESCanvas, width, 8, 4);
GLES_CHECK_FIELD(GLESCanvas, height, 12, 4);
GLES_CHECK_FIELD(GLESCanvas, canvasRef, 16, 4);
GLES_CHECK_FIELD(GLESCanvas, runMethod, 20, 4);

// Six adjacent 4-byte fields; without a total size check, a field added after prev would still
// pass.
GLES_CHECK_FIELD(gles::GLESTextureSlot, textureName, 0, 4);
GLES_CHECK_FIELD(gles::GLESTextureSlot, owner, 4, 4);
GLES_CHECK_FIELD(gles::GLESTextureSlot, size, 8, 4);
GLES_CHECK_FIELD(gles::GLESTextureSlot, lastFlush, 12, 4);
GLES_CHECK_FIELD(gles::GLESTextureSlot, next, 16, 4);
GLES_CHECK_FIELD(gles::GLESTextureSlot, prev, 20, 4);

#endif
