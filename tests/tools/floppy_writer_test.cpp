// Writing a binary file into a virtual floppy image of the program folder: the file is loaded as
// the program at 0100:0000 and the floppy service writes the sectors from memory.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "emulator/emulator_fixture.h"
#include "foundation/fifo_guard.h"
#include "tools/floppy_writer.h"

namespace zx::tools {
namespace {

struct FloppyFixture : ::testing::Test {
  FloppyFixture() : rig(false) {
    std::ofstream(rig.folder.floppy_file(0), std::ios::binary)
        .write(std::vector<char>(1474560, '\x55').data(), 1474560);
  }
  // A request built by assignment: GCC's optimiser warns (falsely) about a braced FloppyWrite
  // whose path comes from a call.
  static FloppyWrite at(std::string path, int drive, int cylinder, int head, int sector) {
    FloppyWrite w;
    w.path = std::move(path);
    w.drive = drive;
    w.cylinder = cylinder;
    w.head = head;
    w.sector = sector;
    return w;
  }
  std::string makeFile(const char* name, size_t size, char fill = 'x') {
    const auto p = rig.dir.path() / name;
    std::ofstream(p, std::ios::binary).write(std::vector<char>(size, fill).data(), static_cast<std::streamsize>(size));
    return p.string();
  }
  std::vector<char> image() {
    std::ifstream in(rig.folder.floppy_file(0), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }
  std::string write(const FloppyWrite& w, const std::function<bool()>& confirm) {
    return writeBinToFloppy(rig.s, w, confirm, load);
  }
  zx::test::EmulatorRig rig;
  Machine& m = rig.m;
  int loads = 0;
  LoadAt0100 load = [this](const std::string& path) {
    ++loads;
    return rig.emu->loadBinaryExecutable(path, 0x0100, 0, false, 0xA0000, false);
  };
  std::function<bool()> yes = [] { return true; };
};

TEST_F(FloppyFixture, SizeLabel) {
  EXPECT_EQ(sizeLabel(makeFile("a.bin", 512)), "Size: 512 bytes. Sectors: 1");
  EXPECT_EQ(sizeLabel(makeFile("b.bin", 513)), "Size: 513 bytes. Sectors: 2");
  EXPECT_EQ(sizeLabel((rig.dir.path() / "none.bin").string()), "");
  EXPECT_EQ(sectors_for_size(0), 0);
}

// The file is the program at 0100:0000; the rest of the last sector is the memory that follows
// it (the loader's NOPs and HLT, then what memory held).
TEST_F(FloppyFixture, WritesAtTheChosenSectorTheRestFromMemory) {
  for (int i = 0; i < 2000; ++i) m.MEMORY[0x1000 + i] = 0xEE;  // memory behind the file
  FloppyWrite w = at(makeFile("k.bin", 513, 'k'), 0, 1, 1, 2);   // cylinder 1, head 1, sector 2
  EXPECT_EQ(write(w, yes), "2 sectors are written successfully!");
  const auto img = image();
  const size_t at = (1 * 36 + 1 * 18 + 1) * 512;
  EXPECT_EQ(img[at - 1], '\x55');
  EXPECT_EQ(img[at], 'k');
  EXPECT_EQ(img[at + 512], 'k');
  EXPECT_EQ(img[at + 513], '\x90');
  EXPECT_EQ(img[at + 513 + 20], '\xF4');
  EXPECT_EQ(img[at + 1023], '\xEE');
  EXPECT_EQ(img[at + 1024], '\x55');
  EXPECT_EQ(m.MEMORY[0x1000], 'k');
  EXPECT_EQ(static_cast<uint16_t>(m.CS), 0x0100);
  EXPECT_EQ(m.IP, 0);
  EXPECT_EQ(m.AH, 0);
  EXPECT_EQ(m.AL, 2) << "the service's report: AL = sectors written";
  EXPECT_EQ(rig.emu->sOpenedExecutable, w.path);
  EXPECT_TRUE(m.bTERMINATED);
  EXPECT_FALSE(m.bSET_CF_ON_IRET || m.bCLEAR_CF_ON_IRET) << "no IRET of the program takes the write's carry";
  w.path = makeFile("boot.bin", 512, 'b');
  w.cylinder = w.head = 0;
  w.sector = 1;
  EXPECT_EQ(write(w, yes), "1 sector is written successfully!");
  EXPECT_EQ(image()[0], 'b');
  EXPECT_EQ(loads, 2);
}

TEST_F(FloppyFixture, RefusalsTouchNothing) {
  struct Case {
    const char* name;
    FloppyWrite w;
    std::string message;
  };
  const std::string none = (rig.dir.path() / "none.bin").string();
  std::vector<Case> cases;
  cases.push_back({"missing", at(none, 0, 0, 0, 1), "bin file not found: " + none});
  cases.push_back({"empty", at(makeFile("e.bin", 0), 0, 0, 0, 1), "the file is empty: nothing to write."});
  cases.push_back({"too_big", at(makeFile("big.bin", 130561), 0, 0, 0, 1),
                   "too many sectors! maximum: 255\r\nuse several bin files."});
  cases.push_back({"no_image", at(makeFile("n.bin", 10), 2, 0, 0, 1), "no drive number 2\r\ncreate new drive first!"});
  cases.push_back({"past_the_end", at(makeFile("p.bin", 1024), 0, 79, 1, 18),
                   "the file does not fit on the disk from this sector on: sectors 2880..2881, last: 2880"});
  const auto before = image();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool asked = false;
    EXPECT_EQ(write(c.w, [&] {
      asked = true;
      return true;
    }), c.message);
    EXPECT_FALSE(asked);
  }
  EXPECT_EQ(image(), before);
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(m.MEMORY[0x1000], 0);
  EXPECT_FALSE(m.bTERMINATED);
  EXPECT_FALSE(std::filesystem::exists(rig.folder.floppy_file(2))) << "the image is never created here";
}

TEST_F(FloppyFixture, AnswerNoLeavesEverything) {
  FloppyWrite w = at(makeFile("k.bin", 100, 'k'), 0, 0, 0, 1);
  EXPECT_EQ(write(w, [] { return false; }), "");
  EXPECT_EQ(image()[0], '\x55');
  EXPECT_EQ(m.MEMORY[0x1000], 0);
  EXPECT_EQ(loads, 0);
}

// A load that fails (the loader has said why) writes nothing from stale memory.
TEST_F(FloppyFixture, AFailedLoadWritesNothing) {
  FloppyWrite w = at(makeFile("k.bin", 100, 'k'), 0, 0, 0, 1);
  load = [this](const std::string&) { return ++loads, false; };
  EXPECT_EQ(write(w, yes), "");
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(image()[0], '\x55');
  EXPECT_FALSE(m.bTERMINATED);
}

// The service's failure (the image is a folder by now) is reported as the write error.
TEST_F(FloppyFixture, AServiceFailureIsTheWriteError) {
  FloppyWrite w = at(makeFile("k.bin", 100, 'k'), 0, 0, 0, 1);
  load = [this](const std::string& path) {
    std::filesystem::remove(rig.folder.floppy_file(0));
    std::filesystem::create_directory(rig.folder.floppy_file(0));
    return rig.emu->loadBinaryExecutable(path, 0x0100, 0, false, 0xA0000, false);
  };
  EXPECT_EQ(write(w, yes), "virtual floppy drive write error!");
  EXPECT_TRUE(m.bTERMINATED);
  EXPECT_EQ(m.MEMORY[0x1000], 'k');
}

// The report follows the service's own result, not the carry request a program's interrupt may
// have left set: a write that succeeds is reported as written.
TEST_F(FloppyFixture, ACarryRequestLeftSetDoesNotTurnAWriteIntoAnError) {
  FloppyWrite w = at(makeFile("k.bin", 100, 'k'), 0, 0, 0, 1);
  load = [this](const std::string& path) {
    const bool loaded = rig.emu->loadBinaryExecutable(path, 0x0100, 0, false, 0xA0000, false);
    m.bSET_CF_ON_IRET = true;  // as an interrupt of the program left it
    return loaded;
  };
  EXPECT_EQ(write(w, yes), "1 sector is written successfully!");
  EXPECT_EQ(image()[0], 'k');
  EXPECT_FALSE(m.bSET_CF_ON_IRET) << "no IRET of the program takes the request";
}

TEST_F(FloppyFixture, LargestRunIsWritten) {
  FloppyWrite w = at(makeFile("max.bin", 130560, 'm'), 0, 0, 0, 1);
  EXPECT_EQ(write(w, yes), "255 sectors are written successfully!");
  EXPECT_EQ(image()[130559], 'm');
  EXPECT_EQ(image()[130560], '\x55');
  EXPECT_EQ(m.AL, 255);
}

// The run may end on the disk's very last sector (cylinder 79, head 1, sector 18), and one
// sector further is refused.
TEST_F(FloppyFixture, ARunEndingOnTheLastSectorIsWritten) {
  FloppyWrite w = at(makeFile("last.bin", 512, 'L'), 0, 79, 1, 18);
  EXPECT_EQ(write(w, yes), "1 sector is written successfully!");
  auto img = image();
  ASSERT_EQ(img.size(), 1474560u);
  EXPECT_EQ(std::string(img.end() - 512, img.end()), std::string(512, 'L'));
  EXPECT_EQ(img[img.size() - 513], '\x55');

  w = at(makeFile("two.bin", 1024, 'T'), 0, 79, 1, 17);
  EXPECT_EQ(write(w, yes), "2 sectors are written successfully!");
  img = image();
  ASSERT_EQ(img.size(), 1474560u) << "nothing past the end of the disk";
  EXPECT_EQ(std::string(img.end() - 1024, img.end()), std::string(1024, 'T'));

  w = at(makeFile("over.bin", 1025, 'O'), 0, 79, 1, 17);
  EXPECT_EQ(write(w, yes), "the file does not fit on the disk from this sector on: sectors 2879..2881, last: 2880");
}

// A linked image is no drive, as for the machine set-up: refused with that reason before the
// program in memory is replaced, and the link's target is never written.
TEST_F(FloppyFixture, ALinkedImageIsRefusedBeforeAnythingIsTouched) {
  std::filesystem::remove(rig.folder.floppy_file(0));
  const zx::testing::OutsideTarget outside(rig.folder.floppy_file(0), std::string(1474560, '\x55'));
  m.MEMORY[0x1000] = 0xEE;
  bool asked = false;
  FloppyWrite w = at(makeFile("k.bin", 100, 'k'), 0, 0, 0, 1);
  EXPECT_EQ(write(w, [&] { return asked = true; }),
            "a symbolic link is not followed:\r\n" + rig.folder.floppy_file(0).string());
  EXPECT_FALSE(asked);
  EXPECT_EQ(loads, 0) << "the program in memory was replaced";
  EXPECT_EQ(m.MEMORY[0x1000], 0xEE);
  EXPECT_FALSE(m.bTERMINATED);
  EXPECT_TRUE(outside.unchanged());
}

}  // namespace
}  // namespace zx::tools
