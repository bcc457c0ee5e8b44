// A look-up of step back that fails is never read as "not there": a backup folder or a backup
// that cannot be looked up for a moment (no descriptor free) keeps the step for the next try and
// keeps every backup; a file that another program puts at a name just before the undo moves it
// aside stays there; every file position, the last one a seek reaches included, comes back; and
// what an emulator killed during an undo left set aside is named at the next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/dos_files.h"
#include "step_back_rig.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

// ---- a look-up of the backup folder that fails for a moment ----------------------------------

// The operation whose undo looks its backup up.
enum class Operation { CreateOver, Delete, FailedCreate };
// The open that fails: of the backup place itself, or of the run's folder in it.
enum class Folder { Place, RunFolder };

struct LookUpCase {
  const char* name;
  Operation operation;
  Folder folder;
  int times;  // opens that fail, one after the other
};

void PrintTo(const LookUpCase& c, std::ostream* os) { *os << c.name; }

class BackupLookUpFails : public StepBackRig, public ::testing::WithParamInterface<LookUpCase> {
 protected:
  StepBackBackups& backups() { return emu->stepBack.files().backups(); }
  // The next `times` opens of the folder fail with EMFILE.
  void failOpens(Folder which, int times) {
    left = times;
    const std::string place = folder.tmp_dir().string();
    backups().setOpenFolder([this, which, place](int dir, const char* name, int flags) {
      const bool target = which == Folder::Place ? dir == AT_FDCWD && name == place
                                                 : std::string(name).rfind("run_", 0) == 0;
      if (target && left > 0) {
        --left;
        errno = EMFILE;
        return -1;
      }
      return ::openat(dir, name, flags);
    });
  }
  int left = 0;
};

// The user's file comes back, whatever the number of failed look-ups: each one keeps the step
// (or, for a create that failed, the note names where the file is) and says why; no backup is
// removed before its undo has used it, and nothing stays in the backup place after the end.
TEST_P(BackupLookUpFails, KeepsTheStepAndEveryBackup) {
  const LookUpCase& c = GetParam();
  const fs::path file = drive / (c.operation == Operation::Delete ? "D.TXT" : "E.TXT");
  std::ofstream(file, std::ios::binary) << "the user's text";
  if (c.operation == Operation::FailedCreate) {
    emu->record_STEP();
    s.hooks->set_FILE_WRITE_OPERATION_BACKSTEP(FILE_OP_CREATE, file.string(), "", 1, 0);
    ASSERT_FALSE(fs::exists(file)) << "moved to its backup";
    failOpens(c.folder, c.times);
    s.hooks->set_FILE_WRITE_OPERATION_BACKSTEP(FILE_OP_NONE, "", "", -1, 0);  // the create failed
    emu->commit_STEP();
  } else {
    ASSERT_TRUE(loadComSource(c.operation == Operation::Delete
                                  ? "mov ah, 41h\nmov dx, f\nint 21h\nhlt\nf: db 'C:\\D.TXT', 0"
                                  : "mov ah, 3Ch\nxor cx, cx\nmov dx, f\nint 21h\nhlt\nf: db 'C:\\E.TXT', 0"));
    run();
    ASSERT_NE(readFile(file), "the user's text");
    failOpens(c.folder, c.times);
  }
  int tries = 0;
  for (; emu->stepBack.canStepBack() && tries < 10; ++tries) emu->DO_STEP_BACK();
  EXPECT_EQ(left, 0) << "every failure came";
  backups().setOpenFolder(nullptr);
  EXPECT_EQ(readFile(file), "the user's text");
  const std::vector<std::string> said = notes();
  // One message for each try that a failure stopped (a try may meet more than one).
  EXPECT_GE(said.size(), 1u);
  EXPECT_LE(said.size(), static_cast<std::size_t>(c.times));
  for (const std::string& n : said) EXPECT_NE(n.find(host::error_text(EMFILE)), std::string::npos) << n;
  emu.reset();
  EXPECT_EQ(entriesBelow(folder.tmp_dir()), std::vector<std::string>{});
}

const LookUpCase kLookUps[] = {
    {"create_over_a_file_the_place_once", Operation::CreateOver, Folder::Place, 1},
    {"create_over_a_file_the_place_twice", Operation::CreateOver, Folder::Place, 2},
    {"create_over_a_file_the_run_folder_once", Operation::CreateOver, Folder::RunFolder, 1},
    {"create_over_a_file_the_run_folder_twice", Operation::CreateOver, Folder::RunFolder, 2},
    {"delete_the_place_once", Operation::Delete, Folder::Place, 1},
    {"delete_the_place_twice", Operation::Delete, Folder::Place, 2},
    {"delete_the_run_folder_once", Operation::Delete, Folder::RunFolder, 1},
    {"delete_the_run_folder_twice", Operation::Delete, Folder::RunFolder, 2},
    {"failed_create_the_place_once", Operation::FailedCreate, Folder::Place, 1},
    {"failed_create_the_place_twice", Operation::FailedCreate, Folder::Place, 2},
    {"failed_create_the_run_folder_once", Operation::FailedCreate, Folder::RunFolder, 1},
    {"failed_create_the_run_folder_twice", Operation::FailedCreate, Folder::RunFolder, 2},
    {"failed_create_the_run_folder_three_times", Operation::FailedCreate, Folder::RunFolder, 3},
};

INSTANTIATE_TEST_SUITE_P(, BackupLookUpFails, ::testing::ValuesIn(kLookUps),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- another program's file at the name, just before the undo moves it aside -----------------

// The program creates C:\W.TXT; while its undo holds the file, before it moves it aside, another
// program puts its own file at W.TXT: that file stays under its name, untouched, and the message
// names what stands there.
TEST_F(StepBackRig, AFileThatTakesTheNameBeforeTheMoveAsideStaysThere) {
  const fs::path file = drive / "W.TXT";
  ASSERT_TRUE(loadComSource("mov ah, 3Ch\nxor cx, cx\nmov dx, f\nint 21h\nhlt\nf: db 'C:\\W.TXT', 0"));
  run();
  ASSERT_TRUE(fs::exists(file));
  bool came = false;
  emu->stepBack.files().backups().setOpenFolder([&](int dir, const char* name, int flags) {
    const int fd = ::openat(dir, name, flags);
    if ((flags & O_PATH) != 0 && std::string(name) == "W.TXT" && !came) {
      came = true;
      std::ofstream(drive / "THEIRS", std::ios::binary) << "their file";
      fs::rename(drive / "THEIRS", file);
    }
    return fd;
  });
  messages.entries.clear();
  backToStart();
  ASSERT_TRUE(came);
  EXPECT_EQ(readFile(file), "their file");
  EXPECT_EQ(notes(), std::vector<std::string>{
                         "note: \r\nthis create cannot be undone: the name no longer holds the file that it made;\r\n"
                         "what is there stays as it is:\r\n" +
                         file.string()});
  emu.reset();
  EXPECT_EQ(entriesBelow(folder.tmp_dir()), std::vector<std::string>{}) << "nothing stays set aside";
}

// ---- file positions ---------------------------------------------------------------------------

class PositionComesBack : public StepBackRig, public ::testing::WithParamInterface<uint32_t> {};

// A seek away from any position a seek can reach, the last one included, is undone to it.
TEST_P(PositionComesBack, AfterASeekAway) {
  const uint32_t at = GetParam();
  std::ofstream(drive / "P.TXT", std::ios::binary) << "p";
  ASSERT_TRUE(loadComSource("mov ax, 3D02h\nmov dx, f\nint 21h\nmov bx, ax\n"
                            "mov ax, 4200h\nmov cx, " + std::to_string(at >> 16) + "\nmov dx, " +
                            std::to_string(at & 0xFFFF) + "\nint 21h\n"
                            "mov ax, 4200h\nxor cx, cx\nmov dx, 10h\nint 21h\nhlt\nf: db 'C:\\P.TXT', 0"));
  stepUntil([&] { return get_FILE_POSITION(s.dos, 1) == 0x10; });
  stepBackUntil([&] { return get_FILE_POSITION(s.dos, 1) != 0x10; });
  EXPECT_EQ(get_FILE_POSITION(s.dos, 1), int64_t{at});
  EXPECT_EQ(notes(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(, PositionComesBack, ::testing::Values(0x7FFFFFFFu, 0x7FFFFFFEu, 0x8000u, 0u),
                         [](const auto& i) { return "at_" + std::to_string(i.param); });

// ---- an emulator killed during an undo ---------------------------------------------------------

// A run ends during an undo (its process is gone, as after kill -9) while a file of the user's
// stands aside in its folder: the next emulator on the program folder puts it back under its name
// when that name is free, else names it with both names, where it stays; what a running emulator
// has aside is not touched.
struct DeadRunCase {
  const char* name;
  bool nameTaken;
};

void PrintTo(const DeadRunCase& c, std::ostream* os) { *os << c.name; }

class DeadRun : public StepBackRig, public ::testing::WithParamInterface<DeadRunCase> {};

TEST_P(DeadRun, WhatItLeftAsideIsPutBackOrNamedAtTheNextStart) {
  const fs::path file = drive / "K.TXT";
  std::ofstream(file, std::ios::binary) << "the user's text";
  // This emulator runs: its folder, with an entry aside in it, is not a dead run's.
  std::ofstream(drive / "X.TXT", std::ios::binary) << "x";
  ASSERT_TRUE(emu->stepBack.files().backups().moveIn(drive / "X.TXT", "x.dat", 100).ok());
  std::ofstream(emu->stepBack.files().backups().pathOf("aside_9"), std::ios::binary) << "mine";
  ASSERT_NO_FATAL_FAILURE(runDiesWithTheFileAside(file));
  ASSERT_FALSE(fs::exists(file));
  fs::path aside;
  for (const auto& e : fs::recursive_directory_iterator(folder.tmp_dir()))
    if (e.path().filename() == "aside_1") aside = e.path();
  ASSERT_FALSE(aside.empty());
  if (GetParam().nameTaken) std::ofstream(file, std::ios::binary) << "a newer file";
  messages.entries.clear();
  OtherEmulator next(folder);
  const std::string head = "note: \r\nan emulator that ran on this program folder before left files of the user's;\r\n";
  if (GetParam().nameTaken) {
    EXPECT_EQ(notes(), std::vector<std::string>{head + "these stay as they are:\r\n" + aside.string() +
                                                " (the file of " + file.string() + ")"});
    EXPECT_EQ(readFile(aside), "the user's text");
    EXPECT_EQ(readFile(file), "a newer file");
  } else {
    EXPECT_EQ(notes(), std::vector<std::string>{head + "these are back under their names:\r\n" + file.string()});
    EXPECT_EQ(readFile(file), "the user's text");
    EXPECT_FALSE(fs::exists(aside.parent_path())) << "the dead run's folder goes";
  }
  EXPECT_EQ(readFile(emu->stepBack.files().backups().pathOf("aside_9")), "mine");
}

const DeadRunCase kDeadRuns[] = {{"name_free", false}, {"name_taken", true}};

INSTANTIATE_TEST_SUITE_P(, DeadRun, ::testing::ValuesIn(kDeadRuns), [](const auto& i) { return std::string(i.param.name); });

// A dead run's folder that belongs to another user is never set right from its journal (someone
// else could have written it): nothing in it moves, and the folder is named.
TEST_F(StepBackRig, ADeadRunOfAnotherUserIsNamedNotActedOn) {
  const fs::path file = drive / "K.TXT";
  std::ofstream(file, std::ios::binary) << "the user's text";
  ASSERT_NO_FATAL_FAILURE(runDiesWithTheFileAside(file));
  fs::path aside;
  for (const auto& e : fs::recursive_directory_iterator(folder.tmp_dir()))
    if (e.path().filename() == "aside_1") aside = e.path();
  ASSERT_FALSE(aside.empty());
  fs::path run = aside;
  while (run.parent_path() != folder.tmp_dir()) run = run.parent_path();
  const uid_t other = ::geteuid() == 0 ? 4242 : ::geteuid();
  if (::chown(run.c_str(), other, static_cast<gid_t>(-1)) != 0 || other == ::geteuid())
    GTEST_SKIP() << "only root gives a folder to another user";
  StepBackBackups next(folder.tmp_dir());
  const StepBackBackups::DeadRuns dead = next.recoverDeadRuns();
  EXPECT_EQ(dead.back, std::vector<fs::path>{});
  EXPECT_EQ(dead.left, (std::vector<std::pair<fs::path, fs::path>>{{run, fs::path()}}));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(readFile(aside), "the user's text");
}

// A dead run's folder holds, besides the file that its journal names, an entry that cannot be
// looked at (the look-up is refused, or the disk fails): it may be the user's, so it stays and is
// named among what stays; the file that the journal names goes back all the same. Where the file
// that the journal names is the one that cannot be looked at, it stays, named with its user's name.
struct UnseenEntryCase {
  const char* name;
  int error;
  // The entry that cannot be looked at: the one that the journal names (the user's file set
  // aside, whose look-up goes through the identity seam) instead of one besides it.
  bool journaled;
};

void PrintTo(const UnseenEntryCase& c, std::ostream* os) { *os << c.name; }

class DeadRunEntryUnseen : public StepBackRig, public ::testing::WithParamInterface<UnseenEntryCase> {};

TEST_P(DeadRunEntryUnseen, StaysAndIsNamed) {
  const fs::path file = drive / "K.TXT";
  std::ofstream(file, std::ios::binary) << "the user's text";
  ASSERT_NO_FATAL_FAILURE(runDiesWithTheFileAside(
      file, [](StepBackBackups& dying) { std::ofstream(dying.pathOf("aside_7"), std::ios::binary) << "unseen"; }));
  fs::path unseen;
  for (const auto& e : fs::recursive_directory_iterator(folder.tmp_dir()))
    if (e.path().filename() == "aside_7") unseen = e.path();
  ASSERT_FALSE(unseen.empty());
  const fs::path aside = unseen.parent_path() / "aside_1";
  ASSERT_EQ(readFile(aside), "the user's text");
  StepBackBackups next(folder.tmp_dir());
  const int error = GetParam().error;
  if (GetParam().journaled) {
    next.setLookAt([error, aside](int dir, const char* name) {
      if (fs::path(name) == aside) {
        errno = error;
        return FileIdentity{};
      }
      return identityAt(dir, name);
    });
  } else {
    next.setStatAt([error](int dir, const char* name, struct stat* st) {
      if (std::string(name) == "aside_7") {
        errno = error;
        return -1;
      }
      return ::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW);
    });
  }
  const StepBackBackups::DeadRuns dead = next.recoverDeadRuns();
  if (GetParam().journaled) {
    EXPECT_EQ(dead.back, std::vector<fs::path>{});
    EXPECT_EQ(dead.left, (std::vector<std::pair<fs::path, fs::path>>{{aside, file}}));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readFile(aside), "the user's text");
    EXPECT_FALSE(fs::exists(unseen)) << "what the journal does not need, and was looked at, goes";
  } else {
    EXPECT_EQ(dead.back, std::vector<fs::path>{file});
    EXPECT_EQ(dead.left, (std::vector<std::pair<fs::path, fs::path>>{{unseen, fs::path()}}));
    EXPECT_EQ(readFile(file), "the user's text");
    EXPECT_EQ(readFile(unseen), "unseen");
  }
}

const UnseenEntryCase kUnseenEntries[] = {
    {"refused", EACCES, false},
    {"disk_fails", EIO, false},
    {"the_journaled_one_refused", EACCES, true},
    {"the_journaled_one_disk_fails", EIO, true},
};

INSTANTIATE_TEST_SUITE_P(, DeadRunEntryUnseen, ::testing::ValuesIn(kUnseenEntries),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zx::test
