// The source editor: the program's first window. It holds the source in one text box, remembers
// the file it came from and offers the file commands, the examples and the block commands. Only
// the "file" menu with "emulate" and "exit" is shown; the other commands are actions of the
// window (the block commands keep their hot keys) that the emulator window's menus call.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/program_folder.h"
#include "ide/source_file.h"

class QPlainTextEdit;
class QString;
class QLabel;
class QAction;
class QTimer;

namespace zx {

class Assembler;
class CompileSession;
class frmInfo;
class SourceEdit;

enum class SaveAnswer { Yes, No, Cancel };

class frmMain : public QMainWindow {
 public:
  explicit frmMain(const ProgramFolder& folder, QWidget* parent = nullptr);
  ~frmMain() override;

  // Filled by start-up ------------------------------------------------------
  // The compile: the assembler and the status window that shows its reports. Without them a
  // compile command only shows the emulator.
  void setCompiler(Assembler* assembler, frmInfo* info);
  // The compile hands its output to the emulator: the emulator's bTERMINATED is cleared (an
  // empty text shows the emulator instead), the written file is loaded (`show`: the window is
  // shown already).
  std::function<void()> clearTerminated;
  std::function<void(const std::string& path, bool show)> loadBuiltFile;
  // "show emulator".
  std::function<void()> showEmulator;
  // A file the editor's open command sends to the emulator (as_binary: any other extension).
  std::function<void(const std::string& path, bool as_binary)> loadInEmulator;
  std::function<void()> showEvaluator, showBaseConverter, showAsciiChart;
  // The save question (Yes/No/Cancel, default Yes); a message box unless replaced (tests).
  std::function<SaveAnswer(const std::string& text, const std::string& title)> askSaveChanges;
  // Runs once the window has closed for good (start-up ends the program there).
  std::function<void()> closed;

  // Commands -----------------------------------------------------------------
  // Opens `path` (asked for when empty) in the editor or hands it to the emulator. False when
  // nothing was opened.
  bool openSourceFile(std::string path, bool bFORCE_TO_EDIT = false, bool bEXAMPLES = false);
  // An empty source without a file (every template is empty).
  bool create_NEW_source(int iTEMPLATE_NUM = -1, bool bUSE_FASM = false);
  // Saves to `path` (asked for when empty; the answer is written back). False when not saved.
  bool save_source_file(std::string& path);
  void cmdNew_Click_PUBLIC() { create_NEW_source(-1, false); }
  void cmdLoad_Click_PUBLIC() { openSourceFile({}, false, false); }
  void mnuSample_CLICK_from_Emulator(int index);
  void mnuRecent_CLICK_from_NICE_STARTUP(int index);
  void commentBlock();
  void uncommentBlock();
  // The compile request (bLOAD: load the written file, bSHOW: show the emulator; the third flag
  // is accepted and not read).
  void compile_and_build(bool bLOAD, bool bSHOW, bool bIGNORED);
  // Selects editor line `line` (0-based) and shows it, clear of the compile status window.
  void selectLine(int line);
  // True while a compile runs (between its start and its last slice).
  bool compiling() const { return session_ != nullptr; }
  // Runs `f` now when no compile runs, else once the compile has unwound.
  void whenIdle(std::function<void()> f);
  // The status window's Close: the compile stops at its next slice.
  void stopCompile();
  // One slice of the compile (the timer's work).
  void compileTick();
  QTimer* timerCompile = nullptr;

  // bSOURCE_MODIFIED: whether the text differs from the text last opened, saved or made new.
  bool is_source_modified() const;
  const std::string& sOpenedFile() const { return sOpenedFile_; }
  // The editor text as the file's bytes (each line's end as the file has it, Windows-1252). Only
  // for a text the file can store (nothing is lost: see save_source_file).
  std::string sourceBytes() const;
  std::string baseCaption() const { return sBASE_CAPTION; }

  QPlainTextEdit* txtInput = nullptr;
  QLabel* frameLoading = nullptr;
  QAction* mnuNew = nullptr;
  QAction* mnuLoad = nullptr;
  QAction* mnuSave = nullptr;
  QAction* mnuSaveAs = nullptr;
  QAction* mnuEmulate = nullptr;
  QAction* mnuExit = nullptr;
  QAction* mnuCommentBlock = nullptr;
  QAction* mnuUncommentBlock = nullptr;
  QAction* mnuCompile = nullptr;
  QAction* mnuCompileAndEmulate = nullptr;
  QAction* mnuCompileAndEmulate_2 = nullptr;
  QAction* mnuEmulator = nullptr;
  QAction* mnuEvaluator = nullptr;
  QAction* mnuCalculator = nullptr;
  QAction* mnuAsciiCodes = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRect selectedLineRect() const;
  void keepSelectedLineClearOf(QWidget* cover);
  bool guardUnsaved();
  // The text as it is now is the opened, saved or new one.
  void markUnmodified();
  bool read_source_file(const std::string& path);
  void replaceSelection(const std::string& heading, std::string (*change)(std::string_view));
  QAction* menuAction(QWidget* menu, const char* name, const std::string& caption, std::function<void()> f);
  void hiddenAction(const char* name, const QString& caption, std::function<void()> f,
                    const QKeySequence& keys = {});

  const ProgramFolder& folder_;
  std::string sOpenedFile_;
  // That file's version when it was read or last saved (whether its name was a link, and to what
  // file): another version found there at a save was written by someone else.
  SourceVersion openedVersion_;
  // The text box (txtInput) with the end of each of its lines.
  SourceEdit* source_ = nullptr;
  std::string sBASE_CAPTION;
  bool closing_ = false;

  // The compile.
  class HandOver;
  void compileEnded();
  void compileCommandsEnabled(bool enabled);
  Assembler* assembler_ = nullptr;
  frmInfo* info_ = nullptr;
  std::unique_ptr<HandOver> handOver_;
  std::unique_ptr<CompileSession> session_;
  std::vector<std::function<void()>> afterCompile_;
  bool closeAfterCompile_ = false;
};

}  // namespace zx
