// The program's first window while the editor is still to come: it opens the windows that exist
// (the emulator window, flags, ALU, emulator screen), loads a program into the emulator from its
// "file" menu, and dispatches the command line. Closing it ends the program, as closing the
// editor will.
#pragma once

#include <QMainWindow>
#include <QMenu>
#include <string>

namespace zx {

class frmFLAGS;
class frmALU;
class frmScreen;
class frmEmulation;
class ProgramFolder;

class frmWorkbench : public QMainWindow {
  Q_OBJECT
 public:
  frmWorkbench(frmFLAGS& flags, frmALU& alu, frmScreen& screen, frmEmulation& emulation,
               const ProgramFolder& folder, QWidget* parent = nullptr);

  // The command line's file: executables and images load into the emulator, which is shown;
  // source and text files are for the editor (not built yet); a missing file is reported.
  void PROCESS_CMD_Line(std::string path);
  // The path itself when it is absolute and exists, else the program folder's file of that
  // name when it exists, else "".
  std::string resolve_file_path(const std::string& path) const;
  // The "view" menu (start-up adds the calculators of the tools layer).
  QMenu* viewMenu() const { return view_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QMenu* view_ = nullptr;
  frmEmulation& emulation_;
  const ProgramFolder& folder_;
};

// The upper-cased extension, dot included, when a "." follows the last folder separator; else "".
std::string extract_extension(const std::string& path);

}  // namespace zx
