// Two programs running on one program folder (two emulator windows): each keeps its backups in a
// folder of its own, so that neither one's delete, load (a reset of its history) or end touches
// the other's backups, nor what a crashed run left in the backup place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "step_back_rig.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

std::string deleteOf(const char* dosName) {
  return std::string("mov ah, 41h\n mov dx, f\n int 21h\n hlt\nf: db '") + dosName + "', 0";
}

class OwnBackups : public ::testing::Test, public EmulatorRig {
 protected:
  OwnBackups() {
    emu->start_emulator();
    fs::create_directories(drive);
    std::ofstream(drive / "A.TXT", std::ios::binary) << "A's bytes";
    std::ofstream(drive / "B.TXT", std::ios::binary) << "B's bytes";
    // What a crashed run left in the backup place: no program of this run touches it.
    fs::create_directories(folder.tmp_dir() / "run_crashed");
    std::ofstream(folder.tmp_dir() / "run_crashed" / "deleted_bkp_1.dat", std::ios::binary) << "crashed";
    std::ofstream(folder.tmp_dir() / "deleted_bkp_1.dat", std::ios::binary) << "older";
  }
  // Loads `source` into `e` (from a file of its own name) and runs it to its end.
  void runOn(Emulator& e, Machine& mm, const std::string& file, const std::string& source) {
    std::string errors;
    const auto image = assemble_com(source, &errors);
    ASSERT_FALSE(image.empty()) << errors;
    writeFile(file, image);
    e.loadFILEtoEMULATE(path(file));
    for (int steps = 0; !mm.bTERMINATED && steps < 50; ++steps) {
      e.record_STEP();
      doStep(mm);
      if (!mm.bSTOP_EVERYTHING) e.commit_STEP();
    }
    ASSERT_TRUE(mm.bTERMINATED);
  }
  static void backToStart(Emulator& e) {
    while (e.stepBack.canStepBack()) e.DO_STEP_BACK();
  }
  void leftoversStay() const {
    EXPECT_EQ(readFile(folder.tmp_dir() / "run_crashed" / "deleted_bkp_1.dat"), "crashed");
    EXPECT_EQ(readFile(folder.tmp_dir() / "deleted_bkp_1.dat"), "older");
  }
  fs::path drive = folder.vdrive_dir() / "C";
};

TEST_F(OwnBackups, ADeleteInEachComesBackWithItsOwnBytes) {
  OtherEmulator other(folder);
  runOn(*emu, m, "a.com", deleteOf("C:\\A.TXT"));
  runOn(*other.emu, other.m, "b.com", deleteOf("C:\\B.TXT"));
  ASSERT_FALSE(fs::exists(drive / "A.TXT"));
  ASSERT_FALSE(fs::exists(drive / "B.TXT"));
  const fs::path mine = emu->stepBack.files().backups().folder(), its = other.emu->stepBack.files().backups().folder();
  EXPECT_NE(mine, its);
  EXPECT_EQ(mine.parent_path(), folder.tmp_dir());
  EXPECT_EQ(its.parent_path(), folder.tmp_dir());
  messages.entries.clear();
  backToStart(*emu);
  EXPECT_EQ(readFile(drive / "A.TXT"), "A's bytes");
  backToStart(*other.emu);
  EXPECT_EQ(readFile(drive / "B.TXT"), "B's bytes");
  EXPECT_EQ(texts(), std::vector<std::string>{});
  leftoversStay();
}

// The other program loads a program (its history is reset), twice, and then ends: the first one's
// backup stays through all of it and its undo brings the file back.
TEST_F(OwnBackups, ALoadOrTheEndOfOneLeavesTheOthersBackups) {
  auto other = std::make_unique<OtherEmulator>(folder);
  runOn(*other->emu, other->m, "b.com", deleteOf("C:\\B.TXT"));
  const fs::path itsFolder = other->emu->stepBack.files().backups().folder();
  runOn(*emu, m, "a.com", deleteOf("C:\\A.TXT"));
  const fs::path mine = emu->stepBack.files().deletedBackup(1);
  ASSERT_EQ(readFile(mine), "A's bytes");
  for (int load = 0; load < 2; ++load) {
    runOn(*other->emu, other->m, "b2.com", "hlt");
    EXPECT_EQ(readFile(mine), "A's bytes") << "load " << load;
  }
  EXPECT_FALSE(fs::exists(drive / "B.TXT")) << "its load let go of its own backup";
  EXPECT_EQ(entriesBelow(itsFolder), std::vector<std::string>{"journal"}) << "a reset empties its own folder (its journal stays)";
  other.reset();
  EXPECT_FALSE(fs::exists(itsFolder)) << "its folder goes with it";
  EXPECT_EQ(readFile(mine), "A's bytes");
  messages.entries.clear();
  backToStart(*emu);
  EXPECT_EQ(readFile(drive / "A.TXT"), "A's bytes");
  EXPECT_EQ(texts(), std::vector<std::string>{});
  leftoversStay();
  // Its own reset and end touch nothing of another's either.
  const fs::path myFolder = emu->stepBack.files().backups().folder();
  emu->stepBack.ResetStepBackRecording();
  emu.reset();
  EXPECT_FALSE(fs::exists(myFolder));
  leftoversStay();
}

// The user removes the backup folder meanwhile: the next backup goes to a new folder of its own.
TEST_F(OwnBackups, AFolderRemovedMeanwhileIsMadeAnew) {
  runOn(*emu, m, "a.com", deleteOf("C:\\A.TXT"));
  const fs::path first = emu->stepBack.files().backups().folder();
  fs::remove_all(first);
  runOn(*emu, m, "b.com", deleteOf("C:\\B.TXT"));
  EXPECT_TRUE(fs::is_directory(emu->stepBack.files().backups().folder()));
  messages.entries.clear();
  backToStart(*emu);
  EXPECT_EQ(readFile(drive / "B.TXT"), "B's bytes");
  EXPECT_EQ(texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zx::test
