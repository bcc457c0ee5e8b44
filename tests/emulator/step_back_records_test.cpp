// The step-back record of a DOS file operation says what the operation really did: a delete that
// the host refuses leaves its file as it was and gives no notes, then or at its undo; a write that
// fails part way is undone as a write (the handle's position goes back, the written bytes are
// noted); a file that a backup copy could not remove stays where it was, with no backup left
// behind; and an open for writing whose file gets no backup says so when it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "services/dos_files.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0xFFFFu;
}

std::string contentsOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A rename between the backup folder and the drives that always fails with `error` (EXDEV: as
// across file systems).
StepBackBackups::Rename failingRename(int error) {
  return [error](auto&&...) {
    errno = error;
    return -1;
  };
}

struct RecordRig : ::testing::Test, EmulatorRig {
  RecordRig() {
    emu->start_emulator();
    fs::create_directories(drive);
  }
  // Runs the loaded program up to its HLT (not executed, so that its files stay open).
  void runToHlt() {
    for (int steps = 0; steps < 100000; ++steps) {
      if (m.MEMORY[Machine::linear(m.CS, m.IP)] == 0xF4) return;
      emu->record_STEP();
      doStep(m);
      if (!m.bSTOP_EVERYTHING) emu->commit_STEP();
    }
    FAIL() << "the program did not reach HLT";
  }
  // What was shown besides the end of the program.
  std::vector<std::string> notes() const {
    std::vector<std::string> out;
    for (const auto& t : texts())
      if (t != "the emulator is halted.") out.push_back(t);
    return out;
  }
  void makeFile(const std::string& name, const std::string& contents, unsigned mode = 0640) const {
    std::ofstream(drive / name, std::ios::binary) << contents;
    fs::permissions(drive / name, static_cast<fs::perms>(mode));
  }

  fs::path drive = folder.vdrive_dir() / "C";
};

// ---- a delete that the host refuses ----------------------------------------------------------------

struct RefusedDeleteCase {
  const char* name;
  // How the history's move of the file to its backup fails.
  std::function<void(RecordRig&)> moveFails;
};

void PrintTo(const RefusedDeleteCase& c, std::ostream* os) { *os << c.name; }

const RefusedDeleteCase kRefusedDeletes[] = {
    {"backup_folder_is_a_file",
     [](RecordRig& r) { std::ofstream(r.folder.tmp_dir()) << "not a folder"; }},
    {"move_to_the_backup_refused",
     [](RecordRig& r) { r.emu->stepBack.files().backups().setRename(failingRename(EACCES)); }},
    {"copy_across_disks_whose_old_name_stays",
     [](RecordRig& r) {
       r.emu->stepBack.files().backups().setRename(failingRename(EXDEV));
       r.emu->stepBack.files().backups().setUnlink([](int, const char*, int) {
         errno = EACCES;
         return -1;
       });
     }},
};

class RefusedDelete : public RecordRig, public ::testing::WithParamInterface<RefusedDeleteCase> {};

TEST_P(RefusedDelete, LeavesTheFileAsItWasWithoutNotes) {
  makeFile("F.TXT", "old contents");
  fs::create_directories(folder.vdrive_dir());
  GetParam().moveFails(*this);
  // The host refuses the removal, as a folder without write permission does for other users.
  s.hostUnlink = [](const char*) {
    errno = EACCES;
    return -1;
  };
  ASSERT_TRUE(loadComSource("mov ah, 41h\n mov dx, f\n int 21h\n hlt\nf: db 'C:\\F.TXT', 0"));
  messages.entries.clear();
  runToHlt();
  EXPECT_TRUE(m.flag(CF));
  EXPECT_EQ(RecordRig::u(m.get_AX()), 3);
  EXPECT_EQ(notes(), std::vector<std::string>{});
  EXPECT_EQ(contentsOf(drive / "F.TXT"), "old contents");
  EXPECT_EQ(modeOf(drive / "F.TXT"), 0640u);
  EXPECT_FALSE(fs::exists(emu->stepBack.files().deletedBackup(1))) << "no backup of a file that stays";

  while (emu->stepBack.canStepBack()) emu->DO_STEP_BACK();
  EXPECT_EQ(notes(), std::vector<std::string>{});
  EXPECT_EQ(contentsOf(drive / "F.TXT"), "old contents");
  EXPECT_EQ(modeOf(drive / "F.TXT"), 0640u);
}

INSTANTIATE_TEST_SUITE_P(Deletes, RefusedDelete, ::testing::ValuesIn(kRefusedDeletes),
                         [](const ::testing::TestParamInfo<RefusedDeleteCase>& i) { return std::string(i.param.name); });

// ---- a create or an open that fails after its file got no backup ------------------------------------

// Every descriptor below the limit in use but one, while it lives: the next open but one fails
// with "too many open files".
class OneDescriptorLeft {
 public:
  OneDescriptorLeft() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // Every free number below the highest one in use is filled, so that exactly one is left.
    int highest = 2;
    const int probe = static_cast<int>(std::min<rlim_t>(saved_.rlim_cur, 1 << 16));
    for (int fd = 3; fd < probe; ++fd)
      if (::fcntl(fd, F_GETFD) >= 0) highest = fd;
    for (int fd = ::dup(2); fd >= 0; fd = ::dup(2)) {
      taken_.push_back(fd);
      if (fd >= highest) break;
    }
    rlimit low = saved_;
    low.rlim_cur = static_cast<rlim_t>(taken_.back() + 2);
    ::setrlimit(RLIMIT_NOFILE, &low);
  }
  ~OneDescriptorLeft() {
    ::setrlimit(RLIMIT_NOFILE, &saved_);
    for (int fd : taken_) ::close(fd);
  }

 private:
  rlimit saved_{};
  std::vector<int> taken_;
};

struct FailedAfterNoBackupCase {
  const char* name;
  std::function<void(RecordRig&)> setUp;  // before the program runs
  const char* program;
  bool outOfDescriptors;                  // the service finds none left for its open
  std::vector<std::string> serviceErrors;  // what the service itself says
};

void PrintTo(const FailedAfterNoBackupCase& c, std::ostream* os) { *os << c.name; }

const FailedAfterNoBackupCase kFailedAfterNoBackup[] = {
    {"create_whose_file_becomes_a_folder",
     [](RecordRig& r) {
       r.makeFile("F.TXT", "old contents");
       // The move to the backup is refused, and meanwhile a folder takes the file's name.
       r.emu->stepBack.files().backups().setRename([](int, const char* from, int, const char*, bool) {
         fs::remove(from);
         fs::create_directory(from);
         errno = EACCES;
         return -1;
       });
     },
     "mov ah, 3Ch\n xor cx, cx\n mov dx, f\n int 21h\n hlt\nf: db 'C:\\F.TXT', 0", false, {}},
    {"open_of_a_large_file_without_a_descriptor_left",
     [](RecordRig& r) { r.makeFile("F.TXT", std::string(0x100001, 'x')); },
     "mov ax, 3D02h\n mov dx, f\n int 21h\n hlt\nf: db 'C:\\F.TXT', 0", true,
     {"interrupt error: 21h/3Dh : cannot open file."}},
};

class FailedAfterNoBackup : public RecordRig, public ::testing::WithParamInterface<FailedAfterNoBackupCase> {};

TEST_P(FailedAfterNoBackup, GivesNoNote) {
  const FailedAfterNoBackupCase& c = GetParam();
  c.setUp(*this);
  ASSERT_TRUE(loadComSource(c.program));
  messages.entries.clear();
  {
    std::optional<OneDescriptorLeft> limit;
    if (c.outOfDescriptors) limit.emplace();
    runToHlt();
  }
  EXPECT_TRUE(m.flag(CF));
  EXPECT_EQ(notes(), c.serviceErrors);
  messages.entries.clear();
  while (emu->stepBack.canStepBack()) emu->DO_STEP_BACK();
  EXPECT_EQ(notes(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Operations, FailedAfterNoBackup, ::testing::ValuesIn(kFailedAfterNoBackup),
                         [](const ::testing::TestParamInfo<FailedAfterNoBackupCase>& i) {
                           return std::string(i.param.name);
                         });

// ---- a write that fails part way ---------------------------------------------------------------------

struct FailedWriteCase {
  const char* name;
  ssize_t failure;  // what the host's write answers once the disk is full
  int error;
};

void PrintTo(const FailedWriteCase& c, std::ostream* os) { *os << c.name; }

class WriteFailingPartWay : public RecordRig, public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(WriteFailingPartWay, IsUndoneAsAWrite) {
  const FailedWriteCase& c = GetParam();
  makeFile("F.TXT", std::string(8000, 'o'));
  // The disk fills up after 192 more bytes.
  int room = 192;
  s.hostWrite = [&](int fd, const void* bytes, std::size_t count) -> ssize_t {
    if (room == 0) {
      errno = c.error;
      return c.failure;
    }
    --room;
    return ::write(fd, bytes, count);
  };
  ASSERT_TRUE(loadComSource(R"(
    mov ax, 3D01h        ; open for writing
    mov dx, f
    int 21h
    mov bx, ax
    mov ax, 4202h        ; to the end: position 8000
    xor cx, cx
    xor dx, dx
    int 21h
    mov ah, 40h          ; 500 bytes, of which 192 fit
    mov cx, 500
    mov dx, f
    int 21h
    hlt
    f: db 'C:\F.TXT', 0)"));
  runToHlt();
  EXPECT_TRUE(m.flag(CF));
  EXPECT_EQ(get_FILE_POSITION(s.dos, 1), 8192);
  EXPECT_EQ(fs::file_size(drive / "F.TXT"), 8192u);
  messages.entries.clear();
  // Back over the instructions after the write, then over the write itself.
  while (emu->stepBack.newest().iFILE_IO_OPERATION != FILE_OP_WRITE_BYTE) {
    ASSERT_TRUE(emu->stepBack.canStepBack()) << "the write keeps its record";
    emu->DO_STEP_BACK();
  }
  emu->DO_STEP_BACK();
  EXPECT_EQ(get_FILE_POSITION(s.dos, 1), 8000);
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_NE(notes()[0].find("byte-by-byte file write operations cannot be undone"), std::string::npos) << notes()[0];
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteFailingPartWay,
                         ::testing::Values(FailedWriteCase{"disk_full", -1, ENOSPC},
                                           FailedWriteCase{"short_write", 0, 0}),
                         [](const ::testing::TestParamInfo<FailedWriteCase>& i) { return std::string(i.param.name); });

// A write whose first byte already fails wrote nothing: its record is the failure's, and its
// undo says nothing.
TEST_F(RecordRig, AWriteThatWritesNothingIsAFailure) {
  makeFile("F.TXT", "abc");
  s.hostWrite = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  ASSERT_TRUE(loadComSource("mov ax, 3D01h\n mov dx, f\n int 21h\n mov bx, ax\n mov ah, 40h\n mov cx, 3\n int 21h\n"
                            " hlt\nf: db 'C:\\F.TXT', 0"));
  runToHlt();
  EXPECT_TRUE(m.flag(CF));
  messages.entries.clear();
  // Back over the service's return and the service itself, to the start.
  while (emu->stepBack.canStepBack()) {
    EXPECT_NE(emu->stepBack.newest().iFILE_IO_OPERATION, FILE_OP_WRITE_BYTE);
    emu->DO_STEP_BACK();
  }
  EXPECT_EQ(notes(), std::vector<std::string>{});
  EXPECT_EQ(contentsOf(drive / "F.TXT"), "abc");
}

// ---- a backup copy whose file cannot be removed ----------------------------------------------------

TEST_F(RecordRig, ACopyWhoseOldNameStaysIsNoMove) {
  makeFile("F.TXT", "contents");
  StepBackBackups& backups = emu->stepBack.files().backups();
  backups.setRename(failingRename(EXDEV));
  backups.setUnlink([](int, const char*, int) {
    errno = EBUSY;
    return -1;
  });
  const BackupResult r = backups.moveIn(drive / "F.TXT", "deleted_bkp_1.dat", 0x100000);
  EXPECT_EQ(r.why, "cannot remove " + (drive / "F.TXT").string() + " once it is copied to its backup: " +
                       "device or resource busy");
  EXPECT_FALSE(r.folderRefused);
  EXPECT_EQ(contentsOf(drive / "F.TXT"), "contents");
  EXPECT_FALSE(fs::exists(backups.pathOf("deleted_bkp_1.dat")));
}

// ---- an open for writing without a backup -------------------------------------------------------------

struct LargeOpenCase {
  const char* name;
  std::uintmax_t size;
  int mode;  // AL of the open
  bool note;
};

void PrintTo(const LargeOpenCase& c, std::ostream* os) { *os << c.name; }

class LargeOpen : public RecordRig, public ::testing::WithParamInterface<LargeOpenCase> {};

TEST_P(LargeOpen, SaysWhenItRunsThatItsFileHasNoBackup) {
  const LargeOpenCase& c = GetParam();
  makeFile("F.TXT", std::string(c.size, 'x'));
  ASSERT_TRUE(loadComSource("mov ah, 3Dh\n mov al, " + std::to_string(c.mode) +
                            "\n mov dx, f\n int 21h\n hlt\nf: db 'C:\\F.TXT', 0"));
  messages.entries.clear();
  runToHlt();
  ASSERT_FALSE(m.flag(CF));
  const std::string file = (drive / "F.TXT").string();
  EXPECT_EQ(notes(), c.note ? std::vector<std::string>{"note: \r\nstep back cannot keep a backup of this file as it is "
                                                       "opened for writing:\r\n" +
                                                       file +
                                                       "\r\nthe file was larger than 1 MB when it was opened: it has "
                                                       "no backup\r\nthe undo of this open cannot take back what is "
                                                       "written to it."}
                            : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Opens, LargeOpen,
                         ::testing::Values(LargeOpenCase{"exactly_1_MiB_for_writing", 0x100000, 1, false},
                                           LargeOpenCase{"1_MiB_and_one_byte_for_writing", 0x100001, 1, true},
                                           LargeOpenCase{"1_MiB_and_one_byte_for_reading_and_writing", 0x100001, 2, true},
                                           LargeOpenCase{"1_MiB_and_one_byte_for_reading", 0x100001, 0, false}),
                         [](const ::testing::TestParamInfo<LargeOpenCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zx::test
