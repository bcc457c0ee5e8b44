// The debugger tool windows of one machine: each is created when first shown and deleted when
// the user closes it. The emulator window opens them through the show... members and calls
// afterStep() whenever it has shown the registers (after a step, a step back, a load or a
// reset): only the windows that are open are refreshed, and each rewrites only what changed.
//
// The step driver tests stopCondition() after every instruction while its window is open
// (StopCondition::bFRM_STOP_ON_CONDITION_LOADED).
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "cpu/machine.h"
#include "emulator/stop_condition.h"
#include "foundation/program_folder.h"
#include "tools/floppy_writer.h"
#include "tools/variables.h"

namespace zx {

class HookHub;
struct Services;
class frmFLAGS;
class frmFlagAnalyzer;
class frmFPU;
class frmStack;
class frmExtendedViewer;
class frmMemory;
class frmStopOnCondition;
class frmWriteBinToFloppy;
class frmSymbolTableViewer;
class frmBaseConvertor;
class frmEvaluator;
class frmASCII_CHARS;
class frmVars;
class ToolWindow;

class ToolWindows : public QObject {
  Q_OBJECT
 public:
  // `flags` (may be null) gets its "analyse" button wired to the flag analyser.
  ToolWindows(Machine& m, HookHub& hub, const ProgramFolder& folder, frmFLAGS* flags = nullptr);
  ~ToolWindows() override;

  void showFlagAnalyzer();
  void showFPU();
  void showStack();
  void showExtendedViewer();
  // A double-click on a register box: the viewer watches that 16-bit register ("AX".."ES").
  void showRegisterInViewer(std::string_view name);
  // The viewer watches the memory word at segment:offset; opened from `from` (null: the
  // emulator window).
  void showMemoryWordInViewer(uint16_t segment, uint16_t offset, QWidget* from = nullptr);
  // The "memory" command: the window at `address` ("CS:IP" as "0700:0100").
  void showMemory(const std::string& address);
  // A program load closes the memory window: its address text when it was open (it closes
  // now, so that reopenMemoryWindow makes a new one), else nothing.
  std::optional<std::string> closeMemoryWindow();
  // After the load: the memory window at `address` again, where the closed one was, with the
  // keyboard only where the closed one had it (it takes the front from no other window).
  void reopenMemoryWindow(const std::string& address);
  void showStopOnCondition(const std::string& emulatorAddressText = "0000:0000");
  // The floppy writer, owned by and (when first shown) centred over `owner`, the emulator
  // window; its path box shows `openedExecutable`. Nothing opens until the links below are set.
  void showWriteBinToFloppy(const std::string& openedExecutable, QWidget* owner = nullptr);
  // The floppy writer's links, set by the program: the services that write the sectors, and the
  // emulator's load of the file as the program at 0100:0000.
  Services* floppyServices = nullptr;
  tools::LoadAt0100 loadBinaryAt0100;
  // The floppy writer's "close": the emulator window gets the focus back.
  std::function<void()> focusEmulator;
  void showSymbolTable(const std::string& path);
  // The calculators and the chart, opened from `from` (null: the emulator window).
  void showBaseConverter(QWidget* from = nullptr);
  void showCalculator(QWidget* from = nullptr);
  void showAsciiChart(QWidget* from = nullptr);
  void showVars();
  // The emulator window, set by the program: the window that a tool window is opened from
  // (and first opens beside) unless it is opened from another one (the flags window, the stack
  // or memory window, the editor).
  QPointer<QWidget> emulatorWindow;
  // A program was loaded from `programPath`: read its symbol file and refresh the variables.
  void load_SYMBOL_TABLE_from_FILE(const std::string& programPath);
  tools::ProgramVariables& variables() { return vars_; }
  // The linear address the loaded program was placed at (filled by the emulator window).
  std::function<int32_t()> programLoadAddress;
  // Marks first..last yellow in the emulator's memory pane, scrolling it there, and sets the
  // memory and disassembly address boxes to first (filled by the emulator window).
  std::function<void(int32_t first, int32_t last)> selectMemoryYellow;
  // The screen's change-font command: the chart redraws in the screen's font.
  void screenFontChanged();

  // The emulator window closes: the open tool windows close (the FPU window only hides and
  // keeps being refreshed). Each, opened again, comes back where it was.
  void closeToolWindows();

  // After the registers were shown: refresh every open window.
  void afterStep();
  // A window wrote memory (a typed byte, a variable's edit): the others that show memory
  // (variables, memory, extended viewer) read it again.
  void memoryEditedBy(QWidget* writer);
  // True while the emulator window gathers the refreshes of a run (afterStep then follows at
  // its repaint pace): writes into the shown stack leave the stack window to that afterStep.
  std::function<bool()> deferStackWrites;
  // A register box was edited by the user: the viewer follows when it watches that register,
  // and the stack window when SS or SP changed.
  void registerEdited(std::string_view name16);

  StopCondition& stopCondition() { return stop_; }

  // Filled by the emulator window: show the registers again after the viewer wrote one.
  std::function<void()> registersChanged;

  // The open windows (null when closed), for the emulator window and tests.
  frmFlagAnalyzer* flagAnalyzer() const;
  frmFPU* fpu() const;
  frmStack* stack() const;
  frmExtendedViewer* viewer() const;
  frmMemory* memory() const;
  frmStopOnCondition* stopWindow() const;
  frmWriteBinToFloppy* floppyWriter() const;
  frmBaseConvertor* baseConverter() const;
  frmEvaluator* calculator() const;
  frmASCII_CHARS* asciiChart() const;
  frmVars* vars() const;

 private:
  Machine& m_;
  HookHub& hub_;
  const ProgramFolder& folder_;
  QPointer<frmFLAGS> flags_;
  StopCondition stop_;
  QPointer<frmFlagAnalyzer> analyzer_;
  QPointer<frmFPU> fpu_;
  QPointer<frmStack> stack_;
  QPointer<frmExtendedViewer> viewer_;
  void makeExtendedViewer(QWidget* from);  // made, not shown
  // A window just made, opened from `from` (null: the emulator window) the first time it shows.
  void opened(ToolWindow* window, QWidget* from = nullptr);
  // Where the windows that closed with the emulator were, by the kind of window.
  std::map<std::type_index, QRect> closedWithEmulator_;
  QPointer<frmMemory> memory_;
  QRect memoryFrame_;  // where the memory window that a load closed was
  bool memoryHadKeyboard_ = false;  // whether it was the active window
  // The memory window at `address`; a new one at `place` when that is valid (else beside the
  // window it is opened from). It takes the keyboard when `activate`.
  void showMemoryWindow(const std::string& address, QRect place, bool activate);
  QPointer<frmStopOnCondition> stopWindow_;
  QPointer<frmWriteBinToFloppy> floppy_;
  QPointer<frmSymbolTableViewer> symbols_;
  QPointer<frmBaseConvertor> converter_;
  QPointer<frmEvaluator> calculator_;
  QPointer<frmASCII_CHARS> ascii_;
  QPointer<frmVars> varsWindow_;
  tools::ProgramVariables vars_;
};

}  // namespace zx
