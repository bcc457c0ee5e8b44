// Key-down events of the debugger windows, as the emulator's function-key table reads them.
#pragma once

#include <Qt>

class QKeyEvent;

namespace zx {

// The virtual-key code of a host key (F1 = 112 .. F24, letters and digits as their upper-case
// characters, the editing and arrow keys); 0 for a key without one.
int virtualKeyCode(int qtKey);

// Shift state: 1 Shift, 2 Ctrl, 4 Alt.
int shiftState(Qt::KeyboardModifiers mods);

// Hands a key-down event to process_HotKey and ignores the result; the event itself is left
// as it is, so the control with the focus still gets the key.
void forwardHotKey(const QKeyEvent* event);

}  // namespace zx
