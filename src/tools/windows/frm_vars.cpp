/*
 * Two widgets: frmEditVariable, a modal box that returns one trimmed line of text, and frmVars,
 * the variables list. frmVars asks view_ which lines changed, rewrites only those items, then
 * copies the selected row's size, element count and number system into the selectors. Changing a
 * selector writes back into that row of vars_ and refreshes. An edit runs cmdEdit_Click (refresh,
 * then askValue) and then editSelected, which writes through tools::editVariable, calls
 * memoryWritten and either shows the returned message or refreshes. loadAddress_ is called each
 * time an address is needed; an empty function counts as 0.
 */
#include "tools/windows/frm_vars.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/lang.h"
#include "foundation/messages.h"
#include "foundation/windows/frm_mbox.h"
#include "foundation/windows/placement.h"
#include "foundation/windows/text_codec.h"
#include "tools/tool_text.h"

namespace zx {

frmEditVariable::frmEditVariable(QWidget* parent) : QDialog(parent) {
  setObjectName("frmEditVariable");
  setWindowTitle(QString::fromStdString(cMT(" edit variable or buffer")));
  setFont(QFont("Verdana", 11));
  txtValue = new QLineEdit(this);
  txtValue->setObjectName("txtValue");
  txtValue->setFont(ToolWindow::memoryFont());
  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton(QString::fromStdString(cMT("cancel")), this);
  cmdCancel->setObjectName("cmdCancel");
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(cmdOK);
  row->addWidget(cmdCancel);
  row->addStretch();
  auto* box = new QVBoxLayout(this);
  box->addWidget(txtValue);
  box->addLayout(row);
  resize(9645 / 15, 1095 / 15);
  // The trimmed text is put back in the box and kept in sValue before accept, so exec returns
  // Accepted with sValue already trimmed.
  connect(cmdOK, &QPushButton::clicked, this, [this] {
    txtValue->setText(txtValue->text().trimmed());
    sValue = txtValue->text();
    accept();
  });
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Every way the dialog is rejected (cancel, Escape, close box) clears both the box and sValue,
  // so a rejected dialog leaves no answer behind.
  connect(this, &QDialog::rejected, this, [this] {
    txtValue->clear();
    sValue.clear();
  });
}

void frmEditVariable::setValue(const QString& text) {
  sValue = text;
  txtValue->setText(text);
  txtValue->setCursorPosition(0);
  // A single value is selected whole, so typing replaces it; a text with a comma stays unselected
  // with the caret at its start, so one keystroke does not wipe the whole list.
  if (!text.contains(',')) txtValue->selectAll();
  else txtValue->deselect();
}

frmVars::frmVars(Machine& m, tools::ProgramVariables& vars, std::function<int32_t()> loadAddress, QWidget* parent)
    : ToolWindow(parent), m_(m), vars_(vars), loadAddress_(std::move(loadAddress)) {
  setObjectName("frmVars");
  setWindowTitle(QString::fromStdString(cMT("variables")));
  QFont arial("Arial", 9);
  comboSize = new QComboBox(this);
  comboSize->setObjectName("comboSize");
  comboSize->addItems({"byte", "word", "dword", "qword", "tword"});
  comboNumSystem = new QComboBox(this);
  comboNumSystem->setObjectName("comboNumSystem");
  comboNumSystem->addItems({"hex", "bin", "octal", "signed", "unsigned", "ascii"});
  txtElements = new QLineEdit("1", this);
  txtElements->setObjectName("txtElements");
  // At most two characters, starting at 1.
  txtElements->setMaxLength(2);
  txtElements->setFixedWidth(30);
  selectAllOnFocus(txtElements);
  cmdEdit = new QPushButton(QString::fromStdString(cMT("edit")), this);
  cmdEdit->setObjectName("cmdEdit");
  for (QWidget* w : std::initializer_list<QWidget*>{comboSize, comboNumSystem, txtElements, cmdEdit}) w->setFont(arial);
  listVars = new QListWidget(this);
  listVars->setObjectName("listVars");
  listVars->setFont(memoryFont());
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("size:", this));
  top->addWidget(comboSize);
  top->addWidget(new QLabel("elements:", this));
  top->addWidget(txtElements);
  top->addWidget(cmdEdit);
  top->addWidget(new QLabel("show as:", this));
  top->addWidget(comboNumSystem);
  auto* box = new QVBoxLayout(this);
  box->addLayout(top);
  box->addWidget(listVars, 1);
  // 3585 / 15 + 150 = 389 and 3015 / 15 = 201 pixels.
  resize(3585 / 15 + 150, 3015 / 15);

  // Returns null while show_value_properties is filling the selectors (bSETTING_PROPERTIES), so
  // its own setCurrentIndex and setText never write back into the row; also null with no selection
  // or a row past vST_VAR_COUNT.
  auto selectedRow = [this]() -> tools::VarRow* {
    const int i = listVars->currentRow();
    if (bSETTING_PROPERTIES || i < 0 || i >= vars_.vST_VAR_COUNT) return nullptr;
    return &vars_.vST_VAR[i];
  };
  connect(comboSize, &QComboBox::activated, this, [this, selectedRow](int i) {
    // The item index picks the byte size: "dword", item 2, stores 4; "tword", item 4, stores 10.
    static const int16_t sizes[] = {1, 2, 4, 8, 10};
    if (auto* r = selectedRow()) {
      r->size = sizes[i];
      update_VAR_WINDOW();
    }
  });
  connect(comboNumSystem, &QComboBox::activated, this, [this, selectedRow](int i) {
    if (auto* r = selectedRow()) {
      // The number system is stored as the item index: hex is 0 and ascii is 5.
      r->numSystem = static_cast<int16_t>(i);
      update_VAR_WINDOW();
    }
  });
  connect(txtElements, &QLineEdit::textChanged, this, [this, selectedRow](const QString& t) {
    if (auto* r = selectedRow()) {
      // A text that does not evaluate counts as 1, and so does zero or a negative value; e.g. "0"
      // stores 1.
      const int16_t n = tools::evalWord(t.toStdString()).value_or(1);
      r->elements = n <= 0 ? 1 : n;
      update_VAR_WINDOW();
    }
  });
  connect(listVars, &QListWidget::currentRowChanged, this, [this](int i) { show_value_properties(i); });
  connect(listVars, &QListWidget::itemDoubleClicked, this, [this] { cmdEdit_Click(); });
  connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
  // Mouse events reach the list's viewport, not the list widget, so the filter is installed there.
  listVars->viewport()->installEventFilter(this);
  // The default asker opens the dialog beside this window with the shown text converted from
  // cp1252 and returns the typed text in cp1252, or nullopt when the dialog is not accepted.
  askValue = [this](const std::string& shown) -> std::optional<std::string> {
    frmEditVariable d(this);
    d.setValue(from_cp1252(shown));
    placeBeside(&d, this);  // the list stays in sight
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return to_cp1252(d.sValue);
  };
  // Last in the constructor, once every child control exists.
  previewKeys();
}

void frmVars::DoShowMe() {
  ToolWindow::DoShowMe();
  update_VAR_WINDOW();
}

void frmVars::update_VAR_WINDOW() {
  // view_ gives the indices of lines that changed; only those items are rewritten, and an index
  // past the list's end is appended.
  const auto changed = view_.update_VAR_WINDOW(m_, vars_, loadAddress_ ? loadAddress_() : 0);
  const auto& lines = view_.lines();
  for (int i : changed) {
    const QString t = from_cp1252(lines[i]);
    if (i < listVars->count()) listVars->item(i)->setText(t);
    else listVars->addItem(t);
  }
  while (listVars->count() > static_cast<int>(lines.size())) delete listVars->takeItem(listVars->count() - 1);
  // setCurrentRow emits currentRowChanged, which calls show_value_properties, so it is called only
  // when the row actually differs.
  if (listVars->currentRow() != view_.selected) listVars->setCurrentRow(view_.selected);
  show_value_properties(listVars->currentRow());
}

bool frmVars::eventFilter(QObject* watched, QEvent* event) {
  // A mouse button released over the list marks the selected variable in the memory pane.
  if (event->type() == QEvent::MouseButtonRelease && watched == listVars->viewport())
    show_value_properties(listVars->currentRow(), true);
  // The event is passed on, so the list still handles the release and keeps its selection.
  return ToolWindow::eventFilter(watched, event);
}

void frmVars::show_value_properties(int index, bool highlightBytes) {
  if (index < 0 || index >= vars_.vST_VAR_COUNT) return;
  bSETTING_PROPERTIES = true;
  const tools::VarRow& r = vars_.vST_VAR[index];
  // Maps the size back to its combo item: 8 gives 3; any other size gives -1, leaving comboSize
  // without a current item.
  const int sizeItem = r.size == 1 ? 0 : r.size == 2 ? 1 : r.size == 4 ? 2 : r.size == 8 ? 3 : r.size == 10 ? 4 : -1;
  comboSize->setCurrentIndex(sizeItem);
  comboNumSystem->setCurrentIndex(r.numSystem);
  const QString n = QString::number(r.elements);
  // setText is skipped when the text already matches, so the caret stays where it is while the
  // user types into the box.
  if (txtElements->text() != n) txtElements->setText(n);
  if (highlightBytes && selectMemory) {
    const int32_t a = vars_.address(index, loadAddress_ ? loadAddress_() : 0);
    // The range covers one element: a 4-byte row at 1000h marks 1000h..1003h; a size of 0 or less
    // marks one byte.
    selectMemory(a, a + (r.size > 0 ? r.size : 1) - 1);
  }
  bSETTING_PROPERTIES = false;
}

void frmVars::cmdEdit_Click() {
  const int i = listVars->currentRow();
  if (i < 0 || i >= vars_.vST_VAR_COUNT) return;
  // The dialog starts from memory as it is now, whatever wrote it since the last refresh; the
  // refresh may move the selection to a line that changed, the edit stays on the chosen one.
  update_VAR_WINDOW();
  if (listVars->currentRow() != i) listVars->setCurrentRow(i);
  // Only byte and word variables open the dialog; any other size refreshes a second time and
  // returns without asking.
  const int size = vars_.vST_VAR[i].size;
  if (size != 1 && size != 2) {
    update_VAR_WINDOW();
    return;
  }
  // The dialog is given the part of the line after its first tab; a line without a tab gives an
  // empty text.
  const std::string& line = view_.lines()[i];
  const size_t tab = line.find('\t');
  const auto answer = askValue(tab == std::string::npos ? std::string() : line.substr(tab + 1));
  // A cancelled dialog is passed on as an empty text.
  editSelected(answer.value_or(""));
}

void frmVars::editSelected(const std::string& text) {
  const int i = listVars->currentRow();
  // Acts on the row selected now, which cmdEdit_Click has just restored.
  const std::string message = tools::editVariable(m_, vars_, i, loadAddress_ ? loadAddress_() : 0, text);
  // The pieces before a failing one are written: the other windows show them either way.
  if (memoryWritten) memoryWritten();
  if (!message.empty()) {
    // A non-empty message is shown, translated, and the list is not refreshed; an empty one leads
    // to the refresh below.
    mbox(cMT(message), message_owner(this));
    return;
  }
  update_VAR_WINDOW();
}

}  // namespace zx
