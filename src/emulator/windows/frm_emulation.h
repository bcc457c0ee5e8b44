// frmEmulation: the emulator window. The register panel at the left, the memory and
// disassembly panes side by side with a splitter between them, the run controls along the top
// and a row of buttons at the bottom; the "file" pop-up menu (right button on "Load" or
// "reload") and the "aux" pop-up menu ("aux" button). The state lives in the core
// (EmulatorFrontEnd); the window paints it and hands it the events. The step timer runs one
// instruction per tick.
//
// Closing the window only hides it: the run and any input wait stop, the screen, ALU, FPU and
// flags windows hide and the other tool windows close (ON_EMULATOR_HIDE_PART2).
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "emulator/front_end.h"
#include "emulator/pane_view.h"
#include "emulator/windows/tool_window_openers.h"

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QSlider;
class QTimer;

namespace zx {

class frmScreen;
class frmFLAGS;
class frmALU;

// picMemList / picDisList: a pane that paints through a callback and hands on its events.
class PanePicture : public QWidget {
  Q_OBJECT
 public:
  explicit PanePicture(QWidget* parent);
  int rowHeight() const;
  int rows() const;
  std::function<void(QPainter&)> paint;
  std::function<void(int button, int row)> mouseDown;
  std::function<void()> doubleClick;
  std::function<void(int keyCode)> keyDown;
  std::function<void()> resized;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  mutable int rowHeight_ = 0;  // of the current font; 0: not measured yet
};

class frmEmulation : public QWidget, public PaneView {
  Q_OBJECT
 public:
  frmEmulation(EmulatorFrontEnd& front, frmScreen& screen, frmFLAGS& flags, frmALU& alu,
               QWidget* parent = nullptr);
  ~frmEmulation() override;

  EmulatorFrontEnd& front() { return front_; }
  // Tool windows the menus and buttons open (filled by start-up; empty slots do nothing).
  ToolWindowOpeners openers;
  // Shows the first window (the editor) restored, when the user closes this window.
  std::function<void()> showEditor;

  // Loading: processor reset, registers, machine set-up, both panes at 0050:0000.
  void Form_Load();
  void DoShowMe();
  // The user's close (close box, "close the emulator").
  void closeByUser();
  void ON_EMULATOR_HIDE_PART2();
  // The program ends: a close unloads the window instead of hiding it.
  void allowUnload() { allowUnload_ = true; }

  // ---- controls --------------------------------------------------------------------------------
  QPushButton* cmdLoad;
  QPushButton* cmdReload;
  QPushButton* cmdBack;
  QPushButton* cmdStep;
  QPushButton* chkAutoStep;
  QFrame* picWaitingForInput;
  QLabel* lblWaitingForInput;
  QPushButton* cmdStopInput;
  QSlider* scrollStepDelay;
  QLabel* lblStepTime;
  QLineEdit* txtIntegratedMemoryAddr;
  QLabel* lblHW_INTERRUPT;
  QLineEdit* txtDisAddr;
  QGroupBox* fraRegisters;
  std::array<QLineEdit*, REGISTER_BOX_COUNT> registerBoxes{};
  PanePicture* picMemList;
  QScrollBar* scrollMem;
  QWidget* picDragger;
  PanePicture* picDisList;
  QScrollBar* scrollDis;
  QPushButton* cmdDOS;
  QPushButton* cmdReset;
  QPushButton* cmdALU;
  QPushButton* cmdVars;
  QPushButton* cmdStack;
  QPushButton* cmdFlags;
  QTimer* timerStep;
  QTimer* timerResume;

  // "file" pop-up menu.
  QMenu* popLoad;
  QAction* mnuLoad;
  QAction* mnuReLoad;
  QAction* mnuResetEmulator_and_RAM;
  QAction* mnuCommandLineParameters;
  QAction* mnuSaveCurrentState;
  QAction* mnuLoadPreviousState;
  std::array<QAction*, 23> mnuRecent{};   // "Recent 1".."Recent 4", the rest "", all hidden
  QAction* mnuExit;
  // "aux" pop-up menu.
  QMenu* mnuAUX;
  QAction* mnuMemory_AUX;
  QAction* mnuAlu_AUX;
  QAction* mnuAUX_FPU;
  QAction* mnuAUX_stop_on_condition;
  QAction* mnuSymbol_AUX;
  QAction* mnuListing_AUX;
  // The calculators and the code chart, at the end of the "aux" menu.
  QAction* mnuEvaluator;
  QAction* mnuCalculator;
  QAction* mnuAsciiCodes;
  QAction* mnuWriteBinToFloppy;
  // "examples" of the "file" menu, filled when it first opens.
  QMenu* mnuSamples;
  void fillExamples();

  // Sets the enabled states of a pop-up menu's items, as its opening does.
  void preparePopLoad();
  void prepareAux();
  // "memory" of the aux menu: the memory window at CS:IP.
  void mnuMemory_AUX_Click();
  // "listing" and "symbol table": the file opened through the desktop's opener; when that
  // cannot start, or ends with a failure, a message names the file.
  void openTextFile(const std::string& suffix);
  // The desktop's opener, given the file as its one argument.
  std::string desktopOpener = "xdg-open";
  // Splitter: moves it to this left (clamped) and arranges the panes.
  void moveSplitter(int left);
  void arrange_panes();

  // ---- PaneView -----------------------------------------------------------------------------
  bool emulatorVisible() override;
  int memoryRows() override;
  int disassemblyRows() override;
  void memoryPaneChanged() override;
  void disassemblyPaneChanged() override;
  void memoryAddressTextChanged() override;
  void disassemblyAddressTextChanged() override;
  void registerBoxChanged(int box) override;
  bool deferToolWindows() override;
  void toolWindowsBehind() override;
  void runControlsChanged() override;
  void scheduleResume(int ms) override;
  void stepBackEnabled(bool enabled) override;
  void hardwareInterruptLabel(bool shown, uint8_t number) override;
  void windowCaptionChanged(const std::string& caption) override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void buildControls();
  void buildMenus();
  void paintMemory(QPainter& p);
  void paintDisassembly(QPainter& p);
  void registerBoxEdited(int box, const QString& text);
  void applyStepTimer();
  // While a run goes on, the panes, boxes and address boxes repaint at most every viewTimer
  // interval; a stop, and every step outside a run, shows them at once.
  bool deferViews() const;
  void scheduleViews();
  void flushViews();
  void applyRegisterBox(int box);
  // A pane's rows as last asked to repaint, which is also what every paint of the pane draws:
  // a change repaints only the rows that differ.
  struct PaintedRows {
    bool valid = false;
    int state = 0;  // what paints instead of rows (cleared, out of memory, no lines)
    std::vector<std::string> text;
    std::vector<int> mark;
    std::vector<int> glyph;  // memory rows: the byte shown as its character, or -1 (a name)
  };
  void repaintChangedRows(PanePicture* pane, QScrollBar* bar, PaintedRows& was, PaintedRows&& now);
  PaintedRows memoryRowsNow() const;
  PaintedRows disassemblyRowsNow() const;
  PaintedRows paintedMem_, paintedDis_;
  QTimer* viewTimer = nullptr;
  bool memDirty_ = false, disDirty_ = false, memAddrDirty_ = false, disAddrDirty_ = false;
  bool toolsDirty_ = false;
  std::array<bool, REGISTER_BOX_COUNT> boxDirty_{};
  EmulatorFrontEnd& front_;
  frmScreen& screen_;
  frmFLAGS& flags_;
  frmALU& alu_;
  bool allowUnload_ = false;
  bool placed_ = false;  // the first showing has placed the window
  bool updatingBoxes_ = false;
  bool updatingControls_ = false;
  int draggerDownX_ = 0;
  bool draggerDown_ = false;
};

}  // namespace zx
