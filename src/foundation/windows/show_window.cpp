#include "foundation/windows/show_window.h"

#include <QWidget>

namespace zx {

void showActivated(QWidget* window) {
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace zx
