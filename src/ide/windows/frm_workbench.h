// The stand-in of the emulator window while the assembler and the emulator window are still
// to come: "emulate" and "show emulator" of the editor show it, and it opens the windows that
// exist (flags, ALU, emulator screen).
#pragma once

#include <QMainWindow>

namespace zx {

class frmFLAGS;
class frmALU;
class frmScreen;

class frmWorkbench : public QMainWindow {
  Q_OBJECT
 public:
  frmWorkbench(frmFLAGS& flags, frmALU& alu, frmScreen& screen, QWidget* parent = nullptr);

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace zx
