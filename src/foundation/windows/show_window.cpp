#include "foundation/windows/show_window.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "foundation/windows/placement.h"

namespace zx {

namespace {

// Qt makes a window's native window, at the size it has then, before it lays the window out: a
// window never shown yet is laid out first, so that the window system never has it at Qt's first
// size for a window (a busy window manager may frame it at that size).
void layOutFirst(QWidget* window) {
  if (!window->testAttribute(Qt::WA_WState_Created)) laidOutSize(window);
}

}  // namespace

void showActivated(QWidget* window) {
  if (window->isMinimized()) window->showNormal();
  layOutFirst(window);
  window->show();
  window->raise();
  window->activateWindow();
}

void showInactive(QWidget* window) {
  const QPointer<QWidget> front = QApplication::activeWindow();
  const bool was = window->testAttribute(Qt::WA_ShowWithoutActivating);
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  layOutFirst(window);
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
