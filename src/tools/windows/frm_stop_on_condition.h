// "stop on condition": the editor of the one StopCondition that the step driver tests after
// every instruction while this window is open. A hit brings the window up, turns it red and
// shows " the condition is true " for 1.5 s. An expression or address that cannot be
// evaluated marks its box and leaves the condition inactive.
#pragma once

#include "emulator/stop_condition.h"
#include "tools/windows/tool_window.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace zx {

class frmStopOnCondition : public ToolWindow {
  Q_OBJECT
 public:
  // `addressText`: the emulator's memory address box, copied into the address box.
  frmStopOnCondition(Machine& m, StopCondition& condition, const QString& addressText, QWidget* parent = nullptr);
  ~frmStopOnCondition() override;

  QComboBox *comboRegisterName = nullptr, *comboCondition = nullptr;
  QLineEdit *txtExpression = nullptr, *txtMemoryAddr = nullptr;
  QLabel *lblNote = nullptr, *lblConditionIsTrue = nullptr;
  QTimer* timerRemoveRed = nullptr;

  // The box is marked while its text cannot be evaluated.
  bool expressionMarked() const;
  bool addressMarked() const;

 private:
  void signal_condition_true();
  void hide_condition_label();
  void markBoxes();

  Machine& m_;
  StopCondition& c_;
  QPalette normalPalette_;
};

}  // namespace zx
