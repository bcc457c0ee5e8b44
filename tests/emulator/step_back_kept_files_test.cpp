// Step back and the host files and folders that its records hold or make: every descriptor a
// record keeps is let go when the record is undone, when its slot is reused and when the history
// is reset; the files that a close or the end of a program closed come back at their positions;
// the folders that an operation made go with its undo; an attribute change comes back with every
// mode bit; and an undo that finds a folder at its file's name leaves the folder and the backup.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "emulator/dos_file_host.h"
#include "emulator_fixture.h"
#include "services/dos_drives.h"
#include "services/dos_files.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

// The descriptors that this process holds.
int openDescriptors() {
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return -1;
  int n = 0;
  while (::readdir(d)) ++n;
  ::closedir(d);
  return n;
}

// The table rows drive the rig from outside: its helpers are public.
class KeptFiles : public ::testing::Test, public EmulatorRig {
 public:
  KeptFiles() {
    emu->start_emulator();
    fs::create_directories(folder.output_dir());
    write("PRE.TXT", "pre-file contents");
    write("TWO.TXT", "second file");
    // Plain instructions, to turn the ring of records.
    loadComSource("times 300 nop\n hlt");
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(folder.output_dir() / name, std::ios::binary) << text;
  }
  // One recorded instruction in which `service` runs, as the instruction's INT 21h runs it.
  template <class F>
  void instruction(F&& service) {
    emu->record_STEP();
    service();
    emu->commit_STEP();
  }
  void plainSteps(int n) {
    for (int i = 0; i < n; ++i) {
      emu->record_STEP();
      doStep(m);
      emu->commit_STEP();
    }
  }
  int open(const char* name, uint8_t mode) {
    int handle = 0;
    instruction([&] { handle = OPEN_VIRTUAL_FILE(s, name, mode); });
    EXPECT_GE(handle, 5) << name;
    return handle;
  }
  void seek(int handle, int32_t to) {
    instruction([&] { SEEK_VIRTUAL_FILE(s, handle, to, 0); });
  }
  // Undoes the newest records until the history holds `count`.
  void backTo(int count) {
    while (emu->stepBack.iSTEP_BACK_COUNT > count) emu->DO_STEP_BACK();
  }
  mode_t modeOf(const std::string& name) const {
    struct stat st;
    return ::lstat((folder.output_dir() / name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

// ---- the kept descriptors are let go --------------------------------------------------------------

// An instruction whose record keeps a host file (after the instructions that prepare it).
struct KeepCase {
  const char* name;
  std::function<void(KeptFiles&)> keep;
};

// How that record goes.
struct DropCase {
  const char* name;
  std::function<void(KeptFiles&)> drop;
};

const KeepCase kKeeps[] = {
    {"close_of_a_handle",
     [](KeptFiles& t) {
       const int h = t.open("PRE.TXT", 0);
       t.instruction([&] { CLOSE_VIRTUAL_FILE(t.s, h); });
     }},
    {"open_for_writing", [](KeptFiles& t) { t.open("PRE.TXT", 2); }},
    {"attribute_change",
     [](KeptFiles& t) { t.instruction([&] { set_VFILE_attributes(t.s, "PRE.TXT", ATTR_READ_ONLY); }); }},
    {"end_of_the_program",
     [](KeptFiles& t) {
       // Opened for reading: their opens keep nothing themselves.
       t.open("PRE.TXT", 0);
       t.open("TWO.TXT", 0);
       t.instruction([&] { CLOSE_ALL_VIRTUAL_FILES(t.s); });
     }},
};

const DropCase kDrops[] = {
    {"undone", [](KeptFiles& t) { t.emu->DO_STEP_BACK(); }},
    {"slot_reused", [](KeptFiles& t) { t.plainSteps(MAXIMUM_STEPS_BACK + 1); }},
    {"history_reset", [](KeptFiles& t) { Reset_CPU_State(t.m); }},
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class KeptDescriptors : public KeptFiles, public ::testing::WithParamInterface<std::tuple<KeepCase, DropCase>> {};

TEST_P(KeptDescriptors, AreClosedWhenTheRecordGoes) {
  const auto& [keep, drop] = GetParam();
  // The run's backup folder is made first: the run holds it (one descriptor) for its whole life.
  {
    const host::FileDescriptor any(::open((folder.output_dir() / "PRE.TXT").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(emu->stepBack.files().backups().copyIn(any.get(), folder.output_dir() / "PRE.TXT", "first.dat", 100).ok());
  }
  const int before = openDescriptors();
  keep.keep(*this);
  const StepRecord& r = emu->stepBack.newest();
  ASSERT_TRUE(r.keptFile.ok() || r.bCLOSED_ALL) << "the record keeps a file";
  ASSERT_GT(openDescriptors(), before);
  drop.drop(*this);
  s.dos.CLOSE_ALL_VIRTUAL_FILES();  // the program's own handles (an undo may have given some back)
  EXPECT_EQ(openDescriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(, KeptDescriptors,
                         ::testing::Combine(::testing::ValuesIn(kKeeps), ::testing::ValuesIn(kDrops)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ---- closed files come back at their positions ------------------------------------------------------

// A file host whose kept copy of a file is a new open of it, with a position of its own (as from
// a host that cannot share one open file between two descriptors): the undo itself must put every
// handle's position back. (The services' own copy shares its position with the handle.)
struct OwnPositionFiles : DosFileHost {
  using DosFileHost::DosFileHost;
  host::FileDescriptor duplicateFile(int16_t fileNumber) override {
    const host::FileDescriptor shared = DosFileHost::duplicateFile(fileNumber);
    if (!shared.ok()) return {};
    const int access = ::fcntl(shared.get(), F_GETFL) & O_ACCMODE;
    const std::string self = "/proc/self/fd/" + std::to_string(shared.get());
    return host::FileDescriptor(::open(self.c_str(), access | O_CLOEXEC));
  }
};

struct ClosingCase {
  const char* name;
  std::function<void(KeptFiles&, int first, int second)> close;
};

void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }

const ClosingCase kClosings[] = {
    {"each_handle_closed",
     [](KeptFiles& t, int first, int second) {
       t.instruction([&] { CLOSE_VIRTUAL_FILE(t.s, first); });
       t.instruction([&] { CLOSE_VIRTUAL_FILE(t.s, second); });
     }},
    {"end_of_the_program", [](KeptFiles& t, int, int) { t.instruction([&] { CLOSE_ALL_VIRTUAL_FILES(t.s); }); }},
};

class ClosedFiles : public KeptFiles, public ::testing::WithParamInterface<ClosingCase> {
 protected:
  ClosedFiles() { emu->setFileHost(&files); }
  ~ClosedFiles() override { emu->setFileHost(nullptr); }
  OwnPositionFiles files{s};
};

TEST_P(ClosedFiles, ComeBackAtTheirPositions) {
  const int first = open("PRE.TXT", 0), second = open("TWO.TXT", 2);
  seek(first, 4);
  seek(second, 3);
  const int count = emu->stepBack.iSTEP_BACK_COUNT;
  GetParam().close(*this, first, second);
  ASSERT_EQ(get_FILENAME_from_FILENUM(s.dos, first - 4), "");
  backTo(count);
  EXPECT_EQ(get_FILE_POSITION(s.dos, first - 4), 4);
  EXPECT_EQ(get_FILE_POSITION(s.dos, second - 4), 3);
  EXPECT_EQ(READ_VIRTUAL_FILE(s, first), 'f') << "pre-f|ile";
}

INSTANTIATE_TEST_SUITE_P(, ClosedFiles, ::testing::ValuesIn(kClosings),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the folders that an operation made ---------------------------------------------------------------

struct MadeFolderCase {
  const char* name;
  bool noVdriveFolder;  // the vdrive folder itself is missing (someone removed it)
  std::function<bool(Services&)> service;
  const char* drive;  // the drive folder that the service makes
};

void PrintTo(const MadeFolderCase& c, std::ostream* os) { *os << c.name; }

const MadeFolderCase kMadeFolders[] = {
    {"create_on_a_new_drive", false, [](Services& s) { return CREATE_VIRTUAL_FILE(s, "Z:\\ZZ.TXT", 0) >= 5; }, "Z"},
    {"folder_on_a_new_drive", false, [](Services& s) { return CREATE_VIRTUAL_SUBDIRECTORY(s, "Y:\\DIR"); }, "Y"},
    {"create_without_a_vdrive_folder", true, [](Services& s) { return CREATE_VIRTUAL_FILE(s, "Z:\\ZZ.TXT", 0) >= 5; },
     "Z"},
    {"folder_without_a_vdrive_folder", true, [](Services& s) { return CREATE_VIRTUAL_SUBDIRECTORY(s, "Y:\\DIR"); },
     "Y"},
};

class MadeFolders : public KeptFiles, public ::testing::WithParamInterface<MadeFolderCase> {};

TEST_P(MadeFolders, GoWithTheUndoAndComeAgainWithTheRun) {
  const MadeFolderCase& c = GetParam();
  if (c.noVdriveFolder) fs::remove_all(folder.vdrive_dir());
  const fs::path drive = folder.vdrive_dir() / c.drive;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "run again");
    bool done = false;
    instruction([&] { done = c.service(s); });
    ASSERT_TRUE(done);
    EXPECT_TRUE(fs::is_directory(drive));
    messages.entries.clear();
    emu->DO_STEP_BACK();
    EXPECT_EQ(texts(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(drive));
    EXPECT_EQ(fs::exists(folder.vdrive_dir()), !c.noVdriveFolder);
  }
}

INSTANTIATE_TEST_SUITE_P(, MadeFolders, ::testing::ValuesIn(kMadeFolders),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- attributes -------------------------------------------------------------------------------------------

class AttributeModes : public KeptFiles, public ::testing::WithParamInterface<mode_t> {};

// The undo gives the file its whole mode back: the set-user-ID, set-group-ID and sticky bits too.
TEST_P(AttributeModes, ComeBackWhole) {
  ASSERT_EQ(::chmod((folder.output_dir() / "PRE.TXT").c_str(), GetParam()), 0);
  const mode_t before = modeOf("PRE.TXT");
  for (const uint16_t attributes : {uint16_t{ATTR_READ_ONLY}, uint16_t{0}}) {
    instruction([&] { ASSERT_TRUE(set_VFILE_attributes(s, "PRE.TXT", attributes)); });
    emu->DO_STEP_BACK();
    EXPECT_EQ(modeOf("PRE.TXT"), before) << std::oct << "mode " << GetParam() << ", attributes " << attributes;
  }
}

INSTANTIATE_TEST_SUITE_P(, AttributeModes, ::testing::Values(0644, 0444, 04755, 02755, 01644, 07777),
                         [](const auto& info) {
                           char t[8];
                           std::snprintf(t, sizeof t, "%04o", static_cast<unsigned>(info.param));
                           return std::string("mode_") + t;
                         });

// ---- a folder at the name that the undo puts its file back under -------------------------------------------

struct FolderAtNameCase {
  const char* name;
  std::function<void(Services&)> service;  // moves PRE.TXT to its backup
};

void PrintTo(const FolderAtNameCase& c, std::ostream* os) { *os << c.name; }

const FolderAtNameCase kFolderAtName[] = {
    {"delete", [](Services& s) { DELETE_VIRTUAL_FILE(s, "PRE.TXT"); }},
    {"create_over_the_file", [](Services& s) { CREATE_VIRTUAL_FILE(s, "PRE.TXT", 0); }},
};

class FolderAtTheName : public KeptFiles, public ::testing::WithParamInterface<FolderAtNameCase> {};

TEST_P(FolderAtTheName, StaysAndTheBackupIsKept) {
  instruction([&] { GetParam().service(s); });
  const fs::path name = folder.output_dir() / "PRE.TXT";
  const uint32_t n = emu->stepBack.files().backupId(emu->stepBack.newest());
  ASSERT_TRUE(fs::is_regular_file(emu->stepBack.files().deletedBackup(n)));
  // Someone puts a folder at the name meanwhile.
  fs::remove(name);
  fs::create_directory(name);
  messages.entries.clear();
  emu->DO_STEP_BACK();
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_NE(texts()[0].find("what is there stays as it is:\r\n" + name.string() + "\r\n"), std::string::npos)
      << texts()[0];
  EXPECT_NE(texts()[0].find(" stays in " + emu->stepBack.files().deletedBackup(n).string() +
                            " until the history is reset."),
            std::string::npos)
      << texts()[0];
  EXPECT_TRUE(fs::is_directory(name));
  std::ifstream in(emu->stepBack.files().deletedBackup(n), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "pre-file contents") << "the backup is kept";
}

INSTANTIATE_TEST_SUITE_P(, FolderAtTheName, ::testing::ValuesIn(kFolderAtName),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx::test
