// Key-down events of the debugger windows, as the emulator's function-key table reads them.
#pragma once

class QKeyEvent;

namespace zx {

// Hands a key-down event to process_HotKey and ignores the result; the event itself is left
// as it is, so the control with the focus still gets the key.
void forwardHotKey(const QKeyEvent* event);

}  // namespace zx
