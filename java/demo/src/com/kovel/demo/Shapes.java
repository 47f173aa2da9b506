package com.kovel.demo;

/**
 * The geometry that the toolkit's Java side computes for the renderer, as float arrays in the
 * toolkit's coordinates (origin top-left, y down): arc outlines, rounded-rectangle rows, polygons.
 * Angles are in degrees, counter-clockwise from 3 o'clock, as the toolkit's arcs are.
 */
final class Shapes {
    private Shapes() {}

    /**
     * A pie slice for {@code fillArc}: the centre, then points along the rim about one pixel
     * apart, so that the renderer's radial lines leave no gap.
     */
    static float[] pie(float cx, float cy, float r, double start, double extent) {
        int steps = (int) Math.ceil(Math.abs(extent) / 180.0 * Math.PI * r) + 1;
        float[] v = new float[2 + 2 * (steps + 1)];
        v[0] = cx;
        v[1] = cy;
        for (int i = 0; i <= steps; i++) {
            double a = Math.toRadians(start + extent * i / steps);
            v[2 + 2 * i] = (float) (cx + r * Math.cos(a));
            v[3 + 2 * i] = (float) (cy - r * Math.sin(a));
        }
        return v;
    }

    /** A rounded rectangle for {@code fillRoundRect}: one horizontal segment per row. */
    static float[] roundRectRows(int x, int y, int w, int h, int r) {
        r = Math.max(0, Math.min(r, Math.min(w, h) / 2));
        float[] v = new float[4 * Math.max(h, 0)];
        for (int row = 0; row < h; row++) {
            double d = 0;
            if (row < r) d = r - row - 0.5;
            if (row >= h - r) d = row - (h - r) + 0.5;
            float inset = d > 0 ? Math.round(r - Math.sqrt(r * r - d * d)) : 0;
            v[4 * row] = x + inset;
            v[4 * row + 1] = y + row;
            v[4 * row + 2] = x + w - 1 - inset;
            v[4 * row + 3] = y + row;
        }
        return v;
    }

    /** The outline of a rounded rectangle, clockwise, each corner a quarter circle. */
    static float[] roundRectOutline(float x, float y, float w, float h, float r) {
        int perCorner = Math.max(2, (int) Math.ceil(r / 2));
        float[] v = new float[4 * (perCorner + 1) * 2];
        float[][] centres = {{x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r},
                             {x + r, y + r}};
        int o = 0;
        for (int c = 0; c < 4; c++)
            for (int i = 0; i <= perCorner; i++) {
                double a = Math.toRadians(-90 + 90 * c + 90.0 * i / perCorner);
                v[o++] = (float) (centres[c][0] + r * Math.cos(a));
                v[o++] = (float) (centres[c][1] + r * Math.sin(a));
            }
        return v;
    }

    /** A regular polygon or a star: points alternate between the outer and inner radius. */
    static float[] star(float cx, float cy, float outer, float inner, int points, double turn) {
        int n = inner > 0 ? points * 2 : points;
        float[] v = new float[2 * n];
        for (int i = 0; i < n; i++) {
            double a = Math.toRadians(turn - 90 + 360.0 * i / n);
            float r = inner > 0 && i % 2 == 1 ? inner : outer;
            v[2 * i] = (float) (cx + r * Math.cos(a));
            v[2 * i + 1] = (float) (cy + r * Math.sin(a));
        }
        return v;
    }

    /** A circle's outline with about one point per two pixels of rim. */
    static float[] circle(float cx, float cy, float r) {
        return star(cx, cy, r, 0, Math.max(12, (int) Math.ceil(Math.PI * r)), 0);
    }

    /**
     * A convex outline as separate triangles from its centre, for GL_TRIANGLES: every pixel is
     * covered once, so translucent shapes blend evenly (a triangle fan's extra outline pass
     * would blend the rim twice).
     */
    static float[] triangles(float[] outline) {
        int n = outline.length / 2;
        float cx = 0, cy = 0;
        for (int i = 0; i < n; i++) {
            cx += outline[2 * i];
            cy += outline[2 * i + 1];
        }
        cx /= n;
        cy /= n;
        float[] v = new float[n * 6];
        for (int i = 0; i < n; i++) {
            int j = (i + 1) % n;
            v[6 * i] = cx;
            v[6 * i + 1] = cy;
            v[6 * i + 2] = outline[2 * i];
            v[6 * i + 3] = outline[2 * i + 1];
            v[6 * i + 4] = outline[2 * j];
            v[6 * i + 5] = outline[2 * j + 1];
        }
        return v;
    }

    /** A fan for GL_TRIANGLE_FAN: the centre, then the outline, closed. */
    static float[] fan(float cx, float cy, float[] outline) {
        float[] v = new float[outline.length + 4];
        v[0] = cx;
        v[1] = cy;
        System.arraycopy(outline, 0, v, 2, outline.length);
        v[v.length - 2] = outline[0];
        v[v.length - 1] = outline[1];
        return v;
    }
}
