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

#include "foundation/windows/xcb_reply.h"
#endif

namespace zx {

#if ZX_HAVE_XCB

namespace {

using xcb::Reply;
using xcb::internAtom;

// Marks the drop message that is given back to Qt once the text has come (the drag protocol keeps
// that word of the message reserved, and Qt reads nothing of it).
constexpr uint32_t kGivenBack = 0x5A584446U;
// A property is read in parts of this many 32-bit units.
constexpr uint32_t kPartUnits = 1U << 18;

xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

class SelectionFetch::Impl : public QAbstractNativeEventFilter {
 public:
  Impl(const char* selection, xcb_connection_t* c) : c_(c) {
    selection_ = internAtom(c, selection);
    targets_ = internAtom(c, "TARGETS");
    incr_ = internAtom(c, "INCR");
    property_ = internAtom(c, "ZX_FETCHED_TEXT");
    // The text's forms, the first that the holder offers taken: UTF-8 where it is named so.
    forms_ = {internAtom(c, "text/plain;charset=utf-8"), internAtom(c, "UTF8_STRING"), internAtom(c, "text/plain"),
              XCB_ATOM_STRING};
    silence_.setSingleShot(true);
    silence_.setInterval(kSelectionSilenceMs);
    QObject::connect(&silence_, &QTimer::timeout, &silence_, [this] { silent(); });
    qGuiApp->installNativeEventFilter(this);
  }

  ~Impl() override {
    if (stage_ != Stage::Idle) unwatchOwner();
    if (requestor_) xcb_destroy_window(c_, requestor_);
    xcb_flush(c_);
  }

  Holder holder() const {
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr));
    if (!owner || owner->owner == XCB_NONE) return Holder::Nobody;
    // A window's number says which connection made it.
    const xcb_setup_t* setup = xcb_get_setup(c_);
    return (owner->owner & ~setup->resource_id_mask) == setup->resource_id_base ? Holder::ThisProgram
                                                                                : Holder::Another;
  }

  bool awaiting() const { return stage_ != Stage::Idle; }

  bool start(std::vector<uint32_t> offered, uint32_t time, std::function<void(FetchedDrop)> done) {
    if (stage_ != Stage::Idle) return false;
    done_ = std::move(done);
    bytes_.clear();
    incremental_ = false;
    form_ = XCB_ATOM_NONE;
    time_ = time ? time : static_cast<uint32_t>(XCB_CURRENT_TIME);
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr));
    if (!owner || owner->owner == XCB_NONE || (!offered.empty() && !chooseForm(offered))) {
      end({FetchedDrop::Outcome::Refused, {}});
      return true;
    }
    if (!requestor_) {
      requestor_ = xcb_generate_id(c_);
      const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
      const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_create_window(c_, XCB_COPY_FROM_PARENT, requestor_, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }
    watchOwner(owner->owner);
    ask(form_ != XCB_ATOM_NONE ? form_ : targets_);
    stage_ = form_ != XCB_ATOM_NONE ? Stage::Text : Stage::Forms;
    return true;
  }

  void cancel() {
    if (stage_ == Stage::Idle) return;
    silence_.stop();
    unwatchOwner();
    stage_ = Stage::Idle;
    incremental_ = false;
    bytes_.clear();
    done_ = nullptr;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    switch (e->response_type & 0x7F) {
      case XCB_SELECTION_NOTIFY: {
        const auto* n = static_cast<const xcb_selection_notify_event_t*>(message);
        if (!requestor_ || n->requestor != requestor_) return false;
        if ((stage_ == Stage::Forms || stage_ == Stage::Text) && !incremental_) answered(*n);
        return true;
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
        if (!requestor_ || p->window != requestor_) return false;
        if (stage_ == Stage::Text && incremental_ && p->atom == property_ && p->state == XCB_PROPERTY_NEW_VALUE)
          part();
        return true;
      }
      case XCB_DESTROY_NOTIFY: {
        // The other program's window that holds the text went (the program ended): no text comes.
        const auto* d = static_cast<const xcb_destroy_notify_event_t*>(message);
        if ((stage_ == Stage::Forms || stage_ == Stage::Text) && d->window == owner_)
          finish(FetchedDrop::Outcome::Refused);
        return false;
      }
      default:
        return false;
    }
  }

 private:
  enum class Stage { Idle, Forms, Text, Delivering };

  bool chooseForm(const std::vector<uint32_t>& offered) {
    for (const xcb_atom_t f : forms_)
      if (f != XCB_ATOM_NONE && std::find(offered.begin(), offered.end(), f) != offered.end()) {
        form_ = f;
        return true;
      }
    return false;
  }

  void ask(xcb_atom_t target) {
    xcb_delete_property(c_, requestor_, property_);
    xcb_convert_selection(c_, requestor_, selection_, target, property_, time_);
    xcb_flush(c_);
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

  // The other program's answer to the request for its forms, or for the text.
  void answered(const xcb_selection_notify_event_t& n) {
    if (n.property == XCB_NONE) return finish(FetchedDrop::Outcome::Refused);
    xcb_atom_t type = XCB_ATOM_NONE;
    if (!readProperty(type, bytes_)) return finish(FetchedDrop::Outcome::Refused);
    if (stage_ == Stage::Forms) {
      // The forms it offers, as atoms; the text asked for in the first form of text among them.
      std::vector<uint32_t> offered(static_cast<std::size_t>(bytes_.size()) / sizeof(uint32_t));
      if (type != XCB_ATOM_ATOM || offered.empty()) return finish(FetchedDrop::Outcome::Refused);
      std::memcpy(offered.data(), bytes_.constData(), offered.size() * sizeof(uint32_t));
      bytes_.clear();
      if (!chooseForm(offered)) return finish(FetchedDrop::Outcome::Refused);
      stage_ = Stage::Text;
      ask(form_);
      return;
    }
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
    if (stage_ != Stage::Forms && stage_ != Stage::Text) return;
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
    end(std::move(fetched));
  }

  // What came is handed on from the event loop, never from within start() or the handling of an X
  // event (`done` may edit, or show a message); the fetch is over before `done` runs, which may
  // start the next. A cancel meanwhile hands nothing on.
  void end(FetchedDrop fetched) {
    silence_.stop();
    stage_ = Stage::Delivering;
    QTimer::singleShot(0, &silence_, [this, fetched = std::move(fetched)]() mutable {
      if (stage_ != Stage::Delivering) return;
      stage_ = Stage::Idle;
      if (const std::function<void(FetchedDrop)> done = std::exchange(done_, nullptr)) done(std::move(fetched));
    });
  }

  xcb_connection_t* c_;
  xcb_atom_t selection_ = XCB_ATOM_NONE, targets_ = XCB_ATOM_NONE, incr_ = XCB_ATOM_NONE, property_ = XCB_ATOM_NONE;
  std::vector<xcb_atom_t> forms_;
  Stage stage_ = Stage::Idle;
  std::function<void(FetchedDrop)> done_;
  xcb_window_t requestor_ = XCB_NONE, owner_ = XCB_NONE;
  uint32_t ownerMask_ = 0, time_ = XCB_CURRENT_TIME;
  xcb_atom_t form_ = XCB_ATOM_NONE;
  bool incremental_ = false;
  QByteArray bytes_;
  QTimer silence_;
};

class DropFetch::Impl : public QAbstractNativeEventFilter {
 public:
  Impl(QWidget* target, std::function<bool()> wanted, xcb_connection_t* c)
      : target_(target), wanted_(std::move(wanted)), c_(c), text_("XdndSelection", c) {
    enter_ = internAtom(c, "XdndEnter");
    leave_ = internAtom(c, "XdndLeave");
    drop_ = internAtom(c, "XdndDrop");
    finished_ = internAtom(c, "XdndFinished");
    typeList_ = internAtom(c, "XdndTypeList");
    qGuiApp->installNativeEventFilter(this);
  }

  ~Impl() override {
    if (state_ == State::Fetching) {
      // The window goes: the other program is told that nothing was dropped.
      text_.cancel();
      tellNothingDropped();
      xcb_flush(c_);
    }
  }

  bool awaiting() const { return state_ == State::Fetching; }

  std::optional<FetchedDrop> take() { return std::exchange(result_, std::nullopt); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    return clientMessage(*static_cast<const xcb_client_message_event_t*>(message));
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
        text_.cancel();
        state_ = State::Idle;
      }
      return false;
    }
    if (m.type != drop_) return false;
    if (state_ == State::GivingBack && m.data.data32[1] == kGivenBack) {
      // Qt takes the drop now, and the window that takes it finds what came; what it leaves is
      // not kept for another drop.
      state_ = State::Idle;
      QTimer::singleShot(0, &context_, [this] { result_.reset(); });
      return false;
    }
    if (state_ != State::Idle || !target_ || m.window != static_cast<xcb_window_t>(target_->window()->internalWinId()) ||
        !wanted_())
      return false;
    dropped_ = m;
    result_.reset();
    state_ = State::Fetching;
    text_.start(offered_, m.data.data32[2], [this](FetchedDrop fetched) { giveBack(std::move(fetched)); });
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
    // A drag that offers no form at all offers no text (none is asked for its forms).
    if (offered_.empty()) offered_.push_back(XCB_ATOM_NONE);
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
  xcb_atom_t typeList_ = XCB_ATOM_NONE;
  std::vector<uint32_t> offered_{XCB_ATOM_NONE};
  State state_ = State::Idle;
  xcb_client_message_event_t dropped_{};
  std::optional<FetchedDrop> result_;
  SelectionFetch::Impl text_;
  QObject context_;  // what runs later runs only while this lives
};

DropFetch::DropFetch(QWidget* target, std::function<bool()> wanted) {
  if (xcb_connection_t* c = x11Connection()) impl_ = std::make_unique<Impl>(target, std::move(wanted), c);
}

SelectionFetch::SelectionFetch(const char* selection) {
  if (xcb_connection_t* c = x11Connection()) impl_ = std::make_unique<Impl>(selection, c);
}

#else

class DropFetch::Impl {
 public:
  bool awaiting() const { return false; }
  std::optional<FetchedDrop> take() { return std::nullopt; }
};

DropFetch::DropFetch(QWidget*, std::function<bool()>) {}

class SelectionFetch::Impl {
 public:
  Holder holder() const { return Holder::NotX; }
  bool start(std::vector<std::uint32_t>, std::uint32_t, std::function<void(FetchedDrop)>) { return false; }
  bool awaiting() const { return false; }
  void cancel() {}
};

SelectionFetch::SelectionFetch(const char*) {}

#endif

DropFetch::~DropFetch() = default;

bool DropFetch::awaiting() const { return impl_ && impl_->awaiting(); }

std::optional<FetchedDrop> DropFetch::take() { return impl_ ? impl_->take() : std::nullopt; }

SelectionFetch::~SelectionFetch() = default;

SelectionFetch::Holder SelectionFetch::holder() const { return impl_ ? impl_->holder() : Holder::NotX; }

bool SelectionFetch::start(std::vector<std::uint32_t> offered, std::uint32_t time,
                           std::function<void(FetchedDrop)> done) {
  return impl_ && impl_->start(std::move(offered), time, std::move(done));
}

bool SelectionFetch::awaiting() const { return impl_ && impl_->awaiting(); }

void SelectionFetch::cancel() {
  if (impl_) impl_->cancel();
}

}  // namespace zx
