// The handle table's close and the step-back history's way back into it: a close whose host
// file does not close is the program's error, and a file put back under its old number never
// takes a number that is in use.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <climits>
#include <functional>

#include "services/dos_files.h"
#include "services/dos_fixture.h"

namespace zx::test {
namespace {

VirtualFile* slotOf(DosState& d, int number) {
  for (int i = 1; i <= d.iVFILE_COUNT; ++i)
    if (d.files[i].iVFILE_NUMBER == number) return &d.files[i];
  return nullptr;
}

struct CloseCase {
  const char* name;
  bool hostCloseFails;
  bool cf;
  uint16_t ax;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class DosClose : public DosTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(DosClose, AH3EhTellsWhetherTheHostFileClosed) {
  const CloseCase& c = GetParam();
  write("output/PRE.TXT", "pre");
  run("mov ax, 3D02h\n mov dx, name\n int 21h\n hlt\n name db 'PRE.TXT', 0");
  ASSERT_FALSE(cf());
  ASSERT_EQ(ax(), 5);
  host::FileDescriptor real;
  if (c.hostCloseFails) {
    // The table's descriptor is one that the host cannot close (as a close that fails to write
    // the file's last bytes); the real one is closed by the test.
    VirtualFile* f = slotOf(s->dos, 1);
    ASSERT_NE(f, nullptr);
    real = std::move(f->fd);
    f->fd = host::FileDescriptor(INT_MAX);
  }
  run("mov ah, 3Eh\n mov bx, 5\n int 21h\n hlt");
  EXPECT_EQ(cf(), c.cf);
  EXPECT_EQ(ax(), c.ax);
  EXPECT_EQ(get_FILENAME_from_FILENUM(s->dos, 1), "") << "the handle is gone either way";
  run("mov ax, 3D00h\n mov dx, name\n int 21h\n hlt\n name db 'PRE.TXT', 0");
  EXPECT_EQ(ax(), 5) << "its number is free again";
}

INSTANTIATE_TEST_SUITE_P(, DosClose,
                         ::testing::Values(CloseCase{"host_file_closed", false, false, 0},
                                           CloseCase{"host_close_fails", true, true, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// reinstate_host_file: the step-back history puts a kept file back under its old number.
TEST_F(DosTest, AFileIsPutBackOnlyUnderAFreeNumber) {
  write("output/A.TXT", "a");
  write("output/B.TXT", "b");
  run("mov ax, 3D00h\n mov dx, name\n int 21h\n hlt\n name db 'A.TXT', 0");
  ASSERT_EQ(ax(), 5);
  const std::string b = path("output/B.TXT").string();
  struct Case {
    const char* name;
    int number;
    uint8_t mode;
    int result;
  } cases[] = {
      {"number in use", 1, 0, -1},   {"number 0", 0, 0, -1},          {"number past the table", 101, 0, -1},
      {"mode 3", 2, 3, -1},          {"a free number", 2, 2, 6},      {"the last number", 100, 0, 104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::FileDescriptor fd(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.ok());
    const int before = s->dos.iVFILE_COUNT;
    EXPECT_EQ(reinstate_host_file(s->dos, c.number, fd, b, c.mode), c.result);
    EXPECT_EQ(fd.ok(), c.result < 0) << "the table owns the file only when it took it";
    EXPECT_EQ(s->dos.iVFILE_COUNT, before + (c.result < 0 ? 0 : 1));
  }
  EXPECT_EQ(get_FILENAME_from_FILENUM(s->dos, 1), path("output/A.TXT").string()) << "the number in use kept its file";
  EXPECT_EQ(get_FILENAME_from_FILENUM(s->dos, 2), b);
  EXPECT_EQ(get_FILE_MODE_from_FILENUM(s->dos, 2), 2);
}

}  // namespace
}  // namespace zx::test
