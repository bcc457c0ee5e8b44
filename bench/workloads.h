// The processor workloads of the benchmarks: three loop programs built here, run through doStep
// with step-back recording off or on.
//
//   integer: MOV/ADD/SUB/ADC/INC/DEC/CMP/shifts on memory operands and a conditional diamond;
//   string:  REP MOVSB, REP STOSW and a LODSB/ADD/ADC/LOOP loop;
//   muldiv:  MUL, DIV, IMUL, IDIV on registers and memory, CWD, CBW.
//
// Every program runs for ever (its last instruction jumps back to its start), so a benchmark
// simply takes as many steps as it likes. With recording on, every step opens a record of the
// emulator's step-back history as the step driver does, and the memory writers log every written
// byte with its old value into it (straight into the record the history lends the machine; the
// writes past its capacity through the hook hub, as in the emulator).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "cpu/executor.h"
#include "cpu/hook_hub.h"
#include "cpu/machine.h"
#include "display/display.h"
#include "emulator/step_back.h"

namespace zx::bench {

// A tiny emitter with backward and forward short-jump labels.
class Code {
 public:
  std::vector<uint8_t> bytes;
  Code& operator()(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  int here() const { return static_cast<int>(bytes.size()); }
  // A short jump (opcode op) to a known position.
  Code& back(uint8_t op, int target) {
    bytes.push_back(op);
    bytes.push_back(static_cast<uint8_t>(target - (here() + 1)));
    return *this;
  }
  // A short jump whose target comes later: returns the displacement's position for land().
  int forward(uint8_t op) {
    bytes.push_back(op);
    bytes.push_back(0);
    return here() - 1;
  }
  void land(int at) { bytes[at] = static_cast<uint8_t>(here() - (at + 1)); }
};

enum class Workload { Integer, String, MulDiv };

inline const char* name(Workload w) {
  switch (w) {
    case Workload::Integer: return "integer";
    case Workload::String: return "string";
    case Workload::MulDiv: return "muldiv";
  }
  return "";
}

inline std::vector<uint8_t> program(Workload w) {
  Code c;
  switch (w) {
    case Workload::Integer: {
      const int start = c.here();
      c({0xBE, 0x00, 0x04});  // mov si, 0400h
      c({0x31, 0xDB});        // xor bx, bx
      c({0xB9, 0x40, 0x00});  // mov cx, 64
      const int again = c.here();
      c({0x8B, 0x04});              // mov ax, [si]
      c({0x03, 0x44, 0x02});        // add ax, [si+2]
      c({0x89, 0x44, 0x04});        // mov [si+4], ax
      c({0x83, 0x68, 0x06, 0x03});  // sub word [bx+si+6], 3
      c({0xFF, 0x44, 0x08});        // inc word [si+8]
      c({0x39, 0xD0});              // cmp ax, dx
      const int toLow = c.forward(0x72);  // jb low
      c({0x31, 0xC2});                    // xor dx, ax
      const int toJoin = c.forward(0xEB);  // jmp join
      c.land(toLow);
      c({0x01, 0xC2});  // low: add dx, ax
      c.land(toJoin);
      c({0xD1, 0xE0});              // join: shl ax, 1
      c({0x11, 0x44, 0x0A});        // adc [si+10], ax
      c({0xFE, 0x4C, 0x0C});        // dec byte [si+12]
      c({0x83, 0xC6, 0x02});        // add si, 2
      c({0x43});                    // inc bx
      c({0x81, 0xE6, 0xFE, 0x07});  // and si, 07FEh
      c.back(0xE2, again);          // loop again
      c.back(0xEB, start);          // jmp start
      break;
    }
    case Workload::String: {
      const int start = c.here();
      c({0xFC});                    // cld
      c({0xBE, 0x00, 0x10});        // mov si, 1000h
      c({0xBF, 0x00, 0x40});        // mov di, 4000h
      c({0xB9, 0x00, 0x01});        // mov cx, 256
      c({0xF3, 0xA4});              // rep movsb
      c({0xBF, 0x00, 0x60});        // mov di, 6000h
      c({0xB8, 0x34, 0x12});        // mov ax, 1234h
      c({0xB9, 0x80, 0x00});        // mov cx, 128
      c({0xF3, 0xAB});              // rep stosw
      c({0xBE, 0x00, 0x10});        // mov si, 1000h
      c({0xB9, 0x00, 0x01});        // mov cx, 256
      c({0x31, 0xDB});              // xor bx, bx
      const int lod = c.here();
      c({0xAC});                    // lodsb
      c({0x00, 0xC3});              // add bl, al
      c({0x80, 0xD7, 0x00});        // adc bh, 0
      c.back(0xE2, lod);            // loop lod
      c.back(0xEB, start);          // jmp start
      break;
    }
    case Workload::MulDiv: {
      const int start = c.here();
      c({0xC7, 0x06, 0x02, 0x05, 0x0D, 0x00});  // mov word [0502h], 13
      c({0xC7, 0x06, 0x04, 0x05, 0xFB, 0xFF});  // mov word [0504h], -5
      c({0xC6, 0x06, 0x06, 0x05, 0x32});        // mov byte [0506h], 50
      c({0xBB, 0x07, 0x00});                    // mov bx, 7
      c({0xB9, 0xC8, 0x00});                    // mov cx, 200
      const int again = c.here();
      c({0x89, 0xC8});              // mov ax, cx
      c({0xF7, 0xE3});              // mul bx
      c({0xA3, 0x00, 0x05});        // mov [0500h], ax
      c({0xF7, 0x36, 0x02, 0x05});  // div word [0502h]
      c({0xF7, 0x2E, 0x04, 0x05});  // imul word [0504h]
      c({0x99});                    // cwd
      c({0xF7, 0xFB});              // idiv bx
      c({0x88, 0xC8});              // mov al, cl
      c({0xF6, 0xE3});              // mul bl
      c({0xF6, 0x36, 0x06, 0x05});  // div byte [0506h]
      c({0x98});                    // cbw
      c({0xF6, 0xFB});              // idiv bl
      c.back(0xE2, again);          // loop again
      c.back(0xEB, start);          // jmp start
      break;
    }
  }
  return c.bytes;
}

// A .com layout: every segment 1000h, the program at 100h, SP = FFFEh; flags as after a reset.
inline void load(Machine& m, Workload w) {
  m.mCLEAR_RAM();
  for (Flag f : {CF, ZF, SF, OF, PF, AF, DF}) m.setFlag(f, 0);
  m.setFlag(IF_, 1);
  m.CS = m.DS = m.ES = m.SS = 0x1000;
  m.IP = 0x100;
  m.SP = static_cast<int16_t>(0xFFFE);
  const std::vector<uint8_t> p = program(w);
  const int32_t base = Machine::linear(m.CS, m.IP);
  for (size_t i = 0; i < p.size(); ++i) m.MEMORY[base + static_cast<int32_t>(i)] = p[i];
  for (int i = 0; i < 0x100; ++i) m.MEMORY[Machine::linear(m.DS, 0x1000) + i] = static_cast<uint8_t>(i * 7);
}

// Step-back recording as the emulator does it: its history (StepBack) behind the hook hub, one
// record opened before each step and committed after it.
class Recording {
 public:
  explicit Recording(Machine& m)
      : display_(m), history_(m, display_, ProgramFolder(std::filesystem::temp_directory_path())),
        writes_(history_) {
    hub_.setNext(&writes_);
    m.setHooks(&hub_);
    history_.Init_Step_Back();
  }
  StepBack& history() { return history_; }

 private:
  // The emulator's hooks forward the old bytes of the writes that the lent log cannot take.
  class Writes : public MachineHooks {
   public:
    explicit Writes(StepBack& h) : h_(h) {}
    void keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(Machine&, int32_t a) override {
      h_.keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(a);
    }

   private:
    StepBack& h_;
  };
  Display display_;
  StepBack history_;
  Writes writes_;
  HookHub hub_;
};

// n steps of the loaded program; with recording, each recorded as the step driver does.
[[gnu::noinline]] inline void runSteps(Machine& m, Recording* r, long n) {
  if (!r) {
    for (long i = 0; i < n; ++i) doStep(m);
    return;
  }
  StepBack& h = r->history();
  for (long i = 0; i < n; ++i) {
    h.record_STEP();
    doStep(m);
    if (!m.bSTOP_EVERYTHING) h.commit_STEP();
  }
}

}  // namespace zx::bench
