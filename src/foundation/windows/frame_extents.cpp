#include "foundation/windows/frame_extents.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#if ZX_HAVE_XCB
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#endif

namespace zx {

#if ZX_HAVE_XCB

namespace {

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};

xcb_atom_t frameExtentsAtom(xcb_connection_t* c) {
  static xcb_atom_t atom = XCB_ATOM_NONE;
  if (atom != XCB_ATOM_NONE) return atom;
  static const char name[] = "_NET_FRAME_EXTENTS";
  const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr));
  if (reply) atom = reply->atom;
  return atom;
}

}  // namespace

std::optional<QMargins> publishedFrameMargins(const QWidget* window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return std::nullopt;
  if (!window || !window->testAttribute(Qt::WA_WState_Created)) return QMargins();
  xcb_connection_t* c = x11->connection();
  const xcb_atom_t atom = frameExtentsAtom(c);
  if (atom == XCB_ATOM_NONE) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->internalWinId());
  if (id == 0) return QMargins();
  const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, id, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
  if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
    return QMargins();
  // left, right, top, bottom
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
}

void publishOwner(const QWidget* window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection() || !window || !window->testAttribute(Qt::WA_WState_Created)) return;
  const QWindow* handle = window->windowHandle();
  if (!handle) return;
  xcb_connection_t* c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->internalWinId());
  const QWindow* owner = handle->transientParent();
  if (owner && owner->handle()) {
    const auto ownerId = static_cast<xcb_window_t>(owner->winId());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &ownerId);
  } else {
    xcb_delete_property(c, id, XCB_ATOM_WM_TRANSIENT_FOR);
  }
  xcb_flush(c);
}

#else

std::optional<QMargins> publishedFrameMargins(const QWidget*) { return std::nullopt; }

void publishOwner(const QWidget*) {}

#endif

}  // namespace zx
