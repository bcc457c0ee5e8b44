// Window placement: every top-level window opens wholly on the screen of the window that opened
// it (its owner), and stays wholly on it when it grows by itself (a new video mode, a longer list).
// A window opens where one of these rules puts it, each written once here:
//   - left to the window manager: the program sets no position (dialogs that the window
//     manager centres);
//   - centred on the screen: centreOn with no owner (the editor, at start-up);
//   - where a window that opens beside it later has room too: placeWithCompanion (the emulator,
//     with the screen window);
//   - at a given point: moveFrameTo; a place of its own that covers its owner or what stays in
//     sight gives way where choosePlace finds a place that covers less: placeAtUnlessOver (the
//     flags window);
//   - centred on its owner, else on the screen: centreOn (messages, dialogs, the status window);
//   - beside its owner, else anywhere on the screen, clear of what stays in sight: placeBeside, or
//     placeBesideWhenShown for a window that opens later (the screen and the tool windows).
// What stays in sight (keepClear): the emulator's buttons, the screen window's output, the
// editor's text. choosePlace is the one rule that weighs them.
// A window that the program hides keeps its frame: shown again, it is where it was.
// Everything the placement remembers about windows lives in one object inside placement.cpp.
//
//   installWindowPlacement();          // once, at start-up: the application-wide rule
//   keepOnScreen(window, owner);       // the rule applied to one window now
#pragma once

#include <QMargins>
#include <QRect>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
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

// Moves the top-level `window` to the place that choosePlace gives it beside the shown `other`,
// at its laid-out size, with what stays in sight, the shown windows that `other` was opened
// beside and the frames that the program has given its other open windows. The place depends on
// these frames, `other`'s and the screen alone, not on what the window manager has done by then
// (where it has put the windows that it places, which it has framed yet). Placed before it is
// shown, the window is placed again by the same rule once its own show handling has given it its
// final size.
void placeBeside(QWidget* window, const QWidget* other);

// Puts `window`'s frame at its own place `frameTopLeft` (a window with a fixed place, the flags
// window), asked of choosePlace beside the shown `owner` (the window it is opened from). Either
// way a window opened beside `window` keeps clear of `owner` as well.
void placeAtUnlessOver(QWidget* window, const QPoint& frameTopLeft, const QWidget* owner);

// The first time `window` is shown, it opens beside `owner` (null: beside the window it is opened
// from, placementOwner's), and is placed there again once its own show handling has given it its
// final size. Where `owner` is not shown, it opens beside the window it is opened from; where
// there is none shown either, the window manager places it. Later showings keep the place the
// window had.
void placeBesideWhenShown(QWidget* window, QWidget* owner = nullptr);

// `window`, opened anew in place of one that the program closed (the memory window at a load),
// comes back where that one was, also where the user had moved it: its frame at `frame`, at that
// size, kept on the screen. It is not placed as at a first opening.
void openWhereItWas(QWidget* window, const QRect& frame);

// What a window placed by the program keeps clear of, most important first: where no place is
// clear of all, it covers the emulator's buttons last, then the screen window's output, then the
// editor's text.
enum class Kept { Buttons = 0, Output = 1, Text = 2 };
constexpr std::size_t kKeptKinds = 3;

// `part` (a control inside a window, or a whole window) stays in sight of the windows that the
// program places while its window is shown: they keep clear of it as `what` says.
void keepClear(QWidget* part, Kept what);

// What a place is chosen from: the free area `area` of the screen, the window's laid-out frame
// size `size`, the frame of the window it opens beside (`owner`, none: invalid; where it must
// cover it, what counts is its client area `ownerClient`, else the frame) and of the shown
// windows that that one was opened beside (`owners`), the rectangles that stay in sight by kind
// (`kept`), the frames of the program's other open windows (`open`), and a place of the
// window's own (`asked`).
struct PlaceRequest {
  QRect area;
  QSize size;
  QRect owner, ownerClient;
  std::vector<QRect> owners;
  std::array<std::vector<QRect>, kKeptKinds> kept;
  std::vector<QRect> open;
  std::optional<QPoint> asked;
};

// The frame for a request: of the candidates, in this order -- beside the owner (right, left,
// below, above; at its edge, slid along that side past what stands there, or to either end of the
// screen), then anywhere on the screen nearest the owner first -- the first wholly on the screen
// that covers none of `kept`, the owner and `open`; else the first that covers none of `kept` and
// the owner; else the one that covers least, compared by the emulator's buttons, then the
// screen's output, then the editor's text (what stays in sight comes before the owner), then
// whether it is over the owner, then the owner (its client area), then the other windows. A
// place asked for (moved onto the screen where it is not wholly on it) is kept unless it covers
// some of `kept` or the owner and a place clear of the owner covers less (of all the candidates
// clear of the owner, the one that covers least), or, where none does, a place covers less of
// `kept` (of all the candidates, the one that covers least).
QRect choosePlace(const PlaceRequest& request);

// Where a window of frame size `size` (the emulator) and a window of frame size `companion`
// opened beside it later by choosePlace (the screen window) stand on `area`, with the frames
// `open` of the program's other open windows, `kept` what stays in sight there, and `buttons`,
// the window's own parts that stay in sight, given from its frame's top-left corner. Of the
// window's candidates (beside each of `open`, the screen's corners, anywhere), the one where the
// two together cover least: the buttons, then the output, then the text, then each other, then
// the other windows; the first of equals.
struct PairPlaces {
  QRect window, companion;
};
PairPlaces placesWithCompanion(const QRect& area, const QSize& size, const QSize& companion,
                               const std::vector<QRect>& open,
                               const std::array<std::vector<QRect>, kKeptKinds>& kept,
                               const std::vector<QRect>& buttons);

// Puts the top-level `window`, not yet shown, where placesWithCompanion puts it on its screen
// beside the program's open windows, with `companion` (not yet shown) at its laid-out size.
void placeWithCompanion(QWidget* window, QWidget* companion);

// The size that `window` shows with on its screen: laid out by its layout first where it has never
// been shown and never been given a size, and, while it is hidden, made small enough that its
// frame fits the available area of its screen (as keepOnScreen would make it when it is shown).
// Every placement reads a window's size through here, and a window is given it before Qt makes
// its native window (sizeBeforeMade), so that it is made at the size it is shown at.
QSize laidOutSize(QWidget* window);

// Installs, once, the application-wide rule: a window is kept on its owner's screen when it is
// shown and whenever it is resized (one that waits for the window manager to place it is only made
// small enough: the program gives it no position, and takes the window manager's place as it
// comes); a window given placeBesideWhenShown opens beside its owner.
void installWindowPlacement();

}  // namespace zx
