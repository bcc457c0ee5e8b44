// From Qt key events to the keyboard's virtual-key codes and shift state.
#pragma once

#include <Qt>

class QKeyEvent;
class QString;

namespace zx {

// Virtual-key code of a Qt key (0 when it has none). Keys of the numeric keypad
// (Qt::KeypadModifier) give the keypad codes.
int qtKeyToVk(int qtKey, Qt::KeyboardModifiers modifiers);
// Shift state bits: 1 Shift, 2 Ctrl, 4 Alt.
int qtShiftState(Qt::KeyboardModifiers modifiers);
// Qt's key event does not carry Caps Lock: a letter typed tells it (upper case without Shift or
// lower case with Shift means Caps Lock is on). Other keys leave the previous state.
bool inferCapsLock(const QString& text, bool shift, bool previous);

}  // namespace zx
