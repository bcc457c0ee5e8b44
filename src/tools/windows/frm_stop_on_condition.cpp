/*
 * Edits a StopCondition held by reference: an operand, a comparison, an expression text and, for
 * BYTE_AT and WORD_AT, a memory address. Each control writes its part into the condition as it
 * changes, and markBoxes paints a box pink with a tooltip while its content is invalid. When the
 * condition fires, its onHit callback shows the "condition is true" label, calls DoShowMe and
 * turns the window red for 1.5 seconds. The destructor clears the loaded flag and the callback and
 * empties the expression.
 */
#include "tools/windows/frm_stop_on_condition.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "foundation/lang.h"

namespace zx {

namespace {
// The tooltip doubles as the mark's state: it is non-empty exactly when the box is marked, and
// expressionMarked and addressMarked read it back.
void mark(QLineEdit* box, bool bad) {
  QPalette p = box->palette();
  p.setColor(QPalette::Base, bad ? QColor(255, 200, 200) : QApplication::palette().color(QPalette::Base));
  box->setPalette(p);
  box->setToolTip(bad ? QString::fromStdString(cMT("cannot be evaluated: the condition is inactive")) : QString());
}
}  // namespace

frmStopOnCondition::frmStopOnCondition(Machine& m, StopCondition& condition, const QString& addressText,
                                       QWidget* parent)
    : ToolWindow(parent), m_(m), c_(condition) {
  setObjectName("frmStopOnCondition");
  setWindowTitle(QString::fromStdString(cMT("stop on condition")));
  setFont(QFont("Arial", 9));
  setAutoFillBackground(true);
  // The palette is saved before any change, so the timer can restore it after the red flash.
  normalPalette_ = palette();

  comboRegisterName = new QComboBox(this);
  comboRegisterName->setObjectName("comboRegisterName");
  for (int i = 0; i < StopCondition::OPERAND_COUNT; ++i) comboRegisterName->addItem(StopCondition::operandName(i));
  comboCondition = new QComboBox(this);
  comboCondition->setObjectName("comboCondition");
  for (int i = 0; i < StopCondition::COMPARISON_COUNT; ++i) comboCondition->addItem(StopCondition::comparisonName(i));
  txtExpression = new QLineEdit(this);
  txtExpression->setObjectName("txtExpression");
  selectAllOnFocus(txtExpression);
  // An empty address text falls back to "0000:0000".
  txtMemoryAddr = new QLineEdit(addressText.isEmpty() ? "0000:0000" : addressText, this);
  txtMemoryAddr->setObjectName("txtMemoryAddr");
  txtMemoryAddr->setAlignment(Qt::AlignCenter);
  selectAddressPartOnFocus(txtMemoryAddr);
  lblNote = new QLabel(QString::fromStdString(cMT("hex values must start with 0 and have h suffix.")), this);
  lblNote->setObjectName("lblNote");
  lblNote->setFont(QFont("Small Fonts", 7));
  lblConditionIsTrue = new QLabel(QString::fromStdString(cMT(" the condition is true ")), this);
  lblConditionIsTrue->setObjectName("lblConditionIsTrue");
  lblConditionIsTrue->setStyleSheet("color: black; background: white;");
  lblConditionIsTrue->hide();
  timerRemoveRed = new QTimer(this);
  timerRemoveRed->setObjectName("timerRemoveRed");
  timerRemoveRed->setSingleShot(true);
  // A single 1500 ms shot. start on a running timer restarts it, so repeated hits extend the red
  // period.
  timerRemoveRed->setInterval(1500);

  auto* grid = new QGridLayout(this);
  QFont verdana("Verdana", 9);
  const char* heads[] = {"operand", "condition", "expression"};
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel(QString::fromStdString(cMT(heads[i])), this);
    l->setFont(verdana);
    grid->addWidget(l, 0, i);
  }
  grid->addWidget(comboRegisterName, 1, 0);
  grid->addWidget(comboCondition, 1, 1);
  grid->addWidget(txtExpression, 1, 2);
  grid->addWidget(txtMemoryAddr, 2, 0);
  grid->addWidget(lblNote, 2, 1, 1, 2);
  // The note and the "true" label share one grid cell, and the code always shows one while hiding
  // the other.
  grid->addWidget(lblConditionIsTrue, 2, 1, 1, 2);
  resize(6300 / 15, 1245 / 15);

  // The combo index is stored as the operand number. The address box is visible only for the two
  // memory operands.
  connect(comboRegisterName, &QComboBox::currentIndexChanged, this, [this](int i) {
    c_.operand = i;
    txtMemoryAddr->setVisible(i == StopCondition::BYTE_AT || i == StopCondition::WORD_AT);
    hide_condition_label();
    markBoxes();
  });
  connect(comboCondition, &QComboBox::currentIndexChanged, this, [this](int i) {
    c_.comparison = i;
    hide_condition_label();
  });
  connect(txtExpression, &QLineEdit::textChanged, this, [this](const QString& t) {
    c_.setExpression(t.toStdString());
    hide_condition_label();
    markBoxes();
  });
  connect(txtMemoryAddr, &QLineEdit::textChanged, this, [this](const QString& t) {
    c_.setAddress(t.toStdString());
    markBoxes();
  });
  connect(timerRemoveRed, &QTimer::timeout, this, [this] {
    hide_condition_label();
    setPalette(normalPalette_);
  });

  // The condition's defaults are set directly, which emits no signals. The address box is hidden
  // to match.
  c_.setExpression("");
  c_.setAddress(txtMemoryAddr->text().toStdString());
  c_.operand = StopCondition::AX;
  c_.comparison = StopCondition::EQ;
  txtMemoryAddr->hide();
  // From here on, every hit of the condition runs this window's signal_condition_true.
  c_.onHit = [this] { signal_condition_true(); };
  c_.bFRM_STOP_ON_CONDITION_LOADED = true;
  previewKeys();
}

frmStopOnCondition::~frmStopOnCondition() {
  c_.bFRM_STOP_ON_CONDITION_LOADED = false;
  c_.onHit = nullptr;
  c_.setExpression("");
}

bool frmStopOnCondition::expressionMarked() const { return !txtExpression->toolTip().isEmpty(); }
bool frmStopOnCondition::addressMarked() const { return !txtMemoryAddr->toolTip().isEmpty(); }

void frmStopOnCondition::markBoxes() {
  // The palette and tooltip are touched only when the mark must change.
  if (expressionMarked() != c_.expressionInvalid()) mark(txtExpression, c_.expressionInvalid());
  const bool byteOrWord = c_.operand == StopCondition::BYTE_AT || c_.operand == StopCondition::WORD_AT;
  // Without a resolveAddress callback, the address stays unresolved and counts as bad for the
  // memory operands.
  const auto a = c_.resolveAddress ? c_.resolveAddress(m_, c_.address()) : std::nullopt;
  // An address is bad when it does not resolve or lies outside 0 to LAST_BYTE_ADDRESS. Register
  // operands never mark the address box.
  const bool addrBad = byteOrWord && (!a || *a < 0 || *a > LAST_BYTE_ADDRESS);
  if (addressMarked() != addrBad) mark(txtMemoryAddr, addrBad);
}

void frmStopOnCondition::hide_condition_label() {
  lblConditionIsTrue->hide();
  lblNote->show();
}

// Runs inside the step driver's test: window work only, the machine is not touched.
void frmStopOnCondition::signal_condition_true() {
  lblConditionIsTrue->show();
  lblNote->hide();
  DoShowMe();
  txtExpression->selectAll();
  QPalette red = normalPalette_;
  red.setColor(QPalette::Window, QColor(255, 0, 0));
  // The red palette is derived from normalPalette_, so it replaces only the window colour, and the
  // timer's restore undoes it exactly.
  setPalette(red);
  timerRemoveRed->start();
}

}  // namespace zx
