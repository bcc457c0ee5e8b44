// Where the whole program's windows open under a real X server and window manager (Xvfb and
// openbox, started for each screen size in a program of its own): every window that the program
// places keeps clear of what stays in sight -- the emulator's buttons, the screen window's output,
// the editor's text, in that order -- wherever the screen had a place clear of them (and of the
// window it opened beside, where it had room clear of that) when the window opened; the screen
// window leaves the emulator's buttons in sight where the two windows had room for that; windows
// hidden with the emulator come back where they were; every window is shown at the size its
// native window was made at. Whether the screen had room is found here by trying every place on
// it, not by the program's own rule. Every frame and part is measured where the X server has it,
// once the window manager has answered everything the program asked of it (no fixed waits: the
// sizes run beside other tests).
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

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "display/windows/frm_screen.h"
#include "emulator/windows/frm_emulation.h"
#include "foundation/temp_folder.h"
#include "foundation/window_manager/x_session.h"
#include "foundation/windows/frm_mbox.h"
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
#include "tools/windows/frm_stop_on_condition.h"
#include "tools/windows/tool_windows.h"

namespace zx {
namespace {

using zx::testing::frameOnScreen;
using zx::testing::partOnScreen;

// The common screen sizes; 640x480, narrower than the screen window and the ascii chart with
// their frames (each is shown, and its native window made, at the size that fits); and
// 1920x1200: a large screen whose height leaves the editor's text where the screen window would
// open beside the emulator.
const char* const kScreens[] = {"640x480",   "800x600",   "1024x768",  "1366x768",
                                "1600x900",  "1920x1080", "1920x1200", "2560x1440"};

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

// The number of tests in the suites whose name holds `suite`: those that a size's program runs.
int testsIn(const std::string& suite) {
  int n = 0;
  const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < all.total_test_suite_count(); ++i)
    if (std::string(all.GetTestSuite(i)->name()).find(suite) != std::string::npos)
      n += all.GetTestSuite(i)->total_test_count();
  return n;
}

// The count at the start of the line of gtest's summary that begins with `head` and has `tail`
// after the count (-1: no such line).
int summaryCount(const std::string& output, const std::string& head, const std::string& tail) {
  for (std::size_t at = output.find(head); at != std::string::npos; at = output.find(head, at + 1)) {
    std::size_t digits = at + head.size(), end = digits;
    while (end < output.size() && output[end] >= '0' && output[end] <= '9') ++end;
    if (end > digits && output.compare(end, tail.size(), tail) == 0 && end - digits < 9)
      return std::stoi(output.substr(digits, end - digits));
  }
  return -1;
}

// Runs the tests of the suites whose name holds `suite` in a program of their own on an X server
// of `screen`'s size.
void runOnScreen(const std::string& screen, const std::string& suite) {
  // The size's program runs every test of the suite, whatever part of this program's tests this
  // run is given: gtest's shard settings, and where it writes its report, are not passed on.
  const std::string command = "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_STATUS_FILE "
                              "-u GTEST_OUTPUT ZX_SCREEN=" +
                              screen + " '" + self() + "' --gtest_filter='*" + suite + "*' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string output;
  std::array<char, 4096> buffer{};
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << output;
  // A size passes only where its program ran every test of the suite (a size that ran nothing,
  // or some of them, says nothing of its places).
  const int ran = summaryCount(output, "\n[==========] ", " test");
  EXPECT_EQ(ran, testsIn(suite)) << "the tests that the size's program ran\n" << output;
  if (status == 0 && ran > 0 && summaryCount(output, "\n[  SKIPPED ] ", " test") == ran) GTEST_SKIP() << output;
}

TEST_P(Screens, NoWindowCoversWhatStaysInSightWhereTheScreenHasRoom) { runOnScreen(GetParam(), "OneScreen"); }

INSTANTIATE_TEST_SUITE_P(Sizes, Screens, ::testing::ValuesIn(kScreens), [](const auto& info) {
  return "s" + std::string(info.param);
});

// What a user sees does not depend on when the window manager gets to a window: at a screen size
// where the window manager has work to do (1024x768: the screen window and its messages over the
// emulator; 1920x1200: the flags window and its analyser), every start shows the editor, every
// run says why a program was refused, and a window that re-fits itself while it is framed stays
// where it opens.
const char* const kTimingScreens[] = {"1024x768", "1920x1200"};

class WhateverTheTiming : public ::testing::TestWithParam<const char*> {};

TEST_P(WhateverTheTiming, WhatTheUserSeesIsTheSame) { runOnScreen(GetParam(), "AtAnyTime"); }

INSTANTIATE_TEST_SUITE_P(Timings, WhateverTheTiming, ::testing::ValuesIn(kTimingScreens), [](const auto& info) {
  return "s" + std::string(info.param);
});

// ---- starts of the program itself ---------------------------------------------------------------

// How the window manager comes to a start of the program: at work before the program starts; none
// while the program shows its editor, one taking the screen afterwards; one that takes the screen
// as the program shows its editor and drops what it was asked meanwhile (the editor's place and
// its map); or one that has read what it was asked while it started and sleeps on it until
// something new reaches it. (Both leave the editor unmapped at the screen's corner, its size hints
// at its place, for as long as the program asks nothing more.)
enum class Manager { AtWork, AfterTheShow, DroppedTheShow, SleptOnTheShow };

struct StartCase {
  const char* name;
  Manager manager;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

const StartCase kStartCases[] = {
    {"ManagerAtWork", Manager::AtWork},
    {"ManagerAfterTheShow", Manager::AfterTheShow},
    {"ManagerDroppedTheShow", Manager::DroppedTheShow},
    {"ManagerSleptOnTheShow", Manager::SleptOnTheShow},
};

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// The X server as a client of its own sees it: the program's windows, and the events that it
// waits on.
class XClient {
 public:
  static bool isEditor(const std::string& title) {
    return title.rfind("edit: ", 0) == 0 || title.rfind("8086 assembler", 0) == 0;
  }

  explicit XClient(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    if (!xcb_connection_has_error(c_)) root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~XClient() { xcb_disconnect(c_); }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool connected() const { return root_ != 0; }
  xcb_connection_t* connection() const { return c_; }
  xcb_window_t root() const { return root_; }

  xcb_atom_t atom(const char* name) const {
    const Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  // Sets the events this client takes on the root window (with the substructure's redirect, the
  // requests of other clients to map or configure the root window's children come here instead:
  // false where another client takes them).
  bool selectOnRoot(uint32_t mask) {
    const Reply<xcb_generic_error_t> error(
        xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask)));
    return !error;
  }

  std::vector<uint32_t> property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type) const {
    const Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, name, type, 0, 64), nullptr));
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
  }

  std::string name(xcb_window_t w) const {
    const Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                               nullptr));
    if (!r || r->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
  }

  // The editor's window of the program `pid` (by its title, before and after it has a file), looked
  // for among the root window's children and their children (the window manager's frames);
  // 0: none.
  xcb_window_t editorOf(pid_t pid) const { return editorBelow(root_, pid, 3); }

  bool viewable(xcb_window_t w) const {
    const Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  // Where `w`'s top-left corner is on the screen.
  QPoint onScreen(xcb_window_t w) const {
    const Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr));
    return at ? QPoint(at->dst_x, at->dst_y) : QPoint(-1, -1);
  }

  // Handles the X server's events, each as `handle` says, until `done` holds; false where it does
  // not hold within `seconds` (a bound that only fails: every wait ends on an event).
  bool waitFor(const std::function<bool()>& done, const std::function<void(const xcb_generic_event_t&)>& handle,
               int seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      xcb_flush(c_);
      if (done()) return true;
      while (const Reply<xcb_generic_event_t> e{xcb_poll_for_event(c_)}) handle(*e);
      if (done()) return true;
      if (xcb_connection_has_error(c_)) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    }
  }

 private:
  xcb_window_t editorBelow(xcb_window_t parent, pid_t pid, int depth) const {
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr));
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      const std::vector<uint32_t> owner = property(children[i], atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
      if (!owner.empty() && owner[0] == static_cast<uint32_t>(pid) && isEditor(name(children[i]))) return children[i];
      if (depth > 1)
        if (const xcb_window_t w = editorBelow(children[i], pid, depth - 1)) return w;
    }
    return 0;
  }

  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
};

class Starts : public ::testing::TestWithParam<StartCase> {};

// The program started as a user starts it, with a source file on its command line: its editor
// comes onto the screen, at the place that the program gave it (the place its size hints hold),
// however the window manager comes to the start.
TEST_P(Starts, TheEditorAppears) {
  const StartCase& c = GetParam();
  testing::TempFolder home;
  const std::filesystem::path program = home.path() / "program";
  std::filesystem::create_directory(program);
  for (const char* f : {"INT_VECT", "bios.zorazire", "default.binf"})
    std::filesystem::copy_file(std::filesystem::path(ZX_BINARY_DIR) / f, program / f);
  // With its floppy image: a start that misses it says so (and shows the emulator with it).
  std::ofstream(program / "FLOPPY_0", std::ios::binary) << std::string(1474560, '\0');
  std::error_code linked;
  std::filesystem::create_hard_link(ZX_PROGRAM, program / "zentrix", linked);
  if (linked) std::filesystem::copy_file(ZX_PROGRAM, program / "zentrix");
  const std::filesystem::path source = home.path() / "hello.asm";
  {
    std::ofstream(source) << "org 100h\r\n        mov ah, 9\r\n        ret\r\n";
  }

  testing::XSession x(home.path().string(), "1024x768x24", c.manager == Manager::AtWork);
  if (!x.running()) GTEST_SKIP() << x.reason();
  XClient xc(x.display());
  ASSERT_TRUE(xc.connected()) << "no connection to " << x.display();
  const auto ignore = [](const xcb_generic_event_t&) {};
  const xcb_atom_t check = xc.atom("_NET_SUPPORTING_WM_CHECK");
  const auto announced = [&] { return !xc.property(xc.root(), check, XCB_ATOM_WINDOW).empty(); };
  ASSERT_TRUE(xc.selectOnRoot(XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY));
  if (c.manager == Manager::AtWork) {
    ASSERT_TRUE(xc.waitFor(announced, ignore)) << "openbox does not take the screen";
  }
  // The window manager that drops what it is asked, or sleeps on it: this client, until it goes.
  std::optional<XClient> dropping;
  if (c.manager == Manager::DroppedTheShow || c.manager == Manager::SleptOnTheShow) {
    dropping.emplace(x.display());
    ASSERT_TRUE(dropping->connected());
    ASSERT_TRUE(dropping->selectOnRoot(XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY));
  }

  const std::string runtime = (home.path() / "runtime").string();
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const std::string h = home.path().string();
  pid_t pid = testing::startProcess(
      {(program / "zentrix").string(), source.string()},
      {"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb", "HOME=" + h, "XDG_DATA_HOME=" + h + "/data",
       "XDG_CONFIG_HOME=" + h + "/config", "XDG_CACHE_HOME=" + h + "/cache", "XDG_RUNTIME_DIR=" + runtime},
      h);
  ASSERT_GT(pid, 0) << "the program did not start";
  struct End {
    pid_t& pid;
    ~End() { testing::endProcess(pid); }
  } end{pid};

  xcb_window_t editor = 0;
  if (c.manager == Manager::AfterTheShow) {
    // Mapped with no window manager: then one takes the screen.
    ASSERT_TRUE(xc.waitFor([&] { return (editor = xc.editorOf(pid)) && xc.viewable(editor); }, ignore))
        << "the editor was never mapped";
    ASSERT_TRUE(x.startManager()) << x.reason();
  } else if (c.manager == Manager::DroppedTheShow || c.manager == Manager::SleptOnTheShow) {
    // The editor's map asked, and dropped (or kept) with everything else the program asks until it
    // has opened its file (the editor's title names it).
    std::vector<std::array<uint8_t, 32>> kept;
    const auto take = [&](const xcb_generic_event_t& e) {
      const uint8_t type = e.response_type & 0x7F;
      if (type == XCB_CONFIGURE_REQUEST || type == XCB_MAP_REQUEST) {
        std::array<uint8_t, 32> copy;
        std::memcpy(copy.data(), &e, copy.size());
        kept.push_back(copy);
      }
      if (type != XCB_MAP_REQUEST || editor) return;
      const auto& m = reinterpret_cast<const xcb_map_request_event_t&>(e);
      const std::vector<uint32_t> owner =
          dropping->property(m.window, dropping->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
      // The program's first map: its editor's.
      if (owner.empty() || owner[0] != static_cast<uint32_t>(pid)) return;
      editor = m.window;
      const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(dropping->connection(), editor, XCB_CW_EVENT_MASK, &mask);
    };
    ASSERT_TRUE(dropping->waitFor([&] { return editor != 0 && dropping->name(editor).rfind("edit:", 0) == 0; }, take))
        << "the program never asked to map its editor, or never opened its file (the editor's title: \""
        << (editor ? dropping->name(editor) : std::string()) << "\")";
    if (c.manager == Manager::SleptOnTheShow) {
      // Asleep until the program asks something more of the window manager; then what it was
      // asked is done, in order.
      bool woken = false;
      ASSERT_TRUE(dropping->waitFor([&] { return woken; },
                                    [&](const xcb_generic_event_t& e) {
                                      const uint8_t type = e.response_type & 0x7F;
                                      woken = woken || type == XCB_CLIENT_MESSAGE || type == XCB_MAP_REQUEST ||
                                              type == XCB_CONFIGURE_REQUEST;
                                      take(e);
                                    }))
          << "the program asked nothing more of the window manager: its editor stays unmapped";
      for (const std::array<uint8_t, 32>& k : kept) {
        if ((k[0] & 0x7F) == XCB_MAP_REQUEST) {
          xcb_map_window(dropping->connection(), reinterpret_cast<const xcb_map_request_event_t*>(k.data())->window);
          continue;
        }
        const auto* r = reinterpret_cast<const xcb_configure_request_event_t*>(k.data());
        std::vector<uint32_t> values;
        uint16_t mask = 0;
        for (const auto& [bit, value] : {std::pair<uint16_t, int>{XCB_CONFIG_WINDOW_X, r->x}, {XCB_CONFIG_WINDOW_Y, r->y},
                                         {XCB_CONFIG_WINDOW_WIDTH, r->width}, {XCB_CONFIG_WINDOW_HEIGHT, r->height}})
          if (r->value_mask & bit) {
            mask |= bit;
            values.push_back(static_cast<uint32_t>(value));
          }
        if (mask) xcb_configure_window(dropping->connection(), r->window, mask, values.data());
      }
      xcb_flush(dropping->connection());
    }
    dropping.reset();
    ASSERT_TRUE(x.startManager()) << x.reason();
  }
  if (c.manager != Manager::AtWork) {
    ASSERT_TRUE(xc.waitFor(announced, ignore)) << "openbox does not take the screen";
  }
  // On the screen: the wait ends at the window manager's events (its frames mapped on the root
  // window), or fails when none shows the editor.
  ASSERT_TRUE(xc.waitFor([&] { return (editor = xc.editorOf(pid)) && xc.viewable(editor); }, ignore))
      << "no editor on the screen";
  const std::vector<uint32_t> hints = xc.property(editor, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
  ASSERT_GE(hints.size(), 3U);
  const QPoint asked(static_cast<int32_t>(hints[1]), static_cast<int32_t>(hints[2]));
  const QPoint at = xc.onScreen(editor);
  EXPECT_EQ(at, asked) << "the editor's client area at " << at.x() << "," << at.y() << ", the program placed it at "
                       << asked.x() << "," << asked.y();
}

INSTANTIATE_TEST_SUITE_P(Program, Starts, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- one screen size ----------------------------------------------------------------------------

// Waits until `w` is mapped and framed and nothing is left for the window manager or the program
// to do (a window that the program moves again once its own show handling has run, or once the
// window manager has placed it, is not where it stays until then); the frame then (invalid: never
// framed).
QRect settledFrame(QWidget* w) {
  if (!QTest::qWaitForWindowExposed(w, 30000)) return {};
  if (!zx::testing::settle()) return {};
  return frameOnScreen(w).value_or(QRect());
}

// Each window's size when Qt made its native window and when Qt first showed it: a window
// resized in between is mapped while the window system may still have it at the first size, which
// a busy window manager frames it at. The size shown is read once Qt has asked the window system
// to map the window (the event that follows the window's show handling, every event filter's
// included), so a resize made while it is shown counts whichever filter sees the showing first.
class SizeWhenMade : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type t = e->type();
    if ((t == QEvent::WinIdChange || t == QEvent::ShowToParent) && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (!w->isWindow()) return false;
      if (t == QEvent::ShowToParent) {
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
    if (made.made.count(w) && made.shown.count(w)) {
      EXPECT_EQ(text(QRect(QPoint(), made.made[w])), text(QRect(QPoint(), made.shown[w])))
          << name << ": its native window was made at another size than it was shown at";
    }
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
  // clear of all three. And it covers `owner` only where no place was clear of it and of all three
  // (a window keeps clear of what stays in sight before it keeps clear of the window it opens
  // beside).
  void expectClear(QWidget* w, const std::string& name, const QWidget* owner = nullptr) {
    ASSERT_TRUE(w);
    const QRect frame = settledFrame(w);
    ASSERT_TRUE(frame.isValid()) << name << " not shown";
    EXPECT_TRUE(area().contains(frame)) << name << " off the screen: " << text(frame);
    expectShownAtItsMadeSize(w, name);
    std::vector<QRect> spared;  // what stays in sight, most important first, up to the kind at hand
    for (const char* kind : {"the emulator's buttons", "the screen's output", "the editor's text"}) {
      bool over = false;
      for (const Part& p : parts()) {
        if (p.window == w || std::string(p.what) != kind) continue;
        spared.push_back(p.rect);
        over = over || p.rect.intersects(frame);
      }
      if (!over) continue;
      if (const std::optional<QPoint> room = clearPlace(frame.size(), spared))
        ADD_FAILURE() << name << " at " << text(frame) << " covers " << kind << ", while " << room->x() << ","
                      << room->y() << " was clear of it and of what matters more";
    }
    const std::optional<QRect> ownerFrame =
        owner && owner != w && owner->isVisible() ? frameOnScreen(owner) : std::nullopt;
    if (ownerFrame && ownerFrame->intersects(frame)) {
      spared.push_back(*ownerFrame);
      if (const std::optional<QPoint> room = clearPlace(frame.size(), spared))
        ADD_FAILURE() << name << " at " << text(frame) << " covers the window it was opened from, while " << room->x()
                      << "," << room->y() << " was clear of it and of what stays in sight";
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
    from->activateWindow();  // the opening acts on it whether or not it has become active
    zx::testing::settle();
    doOpen();
    expectClear(window(), name, from);
  }

  template <class W>
  static W* shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) return found;
    return nullptr;
  }

  // Opens the window called `name` as a user opens it: from the emulator's buttons, its "aux"
  // menu or a register box, the flag analyser from the flags window.
  void open(const std::string& name) {
    frmEmulation& e = emulation();
    const auto click = [](QPushButton* b) { return [b] { QTest::mouseClick(b, Qt::LeftButton); }; };
    const auto pick = [](QAction* a) { return [a] { a->trigger(); }; };
    if (name == "screen") {
      open(name, &e, click(e.cmdDOS), [this] { return program->screen(); });
      expectButtonsInSightBesideTheScreen();
    } else if (name == "flags") {
      open(name, &e, click(e.cmdFlags), [] { return shown<frmFLAGS>(); });
    } else if (name == "stack") {
      open(name, &e, click(e.cmdStack), [this] { return tools().stack(); });
    } else if (name == "variables") {
      open(name, &e, click(e.cmdVars), [this] { return tools().vars(); });
    } else if (name == "memory") {
      open(name, &e, pick(e.mnuMemory_AUX), [this] { return tools().memory(); });
    } else if (name == "ALU") {
      open(name, &e, pick(e.mnuAlu_AUX), [] { return shown<frmALU>(); });
    } else if (name == "FPU") {
      open(name, &e, pick(e.mnuAUX_FPU), [this] { return tools().fpu(); });
    } else if (name == "stop on condition") {
      open(name, &e, pick(e.mnuAUX_stop_on_condition), [this] { return tools().stopWindow(); });
    } else if (name == "calculator") {
      open(name, &e, pick(e.mnuEvaluator), [this] { return tools().calculator(); });
    } else if (name == "base converter") {
      open(name, &e, pick(e.mnuCalculator), [this] { return tools().baseConverter(); });
    } else if (name == "ascii codes") {
      open(name, &e, pick(e.mnuAsciiCodes), [this] { return tools().asciiChart(); });
    } else if (name == "value viewer") {
      open(name, &e, [&e] { QTest::mouseDClick(e.registerBoxes[0], Qt::LeftButton); }, [this] { return tools().viewer(); });
    } else if (name == "flag analyser") {
      frmFLAGS* flags = shown<frmFLAGS>();
      ASSERT_TRUE(flags) << "the flag analyser opens from the flags window";
      open(name, flags, click(flags->cmdAnalize), [this] { return tools().flagAnalyzer(); });
    } else {
      FAIL() << "no window " << name;
    }
  }

  void openInTurn(const std::vector<std::string>& names) {
    for (const std::string& name : names) ASSERT_NO_FATAL_FAILURE(open(name));
  }

  // The emulator closed with its close box and shown again from the editor's menu.
  void closeAndShowTheEmulatorAgain() {
    emulation().closeByUser();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zx::testing::settle();
    ASSERT_FALSE(emulation().isVisible());
    program->editor()->mnuEmulator->trigger();
    ASSERT_TRUE(emulation().isVisible());
    settledFrame(&emulation());
  }

  // The emulator opened as a user opens it: a source file given on the command line, then the
  // editor's "file" > "emulate", which compiles it.
  void startAndEmulate() {
    dir.write("hello.asm",
              "org 100h\r\n        mov dx, offset msg\r\n        mov ah, 9\r\n        int 21h\r\n        ret\r\n"
              "msg     db \"Hello!\", 0Dh, 0Ah, \"$\"\r\n");
    ASSERT_NO_FATAL_FAILURE(start("hello.asm", false));
    ASSERT_TRUE(settledFrame(program->editor()).isValid());
    program->editor()->mnuEmulate->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return program->emulation() && emulation().isVisible(); }, 60000))
        << "no emulator";
    settledFrame(&emulation());
    expectClear(&emulation(), "the emulator");
  }
};

// Every window that the program places, in the order a user opens them in the README.
const std::vector<std::string> kEveryWindow = {"screen",     "flags",          "stack",       "variables",
                                               "memory",     "FPU",            "calculator",  "base converter",
                                               "ascii codes", "value viewer",  "flag analyser", "ALU",
                                               "stop on condition"};

// An order of opening windows, after the emulator has been opened from the command line or by the
// editor's "emulate".
struct Order {
  const char* name;
  bool emulate;
  std::vector<std::string> windows;
};
void PrintTo(const Order& o, std::ostream* os) { *os << o.name; }

const Order kOrders[] = {
    {"every_window", false, kEveryWindow},
    {"every_window_after_emulate", true, kEveryWindow},
    // The tool windows alone (no screen window first).
    {"tool_windows_alone", false, {"flags", "stack", "FPU", "base converter", "calculator", "flag analyser", "ascii codes"}},
    // Every window, the ascii chart last, once the large screens have little room left.
    {"every_window_ascii_codes_last", true,
     {"screen", "variables", "stack", "flags", "memory", "ALU", "FPU", "stop on condition", "calculator",
      "base converter", "flag analyser", "value viewer", "ascii codes"}},
    // Right after the screen window, where the small screens leave no place clear of everything.
    {"screen_then_stop_on_condition", true, {"screen", "stop on condition"}},
    {"screen_then_ALU", true, {"screen", "ALU"}},
    {"screen_then_calculator_value_viewer_memory", true, {"screen", "calculator", "value viewer", "memory"}},
    {"calculator_value_viewer_memory", true, {"calculator", "value viewer", "memory"}},
};

class OneScreenOrders : public OneScreen, public ::testing::WithParamInterface<Order> {
 public:
  void SetUp() override {
    if (!GetParam().emulate) return OneScreen::SetUp();
    if (!skipReason().empty()) GTEST_SKIP() << skipReason();
    qApp->installEventFilter(&made);
    dir.write("FLOPPY_0", std::string(1474560, '\0'));
    ASSERT_NO_FATAL_FAILURE(startAndEmulate());
  }
};

// The windows opened one after another: each where it covers nothing that stays in sight, where
// the screen had such a place; the value viewer at the size that its layout gives it.
TEST_P(OneScreenOrders, EachWindowOpensWhereItCoversLeast) {
  ASSERT_NO_FATAL_FAILURE(openInTurn(GetParam().windows));
  if (frmExtendedViewer* viewer = tools().viewer()) {
    EXPECT_EQ(viewer->size(), viewer->sizeHint().expandedTo(viewer->minimumSizeHint()))
        << "the value viewer is not at its laid-out size";
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, OneScreenOrders, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// The emulator closed and shown again with every window open: the windows that it hid are where
// they were, each window opened again is where it was or clear of what stays in sight, and the
// memory window, closed before, opens clear of it where the screen has room.
TEST_F(OneScreen, AfterTheEmulatorIsShownAgain) {
  ASSERT_NO_FATAL_FAILURE(openInTurn(kEveryWindow));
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
  ASSERT_NO_FATAL_FAILURE(openInTurn(kEveryWindow));
  for (const QPointer<QWidget>& w : topLevels()) {
    if (!w || !w->isVisible()) continue;
    const auto it = before.find(w->windowTitle().toStdString());
    if (it != before.end()) {
      EXPECT_EQ(text(settledFrame(w)), it->second) << it->first << " moved";
    }
  }
}

// ---- whatever the timing ------------------------------------------------------------------------

// Starts and runs under a real window manager, each looked at once the window manager has answered
// everything that the program asked of it by then (it handles its requests in order: a window that
// the program mapped is on the screen by then).
class AtAnyTime : public ::testing::Test, public ProgramRig {
 public:
  void SetUp() override {
    if (!skipReason().empty()) GTEST_SKIP() << skipReason();
    dir.write("FLOPPY_0", std::string(1474560, '\0'));
  }
  frmEmulation& emulation() { return *program->emulation(); }
  static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  // The program started anew, as from the command line with `commandLine`.
  void startAgain(const std::string& commandLine) {
    program.reset();
    ASSERT_NO_FATAL_FAILURE(start(commandLine, false));
    ASSERT_TRUE(zx::testing::settle()) << "the window manager does not answer";
  }

  // The user opens a window from `from` by `doOpen`.
  static void openFrom(QWidget* from, const std::function<void()>& doOpen) {
    from->activateWindow();
    zx::testing::settle();
    doOpen();
    ASSERT_TRUE(zx::testing::settle()) << "the window manager does not answer";
  }

  // "run" pressed, or pressed again to stop.
  void run() { QTest::mouseClick(emulation().chkAutoStep, Qt::LeftButton); }
};

// The editor is on the screen at every start: shown before the program's event loop runs, it is
// mapped and framed by the time the window manager has answered the start's requests.
TEST_F(AtAnyTime, TheEditorAppearsAtEveryStart) {
  for (int i = 1; i <= 12; ++i) {
    SCOPED_TRACE("start " + std::to_string(i));
    ASSERT_NO_FATAL_FAILURE(startAgain(""));
    ASSERT_TRUE(program->editor()->isVisible());
    const std::optional<QRect> frame = frameOnScreen(program->editor());
    ASSERT_TRUE(frame) << "no editor on the screen";
    EXPECT_TRUE(area().contains(*frame)) << text(*frame);
  }
}

// A place that the user gives a window is never taken back: the editor, the emulator and a tool
// window, each moved by the window manager (as a user drags a window by its title bar) once it is
// on the screen, stay where they were moved, the first move as the second.
TEST_F(AtAnyTime, AWindowTheUserMovedStaysThere) {
  dir.write("loop.com", std::string("\x40\xEB\xFD", 3));  // INC AX / JMP back to it
  ASSERT_NO_FATAL_FAILURE(startAgain("loop.com"));
  frmEmulation& e = emulation();
  ASSERT_NO_FATAL_FAILURE(openFrom(&e, [&e] { e.mnuAlu_AUX->trigger(); }));
  QWidget* alu = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<frmALU*>(w) && w->isVisible()) alu = w;
  ASSERT_TRUE(alu) << "no ALU window";
  for (QWidget* w : {static_cast<QWidget*>(program->editor()), static_cast<QWidget*>(&e), alu}) {
    SCOPED_TRACE(w->windowTitle().toStdString());
    for (const int move : {1, 2}) {
      SCOPED_TRACE("move " + std::to_string(move));
      const std::optional<QRect> before = frameOnScreen(w);
      ASSERT_TRUE(before) << "not on the screen";
      // A step towards the screen's middle, so that the frame stays wholly on the screen.
      const QPoint step(before->center().x() < area().center().x() ? 24 : -24,
                        before->center().y() < area().center().y() ? 16 : -16);
      const QPoint to = before->topLeft() + step;
      ASSERT_TRUE(zx::testing::moveByWindowManager(w, to));
      ASSERT_TRUE(zx::testing::settle()) << "the window manager does not answer";
      const std::optional<QRect> after = frameOnScreen(w);
      ASSERT_TRUE(after) << "not on the screen";
      EXPECT_EQ(text(*after), text(QRect(to, before->size()))) << "moved from " << text(*before);
    }
  }
}

// A program that sets a video mode that the screen refuses, then ends, run again and again: each
// run leaves the message about the mode on the screen, with the program's end said below it.
TEST_F(AtAnyTime, ARefusedVideoModeIsSaidAtEveryRun) {
  // MOV AX, 0004h / INT 10h / RET
  dir.write("mode4.com", std::string("\xB8\x04\x00\xCD\x10\xC3", 6));
  ASSERT_NO_FATAL_FAILURE(startAgain("mode4.com"));
  frmEmulation& e = emulation();
  ASSERT_TRUE(e.isVisible());
  // The message window is never hidden while the program runs: a window hidden and shown again
  // while the window manager frames it may be left unmapped.
  struct Hides : QObject {
    bool eventFilter(QObject* watched, QEvent* e) override {
      if (e->type() == QEvent::Hide && qobject_cast<frm_mBox*>(watched)) ++count;
      return false;
    }
    int count = 0;
  } hides;
  qApp->installEventFilter(&hides);
  for (int i = 1; i <= 9; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    ASSERT_FALSE(program->machine().bTERMINATED);
    hides.count = 0;
    run();
    ASSERT_TRUE(QTest::qWaitFor([this] { return program->machine().bTERMINATED; }, 60000)) << "the program does not end";
    ASSERT_TRUE(zx::testing::settle()) << "the window manager does not answer";
    frm_mBox* box = program->messageWindow().existing_window();
    ASSERT_TRUE(box) << "no message";
    const QString said = box->txtMessage->toPlainText();
    EXPECT_TRUE(said.contains("unsupported video mode")) << said.toStdString();
    EXPECT_TRUE(said.contains("PROGRAM HAS RETURNED CONTROL")) << said.toStdString();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(hides.count, 0) << "the message was hidden while the program ran";
    const std::optional<QRect> frame = frameOnScreen(box);
    EXPECT_TRUE(frame) << "the message is not on the screen";
    if (frame) {
      EXPECT_TRUE(area().contains(*frame)) << text(*frame);
    }
    QTest::mouseClick(e.cmdReload, Qt::LeftButton);  // which takes the message away
    ASSERT_TRUE(zx::testing::settle()) << "the window manager does not answer";
  }
}

// The flag analyser opened from the flags window (after "stop on condition" and the ALU window)
// while the program runs, its flags changing at every other step so that the analyser re-fits its
// text as the window manager frames it: on the screen, where it opens while the program is idle.
TEST_F(AtAnyTime, TheFlagAnalyserOpensWhereItOpensWhileIdle) {
  // INC AX / JMP back to it
  dir.write("loop.com", std::string("\x40\xEB\xFD", 3));
  std::optional<QRect> idle;
  for (int i = 0; i < 4; ++i) {
    const bool running = i > 0;
    SCOPED_TRACE(running ? "running, start " + std::to_string(i) : std::string("idle"));
    ASSERT_NO_FATAL_FAILURE(startAgain("loop.com"));
    frmEmulation& e = emulation();
    ASSERT_NO_FATAL_FAILURE(openFrom(&e, [&e] { e.mnuAUX_stop_on_condition->trigger(); }));
    ASSERT_NO_FATAL_FAILURE(openFrom(&e, [&e] { e.mnuAlu_AUX->trigger(); }));
    ASSERT_NO_FATAL_FAILURE(openFrom(&e, [&e] { QTest::mouseClick(e.cmdFlags, Qt::LeftButton); }));
    frmFLAGS* flags = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<frmFLAGS*>(w); f && f->isVisible()) flags = f;
    ASSERT_TRUE(flags) << "no flags window";
    if (running) run();
    ASSERT_NO_FATAL_FAILURE(openFrom(flags, [flags] { QTest::mouseClick(flags->cmdAnalize, Qt::LeftButton); }));
    QWidget* analyser = program->toolWindows()->flagAnalyzer();
    ASSERT_TRUE(analyser) << "no analyser";
    const std::optional<QRect> frame = frameOnScreen(analyser);
    ASSERT_TRUE(frame) << "the analyser is not on the screen";
    EXPECT_TRUE(area().contains(*frame)) << text(*frame);
    if (running) {
      run();  // stopped
      if (idle) {
        EXPECT_EQ(text(*frame), text(*idle)) << "not where it opens while the program is idle";
      }
    } else {
      idle = frame;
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
    if (::testing::GTEST_FLAG(filter) == "*") ::testing::GTEST_FLAG(filter) = "Sizes/*:Timings/*:Program/*";
    return RUN_ALL_TESTS();
  }
  const std::string size = std::string(screen) + "x24";
  return zx::testing::runTestsUnderX(argc, argv, [](const std::string& why) { zx::skipReason() = why; },
                                     size.c_str());
}
