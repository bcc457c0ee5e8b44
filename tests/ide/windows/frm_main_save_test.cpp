// The editor's save and a file that another program changes on disk after the editor read it or
// last saved it.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "ide/windows/frm_main.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

// What another program does to the file between the editor's read (or save) and its next save.
enum class OnDisk { Untouched, Replaced, RewrittenLonger, RewrittenSameSize, Deleted };
struct ChangedCase {
  const char* name;
  OnDisk change;
  bool afterASave = false;  // the editor saved the file once before the change
  bool yes = false;         // the answer, when asked
};
void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.name; }

class EditorChangedOnDisk : public ::testing::TestWithParam<ChangedCase> {
 protected:
  EditorChangedOnDisk() : folder(root), w(folder) { w.show(); }
  void typeText(const char* text) {
    w.txtInput->setFocus();
    w.txtInput->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.txtInput, text);
  }
  bool save() {
    std::string path = w.sOpenedFile();
    return w.save_source_file(path);
  }

  testing::TempFolder temp;
  const fs::path root = temp.path();
  RecordingMessageSink messages;
  ScopedMessageSink useMessages{messages};
  ScriptedPrompter prompter;
  ScopedPrompter usePrompter{prompter};
  ProgramFolder folder;
  frmMain w;
};

// A changed file is saved over only when the user says so; No keeps both (the other program's
// file as it left it, the editor's text unsaved). A file as it was, or one that is gone, is saved
// without a question, and so is the next save after a save.
TEST_P(EditorChangedOnDisk, SaveAsksFirst) {
  const ChangedCase& c = GetParam();
  const fs::path p = root / "a.asm";
  temp.write("a.asm", "old\r\n");
  ASSERT_TRUE(w.openSourceFile(p.string()));
  if (c.afterASave) {
    typeText("x");
    ASSERT_TRUE(save());
  }
  switch (c.change) {
    case OnDisk::Untouched: break;
    case OnDisk::Replaced:
      temp.write("theirs", "theirs\r\n");
      fs::rename(root / "theirs", p);
      break;
    case OnDisk::RewrittenLonger: temp.write("a.asm", temp.read("a.asm") + "; more\r\n"); break;
    case OnDisk::RewrittenSameSize: {
      std::string same = temp.read("a.asm");
      same[0] = 'O';
      temp.write("a.asm", same);
      // Written later than the editor's look, as another program would: a time of its own.
      const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
      break;
    }
    case OnDisk::Deleted: fs::remove(p); break;
  }
  const bool changed = c.change != OnDisk::Untouched && c.change != OnDisk::Deleted;
  const std::string theirs = temp.read("a.asm");
  typeText("y");
  const std::string mine = w.sourceBytes();
  prompter.asked.clear();
  prompter.answers.push_back(c.yes);
  const bool saved = !changed || c.yes;
  EXPECT_EQ(save(), saved);
  EXPECT_EQ(prompter.asked,
            changed ? std::vector<std::string>{"question: the file changed on disk since it was opened or saved: save over it?\r\n " +
                                               p.string() + " "}
                    : std::vector<std::string>{});
  EXPECT_EQ(temp.read("a.asm"), saved ? mine : theirs);
  EXPECT_EQ(w.sourceBytes(), mine);
  EXPECT_EQ(w.is_source_modified(), !saved);
  if (!saved) return;
  // The version saved is the one the next save expects.
  typeText("z");
  prompter.asked.clear();
  EXPECT_TRUE(save());
  EXPECT_EQ(prompter.asked, std::vector<std::string>{});
  EXPECT_EQ(temp.read("a.asm"), w.sourceBytes());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EditorChangedOnDisk,
    ::testing::Values(ChangedCase{"untouched", OnDisk::Untouched}, ChangedCase{"replaced_no", OnDisk::Replaced},
                      ChangedCase{"replaced_yes", OnDisk::Replaced, false, true},
                      ChangedCase{"rewritten_longer_no", OnDisk::RewrittenLonger},
                      ChangedCase{"rewritten_same_size_no", OnDisk::RewrittenSameSize},
                      ChangedCase{"deleted", OnDisk::Deleted},
                      ChangedCase{"untouched_after_a_save", OnDisk::Untouched, true},
                      ChangedCase{"replaced_after_a_save_no", OnDisk::Replaced, true},
                      ChangedCase{"rewritten_after_a_save_yes", OnDisk::RewrittenLonger, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
