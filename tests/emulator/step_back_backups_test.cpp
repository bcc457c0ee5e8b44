// The step-back backup folder vdrive/tmp placed by someone else: a link to an outside folder, a
// FIFO, a dangling link, a file, or a real folder whose backup names are links. A program opens
// a file for writing, deletes one and creates over a third; the run is stepped back whole and
// the program loaded again. Nothing outside the program folder changes, a folder that cannot
// hold backups is said once, and every undo it cannot do says its true reason.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "emulator/step_back_backups.h"
#include "emulator_fixture.h"
#include "platform/as_user.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

const char* kBackupProgram = R"(
  mov ax, 3D01h        ; open c:\pre.txt for writing
  mov dx, fpre
  int 21h
  mov bx, ax
  mov ah, 40h          ; write "ZZ" over its start
  mov cx, 2
  mov dx, zz
  int 21h
  mov ah, 3Eh
  int 21h
  mov ah, 41h          ; delete c:\del.txt
  mov dx, fdel
  int 21h
  mov ah, 3Ch          ; create over c:\cre.txt
  xor cx, cx
  mov dx, fcre
  int 21h
  mov bx, ax
  mov ah, 3Eh
  int 21h
  hlt
fpre: db 'c:\pre.txt', 0
fdel: db 'c:\del.txt', 0
fcre: db 'c:\cre.txt', 0
zz: db 'ZZ'
)";

// Every entry below a folder, without following links: name -> contents, "<dir>" or
// "-> target".
std::map<std::string, std::string> treeOf(const fs::path& top) {
  std::map<std::string, std::string> t;
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path p = it->path();
    const std::string key = p.lexically_relative(top).string();
    if (it->is_symlink()) t[key] = "-> " + fs::read_symlink(p).string();
    else if (it->is_directory()) t[key] = "<dir>";
    else {
      std::ifstream in(p, std::ios::binary);
      t[key] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  }
  return t;
}

// A folder outside the program folder that looks like a backup folder.
struct Decoy {
  zx::testing::TempFolder dir;
  Decoy() {
    for (int n = 0; n <= 8; ++n) {
      dir.write("deleted_bkp_" + std::to_string(n) + ".dat", "decoy deleted " + std::to_string(n));
      dir.write("opened_bkp_" + std::to_string(n) + ".dat", "decoy opened " + std::to_string(n));
    }
    fs::create_directory(dir / "inner");
    dir.write("inner/keep.txt", "keep");
  }
};

struct Placement {
  const char* name;
  // Puts something at vdrive/tmp (or in it); the decoy is outside the program folder.
  std::function<void(const fs::path& tmp, Decoy& decoy)> place;
  // What the refusal says ("" when the folder is real and the backups are kept).
  const char* reason;
};

void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

// Links at every backup name into `target`, to files of the same name with `prefix` before it
// (a dangling link when no such file is there).
void backupLinks(const fs::path& tmp, const fs::path& target, const std::string& prefix) {
  fs::create_directory(tmp);
  for (int n = 0; n <= 8; ++n)
    for (const char* kind : {"deleted_bkp_", "opened_bkp_"}) {
      const std::string name = kind + std::to_string(n) + ".dat";
      fs::create_symlink(target / (prefix + name), tmp / name);
    }
}

const Placement kPlacements[] = {
    {"tmp_links_to_an_outside_folder",
     [](const fs::path& tmp, Decoy& d) { fs::create_directory_symlink(d.dir.path(), tmp); },
     "is a symbolic link (it is not followed)"},
    {"tmp_is_a_dangling_link",
     [](const fs::path& tmp, Decoy& d) { fs::create_directory_symlink(d.dir / "gone", tmp); },
     "is a symbolic link (it is not followed)"},
    {"tmp_is_a_fifo", [](const fs::path& tmp, Decoy&) { ASSERT_EQ(::mkfifo(tmp.c_str(), 0666), 0); }, "is a fifo"},
    {"tmp_is_a_file", [](const fs::path& tmp, Decoy&) { std::ofstream(tmp) << "x"; }, "is a file"},
    {"backups_are_dangling_links_to_outside",
     [](const fs::path& tmp, Decoy& d) { backupLinks(tmp, d.dir.path(), "new_"); }, ""},
    {"backups_are_links_to_outside_files", [](const fs::path& tmp, Decoy& d) { backupLinks(tmp, d.dir.path(), ""); },
     ""},
};

class PlacedBackupFolder : public ::testing::TestWithParam<Placement>, public EmulatorRig {
 protected:
  PlacedBackupFolder() {
    emu->start_emulator();
    fs::create_directories(drive);
    std::ofstream(drive / "pre.txt", std::ios::binary) << "pre-contents";
    std::ofstream(drive / "del.txt", std::ios::binary) << "delete me";
    std::ofstream(drive / "cre.txt", std::ios::binary) << "created over";
  }
  void step() {
    emu->record_STEP();
    doStep(m);
    if (!m.bSTOP_EVERYTHING) emu->commit_STEP();
  }
  std::map<std::string, std::string> driveFiles() const { return treeOf(drive); }
  std::vector<std::string> notes() const {
    std::vector<std::string> out;
    for (const auto& t : texts())
      if (t.find("byte-by-byte") == std::string::npos && t != "the emulator is halted.") out.push_back(t);
    return out;
  }
  fs::path drive = folder.vdrive_dir() / "C";
  Decoy decoy;
};

TEST_P(PlacedBackupFolder, NothingOutsideChangesAndEveryRefusalSaysWhy) {
  const Placement& p = GetParam();
  const fs::path tmp = folder.tmp_dir();
  const auto decoyBefore = treeOf(decoy.dir.path());
  const auto filesBefore = driveFiles();
  ASSERT_TRUE(loadComSource(kBackupProgram));
  p.place(tmp, decoy);
  struct stat tmpBefore;
  ASSERT_EQ(::lstat(tmp.c_str(), &tmpBefore), 0);
  messages.entries.clear();

  int steps = 0;
  while (!m.bTERMINATED && steps < 100) {
    step();
    ++steps;
  }
  ASSERT_TRUE(m.bTERMINATED);
  EXPECT_EQ(treeOf(decoy.dir.path()), decoyBefore) << "the run wrote or removed outside";
  EXPECT_FALSE(fs::exists(drive / "del.txt")) << "the delete is done, backup or not";
  const std::string refusal = p.reason[0] ? "the backup folder " + tmp.string() + " " + p.reason : "";
  if (refusal.empty()) {
    EXPECT_EQ(notes(), std::vector<std::string>{});
  } else {
    EXPECT_EQ(notes(), std::vector<std::string>{"note: \r\nstep back cannot keep backups of files:\r\n" + refusal +
                                                "\r\nfile operations that need a backup cannot be undone."})
        << "said once for the whole run";
  }

  messages.entries.clear();
  for (int i = 0; i < steps; ++i) emu->DO_STEP_BACK();
  EXPECT_EQ(treeOf(decoy.dir.path()), decoyBefore) << "the undo wrote or removed outside";
  if (refusal.empty()) {
    EXPECT_EQ(driveFiles(), filesBefore) << "the backups were kept beside the links and brought everything back";
    EXPECT_EQ(notes(), std::vector<std::string>{});
  } else {
    const std::string pre = (drive / "pre.txt").string(), del = (drive / "del.txt").string(),
                      cre = (drive / "cre.txt").string();
    EXPECT_EQ(notes(), (std::vector<std::string>{
                           "cannot step-back: the file that the create replaced, " + cre +
                               ", cannot be restored: " + refusal,
                           "cannot step-back: " + del + " cannot be restored: " + refusal,
                           "note: \r\nwhat was written to " + pre + " since it was opened cannot be undone:\r\n" +
                               refusal,
                       }))
        << "each undo that cannot be done gives the folder's reason";
    EXPECT_EQ(driveFiles().at("pre.txt"), "ZZe-contents");
    EXPECT_EQ(driveFiles().at("cre.txt"), "") << "a file without backup is left as it is";
  }
  struct stat tmpAfter;
  ASSERT_EQ(::lstat(tmp.c_str(), &tmpAfter), 0);
  EXPECT_EQ(tmpAfter.st_mode & S_IFMT, tmpBefore.st_mode & S_IFMT) << "vdrive/tmp was replaced";

  // The next load resets the history and clears the backups: not through a link either.
  ASSERT_TRUE(loadComSource(kBackupProgram));
  EXPECT_EQ(treeOf(decoy.dir.path()), decoyBefore) << "the reset removed outside";
}

INSTANTIATE_TEST_SUITE_P(, PlacedBackupFolder, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// The backup place lets this user make no folder in it: the refusal names the place, never a run
// folder that was not made (as root: the same as another user).
TEST(BackupPlace, ThatRefusesAFolderIsTheOneNamed) {
  zx::testing::TempFolder dir;
  fs::permissions(dir.path(), fs::perms::all);
  const fs::path place = dir / "tmp", drive = dir / "C";
  fs::create_directory(place);
  fs::permissions(place, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(drive);
  fs::permissions(drive, fs::perms::all);
  const auto refusal = [&] {
    std::ofstream(drive / "F.TXT") << "f";
    StepBackBackups backups(place);
    const BackupResult first = backups.moveIn(drive / "F.TXT", "deleted_bkp_1.dat", 1 << 20);
    const BackupResult second = backups.moveIn(drive / "F.TXT", "deleted_bkp_2.dat", 1 << 20);
    return first.why + "|" + second.why;
  };
  const std::string why = ::geteuid() == 0 ? testing::runAsUser(1234, 1234, {1234}, refusal) : refusal();
  const std::string expected = "cannot make a backup folder in " + place.string() + ": permission denied";
  EXPECT_EQ(why, expected + "|" + expected);
  EXPECT_TRUE(fs::is_empty(place));
}

// ---- another file at a backup's name ----------------------------------------------------------------

// After a backup is made, another file takes its name (a rename over it). Whatever this program
// then does with the backup leaves that file as it is: the removals pass it by, a move refuses it
// as "is not the one made here", and the backup is not there for has().
struct OtherAtNameCase {
  const char* name;
  // Acts on backup "b.dat" of `backups` (the drive folder is `drive`); what it answers ("" when
  // it answers nothing).
  std::function<std::string(StepBackBackups& backups, const fs::path& drive)> act;
  const char* answer;  // a part of the answer
  // The other file takes the name inside the move's rename (which then fails as across disks),
  // not before the act.
  bool inTheRename = false;
};

// Another program's file, put at `at` by a rename over whatever is there.
void putTheirs(const fs::path& at) {
  const fs::path theirs = at.parent_path().parent_path() / "theirs";
  std::ofstream(theirs, std::ios::binary) << "their file";
  fs::rename(theirs, at);
}

void PrintTo(const OtherAtNameCase& c, std::ostream* os) { *os << c.name; }

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class OtherFileAtABackupsName : public ::testing::TestWithParam<OtherAtNameCase> {
 protected:
  zx::testing::TempFolder dir;
  fs::path drive = dir / "C";
};

TEST_P(OtherFileAtABackupsName, StaysAsItIs) {
  const OtherAtNameCase& c = GetParam();
  fs::create_directory(drive);
  std::ofstream(drive / "F.TXT", std::ios::binary) << "the program's file";
  std::string answer;
  fs::path backup;
  {
    StepBackBackups backups(dir / "tmp");
    ASSERT_TRUE(backups.moveIn(drive / "F.TXT", "b.dat", 1 << 20).ok());
    backup = backups.pathOf("b.dat");
    ASSERT_TRUE(backups.has("b.dat"));
    if (!c.inTheRename) putTheirs(backup);
    answer = c.act(backups, drive);
  }  // the end of this program
  EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
  EXPECT_EQ(readAll(backup), "their file");
  EXPECT_FALSE(fs::exists(drive / "F.TXT") && readAll(drive / "F.TXT") == "their file")
      << "their file took the program's name";
}

const OtherAtNameCase kOtherAtName[] = {
    {"remove_clear_and_the_end",
     [](StepBackBackups& b, const fs::path&) {
       b.remove("b.dat");
       b.clear();
       return std::string();
     },
     ""},
    {"a_move_in_onto_the_name",
     [](StepBackBackups& b, const fs::path& drive) {
       std::ofstream(drive / "G.TXT", std::ios::binary) << "another of the program's";
       const BackupResult r = b.moveIn(drive / "G.TXT", "b.dat", 1 << 20);
       EXPECT_EQ(readAll(drive / "G.TXT"), "another of the program's") << "the file stays where it was";
       return r.why;
     },
     "file exists"},
    {"a_move_out",
     [](StepBackBackups& b, const fs::path& drive) { return b.moveOut("b.dat", drive / "F.TXT").why; },
     "is not the one made here"},
    {"the_copy_back_across_disks",
     [](StepBackBackups& b, const fs::path& drive) {
       b.setRename([&b](int, const char*, int, const char*, bool) {
         putTheirs(b.pathOf("b.dat"));
         errno = EXDEV;
         return -1;
       });
       return b.moveOut("b.dat", drive / "F.TXT").why;
     },
     "is not the one made here", true},
    {"a_write_into_a_file",
     [](StepBackBackups& b, const fs::path& drive) {
       std::ofstream(drive / "W.TXT", std::ios::binary) << "written";
       const host::FileDescriptor fd(::open((drive / "W.TXT").c_str(), O_RDWR | O_CLOEXEC));
       const std::string why = b.writeInto("b.dat", fd.get(), drive / "W.TXT", "keep.dat").why;
       EXPECT_EQ(readAll(drive / "W.TXT"), "written");
       return why;
     },
     "is not the one made here"},
    {"has",
     [](StepBackBackups& b, const fs::path&) { return std::string(b.has("b.dat") ? "has it" : "has it not"); },
     "has it not"},
};

INSTANTIATE_TEST_SUITE_P(, OtherFileAtABackupsName, ::testing::ValuesIn(kOtherAtName),
                         [](const ::testing::TestParamInfo<OtherAtNameCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zx::test
