/*
 * Lists the lines that tools::StackView builds from the machine in a QListWidget. setStackView
 * passes the view a pending edited offset, gets back the indices of the lines that changed, and
 * updates or appends only those items. It then deletes surplus items and moves the current row to
 * the view's selection. DoShowMe runs the ToolWindow behaviour and then refreshes. The machine's
 * bFRM_STACK_LOADED is true for the window's lifetime.
 */
#include "tools/windows/frm_stack.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "foundation/lang.h"

namespace zx {

frmStack::frmStack(Machine& m, QWidget* parent) : ToolWindow(parent), m_(m) {
  setObjectName("frmStack");
  setWindowTitle(QString::fromStdString(cMT("stack")));
  lstStack = new QListWidget(this);
  lstStack->setObjectName("lstStack");
  lstStack->setFont(memoryFont());
  lstStack->setUniformItemSizes(true);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(lstStack);
  resize(2400 / 15, 4500 / 15);
  connect(lstStack, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const int row = lstStack->row(item);
    if (openInViewer && row >= 0)
      openInViewer(static_cast<uint16_t>(m_.SS), static_cast<uint16_t>(view_.offsetOfLine(row)));
  });
  m_.bFRM_STACK_LOADED = true;
  previewKeys();
}

frmStack::~frmStack() { m_.bFRM_STACK_LOADED = false; }

void frmStack::DoShowMe() {
  ToolWindow::DoShowMe();
  setStackView();
}

void frmStack::setStackView() {
  // The pending offset is taken and cleared before the rebuild, so it affects exactly one call.
  const auto edited = editedOffset_;
  editedOffset_.reset();
  const auto changed = view_.setStackView(m_, edited);
  const auto& lines = view_.lines();
  for (int i : changed) {
    const QString text = QString::fromStdString(lines[i]);
    if (i < lstStack->count()) {
      lstStack->item(i)->setText(text);
    } else {
      lstStack->addItem(text);
    }
  }
  while (lstStack->count() > static_cast<int>(lines.size())) delete lstStack->takeItem(lstStack->count() - 1);
  if (lstStack->currentRow() != view_.selected()) lstStack->setCurrentRow(view_.selected());
}

}  // namespace zx
