/*
 * Base of the debugger tool windows: each is deleted when closed and is placed beside a window the
 * first time it is shown. Two focus helpers install an event filter on a text box that, after the
 * focus arrives, selects either the whole text or one side of an address's colon. Each filter is a
 * child of its box, so it is deleted together with it.
 */
#include "tools/windows/tool_window.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QTimer>

#include "cpu/windows/key_codes.h"
#include "foundation/windows/placement.h"
#include "foundation/windows/show_window.h"

namespace zx {

ToolWindow::ToolWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  setAttribute(Qt::WA_DeleteOnClose);
  // Without an owner, the placement helper picks where the window first appears.
  placeBesideWhenShown(this);
}

void ToolWindow::opensBeside(QWidget* owner) {
  // A null owner keeps the placement set up by the constructor.
  if (owner) placeBesideWhenShown(this, owner);
}

void ToolWindow::DoShowMe() { showActivated(this); }

QFont ToolWindow::memoryFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSize(9);
  return f;
}

void ToolWindow::previewKeys() { previewHotKeys(this); }

namespace {
class SelectAllFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      auto* box = static_cast<QLineEdit*>(watched);
      // Deferred to the next event loop pass, after the mouse press that gave the focus has placed
      // the caret and would otherwise undo the selection; the box as context drops the call if the
      // box is gone.
      QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    // Returning false lets the box handle the focus event as usual.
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

// The filter has the box as its parent, so it is deleted with the box.
void selectAllOnFocus(QLineEdit* box) { box->installEventFilter(new SelectAllFilter(box)); }

void selectAddressPartOnFocus(QLineEdit* box) { box->installEventFilter(new AddressPartFilter(box)); }

}  // namespace zx
