#include "cpu/executor.h"

#include <array>
#include <cctype>
#include <exception>
#include <string>

#include "cpu/flags_register.h"
#include "cpu/fpu_bridge.h"
#include "cpu/op_table.h"
#include "cpu/ops.h"
#include "cpu/ops_internal.h"
#include "foundation/lang.h"
#include "foundation/messages.h"

namespace zx {

namespace {

constexpr uint32_t CURRENT_LINE_COLOUR = 0xFF0000;  // blue in the blue-green-red order

template <SegName S>
void segmentOverride(Machine& m, StepContext&) {
  m.bSEGMENT_REPLACEMENT = true;
  m.sSEGMENT_REPLACEMENT_NAME = S;
}

void halt(Machine& m, StepContext& ctx) {
  ctx.endedEarly = true;  // IP stays on the HLT byte, also when a call below fails
  m.bTERMINATED = true;
  mbox(cMT("the emulator is halted."), MessageOwner::emulator());
  m.hooks->stopAutoStep(m);
  m.hooks->CLOSE_ALL_VIRTUAL_FILES(m);
}

// 0Fh: only 0Fh 80h..8Fh (conditional jumps with a 16-bit displacement) exist.
void twoByteOpcode(Machine& m, StepContext& ctx) {
  ++m.curByte;
  const uint8_t b = m.mREAD_BYTE(m.curByte);
  const OpHandler h = familyHandlers()[0x0F];
  if ((b & 0xF0) == 0x80 && h) {
    h(m, ctx);
  } else {
    unknownOpcode(m, ctx);
  }
}

void sahf(Machine& m, StepContext&) {
  const uint8_t ah = m.AH;
  m.setFlag(CF, ah & 0x01 ? 1 : 0);
  m.setFlag(PF, ah & 0x04 ? 1 : 0);
  m.setFlag(AF, ah & 0x10 ? 1 : 0);
  m.setFlag(ZF, ah & 0x40 ? 1 : 0);
  m.setFlag(SF, ah & 0x80 ? 1 : 0);
}

void cmc(Machine& m, StepContext&) { m.setFlag(CF, m.getFlag(CF) == 0 ? 1 : 0); }
template <Flag F, int V>
void setFlagOp(Machine& m, StepContext&) {
  m.setFlag(F, V);
}
void lahf(Machine& m, StepContext&) { m.AH = getFLAGS_REGISTER8(m); }
void fwait(Machine& m, StepContext&) { INIT_FPU_ONCE(m); }
void lock(Machine&, StepContext&) {}  // only moves IP
void escape(Machine& m, StepContext& ctx) { do_instruction_D8_DF(m, ctx.tbFIRST, m.curByte); }

// The bytes a pending repeat prefix survives: the other prefixes and the string instructions.
constexpr bool keeps_repeat_test(int b) {
  return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0xF0 || b == 0xF2 || b == 0xF3 ||
         (b >= 0xA4 && b <= 0xA7) || (b >= 0xAA && b <= 0xAF) || (b >= 0x6C && b <= 0x6F);
}
constexpr std::array<bool, 256> kKeepsRepeat = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b < 256; ++b) t[static_cast<size_t>(b)] = keeps_repeat_test(b);
  return t;
}();
inline bool keeps_repeat(uint8_t b) { return kKeepsRepeat[b]; }

// A repeat prefix in front of any other instruction is spent by it, as on the chip: the
// instruction runs as it would without the prefix, and later instructions no longer see it. Only
// the instruction that the prefix precedes spends it, so a hardware interrupt entered between a
// prefix step and its string step leaves the prefix for the string instruction.
// Then runs the step of `first` (a tail call of doStep, which thus keeps no frame).
[[gnu::noinline, gnu::cold]] void spend_stray_repeat(Machine& m, uint8_t first) {
  if (repeat_prefix_distance(m, m.curByte) > 0) {
    m.bREP_PREFIX = false;
    m.bREPNE_PREFIX = false;
  }
  detail::g_stepHandlers[first](m, first);
}

std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void stepError(Machine& m, const char* what) {
  // The report itself must not end the step either.
  try {
    mbox("error on single step: " + lowerCase(what ? what : "unknown error"), MessageOwner::emulator());
    m.hooks->stopAutoStep(m);
  } catch (...) {
  }
}

}  // namespace

void ops::resyncPane(Machine& m) {
  try {
    const int32_t a = Machine::linear(m.CS, m.IP);
    m.hooks->disassemble_FROM(m, a);
    m.hooks->selectDisassembledLine(m, a, CURRENT_LINE_COLOUR);
  } catch (const std::exception& e) {
    stepError(m, e.what());
  } catch (...) {
    stepError(m, "unknown error");
  }
}

void ops::handlerFailed(Machine& m, const std::exception* e) { stepError(m, e ? e->what() : "unknown error"); }

void ops::register_frame(ops::Table& t) {
  // Segment-override prefixes: a step of their own.
  t.set<segmentOverride<SegName::ES>>(0x26);
  t.set<segmentOverride<SegName::CS>>(0x2E);
  t.set<segmentOverride<SegName::SS>>(0x36);
  t.set<segmentOverride<SegName::DS>>(0x3E);
  // Flag instructions.
  t.set<cmc>(0xF5);
  t.set<setFlagOp<CF, 0>>(0xF8);  // CLC
  t.set<setFlagOp<CF, 1>>(0xF9);  // STC
  t.set<setFlagOp<IF_, 0>>(0xFA);  // CLI
  t.set<setFlagOp<IF_, 1>>(0xFB);  // STI
  t.set<sahf>(0x9E);
  t.set<lahf>(0x9F);
  t.set<halt>(0xF4);
  t.set<fwait>(0x9B);
  t.set<lock>(0xF0);
  t.set<twoByteOpcode>(0x0F);
  for (int b = 0xD8; b <= 0xDF; ++b) t.set<escape>(b);
  // No 8086/80186 instruction.
  for (int b : {0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0xD6, 0xF1}) t.set<unknownOpcode>(b);
  for (int b = 0; b < 256; ++b)
    if (!t.family[b]) t.set<unknownOpcode>(b);
}

void doStep(Machine& m) {
  m.bSTOP_EVERYTHING = false;
  m.bSTD_DEVICE_HANDLE = false;
  m.bSTD_DEVICE_WRITTEN = false;

  const int32_t at = Machine::linear(m.CS, m.IP);  // 0..10FFEFh
  m.curByte = at;
  const uint8_t first = m.MEMORY[at];
  if (m.repeatPending() && !keeps_repeat(first)) [[unlikely]] {
    spend_stray_repeat(m, first);
    return;
  }
  // The handler's step: the handler, then the common exit (ops::stepped).
  detail::g_stepHandlers[first](m, first);
}

void unknownOpcode(Machine& m, StepContext&) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const uint8_t b = m.mREAD_BYTE(m.curByte);
  std::string text = cMT("unknown opcode skipped:");
  text += ' ';
  text += hex[b >> 4];
  text += hex[b & 15];
  text += "\r\n";
  text += cMT("not 8086 instruction - not supported yet.");
  mbox(text, MessageOwner::emulator());
  m.hooks->stopAutoStep(m);
}

void disassemble_at_CS_IP(Machine& m) {
  const int32_t a = Machine::linear(m.CS, m.IP);
  m.hooks->disassemble_FROM(m, a);
  m.hooks->selectDisassembledLine(m, a, CURRENT_LINE_COLOUR);
}

// Each step of the reset that fails is passed over, and the reset goes on with the next one.
void Reset_CPU_State(Machine& m) {
  auto step = [](auto&& f) {
    try {
      f();
    } catch (...) {
    }
  };
  // Every wait ends: otherwise the common exit would keep IP on the trap for good.
  m.bWAITING_FOR_INPUT = false;
  step([&] { m.hooks->cancelInputWait(m); });
  m.AL = m.AH = m.BL = m.BH = m.CL = m.CH = m.DL = m.DH = 0;
  m.CS = 0x50;
  m.IP = m.SS = m.SP = m.BP = m.SI = m.DI = m.DS = m.ES = 0;
  m.bREP_PREFIX = m.bREPNE_PREFIX = m.bSEGMENT_REPLACEMENT = false;  // name and curByte stay

  for (Flag f : {CF, ZF, SF, OF, PF, AF}) m.setFlag(f, 0);
  m.setFlag(IF_, 1);
  m.setFlag(DF, 0);

  step([&] { m.hooks->hideHardwareInterruptLabel(m); });
  step([&] { m.hooks->ResetStepBackRecording(m); });
  m.bERROR_REPORTED = false;
  m.lMEM_FIRST_ADR = 0x500;
  step([&] { m.hooks->clear_disassembly_list(m); });
  step([&] { m.hooks->set_DOS_FILE_SYSTEM_DEFAULTS(m); });
  m.byteBREAK_FLAG = BREAK_FLAG_DEFAULT;
  step([&] { m.hooks->reset_DOS_MEMORY_BLOCKS(m); });
  if (m.bFRM_FPU_LOADED && m.bFPU_INITIALIZED) {
    step([&] { INIT_FPU(m); });
    step([&] { m.hooks->showFPU_STATE(m); });
  }
  m.lSELECTED_ADR = 0;
  m.lSELECTED_LAST_ADR = 0;
}

}  // namespace zx
