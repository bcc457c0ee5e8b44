// A machine with its screen and services over a temporary program folder, and small programs
// assembled with nasm and run through the processor: INT 21h and INT 13h go through the
// vector table into BIOS stubs (FF FF CD nn, IRET) and do_INT, as in the emulator. The run ends
// before HLT, so the program's files are still open for the test to look at.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cpu/executor.h"
#include "cpu/machine.h"
#include "display/display.h"
#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "services/dos_state.h"
#include "services/service_hooks.h"
#include "services/services.h"

namespace zx::test {

namespace fs = std::filesystem;

// Every step-back report, as "kind first|second|number|mode".
struct FileOpRecorder : ServiceHooks {
  std::vector<std::string> reports;
  // Whether the first name existed on the host when it was reported.
  std::vector<bool> existedAtReport;
  void set_FILE_WRITE_OPERATION_BACKSTEP(int kind, const std::string& first, const std::string& second,
                                         int fileNumber, int mode) override {
    reports.push_back(std::to_string(kind) + " " + first + "|" + second + "|" + std::to_string(fileNumber) + "|" +
                      std::to_string(mode));
    std::error_code ec;
    existedAtReport.push_back(!first.empty() && fs::exists(first, ec));
  }
  // How often a delete, create or open was reported to have gone through.
  int done = 0;
  void set_FILE_OPERATION_DONE_BACKSTEP() override { ++done; }
};

// The machine's hooks: the screen, the services and a stop counter.
struct DosMachineHooks : ServicesMachineHooks {
  using ServicesMachineHooks::ServicesMachineHooks;
  void stopAutoStep(Machine&) override { ++stops; }
  int stops = 0;
};

class DosTest : public ::testing::Test {
 protected:
  DosTest() {
    std::string pattern = (fs::temp_directory_path() / "zx-dos-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root = pattern;
    folder = std::make_unique<ProgramFolder>(root);
    s = std::make_unique<Services>(m, d, *folder);
    machineHooks = std::make_unique<DosMachineHooks>(d, *s);
    displayHooks = std::make_unique<ServicesDisplayHooks>(*s);
  }
  ~DosTest() override {
    s.reset();  // closes the files first
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
    fs::remove_all(root, ec);
  }

  void SetUp() override {
    m.setHooks(machineHooks.get());
    d.setHooks(displayHooks.get());
    Reset_CPU_State(m);
    m.bSTEP_BACK_ENABLED = true;
    d.Form_Load();
    d.set_VIDEO_MODE(3);
    s->hooks = &serviceHooks;
    fs::create_directories(folder->vdrive_dir() / "C");
    fs::create_directories(folder->output_dir());
    s->dos.set_DOS_FILE_SYSTEM_DEFAULTS();
    // Vectors 13h and 21h lead to BIOS stubs at F000:0000 and F000:0010.
    placeStub(0x13, 0xF0000);
    placeStub(0x21, 0xF0010);
  }

  void placeStub(uint8_t n, int32_t at) {
    const uint8_t stub[] = {0xFF, 0xFF, 0xCD, n, 0xCF};
    for (int i = 0; i < 5; ++i) m.MEMORY[at + i] = stub[i];
    m.MEMORY[n * 4] = static_cast<uint8_t>(at & 0x0F);
    m.MEMORY[n * 4 + 1] = 0;
    m.MEMORY[n * 4 + 2] = static_cast<uint8_t>((at >> 4) & 0xFF);
    m.MEMORY[n * 4 + 3] = static_cast<uint8_t>(at >> 12);
  }

  // Assembles `source` (a .com program: "org 100h" is put in front) and runs it at 0700:0100
  // until it reaches HLT (not executed, so the files stay open) or `maxSteps` have run (0: the
  // program is only loaded).
  void run(const std::string& source, int maxSteps = 2000000) {
    const fs::path asmFile = root / "prog.asm", comFile = root / "prog.com";
    std::ofstream(asmFile) << "org 100h\n" << source << "\n";
    const std::string cmd = "nasm -f bin -o '" + comFile.string() + "' '" + asmFile.string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << source;
    std::ifstream in(comFile, std::ios::binary);
    const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i < code.size(); ++i) m.MEMORY[0x7100 + i] = static_cast<uint8_t>(code[i]);
    m.CS = m.DS = m.ES = m.SS = 0x0700;
    m.IP = 0x100;
    m.SP = static_cast<int16_t>(0xFFFE);
    for (int step = 0; step < maxSteps; ++step) {
      if (m.MEMORY[Machine::linear(m.CS, m.IP)] == 0xF4) return;
      doStep(m);
    }
    if (maxSteps > 0) FAIL() << "the program did not reach HLT";
  }

  // Files of the temporary program folder.
  fs::path path(const std::string& relative) const { return root / relative; }
  void write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories(path(relative).parent_path());
    std::ofstream(path(relative), std::ios::binary) << bytes;
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& relative) const {
    struct stat st;
    return ::lstat(path(relative).c_str(), &st) == 0;
  }

  uint16_t ax() const { return static_cast<uint16_t>(m.get_AX()); }
  uint16_t bx() const { return static_cast<uint16_t>(m.get_BX()); }
  uint16_t cx() const { return static_cast<uint16_t>(m.get_CX()); }
  uint16_t dx() const { return static_cast<uint16_t>(m.get_DX()); }
  bool cf() const { return m.flag(CF); }
  // AH=48h for `paragraphs`: the block's segment (AX), or -AX when CF is set (BX checked to be 0 then).
  int allocate(int paragraphs) {
    run("mov ah, 48h\nmov bx, " + std::to_string(paragraphs) + "\nint 21h\nhlt");
    if (!cf()) return ax();
    EXPECT_EQ(bx(), 0);
    return -static_cast<int>(ax());
  }
  // AH=49h for the block at `segment`, which must succeed.
  void free(int segment) {
    run("mov ax, " + std::to_string(segment) + "\nmov es, ax\nmov ah, 49h\nint 21h\nhlt");
    EXPECT_FALSE(cf());
  }
  std::string memText(int32_t at, int n) const { return std::string(reinterpret_cast<const char*>(&m.MEMORY[at]), n); }
  // A byte of the program's segment 0700h.
  uint8_t seg(int32_t offset) const { return m.MEMORY[0x7000 + offset]; }

  fs::path root;
  Machine m;
  Display d{m};
  std::unique_ptr<ProgramFolder> folder;
  std::unique_ptr<Services> s;
  std::unique_ptr<DosMachineHooks> machineHooks;
  std::unique_ptr<ServicesDisplayHooks> displayHooks;
  FileOpRecorder serviceHooks;
  RecordingMessageSink messages;
  ScopedMessageSink scopedSink{messages};
};

}  // namespace zx::test
