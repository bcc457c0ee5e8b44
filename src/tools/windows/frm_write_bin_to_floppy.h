// "write .bin file to virtual floppy drive": loads a binary file as the program at 0100:0000 and
// has the floppy service write it sector by sector into FLOPPY_0..FLOPPY_3 of the program folder
// from a chosen cylinder, head and sector on. A modeless tool window owned by the emulator
// window; "close" only hides it, its close box unloads it.
#pragma once

#include <functional>

#include "tools/floppy_writer.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zx {

class frmWriteBinToFloppy : public QWidget {
  Q_OBJECT
 public:
  // `load` puts the file at 0100:0000 as the program; `owner` is the emulator window.
  frmWriteBinToFloppy(Services& s, tools::LoadAt0100 load, QWidget* owner = nullptr);
  // Centres the dialog over its owner (over the screen without one).
  void centreOnOwner();

  QLineEdit* txtPathToBinFile = nullptr;
  QLabel* lblSectorsInBootFile = nullptr;
  QComboBox *comboDriveNumber = nullptr, *comboCylinder = nullptr, *comboHead = nullptr, *comboSector = nullptr;
  QPushButton *cmdWrite = nullptr, *cmdCancel = nullptr;

  void cmdWrite_Click();
  // The emulator window gets the focus back after "close".
  std::function<void()> focusEmulator;
  // After a load: the registers changed again (the write's AX) and the program counts as finished.
  std::function<void()> afterWrite;

 private:
  Services& services_;
  tools::LoadAt0100 load_;
};

}  // namespace zx
