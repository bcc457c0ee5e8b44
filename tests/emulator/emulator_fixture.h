// An emulator with its machine, screen and services over a temporary program folder that holds
// the build's machine files (vector table, BIOS image, default.binf, FLOPPY_0).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cpu/executor.h"
#include "cpu/flags_register.h"
#include "cpu/hook_hub.h"
#include "cpu/machine.h"
#include "display/display.h"
#include "emulator/emulator.h"
#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "services/nasm_program.h"
#include "services/services.h"

namespace zx::test {

// The DOS tables that step back restores, as a readable text.
inline std::string dosTablesText(const DosTables& d) {
  // Drives 1 to 26 print as the letters A to Z; index 0 of sDRIVE_DIR is never read, and drives
  // without a folder are skipped.
  std::string t = "drive " + std::to_string(d.byteCURRENT_DRIVE) + "; folders";
  for (int n = 1; n <= 26; ++n)
    if (!d.sDRIVE_DIR[n].empty()) t += " " + std::string(1, static_cast<char>('A' + n - 1)) + "=" + d.sDRIVE_DIR[n];
  t += "; verify " + std::to_string(d.byteVERIFY_FLAG) + "; DTA " + std::to_string(d.lDTA_ADDRESS);
  t += "; counter " + std::to_string(d.lLAST_BLOCK_SEGMENT) + "/" + std::to_string(d.lBLOCKS_PARAGRAPHS) + "/" +
       std::to_string(d.lLAST_BLOCK_END) + "; blocks";
  for (const auto& b : d.blocks) t += " " + std::to_string(b.segment) + "+" + std::to_string(b.paragraphs);
  t += "; freed";
  for (const auto& b : d.freedBlocks) t += " " + std::to_string(b.segment) + "+" + std::to_string(b.paragraphs);
  return t;
}

// Records what the core asked of the window.
struct RecordingView : EmulatorView {
  // closeMemoryWindow hands back the stored address text and clears it, so a later
  // reopenMemoryWindow puts the same text back; calls keeps the other requests in the order they
  // came.
  std::vector<std::string> calls;
  bool backEnabled = false;
  std::optional<std::string> memoryWindow;  // address text while the memory window is open
  std::string caption;
  void cmdBackEnabled(bool on) override { backEnabled = on; }
  void stopRunForLoad() override { calls.push_back("stopRunForLoad"); }
  void show_Registers() override { calls.push_back("show_Registers"); }
  void registersRestored() override { calls.push_back("registersRestored"); }
  void captionChanged(const std::string& c) override { caption = c; }
  std::optional<std::string> closeMemoryWindow() override {
    auto a = memoryWindow;
    memoryWindow.reset();
    return a;
  }
  void reopenMemoryWindow(const std::string& a) override { memoryWindow = a; }
  void openSourceFile(const std::string& p) override { calls.push_back("openSourceFile " + p); }
};

// Members are built in declaration order: dir exists before folder takes its path, display and
// services get the machine first, and the message sink and prompter stay installed for the rig's
// whole life.
struct EmulatorRig {
  zx::testing::TempFolder dir;
  ProgramFolder folder{dir.path()};
  Machine m;
  HookHub hub;
  Display d{m};
  Services s{m, d, folder};
  RecordingMessageSink messages;
  ScopedMessageSink sink{messages};
  ScriptedPrompter prompts;
  ScopedPrompter usePrompts{prompts};
  RecordingView view;
  std::unique_ptr<Emulator> emu;

  // With machineFiles false nothing is copied and the program folder starts empty.
  explicit EmulatorRig(bool machineFiles = true) {
    if (machineFiles) {
      for (const char* f : {"INT_VECT", "bios.zorazire", "default.binf", "FLOPPY_0"})
        std::filesystem::copy_file(std::filesystem::path(ZX_BINARY_DIR) / f, dir / f);
    }
    // Hooks are attached before the Emulator is made, and the CPU is reset only after the display
    // has loaded and taken video mode 3.
    m.setHooks(&hub);
    m.sPORT_FILE = folder.port_file().string();
    emu = std::make_unique<Emulator>(s, hub);
    emu->setView(&view);
    d.Form_Load();
    d.set_VIDEO_MODE(3);
    Reset_CPU_State(m);
  }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Assembles `source` (nasm) as a .com program, writes it as prog.com and loads it; true when
  // it was built and lies at 0700:0100.
  bool loadComSource(const std::string& source) {
    std::string errors;
    const auto image = assemble_com(source, &errors);
    if (image.empty()) {
      ADD_FAILURE() << errors;
      return false;
    }
    writeFile("prog.com", image);
    emu->loadFILEtoEMULATE(path("prog.com"));
    // A loaded .com lies at segment 0700h, so CS tells whether the load took place.
    return u(m.CS) == 0x700;
  }
  uint8_t at(int32_t a) const { return m.MEMORY[a]; }
  // Little-endian: the byte at a is the low half, the next byte the high half.
  uint16_t wordAt(int32_t a) const { return static_cast<uint16_t>(m.MEMORY[a] | (m.MEMORY[a + 1] << 8)); }
  // Registers are signed 16-bit; u gives the unsigned value so comparisons with constants such as
  // 0B800h hold.
  static uint16_t u(int16_t v) { return static_cast<uint16_t>(v); }
  std::vector<std::string> texts() const { return messages.texts(); }
};

}  // namespace zx::test
