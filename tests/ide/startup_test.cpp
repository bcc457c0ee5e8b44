// Start-up and shut-down: the order of the steps, the missing set-up images, a failing step,
// and the shut-down with and without closing the emulated files.
#include "ide/startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <stdexcept>
#include <vector>

#include "foundation/temp_folder.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

// Records every step; steps named in `failing` throw.
class RecordingHost : public StartupHost {
 public:
  // Each step's name in the order the code under test made it; a step that then throws is still
  // recorded.
  std::vector<std::string> calls;
  // Names of steps that throw std::runtime_error once recorded, to drive the failing-step paths.
  std::set<std::string> failing;

  void setProgramSettings() override { did("settings"); }
  void makeProgramFolderCurrent() override { did("program folder current"); }
  // The text follows "message ", so a test can match the whole message, such as the missing file's
  // full path.
  void message(const std::string& text) override { did("message " + text); }
  void initExpressionAnalyser() override { did("expression analyser"); }
  void initFloatingPoint() override { did("floating point"); }
  void buildAssemblerTables() override { did("assembler tables"); }
  void loadScreen() override { did("load screen"); }
  void setOutputFolder() override { did("output folder"); }
  void loadEditor() override { did("load editor"); }
  void loadEmulator() override { did("load emulator"); }
  void initOutputBuffer() override { did("output buffer"); }
  void sizeVariableRows() override { did("variable rows"); }
  void showEditor() override { did("show editor"); }
  void initStepBack() override { did("step back"); }
  void createVirtualDrives() override { did("virtual drives"); }
  // With an empty command line the entry is "command line " with its trailing space, which the
  // failing-step test compares against.
  void dispatchCommandLine(const std::string& text) override { did("command line " + text); }
  void closeAllVirtualFiles() override { did("close files"); }
  void freeStepBack() override { did("free step back"); }
  void resetLineMap() override { did("reset line map"); }
  void freeArrays() override { did("free arrays"); }
  void freeDisassembly() override { did("free disassembly"); }
  void resetDosMemoryBlocks() override { did("reset memory blocks"); }
  void unloadWindows() override { did("unload windows"); }
  void endProcess() override { did("end"); }

 private:
  // Records before it throws, so the calls list shows the failing step as well as every step that
  // ran after it.
  void did(const std::string& what) {
    calls.push_back(what);
    if (failing.count(what)) throw std::runtime_error(what + " failed");
  }
};

class StartupTest : public ::testing::Test {
 protected:
  // Both set-up images are created for every test, so start-up reaches the command line unless a
  // test removes one of them.
  StartupTest() {
    folder = std::make_unique<ProgramFolder>(root);
    touch("INT_VECT");
    touch("bios.zorazire");
  }
  // Writes a one-byte file; the tests only create or remove these files and never check what is in
  // them.
  void touch(const std::string& name) { std::ofstream(root / name) << "x"; }

  // Declared before root, because members are initialised in declaration order and root is read
  // from temp.
  testing::TempFolder temp;
  const fs::path root = temp.path();
  std::unique_ptr<ProgramFolder> folder;
  RecordingHost host;
};

// The shut-down steps that follow the optional closing of emulated files, always ending with
// "end".
const std::vector<std::string> kShutDown = {"free step back",   "reset line map",      "free arrays",
                                            "free disassembly", "reset memory blocks", "unload windows",
                                            "end"};

// Takes a by value and appends b, so join({"close files"}, kShutDown) gives eight entries without
// changing kShutDown.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(StartupTest, StepsRunInOrderAndTheCommandLineComesLast) {
  EXPECT_EQ(Main(host, *folder, "prog.com"), StartupResult::Running);
  EXPECT_EQ(host.calls, (std::vector<std::string>{
                            "settings", "program folder current", "expression analyser", "floating point",
                            "assembler tables", "load screen", "output folder", "load editor", "load emulator",
                            "output buffer", "variable rows", "show editor", "step back", "virtual drives",
                            "command line prog.com"}));
}

// The two failing steps are each followed by one that still runs: "output folder" after "load
// screen", and "virtual drives" after "step back". Start-up still reaches the command line and
// returns Running.
TEST_F(StartupTest, AFailingStepIsSkippedAndTheNextRuns) {
  host.failing = {"load screen", "step back"};
  EXPECT_EQ(Main(host, *folder, ""), StartupResult::Running);
  EXPECT_EQ(host.calls.back(), "command line ");
  EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "output folder"), host.calls.end());
  EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "virtual drives"), host.calls.end());
}

// The missing vector table is reported right after the program folder is made current. The full
// shut-down then runs, but without "close files".
TEST_F(StartupTest, MissingVectorTableIsReportedAndShutsDownWithoutClosingFiles) {
  fs::remove(root / "INT_VECT");
  EXPECT_EQ(Main(host, *folder, "a.asm"), StartupResult::Ended);
  EXPECT_EQ(host.calls, join({"settings", "program folder current",
                              "message file not found: " + (root / "INT_VECT").string()},
                             kShutDown));
}

// The missing BIOS image is reported only after the expression analyser step, and "end" alone
// follows, with no freeing steps.
TEST_F(StartupTest, MissingBiosImageIsReportedAndEndsAtOnce) {
  fs::remove(root / "bios.zorazire");
  EXPECT_EQ(Main(host, *folder, "a.asm"), StartupResult::Ended);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"settings", "program folder current", "expression analyser",
                                                  "message file not found: " + (root / "bios.zorazire").string(),
                                                  "end"}));
}

// Once custom_memory_map.inf is present, start-up returns Running even though both images are
// gone.
TEST_F(StartupTest, ACustomMemoryMapNeedsNeitherImage) {
  fs::remove(root / "INT_VECT");
  fs::remove(root / "bios.zorazire");
  touch("custom_memory_map.inf");
  EXPECT_EQ(Main(host, *folder, ""), StartupResult::Running);
}

// The second argument true skips "close files". A third argument true skips it as well, even when
// the second is false.
TEST_F(StartupTest, ShutDownClosesTheEmulatedFilesUnlessToldToSkip) {
  END_PROGRAM(host, false);
  EXPECT_EQ(host.calls, join({"close files"}, kShutDown));
  host.calls.clear();
  END_PROGRAM(host, true);
  EXPECT_EQ(host.calls, kShutDown);
  host.calls.clear();
  END_PROGRAM(host, false, true);
  EXPECT_EQ(host.calls, kShutDown);
}

// Once "reset line map" throws, the remaining freeing steps are skipped and only "end" runs.
TEST_F(StartupTest, AFailingShutDownStepEndsTheProcessAtOnce) {
  host.failing = {"reset line map"};
  END_PROGRAM(host, false);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"close files", "free step back", "reset line map", "end"}));
}

}  // namespace
}  // namespace zx
