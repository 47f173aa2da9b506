package com.kovel.awt;

import java.awt.Rectangle;
import java.util.Arrays;

/**
 * Rectangles of device pixels, x0, y0, x1, y1 with exclusive ends, that never overlap: what a
 * shape covers, as Java2D's span rules or its line drawing put it, posted in one job.
 */
final class GLESSpans {
    int[] rects = NONE;
    int count;

    void add(int x0, int y0, int x1, int y1) {
        if (x1 <= x0 || y1 <= y0) return;
        if ((count + 1) * 4 > rects.length) rects = Arrays.copyOf(rects, Math.max(64, rects.length * 2));
        int o = count * 4;
        rects[o] = x0;
        rects[o + 1] = y0;
        rects[o + 2] = x1;
        rects[o + 3] = y1;
        count++;
    }

    /** Adds a rectangle cut to the clip; long arithmetic keeps huge values out. */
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

    // The runs of the row above and of the current row: start, end (exclusive) and the index of
    // the rectangle each continues; kept between calls, grown as needed, so that a call allocates
    // nothing once they are as wide as the widest row met.
    // A Graphics has one set, and paint code makes many Graphics: none is allocated until used.
    private static final int[] NONE = {};
    private int[] prevStart = NONE, prevEnd = NONE, prevRect = NONE;
    private int[] curStart = NONE, curEnd = NONE, curRect = NONE;
    private int prevN, curN, p;

    private void ensureRuns(int n) {
        if (n <= curStart.length) return;
        int c = Math.max(Math.max(n, 16), curStart.length * 2);
        prevStart = Arrays.copyOf(prevStart, c);
        prevEnd = Arrays.copyOf(prevEnd, c);
        prevRect = Arrays.copyOf(prevRect, c);
        curStart = Arrays.copyOf(curStart, c);
        curEnd = Arrays.copyOf(curEnd, c);
        curRect = Arrays.copyOf(curRect, c);
    }

    private static final java.lang.invoke.VarHandle LONGS =
            java.lang.invoke.MethodHandles.byteArrayViewVarHandle(long[].class, java.nio.ByteOrder.LITTLE_ENDIAN);

    private static boolean hasZeroByte(long v) {
        return ((v - 0x0101010101010101L) & ~v & 0x8080808080808080L) != 0;
    }

    /** The current row's runs become the row above. */
    private void nextRow() {
        int[] t = prevStart; prevStart = curStart; curStart = t;
        t = prevEnd; prevEnd = curEnd; curEnd = t;
        t = prevRect; prevRect = curRect; curRect = t;
        prevN = curN;
        curN = 0;
        p = 0;
    }

    /**
     * A run of columns x0..x1 over rows y0..y1 of the current row: continues the rectangle of the
     * row above with the same columns that ends at y0, or starts one. Runs of a row come left to
     * right.
     */
    private void run(int x0, int x1, int y0, int y1) {
        while (p < prevN && prevStart[p] < x0) p++;
        int r;
        if (p < prevN && prevStart[p] == x0 && prevEnd[p] == x1 && rects[prevRect[p] * 4 + 3] == y0) {
            r = prevRect[p];
            rects[r * 4 + 3] = y1;
        } else {
            add(x0, y0, x1, y1);
            r = count - 1;
        }
        if (curN == curStart.length) ensureRuns(curN + 1);
        curStart[curN] = x0;
        curEnd[curN] = x1;
        curRect[curN++] = r;
    }

    /**
     * Adds the set pixels of a mask (one byte per pixel, non-zero set) whose top-left pixel is the
     * device pixel (ox, oy): each row's runs, a run continued downwards while the rows below have
     * the same run.
     */
    void addMask(byte[] mask, int w, int h, int ox, int oy) {
        addMask(mask, w, w, h, ox, oy);
    }

    /** As {@link #addMask(byte[], int, int, int, int)}, the mask's rows stride bytes apart. */
    void addMask(byte[] mask, int stride, int w, int h, int ox, int oy) {
        ensureRuns(w / 2 + 1);
        prevN = 0;
        curN = 0;
        p = 0;
        for (int y = 0; y < h; y++) {
            int row = y * stride, end = row + w;
            for (int i = row; i < end; ) {
                // Eight pixels at a time where they are all clear, or all set.
                while (i + 8 <= end && (long) LONGS.get(mask, i) == 0) i += 8;
                while (i < end && mask[i] == 0) i++;
                if (i == end) break;
                int i0 = i;
                while (i + 8 <= end && !hasZeroByte((long) LONGS.get(mask, i))) i += 8;
                while (i < end && mask[i] != 0) i++;
                run(ox + i0 - row, ox + i - row, oy + y, oy + y + 1);
            }
            nextRow();
        }
    }

    int[] toArray() {
        return Arrays.copyOf(rects, count * 4);
    }

    void clear() {
        count = 0;
    }
}
