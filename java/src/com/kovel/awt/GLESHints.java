package com.kovel.awt;

import java.awt.RenderingHints;
import java.util.Map;

/**
 * The rendering hints of a {@link GLESGraphics2D} as Java2D keeps them, so that every query
 * answers what a Java2D Graphics answers after the same calls (Swing saves a hint and puts it
 * back, and a null it was handed could not be put back): the hints Java2D acts on have values
 * from the start and are kept apart; the map of all hints exists once a hint of another key was
 * set, and then answers every query, as Java2D's does.
 */
final class GLESHints {
    /** The keys Java2D keeps apart; the last one is not in its map of all hints. */
    private static final RenderingHints.Key[] OWN = {
            RenderingHints.KEY_RENDERING, RenderingHints.KEY_ANTIALIASING,
            RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.KEY_FRACTIONALMETRICS,
            RenderingHints.KEY_TEXT_LCD_CONTRAST, RenderingHints.KEY_INTERPOLATION,
            RenderingHints.KEY_STROKE_CONTROL, RenderingHints.KEY_RESOLUTION_VARIANT};
    private static final int STROKE = 6;
    private static final int RESOLUTION = 7;
    /** Java2D's default text contrast. */
    private static final int LCD_CONTRAST = 140;

    private final Object[] own = new Object[OWN.length];
    private RenderingHints all;  // null until a hint of another key is set

    GLESHints() {
        reset();
        own[STROKE] = RenderingHints.VALUE_STROKE_DEFAULT;
        own[RESOLUTION] = RenderingHints.VALUE_RESOLUTION_VARIANT_DEFAULT;
    }

    GLESHints(GLESHints h) {
        System.arraycopy(h.own, 0, own, 0, own.length);
        all = h.all == null ? null : (RenderingHints) h.all.clone();
    }

    /** What setRenderingHints resets: all but stroke control and the resolution variant. */
    private void reset() {
        own[0] = RenderingHints.VALUE_RENDER_DEFAULT;
        own[1] = RenderingHints.VALUE_ANTIALIAS_OFF;
        own[2] = RenderingHints.VALUE_TEXT_ANTIALIAS_DEFAULT;
        own[3] = RenderingHints.VALUE_FRACTIONALMETRICS_OFF;
        own[4] = LCD_CONTRAST;
        own[5] = null;  // no interpolation asked for: nearest neighbour
    }

    private static int index(Object key) {
        for (int i = 0; i < OWN.length; i++) if (OWN[i] == key) return i;
        return -1;
    }

    /** The value drawing follows, for the keys Java2D keeps apart. */
    Object value(RenderingHints.Key key) {
        return own[index(key)];
    }

    Object get(RenderingHints.Key key) {
        if (all != null) return all.get(key);
        int i = index(key);
        return i < 0 ? null : own[i];
    }

    void set(RenderingHints.Key key, Object value) {
        if (!key.isCompatibleValue(value))
            throw new IllegalArgumentException(value + " is not compatible with " + key);
        int i = index(key);
        if (i >= 0) {
            own[i] = value;
            if (all != null) all.put(key, value);
            return;
        }
        if (all == null) all = map(null);
        all.put(key, value);
    }

    private RenderingHints map(Map<?, ?> m) {
        RenderingHints r = new RenderingHints(null);
        if (m != null) r.putAll(m);
        for (int i = 0; i < RESOLUTION; i++) if (own[i] != null) r.put(OWN[i], own[i]);
        return r;
    }

    RenderingHints all() {
        return all != null ? (RenderingHints) all.clone() : map(null);
    }

    void setAll(Map<?, ?> m) {
        all = null;
        reset();
        addAll(m, true);
    }

    /** As Java2D: the keys it keeps apart one by one (but the resolution variant), then the others. */
    void addAll(Map<?, ?> m, boolean fresh) {
        boolean others = false;
        for (Map.Entry<?, ?> e : m.entrySet()) {
            int i = index(e.getKey());
            if (i >= 0 && i != RESOLUTION) set(OWN[i], e.getValue());
            else others = true;
        }
        if (others) {
            if (all == null || fresh) all = map(m);
            else all.putAll(m);
        }
    }
}
