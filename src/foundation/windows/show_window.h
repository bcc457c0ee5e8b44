// Showing a window that the user asked for.
#pragma once

class QWidget;

namespace zx {

// Shows the top-level `window` (restored when minimised), raises it and activates it: a window
// the user opens takes the keyboard, so the keys typed next (the debugger's function keys among
// them) go to it rather than to the window it was opened from.
void showActivated(QWidget* window);

}  // namespace zx
