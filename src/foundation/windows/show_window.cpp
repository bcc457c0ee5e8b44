#include "foundation/windows/show_window.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "foundation/windows/placement.h"

namespace zx {

void sizeBeforeMade(QWidget* window) {
  if (window && !window->testAttribute(Qt::WA_WState_Created)) laidOutSize(window);
}

void showActivated(QWidget* window) {
  if (window->isMinimized()) window->showNormal();
  sizeBeforeMade(window);
  window->show();
  window->raise();
  window->activateWindow();
}

void showInactive(QWidget* window) {
  const QPointer<QWidget> front = QApplication::activeWindow();
  const bool was = window->testAttribute(Qt::WA_ShowWithoutActivating);
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  sizeBeforeMade(window);
  window->show();
  window->setAttribute(Qt::WA_ShowWithoutActivating, was);
  // Where the window system activates a window shown all the same (some window managers do), the
  // window that had the keyboard takes it back, in front.
  if (front && front != window) {
    front->raise();
    front->activateWindow();
  }
}

}  // namespace zx
