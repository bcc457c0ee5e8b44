// Test programs for the interrupt services: a nasm source is assembled at test time into a .com
// image and run through the real processor (doStep) on a machine with its screen and services
// attached, in a temporary program folder.
//
// Memory layout of the fixture:
//   0000:0000  vector table: vector n -> F000:(n * 8)
//   F000:n*8   BIOS stub of interrupt n: FF FF CD nn (the service trap), CF (IRET)
//   0700:0000  PSP with INT 20h at offset 0; the program at 0700:0100, CS = DS = ES = SS = 0700h,
//              SP = FFFEh with a 0 word pushed (a RET ends the program through the PSP)
//
//   ServicesProgramTest t;                  // a gtest fixture; or ServicesMachine for plain use
//   t.load("mov ah, 2\n mov dl, 'A'\n int 21h\n int 20h");
//   t.run();                                // until the program ends, waits or 10000 steps
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cpu/executor.h"
#include "cpu/flags_register.h"
#include "cpu/machine.h"
#include "display/display.h"
#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "services/service_hooks.h"
#include "services/services.h"
#include "platform/host.h"

#include <unistd.h>

namespace zx::test {

// Assembles 16-bit nasm source ("org 100h" is added) into a flat image. On failure the image is
// empty and `errors` holds nasm's messages.
inline std::vector<uint8_t> assemble_com(const std::string& source, std::string* errors = nullptr) {
  zx::testing::TempFolder dir;
  const std::filesystem::path in = dir / "program.asm", out = dir / "program.com", log = dir / "nasm.log";
  {
    std::ofstream f(in, std::ios::binary);
    f << "bits 16\norg 100h\n" << source << "\n";
  }
  const std::string command = "nasm -f bin -o '" + out.string() + "' '" + in.string() + "' > '" + log.string() + "' 2>&1";
  const int rc = std::system(command.c_str());
  std::ifstream l(log, std::ios::binary);
  const std::string messages((std::istreambuf_iterator<char>(l)), std::istreambuf_iterator<char>());
  if (errors) *errors = messages;
  if (rc != 0) return {};
  std::ifstream o(out, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(o)), std::istreambuf_iterator<char>());
}

// What the services asked of the front end.
struct RecordingServiceHooks : ServiceHooks {
  std::vector<int> reruns;  // rerunStepAfter arguments
  int hwLabel = -1;         // shown number, -1 hidden
  int breaks = 0;
  uint8_t buttons = 2;
  struct FileOp {
    int kind;
    std::string first, second;
    int fileNumber, mode;
  };
  std::vector<FileOp> fileOps;
  void rerunStepAfter(int ms) override { reruns.push_back(ms); }
  void showHardwareInterruptLabel(uint8_t n) override { hwLabel = n; }
  void hideHardwareInterruptLabel() override { hwLabel = -1; }
  void ctrlBreak(Services&) override { ++breaks; }
  uint8_t mouseButtonCount() override { return buttons; }
  void set_FILE_WRITE_OPERATION_BACKSTEP(int kind, const std::string& first, const std::string& second,
                                         int fileNumber, int mode) override {
    fileOps.push_back({kind, first, second, fileNumber, mode});
  }
};

// The machine hooks of the fixture: the services' hooks, counting the stops of the run.
struct CountingMachineHooks : ServicesMachineHooks {
  using ServicesMachineHooks::ServicesMachineHooks;
  int stops = 0;
  void stopAutoStep(Machine&) override { ++stops; }
};

inline constexpr uint16_t BIOS_SEGMENT = 0xF000;
inline constexpr uint16_t PROGRAM_SEGMENT = 0x0700;

// A machine, its screen and its services over a temporary program folder.
struct ServicesMachine {
  zx::testing::TempFolder dir;
  ProgramFolder folder{dir.path()};
  Machine m;
  Display d{m};
  Services s{m, d, folder};
  CountingMachineHooks machineHooks{d, s};
  ServicesDisplayHooks displayHooks{s};
  RecordingServiceHooks hooks;
  RecordingMessageSink messages;
  std::unique_ptr<ScopedMessageSink> sink = std::make_unique<ScopedMessageSink>(messages);
  int64_t clockMs = 1000;  // the services' monotonic clock (advance it to end timed waits)

  ServicesMachine() {
    m.setHooks(&machineHooks);
    d.setHooks(&displayHooks);
    s.hooks = &hooks;
    s.monotonicMs = [this] { return clockMs; };
    m.sPORT_FILE = folder.port_file().string();
    d.Form_Load();
    d.set_VIDEO_MODE(3);
    Reset_CPU_State(m);
    for (int n = 0; n < 256; ++n) {
      const int32_t stub = BIOS_SEGMENT * 16 + n * 8;
      const uint8_t code[] = {0xFF, 0xFF, 0xCD, static_cast<uint8_t>(n), 0xCF};
      for (int i = 0; i < 5; ++i) m.MEMORY[stub + i] = code[i];
      setVector(static_cast<uint8_t>(n), BIOS_SEGMENT, static_cast<uint16_t>(n * 8));
    }
    m.MEMORY[0x410] = 0x21;  // equipment word
    m.MEMORY[0x411] = 0x00;
    m.MEMORY[0x413] = 0x80;  // 640 KB
    m.MEMORY[0x414] = 0x02;
  }

  ~ServicesMachine() {
    // A device program started by a test ends before its folder goes.
    for (int i = 0; i < 400 && host::program_running(s.printerPid); ++i) ::usleep(5000);
  }

  void setVector(uint8_t n, uint16_t seg, uint16_t off) {
    m.MEMORY[n * 4] = static_cast<uint8_t>(off);
    m.MEMORY[n * 4 + 1] = static_cast<uint8_t>(off >> 8);
    m.MEMORY[n * 4 + 2] = static_cast<uint8_t>(seg);
    m.MEMORY[n * 4 + 3] = static_cast<uint8_t>(seg >> 8);
  }

  // Assembles and places the program; false (with a test failure) when nasm refuses it.
  bool load(const std::string& source) {
    std::string errors;
    const std::vector<uint8_t> image = assemble_com(source, &errors);
    if (image.empty()) {
      ADD_FAILURE() << "nasm failed:\n" << errors;
      return false;
    }
    const int32_t psp = PROGRAM_SEGMENT * 16;
    m.MEMORY[psp] = 0xCD;
    m.MEMORY[psp + 1] = 0x20;
    for (size_t i = 0; i < image.size(); ++i) m.MEMORY[psp + 0x100 + static_cast<int32_t>(i)] = image[i];
    const auto seg = static_cast<int16_t>(PROGRAM_SEGMENT);
    m.CS = m.DS = m.ES = m.SS = seg;
    m.IP = 0x100;
    m.SP = static_cast<int16_t>(0xFFFE);
    m.MEMORY[psp + 0xFFFE] = 0;
    m.MEMORY[psp + 0xFFFF] = 0;
    m.bTERMINATED = false;
    return true;
  }

  enum class Stop { Terminated, WaitingForKey, WaitingForTime, Stopped, Steps };

  // Runs steps until the program ends, a service waits, the run is stopped or `maxSteps`.
  Stop run(int maxSteps = 10000) {
    for (int i = 0; i < maxSteps; ++i) {
      const size_t reruns = hooks.reruns.size();
      const int stops = machineHooks.stops;
      doStep(m);
      if (m.bTERMINATED) return Stop::Terminated;
      if (m.bWAITING_FOR_INPUT) return Stop::WaitingForKey;
      if (hooks.reruns.size() != reruns) return Stop::WaitingForTime;
      if (machineHooks.stops != stops) return Stop::Stopped;
    }
    return Stop::Steps;
  }

  // Runs until CS:IP reaches the label's offset in the program segment (or another stop).
  Stop runTo(uint16_t ip, int maxSteps = 10000) {
    for (int i = 0; i < maxSteps; ++i) {
      if (static_cast<uint16_t>(m.CS) == PROGRAM_SEGMENT && static_cast<uint16_t>(m.IP) == ip) return Stop::Steps;
      const Stop r = run(1);
      if (r != Stop::Steps) return r;
    }
    return Stop::Steps;
  }

  // A key in the keyboard buffer, as a key press puts it there.
  void typeKey(uint8_t ascii, uint8_t scan) {
    d.uKB_BUFFER[static_cast<size_t>(d.iKB_BUFFER_COUNT++)] = KB_KEY{scan, ascii};
  }
  // Key presses (virtual-key codes; letters and digits are their upper-case characters).
  void press(int vk, int shift = 0) { d.Form_KeyDown(KeyEvent{vk, shift, false}); }

  uint16_t ax() const { return static_cast<uint16_t>(m.get_AX()); }
  uint16_t bx() const { return static_cast<uint16_t>(m.get_BX()); }
  uint16_t cx() const { return static_cast<uint16_t>(m.get_CX()); }
  uint16_t dx() const { return static_cast<uint16_t>(m.get_DX()); }
  bool cf() const { return m.flag(CF); }
  bool zf() const { return m.flag(ZF); }
  uint8_t byteAt(uint16_t seg, uint16_t off) const { return m.MEMORY[seg * 16 + off]; }
  uint8_t progByte(uint16_t off) const { return byteAt(PROGRAM_SEGMENT, off); }

  // Text-page cells.
  int32_t cell(int row, int col, int page = 0) const {
    return 0xB8000 + page * 4096 + (row * d.iSCREEN_COLS + col) * 2;
  }
  std::string screenRow(int row, int from = 0, int n = 0, int page = 0) const {
    if (n == 0) n = d.iSCREEN_COLS - from;
    std::string t;
    for (int c = from; c < from + n; ++c) t.push_back(static_cast<char>(m.MEMORY[cell(row, c, page)]));
    while (!t.empty() && (t.back() == ' ' || t.back() == 0)) t.pop_back();
    return t;
  }
  std::vector<std::string> texts() const { return messages.texts(); }
  std::string lastMessage() const { return messages.entries.empty() ? "" : messages.entries.back().text; }
};

class ServicesProgramTest : public ::testing::Test, public ServicesMachine {};

}  // namespace zx::test
