// The flags window "flags": one drop-down cell per flag ("0", "1"), red for 1 and blue for 0.
//
// The flags live in the machine (Machine::flags); the window shows them. It listens to flag
// writes through the HookHub that the machine's hooks point to, so every write, by an
// instruction or by the user, updates its cell and colour at once while the window is shown;
// writes made while it is hidden cost no widget work and appear when it is shown again. The
// user's choice in a cell writes the flag through Machine::setFlag.
//
// Closing the window only hides it; unloadForGood() (shut-down) really closes it and clears
// Machine::bFRM_FLAGS_LOADED. Key-down events go to the emulator's function-key table.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "cpu/machine.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace zx {

class HookHub;

class frmFLAGS : public QWidget {
  Q_OBJECT
 public:
  // `hub` must be the hooks object of `m` (or be reached from it) and outlive the window.
  frmFLAGS(Machine& m, HookHub& hub, QWidget* parent = nullptr);
  ~frmFLAGS() override;

  // Shows the window, restored when minimised, with the keyboard.
  void DoShowMe();
  // Closes the window for good (program shut-down).
  void unloadForGood();

  // The cell of a flag.
  QComboBox* cell(Flag f) const { return cells_[f]; }
  // While the emulator runs: cell changes and the flag analysis are gathered and done at most
  // every `ms` milliseconds. 0 (not running) shows every write at once and catches up now.
  void setCellDelay(int ms);

  // frmFlagAnalyzer.DoShowMe, run by the "analyse" button (filled by the debugger tools).
  std::function<void()> showFlagAnalyzer;
  // frmFlagAnalyzer.AnalyzeFlags: set while the flag analyser is loaded, empty otherwise. After
  // flag writes it runs once the current step (or user action) is over.
  std::function<void()> analyzeFlags;

  // The window that opens the flags window (the emulator): the window's own place gives way to
  // one beside it where the window would cover it there.
  QPointer<QWidget> openedFrom;

  // Controls, by their names.
  QFrame* fraFlags = nullptr;
  std::array<QLabel*, FLAG_COUNT> lblFLAGS{};
  QComboBox *cbCF = nullptr, *cbZF = nullptr, *cbSF = nullptr, *cbOF = nullptr;
  QComboBox *cbPF = nullptr, *cbAF = nullptr, *cbIF = nullptr, *cbDF = nullptr;
  QPushButton* cmdAnalize = nullptr;

  // Text colours of the cells.
  static const QColor& colourOne();   // red
  static const QColor& colourZero();  // blue

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void flag_combo_clicked(Flag f);
  void showCell(Flag f);
  void scheduleAnalysis();

  Machine& m_;
  HookHub& hub_;
  int listenerId_ = 0;
  std::array<QComboBox*, FLAG_COUNT> cells_{};
  std::array<int, FLAG_COUNT> shownColour_{};  // -2: not yet coloured, else the value coloured for
  bool analysisPending_ = false;
  bool cellsBehind_ = false;  // flags written while hidden: the cells catch up when shown
  int cellDelay_ = 0;
  bool analysisBehind_ = false;
  QTimer* cellTimer_ = nullptr;
  void catchUp();
  bool unloading_ = false;
  bool placed_ = false;
};

}  // namespace zx
