package com.kovel.demo;

import java.awt.geom.AffineTransform;

/**
 * One frame of the showcase: a header and a grid of cards, each showing one kind of drawing.
 * The layout follows the window's size; t runs from just above 0 to 1 over the frames, and the
 * last frame is always drawn with t = 1.
 */
final class ShowcaseScene {
    static final int RED = 0xffe5484d, AMBER = 0xfff5a524, GREEN = 0xff30a46c, BLUE = 0xff3e63dd,
                     VIOLET = 0xff8e4ec6, TEAL = 0xff12a594, PINK = 0xffd6409f, ORANGE = 0xfff76b15;
    static final int CARD = 0xfff3f5f9, INK = 0xff2b3445, MUTED = 0xff6b7489, LINE = 0xffc5ccd8,
                     TRACK = 0xffdfe3ea, WHITE = 0xffffffff;
    static final int[] ACCENTS = {BLUE, TEAL, AMBER, RED, VIOLET, GREEN, PINK, ORANGE};

    private static final int MARGIN = 8;
    private static final int HEADER = 40;
    private static final int COLUMNS = 4, ROWS = 3;
    private static final int TITLE = 28;  // card title strip

    private final Painter p;
    private final Showcase.Images images;
    private final boolean stencil;

    ShowcaseScene(Painter p, Showcase.Images images, boolean stencil) {
        this.p = p;
        this.images = images;
        this.stencil = stencil;
    }

    void draw(int frame, int frames) {
        double t = (frame + 1) / (double) frames;
        p.tile(images.tile, 0, 0, 32, 32, p.width, p.height);
        header(frame, frames);
        int cw = (p.width - (COLUMNS + 1) * MARGIN) / COLUMNS;
        int ch = (p.height - HEADER - (ROWS + 1) * MARGIN) / ROWS;
        Card[] cards = {
            new Card("RECTANGLES", 0, 0, 1, BLUE), new Card("LINES", 1, 0, 1, TEAL),
            new Card("POLYGON MODES", 2, 0, 2, VIOLET),
            new Card("ARCS", 0, 1, 1, AMBER), new Card("ROUNDED RECTS", 1, 1, 1, RED),
            new Card("IMAGES", 2, 1, 1, PINK), new Card("TILES", 3, 1, 1, ORANGE),
            new Card("TRANSFORMS", 0, 2, 1, VIOLET), new Card("CLIPPING", 1, 2, 1, GREEN),
            new Card("OFF-SCREEN", 2, 2, 1, BLUE), new Card("BLENDING", 3, 2, 1, TEAL),
        };
        for (Card c : cards) {
            int x = MARGIN + c.column * (cw + MARGIN), y = HEADER + MARGIN + c.row * (ch + MARGIN);
            int w = c.span * cw + (c.span - 1) * MARGIN;
            card(c, x, y, w, ch);
            int bx = x + 10, by = y + TITLE, bw = w - 20, bh = ch - TITLE - 8;
            switch (c.title) {
                case "RECTANGLES": rectangles(bx, by, bw, bh); break;
                case "LINES": lines(bx, by, bw, bh); break;
                case "POLYGON MODES": polygonModes(bx, by, bw, bh); break;
                case "ARCS": arcs(bx, by, bw, bh, t); break;
                case "ROUNDED RECTS": roundedRects(bx, by, bw, bh, t); break;
                case "IMAGES": images(bx, by, bw, bh); break;
                case "TILES": tiles(bx, by, bw, bh); break;
                case "TRANSFORMS": transforms(bx, by, bw, bh, t); break;
                case "CLIPPING": clipping(x, y, w, bx, by, bw, bh, t); break;
                case "OFF-SCREEN": offScreen(bx, by, bw, bh); break;
                case "BLENDING": blending(bx, by, bw, bh); break;
                default: throw new AssertionError(c.title);
            }
        }
        p.endFrame();
    }

    private static final class Card {
        final String title;
        final int column, row, span, accent;

        Card(String title, int column, int row, int span, int accent) {
            this.title = title;
            this.column = column;
            this.row = row;
            this.span = span;
            this.accent = accent;
        }
    }

    private void header(int frame, int frames) {
        // A vertical gradient, one exactly covered row at a time.
        for (int row = 0; row < HEADER; row++) {
            p.color(mix(0xff3b4a8f, 0xff1b2247, row / (double) (HEADER - 1)));
            band(0, row, p.width, 1);
        }
        int segment = (p.width + ACCENTS.length - 1) / ACCENTS.length;
        for (int i = 0; i < ACCENTS.length; i++) {
            p.color(ACCENTS[i]);
            band(i * segment, HEADER - 3, segment, 3);
        }
        p.text("LIBGLESRENDER", 3, 14, 10, WHITE);
        p.text("SHOWCASE", 3, 14 + Painter.textWidth("LIBGLESRENDER ", 3), 10, AMBER);
        String info = p.width + "X" + p.height + "  " + (stencil ? "STENCIL" : "SCISSOR")
                      + " CLIPPING";
        p.text(info, 1, p.width - 14 - Painter.textWidth(info, 1), 11, 0xffc9d1f2);
        String count = "FRAME " + (frame + 1) + " OF " + frames;
        p.textOnce(count, 1, p.width - 14 - Painter.textWidth(count, 1), 22, 0xff8f9bd0);
    }

    private void card(Card c, int x, int y, int w, int h) {
        p.color(0x66000000);
        p.fillTranslucent(Shapes.roundRectOutline(x + 2, y + 3, w, h, 8));
        p.color(CARD);
        p.fillRoundRect(x, y, w, h, 8);
        p.color(c.accent);
        p.fillCircle(x + 14, y + 14, 4);
        p.text(c.title, 2, x + 24, y + 8, INK);
    }

    // Exactly the pixels x .. x + w - 1, y .. y + h - 1: a strip whose edges lie on pixel
    // boundaries (the renderer maps toolkit y to GL y as H - 1 - y, and adds 1 to x).
    private void band(int x, int y, int w, int h) {
        float l = x - 1, r = x + w - 1, top = y - 1, bottom = y + h - 1;
        p.shape(Painter.GL_TRIANGLE_STRIP, new float[] {l, top, l, bottom, r, top, r, bottom});
    }

    private void rectangles(int x, int y, int w, int h) {
        int[] swatches = {RED, AMBER, GREEN, BLUE};
        int step = Math.min(40, (w + 10) / 4);
        for (int i = 0; i < 4; i++) {
            p.color(swatches[i]);
            p.fillRect(x + i * step, y + 2, step - 10, 30);
        }
        int top = y + 42;
        int[] rings = {BLUE, TEAL, GREEN, AMBER, RED};
        for (int k = 0; k < rings.length; k++) {
            p.color(rings[k]);
            p.drawRect(x + 5 * k, top + 5 * k, 50 - 10 * k, 50 - 10 * k);
        }
        p.color(0xffc6d4f9);
        p.fillRect(x + 64, top + 2, 60, 44);
        p.color(BLUE);
        p.drawRect(x + 64, top + 2, 60, 44);
        p.color(0x99f5a524);  // translucent: its outline and corners blend once more
        p.fillRect(x + 96, top + 16, Math.min(64, w - 96), 34);
    }

    private void lines(int x, int y, int w, int h) {
        int cx = x + 48, cy = y + h / 2, r = Math.min(46, h / 2 - 2);
        for (int i = 0; i < 36; i++) {
            double a = Math.toRadians(i * 10);
            p.color(hue(i / 36.0));
            p.line(cx, cy, cx + (int) Math.round(r * Math.cos(a)),
                   cy - (int) Math.round(r * Math.sin(a)));
        }
        int left = x + 104, span = w - 104;
        for (int i = 0; i <= 10; i++) {
            p.color(mix(TEAL, BLUE, i / 10.0));
            p.line(left, y + 2 + i * (h - 4) / 10, left + i * span / 10, y + h - 2);
        }
    }

    private void polygonModes(int x, int y, int w, int h) {
        String[] names = {"POINTS", "LINES", "LOOP", "STRIP", "TRIS", "T-STRIP", "FAN"};
        int cell = w / names.length;
        for (int m = 0; m < names.length; m++) {
            int cx = x + m * cell + cell / 2, cy = y + (h - 12) / 2;
            float r = Math.min(cell / 2 - 3, (h - 14) / 2);
            p.color(ACCENTS[(m + 4) % ACCENTS.length]);
            p.shape(m, modeShape(m, cx, cy, r));
            p.text(names[m], 1, cx - Painter.textWidth(names[m], 1) / 2, y + h - 8, MUTED);
        }
    }

    private static float[] modeShape(int mode, float cx, float cy, float r) {
        switch (mode) {
            case Painter.GL_POINTS: {
                // A spiral of points at pixel centres.
                float[] v = new float[2 * 96];
                for (int i = 0; i < 96; i++) {
                    double a = i * 0.45, d = 2 + i * (r - 2) / 96;
                    v[2 * i] = (float) Math.floor(cx + d * Math.cos(a)) + 0.5f;
                    v[2 * i + 1] = (float) Math.floor(cy + d * Math.sin(a)) - 0.5f;
                }
                return v;
            }
            case Painter.GL_LINES: {
                float q = r * 0.45f;
                return new float[] {cx - q, cy - r, cx - q, cy + r, cx + q, cy - r, cx + q, cy + r,
                                    cx - r, cy - q, cx + r, cy - q, cx - r, cy + q, cx + r, cy + q};
            }
            case Painter.GL_LINE_LOOP: {
                float[] p5 = Shapes.star(cx, cy, r, 0, 5, 0), v = new float[10];
                for (int i = 0; i < 5; i++) {  // every second corner: a pentagram
                    v[2 * i] = p5[(2 * i) % 5 * 2];
                    v[2 * i + 1] = p5[(2 * i) % 5 * 2 + 1];
                }
                return v;
            }
            case Painter.GL_LINE_STRIP: {
                float[] v = new float[2 * 25];
                for (int i = 0; i < 25; i++) {
                    v[2 * i] = cx - r + 2 * r * i / 24;
                    v[2 * i + 1] = (float) (cy - r * 0.8 * Math.sin(i / 24.0 * 3 * Math.PI));
                }
                return v;
            }
            case Painter.GL_TRIANGLES: {
                float[] big = Shapes.star(cx, cy + r * 0.15f, r, 0, 3, 0);
                float[] v = new float[18];
                for (int c = 0; c < 3; c++)  // Sierpinski's first step: the three corner triangles
                    for (int k = 0; k < 3; k++) {
                        v[6 * c + 2 * k] = (big[2 * c] + big[2 * k]) / 2;
                        v[6 * c + 2 * k + 1] = (big[2 * c + 1] + big[2 * k + 1]) / 2;
                    }
                return v;
            }
            case Painter.GL_TRIANGLE_STRIP: {
                int n = 24;  // a ring: outer and inner rim in turn
                float[] v = new float[4 * (n + 1)];
                for (int i = 0; i <= n; i++) {
                    double a = 2 * Math.PI * i / n;
                    v[4 * i] = (float) (cx + r * Math.cos(a));
                    v[4 * i + 1] = (float) (cy + r * Math.sin(a));
                    v[4 * i + 2] = (float) (cx + r * 0.55 * Math.cos(a));
                    v[4 * i + 3] = (float) (cy + r * 0.55 * Math.sin(a));
                }
                return v;
            }
            default:
                return Shapes.fan(cx, cy, Shapes.star(cx, cy, r, r * 0.45f, 6, 0));
        }
    }

    private void arcs(int x, int y, int w, int h, double t) {
        int r = Math.min(42, h / 2 - 4), cx = x + r + 2, cy = y + h / 2;
        int[] colours = {BLUE, TEAL, AMBER, RED, VIOLET};
        double[] shares = {0.34, 0.26, 0.18, 0.14, 0.08};
        double start = 90;
        for (int i = 0; i < shares.length; i++) {
            double extent = -360 * shares[i] * t;  // clockwise from 12 o'clock
            p.color(colours[i]);
            p.fillPie(cx, cy, r, start, extent);
            start += extent;
        }
        int gr = Math.min(34, h / 2 - 8), gx = x + w - gr - 4, gy = y + gr + 4;
        int percent = (int) Math.round(72 * t);
        p.color(TRACK);
        p.fillCircle(gx, gy, gr);
        p.color(GREEN);
        p.fillPie(gx, gy, gr, 90, -3.6 * percent);
        p.color(CARD);
        p.fillCircle(gx, gy, gr - 9);
        String value = percent + "%";
        p.textOnce(value, 2, gx - Painter.textWidth(value, 2) / 2 + 1, gy - 6, INK);
        p.text("LOAD", 1, gx - Painter.textWidth("LOAD", 1) / 2 + 1, gy + gr + 4, MUTED);
    }

    private void roundedRects(int x, int y, int w, int h, double t) {
        button("OK", x, y + 2, 56, BLUE, WHITE, false);
        button("CANCEL", x + 64, y + 2, w - 64, TRACK, INK, true);
        p.color(GREEN);
        p.fillRoundRect(x, y + 40, 44, 22, 11);
        p.color(WHITE);
        p.fillCircle(x + 33, y + 51, 8);
        p.color(TRACK);
        p.fillRoundRect(x + 52, y + 40, 44, 22, 11);
        p.color(WHITE);
        p.fillCircle(x + 63, y + 51, 8);
        chip("GLES 1.X", x + 104, y + 38, 0xffd5f2ec, TEAL);
        chip("EGL", x + 104, y + 52, 0xffe6defa, VIOLET);
        chip("JNI", x + 136, y + 52, 0xfffde7c7, ORANGE);
        int bar = w, fill = Math.max(12, (int) Math.round(bar * 0.64 * t));
        p.color(TRACK);
        p.fillRoundRect(x, y + h - 16, bar, 12, 6);
        p.color(BLUE);
        p.fillRoundRect(x, y + h - 16, fill, 12, 6);
    }

    private void button(String label, int x, int y, int w, int fill, int ink, boolean outline) {
        p.color(fill);
        p.fillRoundRect(x, y, w, 26, 13);
        if (outline) {
            p.color(LINE);
            p.strokeRoundRect(x, y, w, 26, 13);
        }
        p.text(label, 2, x + (w - Painter.textWidth(label, 2)) / 2 + 1, y + 6, ink);
    }

    private void chip(String label, int x, int y, int fill, int ink) {
        int w = Painter.textWidth(label, 1) + 10;
        p.color(fill);
        p.fillRoundRect(x, y, w, 12, 6);
        p.text(label, 1, x + 5, y + 3, ink);
    }

    private void images(int x, int y, int w, int h) {
        p.color(WHITE);
        p.image(images.badge, x, y + 2, 64, 64);
        p.image(images.badge, x + 68, y + 34, 32, 32);
        p.text("UNTINTED", 1, x, y + 74, MUTED);
        int[] tints = {RED, AMBER, GREEN, BLUE};
        int left = x + w - 68;
        for (int i = 0; i < 4; i++) {
            p.color(tints[i]);
            p.image(images.icon, left + (i % 2) * 36, y + 2 + (i / 2) * 34, 32, 32);
        }
        p.text("TINTED", 1, left, y + 74, MUTED);
    }

    private void tiles(int x, int y, int w, int h) {
        int tw = (w - 8) / 2, th = Math.min(64, h - 16);
        p.tile(images.bricks, x, y + 2, 32, 16, tw, th);
        p.tile(images.bricks, x + tw + 8, y + 2, 16, 8, tw, th);
        p.color(LINE);
        p.drawRect(x - 1, y + 1, tw + 1, th + 1);
        p.drawRect(x + tw + 7, y + 1, tw + 1, th + 1);
        p.text("32X16", 1, x, y + th + 8, MUTED);
        p.text("16X8", 1, x + tw + 8, y + th + 8, MUTED);
    }

    private void transforms(int x, int y, int w, int h, double t) {
        int cx = x + w / 2, cy = y + h / 2;
        p.color(LINE);
        p.drawRect(cx - 50, cy - 28, 100, 56);  // where the panel would be without a transform
        AffineTransform at = new AffineTransform();
        at.translate(cx, cy);
        at.rotate(Math.toRadians(-18 * t));
        at.scale(0.85 + 0.3 * t, 0.85 + 0.3 * t);
        p.transform(at);
        // A polygon, not rows of lines: scaled up, one-pixel rows would leave gaps between them.
        p.color(VIOLET);
        p.fillPolygon(Shapes.roundRectOutline(-50, -28, 100, 56, 10));
        p.color(WHITE);
        p.image(images.badge, -44, -22, 44, 44);
        p.text("ROTATED", 1, 6, -18, WHITE);
        p.text("SCALED", 1, 6, -8, WHITE);
        p.color(0xffd9c8f2);
        p.line(6, 6, 42, 6);
        p.line(6, 12, 36, 12);
        p.line(6, 18, 40, 18);
        p.resetTransform();
    }

    private void clipping(int cardX, int cardY, int cardW, int x, int y, int w, int h, double t) {
        String mode = stencil ? "STENCIL" : "SCISSOR";
        chip(mode, cardX + cardW - 16 - Painter.textWidth(mode, 1), cardY + 9, 0xffd3f0dc, GREEN);
        // Left: rings cut by an upright clip, the same by scissor box or stencil.
        int lw = Math.min(72, w / 2 - 8), lh = h - 8;
        p.clip(x + 2, y + 4, lw, lh);
        int[] rings = {BLUE, AMBER, TEAL, RED, VIOLET, GREEN};
        for (int k = 0; k < rings.length; k++) {
            p.color(rings[k]);
            p.fillCircle(x + 2 + lw, y + 4 + lh, 84 - 13 * k);
        }
        p.unclip();
        p.color(INK);
        p.drawRect(x + 1, y + 3, lw, lh);
        // Right: a clip set under a rotation. The stencil clip turns with the drawing; the scissor
        // box, in window coordinates, cannot, and stays upright.
        int rx = x + lw + 12, rw = w - lw - 12, side = Math.min(rw - 16, h - 32);
        int sx = rx + (rw - side) / 2, sy = y + (h - side) / 2;
        AffineTransform turn = AffineTransform.getRotateInstance(Math.toRadians(24 * t),
                                                                 sx + side / 2.0, sy + side / 2.0);
        p.transform(turn);
        p.clip(sx, sy, side, side);
        for (int k = 0; k * 6 < rw + h; k++) {
            p.color(k % 2 == 0 ? PINK : 0xfffbd5e8);
            p.fillRect(rx - 8 + k * 6, y - 8, 6, h + 16);
        }
        p.resetTransform();
        p.unclip();
        p.transform(turn);
        p.color(INK);
        p.drawRect(sx - 1, sy - 1, side + 1, side + 1);
        p.resetTransform();
    }

    private void offScreen(int x, int y, int w, int h) {
        int tw = Math.min(w, h * p.width / p.height), th = tw * p.height / p.width;
        int tx = x + (w - tw) / 2, ty = y + (h - th) / 2;
        p.color(WHITE);
        p.image(images.offScreen, tx, ty, tw, th);
        p.color(INK);
        p.drawRect(tx - 2, ty - 1, tw + 1, th + 1);
    }

    private void blending(int x, int y, int w, int h) {
        int r = Math.min(26, h / 3);
        int cx = x + r + 4, cy = y + r + 4;
        int[][] discs = {{cx, cy, 0x8ce5484d}, {cx + r * 4 / 5, cy, 0x8c30a46c},
                         {cx + r * 2 / 5, cy + r * 3 / 4, 0x8c3e63dd}};
        for (int[] d : discs) {
            p.color(d[2]);
            p.fillTranslucent(Shapes.circle(d[0], d[1], r));
        }
        int bx = x + w - 60, bw = 60;
        p.tile(images.checker, bx, y + 2, 8, 8, bw, h - 4);
        for (int i = 0; i < 5; i++) {
            int alpha = 51 * (i + 1);
            p.color(alpha << 24 | (ORANGE & 0xffffff));
            int top = y + 6 + i * (h - 8) / 5;
            p.fillTranslucent(new float[] {bx, top, bx + bw, top, bx + bw, top + 12, bx, top + 12});
        }
    }

    /** 0xAARRGGBB between a and b. */
    static int mix(int a, int b, double f) {
        int c = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            int ca = (a >>> shift) & 0xff, cb = (b >>> shift) & 0xff;
            c |= ((int) Math.round(ca + (cb - ca) * f) & 0xff) << shift;
        }
        return c;
    }

    /** A bright colour around the colour wheel, f from 0 to 1. */
    static int hue(double f) {
        int[] wheel = {RED, ORANGE, AMBER, GREEN, TEAL, BLUE, VIOLET, PINK};
        double pos = f * wheel.length;
        int i = (int) Math.floor(pos) % wheel.length;
        return mix(wheel[i], wheel[(i + 1) % wheel.length], pos - Math.floor(pos));
    }
}
