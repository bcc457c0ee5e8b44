// Step back acts on the very files its operations left, never on a name looked up again: the
// undo of an open for writing writes the old bytes into the file itself (its other names, owner
// and mode stay), a file that an undo puts back is known by the backup it came from, and a DOS
// delete removes only the file it moved to its backup. The moments between a move and what
// follows it are played through the host-call stand-ins, which put a file of the user's at the
// name just then.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "emulator_fixture.h"
#include "services/dos_files.h"
#include "step_back_rig.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct InPlaceRig : StepBackRig {
  InPlaceRig() { fs::create_directories(folder.vdrive_dir() / "D"); }
  StepBackBackups& backups() { return emu->stepBack.files().backups(); }
};

// ---- the undo of an open for writing -----------------------------------------------------------------

const char* kWriteHard =
    "mov ax, 3D01h\n mov dx, f\n int 21h\n mov bx, ax\n mov ah, 40h\n mov cx, 4\n mov dx, t\n int 21h\n"
    " mov ah, 3Eh\n int 21h\n hlt\nf: db 'C:\\HARD.TXT', 0\nt: db 'ZZZZ'";

// HARD.TXT has a second name D:\OTHER.TXT and (as root) another user as its owner: the undo gives
// the old text to both names, and the file keeps its inode, owner and mode; a second run and
// undo do the same.
TEST_F(InPlaceRig, TheUndoOfAnOpenWritesTheOldBytesIntoTheVeryFile) {
  const fs::path hard = drive / "HARD.TXT", other = folder.vdrive_dir() / "D" / "OTHER.TXT";
  put(hard, "old text");
  fs::create_hard_link(hard, other);
  ASSERT_EQ(::chmod(hard.c_str(), 0640), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(hard.c_str(), 1234, 1234), 0);
  }
  struct stat before;
  ASSERT_EQ(::stat(hard.c_str(), &before), 0);
  ASSERT_TRUE(loadComSource(kWriteHard));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    run();
    ASSERT_EQ(readFile(other), "ZZZZtext");
    messages.entries.clear();
    backToStart();
    EXPECT_EQ(notes(), std::vector<std::string>{});
    EXPECT_EQ(readFile(hard), "old text");
    EXPECT_EQ(readFile(other), "old text") << "the second name is the same file";
    struct stat after;
    ASSERT_EQ(::stat(hard.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(entriesBelow(backups().folder()), std::vector<std::string>{"journal"}) << "the backup is used up";
    m.bTERMINATED = false;
  }
}

// The write of the old bytes into the file fails after its first byte went in (a full disk, made
// through the write stand-in): what the program left is put back, or, when that fails too, stays
// in a backup that the message names; the backup of the old contents stays, named, either way.
struct IntoTheFile {
  const char* name;
  int failures;                // writes into the file that fail, after the first byte
  const char* leftInFile;
  bool leftByProgramIsNamed;   // the message names a backup of what the program left
};

void PrintTo(const IntoTheFile& c, std::ostream* os) { *os << c.name; }

class WriteIntoTheFileFails : public InPlaceRig, public ::testing::WithParamInterface<IntoTheFile> {};

TEST_P(WriteIntoTheFileFails, LeavesWhatTheProgramWroteAndNamesTheBackups) {
  const fs::path hard = drive / "HARD.TXT";
  put(hard, "old text");
  ASSERT_TRUE(loadComSource(kWriteHard));
  run();
  const FileIdentity file = identityAt(hard);
  int failures = GetParam().failures;
  bool firstByte = true;
  backups().setWrite([&](int fd, const void* bytes, std::size_t count, off_t at) -> ssize_t {
    if (identityOf(fd) == file && std::exchange(firstByte, false)) return ::pwrite(fd, bytes, 1, at);
    if (identityOf(fd) == file && failures-- > 0) {
      errno = ENOSPC;
      return -1;
    }
    return ::pwrite(fd, bytes, count, at);
  });
  const fs::path backup = emu->stepBack.files().openedBackup(1);
  const fs::path written = backups().pathOf("written_bkp_1.dat");
  messages.entries.clear();
  backToStart();
  EXPECT_EQ(readFile(hard), GetParam().leftInFile);
  EXPECT_EQ(readFile(backup), "old text");
  std::string expected = "cannot step-back: cannot write the backup " + backup.string() + " back into " +
                         hard.string() + ": no space left on device";
  if (GetParam().leftByProgramIsNamed) {
    expected += "; what the program left in it stays in " + written.string();
    EXPECT_EQ(readFile(written), "ZZZZtext");
  } else {
    EXPECT_FALSE(fs::exists(written));
  }
  expected += "\r\na copy of its old contents stays in " + backup.string() + " until the history is reset.";
  EXPECT_EQ(notes(), std::vector<std::string>{expected});
}

INSTANTIATE_TEST_SUITE_P(, WriteIntoTheFileFails,
                         ::testing::Values(IntoTheFile{"once_and_what_the_program_left_goes_back", 1, "ZZZZtext", false},
                                           IntoTheFile{"every_time", 1000, "oZZZtext", true}),
                         [](const ::testing::TestParamInfo<IntoTheFile>& i) { return std::string(i.param.name); });

// ---- a file put back is known by its backup ----------------------------------------------------------

// The program creates C:\F.TXT, writes to it and deletes it while its handle is open. The undo of
// the delete puts the file back (on one disk the very file, across disks a copy), and at that
// moment the user moves it to MOVED.TXT and puts a file of their own at its name: the handle goes
// on the file that came back, not on the user's, and the undo of the create leaves the user's file.
const char* kCreateWriteDelete =
    "mov ah, 3Ch\n xor cx, cx\n mov dx, f\n int 21h\n mov bx, ax\n mov ah, 40h\n mov cx, 3\n mov dx, t\n int 21h\n"
    " mov ah, 41h\n mov dx, f\n int 21h\n hlt\nf: db 'C:\\F.TXT', 0\nt: db 'abc'";

class PutBackMeanwhile : public InPlaceRig, public ::testing::WithParamInterface<bool> {};

TEST_P(PutBackMeanwhile, TheFileAtTheNameIsNotTakenForTheOneThatCameBack) {
  const fs::path file = drive / "F.TXT", moved = drive / "MOVED.TXT";
  ASSERT_TRUE(loadComSource(kCreateWriteDelete));
  if (GetParam()) renamesFail(EXDEV);
  run();
  ASSERT_FALSE(fs::exists(file));
  while (emu->stepBack.canStepBack() && emu->stepBack.newest().iFILE_IO_OPERATION != FILE_OP_DELETE) emu->DO_STEP_BACK();
  backups().setTookName([&](const fs::path& to) {
    fs::rename(to, moved);
    put(to, "the user's file");
  });
  messages.entries.clear();
  emu->DO_STEP_BACK();  // the delete
  backups().setTookName(nullptr);
  ASSERT_EQ(readFile(moved), "abc");
  const host::FileDescriptor handle = duplicate_host_file(s.dos, 1);
  ASSERT_TRUE(handle.ok());
  EXPECT_TRUE(identityOf(handle.get()) == identityAt(moved)) << "the handle is on the file that came back";
  backToStart();
  EXPECT_EQ(readFile(file), "the user's file");
  EXPECT_EQ(readFile(moved), "abc");
  bool said = false;
  for (const std::string& t : notes())
    said |= t.find("this create cannot be undone: the name no longer holds the file that it made;\r\n"
                   "what is there stays as it is:\r\n" + file.string()) != std::string::npos;
  EXPECT_TRUE(said) << ::testing::PrintToString(notes());
}

INSTANTIATE_TEST_SUITE_P(, PutBackMeanwhile, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "across_disks" : "on_one_disk"; });

// ---- a DOS delete acts once, on the file it moved -------------------------------------------------

const char* kDeleteF = "mov ah, 41h\n mov dx, f\n int 21h\n hlt\nf: db 'C:\\F.TXT', 0";

// The moment at which the user puts a file of their own at the deleted name, through the stand-ins
// of the move to the backup.
struct DeleteMoment {
  const char* name;
  void (*setUp)(InPlaceRig& r, const fs::path& file);
};

void PrintTo(const DeleteMoment& c, std::ostream* os) { *os << c.name; }

void putTheUsersFile(const fs::path& file) { put(file, "the user's file"); }

const DeleteMoment kDeleteMoments[] = {
    {"on_one_disk_once_the_file_went_to_its_backup",
     [](InPlaceRig& r, const fs::path& file) {
       r.backups().setRename([file](int fromDir, const char* from, int toDir, const char* to, bool noReplace) {
         const int r = noReplace ? host::rename_no_replace(fromDir, from, toDir, to) : ::renameat(fromDir, from, toDir, to);
         if (r == 0 && fromDir == AT_FDCWD && fs::path(from) == file) putTheUsersFile(file);
         return r;
       });
     }},
    {"across_disks_once_the_copied_file_is_removed",
     [](InPlaceRig& r, const fs::path& file) {
       r.renamesFail(EXDEV);
       r.backups().setUnlink([file](int dir, const char* name, int flags) {
         const int r = ::unlinkat(dir, name, flags);
         putTheUsersFile(file);
         return r;
       });
     }},
    {"across_disks_before_the_copied_file_is_removed",
     [](InPlaceRig& r, const fs::path& file) {
       r.renamesFail(EXDEV);
       r.backups().setUnlink([file](int dir, const char* name, int flags) {
         putTheUsersFile(file);
         return ::unlinkat(dir, name, flags);
       });
     }},
};

class DeleteMeanwhile : public InPlaceRig, public ::testing::WithParamInterface<DeleteMoment> {};

TEST_P(DeleteMeanwhile, TheFilePutAtTheNameStays) {
  const fs::path file = drive / "F.TXT";
  put(file, "old");
  ASSERT_TRUE(loadComSource(kDeleteF));
  GetParam().setUp(*this, file);
  messages.entries.clear();
  run();
  EXPECT_EQ(notes(), std::vector<std::string>{});
  EXPECT_EQ(readFile(file), "the user's file") << "the delete removed the file that took the name";
  const fs::path backup = emu->stepBack.files().deletedBackup(1);
  EXPECT_EQ(readFile(backup), "old");
  backups().setRename(nullptr);
  backups().setUnlink(nullptr);
  messages.entries.clear();
  backToStart();
  EXPECT_EQ(readFile(file), "the user's file");
  EXPECT_EQ(notes(), std::vector<std::string>{"note: \r\nthis delete cannot be undone: something else has the file's "
                                              "name now;\r\nwhat is there stays as it is:\r\n" + file.string() +
                                              "\r\nthe deleted file stays in " + backup.string() +
                                              " until the history is reset."});
  EXPECT_EQ(readFile(backup), "old") << "the deleted file stays in its backup";
}

INSTANTIATE_TEST_SUITE_P(, DeleteMeanwhile, ::testing::ValuesIn(kDeleteMoments),
                         [](const ::testing::TestParamInfo<DeleteMoment>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zx::test
