// An operand means what its text says: every spelling of an override, a
// size word, a distance word or a displacement is either assembled to the
// bytes of that meaning or reported naming the token that stands nowhere.
// Each source is a .com program: "org 100h", the lines, then the variables
// "bv db 1", "wv dw 2", "dv dd 0".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm_fixture.h"
#include "differential.h"

namespace zx {
namespace {

using testing_asm::compile_text;
using testing_asm::describe;
using testing_asm::hex_bytes;
using Lines = std::vector<std::string>;

constexpr const char* kData = "01 02 00 00 00 00 00";  // bv, wv, dv

struct Case {
  Lines lines;
  // The code bytes before the variables; or, starting with "!", a report
  // whose text names the rest (as written; "!" alone: any report).
  std::string expect;
};

std::string source_of(const Lines& lines) {
  std::string text = "org 100h\r\n";
  for (const auto& l : lines) text += l + "\r\n";
  text += "bv db 1\r\nwv dw 2\r\ndv dd 0\r\n";
  return text;
}

std::string joined(const Lines& lines) {
  std::string s;
  for (const auto& l : lines) s += (s.empty() ? "" : " / ") + l;
  return s;
}

bool names(const std::vector<std::string>& errors, const std::string& token) {
  for (const auto& e : errors) {
    // The message names the token after its "not expected here:" (or elsewhere), never only the hint.
    if (e.find("probably no zero prefix") != std::string::npos) continue;
    if (token.empty() || e.find(token) != std::string::npos) return true;
  }
  return false;
}

void check(const Case& c) {
  const auto o = compile_text(source_of(c.lines), testing_asm::default_switches);
  if (!c.expect.empty() && c.expect[0] == '!') {
    const std::string token = c.expect.substr(1);
    EXPECT_FALSE(o.errors.empty()) << joined(c.lines) << ": assembled to " << hex_bytes(o.bytes);
    EXPECT_TRUE(o.errors.empty() || names(o.errors, token))
        << joined(c.lines) << ": the report does not name \"" << token << "\"\n" << describe(o);
    return;
  }
  EXPECT_TRUE(o.errors.empty()) << joined(c.lines) << "\n" << describe(o);
  EXPECT_EQ(hex_bytes(o.bytes), c.expect + (c.expect.empty() ? "" : " ") + kData) << joined(c.lines);
}

void check_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) check(c);
}

TEST(OperandMeaning, OverrideInsideBracketsIsEmitted) {
  check_all({
      {{"mov al, [es: bx]"}, "26 8A 07"},
      {{"mov al, [es:bx]"}, "26 8A 07"},
      {{"mov al, [ss:7+bx]"}, "36 8A 47 07"},
      {{"mov [ds: bp], ax"}, "3E 89 46 00"},
      {{"mov al, es:[bx]"}, "26 8A 07"},
      {{"mov al, [bx+es:5]"}, "!es:"},
      {{"mov ax, [si+cs:2]"}, "!cs:"},
      // After a register, also in a bracket of its own or after the brackets: no override either.
      {{"mov ax, [bx][es:5]"}, "!es:"},
      {{"mov ax, [si] es:[5]"}, "!es:"},
      {{"mov ax, es:[bx][5]"}, "26 8B 47 05"},
  });
}

TEST(OperandMeaning, SegmentRegisterAsAnAddressPartIsReported) {
  check_all({
      {{"mov al, [bx+es]"}, "!es"},
      {{"mov al, [bx+cs+5]"}, "!cs"},
      {{"mov al, [bx+ss+si]"}, "!ss"},
      {{"mov al, [es]"}, "!es"},
      {{"mov al, [bx+ax]"}, "!ax"},
      {{"mov al, [bx+sp]"}, "!sp"},
      {{"jmp short [bx]"}, "!short"},
  });
}

TEST(OperandMeaning, SizeWordWrittenAnywhereIsTheSizeUsed) {
  check_all({
      {{"inc [bx] word ptr"}, "FF 07"},
      {{"inc word ptr [bx]"}, "FF 07"},
      {{"inc [bx] word"}, "FF 07"},
      {{"mov ptr word [bx], 7"}, "C7 07 07 00"},
      {{"mov [bx+word], 7"}, "C7 07 07 00"},
      {{"mov [word bx], 7"}, "C7 07 07 00"},
      {{"neg [si+2] word"}, "F7 5C 02"},
      {{"neg byte [si+2]"}, "F6 5C 02"},
      {{"mov word byte [bx], 5"}, "!byte"},
      {{"mov al, byte word [bx]"}, "!word"},
      {{"call word ptr [bx+2] dword"}, "!dword"},
  });
}

TEST(OperandMeaning, WrittenSizeHoldsWithAnOverride) {
  check_all({
      {{"mov byte ptr es:wv, 7"}, "26 C6 06 07 01 07"},
      {{"inc byte ptr es:wv"}, "26 FE 06 06 01"},
      {{"mov word ptr es:bv, 7"}, "26 C7 06 07 01 07 00"},
      {{"mov byte ptr wv, 7"}, "C6 06 06 01 07"},
      {{"mov es:wv, 7"}, "26 C7 06 08 01 07 00"},
  });
}

TEST(OperandMeaning, BlanksNeverChangeTheResult) {
  check_all({
      {{"mov al,es:wv"}, "!"},
      {{"mov al, es:wv"}, "!"},
      {{"mov ax,es:wv"}, "26 A1 05 01"},
      {{"mov ax, es : wv"}, "26 A1 05 01"},
      {{"mov ax,[ es : bx ]"}, "26 8B 07"},
  });
}

TEST(OperandMeaning, PrefixBeforeAJumpCountsInItsDistance) {
  check_all({
      {{"cs: jmp fwd", "fwd: ret"}, "2E EB 00 C3"},
      {{"rep jmp fwd", "mov ax,5", "fwd:"}, "F3 EB 03 B8 05 00"},
      {{"jmp fwd", "fwd: ret"}, "EB 00 C3"},
  });
}

TEST(OperandMeaning, AddressPartsOnlyAdded) {
  check_all({
      {{"mov al, [bx-(2+si)]"}, "!si"},
      {{"mov al, [bx-[si+1]]"}, "!si"},
      {{"mov al, 2*[bx+1]"}, "!"},
      {{"mov al, [bx+1]*2"}, "!"},
      {{"mov al, [bx+(2+3)*2]"}, "8A 47 0A"},
      {{"mov al, [bx-2]"}, "8A 47 FE"},
      {{"mov al, 2[bx][si]"}, "8A 40 02"},
      // A "(" right after a part: nothing joins them.
      {{"mov ax, [bx](2)"}, "!("},
      {{"mov ax, 5(2)"}, "!("},
      {{"mov ax, [bx]+(2)"}, "8B 47 02"},
  });
}

TEST(OperandMeaning, BracketIsClosedByItsOwnKind) {
  check_all({
      {{"mov ax, [(5])"}, "!]"},
      {{"mov ax, ([5)]"}, "!)"},
      {{"mov ax, [bx+(2])"}, "!]"},
      {{"mov ax, [(5)]"}, "A1 05 00"},
      {{"mov ax, [bx+(2)]"}, "8B 47 02"},
  });
}

TEST(OperandMeaning, ExtraTokenOrOperandOfAJumpIsReported) {
  check_all({
      {{"back: nop", "jmp fwd ax", "fwd: nop"}, "!ax"},
      {{"back: nop", "jz fwd es", "fwd: nop"}, "!es"},
      {{"back: nop", "loop back far", "fwd: nop"}, "!far"},
      {{"back: nop", "jmp fwd, bx", "fwd: nop"}, "!"},
      {{"back: nop", "call fwd, [si]", "fwd: nop"}, "!"},
      {{"back: nop", "loop fwd, cx", "fwd: nop"}, "!"},
      {{"call dv, bx"}, "!"},
      {{"back: nop", "loop back", "fwd: nop"}, "90 E2 FD 90"},
  });
}

TEST(OperandMeaning, RegisterOperandStandsAlone) {
  check_all({
      {{"div +bx"}, "!"},
      {{"mov ax, +si"}, "!"},
      {{"call bx ptr"}, "!ptr"},
      {{"xchg ax, w. bx"}, "!"},
      {{"push bx es"}, "!es"},
      {{"inc si b."}, "!"},
      {{"div bx"}, "F7 F3"},
      {{"call bx"}, "FF D3"},
  });
}

TEST(OperandMeaning, NoFarOrPointerLoadFromARegister) {
  check_all({
      {{"les ax, bx"}, "!"},
      {{"lds si, ax"}, "!"},
      {{"call far bx"}, "!"},
      {{"jmp far bx"}, "!"},
      {{"les ax, [bx]"}, "C4 07"},
      {{"jmp far [bx]"}, "FF 2F"},
  });
}

TEST(OperandMeaning, WordSizeWithALabelOrANumber) {
  check_all({
      {{"back: nop", "mov word ptr [back], 5"}, "90 C7 06 00 01 05 00"},
      {{"mov word ptr 1234h, 5"}, "C7 06 34 12 05 00"},
      {{"mov word ptr [1234h], 5"}, "C7 06 34 12 05 00"},
      // An address of labels that comes to 0 is still the direct address 0000h.
      {{"s: push word ptr [s-s]"}, "FF 36 00 00"},
      {{"s: inc byte ptr [s-s+3]"}, "FE 06 03 00"},
  });
}

// NEAR through memory jumps through a word, whatever the variable's size.
TEST(OperandMeaning, NearThroughMemoryTakesAWord) {
  check_all({
      // A byte variable holds no word: NEAR reads none there, as no size written reads none.
      {{"jmp near [bv]"}, "!8 bit"},
      {{"call near [bv]"}, "!8 bit"},
      {{"jmp near [dv]", "call near dv"}, "FF 26 0B 01 FF 16 0B 01"},
      {{"jmp near [bx]"}, "FF 27"},
  });
}

TEST(OperandMeaning, MeaningDoesNotDependOnTheOtherOperand) {
  check_all({
      {{"mov ax, wv-1"}, "A1 03 01"},
      {{"mov bx, wv-1"}, "8B 1E 04 01"},
      {{"mov ax, [1234h+2]"}, "A1 36 12"},
      {{"mov bx, [1234h+2]"}, "8B 1E 36 12"},
      {{"mov bx, offset wv"}, "BB 04 01"},
      {{"mov bx, 1234h+2"}, "BB 36 12"},
  });
}

TEST(OperandMeaning, DirectivesUseEveryToken) {
  check_all({
      {{"org 100h + 10h", "mov ax, $"}, "B8 10 01"},
      {{"org 110h junk"}, "!junk"},
      {{".radix 16 8"}, "!8"},
      {{"db 5*"}, "!"},
      {{"dw 7-"}, "!"},
      {{"db \"a\" \"b\""}, "!comma is missing"},
      {{"db bx"}, "!bx"},
      {{"dw [bx]"}, "!"},
      {{"db \"a\", \"b\""}, "61 62"},
      {{"dw 7-2"}, "05 00"},
  });
}

TEST(OperandMeaning, OperatorThatJoinsNothingIsReported) {
  check_all({
      {{"mov ax, (5+)"}, "!"},
      {{"mov ax, (5+1)"}, "B8 06 00"},
  });
}

TEST(OperandMeaning, ShortWordSizeBeforeADoublewordVariableMakesAJumpNear) {
  const Lines lines = {"jmp s", "fv dd 0", "s: jmp w. fv", "call w. fv", "jmp word ptr fv", "jmp fv"};
  const auto o = compile_text(source_of(lines), testing_asm::default_switches);
  EXPECT_TRUE(o.errors.empty()) << describe(o);
  EXPECT_EQ(hex_bytes(o.bytes), "EB 04 00 00 00 00 FF 26 02 01 FF 16 02 01 FF 26 02 01 FF 2E 02 01 " +
                                    std::string(kData));
}

// Segments: a label of another segment is reached by a far jump only; any
// near or short form of it is reported.
TEST(OperandMeaning, NearJumpToAnotherSegmentIsReported) {
  for (const char* jump : {"jmp far_l+1", "jmp [far_l]", "call [far_l]", "jmp word ptr far_l", "jmp far_l",
                           "call far_l+1"}) {
    const std::string text = std::string("code1 segment\r\n") + jump + "\r\ncode1 ends\r\ncode2 segment\r\n" +
                             "far_l: ret\r\ncode2 ends\r\nend\r\n";
    const auto o = compile_text(text, testing_asm::default_switches);
    EXPECT_FALSE(o.errors.empty()) << jump << ": " << hex_bytes(o.bytes);
  }
}

}  // namespace
}  // namespace zx
