// The IBM CP437 bitmap fonts of the emulated screen (8 x 8, 8 x 14, 8 x 16), extracted at build
// time from the system's VGA BIOS image. Glyph c of a font of height h: h bytes, one per pixel
// row from the top, most significant bit = leftmost pixel.
#pragma once

#include <cstdint>

namespace zx {

enum class BitmapFont : uint8_t { Font8x8, Font8x14, Font8x16 };

int fontHeight(BitmapFont f);
// The h bytes of glyph c.
const uint8_t* glyphRows(BitmapFont f, uint8_t c);
// Pixel (column k, row r) of glyph c is ink; false outside 0..7 x 0..h-1.
bool glyphInk(BitmapFont f, uint8_t c, int r, int k);

}  // namespace zx
