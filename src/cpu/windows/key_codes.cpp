#include "cpu/windows/key_codes.h"

#include <QKeyEvent>

#include "cpu/hotkeys.h"
#include "foundation/windows/qt_keys.h"

namespace zx {

bool takeHotKey(const QKeyEvent* event) {
  const int code = qtKeyToVk(event->key(), event->modifiers());
  return code != 0 && process_HotKey(code, qtShiftState(event->modifiers()));
}

}  // namespace zx
