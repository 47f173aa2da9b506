package com.kovel.demo;

import java.util.HashMap;
import java.util.Locale;
import java.util.Map;

/**
 * A 5 x 7 pixel font of our own, for the showcase's labels: the toolkit draws text as images,
 * and these are alpha-only images that the renderer tints with the drawing colour. Upper case,
 * digits and some punctuation; lower case is drawn as upper case, unknown characters as blanks.
 */
final class PixelFont {
    static final int GLYPH_WIDTH = 5;
    static final int GLYPH_HEIGHT = 7;
    static final int ADVANCE = GLYPH_WIDTH + 1;

    private static final Map<Character, String[]> GLYPHS = new HashMap<>();

    private static void glyph(char c, String rows) {
        GLYPHS.put(c, rows.split(" "));
    }

    static {
        glyph('A', ".###. #...# #...# ##### #...# #...# #...#");
        glyph('B', "####. #...# #...# ####. #...# #...# ####.");
        glyph('C', ".###. #...# #.... #.... #.... #...# .###.");
        glyph('D', "####. #...# #...# #...# #...# #...# ####.");
        glyph('E', "##### #.... #.... ####. #.... #.... #####");
        glyph('F', "##### #.... #.... ####. #.... #.... #....");
        glyph('G', ".###. #...# #.... #.### #...# #...# .###.");
        glyph('H', "#...# #...# #...# ##### #...# #...# #...#");
        glyph('I', ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.");
        glyph('J', "..### ...#. ...#. ...#. ...#. #..#. .##..");
        glyph('K', "#...# #..#. #.#.. ##... #.#.. #..#. #...#");
        glyph('L', "#.... #.... #.... #.... #.... #.... #####");
        glyph('M', "#...# ##.## #.#.# #.#.# #...# #...# #...#");
        glyph('N', "#...# #...# ##..# #.#.# #..## #...# #...#");
        glyph('O', ".###. #...# #...# #...# #...# #...# .###.");
        glyph('P', "####. #...# #...# ####. #.... #.... #....");
        glyph('Q', ".###. #...# #...# #...# #.#.# #..#. .##.#");
        glyph('R', "####. #...# #...# ####. #.#.. #..#. #...#");
        glyph('S', ".#### #.... #.... .###. ....# ....# ####.");
        glyph('T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..");
        glyph('U', "#...# #...# #...# #...# #...# #...# .###.");
        glyph('V', "#...# #...# #...# #...# #...# .#.#. ..#..");
        glyph('W', "#...# #...# #...# #.#.# #.#.# #.#.# .#.#.");
        glyph('X', "#...# #...# .#.#. ..#.. .#.#. #...# #...#");
        glyph('Y', "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..");
        glyph('Z', "##### ....# ...#. ..#.. .#... #.... #####");
        glyph('0', ".###. #...# #..## #.#.# ##..# #...# .###.");
        glyph('1', "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.");
        glyph('2', ".###. #...# ....# ...#. ..#.. .#... #####");
        glyph('3', "##### ...#. ..#.. ...#. ....# #...# .###.");
        glyph('4', "...#. ..##. .#.#. #..#. ##### ...#. ...#.");
        glyph('5', "##### #.... ####. ....# ....# #...# .###.");
        glyph('6', "..##. .#... #.... ####. #...# #...# .###.");
        glyph('7', "##### ....# ...#. ..#.. .#... .#... .#...");
        glyph('8', ".###. #...# #...# .###. #...# #...# .###.");
        glyph('9', ".###. #...# #...# .#### ....# ...#. .##..");
        glyph(' ', "..... ..... ..... ..... ..... ..... .....");
        glyph('.', "..... ..... ..... ..... ..... .##.. .##..");
        glyph(',', "..... ..... ..... ..... .##.. ..#.. .#...");
        glyph(':', "..... .##.. .##.. ..... .##.. .##.. .....");
        glyph('/', "..... ....# ...#. ..#.. .#... #.... .....");
        glyph('-', "..... ..... ..... ##### ..... ..... .....");
        glyph('+', "..... ..#.. ..#.. ##### ..#.. ..#.. .....");
        glyph('(', "...#. ..#.. .#... .#... .#... ..#.. ...#.");
        glyph(')', ".#... ..#.. ...#. ...#. ...#. ..#.. .#...");
        glyph('%', "##... ##..# ...#. ..#.. .#... #..## ...##");
        glyph('\'', "..#.. ..#.. .#... ..... ..... ..... .....");
        glyph('!', "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..");
        glyph('=', "..... ..... ##### ..... ##### ..... .....");
        glyph('*', "..... ..#.. #.#.# .###. #.#.# ..#.. .....");
        glyph('<', "...#. ..#.. .#... #.... .#... ..#.. ...#.");
        glyph('>', ".#... ..#.. ...#. ....# ...#. ..#.. .#...");
        glyph('_', "..... ..... ..... ..... ..... ..... #####");
    }

    private PixelFont() {}

    /** Width in pixels of the text at a scale (no spacing after the last glyph). */
    static int width(String text, int scale) {
        return text.isEmpty() ? 0 : (text.length() * ADVANCE - 1) * scale;
    }

    static int height(int scale) {
        return GLYPH_HEIGHT * scale;
    }

    /** The text as alpha bytes, width(text, scale) x height(scale), the top row first. */
    static byte[] render(String text, int scale) {
        String upper = text.toUpperCase(Locale.ROOT);
        int w = width(upper, scale), h = height(scale);
        byte[] alpha = new byte[w * h];
        for (int i = 0; i < upper.length(); i++) {
            String[] rows = GLYPHS.getOrDefault(upper.charAt(i), GLYPHS.get(' '));
            for (int gy = 0; gy < GLYPH_HEIGHT; gy++)
                for (int gx = 0; gx < GLYPH_WIDTH; gx++) {
                    if (rows[gy].charAt(gx) != '#') continue;
                    int x0 = (i * ADVANCE + gx) * scale, y0 = gy * scale;
                    for (int y = y0; y < y0 + scale; y++)
                        for (int x = x0; x < x0 + scale; x++) alpha[y * w + x] = (byte) 0xff;
                }
        }
        return alpha;
    }
}
