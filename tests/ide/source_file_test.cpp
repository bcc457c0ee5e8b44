// The editor's file work: safe save, block commands, extensions, command line.
#include "ide/source_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "foundation/messages.h"
#include "ide/file_size_limit.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/zx_ide_XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, ec);
    fs::remove_all(path, ec);
  }
  fs::path write(const std::string& name, std::string_view bytes) const {
    fs::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary) << bytes;
    return path / name;
  }
  fs::path path;
};

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// ---------------------------------------------------------------------------

TEST(SourceFileTest, SaveReplacesTheFileAndLeavesNoTemporaryFile) {
  TempDir d;
  const fs::path p = d.write("a.asm", "old text");
  ::chmod(p.c_str(), 0444);  // a read-only file is replaced as well
  EXPECT_EQ(save_source_bytes(p, std::string("new\r\n\x80", 6)), "");
  EXPECT_EQ(slurp(p), std::string("new\r\n\x80", 6));
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 1);
}

TEST(SourceFileTest, FailedSaveKeepsTheOldFileAndSaysWhy) {
  TempDir d;
  const fs::path p = d.write("a.asm", "old text");
  {
    // The new text cannot be written whole: the old file stays as it was, with nothing beside it.
    zx::testing::FileSizeLimit limit(16);
    EXPECT_EQ(save_source_bytes(p, std::string(4096, 'n')), "file too large");
  }
  EXPECT_EQ(slurp(p), "old text");
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 1);
  // Where the file cannot be: a missing folder, a parent that is a file, a folder in its place.
  EXPECT_EQ(save_source_bytes(d.path / "missing" / "a.asm", "x"), "no such file or directory");
  EXPECT_EQ(save_source_bytes(p / "b.asm", "x"), "not a directory");
  EXPECT_EQ(slurp(p), "old text");
  EXPECT_EQ(save_source_bytes(d.path, "x"), "is a directory");
}

TEST(SourceFileTest, ReadRefusesFoldersAndFifosWithoutBlocking) {
  TempDir d;
  const fs::path fifo = d.path / "pipe.asm";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(read_source_bytes(fifo).ok);
  EXPECT_EQ(read_source_bytes(fifo).error, "not a regular file");
  EXPECT_EQ(read_source_bytes(d.path).error, "is a directory");
  EXPECT_EQ(read_source_bytes(d.path / "none.asm").error, "no such file or directory");
  const ReadResult r = read_source_bytes(d.write("b.asm", std::string("x\0y", 3)));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, std::string("x\0y", 3));
}

// ---------------------------------------------------------------------------

struct Block {
  const char* name;
  const char* selection;
  const char* commented;
  const char* uncommented;
};

class BlockTest : public ::testing::TestWithParam<Block> {};

TEST_P(BlockTest, CommentAndUncomment) {
  EXPECT_EQ(comment_block(GetParam().selection), GetParam().commented);
  EXPECT_EQ(uncomment_block(GetParam().selection), GetParam().uncommented);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, BlockTest,
    ::testing::Values(Block{"empty", "", "", ""}, Block{"one_line", "mov ax, 1", ";mov ax, 1", "mov ax, 1"},
                      Block{"two_lines", "a\nb", ";a\n;b", "a\nb"},
                      Block{"ends_after_break", "a\n", ";a\n;", "a\n"},
                      Block{"blanks_and_two_semicolons", "   ;;x", ";   ;;x", "   ;x"},
                      Block{"semicolon_and_letter", ";x", ";;x", "x"},
                      Block{"tab_before_semicolon", "\t; c\nnop ; c", ";\t; c\n;nop ; c", "\t c\nnop ; c"},
                      Block{"cr_stays_with_its_line", "a\r\n;b", ";a\r\n;;b", "a\r\nb"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

struct Ext {
  const char* name;
  const char* path;
  const char* extension;
  Destination editor;
  Destination command_line;
};

class ExtensionTest : public ::testing::TestWithParam<Ext> {};

TEST_P(ExtensionTest, ExtensionAndDestination) {
  const auto& c = GetParam();
  EXPECT_EQ(extract_extension(c.path), c.extension);
  EXPECT_EQ(editor_destination(c.path, false), c.editor);
  EXPECT_EQ(command_line_destination(c.path), c.command_line);
}

constexpr auto E = Destination::Editor;
constexpr auto M = Destination::Emulator;
constexpr auto B = Destination::EmulatorBinary;

INSTANTIATE_TEST_SUITE_P(
    Paths, ExtensionTest,
    ::testing::Values(Ext{"asm_lower_case", "/w/t.asm", ".ASM", E, E}, Ext{"com", "prog.com", ".COM", M, M},
                      Ext{"exe_underscore", "out/x.exe_", ".EXE_", M, M}, Ext{"boot", "a.boot", ".BOOT", M, M},
                      Ext{"txt", "notes.TXT", ".TXT", E, E}, Ext{"inc", "a.inc", ".INC", E, E},
                      Ext{"h", "x.h", ".H", E, E}, Ext{"part_of_binf", "x.bi", ".BI", E, E},
                      Ext{"dat_binary_image", "x.dat", ".DAT", B, B}, Ext{"no_dot", "readme", "", E, M},
                      Ext{"dot_in_folder_only", "/my.dir/readme", "", E, M},
                      Ext{"backslash_folder_dot", "C:\\my.dir\\readme", "", E, M},
                      Ext{"boot_underscore", "a.boot_", ".BOOT_", B, B}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtensionTest, ForceToEditSendsUnknownExtensionsToTheEditor) {
  EXPECT_EQ(editor_destination("x.dat", true), Destination::Editor);
  EXPECT_EQ(editor_destination("x.com", true), Destination::Emulator);
}

// ---------------------------------------------------------------------------

struct Quote {
  const char* name;
  const char* text;
  const char* path;
};

class UnquoteTest : public ::testing::TestWithParam<Quote> {};

TEST_P(UnquoteTest, Unquote) { EXPECT_EQ(unquote_command_line(GetParam().text), GetParam().path); }

INSTANTIATE_TEST_SUITE_P(
    Texts, UnquoteTest,
    ::testing::Values(Quote{"plain", "  a.asm  ", "a.asm"}, Quote{"quoted_with_blank", "\"my files/a.asm\"", "my files/a.asm"},
                      Quote{"quoted_then_words", "\"a b.asm\" more words", "a b.asm"},
                      Quote{"unclosed_quote", "\"a.asm", "a.asm"}, Quote{"blanks_only", "   ", ""},
                      Quote{"lone_quote", "\"", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    launch = d.path / "launch";
    program = d.path / "program";
    fs::create_directories(launch);
    fs::create_directories(program);
    targets.launch_dir = launch;
    targets.program_dir = program;
    targets.open_in_editor = [this](const std::string& p) { calls.push_back("edit " + p); };
    targets.load_in_emulator = [this](const std::string& p, bool binary) {
      calls.push_back((binary ? "binary " : "load ") + p);
    };
  }
  TempDir d;
  fs::path launch, program;
  CommandLineTargets targets;
  std::vector<std::string> calls;
  ScriptedPrompter prompter_;
  ScopedPrompter use_{prompter_};
};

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
  ASSERT_EQ(::mkfifo((launch / "pipe.asm").c_str(), 0600), 0);
  EXPECT_EQ(PROCESS_CMD_Line("none.asm", targets), std::nullopt);
  EXPECT_EQ(PROCESS_CMD_Line("sub.asm", targets), std::nullopt);
  EXPECT_EQ(PROCESS_CMD_Line("pipe.asm", targets), std::nullopt);
  EXPECT_EQ(PROCESS_CMD_Line("", targets), std::nullopt);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(prompter_.asked, (std::vector<std::string>{"message: file not found:\r\nnone.asm",
                                                       "message: is a directory:\r\nsub.asm",
                                                       "message: not a regular file:\r\npipe.asm"}));
}

TEST(ExampleTest, NamesAndCaptions) {
  EXPECT_EQ(example_file_name(1), "1_sample.asm");
  EXPECT_EQ(example_file_name(5), "5_sample.asm");
  EXPECT_EQ(example_file_name(8), "LED_display_test.asm");
  EXPECT_EQ(example_file_name(10), "simple_io.asm");
  EXPECT_EQ(example_file_name(11), "");
  EXPECT_EQ(example_caption(99), "more examples...");
}

}  // namespace
}  // namespace zx
