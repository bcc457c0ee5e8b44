#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

#include "foundation/lang.h"
#include "foundation/messages.h"
#include "foundation/windows/frm_mbox.h"
#include "foundation/windows/qt_prompter.h"
#include "foundation/windows/text_codec.h"

namespace zx {
namespace {

class MessageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    editor.setWindowTitle("editor");
    emulator.setWindowTitle("emulator");
    sink.set_known_window(MessageOwner::Kind::None, &editor);
    sink.set_known_window(MessageOwner::Kind::Emulator, &emulator);
    sink.set_hot_key_hook([this](int key, int shift) { hot_keys.emplace_back(key, shift); });
  }

  frm_mBox& box() { return sink.window(); }
  QString text() { return box().txtMessage->toPlainText(); }
  void press(QWidget* target, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }

  QWidget editor, emulator, other;
  MessageWindowSink sink;
  std::vector<std::pair<int, int>> hot_keys;
};

TEST_F(MessageWindowTest, MboxAppearsInTheMessageWindow) {
  EXPECT_EQ(sink.existing_window(), nullptr);  // not loaded before the first message
  mbox("the emulator is halted.");
  ASSERT_NE(sink.existing_window(), nullptr);
  EXPECT_TRUE(box().isVisible());
  EXPECT_EQ(box().windowTitle(), "message");
  EXPECT_FALSE(box().windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(box().windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(box().isModal());
  EXPECT_FALSE(box().txtMessage->isReadOnly());
  EXPECT_TRUE(box().cmdOK->isDefault());
  EXPECT_EQ(box().cmdOK->text(), "OK");
  EXPECT_EQ(text(), "the emulator is halted.\n");

  mbox("second \xE9");  // bytes are Windows-1252
  EXPECT_EQ(text(), QString::fromUtf8("the emulator is halted.\nsecond \u00E9\n"));

  editor.hide();  // closed by the user meanwhile
  box().cmdOK->click();
  EXPECT_FALSE(box().isVisible());
  EXPECT_EQ(text(), "");
  EXPECT_EQ(box().mbox_owner_form(), &editor);  // no owner: the editor
  EXPECT_TRUE(editor.isVisible());              // OK brought it forward
}

// The message window is owned by the window of the latest message, so it stays above it.
TEST_F(MessageWindowTest, OwnedByTheOwnerOfTheLatestMessage) {
  for (QWidget* w : {&editor, &emulator, &other}) w->show();
  mbox("from the editor");
  ASSERT_NE(box().windowHandle(), nullptr);
  EXPECT_EQ(box().windowHandle()->transientParent(), editor.windowHandle());
  mbox("from the emulator", MessageOwner::emulator());
  EXPECT_EQ(box().windowHandle()->transientParent(), emulator.windowHandle());
  mbox("from another window", message_owner(&other));
  EXPECT_EQ(box().windowHandle()->transientParent(), other.windowHandle());
}

// The window system takes a window as another's only while that other is shown: the window that
// a message speaks for is shown before the message, also when it was never open (the screen
// window, when a running program's first output is a refused video mode), and a message already
// shown for another window takes the new one as its owner while it stays shown. Each time the
// message window is shown, its owner is shown and owns it.
struct FirstShownCase {
  const char* name;
  enum Owner { NeverShown, ClosedBefore, AControlOfANeverShownWindow, AlreadyShown } owner;
  bool shownForAnotherOwnerBefore = false;
};
void PrintTo(const FirstShownCase& c, std::ostream* os) { *os << c.name; }

class MessageOwnerShownFirst : public MessageWindowTest, public ::testing::WithParamInterface<FirstShownCase> {};

// Calls `seen` each time the watched window is shown, before the window system maps it.
class ShowWatcher : public QObject {
 public:
  ShowWatcher(QWidget* watched, std::function<void()> seen) : seen_(std::move(seen)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) seen_();
    return false;
  }

 private:
  std::function<void()> seen_;
};

TEST_P(MessageOwnerShownFirst, TheOwnerIsShownBeforeTheMessageItOwns) {
  const FirstShownCase& c = GetParam();
  QLineEdit control(&other);  // a control inside the owner's window
  QWidget* owner = c.owner == FirstShownCase::AControlOfANeverShownWindow ? static_cast<QWidget*>(&control) : &other;
  if (c.owner == FirstShownCase::ClosedBefore) {
    other.show();
    other.close();
  }
  if (c.owner == FirstShownCase::AlreadyShown) other.show();
  if (c.shownForAnotherOwnerBefore) {
    emulator.show();
    mbox("from the emulator", MessageOwner::emulator());
    ASSERT_TRUE(box().isVisible());
  }
  struct Shown {
    bool ownerVisible;
    QWindow* ownedBy;
  };
  std::vector<Shown> shown;
  ShowWatcher watcher(&box(), [&] {
    shown.push_back({other.isVisible(), box().windowHandle() ? box().windowHandle()->transientParent() : nullptr});
  });
  mbox("set_VIDEO_MODE: unsupported video mode:  4h", message_owner(owner));
  ASSERT_NE(other.windowHandle(), nullptr);
  if (c.shownForAnotherOwnerBefore) {
    // Shown already, it takes its new owner in place: a window hidden and shown again while the
    // window manager is still framing it may be left unmapped.
    EXPECT_TRUE(shown.empty()) << "the shown message window was shown again";
    EXPECT_EQ(box().windowHandle()->transientParent(), other.windowHandle()) << "not owned by the new owner";
  } else {
    ASSERT_EQ(shown.size(), 1u) << "the message window is shown for its owner";
    EXPECT_TRUE(shown[0].ownerVisible) << "the owner is shown before the message";
    EXPECT_EQ(shown[0].ownedBy, other.windowHandle()) << "owned by the owner's window when shown";
  }
  EXPECT_TRUE(box().isVisible());
  EXPECT_TRUE(other.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Owners, MessageOwnerShownFirst,
    ::testing::Values(FirstShownCase{"owner_never_shown", FirstShownCase::NeverShown},
                      FirstShownCase{"owner_closed_before", FirstShownCase::ClosedBefore},
                      FirstShownCase{"owner_a_control_of_a_never_shown_window",
                                     FirstShownCase::AControlOfANeverShownWindow},
                      FirstShownCase{"owner_already_shown", FirstShownCase::AlreadyShown},
                      FirstShownCase{"shown_for_another_owner_before_and_owner_never_shown",
                                     FirstShownCase::NeverShown, true},
                      FirstShownCase{"shown_for_another_owner_before_and_owner_already_shown",
                                     FirstShownCase::AlreadyShown, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A window that a running program brings forward leaves the keyboard with a shown window that it
// owns (a message), directly or through a window that it owns; among several, with the one that
// has the keyboard.
struct OwnedWindowCase {
  const char* name;
  enum Shown { Nothing, ItsMessage, AMessageOfAWindowItOwns, ItsMessageHidden, AnotherWindowsMessage, TwoOwned } shown;
  int withTheKeyboard = -1;  // TwoOwned: which of the two has the keyboard
};
void PrintTo(const OwnedWindowCase& c, std::ostream* os) { *os << c.name; }

class ShownOwnedWindow : public ::testing::TestWithParam<OwnedWindowCase> {};

TEST_P(ShownOwnedWindow, FindsTheShownWindowItOwns) {
  const OwnedWindowCase& c = GetParam();
  QWidget screen, another;
  screen.show();
  another.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
  QWidget first(nullptr, Qt::Dialog), second(nullptr, Qt::Dialog);
  auto own = [](QWidget& window, QWidget& owner) {
    window.winId();
    window.windowHandle()->setTransientParent(owner.windowHandle());
  };
  QWidget* expected = nullptr;
  switch (c.shown) {
    case OwnedWindowCase::Nothing: break;
    case OwnedWindowCase::ItsMessage:
      own(first, screen);
      first.show();
      expected = &first;
      break;
    case OwnedWindowCase::AMessageOfAWindowItOwns:
      own(first, screen);
      own(second, first);
      first.show();
      second.show();
      first.hide();
      expected = &second;
      break;
    case OwnedWindowCase::ItsMessageHidden:
      own(first, screen);
      first.show();
      first.hide();
      break;
    case OwnedWindowCase::AnotherWindowsMessage:
      own(first, another);
      first.show();
      break;
    case OwnedWindowCase::TwoOwned: {
      own(first, screen);
      own(second, screen);
      first.show();
      second.show();
      QWidget& keyboard = c.withTheKeyboard == 0 ? first : second;
      keyboard.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&keyboard));
      expected = &keyboard;
      break;
    }
  }
  QWindow* found = shownOwnedWindow(&screen);
  EXPECT_EQ(found, expected ? expected->windowHandle() : nullptr)
      << (found ? found->title().toStdString() : std::string("none"));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ShownOwnedWindow,
    ::testing::Values(OwnedWindowCase{"nothing", OwnedWindowCase::Nothing},
                      OwnedWindowCase{"its_message", OwnedWindowCase::ItsMessage},
                      OwnedWindowCase{"a_message_of_a_window_it_owns", OwnedWindowCase::AMessageOfAWindowItOwns},
                      OwnedWindowCase{"its_message_hidden", OwnedWindowCase::ItsMessageHidden},
                      OwnedWindowCase{"another_windows_message", OwnedWindowCase::AnotherWindowsMessage},
                      OwnedWindowCase{"two_owned_the_first_with_the_keyboard", OwnedWindowCase::TwoOwned, 0},
                      OwnedWindowCase{"two_owned_the_second_with_the_keyboard", OwnedWindowCase::TwoOwned, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A message longer than the screen is wide wraps within the message window, which fits the
// screen: it is read whole, nothing of it is cut off at the edge. A path breaks at its slashes,
// but its file name alone may be longer than the window is wide; one word without any place to
// break must wrap inside itself.
struct LongMessage {
  const char* name;
  // The message, at least `width` pixels wide in the font `fm`.
  std::string (*make)(const QFontMetricsF& fm, int width);
};
void PrintTo(const LongMessage& c, std::ostream* os) { *os << c.name; }

class LongMessageWraps : public MessageWindowTest, public ::testing::WithParamInterface<LongMessage> {};

TEST_P(LongMessageWraps, ReadWholeWithoutScrollingSideways) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const std::string text = GetParam().make(QFontMetricsF(box().txtMessage->font()), area.width() * 3 / 2);
  mbox(text, MessageOwner::emulator());
  QApplication::processEvents();
  EXPECT_TRUE(area.contains(box().frameGeometry())) << "the message window fits the screen";
  const QPlainTextEdit* edit = box().txtMessage;
  const QTextBlock block = edit->document()->firstBlock();
  ASSERT_EQ(block.text().toStdString(), text);
  const QTextLayout* layout = block.layout();
  ASSERT_NE(layout, nullptr);
  EXPECT_GE(layout->lineCount(), 2) << "the message does not wrap";
  for (int i = 0; i < layout->lineCount(); ++i)
    EXPECT_LE(layout->lineAt(i).naturalTextWidth(), edit->viewport()->width()) << "line " << i << " runs past the edge";
  EXPECT_EQ(edit->horizontalScrollBar()->maximum(), 0) << "a part is seen only by scrolling sideways";
}

INSTANTIATE_TEST_SUITE_P(
    Messages, LongMessageWraps,
    ::testing::Values(LongMessage{"a_path_without_a_blank",
                                  [](const QFontMetricsF& fm, int width) {
                                    std::string path = "/home/student/zentrix/output/mem";
                                    while (fm.horizontalAdvance(QString::fromStdString(path)) < width)
                                      path += "_and_its_symbols";
                                    return "cannot open " + path + ".com_.symbol.txt";
                                  }},
                      LongMessage{"one_word_wider_than_the_box",
                                  [](const QFontMetricsF& fm, int width) {
                                    std::string word = "x";
                                    while (fm.horizontalAdvance(QString::fromStdString(word)) < width) word += "x";
                                    return word;
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageWindowTest, OkAfterABreakpointShowsTheEmulator) {
  mbox(cMT("break point encountered at:") + " 00105", message_owner(&other));
  mbox("another", message_owner(&other));
  other.hide();  // closed by the user meanwhile
  box().ok();
  EXPECT_TRUE(emulator.isVisible());
  EXPECT_FALSE(other.isVisible());
}

TEST_F(MessageWindowTest, OkShowsTheOwnerOfTheLastMessage) {
  mbox("another", MessageOwner::Emulator);
  mbox("BREAK POINT ENCOUNTERED AT: 00105", message_owner(&other));  // not at the start
  EXPECT_EQ(box().mbox_owner_form(), &other);
  for (QWidget* w : {&emulator, &other}) w->hide();  // closed by the user meanwhile
  box().ok();
  EXPECT_TRUE(other.isVisible());
  EXPECT_FALSE(emulator.isVisible());
}

TEST_F(MessageWindowTest, OkRestoresAMinimisedOwner) {
  other.showMinimized();
  mbox("x", message_owner(&other));
  box().ok();
  EXPECT_FALSE(other.isMinimized());
  EXPECT_TRUE(other.isVisible());
}

TEST_F(MessageWindowTest, KeysEscEnterAndF4) {
  mbox("one");
  press(box().txtMessage, Qt::Key_Escape);  // key preview: the focused control does not get it
  EXPECT_FALSE(box().isVisible());
  EXPECT_EQ(text(), "");

  mbox("two");
  press(box().txtMessage, Qt::Key_Return);
  EXPECT_FALSE(box().isVisible());
  EXPECT_EQ(text(), "");

  mbox("assembler message");
  press(&box(), Qt::Key_F4);
  ASSERT_EQ(hot_keys.size(), 1u);
  EXPECT_EQ(hot_keys[0], std::make_pair(115, 0));
  EXPECT_FALSE(box().isVisible());
  EXPECT_EQ(text(), "");
  EXPECT_TRUE(emulator.isVisible());

  mbox("three");
  press(box().txtMessage, Qt::Key_A);  // any other key goes on to the control
  EXPECT_TRUE(box().isVisible());
}

TEST_F(MessageWindowTest, F4KeepsAMessageOfTheReloadItself) {
  sink.set_hot_key_hook([](int, int) { mbox("file not found: prog.com"); });
  mbox("assembler message");
  press(&box(), Qt::Key_F4);
  EXPECT_TRUE(emulator.isVisible());
  EXPECT_TRUE(box().isVisible());
  EXPECT_EQ(text(), "file not found: prog.com\n");  // the old message is gone, the new one stays
}

TEST_F(MessageWindowTest, ClosingDiscardsTheText) {
  mbox("old");
  editor.hide();  // closed by the user meanwhile
  box().close();
  EXPECT_FALSE(box().isVisible());
  EXPECT_FALSE(editor.isVisible());  // nothing comes forward
  mbox("new");
  EXPECT_EQ(text(), "new\n");
}

TEST_F(MessageWindowTest, AfterClosingTheNextMessageOpensAFreshWindow) {
  mbox("old");
  const QSize first = box().size();
  box().resize(first.width() + 200, first.height() + 150);
  box().move(0, 0);
  box().close();
  other.setGeometry(300, 200, 600, 400);
  other.show();
  mbox("new", message_owner(&other));
  EXPECT_EQ(box().size(), first);  // its first size again
  EXPECT_NEAR(box().frameGeometry().center().x(), other.frameGeometry().center().x(), 2);  // centred on the owner
  EXPECT_NEAR(box().frameGeometry().center().y(), other.frameGeometry().center().y(), 2);
}

TEST_F(MessageWindowTest, EmulatorEmptiesTheWindow) {
  mbox_clear();  // before the window exists: nothing happens
  EXPECT_EQ(sink.existing_window(), nullptr);
  mbox("x");
  mbox_clear();
  EXPECT_FALSE(box().isVisible());
  EXPECT_EQ(text(), "");
}

TEST_F(MessageWindowTest, ResizeKeepsTheButtonCentred) {
  mbox("x");
  for (QSize size : {QSize(500, 300), QSize(300, 200), QSize(800, 600)}) {
    box().resize(size);
    QApplication::processEvents();
    const auto* ok = box().cmdOK;
    const auto* txt = box().txtMessage;
    EXPECT_NEAR(ok->x() + ok->width() / 2, box().width() / 2, 1);
    EXPECT_NEAR(ok->y() + ok->height(), box().height() - 1, 1);  // 20 twips above the bottom
    EXPECT_EQ(txt->x() * 2 + txt->width(), box().width());         // equal margins
    EXPECT_EQ(txt->height(), ok->y() - 6);                          // button top - 90 twips
  }
}

TEST_F(MessageWindowTest, ResizeTooSmallStillPlacesTheButton) {
  mbox("x");
  box().resize(500, 300);
  QApplication::processEvents();
  const int text_height = box().txtMessage->height();
  box().resize(60, 30);  // lower than the button: no positive height for the text
  QApplication::processEvents();
  ASSERT_EQ(box().size(), QSize(60, 30));
  const auto* ok = box().cmdOK;
  const auto* txt = box().txtMessage;
  EXPECT_EQ(ok->x(), 30 - ok->width() / 2);      // still centred
  EXPECT_EQ(ok->y(), 30 - ok->height() - 1);     // still 20 twips above the bottom, above the top edge
  EXPECT_EQ(txt->x() * 2 + txt->width(), 60);    // the width is still set
  EXPECT_EQ(txt->height(), text_height);         // the height step is skipped
}

TEST_F(MessageWindowTest, SinkIsRemovedWithItsObject) {
  RecordingMessageSink recorder;
  ScopedMessageSink use(recorder);
  {
    MessageWindowSink nested;
    mbox("to the nested window");
    ASSERT_NE(nested.existing_window(), nullptr);
  }
  mbox("to the recorder");
  EXPECT_EQ(recorder.texts(), std::vector<std::string>{"to the recorder"});
}

TEST(QtPrompterTest, QuestionDefaultsToNo) {
  QtPrompter prompter;
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "save?");
    box->defaultButton()->click();
  });
  EXPECT_FALSE(prompter.ask_yes_no("save?", "title"));
}

TEST(QtPrompterTest, QuestionTakesTheDefaultItIsGiven) {
  QtPrompter prompter;
  for (DefaultAnswer answer : {DefaultAnswer::Yes, DefaultAnswer::No}) {
    QTimer::singleShot(0, [] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      box->defaultButton()->click();
    });
    EXPECT_EQ(prompter.ask_yes_no("start?", "title", answer), answer == DefaultAnswer::Yes);
  }
}

TEST(TextCodec, Windows1252BothWays) {
  const std::string bytes = "A\x80\x9F\xE9\x81";
  const QString text = from_cp1252(bytes);
  EXPECT_EQ(text, QString::fromUtf8("A\u20AC\u0178\u00E9\u0081"));
  EXPECT_EQ(to_cp1252(text), bytes);
  EXPECT_EQ(to_cp1252(QString::fromUtf8("\u4E2D")), "?");
}

// Which characters a text saved in Windows-1252 can hold. Of the C1 controls only those at the
// five byte values the code page leaves undefined: each other of those bytes reads back as a
// printable character, so its control would come back as another character.
struct Cp1252Case {
  const char* name;
  char32_t character;
  int byte;  // -1: the code page lacks it
};
void PrintTo(const Cp1252Case& c, std::ostream* os) { *os << c.name; }

class Cp1252Character : public ::testing::TestWithParam<Cp1252Case> {};

TEST_P(Cp1252Character, IsStoredAsItsByteOrNamed) {
  const Cp1252Case& c = GetParam();
  const QString text = QStringLiteral("ab\n") + QString::fromUcs4(&c.character, 1) + QStringLiteral("c");
  const auto lacking = first_not_in_cp1252(text);
  if (c.byte < 0) {
    ASSERT_TRUE(lacking.has_value());
    EXPECT_EQ(lacking->index, 3);
    EXPECT_EQ(lacking->code, c.character);
    return;
  }
  EXPECT_FALSE(lacking.has_value());
  const std::string bytes = to_cp1252(text);
  EXPECT_EQ(bytes, "ab\n" + std::string(1, static_cast<char>(c.byte)) + "c");
  EXPECT_EQ(from_cp1252(bytes), text);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Cp1252Character,
    ::testing::Values(Cp1252Case{"delete_7Fh", 0x7F, 0x7F}, Cp1252Case{"c1_80h_is_the_euro_sign_byte", 0x80, -1},
                      Cp1252Case{"c1_81h_undefined", 0x81, 0x81}, Cp1252Case{"c1_82h", 0x82, -1},
                      Cp1252Case{"c1_8Ch", 0x8C, -1}, Cp1252Case{"c1_8Dh_undefined", 0x8D, 0x8D},
                      Cp1252Case{"c1_8Eh", 0x8E, -1}, Cp1252Case{"c1_8Fh_undefined", 0x8F, 0x8F},
                      Cp1252Case{"c1_90h_undefined", 0x90, 0x90}, Cp1252Case{"c1_91h", 0x91, -1},
                      Cp1252Case{"c1_9Ch", 0x9C, -1}, Cp1252Case{"c1_9Dh_undefined", 0x9D, 0x9D},
                      Cp1252Case{"c1_9Eh", 0x9E, -1}, Cp1252Case{"c1_9Fh", 0x9F, -1},
                      Cp1252Case{"no_break_space_A0h", 0xA0, 0xA0}, Cp1252Case{"y_diaeresis_FFh", 0xFF, 0xFF},
                      Cp1252Case{"euro_sign", 0x20AC, 0x80}, Cp1252Case{"y_diaeresis_capital", 0x178, 0x9F},
                      Cp1252Case{"z_caron", 0x17E, 0x9E}, Cp1252Case{"a_macron_100h", 0x100, -1},
                      Cp1252Case{"beyond_16_bits", 0x1F600, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
