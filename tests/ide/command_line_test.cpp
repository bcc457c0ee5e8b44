// The command line: the file it names, found and opened where its extension sends it.
#include "ide/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/messages.h"
#include "foundation/temp_folder.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

// `text` is the raw command line passed to unquote_command_line, and `path` is the path it must
// give back.
struct Quote {
  const char* name;
  const char* text;
  const char* path;
};

class UnquoteTest : public ::testing::TestWithParam<Quote> {};

TEST_P(UnquoteTest, Unquote) { EXPECT_EQ(unquote_command_line(GetParam().text), GetParam().path); }

// Blanks around an unquoted path are trimmed. A quoted path keeps its inner blanks and drops
// everything after the closing quote. An unclosed quote runs to the end of the text. Blanks alone,
// or a lone quote, give an empty path.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnquoteTest,
    ::testing::Values(Quote{"plain", "  a.asm  ", "a.asm"}, Quote{"quoted_with_blank", "\"my files/a.asm\"", "my files/a.asm"},
                      Quote{"quoted_then_words", "\"a b.asm\" more words", "a b.asm"},
                      Quote{"unclosed_quote", "\"a.asm", "a.asm"}, Quote{"blanks_only", "   ", ""},
                      Quote{"lone_quote", "\"", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Two folders are made inside one temporary folder. The targets record each hand-over as "edit",
// "load" or "binary" followed by the path, so a test can compare both the order and the
// destination of every file.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    launch = d / "launch";
    program = d / "program";
    fs::create_directories(launch);
    fs::create_directories(program);
    targets.launch_dir = launch;
    targets.program_dir = program;
    targets.open_in_editor = [this](const std::string& p) { calls.push_back("edit " + p); };
    targets.load_in_emulator = [this](const std::string& p, bool binary) {
      calls.push_back((binary ? "binary " : "load ") + p);
    };
  }
  testing::TempFolder d;
  fs::path launch, program;
  CommandLineTargets targets;
  std::vector<std::string> calls;
  ScriptedPrompter prompter_;
  // `use_` is built from `prompter_` and declared after it, so it is destroyed before it. The
  // messages checked in `prompter_.asked` come through this pair.
  ScopedPrompter use_{prompter_};
};

// a.asm exists in both folders, and the launch copy wins. prog.com exists only in the program
// folder, and the words after its quoted name are ignored. data.dat goes to the binary loader. An
// absolute path is used as it is.
TEST_F(CommandLineTest, RelativePathsLookInTheLaunchFolderFirstThenTheProgramFolder) {
  d.write("launch/a.asm", "");
  d.write("program/a.asm", "");
  d.write("program/prog.com", "");
  d.write("launch/data.dat", "");
  PROCESS_CMD_Line("a.asm", targets);
  PROCESS_CMD_Line("\"prog.com\" -x", targets);
  PROCESS_CMD_Line("data.dat", targets);
  PROCESS_CMD_Line((program / "a.asm").string(), targets);
  EXPECT_EQ(calls, (std::vector<std::string>{"edit " + (launch / "a.asm").string(),
                                             "load " + (program / "prog.com").string(),
                                             "binary " + (launch / "data.dat").string(),
                                             "edit " + (program / "a.asm").string()}));
  EXPECT_TRUE(prompter_.asked.empty());
}

TEST_F(CommandLineTest, MissingFilesFoldersAndFifosAreRefusedWithAMessage) {
  fs::create_directories(launch / "sub.asm");
  // mkfifo makes a named pipe: the name exists, but it is neither a folder nor a regular file.
  ASSERT_EQ(::mkfifo((launch / "pipe.asm").c_str(), 0600), 0);
  EXPECT_EQ(PROCESS_CMD_Line("none.asm", targets), std::nullopt);
  EXPECT_EQ(PROCESS_CMD_Line("sub.asm", targets), std::nullopt);
  EXPECT_EQ(PROCESS_CMD_Line("pipe.asm", targets), std::nullopt);
  // An empty command line also gives nullopt but adds no message, which is why four refusals
  // produce three messages.
  EXPECT_EQ(PROCESS_CMD_Line("", targets), std::nullopt);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(prompter_.asked, (std::vector<std::string>{"message: file not found:\r\nnone.asm",
                                                       "message: is a directory:\r\nsub.asm",
                                                       "message: not a regular file:\r\npipe.asm"}));
}

}  // namespace
}  // namespace zx
