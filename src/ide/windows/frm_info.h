// frmInfo, "assembler status": the one place where a compile reports. A progress bar, the pass
// label with its dot animation while the text is preprocessed, the line being assembled, the
// status lines and the error lines of the last pass (each with the editor line that caused
// it). Close and Esc stop a compile and hide the window.
//
// Beside the lists: a pop-up menu that copies a status or error line (or all of them) to the
// clipboard, files dropped on the window or any of its controls open as a command line would,
// and the hidden "external" menu with "debug.exe" (F12), "command prompt" and "run".
//
// The window follows a compile as its ReportListener: it shows what the assembler reports and
// never reaches into the compile itself; Close and a drop go to the editor through the slots.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "assembler/assembler.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;

namespace zx {

// picProgressHolder: a white box with the blue bar in it.
class ProgressHolder : public QWidget {
 public:
  explicit ProgressHolder(QWidget* parent);
  // Right edge of the bar in twips; 50 when the bar is empty.
  float progress_position = 50;
  // Lower edge of the bar in twips (height - 100, set at every resize).
  float progress_bar_height = 170;
  bool empty = true;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
};

class frmInfo : public QWidget, public ReportListener {
 public:
  explicit frmInfo(QWidget* owner = nullptr);

  // ---- filled by the editor and start-up ------------------------------------------------------
  // True while a compile runs: the copy pop-up is refused then.
  std::function<bool()> isCompiling;
  // Close or Esc: the compile in progress stops (it unwinds at its next slice).
  std::function<void()> stopCompile;
  // Gives the focus back to the editor window.
  std::function<void()> focusEditor;
  // A file dropped on the window: opened as the command line opens it.
  std::function<void(const std::string& path)> processCommandLine;
  // A click on an error line that names an editor line (0-based): the editor selects it.
  std::function<void(int line)> selectEditorLine;

  // The file that the last build wrote, offered to "debug.exe" (empty: none).
  std::string sEXTERNAL_RUN_FILE;
  // Enables or disables "debug.exe" and "run" together.
  void enableExternalEntries(bool enabled);

  // ---- public operations -----------------------------------------------------------------------
  void addStatus(const std::string& text);
  void clearStatus();
  // Clears the shown errors (the assembler keeps its own error buffer).
  void clearErrorBuffer_and_Text();
  void showErrors(const std::vector<std::string>& lines);
  void show_precompile_animation();
  void stop_precompile_animation(bool bSHOW_ERRORS);
  void show_FULL_progress_bar();
  void show_EMPTY_progress_bar();
  // Moves the bar's right edge on by `fStep` twips.
  void updatePROGRESS(float fStep);
  // The bar filled to `fraction` (0..1) of its width.
  void setProgressFraction(double fraction);
  void set_current_text_fast(const std::string& text);
  void set_current_text_cool(const std::string& text);
  void set_forcus_from_current_text();
  void setPassLabel(const std::string& text);

  // One tick of the dot animation (the timer's work).
  void animationTick();
  int animation_count = 0;

  // Close and Esc.
  void closeAction();
  // "copy selected line" / "copy all" of the list the pop-up was opened on (1 status, 2 errors).
  void copySelectedLine();
  void copyAll();
  // Right button on a list: opens the copy pop-up unless a compile runs. True when it opened.
  bool openCopyPopup(int list);
  int copy_source_list = 0;
  // "debug.exe" and "run".
  void mnuDebugEXE_Click();
  void mnuExternalRun_Click() {}
  // Files dropped: the Close action, then the first file through the command line.
  void filesDropped(const std::vector<std::string>& paths);
  // The editor line an error line names ("(12) ..." gives 12), -1 when none.
  static int errorLineNumber(const std::string& errorLine);

  // ---- ReportListener ----------------------------------------------------------------------------
  void status_added(const std::string& line) override { addStatus(line); }
  void status_cleared() override { clearStatus(); }
  void errors_shown(const std::vector<std::string>& lines) override { showErrors(lines); }
  void current_text(const std::string& text, bool cool) override;
  void pass_label(const std::string& text) override { setPassLabel(text); }
  void animation(bool running) override;
  void progress(float position, bool empty) override;

  // ---- controls ----------------------------------------------------------------------------------
  ProgressHolder* picProgressHolder = nullptr;
  QLabel* lblPASS_NUMBER = nullptr;
  QListWidget* lstStatus = nullptr;
  QLineEdit* txtCURRENT = nullptr;
  QListWidget* lstErr = nullptr;
  QPushButton* cmdClose = nullptr;
  QTimer* timerAnimation = nullptr;
  QMenu* mnuExternal = nullptr;
  QAction* mnuDebugEXE = nullptr;
  QAction* mnuCommandPrompt = nullptr;
  QAction* mnuExternalRun = nullptr;
  QMenu* mnuCopyPopup = nullptr;
  QAction* mnuCopyLine = nullptr;
  QAction* mnuCopyAll = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QListWidget* copyList() const;
  bool centred_ = false;
};

}  // namespace zx
