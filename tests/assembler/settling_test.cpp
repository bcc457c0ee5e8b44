// The passes come to rest in a few, whatever the program's length: between
// two passes the jumps' lengths are worked out from the pass's trace (on,
// by default), and the build is the one the plain passes make wherever those
// come to rest within their 50 passes (off: each pass from the table of the
// pass before).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../bench/asm_sources.h"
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
