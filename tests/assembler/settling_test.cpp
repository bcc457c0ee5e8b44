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
