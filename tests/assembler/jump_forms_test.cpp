// The forms of the jumps, calls, returns and INT against nasm: each line in
// the same small program (a label after it, then a word, a byte and a double
// word variable) is built to nasm's bytes, and what nasm refuses is reported.
// The rules this assembler keeps on purpose where nasm differs have their own
// rows with the bytes they build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../foundation/program_runs.h"
#include "../foundation/temp_folder.h"
#include "asm_fixture.h"
#include "differential.h"

namespace zx {
namespace {

using testing_asm::CompileOutcome;
using testing_asm::compile_text;
using testing_asm::default_switches;
using testing_asm::describe;

struct JumpRow {
  const char* ours;
  const char* nasm;  // nullptr: nasm refuses the line, and it is reported here
};

const char* const kAfter[] = {"L: ret", "wv dw 2", "bv db 1", "dv dd 0"};
const char* const kNasmAfter[] = {"L: ret", "wv: dw 2", "bv: db 1", "dv: dd 0"};

const JumpRow kJumpRows[] = {
    // Through a register or memory: a word is near, a double word far.
    {"jmp ax", "jmp ax"},
    {"jmp [bx]", "jmp [bx]"},
    {"jmp word ptr [bx+si]", "jmp word [bx+si]"},
    {"jmp near word ptr [bx]", "jmp near [bx]"},
    {"jmp dword ptr [di]", "jmp far [di]"},
    {"jmp far [bx]", "jmp far [bx]"},
    {"jmp wv", "jmp [wv]"},
    {"jmp dv", "jmp far [dv]"},
    {"jmp dword ptr L", "jmp far [L]"},
    {"jmp dw. L", "jmp far [L]"},
    {"call si", "call si"},
    {"call [bx]", "call [bx]"},
    {"call word ptr [bp+5]", "call word [bp+5]"},
    {"call dword ptr [bx]", "call far [bx]"},
    {"call far [si]", "call far [si]"},
    {"call wv", "call [wv]"},
    {"call dv", "call far [dv]"},
    {"call dword ptr L", "call far [L]"},
    // To a label or "$+n": short where it reaches, else near.
    {"jmp L", "jmp short L"},
    {"jmp short L", "jmp short L"},
    {"call L", "call L"},
    {"jmp $", "jmp short $"},
    {"jmp $+5", "jmp short $+5"},
    {"jmp $-7Eh", "jmp short $-0x7e"},
    // A distance word written is the form built: NEAR is near where short would reach.
    {"jmp near L", "jmp near L"},
    {"jmp near ptr L", "jmp near L"},
    {"jmp near $", "jmp near $"},
    {"jmp near $+5", "jmp near $+5"},
    {"jmp near 104h", "jmp near 0x104"},
    {"jmp short $+7Fh", "jmp short $+0x7f"},
    // With a size written, a code label in brackets is memory like any other.
    {"jmp word ptr [bx+L]", "jmp word [bx+L]"},
    {"call word ptr L[bx]", "call word [bx+L]"},
    {"jmp word ptr [L]", "jmp word [L]"},
    {"jz L", "jz L"},
    {"jnc short L", "jnc short L"},
    {"loop L", "loop L"},
    {"loopnz L", "loopnz L"},
    {"jcxz L", "jcxz L"},
    {"jz $", "jz $"},
    {"jz $+2*3", "jz $+6"},
    {"loop $-10h", "loop $-0x10"},
    {"jz $+81h", "jz $+0x81"},
    // A far address: the two numbers.
    {"jmp 1234h:5678h", "jmp 0x1234:0x5678"},
    {"jmp far 1234h:5678h", "jmp 0x1234:0x5678"},
    {"call 1234h:5678h", "call 0x1234:0x5678"},
    {"call far 0FFFFh:0", "call 0xffff:0"},
    {"call 1234:5678h", "call 0x1234:0x5678"},
    {"jmp 65535:65535", "jmp 0xffff:0xffff"},
    {"call 0FFFFh:0FFFFh", "call 0xffff:0xffff"},
    {"jmp 0:$", "jmp 0:$"},
    {"call far $:0", "call $:0"},
    {"jmp far $:5", "jmp $:5"},
    {"jmp $ : $", "jmp $:$"},
    // Returns: none, or a count of bytes.
    {"ret", "ret"},
    {"ret 4", "ret 4"},
    {"ret 0FFFFh", "ret 0xffff"},
    {"retf", "retf"},
    {"retf 2", "retf 2"},
    // INT: 3 is CC; a byte.
    {"int 3", "int3"},
    {"int 0", "int 0"},
    {"int 21h", "int 0x21"},
    {"int 0FFh", "int 0xff"},
    {"int 255", "int 255"},
    // Refused by both.
    {"ret far", nullptr},
    {"ret near", nullptr},
    {"retf far", nullptr},
    {"ret ax", nullptr},
    {"int ax", nullptr},
    {"int [bx]", nullptr},
    {"jmp al", nullptr},
    {"call cl", nullptr},
    {"jmp es", nullptr},
    {"jmp byte ptr [bx]", nullptr},
    {"jz ax", nullptr},
    {"jz [bx]", nullptr},
    {"loop cx", nullptr},
    {"jz far L", nullptr},
    {"jmp short [bx]", nullptr},
    {"call short L", nullptr},
    {"jmp short $+82h", nullptr},
    {"jmp short $-7Eh-1", nullptr},
};

std::string ours_source(const std::string& line) {
  std::string s = "org 100h\r\n" + line + "\r\n";
  for (const char* l : kAfter) s += std::string(l) + "\r\n";
  return s;
}

std::string nasm_source(const std::string& line) {
  std::string s = "bits 16\norg 100h\n" + line + "\n";
  for (const char* l : kNasmAfter) s += std::string(l) + "\n";
  return s;
}

bool nasm_present() { return zx::testing::program_runs("nasm -v"); }

// nasm's bytes for `line` in the program; false when nasm refuses it.
bool nasm_bytes(const zx::testing::TempFolder& dir, const std::string& line, std::string& hex) {
  const auto src = dir / "line.asm", bin = dir / "line.bin";
  std::filesystem::remove(bin);
  {
    std::ofstream s(src, std::ios::binary);
    s << nasm_source(line);
  }
  const std::string log =
      zx::testing::program_output("nasm -f bin -o '" + bin.string() + "' '" + src.string() + "' 2>&1");
  if (log.find("error") != std::string::npos || !std::filesystem::exists(bin)) return false;
  std::ifstream f(bin, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  hex = testing_asm::hex_bytes(bytes);
  return true;
}

TEST(JumpForms, BuiltAsNasmAndWhatNasmRefusesIsReported) {
  if (!nasm_present()) GTEST_SKIP() << "nasm not installed";
  const zx::testing::TempFolder dir;
  for (const JumpRow& r : kJumpRows) {
    const CompileOutcome ours = compile_text(ours_source(r.ours), default_switches);
    if (r.nasm == nullptr) {
      std::string unused;
      // The row's own nasm spelling is the line as written, which nasm must refuse too.
      EXPECT_FALSE(nasm_bytes(dir, r.ours, unused)) << "nasm builds " << r.ours << ": " << unused;
      EXPECT_FALSE(ours.errors.empty()) << "built: " << r.ours << " -> " << testing_asm::hex_bytes(ours.bytes);
      continue;
    }
    std::string theirs;
    ASSERT_TRUE(nasm_bytes(dir, r.nasm, theirs)) << "nasm refuses its spelling " << r.nasm;
    EXPECT_TRUE(ours.errors.empty()) << r.ours << ": " << describe(ours);
    EXPECT_EQ(testing_asm::hex_bytes(ours.bytes), theirs) << r.ours << " / nasm: " << r.nasm;
  }
}

// The rules kept where nasm differs: their bytes.
TEST(JumpForms, KeptRules) {
  struct Row {
    const char* line;
    const char* bytes;
  };
  const Row rows[] = {
      // A far jump to a label of this segment is near (short where it reaches).
      {"jmp far ptr L", "EB 00 C3 02 00 01 00 00 00 00"},
      // NEAR on a conditional jump is the short form where it reaches.
      {"jz near ptr L", "74 00 C3 02 00 01 00 00 00 00"},
      // An override written on a jump's label stands before the jump.
      {"jmp cs:L", "2E EB 00 C3 02 00 01 00 00 00 00"},
      // A jump or call to a number is to that offset of the segment.
      {"jmp 104h", "EB 02 C3 02 00 01 00 00 00 00"},
      {"call 105h", "E8 02 00 C3 02 00 01 00 00 00 00"},
      // A conditional jump to a number is that far from the jump ("$+n").
      {"jz 5", "74 03 C3 02 00 01 00 00 00 00"},
  };
  for (const Row& r : rows) {
    const CompileOutcome ours = compile_text(ours_source(r.line), default_switches);
    EXPECT_TRUE(ours.errors.empty()) << r.line << ": " << describe(ours);
    EXPECT_EQ(testing_asm::hex_bytes(ours.bytes), r.bytes) << r.line;
  }
  // Reported here where nasm builds something else: an interrupt number over
  // a byte (nasm cuts it, with a warning), a conditional jump to a number out
  // of the short reach (nasm builds the 386's near form, which the 8086 has not).
  const Row reported[] = {
      {"int 256", "(1) interrupt number should be 0..255: 256"},
      {"int -129", "(1) interrupt number should be 0..255: -129"},
      {"int 10000h", "(1) interrupt number should be 0..255: 10000h"},
      {"jz $+82h", "(1) conditional jump is out of range: jz $+82h"},
      {"jz $-7Fh", "(1) conditional jump is out of range: jz $-7Fh"},
      {"loop 82h", "(1) conditional jump is out of range: loop 82h"},
      // A number over 16 bits is no displacement that wraps to the jump itself.
      {"jz 65536", "(1) overflow! - cannot be evaluated: jz 65536"},
      {"loop 10001h", "(1) overflow! - cannot be evaluated: loop 10001h"},
      // A far address's numbers are words: one over 16 bits is never cut.
      {"jmp 70000:0", "(1) overflow! - cannot be evaluated: jmp 70000:0"},
      {"call far 1234h:65536", "(1) overflow! - cannot be evaluated: call far 1234h:65536"},
      {"call 12345h:0", "(1) overflow! - cannot be evaluated: call 12345h:0"},
      {"jmp 1:99999999999", "(1) overflow! - cannot be evaluated: jmp 1:99999999999"},
      {"call far 10000000000000000b:0", "(1) overflow! - cannot be evaluated: call far 10000000000000000b:0"},
      // SHORT written is the short form: never built near where it does not reach.
      {"jmp short $+82h", "(1) short jump is out of range: jmp short $+82h"},
      {"jmp short 200h", "(1) short jump is out of range: jmp short 200h"},
  };
  for (const Row& r : reported) {
    const CompileOutcome ours = compile_text(ours_source(r.line), default_switches);
    EXPECT_TRUE(std::find(ours.errors.begin(), ours.errors.end(), r.bytes) != ours.errors.end())
        << r.line << " names no \"" << r.bytes << "\": " << describe(ours);
  }
}

// A table of near jumps: each entry is the three bytes of the form written,
// so that entries stand at equal steps, as nasm builds them.
TEST(JumpForms, NearEntriesKeepTheirLength) {
  const CompileOutcome ours = compile_text(
      testing_asm::crlf_text({"org 100h", "L: jmp near L", "jmp near h0", "jmp near h1", "jmp near h2", "h0: nop",
                              "h1: nop", "h2: ret"}),
      default_switches);
  EXPECT_TRUE(ours.errors.empty()) << describe(ours);
  EXPECT_EQ(testing_asm::hex_bytes(ours.bytes), "E9 FD FF E9 06 00 E9 04 00 E9 02 00 90 90 C3");
}

// Each family's report of a target no form of it takes: every message, in
// its order, whatever made the forms refuse it.
TEST(JumpForms, EachRefusalIsReportedInTheFamilysWords) {
  struct Row {
    const char* line;
    std::vector<std::string> errors;
  };
  const std::string on_label = "(1) a code label is the jump's target, not memory to read the target from: L";
  const Row rows[] = {
      {"jz", {"(1) label is requred: jz"}},
      {"loop ax", {"(1) not valid label: loop ax"}},
      {"jz far L", {"(1) conditional jump cannot be FAR: jz far L"}},
      {"jz L[si]", {"(1) wrong addressing: L[si] - not expected here: si", on_label}},
      {"jmp L[bx]", {"(1) wrong addressing: L[bx] - not expected here: bx", on_label}},
      {"call L[di]", {"(1) wrong addressing: L[di] - not expected here: di", on_label}},
      {"jz nowhere", {"(1) undeclared label: jz nowhere"}},
      {"jz 9q", {"(1) wrong parameters: jz 9q"}},
      {"jz $q", {"(1) wrong parameters: jz $q"}},
      {"jz $+82h", {"(1) conditional jump is out of range: jz $+82h", "(1) allowed values are from -128 to 127. (0-FF)"}},
      {"jmp foo", {"(1) wrong parameters: jmp foo"}},
      {"jmp 9q", {"(1) wrong parameters: jmp 9q"}},
      {"jmp 9q:5", {"(1) wrong parameters: jmp 9q:5"}},
      {"jmp far 9q:5", {"(1) wrong parameters: jmp far 9q:5"}},
      {"call foo", {"(1) wrong parameters: call foo"}},
      {"call 9q", {"(1) wrong parameters: call 9q"}},
      {"call 9q:5", {"(1) wrong parameters: call 9q:5"}},
      {"call far 9q:5", {"(1) wrong parameters: call far 9q:5"}},
      {"call far 5", {"(1) wrong parameters: call far 5"}},
      {"call name", {"(1) wrong parameters: call name", "(1) 'name' is a reserved keyword."}},
      // A near call to a FAR procedure.
      {"call fp", {"(1) cannot assemble far call.", "(1) refer to  far_call-2.asm  in examples."}},
      // NEAR before a double word written: neither form through memory takes both words.
      {"jmp near dword ptr [bx]", {"(1) wrong addressing: near dword ptr [bx] - not expected here: near"}},
      {"call near dword ptr [bx]", {"(1) wrong addressing: near dword ptr [bx] - not expected here: near"}},
      {"jmp near dw. [si]", {"(1) wrong addressing: near dw. [si] - not expected here: near"}},
      {"call near dw.[si+2]", {"(1) wrong addressing: near dw.[si+2] - not expected here: near"}},
      // NEAR reads a word, which a byte variable does not hold: as with no distance word.
      {"jmp near bv", {"(1) wrong parameters: jmp near bv", "(1) wrong operand size: 8 bit: near bv"}},
      {"call near ptr bv", {"(1) wrong parameters: call near ptr bv", "(1) wrong operand size: 8 bit: near ptr bv"}},
      {"jmp near [bv]", {"(1) wrong parameters: jmp near [bv]", "(1) wrong operand size: 8 bit: near [bv]"}},
      {"jmp bv", {"(1) wrong parameters: jmp bv", "(1) wrong operand size: 8 bit: bv"}},
      // An override or brackets change nothing of how a label is read: a far call to a label
      // in no segment, or a near call to a FAR procedure, as without them.
      {"call far L", {"(1) cannot assemble far call."}},
      {"call far cs:L", {"(1) cannot assemble far call."}},
      {"call far [L]", {"(1) cannot assemble far call."}},
      {"call cs:fp", {"(1) cannot assemble far call.", "(1) refer to  far_call-2.asm  in examples."}},
      {"call [fp]", {"(1) cannot assemble far call.", "(1) refer to  far_call-2.asm  in examples."}},
      // A size written before a label reads memory there: no conditional jump does.
      {"jz dword ptr L", {"(1) not valid label: jz dword ptr L"}},
      {"loop word ptr [L]", {"(1) not valid label: loop word ptr [L]"}},
      // Without a size written, a code label in brackets is still the jump's target.
      {"jmp [bx+L]", {"(1) wrong addressing: [bx+L] - not expected here: bx", on_label}},
  };
  for (const Row& r : rows) {
    const CompileOutcome ours =
        compile_text(ours_source(r.line) + "fp proc far\r\nretf\r\nfp endp\r\n", default_switches);
    EXPECT_EQ(ours.errors, r.errors) << r.line;
    // The line builds nothing (a report that stops the compile leaves no file at all).
    EXPECT_TRUE(ours.bytes.empty() || ours.bytes[0] == 0xC3) << r.line << " built " << testing_asm::hex_bytes(ours.bytes);
  }
}

// Out of short reach a conditional jump is built as its negation's short jump
// over a near JMP to the target; a loop or JCXZ, which has no negation, keeps
// its own test: taken, it reaches the near JMP; else a short JMP skips it.
TEST(JumpForms, OutOfShortReachEachConditionSkipsANearJump) {
  struct Row {
    const char* mnemonic;
    const char* before_near;  // the bytes before the near JMP's displacement
  };
  const Row rows[] = {
      {"jo", "71 03 E9"},   {"jno", "70 03 E9"},   {"jb", "73 03 E9"},     {"jc", "73 03 E9"},
      {"jnae", "73 03 E9"}, {"jae", "72 03 E9"},   {"jnb", "72 03 E9"},    {"jnc", "72 03 E9"},
      {"je", "75 03 E9"},   {"jz", "75 03 E9"},    {"jne", "74 03 E9"},    {"jnz", "74 03 E9"},
      {"jbe", "77 03 E9"},  {"jna", "77 03 E9"},   {"ja", "76 03 E9"},     {"jnbe", "76 03 E9"},
      {"js", "79 03 E9"},   {"jns", "78 03 E9"},   {"jp", "7B 03 E9"},     {"jpe", "7B 03 E9"},
      {"jnp", "7A 03 E9"},  {"jpo", "7A 03 E9"},   {"jl", "7D 03 E9"},     {"jnge", "7D 03 E9"},
      {"jge", "7C 03 E9"},  {"jnl", "7C 03 E9"},   {"jle", "7F 03 E9"},    {"jng", "7F 03 E9"},
      {"jg", "7E 03 E9"},   {"jnle", "7E 03 E9"},
      {"loop", "E2 02 EB 03 E9"},   {"loope", "E1 02 EB 03 E9"},   {"loopz", "E1 02 EB 03 E9"},
      {"loopne", "E0 02 EB 03 E9"}, {"loopnz", "E0 02 EB 03 E9"}, {"jcxz", "E3 02 EB 03 E9"},
  };
  for (const Row& r : rows) {
    const std::string m = r.mnemonic, before = r.before_near;
    const int length = static_cast<int>(before.size() + 1) / 3 + 2;  // with the displacement's word
    // Forward: the target stands 200 bytes after the jump.
    const CompileOutcome ahead =
        compile_text("org 100h\r\n" + m + " T\r\ndb 200 dup(90h)\r\nT: ret\r\n", default_switches);
    EXPECT_TRUE(ahead.errors.empty()) << m << ": " << describe(ahead);
    EXPECT_EQ(testing_asm::hex_bytes(ahead.bytes).substr(0, before.size() + 6), before + " C8 00") << m;
    EXPECT_EQ(ahead.bytes.size(), static_cast<std::size_t>(length + 201)) << m;
    // Backward: the target is the first byte, 200 bytes before the jump.
    const CompileOutcome back =
        compile_text("org 100h\r\nT: db 200 dup(90h)\r\n" + m + " T\r\n", default_switches);
    EXPECT_TRUE(back.errors.empty()) << m << ": " << describe(back);
    const std::uint16_t d = static_cast<std::uint16_t>(-(200 + length));
    const std::vector<std::uint8_t> tail(back.bytes.begin() + std::min<std::size_t>(200, back.bytes.size()), back.bytes.end());
    EXPECT_EQ(testing_asm::hex_bytes(tail),
              before + " " + testing_asm::hex_bytes({static_cast<std::uint8_t>(d & 0xFF), static_cast<std::uint8_t>(d >> 8)}))
        << m;
  }
}

// A jump or call through a register or memory: FF with the ModR/M column of
// its form, near through a word (NEAR through a DD variable: its first word),
// far through a double word. NEAR with a double word written is refused (the
// refusals' table).
TEST(JumpForms, ThroughRegisterOrMemoryEachFormItsColumn) {
  struct Row {
    const char* line;
    const char* bytes;  // the line's own bytes; "L: ret", wv, bv, dv follow
  };
  const Row rows[] = {
      {"jmp si", "FF E6"},
      {"jmp [bx]", "FF 27"},
      {"jmp word ptr [bx]", "FF 27"},
      {"jmp dword ptr [bx]", "FF 2F"},
      {"jmp far [bx]", "FF 2F"},
      {"jmp dv", "FF 2E 08 01"},
      {"jmp wv", "FF 26 05 01"},
      {"jmp near dv", "FF 26 08 01"},
      {"call si", "FF D6"},
      {"call [bx]", "FF 17"},
      {"call word ptr [bx]", "FF 17"},
      {"call dword ptr [bx]", "FF 1F"},
      {"call far [bx]", "FF 1F"},
      {"call dv", "FF 1E 08 01"},
      {"call wv", "FF 16 05 01"},
      {"call near dv", "FF 16 08 01"},
  };
  for (const Row& r : rows) {
    const CompileOutcome ours = compile_text(ours_source(r.line), default_switches);
    EXPECT_TRUE(ours.errors.empty()) << r.line << ": " << describe(ours);
    const std::string own = r.bytes;
    const std::string hex = testing_asm::hex_bytes(ours.bytes);
    EXPECT_EQ(hex.substr(0, own.size()), own) << r.line;
    EXPECT_EQ(hex.substr(std::min(hex.size(), own.size())), " C3 02 00 01 00 00 00 00") << r.line;
  }
}

}  // namespace
}  // namespace zx
