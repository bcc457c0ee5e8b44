// The encoders take each operand as its reading placed it (the record), so
// what the student wrote is what is assembled: an override makes a number an
// address, every copy of a shift carries the override, a written size is
// checked against the register, a DD variable is no word, and a token that
// stands nowhere is named instead of dropped. Whole programs: "org 100h",
// the lines, then the variables bv (byte), wv (word) and dv (DD).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../foundation/program_runs.h"
#include "../foundation/temp_folder.h"
#include "asm_fixture.h"
#include "differential.h"

namespace zx {
namespace {

using testing_asm::compile_with_replay_on_and_off;
using testing_asm::describe;
using testing_asm::hex_bytes;
using Lines = std::vector<std::string>;

Lines program(const Lines& code) {
  Lines out{"org 100h"};
  out.insert(out.end(), code.begin(), code.end());
  for (const char* v : {"bv db 1", "wv dw 2", "dv dd 0"}) out.emplace_back(v);
  return out;
}

struct Row {
  Lines code;
  const char* bytes;  // the whole output (the variables 01 02 00 00 00 00 00 at its end); "" when reported
  const char* named;  // a text the report holds; "" when it assembles
};

TEST(OperandRecords, WhatIsWrittenIsAssembledOrNamed) {
  const Row rows[] = {
      // A colon after an operand: the label of a jump or call, anywhere else no part of the operand.
      {{"back: nop", "call back :"}, "90 E8 FC FF 01 02 00 00 00 00 00", ""},
      {{"back: nop", "jz back :"}, "90 74 FD 01 02 00 00 00 00 00", ""},
      {{"mov di, offset wv :"}, "", "not expected here: :"},
      {{"inc wv :"}, "", "not expected here: :"},
      {{"mov ax, wv:5"}, "", "not expected here: :"},
      // An override on a number makes it an address, as in the first operand.
      {{"mov ax, es:1234h"}, "26 A1 34 12 01 02 00 00 00 00 00", ""},
      {{"mov es:1234h, ax"}, "26 A3 34 12 01 02 00 00 00 00 00", ""},
      {{"add ax, ds:10h"}, "3E 03 06 10 00 01 02 00 00 00 00 00", ""},
      {{"push es:1234h"}, "26 FF 36 34 12 01 02 00 00 00 00 00", ""},
      // Each copy of a shift by a count is a whole instruction, its override and all.
      {{"shl word ptr es:[di], 2"}, "26 D1 25 26 D1 25 01 02 00 00 00 00 00", ""},
      {{"rol b.cs:[bx+5], 3"}, "2E D0 47 05 2E D0 47 05 2E D0 47 05 01 02 00 00 00 00 00", ""},
      // A call has no short form.
      {{"call short fwd", "fwd: nop"}, "", "not expected here: short"},
      // The size written on the memory of an AL or AX form.
      {{"mov ax, byte ptr wv"}, "", "16 bit register and 8 bit address"},
      {{"mov al, word ptr bv"}, "", "8 bit register and 16 bit address"},
      {{"mov byte ptr [1234h], ax"}, "", "8 bit address and 16 bit register"},
      {{"mov ax, word ptr wv"}, "A1 04 01 01 02 00 00 00 00 00", ""},
      {{"mov al, b.[1234h]"}, "A0 34 12 01 02 00 00 00 00 00", ""},
      // A size mark after a number.
      {{"mov ax, 1234h b."}, "", "not expected here: b."},
      // A DD variable has no word row.
      {{"inc dv"}, "", "wrong parameters"},
      {{"not dv"}, "", "wrong parameters"},
      {{"inc word ptr dv"}, "FF 06 07 01 01 02 00 00 00 00 00", ""},
      // A token after a jump's label stands nowhere.
      {{"jmp fwd [si]", "fwd: nop"}, "", "not expected here: si"},
      {{"call fwd ptr", "fwd: nop"}, "", "not expected here: ptr"},
      {{"jz fwd ?", "fwd: nop"}, "", "not expected here: ?"},
      // An override stands before a string instruction; an operand after one without operands
      // is reported, never dropped.
      {{"es: lodsb"}, "26 AC 01 02 00 00 00 00 00", ""},
      {{"lodsb es:"}, "", "illegal instruction: lodsb es:"},
      {{"movsb [si]"}, "", "illegal instruction: movsb [si]"},
      {{"cld 5"}, "", "illegal instruction: cld 5"},
  };
  for (const Row& r : rows) {
    const Lines source = program(r.code);
    const auto [on, off] = compile_with_replay_on_and_off(source);
    std::string line;
    for (const std::string& l : r.code) line += (line.empty() ? "" : " / ") + l;
    EXPECT_TRUE(on == off) << line;
    if (*r.named == 0) {
      EXPECT_TRUE(on.errors.empty()) << line << ": " << describe(on);
      EXPECT_EQ(hex_bytes(on.bytes), r.bytes) << line;
      continue;
    }
    bool named = false;
    for (const std::string& e : on.errors) named = named || e.find(r.named) != std::string::npos;
    EXPECT_TRUE(named) << line << " should report \"" << r.named << "\": " << describe(on);
    EXPECT_TRUE(on.output_file.empty()) << line;
  }
}

// Messages quote the operands as the student wrote them.
TEST(OperandRecords, MessagesQuoteTheOperandAsWritten) {
  const auto [on, off] = compile_with_replay_on_and_off(program({"mov cx, dword ptr [bx]"}));
  ASSERT_FALSE(on.errors.empty());
  EXPECT_NE(on.errors[0].find("dword ptr [bx]"), std::string::npos) << describe(on);
  for (const std::string& e : on.errors) EXPECT_EQ(e.find("no zero prefix"), std::string::npos) << e;
}

// ---- nasm's reading of the same programs ---------------------------------------------------------

bool nasm_present() { return zx::testing::program_runs("nasm -v") && zx::testing::program_runs("ndisasm -v"); }

std::vector<std::string> disassemble(const std::filesystem::path& file) {
  std::vector<std::string> texts;
  std::istringstream in(zx::testing::program_output("ndisasm -b16 -o 100h '" + file.string() + "'"));
  std::string line;
  while (std::getline(in, line))
    if (line.size() >= 28 && line[0] != ' ' && line[0] != '-') texts.push_back(line.substr(28));
  return texts;
}

struct Pair {
  Lines ours;
  Lines nasm;
};

// A colon after an operand, overrides on numbers, shifts by a count with an
// override and sizes written on AL and AX: the instructions nasm makes of them.
TEST(OperandRecords, NasmReadsTheSameInstructions) {
  if (!nasm_present()) GTEST_SKIP() << "nasm/ndisasm not installed";
  const std::vector<Pair> pairs = {
      {{"back: nop", "call back :", "jmp back :", "jnz back :", "loop back :"},
       {"back: nop", "call back", "jmp back", "jnz back", "loop back"}},
      {{"mov ax, es:1234h", "add ax, ds:10h", "push es:1234h", "mov es:1234h, ax", "inc ss:5", "mov bl, cs:7",
        "cmp cx, es:0FFFEh", "pop ds:20h"},
       {"mov ax, [es:0x1234]", "add ax, [ds:0x10]", "push word [es:0x1234]", "mov [es:0x1234], ax",
        "inc byte [ss:5]", "mov bl, [cs:7]", "cmp cx, [es:0xfffe]", "pop word [ds:0x20]"}},
      {{"shl word ptr es:[di], 2", "rol b.cs:[bx+5], 3", "sar ss:[bp], 2", "shr byte ptr es:1234h, 2"},
       {"shl word [es:di], 1", "shl word [es:di], 1", "rol byte [cs:bx+5], 1", "rol byte [cs:bx+5], 1",
        "rol byte [cs:bx+5], 1", "sar byte [ss:bp], 1", "sar byte [ss:bp], 1", "shr byte [es:0x1234], 1",
        "shr byte [es:0x1234], 1"}},
      {{"mov al, byte ptr [1234h]", "mov ax, word ptr wv", "mov byte ptr [1234h], al", "mov w.es:[1234h], ax",
        "mov al, b.bv", "add al, byte ptr [bx]", "mov ax, w.[bx+2]", "xchg ax, word ptr es:[si]"},
       {"mov al, [0x1234]", "mov ax, [wv]", "mov [0x1234], al", "mov [es:0x1234], ax", "mov al, [bv]",
        "add al, [bx]", "mov ax, [bx+2]", "xchg ax, [es:si]"}},
  };
  zx::testing::TempFolder dir;
  for (const Pair& p : pairs) {
    const Lines ours = [&] {
      Lines l = program(p.ours);
      l.resize(l.size() - 1);  // no DD: nasm's listing of the data would differ by nothing else
      return l;
    }();
    const auto [on, off] = compile_with_replay_on_and_off(ours);
    ASSERT_TRUE(on.errors.empty()) << p.ours.front() << ": " << describe(on);
    {
      std::ofstream f(dir.path() / "ours.bin", std::ios::binary);
      f.write(reinterpret_cast<const char*>(on.bytes.data()), static_cast<std::streamsize>(on.bytes.size()));
    }
    {
      std::ofstream s(dir.path() / "n.asm", std::ios::binary);
      s << "bits 16\norg 100h\n";
      for (const std::string& l : p.nasm) s << l << "\n";
      s << "bv db 1\nwv dw 2\n";
    }
    const std::string log = zx::testing::program_output("nasm -f bin -o '" + (dir.path() / "n.bin").string() +
                                                        "' '" + (dir.path() / "n.asm").string() + "' 2>&1");
    ASSERT_EQ(log, "") << p.nasm.front();
    EXPECT_EQ(disassemble(dir.path() / "ours.bin"), disassemble(dir.path() / "n.bin")) << p.ours.front();
  }
}

}  // namespace
}  // namespace zx
