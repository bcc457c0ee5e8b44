#include "foundation/windows/frame_extents.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#if ZX_HAVE_XCB
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

#include "foundation/windows/xcb_reply.h"
#endif

namespace zx {

#if ZX_HAVE_XCB

namespace {

using xcb::Reply;
using xcb::internAtom;

xcb_atom_t frameExtentsAtom(xcb_connection_t* c) {
  static xcb_atom_t atom = XCB_ATOM_NONE;
  if (atom != XCB_ATOM_NONE) return atom;
  static const char name[] = "_NET_FRAME_EXTENTS";
  const Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr));
  if (reply) atom = reply->atom;
  return atom;
}

// Watches one shown window until it is seen mapped (seeMapped). The window manager's answer to a
// question asked after the window's map -- the frame extents of a window of the watch's own, never
// mapped -- says that it has handled the map: it handles what it is sent in order.
class MapWatch : public QObject, public QAbstractNativeEventFilter {
 public:
  MapWatch(QWidget* window, xcb_connection_t* c, xcb_window_t id, xcb_window_t root)
      : QObject(window), window_(window), c_(c), id_(id), root_(root) {
    request_ = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    extents_ = frameExtentsAtom(c);
    probe_ = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe_, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // The root window's property changes come to the program too.
    const Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr));
    if (a && !(a->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
      const uint32_t rootMask = a->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    }
    qGuiApp->installNativeEventFilter(this);
    ask();
    // A window manager that is starting may drop a question too, or sleep on what it has read,
    // and need not change the root window's properties once it has started: the question is
    // asked again for a while.
    auto* again = new QTimer(this);
    again->setInterval(kAskAgainMs);
    QObject::connect(again, &QTimer::timeout, this, [this] {
      if (done_) return;
      if (++asked_ > kAskAgainTimes) return finish();
      ask();
    });
    again->start();
  }
  ~MapWatch() override {
    xcb_destroy_window(c_, probe_);
    xcb_flush(c_);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (done_ || type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    switch (e->response_type & 0x7F) {
      case XCB_MAP_NOTIFY:
        if (static_cast<const xcb_map_notify_event_t*>(message)->window == id_) finish();
        break;
      case XCB_PROPERTY_NOTIFY: {
        const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
        if (p->window == probe_ && p->atom == extents_) {
          answered();
        } else if (p->window == root_) {
          ask();  // a window manager at work on the screen, perhaps one that has just taken it
        }
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  // A window manager that keeps its map to itself for a while is not sent it without end.
  static constexpr int kMostMaps = 4;
  static constexpr int kAskAgainMs = 500, kAskAgainTimes = 240;

  void ask() {
    if (request_ == XCB_ATOM_NONE) return;
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = probe_;
    m.type = request_;
    xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(c_);
  }

  // Everything asked of the window manager before the question is handled.
  void answered() {
    if (!window_ || !window_->isVisible()) return finish();
    const Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, id_), nullptr));
    if (!a || a->map_state != XCB_MAP_STATE_UNMAPPED || ++maps_ > kMostMaps) return finish();
    // Dropped: the window's place, then its map, asked again (its size hints still hold them).
    const QRect g = window_->geometry();
    const uint32_t values[] = {static_cast<uint32_t>(g.x()), static_cast<uint32_t>(g.y()),
                               static_cast<uint32_t>(g.width()), static_cast<uint32_t>(g.height())};
    xcb_configure_window(c_, id_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_map_window(c_, id_);
    ask();
  }

  void finish() {
    done_ = true;
    deleteLater();
  }

  QPointer<QWidget> window_;
  xcb_connection_t* c_;
  xcb_window_t id_, root_, probe_ = 0;
  xcb_atom_t request_ = XCB_ATOM_NONE, extents_ = XCB_ATOM_NONE;
  int maps_ = 0, asked_ = 0;
  bool done_ = false;
};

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
  const Reply<xcb_get_property_reply_t> reply(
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

void seeMapped(QWidget* window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection() || !window || !window->isWindow() || !window->isVisible() ||
      !window->testAttribute(Qt::WA_WState_Created))
    return;
  xcb_connection_t* c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->internalWinId());
  const Reply<xcb_get_geometry_reply_t> g(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
  if (!g) return;
  new MapWatch(window, c, id, g->root);
}

#else

std::optional<QMargins> publishedFrameMargins(const QWidget*) { return std::nullopt; }

void publishOwner(const QWidget*) {}

void seeMapped(QWidget*) {}

#endif

}  // namespace zx
