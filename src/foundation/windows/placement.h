// Window placement: every top-level window opens wholly on the screen of the window that opened
// it (its owner), and stays wholly on it when it grows by itself (a new video mode, a longer list).
// A window opens where one of these rules puts it, each written once here:
//   - left to the window manager: the program sets no position (the ALU window, dialogs that
//     the window manager centres);
//   - centred on the screen: centreOn with no owner (the editor, at start-up);
//   - where a window that opens beside it later has room too: placeWithCompanion (the emulator,
//     with the screen window);
//   - at a given point: moveFrameTo; one that would cover its owner there gives way to a place
//     beside it where the screen has room: placeAtUnlessOver (the flags window);
//   - centred on its owner, else on the screen: centreOn (messages, dialogs, the status window);
//   - beside its owner, never over it where the screen has room: placeBeside, or
//     placeBesideWhenShown for a window that opens later (the screen and the tool windows).
// Windows placed beside another keep clear of the windows that the user works in (keepUncovered:
// the editor, the screen window) wherever the screen has room for that.
// A window that the program hides keeps its frame: shown again, it is where it was.
//
//   installWindowPlacement();          // once, at start-up: the application-wide rule
//   keepOnScreen(window, owner);       // the rule applied to one window now
#pragma once

#include <QMargins>
#include <QRect>
#include <functional>
#include <vector>

class QScreen;
class QWidget;

namespace zx {

// `frame` moved, and shrunk where it is larger, so that it lies wholly inside `area`.
QRect clampFrame(const QRect& frame, const QRect& area);

// Where the placement reads the margins of the frame that the window manager has put around a
// window (none before it has framed it): Qt's report of the window's frame, unless a reader is
// set. Tests set one to play a window manager that frames a window only some time after it is
// shown, as X11 window managers do. Setting one chooses the counted margins (below) anew. Returns
// the reader that was set before (empty: Qt's report).
using FrameMarginsReader = std::function<QMargins(const QWidget*)>;
FrameMarginsReader setFrameMarginsReader(FrameMarginsReader reader);

// The margins (title bar and borders) that `window`'s frame is counted with: one set for every
// framed window, those of the first window that the window manager framed (the editor, at
// start-up), whether or not it has framed `window` yet and however it frames it; none for a
// frameless window. Before the window manager has framed any window: `window`'s own (none).
QMargins expectedFrameMargins(const QWidget* window);

// Puts the top-left corner of the top-level `window`'s frame, counted with the margins above, at
// `frameTopLeft`: its client area goes below and right of that by the margins, so that the
// window lands at the same place whether or not the window manager has framed it yet (its native
// window is made for that when it has none yet). Every placement of a top-level window goes
// through here; a window that the program never places gets no position from it, and the window
// manager chooses one.
void moveFrameTo(QWidget* window, const QPoint& frameTopLeft);

// The frame of the top-level `window`: its client area with the margins above.
QRect expectedFrame(const QWidget* window);

// Centres `window`'s frame on the frame of `owner` when that is shown, else on the available area
// of the screen (the owner's, else its own); kept inside that screen's available area.
void centreOn(QWidget* window, const QWidget* owner);

// The window that `window` belongs to: its parent's window, else the one it was opened from (the
// window that last took a click or a key or became active; a menu's: the window it pops up from),
// else the active window; null when there is none.
QWidget* placementOwner(const QWidget* window);

// The screen whose available area a window keeps to: its owner's, else its own.
QScreen* placementScreen(const QWidget* window, const QWidget* owner);

// Moves and, where needed, shrinks the top-level `window` so that its frame (title bar and
// borders included, counted as expectedFrame counts it) lies wholly inside the available area of
// the owner's screen. `move` false only shrinks it.
void keepOnScreen(QWidget* window, const QWidget* owner, bool move = true);

// Moves the not yet shown top-level `window` beside `other` (to its right, else its left, else
// below, else above it) where its frame fits on `other`'s screen without covering `other`, and
// there, where it can, clear of the frames that the program has given its other open windows
// (slid along that side past them, or below or above `other` further down or up past them, or
// slid along that side to either end of the screen), else
// at least clear of the windows that `other` was opened beside; where it fits nowhere, to the side
// where it covers least of `other`, kept on the screen. The place depends on these frames, `other`'s
// and the screen alone, not on what the window manager has done by then (where it has put the
// windows that it places, which it has framed yet). Placed before it is shown, the window is placed
// again by the same rule once its own show handling has given it its final size.
void placeBeside(QWidget* window, const QWidget* other);

// Puts `window`'s frame at its own place `frameTopLeft` (a window with a fixed place, the flags
// window), unless there it would cover the shown `owner` (the window it is opened from) or a window
// given to keepUncovered, and a place beside `owner` (placeBeside) covers none of them: then there. Either way a window opened
// beside `window` keeps clear of `owner` as well.
void placeAtUnlessOver(QWidget* window, const QPoint& frameTopLeft, const QWidget* owner);

// The first time `window` is shown, it opens beside `owner` (null: beside the window it is opened
// from, placementOwner's), and is placed there again once its own show handling has given it its
// final size. Where the owner is not shown, the window manager places it. Later showings keep the
// place the window had.
void placeBesideWhenShown(QWidget* window, QWidget* owner = nullptr);

// `window`, opened anew in place of one that the program closed (the memory window at a load),
// comes back where that one was, also where the user had moved it: its frame at `frame`, at that
// size, kept on the screen. It is not placed as at a first opening.
void openWhereItWas(QWidget* window, const QRect& frame);

// `window` (the editor, the screen window) is what the user works in: a window placed beside
// another, where the screen has no place clear of every open window, still keeps clear of it (and
// of the windows its owner was opened beside) where the screen has room for that, covering other
// windows instead; a window with a place of its own (placeAtUnlessOver) gives way beside its owner
// for it as it does for its owner.
void keepUncovered(QWidget* window);

// `parts` of `window` (its buttons) stay in sight of a window placed beside it that fits nowhere
// clear of it: such a window covers none of them where the screen has a place for that.
void keepInSight(QWidget* window, const std::vector<QWidget*>& parts);

// Where a window of frame size `size` (the emulator) and a window of frame size `companion`
// opened beside it later by placeBeside's rule (the screen window) stand on `area`, with the
// frames `open` of the program's other open windows there (the editor) and `kept`, the window's
// parts that stay in sight, given from its frame's top-left corner. The window goes to the first
// of these places: beside one of `open` (right, left, below, above, kept on the screen), then in
// the screen's corners (bottom right, bottom left, top right, top left); to the first where both
// stand clear of `open` and of each other, else where the two stand clear of each other, else
// where the companion covers none of `kept`, else to the first.
struct PairPlaces {
  QRect window, companion;
};
PairPlaces placesWithCompanion(const QRect& area, const QSize& size, const QSize& companion,
                               const std::vector<QRect>& open, const std::vector<QRect>& kept);

// Puts the top-level `window`, not yet shown, where placesWithCompanion puts it on its screen
// beside the program's open windows, with `companion` (not yet shown) at its present size and
// the parts given to keepInSight.
void placeWithCompanion(QWidget* window, const QWidget* companion);

// Installs, once, the application-wide rule: a window is kept on its owner's screen when it is
// shown and whenever it is resized (one that waits for the window manager to place it is only made
// small enough: the program gives it no position, and takes the window manager's place as it
// comes); a window given placeBesideWhenShown opens beside its owner.
void installWindowPlacement();

}  // namespace zx
