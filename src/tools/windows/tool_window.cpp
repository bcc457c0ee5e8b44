#include "tools/windows/tool_window.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "cpu/windows/key_codes.h"
#include "foundation/windows/placement.h"

namespace zx {

ToolWindow::ToolWindow(QWidget* parent, Qt::WindowFlags flags, FirstPlacement placement) : QWidget(parent, flags) {
  setAttribute(Qt::WA_DeleteOnClose);
  if (placement == FirstPlacement::BesideOpener) placeBesideWhenShown(this);
}

void ToolWindow::DoShowMe() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

QFont ToolWindow::memoryFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSize(9);
  return f;
}

void ToolWindow::previewKeys() {
  installEventFilter(this);
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// A key event goes to the control with the focus first and then, when that control does not
// use it, on to its parents: it is handed over once, where it arrives first, and a key the
// table handles stops there.
bool ToolWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    QWidget* focus = QApplication::focusWidget();
    const bool first = watched == focus || (watched == this && (!focus || !isAncestorOf(focus)));
    if (first && takeHotKey(static_cast<QKeyEvent*>(event))) return true;
  }
  return QWidget::eventFilter(watched, event);
}

namespace {
class SelectAllFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      auto* box = static_cast<QLineEdit*>(watched);
      QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    return false;
  }
};

void selectAddressPart(QLineEdit* box) {
  const QString t = box->text();
  const int colon = static_cast<int>(t.indexOf(':'));
  if (colon < 0) {
    box->selectAll();
  } else if (box->cursorPosition() <= colon + 1) {
    box->setSelection(0, colon);
  } else {
    box->setSelection(colon + 1, static_cast<int>(t.size()) - colon - 1);
  }
}

class AddressPartFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      // After the click that gave the focus has placed the caret.
      auto* box = static_cast<QLineEdit*>(watched);
      QTimer::singleShot(0, box, [box] { selectAddressPart(box); });
    }
    return false;
  }
};
}  // namespace

void selectAllOnFocus(QLineEdit* box) { box->installEventFilter(new SelectAllFilter(box)); }

void selectAddressPartOnFocus(QLineEdit* box) { box->installEventFilter(new AddressPartFilter(box)); }

}  // namespace zx
