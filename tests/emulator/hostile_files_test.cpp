// Files placed where the emulator loads or saves (the state file and its temporary file,
// programs and images to load): a FIFO fails at once instead of blocking, and a symbolic link
// to a file outside the program folder is neither read nor written.
#include <gtest/gtest.h>
#include <unistd.h>

#include "emulator_fixture.h"
#include "foundation/fifo_guard.h"
#include "platform/file_save.h"

namespace zx::test {
namespace {

using zx::testing::FifoGuard;
using zx::testing::OutsideTarget;

class HostileEmulatorFiles : public ::testing::Test, public EmulatorRig {
 protected:
  HostileEmulatorFiles() { emu->start_emulator(); }
  std::filesystem::path statePath() const { return folder.emulator_state_file(); }
  // A valid state file whose memory holds 5Ah at 30000h.
  std::string validState() {
    m.MEMORY[0x30000] = 0x5A;
    EXPECT_TRUE(emu->mnuSaveCurrentState_Click());
    const std::string bytes = dir.read("emulator.state");
    std::filesystem::remove(statePath());
    m.MEMORY[0x30000] = 0;
    return bytes;
  }
};

TEST_F(HostileEmulatorFiles, StateFileFifoFailsAtOnce) {
  FifoGuard fifo(statePath());
  m.MEMORY[0x30000] = 0x11;
  EXPECT_FALSE(emu->mnuLoadPreviousState_Click());
  EXPECT_TRUE(fifo.finish()) << "the load blocked on the FIFO";
  EXPECT_EQ(m.MEMORY[0x30000], 0x11);
  EXPECT_TRUE(fifo.still_fifo());
}

TEST_F(HostileEmulatorFiles, StateFileLinkIsNotLoaded) {
  const OutsideTarget outside(statePath(), validState());
  EXPECT_FALSE(emu->mnuLoadPreviousState_Click());
  EXPECT_EQ(m.MEMORY[0x30000], 0) << "the machine was loaded through the link";
  ASSERT_FALSE(prompts.asked.empty());
  EXPECT_EQ(prompts.asked.back(), "message: this is not an emulator state file:\r\n" + statePath().string() +
                                      "\r\nthe file is a symbolic link");
  EXPECT_TRUE(outside.unchanged());
}

// The temporary names the state file's save tries: first the one of attempt 7, then 8, ...
struct TemporaryNamesFrom7 {
  TemporaryNamesFrom7() {
    next = 7;
    host::testing::temporaryNumber = [] { return next++; };
  }
  ~TemporaryNamesFrom7() { host::testing::temporaryNumber = nullptr; }
  static inline std::uint64_t next = 7;
};

TEST_F(HostileEmulatorFiles, SaveDoesNotWriteThroughALinkAtTheTemporaryName) {
  // Another user guessed the temporary names (the fixed one of earlier versions, and the first
  // the save tries) and linked them to a file of theirs: the save passes them over.
  const OutsideTarget outside(statePath().parent_path() / host::temporary_name(7), "precious");
  const OutsideTarget fixed(statePath().string() + ".tmp" + std::to_string(::getpid()), "precious");
  const TemporaryNamesFrom7 names;
  EXPECT_TRUE(emu->mnuSaveCurrentState_Click());
  EXPECT_TRUE(outside.unchanged()) << outside.bytes().size() << " bytes";
  EXPECT_TRUE(fixed.unchanged()) << fixed.bytes().size() << " bytes";
  EXPECT_EQ(std::filesystem::file_size(statePath()), STATE_FILE_SIZE);
}

TEST_F(HostileEmulatorFiles, SaveDoesNotBlockOnAFifoAtTheTemporaryName) {
  FifoGuard fifo(statePath().parent_path() / host::temporary_name(7));
  const TemporaryNamesFrom7 names;
  EXPECT_TRUE(emu->mnuSaveCurrentState_Click());
  EXPECT_TRUE(fifo.finish()) << "the save blocked on the FIFO";
}

TEST_F(HostileEmulatorFiles, ProgramsToLoadMustBeRegularFilesReachedWithoutALink) {
  FifoGuard fifo(dir / "fifo.com");
  const OutsideTarget outside(dir / "link.com", std::string("\xB0\x01\xF4", 3));
  const OutsideTarget outsideExe(dir / "link.exe", "MZ");
  // Each refusal says its own reason, for .com and .exe loads alike.
  struct Case {
    const char* name;
    std::string message;
  } cases[] = {
      {"fifo.com", "cannot load the file:\r\n" + path("fifo.com") + "\r\nnot a regular file"},
      {"link.com", "a symbolic link is not followed:\r\n" + path("link.com")},
      {"link.exe", "a symbolic link is not followed:\r\n" + path("link.exe")},
      {"none.com", "file not found:\r\n" + path("none.com")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.MEMORY[0x7100] = 0xEE;
    messages.entries.clear();
    const bool exe = std::string(c.name).ends_with(".exe");
    EXPECT_FALSE(exe ? emu->loadEXEfile(path(c.name), 0x0710)
                     : emu->loadBinaryExecutable(path(c.name), 0x0700, 0x0100, true, 0x10000, false));
    EXPECT_EQ(m.MEMORY[0x7100], 0xEE);
    EXPECT_EQ(texts(), std::vector<std::string>{c.message});
  }
  EXPECT_TRUE(outsideExe.unchanged());
  EXPECT_TRUE(fifo.finish()) << "the load blocked on the FIFO";
  EXPECT_TRUE(outside.unchanged());
}

TEST(HostileFloppyImages, ALinkedImageIsNoDrive) {
  EmulatorRig r;
  const OutsideTarget outside(r.dir / "FLOPPY_1", std::string(512, '\0'));
  r.emu->start_emulator();
  EXPECT_EQ(r.emu->byteFLOPPY_COUNT, 1) << "INT 13h refuses the linked image: the BIOS must not count it";
  EXPECT_EQ(r.at(0x410) >> 6, 0);
  EXPECT_TRUE(outside.unchanged());
}

}  // namespace
}  // namespace zx::test
