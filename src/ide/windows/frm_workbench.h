// The program's first window while the editor, the assembler and the emulator window are still
// to come: it opens the windows that exist (flags, ALU, emulator screen) and closing it ends the
// program, as closing the editor will.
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
