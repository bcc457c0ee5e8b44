// The one rule of every undo of a file operation: it acts only on the very file or folder that its
// operation left at the name. Whatever the user put there meanwhile (a newer file, another file
// moved there, a dangling link, a folder) stays as it is, and the undo says so, naming the path.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "emulator_fixture.h"
#include "services/dos_drives.h"
#include "services/dos_files.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

class NameRule : public ::testing::Test, public EmulatorRig {
 public:
  NameRule() {
    emu->start_emulator();
    fs::create_directories(folder.output_dir());
    write("PRE.TXT", "pre-file contents");
    write("OTHER.TXT", "the user's other file");
  }
  fs::path at(const std::string& name) const { return folder.output_dir() / name; }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(at(name), std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // One recorded instruction in which `service` runs, as the instruction's INT 21h runs it.
  template <class F>
  void instruction(F&& service) {
    emu->record_STEP();
    service();
    emu->commit_STEP();
  }
  // A file created or opened for writing, written and closed, in four instructions.
  void writeThrough(const std::function<int()>& open, const std::string& text) {
    int handle = -1;
    instruction([&] { handle = open(); });
    ASSERT_GE(handle, 5);
    instruction([&] {
      for (char c : text) WRITE_VIRTUAL_FILE(s, handle, static_cast<uint8_t>(c));
    });
    instruction([&] { CLOSE_VIRTUAL_FILE(s, handle); });
  }
  void backToStart() {
    while (emu->stepBack.canStepBack()) emu->DO_STEP_BACK();
  }
  // The backup folder lies on another file system: every rename to or from it fails as across
  // disks, so that backups are copies.
  void renamesCrossDisks() {
    emu->stepBack.files().backups().setRename([](int, const char*, int, const char*, bool) {
      errno = EXDEV;
      return -1;
    });
  }
};

// What the user puts at the name after the program's operation, and how to see that it stayed.
struct UserThing {
  const char* name;
  std::function<void(NameRule&, const fs::path&)> put;
  std::function<void(NameRule&, const fs::path&)> stayed;
};

void PrintTo(const UserThing& t, std::ostream* os) { *os << t.name; }

void clear(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

const UserThing kNewerFile{"a_newer_file",
                           [](NameRule&, const fs::path& p) {
                             clear(p);
                             std::ofstream(p, std::ios::binary) << "the user's newer text";
                           },
                           [](NameRule&, const fs::path& p) {
                             std::ifstream in(p, std::ios::binary);
                             EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's newer text");
                           }};
const UserThing kMovedThere{"another_file_moved_there",
                            [](NameRule& r, const fs::path& p) {
                              clear(p);
                              fs::rename(r.at("OTHER.TXT"), p);
                            },
                            [](NameRule&, const fs::path& p) {
                              std::ifstream in(p, std::ios::binary);
                              EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's other file");
                            }};
const UserThing kDanglingLink{"a_dangling_link",
                              [](NameRule& r, const fs::path& p) {
                                clear(p);
                                fs::create_symlink(r.at("NOWHERE.TXT"), p);
                              },
                              [](NameRule& r, const fs::path& p) {
                                ASSERT_TRUE(fs::is_symlink(p));
                                EXPECT_EQ(fs::read_symlink(p), r.at("NOWHERE.TXT"));
                                EXPECT_FALSE(fs::exists(r.at("NOWHERE.TXT"))) << "nothing is written through it";
                              }};
// What the operation left is moved away and a link to it takes the name (where the operation left
// nothing, a link to another file): a link is never what the operation left, even one that
// leads to it.
const UserThing kLinkToIt{"a_link_to_what_was_there",
                          [](NameRule& r, const fs::path& p) {
                            fs::path target = r.at("OTHER.TXT");
                            if (fs::exists(fs::symlink_status(p))) {
                              target = r.at("MOVED");
                              fs::rename(p, target);
                            }
                            fs::create_symlink(target, p);
                          },
                          [](NameRule& r, const fs::path& p) {
                            ASSERT_TRUE(fs::is_symlink(p));
                            const fs::path target = fs::read_symlink(p);
                            EXPECT_TRUE(target == r.at("MOVED") || target == r.at("OTHER.TXT")) << target;
                            EXPECT_TRUE(fs::exists(target)) << target;
                          }};
// A link to a file in another drive: the name itself is never followed, so that the undo still
// knows that its operation acted inside the drives; the link and the file it leads to stay.
const UserThing kLinkIntoAnotherDrive{"a_link_into_another_drive",
                                      [](NameRule& r, const fs::path& p) {
                                        clear(p);
                                        const fs::path other = r.folder.vdrive_dir() / "D" / "DD0" / "X.TXT";
                                        fs::create_directories(other.parent_path());
                                        std::ofstream(other, std::ios::binary) << "drive D's file";
                                        fs::create_symlink(other, p);
                                      },
                                      [](NameRule& r, const fs::path& p) {
                                        const fs::path other = r.folder.vdrive_dir() / "D" / "DD0" / "X.TXT";
                                        ASSERT_TRUE(fs::is_symlink(p));
                                        EXPECT_EQ(fs::read_symlink(p), other);
                                        std::ifstream in(other, std::ios::binary);
                                        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "drive D's file");
                                      }};
const UserThing kFolder{"a_folder",
                        [](NameRule&, const fs::path& p) {
                          clear(p);
                          fs::create_directory(p);
                          std::ofstream(p / "USER.TXT", std::ios::binary) << "inside";
                        },
                        [](NameRule&, const fs::path& p) {
                          ASSERT_TRUE(fs::is_directory(p));
                          std::ifstream in(p / "USER.TXT", std::ios::binary);
                          EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "inside");
                        }};

// One operation of the program, and the name at which the user then puts something.
struct Operation {
  const char* name;
  std::function<void(NameRule&)> run;
  const char* atName;
};

const Operation kOperations[] = {
    {"delete", [](NameRule& r) { r.instruction([&] { ASSERT_TRUE(DELETE_VIRTUAL_FILE(r.s, "PRE.TXT")); }); }, "PRE.TXT"},
    {"create", [](NameRule& r) { r.writeThrough([&] { return CREATE_VIRTUAL_FILE(r.s, "N.TMP", 0); }, "new"); },
     "N.TMP"},
    {"create_over_a_file",
     [](NameRule& r) { r.writeThrough([&] { return CREATE_VIRTUAL_FILE(r.s, "PRE.TXT", 0); }, "new"); }, "PRE.TXT"},
    {"open_for_writing",
     [](NameRule& r) { r.writeThrough([&] { return OPEN_VIRTUAL_FILE(r.s, "PRE.TXT", 2); }, "written"); }, "PRE.TXT"},
    {"make_folder", [](NameRule& r) { r.instruction([&] { ASSERT_TRUE(CREATE_VIRTUAL_SUBDIRECTORY(r.s, "NEWDIR")); }); },
     "NEWDIR"},
    {"rename_then_the_old_name",
     [](NameRule& r) { r.instruction([&] { ASSERT_TRUE(RENAME_VIRTUAL_FILE(r.s, "PRE.TXT", "REN.TXT")); }); },
     "PRE.TXT"},
    {"rename_then_the_new_name",
     [](NameRule& r) { r.instruction([&] { ASSERT_TRUE(RENAME_VIRTUAL_FILE(r.s, "PRE.TXT", "REN.TXT")); }); },
     "REN.TXT"},
};

void PrintTo(const Operation& o, std::ostream* os) { *os << o.name; }

using RuleCase = std::tuple<Operation, UserThing>;

class WhatTheUserPutAtTheName : public NameRule, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(WhatTheUserPutAtTheName, StaysAndTheUndoSaysSo) {
  const auto& [operation, thing] = GetParam();
  operation.run(*this);
  const fs::path name = at(operation.atName);
  thing.put(*this, name);
  messages.entries.clear();
  backToStart();
  thing.stayed(*this, name);
  bool said = false;
  for (const std::string& t : texts()) {
    said |= t.find("what is there stays as it is:\r\n" + name.string()) != std::string::npos;
    // A backup that a note names stands.
    const std::string stays = " stays in ", until = " until the history is reset.";
    if (const auto at = t.find(stays); at != std::string::npos) {
      const auto end = t.find(until, at);
      ASSERT_NE(end, std::string::npos) << t;
      EXPECT_TRUE(fs::is_regular_file(t.substr(at + stays.size(), end - at - stays.size()))) << t;
    }
  }
  EXPECT_TRUE(said) << ::testing::PrintToString(texts());
}

INSTANTIATE_TEST_SUITE_P(, WhatTheUserPutAtTheName,
                         ::testing::Combine(::testing::ValuesIn(kOperations),
                                            ::testing::Values(kNewerFile, kMovedThere, kDanglingLink, kLinkToIt,
                                                              kLinkIntoAnotherDrive, kFolder)),
                         [](const ::testing::TestParamInfo<RuleCase>& info) {
                           return std::string(std::get<0>(info.param).name) + "_then_" + std::get<1>(info.param).name;
                         });

// Nothing put at the name: every one of these undos goes through without a note.
class NothingAtTheName : public NameRule, public ::testing::WithParamInterface<Operation> {};

TEST_P(NothingAtTheName, TheUndoGoesThrough) {
  GetParam().run(*this);
  messages.entries.clear();
  backToStart();
  for (const std::string& t : texts()) EXPECT_NE(t.find("byte-by-byte"), std::string::npos) << t;
  EXPECT_EQ(read("PRE.TXT"), "pre-file contents");
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("N.TMP"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("NEWDIR"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("REN.TXT"))));
}

INSTANTIATE_TEST_SUITE_P(, NothingAtTheName, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

// The user writes into the very file that the program created, wrote or renamed, or into the copy
// that came back in its place when a delete of it was undone across disks: the undo leaves the
// user's text, says why naming the path, and the backup that its note names holds the old
// contents.
struct InPlaceCase {
  const char* name;
  const char* file;
  std::function<void(NameRule&)> run;
  const char* why;
  const char* backedUp;  // what the backup named in the note holds (nullptr: no backup)
};

void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }

const char* const kChangedSinceWritten = "the file was changed after the program last wrote to it";

class ChangedInPlace : public NameRule, public ::testing::WithParamInterface<std::tuple<InPlaceCase, bool>> {};

TEST_P(ChangedInPlace, TheUserTextStays) {
  const auto& [c, cameBackAsACopy] = GetParam();
  if (cameBackAsACopy) renamesCrossDisks();
  c.run(*this);
  if (cameBackAsACopy) {
    instruction([&] { ASSERT_TRUE(DELETE_VIRTUAL_FILE(s, c.file)); });
    emu->DO_STEP_BACK();
  }
  std::ofstream(at(c.file), std::ios::binary | std::ios::app) << " and the user's own text";
  const std::string userText = read(c.file);
  messages.entries.clear();
  backToStart();
  EXPECT_EQ(read(c.file), userText);
  bool said = false;
  std::vector<fs::path> named;
  for (const std::string& t : texts()) {
    said |= t.find(std::string(c.why) + ";\r\nwhat is there stays as it is:\r\n" + at(c.file).string()) != std::string::npos;
    const std::string stays = " stays in ", until = " until the history is reset.";
    if (const auto from = t.find(stays); from != std::string::npos && t.find(until, from) != std::string::npos)
      named.emplace_back(t.substr(from + stays.size(), t.find(until, from) - from - stays.size()));
  }
  EXPECT_TRUE(said) << ::testing::PrintToString(texts());
  if (c.backedUp == nullptr) {
    EXPECT_EQ(named, std::vector<fs::path>{});
  } else {
    ASSERT_EQ(named.size(), 1u) << ::testing::PrintToString(texts());
    std::ifstream in(named[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.backedUp) << named[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    , ChangedInPlace,
    ::testing::Combine(
        ::testing::Values(
            InPlaceCase{"created_file", "N.TMP",
                        [](NameRule& r) { r.writeThrough([&] { return CREATE_VIRTUAL_FILE(r.s, "N.TMP", 0); }, "new"); },
                        kChangedSinceWritten, nullptr},
            InPlaceCase{"file_opened_for_writing", "PRE.TXT",
                        [](NameRule& r) {
                          r.writeThrough([&] { return OPEN_VIRTUAL_FILE(r.s, "PRE.TXT", 2); }, "written");
                        },
                        kChangedSinceWritten, "pre-file contents"},
            InPlaceCase{"renamed_file", "REN.TXT",
                        [](NameRule& r) {
                          r.instruction([&] { ASSERT_TRUE(RENAME_VIRTUAL_FILE(r.s, "PRE.TXT", "REN.TXT")); });
                        },
                        "this rename cannot be undone: the file was changed after the program renamed it", nullptr}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<InPlaceCase, bool>>& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_after_it_came_back_as_a_copy" : "");
    });


// The backup that an undo did not use stays where its note says, however many operations follow,
// until the history is reset.
TEST_F(NameRule, AnUnusedBackupStaysUntilTheHistoryIsReset) {
  instruction([&] { ASSERT_TRUE(DELETE_VIRTUAL_FILE(s, "PRE.TXT")); });
  const fs::path backup = emu->stepBack.files().deletedBackup(emu->stepBack.files().backupId(emu->stepBack.newest()));
  write("PRE.TXT", "the user's newer text");
  messages.entries.clear();
  emu->DO_STEP_BACK();
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_NE(texts()[0].find("the deleted file stays in " + backup.string() + " until the history is reset."),
            std::string::npos)
      << texts()[0];
  for (int i = 0; i < 300; ++i) {
    write("T.TMP", "temporary " + std::to_string(i));
    instruction([&] { ASSERT_TRUE(DELETE_VIRTUAL_FILE(s, "T.TMP")); });
  }
  std::ifstream in(backup, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "pre-file contents");
  in.close();
  emu->stepBack.ResetStepBackRecording();
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_EQ(read("PRE.TXT"), "the user's newer text");
}

// The instruction of a create was stopped before its end; the user then moves another file to the
// created name. The undo knows the created file by the handle, not by the name: the user's file
// stays.
TEST_F(NameRule, ACreateStoppedBeforeItsEndKnowsItsFileByTheHandle) {
  instruction([] {});
  emu->record_STEP();
  ASSERT_GE(CREATE_VIRTUAL_FILE(s, "N.TMP", 0), 5);
  fs::rename(at("OTHER.TXT"), at("N.TMP"));
  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_EQ(read("N.TMP"), "the user's other file");
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_NE(texts()[0].find("what is there stays as it is:\r\n" + at("N.TMP").string()), std::string::npos)
      << texts()[0];
}

// The folder that held a deleted file is now a file of the user's: the undo cannot look at the
// name, leaves the user's file, and keeps the deleted file in its backup.
TEST_F(NameRule, AFolderReplacedByAFileKeepsTheDeletedFileInItsBackup) {
  fs::create_directory(at("SUB"));
  write("SUB/F.TXT", "the deleted file");
  instruction([&] { ASSERT_TRUE(DELETE_VIRTUAL_FILE(s, "SUB\\F.TXT")); });
  const fs::path backup = emu->stepBack.files().deletedBackup(emu->stepBack.files().backupId(emu->stepBack.newest()));
  fs::remove_all(at("SUB"));
  write("SUB", "the user's file");
  messages.entries.clear();
  backToStart();
  EXPECT_EQ(read("SUB"), "the user's file");
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_NE(texts()[0].find("what is there stays as it is:\r\n" + at("SUB/F.TXT").string()), std::string::npos)
      << texts()[0];
  std::ifstream in(backup, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the deleted file");
}

// What identifies a file: its device and inode, and its birth where both sides know it. The
// same inode number on another disk is another file.
TEST(FileIdentityRule, SameFileOnlyWithTheSameDeviceInodeAndBirth) {
  const auto id = [](uint64_t device, uint64_t inode, int64_t birth, bool known = true) {
    FileIdentity i;
    i.device = device;
    i.inode = inode;
    i.birth = birth;
    i.known = known;
    return i;
  };
  const FileIdentity file = id(8, 100, 5000);
  struct Case {
    const char* name;
    FileIdentity other;
    bool same;
  } cases[] = {
      {"the same file", id(8, 100, 5000), true},
      {"the same inode on another device", id(9, 100, 5000), false},
      {"another inode on the same device", id(8, 101, 5000), false},
      {"the inode used again by a newer file", id(8, 100, 5001), false},
      {"no birth time kept", id(8, 100, -1), true},
      {"nothing there", id(8, 100, 5000, false), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file == c.other, c.same) << c.name;
    EXPECT_EQ(c.other == file, c.same) << c.name;
  }
}

// ---- a file that comes back as a copy ---------------------------------------------------------------------

// The backup folder lies on another file system than the output folder: the delete or create
// copies the file to its backup and removes it, and the undo copies it back as a new file. A
// handle that had the old file open is put on the restored one, at its position.
struct CopiedBackCase {
  const char* name;
  std::function<void(NameRule&)> removePre;  // one instruction that moves PRE.TXT to its backup
};

void PrintTo(const CopiedBackCase& c, std::ostream* os) { *os << c.name; }

class CopiedBack : public NameRule, public ::testing::WithParamInterface<CopiedBackCase> {};

TEST_P(CopiedBack, AHandleOnTheRemovedFileFollowsItBack) {
  renamesCrossDisks();
  int held = -1, second = -1, other = -1;
  instruction([&] { held = OPEN_VIRTUAL_FILE(s, "PRE.TXT", 2); });
  ASSERT_GE(held, 5);
  instruction([&] { SEEK_VIRTUAL_FILE(s, held, 4, 0); });
  // A second handle on the same file, for reading, at another position; a third on another file.
  instruction([&] { second = OPEN_VIRTUAL_FILE(s, "PRE.TXT", 0); });
  ASSERT_GE(second, 5);
  instruction([&] { SEEK_VIRTUAL_FILE(s, second, 2, 0); });
  instruction([&] { other = OPEN_VIRTUAL_FILE(s, "OTHER.TXT", 0); });
  ASSERT_GE(other, 5);
  GetParam().removePre(*this);
  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_EQ(texts(), std::vector<std::string>{});
  ASSERT_EQ(read("PRE.TXT"), "pre-file contents");
  // The handle writes into the restored file, at the position it had.
  instruction([&] { ASSERT_TRUE(WRITE_VIRTUAL_FILE(s, held, '#')); });
  EXPECT_EQ(read("PRE.TXT"), "pre-#ile contents");
  EXPECT_EQ(get_FILENAME_from_FILENUM(s.dos, held - 4), at("PRE.TXT").string());
  EXPECT_EQ(get_FILE_MODE_from_FILENUM(s.dos, held - 4), 2);
  // The second handle reads the restored file from its own position, in its own mode.
  std::string seen;
  for (int i = 0; i < 3; ++i) seen += static_cast<char>(READ_VIRTUAL_FILE(s, second));
  EXPECT_EQ(seen, "e-#");
  EXPECT_EQ(get_FILE_MODE_from_FILENUM(s.dos, second - 4), 0);
  const host::FileDescriptor reading = duplicate_host_file(s.dos, second - 4);
  ASSERT_TRUE(reading.ok());
  EXPECT_EQ(::fcntl(reading.get(), F_GETFL) & O_ACCMODE, O_RDONLY) << "a file opened for reading is not written";
  // The handle on another file stays on it.
  EXPECT_EQ(get_FILENAME_from_FILENUM(s.dos, other - 4), at("OTHER.TXT").string());
  EXPECT_EQ(READ_VIRTUAL_FILE(s, other), 't');
}

INSTANTIATE_TEST_SUITE_P(
    , CopiedBack,
    ::testing::Values(CopiedBackCase{"delete", [](NameRule& r) { r.instruction([&] { DELETE_VIRTUAL_FILE(r.s, "PRE.TXT"); }); }},
                      CopiedBackCase{"create_over_the_file",
                                      [](NameRule& r) {
                                        int h = -1;
                                        r.instruction([&] { h = CREATE_VIRTUAL_FILE(r.s, "PRE.TXT", 0); });
                                        ASSERT_GE(h, 5);
                                      }}),
    [](const ::testing::TestParamInfo<CopiedBackCase>& info) { return std::string(info.param.name); });

// Open, close, delete across disks; the undo of the delete brings the file back as a copy, and the
// undo of the close then puts the handle on that copy at the name, not on the file that went.
TEST_F(NameRule, ACloseUndoneAfterTheFileCameBackAsACopyPutsTheHandleOnTheCopy) {
  renamesCrossDisks();
  int handle = -1;
  instruction([&] { handle = OPEN_VIRTUAL_FILE(s, "PRE.TXT", 2); });
  ASSERT_GE(handle, 5);
  instruction([&] { SEEK_VIRTUAL_FILE(s, handle, 4, 0); });
  instruction([&] { CLOSE_VIRTUAL_FILE(s, handle); });
  instruction([&] { ASSERT_TRUE(DELETE_VIRTUAL_FILE(s, "PRE.TXT")); });
  messages.entries.clear();
  emu->DO_STEP_BACK();
  emu->DO_STEP_BACK();
  EXPECT_EQ(texts(), std::vector<std::string>{});
  const host::FileDescriptor held = duplicate_host_file(s.dos, handle - 4);
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(identityOf(held.get()), identityAt(at("PRE.TXT"))) << "the handle is on the file at the name";
  instruction([&] { ASSERT_TRUE(WRITE_VIRTUAL_FILE(s, handle, '#')); });
  EXPECT_EQ(read("PRE.TXT"), "pre-#ile contents");
}

// The file that comes back as a copy stands for the one that went in the undos of older
// operations on it: the open for writing gets its old contents back, the create's file goes.
struct OlderUndoCase {
  const char* name;
  const char* file;
  std::function<void(NameRule&)> writeIt;
  bool staysAfter;  // the file is there once every step is undone
};

void PrintTo(const OlderUndoCase& c, std::ostream* os) { *os << c.name; }

class OlderUndoOnTheCopy : public NameRule, public ::testing::WithParamInterface<OlderUndoCase> {};

TEST_P(OlderUndoOnTheCopy, ActsOnIt) {
  const OlderUndoCase& c = GetParam();
  renamesCrossDisks();
  c.writeIt(*this);
  instruction([&] { ASSERT_TRUE(DELETE_VIRTUAL_FILE(s, c.file)); });
  messages.entries.clear();
  backToStart();
  for (const std::string& t : texts()) EXPECT_NE(t.find("byte-by-byte"), std::string::npos) << t;
  if (c.staysAfter) EXPECT_EQ(read(c.file), "pre-file contents");
  else EXPECT_FALSE(fs::exists(fs::symlink_status(at(c.file))));
}

INSTANTIATE_TEST_SUITE_P(
    , OlderUndoOnTheCopy,
    ::testing::Values(
        OlderUndoCase{"open_for_writing", "PRE.TXT",
                      [](NameRule& r) { r.writeThrough([&] { return OPEN_VIRTUAL_FILE(r.s, "PRE.TXT", 2); }, "written"); },
                      true},
        OlderUndoCase{"create", "N.TMP",
                      [](NameRule& r) { r.writeThrough([&] { return CREATE_VIRTUAL_FILE(r.s, "N.TMP", 0); }, "new"); },
                      false}),
    [](const ::testing::TestParamInfo<OlderUndoCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx::test
