// The passes come to rest in a few, whatever the program's length: between
// two passes the jumps' lengths are worked out from the pass's trace (on,
// by default), and the build is the one the plain passes make wherever those
// come to rest within their 50 passes (off: each pass from the table of the
// pass before).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <cstdio>
#include <string>
#include <vector>

#include "../bench/asm_sources.h"
#include "../foundation/program_runs.h"
#include "foundation/temp_folder.h"
#include "asm_fixture.h"
#include "differential.h"

namespace zx {
namespace {

using testing_asm::compile_text;
using testing_asm::CompileOutcome;
using testing_asm::describe;

void plain_passes(Assembler& a) { a.settle_jump_sizes = false; }

// The bytes of asm_sources::loop_blocks: every block 14 bytes, its array's
// offset (from 100h) read with a word displacement.
std::vector<std::uint8_t> loop_blocks_bytes(int blocks) {
  std::vector<std::uint8_t> v;
  for (int i = 0; i < blocks; ++i) {
    const int array = 0x100 + 14 * i;
    const std::uint8_t b[] = {0,    0,    0,    0, 0x8A, 0x84, static_cast<std::uint8_t>(array & 0xFF),
                              static_cast<std::uint8_t>(array >> 8), 0xE2, 0xFA, 0x72, 0x01, 0x90, 0x90};
    v.insert(v.end(), std::begin(b), std::end(b));
  }
  v.push_back(0xC3);
  return v;
}

TEST(SettlingSizes, LoopBlocksSettleInAFewPassesWhateverTheirNumber) {
  // 1,000 blocks are 6,002 lines, which the plain passes never settle.
  for (const int blocks : {1, 40, 300, 1000}) {
    const CompileOutcome o = compile_text(asm_sources::loop_blocks(blocks), testing_asm::default_switches);
    EXPECT_TRUE(o.errors.empty()) << blocks << " blocks: " << describe(o);
    EXPECT_LE(o.passes, 4) << blocks << " blocks";
    EXPECT_TRUE(o.bytes == loop_blocks_bytes(blocks)) << blocks << " blocks: " << o.bytes.size() << " bytes";
    EXPECT_FALSE(o.output_file.empty()) << blocks << " blocks";
  }
}

TEST(SettlingSizes, ThePlainPassesNeedManyForTheSameBlocks) {
  // What the settling saves: 300 blocks take the plain passes far more than
  // ten, and they end on the same bytes.
  const CompileOutcome o = compile_text(asm_sources::loop_blocks(300), plain_passes);
  EXPECT_GT(o.passes, 10);
  EXPECT_TRUE(o.errors.empty()) << describe(o);
  EXPECT_TRUE(o.bytes == loop_blocks_bytes(300));
}

// Everything a compile shows or writes but the number of passes.
CompileOutcome without_pass_count(CompileOutcome o) {
  o.passes = 0;
  for (std::string& s : o.status)
    if (s.rfind("Assembled in", 0) == 0) s = "Assembled in";
  return o;
}

bool settled(const CompileOutcome& o) {
  for (const std::string& e : o.errors)
    if (e.find("sizes did not settle") != std::string::npos) return false;
  return true;
}

bool names_a_line(const CompileOutcome& o) {
  for (const std::string& e : o.errors)
    if (e.find("the size of this line kept changing: ") != std::string::npos) return true;
  return false;
}

// A build the plain passes come to rest on is the same build, file, listing,
// table, line map and messages; a compile they stop with an error shows the
// same messages; where they never come to rest the build is a whole one, or
// the message names a line.
void expect_same_build(const std::string& text, const std::string& what) {
  const CompileOutcome plain = compile_text(text, plain_passes);
  const CompileOutcome settling = compile_text(text, testing_asm::default_switches);
  if (!settled(plain)) {
    EXPECT_TRUE(settled(settling) || names_a_line(settling)) << what << "\n" << describe(settling);
    return;
  }
  EXPECT_LE(settling.passes, plain.passes) << what;
  CompileOutcome x = without_pass_count(plain), y = without_pass_count(settling);
  if (plain.output_file.empty()) {
    // Stopped by an error within a pass: what that pass had made is no build.
    for (CompileOutcome* o : {&x, &y}) {
      CompileOutcome shown;
      shown.errors = o->errors;
      shown.status = o->status;
      *o = shown;
    }
  }
  std::string differ;
  if (x.output_file != y.output_file) differ += " file";
  if (x.listing != y.listing) differ += " listing";
  if (x.symbols != y.symbols) differ += " symbols";
  if (x.errors != y.errors) differ += " errors";
  if (x.status != y.status) differ += " status";
  if (x.line_map != y.line_map) differ += " line-map";
  if (x.relocations != y.relocations) differ += " relocations";
  if (x.segment_sizes != y.segment_sizes) differ += " segment-sizes";
  if (x.bytes != y.bytes) differ += " bytes";
  EXPECT_TRUE(differ.empty()) << what << ": differ in" << differ << "\n" << text.substr(0, 4000)
                              << "\nplain passes: " << describe(plain) << "settling: " << describe(settling);
}

// ---- chains that settle one link per plain pass --------------------------------------------------

// A chain of `pads.size()` links "QBj: db N dup(0)" / "QAj: add bx, QFk - QBk" / "QFj:", each reading
// the difference of the link before it (or, `after`, of the link after it), the first (or last)
// reading a 128-byte base: an immediate of 128 takes a word, so every link's size follows the one
// it reads. `pads` holds each link's N (123: the link reads as a byte whatever the ADD before it,
// 125: as a word, 124: as the link it reads).
std::string difference_chain(const std::vector<int>& pads, bool after) {
  const int n = static_cast<int>(pads.size());
  std::string s = "#make_bin#\r\norg 100h\r\n";
  const std::string base = "QB0: db 128 dup(0)\r\nQF0:\r\n";
  if (!after) s += base;
  for (int j = 1; j <= n; ++j) {
    const int k = after ? (j == n ? 0 : j + 1) : j - 1;
    const std::string J = std::to_string(j), K = std::to_string(k);
    s += "QB" + J + ": db " + std::to_string(pads[static_cast<std::size_t>(j - 1)]) + " dup(0)\r\n";
    s += "QA" + J + ": add bx, QF" + K + " - QB" + K + "\r\nQF" + J + ":\r\n";
  }
  if (after) s += base;
  return s + "ret\r\n";
}

// Its bytes: each link's ADD BX takes a byte when the difference it reads is under 128.
std::vector<std::uint8_t> difference_chain_bytes(const std::vector<int>& pads, bool after) {
  const std::size_t n = pads.size();
  std::vector<int> value(n + 1, 128);  // value[j]: QFj - QBj
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = after ? n - i : i + 1;
    const std::size_t k = after ? (j == n ? 0 : j + 1) : j - 1;
    value[j] = pads[j - 1] + (value[k] < 128 ? 3 : 4);
  }
  std::vector<std::uint8_t> v;
  if (!after) v.insert(v.end(), 128, 0);
  for (std::size_t j = 1; j <= n; ++j) {
    const std::size_t k = after ? (j == n ? 0 : j + 1) : j - 1;
    v.insert(v.end(), static_cast<std::size_t>(pads[j - 1]), 0);
    const int x = value[k];
    if (x < 128) v.insert(v.end(), {0x83, 0xC3, static_cast<std::uint8_t>(x)});
    else v.insert(v.end(), {0x81, 0xC3, static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(x >> 8)});
  }
  if (after) v.insert(v.end(), 128, 0);
  v.push_back(0xC3);
  return v;
}

// Pads of 124 that pass the size on, with a 123 or a 125 now and then.
std::vector<int> chain_pads(int links, std::uint32_t seed) {
  testing_asm::Lcg r{seed};
  std::vector<int> pads;
  for (int j = 0; j < links; ++j) pads.push_back(seed == 0 || !r.one_in(9) ? 124 : (r.one_in(2) ? 123 : 125));
  return pads;
}

TEST(SettlingSizes, LabelDifferenceChainsSettleInPassesThatDoNotGrowWithTheChain) {
  // The plain passes settle one link per pass: from some 48 links on, never
  // within their 50.
  for (const bool after : {false, true})
    for (const int links : {1, 20, 49, 60, 150, 250})
      for (const std::uint32_t seed : {0u, 7u}) {
        const std::vector<int> pads = chain_pads(links, seed);
        const std::string what = std::to_string(links) + " links" + (after ? ", labels after" : "") + ", seed " +
                                 std::to_string(seed);
        const CompileOutcome o = compile_text(difference_chain(pads, after), testing_asm::default_switches);
        EXPECT_TRUE(o.errors.empty()) << what << ": " << describe(o);
        EXPECT_LE(o.passes, 5) << what;
        EXPECT_TRUE(o.bytes == difference_chain_bytes(pads, after)) << what << ": " << o.bytes.size() << " bytes";
      }
}

TEST(SettlingSizes, LabelDifferenceChainsAreTheBuildOfThePlainPasses) {
  for (const bool after : {false, true})
    for (const std::uint32_t seed : {0u, 3u, 11u})
      expect_same_build(difference_chain(chain_pads(30, seed), after),
                        "30 links" + std::string(after ? ", labels after" : "") + ", seed " + std::to_string(seed));
}

// ---- every spelling of a label difference -------------------------------------------------------

// The bytes nasm makes of `source` (its own syntax); none when nasm is not installed or refuses it.
std::optional<std::vector<std::uint8_t>> nasm_bytes(const std::string& source) {
  if (!testing::program_runs("nasm -v")) return std::nullopt;
  testing::TempFolder dir;
  dir.write("n.asm", source);
  const std::string log = testing::program_output("nasm -O9 -f bin -o '" + (dir / "n.bin").string() + "' '" +
                                                  (dir / "n.asm").string() + "' 2>&1");
  if (!std::filesystem::exists(dir / "n.bin")) {
    ADD_FAILURE() << "nasm refused the source: " << log;
    return std::nullopt;
  }
  const std::string b = dir.read("n.bin");
  return std::vector<std::uint8_t>(b.begin(), b.end());
}

// A way of writing the value a link reads: its line in our syntax and in
// nasm's ({K} the link read, {J} the link's own number), the lines that
// define it, and the pad that passes the size of the line on (the value of
// the link is the pad plus its line's 3 or 4 bytes, in the form's arithmetic).
struct DifferenceForm {
  const char* name;
  const char* line;
  const char* nasm_line;
  const char* definition;  // per link, before the chain ("" none)
  int pad;
};

std::string with_link(std::string text, int j, int k) {
  for (std::size_t at; (at = text.find("{K}")) != std::string::npos;) text.replace(at, 3, std::to_string(k));
  for (std::size_t at; (at = text.find("{J}")) != std::string::npos;) text.replace(at, 3, std::to_string(j));
  return text;
}

// The chain of `links` links, each reading the link before it (the first a
// 128-byte base), in our syntax or in nasm's.
std::string form_chain(const DifferenceForm& f, int links, bool nasm) {
  std::string s = nasm ? "org 100h\n" : "#make_bin#\r\norg 100h\r\n";
  const std::string end = nasm ? "\n" : "\r\n";
  for (int j = 1; j <= links && *f.definition; ++j) s += with_link(f.definition, j, j - 1) + end;
  s += nasm ? "QB0: times 128 db 0\nQF0:\n" : "QB0: db 128 dup(0)\r\nQF0:\r\n";
  for (int j = 1; j <= links; ++j) {
    const std::string J = std::to_string(j);
    s += "QB" + J + (nasm ? ": times " + std::to_string(f.pad) + " db 0" : ": db " + std::to_string(f.pad) + " dup(0)") +
         end;
    s += "QA" + J + ": " + with_link(nasm ? f.nasm_line : f.line, j, j - 1) + end + "QF" + J + ":" + end;
  }
  return s + "ret" + end;
}

const DifferenceForm kDifferenceForms[] = {
    {"bare", "add bx, QF{K} - QB{K}", "add bx, QF{K} - QB{K}", "", 124},
    {"a number added", "add bx, QF{K} - QB{K} + 1", "add bx, QF{K} - QB{K} + 1", "", 123},
    {"in parentheses and a number added", "add bx, (QF{K} - QB{K}) + 1", "add bx, (QF{K} - QB{K}) + 1", "", 123},
    {"a number first", "add bx, 1 + QF{K} - QB{K}", "add bx, 1 + QF{K} - QB{K}", "", 123},
    {"OFFSET of each", "add bx, OFFSET QF{K} - OFFSET QB{K}", "add bx, QF{K} - QB{K}", "", 124},
    {"an EQU of it", "add bx, D{J}", "add bx, D{J}", "D{J} EQU QF{K} - QB{K} + 1", 123},
    {"times 2", "add bx, (QF{K} - QB{K}) * 2", "add bx, (QF{K} - QB{K}) * 2", "", 60},
    {"taken away from a number", "add bx, 3 - (QB{K} - QF{K})", "add bx, 3 - (QB{K} - QF{K})", "", 121},
    {"a displacement", "mov ax, [bx + QF{K} - QB{K} + 1]", "mov ax, [bx + QF{K} - QB{K} + 1]", "", 123},
    {"a displacement with two registers", "mov [bx + si + QF{K} - QB{K}], ax", "mov [bx + si + QF{K} - QB{K}], ax", "",
     124},
    // No difference of labels, but a value of them all the same: each link
    // reads 127 (a byte) or 128 (a word) as the link before it is 3 or 4 bytes.
    {"halved", "add bx, (QF{K} - QB{K}) / 2 + 64", "add bx, (QF{K} - QB{K}) / 2 + 64", "", 124},
    {"five labels", "add bx, QF{K} - QB{K} + QA{J} - QB{J} + QB{J} - QA{J} + QF{J} - QF{J}",
     "add bx, QF{K} - QB{K} + QA{J} - QB{J} + QB{J} - QA{J} + QF{J} - QF{J}", "", 124},
};

TEST(SettlingSizes, EverySpellingOfALabelDifferenceSettlesAsTheBareOne) {
  for (const DifferenceForm& f : kDifferenceForms)
    for (const int links : {5, 60, 150}) {
      const std::string what = std::string(f.name) + ", " + std::to_string(links) + " links";
      const CompileOutcome o = compile_text(form_chain(f, links, false), testing_asm::default_switches);
      EXPECT_TRUE(o.errors.empty()) << what << ": " << describe(o);
      EXPECT_LE(o.passes, links == 5 ? 4 : 5) << what;
      const auto nasm = nasm_bytes(form_chain(f, links, true));
      if (nasm) {
        EXPECT_TRUE(o.bytes == *nasm) << what << ": " << o.bytes.size() << " bytes, nasm " << nasm->size();
      }
    }
}

TEST(SettlingSizes, EverySpellingOfALabelDifferenceIsTheBuildOfThePlainPasses) {
  for (const DifferenceForm& f : kDifferenceForms) expect_same_build(form_chain(f, 20, false), f.name);
}

// A chain of `links` links whose differences all name the first symbol of
// the table first: link j reads where the link before it ends, counted
// from the program's first label, less 128 for each link before it; 128
// (a word) while every link before it takes a word.
std::string first_symbol_chain(int links, bool nasm) {
  const std::string end = nasm ? "\n" : "\r\n";
  std::string s = nasm ? "org 100h\nQS:\nQB0: times 128 db 0\nQF0:\n"
                       : "#make_bin#\r\norg 100h\r\nQS:\r\nQB0: db 128 dup(0)\r\nQF0:\r\n";
  for (int j = 1; j <= links; ++j) {
    const std::string J = std::to_string(j), K = std::to_string(j - 1);
    s += "QB" + J + (nasm ? ": times 124 db 0" : ": db 124 dup(0)") + end;
    s += "QA" + J + ": add bx, -QS + QF" + K + " - " + std::to_string(128 * (j - 1)) + end + "QF" + J + ":" + end;
  }
  return s + "ret" + end;
}

TEST(SettlingSizes, DifferencesFromTheFirstSymbolSettle) {
  for (const int links : {5, 60}) {
    const CompileOutcome o = compile_text(first_symbol_chain(links, false), testing_asm::default_switches);
    EXPECT_TRUE(o.errors.empty()) << links << " links: " << describe(o);
    EXPECT_LE(o.passes, 5) << links << " links";
    std::vector<std::uint8_t> expected(128, 0);
    for (int j = 0; j < links; ++j) {
      expected.insert(expected.end(), 124, 0);
      expected.insert(expected.end(), {0x81, 0xC3, 0x80, 0x00});
    }
    expected.push_back(0xC3);
    EXPECT_TRUE(o.bytes == expected) << links << " links: " << o.bytes.size() << " bytes";
    const auto nasm = nasm_bytes(first_symbol_chain(links, true));
    if (nasm) {
      EXPECT_TRUE(*nasm == expected) << links << " links (nasm)";
    }
  }
}

// Sources whose sizes follow label differences, with their bytes (after org 100h).
TEST(SettlingSizes, LabelDifferencesSettleOnTheirBytes) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::uint8_t> head;  // the first bytes
    std::size_t size;
    int passes;  // at most
  };
  const Case cases[] = {
      // The first symbol of the table in the difference.
      {"the first symbol first",
       {"a1: add bx, a2 - a1 - 100", "jmp a2", "db 120 dup(90h)", "a2: ret"},
       {0x83, 0xC3, 0x19, 0xEB, 0x78, 0x90},
       3 + 2 + 120 + 1,
       3},
      // A difference that is 0: no displacement.
      {"a displacement of 0",
       {"mov ax, [bx + a2 - a1]", "a1:", "a2: ret"},
       {0x8B, 0x07, 0xC3},
       3,
       3},
      {"a displacement of 0 beside [BP]",
       {"mov ax, [bp + a2 - a1]", "a1:", "a2: ret"},
       {0x8B, 0x46, 0x00, 0xC3},
       4,
       3},
  };
  for (const Case& c : cases) {
    std::string text = "#make_bin#\r\norg 100h\r\n";
    for (const std::string& l : c.lines) text += l + "\r\n";
    const CompileOutcome o = compile_text(text, testing_asm::default_switches);
    EXPECT_TRUE(o.errors.empty()) << c.what << ": " << describe(o);
    EXPECT_LE(o.passes, c.passes) << c.what;
    EXPECT_EQ(o.bytes.size(), c.size) << c.what;
    EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), o.bytes.begin(), o.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(c.head.size(), o.bytes.size()))))
        << c.what << ": " << testing_asm::hex_bytes(o.bytes).substr(0, 40);
    expect_same_build(text, c.what);
  }
}

// Two labels in one segment on either side of 8000h are 24h bytes apart,
// whatever the signed reading of the one past 8000h; a lone offset keeps its reading.
TEST(LabelDifferences, AcrossOffset8000hAreTakenOnTheUnsignedOffsets) {
  struct Row {
    const char* line;
    const char* nasm_line;
    std::vector<std::uint8_t> bytes;
  };
  const Row rows[] = {
      {"add bx, B - A", "add bx, B - A", {0x83, 0xC3, 0x24}},
      {"mov ax, B - A", "mov ax, B - A", {0xB8, 0x24, 0x00}},
      {"dw B - A", "dw B - A", {0x24, 0x00}},
      {"add bx, A - B", "add bx, A - B", {0x83, 0xC3, 0xDC}},
      {"add bx, B - A + 5Bh", "add bx, B - A + 5Bh", {0x83, 0xC3, 0x7F}},
      {"add bx, B - A + 5Ch", "add bx, B - A + 5Ch", {0x81, 0xC3, 0x80, 0x00}},
      {"add bx, A - B - 5Ch", "add bx, A - B - 5Ch", {0x83, 0xC3, 0x80}},
      {"add bx, A - B - 5Dh", "add bx, A - B - 5Dh", {0x81, 0xC3, 0x7F, 0xFF}},
      {"mov ax, [bx + B - A]", "mov ax, [bx + B - A]", {0x8B, 0x47, 0x24}},
      {"dw B", "dw B", {0x14, 0x80}},
      {"add bx, B", "add bx, B", {0x81, 0xC3, 0x14, 0x80}},
  };
  for (const Row& r : rows) {
    const std::string text = "#make_bin#\r\norg 7FF0h\r\nA: db 24h dup(0)\r\nB: " + std::string(r.line) + "\r\n";
    const CompileOutcome o = compile_text(text, testing_asm::default_switches);
    EXPECT_TRUE(o.errors.empty()) << r.line << ": " << describe(o);
    std::vector<std::uint8_t> expected(0x24, 0);
    expected.insert(expected.end(), r.bytes.begin(), r.bytes.end());
    EXPECT_EQ(testing_asm::hex_bytes(o.bytes), testing_asm::hex_bytes(expected)) << r.line;
    const auto nasm = nasm_bytes("org 7FF0h\nA: times 24h db 0\nB: " + std::string(r.nasm_line) + "\n");
    if (nasm) {
      EXPECT_EQ(testing_asm::hex_bytes(*nasm), testing_asm::hex_bytes(expected)) << r.line << " (nasm)";
    }
  }
}

// A value made of labels takes each label's offset as an unsigned 16-bit
// value in every expression, and wraps to 16 bits as the machine's address
// arithmetic does; a number written as such keeps the range rule. Sources
// after "#make_bin#", with the bytes at an offset of the program (or the
// report), and nasm's whole program where it has the same one.
TEST(LabelValues, AreUnsignedOffsetsAndWrapTo16Bits) {
  struct Row {
    const char* what;
    std::vector<std::string> lines;       // after "org 100h"
    std::vector<std::string> nasm_lines;  // nasm's spelling; none: not compared
    std::size_t at;                       // the offset of `bytes` in the program
    const char* bytes;                    // or, when empty, a part of the first report
    const char* report = "";
  };
  const std::vector<std::string> across = {"db 7EEDh dup(90h)", "L1: db 32 dup(90h)", "L2: ret"};
  const std::vector<std::string> across_nasm = {"times 7EEDh db 90h", "L1: times 32 db 90h", "L2: ret"};
  auto with = [](std::string first, std::vector<std::string> rest) {
    rest.insert(rest.begin(), std::move(first));
    return rest;
  };
  const std::vector<std::string> far_c = {"db 9000h dup(0)", "C: ret"};
  const std::vector<std::string> far_c_nasm = {"times 9000h db 0", "C: ret"};
  const Row rows[] = {
      // L1 at 7FF0h, L2 at 8010h: 20h apart.
      {"halved", with("mov cx, (L2-L1)/2", across), with("mov cx, (L2-L1)/2", across_nasm), 0, "B9 10 00"},
      {"remainder", with("mov cx, (L2-L1) % 7", across), with("mov cx, (L2-L1) % 7", across_nasm), 0, "B9 04 00"},
      {"shifted", with("mov cx, (L2-L1) >> 1", across), with("mov cx, (L2-L1) >> 1", across_nasm), 0, "B9 10 00"},
      {"negated and halved", with("mov cx, -(L2-L1)/2", across), with("mov cx, -(L2-L1)/2", across_nasm), 0,
       "B9 F0 FF"},
      {"halved, data", with("dw (L2-L1)/2", across), with("dw (L2-L1)/2", across_nasm), 0, "10 00"},
      // L1 at 7FFFh, L2 at 8000h.
      {"one apart across 8000h",
       {"mov cx, (L2 - L1) / 1", "db 7EFCh dup(90h)", "L1: nop", "L2: ret"},
       {"mov cx, (L2 - L1) / 1", "times 7EFCh db 90h", "L1: nop", "L2: ret"},
       0,
       "B9 01 00"},
      // P at 100h, C at 9105h: P - C is -9005h, below -8000h.
      {"P - C", with("P: mov ax, P - C", with("dw P - C", far_c)), with("P: mov ax, P - C", with("dw P - C", far_c_nasm)),
       0, "B8 FB 6F FB 6F"},
      {"-(C - P)", with("P: mov ax, -(C - P)", with("dw -(C - P)", far_c)),
       with("P: mov ax, -(C - P)", with("dw -(C - P)", far_c_nasm)), 0, "B8 FB 6F FB 6F"},
      {"OFFSET P - OFFSET C", with("P: mov ax, OFFSET P - OFFSET C", with("dw OFFSET P - OFFSET C", far_c)),
       with("P: mov ax, P - C", with("dw P - C", far_c_nasm)), 0, "B8 FB 6F FB 6F"},
      {"an EQU of P - C", with("D EQU P - C", with("P: mov ax, D", with("dw D", far_c))),
       with("D EQU P - C", with("P: mov ax, D", with("dw D", far_c_nasm))), 0, "B8 FB 6F FB 6F"},
      {"P - C in a displacement", with("P: mov ax, [bx + P - C]", far_c), with("P: mov ax, [bx + P - C]", far_c_nasm), 0,
       "8B 87 FC 6F"},
      {"a label past FFFFh", {"X: mov ax, X + 0FF00h"}, {"X: mov ax, X + 0FF00h"}, 0, "B8 00 00"},
      {"a label negated", with("mov ax, -C", far_c), with("mov ax, -C", far_c_nasm), 0, "B8 FD 6E"},
      // A number written as such keeps the range rule.
      {"a number below -8000h", {"mov ax, 256 - 37125"}, {}, 0, "", "cannot be evaluated"},
      {"a number past FFFFh", {"mov ax, 0FFFFh + 1"}, {}, 0, "", "cannot be evaluated"},
      {"a number below -8000h, data", {"dw -32769"}, {}, 0, "", "cannot be evaluated"},
      // "$" and a label at or above 8000h.
      {"X - $ at 8000h", {"db 7F00h dup(90h)", "X: mov ax, X - $"}, {"times 7F00h db 90h", "X: mov ax, X - $"}, 0x7F00,
       "B8 00 00"},
      {"X - $ at 8300h", {"db 8200h dup(90h)", "X: mov ax, X - $"}, {"times 8200h db 90h", "X: mov ax, X - $"}, 0x8200,
       "B8 00 00"},
      {"C - $ one byte back", {"db 8200h dup(90h)", "C: nop", "mov ax, C - $"},
       {"times 8200h db 90h", "C: nop", "mov ax, C - $"}, 0x8201, "B8 FF FF"},
      // A displacement of labels below -8000h: the passes settle on its 16 bits.
      {"[bx + L1 - L2], 8001h apart", {"L1: mov ax, [bx+L1-L2]", "db 7FFDh dup(90h)", "L2: ret"},
       {"L1: mov ax, [bx+L1-L2]", "times 7FFDh db 90h", "L2: ret"}, 0, "8B 87 FF 7F"},
      {"[bx + L1 - L2], 8000h apart", {"L1: mov ax, [bx+L1-L2]", "db 7FFCh dup(90h)", "L2: ret"},
       {"L1: mov ax, [bx+L1-L2]", "times 7FFCh db 90h", "L2: ret"}, 0, "8B 87 00 80"},
      // Label multiples that do not add up to 0, L1 at 8000h: 8000h + 8001h - 8002h.
      {"L1 + L2 - L3", {"mov ax, L1 + L2 - L3", "db 7EFDh dup(90h)", "L1: nop", "L2: nop", "L3: ret"},
       {"mov ax, L1 + L2 - L3", "times 7EFDh db 90h", "L1: nop", "L2: nop", "L3: ret"}, 0, "B8 FF 7F"},
  };
  for (const Row& r : rows) {
    std::string text = "#make_bin#\r\norg 100h\r\n";
    for (const std::string& l : r.lines) text += l + "\r\n";
    const CompileOutcome o = compile_text(text, testing_asm::default_switches);
    if (*r.bytes == 0) {
      ASSERT_FALSE(o.errors.empty()) << r.what << ": " << describe(o);
      EXPECT_NE(o.errors.front().find(r.report), std::string::npos) << r.what << ": " << o.errors.front();
      continue;
    }
    EXPECT_TRUE(o.errors.empty()) << r.what << ": " << describe(o);
    const std::size_t n = (std::string(r.bytes).size() + 1) / 3;
    ASSERT_GE(o.bytes.size(), r.at + n) << r.what << ": " << describe(o);
    EXPECT_EQ(testing_asm::hex_bytes({o.bytes.begin() + static_cast<std::ptrdiff_t>(r.at),
                                      o.bytes.begin() + static_cast<std::ptrdiff_t>(r.at + n)}),
              r.bytes)
        << r.what;
    expect_same_build(text, r.what);
    if (r.nasm_lines.empty()) continue;
    std::string nasm_text = "org 100h\n";
    for (const std::string& l : r.nasm_lines) nasm_text += l + "\n";
    const auto nasm = nasm_bytes(nasm_text);
    if (nasm) {
      EXPECT_TRUE(*nasm == o.bytes) << r.what << " (nasm): " << nasm->size() << " bytes, ours " << o.bytes.size();
    }
  }
}

// Two labels in different segments: each offset in its own segment, the
// value wrapped to 16 bits (100h - 9000h is 7100h), whether the two count as
// a difference or not.
TEST(LabelValues, OfTwoSegmentsWrapTo16Bits) {
  const std::string text = testing_asm::crlf_text({"#make_exe#", "sa segment", "db 9000h dup(0)", "h1: nop", "sa ends",
                                                   "sb segment", "db 100h dup(0)", "h2: mov ax, h2 - h1",
                                                   "dw h2 - h1", "mov ax, h1 - h2", "sb ends"});
  const CompileOutcome o = compile_text(text, testing_asm::default_switches);
  EXPECT_TRUE(o.errors.empty()) << describe(o);
  // sb starts at the paragraph after sa's 9001h bytes.
  const std::size_t h2 = 0x9010 + 0x100;
  ASSERT_GE(o.bytes.size(), h2 + 8) << describe(o);
  EXPECT_EQ(testing_asm::hex_bytes({o.bytes.begin() + h2, o.bytes.begin() + h2 + 8}), "B8 00 71 00 71 B8 00 8F");
  expect_same_build(text, "two segments");
}

// A chain of `links` forward jumps "jb Tj" / 124 bytes / the next jump / "Tj:": each reaches its
// label short only while the next jump is short; the last one jumps over 200 bytes. The plain
// passes grow one jump per pass from the last, so from some 48 links on only the holding of the
// jumps (every jump short and only growing) settles them.
std::string jump_chain(int links) {
  std::string s = "#make_bin#\r\norg 100h\r\n";
  for (int j = 1; j <= links; ++j) {
    s += "jb T" + std::to_string(j) + "\r\n";
    if (j > 1) s += "T" + std::to_string(j - 1) + ":\r\n";
    s += j == links ? "db 200 dup(90h)\r\n" : "db 124 dup(90h)\r\n";
  }
  return s + "T" + std::to_string(links) + ": ret\r\n";
}

// Its bytes: every jump near (JNB over a near JMP), 129 bytes on to its label, the last 200.
std::vector<std::uint8_t> jump_chain_bytes(int links) {
  std::vector<std::uint8_t> v;
  for (int j = 1; j <= links; ++j) {
    const std::uint8_t rel = j == links ? 200 : 129;
    v.insert(v.end(), {0x73, 0x03, 0xE9, rel, 0x00});
    v.insert(v.end(), j == links ? 200u : 124u, 0x90);
  }
  v.push_back(0xC3);
  return v;
}

TEST(SettlingSizes, JumpChainsTheHeldJumpsSettleAreBuilt) {
  for (const int links : {60, 150}) {
    const CompileOutcome plain = compile_text(jump_chain(links), plain_passes);
    EXPECT_FALSE(settled(plain)) << links << " links: the plain passes settle them";
    const CompileOutcome o = compile_text(jump_chain(links), testing_asm::default_switches);
    EXPECT_TRUE(o.errors.empty()) << links << " links: " << describe(o);
    EXPECT_LE(o.passes, 5) << links << " links";
    EXPECT_TRUE(o.bytes == jump_chain_bytes(links)) << links << " links: " << o.bytes.size() << " bytes";
  }
}

TEST(SettlingSizes, SameBuildAsThePlainPassesOnRandomSources) {
  for (std::uint32_t seed = 5001; seed <= 5400; ++seed)
    expect_same_build(testing_asm::random_source(seed), "seed " + std::to_string(seed));
}

TEST(SettlingSizes, SameBuildAsThePlainPassesOnProgramsOfEverySize) {
  for (const int lines : {40, 150, 600, 2000})
    for (std::uint32_t seed = 1; seed <= 4; ++seed)
      expect_same_build(asm_sources::student_program(lines, seed),
                        std::to_string(lines) + " lines, seed " + std::to_string(seed));
}

}  // namespace
}  // namespace zx
