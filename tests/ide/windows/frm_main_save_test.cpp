// The editor's save and a file that another program changes on disk after the editor read it or
// last saved it.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "ide/windows/frm_main.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

// What another program does to the file between the editor's read (or save) and its next save.
enum class OnDisk {
  Untouched,
  Replaced,
  RewrittenLonger,
  RewrittenSameSize,
  // As many bytes, then its times set back as they were (touch -r, cp -p): only the change time,
  // which no program sets, tells.
  RewrittenSameSizeTimesSetBack,
  Deleted
};
struct ChangedCase {
  const char* name;
  OnDisk change;
  bool afterASave = false;  // the editor saved the file once before the change
  bool yes = false;         // the answer, when asked
  bool againWhileAsked = false;  // the other program rewrites the file again while the question is up
};
void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.name; }

// The scripted answers, with something done while each question is up.
class ActingPrompter : public ScriptedPrompter {
 public:
  using ScriptedPrompter::ask_yes_no;
  bool ask_yes_no(std::string_view question, std::string_view title) override {
    if (whileAsked) std::exchange(whileAsked, nullptr)();
    return ScriptedPrompter::ask_yes_no(question, title);
  }
  std::function<void()> whileAsked;
};

// `p` rewritten in place with `bytes`, its access and modification times then set back as they
// were. This waits for the system's clock to move past the file's change time (a file system
// keeps times as coarse as its clock's ticks), so the rewrite has a change time of its own.
void rewriteTimesSetBack(const fs::path& p, const std::string& bytes) {
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  struct stat now {};
  do {
    std::ofstream(p, std::ios::binary) << bytes;
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    ASSERT_EQ(::stat(p.c_str(), &now), 0);
  } while (now.st_ctim.tv_sec == st.st_ctim.tv_sec && now.st_ctim.tv_nsec == st.st_ctim.tv_nsec);
  ASSERT_EQ(now.st_size, st.st_size);
  ASSERT_EQ(now.st_mtim.tv_sec, st.st_mtim.tv_sec);
  ASSERT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
}

class SaveTest : public ::testing::Test {
 protected:
  SaveTest() : folder(root), w(folder) { w.show(); }
  void typeText(const char* text) {
    w.txtInput->setFocus();
    w.txtInput->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.txtInput, text);
  }
  bool save() {
    std::string path = w.sOpenedFile();
    return w.save_source_file(path);
  }
  // Typed in and saved again: the version just saved is asked about no more, and the file
  // `saved` (under the temporary folder) holds the text.
  void expectSavedAgainWithoutAQuestion(const std::string& saved) {
    typeText("z");
    prompter.asked.clear();
    EXPECT_TRUE(save());
    EXPECT_EQ(prompter.asked, std::vector<std::string>{});
    EXPECT_EQ(temp.read(saved), w.sourceBytes());
  }

  testing::TempFolder temp;
  const fs::path root = temp.path();
  RecordingMessageSink messages;
  ScopedMessageSink useMessages{messages};
  ActingPrompter prompter;
  ScopedPrompter usePrompter{prompter};
  ProgramFolder folder;
  frmMain w;
};

class EditorChangedOnDisk : public SaveTest, public ::testing::WithParamInterface<ChangedCase> {};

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
    case OnDisk::RewrittenSameSizeTimesSetBack: {
      std::string same = temp.read("a.asm");
      same[0] = 'O';
      rewriteTimesSetBack(p, same);
      break;
    }
    case OnDisk::Deleted: fs::remove(p); break;
  }
  const bool changed = c.change != OnDisk::Untouched && c.change != OnDisk::Deleted;
  std::string theirs = temp.read("a.asm");
  typeText("y");
  const std::string mine = w.sourceBytes();
  prompter.asked.clear();
  prompter.answers.push_back(c.yes);
  if (c.againWhileAsked) {
    // The answer is for the version the question was about, not for one written meanwhile.
    theirs += "; again\r\n";
    prompter.whileAsked = [&] { temp.write("a.asm", theirs); };
  }
  const bool saved = (!changed || c.yes) && !c.againWhileAsked;
  EXPECT_EQ(save(), saved);
  if (c.againWhileAsked) {
    EXPECT_EQ(messages.texts().back(), "error saving: \r\nthe file changed on disk meanwhile; it stays as it is");
  }
  EXPECT_EQ(prompter.asked,
            changed ? std::vector<std::string>{"question: the file changed on disk since it was opened or saved: save over it?\r\n " +
                                               p.string() + " "}
                    : std::vector<std::string>{});
  EXPECT_EQ(temp.read("a.asm"), saved ? mine : theirs);
  EXPECT_EQ(w.sourceBytes(), mine);
  EXPECT_EQ(w.is_source_modified(), !saved);
  if (!saved) return;
  // The version saved is the one the next save expects.
  expectSavedAgainWithoutAQuestion("a.asm");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EditorChangedOnDisk,
    ::testing::Values(ChangedCase{"untouched", OnDisk::Untouched}, ChangedCase{"replaced_no", OnDisk::Replaced},
                      ChangedCase{"replaced_yes", OnDisk::Replaced, false, true},
                      ChangedCase{"rewritten_longer_no", OnDisk::RewrittenLonger},
                      ChangedCase{"rewritten_same_size_no", OnDisk::RewrittenSameSize},
                      ChangedCase{"rewritten_same_size_times_set_back_no", OnDisk::RewrittenSameSizeTimesSetBack},
                      ChangedCase{"rewritten_same_size_times_set_back_yes", OnDisk::RewrittenSameSizeTimesSetBack,
                                  false, true},
                      ChangedCase{"rewritten_same_size_times_set_back_after_a_save_no",
                                  OnDisk::RewrittenSameSizeTimesSetBack, true},
                      ChangedCase{"rewritten_again_while_asked_yes", OnDisk::RewrittenLonger, false, true, true},
                      ChangedCase{"rewritten_after_a_save_again_while_asked_yes", OnDisk::RewrittenLonger, true, true,
                                  true},
                      ChangedCase{"deleted", OnDisk::Deleted},
                      ChangedCase{"untouched_after_a_save", OnDisk::Untouched, true},
                      ChangedCase{"replaced_after_a_save_no", OnDisk::Replaced, true},
                      ChangedCase{"rewritten_after_a_save_yes", OnDisk::RewrittenLonger, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A link at the name of the file the editor has. One put at the name of the plain file it opened
// is never followed: the save names it and refuses, and whatever it points to stays (a missing
// file stays missing). A file opened through a link is saved into the file the link points to; a
// link that points elsewhere since, or a plain file in its place, is another file: the question
// names the link's target, and the answer is for that file.
enum class AtTheName { PlainFile, LinkToReal, LinkToMissing, LinkToVictim };
struct LinkCase {
  const char* name;
  AtTheName opened;  // at the name when the editor opened it
  AtTheName now;     // at the name when it saves
  bool yes = false;  // the answer, when asked
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class EditorLinkAtTheName : public SaveTest, public ::testing::WithParamInterface<LinkCase> {
 protected:
  // Puts `what` at the name a.asm.
  void put(AtTheName what) {
    std::error_code ec;
    fs::remove(root / "a.asm", ec);
    switch (what) {
      case AtTheName::PlainFile: temp.write("a.asm", "old\r\n"); break;
      case AtTheName::LinkToReal: fs::create_symlink("real.asm", root / "a.asm"); break;
      case AtTheName::LinkToMissing: fs::create_symlink("missing.asm", root / "a.asm"); break;
      case AtTheName::LinkToVictim: fs::create_symlink("victim.txt", root / "a.asm"); break;
    }
  }
  static const char* targetOf(AtTheName what) {
    switch (what) {
      case AtTheName::LinkToReal: return "real.asm";
      case AtTheName::LinkToMissing: return "missing.asm";
      case AtTheName::LinkToVictim: return "victim.txt";
      case AtTheName::PlainFile: break;
    }
    return "a.asm";
  }
};

TEST_P(EditorLinkAtTheName, IsFollowedOnlyAsOpened) {
  const LinkCase& c = GetParam();
  const fs::path p = root / "a.asm";
  temp.write("real.asm", "old\r\n");
  temp.write("victim.txt", "victim\r\n");
  put(c.opened);
  ASSERT_TRUE(w.openSourceFile(p.string()));
  typeText("x");
  const std::string mine = w.sourceBytes();
  if (c.now != c.opened) put(c.now);
  const fs::path target = root / targetOf(c.now);
  const std::string before = fs::exists(target) ? temp.read(targetOf(c.now)) : "(none)";
  prompter.answers.push_back(c.yes);
  // A link put at the name of a plain file: refused, named with its target.
  const bool refused = c.opened == AtTheName::PlainFile && c.now != AtTheName::PlainFile;
  const bool asked = !refused && c.now != c.opened;
  const bool saved = !refused && (!asked || c.yes);
  EXPECT_EQ(save(), saved);
  const std::string named = c.now == AtTheName::PlainFile ? p.string() : p.string() + " -> " + target.string();
  EXPECT_EQ(prompter.asked,
            asked ? std::vector<std::string>{"question: the file changed on disk since it was opened or saved: save over it?\r\n " +
                                             named + " "}
                  : std::vector<std::string>{});
  if (refused) {
    EXPECT_EQ(messages.texts().back(), "error saving: \r\n" + p.string() +
                                           ": a symbolic link now has the file's name; the save does not follow it\r\n -> " +
                                           target.string());
  }
  EXPECT_EQ(fs::exists(target) ? temp.read(targetOf(c.now)) : "(none)", saved ? mine : before);
  EXPECT_EQ(fs::is_symlink(p), c.now != AtTheName::PlainFile);
  EXPECT_EQ(w.is_source_modified(), !saved);
  if (!saved) return;
  // Saved again through the same name.
  expectSavedAgainWithoutAQuestion(targetOf(c.now));
}

INSTANTIATE_TEST_SUITE_P(
    Links, EditorLinkAtTheName,
    ::testing::Values(LinkCase{"plain_file", AtTheName::PlainFile, AtTheName::PlainFile},
                      LinkCase{"link_to_a_missing_file_put_at_a_plain_files_name", AtTheName::PlainFile,
                               AtTheName::LinkToMissing, true},
                      LinkCase{"link_to_another_file_put_at_a_plain_files_name", AtTheName::PlainFile,
                               AtTheName::LinkToVictim, true},
                      LinkCase{"opened_through_a_link", AtTheName::LinkToReal, AtTheName::LinkToReal},
                      LinkCase{"link_now_to_another_file_no", AtTheName::LinkToReal, AtTheName::LinkToVictim},
                      LinkCase{"link_now_to_another_file_yes", AtTheName::LinkToReal, AtTheName::LinkToVictim, true},
                      LinkCase{"link_now_to_a_missing_file_no", AtTheName::LinkToReal, AtTheName::LinkToMissing},
                      LinkCase{"plain_file_now_at_the_links_name_no", AtTheName::LinkToReal, AtTheName::PlainFile}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
