// Key-down events of the debugger windows, as the emulator's function-key table reads them.
#pragma once

class QKeyEvent;

namespace zx {

// Hands a key-down event to process_HotKey. True when the table handled the key: the window
// then stops the event, so that a function key it handles reaches no control (F4 would also
// drop down a list box). A key the table does not handle goes on to the control with the focus.
bool takeHotKey(const QKeyEvent* event);

}  // namespace zx
