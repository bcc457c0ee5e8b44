/*
 * Translates Qt key codes and modifier flags into the virtual-key codes and shift-state bits of
 * the keyboard layer, and works out Caps Lock from the typed text. qtKeyToVk checks keypad keys
 * first when Qt::KeypadModifier is set. Keypad keys it does not name fall through to the general
 * mapping. Punctuation and shifted digits map to the key that carries them on the US layout, not
 * to the character typed. The three functions share no state.
 */
#include "foundation/windows/qt_keys.h"

#include <QString>

#include "foundation/virtual_keys.h"

namespace zx {

// The keypad branch must come first because Qt reports keypad digits and operators with the same
// key codes as the main keyboard; Key_5 with KeypadModifier gives vk::NUMPAD0 + 5, without it '5'.
int qtKeyToVk(int k, Qt::KeyboardModifiers mods) {
  if (mods & Qt::KeypadModifier) {
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return vk::NUMPAD0 + (k - Qt::Key_0);
    switch (k) {
      case Qt::Key_Asterisk: return vk::MULTIPLY;
      case Qt::Key_Plus: return vk::ADD;
      case Qt::Key_Minus: return vk::SUBTRACT;
      // The keypad's decimal key gives DECIMAL whether Qt reports it as a period or a comma.
      case Qt::Key_Period: case Qt::Key_Comma: return vk::DECIMAL;
      case Qt::Key_Slash: return vk::DIVIDE;
      case Qt::Key_Enter: return vk::RETURN;
      case Qt::Key_Clear: return 12;
      default: break;  // navigation keys of the keypad: as below
    }
  }
  // Letters and digits map by their offset from A or 0, so the virtual-key code is the upper-case
  // ASCII character: Key_C gives 'A' + 2, that is 'C'.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  // The vk function-key codes are taken as consecutive from F1: Key_F3 gives vk::F1 + 2.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return vk::F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Escape: return vk::ESCAPE;
    // Qt reports Shift+Tab as Backtab; it is the same physical Tab key.
    case Qt::Key_Tab: case Qt::Key_Backtab: return vk::TAB;
    case Qt::Key_Backspace: return vk::BACK;
    // Enter reaches here only without KeypadModifier, and it maps to the same code as Return.
    case Qt::Key_Return: case Qt::Key_Enter: return vk::RETURN;
    case Qt::Key_Insert: return vk::INSERT;
    case Qt::Key_Delete: return vk::DELETE_;
    case Qt::Key_Pause: return vk::PAUSE;
    case Qt::Key_Print: return vk::SNAPSHOT;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Home: return vk::HOME;
    case Qt::Key_End: return vk::END;
    case Qt::Key_Left: return vk::LEFT;
    case Qt::Key_Up: return vk::UP;
    case Qt::Key_Right: return vk::RIGHT;
    case Qt::Key_Down: return vk::DOWN;
    case Qt::Key_PageUp: return vk::PRIOR;
    case Qt::Key_PageDown: return vk::NEXT;
    case Qt::Key_Shift: return vk::SHIFT;
    case Qt::Key_Control: return vk::CONTROL;
    case Qt::Key_Alt: case Qt::Key_AltGr: return vk::MENU;
    case Qt::Key_Meta: case Qt::Key_Super_L: return vk::LWIN;
    case Qt::Key_Super_R: return vk::RWIN;
    case Qt::Key_Menu: return vk::APPS;
    case Qt::Key_CapsLock: return vk::CAPITAL;
    case Qt::Key_NumLock: return vk::NUMLOCK;
    case Qt::Key_ScrollLock: return vk::SCROLL;
    case Qt::Key_Space: return vk::SPACE;
    // Punctuation: Qt names the character typed; the key is the one that carries it on the US
    // layout, shifted or not.
    case Qt::Key_Semicolon: case Qt::Key_Colon: return vk::OEM_1;
    // Key_Plus reaches here only without KeypadModifier (the keypad plus returned ADD above), so
    // it is the shifted '=' key.
    case Qt::Key_Equal: case Qt::Key_Plus: return vk::OEM_PLUS;
    case Qt::Key_Comma: case Qt::Key_Less: return vk::OEM_COMMA;
    case Qt::Key_Minus: case Qt::Key_Underscore: return vk::OEM_MINUS;
    case Qt::Key_Period: case Qt::Key_Greater: return vk::OEM_PERIOD;
    case Qt::Key_Slash: case Qt::Key_Question: return vk::OEM_2;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return vk::OEM_3;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return vk::OEM_4;
    case Qt::Key_Backslash: case Qt::Key_Bar: return vk::OEM_5;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return vk::OEM_6;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return vk::OEM_7;
    // Shifted digits.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    // Key_Asterisk reaches here only without KeypadModifier, so it is Shift+8 and not the keypad's
    // MULTIPLY.
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    // 0 means there is no virtual key; callers get it for every Qt key not listed.
    default: return 0;
  }
}

// Only Shift, Ctrl and Alt are read; Meta and the keypad flag are dropped. Shift+Ctrl gives
// SHIFT_MASK | CTRL_MASK.
int qtShiftState(Qt::KeyboardModifiers m) {
  int s = 0;
  if (m & Qt::ShiftModifier) s |= SHIFT_MASK;
  if (m & Qt::ControlModifier) s |= CTRL_MASK;
  if (m & Qt::AltModifier) s |= ALT_MASK;
  return s;
}

// With Shift held, 'a' gives true and 'A' gives false; without Shift, 'A' gives true. Empty text,
// several characters, digits and symbols return `previous` unchanged.
bool inferCapsLock(const QString& text, bool shift, bool previous) {
  if (text.size() != 1) return previous;
  const QChar c = text.at(0);
  // Letters above 0x7F are ignored, so only the plain Latin letters decide.
  if (c.unicode() > 0x7F || !c.isLetter()) return previous;
  return c.isUpper() != shift;
}

}  // namespace zx
