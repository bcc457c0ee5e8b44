// The source editor window: the save question before New, Open and closing, saving byte for
// byte, the block commands through their hot keys, and where opened files go.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>
#include <sys/stat.h>

#include "foundation/messages.h"
#include "ide/file_size_limit.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "foundation/windows/text_codec.h"
#include "ide/line_ends.h"
#include "ide/windows/frm_main.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() {
    folder = std::make_unique<ProgramFolder>(root);
    w = std::make_unique<frmMain>(*folder);
    w->askSaveChanges = [this](const std::string& text, const std::string& title) {
      questions.push_back(title + "|" + text);
      if (answers.empty()) return SaveAnswer::Cancel;
      const SaveAnswer a = answers.front();
      answers.pop_front();
      return a;
    };
    w->loadInEmulator = [this](const std::string& p, bool binary) {
      emulated.push_back((binary ? "binary " : "load ") + p);
    };
    w->closed = [this] { ++closedCount; };
    w->show();
  }
  ~EditorTest() override {
    w.reset();
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(root, ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
  }
  std::string write(const std::string& name, std::string_view bytes) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << bytes;
    return (root / name).string();
  }
  void typeText(const char* text) {
    w->txtInput->setFocus();
    w->txtInput->moveCursor(QTextCursor::End);
    QTest::keyClicks(w->txtInput, text);
  }
  std::string shown() const { return to_cp1252(w->txtInput->toPlainText()); }

  testing::TempFolder temp;
  const fs::path root = temp.path();
  std::unique_ptr<ProgramFolder> folder;
  std::unique_ptr<frmMain> w;
  std::deque<SaveAnswer> answers;
  std::vector<std::string> questions;
  std::vector<std::string> emulated;
  int closedCount = 0;
  RecordingMessageSink messages;
  ScopedMessageSink useMessages{messages};
  ScriptedPrompter prompter;
  ScopedPrompter usePrompter{prompter};
};

TEST_F(EditorTest, StartsEmptyWithTheBaseCaptionAndItsMenus) {
  EXPECT_EQ(w->windowTitle().toStdString(), "8086 assembler 0.10");
  EXPECT_EQ(w->sOpenedFile(), "");
  EXPECT_FALSE(w->is_source_modified());
  QStringList menus;
  for (QAction* a : w->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"file", "edit", "assembler", "emulator", "math", "ascii codes", "examples"}));
  QStringList file;
  for (QAction* a : w->menuBar()->actions().first()->menu()->actions())
    if (!a->isSeparator()) file << a->text();
  EXPECT_EQ(file, (QStringList{"new", "open", "save", "save as...", "emulate", "exit"}));
  typeText("x");
  EXPECT_TRUE(w->is_source_modified());
}

TEST_F(EditorTest, ReadAndSavedUnchangedIsByteIdentical) {
  for (const std::string& bytes : {std::string("mov ax, 1\r\ndb '\x80\x81\xE9\xFF'\r\nret"),
                                  std::string("lf\nonly\n"), std::string("mixed\r\nlf\nlone\rcr\r\n"),
                                  std::string("; no-break\xA0space\r\n")}) {
    const std::string p = write("src.asm", bytes);
    ASSERT_TRUE(w->openSourceFile(p));
    EXPECT_FALSE(w->is_source_modified());
    EXPECT_EQ(w->windowTitle().toStdString(), "edit: " + p);
    std::string path = w->sOpenedFile();
    ASSERT_TRUE(w->save_source_file(path));
    EXPECT_EQ(slurp(p), bytes);
  }
  EXPECT_EQ(messages.texts().back(), "saved to " + (root / "src.asm").string());
}

TEST_F(EditorTest, TypedTextIsSavedWithCrLfAndWindows1252Bytes) {
  typeText("a");
  QTest::keyClick(w->txtInput, Qt::Key_Return);
  QTest::keyClicks(w->txtInput, "b");
  w->txtInput->insertPlainText(QString(QChar(0x20AC)));
  prompter.inputs.push_back((root / "new.asm").string());
  std::string path;
  ASSERT_TRUE(w->save_source_file(path));
  EXPECT_EQ(path, (root / "new.asm").string());
  EXPECT_EQ(slurp(root / "new.asm"), "a\r\nb\x80");
  EXPECT_EQ(prompter.asked, std::vector<std::string>{"input: where to?"});
  EXPECT_TRUE(fs::is_directory(root / "output"));
}

// New after a file: the new source has no line ends of its own, so its lines end in CR LF
// whatever ended the lines of the file before it (even lines of the same text).
struct FileBefore {
  const char* name;
  const char* bytes;
};
void PrintTo(const FileBefore& c, std::ostream* os) { *os << c.name; }

class EditorNewAfterAFileTest : public EditorTest, public ::testing::WithParamInterface<FileBefore> {};

TEST_P(EditorNewAfterAFileTest, TypedTextIsSavedWithCrLf) {
  ASSERT_TRUE(w->openSourceFile(write("before.asm", GetParam().bytes)));
  w->cmdNew_Click_PUBLIC();
  typeText("a");
  QTest::keyClick(w->txtInput, Qt::Key_Return);
  QTest::keyClicks(w->txtInput, "b");
  QTest::keyClick(w->txtInput, Qt::Key_Return);
  prompter.inputs.push_back((root / "new.asm").string());
  std::string path;
  ASSERT_TRUE(w->save_source_file(path));
  EXPECT_EQ(slurp(root / "new.asm"), "a\r\nb\r\n");
}

INSTANTIATE_TEST_SUITE_P(Files, EditorNewAfterAFileTest,
                         ::testing::Values(FileBefore{"lf", "a\nb\n"}, FileBefore{"lone_cr", "a\rb\r"},
                                           FileBefore{"lone_cr_and_lf", "a\rb\nc\n"},
                                           FileBefore{"every_end", "a\r\nb\nc\rd\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, FailedSaveKeepsTheOldFilePathAndModifiedState) {
  const std::string p = write("a.asm", "old\r\n");
  ASSERT_TRUE(w->openSourceFile(p));
  typeText("changed with a text longer than the limit below");
  std::string path = w->sOpenedFile();
  {
    // The new text cannot be written whole (for every user, root too).
    zx::testing::FileSizeLimit limit(16);
    EXPECT_FALSE(w->save_source_file(path));
  }
  EXPECT_EQ(slurp(p), "old\r\n");
  EXPECT_TRUE(w->is_source_modified());
  EXPECT_EQ(w->sOpenedFile(), p);
  EXPECT_EQ(w->windowTitle().toStdString(), "edit: " + p);
  EXPECT_EQ(messages.texts().back(), "error saving: \r\n" + p + ": file too large");
}

// A file opened from a folder that is then replaced by a file: the save fails without a
// permission trick and the editor keeps its path and changes.
TEST_F(EditorTest, SaveUnderAParentThatIsNowAFileFails) {
  const std::string p = write("sub/a.asm", "old\r\n");
  ASSERT_TRUE(w->openSourceFile(p));
  typeText("changed");
  fs::rename(root / "sub", root / "sub.kept");
  write("sub", "a file now");
  std::string path = w->sOpenedFile();
  EXPECT_FALSE(w->save_source_file(path));
  EXPECT_EQ(slurp(root / "sub"), "a file now");
  EXPECT_EQ(slurp(root / "sub.kept" / "a.asm"), "old\r\n");
  EXPECT_TRUE(w->is_source_modified());
  EXPECT_EQ(w->sOpenedFile(), p);
  EXPECT_EQ(messages.texts().back(), "error saving: \r\n" + p + ": not a directory");
}

TEST_F(EditorTest, FailedReadLeavesTheEditorAsItWas) {
  const std::string p = write("a.asm", "kept\r\n");
  ASSERT_TRUE(w->openSourceFile(p));
  EXPECT_FALSE(w->openSourceFile((root / "missing.asm").string()));
  EXPECT_FALSE(w->openSourceFile(root.string() + "/"));  // a folder
  EXPECT_EQ(shown(), "kept\n");
  EXPECT_EQ(w->sOpenedFile(), p);
  EXPECT_EQ(messages.texts().front(), "no such file or directory\r\n" + (root / "missing.asm").string());
}

// ---------------------------------------------------------------------------
// Typed characters: those the file's 8-bit characters have are saved as their bytes; for one
// they lack, the save names its line and code and writes nothing, and the text stays as typed.

struct TypedCharacterCase {
  const char* name;
  int line;           // typed at the end of this line of kTwoLines
  const char* typed;  // UTF-8
  const char* saved;  // the file afterwards
  const char* error;  // the reason the save gives ("" when saved)
};
void PrintTo(const TypedCharacterCase& c, std::ostream* os) { *os << c.name; }

const char kTwoLines[] = "; one\r\n; two\r\n";

class EditorCharacterTest : public EditorTest, public ::testing::WithParamInterface<TypedCharacterCase> {
 protected:
  // Each character of `text` as a key press that carries it, as a keyboard layout sends it.
  void typeCharacters(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
      const QString character = text.mid(i, n);
      QTest::sendKeyEvent(QTest::Press, w->txtInput, Qt::Key_unknown, character, Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, w->txtInput, Qt::Key_unknown, character, Qt::NoModifier);
      i += n - 1;
    }
  }
};

TEST_P(EditorCharacterTest, IsSavedOrNamedBeforeAnythingIsWritten) {
  const TypedCharacterCase& c = GetParam();
  const std::string p = write("a.asm", kTwoLines);
  ASSERT_TRUE(w->openSourceFile(p));
  w->txtInput->setFocus();
  QTextCursor cursor(w->txtInput->document()->findBlockByNumber(c.line));
  cursor.movePosition(QTextCursor::EndOfBlock);
  w->txtInput->setTextCursor(cursor);
  typeCharacters(QString::fromUtf8(c.typed));
  const QString typed = w->txtInput->toPlainText();
  ASSERT_TRUE(typed.contains(QString::fromUtf8(c.typed)));
  std::string path = w->sOpenedFile();
  EXPECT_EQ(w->save_source_file(path), *c.error == '\0');
  EXPECT_EQ(slurp(p), c.saved);
  EXPECT_EQ(messages.texts().back(), *c.error ? "error saving: \r\n" + std::string(c.error) : "saved to " + p);
  EXPECT_EQ(w->txtInput->toPlainText(), typed);
  EXPECT_EQ(w->is_source_modified(), *c.error != '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Characters, EditorCharacterTest,
    ::testing::Values(
        TypedCharacterCase{"arrow_and_omega", 0, " db 'caf\u00e9 \u2192 \u03a9'", kTwoLines,
                           "line 1: the file cannot store the character U+2192"},
        TypedCharacterCase{"omega_on_the_second_line", 1, " \u03a9", kTwoLines,
                           "line 2: the file cannot store the character U+03A9"},
        TypedCharacterCase{"last_latin_1_character", 0, "\u00ff", "; one\xFF\r\n; two\r\n", ""},
        TypedCharacterCase{"first_character_after_latin_1", 0, "\u0100", kTwoLines,
                           "line 1: the file cannot store the character U+0100"},
        TypedCharacterCase{"euro_sign", 1, "\u20ac", "; one\r\n; two\x80\r\n", ""},
        TypedCharacterCase{"character_beyond_16_bits", 1, "\U0001F600", kTwoLines,
                           "line 2: the file cannot store the character U+1F600"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A file that no one may write to: the save asks first, and No keeps the file. Yes saves it with
// its mode; a file with a write bit is saved without a question, its mode kept.

struct ReadOnlyCase {
  const char* name;
  mode_t mode;
  bool asked;
  bool yes;  // the answer, when asked
  bool throughALink = false;  // the editor opens it through a symbolic link beside it
};
void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class EditorReadOnlyTest : public EditorTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(EditorReadOnlyTest, SaveAsksFirst) {
  const ReadOnlyCase& c = GetParam();
  const std::string file = write(c.throughALink ? "real.asm" : "a.asm", "old\r\n");
  if (c.throughALink) fs::create_symlink("real.asm", root / "a.asm");
  const std::string p = (root / "a.asm").string();
  // Read-only when opened: a change of mode after that is a change of the file on disk.
  ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
  ASSERT_TRUE(w->openSourceFile(p));
  typeText("x");
  prompter.answers.push_back(c.yes);
  std::string path = w->sOpenedFile();
  const bool saved = !c.asked || c.yes;
  EXPECT_EQ(w->save_source_file(path), saved);
  EXPECT_EQ(prompter.asked, c.asked ? std::vector<std::string>{"question: file is read-only, save over it ?\r\n " + p + " "}
                                    : std::vector<std::string>{});
  EXPECT_EQ(slurp(p), saved ? "old\r\nx" : "old\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, c.mode);
  EXPECT_EQ(w->is_source_modified(), !saved);
  EXPECT_EQ(shown(), "old\nx");
}

INSTANTIATE_TEST_SUITE_P(Modes, EditorReadOnlyTest,
                         ::testing::Values(ReadOnlyCase{"mode_444_no", 0444, true, false},
                                           ReadOnlyCase{"mode_400_no", 0400, true, false},
                                           ReadOnlyCase{"mode_444_yes", 0444, true, true},
                                           ReadOnlyCase{"mode_644", 0644, false, false},
                                           ReadOnlyCase{"mode_464_group_writes", 0464, false, false},
                                           ReadOnlyCase{"mode_446_others_write", 0446, false, false},
                                           ReadOnlyCase{"mode_2755", 02755, false, false},
                                           ReadOnlyCase{"mode_444_through_a_link_no", 0444, true, false, true},
                                           ReadOnlyCase{"mode_644_through_a_link", 0644, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A file whose lines end in CR LF but for one lone CR: typed into with real keys and saved.

const char kOneLoneCr[] = "; a\r\n; b\rc\r\n";

TEST_F(EditorTest, EveryLineEndShowsAsALineBreak) {
  ASSERT_TRUE(w->openSourceFile(write("cr.asm", kOneLoneCr)));
  std::vector<std::string> lines;
  for (QTextBlock b = w->txtInput->document()->begin(); b.isValid(); b = b.next())
    lines.push_back(b.text().toStdString());
  EXPECT_EQ(lines, (std::vector<std::string>{"; a", "; b", "c", ""}));
}

struct TypedCase {
  const char* name;
  int line;       // the line the cursor goes to
  bool atEnd;     // to its end, else to its start
  const char* keys;  // "\n" is Return, "\r" Shift+Return, "\b" Backspace, "\x7f" Delete, "\v" Down, "\x05" End
  const char* saved;
  // Then typed at the start of line `againLine` and saved again (default: ";" at the start, and
  // the file as saved with ";" before it).
  int againLine = 0;
  const char* againKeys = ";";
  const char* savedAgain = nullptr;
};
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class EditorTypingTest : public EditorTest, public ::testing::WithParamInterface<TypedCase> {
 protected:
  void typeAt(int line, bool atEnd, const char* keys) {
    w->txtInput->setFocus();
    QTextCursor cursor(w->txtInput->document()->findBlockByNumber(line));
    if (atEnd) cursor.movePosition(QTextCursor::EndOfBlock);
    w->txtInput->setTextCursor(cursor);
    for (const char* k = keys; *k; ++k) {
      if (*k == '\n') QTest::keyClick(w->txtInput, Qt::Key_Return);
      else if (*k == '\r') QTest::keyClick(w->txtInput, Qt::Key_Return, Qt::ShiftModifier);
      else if (*k == '\b') QTest::keyClick(w->txtInput, Qt::Key_Backspace);
      else if (*k == '\x7f') QTest::keyClick(w->txtInput, Qt::Key_Delete);
      else if (*k == '\v') QTest::keyClick(w->txtInput, Qt::Key_Down);
      else if (*k == '\x05') QTest::keyClick(w->txtInput, Qt::Key_End);
      else QTest::keyClicks(w->txtInput, QString(QChar(*k)));
    }
  }
};

TEST_P(EditorTypingTest, SavedBytesKeepEveryLineEnd) {
  const TypedCase& c = GetParam();
  const std::string p = write("cr.asm", kOneLoneCr);
  ASSERT_TRUE(w->openSourceFile(p));
  typeAt(c.line, c.atEnd, c.keys);
  std::string path = w->sOpenedFile();
  ASSERT_TRUE(w->save_source_file(path));
  EXPECT_EQ(slurp(p), c.saved);
  // Saved again after more typing: the ends are those of the file as saved.
  typeAt(c.againLine, false, c.againKeys);
  ASSERT_TRUE(w->save_source_file(path));
  EXPECT_EQ(slurp(p), c.savedAgain ? std::string(c.savedAgain) : std::string(";") + c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditorTypingTest,
    ::testing::Values(
        TypedCase{"text_at_the_end_of_the_first_line", 0, true, " x", "; a x\r\n; b\rc\r\n"},
        TypedCase{"new_line_after_the_first_line", 0, true, "\n; new", "; a\r\n; new\r\n; b\rc\r\n"},
        TypedCase{"text_at_the_end_of_the_lone_cr_line", 1, true, " x", "; a\r\n; b x\rc\r\n"},
        TypedCase{"new_line_after_the_lone_cr_line", 1, true, "\ny", "; a\r\n; b\ry\r\nc\r\n"},
        TypedCase{"new_line_before_the_lone_cr_line", 1, false, "\n", "; a\r\n\r\n; b\rc\r\n"},
        TypedCase{"lone_cr_deleted_with_backspace", 2, false, "\b", "; a\r\n; bc\r\n"},
        TypedCase{"lone_cr_deleted_with_delete", 1, true, "\x7f", "; a\r\n; bc\r\n"},
        TypedCase{"first_line_edited_and_the_lone_cr_deleted", 0, false, ";\v\x05\x7f", ";; a\r\n; bc\r\n"},
        TypedCase{"lines_typed_after_the_last_line_end", 3, false, "ret\nnop", "; a\r\n; b\rc\r\nret\r\nnop"},
        TypedCase{"line_separator_typed_after_the_lone_cr_line", 1, true, "\ry", "; a\r\n; b\ry\r\nc\r\n"},
        // The lone CR line cleared and its text typed into the next line: no line break was typed
        // or removed, so both lines keep their ends.
        TypedCase{"lone_cr_line_cleared_and_its_text_typed_into_the_next", 1, false, "\x7f\x7f\x7f\v; b",
                  "; a\r\n\r; bc\r\n"},
        // The lone CR line deleted and saved, then typed again: it is a new line of the file saved.
        TypedCase{"lone_cr_line_deleted_saved_and_typed_again", 1, false, "\x7f\x7f\x7f\x7f", "; a\r\nc\r\n", 1,
                  "; b\n", "; a\r\n; b\r\nc\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Files edited with real keys, the clipboard included: a line keeps its end whatever text it gets
// (another line's text too), a line cut or copied carries its end to where it is pasted, and an
// undo or a redo puts back the very ends it took away.
struct KeysCase {
  const char* name;
  const char* file;
  // From the start of the text: "\x01" Home, "\x05" End, "\x04" Ctrl+End, "\v" Down, "\x13" Shift+End,
  // "\x0e" Shift+Down, "\x18" Ctrl+X, "\x03" Ctrl+C, "\x16" Ctrl+V, "\x1a" Ctrl+Z, "\x19" Ctrl+Shift+Z,
  // "\x0f" Ctrl+A, "\x11" Ctrl+Q (comment block), "\b" Backspace, "\x7f" Delete, "\n" Return, "\x1c" a key that types U+2028,
  // "\x1d" one that types U+2029.
  const char* keys;
  const char* saved;
};
void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

// Types `keys` (coded as KeysCase::keys) at the editor's text box.
void typeKeys(QWidget* edit, const char* keys) {
  for (const char* k = keys; *k; ++k) {
    switch (*k) {
      case '\x01': QTest::keyClick(edit, Qt::Key_Home); break;
      case '\x05': QTest::keyClick(edit, Qt::Key_End); break;
      case '\x04': QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier); break;
      case '\v': QTest::keyClick(edit, Qt::Key_Down); break;
      case '\x13': QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier); break;
      case '\x0e': QTest::keyClick(edit, Qt::Key_Down, Qt::ShiftModifier); break;
      case '\x18': QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier); break;
      case '\x03': QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier); break;
      case '\x16': QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); break;
      case '\b': QTest::keyClick(edit, Qt::Key_Backspace); break;
      case '\x7f': QTest::keyClick(edit, Qt::Key_Delete); break;
      case '\n': QTest::keyClick(edit, Qt::Key_Return); break;
      case '\x1a': QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier); break;
      case '\x19': QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); break;
      case '\x0f': QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); break;
      case '\x11': QTest::keyClick(edit, Qt::Key_Q, Qt::ControlModifier); break;
      case '\x1c':
      case '\x1d': {
        const QString separator(*k == '\x1c' ? QChar::LineSeparator : QChar::ParagraphSeparator);
        QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, separator, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, separator, Qt::NoModifier);
        break;
      }
      default: QTest::keyClicks(edit, QString(QChar(*k)));
    }
  }
}

class EditorLineEndKeysTest : public EditorTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(EditorLineEndKeysTest, UntouchedLinesKeepTheirEnds) {
  const KeysCase& c = GetParam();
  const std::string p = write("a.asm", c.file);
  ASSERT_TRUE(w->openSourceFile(p));
  QApplication::setActiveWindow(w.get());
  w->txtInput->setFocus();
  typeKeys(w->txtInput, c.keys);
  std::string path = w->sOpenedFile();
  ASSERT_TRUE(w->save_source_file(path));
  EXPECT_EQ(slurp(p), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditorLineEndKeysTest,
    ::testing::Values(
        KeysCase{"line_edited_and_a_line_typed_at_the_end", "mov ax, 1\r\n\n", "\x05\b" "2\x04mov ax, 1",
                 "mov ax, 2\r\n\nmov ax, 1"},
        KeysCase{"two_lines_swap_their_texts", "mov ax, 1\r\n; keep\rmov bx, 2\nret",
                 "\x13mov bx, 2\v\v\x01\x13mov ax, 1", "mov bx, 2\r\n; keep\rmov ax, 1\nret"},
        KeysCase{"line_cut_and_pasted_below_the_next", "a\r\nb\rc\nd", "\x0e\x18\v\x16", "b\ra\r\nc\nd"},
        KeysCase{"line_copied_below_the_next", "a\r\nb\rc\nd", "\x0e\x03\v\x16", "a\r\nb\ra\r\nc\nd"},
        KeysCase{"line_break_typed_at_the_end_of_a_line_and_undone", "a\rb\r\nc", "\x05\n\x1a", "a\rb\r\nc"},
        KeysCase{"empty_line_below_a_line_removed", "a\rb\r\r\nc", "\v\v\b", "a\rb\rc"},
        KeysCase{"line_break_typed_at_the_start_of_the_first_line", "a\rb\nc", "\n", "\na\rb\nc"},
        // The clipboard carries a line's end, and its characters as they are.
        KeysCase{"line_cut_and_pasted_carries_its_end", "a\nb\r\nc\r\n", "\x0e\x18\v\x16", "b\r\na\nc\r\n"},
        KeysCase{"lines_copied_carry_their_ends", "a\nb\rc\r\n", "\x0e\x0e\x03\x04\x16", "a\nb\rc\r\na\nb\r"},
        KeysCase{"no_break_space_cut_and_pasted", "db 'a\xA0" "b'\r\nret\r\n", "\x0e\x18\x16", "db 'a\xA0" "b'\r\nret\r\n"},
        KeysCase{"no_break_space_copied_into_another_line", "db 'a\xA0" "b'\r\nret\r\n", "\x13\x03\v\x05\x16",
                 "db 'a\xA0" "b'\r\nretdb 'a\xA0" "b'\r\n"},
        // An undo puts back the ends it took away, and a redo takes them again.
        KeysCase{"line_joined_and_undone", "a\rb\r\nc", "\v\b\x1a", "a\rb\r\nc"},
        KeysCase{"line_joined_undone_and_redone", "a\rb\r\nc", "\v\b\x1a\x19", "ab\r\nc"},
        KeysCase{"line_joined_with_delete_and_undone", "a\rb\nc\r\n", "\x05\x7f\x1a", "a\rb\nc\r\n"},
        KeysCase{"line_cut_and_undone", "a\r\nb\nc\rd", "\v\x0e\x18\x1a", "a\r\nb\nc\rd"},
        KeysCase{"everything_deleted_and_undone", "a\rb\nc\r\n\rd", "\x0f\x7f\x1a", "a\rb\nc\r\n\rd"},
        KeysCase{"everything_deleted_undone_redone_and_undone", "a\rb\nc\r\n", "\x0f\x7f\x1a\x19\x1a",
                 "a\rb\nc\r\n"},
        KeysCase{"line_break_typed_in_a_line_and_undone", "ab\rc\n", "\x05\b\nx\x1a\x1a", "a\rc\n"},
        KeysCase{"empty_line_below_a_line_removed_and_undone", "a\rb\r\r\nc", "\v\v\b\x1a", "a\rb\r\r\nc"},
        KeysCase{"empty_line_below_a_line_removed_undone_and_redone", "a\rb\r\r\nc", "\v\v\b\x1a\x19", "a\rb\rc"},
        // A selection from the start of a line to the end of a later one, typed over: the line takes
        // the end of the last line it reached.
        KeysCase{"lines_typed_over_from_the_start_of_one_to_the_end_of_another", "a\r\nb\nc\rd\r\ne",
                 "\v\x0e\x13X", "a\r\nX\rd\r\ne"},
        KeysCase{"lines_typed_over_from_the_middle_of_one_to_the_end_of_another", "a\r\nbb\nc\rd\r\ne",
                 "\v\x05\b\x0e\x13X", "a\r\nbX\nd\r\ne"},
        // A block commented keeps every line's end, and an undo takes the comments back.
        KeysCase{"lines_commented", "a\rb\nc\r\nd", "\x0e\x0e\x13\x11", ";a\r;b\n;c\r\nd"},
        KeysCase{"lines_commented_and_undone", "a\rb\nc\r\nd", "\x0e\x0e\x13\x11\x1a", "a\rb\nc\r\nd"},
        // A typed line or paragraph separator is a line break.
        KeysCase{"line_separator_typed", "a\r\nb\rc\r\n", "\v\x05\x1cx", "a\r\nb\rx\r\nc\r\n"},
        KeysCase{"paragraph_separator_typed", "a\r\nb\rc\r\n", "\v\x05\x1dx", "a\r\nb\rx\r\nc\r\n"},
        KeysCase{"line_separator_typed_over_a_selection", "a\nbc\r\nd", "\v\x13\x1c", "a\n\r\n\r\nd"}),
    [](const auto& info) { return std::string(info.param.name); });

// One edit block that removes a line and puts it in three lines below: every other line keeps
// its end, and an undo gives the file back.
TEST_F(EditorTest, AnEditBlockThatMovesALineLeavesEveryOtherLineItsEnd) {
  const std::string bytes = "a\r\nb\nc\rd\r\ne";
  const std::string p = write("a.asm", bytes);
  ASSERT_TRUE(w->openSourceFile(p));
  QTextCursor c(w->txtInput->document());
  c.beginEditBlock();
  c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  c.removeSelectedText();
  c.movePosition(QTextCursor::NextBlock, QTextCursor::MoveAnchor, 3);
  c.insertText("a\n");
  c.endEditBlock();
  std::string path = w->sOpenedFile();
  ASSERT_TRUE(w->save_source_file(path));
  EXPECT_EQ(slurp(p), "b\nc\rd\r\na\r\ne");
  w->txtInput->undo();
  ASSERT_TRUE(w->save_source_file(path));
  EXPECT_EQ(slurp(p), bytes);
}

// A line dragged with its line break onto the start of a line below: the drop is one edit block
// that puts the line in there (from what the drag carries) and removes it here. The line takes
// its end along and every other line keeps its own.
struct DropCase {
  const char* name;
  const char* file;
  const char* saved;
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class EditorDropTest : public EditorTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(EditorDropTest, TheDroppedLineTakesItsEndAlong) {
  const DropCase& c = GetParam();
  const std::string p = write("a.asm", c.file);
  ASSERT_TRUE(w->openSourceFile(p));
  QTextDocument* doc = w->txtInput->document();
  QTextCursor line(doc);
  line.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  w->txtInput->setTextCursor(line);
  w->txtInput->setFocus();
  QTest::keyClick(w->txtInput, Qt::Key_C, Qt::ControlModifier);  // what a drag carries
  const QMimeData* carried = QApplication::clipboard()->mimeData();
  ASSERT_NE(carried, nullptr);
  const QPointF at = QRectF(w->txtInput->cursorRect(QTextCursor(doc->findBlockByNumber(4)))).center();
  QTextCursor step(doc);
  step.beginEditBlock();
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, carried, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->txtInput->viewport(), &enter);
  QDropEvent drop(at, Qt::CopyAction, carried, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->txtInput->viewport(), &drop);
  ASSERT_TRUE(drop.isAccepted()) << at.x() << "," << at.y() << " " << carried->text().toStdString();
  line.removeSelectedText();
  step.endEditBlock();
  ASSERT_EQ(shown(), "b\nc\nd\na\ne");
  std::string path = w->sOpenedFile();
  ASSERT_TRUE(w->save_source_file(path));
  EXPECT_EQ(slurp(p), c.saved);
  QTest::keyClick(w->txtInput, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(w->save_source_file(path));
  EXPECT_EQ(slurp(p), c.file);
}

INSTANTIATE_TEST_SUITE_P(Files, EditorDropTest,
                         ::testing::Values(DropCase{"crlf_line", "a\r\nb\nc\rd\r\ne", "b\nc\rd\r\na\r\ne"},
                                           DropCase{"lf_line", "a\nb\r\nc\rd\r\ne", "b\r\nc\rd\r\na\ne"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Files of short lines ending at random, edited with real keys at random: text and line breaks
// typed, lines joined (Backspace at a line's start, Delete at its end), text cut and pasted
// elsewhere, whole lines moved (cut with their line break and pasted before another line),
// everything selected and deleted. Undoing every edit gives the file's bytes again, and redoing
// every edit gives the text saved before the undos.
TEST_F(EditorTest, UndoingEveryEditGivesTheFileBackAndRedoingGivesTheEdits) {
  std::mt19937 random(55);
  const char* const ends[] = {"\r\n", "\n", "\r"};
  QPlainTextEdit* edit = w->txtInput;
  QTextDocument* doc = edit->document();
  QApplication::setActiveWindow(w.get());
  edit->setFocus();
  const std::string p = (root / "a.asm").string();
  auto place = [&](int from, int to) {
    QTextCursor c(doc);
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
  };
  auto randomPosition = [&] { return static_cast<int>(random() % static_cast<unsigned>(doc->characterCount())); };
  auto randomLine = [&] { return doc->findBlockByNumber(static_cast<int>(random() % static_cast<unsigned>(doc->blockCount()))); };
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    for (int lines = 1 + static_cast<int>(random() % 8), i = 0; i < lines; ++i) {
      if (random() % 3) bytes += std::string(1 + random() % 3, "ab; "[random() % 4]);
      if (i + 1 < lines || random() % 2) bytes += ends[random() % 3];
    }
    write("a.asm", bytes);
    ASSERT_TRUE(w->openSourceFile(p));
    QApplication::clipboard()->clear();
    std::string log;
    for (int edits = 1 + static_cast<int>(random() % 6); edits > 0; --edits) {
      switch (random() % 6) {
        case 0: {
          const int at = randomPosition();
          log += " type@" + std::to_string(at);
          place(at, at);
          typeKeys(edit, random() % 2 ? "x\n;" : "y");
          break;
        }
        case 1: {
          const QTextBlock line = randomLine();
          const bool start = line.blockNumber() > 0 && random() % 2;
          log += (start ? " backspace@" : " delete@") + std::to_string(line.blockNumber());
          const int at = start ? line.position() : line.position() + line.length() - 1;
          place(at, at);
          typeKeys(edit, start ? "\b" : "\x7f");
          break;
        }
        case 2: {
          const int from = randomPosition(), to = randomPosition();
          log += " cut" + std::to_string(from) + "-" + std::to_string(to);
          place(from, to);
          typeKeys(edit, "\x18");
          const int at = randomPosition();
          log += " paste@" + std::to_string(at);
          place(at, at);
          typeKeys(edit, "\x16");
          break;
        }
        case 3: {
          const QTextBlock line = randomLine();
          if (!line.next().isValid()) break;
          log += " move" + std::to_string(line.blockNumber());
          place(line.position(), line.next().position());
          typeKeys(edit, "\x18");
          const QTextBlock to = randomLine();
          log += "@" + std::to_string(to.blockNumber());
          place(to.position(), to.position());
          typeKeys(edit, "\x16");
          break;
        }
        case 4:
          log += " all";
          typeKeys(edit, random() % 2 ? "\x0f\x7f" : "\x0f\bz\n");
          break;
        default: {
          const int at = randomPosition();
          log += " return@" + std::to_string(at);
          place(at, at);
          typeKeys(edit, "\n");
          break;
        }
      }
    }
    const std::string context = "round " + std::to_string(round) + ", file " + ::testing::PrintToString(bytes) + ", edits" + log;
    std::string path = p;
    ASSERT_TRUE(w->save_source_file(path)) << context;
    const std::string edited = slurp(p);
    for (int n = 0; doc->isUndoAvailable() && n < 1000; ++n) typeKeys(edit, "\x1a");
    ASSERT_TRUE(w->save_source_file(path)) << context;
    ASSERT_EQ(slurp(p), bytes) << context;
    for (int n = 0; doc->isRedoAvailable() && n < 1000; ++n) typeKeys(edit, "\x19");
    ASSERT_TRUE(w->save_source_file(path)) << context;
    ASSERT_EQ(slurp(p), edited) << context;
  }
}

// ---------------------------------------------------------------------------
// The save question before New, Open and closing.

enum class Action { New, Open, Close };

struct GuardCase {
  const char* name;
  Action action;
  SaveAnswer answer;
  bool saveSucceeds;  // Yes only: the file can be written
  bool goesOn;
};

class EditorGuardTest : public EditorTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(EditorGuardTest, AnswerDecides) {
  const auto& c = GetParam();
  const std::string p = write("a.asm", "one\r\n");
  const std::string other = write("b.asm", "two\r\n");
  ASSERT_TRUE(w->openSourceFile(p));
  typeText("x");
  if (!c.saveSucceeds) {  // the file cannot be written: a folder took its place
    fs::remove(root / "a.asm");
    fs::create_directory(root / "a.asm");
  }
  answers.push_back(c.answer);
  switch (c.action) {
    case Action::New: w->cmdNew_Click_PUBLIC(); break;
    case Action::Open: w->openSourceFile(other); break;
    case Action::Close: w->close(); break;
  }
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "save changes?|save changes to file ?\r\n " + p + " ");
  if (c.answer == SaveAnswer::Yes && c.saveSucceeds) {
    EXPECT_EQ(slurp(p), "one\r\nx");
  }
  if (c.goesOn) {
    switch (c.action) {
      case Action::New: EXPECT_EQ(shown(), ""); EXPECT_EQ(w->sOpenedFile(), ""); break;
      case Action::Open: EXPECT_EQ(shown(), "two\n"); EXPECT_EQ(w->sOpenedFile(), other); break;
      case Action::Close: EXPECT_EQ(closedCount, 1); EXPECT_FALSE(w->isVisible()); break;
    }
    // After No the dropped changes stay in the closed window.
    if (c.action != Action::Close || c.answer == SaveAnswer::Yes) {
      EXPECT_FALSE(w->is_source_modified());
    }
  } else {
    EXPECT_EQ(shown(), "one\nx");
    EXPECT_EQ(w->sOpenedFile(), p);
    EXPECT_TRUE(w->is_source_modified());
    EXPECT_EQ(closedCount, 0);
    EXPECT_TRUE(w->isVisible());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EditorGuardTest,
    ::testing::Values(GuardCase{"new_yes", Action::New, SaveAnswer::Yes, true, true},
                      GuardCase{"new_yes_save_fails", Action::New, SaveAnswer::Yes, false, false},
                      GuardCase{"new_no", Action::New, SaveAnswer::No, true, true},
                      GuardCase{"new_cancel", Action::New, SaveAnswer::Cancel, true, false},
                      GuardCase{"open_yes", Action::Open, SaveAnswer::Yes, true, true},
                      GuardCase{"open_no", Action::Open, SaveAnswer::No, true, true},
                      GuardCase{"open_cancel", Action::Open, SaveAnswer::Cancel, true, false},
                      GuardCase{"close_yes", Action::Close, SaveAnswer::Yes, true, true},
                      GuardCase{"close_yes_save_fails", Action::Close, SaveAnswer::Yes, false, false},
                      GuardCase{"close_no", Action::Close, SaveAnswer::No, true, true},
                      GuardCase{"close_cancel", Action::Close, SaveAnswer::Cancel, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, YesWithoutAFileAsksWhereToAndAnEmptyAnswerStops) {
  typeText("x");
  answers.push_back(SaveAnswer::Yes);
  prompter.inputs.push_back(std::string());
  w->cmdNew_Click_PUBLIC();
  EXPECT_EQ(shown(), "x");
  EXPECT_TRUE(w->is_source_modified());
  EXPECT_EQ(prompter.asked, std::vector<std::string>{"input: where to?"});
}

TEST_F(EditorTest, UnchangedTextClosesWithoutAQuestion) {
  w->mnuExit->trigger();
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(closedCount, 1);
}

// ---------------------------------------------------------------------------

TEST_F(EditorTest, ExecutablesGoToTheEmulatorAndTheTextStays) {
  typeText("mine");
  const std::string program = (root / "prog.com").string(), data = (root / "data.dat").string();
  answers.push_back(SaveAnswer::No);
  EXPECT_TRUE(w->openSourceFile(program));
  answers.push_back(SaveAnswer::No);
  EXPECT_TRUE(w->openSourceFile(data));
  EXPECT_EQ(emulated, (std::vector<std::string>{"load " + program, "binary " + data}));
  EXPECT_EQ(shown(), "mine");
}

TEST_F(EditorTest, OpenWithoutPathAsksAndExamplesOpenFromTheExamplesFolder) {
  const std::string ex = write("examples/1_sample.asm", "; hello\r\n");
  w->mnuSample_CLICK_from_Emulator(1);
  EXPECT_EQ(w->sOpenedFile(), ex);
  EXPECT_EQ(shown(), "; hello\n");
  w->mnuSample_CLICK_from_Emulator(2);  // missing: asks for a path, cancelled
  w->cmdLoad_Click_PUBLIC();
  EXPECT_EQ(prompter.asked, (std::vector<std::string>{"input: enter file path", "input: enter file path"}));
  EXPECT_EQ(w->sOpenedFile(), ex);
}

// ---------------------------------------------------------------------------

TEST_F(EditorTest, BlockCommandsThroughTheirHotKeys) {
  w->txtInput->setPlainText("mov ax, 1\n   ;;x\nret");
  w->activateWindow();
  w->txtInput->setFocus();
  QTextCursor c = w->txtInput->textCursor();
  c.setPosition(4);  // from the middle of the first line into the second
  c.setPosition(12, QTextCursor::KeepAnchor);
  w->txtInput->setTextCursor(c);
  w->mnuCommentBlock->trigger();
  EXPECT_EQ(shown(), "mov ;ax, 1\n;   ;;x\nret");
  w->txtInput->selectAll();
  w->mnuUncommentBlock->trigger();
  EXPECT_EQ(shown(), "mov ;ax, 1\n   ;;x\nret");
  w->txtInput->selectAll();
  w->mnuUncommentBlock->trigger();
  EXPECT_EQ(shown(), "mov ;ax, 1\n   ;x\nret");
  EXPECT_EQ(w->mnuCommentBlock->shortcut(), QKeySequence("Ctrl+Q"));
  EXPECT_EQ(w->mnuUncommentBlock->shortcut(), QKeySequence("Ctrl+W"));
  // An empty selection changes nothing.
  c.clearSelection();
  w->txtInput->setTextCursor(c);
  w->mnuCommentBlock->trigger();
  EXPECT_EQ(shown(), "mov ;ax, 1\n   ;x\nret");
}

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// The block commands typed as a user types them: a selection, then Ctrl+Q or Ctrl+W.
struct BlockKeyCase {
  const char* name;
  const char* text;
  int from, to;  // the selection
  Qt::Key key;   // Q comments, W uncomments
  const char* result;
};

class BlockKeyTest : public EditorTest, public ::testing::WithParamInterface<BlockKeyCase> {};

TEST_P(BlockKeyTest, TypedHotKey) {
  const BlockKeyCase& c = GetParam();
  ASSERT_TRUE(w->openSourceFile(write("a.asm", c.text)));
  ASSERT_EQ(shown(), c.text);
  QApplication::setActiveWindow(w.get());
  w->txtInput->setFocus();
  QTextCursor cur = w->txtInput->textCursor();
  cur.setPosition(c.from);
  cur.setPosition(c.to, QTextCursor::KeepAnchor);
  w->txtInput->setTextCursor(cur);
  QTest::keyClick(w->txtInput, c.key, Qt::ControlModifier);
  EXPECT_EQ(shown(), c.result);
  // A command that changes no character leaves the text unmodified, with no undo step.
  const bool changed = std::string_view(c.text) != c.result;
  EXPECT_EQ(w->is_source_modified(), changed);
  EXPECT_EQ(w->txtInput->document()->isUndoAvailable(), changed);
  if (!changed) return;
  // One undo step, which gives the text back.
  w->txtInput->undo();
  EXPECT_EQ(shown(), c.text);
  EXPECT_FALSE(w->txtInput->document()->isUndoAvailable());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BlockKeyTest,
    ::testing::Values(
        BlockKeyCase{"comment_two_whole_lines", "mov ax, 1\nret\nhlt", 0, 13, Qt::Key_Q, ";mov ax, 1\n;ret\nhlt"},
        BlockKeyCase{"comment_ending_after_a_line_break", "a\nb\nc", 0, 2, Qt::Key_Q, ";a\n;b\nc"},
        BlockKeyCase{"comment_from_the_middle_of_a_line", "mov ax, 1\nret", 4, 11, Qt::Key_Q, "mov ;ax, 1\n;ret"},
        BlockKeyCase{"comment_empty_selection", "mov ax, 1", 3, 3, Qt::Key_Q, "mov ax, 1"},
        BlockKeyCase{"uncomment_first_character", ";a\n;b", 0, 5, Qt::Key_W, "a\nb"},
        BlockKeyCase{"uncomment_after_blanks_keeps_them", "   ;;a", 0, 6, Qt::Key_W, "   ;a"},
        BlockKeyCase{"uncomment_after_a_tab", "\t;x", 0, 3, Qt::Key_W, "\tx"},
        BlockKeyCase{"uncomment_leaves_a_later_semicolon", "mov ax, 1 ; one", 0, 15, Qt::Key_W,
                     "mov ax, 1 ; one"},
        BlockKeyCase{"uncomment_empty_lines_stay", ";a\n\n;b", 0, 6, Qt::Key_W, "a\n\nb"},
        BlockKeyCase{"uncomment_lines_without_a_semicolon", "mov ax, 1\nret", 0, 13, Qt::Key_W, "mov ax, 1\nret"},
        BlockKeyCase{"uncomment_a_blank_line", "  \nnop", 0, 2, Qt::Key_W, "  \nnop"}),
    [](const auto& info) { return std::string(info.param.name); });

// Modified means "differs from the text last opened or saved", by the keys a user types: an edit
// undone back to that text is no change (no question at the next open), a redo past it is one.
enum class Do { Type, Enter, Uncomment, Undo, Redo, Save };
struct Step {
  Do what;
  bool modified;  // the text is modified afterwards
};
struct UndoCase {
  const char* name;
  const char* file;
  std::vector<Step> steps;
};
void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.name; }

class UndoToTheSavedText : public EditorTest, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(UndoToTheSavedText, IsNoChange) {
  const UndoCase& c = GetParam();
  const std::string p = write("a.asm", c.file);
  ASSERT_TRUE(w->openSourceFile(p));
  QApplication::setActiveWindow(w.get());
  w->txtInput->setFocus();
  w->txtInput->moveCursor(QTextCursor::End);
  int n = 0;
  for (const Step& s : c.steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    switch (s.what) {
      case Do::Type: QTest::keyClick(w->txtInput, Qt::Key_X); break;
      case Do::Enter: QTest::keyClick(w->txtInput, Qt::Key_Return); break;
      case Do::Uncomment:
        w->txtInput->selectAll();
        QTest::keyClick(w->txtInput, Qt::Key_W, Qt::ControlModifier);
        break;
      case Do::Undo: QTest::keyClick(w->txtInput, Qt::Key_Z, Qt::ControlModifier); break;
      case Do::Redo: QTest::keyClick(w->txtInput, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); break;
      case Do::Save: w->mnuSave->trigger(); break;
    }
    EXPECT_EQ(w->is_source_modified(), s.modified);
    if (s.what == Do::Save) {
      ASSERT_EQ(slurp(p), w->sourceBytes());
    }
  }
  // "file" > "open" asks to save only a text that differs from the saved one.
  const std::string other = write("b.asm", "two\r\n");
  answers.push_back(SaveAnswer::No);
  prompter.inputs.push_back(other);
  w->mnuLoad->trigger();
  EXPECT_EQ(questions.size(), c.steps.back().modified ? 1U : 0U);
  EXPECT_EQ(w->sOpenedFile(), other);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UndoToTheSavedText,
    ::testing::Values(
        UndoCase{"one_character_undone", "nop\r\n", {{Do::Type, true}, {Do::Undo, false}}},
        UndoCase{"one_character_redone", "nop\r\n", {{Do::Type, true}, {Do::Undo, false}, {Do::Redo, true}}},
        UndoCase{"uncomment_undone", ";a\r\n;b", {{Do::Uncomment, true}, {Do::Undo, false}}},
        UndoCase{"a_line_break_in_a_file_of_lf_ends_undone", "a\nb\n",
                 {{Do::Enter, true}, {Do::Type, true}, {Do::Undo, true}, {Do::Undo, false}}},
        // Saved in the middle: the saved text is the one that is not modified, before it and after.
        UndoCase{"undone_to_a_save_and_past_it", "nop\r\n",
                 {{Do::Type, true},
                  {Do::Save, false},
                  {Do::Enter, true},
                  {Do::Undo, false},
                  {Do::Undo, true},
                  {Do::Redo, false},
                  {Do::Redo, true},
                  {Do::Undo, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
