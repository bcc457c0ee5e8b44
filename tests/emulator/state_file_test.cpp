// The emulator state file: exact round trip, refusal of damaged files, safe replacement.
#include <gtest/gtest.h>
#include <unistd.h>

#include "emulator_fixture.h"
#include "platform/file_save.h"

namespace zx::test {
namespace {

// Fixture that starts the emulator before each test; the helpers reach the same state file either
// through the folder's path or by its name in the test directory.
class StateFile : public ::testing::Test, public EmulatorRig {
 protected:
  StateFile() { emu->start_emulator(); }
  std::filesystem::path statePath() const { return folder.emulator_state_file(); }
  std::string stateBytes() const { return dir.read("emulator.state"); }
  void writeState(const std::string& bytes) const { dir.write("emulator.state", bytes); }
};

TEST_F(StateFile, RoundTripRestoresTheMachineExactly) {
  // Fills every seventh byte from 0x500 up with the low byte of a*13, so misplaced bytes show;
  // e.g. a=0x507 gives 16731 = 0x415B, stored as 0x5B.
  for (int32_t a = 0x500; a < MEMORY_SIZE; a += 7) m.MEMORY[a] = static_cast<uint8_t>(a * 13);
  m.AL = 1; m.AH = 2; m.BL = 3; m.BH = 4; m.CL = 5; m.CH = 6; m.DL = 7; m.DH = 8;
  m.DS = 0x1111; m.ES = 0x2222; m.SI = 0x3333; m.DI = 0x4444; m.BP = 0x5555;
  // IP and SP are signed 16-bit fields, so values above 0x7FFF are cast in here and read back
  // through u().
  m.CS = 0x0800; m.IP = static_cast<int16_t>(0x8123); m.SS = 0x0900; m.SP = static_cast<int16_t>(0xFFF0);
  setFLAGS_REGISTER(m, 0x0ED7);
  d.set_current_video_page_number(1, false);
  emu->sOpenedExecutable = path("program.com");
  // Snapshot of all memory before the save, which the load is compared against byte by byte.
  const std::vector<uint8_t> memory(m.MEMORY.get(), m.MEMORY.get() + MEMORY_SIZE);

  ASSERT_TRUE(emu->mnuSaveCurrentState_Click());
  EXPECT_EQ(std::filesystem::file_size(statePath()), STATE_FILE_SIZE);
  EXPECT_EQ(texts().back(), " saved to:\r\n" + statePath().string());
  const std::string bytes = stateBytes();
  // Four fixed bytes follow the memory image directly; TheMarkerIsNotChecked shows that load does
  // not verify them.
  EXPECT_EQ(bytes.substr(MEMORY_SIZE, 4), std::string("\x00\xAB\xCD\xEF", 4));

  // Change everything, then load.
  m.mCLEAR_RAM();
  // Clearing RAM and resetting the CPU, page and program path ensures that every later match comes
  // from the file and not from values left in place.
  Reset_CPU_State(m);
  d.set_current_video_page_number(0, false);
  emu->sOpenedExecutable.clear();
  ASSERT_TRUE(emu->mnuLoadPreviousState_Click());

  for (int32_t a = 0; a < MEMORY_SIZE; ++a) {
    if (a >= 0x400 && a < 0x500) continue;  // BIOS cells that the mode set writes afterwards
    ASSERT_EQ(m.MEMORY[a], memory[a]) << "at " << a;
  }
  // AX pairs AH:AL, so AH=2 and AL=1 read back as 0x0201.
  EXPECT_EQ(m.get_AX(), 0x0201);
  EXPECT_EQ(m.get_BX(), 0x0403);
  EXPECT_EQ(m.get_CX(), 0x0605);
  EXPECT_EQ(m.get_DX(), 0x0807);
  EXPECT_EQ(u(m.DS), 0x1111);
  EXPECT_EQ(u(m.ES), 0x2222);
  EXPECT_EQ(u(m.SI), 0x3333);
  EXPECT_EQ(u(m.DI), 0x4444);
  EXPECT_EQ(u(m.BP), 0x5555);
  EXPECT_EQ(u(m.CS), 0x0800);
  EXPECT_EQ(u(m.IP), 0x8123);
  EXPECT_EQ(u(m.SS), 0x0900);
  EXPECT_EQ(u(m.SP), 0xFFF0);
  EXPECT_EQ(getFLAGS_REGISTER16(m), 0x0ED7);
  // Page 1 saved in text mode 3 must come back with its page base, not the page-0 base set before
  // the load.
  EXPECT_EQ(m.lVIDEO_PAGE_BASE, 0xB9000);
  EXPECT_EQ(d.uVIDEO_MODE, 3);
  EXPECT_EQ(emu->sOpenedExecutable, path("program.com"));
  // A load leaves no step-back history, so undo cannot cross it.
  EXPECT_FALSE(emu->stepBack.canStepBack());
}

TEST_F(StateFile, GraphicsModeAndALongProgramPath) {
  d.set_VIDEO_MODE(0x13);
  m.MEMORY[0xA0000 + 5] = 9;
  emu->sOpenedExecutable = path(std::string(300, 'p'));
  ASSERT_TRUE(emu->mnuSaveCurrentState_Click());
  d.set_VIDEO_MODE(3);
  ASSERT_TRUE(emu->mnuLoadPreviousState_Click());
  EXPECT_EQ(d.uVIDEO_MODE, 0x13);
  EXPECT_TRUE(m.bGRAPHICS_MODE);
  EXPECT_EQ(at(0xA0005), 9);
  // The 300-character path comes back cut to its first 257 characters.
  EXPECT_EQ(emu->sOpenedExecutable, path(std::string(300, 'p')).substr(0, 257));
}

struct Damage {
  std::string name;
  std::function<void(std::string&)> apply;
};

class DamagedStateFiles : public StateFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStateFiles, AreRefusedAndChangeNothing) {
  ASSERT_TRUE(emu->mnuSaveCurrentState_Click());
  std::string bytes = stateBytes();
  GetParam().apply(bytes);
  writeState(bytes);
  // Sentinels set after the damaged file is written: a partial load would overwrite memory, AX or
  // the memory window.
  m.MEMORY[0x20000] = 0x99;
  m.set_AX(0x4242);
  view.memoryWindow = "0000:0000";
  EXPECT_FALSE(emu->mnuLoadPreviousState_Click());
  EXPECT_EQ(at(0x20000), 0x99);
  EXPECT_EQ(u(m.get_AX()), 0x4242);
  EXPECT_EQ(view.memoryWindow, "0000:0000") << "no load reset ran";
  ASSERT_FALSE(prompts.asked.empty());
  // rfind with position 0 tests that the last prompt starts with this text.
  EXPECT_EQ(prompts.asked.back().rfind("message: this is not an emulator state file:", 0), 0u);
}

// Offset of the byte the unknown_mode case overwrites: past the memory image, the four marker
// bytes and 29 more bytes; the page-base cases write at kModeAt+1 and kModeAt+3.
constexpr size_t kModeAt = MEMORY_SIZE + 4 + 8 + 18 + 2 + 1;

INSTANTIATE_TEST_SUITE_P(
    State, DamagedStateFiles,
    ::testing::Values(Damage{"truncated", [](std::string& b) { b.resize(b.size() - 300); }},
                      Damage{"empty", [](std::string& b) { b.clear(); }},
                      Damage{"too_long", [](std::string& b) { b += "x"; }},
                      Damage{"unknown_mode", [](std::string& b) { b[kModeAt] = 0x55; }},
                      Damage{"page_base_outside_text_pages",
                             [](std::string& b) { b[kModeAt + 3] = 0x01; }},
                      Damage{"page_base_between_pages", [](std::string& b) { b[kModeAt + 1] = 0x10; }}),
    [](const auto& info) { return info.param.name; });

TEST_F(StateFile, TheMarkerIsNotChecked) {
  ASSERT_TRUE(emu->mnuSaveCurrentState_Click());
  std::string bytes = stateBytes();
  bytes[MEMORY_SIZE + 1] = 0;
  writeState(bytes);
  // A changed marker byte is still accepted.
  EXPECT_TRUE(emu->mnuLoadPreviousState_Click());
}

TEST_F(StateFile, AMissingFileIsReported) {
  bool enabled = true;
  struct V : RecordingView {
    bool* e;
    // Records the last enabled state sent to the view, so the test can see the load command
    // switched off.
    void loadPreviousStateEnabled(bool on) override { *e = on; }
  } v;
  v.e = &enabled;
  emu->setView(&v);
  EXPECT_FALSE(emu->mnuLoadPreviousState_Click());
  EXPECT_FALSE(enabled);
  EXPECT_EQ(texts().back(), "file not found:\r\n" + statePath().string());
  // v is local to this test, so the fixture's view is put back before v goes out of scope.
  emu->setView(&view);
}

TEST_F(StateFile, AFailedSaveKeepsTheOldFile) {
  ASSERT_TRUE(emu->mnuSaveCurrentState_Click());
  const std::string old = stateBytes();
  // Every temporary name the write tries is taken (a folder stands there): the write fails.
  const auto taken = statePath().parent_path() / host::temporary_name(7);
  // A folder at temporary number 7, and the hook below makes every attempt draw 7, so each
  // temporary name is taken.
  std::filesystem::create_directory(taken);
  host::testing::temporaryNumber = [] { return std::uint64_t{7}; };
  m.MEMORY[0x30000] = 1;
  EXPECT_FALSE(emu->mnuSaveCurrentState_Click());
  // The hook is cleared at once so later saves draw normal numbers.
  host::testing::temporaryNumber = nullptr;
  EXPECT_EQ(stateBytes(), old);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_NE(prompts.asked[0].find(statePath().string()), std::string::npos) << prompts.asked[0];
  // The failed save wrote nothing into the folder standing at the temporary name.
  EXPECT_TRUE(std::filesystem::is_empty(taken));
}

TEST_F(StateFile, SavingLeavesNoTemporaryFile) {
  ASSERT_TRUE(emu->mnuSaveCurrentState_Click());
  ASSERT_TRUE(emu->mnuSaveCurrentState_Click());
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    files += e.path().filename().string().rfind("emulator.state", 0) == 0 ? 1 : 0;
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace zx::test
