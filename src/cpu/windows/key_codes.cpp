#include "cpu/windows/key_codes.h"

#include <QKeyEvent>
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
// not handle goes on to the control, and one the control does not use on to its parents: the
// table is not asked again for the key it has just declined.
class HotKeyPreview : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key == declined_ && key->key() == declinedKey_ && key->modifiers() == declinedModifiers_) return false;
    if (takeHotKey(key)) {
      declined_ = nullptr;
      return true;
    }
    declined_ = key;
    declinedKey_ = key->key();
    declinedModifiers_ = key->modifiers();
    return false;
  }

 private:
  const QKeyEvent* declined_ = nullptr;  // compared, never read
  int declinedKey_ = 0;
  Qt::KeyboardModifiers declinedModifiers_;
};

}  // namespace

void previewHotKeys(QWidget* window) {
  auto* preview = new HotKeyPreview(window);
  window->installEventFilter(preview);
  for (QWidget* w : window->findChildren<QWidget*>()) w->installEventFilter(preview);
}

}  // namespace zx
