// Opening a file that the DOS read-only attribute protects (INT 21h AH=3Dh): only reading is
// allowed. The refusal is the emulator's own, so it holds for every host user (also root, for
// whom the host would open the file for writing).
#include <gtest/gtest.h>

#include "services/dos_fixture.h"

namespace zx::test {
namespace {

struct OpenCase {
  const char* name;
  bool readOnly;  // made read-only through INT 21h AX=4301h CX=1 first
  int mode;       // AL of the open
  bool opens;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyOpenTest : public DosTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(ReadOnlyOpenTest, OnlyReadingOpensAReadOnlyFile) {
  const OpenCase& c = GetParam();
  write("output/A.TXT", "abc");
  const std::string mode = std::to_string(c.mode);
  run(std::string(c.readOnly ? "mov ax, 4301h\nmov cx, 1\nmov dx, fname\nint 21h\n" : "") +
      "mov ah, 3Dh\nmov al, " + mode + R"(
    mov dx, fname
    int 21h
    mov [result], ax
    jc done
    mov bx, ax
    mov ah, 40h          ; write one byte through the handle
    mov cx, 1
    mov dx, text
    int 21h
    mov ah, 3Eh
    int 21h
  done:
    mov ax, [result]
    hlt
    fname db 'A.TXT', 0
    text db 'X'
    result dw 0)");
  EXPECT_EQ(!cf(), c.opens);
  if (c.opens) {
    EXPECT_EQ(ax(), 5) << "the first handle";
  } else {
    EXPECT_NE(ax(), 5) << "an error code, not a handle";
  }
  EXPECT_EQ(read("output/A.TXT"), c.opens && c.mode != 0 ? "Xbc" : "abc");
  EXPECT_EQ(s->dos.iVFILE_COUNT, c.opens ? 1 : 0);
  if (c.readOnly) {
    EXPECT_EQ(fs::status(path("output/A.TXT")).permissions() & fs::perms::owner_write, fs::perms::none);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadOnlyOpenTest,
                         ::testing::Values(OpenCase{"read_only_file_for_reading", true, 0, true},
                                           OpenCase{"read_only_file_for_writing", true, 1, false},
                                           OpenCase{"read_only_file_for_reading_and_writing", true, 2, false},
                                           OpenCase{"writable_file_for_writing", false, 1, true},
                                           OpenCase{"writable_file_for_reading_and_writing", false, 2, true}),
                         [](const ::testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zx::test
