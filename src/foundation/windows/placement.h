// Window placement: every top-level window opens wholly on the screen of the window that opened
// it (its owner), and stays wholly on it when it grows by itself (a new video mode, a longer list).
//
//   installWindowPlacement();          // once, at start-up: the application-wide rule
//   keepOnScreen(window, owner);       // the rule applied to one window now
#pragma once

#include <QMargins>
#include <QRect>
#include <functional>

class QScreen;
class QWidget;

namespace zx {

// `frame` moved, and shrunk where it is larger, so that it lies wholly inside `area`.
QRect clampFrame(const QRect& frame, const QRect& area);

// Where the placement reads the margins of the frame that the window manager has put around a
// window (none before it has framed it): Qt's report of the window's frame, unless a reader is
// set. Tests set one to play a window manager that frames a window only some time after it is
// shown, as X11 window managers do. Returns the reader that was set before (empty: Qt's report).
using FrameMarginsReader = std::function<QMargins(const QWidget*)>;
FrameMarginsReader setFrameMarginsReader(FrameMarginsReader reader);

// The margins of `window`'s frame (title bar and borders): its own once the window manager has
// framed it; until then the ones it will get, like `like`'s frame (else like the frame of any
// framed window of the program).
QMargins expectedFrameMargins(const QWidget* window, const QWidget* like = nullptr);

// Puts the top-left corner of the top-level `window`'s frame at `frameTopLeft`. A window that the
// window manager has not framed yet is placed by its client area, below the title bar it will
// get (`like`'s, as above), so that the whole window lands where it is put also the first time.
// Every placement of a top-level window goes through here.
void moveFrameTo(QWidget* window, const QPoint& frameTopLeft, const QWidget* like = nullptr);

// Centres `window`'s frame on `area`, kept inside the available area of `like`'s screen.
void centreFrameOn(QWidget* window, const QRect& area, const QWidget* like = nullptr);

// The window that `window` belongs to: its parent's window, else the active window (the one it
// was opened from); null when there is none.
QWidget* placementOwner(const QWidget* window);

// The screen whose available area a window keeps to: its owner's, else its own.
QScreen* placementScreen(const QWidget* window, const QWidget* owner);

// Moves and, where needed, shrinks the top-level `window` so that its frame (title bar and
// borders included; estimated from the owner's while the window is not yet framed) lies wholly
// inside the available area of the owner's screen. `move` false only shrinks it.
void keepOnScreen(QWidget* window, const QWidget* owner, bool move = true);

// Moves the not yet shown top-level `window` beside `other` (to its right, else its left, else
// below, else above it) where its frame fits on `other`'s screen without covering `other`; where
// it fits nowhere, to the side with the most room, kept on the screen.
void placeBeside(QWidget* window, const QWidget* other);

// Installs, once, the application-wide rule: a window is kept on its owner's screen when it is
// shown, when the window manager has placed it, and whenever it is resized.
void installWindowPlacement();

}  // namespace zx
