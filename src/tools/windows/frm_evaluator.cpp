/*
 * Builds the calculator window and its help window. Enter in the text box is intercepted:
 * eventFilter stores the caret and the current line of the text left of it in pending_, then
 * starts the 200 ms single-shot timer instead of inserting a line break. When the timer fires,
 * timerEvaluator_Timer restores the caret and asks tools::evaluateLine for the text to insert,
 * under the options() read from the radio buttons and check box. It then inserts that text at the
 * caret. The help window is created on first use, placed beside the calculator when shown, and
 * deleted with the calculator.
 */
#include "tools/windows/frm_evaluator.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QFontMetricsF>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/lang.h"
#include "foundation/windows/placement.h"
#include "foundation/windows/show_window.h"
#include "foundation/windows/text_fit.h"

namespace zx {

// The helper is a top-level tool window with no parent; calculator_ is used only to place it.
frmEvaluatorHelper::frmEvaluatorHelper(QWidget* calculator)
    : QWidget(nullptr, Qt::Tool), calculator_(calculator) {
  setObjectName("frmEvaluatorHelper");
  setWindowTitle(QString::fromStdString(cMT("calculator help")));
  txtHelper = new QPlainTextEdit(this);
  txtHelper->setObjectName("txtHelper");
  txtHelper->setReadOnly(true);
  txtHelper->setFrameShape(QFrame::NoFrame);
  txtHelper->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtHelper->setFont(QFont("Arial", 9));
  // Two columns: each operator, then its description at one tab stop past the widest operator
  // (the font is proportional, so the help's blanks would not line the descriptions up).
  const QFontMetricsF fm(txtHelper->font());
  // Line endings become \n, and the text's last character is dropped before the split into lines.
  QStringList lines = QString::fromLatin1(tools::kCalculatorHelp).replace("\r\n", "\n").chopped(1).split('\n');
  qreal widest = 0;
  for (QString& line : lines) {
    // The operator is everything before the first blank; the rest, trimmed, becomes the
    // description after one tab.
    const QString op = line.section(' ', 0, 0);
    widest = std::max(widest, fm.horizontalAdvance(op));
    line = op + '\t' + line.mid(op.size()).trimmed();
  }
  // The tab stop is the widest operator plus the width of four blanks, rounded up; for example, a
  // 40.3-pixel operator and 12 pixels of blanks give a stop at 53.
  txtHelper->setTabStopDistance(std::ceil(widest + fm.horizontalAdvance(QStringLiteral("    "))));
  txtHelper->setPlainText(lines.join('\n'));
  fitWholeText(txtHelper);
  Command1 = new QPushButton(QString::fromStdString(cMT("close")), this);
  Command1->setObjectName("Command1");
  auto* box = new QVBoxLayout(this);
  box->addWidget(txtHelper);
  box->addWidget(Command1, 0, Qt::AlignRight);
  resize(4470 / 15, 2985 / 15);
  // Close only hides the helper, so a later help click shows the same window again.
  connect(Command1, &QPushButton::clicked, this, &QWidget::hide);
}

void frmEvaluatorHelper::showEvent(QShowEvent* e) {
  // Beside the calculator: at its right where the screen has room there.
  if (calculator_ && calculator_->isVisible()) placeBeside(this, calculator_);
  QWidget::showEvent(e);
}

frmEvaluator::frmEvaluator(QWidget* parent) : ToolWindow(parent) {
  setObjectName("frmEvaluator");
  setWindowTitle(QString::fromStdString(cMT("calculator - expression evaluator")));
  txtEvaluator = new QPlainTextEdit(this);
  txtEvaluator->setObjectName("txtEvaluator");
  txtEvaluator->setFont(QFont("Arial", 9));
  txtEvaluator->setLineWrapMode(QPlainTextEdit::NoWrap);

  auto* fraResult = new QGroupBox(QString::fromStdString(cMT(" show result as ")), this);
  optDecimal = new QRadioButton("decimal", fraResult);
  optHex = new QRadioButton("hex", fraResult);
  optOct = new QRadioButton("oct", fraResult);
  optBin = new QRadioButton("bin", fraResult);
  optHex->setChecked(true);
  auto* r1 = new QHBoxLayout(fraResult);
  for (auto* o : {optDecimal, optHex, optOct, optBin}) r1->addWidget(o);
  optDecimal->setObjectName("optDecimal");
  optHex->setObjectName("optHex");
  optOct->setObjectName("optOct");
  optBin->setObjectName("optBin");

  auto* fraSign = new QGroupBox(QString::fromStdString(cMT("treat hex,oct,bin as: ")), this);
  checkSigned = new QCheckBox("signed", fraSign);
  checkSigned->setObjectName("checkSigned");
  checkSigned->setToolTip("When checked values with most significant bit=1 are treated as negative");
  optWord = new QRadioButton("word", fraSign);
  optWord->setObjectName("optWord");
  optByte = new QRadioButton("byte", fraSign);
  optByte->setObjectName("optByte");
  optWord->setChecked(true);
  // Word and byte start disabled; the signed box's toggled handler enables them only while it is
  // checked.
  optWord->setEnabled(false);
  optByte->setEnabled(false);
  auto* r2 = new QHBoxLayout(fraSign);
  r2->addWidget(checkSigned);
  r2->addWidget(optWord);
  r2->addWidget(optByte);
  cmdClear = new QPushButton(QString::fromStdString(cMT("clear")), this);
  cmdClear->setObjectName("cmdClear");
  cmdHelp = new QPushButton(QString::fromStdString(cMT("help")), this);
  cmdHelp->setObjectName("cmdHelp");
  timerEvaluator = new QTimer(this);
  timerEvaluator->setObjectName("timerEvaluator");
  timerEvaluator->setSingleShot(true);
  timerEvaluator->setInterval(200);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(cmdClear);
  buttons->addWidget(cmdHelp);
  auto* top = new QHBoxLayout;
  top->addWidget(fraResult);
  top->addWidget(fraSign);
  top->addLayout(buttons);
  auto* box = new QVBoxLayout(this);
  box->addLayout(top);
  box->addWidget(txtEvaluator, 1);
  // 4545 x 3120 twips at 15 per pixel, plus 120 in width, gives a starting size of 423 x 208
  // pixels.
  resize(4545 / 15 + 120, 3120 / 15);

  connect(checkSigned, &QCheckBox::toggled, this, [this](bool on) {
    optWord->setEnabled(on);
    optByte->setEnabled(on);
  });
  connect(cmdClear, &QPushButton::clicked, this, [this] {
    txtEvaluator->clear();
    // Clearing also drops a pending line and stops the timer, so an Enter pressed just before
    // cannot insert into the emptied box.
    pending_.clear();
    timerEvaluator->stop();
    txtEvaluator->setFocus();
  });
  connect(cmdHelp, &QPushButton::clicked, this, [this] {
    // Created on first use; if the helper is deleted, the QPointer becomes null and the next click
    // creates it again.
    if (!helper) helper = new frmEvaluatorHelper(this);
    showActivated(helper);
  });
  connect(timerEvaluator, &QTimer::timeout, this, [this] { timerEvaluator_Timer(); });
  txtEvaluator->installEventFilter(this);  // Enter asks for the line's result
  previewKeys();
}

// The helper has no parent, so nothing else deletes it; deleting a null pointer does nothing.
frmEvaluator::~frmEvaluator() { delete helper; }

std::string frmEvaluator::make_all_decimal(std::string_view sInput) const {
  return zx::make_all_decimal(sInput, tools::decimal_options(options()));
}

tools::CalcOptions frmEvaluator::options() const {
  tools::CalcOptions o;
  // Hex is the fallback when none of the other three buttons is checked.
  o.base = optDecimal->isChecked() ? tools::CalcOptions::Decimal
           : optOct->isChecked()   ? tools::CalcOptions::Oct
           : optBin->isChecked()   ? tools::CalcOptions::Bin
                                   : tools::CalcOptions::Hex;
  o.signedValues = checkSigned->isChecked();
  o.byteWidth = optByte->isChecked();
  return o;
}

bool frmEvaluator::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtEvaluator && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      const QString text = txtEvaluator->toPlainText();
      caret_ = txtEvaluator->textCursor().position();
      // get_current_line gets the text up to the caret and that text's length in bytes as the
      // position, so the text right of the caret is never evaluated.
      pending_ = tools::get_current_line(text.left(caret_).toStdString(), static_cast<int>(text.left(caret_).toStdString().size()));
      // A second Enter within 200 ms replaces pending_ and caret_ and restarts the timer, so only
      // the last one is evaluated.
      timerEvaluator->start();
      return true;  // no line break is inserted
    }
  }
  return ToolWindow::eventFilter(watched, event);
}

void frmEvaluator::timerEvaluator_Timer() {
  timerEvaluator->stop();
  QTextCursor c = txtEvaluator->textCursor();
  // Clamped to the text's length in case the text has become shorter since Enter was pressed.
  c.setPosition(std::min(caret_, static_cast<int>(txtEvaluator->toPlainText().size())));
  txtEvaluator->setTextCursor(c);
  // An empty line inserts nothing, but the caret is still restored.
  if (pending_.empty()) return;
  const std::string ins = tools::evaluateLine(pending_, options());
  QString q = QString::fromStdString(ins);
  // CRLF line breaks in the result become \n, the editor's line separator.
  q.replace("\r\n", "\n");
  c.insertText(q);
  txtEvaluator->setTextCursor(c);
}

}  // namespace zx
