// Every look-up of an undo answers there, not there or could not tell, and only "not there" is
// absence: a look-up that fails for a moment keeps the step for the next try, one that fails
// otherwise says its true reason, and a backup that no undo used is named. A run's folder is
// locked before any start can see it, and keeps a journal: an emulator killed at any host call
// of an undo leaves every file of the user's at its name or named by it at the next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "services/dos_drives.h"
#include "services/dos_files.h"
#include "step_back_rig.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const kCreateE = "mov ah, 3Ch\nxor cx, cx\nmov dx, f\nint 21h\nhlt\nf: db 'C:\\E.TXT', 0";
const char* const kDeleteE = "mov ah, 41h\nmov dx, f\nint 21h\nhlt\nf: db 'C:\\E.TXT', 0";
const char* const kWriteE =
    "mov ax, 3D01h\nmov dx, f\nint 21h\nmov bx, ax\nmov ah, 40h\nmov cx, 5\nmov dx, t\nint 21h\nhlt\n"
    "f: db 'C:\\E.TXT', 0\nt: db 'WROTE'";

// ---- a look-up of an undo that fails ---------------------------------------------------------------

// The entry whose look-up fails: the file of the user's name just set aside (the first look-up
// of a private name), a backup of the step, or what the program wrote, kept while the old
// contents go back.
// The call that fails: the look-up of what identifies the entry, or the open of a backup, before
// it moves out, that holds it as it takes its name back.
enum class FailingCall { LookAt, Open };

struct LookUpFailCase {
  const char* name;
  const char* program;
  const char* entry;  // the entries whose names begin so fail
  int error;
  int times;
  FailingCall call;
};

void PrintTo(const LookUpFailCase& c, std::ostream* os) { *os << c.name; }

class UndoLookUpFails : public StepBackRig, public ::testing::WithParamInterface<LookUpFailCase> {
 protected:
  StepBackBackups& backups() { return emu->stepBack.files().backups(); }
};

// The step is kept at each failure of the moment (the DOS file stays open until it is done), and
// the message says the true reason; in the end the user's file is back under its name, and the
// backup place is empty once the emulator ends.
TEST_P(UndoLookUpFails, KeepsTheStepUntilTheLookUpTells) {
  const LookUpFailCase& c = GetParam();
  const fs::path file = drive / "E.TXT";
  std::ofstream(file, std::ios::binary) << "the user's text";
  ASSERT_TRUE(loadComSource(c.program));
  run();
  ASSERT_NE(readFile(file), "the user's text");
  const bool opened = c.program == kWriteE;
  int left = c.times;
  const std::string entry = c.entry;
  if (c.call == FailingCall::LookAt) {
    backups().setLookAt([&](int dir, const char* name) {
      if (left > 0 && std::string(name).rfind(entry, 0) == 0) {
        --left;
        errno = c.error;
        return FileIdentity{};
      }
      return identityAt(dir, name);
    });
  } else {
    backups().setOpenFolder([&](int dir, const char* name, int flags) {
      if (left > 0 && std::string(name).rfind(entry, 0) == 0) {
        --left;
        errno = c.error;
        return -1;
      }
      return ::openat(dir, name, flags);
    });
  }
  messages.entries.clear();
  // The first back that meets the failure keeps the step (and the file that it opened).
  int steps = 0;
  while (left == c.times && emu->stepBack.canStepBack()) {
    steps = emu->stepBack.iSTEP_BACK_COUNT;
    emu->DO_STEP_BACK();
  }
  ASSERT_EQ(left, c.times - 1) << "the failure came";
  EXPECT_EQ(emu->stepBack.iSTEP_BACK_COUNT, steps) << "the step is kept";
  if (opened) {
    EXPECT_FALSE(get_FILENAME_from_FILENUM(s.dos, 1).empty()) << "the file stays open";
  }
  for (int tries = 0; emu->stepBack.canStepBack() && tries < 20; ++tries) emu->DO_STEP_BACK();
  EXPECT_EQ(left, 0);
  backups().setLookAt(nullptr);
  backups().setOpenFolder(nullptr);
  EXPECT_EQ(readFile(file), "the user's text");
  const std::vector<std::string> said = notes();
  ASSERT_GE(said.size(), 1u);
  for (const std::string& n : said) EXPECT_TRUE(contains(n, host::error_text(c.error))) << n;
  emu.reset();
  EXPECT_EQ(entriesBelow(folder.tmp_dir()), std::vector<std::string>{});
}

const LookUpFailCase kLookUpFails[] = {
    {"create_over_the_entry_set_aside_emfile", kCreateE, "aside_", EMFILE, 1, FailingCall::LookAt},
    {"create_over_the_entry_set_aside_enomem", kCreateE, "aside_", ENOMEM, 1, FailingCall::LookAt},
    {"create_over_the_entry_set_aside_twice", kCreateE, "aside_", EMFILE, 2, FailingCall::LookAt},
    {"create_over_its_backup_emfile", kCreateE, "deleted_bkp_", EMFILE, 1, FailingCall::LookAt},
    {"delete_its_backup_emfile", kDeleteE, "deleted_bkp_", EMFILE, 1, FailingCall::LookAt},
    {"write_its_backup_emfile", kWriteE, "opened_bkp_", EMFILE, 1, FailingCall::LookAt},
    {"write_its_backup_enomem", kWriteE, "opened_bkp_", ENOMEM, 1, FailingCall::LookAt},
    // The backup's own open as it moves out finds no descriptor free: never "not the one made here".
    {"create_over_its_backups_open_emfile", kCreateE, "deleted_bkp_", EMFILE, 1, FailingCall::Open},
    {"delete_its_backups_open_emfile", kDeleteE, "deleted_bkp_", EMFILE, 1, FailingCall::Open},
    {"delete_its_backups_open_twice", kDeleteE, "deleted_bkp_", EMFILE, 2, FailingCall::Open},
};

INSTANTIATE_TEST_SUITE_P(, UndoLookUpFails, ::testing::ValuesIn(kLookUpFails),
                         [](const auto& i) { return std::string(i.param.name); });

// The undo of a delete finds the name taken, and the look-up of its backup, as the message names
// it as kept, fails for a moment: it is named as kept all the same, and stays after the end.
TEST_F(StepBackRig, ABackupKeptForTheUserIsNamedWhenItsLookUpFails) {
  const fs::path file = drive / "E.TXT";
  std::ofstream(file, std::ios::binary) << "the user's text";
  ASSERT_TRUE(loadComSource(kDeleteE));
  run();
  ASSERT_FALSE(fs::exists(file));
  std::ofstream(file, std::ios::binary) << "a newer file";
  StepBackBackups& b = emu->stepBack.files().backups();
  // The first look-up (before the undo acts) tells; the one that names the backup does not.
  int seen = 0;
  b.setLookAt([&](int dir, const char* name) {
    if (std::string(name).rfind("deleted_bkp_", 0) == 0 && ++seen == 2) {
      errno = EMFILE;
      return FileIdentity{};
    }
    return identityAt(dir, name);
  });
  messages.entries.clear();
  backToStart();
  b.setLookAt(nullptr);
  ASSERT_GE(seen, 2);
  const fs::path backup = emu->stepBack.files().deletedBackup(1);
  std::string said;
  for (const std::string& n : notes()) said += n;
  EXPECT_TRUE(contains(said, "stays in " + backup.string())) << said;
  EXPECT_FALSE(contains(said, "has no backup left")) << said;
  emu.reset();
  EXPECT_EQ(readFile(backup), "the user's text") << "it stays after the end";
  EXPECT_EQ(readFile(file), "a newer file");
}

// The undo of a create over the user's file cannot look its backup up, for a reason that is not
// of the moment: the file that the create made is not removed without the one it replaced; the
// message says the true reason and names the backup, which stays after the end.
TEST_F(StepBackRig, ACreateWhoseBackupCannotBeLookedUpRemovesNothing) {
  const fs::path file = drive / "E.TXT";
  std::ofstream(file, std::ios::binary) << "the user's text";
  ASSERT_TRUE(loadComSource(kCreateE));
  run();
  ASSERT_EQ(readFile(file), "");
  StepBackBackups& b = emu->stepBack.files().backups();
  b.setLookAt([&](int dir, const char* name) {
    if (std::string(name).rfind("deleted_bkp_", 0) == 0) {
      errno = EIO;
      return FileIdentity{};
    }
    return identityAt(dir, name);
  });
  messages.entries.clear();
  backToStart();
  b.setLookAt(nullptr);
  const fs::path backup = emu->stepBack.files().deletedBackup(1);
  std::string said;
  for (const std::string& n : notes()) said += n;
  EXPECT_TRUE(fs::exists(file)) << "the file that the create made stays";
  EXPECT_TRUE(contains(said, host::error_text(EIO))) << said;
  EXPECT_TRUE(contains(said, "stays in " + backup.string())) << said;
  emu.reset();
  EXPECT_EQ(readFile(backup), "the user's text");
}

// The undo moves a backup out, and the look-up of the backup there is refused (or fails as a disk
// does): never read as "missing": the message says the true reason and names the backup as kept,
// and it stays after the end with the user's bytes.
struct RefusedLookUpCase {
  const char* name;
  const char* program;
  int error;
};

void PrintTo(const RefusedLookUpCase& c, std::ostream* os) { *os << c.name; }

class MoveOutLookUpRefused : public StepBackRig, public ::testing::WithParamInterface<RefusedLookUpCase> {};

TEST_P(MoveOutLookUpRefused, SaysTheTrueReasonAndKeepsTheBackup) {
  const RefusedLookUpCase& c = GetParam();
  const fs::path file = drive / "E.TXT";
  std::ofstream(file, std::ios::binary) << "the user's text";
  ASSERT_TRUE(loadComSource(c.program));
  run();
  ASSERT_NE(readFile(file), "the user's text");
  StepBackBackups& b = emu->stepBack.files().backups();
  int refusals = 0;
  b.setStatAt([&](int dir, const char* name, struct stat* st) {
    if (std::string(name).rfind("deleted_bkp_", 0) == 0) {
      ++refusals;
      errno = c.error;
      return -1;
    }
    return ::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW);
  });
  messages.entries.clear();
  for (int tries = 0; emu->stepBack.canStepBack() && tries < 20; ++tries) emu->DO_STEP_BACK();
  b.setStatAt(nullptr);
  EXPECT_GE(refusals, 1);
  const fs::path backup = emu->stepBack.files().deletedBackup(1);
  std::string said;
  for (const std::string& n : notes()) said += n;
  EXPECT_TRUE(contains(said, host::error_text(c.error))) << said;
  EXPECT_FALSE(contains(said, "is missing")) << said;
  EXPECT_TRUE(contains(said, "stays in " + backup.string())) << said;
  emu.reset();
  EXPECT_EQ(readFile(backup), "the user's text") << "it stays after the end";
}

const RefusedLookUpCase kRefusedLookUps[] = {
    {"delete_eacces", kDeleteE, EACCES},
    {"delete_eio", kDeleteE, EIO},
};

INSTANTIATE_TEST_SUITE_P(, MoveOutLookUpRefused, ::testing::ValuesIn(kRefusedLookUps),
                         [](const auto& i) { return std::string(i.param.name); });

// The look-ups of the rule of which paths lie in the drives fail (the run folder, the output
// folder, the vdrive folder) during the undo of a write: never read as "outside the drives"; the
// true reason, the step kept, and no backup left unnamed.
TEST_F(StepBackRig, LookUpsOfTheDrivesRuleThatFailKeepTheStep) {
  const fs::path file = drive / "E.TXT";
  std::ofstream(file, std::ios::binary) << "the user's text";
  ASSERT_TRUE(loadComSource(kWriteE));
  run();
  ASSERT_EQ(readFile(file), "WROTEser's text");
  int left = 3;
  const fs::path places[] = {folder.root(), folder.output_dir(), folder.vdrive_dir()};
  set_drive_rule_look_up_failure([&](const fs::path& p) {
    for (const fs::path& place : places)
      if (left > 0 && p.lexically_normal() == place.lexically_normal()) {
        --left;
        return EMFILE;
      }
    return 0;
  });
  messages.entries.clear();
  for (int tries = 0; emu->stepBack.canStepBack() && tries < 20; ++tries) emu->DO_STEP_BACK();
  set_drive_rule_look_up_failure(nullptr);
  EXPECT_EQ(left, 0) << "every failure came";
  EXPECT_EQ(readFile(file), "the user's text");
  ASSERT_GE(notes().size(), 1u);
  for (const std::string& n : notes()) {
    EXPECT_TRUE(contains(n, host::error_text(EMFILE))) << n;
    EXPECT_FALSE(contains(n, "outside the drive folders")) << n;
  }
  emu.reset();
  EXPECT_EQ(entriesBelow(folder.tmp_dir()), std::vector<std::string>{});
}

// The undo of an open for writing meets a failure before it acts: at a look-up of its backup, or
// at a look-up of the rule of which paths lie in the drives. One of the moment (no descriptor or
// memory free) keeps the step as it is, the program's handle still open, for the next try, which
// undoes it; any other ends the step back with the true reason: the handle is closed as the step
// back closes it, the file keeps what the program wrote, and the backup of its old contents is
// named.
enum class OpenUndoFailing { BackupFirstLookUp, BackupSecondLookUp, BackupEveryLookUp, DrivesRule };

struct OpenUndoCase {
  const char* name;
  OpenUndoFailing failing;
  int error;
};

void PrintTo(const OpenUndoCase& c, std::ostream* os) { *os << c.name; }

class OpenUndoFails : public StepBackRig, public ::testing::WithParamInterface<OpenUndoCase> {
 protected:
  ~OpenUndoFails() override { set_drive_rule_look_up_failure(nullptr); }
  StepBackBackups& backups() { return emu->stepBack.files().backups(); }
  bool handleOpen() { return !get_FILENAME_from_FILENUM(s.dos, 1).empty(); }
};

TEST_P(OpenUndoFails, KeepsTheHandleOnlyWithTheStep) {
  const OpenUndoCase& c = GetParam();
  const fs::path file = drive / "E.TXT";
  std::ofstream(file, std::ios::binary) << "the user's text";
  ASSERT_TRUE(loadComSource(kWriteE));
  run();
  stepBackUntil([&] { return emu->stepBack.newest().iFILE_IO_OPERATION == FILE_OP_OPEN; });
  ASSERT_TRUE(handleOpen());
  ASSERT_EQ(readFile(file), "WROTEser's text");
  int failures = 0;
  if (c.failing == OpenUndoFailing::DrivesRule) {
    // Drive C's folder cannot be resolved.
    set_drive_rule_look_up_failure([&](const fs::path& p) {
      const fs::path n = p.lexically_normal();
      if (n.filename() != "C" || n.parent_path().filename() != "vdrive") return 0;
      ++failures;
      return c.error;
    });
  } else {
    int looks = 0;
    backups().setLookAt([&, looks](int dir, const char* name) mutable {
      if (std::string(name).rfind("opened_bkp_", 0) == 0) {
        ++looks;
        if (c.failing == OpenUndoFailing::BackupEveryLookUp ||
            looks == (c.failing == OpenUndoFailing::BackupFirstLookUp ? 1 : 2)) {
          ++failures;
          errno = c.error;
          return FileIdentity{};
        }
      }
      return identityAt(dir, name);
    });
  }
  const int16_t steps = emu->stepBack.iSTEP_BACK_COUNT;
  messages.entries.clear();
  emu->DO_STEP_BACK();
  set_drive_rule_look_up_failure(nullptr);
  backups().setLookAt(nullptr);
  ASSERT_GE(failures, 1) << "the failure came";
  const std::vector<std::string> said = notes();
  ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
  EXPECT_TRUE(contains(said[0], host::error_text(c.error))) << said[0];
  if (c.failing == OpenUndoFailing::DrivesRule) {
    EXPECT_TRUE(contains(said[0], "cannot tell whether " + file.string() + " lies in the drive folders")) << said[0];
  }
  if (momentaryError(c.error)) {
    EXPECT_EQ(emu->stepBack.iSTEP_BACK_COUNT, steps) << "the step is kept";
    EXPECT_TRUE(handleOpen()) << "the program's handle stays open with its step";
    EXPECT_EQ(readFile(file), "WROTEser's text");
    messages.entries.clear();
    emu->DO_STEP_BACK();
    EXPECT_EQ(notes(), std::vector<std::string>{});
    EXPECT_EQ(readFile(file), "the user's text") << "the next try undoes the open";
  } else {
    EXPECT_TRUE(contains(said[0], "cannot step-back: ")) << said[0];
    EXPECT_TRUE(contains(said[0], " stays in " + emu->stepBack.files().openedBackup(1).string())) << said[0];
    EXPECT_EQ(readFile(file), "WROTEser's text") << "nothing was written back";
  }
  EXPECT_EQ(emu->stepBack.iSTEP_BACK_COUNT, steps - 1);
  EXPECT_FALSE(handleOpen()) << "the handle is closed once the step back is done";
}

const OpenUndoCase kOpenUndos[] = {
    {"its_backups_first_look_up_emfile", OpenUndoFailing::BackupFirstLookUp, EMFILE},
    {"its_backups_second_look_up_emfile", OpenUndoFailing::BackupSecondLookUp, EMFILE},
    {"its_backups_second_look_up_enomem", OpenUndoFailing::BackupSecondLookUp, ENOMEM},
    {"its_backups_look_ups_eio", OpenUndoFailing::BackupEveryLookUp, EIO},
    {"the_drives_rule_emfile", OpenUndoFailing::DrivesRule, EMFILE},
    {"the_drives_rule_eacces", OpenUndoFailing::DrivesRule, EACCES},
    {"the_drives_rule_eio", OpenUndoFailing::DrivesRule, EIO},
};

INSTANTIATE_TEST_SUITE_P(, OpenUndoFails, ::testing::ValuesIn(kOpenUndos),
                         [](const auto& i) { return std::string(i.param.name); });

// The write of the old contents fails, and so does the write back of what the program left;
// the look-up of the copy of what the program left then fails once: it is named all the same,
// and stays after the end.
TEST_F(StepBackRig, WhatTheProgramWroteIsNamedWhenItsLookUpFails) {
  const fs::path file = drive / "E.TXT";
  std::ofstream(file, std::ios::binary) << "the user's text";
  ASSERT_TRUE(loadComSource(kWriteE));
  run();
  StepBackBackups& b = emu->stepBack.files().backups();
  const int userFile = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(userFile, 0);
  const FileIdentity user = identityOf(userFile);
  ::close(userFile);
  int writes = 0;
  b.setWrite([&](int fd, const void* bytes, std::size_t count, off_t at) -> ssize_t {
    if (identityOf(fd) == user && writes < 2) {
      ++writes;
      errno = EIO;
      return -1;
    }
    return ::pwrite(fd, bytes, count, at);
  });
  int lookUps = 1;
  b.setLookAt([&](int dir, const char* name) {
    if (lookUps > 0 && std::string(name).rfind("written_bkp_", 0) == 0) {
      --lookUps;
      errno = EMFILE;
      return FileIdentity{};
    }
    return identityAt(dir, name);
  });
  messages.entries.clear();
  backToStart();
  b.setWrite(nullptr);
  b.setLookAt(nullptr);
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(lookUps, 0);
  std::string said;
  for (const std::string& n : notes()) said += n;
  fs::path kept;
  for (const auto& e : fs::recursive_directory_iterator(folder.tmp_dir()))
    if (e.path().filename().string().rfind("written_bkp_", 0) == 0) kept = e.path();
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(contains(said, kept.string())) << said;
  emu.reset();
  EXPECT_EQ(readFile(kept), "WROTEser's text") << "it stays after the end";
}

// ---- another program's file at the name ----------------------------------------------------------

struct TakenCase {
  const char* name;
  bool otherDisk;    // the backup folder lies on another file system: the file goes aside beside it
  bool beforeCheck;  // their file comes before the undo's last check of the name, else right after
};

void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

class NameTakenMeanwhile : public StepBackRig, public ::testing::WithParamInterface<TakenCase> {};

// The program creates C:\W.TXT; as its undo is about to move the file aside, another program
// puts its own file at W.TXT: that file ends at W.TXT, as it was, and the message says so.
TEST_P(NameTakenMeanwhile, TheirFileStaysAtTheName) {
  const TakenCase& c = GetParam();
  const fs::path file = drive / "W.TXT";
  ASSERT_TRUE(loadComSource("mov ah, 3Ch\nxor cx, cx\nmov dx, f\nint 21h\nhlt\nf: db 'C:\\W.TXT', 0"));
  run();
  StepBackBackups& b = emu->stepBack.files().backups();
  bool came = false;
  host::FileVersion theirs;
  const auto putTheirs = [&] {
    came = true;
    std::ofstream(drive / "THEIRS", std::ios::binary) << "their file";
    fs::rename(drive / "THEIRS", file);
    theirs = host::versionAt(file);
  };
  // Before the check: as the undo holds the file (on another disk: as its move into the backup
  // folder fails, before the move into a folder beside the name); after it: as the check has
  // looked.
  if (c.otherDisk) {
    b.setRename([&](int, const char*, int, const char*, bool) {
      if (c.beforeCheck && !came) putTheirs();
      errno = EXDEV;
      return -1;
    });
  }
  b.setOpenFolder([&](int dir, const char* name, int flags) {
    const int fd = ::openat(dir, name, flags);
    if (c.beforeCheck && !c.otherDisk && (flags & O_PATH) != 0 && std::string(name) == "W.TXT" && !came) putTheirs();
    return fd;
  });
  b.setLookAt([&](int dir, const char* name) {
    const FileIdentity id = identityAt(dir, name);
    if (!c.beforeCheck && std::string(name) == "W.TXT" && dir != AT_FDCWD && !came) putTheirs();
    return id;
  });
  messages.entries.clear();
  backToStart();
  b.setOpenFolder(nullptr);
  b.setLookAt(nullptr);
  renamesWork();
  ASSERT_TRUE(came);
  EXPECT_EQ(readFile(file), "their file");
  if (c.beforeCheck) {
    EXPECT_EQ(host::versionAt(file), theirs) << "never moved";
  }
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_TRUE(contains(notes()[0], "what is there stays as it is:\r\n" + file.string())) << notes()[0];
  emu.reset();
  for (const std::string& e : entriesBelow(folder.tmp_dir())) ADD_FAILURE() << "left: " << e;
  for (const std::string& e : entriesBelow(drive))
    EXPECT_EQ(e, "W.TXT") << "nothing stays beside it";
}

const TakenCase kTaken[] = {
    {"before_the_check", false, true},
    {"before_the_check_on_another_disk", true, true},
    {"after_the_check", false, false},
    {"after_the_check_on_another_disk", true, false},
};

INSTANTIATE_TEST_SUITE_P(, NameTakenMeanwhile, ::testing::ValuesIn(kTaken),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- the 2 GB bound ---------------------------------------------------------------------------------

// A host file longer than any position a seek can answer ends, for a read, at that bound: the
// read from 7FFFFFFEh gives one byte (AX=1), and a seek from the position then still answers.
TEST_F(StepBackRig, AReadStopsAtTheBoundLikeAnEndOfFile) {
  const fs::path file = drive / "BIG.DAT";
  {
    std::ofstream(file, std::ios::binary) << "";
  }
  ASSERT_EQ(::truncate(file.c_str(), 0x8000000Cll), 0);
  ASSERT_TRUE(loadComSource("mov ax, 3D00h\nmov dx, f\nint 21h\nmov bx, ax\n"
                            "mov ax, 4200h\nmov cx, 7FFFh\nmov dx, 0FFFEh\nint 21h\n"
                            "mov ah, 3Fh\nmov cx, 8\nmov dx, buf\nint 21h\nmov si, ax\n"
                            "mov ax, 4201h\nxor cx, cx\nxor dx, dx\nint 21h\nhlt\n"
                            "f: db 'C:\\BIG.DAT', 0\nbuf: times 8 db 0"));
  run();
  EXPECT_EQ(static_cast<uint16_t>(m.SI), 1) << "one byte read";
  EXPECT_FALSE(m.flag(CF)) << "the seek from the position works";
  EXPECT_EQ(static_cast<uint16_t>(m.get_DX()), 0x7FFF);
  EXPECT_EQ(static_cast<uint16_t>(m.get_AX()), 0xFFFF);
}

// ---- a sparse file ----------------------------------------------------------------------------------

// A write far past the end of a 100-byte file makes it 64 MB long with holes: its undo copies only
// what the file holds (the copy of what the program left keeps the holes), and the file comes back.
TEST_F(StepBackRig, TheUndoOfAWriteFarPastTheEndKeepsTheHoles) {
  const fs::path file = drive / "S.DAT";
  std::ofstream(file, std::ios::binary) << std::string(100, 's');
  ASSERT_TRUE(loadComSource("mov ax, 3D01h\nmov dx, f\nint 21h\nmov bx, ax\n"
                            "mov ax, 4200h\nmov cx, 400h\nxor dx, dx\nint 21h\n"
                            "mov ah, 40h\nmov cx, 1\nmov dx, f\nint 21h\nhlt\nf: db 'C:\\S.DAT', 0"));
  run();
  ASSERT_EQ(fs::file_size(file), 0x4000001u);
  std::uintmax_t written = 0;
  emu->stepBack.files().backups().setWrite([&](int fd, const void* bytes, std::size_t count, off_t at) {
    const ssize_t w = ::pwrite(fd, bytes, count, at);
    if (w > 0) written += static_cast<std::uintmax_t>(w);
    return w;
  });
  messages.entries.clear();
  backToStart();
  emu->stepBack.files().backups().setWrite(nullptr);
  EXPECT_EQ(readFile(file), std::string(100, 's'));
  EXPECT_LT(written, 0x100000u) << "only what the file holds is copied";
  EXPECT_EQ(notes(), std::vector<std::string>{});
}

// ---- the run's lock ---------------------------------------------------------------------------------

// Every run folder in the place is held by its run while it lives: a start looking for dead runs'
// folders finds none that it can take.
void expectEveryRunFolderHeld(const fs::path& place) {
  std::error_code ec;
  for (fs::directory_iterator it(place, ec), end; !ec && it != end; it.increment(ec)) {
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << it->path();
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "not held: " << it->path();
    ::close(fd);
  }
}

// The open of the new folder's lock fails (no descriptor free): the run says so, and leaves no
// folder that another start could take for a dead run's; the next try makes one, held.
TEST_F(StepBackRig, ARunThatCannotLockItsFolderSaysSo) {
  StepBackBackups& b = emu->stepBack.files().backups();
  int left = 1;
  b.setOpenFolder([&](int dir, const char* name, int flags) {
    if (left > 0 && dir != AT_FDCWD && (flags & O_PATH) == 0 && std::string(name).find('_') != std::string::npos) {
      --left;
      errno = EMFILE;
      return -1;
    }
    return ::openat(dir, name, flags);
  });
  std::ofstream(drive / "X.TXT", std::ios::binary) << "x";
  const BackupResult first = b.moveIn(drive / "X.TXT", "x.dat", 100);
  EXPECT_EQ(left, 0);
  EXPECT_FALSE(first.ok());
  EXPECT_TRUE(contains(first.why, "lock")) << first.why;
  EXPECT_TRUE(contains(first.why, host::error_text(EMFILE))) << first.why;
  expectEveryRunFolderHeld(folder.tmp_dir());
  ASSERT_TRUE(b.moveIn(drive / "X.TXT", "x.dat", 100).ok());
  expectEveryRunFolderHeld(folder.tmp_dir());
  // A second copy on the program folder starts: it names nothing of this live run.
  std::ofstream(b.pathOf("aside_1"), std::ios::binary) << "mine";
  messages.entries.clear();
  OtherEmulator next(folder);
  EXPECT_EQ(notes(), std::vector<std::string>{});
  EXPECT_EQ(readFile(b.pathOf("aside_1")), "mine");
}

// ---- the start-up note ------------------------------------------------------------------------------

// A start after a dead run sets up step back twice (the emulator, then the program's start-up):
// the note is shown once.
TEST_F(StepBackRig, TheNoteOfADeadRunIsShownOnce) {
  const fs::path file = drive / "K.TXT";
  std::ofstream(file, std::ios::binary) << "the user's text";
  ASSERT_NO_FATAL_FAILURE(runDiesWithTheFileAside(file));
  ASSERT_FALSE(fs::exists(file));
  // The name is taken meanwhile: the file stays where the dead run left it, named.
  std::ofstream(file, std::ios::binary) << "a newer file";
  messages.entries.clear();
  OtherEmulator next(folder);
  next.emu->stepBack.Init_Step_Back();
  ASSERT_EQ(notes().size(), 1u) << notes()[1];
  EXPECT_TRUE(contains(notes()[0], "these stay as they are:\r\n")) << notes()[0];
  EXPECT_TRUE(contains(notes()[0], " (the file of " + file.string() + ")")) << notes()[0];
  EXPECT_EQ(readFile(file), "a newer file");
}

// ---- kill -9 at every host call of an undo -----------------------------------------------------------

const char* const kRenameE =
    "mov ah, 56h\nmov dx, f\nmov di, g\nint 21h\nhlt\nf: db 'C:\\E.TXT', 0\ng: db 'C:\\F.TXT', 0";
// A write far past the end: the file grows to 4097h bytes, with a hole.
const char* const kWriteGrowsE =
    "mov ax, 3D01h\nmov dx, f\nint 21h\nmov bx, ax\nmov ax, 4200h\nxor cx, cx\nmov dx, 4000h\nint 21h\n"
    "mov ah, 40h\nmov cx, 5\nmov dx, t\nint 21h\nhlt\nf: db 'C:\\E.TXT', 0\nt: db 'WROTE'";
// A write of no bytes at 3 cuts the file there.
const char* const kTruncateE =
    "mov ax, 3D01h\nmov dx, f\nint 21h\nmov bx, ax\nmov ax, 4200h\nxor cx, cx\nmov dx, 3\nint 21h\n"
    "mov ah, 40h\nxor cx, cx\nmov dx, f\nint 21h\nhlt\nf: db 'C:\\E.TXT', 0";

struct KillCase {
  const char* name;
  const char* program;
  bool userFile;                  // the user's E.TXT stands before the program runs
  bool otherDisk;                 // the backup folder lies on another file system (no rename crosses to it)
  bool taken;                     // after the program ran, another program puts its file at E.TXT
  const char* renamed = nullptr;  // the program renames E.TXT to this name
  bool fullDisk = false;          // the disk has no room for anything that the backups write (no journal)
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledDuringTheUndo : public StepBackRig, public ::testing::WithParamInterface<KillCase> {};

const std::string kUsersText = "the user's text";
const std::string kTheirText = "a newer file";

// The emulator (a child process) runs the program and steps it back, and is killed right after
// host call k of the undo (every open, look-up, rename, removal, folder made, write, truncation
// and change of mode, of the backups' and of the undo's own), for every k until the undo ends
// without a kill. After the next start each file of the user's is at its name or named there by
// it, a file that another program put at a name stays there, and nothing that a dead run left,
// in its folder or beside the user's files, stays unnamed.
TEST_P(KilledDuringTheUndo, EveryUserFileIsAtItsNameOrNamed) {
  const KillCase& c = GetParam();
  const fs::path file = drive / "E.TXT";
  const fs::path renamed = c.renamed ? drive / c.renamed : fs::path();
  ASSERT_TRUE(loadComSource(c.program));
  int k = 1;
  for (; k < 1000; ++k) {
    fs::remove_all(folder.tmp_dir());
    fs::remove_all(drive);
    fs::create_directories(drive);
    if (c.userFile) std::ofstream(file, std::ios::binary) << kUsersText;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StepBackBackups& b = emu->stepBack.files().backups();
      FullDisk disk{0};
      if (c.fullDisk) b.setHostCalls(disk.calls());
      if (c.otherDisk) {
        b.setRename([](int, const char*, int, const char*, bool) {
          errno = EXDEV;
          return -1;
        });
      }
      for (int steps = 0; !m.bTERMINATED && steps < 200; ++steps) step();
      if (c.taken) std::ofstream(file, std::ios::binary) << kTheirText;
      killAfterHostCall(b, k);
      const auto descriptors = [] {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
        return n;
      };
      const int held = descriptors();
      while (emu->stepBack.canStepBack()) emu->DO_STEP_BACK();
      // The undo ended: everything is where it was before the program ran; once the emulator
      // ends, no descriptor is left open and nothing stays in the backup place (but the backup
      // that the note named, where another file took the name).
      const std::string expected = c.taken ? kTheirText : c.userFile ? kUsersText : "";
      // (A create over a file on a full disk is undone by a swap of two names, where they swap.)
      const bool atName = readFile(file) == expected || (c.fullDisk && !swapsNames(drive));
      emu.reset();
      ::_exit(!atName                                              ? 3
              : descriptors() > held                               ? 4
              : !c.taken && !entriesBelow(folder.tmp_dir()).empty() ? 5
                                                                    : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "at call " << k << ": " << status;
    // The next start sets right what the dead run left (what its note names: StepBackFiles::init).
    fs::create_directories(folder.tmp_dir());
    {
      // A kill before the undo recorded a move of the user's file leaves the program's finished
      // work as it ended (its backups go); once it did, the file is back or named.
      const bool underWay = journalNamesAMoveOf(folder.root(), folder.tmp_dir(), {file, renamed});
      const bool nameFree = !fs::exists(fs::symlink_status(file));
      StepBackBackups next(folder.tmp_dir());
      if (c.otherDisk) {
        // The start too renames across file systems in vain: a copy takes the free name.
        next.setRename([](int, const char*, int, const char*, bool) {
          errno = EXDEV;
          return -1;
        });
      }
      const StepBackBackups::DeadRuns dead = next.recoverDeadRuns();
      // Named by the start: the path itself or the folder that holds it, with `user` when given.
      const auto named = [&](const fs::path& p, const fs::path& user) {
        for (const auto& [at, whose] : dead.left)
          for (fs::path q = p; !q.empty() && q != q.root_path(); q = q.parent_path())
            if (q == at && (user.empty() || (q == p && whose == user))) return true;
        return false;
      };
      if (c.taken) {
        EXPECT_EQ(readFile(file), kTheirText) << "at call " << k;
      }
      // The user's file: at its name (or the name the program gave it), else named by it.
      const auto isUsers = [&](const fs::path& p) {
        return fs::is_regular_file(fs::symlink_status(p)) && readFile(p) == kUsersText;
      };
      if (c.userFile && !(isUsers(file) && !c.taken) && !(c.renamed && isUsers(renamed))) {
        bool found = false;
        for (const fs::path& place : {folder.tmp_dir(), drive})
          for (const auto& e : fs::recursive_directory_iterator(place))
            if (isUsers(e.path()))
              found |= named(e.path(), file) || (c.renamed && named(e.path(), renamed)) ||
                       (c.fullDisk && named(e.path(), {}));
        // Without a journal (a full disk) nothing is taken for finished work: it is all named (whose
        // it is, no journal says).
        EXPECT_TRUE(found || (!underWay && !c.fullDisk)) << "at call " << k;
      }
      // (On a full disk a kill may leave the journal just made and still empty: it does not read
      // whole, and the file stays, named.)
      if (c.userFile && underWay && nameFree && !c.renamed && !c.fullDisk) {
        EXPECT_TRUE(isUsers(file)) << "at call " << k << ": the file the undo had under way is back at its free name";
      }
      // What stays of a dead run is named: in the backup place, and beside the user's files.
      for (const auto& e : fs::recursive_directory_iterator(folder.tmp_dir())) {
        const std::string n = e.path().filename().string();
        if (e.is_regular_file() && n != "journal") {
          EXPECT_TRUE(named(e.path(), {})) << "at call " << k << ": " << e.path();
        }
      }
      // (A folder that holds something is named by what it holds.)
      for (const auto& e : fs::recursive_directory_iterator(drive)) {
        if (e.path() == file || (c.renamed && e.path() == renamed)) continue;
        if (e.is_directory() && !fs::is_empty(e.path())) continue;
        EXPECT_TRUE(named(e.path(), {})) << "at call " << k << ": " << e.path() << " beside the user's files";
      }
    }
    if (!killed) break;
  }
  EXPECT_GT(k, 3) << "the undo made host calls";
  EXPECT_LT(k, 1000);
}

const KillCase kKills[] = {
    {"create_over_a_file", kCreateE, true, false, false},
    {"delete", kDeleteE, true, false, false},
    {"write", kWriteE, true, false, false},
    {"create", kCreateE, false, false, false},
    {"rename", kRenameE, true, false, false, "F.TXT"},
    {"write_that_grew_the_file", kWriteGrowsE, true, false, false},
    {"truncation", kTruncateE, true, false, false},
    {"delete_whose_name_is_taken", kDeleteE, true, false, true},
    {"create_over_a_file_on_another_disk", kCreateE, true, true, false},
    {"delete_on_another_disk", kDeleteE, true, true, false},
    {"rename_on_another_disk", kRenameE, true, true, false, "F.TXT"},
    {"write_on_another_disk", kWriteE, true, true, false},
    {"create_over_a_file_on_a_full_disk", kCreateE, true, false, false, nullptr, true},
    {"create_on_a_full_disk", kCreateE, false, false, false, nullptr, true},
    {"delete_on_a_full_disk", kDeleteE, true, false, false, nullptr, true},
    {"rename_on_a_full_disk", kRenameE, true, false, false, "F.TXT", true},
};

INSTANTIATE_TEST_SUITE_P(, KilledDuringTheUndo, ::testing::ValuesIn(kKills),
                         [](const auto& i) { return std::string(i.param.name); });

// The backup folder lies on another file system, so the undo of a rename sets the file aside in
// a folder made beside its name; the journal record of that folder, or of the file in it, cannot
// be written (a full disk): nothing is set aside without its record and nothing stays beside the
// name; the rename goes back by a rename of the file itself, which needs no record (the file stands
// at one of the user's two names throughout).
class BesideRecordFails : public StepBackRig, public ::testing::WithParamInterface<int> {};

TEST_P(BesideRecordFails, NothingMovesWithoutItsRecord) {
  const fs::path file = drive / "E.TXT", renamed = drive / "F.TXT";
  std::ofstream(file, std::ios::binary) << kUsersText;
  StepBackBackups& b = emu->stepBack.files().backups();
  b.setRename([](int, const char*, int, const char*, bool) {
    errno = EXDEV;
    return -1;
  });
  ASSERT_TRUE(loadComSource(kRenameE));
  run();
  ASSERT_EQ(readFile(renamed), kUsersText);
  // The records that name a folder beside: the folder's, then the file's in it.
  int beside = 0;
  bool failed = false;
  StepBackHostCalls calls;
  calls.write = [&](int fd, const void* bytes, std::size_t count, off_t at) -> ssize_t {
    if (std::string(static_cast<const char*>(bytes), count).find("\tvdrive/C/+aside_") !=
            std::string::npos &&
        ++beside == GetParam()) {
      failed = true;
      errno = ENOSPC;
      return -1;
    }
    return ::pwrite(fd, bytes, count, at);
  };
  b.setHostCalls(calls);
  messages.entries.clear();
  for (int tries = 0; !failed && emu->stepBack.canStepBack() && tries < 20; ++tries) emu->DO_STEP_BACK();
  b.setHostCalls({});
  ASSERT_TRUE(failed);
  EXPECT_EQ(readFile(file), kUsersText);
  EXPECT_FALSE(fs::exists(fs::symlink_status(renamed)));
  EXPECT_EQ(entriesBelow(drive), std::vector<std::string>{"E.TXT"});
  EXPECT_EQ(notes(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(, BesideRecordFails, ::testing::Values(1, 2), [](const auto& i) {
  return i.param == 1 ? std::string("the_folders_record") : std::string("the_files_record");
});

// On a disk with no room for any journal record, the undo of what the program made (a file
// created new, a folder made, with the drive folder made for it) removes it all the same: it is
// set aside without its record, which it does not need (a death leaves it at its name, or aside
// where the next start removes or names it). Nothing is said, and after the end nothing stays in
// the backup place.
struct MadeCase {
  const char* name;
  const char* program;
  const char* made;  // in the vdrive folder
};

void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.name; }

class MadeOnAFullDisk : public StepBackRig, public ::testing::WithParamInterface<MadeCase> {};

TEST_P(MadeOnAFullDisk, GoesWithoutItsRecord) {
  const MadeCase& c = GetParam();
  StepBackBackups& b = emu->stepBack.files().backups();
  FullDisk disk{0};
  b.setHostCalls(disk.calls());
  const fs::path made = folder.vdrive_dir() / c.made;
  ASSERT_TRUE(loadComSource(c.program));
  run();
  ASSERT_TRUE(fs::exists(made)) << made;
  messages.entries.clear();
  backToStart();
  EXPECT_FALSE(fs::exists(fs::symlink_status(made))) << made;
  EXPECT_EQ(notes(), std::vector<std::string>{});
  emu.reset();  // (its end too writes through the full disk)
  EXPECT_EQ(entriesBelow(folder.tmp_dir()), std::vector<std::string>{});
}

const MadeCase kMade[] = {
    {"a_file_created_new", "mov ah, 3Ch\nxor cx, cx\nmov dx, f\nint 21h\nhlt\nf: db 'C:\\N.TXT', 0", "C/N.TXT"},
    {"a_folder", "mov ah, 39h\nmov dx, f\nint 21h\nhlt\nf: db 'C:\\NEW', 0", "C/NEW"},
    {"a_folder_on_a_drive_made_for_it", "mov ah, 39h\nmov dx, f\nint 21h\nhlt\nf: db 'D:\\NEW', 0", "D"},
};

INSTANTIATE_TEST_SUITE_P(, MadeOnAFullDisk, ::testing::ValuesIn(kMade),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zx::test
