// Step back wherever the DOS services act: a drive folder that is a link to a folder elsewhere
// (with a decoy folder beside it that nothing may touch), a backup folder on another file system
// than the drives (a rename that fails as across disks), the permission bits of a removed folder,
// and the paths in the undo's messages, which keep their case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "emulator_fixture.h"
#include "step_back_rig.h"
#include "services/dos_drives.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

// Every entry below a folder, links not followed: name -> permission bits and contents,
// "<dir>" or "-> target".
std::map<std::string, std::string> treeOf(const fs::path& top) {
  std::map<std::string, std::string> t;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(top, ec))) return t;
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path p = it->path();
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) continue;
    char bits[8];
    std::snprintf(bits, sizeof bits, "%04o ", static_cast<unsigned>(st.st_mode & 07777));
    const std::string key = p.lexically_relative(top).string();
    if (S_ISLNK(st.st_mode)) {
      t[key] = "-> " + fs::read_symlink(p).string();
    } else if (S_ISDIR(st.st_mode)) {
      t[key] = std::string(bits) + "<dir>";
    } else {
      std::ifstream in(p, std::ios::binary);
      t[key] = bits + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  }
  return t;
}

unsigned modeOf(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0xFFFFu;
}

// ---- a drive folder that is a link -------------------------------------------------------------------

// vdrive/D is a link to a folder outside the program folder, shared with the emulated PC. Inside
// it, OUT is a link to a decoy folder that holds files of the same names: the DOS services never
// go through it, and nothing that step back does may reach it either.
struct LinkedDriveRig : StepBackRig {
  LinkedDriveRig() {
    fs::create_directory_symlink(shared.path(), folder.vdrive_dir() / "D");
    for (const char* name : {"X.TXT", "W.TXT", "C.TXT"}) {
      shared.write(name, std::string("shared ") + name);
      decoy.write(name, std::string("decoy ") + name);
    }
    decoy.write("NEW.TXT", "decoy NEW.TXT");
    fs::create_directory(shared / "SUB");
    fs::permissions(shared / "SUB", fs::perms::owner_all);
    fs::create_directory(decoy / "SUB");
    fs::create_directory_symlink(decoy.path(), shared / "OUT");
  }
  fs::path sharedFile(const std::string& name) const { return fs::canonical(shared.path()) / name; }
  zx::testing::TempFolder shared, decoy;
};

struct LinkedDriveCase {
  const char* name;
  const char* program;
  bool changesTheSharedFolder;  // false: the services refuse what the program asks
};

void PrintTo(const LinkedDriveCase& c, std::ostream* os) { *os << c.name; }

class LinkedDrive : public LinkedDriveRig, public ::testing::WithParamInterface<LinkedDriveCase> {};

TEST_P(LinkedDrive, TheServicesActInTheLinkedFolderAndTheUndoPutsItBackLeavingTheDecoyAlone) {
  const auto sharedBefore = treeOf(shared.path()), decoyBefore = treeOf(decoy.path());
  ASSERT_TRUE(loadComSource(GetParam().program));
  messages.entries.clear();
  run();
  if (GetParam().changesTheSharedFolder) {
    EXPECT_NE(treeOf(shared.path()), sharedBefore) << "the program acts in the linked folder";
    EXPECT_EQ(notes(), std::vector<std::string>{}) << "every backup was kept";
  }
  EXPECT_EQ(treeOf(decoy.path()), decoyBefore) << "the run reached the decoy";
  messages.entries.clear();
  backToStart();
  EXPECT_EQ(treeOf(shared.path()), sharedBefore) << "the undo left the linked folder changed";
  EXPECT_EQ(treeOf(decoy.path()), decoyBefore) << "the undo reached the decoy";
  EXPECT_EQ(notes(), std::vector<std::string>{});
}

const LinkedDriveCase kLinkedDriveCases[] = {
    {"delete", "mov ah, 41h\n mov dx, f\n int 21h\n hlt\nf: db 'D:\\X.TXT', 0", true},
    {"create_a_new_file", R"(
  mov ah, 3Ch
  xor cx, cx
  mov dx, f
  int 21h
  mov bx, ax
  mov ah, 40h
  mov cx, 3
  mov dx, t
  int 21h
  mov ah, 3Eh
  int 21h
  hlt
f: db 'D:\NEW.TXT', 0
t: db 'new')",
     true},
    {"create_over_a_file", R"(
  mov ah, 3Ch
  xor cx, cx
  mov dx, f
  int 21h
  mov bx, ax
  mov ah, 3Eh
  int 21h
  hlt
f: db 'D:\C.TXT', 0)",
     true},
    {"open_for_writing", R"(
  mov ax, 3D02h
  mov dx, f
  int 21h
  mov bx, ax
  mov ah, 40h
  mov cx, 2
  mov dx, t
  int 21h
  mov ah, 3Eh
  int 21h
  hlt
f: db 'D:\W.TXT', 0
t: db 'ZZ')",
     true},
    {"rename", "mov ah, 56h\n mov dx, f\n mov di, g\n int 21h\n hlt\nf: db 'D:\\X.TXT', 0\ng: db 'D:\\Y.TXT', 0", true},
    {"make_a_folder", "mov ah, 39h\n mov dx, f\n int 21h\n hlt\nf: db 'D:\\NEWDIR', 0", true},
    {"remove_a_folder", "mov ah, 3Ah\n mov dx, f\n int 21h\n hlt\nf: db 'D:\\SUB', 0", true},
    {"attributes", "mov ax, 4301h\n mov cx, 1\n mov dx, f\n int 21h\n hlt\nf: db 'D:\\X.TXT', 0", true},
    {"through_a_link_inside_the_drive", R"(
  mov ah, 41h
  mov dx, f
  int 21h
  mov ah, 3Ch
  xor cx, cx
  mov dx, g
  int 21h
  mov ah, 3Ah
  mov dx, h
  int 21h
  hlt
f: db 'D:\OUT\X.TXT', 0
g: db 'D:\OUT\NEW.TXT', 0
h: db 'D:\OUT\SUB', 0)",
     false},
};

INSTANTIATE_TEST_SUITE_P(Operations, LinkedDrive, ::testing::ValuesIn(kLinkedDriveCases),
                         [](const ::testing::TestParamInfo<LinkedDriveCase>& info) { return std::string(info.param.name); });

TEST_F(LinkedDriveRig, TheServicesAndStepBackShareOneRuleOfWhatBelongsToTheDrives) {
  struct Case {
    fs::path path;
    bool inside;
  };
  const Case cases[] = {
      {shared / "X.TXT", true},                         // the linked drive, where it points
      {folder.vdrive_dir() / "D" / "X.TXT", true},      // and through its link
      {shared / "OUT" / "X.TXT", false},                // a link inside it leads out
      {decoy / "X.TXT", false},
      {drive / "A.TXT", true},
      {folder.output_dir() / "A.COM", true},
      {folder.tmp_dir() / "deleted_bkp_1.dat", false},  // the backups are no drive
      {drive / ".." / ".." / "INT_VECT", false},
      {drive / "TO_D" / "X.TXT", false},                // a link in C: into D: belongs to neither
      {drive / "IN_C" / "A.TXT", true},                 // a link in C: that stays in C:
      {folder.vdrive_dir() / "CD" / "X.TXT", false},    // a folder whose name begins with a letter
      {fs::path(folder.output_dir().string() + "2") / "A.COM", false},  // and one beside output
      {folder.vdrive_dir() / "E" / "deleted_bkp_1.dat", false},         // a drive linked to the backups
  };
  fs::create_directories(folder.vdrive_dir() / "CD");
  fs::create_directories(folder.output_dir().string() + "2");
  fs::create_directories(folder.tmp_dir());
  fs::create_directory_symlink(folder.tmp_dir(), folder.vdrive_dir() / "E");
  fs::create_directory_symlink(folder.vdrive_dir() / "D", drive / "TO_D");
  fs::create_directory(drive / "REAL");
  fs::create_directory_symlink(drive / "REAL", drive / "IN_C");
  std::ofstream(drive / "REAL" / "A.TXT") << "a";
  for (const Case& c : cases) {
    EXPECT_EQ(is_inside_virtual_drives(s, c.path), c.inside) << c.path;
    EXPECT_EQ(emu->stepBack.files().underDrives(c.path), c.inside) << c.path;
  }
  // The DOS paths through those links: the services follow only the one that stays in C:.
  EXPECT_FALSE(map_dos_path(s, "C:\\TO_D\\X.TXT").ok);
  EXPECT_TRUE(map_dos_path(s, "C:\\IN_C\\A.TXT").ok);
}

TEST_F(LinkedDriveRig, AnUndoWhoseFileNoLongerLiesInTheDrivesSaysSoAndTouchesNothing) {
  ASSERT_TRUE(loadComSource("mov ah, 41h\n mov dx, f\n int 21h\n hlt\nf: db 'D:\\X.TXT', 0"));
  run();
  ASSERT_FALSE(fs::exists(shared / "X.TXT"));
  // Drive D is pointed at the decoy: the folder that held X.TXT is no drive any more.
  fs::remove(folder.vdrive_dir() / "D");
  fs::create_directory_symlink(decoy.path(), folder.vdrive_dir() / "D");
  const auto decoyBefore = treeOf(decoy.path());
  messages.entries.clear();
  backToStart();
  EXPECT_EQ(notes(), std::vector<std::string>{"note: \r\nthis file operation cannot be undone: it acts outside the "
                                              "drive folders:\r\n" +
                                              sharedFile("X.TXT").string() + "\r\nthe deleted file stays in " +
                                              emu->stepBack.files().deletedBackup(1).string() +
                                              " until the history is reset."});
  std::ifstream kept(emu->stepBack.files().deletedBackup(1), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "shared X.TXT") << "the backup stays for the user";
  EXPECT_FALSE(fs::exists(shared / "X.TXT"));
  EXPECT_EQ(treeOf(decoy.path()), decoyBefore);
}

TEST_F(LinkedDriveRig, AFileOutsideTheDrivesIsSaidToHaveNoBackupWhenItGoes) {
  // A report of a file outside the drives (no service makes one; the history must not trust
  // it): nothing is moved, and the note comes when the delete goes through.
  messages.entries.clear();
  operation(FILE_OP_DELETE, decoy / "X.TXT", "", [] {});
  EXPECT_EQ(decoy.read("X.TXT"), "decoy X.TXT");
  EXPECT_EQ(notes(), std::vector<std::string>{"note: \r\nstep back cannot keep a backup of this file before it goes:\r\n" +
                                              (decoy / "X.TXT").string() + "\r\n" + (decoy / "X.TXT").string() +
                                              " lies outside the drive folders.\r\nthe undo of this operation cannot "
                                              "bring it back."});
}

// ---- backups across file systems ---------------------------------------------------------------------

struct DiskCase {
  const char* name;
  const char* program;    // works on C:\F.TXT
  std::uintmax_t size;    // of F.TXT before the program
  int renameError;        // what every rename to or from the backup folder fails with
  const char* reason;     // why no backup is kept ("" when it is kept)
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

// Sees, when a note that a file has no backup comes, whether the file is still there.
struct WitnessSink : MessageSink {
  WitnessSink(MessageSink& next, fs::path file) : next(next), file(std::move(file)) {}
  void message(std::string_view text, const MessageOwner& owner) override {
    if (text.find("cannot keep a backup") != std::string_view::npos) fileThere.push_back(fs::exists(file));
    next.message(text, owner);
  }
  MessageSink& next;
  fs::path file;
  std::vector<bool> fileThere;
};

class AcrossDisks : public StepBackRig, public ::testing::WithParamInterface<DiskCase> {};

const char* kDeleteF = "mov ah, 41h\n mov dx, f\n int 21h\n hlt\nf: db 'C:\\F.TXT', 0";
const char* kCreateOverF = "mov ah, 3Ch\n xor cx, cx\n mov dx, f\n int 21h\n mov bx, ax\n mov ah, 3Eh\n int 21h\n hlt\n"
                           "f: db 'C:\\F.TXT', 0";

TEST_P(AcrossDisks, TheBackupIsACopyWithinTheLimitOrTheOperationSaysItHasNoneWhenTheFileGoes) {
  const DiskCase& c = GetParam();
  const fs::path file = drive / "F.TXT";
  std::string contents(c.size, 'f');
  contents[0] = 'F';
  std::ofstream(file, std::ios::binary) << contents;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);  // 0640
  const auto before = treeOf(drive);
  ASSERT_TRUE(loadComSource(c.program));
  renamesFail(c.renameError);
  messages.entries.clear();
  WitnessSink witness(messages, file);
  {
    ScopedMessageSink useWitness(witness);
    run();
  }
  EXPECT_TRUE(!fs::exists(file) || fs::file_size(file) == 0) << "the operation goes ahead";
  const bool kept = c.reason[0] == 0;
  if (kept) {
    EXPECT_EQ(notes(), std::vector<std::string>{});
  } else {
    ASSERT_EQ(notes().size(), 1u);
    const std::string note = notes()[0];
    const std::string head = "note: \r\nstep back cannot keep a backup of this file before it goes:\r\n" + file.string();
    const std::string tail = "\r\nthe undo of this operation cannot bring it back.";
    EXPECT_EQ(note.substr(0, head.size()), head) << note;
    EXPECT_NE(note.find(c.reason), std::string::npos) << note;
    EXPECT_EQ(note.substr(note.size() - std::min(note.size(), tail.size())), tail) << note;
    // Said once the operation went through: a deleted file is gone, a created one is there anew.
    EXPECT_EQ(witness.fileThere, std::vector<bool>{c.program == kCreateOverF}) << "said once the file is gone";
  }
  messages.entries.clear();
  backToStart();
  if (kept) {
    EXPECT_EQ(treeOf(drive), before) << "contents and permission bits come back";
    EXPECT_EQ(notes(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(emu->stepBack.files().deletedBackup(1))) << "the undo used up its backup";
  } else {
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_NE(notes()[0].find("cannot be restored: "), std::string::npos) << notes()[0];
    EXPECT_NE(notes()[0].find(c.reason), std::string::npos) << notes()[0];
  }
}

const char* const kTooLarge = " lies on another file system than the backup folder and is larger than 1 MB: it has no backup";
const DiskCase kDiskCases[] = {
    {"delete_of_a_small_file", kDeleteF, 5, EXDEV, ""},
    {"delete_of_exactly_1_MiB", kDeleteF, 0x100000, EXDEV, ""},
    {"delete_of_1_MiB_and_one_byte", kDeleteF, 0x100001, EXDEV, kTooLarge},
    {"create_over_a_small_file", kCreateOverF, 5, EXDEV, ""},
    {"create_over_exactly_1_MiB", kCreateOverF, 0x100000, EXDEV, ""},
    {"create_over_1_MiB_and_one_byte", kCreateOverF, 0x100001, EXDEV, kTooLarge},
    {"delete_whose_move_is_refused", kDeleteF, 5, EACCES, "/deleted_bkp_1.dat: permission denied"},
};

INSTANTIATE_TEST_SUITE_P(Files, AcrossDisks, ::testing::ValuesIn(kDiskCases),
                         [](const ::testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

// Across disks the backup is a copy with another owner: it never keeps the set-user-ID, set-group-ID
// or sticky bits of the file that went.
class CopiedBackupBits : public StepBackRig, public ::testing::WithParamInterface<unsigned> {};

TEST_P(CopiedBackupBits, NeverKeepTheSetIdBits) {
  const fs::path file = drive / "F.TXT";
  std::ofstream(file, std::ios::binary) << "f";
  ASSERT_EQ(::chmod(file.c_str(), GetParam()), 0);
  ASSERT_TRUE(loadComSource(kDeleteF));
  renamesFail(EXDEV);
  run();
  ASSERT_FALSE(fs::exists(file));
  EXPECT_EQ(modeOf(emu->stepBack.files().deletedBackup(1)), GetParam() & 0777u)
      << std::oct << modeOf(emu->stepBack.files().deletedBackup(1));
}

INSTANTIATE_TEST_SUITE_P(Modes, CopiedBackupBits, ::testing::Values(0755u, 04755u, 02755u, 01755u, 06777u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                           char t[8];
                           std::snprintf(t, sizeof t, "%04o", info.param);
                           return std::string("mode_") + t;
                         });

// A create that fails after its old file went to the backup: the file comes back at once, or
// the note says where it is and the undo of the create brings it back.
struct FailedCreateCase {
  const char* name;
  int renameError;  // 0: the renames work
  bool outOnly;     // only the renames out of the backup folder fail
  bool backAtOnce;
};

void PrintTo(const FailedCreateCase& c, std::ostream* os) { *os << c.name; }

class FailedCreate : public StepBackRig, public ::testing::WithParamInterface<FailedCreateCase> {};

TEST_P(FailedCreate, NeverLeavesTheOldFileInTheBackupFolderWithoutAWord) {
  const FailedCreateCase& c = GetParam();
  const fs::path file = drive / "Old.Txt";
  std::ofstream(file, std::ios::binary) << "old";
  if (c.renameError) renamesFail(c.renameError, c.outOnly);
  messages.entries.clear();
  emu->record_STEP();
  s.hooks->set_FILE_WRITE_OPERATION_BACKSTEP(FILE_OP_CREATE, file.string(), "", 1, 0);
  ASSERT_FALSE(fs::exists(file)) << "moved to the backup";
  s.hooks->set_FILE_WRITE_OPERATION_BACKSTEP(FILE_OP_NONE, "", "", -1, 0);  // the create failed
  emu->commit_STEP();
  const fs::path backup = emu->stepBack.files().deletedBackup(1);
  if (c.backAtOnce) {
    EXPECT_EQ(notes(), std::vector<std::string>{});
  } else {
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(notes(), std::vector<std::string>{
                           "note: \r\nthe create failed, and the file that it had moved to its backup cannot be put "
                           "back (cannot move the backup " +
                           backup.string() + " to " + file.string() + ": permission denied):\r\n" + file.string() +
                           "\r\nit stays in " + backup.string() +
                           " until the history is reset;\r\nstep back over this instruction to bring it back."});
    renamesWork();
    messages.entries.clear();
    emu->DO_STEP_BACK();
    EXPECT_EQ(notes(), std::vector<std::string>{});
  }
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old");
  EXPECT_FALSE(fs::exists(backup));
}

INSTANTIATE_TEST_SUITE_P(Renames, FailedCreate,
                         ::testing::Values(FailedCreateCase{"moving_back_works", 0, false, true},
                                           FailedCreateCase{"across_disks_both_ways", EXDEV, false, true},
                                           FailedCreateCase{"moving_back_is_refused", EACCES, true, false}),
                         [](const ::testing::TestParamInfo<FailedCreateCase>& info) { return std::string(info.param.name); });

// A create that fails and cannot put its old file back leaves it in the backup, which the note
// names: the backup stays when the create's record leaves the history.
TEST_F(StepBackRig, FailedCreateKeepsTheOldFileWhenItsRecordLeavesTheHistory) {
  const fs::path file = drive / "Old.Txt";
  std::ofstream(file, std::ios::binary) << "old";
  renamesFail(EACCES, true);
  emu->record_STEP();
  s.hooks->set_FILE_WRITE_OPERATION_BACKSTEP(FILE_OP_CREATE, file.string(), "", 1, 0);
  s.hooks->set_FILE_WRITE_OPERATION_BACKSTEP(FILE_OP_NONE, "", "", -1, 0);  // the create failed
  emu->commit_STEP();
  const fs::path backup = emu->stepBack.files().deletedBackup(1);
  ASSERT_TRUE(fs::exists(backup));
  renamesWork();
  for (int i = 0; i <= MAXIMUM_STEPS_BACK; ++i) {
    emu->record_STEP();
    emu->commit_STEP();
  }
  ASSERT_FALSE(fs::exists(file));
  std::ifstream in(backup, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old");
}

// A create that fails after its old file went to the backup while the user put a file of their
// own at the name: the create made nothing there, so its undo leaves the user's file and the old
// one stays in the backup.
TEST_F(StepBackRig, FailedCreateLeavesTheFileThatTookItsName) {
  const fs::path file = drive / "Old.Txt";
  std::ofstream(file, std::ios::binary) << "old";
  emu->record_STEP();
  s.hooks->set_FILE_WRITE_OPERATION_BACKSTEP(FILE_OP_CREATE, file.string(), "", 1, 0);
  std::ofstream(file, std::ios::binary) << "the user's";
  s.hooks->set_FILE_WRITE_OPERATION_BACKSTEP(FILE_OP_NONE, "", "", -1, 0);  // the create failed
  emu->commit_STEP();
  messages.entries.clear();
  emu->DO_STEP_BACK();
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "the user's");
  const fs::path backup = emu->stepBack.files().deletedBackup(1);
  std::ifstream old(backup, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()), "old");
  EXPECT_EQ(notes(), std::vector<std::string>{
                         "note: \r\nthis create cannot be undone: the name no longer holds the file that it made;\r\n"
                         "what is there stays as it is:\r\n" +
                         file.string() + "\r\nthe file that it replaced stays in " + backup.string() +
                         " until the history is reset."});
}

// ---- an undo that cannot restore leaves the backup for the user --------------------------------------------

// The program works on C:\SUB1\F.TXT; then the host refuses the restore. Whatever fails, the
// backup that holds the old contents stays, the message names it, and a file that the program
// opened for writing is never emptied by the failed restore.
struct RestoreFailure {
  const char* name;
  std::function<void(StepBackRig&, const fs::path& sub)> fail;
  bool folderStays;
  // The undo of an open still works: it writes the old bytes into the file itself, which needs
  // nothing of the folder.
  bool openUndoWorks = false;
};

struct RestoredOperation {
  const char* name;
  const char* program;
  const char* leftByProgram;  // F.TXT after the run ("" when gone)
  bool opened;                // the backup is the opened file's copy
};

void PrintTo(const RestoreFailure& c, std::ostream* os) { *os << c.name; }
void PrintTo(const RestoredOperation& c, std::ostream* os) { *os << c.name; }

using FailedRestoreCase = std::tuple<RestoredOperation, RestoreFailure>;

class FailedRestore : public StepBackRig, public ::testing::WithParamInterface<FailedRestoreCase> {
 protected:
  ~FailedRestore() override {
    std::error_code ec;
    fs::permissions(drive / "SUB1", fs::perms::owner_all, ec);
  }
};

TEST_P(FailedRestore, KeepsTheBackupAndNamesIt) {
  const auto& [operation, failure] = GetParam();
  const fs::path sub = drive / "SUB1", file = sub / "F.TXT";
  fs::create_directory(sub);
  std::ofstream(file, std::ios::binary) << "old F";
  ASSERT_TRUE(loadComSource(operation.program));
  run();
  ASSERT_EQ(notes(), std::vector<std::string>{});
  const fs::path backup = operation.opened ? emu->stepBack.files().openedBackup(1)
                                           : emu->stepBack.files().deletedBackup(1);
  ASSERT_TRUE(fs::is_regular_file(backup));
  failure.fail(*this, sub);
  messages.entries.clear();
  backToStart();
  if (operation.opened && failure.openUndoWorks) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old F");
    EXPECT_EQ(notes(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(backup)) << "used";
    return;
  }
  std::ifstream kept(backup, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old F") << "the backup stands";
  bool named = false;
  for (const std::string& t : notes()) named |= t.find(" stays in " + backup.string() + " until the history is reset.") != std::string::npos;
  EXPECT_TRUE(named) << ::testing::PrintToString(notes());
  if (failure.folderStays && operation.opened) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), operation.leftByProgram) << "never emptied";
  }
  // The backup stays until the history is reset, and goes then.
  emu->stepBack.ResetStepBackRecording();
  EXPECT_FALSE(fs::exists(backup));
}

const RestoredOperation kRestoredOperations[] = {
    {"delete", "mov ah, 41h\n mov dx, f\n int 21h\n hlt\nf: db 'C:\\SUB1\\F.TXT', 0", "", false},
    {"create_over_the_file",
     "mov ah, 3Ch\n xor cx, cx\n mov dx, f\n int 21h\n mov bx, ax\n mov ah, 3Eh\n int 21h\n hlt\n"
     "f: db 'C:\\SUB1\\F.TXT', 0",
     "", false},
    {"open_for_writing",
     "mov ax, 3D02h\n mov dx, f\n int 21h\n mov bx, ax\n mov ah, 40h\n mov cx, 2\n mov dx, t\n int 21h\n"
     " mov ah, 3Eh\n int 21h\n hlt\nf: db 'C:\\SUB1\\F.TXT', 0\nt: db 'ZZ'",
     "ZZd F", true},
};

const RestoreFailure kRestoreFailures[] = {
    // The rename out of the backup folder is refused as by a read-only folder (also for root).
    {"read_only_folder",
     [](StepBackRig& r, const fs::path& sub) {
       fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
       r.renamesFail(EACCES, true);
     },
     true, true},
    {"removed_folder", [](StepBackRig&, const fs::path& sub) { fs::remove_all(sub); }, false},
    // Across disks the backup is copied back, and the disk is full.
    {"full_disk",
     [](StepBackRig& r, const fs::path&) {
       r.renamesFail(EXDEV);
       r.emu->stepBack.files().backups().setWrite([](int, const void*, std::size_t, off_t) -> ssize_t {
         errno = ENOSPC;
         return -1;
       });
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(, FailedRestore,
                         ::testing::Combine(::testing::ValuesIn(kRestoredOperations), ::testing::ValuesIn(kRestoreFailures)),
                         [](const ::testing::TestParamInfo<FailedRestoreCase>& info) {
                           return std::string(std::get<0>(info.param).name) + "_then_" + std::get<1>(info.param).name;
                         });

// ---- a removed folder comes back with its permission bits ---------------------------------------------

struct FolderModeCase {
  const char* name;
  unsigned mode;
};

void PrintTo(const FolderModeCase& c, std::ostream* os) { *os << c.name; }

class RemovedFolder : public StepBackRig, public ::testing::WithParamInterface<FolderModeCase> {};

TEST_P(RemovedFolder, ComesBackWithItsPermissionBits) {
  fs::create_directory(drive / "SUB");
  ASSERT_EQ(::chmod((drive / "SUB").c_str(), GetParam().mode), 0);
  ASSERT_TRUE(loadComSource("mov ah, 3Ah\n mov dx, f\n int 21h\n hlt\nf: db 'C:\\SUB', 0"));
  run();
  ASSERT_FALSE(fs::exists(drive / "SUB"));
  messages.entries.clear();
  backToStart();
  EXPECT_EQ(notes(), std::vector<std::string>{});
  EXPECT_EQ(modeOf(drive / "SUB"), GetParam().mode) << std::oct << modeOf(drive / "SUB");
}

INSTANTIATE_TEST_SUITE_P(Modes, RemovedFolder,
                         ::testing::Values(FolderModeCase{"owner_only_700", 0700}, FolderModeCase{"group_reads_750", 0750},
                                           FolderModeCase{"the_usual_755", 0755},
                                           FolderModeCase{"open_to_all_777_beyond_the_umask", 0777},
                                           FolderModeCase{"no_writing_500", 0500},
                                           FolderModeCase{"sticky_1777", 01777}),
                         [](const ::testing::TestParamInfo<FolderModeCase>& info) { return std::string(info.param.name); });

// ---- the undo's messages keep the case of paths ---------------------------------------------------------

struct UndoMessageCase {
  const char* name;
  // Records one operation on the drive folder and then changes the host so that its undo fails.
  std::function<void(StepBackRig&, const fs::path& drive)> setUp;
  std::function<std::string(const fs::path& drive, const fs::path& backup)> message;
};

void PrintTo(const UndoMessageCase& c, std::ostream* os) { *os << c.name; }

class UndoMessages : public StepBackRig, public ::testing::WithParamInterface<UndoMessageCase> {};

TEST_P(UndoMessages, TheFixedTextIsLowerCaseAndThePathsKeepTheirCase) {
  GetParam().setUp(*this, drive);
  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_EQ(notes(), std::vector<std::string>{GetParam().message(drive, emu->stepBack.files().deletedBackup(1))});
}

void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Files under all 16 private names that undos once used beside `name` (an older version's
// leftovers, or another program's files).
void takePrivateNames(const fs::path& name) {
  for (int n = 0; n < 16; ++n)
    writeFile(name.parent_path() / ("+" + name.filename().string() + "+" + std::to_string(n)), "leftover");
}

const UndoMessageCase kUndoMessageCases[] = {
    {"rename_back_onto_a_name_taken_again",
     [](StepBackRig& r, const fs::path& d) {
       writeFile(d / "Pre.Txt", "pre");
       r.operation(FILE_OP_RENAME, d / "Pre.Txt", d / "NEW.TXT", [&] { fs::rename(d / "Pre.Txt", d / "NEW.TXT"); });
       writeFile(d / "Pre.Txt", "another");
     },
     [](const fs::path& d, const fs::path&) {
       return "note: \r\nthis rename cannot be undone: something else has the old name now;\r\n"
              "what is there stays as it is:\r\n" + (d / "Pre.Txt").string();
     }},
    {"made_folder_no_longer_empty",
     [](StepBackRig& r, const fs::path& d) {
       fs::create_directory(d / "MyDir");  // AH=39h reports after making the folder
       r.operation(FILE_OP_MAKE_DIR, d / "MyDir", "", [] {});
       writeFile(d / "MyDir" / "In.Txt", "in");
     },
     [](const fs::path& d, const fs::path&) { return "cannot step-back: directory not empty: " + (d / "MyDir").string(); }},
    {"made_folder_gone",
     [](StepBackRig& r, const fs::path& d) {
       fs::create_directory(d / "MyDir");
       r.operation(FILE_OP_MAKE_DIR, d / "MyDir", "", [] {});
       fs::remove(d / "MyDir");
     },
     [](const fs::path& d, const fs::path&) { return "cannot step-back: path not found: " + (d / "MyDir").string(); }},
    {"removed_folder_whose_name_a_file_took",
     [](StepBackRig& r, const fs::path& d) {
       fs::create_directory(d / "OldDir");
       r.operation(FILE_OP_REMOVE_DIR, d / "OldDir", "", [&] { fs::remove(d / "OldDir"); });
       writeFile(d / "OldDir", "a file");
     },
     [](const fs::path& d, const fs::path&) {
       return "note: \r\nthe removed folder cannot be made again: something else has its name now;\r\n"
              "what is there stays as it is:\r\n" + (d / "OldDir").string();
     }},
    {"deleted_file_whose_backup_is_gone",
     [](StepBackRig& r, const fs::path& d) {
       writeFile(d / "Gone.Txt", "gone");
       r.operation(FILE_OP_DELETE, d / "Gone.Txt", "", [] {});
       fs::remove(r.emu->stepBack.files().deletedBackup(1));
     },
     [](const fs::path&, const fs::path& backup) { return "cannot step-back: the backup " + backup.string() + " is missing"; }},
    {"renamed_file_gone_from_its_new_name",
     [](StepBackRig& r, const fs::path& d) {
       writeFile(d / "A.TXT", "a");
       r.operation(FILE_OP_RENAME, d / "A.TXT", d / "B.TXT", [&] { fs::rename(d / "A.TXT", d / "B.TXT"); });
       fs::remove(d / "B.TXT");
     },
     [](const fs::path& d, const fs::path&) {
       return "note: \r\nthis rename cannot be undone: the new name no longer holds what was renamed;\r\n"
              "what is there stays as it is:\r\n" + (d / "B.TXT").string();
     }},
    // Only the last level is made again: the folder that held it is not.
    {"removed_folder_whose_parent_is_gone",
     [](StepBackRig& r, const fs::path& d) {
       fs::create_directories(d / "A" / "B");
       r.operation(FILE_OP_REMOVE_DIR, d / "A" / "B", "", [&] { fs::remove(d / "A" / "B"); });
       fs::remove(d / "A");
     },
     [](const fs::path& d, const fs::path&) {
       EXPECT_FALSE(fs::exists(d / "A")) << "the parent is not made";
       return "note: \r\nthe removed folder cannot be made again: the folder that held it is gone:\r\n" +
              (d / "A" / "B").string();
     }},
};

INSTANTIATE_TEST_SUITE_P(Failures, UndoMessages, ::testing::ValuesIn(kUndoMessageCases),
                         [](const ::testing::TestParamInfo<UndoMessageCase>& info) { return std::string(info.param.name); });

// The files at the private names that undos once used beside a file are no business of the
// undo's, which sets its file aside in the backup folder: the undo is done, and they stay.
TEST_F(StepBackRig, FilesAtTheOldPrivateNamesBesideAFileStay) {
  const fs::path d = drive;
  zx::test::writeFile(d / "A.TXT", "a");
  fs::create_directory(d / "MyDir");
  operation(FILE_OP_MAKE_DIR, d / "MyDir", "", [] {});
  operation(FILE_OP_CREATE, d / "New.Txt", "", [&] { zx::test::writeFile(d / "New.Txt", "new"); });
  operation(FILE_OP_RENAME, d / "A.TXT", d / "B.TXT", [&] { fs::rename(d / "A.TXT", d / "B.TXT"); });
  for (const char* name : {"B.TXT", "New.Txt", "MyDir"}) takePrivateNames(d / name);
  messages.entries.clear();
  backToStart();
  EXPECT_EQ(notes(), std::vector<std::string>{});
  EXPECT_EQ(readFile(d / "A.TXT"), "a");
  for (const char* gone : {"B.TXT", "New.Txt", "MyDir"}) EXPECT_FALSE(fs::exists(d / gone)) << gone;
  for (const char* name : {"B.TXT", "New.Txt", "MyDir"})
    for (int n = 0; n < 16; ++n) {
      const fs::path leftover = d / ("+" + std::string(name) + "+" + std::to_string(n));
      EXPECT_EQ(readFile(leftover), "leftover") << leftover;
    }
}

}  // namespace
}  // namespace zx::test
