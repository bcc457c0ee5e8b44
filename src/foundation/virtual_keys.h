// Key codes of the host keyboard as the emulated keyboard and the debugger's function-key table
// read them: virtual-key codes (letters and digits as their upper-case characters, F1 = 112)
// and the shift-state bits.
#pragma once

namespace zx {

// Shift state bits of a key press.
inline constexpr int SHIFT_MASK = 1;
inline constexpr int CTRL_MASK = 2;
inline constexpr int ALT_MASK = 4;

// Virtual-key codes used by name.
namespace vk {
inline constexpr int BACK = 8, TAB = 9, RETURN = 13, SHIFT = 16, CONTROL = 17, MENU = 18,
                     PAUSE = 19, CAPITAL = 20, ESCAPE = 27, SPACE = 32, PRIOR = 33, NEXT = 34,
                     END = 35, HOME = 36, LEFT = 37, UP = 38, RIGHT = 39, DOWN = 40,
                     SNAPSHOT = 44, INSERT = 45, DELETE_ = 46, LWIN = 91, RWIN = 92, APPS = 93,
                     NUMPAD0 = 96, MULTIPLY = 106, ADD = 107, SEPARATOR = 108, SUBTRACT = 109,
                     DECIMAL = 110, DIVIDE = 111, F1 = 112, F12 = 123, F24 = 135, NUMLOCK = 144,
                     SCROLL = 145, OEM_1 = 186, OEM_PLUS = 187, OEM_COMMA = 188,
                     OEM_MINUS = 189, OEM_PERIOD = 190, OEM_2 = 191, OEM_3 = 192, OEM_4 = 219,
                     OEM_5 = 220, OEM_6 = 221, OEM_7 = 222;
}

}  // namespace zx
