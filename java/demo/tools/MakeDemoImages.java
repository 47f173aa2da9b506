import java.io.ByteArrayOutputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.zip.CRC32;
import java.util.zip.Deflater;

/**
 * Draws the showcase's PNG images from code, so that every pixel of them is ours:
 *
 * <pre>
 *   java java/demo/tools/MakeDemoImages.java java/demo/resources
 * </pre>
 *
 * Shapes are sampled 4 x 4 times per pixel for soft edges. StrictMath keeps the files identical
 * on every VM.
 */
public final class MakeDemoImages {
    private static final int SAMPLES = 4;

    /** Coverage of a shape at a point of the image, 0 or 1. */
    private interface Shape {
        boolean contains(double x, double y);
    }

    /** A colour with alpha, components 0..1, at a point. */
    private interface Paint {
        double[] at(double x, double y);
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            System.err.println("usage: java MakeDemoImages.java OUTPUT_DIR");
            System.exit(2);
        }
        Path out = Path.of(args[0]);
        Files.createDirectories(out);
        write(out.resolve("tile.png"), 32, 32, 2, tile());
        write(out.resolve("bricks.png"), 32, 16, 2, bricks());
        write(out.resolve("badge.png"), 64, 64, 6, badge());
        write(out.resolve("icon.png"), 32, 32, 4, icon());
        write(out.resolve("photo.png"), 128, 64, 2, photo());
    }

    // The window's background: deep blue, a faint grid line and a dot between; tiles seamlessly.
    private static double[][] tile() {
        double[][] px = new double[32 * 32][];
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                double[] c = rgb(0x17, 0x1f, 0x33);
                if (x == 0 || y == 0) c = rgb(0x1d, 0x28, 0x40);
                if ((x == 16 && y == 16)) c = rgb(0x2a, 0x37, 0x55);
                px[y * 32 + x] = c;
            }
        return px;
    }

    // Two rows of bricks with mortar, offset by half a brick, tiling seamlessly.
    private static double[][] bricks() {
        double[][] px = new double[32 * 16][];
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 32; x++) {
                int row = y / 8, bx = (x + row * 8) % 16;
                boolean mortar = y % 8 == 7 || bx == 15;
                double shade = ((x / 16 + row) % 2 == 0) ? 1.0 : 0.88;
                px[y * 32 + x] = mortar ? rgb(0xd9, 0xd2, 0xc5)
                        : scale(rgb(0xb4, 0x4a, 0x2e), shade - (y % 8 == 0 ? 0.08 : 0));
            }
        return px;
    }

    // A round emblem: a disc from orange to magenta with a lighter rim and a white star.
    private static double[][] badge() {
        final double c = 32, r = 30;
        Shape disc = (x, y) -> sq(x - c) + sq(y - c) <= r * r;
        Shape inner = (x, y) -> sq(x - c) + sq(y - c) <= sq(r - 3);
        Shape star = star(c, c + 1, 18, 7.5, 5);
        Paint rim = (x, y) -> rgba(1.0, 0.86, 0.55, 1);
        Paint body = (x, y) -> {
            double t = clamp((x + y - 10) / 108.0);
            return mix(rgba(1.0, 0.62, 0.15, 1), rgba(0.86, 0.16, 0.52, 1), t);
        };
        Paint white = (x, y) -> rgba(1, 1, 1, 1);
        return render(64, 64, new Shape[] {disc, inner, star}, new Paint[] {rim, body, white});
    }

    // A heart, white, with soft edges in its alpha: drawn tinted with the drawing colour.
    private static double[][] icon() {
        Shape heart = (x, y) -> {
            double u = (x - 16) / 12.0, v = (16.5 - y) / 12.0;  // y up, centred
            double a = u * u + v * v - 1;
            return a * a * a - u * u * v * v * v <= 0;
        };
        return render(32, 32, new Shape[] {heart}, new Paint[] {(x, y) -> rgba(1, 1, 1, 1)});
    }

    // A small landscape: evening sky, a sun, two ranges of hills and a lake with reflections.
    private static double[][] photo() {
        final int w = 128, h = 64;
        Shape all = (x, y) -> true;
        Shape sun = (x, y) -> sq(x - 88) + sq(y - 24) <= 81;
        Shape far = (x, y) ->
                y > 34 - 8 * StrictMath.sin(x / 11.0) - 4 * StrictMath.sin(x / 5.3 + 1);
        Shape near = (x, y) ->
                y > 42 - 6 * StrictMath.sin(x / 17.0 + 2) - 2 * StrictMath.sin(x / 4.1);
        Shape lake = (x, y) -> y > 50;
        Paint sky = (x, y) ->
                mix(rgba(0.16, 0.20, 0.45, 1), rgba(1.0, 0.62, 0.40, 1), clamp(y / 40.0));
        Paint sunPaint = (x, y) -> rgba(1.0, 0.93, 0.62, 1);
        Paint farPaint = (x, y) ->
                mix(rgba(0.42, 0.30, 0.50, 1), rgba(0.30, 0.22, 0.40, 1), clamp((y - 26) / 20.0));
        Paint nearPaint = (x, y) ->
                mix(rgba(0.14, 0.28, 0.30, 1), rgba(0.08, 0.16, 0.20, 1), clamp((y - 36) / 14.0));
        Paint lakePaint = (x, y) -> {
            double ripple = ((int) y % 3 == 0) ? 0.08 : 0;
            double glow = clamp(1 - StrictMath.abs(x - 88) / 30.0) * 0.35;
            return mix(rgba(0.20, 0.27, 0.52, 1), rgba(1.0, 0.75, 0.48, 1), glow + ripple);
        };
        return render(w, h, new Shape[] {all, sun, far, near, lake},
                      new Paint[] {sky, sunPaint, farPaint, nearPaint, lakePaint});
    }

    // A star with the given number of points, outer and inner radius, first point up.
    private static Shape star(double cx, double cy, double outer, double inner, int points) {
        int n = points * 2;
        double[] xs = new double[n], ys = new double[n];
        for (int i = 0; i < n; i++) {
            double a = StrictMath.PI * i / points - StrictMath.PI / 2;
            double r = i % 2 == 0 ? outer : inner;
            xs[i] = cx + r * StrictMath.cos(a);
            ys[i] = cy + r * StrictMath.sin(a);
        }
        return (x, y) -> {
            boolean in = false;  // even-odd rule
            for (int i = 0, j = n - 1; i < n; j = i++)
                if ((ys[i] > y) != (ys[j] > y)
                        && x < (xs[j] - xs[i]) * (y - ys[i]) / (ys[j] - ys[i]) + xs[i])
                    in = !in;
            return in;
        };
    }

    // Paints the shapes in order, each over the last, averaging SAMPLES x SAMPLES points per pixel.
    private static double[][] render(int w, int h, Shape[] shapes, Paint[] paints) {
        double[][] px = new double[w * h][];
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                double[] sum = new double[4];
                for (int sy = 0; sy < SAMPLES; sy++)
                    for (int sx = 0; sx < SAMPLES; sx++) {
                        double fx = x + (sx + 0.5) / SAMPLES, fy = y + (sy + 0.5) / SAMPLES;
                        double[] c = rgba(0, 0, 0, 0);
                        for (int i = 0; i < shapes.length; i++)
                            if (shapes[i].contains(fx, fy)) c = over(paints[i].at(fx, fy), c);
                        for (int k = 0; k < 4; k++) sum[k] += c[k] * (k < 3 ? c[3] : 1);
                    }
                double a = sum[3] / (SAMPLES * SAMPLES);
                // Averaged with premultiplied colour, stored straight.
                double[] c = new double[4];
                for (int k = 0; k < 3; k++) c[k] = a > 0 ? sum[k] / sum[3] : 0;
                c[3] = a;
                px[y * w + x] = c;
            }
        return px;
    }

    private static double[] over(double[] top, double[] under) {
        double a = top[3] + under[3] * (1 - top[3]);
        double[] c = new double[4];
        for (int k = 0; k < 3; k++)
            c[k] = a > 0 ? (top[k] * top[3] + under[k] * under[3] * (1 - top[3])) / a : 0;
        c[3] = a;
        return c;
    }

    private static double[] mix(double[] a, double[] b, double t) {
        double[] c = new double[4];
        for (int k = 0; k < 4; k++) c[k] = a[k] + (b[k] - a[k]) * clamp(t);
        return c;
    }

    private static double[] scale(double[] c, double f) {
        return rgba(c[0] * f, c[1] * f, c[2] * f, c[3]);
    }

    private static double[] rgb(int r, int g, int b) {
        return rgba(r / 255.0, g / 255.0, b / 255.0, 1);
    }

    private static double[] rgba(double r, double g, double b, double a) {
        return new double[] {r, g, b, a};
    }

    private static double sq(double v) {
        return v * v;
    }

    private static double clamp(double v) {
        return v < 0 ? 0 : v > 1 ? 1 : v;
    }

    private static int byteOf(double v) {
        return (int) StrictMath.round(clamp(v) * 255);
    }

    // PNG colour types: 2 RGB, 4 grey and alpha, 6 RGBA. Eight bits per component, no filter.
    private static void write(Path path, int w, int h, int colourType, double[][] px)
            throws IOException {
        int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : 4;
        byte[] raw = new byte[h * (1 + w * channels)];
        int o = 0;
        for (int y = 0; y < h; y++) {
            raw[o++] = 0;
            for (int x = 0; x < w; x++) {
                double[] c = px[y * w + x];
                if (colourType == 4) {
                    raw[o++] = (byte) byteOf((c[0] + c[1] + c[2]) / 3);
                    raw[o++] = (byte) byteOf(c[3]);
                } else {
                    for (int k = 0; k < 3; k++) raw[o++] = (byte) byteOf(c[k]);
                    if (colourType == 6) raw[o++] = (byte) byteOf(c[3]);
                }
            }
        }
        Deflater deflater = new Deflater(9);
        deflater.setInput(raw);
        deflater.finish();
        ByteArrayOutputStream idat = new ByteArrayOutputStream();
        byte[] buf = new byte[8192];
        while (!deflater.finished()) idat.write(buf, 0, deflater.deflate(buf));
        deflater.end();

        ByteArrayOutputStream file = new ByteArrayOutputStream();
        file.write(new byte[] {(byte) 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
        ByteArrayOutputStream ihdr = new ByteArrayOutputStream();
        DataOutputStream d = new DataOutputStream(ihdr);
        d.writeInt(w);
        d.writeInt(h);
        d.write(new byte[] {8, (byte) colourType, 0, 0, 0});
        chunk(file, "IHDR", ihdr.toByteArray());
        chunk(file, "IDAT", idat.toByteArray());
        chunk(file, "IEND", new byte[0]);
        Files.write(path, file.toByteArray());
        System.out.println("wrote " + path + " (" + w + " x " + h + ")");
    }

    private static void chunk(ByteArrayOutputStream out, String type, byte[] data)
            throws IOException {
        DataOutputStream d = new DataOutputStream(out);
        d.writeInt(data.length);
        byte[] t = type.getBytes("US-ASCII");
        d.write(t);
        d.write(data);
        CRC32 crc = new CRC32();
        crc.update(t);
        crc.update(data);
        d.writeInt((int) crc.getValue());
    }
}
