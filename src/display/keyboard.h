// Keyboard of the emulated PC: host keys as virtual-key codes (the codes of the PC keyboard
// that the key rules are written in), their US-layout characters and set-1 scan codes, and the
// rules that turn one key press into a (scan code, ASCII) key.
#pragma once

#include <cstdint>
#include <string>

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

// One key press: virtual-key code, shift state (SHIFT_MASK | CTRL_MASK | ALT_MASK) and whether
// Caps Lock is on.
struct KeyEvent {
  int vk = 0;
  int shift = 0;
  bool capsLock = false;
};

// One buffered key.
struct KB_KEY {
  uint8_t scan = 0;
  uint8_t ascii = 0;
};

// The unshifted character of a key on the US layout (upper case for letters), 0 for keys
// without one.
int vkToChar(int vkCode);
// The set-1 scan code of a key, 0 for keys without one.
int vkToScanCode(int vkCode);
// The US shifted form of a character (digits and punctuation); others unchanged.
int shifted_key_char(int ch);

// What a key press gives.
struct KeyTranslation {
  enum class Kind { Ignored, Break, Key } kind = Kind::Ignored;
  KB_KEY key;
};

// The key rules: Ctrl with a key code above 64 gives the code minus 64; modifier keys alone and
// the Windows and Applications keys are ignored; letters follow Shift exclusive-or Caps Lock;
// Ctrl+Enter gives 10; Shift gives the shifted characters. Ctrl+C gives Break when breakActive
// (a line input waits and the break flag is set).
KeyTranslation translateKey(const KeyEvent& e, bool breakActive);

}  // namespace zx
