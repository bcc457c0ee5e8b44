// The location counter after an ORG: every ORG value is an offset 0..FFFFh,
// so a program that runs past FFFFh is reported whatever ORG it started at,
// and labels, "$", jumps and data at 8000h and above keep their offsets.
// Every source is compiled with the replay of unchanged lines on and off,
// which must agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm_fixture.h"
#include "differential.h"

namespace zx {
namespace {

using testing_asm::compile_with_replay_on_and_off;
using testing_asm::describe;
using testing_asm::hex_bytes;
using Lines = std::vector<std::string>;

struct OffsetCase {
  const char* name;
  Lines lines;
  Lines errors;           // exact, editor lines counted from 0; none: a file is written
  std::size_t size;       // bytes assembled in the last pass
  const char* tail = "";  // the last bytes assembled, when the case looks at them
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }
std::string case_name(const ::testing::TestParamInfo<OffsetCase>& info) { return info.param.name; }

class PastFFFFh : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(PastFFFFh, ReportedWithReplayOnAndOff) {
  const OffsetCase& c = GetParam();
  const auto [on, off] = compile_with_replay_on_and_off(c.lines);
  EXPECT_EQ(on.errors, c.errors) << describe(on);
  EXPECT_EQ(on.output_file.empty(), !c.errors.empty()) << "a file only without errors: " << describe(on);
  EXPECT_EQ(on.bytes.size(), c.size);
  const std::size_t tail = (std::string(c.tail).size() + 1) / 3;
  if (tail > 0 && on.bytes.size() >= tail) {
    EXPECT_EQ(hex_bytes({on.bytes.end() - static_cast<long>(tail), on.bytes.end()}), c.tail);
  }
  EXPECT_TRUE(on == off) << "replay on: " << describe(on) << "replay off: " << describe(off);
}

// A binary image at each ORG: filled to its last offset FFFFh it is written;
// one byte more is reported on the line that went past.
const OffsetCase kOverflow[] = {
    {"Org7000hFilledPast", {"#make_bin#", "org 7000h", "db 9000h dup(0)", "db 1"},
     {"(3) segment offset is over FFFFh: db 1"}, 0x9001},
    {"Org7FFFhFilledToFFFFh", {"#make_bin#", "org 7FFFh", "db 8001h dup(0)"}, {}, 0x8001},
    {"Org7FFFhOneBytePast", {"#make_bin#", "org 7FFFh", "db 8001h dup(0)", "db 1"},
     {"(3) segment offset is over FFFFh: db 1"}, 0x8002},
    {"Org8000hFilledToFFFFh", {"#make_bin#", "org 8000h", "db 8000h dup(0)"}, {}, 0x8000},
    {"Org8000hOneBytePast", {"#make_bin#", "org 8000h", "db 8000h dup(0)", "nop"},
     {"(3) segment offset is over FFFFh: nop"}, 0x8001},
    {"Org8000hLabelPast",
     {"#make_bin#", "org 8000h", "db 32767 dup(0)", "db 1000 dup(0)", "x: dw x"},
     {"(3) segment offset is over FFFFh: db 1000 dup(0)"}, 33769},
    {"Org0C000hFilledToFFFFh", {"#make_bin#", "org 0C000h", "db 4000h dup(0)"}, {}, 0x4000},
    {"Org0C000hOneWordPast", {"#make_bin#", "org 0C000h", "db 3FFFh dup(0)", "dw 1"},
     {"(3) segment offset is over FFFFh: dw 1"}, 0x4001},
    {"Org0FFFFhLastByte", {"#make_bin#", "org 0FFFFh", "nop"}, {}, 1, "90"},
    {"Org0FFFFhStraddles", {"#make_bin#", "org 0FFFFh", "mov ax, 1234h"},
     {"(2) segment offset is over FFFFh: mov ax, 1234h"}, 3},
};
INSTANTIATE_TEST_SUITE_P(Overflow, PastFFFFh, ::testing::ValuesIn(kOverflow), case_name);

// Offsets at 8000h and above are offsets, not negative numbers: labels,
// "$", jumps, calls and data read them as the bytes show.
const OffsetCase kHighOffsets[] = {
    {"LabelsAndDollarAt0C000h",
     {"#make_bin#", "org 0C000h", "x: dw x, $", "dd $", "mov ax, offset y", "y: jmp x", "call y", "jz x"}, {}, 18,
     "00 C0 02 C0 04 C0 00 00 B8 0B C0 EB F3 E8 FB FF 74 EE"},
};
INSTANTIATE_TEST_SUITE_P(HighOffsets, PastFFFFh, ::testing::ValuesIn(kHighOffsets), case_name);

}  // namespace
}  // namespace zx
