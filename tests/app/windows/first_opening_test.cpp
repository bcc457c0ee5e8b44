// Every window's first opening in the whole program, under a window manager that frames a window
// only some time after it is shown and places the windows that nobody else places: a window that
// the program places opens beside (or centred on) the window it belongs to, never over that
// window's client area where the screen has room beside it, and wholly on the screen (the ALU and
// "stop on condition" windows too: none is left to the window manager).
#include "app/windows/program.h"
#include "app/windows/program_rig.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <set>

#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "display/windows/frm_screen.h"
#include "emulator/windows/frm_emulation.h"
#include "foundation/windows/frm_mbox.h"
#include "foundation/windows/placement.h"
#include "ide/windows/frm_info.h"
#include "ide/windows/frm_main.h"
#include "tools/windows/frm_ascii_chars.h"
#include "tools/windows/frm_base_convertor.h"
#include "tools/windows/frm_evaluator.h"
#include "tools/windows/frm_extended_viewer.h"
#include "tools/windows/frm_flag_analyzer.h"
#include "tools/windows/frm_fpu.h"
#include "tools/windows/frm_memory.h"
#include "tools/windows/frm_stack.h"
#include "tools/windows/frm_stop_on_condition.h"
#include "tools/windows/frm_symbol_table_viewer.h"
#include "tools/windows/frm_vars.h"
#include "tools/windows/frm_write_bin_to_floppy.h"
#include "tools/windows/tool_windows.h"

namespace zx {
namespace {

// The frame that this window manager puts around every window: a title bar of 20 pixels. (Its
// borders are as wide as those the test platform reports, which keeps a frame that stands at
// the screen's left edge on the screen.)
const QMargins kFrame(2, 20, 2, 5);

enum class Rule { ByTheProgram, Beside, CentredOnOwner, CentredOnScreen, AtItsPlaceUnlessOverTheOwner };

class FirstOpeningTest : public ::testing::Test, public ProgramRig {
 public:
  FirstOpeningTest() {
    previous_ = setFrameMarginsReader([this](const QWidget* w) { return framed_.count(w) ? kFrame : QMargins(); });
    dir.write("FLOPPY_0", std::string(1474560, '\0'));
    // MOV AX, 0004h / INT 10h / MOV AH, 0 / INT 16h / RET, with one byte variable.
    dir.write("prog.com", std::string("\xB8\x04\x00\xCD\x10\xB4\x00\xCD\x16\xC3", 10));
    dir.write("prog.com.symbol.txt", "b\r\n-\r\nh\r\n-\r\nFLAG\t00109\t  1\tVAR\t(NOSEG)\r\n");
  }
  ~FirstOpeningTest() override { setFrameMarginsReader(std::move(previous_)); }

  // Start-up (the editor opens and is framed), then the program is opened as from the command
  // line (the emulator opens); messages are shown in the message window.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("", false));
    windowManager();
    program->dispatchCommandLine("prog.com");
    ASSERT_TRUE(emulation().isVisible());
  }

  frmEmulation& emulation() { return *program->emulation(); }
  ToolWindows& tools() { return *program->toolWindows(); }
  static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  template <class W>
  static W* shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) return found;
    return nullptr;
  }
  // The window manager at work, some time after the windows were shown: it frames every shown
  // window, and places each one that the program has not placed at the screen's top left.
  void windowManager() {
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || framed_.count(w)) continue;
      framed_.insert(w);
      if (!w->testAttribute(Qt::WA_Moved))
        w->windowHandle()->setPosition(area().topLeft() + QPoint(kFrame.left(), kFrame.top()));
    }
    QApplication::processEvents();
  }
  // A window mapped again that the program gave no position is placed anew by the window
  // manager, wherever there is room then: here 40 pixels right and down of the first place.
  void windowManagerPlacesAgain() {
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || w->testAttribute(Qt::WA_Moved)) continue;
      if (!framed_.count(w)) {
        windowManager();
        continue;
      }
      w->windowHandle()->setPosition(area().topLeft() + QPoint(40 + kFrame.left(), 40 + kFrame.top()));
    }
    QApplication::processEvents();
  }
  // The frame that this window manager puts (or will put) around `w`.
  static QRect frameOf(const QWidget* w) { return w->geometry().marginsAdded(kFrame); }
  // What stays in sight of the shown windows other than `w`: the emulator's buttons, the screen
  // window's output, the editor's text.
  std::vector<QRect> keptInSight(const QWidget* w) {
    std::vector<QWidget*> parts;
    frmEmulation& e = emulation();
    if (e.isVisible()) parts.insert(parts.end(), {e.cmdDOS, e.cmdReset, e.cmdALU, e.cmdVars, e.cmdStack, e.cmdFlags});
    if (program->screen()->isVisible()) parts.push_back(program->screen()->picSCREEN);
    if (program->editor()->isVisible()) parts.push_back(program->editor()->txtInput);
    std::vector<QRect> rects;
    for (const QWidget* p : parts)
      if (p->window() != w && p->isVisibleTo(p->window()))
        rects.emplace_back(p->window()->geometry().topLeft() + p->mapTo(p->window(), QPoint(0, 0)), p->size());
    return rects;
  }
  // Whether a frame of `size` fits somewhere on the screen clear of every one of `frames`, tried
  // at every pixel.
  static bool roomClearOf(const QSize& size, const std::vector<QRect>& frames) {
    const QRect a = area();
    for (int y = a.top(); y + size.height() - 1 <= a.bottom(); ++y)
      for (int x = a.left(); x + size.width() - 1 <= a.right(); ++x) {
        const QRect r(QPoint(x, y), size);
        const auto over = std::find_if(frames.begin(), frames.end(), [&r](const QRect& f) { return f.intersects(r); });
        if (over == frames.end()) return true;
        x = std::max(x, over->right());
      }
    return false;
  }
  // The user brings `w` to the front and opens the next window from it.
  void activate(QWidget* w) {
    windowManager();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  }

  // `w`, just opened from `owner` (null: placed by the screen), placed by `rule`.
  void expectPlaced(QWidget* w, const QWidget* owner, Rule rule) {
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    QTest::qWait(1);  // the placement's second look, once the window's own show handling has run
    if (rule == Rule::ByTheProgram) {
      EXPECT_TRUE(w->testAttribute(Qt::WA_Moved)) << "left to the window manager";
      EXPECT_TRUE(area().contains(frameOf(w))) << "its frame lies wholly on the screen";
      return;
    }
    const QRect f = frameOf(w);
    EXPECT_TRUE(area().contains(f)) << "its frame lies wholly on the screen";
    const QRect o = owner ? frameOf(owner) : area();
    switch (rule) {
      case Rule::Beside: {
        ASSERT_TRUE(owner);
        EXPECT_TRUE(w->testAttribute(Qt::WA_Moved)) << "left to the window manager";
        // What stays in sight comes first: the owner is kept clear of where the screen has room
        // clear of both.
        std::vector<QRect> clearOf = keptInSight(w);
        clearOf.push_back(o);
        if (roomClearOf(f.size(), clearOf)) {
          EXPECT_FALSE(f.intersects(owner->geometry())) << "it covers its owner";
        }
        break;
      }
      case Rule::CentredOnOwner:
      case Rule::CentredOnScreen:
        EXPECT_LE(std::abs(f.center().x() - o.center().x()), 1)
            << "frame " << f.x() << "," << f.y() << " " << f.width() << "x" << f.height() << ", owner's " << o.x()
            << "," << o.y() << " " << o.width() << "x" << o.height();
        EXPECT_LE(std::abs(f.center().y() - o.center().y()), 1) << "frame " << f.x() << "," << f.y();
        break;
      case Rule::AtItsPlaceUnlessOverTheOwner: {
        const QRect own(QPoint(580, 291), f.size());  // 8700, 4365 twips
        if (own.intersects(o)) {
          EXPECT_FALSE(f.intersects(o)) << "over its owner";
        } else {
          EXPECT_EQ(f.topLeft(), own.topLeft());
        }
        break;
      }
      case Rule::ByTheProgram:
        break;
    }
  }

 private:
  std::set<const QWidget*> framed_;
  FrameMarginsReader previous_;
};

// How the user opens one window: from the emulator window unless the case opens its owner first.
struct FirstOpening {
  const char* name;
  std::function<void(FirstOpeningTest&, frmEmulation&)> open;
  std::function<QWidget*(FirstOpeningTest&)> window, owner;  // owner null: the screen
  Rule rule;
};
void PrintTo(const FirstOpening& c, std::ostream* os) { *os << c.name; }

class EveryWindow : public FirstOpeningTest, public ::testing::WithParamInterface<FirstOpening> {
 public:
  void expectOpened() {
    const FirstOpening& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(activate(&emulation()));
    c.open(*this, emulation());
    QWidget* w = c.window(*this);
    ASSERT_TRUE(w) << "nothing opened";
    expectPlaced(w, c.owner ? c.owner(*this) : nullptr, c.rule);
  }
};

TEST_P(EveryWindow, OpensBesideOrCentredOnItsOwnerOrWhereTheProgramPutsIt) { expectOpened(); }

QWidget* theEmulator(FirstOpeningTest& t) { return t.program->emulation(); }

const FirstOpening kWindows[] = {
    {"editor", [](FirstOpeningTest&, frmEmulation&) {}, [](FirstOpeningTest& t) -> QWidget* { return t.program->editor(); },
     nullptr, Rule::ByTheProgram},
    {"emulator", [](FirstOpeningTest&, frmEmulation&) {}, theEmulator, nullptr, Rule::ByTheProgram},
    {"assembler_status", [](FirstOpeningTest& t, frmEmulation&) { t.program->info()->show(); },
     [](FirstOpeningTest& t) -> QWidget* { return t.program->info(); }, nullptr, Rule::CentredOnScreen},
    {"screen", [](FirstOpeningTest&, frmEmulation& e) { QTest::mouseClick(e.cmdDOS, Qt::LeftButton); },
     [](FirstOpeningTest& t) -> QWidget* { return t.program->screen(); }, theEmulator, Rule::Beside},
    {"flags", [](FirstOpeningTest&, frmEmulation& e) { QTest::mouseClick(e.cmdFlags, Qt::LeftButton); },
     [](FirstOpeningTest&) -> QWidget* { return FirstOpeningTest::shown<frmFLAGS>(); }, theEmulator,
     Rule::AtItsPlaceUnlessOverTheOwner},
    {"alu", [](FirstOpeningTest&, frmEmulation& e) { e.mnuAlu_AUX->trigger(); },
     [](FirstOpeningTest&) -> QWidget* { return FirstOpeningTest::shown<frmALU>(); }, theEmulator, Rule::Beside},
    {"stack", [](FirstOpeningTest&, frmEmulation& e) { QTest::mouseClick(e.cmdStack, Qt::LeftButton); },
     [](FirstOpeningTest& t) -> QWidget* { return t.tools().stack(); }, theEmulator, Rule::Beside},
    {"variables", [](FirstOpeningTest&, frmEmulation& e) { QTest::mouseClick(e.cmdVars, Qt::LeftButton); },
     [](FirstOpeningTest& t) -> QWidget* { return t.tools().vars(); }, theEmulator, Rule::Beside},
    {"memory", [](FirstOpeningTest&, frmEmulation& e) { e.mnuMemory_AUX->trigger(); },
     [](FirstOpeningTest& t) -> QWidget* { return t.tools().memory(); }, theEmulator, Rule::Beside},
    {"fpu", [](FirstOpeningTest&, frmEmulation& e) { e.mnuAUX_FPU->trigger(); },
     [](FirstOpeningTest& t) -> QWidget* { return t.tools().fpu(); }, theEmulator, Rule::Beside},
    {"stop_on_condition", [](FirstOpeningTest&, frmEmulation& e) { e.mnuAUX_stop_on_condition->trigger(); },
     [](FirstOpeningTest& t) -> QWidget* { return t.tools().stopWindow(); }, theEmulator, Rule::Beside},
    {"calculator", [](FirstOpeningTest&, frmEmulation& e) { e.mnuEvaluator->trigger(); },
     [](FirstOpeningTest& t) -> QWidget* { return t.tools().calculator(); }, theEmulator, Rule::Beside},
    {"base_converter", [](FirstOpeningTest&, frmEmulation& e) { e.mnuCalculator->trigger(); },
     [](FirstOpeningTest& t) -> QWidget* { return t.tools().baseConverter(); }, theEmulator, Rule::Beside},
    {"ascii_chart", [](FirstOpeningTest&, frmEmulation& e) { e.mnuAsciiCodes->trigger(); },
     [](FirstOpeningTest& t) -> QWidget* { return t.tools().asciiChart(); }, theEmulator, Rule::Beside},
    {"extended_viewer", [](FirstOpeningTest&, frmEmulation& e) { QTest::mouseDClick(e.registerBoxes[0], Qt::LeftButton); },
     [](FirstOpeningTest& t) -> QWidget* { return t.tools().viewer(); }, theEmulator, Rule::Beside},
    {"symbol_viewer",
     [](FirstOpeningTest& t, frmEmulation&) {
       t.tools().showSymbolTable((t.dir / "prog.com.symbol.txt").string());
     },
     [](FirstOpeningTest&) -> QWidget* { return FirstOpeningTest::shown<frmSymbolTableViewer>(); }, theEmulator,
     Rule::Beside},
    // A tool window opened from the editor while the emulator, which tool windows open beside, is
    // closed: beside the editor, placed by the program.
    {"symbol_viewer_from_the_editor_without_the_emulator",
     [](FirstOpeningTest& t, frmEmulation& e) {
       e.closeByUser();
       ASSERT_FALSE(e.isVisible());
       ASSERT_NO_FATAL_FAILURE(t.activate(t.program->editor()));
       t.tools().showSymbolTable((t.dir / "prog.com.symbol.txt").string());
     },
     [](FirstOpeningTest&) -> QWidget* { return FirstOpeningTest::shown<frmSymbolTableViewer>(); },
     [](FirstOpeningTest& t) -> QWidget* { return t.program->editor(); }, Rule::Beside},
    {"floppy_writer", [](FirstOpeningTest&, frmEmulation& e) { e.mnuWriteBinToFloppy->trigger(); },
     [](FirstOpeningTest& t) -> QWidget* { return t.tools().floppyWriter(); }, theEmulator, Rule::CentredOnOwner},
    {"flag_analyser_from_the_flags",
     [](FirstOpeningTest& t, frmEmulation& e) {
       QTest::mouseClick(e.cmdFlags, Qt::LeftButton);
       frmFLAGS* flags = FirstOpeningTest::shown<frmFLAGS>();
       ASSERT_TRUE(flags);
       ASSERT_NO_FATAL_FAILURE(t.activate(flags));
       QTest::mouseClick(flags->cmdAnalize, Qt::LeftButton);
     },
     [](FirstOpeningTest& t) -> QWidget* { return t.tools().flagAnalyzer(); },
     [](FirstOpeningTest&) -> QWidget* { return FirstOpeningTest::shown<frmFLAGS>(); }, Rule::Beside},
    {"calculator_help",
     [](FirstOpeningTest& t, frmEmulation& e) {
       e.mnuEvaluator->trigger();
       ASSERT_TRUE(t.tools().calculator());
       ASSERT_NO_FATAL_FAILURE(t.activate(t.tools().calculator()));
       QTest::mouseClick(t.tools().calculator()->cmdHelp, Qt::LeftButton);
     },
     [](FirstOpeningTest&) -> QWidget* { return FirstOpeningTest::shown<frmEvaluatorHelper>(); },
     [](FirstOpeningTest& t) -> QWidget* { return t.tools().calculator(); }, Rule::Beside},
    // The program sets a video mode that the screen refuses: the screen opens (beside the
    // emulator) and the message about it opens centred on it, before the screen is framed.
    {"refused_mode_message",
     [](FirstOpeningTest& t, frmEmulation& e) {
       // MOV AX, 0004h, INT 10h and the service behind it.
       for (int i = 0; i < 5 && !t.program->messageWindow().existing_window(); ++i)
         QTest::mouseClick(e.cmdStep, Qt::LeftButton);
     },
     [](FirstOpeningTest& t) -> QWidget* { return t.program->messageWindow().existing_window(); },
     [](FirstOpeningTest& t) -> QWidget* { return t.program->screen(); }, Rule::CentredOnOwner},
};

INSTANTIATE_TEST_SUITE_P(Windows, EveryWindow, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

// The variable editor, a modal dialog, opens beside the variables list.
TEST_F(FirstOpeningTest, TheVariableEditorOpensBesideTheList) {
  ASSERT_NO_FATAL_FAILURE(activate(&emulation()));
  QTest::mouseClick(emulation().cmdVars, Qt::LeftButton);
  frmVars* vars = tools().vars();
  ASSERT_TRUE(vars);
  ASSERT_EQ(vars->listVars->count(), 1);
  ASSERT_NO_FATAL_FAILURE(activate(vars));
  vars->listVars->setCurrentRow(0);
  bool seen = false;
  QTimer::singleShot(0, vars, [&] {
    QWidget* editor = QApplication::activeModalWidget();
    if (!editor) editor = shown<frmEditVariable>();
    if (editor) {
      seen = true;
      expectPlaced(editor, vars, Rule::Beside);
      editor->close();
    }
  });
  QTest::mouseClick(vars->cmdEdit, Qt::LeftButton);
  EXPECT_TRUE(seen) << "no editor opened";
}

// Where the flags window's own place (580, 291) would cover the emulator, the flags window opens
// beside the emulator where the screen has room; the flag analyser, opened beside the flags
// window, keeps clear of the emulator as well. The emulator here: low on the screen, its right
// part under that place, with room at its right for the flags window and above the flags window
// for the analyser.
TEST_F(FirstOpeningTest, TheFlagsWindowAndTheAnalyserKeepOffTheEmulator) {
  ASSERT_NO_FATAL_FAILURE(activate(&emulation()));
  const QRect e(QPoint(200, 300), QSize(402, 300));  // its frame
  ASSERT_TRUE(area().contains(e));
  emulation().resize(e.size().shrunkBy(kFrame));
  // The window manager's first report of the emulator, at the frame's first place (the program
  // gives it its own place again); then the user moves it.
  emulation().windowHandle()->setPosition(area().topLeft() + QPoint(1, 1));
  QApplication::processEvents();
  emulation().windowHandle()->setPosition(e.topLeft() + QPoint(kFrame.left(), kFrame.top()));
  for (int i = 0; i < 100 && frameOf(&emulation()) != e; ++i) QTest::qWait(5);
  ASSERT_EQ(frameOf(&emulation()), e);
  QTest::mouseClick(emulation().cmdFlags, Qt::LeftButton);
  frmFLAGS* flags = shown<frmFLAGS>();
  ASSERT_TRUE(flags);
  QTest::qWait(1);
  ASSERT_TRUE(QRect(QPoint(580, 291), frameOf(flags).size()).intersects(e)) << "its own place is clear of the emulator";
  expectPlaced(flags, &emulation(), Rule::Beside);
  EXPECT_FALSE(frameOf(flags).intersects(e)) << "the flags window over the emulator";
  ASSERT_NO_FATAL_FAILURE(activate(flags));
  QTest::mouseClick(flags->cmdAnalize, Qt::LeftButton);
  QWidget* analyser = tools().flagAnalyzer();
  expectPlaced(analyser, flags, Rule::Beside);
  EXPECT_FALSE(frameOf(analyser).intersects(e)) << "the analyser over the emulator";
  std::vector<QRect> clearOf = keptInSight(analyser);
  clearOf.insert(clearOf.end(), {e, frameOf(flags)});
  if (roomClearOf(frameOf(analyser).size(), clearOf)) {
    EXPECT_FALSE(frameOf(analyser).intersects(frameOf(flags))) << "the analyser over the flags window";
  }
}

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// Without its floppy image the program says so at start-up, in a message about the emulator,
// which opens for it before the window manager has placed it: the message is centred on the
// emulator again once the window manager has placed it.
class WithoutFloppyTest : public FirstOpeningTest {
 public:
  WithoutFloppyTest() { std::filesystem::remove(dir / "FLOPPY_0"); }
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start("", false)); }
};

TEST_F(WithoutFloppyTest, AMessageCentredOnAWindowNotPlacedYetFollowsItWhenItIsPlaced) {
  frm_mBox* box = program->messageWindow().existing_window();
  ASSERT_TRUE(box && box->isVisible()) << "no message";
  ASSERT_EQ(box->txtMessage->toPlainText(), "cannot find FLOPPY_0 file!\n");
  ASSERT_TRUE(emulation().isVisible());
  windowManager();  // frames the emulator
  expectPlaced(box, &emulation(), Rule::CentredOnOwner);
}

}  // namespace
}  // namespace zx

namespace zx {
namespace {

QRect buttonFrame(const QWidget* window, const QWidget* button) {
  return QRect(window->geometry().topLeft() + button->mapTo(window, QPoint(0, 0)), button->size());
}

// On a screen too small for the screen window beside the emulator (the test screen, 800x600),
// the program places the emulator so that the screen window leaves the buttons of its bottom row
// in sight.
TEST_F(FirstOpeningTest, TheScreenWindowLeavesTheEmulatorsButtonsInSight) {
  ASSERT_NO_FATAL_FAILURE(activate(&emulation()));
  QTest::mouseClick(emulation().cmdDOS, Qt::LeftButton);
  frmScreen* screen = program->screen();
  ASSERT_TRUE(screen->isVisible());
  windowManager();
  QTest::qWait(1);
  const QRect s = frameOf(screen), e = frameOf(&emulation());
  ASSERT_LT(area().width(), e.width() + s.width()) << "room for the screen window beside the emulator";
  ASSERT_LT(area().height(), e.height() + s.height()) << "room for the screen window above or below the emulator";
  EXPECT_TRUE(area().contains(s));
  EXPECT_TRUE(area().contains(e));
  frmEmulation& em = emulation();
  for (QPushButton* b : {em.cmdDOS, em.cmdReset, em.cmdALU, em.cmdVars, em.cmdStack, em.cmdFlags})
    EXPECT_FALSE(s.intersects(buttonFrame(&em, b))) << "the screen window covers \"" << b->text().toStdString() << "\"";
}

// The emulator closed with its close box and shown again from the editor's menu: the windows that
// it hid come back where they were (the window manager would place a window mapped again anew),
// and the tool windows that it closed open again where they opened before.
TEST_F(FirstOpeningTest, WindowsShownAgainAfterTheEmulatorClosedAreWhereTheyWere) {
  frmEmulation& e = emulation();
  const std::vector<std::pair<const char*, std::function<void()>>> openings{
      {"screen", [&e] { QTest::mouseClick(e.cmdDOS, Qt::LeftButton); }},
      {"variables", [&e] { QTest::mouseClick(e.cmdVars, Qt::LeftButton); }},
      {"stack", [&e] { QTest::mouseClick(e.cmdStack, Qt::LeftButton); }},
      {"flags", [&e] { QTest::mouseClick(e.cmdFlags, Qt::LeftButton); }},
      {"memory", [&e] { e.mnuMemory_AUX->trigger(); }},
      {"alu", [&e] { e.mnuAlu_AUX->trigger(); }},
      {"fpu", [&e] { e.mnuAUX_FPU->trigger(); }},
      {"stop on condition", [&e] { e.mnuAUX_stop_on_condition->trigger(); }},
      // Those that stay open when the emulator closes, where the others opened the first time.
      {"calculator", [&e] { e.mnuEvaluator->trigger(); }},
      {"base converter", [&e] { e.mnuCalculator->trigger(); }},
      {"ascii codes", [&e] { e.mnuAsciiCodes->trigger(); }},
  };
  const auto frames = [this] {
    std::map<std::string, QRect> f;
    f["emulator"] = frameOf(&emulation());
    f["screen"] = frameOf(program->screen());
    f["flags"] = frameOf(shown<frmFLAGS>());
    f["alu"] = frameOf(shown<frmALU>());
    f["variables"] = frameOf(tools().vars());
    f["stack"] = frameOf(tools().stack());
    f["memory"] = frameOf(tools().memory());
    f["fpu"] = frameOf(tools().fpu());
    f["stop on condition"] = frameOf(tools().stopWindow());
    f["calculator"] = frameOf(tools().calculator());
    f["base converter"] = frameOf(tools().baseConverter());
    f["ascii codes"] = frameOf(tools().asciiChart());
    return f;
  };
  const auto openAll = [&](bool again) {
    for (const auto& [name, open] : openings) {
      SCOPED_TRACE(name);
      ASSERT_NO_FATAL_FAILURE(activate(&e));
      open();
      QTest::qWait(1);
      if (again) windowManagerPlacesAgain(); else windowManager();
    }
  };
  ASSERT_NO_FATAL_FAILURE(openAll(false));
  ASSERT_TRUE(shown<frmALU>() && shown<frmFLAGS>() && tools().vars() && tools().memory() && tools().fpu());
  const std::map<std::string, QRect> before = frames();

  e.closeByUser();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(e.isVisible());
  program->editor()->mnuEmulator->trigger();
  ASSERT_TRUE(e.isVisible());
  windowManagerPlacesAgain();
  ASSERT_NO_FATAL_FAILURE(openAll(true));
  ASSERT_TRUE(shown<frmALU>() && shown<frmFLAGS>() && tools().vars() && tools().memory() && tools().fpu());
  const std::map<std::string, QRect> after = frames();
  for (const auto& [name, frame] : before) EXPECT_EQ(after.at(name), frame) << name << " moved";
}

}  // namespace
}  // namespace zx
