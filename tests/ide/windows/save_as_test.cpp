// "save as..." with a name where something stands already: a file there (or the file a link there
// points to) is replaced only once the user says Yes to the question that names it, and No changes
// nothing; what no save can replace (a folder, a FIFO) is offered no question, and the refusal
// gives the host's reason. The same cases run on the offscreen platform and, built into a program
// of its own, under a real X server.
#include <gtest/gtest.h>

#include <QAction>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ide/windows/editor_on_a_file.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

enum class There { Nothing, File, ReadOnlyFile, LinkToAFile, LinkToAReadOnlyFile, LinkToAMissingFile, TheOpenedFile, Folder, Fifo };

struct SaveAsCase {
  const char* name;
  There there;
  bool yes = false;  // the answer, when asked
  // The refusal after the name ("" when the save goes through or is not tried).
  const char* refusal = "";
};
void PrintTo(const SaveAsCase& c, std::ostream* os) { *os << c.name; }

class SaveAs : public testing::EditorOnAFile, public ::testing::WithParamInterface<SaveAsCase> {};

TEST_P(SaveAs, ReplacesOnlyWhatTheUserSaysYesTo) {
  const SaveAsCase& c = GetParam();
  open("; mine\r\n");
  w.txtInput->moveCursor(QTextCursor::End);
  QTest::keyClicks(w.txtInput, "nop");
  const std::string mine = w.sourceBytes();
  // The name typed in the box, and the file a save to it writes.
  fs::path name = root / "b.asm", written = name;
  switch (c.there) {
    case There::Nothing: break;
    case There::File: temp.write("b.asm", "theirs\r\n"); break;
    case There::ReadOnlyFile:
      temp.write("b.asm", "theirs\r\n");
      fs::permissions(name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      break;
    case There::LinkToAFile:
    case There::LinkToAReadOnlyFile:
      temp.write("real.asm", "theirs\r\n");
      if (c.there == There::LinkToAReadOnlyFile) fs::permissions(root / "real.asm", fs::perms::owner_read);
      fs::create_symlink("real.asm", name);
      written = root / "real.asm";
      break;
    case There::LinkToAMissingFile:
      fs::create_symlink("missing.asm", name);
      written = root / "missing.asm";
      break;
    case There::TheOpenedFile: name = written = path; break;
    case There::Folder: fs::create_directory(name); break;
    case There::Fifo: ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); break;
  }
  const std::string theirs = fs::is_regular_file(written) ? temp.read(written.filename().string()) : "";
  const bool readOnly = c.there == There::ReadOnlyFile || c.there == There::LinkToAReadOnlyFile;
  const bool asked = c.there == There::File || c.there == There::LinkToAFile || c.there == There::TheOpenedFile || readOnly;
  const bool saved = (!asked || c.yes) && !*c.refusal;
  prompter.inputs.push_back(name.string());
  prompter.answers.push_back(c.yes);
  messages.entries.clear();
  w.mnuSaveAs->trigger();
  // The question names the file the save would write: through a link, the file it points to.
  // One that no one may write to is one question that says both.
  const bool linked = c.there == There::LinkToAFile || c.there == There::LinkToAReadOnlyFile;
  const std::string named = linked ? name.string() + " -> " + written.string() : name.string();
  std::vector<std::string> questions{"input: where to?"};
  if (asked) questions.push_back("question: " + named + (readOnly ? " exists and is read-only: replace it?" : " exists: replace it?"));
  EXPECT_EQ(prompter.asked, questions);
  // Enter answers No.
  EXPECT_EQ(prompter.defaults, asked ? std::vector<DefaultAnswer>{DefaultAnswer::No} : std::vector<DefaultAnswer>{});
  EXPECT_EQ(messages.texts(), saved      ? std::vector<std::string>{"saved to " + name.string()}
                              : *c.refusal ? std::vector<std::string>{"error saving: \r\n" + name.string() + c.refusal}
                                           : std::vector<std::string>{});
  if (c.there == There::Folder) {
    EXPECT_TRUE(fs::is_directory(name));
  }
  if (c.there == There::Fifo) {
    EXPECT_TRUE(fs::is_fifo(name));
  }
  if (c.there != There::Folder && c.there != There::Fifo) {
    EXPECT_EQ(fs::exists(written) ? temp.read(written.filename().string()) : "(none)",
              saved ? mine : fs::exists(written) ? theirs : "(none)");
  }
  EXPECT_EQ(fs::is_symlink(name), linked || c.there == There::LinkToAMissingFile);
  EXPECT_EQ(w.sOpenedFile(), saved ? name.string() : path.string());
  EXPECT_EQ(w.is_source_modified(), !saved);
  EXPECT_EQ(w.sourceBytes(), mine);
  if (c.there != There::TheOpenedFile) {
    EXPECT_EQ(slurp(), "; mine\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SaveAs,
    ::testing::Values(SaveAsCase{"a_new_name", There::Nothing}, SaveAsCase{"a_file_no", There::File},
                      SaveAsCase{"a_file_yes", There::File, true},
                      SaveAsCase{"a_read_only_file_no", There::ReadOnlyFile},
                      SaveAsCase{"a_read_only_file_yes", There::ReadOnlyFile, true},
                      SaveAsCase{"a_link_to_a_read_only_file_yes", There::LinkToAReadOnlyFile, true},
                      SaveAsCase{"a_link_to_another_file_no", There::LinkToAFile},
                      SaveAsCase{"a_link_to_another_file_yes", There::LinkToAFile, true},
                      SaveAsCase{"a_link_to_a_missing_file", There::LinkToAMissingFile},
                      SaveAsCase{"the_opened_file_no", There::TheOpenedFile},
                      SaveAsCase{"the_opened_file_yes", There::TheOpenedFile, true},
                      SaveAsCase{"a_folder", There::Folder, true, " is a folder: is a directory"},
                      SaveAsCase{"a_fifo", There::Fifo, true, " is a FIFO: not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
