#include "cpu/windows/key_codes.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "cpu/hotkeys.h"
#include "foundation/windows/qt_keys.h"

namespace zx {

bool takeHotKey(const QKeyEvent* event) {
  const int code = qtKeyToVk(event->key(), event->modifiers());
  return code != 0 && process_HotKey(code, qtShiftState(event->modifiers()));
}

namespace {

// The table sees a key where it arrives first, before that control. A key that the table does
// not handle goes on to the control, and one the control does not use on to its parents (Qt
// hands the same event up, widget by widget): the table is not asked again for the key it has
// just declined. A key that arrives anywhere but at a parent of where it was declined is a new
// press, even where its event stands at the address of the last one.
class HotKeyPreview : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* at = qobject_cast<QWidget*>(watched);
    if (key == declined_ && at && declinedAt_ && at != declinedAt_ && at->isAncestorOf(declinedAt_)) {
      declinedAt_ = at;  // handed up: the table has seen it
      return false;
    }
    if (takeHotKey(key)) {
      declined_ = nullptr;
      declinedAt_ = nullptr;
      return true;
    }
    declined_ = key;
    declinedAt_ = at;
    return false;
  }

 private:
  const QKeyEvent* declined_ = nullptr;  // compared, never read
  QPointer<QWidget> declinedAt_;         // the widget it last reached
};

}  // namespace

void previewHotKeys(QWidget* window) {
  auto* preview = new HotKeyPreview(window);
  window->installEventFilter(preview);
  for (QWidget* w : window->findChildren<QWidget*>()) w->installEventFilter(preview);
}

}  // namespace zx
