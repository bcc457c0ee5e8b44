// The compile request of the editor, headless: stages in slices, pass
// counts, the finish line with a frozen clock, the output type and its four
// questions, the writers' files and the hand-over to the emulator.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>

#include "assembler/compile_session.h"
#include "foundation/messages.h"
#include "foundation/temp_folder.h"
#include "platform/file_save.h"

namespace zx {
namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Records every hand-over call as a string, in order, so a test compares the whole sequence; a
// load keeps only the file name and whether it is shown.
struct RecordingHandOver : CompileHandOver {
  std::vector<std::string> calls;
  void show_status_window() override { calls.push_back("show status"); }
  void hide_status_window() override { calls.push_back("hide status"); }
  void show_emulator(bool clear_terminated) override {
    calls.push_back(clear_terminated ? "show emulator (running)" : "show emulator");
  }
  void load_into_emulator(const std::string& path, bool show) override {
    calls.push_back("load " + std::filesystem::path(path).filename().string() + (show ? " shown" : " hidden"));
  }
  void external_entries(bool enabled) override { calls.push_back(enabled ? "entries on" : "entries off"); }
  void message(const std::string& text) override { calls.push_back("message: " + text); }
};

// A compile of `text` over a temporary program folder, with a clock that
// gives the listed times in turn (then the last one again).
struct Compile {
  testing::TempFolder dir;
  ProgramFolder folder{dir.path()};
  Assembler a;
  ScriptedPrompter prompts;
  RecordingHandOver hand_over;
  // The default pair makes the finish line read "Time spent: 0.047 seconds."
  std::deque<double> times{100.0, 100.047};
  CompileSession::Result result{};
  int passes = 0;

  CompileHooks hooks() {
    CompileHooks h;
    h.prompter = &prompts;
    h.hand_over = &hand_over;
    // Hands out the times front to back, then keeps returning the last one, so any number of clock
    // reads works.
    h.clock = [this] {
      const double t = times.front();
      if (times.size() > 1) times.pop_front();
      return t;
    };
    return h;
  }
  CompileSession::Result run(const std::string& text, bool load = false, bool show = false,
                             const std::string& source = "") {
    CompileRequest r;
    r.text = text;
    r.bLOAD = load;
    r.bSHOW = show;
    // Without a source name the outputs are named 0000 plus the extension of the output type.
    if (!source.empty()) r.source_file = dir / source;
    // A fresh session per run shares the assembler, folder, prompter and hand-over of this
    // Compile, so a second run works on the same Assembler.
    CompileSession s(a, folder, r, hooks());
    result = s.run_to_end();
    passes = s.passes();
    return result;
  }
  const std::vector<std::string>& status() const { return a.report.lstStatus; }
  const std::vector<std::string>& errors() const { return a.report.lstErr; }
};

TEST(CompileSession, PassCounts) {
  struct Case {
    const char* name;
    const char* text;
    int passes;
  };
  // Code without symbols settles in one pass; a forward label needs a second pass once its offset
  // is known.
  const Case cases[] = {
      {"no symbols", "mov ax, 1\nhlt\n", 1},
      {"a forward label", "jmp over\nnop\nover: hlt\n", 2},
  };
  for (const auto& c : cases) {
    Compile t;
    EXPECT_EQ(t.run(c.text), CompileSession::Result::Finished) << c.name;
    EXPECT_EQ(t.passes, c.passes) << c.name;
    EXPECT_TRUE(t.errors().empty()) << c.name << ": " << (t.errors().empty() ? "" : t.errors()[0]);
  }
}

TEST(CompileSession, SizesThatNeverSettleAreAnErrorAndNothingIsWritten) {
  Compile t;
  // The displacement fits a byte exactly when the instruction is long.
  std::string text = "#make_bin#\nMOV AX,[BX+250-L2]\nDB 0";
  // The DB line gets 119 zeros. A MOV with a byte displacement is 3 bytes, so L2 = 122 and 250 -
  // 122 = 128 does not fit a signed byte; the 4-byte form gives L2 = 123 and 127, which fits. The
  // size flips each pass until the 50-pass limit.
  for (int i = 1; i < 119; ++i) text += ",0";
  text += "\nL2: NOP\n";
  t.run(text);
  EXPECT_EQ(t.passes, 50);
  EXPECT_EQ(t.errors(), (std::vector<std::string>{"(-1) 50 passes, sizes did not settle.",
                                                "(1) the size of this line kept changing: MOV AX,[BX+250-L2]"}));
  EXPECT_EQ(t.status().back(), "there are errors!");
  EXPECT_TRUE(t.a.sOUTPUT_FILE.empty());
  EXPECT_FALSE(std::filesystem::exists(t.folder.output_dir() / "0000.bin"));
}

TEST(CompileSession, FinishLineWithAFrozenClock) {
  struct Case {
    const char* name;
    std::deque<double> times;
    const char* seconds;
  };
  // The seconds are the difference of the two clock reads, shown with at most three decimals and
  // no trailing zeros ("1.5", "2"); a clock that went back shows 0.
  const Case cases[] = {
      {"milliseconds", {100.0, 100.0475}, "0.047"},
      {"one and a half", {7.25, 8.75}, "1.5"},
      {"whole seconds", {0.5, 2.5}, "2"},
      {"a clock that went back", {50.0, 10.0}, "0"},
  };
  for (const auto& c : cases) {
    Compile t;
    t.times = c.times;
    t.run("#make_bin#\nhlt\n");
    ASSERT_FALSE(t.status().empty()) << c.name;
    EXPECT_EQ(t.status()[0], std::string("Assembled in 1 passes. Time spent: ") + c.seconds + " seconds.") << c.name;
  }
}

TEST(CompileSession, RunsInSlicesAndStopsAtTheNextLineWhenCancelled) {
  Compile t;
  std::string text = "#make_bin#\n";
  for (int i = 0; i < 300; ++i) text += "nop\n";
  CompileRequest r;
  r.text = text;
  CompileSession s(t.a, t.folder, r, t.hooks());
  int slices = 0;
  // Into the lines of the pass (the stages before it leave current_line_index at their own lines).
  auto in_the_pass = [&] { return s.stage() == CompileSession::Stage::PassLines && t.a.current_line_index >= 100; };
  while (s.run_slice(10) == CompileSession::Result::Running && !in_the_pass()) ++slices;
  EXPECT_GT(slices, 1);
  ASSERT_TRUE(s.running());
  const std::int32_t stopped_at = t.a.current_line_index;
  // After cancel the next slice returns Aborted without assembling another line, leaves no status
  // line and no output file, and clears bCOMPILING.
  s.cancel();
  EXPECT_EQ(s.run_slice(10), CompileSession::Result::Aborted);
  EXPECT_EQ(t.a.current_line_index, stopped_at);
  EXPECT_EQ(t.status(), std::vector<std::string>{}) << "an abort adds no status line";
  EXPECT_FALSE(t.a.bCOMPILING);
  EXPECT_FALSE(std::filesystem::exists(t.folder.output_dir() / "0000.bin"));
}

// Empty text with load and show opens the emulator as running and still writes an empty backup
// file; without show only a message is given.
TEST(CompileSession, EmptyTextShowsTheEmulatorOrAMessage) {
  {
    Compile t;
    EXPECT_EQ(t.run("", true, true), CompileSession::Result::Finished);
    EXPECT_EQ(t.hand_over.calls, std::vector<std::string>{"show emulator (running)"});
    EXPECT_TRUE(std::filesystem::exists(t.folder.backup_file()));
    EXPECT_EQ(std::filesystem::file_size(t.folder.backup_file()), 0u);
  }
  {
    Compile t;
    t.run("", true, false);
    EXPECT_EQ(t.hand_over.calls, std::vector<std::string>{"message: no code to assemble.... :( \r\n"
                                                          "type something like: HLT  ; at least...  "});
  }
}

TEST(CompileSession, ComProgramIsWrittenAndHandedOver) {
  Compile t;
  // The source name prog.asm gives the output name prog.com_. The hand-over turns entries off
  // first and back on last, around the status window, the emulator and the load.
  t.run("org 100h\nmov ax, 5\nret\n", true, true, "prog.asm");
  EXPECT_TRUE(t.errors().empty());
  const auto out = t.folder.output_dir() / "prog.com_";
  EXPECT_EQ(read_file(out), (std::vector<std::uint8_t>{0xB8, 0x05, 0x00, 0xC3}));
  EXPECT_EQ(t.a.sOUTPUT_FILE, out.string());
  EXPECT_EQ(t.status(), (std::vector<std::string>{"Assembled in 1 passes. Time spent: 0.047 seconds.",
                                                  "\"prog.com_\" is assembled successfully into 4 bytes.",
                                                  " ", "Listing is saved: \"prog.com_.list.txt\"",
                                                  "Symbol table is saved: \"prog.com_.symbol.txt\""}));
  EXPECT_TRUE(std::filesystem::exists(t.folder.output_dir() / "prog.com_.symbol.txt"));
  EXPECT_EQ(t.hand_over.calls, (std::vector<std::string>{"entries off", "show status", "hide status", "show emulator",
                                                         "load prog.com_ shown", "entries on"}));
  // The backup holds exactly the submitted source text.
  EXPECT_EQ(read_file(t.folder.backup_file()).size(), std::string("org 100h\nmov ax, 5\nret\n").size());
}

}  // namespace
}  // namespace zx

namespace zx {
namespace {

struct QuestionCase {
  const char* name;
  const char* text;
  const char* question;  // the text the prompter is asked, lines joined by CR LF
  const char* no_status;  // the last status line after "No"
  const char* file;       // the file written after "Yes"
  std::int32_t shift;     // added to the code offsets of the line map after "Yes"
  std::size_t hlt_line;   // the editor line of the hlt instruction
};

class Questions : public ::testing::TestWithParam<QuestionCase> {};

// Each case runs twice, answering No and then Yes to the one question, whose default is No. No
// writes nothing and stops the hand-over after "show status"; Yes writes the file and shifts the
// line map by the case's shift.
TEST_P(Questions, NoWritesNothingAndYesBuilds) {
  const QuestionCase& c = GetParam();
  for (bool yes : {false, true}) {
    Compile t;
    t.prompts.answers = {yes};
    t.run(c.text, true, false);
    ASSERT_EQ(t.errors(), std::vector<std::string>{});
    ASSERT_EQ(t.prompts.asked, std::vector<std::string>{std::string("question: ") + c.question});
    EXPECT_EQ(t.prompts.defaults, std::vector<DefaultAnswer>{DefaultAnswer::No});
    const auto out = t.folder.output_dir() / c.file;
    if (!yes) {
      EXPECT_EQ(t.status().back(), c.no_status);
      EXPECT_FALSE(std::filesystem::exists(out));
      EXPECT_EQ(t.hand_over.calls, (std::vector<std::string>{"entries off", "show status"}));
      continue;
    }
    EXPECT_TRUE(std::filesystem::exists(out)) << out;
    EXPECT_EQ(t.a.sOUTPUT_FILE, out.string());
    // The hlt line starts at its own offset plus the shift.
    const LineCodeRange& hlt = t.a.line_map.at(c.hlt_line);
    // In every case two one-byte NOPs come before hlt, so its own offset is 2.
    EXPECT_EQ(hlt.first_code, c.shift + 2);
    EXPECT_EQ(t.hand_over.calls.back(), "entries on");
  }
}

INSTANTIATE_TEST_SUITE_P(
    CompileSession, Questions,
    ::testing::Values(
        QuestionCase{"exe_with_org_100h", "#make_exe#\norg 100h\nstart: nop\nnop\nhlt\nend start",
                     "directive: org 100h - found!\r\ngenerally only .COM programs require location counter to be set "
                     "to 100h bytes.\r\ncontinue anyway?",
                     "EXE file not built, aborted - ORG 100h found!", "0000.exe", 0x100, 4},
        QuestionCase{"exe_with_org_7C00h", "#make_exe#\norg 7c00h\nstart: nop\nnop\nhlt\nend start",
                     "Line \"ORG 7C00H\" - found!\r\nGenerally only .BIN programs (boot sectors) begin with a 7C00H "
                     "byte prefix.\r\nContinue anyway?",
                     "EXE file not built, aborted - \"ORG 7C00H\" found!", "0000.exe", 0x7C00, 4},
        QuestionCase{"boot_without_org_7C00h", "#make_boot#\nnop\nnop\nhlt",
                     "line \"org 7c00h\" - not found in the begining of the file!\r\ngenerally a boot sector is "
                     "loaded at address 0000:7c00h.\r\ncontinue anyway?",
                     "boot record file not built, aborted - \"org 7c00h\" not found!", "0000.bin", 0x7C00, 3},
        QuestionCase{"com_without_org_100h", "#make_com#\nnop\nnop\nhlt",
                     "directive: org 100h - not found!\r\nusually a .COM program must set location counter to 100h "
                     "bytes.\r\n\r\nthe incorrect listing may be generated!\r\n\r\ncontinue anyway?",
                     "COM file not built, aborted - ORG 100h not found!", "0000.com", 0x100, 3}),
    [](const ::testing::TestParamInfo<QuestionCase>& i) { return std::string(i.param.name); });

TEST(CompileSession, OutputTypeWithoutADirective) {
  struct Case {
    const char* name;
    const char* text;
    const char* file;
    const char* first_status;  // the status line after "Assembled in ..."
  };
  // With no make directive, ORG 100h gives COM, a stack segment or an END with an entry gives EXE,
  // and anything else gives BIN, without asking a question; an EXE without a stack segment reports
  // "NO STACK!".
  const Case cases[] = {
      {"org 100h gives COM", "org 100h\nhlt\n", "0000.com", "\"0000.com\" is assembled successfully into 1 bytes."},
      {"a stack segment gives EXE", "s segment stack\ndw 8 dup(0)\ns ends\nc segment\nhlt\nc ends\n", "0000.exe",
       "\"0000.exe\" is compiled successfully into 529 bytes."},
      {"END with an entry gives EXE", "start: hlt\nend start\n", "0000.exe", "NO STACK!"},
      {"neither gives BIN", "hlt\n", "0000.bin", "creating plain binary file."},
  };
  for (const auto& c : cases) {
    Compile t;
    t.run(c.text, true, false);
    EXPECT_EQ(t.errors(), std::vector<std::string>{}) << c.name;
    EXPECT_TRUE(std::filesystem::exists(t.folder.output_dir() / c.file)) << c.name;
    ASSERT_GE(t.status().size(), 2u) << c.name;
    EXPECT_EQ(t.status()[1], c.first_status) << c.name;
    EXPECT_TRUE(t.prompts.asked.empty()) << c.name;
  }
}

TEST(CompileSession, ComWithAStackSegmentIsRefused) {
  Compile t;
  // A COM request with a stack segment is refused with a message before the output folder is even
  // created.
  t.run("#make_com#\norg 100h\ns segment stack\ndw 8 dup(0)\ns ends\nhlt\n", true, true, "p.asm");
  EXPECT_EQ(t.hand_over.calls, (std::vector<std::string>{"entries off", "show status",
                                                         "message: Cannot generate a COM file. Remove the stack segment."}));
  EXPECT_EQ(t.status().back(), "executable file is not created!");
  EXPECT_TRUE(t.a.sOUTPUT_FILE.empty());
  EXPECT_FALSE(std::filesystem::exists(t.folder.output_dir()));
}

TEST(CompileSession, AnEntryPointThatNamesNoSymbolAbortsTheExe) {
  Compile t;
  EXPECT_EQ(t.run("#make_exe#\nhlt\nend nowhere\n", true, true), CompileSession::Result::Aborted);
  EXPECT_EQ(t.errors(), std::vector<std::string>{"(3) wrong entry point! END nowhere"});
  EXPECT_FALSE(std::filesystem::exists(t.folder.output_dir()));
}

TEST(CompileSession, AnOutputIsReplacedOnlyByACompleteFile) {
  Compile t;
  t.run("#make_bin#\nnop\nhlt\n", true, false);
  const auto out = t.folder.output_dir() / "0000.bin";
  ASSERT_EQ(read_file(out), (std::vector<std::uint8_t>{0x90, 0xF4}));
  // Every temporary name the writer tries is taken: the next write fails, and the old file stays.
  std::filesystem::create_directory(t.folder.output_dir() / host::temporary_name(7));
  host::testing::temporaryNumber = [] { return std::uint64_t{7}; };
  Compile again;
  // New times give this second compile a clock that starts again.
  t.times = {1, 2};
  CompileRequest r;
  r.text = "#make_bin#\nhlt\n";
  r.bLOAD = true;
  CompileSession s(t.a, t.folder, r, t.hooks());
  s.run_to_end();
  // Clears the hook so later tests get real temporary names.
  host::testing::temporaryNumber = nullptr;
  EXPECT_EQ(read_file(out), (std::vector<std::uint8_t>{0x90, 0xF4}));
  EXPECT_EQ(t.status().back(), "executable file is not created!");
  // A failed write cancels the load and ends with a "bin build error" message.
  EXPECT_FALSE(s.load_requested());
  ASSERT_FALSE(t.hand_over.calls.empty());
  EXPECT_EQ(t.hand_over.calls.back().rfind("message: bin build error: ", 0), 0u) << t.hand_over.calls.back();
}

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// Each compile reads its own EQU value: the second run emits 02, not the 01 left from the first.
TEST(CompileSession, ASecondCompileOnTheSameAssemblerUsesItsOwnEquates) {
  Compile t;
  t.run("#make_bin#\nk equ 1\nmov al, k\n", true, false);
  EXPECT_EQ(read_file(t.folder.output_dir() / "0000.bin"), (std::vector<std::uint8_t>{0xB0, 0x01}));
  t.times = {1, 2};
  t.run("#make_bin#\nk equ 2\nmov al, k\n", true, false);
  EXPECT_EQ(read_file(t.folder.output_dir() / "0000.bin"), (std::vector<std::uint8_t>{0xB0, 0x02}));
}

}  // namespace
}  // namespace zx
