// The compile session's units: every stage that walks over the lines takes a
// bounded number of them per unit and keeps its place, and the compile it
// makes is the one of whole stages, line for line and file for file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "../bench/asm_sources.h"
#include "differential.h"

namespace zx {
namespace {

using testing_asm::CompileOutcome;
using testing_asm::describe;
using testing_asm::Lcg;

// An include file with an equate, a macro and code, and one that includes it.
const char* const kDefsInclude =
    "INC_K equ 7\r\n"
    "incput macro v\r\n"
    "  mov bx, v\r\n"
    "  incinner v\r\n"
    "endm\r\n"
    "incinner macro w\r\n"
    "  db w\r\n"
    "endm\r\n";
const char* const kOuterInclude = "include defs.inc\r\nmov cx, INC_K\r\n";

// Lines put into a random source at random places: includes, equates,
// macros that call macros (further sweeps), COMMENT blocks, simplified
// directives; and lines that fail in the preparation or the passes.
const char* const kExtras[] = {
    "include defs.inc\r\nincput 9",
    "include outer.inc\r\nincput INC_K",
    "E1 equ 5\r\nE2 = E1 + 2\r\nmov ax, E1*E2",
    "xput macro v\r\n  mov ax, v\r\nendm\r\nxput2 macro w\r\n  xput w\r\n  xput w+1\r\nendm\r\nxput2 3",
    "COMMENT * a block\r\n mov ax, 1\r\n still in it *",
    "page 60\r\ntitle some title",
    "db 'a long text', 13, 10, '$'",
    "nop ; a comment\r\n; a line of comment\r\n",
    "E3 equ $\r\njmp E3",  // "$" in an equate
    "T9Z: db 1500 dup(1, 2)",
};
const char* const kFailingExtras[] = {
    "dup_lbl: nop\r\ndup_lbl: nop",  // a duplicate declaration
    "include missing.inc",           // not found: the compile ends
    "mov ax, nowhere",                // an undefined name
    "END\r\nmov ax, 1",               // code after END
    "bad macro x\r\n db x\r\n",       // no ENDM
    "COMMENT ! never closed",         // an unterminated comment block
    ".exit",
};

// A program of `blocks` blocks: equates, a macro, data, labels and jumps.
std::string program_of(int blocks) {
  std::string s = "org 100h\r\nK equ 3\r\nputk macro v\r\n  mov ax, v\r\n  add ax, K\r\nendm\r\n";
  for (int i = 0; i < blocks; ++i) {
    const std::string n = std::to_string(i);
    s += "E" + n + " equ " + n + "\r\n";
    s += "V" + n + " db 1, 2, 'x'\r\n";
    s += "L" + n + ": putk E" + n + "\r\n";
    s += "; a comment\r\n";
    s += "loop L" + n + "\r\n";
  }
  return s + "ret\r\n";
}

// A random source (the even seeds: a program of a few blocks, which mostly
// builds) with a few of the lines above put in.
std::string random_source_with_extras(std::uint32_t seed) {
  std::string text = seed % 2 ? testing_asm::random_source(seed) : program_of(2 + static_cast<int>(seed % 40));
  Lcg r{seed * 7919u + 3u};
  for (int n = r.below(4); n > 0; --n) {
    // After a random line end, past the first three lines (the output type and the equates).
    std::size_t at = 0;
    for (int k = 3 + r.below(30); k > 0; --k) {
      const std::size_t next = text.find("\r\n", at);
      if (next == std::string::npos) break;
      at = next + 2;
    }
    // Each at most once (an include twice defines its macros twice).
    const char* extra = r.one_in(5) ? kFailingExtras[r.below(static_cast<int>(std::size(kFailingExtras)))]
                                    : kExtras[r.below(static_cast<int>(std::size(kExtras)))];
    if (text.find(extra) == std::string::npos) text.insert(at, std::string(extra) + "\r\n");
  }
  return text;
}

// The files a compile left in the output folder, each with the date of its
// making taken out (the stamp is the clock's second).
std::map<std::string, std::string> output_files(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::ifstream f(e.path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    for (std::size_t at = bytes.find("[ 2"); at != std::string::npos; at = bytes.find("[ 2", at + 1))
      if (bytes.compare(at + 12, 6, "  --  ") == 0) bytes.replace(at, 29, "[ date ] ");
    files[e.path().filename().string()] = bytes;
  }
  return files;
}

struct UnitsCompile {
  CompileOutcome outcome;
  std::map<std::string, std::string> files;
  std::size_t units = 0;
  std::size_t most_lines = 0;
};

// A program folder with the include files.
struct FolderWithIncludes {
  testing::TempFolder dir;
  ProgramFolder folder{dir.path()};
  FolderWithIncludes() {
    std::filesystem::create_directories(folder.inc_dir());
    std::ofstream(folder.inc_dir() / "defs.inc", std::ios::binary) << kDefsInclude;
    std::ofstream(folder.inc_dir() / "outer.inc", std::ios::binary) << kOuterInclude;
  }
};

// A compile of `text` in `folder` (whose output folder it empties first), by
// units of `lines_per_unit` lines, or with whole stages for 0.
UnitsCompile compile_by_units(Assembler& a, const ProgramFolder& folder, const std::string& text,
                              std::size_t lines_per_unit) {
  std::filesystem::remove_all(folder.output_dir());
  a.slice_stages = lines_per_unit != 0;
  a.lines_per_unit = lines_per_unit;
  testing_asm::QuietCompile quiet(text);
  CompileSession session(a, folder, quiet.request, quiet.hooks);
  UnitsCompile c;
  CompileOutcome& o = c.outcome;
  // A unit at a time, as the bench and a slow window take them.
  while (session.run_slice(1) == CompileSession::Result::Running) {
  }
  o.result = static_cast<int>(session.result());
  o.passes = session.passes();
  testing_asm::read_results(a, o);
  c.files = output_files(folder.output_dir());
  c.units = session.units();
  c.most_lines = session.most_lines_in_a_unit();
  return c;
}

UnitsCompile compile_by_units(const ProgramFolder& folder, const std::string& text, std::size_t lines_per_unit) {
  Assembler a;
  return compile_by_units(a, folder, text, lines_per_unit);
}

std::string file_names(const std::map<std::string, std::string>& files) {
  std::string s;
  for (const auto& [name, bytes] : files) s += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
  return s;
}

// Random sources with includes, equates, macros, comment blocks and errors,
// cut into units of 1 to 4 lines and compiled with whole stages: the same
// lines, tables, messages, listing and files.
TEST(CompileUnits, UnitsOfAFewLinesMakeTheCompileOfWholeStages) {
  int written = 0, failed = 0;
  const FolderWithIncludes place;
  for (std::uint32_t seed = 1; seed <= 160; ++seed) {
    const std::string text = random_source_with_extras(seed);
    const UnitsCompile whole = compile_by_units(place.folder, text, 0);
    const UnitsCompile units = compile_by_units(place.folder, text, 1 + seed % 4);
    ASSERT_TRUE(whole.outcome == units.outcome) << "seed " << seed << "\n" << text << "\nwhole stages: "
                                                << describe(whole.outcome) << "by units: " << describe(units.outcome);
    ASSERT_TRUE(whole.files == units.files) << "seed " << seed << "\nwhole stages:" << file_names(whole.files)
                                            << "\nby units:" << file_names(units.files);
    EXPECT_GT(units.units, whole.units) << "seed " << seed;
    written += whole.files.empty() ? 0 : 1;
    failed += whole.outcome.errors.empty() ? 0 : 1;
  }
  // Both ends are met: programs built with their files, and compiles that end in errors.
  EXPECT_GT(written, 40);
  EXPECT_GT(failed, 60);
}

// The listing and symbol files written a unit's rows at a time are the files
// written whole, with the same status lines, by units of any size.
TEST(CompileUnits, FilesWrittenInPartsAreTheFilesWrittenWhole) {
  int written = 0;
  const FolderWithIncludes place;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    const std::string text = random_source_with_extras(seed);
    Assembler whole_files, in_parts;
    whole_files.write_files_in_parts = false;
    const UnitsCompile whole = compile_by_units(whole_files, place.folder, text, 1 + seed % 3);
    const UnitsCompile parts = compile_by_units(in_parts, place.folder, text, seed % 3);
    ASSERT_TRUE(whole.outcome == parts.outcome) << "seed " << seed << "\n" << text << "\nwhole files: "
                                                << describe(whole.outcome) << "in parts: " << describe(parts.outcome);
    ASSERT_TRUE(whole.files == parts.files) << "seed " << seed << "\nwhole files:" << file_names(whole.files)
                                            << "\nin parts:" << file_names(parts.files);
    ASSERT_EQ(whole_files.report.lstStatus, in_parts.report.lstStatus) << "seed " << seed;
    written += whole.files.size() >= 3 ? 1 : 0;
  }
  EXPECT_GT(written, 15) << "programs built with their listing and symbol file";
}

// The compile after another on the same assembler, by units (which take the
// first one's lines and tables apart), is the compile of a new assembler.
TEST(CompileUnits, ASecondCompileByUnitsIsTheCompileOfANewAssembler) {
  const FolderWithIncludes place;
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    Assembler kept;
    compile_by_units(kept, place.folder, random_source_with_extras(seed + 1000), 3);
    const std::string text = random_source_with_extras(seed);
    const UnitsCompile again = compile_by_units(kept, place.folder, text, 1 + seed % 5);
    const UnitsCompile fresh = compile_by_units(place.folder, text, 0);
    ASSERT_TRUE(again.outcome == fresh.outcome) << "seed " << seed << "\n" << text << "\nnew assembler: "
                                                << describe(fresh.outcome) << "again: " << describe(again.outcome);
    ASSERT_TRUE(again.files == fresh.files) << "seed " << seed;
  }
}

TEST(CompileUnits, ExamplesAreTheSameByUnits) {
  const FolderWithIncludes place;
  for (const auto& path : testing_asm::example_sources()) {
    const std::string text = testing_asm::read_text(path);
    const UnitsCompile whole = compile_by_units(place.folder, text, 0);
    const UnitsCompile units = compile_by_units(place.folder, text, 3);
    EXPECT_TRUE(whole.outcome == units.outcome) << path.filename() << "\nwhole stages: " << describe(whole.outcome)
                                                << "by units: " << describe(units.outcome);
    EXPECT_TRUE(whole.files == units.files) << path.filename();
    EXPECT_FALSE(units.files.empty()) << path.filename();
  }
}

// The units of each stage of a compile run by single units.
struct StageUnits {
  std::map<CompileSession::Stage, std::size_t> units;
  std::size_t most_lines = 0;
  std::size_t symbols = 0;
  bool written = false;
};

StageUnits stage_units(Assembler& a, const std::string& text, std::size_t lines_per_unit) {
  testing::TempFolder dir;
  const ProgramFolder folder{dir.path()};
  a.lines_per_unit = lines_per_unit;
  testing_asm::QuietCompile quiet(text, false);
  CompileSession s(a, folder, quiet.request, quiet.hooks);
  StageUnits r;
  for (;;) {
    const CompileSession::Stage stage = s.stage();
    ++r.units[stage];
    if (s.run_slice(1) != CompileSession::Result::Running) break;
  }
  r.most_lines = s.most_lines_in_a_unit();
  r.symbols = static_cast<std::size_t>(a.primary_symbol_table.count());
  r.written = !a.sOUTPUT_FILE.empty() && a.report.lstErr.empty();
  return r;
}

StageUnits stage_units(const std::string& text, std::size_t lines_per_unit) {
  Assembler a;
  return stage_units(a, text, lines_per_unit);
}

// No unit takes more than its lines, and every stage that walks over the
// lines takes as many units as its lines need: none does the work of the
// whole program in one step.
TEST(CompileUnits, EveryStageOverTheLinesTakesBoundedUnits) {
  using Stage = CompileSession::Stage;
  const int blocks = 400;
  const std::size_t source_lines = 6 + 5 * blocks;
  const std::size_t per_unit = 16;
  const StageUnits r = stage_units(program_of(blocks), per_unit);
  ASSERT_TRUE(r.written);
  EXPECT_EQ(r.most_lines, per_unit);
  // The source's lines (the preprocessed ones are more: each call adds one).
  for (const Stage stage : {Stage::Split, Stage::Include, Stage::Equ, Stage::Precompile, Stage::PrimarySymbols,
                            Stage::Listing})
    EXPECT_GE(r.units.at(stage), source_lines / per_unit) << "stage " << static_cast<int>(stage);
  // Two sweeps: the one that expands the calls and the one that finds none.
  EXPECT_GE(r.units.at(Stage::MacroSweep), 2 * source_lines / per_unit);
  EXPECT_GE(r.units.at(Stage::SymbolFile), r.symbols / per_unit);
  EXPECT_GE(r.symbols, 2u * blocks);
  // The table the second pass replaced: its rows (its index of plain numbers goes at once).
  EXPECT_GE(r.units.at(Stage::PassTable), r.symbols / per_unit);

  // The end of a pass whose jumps moved: the walks over the lines' traces
  // (their sizes, their labels) and the rounds of the lay-out.
  const std::size_t jump_lines = 6 * 300 + 2;
  const StageUnits j = stage_units(asm_sources::loop_blocks(300), per_unit);
  ASSERT_TRUE(j.written);
  EXPECT_EQ(j.most_lines, per_unit);
  EXPECT_GE(j.units.at(Stage::PassEnd), 2 * jump_lines / per_unit);

  // A second compile on the same assembler takes the first one's lines,
  // tables and records apart.
  Assembler kept;
  ASSERT_TRUE(stage_units(kept, program_of(blocks), per_unit).written);
  const StageUnits again = stage_units(kept, program_of(blocks), per_unit);
  ASSERT_TRUE(again.written);
  EXPECT_EQ(again.most_lines, per_unit);
  EXPECT_GE(again.units.at(Stage::Leftovers), (3 * source_lines + 3 * r.symbols) / per_unit);
}

// The window's timer runs units until its time is over: a tick is bounded
// in time whatever the units it holds.
// A compile that asks nothing and hands nothing over, in a folder of its own;
// the test sets its clock.
struct QuietCompile {
  testing::TempFolder dir;
  const ProgramFolder folder{dir.path()};
  Assembler a;
  ScriptedPrompter prompts;
  CompileHandOver quiet;
  CompileHooks hooks;
  QuietCompile() {
    hooks.prompter = &prompts;
    hooks.hand_over = &quiet;
  }
};

TEST(CompileUnits, ATimedSliceEndsWhenItsTimeIsOver) {
  QuietCompile c;
  double t = 0;
  c.hooks.clock = [&t] { return t += 0.001; };  // every reading 1 ms later
  CompileRequest request;
  request.text = program_of(100);
  CompileSession s(c.a, c.folder, request, c.hooks);
  ASSERT_EQ(s.run_for(std::chrono::milliseconds(20)), CompileSession::Result::Running);
  EXPECT_GE(s.units(), 10u);
  EXPECT_LE(s.units(), 21u);
  // Every tick: at least one unit, at most as many as its time holds (one
  // more where the sum of the readings falls short of the end by a rounding).
  std::size_t before = s.units(), most = 0, ticks = 1;
  while (s.run_for(std::chrono::milliseconds(20)) == CompileSession::Result::Running) {
    EXPECT_GE(s.units() - before, 1u);
    most = std::max(most, s.units() - before);
    before = s.units();
    ++ticks;
  }
  EXPECT_LE(most, 21u);
  EXPECT_GT(ticks, 10u);
  EXPECT_EQ(s.result(), CompileSession::Result::Finished);
}

// Units far shorter than the slice: the clock is read after runs of them
// (far fewer readings than units), and a slice still ends within a run of
// them past its time, not at the request's end.
TEST(CompileUnits, ShortUnitsReadTheClockSeldomAndTheSliceStillEnds) {
  QuietCompile c;
  const CompileSession* session = nullptr;
  std::size_t readings = 0;
  c.hooks.clock = [&] {  // every unit takes 1 us
    ++readings;
    return session == nullptr ? 0.0 : static_cast<double>(session->units()) * 1e-6;
  };
  CompileRequest request;
  request.text = program_of(400);
  CompileSession s(c.a, c.folder, request, c.hooks);
  session = &s;
  std::size_t before = 0, ticks = 0;
  while (s.run_for(std::chrono::milliseconds(2)) == CompileSession::Result::Running) {
    ++ticks;
    // 2 ms: 2000 units, and at most a run of 64 more.
    EXPECT_GE(s.units() - before, 2000u);
    EXPECT_LE(s.units() - before, 2000u + 64u);
    before = s.units();
  }
  EXPECT_GE(ticks, 2u);
  EXPECT_LE(readings * 8, s.units()) << readings << " readings for " << s.units() << " units";
  EXPECT_EQ(s.result(), CompileSession::Result::Finished);
}

// A cancel stops the request at the next unit, also in the middle of a
// stage over the lines.
TEST(CompileUnits, ACancelInAStageStopsAtTheNextUnit) {
  using Stage = CompileSession::Stage;
  for (const Stage stage : {Stage::Split, Stage::Include, Stage::Equ, Stage::Precompile, Stage::MacroSweep,
                            Stage::PrimarySymbols}) {
    testing::TempFolder dir;
    const ProgramFolder folder{dir.path()};
    Assembler a;
    a.lines_per_unit = 8;
    ScriptedPrompter prompts;
    CompileHandOver quiet;
    CompileHooks hooks;
    hooks.prompter = &prompts;
    hooks.hand_over = &quiet;
    CompileRequest request;
    request.text = program_of(50);
    CompileSession s(a, folder, request, hooks);
    while (s.stage() != stage) ASSERT_EQ(s.run_slice(1), CompileSession::Result::Running);
    ASSERT_EQ(s.run_slice(1), CompileSession::Result::Running);
    ASSERT_EQ(s.stage(), stage) << "the stage is not done in one unit";
    s.cancel();
    std::size_t more = 0;
    while (s.run_slice(1) == CompileSession::Result::Running) ++more;
    EXPECT_LE(more, 1u) << "stage " << static_cast<int>(stage);
    EXPECT_EQ(s.result(), CompileSession::Result::Aborted) << "stage " << static_cast<int>(stage);
    EXPECT_TRUE(a.sOUTPUT_FILE.empty());
  }
}

}  // namespace
}  // namespace zx
