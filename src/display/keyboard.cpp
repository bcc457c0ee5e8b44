/*
 * Host key presses become emulated PC keys through three separate lookups. vkToChar gives the
 * unshifted US character, vkToScanCode gives the set-1 scan code, and shifted_key_char gives the
 * Shift form. translateKey combines them: it picks the character by the Ctrl, Caps Lock and Shift
 * rules, then packs the scan code and the low byte of the character into a KB_KEY.
 */
#include "display/keyboard.h"

namespace zx {

int vkToChar(int v) {
  if (v >= 'A' && v <= 'Z') return v;
  if (v >= '0' && v <= '9') return v;
  // Keypad digits give the same characters as the top-row digits: NUMPAD0 + 3 gives '3'.
  if (v >= vk::NUMPAD0 && v <= vk::NUMPAD0 + 9) return '0' + (v - vk::NUMPAD0);
  switch (v) {
    case 3: return 3;  // Ctrl+Break key
    case vk::BACK: return 8;
    case vk::TAB: return 9;
    case vk::RETURN: return 13;
    case vk::ESCAPE: return 27;
    case vk::SPACE: return ' ';
    case vk::MULTIPLY: return '*';
    case vk::ADD: return '+';
    case vk::SUBTRACT: return '-';
    case vk::DECIMAL: return '.';
    case vk::DIVIDE: return '/';
    case vk::OEM_1: return ';';
    case vk::OEM_PLUS: return '=';
    case vk::OEM_COMMA: return ',';
    case vk::OEM_MINUS: return '-';
    case vk::OEM_PERIOD: return '.';
    case vk::OEM_2: return '/';
    case vk::OEM_3: return '`';
    case vk::OEM_4: return '[';
    case vk::OEM_5: return '\\';
    case vk::OEM_6: return ']';
    case vk::OEM_7: return '\'';
    default: return 0;
  }
}

int vkToScanCode(int v) {
  // Letters in A..Z order.
  static const uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  // The table is indexed by the letter's offset from 'A': 'Q' is index 16 and gives 16.
  if (v >= 'A' && v <= 'Z') return letters[v - 'A'];
  // '1'..'9' give 2..10, and '0' follows them as 11.
  if (v >= '1' && v <= '9') return 2 + (v - '1');
  if (v == '0') return 11;
  // F1..F10 give 59..68; F11 and F12 are not contiguous with them and are handled in the switch as
  // 87 and 88.
  if (v >= vk::F1 && v <= vk::F1 + 9) return 59 + (v - vk::F1);
  // Indexed by keypad digit; these are the same codes as the navigation keys below: NUMPAD7 and
  // HOME both give 71.
  static const uint8_t pad[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
  if (v >= vk::NUMPAD0 && v <= vk::NUMPAD0 + 9) return pad[v - vk::NUMPAD0];
  switch (v) {
    case vk::ESCAPE: return 1;
    case vk::OEM_MINUS: return 12;
    case vk::OEM_PLUS: return 13;
    case vk::BACK: return 14;
    case vk::TAB: return 15;
    case vk::OEM_4: return 26;
    case vk::OEM_6: return 27;
    case vk::RETURN: return 28;
    case vk::CONTROL: return 29;
    case vk::OEM_1: return 39;
    case vk::OEM_7: return 40;
    case vk::OEM_3: return 41;
    case vk::SHIFT: return 42;
    case vk::OEM_5: return 43;
    case vk::OEM_COMMA: return 51;
    case vk::OEM_PERIOD: return 52;
    case vk::OEM_2: return 53;
    // Keypad divide and keypad decimal share the single-byte codes of '/' and Delete, so they
    // cannot be told apart by scan code.
    case vk::DIVIDE: return 53;
    case vk::MULTIPLY: return 55;
    case vk::SNAPSHOT: return 84;
    case vk::MENU: return 56;
    case vk::SPACE: return 57;
    case vk::CAPITAL: return 58;
    case vk::NUMLOCK: return 69;
    case vk::SCROLL: return 70;
    case vk::HOME: return 71;
    case vk::UP: return 72;
    case vk::PRIOR: return 73;
    case vk::SUBTRACT: return 74;
    case vk::LEFT: return 75;
    case 12: return 76;  // Clear (keypad 5 without Num Lock)
    case vk::RIGHT: return 77;
    case vk::ADD: return 78;
    case vk::END: return 79;
    case vk::DOWN: return 80;
    case vk::NEXT: return 81;
    case vk::INSERT: return 82;
    case vk::DELETE_: return 83;
    case vk::DECIMAL: return 83;
    case vk::F1 + 10: return 87;  // F11
    case vk::F1 + 11: return 88;  // F12
    default: return 0;
  }
}

int shifted_key_char(int ch) {
  switch (ch) {
    case '\'': return '"';
    case ',': return '<';
    case '-': return '_';
    case '.': return '>';
    case '/': return '?';
    case '0': return ')';
    // Clearing bit 4 turns '1' (31h) into '!' (21h), and likewise '3', '4' and '5' into '#', '$'
    // and '%'.
    case '1': case '3': case '4': case '5': return ch & ~0x10;
    case '2': return '@';
    case '6': return '^';
    case '7': return '&';
    case '8': return '*';
    case '9': return '(';
    case ';': return ':';
    case '=': return '+';
    case '[': return '{';
    case '\\': return '|';
    case ']': return '}';
    case '`': return '~';
    default: return ch;
  }
}

KeyTranslation translateKey(const KeyEvent& e, bool breakActive) {
  KeyTranslation t;
  // The shift state must equal CTRL_MASK exactly, so Ctrl+Shift+C or Ctrl+Alt+C is not Break and
  // falls through as an ordinary key.
  if (breakActive && e.vk == 67 && e.shift == CTRL_MASK) {
    t.kind = KeyTranslation::Kind::Break;
    return t;
  }
  int ch;
  // Also an exact match: Ctrl+A (65) gives 1. Ctrl together with Shift or Alt takes the plain
  // character path instead, so Ctrl+Shift+A gives 'A'.
  if (e.vk > 64 && e.shift == CTRL_MASK) {
    ch = e.vk - 64;
  } else {
    switch (e.vk) {
      case vk::SHIFT: case vk::CONTROL: case vk::MENU: case vk::CAPITAL:
      case vk::LWIN: case vk::RWIN: case vk::APPS:
        // Returns the default translation, kind Ignored with a zero key.
        return t;
      default: break;
    }
    ch = vkToChar(e.vk);
  }
  const int scan = vkToScanCode(e.vk);
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
    // Upper case when exactly one of Shift and Caps Lock is on, so Shift with Caps Lock on gives
    // lower case.
    const bool upper = ((e.shift & SHIFT_MASK) != 0) != e.capsLock;
    // ASCII letter cases differ only in bit 20h.
    ch = upper ? (ch & ~0x20) : (ch | 0x20);
  } else if (ch == 13 && (e.shift & CTRL_MASK)) {
    ch = 10;
  } else if (e.shift & SHIFT_MASK) {
    ch = shifted_key_char(ch);
  }
  t.kind = KeyTranslation::Kind::Key;
  // A key without a scan code is still reported, with scan 0; a key without a character gives
  // ascii 0.
  t.key.scan = static_cast<uint8_t>(scan & 0xFF);
  t.key.ascii = static_cast<uint8_t>(ch & 0xFF);
  return t;
}

}  // namespace zx
