// The undo of DOS file and folder operations: deletes and creates come back from their backups,
// opens, closes, seeks and attribute changes are undone on the very file they acted on, and
// nothing outside the drive folders is touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "services/dos_drives.h"
#include "step_back_rig.h"

namespace zx::test {
namespace {

// A DOS file table of the test: file numbers with host paths, modes and 1-based positions.
struct FakeFiles : StepBackFileHost {
  struct Open {
    std::string path;
    uint8_t mode;
    int64_t pos;
  };
  std::map<int16_t, Open> open;
  void CLOSE_VIRTUAL_FILE(int16_t handle) override { open.erase(static_cast<int16_t>(handle - 4)); }
  // A descriptor of the named file stands for the open file.
  host::FileDescriptor duplicateFile(int16_t n) override {
    return host::FileDescriptor(open.count(n) ? ::open(open[n].path.c_str(), O_RDONLY | O_CLOEXEC) : -1);
  }
  int16_t reinstateFile(int16_t n, host::FileDescriptor& fd, const std::string& p, uint8_t mode) override {
    if (open.count(n)) return -1;
    fd.reset();
    open[n] = {p, mode, 1};
    return static_cast<int16_t>(n + 4);
  }
  std::string get_FILENAME_from_FILENUM(int16_t n) override { return open.count(n) ? open[n].path : ""; }
  uint8_t get_FILE_MODE_from_FILENUM(int16_t n) override { return open.count(n) ? open[n].mode : 0; }
  int64_t getFilePosition(int16_t n) override { return open.count(n) ? open[n].pos : 0; }
  void setFilePosition(int16_t n, int64_t p) override {
    if (open.count(n)) open[n].pos = p;
  }
};

class FileStepBack : public ::testing::Test, public EmulatorRig {
 protected:
  FileStepBack() {
    emu->setFileHost(&files);
    std::filesystem::create_directories(drive);
  }
  // One instruction that performs a file operation: the recorder first, as the service calls it.
  template <class F>
  void operation(int kind, const std::string& a, const std::string& b, int number, int mode, F&& service) {
    emu->record_STEP();
    s.hooks->set_FILE_WRITE_OPERATION_BACKSTEP(kind, a, b, number, mode);
    service();
    emu->commit_STEP();
  }
  std::string file(const std::string& name) const { return (drive / name).string(); }
  std::string read(const std::string& name) const {
    std::ifstream in(drive / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(drive / name, std::ios::binary) << text;
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(drive / name); }
  // One instruction that makes the folder of drive Z.
  std::filesystem::path makeDriveZ() {
    const std::filesystem::path z = folder.vdrive_dir() / "Z";
    emu->record_STEP();
    std::filesystem::create_directory(z);
    s.hooks->set_DRIVE_FOLDER_BACKSTEP(25, false);
    emu->commit_STEP();
    return z;
  }
  std::filesystem::path drive = folder.vdrive_dir() / "C";
  FakeFiles files;
};

TEST_F(FileStepBack, DeleteIsUndoneFromItsBackup) {
  write("a.txt", "hello");
  operation(1, file("a.txt"), "", -1, 0, [] {});
  EXPECT_FALSE(exists("a.txt")) << "the recorder's move is the deletion";
  emu->DO_STEP_BACK();
  EXPECT_EQ(read("a.txt"), "hello");
  EXPECT_FALSE(std::filesystem::exists(emu->stepBack.files().deletedBackup(1)));
}

TEST_F(FileStepBack, CreateOverAnExistingFileIsUndone) {
  write("a.txt", "old");
  operation(7, file("a.txt"), "", 1, 0, [&] {
    write("a.txt", "");
    files.open[1] = {file("a.txt"), 2, 1};
  });
  operation(5, file("a.txt"), "", 1, 0, [&] { write("a.txt", "N"); });
  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_NE(texts().at(0).find("byte-by-byte file write operations cannot be undone"), std::string::npos);
  emu->DO_STEP_BACK();
  EXPECT_EQ(files.open.count(1), 0u) << "the create's handle is closed";
  EXPECT_EQ(read("a.txt"), "old");
}

TEST_F(FileStepBack, AFailedCreateRestoresTheOldFileAtOnce) {
  write("a.txt", "old");
  operation(7, file("a.txt"), "", 1, 0, [&] {
    // the create fails: the service reports the failure
    s.hooks->set_FILE_WRITE_OPERATION_BACKSTEP(0, "", "", -1, 0);
  });
  EXPECT_EQ(read("a.txt"), "old");
  emu->DO_STEP_BACK();
  EXPECT_EQ(read("a.txt"), "old");
}

TEST_F(FileStepBack, OpenWriteCloseAreUndoneInTurn) {
  write("a.txt", "before");
  operation(9, file("a.txt"), "", 1, 1, [&] { files.open[1] = {file("a.txt"), 1, 1}; });
  operation(8, file("a.txt"), "", 1, 0, [&] { files.open[1].pos = 4; });
  operation(5, file("a.txt"), "", 1, 0, [&] {
    write("a.txt", "befXre");
    files.open[1].pos = 5;
  });
  operation(10, file("a.txt"), "", 1, 0, [&] { files.open.erase(1); });
  emu->DO_STEP_BACK();  // close: reopened at its position
  ASSERT_EQ(files.open.count(1), 1u);
  EXPECT_EQ(files.open[1].pos, 5);
  EXPECT_EQ(files.open[1].mode, 1);
  emu->DO_STEP_BACK();  // write: the note only
  EXPECT_EQ(read("a.txt"), "befXre");
  emu->DO_STEP_BACK();  // seek
  EXPECT_EQ(files.open[1].pos, 1);
  emu->DO_STEP_BACK();  // open: closed, contents from before the open
  EXPECT_EQ(files.open.count(1), 0u);
  EXPECT_EQ(read("a.txt"), "before");
}

TEST_F(FileStepBack, OpenForReadingMakesNoBackup) {
  write("a.txt", "x");
  operation(9, file("a.txt"), "", 1, 0, [&] { files.open[1] = {file("a.txt"), 0, 1}; });
  EXPECT_FALSE(std::filesystem::exists(emu->stepBack.files().openedBackup(1)));
}

TEST_F(FileStepBack, RenameAndFoldersAreUndone) {
  write("a.txt", "x");
  operation(3, file("a.txt"), file("b.txt"), -1, 0,
            [&] { std::filesystem::rename(drive / "a.txt", drive / "b.txt"); });
  std::filesystem::create_directory(drive / "new");  // AH=39h reports after making the folder
  operation(6, file("new"), "", -1, 0, [] {});
  std::filesystem::create_directory(drive / "old");
  operation(2, file("old"), "", -1, 0, [&] { std::filesystem::remove(drive / "old"); });
  emu->DO_STEP_BACK();
  EXPECT_TRUE(std::filesystem::is_directory(drive / "old"));
  emu->DO_STEP_BACK();
  EXPECT_FALSE(exists("new"));
  emu->DO_STEP_BACK();
  EXPECT_TRUE(exists("a.txt"));
  EXPECT_FALSE(exists("b.txt"));
}

TEST_F(FileStepBack, NothingOutsideTheDriveFoldersIsTouched) {
  const std::filesystem::path outside = dir / "outside";
  std::filesystem::create_directory(outside);
  operation(6, outside.string(), "", -1, 0, [] {});
  std::ofstream(dir / "keep.txt") << "k";
  operation(7, (dir / "keep.txt").string(), "", 1, 0, [] {});
  EXPECT_TRUE(std::filesystem::exists(dir / "keep.txt")) << "no backup move outside the drives";
  // The undo deletes nothing outside the drives.
  emu->DO_STEP_BACK();
  emu->DO_STEP_BACK();
  EXPECT_TRUE(std::filesystem::is_directory(outside));
  EXPECT_TRUE(std::filesystem::exists(dir / "keep.txt"));
  // A name that climbs out of a drive folder is outside too.
  EXPECT_FALSE(emu->stepBack.files().underDrives(drive / ".." / ".." / "x"));
  EXPECT_TRUE(emu->stepBack.files().underDrives(drive / "x"));
  EXPECT_TRUE(emu->stepBack.files().underDrives(folder.output_dir() / "a.com"));
}

TEST_F(FileStepBack, OnlyRegularFilesAreMovedToBackups) {
  std::filesystem::create_directory(drive / "dir.txt");
  operation(1, file("dir.txt"), "", -1, 0, [] {});
  EXPECT_TRUE(std::filesystem::is_directory(drive / "dir.txt"));
  EXPECT_FALSE(std::filesystem::exists(emu->stepBack.files().deletedBackup(1)));
}

// A slot is free again once its record has left the history: however many operations ran
// before, one within the last 200 steps is undone.
TEST_F(FileStepBack, EveryOperationOfTheLast200StepsIsTracked) {
  write("a.txt", "x");
  files.open[1] = {file("b.txt"), 2, 1};
  for (int i = 0; i < 300; ++i) operation(5, file("b.txt"), "", 1, 0, [] {});
  operation(1, file("a.txt"), "", -1, 0, [] {});
  EXPECT_NE(emu->stepBack.newest().iTRACKED_INDEX, -1);
  EXPECT_FALSE(exists("a.txt"));
  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_EQ(texts(), std::vector<std::string>{});
  EXPECT_EQ(read("a.txt"), "x");
}

// A full history in which every step is a file operation: each of the 200 steps keeps its own,
// the one before them has left the history with its backup, and every delete within the 200
// steps is undone.
TEST_F(FileStepBack, AFullHistoryOfFileOperationsKeepsEachOfThem) {
  const auto name = [](int i) { return "f" + std::to_string(i) + ".txt"; };
  for (int i = 0; i <= MAXIMUM_STEPS_BACK; ++i) write(name(i), "file " + std::to_string(i));
  for (int i = 0; i <= MAXIMUM_STEPS_BACK; ++i) operation(FILE_OP_DELETE, file(name(i)), "", -1, 0, [] {});
  EXPECT_EQ(texts(), std::vector<std::string>{});
  for (int i = 0; i <= MAXIMUM_STEPS_BACK; ++i) EXPECT_FALSE(exists(name(i))) << name(i);
  while (emu->stepBack.canStepBack()) emu->DO_STEP_BACK();
  EXPECT_EQ(texts(), std::vector<std::string>{});
  EXPECT_FALSE(exists(name(0))) << "its step has left the history";
  for (int i = 1; i <= MAXIMUM_STEPS_BACK; ++i) EXPECT_EQ(read(name(i)), "file " + std::to_string(i));
}

// The backup of a delete or of an open for writing goes once its record has left the history
// (by the start of the next step).
TEST_F(FileStepBack, ABackupGoesWhenItsRecordLeavesTheHistory) {
  write("a.txt", "deleted");
  write("b.txt", "opened");
  write("c.txt", "replaced");
  operation(FILE_OP_DELETE, file("a.txt"), "", -1, 0, [] {});
  const std::filesystem::path deleted = emu->stepBack.files().deletedBackup(emu->stepBack.files().backupId(emu->stepBack.newest()));
  operation(FILE_OP_OPEN, file("b.txt"), "", 1, 2, [] {});
  const std::filesystem::path opened = emu->stepBack.files().openedBackup(emu->stepBack.files().backupId(emu->stepBack.newest()));
  operation(FILE_OP_CREATE, file("c.txt"), "", 2, 0, [] {});
  const std::filesystem::path replaced = emu->stepBack.files().deletedBackup(emu->stepBack.files().backupId(emu->stepBack.newest()));
  for (const auto& backup : {deleted, opened, replaced}) ASSERT_TRUE(std::filesystem::exists(backup)) << backup;
  for (int i = 0; i < MAXIMUM_STEPS_BACK - 3; ++i) {
    emu->record_STEP();
    emu->commit_STEP();
  }
  EXPECT_TRUE(std::filesystem::exists(deleted)) << "the delete is the oldest step";
  for (int i = 0; i < 4; ++i) {
    emu->record_STEP();
    emu->commit_STEP();
  }
  for (const auto& backup : {deleted, opened, replaced}) EXPECT_FALSE(std::filesystem::exists(backup)) << backup;
}

// A backup that an undo left for the user (something else took the file's name) holds no slot:
// the 200 operations that follow are all tracked and undone, and the backups stay until the
// history is reset.
TEST_F(FileStepBack, ABackupLeftForTheUserHoldsNoSlot) {
  std::vector<std::filesystem::path> left;
  for (int i = 0; i < 3; ++i) {
    write("a.txt", "deleted " + std::to_string(i));
    operation(FILE_OP_DELETE, file("a.txt"), "", -1, 0, [] {});
    left.push_back(emu->stepBack.files().deletedBackup(emu->stepBack.files().backupId(emu->stepBack.newest())));
    write("a.txt", "the user's");
    emu->DO_STEP_BACK();
  }
  messages.entries.clear();
  const auto name = [](int i) { return "f" + std::to_string(i) + ".txt"; };
  for (int i = 0; i < MAXIMUM_STEPS_BACK; ++i) write(name(i), "file " + std::to_string(i));
  for (int i = 0; i < MAXIMUM_STEPS_BACK; ++i) operation(FILE_OP_DELETE, file(name(i)), "", -1, 0, [] {});
  while (emu->stepBack.canStepBack()) emu->DO_STEP_BACK();
  EXPECT_EQ(texts(), std::vector<std::string>{});
  for (int i = 0; i < MAXIMUM_STEPS_BACK; ++i) EXPECT_EQ(read(name(i)), "file " + std::to_string(i));
  for (std::size_t i = 0; i < left.size(); ++i) {
    std::ifstream in(left[i], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "deleted " + std::to_string(i));
  }
  emu->stepBack.ResetStepBackRecording();
  for (const auto& backup : left) EXPECT_FALSE(std::filesystem::exists(backup)) << backup;
}

TEST_F(FileStepBack, ResetDeletesTheBackups) {
  write("a.txt", "x");
  operation(1, file("a.txt"), "", -1, 0, [] {});
  ASSERT_TRUE(std::filesystem::exists(emu->stepBack.files().deletedBackup(1)));
  emu->stepBack.ResetStepBackRecording();
  EXPECT_FALSE(std::filesystem::exists(emu->stepBack.files().deletedBackup(1)));
  EXPECT_FALSE(emu->stepBack.canStepBack());
}

// ---- an undo that cannot give back the very same file says why -------------------------------------

TEST_F(FileStepBack, ACloseWhoseFileCouldNotBeKeptIsNamedWithTheReason) {
  struct NoDescriptors : FakeFiles {
    host::FileDescriptor duplicateFile(int16_t) override {
      errno = EMFILE;
      return {};
    }
  } full;
  emu->setFileHost(&full);
  write("a.txt", "a");
  full.open[1] = {file("a.txt"), 2, 3};
  operation(10, file("a.txt"), "", 1, 0, [&] { full.open.erase(1); });
  messages.entries.clear();
  emu->DO_STEP_BACK();
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_NE(texts()[0].find("this close cannot be undone: the file was not kept open (too many open files)"),
            std::string::npos)
      << texts()[0];
  EXPECT_NE(texts()[0].find(file("a.txt")), std::string::npos);
  EXPECT_EQ(full.open.count(1), 0u) << "no other file takes the handle's place";
}

TEST_F(FileStepBack, ACloseWhoseNumberIsTakenAgainIsNotUndone) {
  write("a.txt", "a");
  write("b.txt", "b");
  files.open[1] = {file("a.txt"), 0, 1};
  operation(10, file("a.txt"), "", 1, 0, [&] { files.open[1] = {file("b.txt"), 0, 1}; });
  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_EQ(texts(), std::vector<std::string>{"cannot re-open the file with the same file number...\r\nundo is not possible."});
  EXPECT_EQ(files.open[1].path, file("b.txt"));
}

TEST_F(FileStepBack, AttributesGoBackOnlyToTheFileWhoseAttributesChanged) {
  namespace fs = std::filesystem;
  write("a.txt", "a");
  fs::permissions(drive / "a.txt", fs::perms::owner_read | fs::perms::owner_write);
  operation(11, file("a.txt"), "", -1, 0,
            [&] { fs::permissions(drive / "a.txt", fs::perms::owner_write, fs::perm_options::remove); });
  // Another file takes the name meanwhile: it keeps its own attributes.
  fs::remove(drive / "a.txt");
  write("a.txt", "another");
  fs::permissions(drive / "a.txt", fs::perms::owner_read);
  messages.entries.clear();
  emu->DO_STEP_BACK();
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_NE(texts()[0].find("the attributes cannot be put back: the name no longer holds"), std::string::npos)
      << texts()[0];
  EXPECT_EQ(fs::status(drive / "a.txt").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(FileStepBack, ADriveFolderThatIsNoLongerEmptyStaysAndTheNoteSaysWhy) {
  namespace fs = std::filesystem;
  const fs::path z = makeDriveZ();
  std::ofstream(z / "placed.txt") << "x";  // not made by the operation
  messages.entries.clear();
  emu->DO_STEP_BACK();
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_NE(texts()[0].find("the folder that this operation made stays (directory not empty)"), std::string::npos)
      << texts()[0];
  EXPECT_TRUE(fs::exists(z / "placed.txt"));
}

// The user put another empty folder in place of the drive folder that the operation made: it
// stays, and the note names it.
TEST_F(FileStepBack, ADriveFolderPutInPlaceOfTheOneMadeStays) {
  namespace fs = std::filesystem;
  const fs::path z = makeDriveZ();
  fs::create_directory(folder.vdrive_dir() / "USERS");  // made while the first still stands
  fs::remove(z);
  fs::rename(folder.vdrive_dir() / "USERS", z);
  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_EQ(texts(), std::vector<std::string>{"note: \r\nthe folder that this operation made cannot be removed: the "
                                              "name no longer holds it;\r\nwhat is there stays as it is:\r\n" +
                                              z.string()});
  EXPECT_TRUE(fs::is_directory(z));
}

// ---- a DOS call that failed -------------------------------------------------------------------------

// A DOS call that fails (carry set) changed nothing on the host: stepping back over it, and over
// the steps around it, undoes nothing of it and says nothing of it, whatever the call.
struct FailedCallCase {
  const char* name;
  const char* call;  // the instructions up to the failing INT 21h
};

void PrintTo(const FailedCallCase& c, std::ostream* os) { *os << c.name; }

class FailedCall : public zx::test::StepBackRig, public ::testing::WithParamInterface<FailedCallCase> {};

// Every entry below `top` with its contents ("<dir>" for a folder).
std::map<std::string, std::string> filesBelow(const std::filesystem::path& top) {
  std::map<std::string, std::string> t;
  for (const std::string& e : zx::test::entriesBelow(top)) {
    const std::filesystem::path p = top / e;
    t[e] = std::filesystem::is_directory(std::filesystem::symlink_status(p)) ? "<dir>" : zx::test::readFile(p);
  }
  return t;
}

TEST_P(FailedCall, LeavesNothingToUndoAndNoNote) {
  namespace fs = std::filesystem;
  for (const char* d : {"A", "C"}) fs::create_directories(folder.vdrive_dir() / d);
  fs::create_directories(drive / "SUB");
  std::ofstream(drive / "SUB" / "IN.TXT") << "in";
  std::ofstream(drive / "F.TXT") << "f";
  std::ofstream(drive / "RO.TXT") << "read-only";
  fs::permissions(drive / "RO.TXT", fs::perms::owner_read);
  const auto before = filesBelow(folder.vdrive_dir());
  ASSERT_TRUE(loadComSource(std::string(GetParam().call) +
                            "\nint 21h\nnop\nnop\nhlt\n"
                            "root: db '\\', 0\nc_root: db 'C:\\', 0\nsub: db 'C:\\SUB', 0\nnew_in_no: db 'C:\\NO\\NEW', 0\n"
                            "no: db 'C:\\NO', 0\nf: db 'C:\\F.TXT', 0\nro: db 'C:\\RO.TXT', 0\nno_txt: db 'C:\\NO.TXT', 0\n"
                            "g_in_no: db 'C:\\NO\\G.TXT', 0"));
  stepUntil([&] { return m.getFlag(CF) == 1; });
  messages.entries.clear();
  run();
  EXPECT_EQ(filesBelow(folder.vdrive_dir()), before) << "the call changed nothing";
  backToStart();
  EXPECT_EQ(notes(), std::vector<std::string>{});
  EXPECT_EQ(filesBelow(folder.vdrive_dir()), before);
  fs::permissions(drive / "RO.TXT", fs::perms::owner_all);
}

const FailedCallCase kFailedCalls[] = {
    {"make_the_current_drives_root", "mov ah, 39h\nmov dx, root"},
    {"make_the_root_of_the_current_drive_a",
     "mov ah, 0Eh\nmov dl, 0\nint 21h\nmov ah, 39h\nmov dx, root"},
    {"make_a_drive_root", "mov ah, 39h\nmov dx, c_root"},
    {"make_a_folder_that_exists", "mov ah, 39h\nmov dx, sub"},
    {"make_a_folder_in_a_missing_folder", "mov ah, 39h\nmov dx, new_in_no"},
    {"remove_a_missing_folder", "mov ah, 3Ah\nmov dx, no"},
    {"remove_a_folder_that_is_not_empty", "mov ah, 3Ah\nmov dx, sub"},
    {"remove_a_drive_root", "mov ah, 3Ah\nmov dx, c_root"},
    {"remove_a_file_as_a_folder", "mov ah, 3Ah\nmov dx, f"},
    {"create_in_a_missing_folder", "mov ah, 3Ch\nxor cx, cx\nmov dx, new_in_no"},
    {"create_over_a_read_only_file", "mov ah, 3Ch\nxor cx, cx\nmov dx, ro"},
    {"create_over_a_folder", "mov ah, 3Ch\nxor cx, cx\nmov dx, sub"},
    {"delete_a_missing_file", "mov ah, 41h\nmov dx, no_txt"},
    {"delete_a_folder", "mov ah, 41h\nmov dx, sub"},
    {"rename_a_missing_file", "mov ah, 56h\nmov dx, no_txt\nmov di, g_in_no"},
    {"rename_into_a_missing_folder", "mov ah, 56h\nmov dx, f\nmov di, g_in_no"},
    {"open_a_read_only_file_for_writing", "mov ax, 3D01h\nmov dx, ro"},
    {"attributes_of_a_missing_file", "mov ax, 4301h\nxor cx, cx\nmov dx, no_txt"},
    {"attributes_out_of_range", "mov ax, 4301h\nmov cx, 40h\nmov dx, f"},
};

INSTANTIATE_TEST_SUITE_P(, FailedCall, ::testing::ValuesIn(kFailedCalls),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- a drive's own folder ---------------------------------------------------------------------------

// The rule of which entries an undo may act on counts a drive's own folder (and the output
// folder) as inside the drives, as the services do: the entry itself, never followed, in the
// folder that holds it or as the drive's folder itself.
struct DriveRootCase {
  const char* name;
  std::filesystem::path (*path)(const ProgramFolder& f);
  bool inside;
};

void PrintTo(const DriveRootCase& c, std::ostream* os) { *os << c.name; }

class DriveRootEntry : public zx::test::StepBackRig, public ::testing::WithParamInterface<DriveRootCase> {};

TEST_P(DriveRootEntry, LiesInTheDrivesAsTheServicesSay) {
  std::filesystem::create_directories(folder.vdrive_dir() / "a");
  std::filesystem::create_directories(folder.tmp_dir());
  // Drive E is a link to the backup place, which is no drive's all the same.
  std::filesystem::create_directory_symlink(folder.tmp_dir(), folder.vdrive_dir() / "E");
  const std::filesystem::path p = GetParam().path(folder);
  int error = -1;
  EXPECT_EQ(entry_lies_in_virtual_drives(folder, p, error), GetParam().inside) << p;
  EXPECT_EQ(error, 0);
  EXPECT_EQ(is_inside_virtual_drives(folder, p), GetParam().inside) << p;
}

const DriveRootCase kDriveRoots[] = {
    {"drive_c", [](const ProgramFolder& f) { return f.vdrive_dir() / "C"; }, true},
    {"drive_c_with_a_trailing_slash", [](const ProgramFolder& f) { return f.vdrive_dir() / "C" / ""; }, true},
    {"a_missing_drive_folder", [](const ProgramFolder& f) { return f.vdrive_dir() / "Q"; }, true},
    {"a_drive_folder_in_lower_case", [](const ProgramFolder& f) { return f.vdrive_dir() / "a"; }, true},
    {"the_output_folder", [](const ProgramFolder& f) { return f.output_dir(); }, true},
    {"a_file_in_drive_c", [](const ProgramFolder& f) { return f.vdrive_dir() / "C" / "F.TXT"; }, true},
    {"the_vdrive_folder", [](const ProgramFolder& f) { return f.vdrive_dir(); }, false},
    {"the_backup_place_that_drive_e_links_to", [](const ProgramFolder& f) { return f.tmp_dir(); }, false},
    {"the_link_of_drive_e", [](const ProgramFolder& f) { return f.vdrive_dir() / "E"; }, false},
    {"a_folder_beside_the_drives", [](const ProgramFolder& f) { return f.vdrive_dir() / "CD"; }, false},
    {"the_program_folder", [](const ProgramFolder& f) { return f.root(); }, false},
};

INSTANTIATE_TEST_SUITE_P(, DriveRootEntry, ::testing::ValuesIn(kDriveRoots),
                         [](const auto& i) { return std::string(i.param.name); });

// The program makes the root of a drive whose folder is missing, which makes that drive's folder:
// stepping back over it removes the folder again, without a word (it lies in the drives).
struct MadeRootCase {
  const char* name;
  const char* program;
  std::filesystem::path (*made)(const ProgramFolder& f);
};

void PrintTo(const MadeRootCase& c, std::ostream* os) { *os << c.name; }

class MadeDriveRoot : public zx::test::StepBackRig, public ::testing::WithParamInterface<MadeRootCase> {};

TEST_P(MadeDriveRoot, IsRemovedByTheUndoWithoutANote) {
  const std::filesystem::path made = GetParam().made(folder);
  std::filesystem::remove_all(made);
  ASSERT_TRUE(loadComSource(GetParam().program));
  messages.entries.clear();
  run();
  ASSERT_TRUE(std::filesystem::is_directory(made));
  backToStart();
  EXPECT_EQ(notes(), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(made));
}

const MadeRootCase kMadeRoots[] = {
    {"the_current_drive_a", "mov ah, 0Eh\nmov dl, 0\nint 21h\nmov ah, 39h\nmov dx, f\nint 21h\nnop\nhlt\nf: db '\\', 0",
     [](const ProgramFolder& f) { return f.vdrive_dir() / "A"; }},
    {"the_output_folder", "mov ah, 39h\nmov dx, f\nint 21h\nnop\nhlt\nf: db 'C:\\MYBUILD', 0",
     [](const ProgramFolder& f) { return f.output_dir(); }},
};

INSTANTIATE_TEST_SUITE_P(, MadeDriveRoot, ::testing::ValuesIn(kMadeRoots),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zx::test
