// Run control of the emulator window (Qt-free): the "single step" button, the "run" check box
// with its step timer and step delay, the step driver PROCESS_SINGLE_STEP, run-until, "set CS:IP
// to selected position", the reload offer after the program ended, the stop operations and the
// waiting-for-input state.
//
// The window owns the timer: it starts it while timerEnabled() holds, with interval stepDelay(),
// and calls timerStep_Timer() on each tick (one instruction per tick). A step never starts inside
// another: while one runs (including a reload question it asks) ticks and clicks do nothing.
//
// Waits: a service that waits (console input, INT 15h AH=86h, the printer handshake) leaves IP
// on the BIOS trap. The step is then pending: the waiting-for-input panel shows for console
// input, no other step starts, and the window calls resumeStep() when PaneView::scheduleResume
// asks (the wait can complete, or its time has passed); the same instruction runs again and the
// step ends as usual. A stop drops the pending step; the program waits again when resumed.
#pragma once

#include <cstdint>
#include <string>

#include "emulator/pane_view.h"
#include "emulator/tool_windows.h"

namespace zx {

class Emulator;
class RegisterPanel;
class DisassemblyPane;

class RunControl {
 public:
  RunControl(Emulator& e, PaneView& view, ToolWindowHooks& tools, RegisterPanel& regs,
             DisassemblyPane& dis);

  // ---- what the window shows --------------------------------------------------------------
  bool runChecked() const { return runChecked_; }
  bool timerEnabled() const { return timerEnabled_; }
  int stepDelay() const { return stepDelay_; }
  bool stepEnabled() const { return stepEnabled_; }
  // The waiting-for-input panel is shown ("single step" and "run" hidden).
  bool waitingForInput() const { return waitingPanel_; }
  // The step-delay slider and its label are enabled (not while an input waits).
  bool delayControlsEnabled() const { return delayControlsEnabled_; }
  std::string runCaption() const { return runChecked_ ? "" : "run"; }
  std::string stepDelayCaption() const;
  // A step has started and not ended (it may wait).
  bool stepPending() const { return pending_; }
  // No step runs right now: commands that change the machine may run.
  bool idle() const { return !busy_; }

  // ---- commands ----------------------------------------------------------------------------------
  void cmdStep_Click();
  void timerStep_Timer();
  // The "run" check box changed (by the user or by code).
  void chkAutoStep(bool checked);
  void mnuRun_Click() { chkAutoStep(true); }
  void stopAutoStep();
  void stopEverything();
  void cmdStopInput_Click();
  int get_Step_Delay() const { return stepDelay_; }
  // 1..1000; any other value changes nothing. Restarts a run with the new delay.
  void set_Step_Delay(int delay);
  void mnuRunUntilSelected_Click();
  void mnu_set_CS_IP_to_selected_Click();
  bool ask_Reload_If_Terminated();
  void PROCESS_SINGLE_STEP();
  // The window's scheduled re-run of a pending step.
  void resumeStep();

  // ---- from the core ------------------------------------------------------------------------------
  void inputWaitSatisfied();
  void rerunStepAfter(int ms);
  void stopRunForLoad();
  void ctrlBreak();
  void stepDelayControlsEnabled(bool enabled);

 private:
  void runInstruction();
  void finishStep();
  void dropPendingStep();
  void showWaitingPanel(bool shown);
  void changed();
  Emulator& e_;
  PaneView& view_;
  ToolWindowHooks& tools_;
  RegisterPanel& regs_;
  DisassemblyPane& dis_;

  bool runChecked_ = false;
  bool timerEnabled_ = false;
  int stepDelay_ = 1;
  bool stepEnabled_ = true;
  bool waitingPanel_ = false;
  bool delayControlsEnabled_ = true;
  bool busy_ = false;          // a step or its reload question runs now
  bool pending_ = false;       // a started step waits to run its instruction again
  bool fromButton_ = false;    // the pending step came from "single step"
  bool timedWait_ = false;     // the running instruction asked for a re-run after a time
  int timedWaitMs_ = 0;
};

}  // namespace zx
