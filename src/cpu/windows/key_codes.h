// Key-down events of the debugger windows, as the emulator's function-key table reads them.
#pragma once

class QKeyEvent;
class QWidget;

namespace zx {

// Hands a key-down event to process_HotKey. True when the table handled the key: the window
// then stops the event, so that a function key it handles reaches no control (F4 would also
// drop down a list box). A key the table does not handle goes on to the control with the focus.
bool takeHotKey(const QKeyEvent* event);

// Key preview, the rule of every debugger tool window: each key-down in `window` goes to the
// function-key table before the control with the focus sees it, once, and a key the table
// handles stops there. Call when the window's controls are built: it watches the window and
// every control it holds then.
void previewHotKeys(QWidget* window);

}  // namespace zx
