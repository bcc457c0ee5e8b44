// The mouse driver of the emulated PC (INT 33h AX = 0..3) over the screen picture's mouse.
#pragma once

#include <cstdint>

namespace zx {

struct Services;

// A mouse event of the screen picture: position in picture units, the host's button value
// (1 left, 2 right, 4 middle; a move passes the buttons held) and the kind (0 move, 1 down,
// 2 up).
void update_MOUSE_STATE(Services& s, float x, float y, int button, int kind);

// INT 33h with the eight byte registers.
void do_INT_33h(Services& s, uint8_t& ah, uint8_t& al, uint8_t& bh, uint8_t& bl, uint8_t& ch,
                uint8_t& cl, uint8_t& dh, uint8_t& dl);

}  // namespace zx
