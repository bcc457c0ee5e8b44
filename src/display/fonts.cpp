/*
 * Each bitmap font maps to its row count, and a glyph's bytes are found by stepping c times that
 * height into the font's data table. glyphInk checks the bounds, then tests one bit of one row.
 */
#include "display/fonts.h"

#include "zx_fonts_data.h"

namespace zx {

int fontHeight(BitmapFont f) {
  switch (f) {
    case BitmapFont::Font8x8: return 8;
    case BitmapFont::Font8x14: return 14;
    case BitmapFont::Font8x16: return 16;
  }
  return 16;
}

const uint8_t* glyphRows(BitmapFont f, uint8_t c) {
  switch (f) {
    case BitmapFont::Font8x8: return fontdata::kFont8x8 + c * 8;
    case BitmapFont::Font8x14: return fontdata::kFont8x14 + c * 14;
    case BitmapFont::Font8x16: break;
  }
  // Font8x16 also serves any enum value the switch does not name, matching the 16 that fontHeight
  // returns for one.
  return fontdata::kFont8x16 + c * 16;
}

bool glyphInk(BitmapFont f, uint8_t c, int r, int k) {
  if (r < 0 || r >= fontHeight(f) || k < 0 || k > 7) return false;
  // Column k reads bit 7 - k, so k = 0 is the most significant bit.
  return (glyphRows(f, c)[r] >> (7 - k)) & 1;
}

}  // namespace zx
