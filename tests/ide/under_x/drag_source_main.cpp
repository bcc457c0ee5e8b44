// Another program on the same X server that holds a text and drags it, offered as a move, onto the
// screen point it is given, as a user would with the mouse: the pointer is moved there and let go
// once the window there has answered whether it takes the drop. A program that gives its text
// away as a move removes its copy, as editors do.
//
//   drag_source TEXT X Y
//
// Prints "answer=taken" or "answer=refused" (the last answer of the window under the pointer,
// which the drag shows), "result=move", "result=copy" or "result=none" (how the drag ended) and
// "kept=" with the text the program still holds (UTF-8). Exits with 2 when it could not drag.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                     &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The drag protocol's answers to this program: whether the window under the pointer takes the
// drop (XdndStatus), and that it is done with a drop (XdndFinished).
class Answers : public QAbstractNativeEventFilter {
 public:
  explicit Answers(xcb_connection_t* c) : status_(atomNamed(c, "XdndStatus")), finished_(atomNamed(c, "XdndFinished")) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (m->type == status_) {
      taken = (m->data.data32[1] & 1) != 0;
      if (onStatus) onStatus();
    } else if (m->type == finished_) {
      finished = true;
      if (onFinished) onFinished();
    }
    return false;  // Qt's own drag goes on as usual
  }
  bool taken = false, finished = false;
  std::function<void()> onStatus, onFinished;

 private:
  xcb_atom_t status_, finished_;
};

}  // namespace

// The session bus library that Qt's X11 platform loads keeps a buffer to the end of the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  QApplication app(argc, argv);
  auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return 2;
  const QString text = QString::fromUtf8(argv[1]);
  const QPoint target(std::atoi(argv[2]), std::atoi(argv[3]));

  QLineEdit holder(text);
  holder.setWindowTitle(QStringLiteral("drag source"));
  holder.resize(300, 40);
  holder.move(1100, 700);
  holder.show();
  if (!QTest::qWaitForWindowExposed(&holder)) return 2;

  Answers answers(x11->connection());
  app.installNativeEventFilter(&answers);
  bool over = false;  // the pointer is over the target
  bool letGo = false;
  // The first answer once the pointer is over the target: the button is let go.
  answers.onStatus = [&] {
    if (!over || letGo) return;
    letGo = true;
    QTimer::singleShot(0, &holder, [&] { QTest::mouseRelease(&holder, Qt::LeftButton, Qt::NoModifier, holder.mapFromGlobal(target)); });
  };
  Qt::DropAction result = Qt::IgnoreAction;
  QTimer::singleShot(0, &holder, [&] {
    const QPoint start = holder.rect().center();
    QTest::mousePress(&holder, Qt::LeftButton, Qt::NoModifier, start);
    auto* data = new QMimeData;
    data->setText(text);
    // The drag lives on past its end: the window that takes a drop fetches the text from it.
    auto* drag = new QDrag(&holder);
    drag->setMimeData(data);
    // Once the drag runs: the pointer goes to the target, really (the window there may ask where
    // it is) and as the drag's own move.
    QTimer::singleShot(0, &holder, [&] {
      QCursor::setPos(target);
      over = true;
      QTest::mouseMove(&holder, holder.mapFromGlobal(target));
    });
    result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (result == Qt::MoveAction) holder.clear();
    if (result == Qt::IgnoreAction || answers.finished) {
      app.quit();
      return;
    }
    // A drop: the window that took it fetches the text from here, then says it is done.
    answers.onFinished = [&] { app.quit(); };
  });
  // Nothing here waits for ever.
  QTimer::singleShot(60000, &app, [&] { app.exit(2); });
  const int code = app.exec();
  std::printf("answer=%s\nresult=%s\nkept=%s\n", answers.taken ? "taken" : "refused",
              result == Qt::MoveAction   ? "move"
              : result == Qt::CopyAction ? "copy"
                                         : "none",
              holder.text().toUtf8().constData());
  return code;
}
