/*
 * Runs the program's first window while the editor is absent. Its menus show the emulator and its
 * windows, or load a chosen file into the emulator. The command-line handler trims and unquotes a
 * path, resolves it with resolve_file_path, then either leaves it alone (source and text files) or
 * shows the emulation window and loads it there. Closing this window closes every other window and
 * quits the application.
 */
#include "ide/windows/frm_workbench.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <cctype>
#include <filesystem>

#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "display/windows/frm_screen.h"
#include "emulator/windows/frm_emulation.h"
#include "foundation/lang.h"
#include "foundation/messages.h"
#include "foundation/program_folder.h"

namespace zx {

namespace {

// The extensions that open in the editor (searched as one text, without regard to case).
constexpr const char* TEXT_EXTENSIONS =
    ".cpp,.java,.vb,.c,.ini,.cgi,.inf,.binf,.pl,.js,.bat,.txt,.doc,.htm,.html,.log,.symbol,.inc,"
    ".bas,.h,.hla,.lst,.list,.asm_,.txt_,.html_,.cpp_,.java_,.vb_,.c_,.js_,.bat_,.doc_,.htm_,"
    ".log_,.symbol_,.inc_,.bas,.h_,.pdf,.pdf_,.iss,.~asm,.cs";

std::string upper(std::string s) {
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Only spaces are trimmed; tabs stay.
std::string trimBlanks(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return s.substr(a, b - a);
}

}  // namespace

std::string extract_extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t sep = path.find_last_of("/\\");
  // A dot inside a folder name is no extension: "C:\a.b\prog" gives "", while "prog.com" gives
  // ".COM".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return "";
  return upper(path.substr(dot));
}

frmWorkbench::frmWorkbench(frmFLAGS& flags, frmALU& alu, frmScreen& screen, frmEmulation& emulation,
                           const ProgramFolder& folder, QWidget* parent)
    : QMainWindow(parent), emulation_(emulation), folder_(folder) {
  setWindowTitle("Zentrix");
  QMenu* file = menuBar()->addMenu("&file");
  file->addAction("load executable...", [this, &emulation] {
    const QString path = QFileDialog::getOpenFileName(this, "load executable", QString::fromStdString(folder_.root().string()));
    // An empty path means the dialog was cancelled: nothing is shown or loaded.
    if (path.isEmpty()) return;
    emulation.DoShowMe();
    emulation.front().load(path.toStdString());
  });
  QMenu* view = view_ = menuBar()->addMenu("&view");
  view->addAction("emulator", [&emulation] { emulation.DoShowMe(); });
  view->addAction("flags", [&flags] { flags.DoShowMe(); });
  view->addAction("ALU", [&alu] { alu.DoShowMe(); });
  view->addAction("emulator screen", [&screen] { screen.DoShowMe(); });

  auto* text = new QLabel(
      "Zentrix - 8086 assembler and emulator.\n\n"
      "The source editor and the assembler are not built yet.\n"
      "\"file\" loads a program into the emulator; \"view\" opens the emulator and its windows.",
      this);
  text->setMargin(16);
  setCentralWidget(text);
}

std::string frmWorkbench::resolve_file_path(const std::string& path) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (path.empty()) return "";
  const fs::path p(path);
  // The error_code overload of exists makes a path that cannot be checked count as missing instead
  // of throwing.
  if (p.is_absolute()) return fs::exists(p, ec) ? path : "";
  const fs::path inFolder = folder_.root() / p;
  return fs::exists(inFolder, ec) ? inFolder.string() : "";
}

void frmWorkbench::PROCESS_CMD_Line(std::string path) {
  try {
    if (path.empty()) return;
    path = trimBlanks(path);
    // A quoted path drops whatever follows its closing quote: "\"my prog.com\" /x" becomes "\"my
    // prog.com\"", and the next step strips the quotes to "my prog.com".
    if (!path.empty() && path.front() == '"') {
      const size_t close = path.find('"', 1);
      if (close != std::string::npos) path = path.substr(0, close + 1);
    }
    if (path.size() >= 2 && path.front() == '"') path = path.substr(1, path.size() - 2);
    const std::string resolved = resolve_file_path(path);
    if (resolved.empty()) {
      prompter().message(cMT("file not found:") + "\r\n" + path, "Zentrix");
      return;
    }
    const std::string e = extract_extension(path);
    if (e == ".ASM") return;  // the editor's
    // The empty entry makes a file without an extension load as an executable; otherwise find("")
    // in the next check would match at offset 0 and leave it to the editor.
    static const char* const EXECUTABLE[] = {".EXE", ".BIN", ".BOOT", ".COM", ".COM_", ".BIN_", ".EXE_", ""};
    bool executable = false;
    for (const char* x : EXECUTABLE) executable = executable || e == x;
    // An extension in neither list, such as .XYZ, also goes to the emulator.
    if (!executable && upper(TEXT_EXTENSIONS).find(e) != std::string::npos) return;  // the editor's
    emulation_.DoShowMe();
    emulation_.front().load(resolved);
  } catch (const std::exception& ex) {
    // The exception's text is lower-cased and reported together with the path.
    std::string what = ex.what();
    for (char& c : what) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    prompter().message("PROCESS_CMD_Line: " + what + "\r\n" + path, "Zentrix");
  }
}

void frmWorkbench::closeEvent(QCloseEvent* event) {
  event->accept();
  // The other windows get their close events before the event loop is told to quit.
  QApplication::closeAllWindows();
  QApplication::quit();
}

}  // namespace zx
