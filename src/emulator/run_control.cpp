/*
 * Runs the program one instruction at a time, from the "single step" button or a timer tick. Both
 * reach PROCESS_SINGLE_STEP under busy_, so no step starts inside another. An instruction that
 * waits (console input or a timed re-run) leaves the step pending_, and resumeStep runs it again
 * when the view's scheduleResume fires. finishStep then commits step-back, refreshes the registers
 * and tool windows and ends run-until. The stop operations set bSTOP_EVERYTHING, drop the pending
 * step and cancel the waits; changes the window shows are reported through changed().
 */
#include "emulator/run_control.h"

#include "cpu/executor.h"
#include "emulator/disassembly_pane.h"
#include "emulator/emulator.h"
#include "emulator/memory_pane.h"
#include "emulator/register_panel.h"
#include "foundation/lang.h"
#include "foundation/messages.h"
#include "services/devices.h"

namespace zx {

namespace {

// Each statement of a sequence that must go on after a failure.
template <class F>
void step(F&& f) noexcept {
  // Lets each statement of a stop or timer sequence run even when an earlier one throws.
  try {
    f();
  } catch (...) {
  }
}

// Only spaces and tabs are stripped, so a name of blanks counts as empty.
std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

}  // namespace

RunControl::RunControl(Emulator& e, PaneView& view, ToolWindowHooks& tools, RegisterPanel& regs,
                       DisassemblyPane& dis)
    : e_(e), view_(view), tools_(tools), regs_(regs), dis_(dis) {}

void RunControl::changed() { view_.runControlsChanged(); }

// With stepDelay_ 5 this is the translated label followed by " 5".
std::string RunControl::stepDelayCaption() const {
  return cMT("step delay:") + " " + std::to_string(stepDelay_);
}

// ---- the step driver ------------------------------------------------------------------------------

void RunControl::PROCESS_SINGLE_STEP() {
  Machine& m = e_.machine;
  try {
    // Cleared first so that only the boxes this instruction changes end up highlighted; the
    // step-back record is taken before the instruction runs.
    regs_.Reset_registers_highlight();
    if (m.bSTEP_BACK_ENABLED) e_.record_STEP();
    runInstruction();
  } catch (...) {
    pending_ = false;  // a fault ends the step silently
  }
}

void RunControl::runInstruction() {
  Machine& m = e_.machine;
  // Cleared before doStep, so only a rerunStepAfter made by this instruction makes it a timed
  // wait.
  timedWait_ = false;
  doStep(m);
  // A stop raised during the instruction is never left pending.
  if (!m.bSTOP_EVERYTHING && m.bWAITING_FOR_INPUT) {
    // A console input waits: the same instruction runs again when the key or line is there.
    pending_ = true;
    showWaitingPanel(true);
    return;
  }
  if (!m.bSTOP_EVERYTHING && timedWait_) {
    pending_ = true;
    // rerunStepAfter(50) inside doStep gives a resume 50 ms later, with the same instruction run
    // again.
    view_.scheduleResume(timedWaitMs_);
    return;
  }
  finishStep();
}

void RunControl::finishStep() {
  Machine& m = e_.machine;
  pending_ = false;
  if (waitingPanel_) showWaitingPanel(false);
  // A pending step from the button re-enables it only here or in dropPendingStep.
  if (fromButton_) {
    fromButton_ = false;
    stepEnabled_ = true;
    changed();
  }
  if (m.bSTOP_EVERYTHING) return;
  if (m.bSTEP_BACK_ENABLED) e_.commit_STEP();
  // Checked again after commit_STEP, so a stop raised there also skips the display refresh.
  if (m.bSTOP_EVERYTHING) return;
  regs_.show_Registers();  // also refreshes the stack, viewer, FPU and memory windows
  regs_.toolWindowsFollow(true);
  // Run-until ends once CS:IP's linear address equals lRUN_UNTIL_ADR, after that instruction is
  // shown.
  if (e_.bRUN_UNTIL && Machine::linear(m.CS, m.IP) == e_.lRUN_UNTIL_ADR) {
    stopAutoStep();
    e_.bRUN_UNTIL = false;
  }
  ToolWindowHooks::call(tools_.checkCondition);
}

// Re-enters runInstruction, not PROCESS_SINGLE_STEP, so the highlight reset and step-back record
// happen once per step, not once per retry.
void RunControl::resumeStep() {
  if (!pending_ || busy_) return;
  busy_ = true;
  try {
    runInstruction();
  } catch (...) {
    pending_ = false;
  }
  busy_ = false;
}

void RunControl::inputWaitSatisfied() {
  if (pending_) view_.scheduleResume(0);
}

void RunControl::rerunStepAfter(int ms) {
  timedWait_ = true;
  // Negative delays become 0. During an instruction busy_ holds, so only the flags are set and
  // runInstruction schedules the resume.
  timedWaitMs_ = ms < 0 ? 0 : ms;
  // A re-run asked for outside a running instruction (none is expected) still gets its tick.
  if (pending_ && !busy_) view_.scheduleResume(timedWaitMs_);
}

// Does nothing without a pending step. The stepEnabled_ change is reported by the callers, which
// each call changed afterwards.
void RunControl::dropPendingStep() {
  if (!pending_) return;
  pending_ = false;
  step([&] { e_.display.cancelInputWait(); });
  step([&] { cancel_service_waits(e_.services); });
  if (fromButton_) {
    fromButton_ = false;
    stepEnabled_ = true;
  }
}

void RunControl::showWaitingPanel(bool shown) {
  // Only a real change asks for a repaint.
  if (waitingPanel_ == shown) return;
  waitingPanel_ = shown;
  changed();
}

// ---- buttons and the timer -------------------------------------------------------------------------

void RunControl::cmdStep_Click() {
  if (busy_) return;
  Machine& m = e_.machine;
  busy_ = true;
  try {
    // If the user declines the reload, bTERMINATED is cleared and the step goes on; an accepted
    // reload runs no step.
    if (m.bTERMINATED && ask_Reload_If_Terminated()) {
      busy_ = false;
      return;
    }
    if (!stepEnabled_ || pending_) {
      busy_ = false;
      return;
    }
    stepEnabled_ = false;
    changed();
    e_.display.bFIRST_TIME_SHOW_SCREEN = true;
    // While "run" is checked, the button stops the run instead of stepping.
    if (runChecked_) {
      stopEverything();
    } else {
      fromButton_ = true;
      if (m.flag(IF_)) step([&] { check_for_harware_interrupt(e_.services); });
      PROCESS_SINGLE_STEP();
    }
    // A step that ended re-enables the button now; a pending one waits for finishStep or
    // dropPendingStep.
    if (!pending_) {
      fromButton_ = false;
      stepEnabled_ = true;
      changed();
    }
  } catch (...) {
    stepEnabled_ = true;
  }
  busy_ = false;
}

void RunControl::timerStep_Timer() {
  // Ticks are ignored while a step runs or waits, or after the run was stopped.
  if (busy_ || pending_ || !timerEnabled_) return;
  Machine& m = e_.machine;
  busy_ = true;
  bool reloaded = false;
  step([&] { reloaded = m.bTERMINATED && ask_Reload_If_Terminated(); });
  if (!reloaded) {
    step([&] {
      if (m.flag(IF_)) check_for_harware_interrupt(e_.services);
    });
    step([&] { PROCESS_SINGLE_STEP(); });
  }
  busy_ = false;
}

bool RunControl::ask_Reload_If_Terminated() {
  Machine& m = e_.machine;
  // Without an opened executable there is nothing to reload, so the ended state is simply cleared.
  if (trim(e_.sOpenedExecutable).empty()) {
    m.bTERMINATED = false;
    return false;
  }
  const std::string question = cMT("program terminated. reload:") + "\r\n  " + e_.sOpenedExecutable + " ?";
  if (prompter().ask_yes_no(question, "Zentrix", DefaultAnswer::Yes)) {
    const std::string path = e_.sOpenedExecutable;
    e_.loadFILEtoEMULATE(path, false, true);
    return true;
  }
  // A "no" clears bTERMINATED, so the next step does not ask again.
  m.bTERMINATED = false;
  return false;
}

void RunControl::chkAutoStep(bool checked) {
  if (checked) {
    runChecked_ = true;
    timerEnabled_ = true;
    e_.display.bFIRST_TIME_SHOW_SCREEN = true;
  } else {
    runChecked_ = false;
    timerEnabled_ = false;
  }
  changed();
}

void RunControl::stopAutoStep() {
  step([&] { chkAutoStep(false); });
  // Cleared again in case chkAutoStep threw before its own clear.
  timerEnabled_ = false;
}

void RunControl::stopEverything() {
  Machine& m = e_.machine;
  // One try covers the whole sequence, so a throw skips the remaining cleanup, but changed still
  // runs. The waits are cancelled here as well because dropPendingStep cancels them only when a
  // step is pending.
  try {
    m.bSTOP_EVERYTHING = true;
    timerEnabled_ = false;
    chkAutoStep(false);
    dropPendingStep();
    cancel_service_waits(e_.services);
    e_.display.cancelInputWait();
    e_.display.Flush_KB_Buffer();
    e_.display.bFIRST_TIME_SHOW_SCREEN = true;
    e_.display.setDefaultCursorType();
    showWaitingPanel(false);
  } catch (...) {
  }
  changed();
}

void RunControl::cmdStopInput_Click() {
  Machine& m = e_.machine;
  m.bSTOP_EVERYTHING = true;
  // Each part runs in step, so all of them are tried even if one fails.
  step([&] { dropPendingStep(); });
  step([&] { e_.display.cancelInputWait(); });
  step([&] { cancel_service_waits(e_.services); });
  step([&] { showWaitingPanel(false); });
  step([&] { stopAutoStep(); });
  changed();
}

void RunControl::stopRunForLoad() {
  e_.machine.bSTOP_EVERYTHING = true;
  step([&] { dropPendingStep(); });
  step([&] { cancel_service_waits(e_.services); });
  timerEnabled_ = false;
  // The fields are cleared directly rather than through chkAutoStep; the single changed() below
  // reports them all.
  runChecked_ = false;
  waitingPanel_ = false;
  changed();
}

void RunControl::ctrlBreak() {
  // With "run" shown, a run ends; otherwise a console input waits: end it as "stop" does.
  if (!waitingPanel_) {
    chkAutoStep(false);
  } else {
    cmdStopInput_Click();
  }
}

void RunControl::stepDelayControlsEnabled(bool enabled) {
  if (delayControlsEnabled_ == enabled) return;
  delayControlsEnabled_ = enabled;
  changed();
}

void RunControl::set_Step_Delay(int delay) {
  // 0 or 1001 is ignored. A running timer is stopped and restarted so that the window takes up the
  // new interval.
  if (delay < 1 || delay > 1000) return;
  const bool wasRunning = timerEnabled_;
  if (wasRunning) stopAutoStep();
  stepDelay_ = delay;
  changed();
  if (wasRunning) chkAutoStep(true);
}

void RunControl::mnuRunUntilSelected_Click() {
  Machine& m = e_.machine;
  e_.lRUN_UNTIL_ADR = m.lSELECTED_ADR;
  // Already at the selected address: the target is recorded but no run starts.
  if (Machine::linear(m.CS, m.IP) == m.lSELECTED_ADR) return;
  if (m.bTERMINATED) e_.bKEEP_RUN_UNTIL = true;
  e_.bRUN_UNTIL = true;
  chkAutoStep(true);
}

void RunControl::mnu_set_CS_IP_to_selected_Click() {
  Machine& m = e_.machine;
  const SegOff so = linear_to_SEG_OFF(m.lSELECTED_ADR, m.CS);
  // setText runs outside the display guard, so the segment and offset are stored into CS and IP as
  // if typed, and each reselects the disassembly.
  step([&] { regs_.setText(BOX_CS, RegisterPanel::format(BOX_CS, so.segment)); });
  step([&] { regs_.setText(BOX_IP, RegisterPanel::format(BOX_IP, so.offset)); });
  step([&] { dis_.mnuSelect_lines_at_CS_IP_Click(); });
  m.bTERMINATED = false;
}

}  // namespace zx
