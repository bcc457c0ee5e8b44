// Window placement: a window opens wholly on its owner's screen and stays on it when it grows by
// itself, title bar and borders included.
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "foundation/windows/placement.h"

namespace zx {
namespace {

struct ClampCase {
  const char* name;
  QRect frame, expected;
};
void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class ClampFrame : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampFrame, KeepsTheFrameInsideTheArea) {
  const QRect area(0, 0, 1600, 1000);
  EXPECT_EQ(clampFrame(GetParam().frame, area), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ClampFrame,
    ::testing::Values(ClampCase{"inside", QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
                      ClampCase{"touching_the_bottom_right", QRect(1200, 700, 400, 300), QRect(1200, 700, 400, 300)},
                      ClampCase{"one_pixel_below", QRect(100, 701, 400, 300), QRect(100, 700, 400, 300)},
                      ClampCase{"past_the_right_edge", QRect(1500, 100, 400, 300), QRect(1200, 100, 400, 300)},
                      ClampCase{"above_and_left", QRect(-10, -30, 400, 300), QRect(0, 0, 400, 300)},
                      ClampCase{"taller_than_the_screen", QRect(100, 500, 400, 1200), QRect(100, 0, 400, 1000)},
                      ClampCase{"wider_than_the_screen", QRect(-50, 100, 1700, 300), QRect(0, 100, 1600, 300)}),
    [](const auto& info) { return std::string(info.param.name); });

class Placement : public ::testing::Test {
 protected:
  Placement() {
    installWindowPlacement();
    owner.resize(300, 200);
    owner.move(area().topLeft() + QPoint(20, 20));
    owner.show();
    owner.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&owner));
  }
  QRect area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
  bool onScreen(const QWidget& w) const { return area().contains(w.frameGeometry()); }
  // True once `w` lies wholly on the screen (the placement runs from the event loop).
  bool waitOnScreen(const QWidget& w) const {
    for (int i = 0; i < 100 && !onScreen(w); ++i) QTest::qWait(5);
    return onScreen(w);
  }

  QWidget owner;
};

TEST_F(Placement, AWindowPlacedPartlyBelowTheScreenOpensWhollyOnIt) {
  QWidget tool(&owner, Qt::Tool);
  tool.resize(250, 150);
  tool.move(area().left() + 40, area().bottom() - 60);  // most of it below the bottom edge
  tool.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
  EXPECT_TRUE(waitOnScreen(tool)) << "the frame lies wholly on the owner's screen";
  EXPECT_EQ(tool.size(), QSize(250, 150)) << "it fits: nothing is cut";
}

TEST_F(Placement, AWindowLargerThanTheScreenShrinksToIt) {
  QWidget big;
  big.resize(area().width() + 200, area().height() + 200);
  big.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&big));
  EXPECT_TRUE(waitOnScreen(big)) << "the frame lies wholly on the screen";
}

TEST_F(Placement, AnOpenWindowThatGrowsStaysOnTheScreen) {
  QWidget w;
  w.resize(200, 100);
  w.move(area().right() - 260, area().bottom() - 160);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(waitOnScreen(w));
  w.resize(400, 300);  // as the screen window does for a larger video mode
  EXPECT_TRUE(waitOnScreen(w)) << "moved back onto the screen";
  EXPECT_EQ(w.size(), QSize(400, 300));
}

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// An owner on the screen's available area (as parts of it) and where a 200x200 window opens.
struct BesideCase {
  const char* name;
  QRectF owner;   // in fractions of the area
  enum Side { Right, Left, Below, Above, AnywhereOnTheScreen } side;
};
void PrintTo(const BesideCase& c, std::ostream* os) { *os << c.name; }

class PlaceBeside : public ::testing::TestWithParam<BesideCase> {};

TEST_P(PlaceBeside, OpensBesideTheOwnerNotOverIt) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRectF f = GetParam().owner;
  QWidget owner;
  owner.setGeometry(QRect(area.left() + static_cast<int>(f.left() * area.width()),
                          area.top() + static_cast<int>(f.top() * area.height()),
                          static_cast<int>(f.width() * area.width()), static_cast<int>(f.height() * area.height())));
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  QWidget window;
  window.resize(200, 200);
  placeBeside(&window, &owner);
  // The window's frame will be like its owner's.
  const QRect o = owner.frameGeometry();
  const QSize frame = window.size() + (o.size() - owner.size());
  const QRect placed(window.pos(), frame);
  EXPECT_TRUE(area.contains(placed));
  if (GetParam().side == BesideCase::AnywhereOnTheScreen) return;
  const QPoint expected[] = {{o.right() + 1, o.top()},
                             {o.left() - frame.width(), o.top()},
                             {o.left(), o.bottom() + 1},
                             {o.left(), o.top() - frame.height()}};
  EXPECT_EQ(window.pos(), expected[GetParam().side]);
  EXPECT_FALSE(placed.intersects(o));
}

INSTANTIATE_TEST_SUITE_P(
    Owners, PlaceBeside,
    ::testing::Values(BesideCase{"room_at_the_right", QRectF(0, 0, 0.5, 0.5), BesideCase::Right},
                      BesideCase{"room_only_at_the_left", QRectF(0.5, 0, 0.5, 0.5), BesideCase::Left},
                      BesideCase{"room_only_below", QRectF(0, 0, 1, 0.5), BesideCase::Below},
                      BesideCase{"room_only_above", QRectF(0, 0.5, 1, 0.5), BesideCase::Above},
                      BesideCase{"no_room_anywhere", QRectF(0, 0, 1, 1), BesideCase::AnywhereOnTheScreen}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
