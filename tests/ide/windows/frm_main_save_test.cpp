// The editor's save and a file that another program changes on disk after the editor read it or
// last saved it.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "ide/source_file.h"
#include "ide/windows/frm_main.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

// What another program does to the file between the editor's read (or save) and its next save,
// or while the save's question is up.
enum class OnDisk {
  Untouched,
  Replaced,
  RewrittenLonger,
  RewrittenSameSize,
  // As many bytes, then its times set back as they were (touch -r, cp -p): only the change time,
  // which no program sets, tells.
  RewrittenSameSizeTimesSetBack,
  Deleted,
  // What no save can replace: no question offers to save over it; the save is refused, names it
  // and gives the host's reason.
  Folder,
  Fifo,
  LinkToAnotherFile,
  Immutable,
  AppendOnly,
};
struct ChangedCase {
  const char* name;
  OnDisk change;
  bool afterASave = false;  // the editor saved the file once before the change
  bool yes = false;         // the answer, when asked
  OnDisk whileAsked = OnDisk::Untouched;  // what the other program does while the question is up
  // The refusal after the file's name ("" when the save goes through or is not tried).
  const char* refusal = "";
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

// The file's inode flags set to `flags` (FS_IMMUTABLE_FL, FS_APPEND_FL, 0): false where the user
// or the file system may not.
bool setFlags(const fs::path& p, int flags) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

class SaveTest : public ::testing::Test {
 protected:
  SaveTest() : folder(root), w(folder) { w.show(); }
  ~SaveTest() override {
    // A file left immutable or append-only could not be removed with its folder.
    if (fs::is_regular_file(root / "a.asm")) setFlags(root / "a.asm", 0);
  }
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

class EditorChangedOnDisk : public SaveTest, public ::testing::WithParamInterface<ChangedCase> {
 protected:
  // Does `what` to a.asm; false where this user may not (the inode flags need root).
  bool act(OnDisk what) {
    const fs::path p = root / "a.asm";
    switch (what) {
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
        EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
        break;
      }
      case OnDisk::RewrittenSameSizeTimesSetBack: {
        std::string same = temp.read("a.asm");
        same[0] = 'O';
        rewriteTimesSetBack(p, same);
        break;
      }
      case OnDisk::Deleted: fs::remove(p); break;
      case OnDisk::Folder:
        fs::remove(p);
        fs::create_directory(p);
        break;
      case OnDisk::Fifo:
        fs::remove(p);
        EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
        break;
      case OnDisk::LinkToAnotherFile:
        temp.write("victim.txt", "victim\r\n");
        fs::remove(p);
        fs::create_symlink("victim.txt", p);
        break;
      case OnDisk::Immutable: return setFlags(p, FS_IMMUTABLE_FL);
      case OnDisk::AppendOnly: return setFlags(p, FS_APPEND_FL);
    }
    return true;
  }
  // What a.asm is: its bytes, or the kind of file it is now.
  std::string atTheName() const {
    const fs::path p = root / "a.asm";
    if (fs::is_symlink(p)) return "link to " + fs::read_symlink(p).string();
    if (fs::is_directory(p)) return "folder";
    if (fs::is_fifo(p)) return "fifo";
    if (!fs::exists(p)) return "(none)";
    return temp.read("a.asm");
  }
};

// A changed file is saved over only when the user says so; No keeps both (the other program's
// file as it left it, the editor's text unsaved). A file as it was, or one that is gone, is saved
// without a question, and so is the next save after a save. What no save can replace (a folder,
// a FIFO, a link, a file nobody may change) is never offered to be saved over: it stays, and the
// refusal names the file, what it is now and the host's reason.
TEST_P(EditorChangedOnDisk, SaveAsksFirst) {
  const ChangedCase& c = GetParam();
  const fs::path p = root / "a.asm";
  temp.write("a.asm", "old\r\n");
  ASSERT_TRUE(w.openSourceFile(p.string()));
  if (c.afterASave) {
    typeText("x");
    ASSERT_TRUE(save());
  }
  if (!act(c.change)) GTEST_SKIP() << "this user may not set a file's inode flags";
  const bool changed = c.change != OnDisk::Untouched && c.change != OnDisk::Deleted;
  const bool unreplaceable = c.change == OnDisk::Folder || c.change == OnDisk::Fifo ||
                             c.change == OnDisk::Immutable || c.change == OnDisk::AppendOnly;
  const bool asked = changed && !unreplaceable;
  const std::string before = atTheName();
  typeText("y");
  const std::string mine = w.sourceBytes();
  prompter.asked.clear();
  prompter.answers.push_back(c.yes);
  std::string theirs = before;
  if (c.whileAsked != OnDisk::Untouched) {
    // The answer is for the version the question was about, not for one written meanwhile.
    prompter.whileAsked = [&] {
      EXPECT_TRUE(act(c.whileAsked));
      theirs = atTheName();
    };
  }
  // The refusal with the temporary folder for its "@".
  QString refusal = QString::fromUtf8(c.refusal);
  refusal.replace('@', QString::fromStdString(root.string()));
  const bool tried = !asked || c.yes;
  const bool saved = tried && refusal.isEmpty();
  messages.entries.clear();
  EXPECT_EQ(save(), saved);
  EXPECT_EQ(messages.texts(), !tried ? std::vector<std::string>{}
                              : saved ? std::vector<std::string>{"saved to " + p.string()}
                                      : std::vector<std::string>{"error saving: \r\n" + p.string() + refusal.toStdString()});
  EXPECT_EQ(prompter.asked,
            asked ? std::vector<std::string>{"question: the file changed on disk since it was opened or saved: save over it?\r\n " +
                                             p.string() + " "}
                  : std::vector<std::string>{});
  EXPECT_EQ(atTheName(), saved ? mine : theirs);
  EXPECT_EQ(w.sourceBytes(), mine);
  EXPECT_EQ(w.is_source_modified(), !saved);
  if (!saved) return;
  // The version saved is the one the next save expects.
  expectSavedAgainWithoutAQuestion("a.asm");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EditorChangedOnDisk,
    ::testing::Values(
        ChangedCase{"untouched", OnDisk::Untouched}, ChangedCase{"replaced_no", OnDisk::Replaced},
        ChangedCase{"replaced_yes", OnDisk::Replaced, false, true},
        ChangedCase{"rewritten_longer_no", OnDisk::RewrittenLonger},
        ChangedCase{"rewritten_same_size_no", OnDisk::RewrittenSameSize},
        ChangedCase{"rewritten_same_size_times_set_back_no", OnDisk::RewrittenSameSizeTimesSetBack},
        ChangedCase{"rewritten_same_size_times_set_back_yes", OnDisk::RewrittenSameSizeTimesSetBack, false, true},
        ChangedCase{"rewritten_same_size_times_set_back_after_a_save_no", OnDisk::RewrittenSameSizeTimesSetBack,
                    true},
        ChangedCase{"rewritten_again_while_asked_yes", OnDisk::RewrittenLonger, false, true, OnDisk::RewrittenLonger,
                    ": the file changed on disk meanwhile; it stays as it is"},
        ChangedCase{"rewritten_after_a_save_again_while_asked_yes", OnDisk::RewrittenLonger, true, true,
                    OnDisk::RewrittenLonger, ": the file changed on disk meanwhile; it stays as it is"},
        ChangedCase{"deleted", OnDisk::Deleted}, ChangedCase{"untouched_after_a_save", OnDisk::Untouched, true},
        ChangedCase{"replaced_after_a_save_no", OnDisk::Replaced, true},
        ChangedCase{"rewritten_after_a_save_yes", OnDisk::RewrittenLonger, true, true},
        ChangedCase{"folder_now", OnDisk::Folder, false, false, OnDisk::Untouched, " is now a folder: is a directory"},
        ChangedCase{"fifo_now", OnDisk::Fifo, false, false, OnDisk::Untouched, " is now a FIFO: not a regular file"},
        ChangedCase{"immutable_now", OnDisk::Immutable, false, false, OnDisk::Untouched,
                    " is now an immutable file: operation not permitted"},
        ChangedCase{"append_only_now", OnDisk::AppendOnly, true, false, OnDisk::Untouched,
                    " is now an append-only file: operation not permitted"},
        ChangedCase{"folder_put_while_asked_yes", OnDisk::RewrittenLonger, false, true, OnDisk::Folder,
                    " is now a folder: is a directory"},
        ChangedCase{"fifo_put_while_asked_yes", OnDisk::RewrittenLonger, false, true, OnDisk::Fifo,
                    " is now a FIFO: not a regular file"},
        ChangedCase{"link_put_while_asked_yes", OnDisk::RewrittenLonger, false, true, OnDisk::LinkToAnotherFile,
                    " is now a link to @/victim.txt: too many levels of symbolic links"}),
    [](const auto& info) { return std::string(info.param.name); });

// A link at the name of the file the editor has. One put at the name of the plain file it opened
// is never followed: the save names it and refuses, and whatever it points to stays (a missing
// file stays missing). A file opened through a link is saved into the file the link points to; a
// link that points elsewhere since, or a plain file in its place, is another file: the question
// names the link's target, and the answer is for that file. A link put at the name of the file the
// save found, after it found it and before it looked at it, is never followed and never offered
// to be saved over: the refusal names it.
enum class AtTheName { PlainFile, LinkToReal, LinkToMissing, LinkToVictim };
struct LinkCase {
  const char* name;
  AtTheName opened;  // at the name when the editor opened it
  AtTheName now;     // at the name when it saves
  bool yes = false;  // the answer, when asked
  // A link to victim.txt put at the name of the file the save found (its target), between its
  // lookup and its look at that file.
  bool linkPutBeforeTheLook = false;
};

// Puts a link to victim.txt, beside it, at `target`'s name.
void putLinkToVictim(const fs::path& target) {
  fs::remove(target);
  fs::create_symlink("victim.txt", target);
}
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
  const std::string named = c.now == AtTheName::PlainFile ? p.string() : p.string() + " -> " + target.string();
  if (c.linkPutBeforeTheLook) {
    prompter.answers.push_back(c.yes);
    testing::beforeSaveLook = putLinkToVictim;
    messages.entries.clear();
    EXPECT_FALSE(save());
    testing::beforeSaveLook = nullptr;
    const std::string standing = named + " is now a link to " + (root / "victim.txt").string();
    EXPECT_EQ(prompter.asked, std::vector<std::string>{});
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"error saving: \r\n" + standing + ": too many levels of symbolic links"});
    EXPECT_EQ(fs::read_symlink(target), "victim.txt");
    EXPECT_EQ(temp.read("victim.txt"), "victim\r\n");
    EXPECT_TRUE(w.is_source_modified());
    return;
  }
  const std::string before = fs::exists(target) ? temp.read(targetOf(c.now)) : "(none)";
  prompter.answers.push_back(c.yes);
  // A link put at the name of a plain file: refused, named with its target.
  const bool refused = c.opened == AtTheName::PlainFile && c.now != AtTheName::PlainFile;
  const bool asked = !refused && c.now != c.opened;
  const bool saved = !refused && (!asked || c.yes);
  EXPECT_EQ(save(), saved);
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
                      LinkCase{"plain_file_now_at_the_links_name_no", AtTheName::LinkToReal, AtTheName::PlainFile},
                      LinkCase{"link_put_at_a_plain_files_name_before_the_look", AtTheName::PlainFile,
                               AtTheName::PlainFile, false, true},
                      LinkCase{"link_put_at_the_targets_name_before_the_look", AtTheName::LinkToReal,
                               AtTheName::LinkToReal, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
