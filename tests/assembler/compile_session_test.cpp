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

namespace zx {
namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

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
  std::deque<double> times{100.0, 100.047};
  CompileSession::Result result{};
  int passes = 0;

  CompileHooks hooks() {
    CompileHooks h;
    h.prompter = &prompts;
    h.hand_over = &hand_over;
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
    if (!source.empty()) r.source_file = dir / source;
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
  for (int i = 1; i < 119; ++i) text += ",0";
  text += "\nL2: NOP\n";
  t.run(text);
  EXPECT_EQ(t.passes, 50);
  EXPECT_EQ(t.errors(), (std::vector<std::string>{"(-1) 50 passes, sizes did not settle."}));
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
  while (s.run_slice(10) == CompileSession::Result::Running && t.a.current_line_index < 100) ++slices;
  EXPECT_GT(slices, 1);
  ASSERT_TRUE(s.running());
  const std::int32_t stopped_at = t.a.current_line_index;
  s.cancel();
  EXPECT_EQ(s.run_slice(10), CompileSession::Result::Aborted);
  EXPECT_EQ(t.a.current_line_index, stopped_at);
  EXPECT_EQ(t.status(), std::vector<std::string>{}) << "an abort adds no status line";
  EXPECT_FALSE(t.a.bCOMPILING);
  EXPECT_FALSE(std::filesystem::exists(t.folder.output_dir() / "0000.bin"));
}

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
  t.run("org 100h\nmov ax, 5\nret\n", true, true, "prog.asm");
  EXPECT_TRUE(t.errors().empty());
  const auto out = t.folder.output_dir() / "prog.com_";
  EXPECT_EQ(read_file(out), (std::vector<std::uint8_t>{0xB8, 0x05, 0x00, 0xC3}));
  EXPECT_EQ(t.a.sOUTPUT_FILE, out.string());
  EXPECT_EQ(t.status(), (std::vector<std::string>{"Assembled in 1 passes. Time spent: 0.047 seconds.",
                                                  "\"prog.com_\" is assembled successfully into 4 bytes.",
                                                  "Symbol table is saved: \"prog.com_.symbol.txt\""}));
  EXPECT_TRUE(std::filesystem::exists(t.folder.output_dir() / "prog.com_.symbol.txt"));
  EXPECT_EQ(t.hand_over.calls, (std::vector<std::string>{"entries off", "show status", "hide status", "show emulator",
                                                         "load prog.com_ shown", "entries on"}));
  EXPECT_EQ(read_file(t.folder.backup_file()).size(), std::string("org 100h\nmov ax, 5\nret\n").size());
}

}  // namespace
}  // namespace zx
