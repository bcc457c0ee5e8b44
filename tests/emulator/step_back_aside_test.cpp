// An undo sets the file it acts on aside under a name that the emulator makes for itself, where
// only it works (its own backup folder), checks it there and acts on it there. Another program
// that puts its file (or a link) anywhere meanwhile - at the private name an undo once used beside
// the file, or at the very private name in the backup folder - never loses it, and never sees it
// given the user's name. The moments are played through the rename and unlink stand-ins of the
// backup folder. A check that finds no descriptor free is a failure of that moment: the step back
// is not done, says the true reason, and the next one tries again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "services/file_operations.h"
#include "step_back_rig.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

const char* kCreateW =
    "mov ah, 3Ch\n xor cx, cx\n mov dx, f\n int 21h\n mov bx, ax\n mov ah, 40h\n mov cx, 2\n mov dx, f\n int 21h\n"
    " mov ah, 3Eh\n int 21h\n hlt\nf: db 'C:\\W.TXT', 0";
const char* kRenamePQ = "mov ah, 56h\n mov dx, p\n mov di, q\n int 21h\n hlt\np: db 'C:\\P.TXT', 0\nq: db 'C:\\Q.TXT', 0";

// When the other program puts its file: right after the undo's move aside (the rename), or right
// before its removal (the unlink: only the undo of a create removes).
enum class Moment { AfterTheMove, BeforeTheRemoval };
// Where: the private name beside the file that an undo once used, or the very private name in
// the backup folder that the file stands under.
enum class Where { BesideTheFile, AtThePrivateName };

struct AsideCase {
  const char* name;
  const char* program;
  const char* file;  // what the undo sets aside
  Moment moment;
  Where where;
  bool link;
};

void PrintTo(const AsideCase& c, std::ostream* os) { *os << c.name; }

class UndoAside : public StepBackRig, public ::testing::WithParamInterface<AsideCase> {
 protected:
  StepBackBackups& backups() { return emu->stepBack.files().backups(); }
};

TEST_P(UndoAside, AnotherProgramsFileIsNeitherRemovedNorGivenTheUsersName) {
  const AsideCase& c = GetParam();
  const bool rename = c.program == kRenamePQ;
  put(drive / "P.TXT", "the user's p");
  put(folder.root() / "TARGET", "the link's target");
  ASSERT_TRUE(loadComSource(c.program));
  run();
  ASSERT_TRUE(fs::exists(drive / c.file));

  fs::path theirs, aside;
  const auto interfere = [&] {
    theirs = c.where == Where::BesideTheFile ? drive / ("+" + std::string(c.file) + "+0") : aside;
    const fs::path made = folder.root() / "theirs";
    if (c.link) fs::create_symlink(folder.root() / "TARGET", made);
    else put(made, "their file");
    fs::rename(made, theirs);
  };
  backups().setRename([&](int fromDir, const char* from, int toDir, const char* to, bool noReplace) {
    const int r = noReplace ? host::rename_no_replace(fromDir, from, toDir, to) : ::renameat(fromDir, from, toDir, to);
    if (r == 0 && std::string(from) == c.file) {
      aside = backups().pathOf(to);
      if (c.moment == Moment::AfterTheMove) interfere();
    }
    return r;
  });
  backups().setUnlink([&](int dir, const char* name, int flags) {
    if (c.moment == Moment::BeforeTheRemoval && !aside.empty() && theirs.empty()) interfere();
    return ::unlinkat(dir, name, flags);
  });
  messages.entries.clear();
  backToStart();
  backups().setRename(nullptr);
  backups().setUnlink(nullptr);

  ASSERT_FALSE(theirs.empty()) << "the undo set the file aside";
  // Right after the move only the move itself can have filled its fresh private name: what stands
  // there then came from the name, and goes back there.
  const bool fromTheName = c.moment == Moment::AfterTheMove && c.where == Where::AtThePrivateName;
  if (fromTheName) theirs = drive / c.file;
  if (c.link) EXPECT_EQ(fs::read_symlink(theirs), folder.root() / "TARGET");
  else EXPECT_EQ(readFile(theirs), "their file") << "their file stays where they put it";
  EXPECT_EQ(readFile(folder.root() / "TARGET"), "the link's target");
  if (!fromTheName) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(drive / c.file)));
  }
  if (rename) {
    if (c.where == Where::BesideTheFile) {
      EXPECT_EQ(readFile(drive / "P.TXT"), "the user's p") << "the rename is undone";
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(drive / "P.TXT"))) << "their file took the user's old name";
    }
  }
  if (c.where == Where::BesideTheFile) {
    EXPECT_EQ(notes(), std::vector<std::string>{});
  } else if (fromTheName) {
    ASSERT_EQ(notes().size(), 1u);
    const std::string stays = ";\r\nwhat is there stays as it is:\r\n" + theirs.string();
    EXPECT_TRUE(notes()[0].find("no longer holds what was renamed" + stays) != std::string::npos ||
                notes()[0].find("no longer holds the file that it made" + stays) != std::string::npos)
        << notes()[0];
  } else {
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_NE(notes()[0].find("another file took the private name that it was set aside under; it stays as it "
                              "is:\r\n" + theirs.string()),
              std::string::npos)
        << notes()[0];
  }
}

const AsideCase kAside[] = {
    {"create_beside_after_the_move", kCreateW, "W.TXT", Moment::AfterTheMove, Where::BesideTheFile, false},
    {"create_beside_before_the_removal", kCreateW, "W.TXT", Moment::BeforeTheRemoval, Where::BesideTheFile, false},
    {"create_a_link_beside_before_the_removal", kCreateW, "W.TXT", Moment::BeforeTheRemoval, Where::BesideTheFile,
     true},
    {"create_at_the_private_name_after_the_move", kCreateW, "W.TXT", Moment::AfterTheMove, Where::AtThePrivateName,
     false},
    {"rename_beside_after_the_move", kRenamePQ, "Q.TXT", Moment::AfterTheMove, Where::BesideTheFile, false},
    {"rename_at_the_private_name_after_the_move", kRenamePQ, "Q.TXT", Moment::AfterTheMove, Where::AtThePrivateName,
     false},
    {"rename_a_link_at_the_private_name_after_the_move", kRenamePQ, "Q.TXT", Moment::AfterTheMove,
     Where::AtThePrivateName, true},
};

INSTANTIATE_TEST_SUITE_P(, UndoAside, ::testing::ValuesIn(kAside),
                         [](const ::testing::TestParamInfo<AsideCase>& i) { return std::string(i.param.name); });

// ---- a look-up of the entry set aside that fails ----------------------------------------------------

// The undo has set the user's entry aside, and the look-up of its private name there is then
// refused, or fails as a disk does: the entry may still stand there, so it is never taken for
// gone. It stays there, the message names that place, and it is still there after the end.
struct AsideLookUpCase {
  const char* name;
  const char* program;
  const char* entry;     // what the undo sets aside
  const char* contents;  // what it holds ("" for a folder)
  int error;
};

void PrintTo(const AsideLookUpCase& c, std::ostream* os) { *os << c.name; }

class AsideLookUpFails : public StepBackRig, public ::testing::WithParamInterface<AsideLookUpCase> {
 protected:
  StepBackBackups& backups() { return emu->stepBack.files().backups(); }
};

const char* kCreateOverW = "mov ah, 3Ch\n xor cx, cx\n mov dx, f\n int 21h\n mov bx, ax\n mov ah, 40h\n mov cx, 3\n"
                           " mov dx, t\n int 21h\n mov ah, 3Eh\n int 21h\n hlt\nf: db 'C:\\W.TXT', 0\nt: db 'new'";
const char* kMakeFolderN = "mov ah, 39h\n mov dx, f\n int 21h\n hlt\nf: db 'C:\\NEWDIR', 0";

TEST_P(AsideLookUpFails, TheMessageNamesWhereTheEntryStands) {
  const AsideLookUpCase& c = GetParam();
  put(drive / "P.TXT", "the user's p");
  if (c.program == kCreateOverW) put(drive / "W.TXT", "the user's w");
  ASSERT_TRUE(loadComSource(c.program));
  run();
  ASSERT_TRUE(fs::exists(drive / c.entry));
  // Where the undo sets the entry aside, told by the move itself.
  fs::path aside;
  backups().setRename([&](int fromDir, const char* from, int toDir, const char* to, bool noReplace) {
    const int r = noReplace ? host::rename_no_replace(fromDir, from, toDir, to) : ::renameat(fromDir, from, toDir, to);
    if (r == 0 && std::string(from) == c.entry) aside = backups().pathOf(to);
    return r;
  });
  // The first look-up, right after the move, tells; every later one fails.
  int looks = 0;
  backups().setLookAt([&](int dir, const char* name) {
    if (std::string(name).rfind("aside_", 0) == 0 && ++looks >= 2) {
      errno = c.error;
      return FileIdentity{};
    }
    return identityAt(dir, name);
  });
  messages.entries.clear();
  backToStart();
  backups().setRename(nullptr);
  backups().setLookAt(nullptr);
  ASSERT_FALSE(aside.empty()) << "the undo set the entry aside";
  ASSERT_GE(looks, 2) << "the failure came";
  std::string said;
  for (const std::string& n : notes()) said += n + "\n";
  EXPECT_NE(said.find(" stays in " + aside.string()), std::string::npos) << said;
  EXPECT_NE(said.find(host::error_text(c.error)), std::string::npos) << "the true reason: " << said;
  EXPECT_EQ(said.find("no longer holds"), std::string::npos) << "nothing stands at the name: " << said;
  const auto holds = [&](const fs::path& p) {
    return c.contents[0] == 0 ? fs::is_directory(fs::symlink_status(p)) : readFile(p) == c.contents;
  };
  EXPECT_TRUE(holds(aside)) << "the entry stands where the message says";
  emu.reset();
  EXPECT_TRUE(holds(aside)) << "it stays after the end";
}

const AsideLookUpCase kAsideLookUps[] = {
    {"create_disk_fails", kCreateW, "W.TXT", "C:", EIO},
    {"create_refused", kCreateW, "W.TXT", "C:", EACCES},
    {"create_over_a_file_disk_fails", kCreateOverW, "W.TXT", "new", EIO},
    {"rename_disk_fails", kRenamePQ, "Q.TXT", "the user's p", EIO},
    {"rename_refused", kRenamePQ, "Q.TXT", "the user's p", EACCES},
    {"made_folder_disk_fails", kMakeFolderN, "NEWDIR", "", EIO},
    {"made_folder_refused", kMakeFolderN, "NEWDIR", "", EACCES},
};

INSTANTIATE_TEST_SUITE_P(, AsideLookUpFails, ::testing::ValuesIn(kAsideLookUps),
                         [](const ::testing::TestParamInfo<AsideLookUpCase>& i) { return std::string(i.param.name); });

// A delete whose backup lies on another file system sets the file aside beside its name to copy
// it, and the look-up of it there fails: the delete goes on (the file is no longer at its name),
// and the note that it has no backup says why and names where the file stands.
TEST_F(StepBackRig, ADeleteAcrossDisksNamesWhereItsFileStandsWhenItsLookUpFails) {
  const fs::path file = drive / "F.TXT";
  put(file, "the user's f");
  ASSERT_TRUE(loadComSource("mov ah, 41h\n mov dx, f\n int 21h\n hlt\nf: db 'C:\\F.TXT', 0"));
  renamesFail(EXDEV);
  // In the folder made beside the name, the first look-up, right after the move aside, tells;
  // every later one fails.
  int looks = 0;
  emu->stepBack.files().backups().setLookAt([&](int dir, const char* name) {
    const bool beside = fs::read_symlink("/proc/self/fd/" + std::to_string(dir)).filename().string().rfind("+aside_", 0) == 0;
    if (beside && std::string(name) == "F.TXT" && ++looks >= 2) {
      errno = EIO;
      return FileIdentity{};
    }
    return identityAt(dir, name);
  });
  messages.entries.clear();
  run();
  emu->stepBack.files().backups().setLookAt(nullptr);
  ASSERT_GE(looks, 2) << "the failure came";
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(notes().size(), 1u);
  const std::string note = notes()[0];
  EXPECT_NE(note.find("step back cannot keep a backup of this file before it goes"), std::string::npos) << note;
  EXPECT_NE(note.find(host::error_text(EIO)), std::string::npos) << note;
  const std::string stays = "; it stays in ";
  const std::size_t at = note.find(stays);
  ASSERT_NE(at, std::string::npos) << note;
  const fs::path named = note.substr(at + stays.size(), note.find("\r\n", at) - at - stays.size());
  EXPECT_EQ(readFile(named), "the user's f") << named;
}

// ---- a failure of the moment ------------------------------------------------------------------------

// The undo of a create finds no descriptor free for the file it checks: it says so as the true
// reason, and the step back is not done (the file, the record and the step stay); the next step
// back undoes the create.
TEST_F(StepBackRig, NoDescriptorForTheUndosCheckLeavesTheStepForTheNextTry) {
  ASSERT_TRUE(loadComSource(kCreateW));
  run();
  stepBackUntil([&] { return emu->stepBack.newest().iFILE_IO_OPERATION == FILE_OP_CREATE; });
  StepBackBackups& backups = emu->stepBack.files().backups();
  int failed = 0;
  backups.setOpenFolder([&](int dir, const char* name, int flags) {
    if ((flags & O_PATH) != 0 && std::string(name) == "W.TXT" && failed++ == 0) {
      errno = EMFILE;
      return -1;
    }
    return ::openat(dir, name, flags);
  });
  const int16_t steps = emu->stepBack.iSTEP_BACK_COUNT;
  const int16_t ip = m.IP;
  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(notes(), std::vector<std::string>{"cannot step-back: cannot undo the operation on " +
                                              (drive / "W.TXT").string() + " now: too many open files"});
  EXPECT_TRUE(fs::exists(drive / "W.TXT"));
  EXPECT_EQ(emu->stepBack.iSTEP_BACK_COUNT, steps) << "the step stays";
  EXPECT_EQ(m.IP, ip);
  EXPECT_EQ(emu->stepBack.newest().iFILE_IO_OPERATION, FILE_OP_CREATE);

  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_EQ(notes(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(drive / "W.TXT")) << "the next step back undid the create";
  EXPECT_EQ(emu->stepBack.iSTEP_BACK_COUNT, steps - 1);
  backups.setOpenFolder(nullptr);
}

}  // namespace
}  // namespace zx::test
