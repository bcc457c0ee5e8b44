// Another program on the same X server that holds a text and drags it, offered as a move, onto the
// screen point it is given, as a user would with the mouse: the pointer is moved there and, once
// the window there has answered whether it takes the drop, let go there (or moved on to a second
// point first and let go there). A program that gives its text away as a move removes its copy
// once the window that took the drop says it took it as a move, as the drag protocol has it.
//
//   drag_source [options] TEXT X Y
//   drag_source --clipboard [--primary] [--withhold | --answer-when-told] [--type-into=WINDOW] TEXT
//
// With --clipboard the program takes the clipboard with TEXT instead (and hands it over as Qt does,
// or never with --withhold), prints "holding" once the X server has it as the clipboard's holder,
// and ends when its standard input closes, printing "asked=N" (how many times it was asked for the
// clipboard). --primary: the selection that a middle click pastes instead of the clipboard.
// --type-into=WINDOW: when first asked, it types the key x into the X window WINDOW.
// --answer-when-told: the first request is answered only once a line comes on standard input;
// "asked" is printed when it comes.
//
//   --repeat=N          the text is TEXT N times over
//   --only-utf8         the drag offers the one format text/plain;charset=utf-8
//   --only-move         the drag offers a move alone (no copy)
//   --withhold          the program never hands its text over when asked for it
//   --empty             the program hands an empty text over, at once, whenever asked for it
//   --in-parts          the program hands its text over in parts of 64 KiB, as X programs hand a
//                       long text over (INCR): each part once the last is taken
//   --type-after-drop   once it has let go (and the X server has its drop), the program types the
//                       key x into the window the drag was over
//   --end-over-target   the program ends once the window under the pointer has answered, in the
//                       middle of the drag (it never lets go, nor says that the drag left)
//   --end-when-asked    the program ends when asked for its text after it let go, without
//                       handing it over
//   --then=X2,Y2        once the window at X Y has answered, the pointer moves on to X2 Y2 and is
//                       let go there
//
// Prints "answer=taken" or "answer=refused" (the last answer of a window under the pointer, which
// the drag shows); then, unless it ended mid-drag, "result=move", "result=copy" or "result=none"
// (what the window that took the drop said it did: none when it took nothing, or nothing was
// dropped), "executed=move", "executed=copy" or "executed=none" (how Qt's drag ended),
// "asked=B+A" (how many times it was asked for its text before it let go, and after)
// and "kept=" with the text the program still holds (UTF-8; a long one by its length). Exits with
// 2 when it could not drag.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                     &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// What the drag protocol brings this program: whether the window under the pointer takes the
// drop (XdndStatus), what it did with a drop (XdndFinished), and each request for the dragged
// text (a SelectionRequest of XdndSelection), which it may leave unanswered.
class Protocol : public QAbstractNativeEventFilter {
 public:
  Protocol(xcb_connection_t* c, const char* selection)
      : c_(c),
        status_(atomNamed(c, "XdndStatus")),
        finished_(atomNamed(c, "XdndFinished")),
        selection_(atomNamed(c, selection)),
        move_(atomNamed(c, "XdndActionMove")),
        copy_(atomNamed(c, "XdndActionCopy")),
        incr_(atomNamed(c, "INCR")) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const int kind = event->response_type & 0x7F;
    if (kind == XCB_SELECTION_REQUEST) {
      const auto* r = reinterpret_cast<const xcb_selection_request_event_t*>(event);
      if (r->selection != selection_) return false;
      if (event->response_type & 0x80) return false;  // a request held back, now let through
      ++(droppedYet ? askedAfter : askedBefore);
      if (holdBack && !heldBack) {
        heldBack = *r;
        if (onAsked) onAsked();
        return true;
      }
      if (onAsked) onAsked();
      if (empty) handOverEmpty(*r);
      if (inParts) handOverInParts(*r);
      return withhold || empty || inParts;  // withheld: Qt never sees the request, nobody answers it
    }
    if (kind == XCB_PROPERTY_NOTIFY) {
      const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (p->window == requestor_ && p->atom == property_ && p->state == XCB_PROPERTY_DELETE) nextPart();
      return false;
    }
    if (kind != XCB_CLIENT_MESSAGE) return false;
    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (m->type == status_) {
      target = m->data.data32[0];
      taken = (m->data.data32[1] & 1) != 0;
      if (onStatus) onStatus();
    } else if (m->type == finished_) {
      finished = true;
      const bool accepted = (m->data.data32[1] & 1) != 0;
      result = !accepted                      ? "none"
               : m->data.data32[2] == move_  ? "move"
               : m->data.data32[2] == copy_  ? "copy"
                                              : "other";
      if (onFinished) onFinished();
    }
    return false;  // Qt's own drag goes on as usual
  }
  // Tells the requestor of `r` that its answer stands on `property`.
  void notify(const xcb_selection_request_event_t& r, xcb_atom_t property) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r.time;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = property;
    xcb_send_event(c_, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    xcb_flush(c_);
  }
  // An empty text in the form asked for, on the property named, and the answer that it is there.
  void handOverEmpty(const xcb_selection_request_event_t& r) {
    const xcb_atom_t property = r.property != XCB_ATOM_NONE ? r.property : r.target;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, property, r.target, 8, 0, "");
    notify(r, property);
  }
  // The answer that the text comes in parts; the parts follow as the requestor takes each.
  void handOverInParts(const xcb_selection_request_event_t& r) {
    requestor_ = r.requestor;
    property_ = r.property != XCB_ATOM_NONE ? r.property : r.target;
    target_ = r.target;
    sent_ = 0;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, requestor_, XCB_CW_EVENT_MASK, &mask);
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor_, property_, incr_, 32, 1, &size);
    notify(r, property_);
  }
  void nextPart() {
    if (sent_ > bytes.size()) return;  // the empty last part is sent
    const qsizetype n = std::min<qsizetype>(65536, bytes.size() - sent_);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor_, property_, target_, 8, static_cast<uint32_t>(n),
                        bytes.constData() + sent_);
    sent_ += n ? n : 1;
    xcb_flush(c_);
  }
  // The request held back goes to Qt (sent to the window it was made to), as do all after it.
  void release() {
    holdBack = false;
    if (!heldBack) return;
    xcb_send_event(c_, 0, heldBack->owner, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&*heldBack));
    xcb_flush(c_);
    heldBack.reset();
  }
  bool holdBack = false;  // the first request is held back until release()
  std::optional<xcb_selection_request_event_t> heldBack;
  QByteArray bytes;  // the text handed over in parts
  bool taken = false, finished = false, withhold = false, empty = false, inParts = false, droppedYet = false;
  xcb_window_t target = XCB_NONE;  // the window that last answered
  int askedBefore = 0, askedAfter = 0;
  const char* result = "none";
  std::function<void()> onStatus, onFinished, onAsked;

 private:
  xcb_connection_t* c_;
  xcb_atom_t status_, finished_, selection_, move_, copy_, incr_;
  xcb_window_t requestor_ = XCB_NONE;
  xcb_atom_t property_ = XCB_ATOM_NONE, target_ = XCB_ATOM_NONE;
  qsizetype sent_ = 0;
};

// Types the key x into `window` as the X server would (a key press and its release), once the X
// server has handled everything this program sent before.
void typeX(xcb_connection_t* c, xcb_window_t window) {
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)),
                                     nullptr),
      &std::free);
  if (!map) return;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  xcb_keycode_t code = 0;
  for (int i = 0; i < count * map->keysyms_per_keycode && !code; ++i)
    if (syms[i] == 'x') code = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
  if (!code) return;
  const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
  for (const uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
    xcb_key_press_event_t k{};
    k.response_type = type;
    k.detail = code;
    k.root = root;
    k.event = window;
    k.same_screen = 1;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&k));
  }
  xcb_flush(c);
}

// The clipboard taken with `text`, until standard input closes.
int holdClipboard(QApplication& app, xcb_connection_t* c, const QString& text, bool primary, bool withhold,
                  bool whenTold, xcb_window_t typeInto) {
  const char* selection = primary ? "PRIMARY" : "CLIPBOARD";
  Protocol protocol(c, selection);
  protocol.withhold = withhold;
  protocol.holdBack = whenTold;
  app.installNativeEventFilter(&protocol);
  protocol.onAsked = [&] {
    if (typeInto != XCB_NONE && protocol.askedBefore == 1) typeX(c, typeInto);
    if (protocol.heldBack) {
      std::printf("asked\n");
      std::fflush(stdout);
    }
  };
  QApplication::clipboard()->setText(text, primary ? QClipboard::Selection : QClipboard::Clipboard);
  // Held once the X server names a window of this program the selection's holder.
  const xcb_atom_t name = atomNamed(c, selection);
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, name), nullptr), &std::free);
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (!owner || (owner->owner & ~setup->resource_id_mask) != setup->resource_id_base) return 2;
  std::printf("holding\n");
  std::fflush(stdout);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[64];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      input.setEnabled(false);
      app.quit();
      return;
    }
    protocol.release();
  });
  // Nothing here waits for ever.
  QTimer::singleShot(120000, &app, [&] { app.exit(2); });
  const int code = app.exec();
  std::printf("asked=%d\n", protocol.askedBefore);
  std::fflush(stdout);
  return code;
}

bool point(const char* text, QPoint& p) {
  int x = 0, y = 0;
  if (std::sscanf(text, "%d,%d", &x, &y) != 2) return false;
  p = QPoint(x, y);
  return true;
}

}  // namespace

// The session bus library that Qt's X11 platform loads keeps a buffer to the end of the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return 2;
  int repeat = 1;
  bool onlyUtf8 = false, onlyMove = false, withhold = false, empty = false, endOverTarget = false, endWhenAsked = false,
       typeAfterDrop = false, inParts = false, clipboard = false, primary = false, whenTold = false;
  xcb_window_t typeInto = XCB_NONE;
  std::optional<QPoint> then;
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    QPoint p;
    if (a.rfind("--repeat=", 0) == 0)
      repeat = std::max(1, std::atoi(argv[i] + 9));
    else if (a == "--only-utf8")
      onlyUtf8 = true;
    else if (a == "--only-move")
      onlyMove = true;
    else if (a == "--withhold")
      withhold = true;
    else if (a == "--empty")
      empty = true;
    else if (a == "--in-parts")
      inParts = true;
    else if (a == "--type-after-drop")
      typeAfterDrop = true;
    else if (a == "--end-over-target")
      endOverTarget = true;
    else if (a == "--clipboard")
      clipboard = true;
    else if (a == "--primary")
      primary = true;
    else if (a == "--answer-when-told")
      whenTold = true;
    else if (a.rfind("--type-into=", 0) == 0)
      typeInto = static_cast<xcb_window_t>(std::strtoul(argv[i] + 12, nullptr, 0));
    else if (a == "--end-when-asked")
      endWhenAsked = true;
    else if (a.rfind("--then=", 0) == 0 && point(argv[i] + 7, p))
      then = p;
    else
      args.push_back(argv[i]);
  }
  if (clipboard) {
    if (args.size() != 1) return 2;
    return holdClipboard(app, x11->connection(), QString::fromUtf8(args[0]), primary, withhold, whenTold, typeInto);
  }
  if (args.size() != 3) return 2;
  const QString text = QString::fromUtf8(args[0]).repeated(repeat);
  const QPoint target(std::atoi(args[1]), std::atoi(args[2]));
  QString kept = text;
  Qt::DropAction executed = Qt::IgnoreAction;

  QWidget holder;
  holder.setWindowTitle(QStringLiteral("drag source"));
  holder.resize(300, 40);
  holder.move(1100, 700);
  holder.show();
  if (!QTest::qWaitForWindowExposed(&holder)) return 2;

  Protocol protocol(x11->connection(), "XdndSelection");
  protocol.withhold = withhold;
  protocol.empty = empty;
  protocol.inParts = inParts;
  protocol.bytes = text.toUtf8();
  app.installNativeEventFilter(&protocol);
  const auto report = [&](bool ended) {
    std::printf("answer=%s\n", protocol.taken ? "taken" : "refused");
    if (ended) {
      std::printf("ended\n");
    } else {
      std::printf("result=%s\nexecuted=%s\nasked=%d+%d\n", protocol.result,
                  executed == Qt::MoveAction ? "move" : executed == Qt::CopyAction ? "copy" : "none",
                  protocol.askedBefore, protocol.askedAfter);
      std::printf("kept=%s\n", kept.size() > 200 ? (std::to_string(kept.size()) + " characters").c_str()
                                                 : kept.toUtf8().constData());
    }
    std::fflush(stdout);
  };
  // Ends the program at once, as a program that crashes or is killed: no word to the window the
  // drag is over, nothing handed over.
  const auto endNow = [&] {
    report(true);
    std::_Exit(0);
  };
  const auto letGo = [&](QPoint at) {
    QTimer::singleShot(0, &holder, [&holder, at, &protocol] {
      protocol.droppedYet = true;
      QTest::mouseRelease(&holder, Qt::LeftButton, Qt::NoModifier, holder.mapFromGlobal(at));
    });
  };
  const auto moveTo = [&holder](QPoint at) {
    QCursor::setPos(at);
    QTest::mouseMove(&holder, holder.mapFromGlobal(at));
  };
  bool over = false;  // the pointer is over the target
  bool answered = false;
  // The first answer once the pointer is over the target: the program ends there, or the button is
  // let go there, or the pointer moves on and is let go at the second point.
  protocol.onStatus = [&] {
    if (!over || answered) return;
    answered = true;
    if (endOverTarget) {
      QTimer::singleShot(0, &holder, endNow);
    } else if (then) {
      QTimer::singleShot(0, &holder, [&] {
        moveTo(*then);
        letGo(*then);
      });
    } else {
      letGo(target);
    }
  };
  if (endWhenAsked)
    protocol.onAsked = [&] {
      if (protocol.droppedYet) endNow();
    };
  QTimer::singleShot(0, &holder, [&] {
    const QPoint start = holder.rect().center();
    QTest::mousePress(&holder, Qt::LeftButton, Qt::NoModifier, start);
    auto* data = new QMimeData;
    if (onlyUtf8)
      data->setData(QStringLiteral("text/plain;charset=utf-8"), text.toUtf8());
    else
      data->setText(text);
    // The drag lives on past its end: the window that takes a drop fetches the text from it.
    auto* drag = new QDrag(&holder);
    drag->setMimeData(data);
    // Once the drag runs: the pointer goes to the target, really (the window there may ask where
    // it is) and as the drag's own move.
    QTimer::singleShot(0, &holder, [&] {
      over = true;
      moveTo(target);
    });
    executed = drag->exec(onlyMove ? Qt::MoveAction : Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (typeAfterDrop && protocol.target != XCB_NONE) typeX(x11->connection(), protocol.target);
    const auto done = [&] {
      if (std::strcmp(protocol.result, "move") == 0 || executed == Qt::MoveAction) kept.clear();
      app.quit();
    };
    // Nothing dropped (let go where no window takes it, as over the desktop, which Qt may still
    // report as the last action the target took): the drag is over.
    if (executed == Qt::IgnoreAction || protocol.finished || then) {
      done();
      return;
    }
    // A drop: the window that took it fetches the text from here, then says what it did with it.
    protocol.onFinished = done;
  });
  // Nothing here waits for ever.
  QTimer::singleShot(120000, &app, [&] { app.exit(2); });
  const int code = app.exec();
  report(false);
  return code;
}
