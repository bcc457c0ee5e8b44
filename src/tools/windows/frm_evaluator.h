// "calculator - expression evaluator": a scratch pad of integer expressions; Enter evaluates the
// text left of the caret and inserts the result below it, 200 ms later, in the chosen base.
// "calculator help" lists the operators beside it.
#pragma once

#include <QPointer>
#include <string>

#include "tools/calculator.h"
#include "tools/windows/tool_window.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace zx {

class frmEvaluatorHelper : public QWidget {
  Q_OBJECT
 public:
  explicit frmEvaluatorHelper(QWidget* calculator);
  QPlainTextEdit* txtHelper = nullptr;
  QPushButton* Command1 = nullptr;

 protected:
  void showEvent(QShowEvent*) override;

 private:
  QWidget* calculator_;
};

class frmEvaluator : public ToolWindow {
  Q_OBJECT
 public:
  explicit frmEvaluator(QWidget* parent = nullptr);
  ~frmEvaluator() override;

  tools::CalcOptions options() const;
  // Every number of `sInput` as decimal text, under the window's sign options.
  std::string make_all_decimal(std::string_view sInput) const;

  QPlainTextEdit* txtEvaluator = nullptr;
  QRadioButton *optDecimal = nullptr, *optHex = nullptr, *optOct = nullptr, *optBin = nullptr;
  QCheckBox* checkSigned = nullptr;
  QRadioButton *optWord = nullptr, *optByte = nullptr;
  QPushButton *cmdClear = nullptr, *cmdHelp = nullptr;
  QTimer* timerEvaluator = nullptr;
  QPointer<frmEvaluatorHelper> helper;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void timerEvaluator_Timer();
  std::string pending_;
  int caret_ = 0;
};

}  // namespace zx
