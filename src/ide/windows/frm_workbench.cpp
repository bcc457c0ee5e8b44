#include "ide/windows/frm_workbench.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>

#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "display/windows/frm_screen.h"

namespace zx {

frmWorkbench::frmWorkbench(frmFLAGS& flags, frmALU& alu, frmScreen& screen, QWidget* parent)
    : QMainWindow(parent) {
  setWindowTitle("Zentrix");
  QMenu* view = menuBar()->addMenu("&view");
  view->addAction("flags", [&flags] { flags.DoShowMe(); });
  view->addAction("ALU", [&alu] { alu.DoShowMe(); });
  view->addAction("emulator screen", [&screen] { screen.DoShowMe(); });

  auto* text = new QLabel(
      "Zentrix - 8086 assembler and emulator.\n\n"
      "The assembler and the emulator window are not built yet;\n"
      "the view menu opens the debugger windows that are.",
      this);
  text->setMargin(16);
  setCentralWidget(text);
}

void frmWorkbench::closeEvent(QCloseEvent* event) {
  event->accept();  // the editor's closing ends the program
}

}  // namespace zx
