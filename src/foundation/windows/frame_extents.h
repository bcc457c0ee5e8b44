#pragma once
// The frame (title bar and borders) that the window manager has put around a top-level window,
// as it publishes it (_NET_FRAME_EXTENTS under X11): none before it has framed the window. And
// the owner of a shown window, told to the window manager. And a shown window seen mapped.
//
// Qt's own report can be wrong while the window manager is framing a window: without that
// property yet, Qt measures the frame window the window manager is still building (1x1 at first,
// the client not yet moved into it) and keeps that measure until the property comes.
#include <QMargins>
#include <optional>

class QWidget;

namespace zx {

// The published frame of `window` (none while it has not been framed), or nothing where the
// window system publishes no frames (not X11): then Qt's report is all there is.
std::optional<QMargins> publishedFrameMargins(const QWidget* window);

// Tells the window manager, while `window` is shown, the window that owns it now (its native
// window's transient parent; none: no owner). Qt tells it only when it maps a window, and a window
// unmapped and mapped again while the window manager is still framing it may never be framed:
// a shown window takes a new owner in place. Nothing where the window system is not X11.
void publishOwner(const QWidget* window);

// Sees that the shown top-level `window` is mapped. A window manager that takes the screen while
// the program is starting may drop what it was asked meanwhile (the window's place and its map),
// or have read it as it started and sleep on it until something new reaches it: either way the
// window stays unmapped at the screen's corner while the program takes it for shown. So a question
// is asked of the window manager once the window is shown, whenever the window manager changes the
// root window's properties (as it does while it starts), and every half second for two minutes
// (each one something new that reaches it), until the window is seen mapped or hidden; where the
// window manager answers (it has then handled everything asked of it before) and the window is
// still unmapped, its place and its map are asked again. Nothing where the window system is not
// X11.
void seeMapped(QWidget* window);

}  // namespace zx
