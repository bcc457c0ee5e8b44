// A MachineHooks that records every call as one text line, in order.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu/machine.h"

namespace zx::test {

// Records each overridden hook call as one text line in calls, in call order, so a test can
// compare the sequence a Machine produces. Each line starts with a short tag followed by hex
// arguments. rec appends the line and then throws std::runtime_error if the tag equals throwIn, so
// the throwing call is still recorded. do_INT answers with serviceResult, which lets a test choose
// how interrupts are serviced.
class RecordingHooks : public MachineHooks {
 public:
  std::vector<std::string> calls;
  // Name of a hook that throws after recording itself ("" = none).
  std::string throwIn;
  // Returned unchanged by every do_INT call; stays Done unless a test sets it.
  ServiceResult serviceResult = ServiceResult::Done;

  // Empties the log only; throwIn and serviceResult keep their values.
  void clear() { calls.clear(); }

  void keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(Machine& m, int32_t a) override {
    // Reads the byte through the machine at call time, so the line shows the value present when
    // the hook fires, e.g. keep 4000=FF.
    rec("keep " + hex(a) + "=" + hex(m.mREAD_BYTE(a)));
  }
  void set_bOUT_for_STEPBACK(Machine&, int32_t p, uint8_t v) override { rec("bout " + hex(p) + " " + hex(v)); }
  // Masks the signed word to 16 bits so -1 prints as FFFF rather than as a sign-extended long.
  void set_wOUT_for_STEPBACK(Machine&, int32_t p, int16_t v) override { rec("wout " + hex(p) + " " + hex(v & 0xFFFF)); }
  void set_StepBack_for_FPU(Machine&, const uint8_t*) override { rec("fpu-stepback"); }
  void ResetStepBackRecording(Machine&) override { rec("ResetStepBackRecording"); }
  void show_if_not_visible(Machine&) override { rec("show_if_not_visible"); }
  void updateScreen_at_loc(Machine&, int32_t a) override { rec("screen " + hex(a)); }
  void updatePIXEL_at_loc(Machine&, int32_t a, bool two) override {
    rec("pixel " + hex(a) + (two ? " two" : " one"));
  }
  void setMEMVALUE(Machine&, int32_t a, uint8_t v) override { rec("mem " + hex(a) + "=" + hex(v)); }
  void disassemble_FROM(Machine&, int32_t a) override { rec("disasm " + hex(a)); }
  void selectDisassembledLine(Machine&, int32_t a, uint32_t c) override { rec("select " + hex(a) + " " + hex(c)); }
  void clear_disassembly_list(Machine&) override { rec("clear_disassembly_list"); }
  void setStackView(Machine&) override { rec("stack"); }
  void stopAutoStep(Machine&) override { rec("stopAutoStep"); }
  void cancelInputWait(Machine&) override { rec("cancelInputWait"); }
  void hideHardwareInterruptLabel(Machine&) override { rec("hideHardwareInterruptLabel"); }
  void showFPU_STATE(Machine&) override { rec("showFPU_STATE"); }
  // Records the flag's enum value and its current state from the machine, both in decimal.
  void flagWritten(Machine& m, Flag f) override { rec("flag " + std::to_string(int(f)) + "=" + std::to_string(m.getFlag(f))); }
  void aluChanged(Machine&) override { rec("alu"); }
  ServiceResult do_INT(Machine&, uint8_t n) override {
    rec("int " + hex(n));
    return serviceResult;
  }
  void set_DOS_FILE_SYSTEM_DEFAULTS(Machine&) override { rec("set_DOS_FILE_SYSTEM_DEFAULTS"); }
  void CLOSE_ALL_VIRTUAL_FILES(Machine&) override { rec("CLOSE_ALL_VIRTUAL_FILES"); }
  void reset_DOS_MEMORY_BLOCKS(Machine&) override { rec("reset_DOS_MEMORY_BLOCKS"); }

  // Uppercase hex with no prefix or padding: 255 gives FF, 0 gives 0.
  static std::string hex(long v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%lX", v);
    return buf;
  }

 private:
  void rec(std::string s) {
    // The tag is the text before the first space, or the whole line when it has none; throwIn must
    // match this tag, e.g. pixel, not updatePIXEL_at_loc.
    const std::string name = s.substr(0, s.find(' '));
    calls.push_back(std::move(s));
    // Throws after the push, so the failing hook's line is already in calls.
    if (!throwIn.empty() && name == throwIn) throw std::runtime_error("Overflow In " + name);
  }
};

}  // namespace zx::test
