/*
 * The standard VGA default palette is built as 6-bit DAC levels, widened to 8 bits and cached once
 * in two forms. The packed form is 00BBGGRRh for the window operations and the pixel form is
 * FFRRGGBBh for the framebuffer. The 16 attribute colours are a separate fixed table, where
 * entries 0 and 7 are system colour codes that attribPixel replaces with host pixels.
 */
#include "display/palette.h"

#include <array>

namespace zx {

namespace {

struct Dac {
  uint8_t r, g, b;  // 6-bit levels
};

// The 24 hues of one run, from blue through magenta, red, yellow, green and cyan back towards
// blue. Levels: lo (the "off" component), three steps, hi.
void hueRun(std::array<Dac, 256>& t, int start, int lo, int s1, int s2, int s3, int hi) {
  const int up[5] = {lo, s1, s2, s3, hi};
  int i = start;
  // Each call writes six segments of four entries, start..start + 23.
  auto put = [&](int r, int g, int b) { t[i++] = {uint8_t(r), uint8_t(g), uint8_t(b)}; };
  for (int k = 0; k < 4; ++k) put(up[k], lo, hi);      // blue -> magenta
  // Counting down from 4 begins at hi and stops before lo; the next segment's k = 0 entry supplies
  // the pure colour once, so corners are not repeated.
  for (int k = 4; k > 0; --k) put(hi, lo, up[k]);      // magenta -> red
  for (int k = 0; k < 4; ++k) put(hi, up[k], lo);      // red -> yellow
  for (int k = 4; k > 0; --k) put(up[k], hi, lo);      // yellow -> green
  for (int k = 0; k < 4; ++k) put(lo, hi, up[k]);      // green -> cyan
  for (int k = 4; k > 0; --k) put(lo, up[k], hi);      // cyan -> blue
}

// Layout: 16 EGA colours at 0..15, 16 greys at 16..31, then nine hue runs of 24 entries from 32 to
// 247.
std::array<Dac, 256> makeDefaultDac() {
  std::array<Dac, 256> t{};
  static const Dac ega[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                              {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                              {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                              {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) t[i] = ega[i];
  static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) t[16 + i] = {grey[i], grey[i], grey[i]};
  // Three intensities, each in three saturations.
  hueRun(t, 32, 0, 16, 31, 47, 63);
  hueRun(t, 56, 31, 39, 47, 55, 63);
  hueRun(t, 80, 45, 49, 54, 58, 63);
  // The second group of three tops out at level 28 and the third at 16, each again in three
  // saturations.
  hueRun(t, 104, 0, 7, 14, 21, 28);
  hueRun(t, 128, 14, 17, 21, 24, 28);
  hueRun(t, 152, 20, 22, 24, 26, 28);
  hueRun(t, 176, 0, 4, 8, 12, 16);
  hueRun(t, 200, 8, 10, 12, 14, 16);
  hueRun(t, 224, 11, 12, 13, 15, 16);
  // 248..255 stay black.
  return t;
}

// Maps 0..63 onto 0..255: 63 gives 252 + 3 = 255, 42 gives 170, 21 gives 85.
int widen(int v) { return v * 4 + v / 16; }

struct Tables {
  std::array<int32_t, 256> packed{};
  std::array<uint32_t, 256> pixel{};
  Tables() {
    const auto dac = makeDefaultDac();
    for (int i = 0; i < 256; ++i) {
      const int r = widen(dac[i].r), g = widen(dac[i].g), b = widen(dac[i].b);
      packed[i] = packRGB(r, g, b);
      pixel[i] = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
  }
};

const Tables& tables() {
  // Built on the first call only; later calls reuse the same tables.
  static const Tables t;
  return t;
}

const int32_t kAttrib[16] = {
    COLOR_WINDOW_BACKGROUND, packRGB(0, 0, 128),   packRGB(0, 128, 0),   packRGB(0, 128, 128),
    packRGB(128, 0, 0),      packRGB(128, 0, 128), packRGB(128, 128, 0), COLOR_WINDOW_TEXT,
    packRGB(128, 128, 128),  packRGB(0, 0, 255),   packRGB(0, 255, 0),   packRGB(0, 255, 255),
    packRGB(255, 0, 0),      packRGB(255, 0, 255), packRGB(255, 255, 0), packRGB(255, 255, 255)};

}  // namespace

int32_t get_ATTRIB_color(int index) {
  // Out-of-range indices return 0, which as a packed colour is black.
  if (index < 0 || index > 15) return 0;
  return kAttrib[index];
}

int32_t get_VGA_color(uint8_t index) { return tables().packed[index]; }

uint32_t vgaPixel(uint8_t index) { return tables().pixel[index]; }

uint32_t attribPixel(int index, uint32_t windowBackground, uint32_t windowText) {
  // Entries 0 and 7 hold system colour codes, not RGB, so they must be replaced before the byte
  // unpacking below.
  if (index == 0) return windowBackground;
  if (index == 7) return windowText;
  const int32_t c = get_ATTRIB_color(index);
  // Moves red from the low byte to bits 16..23 and blue the other way: index 9, packed 00FF0000h,
  // becomes FF0000FFh.
  return 0xFF000000u | (uint32_t(c & 0xFF) << 16) | (uint32_t((c >> 8) & 0xFF) << 8) |
         uint32_t((c >> 16) & 0xFF);
}

}  // namespace zx
