// The ALU window "ALU - arithmetic & logic unit": the operand registers A and B and the result
// register C bit by bit, under a row of bit numbers F..0.
//
// The registers live in the machine (Machine::alu); the window repaints when the ALU reports a
// change through the HookHub (once per event-loop turn, however many operations ran). It keeps
// Machine::bALU_WINDOW_VISIBLE up to date, which the ALU and the step-back history read.
// Closing it only hides it; unloadForGood() (shut-down) closes it and clears
// Machine::bALU_LOADED. Key-down events go to the emulator's function-key table.
#pragma once

#include <QWidget>

#include "cpu/machine.h"

namespace zx {

class HookHub;

class frmALU : public QWidget {
  Q_OBJECT
 public:
  // `hub` must be the hooks object of `m` (or be reached from it) and outlive the window.
  frmALU(Machine& m, HookHub& hub, QWidget* parent = nullptr);
  ~frmALU() override;

  // Shows the window (not modal), restored when minimised, with the keyboard.
  void DoShowMe();
  // Closes the window for good (program shut-down).
  void unloadForGood();

  // The text rows as drawn: the bit numbers, A, B and C (" F  E ... 0 ", " 0  1 ...").
  static QString headerRow();
  static QString bitsRow(uint16_t value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  Machine& m_;
  HookHub& hub_;
  int listenerId_ = 0;
  bool unloading_ = false;
};

}  // namespace zx
