// The folder of one emulator's step-back backups: made private and new (never another running
// emulator's), found again after an open that failed for a moment, left where a message named a
// backup in it and gone with the emulator otherwise. Only the emulator's own files in it are acted
// on; a file put at one of its names, or a folder put at its name, stays. The DOS services never
// reach the backup place, and a delete moves only the very file it found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "step_back_rig.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

// The run folders in the backup place.
std::vector<fs::path> runFolders(const fs::path& tmp) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind("run_", 0) == 0) out.push_back(it->path());
  return out;
}

const char* kTwoDeletes = R"(
  mov ah, 41h
  mov dx, fdel
  int 21h
  mov ah, 41h
  mov dx, fover
  int 21h
  hlt
fdel: db 'C:\DEL.TXT', 0
fover: db 'C:\OVER.TXT', 0
)";

struct RunFolder : StepBackRig {
  RunFolder() {
    std::ofstream(drive / "DEL.TXT", std::ios::binary) << "del's bytes";
    std::ofstream(drive / "OVER.TXT", std::ios::binary) << "over's bytes";
  }
  StepBackBackups& backups() { return emu->stepBack.files().backups(); }
  // The look-ups of a backup that a case counts.
  int backupLookUps = 0;
  void runTwoDeletes() {
    ASSERT_TRUE(loadComSource(kTwoDeletes));
    run();
  }
  // kTwoDeletes loaded and run up to and with its first delete.
  void runFirstDelete() {
    ASSERT_TRUE(loadComSource(kTwoDeletes));
    stepUntil([&] { return !fs::exists(drive / "DEL.TXT"); });
  }
};

TEST_F(RunFolder, IsPrivateAndGoesWithTheEmulatorWithoutAReset) {
  ScopedUmask none(0);
  runTwoDeletes();
  const std::vector<fs::path> made = runFolders(folder.tmp_dir());
  ASSERT_EQ(made.size(), 1u);
  struct stat st;
  ASSERT_EQ(::lstat(made[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u) << std::oct << (st.st_mode & 07777);
  emu.reset();
  EXPECT_EQ(runFolders(folder.tmp_dir()), std::vector<fs::path>{});
}

// The run folder is moved away and another folder takes its name, holding a file of someone
// else's and a file that was a backup of this emulator's: neither its reset nor its end empties
// that folder.
TEST_F(RunFolder, AFolderPutAtItsNameIsNeverEmptied) {
  runTwoDeletes();
  const fs::path mine = backups().folder(), moved = folder.tmp_dir() / "moved";
  fs::rename(mine, moved);
  fs::create_directory(mine);
  std::ofstream(mine / "deleted_bkp_1.dat", std::ios::binary) << "someone's";
  fs::rename(moved / "deleted_bkp_2.dat", mine / "deleted_bkp_2.dat");
  emu->stepBack.ResetStepBackRecording();
  EXPECT_EQ(readFile(mine / "deleted_bkp_1.dat"), "someone's");
  EXPECT_EQ(readFile(mine / "deleted_bkp_2.dat"), "over's bytes");
  emu.reset();
  EXPECT_EQ(readFile(mine / "deleted_bkp_1.dat"), "someone's");
  EXPECT_EQ(readFile(mine / "deleted_bkp_2.dat"), "over's bytes");
}

// What stands at the run folder's name once its first backup is made: nothing (it was removed), a
// file, or a link to another folder. Each is "the folder is gone": the next backup makes a new
// run folder, and the undo of the second delete brings its file back.
enum class AtRunFolder { Removed, AFile, ALink };

void PrintTo(AtRunFolder a, std::ostream* os) {
  *os << (a == AtRunFolder::Removed ? "removed" : a == AtRunFolder::AFile ? "a file" : "a link");
}

class RunFolderGone : public RunFolder, public ::testing::WithParamInterface<AtRunFolder> {};

TEST_P(RunFolderGone, ANewRunFolderIsMade) {
  runFirstDelete();
  const fs::path first = backups().folder();
  ASSERT_TRUE(fs::is_directory(first));
  fs::remove_all(first);
  if (GetParam() == AtRunFolder::AFile) std::ofstream(first, std::ios::binary) << "a file";
  if (GetParam() == AtRunFolder::ALink) {
    fs::create_directory(folder.root() / "elsewhere");
    fs::create_directory_symlink(folder.root() / "elsewhere", first);
  }
  run();
  ASSERT_FALSE(fs::exists(drive / "OVER.TXT"));
  EXPECT_NE(backups().folder(), first) << "a new run folder";
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(backups().folder())));
  messages.entries.clear();
  stepBackUntil([&] { return fs::exists(drive / "OVER.TXT"); });
  EXPECT_EQ(readFile(drive / "OVER.TXT"), "over's bytes");
  if (GetParam() == AtRunFolder::ALink) {
    EXPECT_TRUE(fs::is_empty(folder.root() / "elsewhere")) << "nothing goes through the link";
  }
}

INSTANTIATE_TEST_SUITE_P(, RunFolderGone, ::testing::Values(AtRunFolder::Removed, AtRunFolder::AFile, AtRunFolder::ALink),
                         [](const auto& i) {
                           return std::string(i.param == AtRunFolder::Removed ? "removed"
                                              : i.param == AtRunFolder::AFile ? "a_file"
                                                                              : "a_link");
                         });

// A file, or a link to one, where a folder of the backup place's path should be (the vdrive
// folder): nothing stands in the place, so the backup of the second delete is not there, and the
// undo, which finds no folder for the file's name either, says that it has no backup left and
// goes on to the first delete.
enum class AtPlacePath { AFile, ALinkToAFile };

void PrintTo(AtPlacePath a, std::ostream* os) { *os << (a == AtPlacePath::AFile ? "a file" : "a link to a file"); }

class PlacePathBlocked : public RunFolder, public ::testing::WithParamInterface<AtPlacePath> {};

TEST_P(PlacePathBlocked, TheBackupIsNotThereAndTheStepGoesOn) {
  runTwoDeletes();
  const fs::path vdrive = folder.vdrive_dir(), away = folder.root() / "vdrive.away";
  fs::rename(vdrive, away);
  if (GetParam() == AtPlacePath::AFile) {
    std::ofstream(vdrive, std::ios::binary) << "a file";
  } else {
    std::ofstream(folder.root() / "a file", std::ios::binary) << "a file";
    fs::create_symlink(folder.root() / "a file", vdrive);
  }
  messages.entries.clear();
  int before = 0;
  while (notes().empty() && emu->stepBack.canStepBack()) {
    before = emu->stepBack.iSTEP_BACK_COUNT;
    emu->DO_STEP_BACK();
  }
  ASSERT_EQ(notes().size(), 1u);
  const std::string said = notes()[0];
  EXPECT_NE(said.find("the deleted file has no backup left."), std::string::npos) << said;
  EXPECT_EQ(said.find("until the history is reset"), std::string::npos) << said;
  EXPECT_EQ(emu->stepBack.iSTEP_BACK_COUNT, before - 1) << "the step went on";
  fs::remove(vdrive);
  fs::rename(away, vdrive);
}

INSTANTIATE_TEST_SUITE_P(, PlacePathBlocked, ::testing::Values(AtPlacePath::AFile, AtPlacePath::ALinkToAFile),
                         [](const auto& i) { return std::string(i.param == AtPlacePath::AFile ? "a_file" : "a_link_to_a_file"); });

// Two emulators draw the same random name: the second makes a folder of another name, and its
// delete, reset and end leave the first's folder and backup whole.
TEST_F(RunFolder, ASecondEmulatorNeverTakesAFolderTheFirstMade) {
  backups().setNameBits([] { return uint64_t{0x5a1a}; });
  OtherEmulator other(folder);
  int draws = 0;
  other.emu->stepBack.files().backups().setNameBits([&draws] { return uint64_t{0x5a1a} + static_cast<uint64_t>(draws++); });
  runFirstDelete();
  const fs::path mine = backups().folder();
  ASSERT_EQ(readFile(mine / "deleted_bkp_1.dat"), "del's bytes");

  std::string errors;
  const auto image = assemble_com("mov ah, 41h\n mov dx, f\n int 21h\n hlt\nf: db 'C:\\OVER.TXT', 0", &errors);
  ASSERT_FALSE(image.empty()) << errors;
  writeFile("other.com", image);
  other.emu->loadFILEtoEMULATE(path("other.com"));
  for (int steps = 0; !other.m.bTERMINATED && steps < 50; ++steps) {
    other.emu->record_STEP();
    doStep(other.m);
    if (!other.m.bSTOP_EVERYTHING) other.emu->commit_STEP();
  }
  EXPECT_NE(other.emu->stepBack.files().backups().folder(), mine);
  other.emu->stepBack.ResetStepBackRecording();
  other.emu.reset();
  EXPECT_EQ(readFile(mine / "deleted_bkp_1.dat"), "del's bytes");
  messages.entries.clear();
  backToStart();
  EXPECT_EQ(readFile(drive / "DEL.TXT"), "del's bytes");
  EXPECT_EQ(notes(), std::vector<std::string>{});
}

// ---- an open that fails for a moment ------------------------------------------------------------

struct ShortOfDescriptors {
  const char* name;
  // The open that fails: of the backup place itself, or of the run folder in it.
  bool place;
};

void PrintTo(const ShortOfDescriptors& c, std::ostream* os) { *os << c.name; }

class OneOpenFails : public RunFolder, public ::testing::WithParamInterface<ShortOfDescriptors> {};

// The second delete finds no descriptor free to open the backup folder: that delete has no
// backup, and says so naming the file; no other folder takes the place of the run's, the first
// delete's undo finds its backup there, and the end leaves no run folder.
TEST_P(OneOpenFails, IsAnErrorOfThatMomentNotALostFolder) {
  runFirstDelete();
  const fs::path mine = backups().folder();
  bool armed = true;
  const bool place = GetParam().place;
  backups().setOpenFolder([&armed, place](int dir, const char* name, int flags) {
    if (armed && (dir == AT_FDCWD) == place) {
      armed = false;
      errno = EMFILE;
      return -1;
    }
    return ::openat(dir, name, flags);
  });
  run();
  EXPECT_FALSE(armed);
  backups().setOpenFolder(nullptr);
  EXPECT_FALSE(fs::exists(drive / "OVER.TXT"));
  const std::string why = "cannot open the backup folder " + (place ? folder.tmp_dir() : mine).string() + ": " +
                          host::error_text(EMFILE);
  EXPECT_EQ(notes(), std::vector<std::string>{"note: \r\nstep back cannot keep a backup of this file before it goes:\r\n" +
                                              (drive / "OVER.TXT").string() + "\r\n" + why +
                                              "\r\nthe undo of this operation cannot bring it back."});
  EXPECT_EQ(runFolders(folder.tmp_dir()), std::vector<fs::path>{mine});
  messages.entries.clear();
  backToStart();
  EXPECT_EQ(readFile(drive / "DEL.TXT"), "del's bytes");
  EXPECT_EQ(notes().size(), 1u) << "only the second delete's undo says that it cannot";
  emu.reset();
  EXPECT_EQ(runFolders(folder.tmp_dir()), std::vector<fs::path>{});
}

const ShortOfDescriptors kShortOfDescriptors[] = {{"the_backup_place", true}, {"the_run_folder", false}};

INSTANTIATE_TEST_SUITE_P(, OneOpenFails, ::testing::ValuesIn(kShortOfDescriptors),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- backups a message named --------------------------------------------------------------------

struct NamedCase {
  const char* name;
  // Makes the undo of the delete of `file` keep its backup, before the step back.
  void (*keep)(RunFolder& r, const fs::path& file);
};

void PrintTo(const NamedCase& c, std::ostream* os) { *os << c.name; }

class NamedBackup : public RunFolder, public ::testing::WithParamInterface<NamedCase> {};

// The undo of the second delete cannot act, keeps the backup and names it: the emulator's end
// leaves that backup where the message says (its folder with it); the other backup goes.
TEST_P(NamedBackup, StaysWhereTheMessageSaysAfterTheEnd) {
  runTwoDeletes();
  const fs::path over = drive / "OVER.TXT";
  GetParam().keep(*this, over);
  messages.entries.clear();
  stepBackUntil([&] { return !notes().empty(); });  // the second delete's undo
  const fs::path named = emu->stepBack.files().deletedBackup(2);
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_NE(notes()[0].find(named.string() + " until the history is reset"), std::string::npos) << notes()[0];
  backups().setLookAt(nullptr);
  const fs::path other = emu->stepBack.files().deletedBackup(1);
  ASSERT_TRUE(fs::exists(other));
  emu.reset();
  EXPECT_EQ(readFile(named), "over's bytes");
  EXPECT_FALSE(fs::exists(other)) << "a backup no message named goes";
}

const NamedCase kNamedCases[] = {
    {"a_file_has_the_name", [](RunFolder&, const fs::path& f) { std::ofstream(f) << "new"; }},
    {"a_link_has_the_name", [](RunFolder&, const fs::path& f) { fs::create_symlink("DEL.TXT", f); }},
    {"the_move_out_fails", [](RunFolder& r, const fs::path&) { r.renamesFail(EACCES, true); }},
    // The look-ups of the backup after the undo's first (which tells) find no descriptor free: it
    // may be there, so it is named all the same.
    {"the_move_out_fails_and_its_look_ups_meet_emfile",
     [](RunFolder& r, const fs::path&) {
       r.renamesFail(EACCES, true);
       r.backups().setLookAt([&r](int dir, const char* name) {
         if (std::string(name) == "deleted_bkp_2.dat" && ++r.backupLookUps > 1) {
           errno = EMFILE;
           return FileIdentity{};
         }
         return identityAt(dir, name);
       });
     }},
};

INSTANTIATE_TEST_SUITE_P(, NamedBackup, ::testing::ValuesIn(kNamedCases),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- files of other programs at the emulator's names ------------------------------------------------

// An undo moved the backup out, and another program put a file at the backup's name right then:
// the record's end, the reset and the emulator's end leave it.
TEST_F(RunFolder, AFileAtABackupsNameAfterItsUndoStays) {
  runTwoDeletes();
  const fs::path backup = emu->stepBack.files().deletedBackup(2);
  backups().setTookName([&](const fs::path&) { std::ofstream(backup, std::ios::binary) << "someone's"; });
  stepBackUntil([&] { return fs::exists(drive / "OVER.TXT"); });
  backups().setTookName(nullptr);
  EXPECT_EQ(readFile(drive / "OVER.TXT"), "over's bytes");
  EXPECT_EQ(readFile(backup), "someone's");
  emu->stepBack.ResetStepBackRecording();
  EXPECT_EQ(readFile(backup), "someone's");
  emu.reset();
  EXPECT_EQ(readFile(backup), "someone's");
}

// ---- the very file a delete found ------------------------------------------------------------------

const char* kCreateWriteDelete = R"(
  mov ah, 3Ch
  xor cx, cx
  mov dx, f
  int 21h
  mov bx, ax
  mov ah, 40h
  mov cx, 4
  mov dx, text
  int 21h
  mov ah, 3Eh
  int 21h
  mov ah, 41h
  mov dx, f
  int 21h
  hlt
f: db 'C:\R.TXT', 0
text: db 'mine'
)";

struct SwapCase {
  const char* name;
  int error;  // of the rename into the backup folder after the swap: 0, or EXDEV (another disk)
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class SwapBeforeTheDelete : public StepBackRig, public ::testing::WithParamInterface<SwapCase> {};

// Another program puts its own file at R.TXT just before the delete moves R.TXT to the backup:
// that file stays at the name through the run and every undo, and a note names the path.
TEST_P(SwapBeforeTheDelete, LeavesTheOtherProgramsFile) {
  const fs::path r = drive / "R.TXT", theirs = drive / "theirs";
  const int error = GetParam().error;
  bool swapped = false;
  emu->stepBack.files().backups().setRename(
      [&](int fromDir, const char* from, int toDir, const char* to, bool noReplace) {
        if (fromDir == AT_FDCWD && fs::path(from).filename() == "R.TXT" && !swapped) {
          swapped = true;
          std::ofstream(theirs, std::ios::binary) << "their text";
          fs::rename(theirs, r);
          if (error != 0) {
            errno = error;
            return -1;
          }
        }
        return noReplace ? host::rename_no_replace(fromDir, from, toDir, to) : ::renameat(fromDir, from, toDir, to);
      });
  ASSERT_TRUE(loadComSource(kCreateWriteDelete));
  run();
  ASSERT_TRUE(swapped);
  EXPECT_EQ(readFile(r), "their text");
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_NE(notes()[0].find(r.string()), std::string::npos) << notes()[0];
  messages.entries.clear();
  backToStart();
  EXPECT_EQ(readFile(r), "their text");
  EXPECT_FALSE(notes().empty()) << "the undos that leave it say so";
  for (const std::string& n : notes()) EXPECT_NE(n.find(r.string()), std::string::npos) << n;
}

const SwapCase kSwapCases[] = {{"on_one_disk", 0}, {"across_disks", EXDEV}};

INSTANTIATE_TEST_SUITE_P(, SwapBeforeTheDelete, ::testing::ValuesIn(kSwapCases),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- private names taken by another program ----------------------------------------------------------

const char* kDeleteF = "mov ah, 41h\n mov dx, f\n int 21h\n hlt\nf: db 'C:\\F.TXT', 0";

struct PrivateNameCase {
  const char* name;
  bool movingIn;            // the delete's move in (else the undo's move out), across disks
};

void PrintTo(const PrivateNameCase& c, std::ostream* os) { *os << c.name; }

class PrivateNameTaken : public StepBackRig, public ::testing::WithParamInterface<PrivateNameCase> {};

// While a backup is copied across disks, another program puts its file at the private name that
// the copy uses (in a folder made new beside F.TXT): that file stays there, and what is said
// names it.
TEST_P(PrivateNameTaken, TheFileThatTookItStaysThere) {
  const PrivateNameCase& c = GetParam();
  const fs::path file = drive / "F.TXT";
  fs::path taken;
  std::ofstream(file, std::ios::binary) << "old";
  renamesFail(EXDEV);
  bool armed = false;
  emu->stepBack.files().backups().setWrite([&](int fd, const void* bytes, std::size_t count, off_t at) {
    if (armed) {
      armed = false;
      // The file (or its copy) stands in a folder made new beside it: its private name is F.TXT
      // there.
      for (const auto& e : fs::directory_iterator(drive))
        if (e.path().filename().string().rfind("+aside_", 0) == 0) taken = e.path() / "F.TXT";
      std::ofstream(drive / "theirs", std::ios::binary) << "their file";
      fs::rename(drive / "theirs", taken);
    }
    return ::pwrite(fd, bytes, count, at);
  });
  ASSERT_TRUE(loadComSource(kDeleteF));
  armed = c.movingIn;
  run();
  EXPECT_FALSE(fs::exists(file));
  const fs::path backup = emu->stepBack.files().deletedBackup(1);
  EXPECT_EQ(readFile(backup), "old");
  if (c.movingIn) {
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_NE(notes()[0].find(taken.string()), std::string::npos) << notes()[0];
  }
  armed = !c.movingIn;
  messages.entries.clear();
  backToStart();
  EXPECT_FALSE(armed);
  EXPECT_EQ(readFile(taken), "their file");
  if (c.movingIn) {
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(notes(), std::vector<std::string>{});
  } else {
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readFile(backup), "old");
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_NE(notes()[0].find(taken.string()), std::string::npos) << notes()[0];
    EXPECT_NE(notes()[0].find(backup.string() + " until the history is reset"), std::string::npos) << notes()[0];
  }
}

const PrivateNameCase kPrivateNameCases[] = {{"moving_in", true}, {"moving_out", false}};

INSTANTIATE_TEST_SUITE_P(, PrivateNameTaken, ::testing::ValuesIn(kPrivateNameCases),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- the backup place is no drive's ---------------------------------------------------------------

// Drive X is a link to the program folder: its VDRIVE\TMP is the backup place. A rename of it, or
// of the folder that holds it, and a create in it are refused; the delete before them comes back
// from its backup.
TEST_F(StepBackRig, ADriveThatReachesTheBackupPlaceNeverMovesIt) {
  fs::create_directory_symlink("..", folder.vdrive_dir() / "X");
  std::ofstream(drive / "A.TXT", std::ios::binary) << "A's bytes";
  ASSERT_TRUE(loadComSource(R"(
    mov ah, 41h
    mov dx, fa
    int 21h
    mov ah, 56h
    mov dx, ftmp
    mov di, ftmq
    int 21h
    mov ah, 56h
    mov dx, fvdrive
    mov di, fvdrivf
    int 21h
    mov ah, 3Ch
    xor cx, cx
    mov dx, fnew
    int 21h
    hlt
  fa: db 'C:\A.TXT', 0
  ftmp: db 'X:\VDRIVE\TMP', 0
  ftmq: db 'X:\VDRIVE\TMQ', 0
  fvdrive: db 'X:\VDRIVE', 0
  fvdrivf: db 'X:\VDRIVF', 0
  fnew: db 'X:\VDRIVE\TMP\NEW.TXT', 0
  )"));
  run();
  EXPECT_FALSE(fs::exists(drive / "A.TXT"));
  EXPECT_TRUE(fs::is_directory(folder.tmp_dir()));
  EXPECT_FALSE(fs::exists(folder.vdrive_dir() / "TMQ"));
  EXPECT_FALSE(fs::exists(dir / "VDRIVF"));
  EXPECT_FALSE(fs::exists(folder.tmp_dir() / "NEW.TXT"));
  messages.entries.clear();
  backToStart();
  EXPECT_EQ(readFile(drive / "A.TXT"), "A's bytes");
  EXPECT_EQ(notes(), std::vector<std::string>{});
}

// ---- what the program last wrote --------------------------------------------------------------------

// The program writes A.TXT; A.TXT goes and B.TXT is made, given A's inode number again (a newer
// birth); the program renames B.TXT. B is judged by what it held when renamed, not by A's
// record: the undo of the rename puts it back.
TEST_F(StepBackRig, ANewerFileWithAnOldInodeNumberIsNotJudgedByTheOldRecord) {
  const fs::path a = drive / "A.TXT", b = drive / "B.TXT";
  std::ofstream(a, std::ios::binary) << "A's old bytes";
  const FileIdentity realA = identityAt(a);
  FileIdentity realB;
  emu->stepBack.files().setKeyIdentity([&](const FileIdentity& id) {
    FileIdentity given = id;
    if (id == realA || id == realB) {
      given.device = realA.device;
      given.inode = realA.inode;
      given.birth = id == realA ? 1000 : 2000;
    }
    return given;
  });
  ASSERT_TRUE(loadComSource(R"(
    mov ax, 3D01h
    mov dx, fa
    int 21h
    mov bx, ax
    mov ah, 40h
    mov cx, 2
    mov dx, fa
    int 21h
    mov ah, 3Eh
    int 21h
    mov ah, 56h
    mov dx, fb
    mov di, fc
    int 21h
    hlt
  fa: db 'C:\A.TXT', 0
  fb: db 'C:\B.TXT', 0
  fc: db 'C:\C.TXT', 0
  )"));
  stepUntil([&] { return readFile(a).substr(0, 2) == "C:"; });
  fs::rename(a, dir / "A.OLD");  // kept, so that B does not take its inode number in earnest
  std::ofstream(b, std::ios::binary) << "B, another length";
  realB = identityAt(b);
  run();
  ASSERT_EQ(readFile(drive / "C.TXT"), "B, another length");
  messages.entries.clear();
  stepBackUntil([&] { return !fs::exists(drive / "C.TXT") || !notes().empty(); });  // the rename's undo
  EXPECT_EQ(readFile(b), "B, another length");
  EXPECT_FALSE(fs::exists(drive / "C.TXT"));
  EXPECT_EQ(notes(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zx::test
