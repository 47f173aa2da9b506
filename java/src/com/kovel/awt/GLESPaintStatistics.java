package com.kovel.awt;

import java.util.EnumMap;
import java.util.Map;

/**
 * Counts of the Graphics calls of a surface by the path that drew them: through the natives
 * (by kind of native drawing) or through the fallback (by the reason it was needed), so that a
 * user can see what runs slowly. Calls that draw nothing (clipped away, empty sizes, a disposed
 * Graphics) count as {@link Native#NOTHING}.
 */
public final class GLESPaintStatistics {
    /** How a call went through the natives. */
    public enum Native {
        /** Rectangles, outlines and horizontal or vertical lines by the rectangle and line natives. */
        RECT_LINE,
        /**
         * The pixels Java2D sets for a shape, outline or line (by its span iterator, or drawn in a
         * mask), as rectangles that do not overlap, drawn as one triangle array.
         */
        SPANS,
        /** An image at its own size or a cached scaled copy. */
        IMAGE,
        /** An image through the transform natives. */
        TRANSFORMED_IMAGE,
        /** Text from the glyph image cache, tinted by the colour. */
        TEXT,
        /**
         * Under a clip that is not one rectangle: a call that is not cut to the clip's spans (an
         * image, text, a clearRect of a translucent background) once under each of the clip's
         * rectangles it meets.
         */
        RECT_CLIPS,
        /**
         * A fill or outline under a clip that is not one rectangle: the spans Java2D's span
         * pipeline gives for it there, cut to the clip's spans, drawn as one triangle array.
         */
        CLIPPED_SPANS,
        /** Nothing to draw. */
        NOTHING
    }

    /** Why a call went through the fallback. */
    public enum Fallback {
        /**
         * A clip that is not one rectangle, where the call is neither cut to the clip's spans nor
         * drawn under its few rectangles.
         */
        CLIP,
        /** A stroke that is not thin: wide, dashed or not a BasicStroke. */
        STROKE,
        /** A paint that is not a solid colour. */
        PAINT,
        /** Antialiased shapes or lines. */
        ANTIALIAS,
        /** A composite other than source-over (or an extra alpha on an image). */
        COMPOSITE,
        /** XOR mode. */
        XOR,
        /** copyArea. */
        COPY_AREA,
        /**
         * Text that the glyph cache does not draw: transformed, attributed, laid out by Java2D
         * itself in a translucent colour, and LCD text read back (-Dglesrender.text.lcd=readback).
         */
        TEXT,
        /** Anything else: huge geometry, rendered images, image operations. */
        OTHER
    }

    private final long[] natives = new long[Native.values().length];
    private final long[] fallbacks = new long[Fallback.values().length];
    private long approximated;

    void countNative(Native kind) {
        natives[kind.ordinal()]++;
    }

    void countFallback(Fallback kind) {
        fallbacks[kind.ordinal()]++;
    }

    /** A fallback that needed the target's pixels and the host could not read them back. */
    void countApproximated() {
        approximated++;
    }

    public long nativeCalls(Native kind) {
        return natives[kind.ordinal()];
    }

    public long fallbackCalls(Fallback kind) {
        return fallbacks[kind.ordinal()];
    }

    /** Calls drawn through the natives, those that drew nothing included. */
    public long nativeCalls() {
        long n = 0;
        for (long v : natives) n += v;
        return n;
    }

    public long fallbackCalls() {
        long n = 0;
        for (long v : fallbacks) n += v;
        return n;
    }

    /** Fallbacks drawn without the destination they needed (no read-back on this host). */
    public long approximatedCalls() {
        return approximated;
    }

    public long totalCalls() {
        return nativeCalls() + fallbackCalls();
    }

    /** The fallbacks by reason, reasons never taken left out. */
    public Map<Fallback, Long> fallbacksByKind() {
        Map<Fallback, Long> m = new EnumMap<>(Fallback.class);
        for (Fallback f : Fallback.values())
            if (fallbacks[f.ordinal()] != 0) m.put(f, fallbacks[f.ordinal()]);
        return m;
    }

    /** The native calls by kind, kinds never taken left out. */
    public Map<Native, Long> nativesByKind() {
        Map<Native, Long> m = new EnumMap<>(Native.class);
        for (Native f : Native.values())
            if (natives[f.ordinal()] != 0) m.put(f, natives[f.ordinal()]);
        return m;
    }

    /** A copy of the counts as they are now. */
    public GLESPaintStatistics copy() {
        GLESPaintStatistics c = new GLESPaintStatistics();
        System.arraycopy(natives, 0, c.natives, 0, natives.length);
        System.arraycopy(fallbacks, 0, c.fallbacks, 0, fallbacks.length);
        c.approximated = approximated;
        return c;
    }

    /** Starts counting afresh. */
    public void reset() {
        java.util.Arrays.fill(natives, 0);
        java.util.Arrays.fill(fallbacks, 0);
        approximated = 0;
    }

    @Override
    public String toString() {
        return "native " + nativesByKind() + ", fallback " + fallbacksByKind();
    }
}
