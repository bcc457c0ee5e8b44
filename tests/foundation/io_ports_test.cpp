#include <gtest/gtest.h>

#include "foundation/io_ports.h"
#include "temp_folder.h"

namespace zx {
namespace {

using testing::TempFolder;

TEST(IoPorts, BytesAtTheirOwnPosition) {
  TempFolder tmp;
  const auto file = tmp / "zentrix.io";
  EXPECT_EQ(READ_IO_BYTE(file, 3), 0);  // missing file
  EXPECT_FALSE(std::filesystem::exists(file));  // reading creates nothing

  WRITE_IO_BYTE(file, 3, 0xAB);
  EXPECT_EQ(std::filesystem::file_size(file), 4u);  // grows to the position
  EXPECT_EQ(READ_IO_BYTE(file, 3), 0xAB);
  EXPECT_EQ(READ_IO_BYTE(file, 0), 0);
  EXPECT_EQ(READ_IO_BYTE(file, 4), 0);  // past the end
  WRITE_IO_BYTE(file, 1, 0x11);
  EXPECT_EQ(tmp.read("zentrix.io"), std::string("\x00\x11\x00\xAB", 4));
}

TEST(IoPorts, WordsAreLowByteFirst) {
  TempFolder tmp;
  const auto file = tmp / "zentrix.io";
  WRITE_IO_WORD(file, 0x60, static_cast<std::int16_t>(0x8001));
  EXPECT_EQ(READ_IO_BYTE(file, 0x60), 0x01);
  EXPECT_EQ(READ_IO_BYTE(file, 0x61), 0x80);
  EXPECT_EQ(READ_IO_WORD(file, 0x60), static_cast<std::int16_t>(0x8001));
  WRITE_IO_WORD(file, 0x70, -1);
  EXPECT_EQ(READ_IO_WORD(file, 0x70), -1);

  // The last word port reaches one byte past FFFFh.
  WRITE_IO_WORD(file, 0xFFFF, 0x1234);
  EXPECT_EQ(READ_IO_WORD(file, 0xFFFF), 0x1234);
}

TEST(IoPorts, PortsOutsideTheFileAreIgnored) {
  TempFolder tmp;
  const auto file = tmp / "zentrix.io";
  WRITE_IO_BYTE(file, -1, 1);
  WRITE_IO_BYTE(file, 0x7FFFFFFF, 1);  // would make a 2 GB file
  WRITE_IO_BYTE(file, kMaxPortFilePosition + 1, 1);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(READ_IO_BYTE(file, -5), 0);

  // A word at 10000h keeps its low byte only.
  WRITE_IO_WORD(file, kMaxPortFilePosition, 0x0202);
  EXPECT_EQ(std::filesystem::file_size(file), static_cast<std::uintmax_t>(kMaxPortFilePosition) + 1);
  EXPECT_EQ(READ_IO_WORD(file, kMaxPortFilePosition), 0x0002);
}

}  // namespace
}  // namespace zx
