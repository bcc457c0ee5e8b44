// Writing a binary file into a virtual floppy image of the program folder.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "foundation/temp_folder.h"
#include "tools/floppy_writer.h"

namespace zx::tools {
namespace {

struct FloppyFixture : ::testing::Test {
  FloppyFixture() : folder(tmp.path()) {
    std::ofstream(folder.floppy_file(0), std::ios::binary)
        .write(std::vector<char>(1474560, '\x55').data(), 1474560);
  }
  std::string makeFile(const char* name, size_t size, char fill = 'x') {
    const auto p = tmp.path() / name;
    std::ofstream(p, std::ios::binary).write(std::vector<char>(size, fill).data(), static_cast<std::streamsize>(size));
    return p.string();
  }
  std::vector<char> image() {
    std::ifstream in(folder.floppy_file(0), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }
  zx::testing::TempFolder tmp;
  ProgramFolder folder;
  Machine m;
  std::function<bool()> yes = [] { return true; };
};

TEST_F(FloppyFixture, SizeLabel) {
  EXPECT_EQ(sizeLabel(makeFile("a.bin", 512)), "Size: 512 bytes. Sectors: 1");
  EXPECT_EQ(sizeLabel(makeFile("b.bin", 513)), "Size: 513 bytes. Sectors: 2");
  EXPECT_EQ(sizeLabel((tmp.path() / "none.bin").string()), "");
  EXPECT_EQ(sectors_for_size(0), 0);
}

TEST_F(FloppyFixture, WritesAtTheChosenSectorPaddedWithZeros) {
  for (int i = 0; i < 2000; ++i) m.MEMORY[0x1000 + i] = 0xEE;  // memory behind the file
  FloppyWrite w{makeFile("k.bin", 513, 'k'), 0, 1, 1, 2};   // cylinder 1, head 1, sector 2
  EXPECT_EQ(writeBinToFloppy(m, folder, w, yes), "2 sectors are written successfully!");
  const auto img = image();
  const size_t at = (1 * 36 + 1 * 18 + 1) * 512;
  EXPECT_EQ(img[at - 1], '\x55');
  EXPECT_EQ(img[at], 'k');
  EXPECT_EQ(img[at + 512], 'k');
  EXPECT_EQ(img[at + 513], '\0');
  EXPECT_EQ(img[at + 1023], '\0');
  EXPECT_EQ(img[at + 1024], '\x55');
  EXPECT_EQ(m.MEMORY[0x1000], 'k');
  EXPECT_TRUE(m.bTERMINATED);
  w.path = makeFile("boot.bin", 512, 'b');
  w.cylinder = w.head = 0;
  w.sector = 1;
  EXPECT_EQ(writeBinToFloppy(m, folder, w, yes), "1 sector is written successfully!");
  EXPECT_EQ(image()[0], 'b');
}

TEST_F(FloppyFixture, RefusalsTouchNothing) {
  struct Case {
    const char* name;
    FloppyWrite w;
    std::string message;
  } cases[] = {
      {"missing", {(tmp.path() / "none.bin").string(), 0, 0, 0, 1}, "bin file not found: " + (tmp.path() / "none.bin").string()},
      {"empty", {makeFile("e.bin", 0), 0, 0, 0, 1}, "the file is empty: nothing to write."},
      {"too_big", {makeFile("big.bin", 130561), 0, 0, 0, 1}, "too many sectors! maximum: 255\r\nuse several bin files."},
      {"no_image", {makeFile("n.bin", 10), 2, 0, 0, 1}, "no drive number 2\r\ncreate new drive first!"},
      {"past_the_end", {makeFile("p.bin", 1024), 0, 79, 1, 18}, "the file does not fit on the disk from this sector on: sectors 2880..2881, last: 2880"},
  };
  const auto before = image();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool asked = false;
    EXPECT_EQ(writeBinToFloppy(m, folder, c.w, [&] {
      asked = true;
      return true;
    }), c.message);
    EXPECT_FALSE(asked);
  }
  EXPECT_EQ(image(), before);
  EXPECT_EQ(m.MEMORY[0x1000], 0);
  EXPECT_FALSE(m.bTERMINATED);
}

TEST_F(FloppyFixture, AnswerNoLeavesEverything) {
  FloppyWrite w{makeFile("k.bin", 100, 'k'), 0, 0, 0, 1};
  EXPECT_EQ(writeBinToFloppy(m, folder, w, [] { return false; }), "");
  EXPECT_EQ(image()[0], '\x55');
  EXPECT_EQ(m.MEMORY[0x1000], 0);
}

TEST_F(FloppyFixture, LargestRunIsWritten) {
  FloppyWrite w{makeFile("max.bin", 130560, 'm'), 0, 0, 0, 1};
  EXPECT_EQ(writeBinToFloppy(m, folder, w, yes), "255 sectors are written successfully!");
  EXPECT_EQ(image()[130559], 'm');
}

}  // namespace
}  // namespace zx::tools
