// Colour tables of the emulated screen.
//
// Text attributes use 16 colours. Entries 0 and 7 are the host window's own background and text
// colours; as colour values they are the system colour codes below, which the default-attribute
// search matches only with their own index. Graphics bytes use the standard VGA default
// 256-colour palette.
#pragma once

#include <cstdint>

namespace zx {

// Colour values as the window operations exchange them: packed 00BBGGRRh for an RGB colour, or
// one of the two system colour codes.
inline constexpr int32_t COLOR_WINDOW_BACKGROUND = static_cast<int32_t>(0x80000005u);
inline constexpr int32_t COLOR_WINDOW_TEXT = static_cast<int32_t>(0x80000008u);

inline constexpr int32_t packRGB(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// Attribute colour index 0..15 as a colour value (system code for 0 and 7); black for others.
int32_t get_ATTRIB_color(int index);

// Standard VGA default palette entry as 8-bit (r, g, b) packed 00BBGGRRh; 6-bit DAC levels v are
// widened as v x 4 + v / 16.
int32_t get_VGA_color(uint8_t index);

// The same tables as 32-bit pixels FFRRGGBBh for the framebuffer. Entries 0 and 7 of the
// attribute table take the given host colours (pixels).
uint32_t vgaPixel(uint8_t index);
uint32_t attribPixel(int index, uint32_t windowBackground, uint32_t windowText);

}  // namespace zx
