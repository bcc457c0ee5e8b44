// A name that stands for nothing never becomes a silent zero: "offset" before
// it (or alone) evaluates nothing, an undefined name inside an expression is
// reported on its line, a missing or cut operand fails every operand test.
// Every source is compiled with the replay of unchanged lines on and off: a
// line that met an undefined name is assembled again in each pass, so its
// report survives the passes that move the labels after it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "asm_fixture.h"
#include "assembler/operand_reader.h"
#include "differential.h"

namespace zx {
namespace {

using testing_asm::add_fixture_symbols;
using testing_asm::compile_text;
using testing_asm::CompileOutcome;
using testing_asm::describe;
using testing_asm::hex_bytes;

struct SourceCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> errors;  // exact, editor lines counted from 0
  const char* bytes;                // the whole output buffer of the last pass
};
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }
std::string case_name(const ::testing::TestParamInfo<SourceCase>& info) { return info.param.name; }

// The case's lines after "org 100h" (editor line 0), then a forward jump over
// nothing: the label's offset moves after the first pass, so the lines before
// it are replayed in the second pass unless something keeps them from it.
std::string source_of(const SourceCase& c) {
  std::string text = "org 100h\r\n";
  for (const auto& l : c.lines) text += l + "\r\n";
  return text + "jmp done\r\ndone: ret\r\n";
}

void replay_off(Assembler& a) { a.replay_unchanged_lines = false; }

class Unevaluated : public ::testing::TestWithParam<SourceCase> {};

TEST_P(Unevaluated, ReportedWithReplayOnAndOff) {
  const SourceCase& c = GetParam();
  const std::string text = source_of(c);
  const CompileOutcome on = compile_text(text, [](Assembler&) {});
  const CompileOutcome off = compile_text(text, replay_off);
  EXPECT_EQ(on.errors, c.errors) << describe(on);
  EXPECT_TRUE(on.output_file.empty()) << "no file is written: " << describe(on);
  EXPECT_EQ(hex_bytes(on.bytes), c.bytes);
  EXPECT_TRUE(on == off) << "replay on: " << describe(on) << "replay off: " << describe(off);
}

// "offset" is an operator: before a name that is no symbol, or alone, it
// leaves nothing evaluated, and each reader of the value reports it its way.
const SourceCase kOffsetOfNothing[] = {
    {"MovRegisterOffsetUndefined", {"mov dx, offset foo"},
     {"(1) cannot be evaluated: offset foo", "(1) undefined variable or over 16 bits"}, "BA 00 00 EB 00 C3"},
    {"MovOffsetAlone", {"mov ax, offset"},
     {"(1) cannot be evaluated: offset", "(1) undefined variable or over 16 bits"}, "B8 00 00 EB 00 C3"},
    {"MovOffsetOfEquToUndefined", {"k equ foo", "mov ax, offset k"},
     {"(2) cannot be evaluated: offset foo", "(2) undefined variable or over 16 bits"}, "B8 00 00 EB 00 C3"},
    {"MovToOffsetUndefined", {"mov offset foo, ax"},
     {"(1) first operand must be a register or a memory location", "(1) undefined symbol: foo"},
     "89 06 00 00 EB 00 C3"},
    {"MovWordMemoryOffsetUndefined", {"mov word ptr [bx], offset foo"},
     {"(1) overflow! - cannot be evaluated: mov word ptr [bx], offset foo"}, "C7 07 00 00 EB 00 C3"},
    {"AddAxOffsetUndefined", {"add ax, offset foo"}, {"(1) overflow! - cannot be evaluated: add ax, offset foo"},
     "05 00 00 EB 00 C3"},
    {"AddBxOffsetUndefined", {"add bx, offset foo"}, {"(1) overflow! - cannot be evaluated: add bx, offset foo"},
     "81 C3 00 00 EB 00 C3"},
    {"MovWordMemoryOffsetAlone", {"mov word ptr [bx], offset"},
     {"(1) overflow! - cannot be evaluated: mov word ptr [bx], offset"}, "C7 07 00 00 EB 00 C3"},
    {"CmpAlOffsetUndefined", {"cmp al, offset foo"},
     {"(1) wrong parameters: CMP  al, offset foo", "(1) operands do not match: second operand is over 8 bits! "}, ""},
    {"TestAlOffsetUndefined", {"test al, offset foo"},
     {"(1) wrong parameters: TEST  al, offset foo", "(1) operands do not match: second operand is over 8 bits! "},
     ""},
    {"CmpWordMemoryOffsetUndefined", {"cmp word ptr [si], offset foo"},
     {"(1) overflow! - cannot be evaluated: cmp word ptr [si], offset foo"}, "81 3C 00 00 EB 00 C3"},
    {"PushOffsetUndefined", {"push offset foo"}, {"(1) overflow! - cannot be evaluated: push offset foo"},
     "68 00 00 EB 00 C3"},
    {"RetOffsetUndefined", {"ret offset foo"}, {"(1) overflow! - cannot be evaluated: ret offset foo"},
     "C2 00 00 EB 00 C3"},
    {"DwOffsetUndefined", {"x dw offset foo"}, {"(1) overflow! - cannot be evaluated: x dw offset foo"},
     "00 00 EB 00 C3"},
    {"DbOffsetUndefined", {"x db offset foo"}, {"(1) cannot evaluate this expression: offset foo"}, "00 EB 00 C3"},
    {"DbDupOfOffsetUndefined", {"x db 2 dup(offset foo)"}, {"(1) cannot be evaluated: offset foo"}, "EB 00 C3"},
    {"DbDupCountOffsetUndefined", {"x db offset foo dup(0)"}, {"(1) wrong size for DUP: offset foo"}, "EB 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(OffsetOfNothing, Unevaluated, ::testing::ValuesIn(kOffsetOfNothing), case_name);

// A name that is no symbol inside an expression that still has a value: one
// "undefined symbol:" per name and line, unless a report of the line names it.
const SourceCase kUndefinedInExpression[] = {
    {"MovOffsetUndefinedPlusTwo", {"mov ax, offset foo + 2"}, {"(1) undefined symbol: foo"}, "B8 02 00 EB 00 C3"},
    {"PushOffsetUndefinedPlusOne", {"push offset foo + 1"}, {"(1) undefined symbol: foo"}, "6A 01 EB 00 C3"},
    {"DbUndefinedPlusOne", {"x db foo+1"}, {"(1) undefined symbol: foo"}, "01 EB 00 C3"},
    {"DwUndefinedPlusOne", {"x dw foo+1"}, {"(1) undefined symbol: foo"}, "01 00 EB 00 C3"},
    {"DbDupOfUndefinedPlusOne", {"x db 2 dup(foo+1)"}, {"(1) undefined symbol: foo"}, "01 01 EB 00 C3"},
    {"DbDupCountUndefinedPlusOne", {"x db foo+1 dup(7)"}, {"(1) undefined symbol: foo"}, "07 EB 00 C3"},
    {"MovSegUndefined", {"mov ax, seg foo"},
     {"(1) wrong parameters: MOV  ax, seg foo",
      "(1) probably no zero prefix for hex; or no 'h' suffix; or wrong addressing; or undefined var: seg foo "},
     ""},
    {"JmpDollarPlusUndefined", {"jmp $+foo"}, {"(1) undefined symbol: foo"}, "EB FE EB 00 C3"},
    // A name may begin with "?", "$", "." (as with "_" and "@"): undefined, each is reported.
    {"DbQuestionNamePlusOne", {"x db ?foo+1"}, {"(1) undefined symbol: ?foo"}, "01 EB 00 C3"},
    {"DwOnePlusQuestionName", {"x dw 1+?foo"}, {"(1) undefined symbol: ?foo"}, "01 00 EB 00 C3"},
    {"MovOffsetQuestionNamePlusOne", {"mov ax, offset ?foo + 1"}, {"(1) undefined symbol: ?foo"},
     "B8 01 00 EB 00 C3"},
    {"DwDollarNamePlusOne", {"x dw $foo+1"}, {"(1) undefined symbol: $foo"}, "01 00 EB 00 C3"},
    {"DbDotNamePlusOne", {"x db .foo+1"}, {"(1) undefined symbol: .foo"}, "01 EB 00 C3"},
    {"DbAtAndUnderscoreNames", {"x db @foo+_foo+1"}, {"(1) undefined symbol: @foo", "(1) undefined symbol: _foo"},
     "01 EB 00 C3"},
    // One report per name and line, as first written; each line its own, also
    // when the second line's text is the first's (the operand memo must not
    // answer it without the report).
    {"SameNameTwiceInALine", {"x db foo+1, FOO+2"}, {"(1) undefined symbol: foo"}, "01 02 EB 00 C3"},
    {"TwoNamesInALine", {"x dw foo+bar+1"}, {"(1) undefined symbol: foo", "(1) undefined symbol: bar"},
     "01 00 EB 00 C3"},
    {"SameLineTwice", {"x db foo+1", "y db foo+1"}, {"(1) undefined symbol: foo", "(2) undefined symbol: foo"},
     "01 01 EB 00 C3"},
    // The existing report of an undefined operand already names it.
    {"MovRegisterUndefined", {"mov dx, foo"},
     {"(1) wrong parameters: MOV  dx, foo",
      "(1) probably no zero prefix for hex; or no 'h' suffix; or wrong addressing; or undefined var: foo "},
     ""},
};
INSTANTIATE_TEST_SUITE_P(UndefinedInExpression, Unevaluated, ::testing::ValuesIn(kUndefinedInExpression),
                         case_name);

// A missing operand fails every operand test; a character constant left
// open is cut from the operand and the line cannot be evaluated.
const SourceCase kMissingOperand[] = {
    {"MovWithoutSecondOperand", {"mov ax"},
     {"(1) insufficient operands for MOV", "(1) wrong parameters: MOV  ax"}, ""},
    {"ShiftWithoutCount", {"shl ax"},
     {"(1) not enough operands for SHL", "(1) wrong parameters: SHL  ax",
      "(1) only immediate byte or CL can be used as second parameter!"},
     ""},
    {"MovOpenCharacterConstant", {"mov al, 'a"},
     {"(1) wrong parameters: MOV  al, 'a", "(1) overflow! - cannot be evaluated: mov al, 'a"}, ""},
    {"PushNothing", {"push"}, {"(1) wrong parameters: PUSH "}, ""},
};
INSTANTIATE_TEST_SUITE_P(MissingOperand, Unevaluated, ::testing::ValuesIn(kMissingOperand), case_name);

// ---- valid forms stay silent and keep their bytes -----------------------------------------

class Silent : public ::testing::TestWithParam<SourceCase> {};

TEST_P(Silent, NoReportAndSameBytes) {
  const SourceCase& c = GetParam();
  std::string text;
  for (const auto& l : c.lines) text += l + "\r\n";
  const CompileOutcome on = compile_text(text, [](Assembler&) {});
  const CompileOutcome off = compile_text(text, replay_off);
  EXPECT_TRUE(on.errors.empty()) << describe(on);
  EXPECT_FALSE(on.output_file.empty()) << describe(on);
  if (*c.bytes) {
    EXPECT_EQ(hex_bytes(on.bytes), c.bytes);
  }
  EXPECT_TRUE(on == off) << "replay on: " << describe(on) << "replay off: " << describe(off);
}

const SourceCase kValidForms[] = {
    {"OffsetOfVariable", {"org 100h", "mov dx, offset msg", "ret", "msg db 'hi$'"}, {}, "BA 04 01 C3 68 69 24"},
    {"RegistersSizeAndSegmentWords",
     {"org 100h", "mov ax, [bx+si+2]", "mov al, byte ptr [bx]", "mov w.[bx], 1", "mov ax, es:[bx]", "ret"},
     {},
     "8B 40 02 8A 07 C7 07 01 00 26 8B 07 C3"},
    {"ShortFarAndPtr",
     {"org 100h", "jmp short L", "L: jmp dword ptr [bx]", "call dword ptr [bx]", "lds si, dword ptr [bx+4]", "ret"},
     {},
     "EB 00 FF 2F FF 1F C5 77 04 C3"},
    {"DupAndDollar", {"org 100h", "x db 2 dup(7)", "dw $, $+2", "jmp $+2", "jz $", "ret"}, {},
     "07 07 02 01 06 01 EB 00 74 FE C3"},
    {"OffsetAndSegOfVariable", {"org 100h", "mov ax, offset v", "mov bx, seg v", "ret", "v dw 1"}, {},
     "B8 06 01 8C CB C3 01 00"},
    {"CharacterConstants", {"org 100h", "mov al, 'a'", "cmp al, \"b\"", "mov ax, 'ab'", "ret", "z dw 'ab'"}, {},
     "B0 61 3C 62 B8 62 61 C3 61 62"},
    {"ForwardReferencesSettle",
     {"org 100h", "mov ax, offset later + 2", "lea si, later", "push offset later", "ret", "later db 1"}, {},
     "B8 0C 01 BE 0A 01 68 0A 01 C3 01"},
    {"MacroParametersAfterExpansion",
     {"put macro reg, val", "  mov reg, val", "  add reg, offset tbl", "endm", "org 100h", "put ax, 5",
      "put bx, tbl2-tbl", "ret", "tbl db 1, 2", "tbl2 db 3"},
     {},
     "B8 05 00 05 0E 01 BB 02 00 81 C3 0E 01 C3 01 02 03"},
    // The ORG's value is looked at before the equates are known: that look
    // leaves no report behind for the first line of the pass (a source
    // without labels has only the one pass whose reports are shown).
    {"OrgOfAnEquateWithoutLabels", {"k equ 100h", "org k", "mov ax, k", "ret"}, {}, "B8 00 01 C3"},
    {"EquatesAndLocationLabels",
     {"org 100h", "k equ 5", "kk = k + 2", "here equ $", "mov ax, kk", "mov bx, here", "ret"}, {},
     "B8 07 00 BB 00 01 C3"},
    {"SimplifiedSegmentsAndAtData",
     {".model small", ".stack 100h", ".data", "msg db \"hi$\"", ".code", "start:", "mov ax, @data", "mov ds, ax",
      "mov dx, offset msg", "mov ah, 9", "int 21h", ".exit", "end start"},
     {},
     ""},
    {"SegmentsFarCallAndSeg",
     {"DSEG SEGMENT", "v dw 1", "DSEG ENDS", "CSEG SEGMENT", "start: mov ax, DSEG", "mov ds, ax", "mov ax, seg v",
      "call far ptr fp", "ret", "fp proc far", "retf", "fp endp", "CSEG ENDS", "END start"},
     {},
     ""},
    // Names that begin with "?", "$", "@" and "_" are names like any other.
    {"NamesBeginningWithSigns",
     {"org 100h", "mov al, ?v", "mov bx, offset $w + 1", "mov cl, @b", "mov dx, _w", "lea si, ?v", "ret", "?v db 5",
      "$w dw 7", "@b db 1", "_w dw 2", "x db $w-?v, @b-?v, _w-?v", "y dw ?v+1"},
     {},
     "A0 12 01 BB 14 01 8A 0E 15 01 8B 16 16 01 BE 12 01 C3 05 07 00 01 02 00 01 03 04 13 01"},
};
INSTANTIATE_TEST_SUITE_P(ValidForms, Silent, ::testing::ValuesIn(kValidForms), case_name);

// ---- the evaluator's notes ----------------------------------------------------------------

struct EvalCase {
  const char* text;
  std::int32_t result;  // expression_result when evaluated
  bool overflow;
  const char* noted;  // the undefined names noted, joined by blanks
};
void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.text; }

class EvaluatorNotes : public ::testing::TestWithParam<EvalCase> {};

std::string noted_names(const Assembler& a) {
  std::string s;
  for (const auto& n : a.line_notes.undefined_names) s += (s.empty() ? "" : " ") + n;
  return s;
}

TEST_P(EvaluatorNotes, ValueOverflowAndNames) {
  const EvalCase& c = GetParam();
  Assembler a;
  add_fixture_symbols(a);
  a.reset_for_pass();
  a.overflow_flag = false;
  a.expression_result = -99999;
  a.evalExpr(c.text, 0);
  EXPECT_EQ(a.overflow_flag, c.overflow) << c.text;
  if (!c.overflow) {
    EXPECT_EQ(a.expression_result, c.result) << c.text;
  }
  EXPECT_EQ(noted_names(a), c.noted) << c.text;
}

// The fixture: WVAR is a word variable at 0200h, L a label at 000Ah, FARP a
// far procedure at 0050h, DATA a segment.
const EvalCase kEvaluations[] = {
    {"offset WVAR", 0x200, false, ""},
    {"5+offset WVAR", 0x205, false, ""},
    {"offset L", 0x0A, false, ""},
    {"offset", 0, true, ""},
    {"offset nowhere", 0, true, "nowhere"},
    {"nowhere+1", 1, false, "nowhere"},
    {"$+nowhere", 0, false, "nowhere"},
    {"nowhere+NOWHERE+2", 2, false, "nowhere"},
    {"_under+@at", 0, true, "_under @at"},
    {"?foo+1", 1, false, "?foo"},
    {"$foo+1", 1, false, "$foo"},
    {".foo+1", 1, false, ".foo"},
    {"?1+msg$", 0, true, "?1 msg$"},
    // Words an expression may hold besides its values: never an undefined name.
    {"byte ptr [BX+4]", 4, false, ""},
    {"word ptr [BP+SI+2]", 2, false, ""},
    {"dword ptr [BX+6]", 6, false, ""},
    {"dw.[DI+1]", 1, false, ""},
    {"w.[BX+3]", 3, false, ""},
    {"short L", 0x0A, false, ""},
    {"near ptr L", 0x0A, false, ""},
    {"far ptr FARP", 0x50, false, ""},
    {"2 dup 3", 0, true, ""},
    {"ES:[BX+1]", 1, false, ""},
    {"AX", 0, true, ""},
    {"AL+CL+SP", 0, true, ""},
    {"IP", 0, true, ""},
    {"DATA", 0x10, false, ""},
    // "seg" has no value in an expression: never the offset of its name.
    {"seg WVAR", 0, true, ""},
    {"seg 5", 0, true, ""},
    {"1+seg DATA", 0, true, ""},
    // Not written as a name: left to the readers' own reports.
    {"'A'", 0, true, ""},
    {"1Z", 0, true, ""},
    {"?", 0, true, ""},
    {"??+1", 1, false, ""},
    {"$.+1", 1, false, ""},
};
INSTANTIATE_TEST_SUITE_P(Words, EvaluatorNotes, ::testing::ValuesIn(kEvaluations),
                         [](const ::testing::TestParamInfo<EvalCase>& info) {
                           const std::string n = testing_asm::test_name(info.param.text);
                           return (n == "empty" ? "question_mark" : n) + "_" + std::to_string(info.index);
                         });

// Every operand test that evaluates notes the name each time it runs, also
// when the operand memo knows the operand already.
TEST(EvaluatorNotes, EachCallNotesTheNameAgain) {
  struct Entry {
    const char* what;
    std::function<void(Assembler&)> call;
  };
  const Entry entries[] = {
      {"evalExpr", [](Assembler& a) { a.evalExpr("nowhere+1", 0); }},
      {"address_row", [](Assembler& a) { a.address_row(operand_of(read_operand("[BX+nowhere]"), "[BX+nowhere]")); }},
      {"rm_row word", [](Assembler& a) { a.rm_row(operand_of(read_operand("[BX+nowhere]"), "[BX+nowhere]"), 2); }},
      {"rm_row byte", [](Assembler& a) { a.rm_row(operand_of(read_operand("[BX+nowhere]"), "[BX+nowhere]"), 1); }},
  };
  for (const Entry& e : entries) {
    Assembler a;
    add_fixture_symbols(a);
    a.reset_for_pass();
    for (int call = 1; call <= 2; ++call) {
      a.line_notes = {};
      e.call(a);
      EXPECT_EQ(noted_names(a), "nowhere") << e.what << ", call " << call;
    }
  }
}

}  // namespace
}  // namespace zx
