// What a compile keeps while it runs: the line lists without spare room, the
// listing's source lines as one text, the replay records' words in place,
// and the kept operand records, each giving back what it was given.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "assembler/compile_session.h"
#include "assembler/line_replay.h"
#include "assembler/line_texts.h"
#include "assembler/size_model.h"
#include "differential.h"
#include "foundation/temp_folder.h"
#include "foundation/messages.h"

namespace zx {
namespace {

TEST(LineTexts, GivesBackEachLineAsPushed) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"", "", ""},
      {"nop"},
      {"mov ax, 1", "", "L1: jmp L1", "  spaced  ", ""},
      {std::string(5000, 'x'), "y"},
  };
  for (const auto& lines : cases) {
    LineTexts t;
    t.reserve(lines.size(), 4);  // less than the characters: the text grows
    for (const std::string& l : lines) t.push_back(l);
    ASSERT_EQ(t.size(), lines.size());
    EXPECT_EQ(t.empty(), lines.empty());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(t[i], lines[i]) << i;
    EXPECT_EQ(t.lines(), lines);
    if (!lines.empty()) {
      t.pop_back();
      EXPECT_EQ(t.lines(), std::vector<std::string>(lines.begin(), lines.end() - 1));
      t.push_back("new");
      EXPECT_EQ(t[t.size() - 1], "new");
    }
    t.release();
    EXPECT_TRUE(t.empty());
  }
}

// The words of a replay record: in place up to kInline, else allocated; a
// larger room reuses a block that is large enough, and a move hands the
// words over (AddressSanitizer sees every block freed once).
TEST(RecordWords, FewWordsInPlaceMoreInOneBlockThatIsReused) {
  RecordWords w;
  const void* in_place = w.get();
  w.room(RecordWords::kInline);
  EXPECT_EQ(static_cast<const void*>(w.get()), in_place);
  w.get()[0] = 7;
  w.get()[1] = 8;
  RecordWords moved(std::move(w));
  EXPECT_EQ(moved.get()[0], 7);
  EXPECT_EQ(moved.get()[1], 8);

  moved.room(6);
  const std::int32_t* block = moved.get();
  EXPECT_NE(static_cast<const void*>(block), static_cast<const void*>(&moved));
  for (int i = 0; i < 6; ++i) moved.get()[i] = i;
  moved.room(4);  // fits in the block it has
  EXPECT_EQ(moved.get(), block);
  RecordWords other;
  other = std::move(moved);
  EXPECT_EQ(other.get(), block);
  EXPECT_EQ(other.get()[5], 5);
  other.room(1);  // back in place: the block is freed
  other.get()[0] = 3;
  EXPECT_EQ(other.get()[0], 3);
  other.room(9);
  other.get()[8] = 1;
}

struct SessionRun {
  testing::TempFolder dir;
  ProgramFolder folder{dir.path()};
  Assembler a;
  ScriptedPrompter prompts;  // every question answered No: nothing is written or shown

  CompileSession::Result run(const std::string& text) {
    CompileHooks h;
    h.prompter = &prompts;
    h.clock = [] { return 100.0; };
    CompileRequest r;
    r.text = text;
    CompileSession s(a, folder, r, h);
    return s.run_to_end();
  }
};

// A program whose macro adds lines and whose labels and jumps are replayed
// in the later passes.
std::string program_with_macro(int blocks) {
  std::string s = "twice macro v\n  add ax, v\n  add ax, v\nendm\norg 100h\n";
  for (int i = 0; i < blocks; ++i) {
    const std::string n = std::to_string(i);
    s += "P" + n + ": mov cx, 3\n  twice " + n + "\n  jz F" + n + "\n  db " + std::to_string(60 + i % 70) +
         " dup(90h)\nF" + n + ": loop P" + n + "\n";
  }
  return s + "ret\n";
}

TEST(CompileMemory, TheListsThePassesKeepHaveNoSpareRoomAndTheSourceLinesAreFreed) {
  SessionRun t;
  ASSERT_EQ(t.run(program_with_macro(40)), CompileSession::Result::Finished);
  EXPECT_TRUE(t.a.lst_Source.empty());
  EXPECT_EQ(t.a.lst_Source.capacity(), 0u) << "the source's lines are freed when the passes begin";
  EXPECT_GT(t.a.lst_Precompiled.size(), 40u * 6);
  EXPECT_EQ(t.a.lst_Precompiled.capacity(), t.a.lst_Precompiled.size());
  EXPECT_GT(t.a.lst_ORIG.size(), 40u * 5);
  EXPECT_EQ(t.a.lst_ORIG[0], "twice macro v");
}

TEST(CompileMemory, TheFirstSymbolTableKeepsRoomForItsRowsAlone) {
  Assembler a;
  a.bCOMPILING = true;
  a.lst_Precompiled = {"L1: nop", "", "", "v db 1", "", "", "L2:", "", ""};
  a.begin_primary_symbols();
  std::size_t budget = kAllLines;
  bool ok = false;
  a.fill_primary_symbols(budget, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(a.primary_symbol_table.count(), 3);
  EXPECT_EQ(a.primary_symbol_table.rows().capacity(), 3u) << "no row per line";
}

// Replayed lines give what assembling them gives: the labels they define (at
// their offsets, with their sizes, types and segments), and the text of a
// message made after them (the line past the end of the segment, replayed
// in the last pass).
TEST(CompileMemory, ReplayedLinesDefineTheirLabelsAndKeepTheirText) {
  const std::vector<std::string> texts = {
      program_with_macro(30),
      "org 100h\nbig: db 0FEF0h dup(0)\n" + program_with_macro(30),
  };
  for (const std::string& text : texts) {
    std::vector<std::string> outputs;
    for (const bool replay : {false, true}) {
      SessionRun t;
      t.a.replay_unchanged_lines = replay;
      t.run(text);
      if (replay) {
        EXPECT_GT(t.a.replayed_lines(), 100u);
      }
      std::string o;
      for (const SymbolRecord& s : t.a.primary_symbol_table.rows())
        o += s.name + " " + std::to_string(s.offset) + " " + std::to_string(s.size) + " " + s.type + " " +
             s.segment + "\n";
      for (const std::string& e : t.a.report.lstErr) o += e + "\n";
      for (const std::string& e : t.a.report.lstStatus) o += e + "\n";
      outputs.push_back(o);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    if (text != texts[0]) {
      EXPECT_NE(outputs[1].find("segment offset is over FFFFh: db 60 dup(90h)\n"), std::string::npos) << outputs[1];
    }
  }
}

// A line's operands are read once and kept: a later pass takes the kept
// records, and a message it makes names each operand as written, as a fresh
// reading does (the values of these lines are out of range only once the
// first pass has placed the labels).
TEST(CompileMemory, KeptOperandRecordsNameTheOperandsAsWritten) {
  const std::vector<std::string> lines = {
      "int L2 - L1", "int  L2-L1", "out L2-L1, al", "in al, L2-L1", "enter L2-L1, 1",
  };
  for (const std::string& line : lines) {
    const std::string text = "L1: jmp L\n  " + line + "\ndb 300 dup(0)\nL2: nop\nL: nop\n";
    std::vector<std::string> errors;
    for (const bool once : {false, true}) {
      SessionRun t;
      t.a.read_operands_once = once;
      t.run(text);
      std::string e;
      for (const std::string& x : t.a.report.lstErr) e += x + "\n";
      errors.push_back(e);
    }
    EXPECT_EQ(errors[0], errors[1]) << line;
    EXPECT_NE(errors[1].find("L2"), std::string::npos) << line << ": " << errors[1];
  }
}

// A replayed line leaves the jump note its assembly left (its place, its
// label, its lengths), from which the last pass's trace of each line is made:
// the traces are the same with the replay on and off. (A value whose size
// follows a difference of labels is sized by the labels alone: its note's
// place is read for jumps only.)
TEST(CompileMemory, ReplayedLinesLeaveTheJumpNotesOfTheirAssembly) {
  std::uint64_t replayed = 0;
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    const std::string text = testing_asm::random_source(seed);
    std::vector<std::string> traces;
    for (const bool replay : {true, false}) {
      Assembler a;
      a.replay_unchanged_lines = replay;
      testing_asm::compile_on(a, text);
      if (replay) replayed += a.replayed_lines();
      std::string t;
      if (a.size_model) {
        for (const LineTrace& l : a.size_model->lines)
          t += std::to_string(l.loc_before) + " " + std::to_string(l.jump_row) + " " +
               (l.form == static_cast<std::uint8_t>(Assembler::NoteForm::Jump) ? std::to_string(l.jump_at) : "-") +
               " " + std::to_string(l.short_len) + " " + std::to_string(l.near_len) + " " +
               std::to_string(l.emitted_len) + " " + std::to_string(l.form) + "\n";
      }
      traces.push_back(t);
    }
    EXPECT_EQ(traces[0], traces[1]) << "seed " << seed;
  }
  EXPECT_GT(replayed, 250u);
}

}  // namespace
}  // namespace zx
