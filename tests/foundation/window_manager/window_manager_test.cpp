// Window placement under a real X server and window manager (Xvfb and openbox, started for this
// program alone): a window that the program hides and shows again is where it was, also where the
// window manager would place a window mapped again anew.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "foundation/temp_folder.h"
#include "foundation/window_manager/x_session.h"
#include "foundation/windows/frame_extents.h"
#include "foundation/windows/placement.h"

namespace zx {
namespace {

std::string& skipReason() {
  static std::string reason;
  return reason;
}

std::string text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// Waits until `w` is mapped and framed and the window manager has answered everything asked of it
// (it has placed the window by then); the frame then (invalid: never framed).
QRect settledFrame(QWidget& w) {
  if (!QTest::qWaitForWindowExposed(&w, 30000) || !testing::settle()) return {};
  return testing::frameOnScreen(&w).value_or(QRect());
}

enum class FirstPlace { ByTheWindowManager, BesideItsOwner, ByTheProgram };
struct ShownAgainCase {
  const char* name;
  FirstPlace first;
};
void PrintTo(const ShownAgainCase& c, std::ostream* os) { *os << c.name; }

class ShownAgainUnderAWindowManager : public ::testing::TestWithParam<ShownAgainCase> {
 protected:
  void SetUp() override {
    if (!skipReason().empty()) GTEST_SKIP() << skipReason();
    installWindowPlacement();
  }
};

// The window is shown, placed by the rule of the case, hidden by the program; another window takes
// its place (so that a window manager placing it anew puts it elsewhere) and it is shown again.
TEST_P(ShownAgainUnderAWindowManager, ItIsWhereItWas) {
  QWidget owner;
  owner.setWindowTitle("owner");
  owner.resize(400, 300);
  moveFrameTo(&owner, QPoint(100, 100));
  owner.show();
  settledFrame(owner);

  QWidget w;
  w.setWindowTitle("window");
  w.resize(300, 200);
  if (GetParam().first == FirstPlace::BesideItsOwner) placeBesideWhenShown(&w, &owner);
  if (GetParam().first == FirstPlace::ByTheProgram) moveFrameTo(&w, QPoint(900, 500));
  w.show();
  const QRect before = settledFrame(w);
  ASSERT_TRUE(before.isValid());
  if (GetParam().first == FirstPlace::BesideItsOwner) {
    EXPECT_FALSE(before.intersects(settledFrame(owner))) << text(before);
  }

  w.hide();
  QWidget other;
  other.setWindowTitle("other");
  other.resize(before.size());
  moveFrameTo(&other, before.topLeft());
  other.show();
  settledFrame(other);

  w.show();
  EXPECT_EQ(text(settledFrame(w)), text(before)) << "the window manager placed it anew";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ShownAgainUnderAWindowManager,
    ::testing::Values(ShownAgainCase{"placed_by_the_window_manager", FirstPlace::ByTheWindowManager},
                      ShownAgainCase{"placed_beside_its_owner", FirstPlace::BesideItsOwner},
                      ShownAgainCase{"placed_by_the_program", FirstPlace::ByTheProgram}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame that the window manager publishes for a window is the one the placement counts: none
// before the window is shown, its title bar and borders once the window manager has framed it.
TEST(FramesUnderAWindowManager, ThePublishedFrameIsTheWindowsFrame) {
  if (!skipReason().empty()) GTEST_SKIP() << skipReason();
  QWidget w;
  w.resize(300, 200);
  w.winId();
  const std::optional<QMargins> none = publishedFrameMargins(&w);
  ASSERT_TRUE(none) << "no frames published under X11";
  EXPECT_TRUE(none->isNull());
  w.show();
  const QRect frame = settledFrame(w);
  const std::optional<QMargins> framed = publishedFrameMargins(&w);
  ASSERT_TRUE(framed);
  EXPECT_GT(framed->top(), 0) << "no title bar";
  EXPECT_EQ(text(w.geometry().marginsAdded(*framed)), text(frame));
  EXPECT_EQ(text(expectedFrame(&w)), text(frame));
}

}  // namespace
}  // namespace zx

// The session bus library that Qt's X11 platform loads keeps a buffer to the end of the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  return zx::testing::runTestsUnderX(argc, argv, [](const std::string& why) { zx::skipReason() = why; });
}
