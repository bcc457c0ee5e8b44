// Keyboard of the emulated PC: host keys as virtual-key codes (the codes of the PC keyboard
// that the key rules are written in), their US-layout characters and set-1 scan codes, and the
// rules that turn one key press into a (scan code, ASCII) key.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/virtual_keys.h"

namespace zx {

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
