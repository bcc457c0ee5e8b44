// The editor keeps one assembler for every compile: a compile on it gives
// exactly what the same compile on a new assembler gives, whatever the
// compile before it left behind (symbols, bytes, relocations, segment sizes,
// messages, the listing and the line map), also when that compile or this one
// stops before its passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm_fixture.h"
#include "differential.h"

namespace zx {
namespace {

using testing_asm::compile_on;
using testing_asm::compile_text;
using testing_asm::CompileOutcome;
using testing_asm::describe;
using testing_asm::hex_bytes;

using testing_asm::crlf_text;
constexpr auto plain = testing_asm::default_switches;

// The ORG check before the passes evaluates "org T0" by the symbols of its
// own compile, not by the last one's T0 (which made it a repeated ORG 100h).
TEST(KeptAssembler, ASecondCompileOfTheSameSourceGivesTheSameBytes) {
  const std::string text = crlf_text({"org 100h", "T0: nop", "org T0", "T4: dw T4"});
  Assembler kept;
  const CompileOutcome first = compile_on(kept, text);
  const CompileOutcome second = compile_on(kept, text);
  EXPECT_EQ(hex_bytes(first.bytes), "90 00 01") << describe(first);
  EXPECT_TRUE(second == first) << "first: " << describe(first) << "second: " << describe(second);
}

// A compile that stops before its passes leaves nothing of the compile before it.
TEST(KeptAssembler, ACompileThatStopsBeforeItsPassesKeepsNothingOfTheLastOne) {
  const std::string before = crlf_text({"data segment", "v dw 1", "data ends", "stack segment stack", "db 16 dup(0)",
                                    "stack ends", "code segment", "start: mov ax, data", "mov ds, ax", "code ends",
                                    "end start"});
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"a duplicate declaration", crlf_text({"org 100h", "x: nop", "x: ret"})},
      {"a runaway macro", crlf_text({"m macro", "m", "endm", "m", "ret"})},
  };
  for (const Case& c : cases) {
    Assembler kept;
    const CompileOutcome built = compile_on(kept, before);
    ASSERT_FALSE(built.relocations.empty()) << describe(built);
    ASSERT_FALSE(built.segment_sizes.empty()) << describe(built);
    const CompileOutcome again = compile_on(kept, c.text);
    const CompileOutcome fresh = compile_text(c.text, plain);
    ASSERT_FALSE(fresh.errors.empty()) << c.name << ": " << describe(fresh);
    EXPECT_TRUE(again == fresh) << c.name << "\nkept: " << describe(again) << "new: " << describe(fresh);
    EXPECT_TRUE(again.bytes.empty() && again.relocations.empty() && again.segment_sizes.empty()) << c.name;
  }
}

// The output type, the error lines and the listener's error list belong to
// one compile: an EXE model before a COM source, or a compile with errors
// before an empty text, leaves nothing behind.
TEST(KeptAssembler, NothingOfTheLastCompileStays) {
  struct LastErrors : ReportListener {
    std::vector<std::string> lines{"(none told)"};
    void errors_shown(const std::vector<std::string>& l) override { lines = l; }
  };
  struct Case {
    const char* name;
    std::string before, text;
    bool errors_before;
  };
  const Case cases[] = {
      {"an EXE model, then a COM", crlf_text({".model small", ".code", "mov ax,4c00h", "int 21h", "end"}),
       crlf_text({"org 100h", "nop", "ret"}), false},
      // Without ORG the type follows the source alone: a plain binary, as on a new assembler.
      {"an EXE model, then a text without ORG", crlf_text({".model small", ".code", "mov ax,4c00h", "int 21h", "end"}),
       crlf_text({"nop", "ret"}), false},
      {"errors, then an empty text", crlf_text({"org 100h", "x: nop", "x: ret"}), "", true},
  };
  for (const Case& c : cases) {
    Assembler kept;
    LastErrors listener;
    kept.report.listener = &listener;
    const CompileOutcome first = compile_on(kept, c.before);
    ASSERT_EQ(first.errors.empty(), !c.errors_before) << c.name << ": " << describe(first);
    if (c.errors_before) {
      ASSERT_NE(listener.lines, std::vector<std::string>{}) << c.name;
    }
    const CompileOutcome again = compile_on(kept, c.text);
    const CompileOutcome fresh = compile_text(c.text, plain);
    EXPECT_TRUE(again == fresh) << c.name << "\nkept: " << describe(again) << "new: " << describe(fresh);
    EXPECT_EQ(again.errors, std::vector<std::string>{}) << c.name;
    if (c.errors_before) {
      EXPECT_EQ(listener.lines, std::vector<std::string>{}) << c.name << ": the listener still shows the last errors";
    }
  }
  // The COM source is written as a COM, the other as a plain binary.
  Assembler kept;
  compile_on(kept, cases[0].before);
  const CompileOutcome com = compile_on(kept, cases[0].text);
  EXPECT_EQ(com.output_file, "0000.com\n\x90\xC3") << describe(com);
  compile_on(kept, cases[1].before);
  const CompileOutcome bin = compile_on(kept, cases[1].text);
  EXPECT_EQ(bin.output_file.substr(0, 9), "0000.bin\n") << describe(bin);
}

// A random edit of a source, as a user makes it: a line removed, repeated,
// moved, changed in a number, or taken from another source.
std::string edited(const std::string& text, std::uint32_t seed) {
  testing_asm::Lcg r{seed * 7919u + 3u};
  std::vector<std::string> l;
  for (std::size_t b = 0, e; (e = text.find("\r\n", b)) != std::string::npos; b = e + 2) l.push_back(text.substr(b, e - b));
  const std::string other = testing_asm::random_source(seed + 100000);
  for (int k = 1 + r.below(3); k > 0 && !l.empty(); --k) {
    const auto at = static_cast<std::size_t>(r.below(static_cast<int>(l.size())));
    switch (r.below(5)) {
      case 0: l.erase(l.begin() + static_cast<std::ptrdiff_t>(at)); break;
      case 1: l.insert(l.begin() + static_cast<std::ptrdiff_t>(at), l[at]); break;
      case 2: std::swap(l[at], l[static_cast<std::size_t>(r.below(static_cast<int>(l.size())))]); break;
      case 3: {
        const auto d = l[at].find_first_of("0123456789");
        if (d != std::string::npos) l[at][d] = static_cast<char>('0' + r.below(10));
        break;
      }
      default: {
        const auto lf = other.find("\r\n", static_cast<std::size_t>(r.below(static_cast<int>(other.size()))));
        const auto start = other.rfind("\r\n", lf == std::string::npos ? other.size() : lf - 1);
        const auto from = start == std::string::npos ? 0 : start + 2;
        l.insert(l.begin() + static_cast<std::ptrdiff_t>(at), other.substr(from, lf - from));
        break;
      }
    }
  }
  std::string out;
  for (const auto& x : l) out += x + "\r\n";
  return out;
}

// Compile A, then its edit B on the same assembler: B gives what it gives on a new one.
TEST(KeptAssembler, AnEditedSourceCompilesAsOnANewAssembler) {
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    const std::string a = testing_asm::random_source(seed);
    const std::string b = edited(a, seed);
    Assembler kept;
    compile_on(kept, a);
    const CompileOutcome again = compile_on(kept, b);
    const CompileOutcome fresh = compile_text(b, plain);
    ASSERT_TRUE(again == fresh) << "seed " << seed << "\n" << b << "\nkept: " << describe(again)
                                << "new: " << describe(fresh);
  }
}

}  // namespace
}  // namespace zx
