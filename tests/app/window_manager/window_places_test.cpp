// Where the whole program's windows open under a real X server and window manager (Xvfb and
// openbox, started for each screen size in a program of its own): every window that the program
// places keeps clear of what stays in sight -- the emulator's buttons, the screen window's output,
// the editor's text, in that order -- wherever the screen had a place clear of them (and of the
// window it opened beside, where it had room clear of that) when the window opened; the screen
// window leaves the emulator's buttons in sight where the two windows had room for that; windows
// hidden with the emulator come back where they were; every window is shown at the size its
// native window was made at. Whether the screen had room is found here by trying every place on
// it, not by the program's own rule. Every frame and part is measured where the X server has it.
#include "app/windows/program.h"
#include "app/windows/program_rig.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "display/windows/frm_screen.h"
#include "emulator/windows/frm_emulation.h"
#include "foundation/temp_folder.h"
#include "foundation/window_manager/x_session.h"
#include "ide/windows/frm_main.h"
#include "tools/windows/frm_ascii_chars.h"
#include "tools/windows/frm_base_convertor.h"
#include "tools/windows/frm_evaluator.h"
#include "tools/windows/frm_extended_viewer.h"
#include "tools/windows/frm_fpu.h"
#include "tools/windows/frm_stack.h"
#include "tools/windows/frm_vars.h"
#include "tools/windows/frm_flag_analyzer.h"
#include "tools/windows/frm_memory.h"
#include "tools/windows/tool_windows.h"

namespace zx {
namespace {

using zx::testing::frameOnScreen;
using zx::testing::partOnScreen;

// The common screen sizes, and 1920x1200: a large screen whose height leaves the editor's text
// where the screen window would open beside the emulator.
const char* const kScreens[] = {"800x600",   "1024x768",  "1366x768", "1600x900",
                                "1920x1080", "1920x1200", "2560x1440"};

std::string& skipReason() {
  static std::string reason;
  return reason;
}

std::string& self() {
  static std::string path;
  return path;
}

std::string text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// ---- the table over the screen sizes: each size in a program of its own -----------------------

class Screens : public ::testing::TestWithParam<const char*> {};

TEST_P(Screens, NoWindowCoversWhatStaysInSightWhereTheScreenHasRoom) {
  const std::string command = "ZX_SCREEN=" + std::string(GetParam()) + " '" + self() +
                              "' --gtest_filter='OneScreen*' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string output;
  std::array<char, 4096> buffer{};
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  if (output.find("[  SKIPPED ]") != std::string::npos && status == 0) GTEST_SKIP() << output;
  EXPECT_EQ(status, 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screens, ::testing::ValuesIn(kScreens), [](const auto& info) {
  return "s" + std::string(info.param);
});

// ---- one screen size ----------------------------------------------------------------------------

// Waits until `w` is mapped and framed, and its frame on the screen stays the same for a while;
// the frame then (invalid: never framed).
QRect settledFrame(QWidget* w) {
  if (!QTest::qWaitForWindowExposed(w, 20000)) return {};
  QRect last;
  int same = 0;
  // Stable for half a second: a window that the program moves again once its own show handling
  // has run, or once the window manager has placed it, is not where it stays until then.
  for (int i = 0; i < 400 && same < 25; ++i) {
    QTest::qWait(20);
    const QRect f = frameOnScreen(w).value_or(QRect());
    same = f.isValid() && f == last ? same + 1 : 0;
    last = f;
  }
  return last;
}

// Each window's size when Qt made its native window and when Qt first showed it: a window
// resized in between is mapped while the window system may still have it at the first size, which
// a busy window manager frames it at.
class SizeWhenMade : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if ((e->type() == QEvent::WinIdChange || e->type() == QEvent::Show) && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (!w->isWindow()) return false;
      if (e->type() == QEvent::Show) {
        shown.emplace(w, w->size());  // the first showing since it was made
      } else {
        made[w] = w->size();  // a window made anew (perhaps where a deleted one was) starts afresh
        shown.erase(w);
      }
    }
    return false;
  }
  std::map<const QWidget*, QSize> made, shown;
};

class OneScreen : public ::testing::Test, public ProgramRig {
 public:
  void SetUp() override {
    if (!skipReason().empty()) GTEST_SKIP() << skipReason();
    qApp->installEventFilter(&made);
    dir.write("FLOPPY_0", std::string(1474560, '\0'));
    // MOV AX, 3 / INT 10h / MOV AH, 0 / INT 16h / RET
    dir.write("prog.com", std::string("\xB8\x03\x00\xCD\x10\xB4\x00\xCD\x16\xC3", 10));
    ASSERT_NO_FATAL_FAILURE(start("", false));
    ASSERT_TRUE(settledFrame(program->editor()).isValid());
    program->dispatchCommandLine("prog.com");
    ASSERT_TRUE(emulation().isVisible());
    settledFrame(&emulation());
    expectClear(&emulation(), "the emulator");
  }

  // Every window shown during the test, the status window and others that the table does not
  // place too, was shown at the size its native window was made at.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) expectShownAtItsMadeSize(w, w->windowTitle().toStdString());
  }

  void expectShownAtItsMadeSize(const QWidget* w, const std::string& name) {
    if (made.made.count(w) && made.shown.count(w))
      EXPECT_EQ(text(QRect(QPoint(), made.made[w])), text(QRect(QPoint(), made.shown[w])))
          << name << ": its native window was made at another size than it was shown at";
  }

  SizeWhenMade made;
  frmEmulation& emulation() { return *program->emulation(); }
  ToolWindows& tools() { return *program->toolWindows(); }
  static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  // What stays in sight, with the window each belongs to.
  struct Part {
    const char* what;
    const QWidget* window;
    QRect rect;
  };
  std::vector<Part> parts() {
    std::vector<Part> p;
    frmEmulation& e = emulation();
    if (e.isVisible())
      for (QPushButton* b : {e.cmdDOS, e.cmdReset, e.cmdALU, e.cmdVars, e.cmdStack, e.cmdFlags})
        if (b->isVisibleTo(&e)) p.push_back({"the emulator's buttons", &e, partOnScreen(b)});
    frmScreen* s = program->screen();
    if (s->isVisible()) p.push_back({"the screen's output", s, partOnScreen(s->picSCREEN)});
    frmMain* editor = program->editor();
    if (editor->isVisible()) p.push_back({"the editor's text", editor, partOnScreen(editor->txtInput)});
    return p;
  }

  // A place on the screen for a frame of `size` that covers none of `kept`, tried at every pixel.
  static std::optional<QPoint> clearPlace(const QSize& size, const std::vector<QRect>& kept) {
    const QRect a = area();
    for (int y = a.top(); y + size.height() - 1 <= a.bottom(); ++y)
      for (int x = a.left(); x + size.width() - 1 <= a.right(); ++x) {
        const QRect r(QPoint(x, y), size);
        bool clear = true;
        for (const QRect& k : kept)
          if (k.intersects(r)) {
            clear = false;
            // Past this rectangle along the row.
            x = k.right();
            break;
          }
        if (clear) return r.topLeft();
      }
    return std::nullopt;
  }

  // `w`, just opened from `owner` and settled, covers of what stays in sight only what the screen
  // left no room for: the emulator's buttons only where no place was clear of them; the screen's
  // output only where no place was clear of both, and the editor's text only where no place was
  // clear of all three -- and of `owner`, where the screen had room clear of it (a window never
  // covers the window it opens beside where it has room).
  void expectClear(QWidget* w, const std::string& name, const QWidget* owner = nullptr) {
    ASSERT_TRUE(w);
    const QRect frame = settledFrame(w);
    ASSERT_TRUE(frame.isValid()) << name << " not shown";
    EXPECT_TRUE(area().contains(frame)) << name << " off the screen: " << text(frame);
    expectShownAtItsMadeSize(w, name);
    std::vector<QRect> spared;  // what stays in sight, most important first, up to the kind at hand
    const std::optional<QRect> ownerFrame =
        owner && owner != w && owner->isVisible() ? frameOnScreen(owner) : std::nullopt;
    const std::vector<QRect> besideOwner =
        ownerFrame && clearPlace(frame.size(), {*ownerFrame}) ? std::vector<QRect>{*ownerFrame} : std::vector<QRect>{};
    for (const char* kind : {"the emulator's buttons", "the screen's output", "the editor's text"}) {
      bool over = false;
      for (const Part& p : parts()) {
        if (p.window == w || std::string(p.what) != kind) continue;
        spared.push_back(p.rect);
        over = over || p.rect.intersects(frame);
      }
      if (!over) continue;
      std::vector<QRect> clearOf = spared;
      if (std::string(kind) != "the emulator's buttons") clearOf.insert(clearOf.end(), besideOwner.begin(), besideOwner.end());
      if (const std::optional<QPoint> room = clearPlace(frame.size(), clearOf))
        ADD_FAILURE() << name << " at " << text(frame) << " covers " << kind << ", while " << room->x() << ","
                      << room->y() << " was clear of it and of what matters more";
    }
  }

  // The screen window, opened beside the emulator: it leaves the emulator's buttons in sight where
  // the screen had room for the two windows so (the emulator at one of the screen's corners, the
  // screen window anywhere clear of its buttons).
  void expectButtonsInSightBesideTheScreen() {
    frmEmulation& e = emulation();
    const QRect emulator = settledFrame(&e), screen = settledFrame(program->screen());
    std::vector<QRect> buttons;
    for (const Part& p : parts())
      if (p.window == &e && std::string(p.what) == "the emulator's buttons") buttons.push_back(p.rect);
    if (std::none_of(buttons.begin(), buttons.end(), [&screen](const QRect& b) { return b.intersects(screen); }))
      return;
    const QRect a = area();
    for (const QPoint corner : {a.topLeft(), QPoint(a.right() - emulator.width() + 1, a.top()),
                                QPoint(a.left(), a.bottom() - emulator.height() + 1),
                                QPoint(a.right() - emulator.width() + 1, a.bottom() - emulator.height() + 1)}) {
      std::vector<QRect> moved;
      for (const QRect& b : buttons) moved.push_back(b.translated(corner - emulator.topLeft()));
      if (const std::optional<QPoint> room = clearPlace(screen.size(), moved)) {
        ADD_FAILURE() << "the screen window at " << text(screen) << " covers the emulator's buttons (the emulator at "
                      << text(emulator) << "), while the emulator at " << corner.x() << "," << corner.y()
                      << " and the screen window at " << room->x() << "," << room->y() << " leave them in sight";
        return;
      }
    }
  }

  // The user opens a window from `from` by `open`; `window` finds it.
  void open(const std::string& name, QWidget* from, const std::function<void()>& doOpen,
            const std::function<QWidget*()>& window) {
    SCOPED_TRACE(name);
    from->activateWindow();
    (void)QTest::qWaitForWindowActive(from, 2000);  // the opening acts on it whether or not it is active
    doOpen();
    expectClear(window(), name, from);
  }

  template <class W>
  static W* shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) return found;
    return nullptr;
  }

  // Every window that the program places, opened from the emulator one after another (the
  // flag analyser from the flags window). The ALU and "stop on condition" windows are placed by
  // the window manager, not by the program.
  void openEveryWindow() {
    frmEmulation& e = emulation();
    open("the screen", &e, [&e] { QTest::mouseClick(e.cmdDOS, Qt::LeftButton); }, [this] { return program->screen(); });
    expectButtonsInSightBesideTheScreen();
    open("flags", &e, [&e] { QTest::mouseClick(e.cmdFlags, Qt::LeftButton); }, [] { return shown<frmFLAGS>(); });
    open("stack", &e, [&e] { QTest::mouseClick(e.cmdStack, Qt::LeftButton); }, [this] { return tools().stack(); });
    open("variables", &e, [&e] { QTest::mouseClick(e.cmdVars, Qt::LeftButton); }, [this] { return tools().vars(); });
    open("memory", &e, [&e] { e.mnuMemory_AUX->trigger(); }, [this] { return tools().memory(); });
    open("FPU", &e, [&e] { e.mnuAUX_FPU->trigger(); }, [this] { return tools().fpu(); });
    open("calculator", &e, [&e] { e.mnuEvaluator->trigger(); }, [this] { return tools().calculator(); });
    open("base converter", &e, [&e] { e.mnuCalculator->trigger(); }, [this] { return tools().baseConverter(); });
    open("ascii codes", &e, [&e] { e.mnuAsciiCodes->trigger(); }, [this] { return tools().asciiChart(); });
    open("value viewer", &e, [&e] { QTest::mouseDClick(e.registerBoxes[0], Qt::LeftButton); },
         [this] { return tools().viewer(); });
    if (frmFLAGS* flags = shown<frmFLAGS>())
      open("flag analyser", flags, [flags] { QTest::mouseClick(flags->cmdAnalize, Qt::LeftButton); },
           [this] { return tools().flagAnalyzer(); });
  }

  // The emulator closed with its close box and shown again from the editor's menu.
  void closeAndShowTheEmulatorAgain() {
    emulation().closeByUser();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(200);
    ASSERT_FALSE(emulation().isVisible());
    program->editor()->mnuEmulator->trigger();
    ASSERT_TRUE(emulation().isVisible());
    settledFrame(&emulation());
  }
};

// The emulator opened as a user opens it: a source file given on the command line, then the
// editor's "file" > "emulate", which compiles it.
class OneScreenEmulated : public OneScreen {
 public:
  void SetUp() override {
    if (!skipReason().empty()) GTEST_SKIP() << skipReason();
    qApp->installEventFilter(&made);
    dir.write("FLOPPY_0", std::string(1474560, '\0'));
    dir.write("hello.asm",
              "org 100h\r\n        mov dx, offset msg\r\n        mov ah, 9\r\n        int 21h\r\n        ret\r\n"
              "msg     db \"Hello!\", 0Dh, 0Ah, \"$\"\r\n");
    ASSERT_NO_FATAL_FAILURE(start("hello.asm", false));
    ASSERT_TRUE(settledFrame(program->editor()).isValid());
    program->editor()->mnuEmulate->trigger();
    for (int i = 0; i < 1000 && !(program->emulation() && emulation().isVisible()); ++i) QTest::qWait(20);
    ASSERT_TRUE(program->emulation() && emulation().isVisible()) << "no emulator";
    settledFrame(&emulation());
    expectClear(&emulation(), "the emulator");
  }
};

TEST_F(OneScreenEmulated, EveryWindowOpenedInTurn) { ASSERT_NO_FATAL_FAILURE(openEveryWindow()); }

// The windows opened one after another: each where it covers nothing that stays in sight, where
// the screen had such a place; the value viewer at the size that its layout gives it.
TEST_F(OneScreen, EveryWindowOpenedInTurn) {
  ASSERT_NO_FATAL_FAILURE(openEveryWindow());
  frmExtendedViewer* viewer = tools().viewer();
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->size(), viewer->sizeHint().expandedTo(viewer->minimumSizeHint()))
      << "the value viewer is not at its laid-out size";
}

// The windows opened in the orders of the tool windows alone (no screen window first).
TEST_F(OneScreen, ToolWindowsInTheirOwnOrders) {
  frmEmulation& e = emulation();
  open("flags", &e, [&e] { QTest::mouseClick(e.cmdFlags, Qt::LeftButton); }, [] { return shown<frmFLAGS>(); });
  open("stack", &e, [&e] { QTest::mouseClick(e.cmdStack, Qt::LeftButton); }, [this] { return tools().stack(); });
  open("FPU", &e, [&e] { e.mnuAUX_FPU->trigger(); }, [this] { return tools().fpu(); });
  open("base converter", &e, [&e] { e.mnuCalculator->trigger(); }, [this] { return tools().baseConverter(); });
  open("calculator", &e, [&e] { e.mnuEvaluator->trigger(); }, [this] { return tools().calculator(); });
  if (frmFLAGS* flags = shown<frmFLAGS>())
    open("flag analyser", flags, [flags] { QTest::mouseClick(flags->cmdAnalize, Qt::LeftButton); },
         [this] { return tools().flagAnalyzer(); });
  open("ascii codes", &e, [&e] { e.mnuAsciiCodes->trigger(); }, [this] { return tools().asciiChart(); });
}

// The emulator closed and shown again with every window open: the windows that it hid are where
// they were (the ALU window too, which the window manager placed), each window opened again is
// where it was or clear of what stays in sight, and the memory window, closed before, opens clear
// of it where the screen has room.
TEST_F(OneScreen, AfterTheEmulatorIsShownAgain) {
  frmEmulation& e = emulation();
  ASSERT_NO_FATAL_FAILURE(openEveryWindow());
  e.activateWindow();
  e.mnuAlu_AUX->trigger();
  ASSERT_TRUE(shown<frmALU>());
  settledFrame(shown<frmALU>());
  tools().memory()->close();
  // Waiting for a frame runs events, in which a closed window goes: the windows are held by
  // guarded pointers.
  const auto topLevels = [] {
    std::vector<QPointer<QWidget>> all;
    for (QWidget* w : QApplication::topLevelWidgets()) all.emplace_back(w);
    return all;
  };
  std::map<std::string, std::string> before;
  for (const QPointer<QWidget>& w : topLevels())
    if (w && w->isVisible()) before[w->windowTitle().toStdString()] = text(settledFrame(w));
  ASSERT_NO_FATAL_FAILURE(closeAndShowTheEmulatorAgain());
  ASSERT_NO_FATAL_FAILURE(openEveryWindow());
  e.activateWindow();
  e.mnuAlu_AUX->trigger();
  ASSERT_TRUE(shown<frmALU>());
  settledFrame(shown<frmALU>());
  for (const QPointer<QWidget>& w : topLevels()) {
    if (!w || !w->isVisible()) continue;
    const auto it = before.find(w->windowTitle().toStdString());
    if (it != before.end()) {
      EXPECT_EQ(text(settledFrame(w)), it->second) << it->first << " moved";
    }
  }
}

}  // namespace
}  // namespace zx

// The session bus library that Qt's X11 platform loads keeps a buffer to the end of the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  zx::self() = std::filesystem::canonical("/proc/self/exe").string();
  const char* screen = std::getenv("ZX_SCREEN");
  if (!screen) {
    // The table: each size runs in a program of its own, started with ZX_SCREEN, where alone the
    // one-size tests run.
    zx::skipReason() = "no screen size given (ZX_SCREEN)";
    if (::testing::GTEST_FLAG(filter) == "*") ::testing::GTEST_FLAG(filter) = "Sizes/*";
    return RUN_ALL_TESTS();
  }
  const std::string size = std::string(screen) + "x24";
  return zx::testing::runTestsUnderX(argc, argv, [](const std::string& why) { zx::skipReason() = why; },
                                     size.c_str());
}
