// "write .bin file to virtual floppy drive": loads a binary file at 0100:0000 and writes it
// sector by sector into FLOPPY_0..FLOPPY_3 of the program folder from a chosen cylinder, head
// and sector on. "close" only hides the dialog.
#pragma once

#include <functional>

#include "cpu/machine.h"
#include "foundation/program_folder.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zx {

class frmWriteBinToFloppy : public QWidget {
  Q_OBJECT
 public:
  frmWriteBinToFloppy(Machine& m, const ProgramFolder& folder, QWidget* parent = nullptr);

  QLineEdit* txtPathToBinFile = nullptr;
  QLabel* lblSectorsInBootFile = nullptr;
  QComboBox *comboDriveNumber = nullptr, *comboCylinder = nullptr, *comboHead = nullptr, *comboSector = nullptr;
  QPushButton *cmdWrite = nullptr, *cmdCancel = nullptr;

  void cmdWrite_Click();
  // The emulator window gets the focus back after "close".
  std::function<void()> focusEmulator;
  // After a write: the memory at 0100:0000 changed and the program counts as finished.
  std::function<void()> afterWrite;

 private:
  Machine& m_;
  const ProgramFolder& folder_;
};

}  // namespace zx
