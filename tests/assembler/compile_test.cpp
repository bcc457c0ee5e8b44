// Whole sources through the preprocessing steps and the passes: the bytes a
// source assembles to, and its errors, for the directives whose meaning only
// shows once the lines are assembled (equates inside operands, macro bodies,
// data definitions reached through the line dispatch, long data lines).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "preprocess_pipeline.h"

namespace zx {
namespace {

// Both fields are plain strings so a case can compare them with EXPECT_EQ: the output as hex
// pairs, and the error messages joined by newlines.
struct Compiled {
  std::string bytes;
  std::string errors;
};

// Writes each byte as two uppercase hex digits, with one space between bytes. For example, {0xB8,
// 0x02} gives "B8 02", and an empty vector gives "".
std::string hex(const std::vector<std::uint8_t>& v) {
  static constexpr char d[] = "0123456789ABCDEF";
  std::string s;
  for (auto b : v) {
    if (!s.empty()) s += ' ';
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

// The preprocessing errors and those of the last pass, as the driver shows them.
Compiled compile(const std::vector<std::string>& source) {
  std::string text;
  // Every line gets a CR LF ending, the last one included.
  for (const auto& l : source) text += l + "\r\n";
  auto a = test::preprocess(text);
  std::string errors = test::errors(*a);
  // The passes run only while the preprocessing left the compile going and the primary symbol
  // table was built. Otherwise the result holds just the preprocessing errors and whatever output
  // exists.
  if (a->bCOMPILING && a->build_primary_SymbolTable()) {
    a->reset_structure_state();
    a->run_passes();
    const std::string pass_errors = test::errors(*a);
    // The newline goes in only when both parts are non-empty, so a clean compile leaves errors
    // empty.
    if (!pass_errors.empty()) errors += (errors.empty() ? "" : "\n") + pass_errors;
  }
  return {hex(a->output()), errors};
}

// Joins n copies with single spaces to match the layout of hex(). For example, repeat("00", 2)
// gives "00 00", and n <= 0 gives "".
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + s;
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> source;
  std::string bytes;
  std::string errors;
};

// gtest shows each case by its name instead of dumping its fields.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Compile : public ::testing::TestWithParam<Case> {};

TEST_P(Compile, BytesAndErrors) {
  const Compiled c = compile(GetParam().source);
  EXPECT_EQ(c.bytes, GetParam().bytes);
  EXPECT_EQ(c.errors, GetParam().errors);
}

// The line holds one value 1 followed by 599 values 2, so the Data suite expects "01" and then 599
// "02" bytes.
std::string long_db_line() {
  std::string s = "big db 1";
  for (int i = 0; i < 599; ++i) s += ", 2";
  return s;  // 1800 characters, 600 bytes
}

// The error number is the zero-based line of the use: "(1)" is the mov in self_doubling and "(3)"
// is the mov in the cycle. That mov gives no bytes, while the nop still gives 90.
INSTANTIATE_TEST_SUITE_P(
    Equates, Compile,
    ::testing::Values(
        Case{"arithmetic_keeps_its_meaning", {"x EQU 2*3", "mov ax, 12/x"}, "B8 02 00", ""},
        Case{"difference_times_two", {"n EQU 10-4", "mov cx, n*2"}, "B9 0C 00", ""},
        Case{"memory_operand", {"arg EQU [BP+4]", "mov ax, arg"}, "8B 46 04", ""},
        Case{"sized_memory_operand", {"p EQU word ptr [bx+2]", "mov p, 5"}, "C7 47 02 05 00", ""},
        Case{"chain", {"a EQU b", "b EQU 5", "mov ax, a"}, "B8 05 00", ""},
        Case{"equal_sign", {"size = 10", "mov cx, size"}, "B9 0A 00", ""},
        Case{"first_definition_wins", {"k EQU 1", "k EQU 2", "mov al, k"}, "B0 01", ""},
        Case{"self_doubling", {"x EQU x+x", "mov ax, x", "nop"}, "90", "(1) recursion is over 100 for EQU definition."},
        Case{"two_names_in_a_cycle", {"a EQU b+b", "b EQU a+a", "nop", "mov ax, a"}, "90",
             "(3) recursion is over 100 for EQU definition."}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A macro call may come before its definition. A label on a call marks the first expanded line, so
// "jmp here" assembles to EB 00.
INSTANTIATE_TEST_SUITE_P(
    Macros, Compile,
    ::testing::Values(
        Case{"parameter_used_twice", {"dbl MACRO r", "add r, r", "ENDM", "dbl cx"}, "03 C9", ""},
        Case{"call_before_definition", {"early ax", "early MACRO r", "push r", "ENDM"}, "50", ""},
        Case{"label_of_the_call", {"m MACRO", "nop", "ENDM", "jmp here", "here: m"}, "EB 00 90", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Ten DUP of a 4-byte dword gives 40 zero bytes. A fraction or text in DD still reserves four zero
// bytes and reports line (0). The COMMENT block and the lines after END give nothing, which leaves
// only the nop.
INSTANTIATE_TEST_SUITE_P(
    Data, Compile,
    ::testing::Values(
        Case{"dd_dup", {"x DD 10 DUP(0)"}, repeat("00", 40), ""},
        Case{"dd_name_ending_in_dd", {"addd DD 5"}, "05 00 00 00", ""},
        Case{"dw_name_ending_in_dd", {"xdd DW 5"}, "05 00", ""},
        Case{"dd_fraction", {"DD 1.5"}, "00 00 00 00", "(0) cannot be evaluated: 1.5"},
        Case{"dd_text", {"DD 'ab'"}, "00 00 00 00", "(0) cannot be evaluated: 'ab'"},
        Case{"labelled_words", {"v dw: 1234h"}, "34 12", ""},
        Case{"long_data_line", {long_db_line(), "nop"}, "01 " + repeat("02", 599) + " 90", ""},
        Case{"comment_block_and_end",
             {"COMMENT * mov ax, 1", "mov bx, 2 *", "start: nop", "END start", "mov cx, 3"}, "90", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
