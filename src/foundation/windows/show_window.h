// Showing a window that the user asked for. A window shown for the first time is laid out, and
// made small enough for its screen, before Qt makes its native window, which it then makes at the
// size the window shows with.
#pragma once

class QWidget;

namespace zx {

// Gives the top-level `window`, whose native window Qt has not made yet, the size it shows with
// on its screen (laidOutSize): Qt makes the native window at the size the window has when shown,
// and a window resized after that is mapped while the window system may still have it at the
// first size. The functions below do this; a window shown otherwise calls it before it is shown.
void sizeBeforeMade(QWidget* window);

// Shows the top-level `window` (restored when minimised), raises it and activates it: a window
// the user opens takes the keyboard, so the keys typed next (the debugger's function keys among
// them) go to it rather than to the window it was opened from.
void showActivated(QWidget* window);

// Shows the top-level `window` without taking the keyboard or the front from the window that has
// them: a window that the program brings back by itself (the memory window after a load).
void showInactive(QWidget* window);

}  // namespace zx
