package com.kovel.awt;

import java.awt.Rectangle;
import java.util.Arrays;

/**
 * Rectangles of device pixels, x0, y0, x1, y1 with exclusive ends, that never overlap: what a
 * shape covers, as Java2D's span rules or its line drawing put it, posted in one job.
 */
final class GLESSpans {
    int[] rects = new int[64];
    int count;

    void add(int x0, int y0, int x1, int y1) {
        if (x1 <= x0 || y1 <= y0) return;
        if ((count + 1) * 4 > rects.length) rects = Arrays.copyOf(rects, rects.length * 2);
        int o = count * 4;
        rects[o] = x0;
        rects[o + 1] = y0;
        rects[o + 2] = x1;
        rects[o + 3] = y1;
        count++;
    }

    /** Adds a rectangle moved by (dx, dy), cut to the clip; long arithmetic keeps huge values out. */
    void addClipped(long x0, long y0, long x1, long y1, Rectangle clip) {
        long cx1 = (long) clip.x + clip.width, cy1 = (long) clip.y + clip.height;
        x0 = Math.max(x0, clip.x);
        y0 = Math.max(y0, clip.y);
        x1 = Math.min(x1, cx1);
        y1 = Math.min(y1, cy1);
        if (x1 > x0 && y1 > y0) add((int) x0, (int) y0, (int) x1, (int) y1);
    }

    /** Adds the spans of another set moved by (dx, dy), cut to the clip. */
    void addMoved(int[] src, int n, long dx, long dy, Rectangle clip) {
        for (int i = 0; i < n * 4; i += 4)
            addClipped(src[i] + dx, src[i + 1] + dy, src[i + 2] + dx, src[i + 3] + dy, clip);
    }

    /**
     * Adds the set pixels of a mask (one byte per pixel, non-zero set) whose top-left pixel is the
     * device pixel (ox, oy): each row's runs, a run continued downwards while the rows below have
     * the same run.
     */
    void addMask(byte[] mask, int w, int h, int ox, int oy) {
        // open[x0] = index + 1 of the rectangle whose last row has a run starting at x0 ending at
        // its x1; rebuilt row by row.
        int[] prevStart = new int[w + 1], prevEnd = new int[w + 1], prevRect = new int[w + 1];
        int[] curStart = new int[w + 1], curEnd = new int[w + 1], curRect = new int[w + 1];
        int prevN = 0;
        for (int y = 0; y < h; y++) {
            int curN = 0, p = 0, row = y * w;
            for (int x = 0; x < w; ) {
                if (mask[row + x] == 0) {
                    x++;
                    continue;
                }
                int x0 = x;
                while (x < w && mask[row + x] != 0) x++;
                while (p < prevN && prevStart[p] < x0) p++;
                int r;
                if (p < prevN && prevStart[p] == x0 && prevEnd[p] == x
                        && rects[prevRect[p] * 4 + 3] == oy + y) {
                    r = prevRect[p];
                    rects[r * 4 + 3] = oy + y + 1;
                } else {
                    add(ox + x0, oy + y, ox + x, oy + y + 1);
                    r = count - 1;
                }
                curStart[curN] = x0;
                curEnd[curN] = x;
                curRect[curN++] = r;
            }
            int[] t = prevStart; prevStart = curStart; curStart = t;
            t = prevEnd; prevEnd = curEnd; curEnd = t;
            t = prevRect; prevRect = curRect; curRect = t;
            prevN = curN;
        }
    }

    int[] toArray() {
        return Arrays.copyOf(rects, count * 4);
    }

    void clear() {
        count = 0;
    }
}
