#include "foundation/windows/drop_data.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <utility>

#if ZX_HAVE_XCB
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>
#endif

namespace zx {

#if ZX_HAVE_XCB

namespace {

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Marks the drop message that is given back to Qt once the text has come (the drag protocol keeps
// that word of the message reserved, and Qt reads nothing of it).
constexpr uint32_t kGivenBack = 0x5A584446U;
// A property is read in parts of this many 32-bit units.
constexpr uint32_t kPartUnits = 1U << 18;

}  // namespace

class DropFetch::Impl : public QAbstractNativeEventFilter {
 public:
  Impl(QWidget* target, std::function<bool()> wanted, xcb_connection_t* c)
      : target_(target), wanted_(std::move(wanted)), c_(c) {
    enter_ = internAtom(c, "XdndEnter");
    leave_ = internAtom(c, "XdndLeave");
    drop_ = internAtom(c, "XdndDrop");
    finished_ = internAtom(c, "XdndFinished");
    selection_ = internAtom(c, "XdndSelection");
    typeList_ = internAtom(c, "XdndTypeList");
    incr_ = internAtom(c, "INCR");
    property_ = internAtom(c, "ZX_DROPPED_TEXT");
    // The text's forms, the first that the drag offers taken: UTF-8 where it is named so.
    forms_ = {internAtom(c, "text/plain;charset=utf-8"), internAtom(c, "UTF8_STRING"), internAtom(c, "text/plain"),
              XCB_ATOM_STRING};
    silence_.setSingleShot(true);
    silence_.setInterval(kDropSilenceMs);
    QObject::connect(&silence_, &QTimer::timeout, &silence_, [this] { silent(); });
    qGuiApp->installNativeEventFilter(this);
  }

  ~Impl() override {
    if (state_ == State::Fetching) {
      // The window goes: the other program is told that nothing was dropped.
      unwatchOwner();
      tellNothingDropped();
    }
    if (requestor_) xcb_destroy_window(c_, requestor_);
    xcb_flush(c_);
  }

  bool awaiting() const { return state_ == State::Fetching; }

  std::optional<FetchedDrop> take() { return std::exchange(result_, std::nullopt); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    switch (e->response_type & 0x7F) {
      case XCB_CLIENT_MESSAGE:
        return clientMessage(*static_cast<const xcb_client_message_event_t*>(message));
      case XCB_SELECTION_NOTIFY: {
        const auto* n = static_cast<const xcb_selection_notify_event_t*>(message);
        if (!requestor_ || n->requestor != requestor_) return false;
        if (state_ == State::Fetching && !incremental_) answered(*n);
        return true;
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
        if (!requestor_ || p->window != requestor_) return false;
        if (state_ == State::Fetching && incremental_ && p->atom == property_ && p->state == XCB_PROPERTY_NEW_VALUE)
          part();
        return true;
      }
      case XCB_DESTROY_NOTIFY: {
        // The other program's window that holds the text went (the program ended): no text comes.
        const auto* d = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (state_ == State::Fetching && d->window == owner_) finish(FetchedDrop::Outcome::Refused);
        return false;
      }
      default:
        return false;
    }
  }

 private:
  enum class State { Idle, Fetching, GivingBack };

  bool clientMessage(const xcb_client_message_event_t& m) {
    if (m.format != 32) return false;
    if (m.type == enter_) {
      noteForms(m);
      return false;
    }
    if (m.type == leave_) {
      // The other program gave the drop up: nothing more is awaited (Qt ends the drag).
      if (state_ == State::Fetching && m.data.data32[0] == dropped_.data.data32[0]) {
        silence_.stop();
        unwatchOwner();
        state_ = State::Idle;
      }
      return false;
    }
    if (m.type != drop_) return false;
    if (state_ == State::GivingBack && m.data.data32[1] == kGivenBack) {
      // Qt takes the drop now, and the window that takes it finds what came; what it leaves is
      // not kept for another drop.
      state_ = State::Idle;
      QTimer::singleShot(0, &silence_, [this] { result_.reset(); });
      return false;
    }
    if (state_ != State::Idle || !target_ || m.window != static_cast<xcb_window_t>(target_->window()->internalWinId()) ||
        !wanted_())
      return false;
    fetch(m);
    return true;
  }

  // The forms that the drag from another program offers, as it enters a window of the program.
  void noteForms(const xcb_client_message_event_t& m) {
    offered_.clear();
    if (m.data.data32[1] & 1U) {
      const Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
          c_, xcb_get_property(c_, 0, m.data.data32[0], typeList_, XCB_ATOM_ATOM, 0, 1024), nullptr));
      if (r && r->format == 32) {
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
        offered_.assign(v, v + xcb_get_property_value_length(r.get()) / 4);
      }
    } else {
      for (int i = 2; i <= 4; ++i)
        if (m.data.data32[i] != XCB_ATOM_NONE) offered_.push_back(m.data.data32[i]);
    }
  }

  void fetch(const xcb_client_message_event_t& m) {
    dropped_ = m;
    result_.reset();
    bytes_.clear();
    incremental_ = false;
    form_ = XCB_ATOM_NONE;
    for (const xcb_atom_t f : forms_)
      if (f != XCB_ATOM_NONE && std::find(offered_.begin(), offered_.end(), f) != offered_.end()) {
        form_ = f;
        break;
      }
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr));
    if (form_ == XCB_ATOM_NONE || !owner || owner->owner == XCB_NONE) {
      giveBack({FetchedDrop::Outcome::Refused, {}});
      return;
    }
    if (!requestor_) {
      requestor_ = xcb_generate_id(c_);
      const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
      const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_create_window(c_, XCB_COPY_FROM_PARENT, requestor_, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }
    watchOwner(owner->owner);
    xcb_delete_property(c_, requestor_, property_);
    const uint32_t time = m.data.data32[2] ? m.data.data32[2] : static_cast<uint32_t>(XCB_CURRENT_TIME);
    xcb_convert_selection(c_, requestor_, selection_, form_, property_, time);
    xcb_flush(c_);
    state_ = State::Fetching;
    silence_.start();
  }

  // The window that holds the text is watched: where it goes, its program has ended.
  void watchOwner(xcb_window_t owner) {
    owner_ = owner;
    const Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, owner), nullptr));
    ownerMask_ = a ? a->your_event_mask : 0;
    const uint32_t mask = ownerMask_ | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (a && mask != ownerMask_) xcb_change_window_attributes(c_, owner, XCB_CW_EVENT_MASK, &mask);
  }

  void unwatchOwner() {
    if (owner_ == XCB_NONE) return;
    if (!(ownerMask_ & XCB_EVENT_MASK_STRUCTURE_NOTIFY)) {
      const Reply<xcb_get_window_attributes_reply_t> a(
          xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, owner_), nullptr));
      if (a) {
        const uint32_t mask = a->your_event_mask & ~static_cast<uint32_t>(XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        xcb_change_window_attributes(c_, owner_, XCB_CW_EVENT_MASK, &mask);
      }
    }
    owner_ = XCB_NONE;
  }

  // The other program's answer to the request for the text.
  void answered(const xcb_selection_notify_event_t& n) {
    if (n.property == XCB_NONE) return finish(FetchedDrop::Outcome::Refused);
    xcb_atom_t type = XCB_ATOM_NONE;
    if (!readProperty(type, bytes_)) return finish(FetchedDrop::Outcome::Refused);
    if (type != incr_) return finish(FetchedDrop::Outcome::Read);
    // A long text comes in parts, each put on the property once the last is taken (the read
    // deleted it): the silence is counted from each part.
    bytes_.clear();
    incremental_ = true;
    silence_.start();
  }

  void part() {
    xcb_atom_t type = XCB_ATOM_NONE;
    QByteArray bytes;
    if (!readProperty(type, bytes)) return finish(FetchedDrop::Outcome::Refused);
    if (bytes.isEmpty()) return finish(FetchedDrop::Outcome::Read);  // the last part
    bytes_ += bytes;
    silence_.start();
  }

  // The property's value, read whole and deleted.
  bool readProperty(xcb_atom_t& type, QByteArray& bytes) {
    bytes.clear();
    for (uint32_t offset = 0;; offset += kPartUnits) {
      const Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
          c_, xcb_get_property(c_, 1, requestor_, property_, XCB_GET_PROPERTY_TYPE_ANY, offset, kPartUnits), nullptr));
      if (!r) return false;
      type = r->type;
      bytes.append(static_cast<const char*>(xcb_get_property_value(r.get())), xcb_get_property_value_length(r.get()));
      if (r->bytes_after == 0) return true;
    }
  }

  void silent() {
    if (state_ != State::Fetching) return;
    // No window holds the text any longer: its program ended.
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr));
    finish(owner && owner->owner != XCB_NONE ? FetchedDrop::Outcome::Silent : FetchedDrop::Outcome::Refused);
  }

  void finish(FetchedDrop::Outcome outcome) {
    silence_.stop();
    unwatchOwner();
    FetchedDrop fetched{outcome, {}};
    if (outcome == FetchedDrop::Outcome::Read)
      fetched.text = form_ == XCB_ATOM_STRING ? QString::fromLatin1(bytes_) : QString::fromUtf8(bytes_);
    bytes_.clear();
    incremental_ = false;
    giveBack(std::move(fetched));
  }

  // The drop's message goes to Qt, which delivers the drop to the window under it.
  void giveBack(FetchedDrop fetched) {
    result_ = std::move(fetched);
    state_ = State::GivingBack;
    xcb_client_message_event_t m = dropped_;
    m.response_type = XCB_CLIENT_MESSAGE;
    m.data.data32[1] = kGivenBack;
    xcb_send_event(c_, 0, m.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(c_);
  }

  void tellNothingDropped() {
    xcb_client_message_event_t f{};
    f.response_type = XCB_CLIENT_MESSAGE;
    f.format = 32;
    f.window = dropped_.data.data32[0];
    f.type = finished_;
    f.data.data32[0] = dropped_.window;
    xcb_send_event(c_, 0, f.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&f));
  }

  QPointer<QWidget> target_;
  std::function<bool()> wanted_;
  xcb_connection_t* c_;
  xcb_atom_t enter_ = XCB_ATOM_NONE, leave_ = XCB_ATOM_NONE, drop_ = XCB_ATOM_NONE, finished_ = XCB_ATOM_NONE;
  xcb_atom_t selection_ = XCB_ATOM_NONE, typeList_ = XCB_ATOM_NONE, incr_ = XCB_ATOM_NONE, property_ = XCB_ATOM_NONE;
  std::vector<xcb_atom_t> forms_, offered_;
  State state_ = State::Idle;
  xcb_client_message_event_t dropped_{};
  xcb_window_t requestor_ = XCB_NONE, owner_ = XCB_NONE;
  uint32_t ownerMask_ = 0;
  xcb_atom_t form_ = XCB_ATOM_NONE;
  bool incremental_ = false;
  QByteArray bytes_;
  QTimer silence_;
  std::optional<FetchedDrop> result_;
};

DropFetch::DropFetch(QWidget* target, std::function<bool()> wanted) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 && x11->connection()) impl_ = std::make_unique<Impl>(target, std::move(wanted), x11->connection());
}

#else

class DropFetch::Impl {
 public:
  bool awaiting() const { return false; }
  std::optional<FetchedDrop> take() { return std::nullopt; }
};

DropFetch::DropFetch(QWidget*, std::function<bool()>) {}

#endif

DropFetch::~DropFetch() = default;

bool DropFetch::awaiting() const { return impl_ && impl_->awaiting(); }

std::optional<FetchedDrop> DropFetch::take() { return impl_ ? impl_->take() : std::nullopt; }

}  // namespace zx
