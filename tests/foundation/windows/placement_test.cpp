// Window placement: a window opens wholly on its owner's screen and stays on it when it grows by
// itself, title bar and borders included.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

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

// A window that the window manager is to place and has not placed yet gets no position from the
// program when it grows meanwhile: it is only made small enough for the screen.
TEST_F(Placement, AWindowNotPlacedYetThatGrowsGetsNoPosition) {
  QWidget w;
  w.resize(200, 100);
  w.winId();
  // Where the window system has it, right of the screen's middle, until the window manager
  // places it.
  w.windowHandle()->setPosition(area().center());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::qWait(1);  // the placement's second look
  ASSERT_FALSE(w.testAttribute(Qt::WA_Moved));
  const QPoint before = w.pos();
  w.resize(area().width() * 3 / 4, 150);  // past the screen's right edge where it is
  QApplication::processEvents();
  EXPECT_FALSE(w.testAttribute(Qt::WA_Moved)) << "the program gave it a position";
  EXPECT_EQ(w.pos(), before);
  w.resize(area().width() + 100, 150);
  QApplication::processEvents();
  EXPECT_FALSE(w.testAttribute(Qt::WA_Moved)) << "the program gave it a position";
  EXPECT_LE(w.frameGeometry().width(), area().width()) << "made small enough";
}

TEST_F(Placement, AWindowTheWindowManagerPlacedStaysOnTheScreenWhenShownAgainAndGrown) {
  QWidget w;
  w.resize(200, 100);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QPoint place(area().right() - 260, area().bottom() - 160);
  w.windowHandle()->setPosition(place);  // where the window manager puts it
  for (int i = 0; i < 100 && w.geometry().topLeft() != place; ++i) QTest::qWait(5);
  ASSERT_EQ(w.geometry().topLeft(), place);
  w.hide();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.resize(400, 300);
  EXPECT_TRUE(waitOnScreen(w)) << "moved back onto the screen";
  EXPECT_EQ(w.size(), QSize(400, 300));
}

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// Where a window (200x200 unless a case says otherwise) opens beside an owner whose frame a case
// places on the screen's available area `a` (`f`: the window's frame, title bar and borders
// included): the first side where it fits, in the order right, left, below, above; on the right
// or left its top is the owner's, moved up as far as the screen's bottom edge needs; below or above
// it its left is the owner's, moved left as far as the screen's right edge needs. Where it
// fits nowhere, where it covers least of the owner, kept on the screen: slid along a side to the
// screen's end, it covers a corner of the owner rather than a whole strip.
struct BesideCase {
  const char* name;
  QRect (*owner)(const QRect& a, const QSize& f, const QMargins& m);
  enum Side { Right, Left, Below, Above, AnywhereOnTheScreen, BottomLeftCornerOfTheScreen, TopRightCornerOfTheScreen } side;
  enum Top { OwnersTop, ScreenBottomUp } top = OwnersTop;
  enum Left { OwnersLeft, ScreenRightLeftwards } left = OwnersLeft;
  QSize size{200, 200};
};
void PrintTo(const BesideCase& c, std::ostream* os) { *os << c.name; }

class PlaceBeside : public ::testing::TestWithParam<BesideCase> {};

TEST_P(PlaceBeside, OpensBesideTheOwnerNotOverIt) {
  const BesideCase& c = GetParam();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget probe;  // the frame a window gets here
  probe.resize(c.size);
  probe.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
  const QRect inner = probe.geometry(), outer = probe.frameGeometry();
  const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
  probe.hide();
  QWidget owner;  // its frame where the case puts it
  owner.setGeometry(c.owner(area, outer.size(), margins).marginsRemoved(margins));
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  QWidget window;
  window.resize(c.size);
  placeBeside(&window, &owner);
  // The window's frame will be like its owner's.
  const QRect o = owner.frameGeometry();
  const QSize frame = window.size() + (o.size() - owner.size());
  const QRect placed(window.pos(), frame);
  EXPECT_TRUE(area.contains(placed));
  if (c.side == BesideCase::AnywhereOnTheScreen) return;
  const int top = c.top == BesideCase::ScreenBottomUp ? area.bottom() + 1 - frame.height() : o.top();
  if (c.side == BesideCase::BottomLeftCornerOfTheScreen) {
    EXPECT_EQ(window.pos(), QPoint(area.left(), area.bottom() + 1 - frame.height()));
    const QRect over = placed.intersected(o);  // the corner: 100 pixels wide, 10 high
    EXPECT_LE(over.width(), 100);
    EXPECT_LE(over.height(), 10);
    return;
  }
  if (c.side == BesideCase::TopRightCornerOfTheScreen) {
    EXPECT_EQ(window.pos(), QPoint(area.right() + 1 - frame.width(), area.top()));
    EXPECT_FALSE(placed.intersects(owner.geometry())) << "it covers the owner's client area";
    return;
  }
  const int left = c.left == BesideCase::ScreenRightLeftwards ? area.right() + 1 - frame.width() : o.left();
  const QPoint expected[] = {{o.right() + 1, top},
                             {o.left() - frame.width(), top},
                             {left, o.bottom() + 1},
                             {left, o.top() - frame.height()}};
  EXPECT_EQ(window.pos(), expected[c.side]);
  EXPECT_FALSE(placed.intersects(o));
}

INSTANTIATE_TEST_SUITE_P(
    Owners, PlaceBeside,
    ::testing::Values(
        BesideCase{"room_at_the_right",
                   [](const QRect& a, const QSize&, const QMargins&) { return QRect(a.topLeft(), a.size() / 2); }, BesideCase::Right},
        BesideCase{"room_only_at_the_left",
                   [](const QRect& a, const QSize&, const QMargins&) { return QRect(a.center().x(), a.top(), a.width() / 2, a.height() / 2); },
                   BesideCase::Left},
        BesideCase{"room_only_below",
                   [](const QRect& a, const QSize&, const QMargins&) { return QRect(a.left(), a.top(), a.width(), a.height() / 2); },
                   BesideCase::Below},
        BesideCase{"room_only_above",
                   [](const QRect& a, const QSize&, const QMargins&) {
                     return QRect(a.left(), a.top() + a.height() / 2, a.width(), a.height() - a.height() / 2);
                   },
                   BesideCase::Above},
        // A window wider than the room on either side of an owner at the screen's right: below
        // it, moved left as far as the screen's right edge needs.
        BesideCase{"room_only_below_an_owner_at_the_right",
                   [](const QRect& a, const QSize& f, const QMargins&) {
                     return QRect(a.right() + 1 - (f.width() - 50), a.top(), f.width() - 50, a.height() / 2);
                   },
                   BesideCase::Below, BesideCase::OwnersTop, BesideCase::ScreenRightLeftwards,
                   QSize(QGuiApplication::primaryScreen()->availableGeometry().width() * 3 / 5, 200)},
        BesideCase{"room_only_above_an_owner_at_the_right",
                   [](const QRect& a, const QSize& f, const QMargins&) {
                     return QRect(a.right() + 1 - (f.width() - 50), a.top() + a.height() / 2, f.width() - 50,
                                  a.height() - a.height() / 2);
                   },
                   BesideCase::Above, BesideCase::OwnersTop, BesideCase::ScreenRightLeftwards,
                   QSize(QGuiApplication::primaryScreen()->availableGeometry().width() * 3 / 5, 200)},
        // No room on any side, and every place covers some of the owner: at the screen's top
        // right only the owner's title bar, none of its client area (below it, less of its frame
        // but some of its client area).
        BesideCase{"no_room_anywhere_covers_only_the_title_bar",
                   [](const QRect& a, const QSize& f, const QMargins& m) {
                     return QRect(a.left() + f.width() - 100, a.top() + f.height() - m.top(),
                                  a.width() - (f.width() - 100), a.height() - f.height() + m.top() - (f.height() - 10));
                   },
                   BesideCase::TopRightCornerOfTheScreen},
        BesideCase{"no_room_anywhere", [](const QRect& a, const QSize&, const QMargins&) { return a; }, BesideCase::AnywhereOnTheScreen},
        // A wide, low window: 100 pixels short of room at the left, 10 below. Below the owner it
        // would cover a strip 10 pixels high, at its left a block 100 pixels wide; in the screen's
        // bottom-left corner only a corner of the owner 100 pixels wide and 10 high.
        BesideCase{"no_room_anywhere_covers_a_corner",
                   [](const QRect& a, const QSize& f, const QMargins&) {
                     return QRect(a.left() + f.width() - 100, a.top(), a.width() - (f.width() - 100),
                                  a.height() - (f.height() - 10));
                   },
                   BesideCase::BottomLeftCornerOfTheScreen, BesideCase::OwnersTop, BesideCase::OwnersLeft, QSize(400, 100)},
        // Right of the centre: more room on the left, enough on the right. The right comes first.
        BesideCase{"room_on_both_sides_more_at_the_left",
                   [](const QRect& a, const QSize& f, const QMargins&) {
                     return QRect(a.right() - f.width() - 100, a.top(), 100, a.height() / 2);
                   },
                   BesideCase::Right},
        BesideCase{"right_just_wide_enough",
                   [](const QRect& a, const QSize& f, const QMargins&) {
                     return QRect(a.right() - f.width() - 99, a.top(), 100, a.height() / 2);
                   },
                   BesideCase::Right},
        BesideCase{"right_one_pixel_short",
                   [](const QRect& a, const QSize& f, const QMargins&) {
                     return QRect(a.right() - f.width() - 98, a.top(), 100, a.height() / 2);
                   },
                   BesideCase::Left},
        // Low on the screen: beside it on the right, moved up as far as the bottom edge needs.
        BesideCase{"owner_low_on_the_screen",
                   [](const QRect& a, const QSize&, const QMargins&) { return QRect(a.left(), a.bottom() - 99, a.width() / 2, 100); },
                   BesideCase::Right, BesideCase::ScreenBottomUp},
        BesideCase{"owner_bottom_just_high_enough",
                   [](const QRect& a, const QSize& f, const QMargins&) {
                     return QRect(a.left(), a.bottom() + 1 - f.height(), a.width() / 2, 100);
                   },
                   BesideCase::Right}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows opened one after another beside one owner (a tool window after another) do not pile on
// each other: each opens on the owner's free side clear of the windows already open, slid along
// that side past them, and only where no such place is left where the side rule alone puts it.
TEST(PlaceBesideOpenWindows, EachOpensClearOfTheOthers) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;  // the left quarter of the screen, half its height: room at the right
  owner.setGeometry(area.left(), area.top(), area.width() / 4, area.height() / 2);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  const QSize size(200, area.height() * 3 / 10);
  std::vector<std::unique_ptr<QWidget>> opened;
  const auto open = [&] {
    auto w = std::make_unique<QWidget>();
    w->resize(size);
    placeBeside(w.get(), &owner);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    opened.push_back(std::move(w));
    return opened.back()->frameGeometry();
  };
  const QRect o = owner.frameGeometry();
  const QRect first = open(), second = open(), third = open();
  EXPECT_EQ(first.topLeft(), QPoint(o.right() + 1, o.top()));
  EXPECT_EQ(second.topLeft(), QPoint(o.right() + 1, first.bottom() + 1)) << "below the first, at the owner's right";
  EXPECT_EQ(third.topLeft(), QPoint(o.right() + 1, second.bottom() + 1)) << "below the second";
  // The right column is full now (a fourth would end below the screen): below the owner.
  const QRect fourth = open();
  EXPECT_EQ(fourth.topLeft(), QPoint(o.left(), o.bottom() + 1));
  // Below the owner, slid right past the fourth and the right column (the third reaches down
  // beside it).
  const QRect fifth = open();
  EXPECT_EQ(fifth.topLeft(), QPoint(third.right() + 1, o.bottom() + 1));
  for (std::size_t i = 0; i < opened.size(); ++i) {
    EXPECT_FALSE(opened[i]->frameGeometry().intersects(o)) << "window " << i << " over the owner";
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_FALSE(opened[i]->frameGeometry().intersects(opened[j]->frameGeometry())) << i << " over " << j;
  }
}

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// A window's first placement counts the title bar and borders that it will get: its frame lands
// where it is put, wholly on the screen. A window whose native window is not made yet is placed
// when it is made; one made already (the message window makes it to be owned, and a window's own
// show handling runs after it is made) is placed by its client area, and an X11 window manager
// frames it only some time after it is shown: until then the frame it will get is the one of the
// window it is placed by, and the point given must not be taken for its client area's, which
// would put the title bar above the screen's top.
struct FirstPlacementCase {
  const char* name;
  bool made;  // its native window made before it is placed, not yet framed by the window manager
  enum How { KeptOnScreenFromAboveTheTop, BesideAnOwnerAtTheTop, BesideAnOwnerLower, CentredOnTheOwner } how;
  // The owner just shown and not framed yet either (its frame will be like another window's).
  bool ownerFramed = true;
  // Centred on a button deep inside the owner (as a dialog is opened from its button): on the
  // owner's frame all the same.
  bool byAButtonInside = false;
  // The window shown (and framed) before it is placed, its owner at the screen's right edge and
  // narrower than it: the centred frame is kept on the screen.
  bool shownBeforeBesideTheRightEdge = false;
};
void PrintTo(const FirstPlacementCase& c, std::ostream* os) { *os << c.name; }

class FirstPlacement : public ::testing::TestWithParam<FirstPlacementCase> {};

TEST_P(FirstPlacement, TheFrameLandsWhereItIsPutWhollyOnTheScreen) {
  const FirstPlacementCase& c = GetParam();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window, owner, framedOne;
  window.resize(c.shownBeforeBesideTheRightEdge ? QSize(300, 150) : QSize(200, 150));
  QMargins margins;  // of the frames that windows get here
  FrameMarginsReader previous;
  if (c.made) {
    // A window manager with a title bar of 20 pixels that has not framed the window yet.
    margins = QMargins(1, 20, 1, 5);
    previous = setFrameMarginsReader([&](const QWidget* w) {
      return w == &window || (!c.ownerFramed && w == &owner) ? QMargins() : margins;
    });
    if (!c.ownerFramed) {
      framedOne.resize(100, 100);
      framedOne.show();
    }
  } else {
    QWidget probe;
    probe.resize(200, 150);
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    const QRect inner = probe.geometry(), outer = probe.frameGeometry();
    margins = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  }
  struct PutBack {
    bool set;
    FrameMarginsReader reader;
    ~PutBack() {
      if (set) setFrameMarginsReader(std::move(reader));
    }
  } putBack{c.made, previous};
  ASSERT_GT(margins.top(), 0) << "a title bar of some height";

  const bool atTheTop = c.how == FirstPlacementCase::KeptOnScreenFromAboveTheTop ||
                        c.how == FirstPlacementCase::BesideAnOwnerAtTheTop;
  const int ownerLeft = c.shownBeforeBesideTheRightEdge ? area.right() + 1 - 200 : area.left() + 10;
  const QRect o(QPoint(ownerLeft, atTheTop ? area.top() : area.top() + 40), QSize(200, 150));  // its frame
  owner.setGeometry(o.marginsRemoved(margins));
  QWidget panel(&owner);  // a button deep inside the owner, far from its centre
  panel.setGeometry(100, 70, 90, 60);
  QWidget button(&panel);
  button.setGeometry(50, 30, 30, 20);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  if (!c.made) {
    ASSERT_EQ(owner.frameGeometry(), o);
  }

  if (c.made) window.winId();
  if (c.shownBeforeBesideTheRightEdge) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint place = area.topLeft() + QPoint(30, 200);
    window.windowHandle()->setPosition(place);  // where the window manager puts it
    for (int i = 0; i < 100 && window.geometry().topLeft() != place; ++i) QTest::qWait(5);
    ASSERT_EQ(window.geometry().topLeft(), place);
  }
  QRect expected(QPoint(), window.size().grownBy(margins));
  switch (c.how) {
    case FirstPlacementCase::KeptOnScreenFromAboveTheTop:
      window.setGeometry(QRect(QPoint(o.right() + 40, area.top() - 30), window.size()));
      expected.moveTopLeft(QPoint(o.right() + 40 - margins.left(), area.top()));
      keepOnScreen(&window, &owner);
      break;
    case FirstPlacementCase::BesideAnOwnerAtTheTop:
    case FirstPlacementCase::BesideAnOwnerLower:
      expected.moveTopLeft(QPoint(o.right() + 1, o.top()));
      placeBeside(&window, &owner);
      break;
    case FirstPlacementCase::CentredOnTheOwner:
      expected.moveCenter(o.center());
      expected = clampFrame(expected, area);
      centreOn(&window, c.byAButtonInside ? &button : &owner);
      break;
  }
  ASSERT_TRUE(area.contains(expected));
  if (c.made) {
    // What the window system is asked for: the client area, which the window manager frames
    // where it stands.
    const QRect frame = window.geometry().marginsAdded(margins);
    EXPECT_EQ(frame, expected) << "the frame that the window manager will put around it";
    EXPECT_TRUE(area.contains(frame)) << "the title bar or a border will be off the screen";
    return;
  }
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
  EXPECT_EQ(window.frameGeometry(), expected);
  EXPECT_TRUE(area.contains(window.frameGeometry())) << "the title bar or a border is off the screen";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FirstPlacement,
    ::testing::Values(
        FirstPlacementCase{"kept_on_screen", false, FirstPlacementCase::KeptOnScreenFromAboveTheTop},
        FirstPlacementCase{"kept_on_screen_made_before_shown", true, FirstPlacementCase::KeptOnScreenFromAboveTheTop},
        FirstPlacementCase{"beside_an_owner_at_the_top", false, FirstPlacementCase::BesideAnOwnerAtTheTop},
        FirstPlacementCase{"beside_an_owner_at_the_top_made_before_shown", true,
                           FirstPlacementCase::BesideAnOwnerAtTheTop},
        FirstPlacementCase{"beside_a_lower_owner", false, FirstPlacementCase::BesideAnOwnerLower},
        FirstPlacementCase{"beside_a_lower_owner_made_before_shown", true, FirstPlacementCase::BesideAnOwnerLower},
        FirstPlacementCase{"centred_on_the_owner", false, FirstPlacementCase::CentredOnTheOwner},
        FirstPlacementCase{"centred_on_the_owner_made_before_shown", true, FirstPlacementCase::CentredOnTheOwner},
        FirstPlacementCase{"centred_on_an_owner_not_framed_yet", true, FirstPlacementCase::CentredOnTheOwner, false},
        FirstPlacementCase{"beside_an_owner_not_framed_yet", true, FirstPlacementCase::BesideAnOwnerLower, false},
        FirstPlacementCase{"centred_by_a_button_deep_inside_the_owner", false, FirstPlacementCase::CentredOnTheOwner,
                           true, true},
        FirstPlacementCase{"centred_by_a_button_deep_inside_the_owner_made_before_shown", true,
                           FirstPlacementCase::CentredOnTheOwner, true, true},
        FirstPlacementCase{"centred_when_shown_already_on_an_owner_at_the_right_edge", false,
                           FirstPlacementCase::CentredOnTheOwner, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// A window whose own show handling makes it larger (as the screen window takes the size of the
// video mode): it opens beside its owner at the size it shows with, on a side where that fits.
class GrowsWhenShown : public QWidget {
 public:
  explicit GrowsWhenShown(QSize grown) : grown_(grown) {}

 protected:
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    resize(grown_);
  }

 private:
  QSize grown_;
};

TEST(PlaceBesideWhenShown, AWindowThatGrowsAsItIsShownOpensWhereItFitsAtItsNewSize) {
  installWindowPlacement();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Room at the owner's right for the window as it is made (an eighth of the screen wide), not
  // as it shows (a third); room at its left for either.
  QWidget owner;
  owner.setGeometry(area.right() + 1 - area.width() / 4 - area.width() / 5, area.top() + 40, area.width() / 4,
                    area.height() / 2);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  GrowsWhenShown window(QSize(area.width() / 3, 100));
  window.resize(area.width() / 8, 100);
  placeBesideWhenShown(&window, &owner);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(1);  // the placement's second look, once the window's own show handling has run
  const QRect o = owner.frameGeometry(), placed = window.frameGeometry();
  EXPECT_EQ(window.size(), QSize(area.width() / 3, 100));
  EXPECT_TRUE(area.contains(placed));
  EXPECT_EQ(placed.topLeft(), QPoint(o.left() - placed.width(), o.top())) << "at the owner's left";
}

// An owner that the window manager places once it is shown: a window placed beside it before
// then follows it to its place.
TEST(PlaceBesideAnOwnerPlacedLater, TheWindowFollowsTheOwnerToItsPlace) {
  installWindowPlacement();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;  // no position from the program
  owner.resize(300, 200);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  QWidget window;
  window.resize(200, 150);
  placeBeside(&window, &owner);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QPoint place = area.topLeft() + QPoint(area.width() / 4, area.height() / 4);
  owner.windowHandle()->setPosition(place);  // where the window manager puts it
  for (int i = 0; i < 100 && owner.geometry().topLeft() != place; ++i) QTest::qWait(5);
  ASSERT_EQ(owner.geometry().topLeft(), place);
  QApplication::processEvents();
  const QRect o = owner.frameGeometry();
  EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(o.right() + 1, o.top()));
}

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// The same windows opened by the same steps land in the same places, however late and in
// whatever order an X11 window manager frames them and places the windows that the program leaves
// to it: a place is computed from the owner's frame, the screen and the frames that the program
// has given its own windows, never from what the window manager has done by that moment.
//
// The played window manager frames a window (a title bar of 24 pixels) only when a run's step
// says so, and places the window left to it (one that the program gives no position) right where
// the program would otherwise open the next tool window.
struct WindowManagerStep {
  enum What { FrameOwner, FrameFirstTool, FrameLeftToIt, PlaceLeftToIt, FrameTheNewWindow } what;
  int delay = 0;  // milliseconds the event loop runs before the step
};
struct WindowManagerRun {
  const char* name;
  std::vector<WindowManagerStep> beforeOpening, afterOpening;
};

class PlayedWindowManager {
 public:
  static constexpr QMargins kFrame{3, 24, 3, 4};
  PlayedWindowManager()
      : previous_(setFrameMarginsReader([this](const QWidget* w) { return framed_.count(w) ? kFrame : QMargins(); })) {}
  ~PlayedWindowManager() { setFrameMarginsReader(std::move(previous_)); }
  void frame(const QWidget* w) { framed_.insert(w); }

 private:
  std::set<const QWidget*> framed_;
  FrameMarginsReader previous_;
};

TEST(PlacementUnderAWindowManager, TheSameStepsGiveTheSamePlaceWhateverTheWindowManagerHasDoneBy) {
  installWindowPlacement();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QMargins m = PlayedWindowManager::kFrame;
  const std::vector<WindowManagerRun> runs{
      {"framed_and_placed_before_it_opens",
       {{WindowManagerStep::FrameOwner}, {WindowManagerStep::FrameFirstTool}, {WindowManagerStep::FrameLeftToIt},
        {WindowManagerStep::PlaceLeftToIt}},
       {{WindowManagerStep::FrameTheNewWindow}}},
      {"nothing_framed_or_placed_before_it_opens",
       {},
       {{WindowManagerStep::FrameTheNewWindow, 5}, {WindowManagerStep::PlaceLeftToIt}, {WindowManagerStep::FrameOwner},
        {WindowManagerStep::FrameFirstTool}, {WindowManagerStep::FrameLeftToIt}}},
      {"placed_late_framed_early",
       {{WindowManagerStep::FrameLeftToIt}, {WindowManagerStep::FrameFirstTool, 10}, {WindowManagerStep::FrameOwner}},
       {{WindowManagerStep::PlaceLeftToIt, 10}, {WindowManagerStep::FrameTheNewWindow}}},
      {"placed_early_framed_late",
       {{WindowManagerStep::PlaceLeftToIt, 10}},
       {{WindowManagerStep::FrameOwner, 10}, {WindowManagerStep::FrameLeftToIt}, {WindowManagerStep::FrameFirstTool},
        {WindowManagerStep::FrameTheNewWindow, 10}}},
      {"owner_framed_only_after_it_opens",
       {{WindowManagerStep::FrameFirstTool}, {WindowManagerStep::PlaceLeftToIt}, {WindowManagerStep::FrameLeftToIt}},
       {{WindowManagerStep::FrameTheNewWindow}, {WindowManagerStep::FrameOwner, 5}}},
  };
  std::optional<QRect> first;
  for (const WindowManagerRun& run : runs) {
    SCOPED_TRACE(run.name);
    PlayedWindowManager wm;
    QWidget editor;  // framed long before, as the program's first window is
    editor.resize(200, 100);
    editor.show();
    wm.frame(&editor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QWidget owner, firstTool, leftToIt, opened;
    owner.resize(300, 200);  // at a place of its own, low on the screen
    moveFrameTo(&owner, QPoint(area.left() + area.width() / 4, area.bottom() + 1 - 2 * 228));
    owner.show();
    firstTool.resize(200, 120);  // opened beside it before
    placeBeside(&firstTool, &owner);
    firstTool.show();
    leftToIt.resize(250, 100);  // a window that the window manager places
    leftToIt.show();
    opened.resize(200, 250);  // taller than the room below the first tool window
    placeBesideWhenShown(&opened, &owner);
    const QRect o = owner.geometry().marginsAdded(m), tool = firstTool.geometry().marginsAdded(m);
    const auto play = [&](const WindowManagerStep& step) {
      QTest::qWait(step.delay);
      switch (step.what) {
        case WindowManagerStep::FrameOwner: wm.frame(&owner); break;
        case WindowManagerStep::FrameFirstTool: wm.frame(&firstTool); break;
        case WindowManagerStep::FrameLeftToIt: wm.frame(&leftToIt); break;
        case WindowManagerStep::FrameTheNewWindow: wm.frame(&opened); break;
        case WindowManagerStep::PlaceLeftToIt:
          leftToIt.windowHandle()->setPosition(QPoint(o.right() + 1 + m.left(), tool.bottom() + 1 + m.top()));
          break;
      }
      QApplication::processEvents();
    };
    for (const WindowManagerStep& step : run.beforeOpening) play(step);
    opened.show();
    for (const WindowManagerStep& step : run.afterOpening) play(step);
    QTest::qWait(1);  // the placement's second look
    const QRect frame = opened.geometry().marginsAdded(m);
    EXPECT_TRUE(area.contains(frame)) << "its frame lies wholly on the screen";
    EXPECT_FALSE(frame.intersects(o)) << "over its owner";
    EXPECT_FALSE(frame.intersects(tool)) << "over the tool window opened before";
    if (!first) first = frame;
    EXPECT_EQ(frame, *first) << "another place than in the first run";
    EXPECT_EQ(tool.topLeft(), QPoint(o.right() + 1, o.top()));
  }
}

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// A window opened beside a tool window (the variable editor beside the variables list) keeps
// clear of the window that the tool window was opened beside (the emulator) as well, also where
// the program's other windows leave it no place clear of them all. Each case lays out the
// emulator (where the window manager put it), the list (opened beside it), one more tool window
// and the editor's size, from the screen's area `a`.
struct ToolWindowCase {
  const char* name;
  QRect (*emulator)(const QRect& a);
  QSize (*list)(const QRect& a);
  QRect (*other)(const QRect& a);  // its frame
  QSize (*editor)(const QRect& a);
};
void PrintTo(const ToolWindowCase& c, std::ostream* os) { *os << c.name; }

class PlaceBesideAToolWindow : public ::testing::TestWithParam<ToolWindowCase> {};

TEST_P(PlaceBesideAToolWindow, ItKeepsClearOfTheWindowTheToolWindowWasOpenedBeside) {
  const ToolWindowCase& c = GetParam();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const auto open = [](QWidget& w, const QSize& size, const auto& place) {
    w.resize(size);
    place(w);
    w.show();
    return QTest::qWaitForWindowExposed(&w);
  };
  QWidget emulator, list, other, editor;
  const QRect e = c.emulator(area), o = c.other(area);
  ASSERT_TRUE(open(emulator, e.size(), [&](QWidget& w) { w.move(e.topLeft()); }));
  ASSERT_TRUE(open(list, c.list(area), [&](QWidget& w) { placeBeside(&w, &emulator); }));
  ASSERT_TRUE(open(other, o.size(), [&](QWidget& w) { moveFrameTo(&w, o.topLeft()); }));
  ASSERT_TRUE(open(editor, c.editor(area), [&](QWidget& w) { placeBeside(&w, &list); }));
  QTest::qWait(1);
  const QRect placed = editor.frameGeometry();
  EXPECT_TRUE(area.contains(placed));
  EXPECT_FALSE(placed.intersects(list.frameGeometry())) << "over the list";
  EXPECT_FALSE(placed.intersects(emulator.frameGeometry())) << "over the emulator";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PlaceBesideAToolWindow,
    ::testing::Values(
        // The emulator in the top left quarter, the list at its right; a tool window over the
        // lower half. Too wide for the room at the list's right, at its left over the emulator,
        // below the list over the tool window: below the emulator, over the tool window.
        ToolWindowCase{"list_at_the_emulators_right",
                       [](const QRect& a) { return QRect(a.left() + 10, a.top() + 30, a.width() / 2 - 20, a.height() / 2 - 40); },
                       [](const QRect& a) { return QSize(a.width() / 4, a.height() / 2 - 40); },
                       [](const QRect& a) { return QRect(a.left(), a.top() + a.height() / 2 + 20, a.width() - 40, a.height() / 2 - 60); },
                       [](const QRect& a) { return QSize(a.width() * 3 / 8, 80); }},
        // The emulator at the screen's top right, the list at its left (a small screen); a tool
        // window over the lower left. Wider than the list, the editor covers the emulator on
        // every side of the list: below the list, moved down past the emulator.
        ToolWindowCase{"list_at_the_emulators_left_on_a_small_screen",
                       [](const QRect& a) { return QRect(a.left() + a.width() * 45 / 100, a.top() + 20, a.width() * 55 / 100 - 2, a.height() / 2); },
                       [](const QRect& a) { return QSize(a.width() * 2 / 5, a.height() * 3 / 10); },
                       [](const QRect& a) { return QRect(a.left(), a.top() + a.height() * 2 / 5, a.width() * 5 / 8, a.height() * 3 / 5); },
                       [](const QRect& a) { return QSize(a.width() * 5 / 8, 80); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A window placed beside its owner before it is shown, whose own show handling makes it larger:
// placed again at that size where it fits beside the owner, not pushed back onto the screen over
// the owner.
TEST(PlaceBesideBeforeShown, AWindowThatGrowsAsItIsShownIsPlacedAgainAtItsNewSize) {
  installWindowPlacement();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const int w = area.width(), h = area.height();
  QWidget owner;  // the middle third, the upper half: room for either size below it, not beside it
  owner.setGeometry(area.left() + w / 3, area.top() + 30, w / 3, h / 2 - 30);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  GrowsWhenShown window(QSize(w * 2 / 5, 100));
  window.resize(w / 5, 100);  // fits at the owner's right as it is made
  placeBeside(&window, &owner);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(1);  // the placement's second look, once the window's own show handling has run
  const QRect o = owner.frameGeometry(), placed = window.frameGeometry();
  ASSERT_EQ(window.size(), QSize(w * 2 / 5, 100));
  EXPECT_TRUE(area.contains(placed));
  EXPECT_FALSE(placed.intersects(o)) << "over its owner";
  EXPECT_EQ(placed.topLeft(), QPoint(o.left(), o.bottom() + 1)) << "below the owner";
}

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// The window manager frames windows differently (a window of a fixed size gets no grip at its
// bottom, so a thinner bottom border) and some time after they are shown, before or after the
// program places them. A frame is counted with one set of margins, those of the first window it
// framed (the editor), so the same steps give the same frames however and whenever the other
// windows are framed: the owner at a place of its own, a tool window beside it that grows as it
// is shown (placed again at its new size), and a window opened next, below that one.
struct FramingRow {
  const char* name;
  enum When { BeforeTheToolShows, BeforeTheToolsSecondLook, BeforeTheNewWindowShows, BeforeItsSecondLook, AtTheEnd };
  When owner, tool, opened;  // when each is framed
};
void PrintTo(const FramingRow& r, std::ostream* os) { *os << r.name; }

class FramedAnyTime : public ::testing::TestWithParam<FramingRow> {};

TEST_P(FramedAnyTime, TheSameStepsGiveTheSameFrames) {
  installWindowPlacement();
  const FramingRow& row = GetParam();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QMargins resizable(3, 24, 3, 4), fixedSize(3, 24, 3, 1);
  std::map<const QWidget*, QMargins> framed;
  const FrameMarginsReader previous = setFrameMarginsReader([&framed](const QWidget* w) {
    const auto it = framed.find(w);
    return it == framed.end() ? QMargins() : it->second;
  });
  struct PutBack {
    FrameMarginsReader reader;
    ~PutBack() { setFrameMarginsReader(std::move(reader)); }
  } putBack{previous};

  QWidget editor;  // the first window, framed long before
  editor.resize(200, 100);
  editor.show();
  framed[&editor] = resizable;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  QWidget owner;
  GrowsWhenShown tool(QSize(180, 150));
  QWidget opened;
  const auto frameAt = [&](FramingRow::When when) {
    if (row.owner == when) framed[&owner] = resizable;
    if (row.tool == when) framed[&tool] = fixedSize;
    if (row.opened == when) framed[&opened] = fixedSize;
  };
  owner.resize(300, 200);
  moveFrameTo(&owner, area.topLeft() + QPoint(10, 20));
  owner.show();
  // Opened beside the owner, with the framings that the row puts before it shows and before the
  // placement's second look.
  const auto open = [&](QWidget& w, QSize size, FramingRow::When beforeShown, FramingRow::When beforeSecondLook) {
    w.resize(size);
    placeBesideWhenShown(&w, &owner);
    frameAt(beforeShown);
    w.show();
    frameAt(beforeSecondLook);
    QTest::qWait(1);
  };
  open(tool, QSize(150, 100), FramingRow::BeforeTheToolShows, FramingRow::BeforeTheToolsSecondLook);
  ASSERT_EQ(tool.size(), QSize(180, 150));
  open(opened, QSize(160, 90), FramingRow::BeforeTheNewWindowShows, FramingRow::BeforeItsSecondLook);
  frameAt(FramingRow::AtTheEnd);
  QApplication::processEvents();

  // Every frame counted with the editor's margins.
  const QRect o = owner.geometry().marginsAdded(resizable), t = tool.geometry().marginsAdded(resizable),
              n = opened.geometry().marginsAdded(resizable);
  EXPECT_EQ(o.topLeft(), area.topLeft() + QPoint(10, 20));
  EXPECT_EQ(t.topLeft(), QPoint(o.right() + 1, o.top())) << "the tool window at the owner's right";
  EXPECT_EQ(n.topLeft(), QPoint(o.right() + 1, t.bottom() + 1)) << "the new window below the tool window";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FramedAnyTime,
    ::testing::Values(
        FramingRow{"framed_before_they_are_placed", FramingRow::BeforeTheToolShows, FramingRow::BeforeTheToolShows,
                   FramingRow::BeforeTheToolShows},
        FramingRow{"framed_after_they_are_placed", FramingRow::AtTheEnd, FramingRow::AtTheEnd, FramingRow::AtTheEnd},
        FramingRow{"each_framed_between_its_two_placements", FramingRow::BeforeTheToolShows,
                   FramingRow::BeforeTheToolsSecondLook, FramingRow::BeforeItsSecondLook},
        FramingRow{"the_tool_framed_before_the_new_window_opens", FramingRow::AtTheEnd,
                   FramingRow::BeforeTheNewWindowShows, FramingRow::AtTheEnd},
        FramingRow{"the_new_window_framed_first_the_owner_last", FramingRow::AtTheEnd, FramingRow::BeforeItsSecondLook,
                   FramingRow::BeforeTheToolShows}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// Under X11 a click reaches a window before the window manager's news that the window became the
// active one may have: a window opened by that click opens beside the window clicked (from a
// button in it, or from a menu that pops up from it), not beside the one that was active.
struct OpenedFromCase {
  const char* name;
  bool byMenu;
};
void PrintTo(const OpenedFromCase& c, std::ostream* os) { *os << c.name; }

class OpenedFrom : public ::testing::TestWithParam<OpenedFromCase> {};

TEST_P(OpenedFrom, AWindowOpensBesideTheWindowClickedNotTheOneStillActive) {
  installWindowPlacement();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget active, clicked;
  active.setGeometry(area.left() + 10, area.top() + 30, 150, 100);
  clicked.setGeometry(area.left() + 10, area.top() + 250, 150, 100);
  QPushButton button("open", &clicked);
  QMenu menu(&clicked);
  QWidget opened;
  opened.resize(120, 80);
  placeBesideWhenShown(&opened);
  QObject::connect(&button, &QPushButton::clicked, &opened, [&opened] { opened.show(); });
  QAction* action = menu.addAction("open", &opened, [&opened] { opened.show(); });
  clicked.show();
  active.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&clicked));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&active));
  active.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
  if (GetParam().byMenu) {
    menu.popup(clicked.mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
  } else {
    QTest::mouseClick(&button, Qt::LeftButton);
  }
  ASSERT_TRUE(opened.isVisible());
  QTest::qWait(1);
  const QRect c = clicked.frameGeometry();
  EXPECT_EQ(opened.frameGeometry().topLeft(), QPoint(c.right() + 1, c.top()));
}

INSTANTIATE_TEST_SUITE_P(Openings, OpenedFrom,
                         ::testing::Values(OpenedFromCase{"by_a_button", false}, OpenedFromCase{"by_a_menu", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// A window manager played through the margins reader: the windows in `framed` have the frame
// given there, the others none yet. Put back when the test ends.
struct PlayedFrames {
  PlayedFrames()
      : previous(setFrameMarginsReader([this](const QWidget* w) {
          const auto it = framed.find(w);
          return it == framed.end() ? QMargins() : it->second;
        })) {}
  ~PlayedFrames() { setFrameMarginsReader(std::move(previous)); }
  std::map<const QWidget*, QMargins> framed;
  FrameMarginsReader previous;
};

const QMargins kTitleBar(2, 22, 2, 4);

// While an X11 window manager builds a window's frame, it reports the window for a moment at the
// frame's first place, the screen's top left corner (its frame partly above and left of the
// screen), and then at its place. The program makes no move of that first report: a window the
// program placed, and one the window manager places, end where the window manager puts them. (A
// window that the program placed is given the program's place again at once, so that a resize
// before the next report does not carry the report's place.)
TEST(WindowManagersFirstReport, IsNotActedOn) {
  installWindowPlacement();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  PlayedFrames frames;
  for (const bool byTheProgram : {true, false}) {
    SCOPED_TRACE(byTheProgram ? "placed by the program" : "placed by the window manager");
    QWidget w;
    w.resize(200, 100);
    const QPoint place = area.topLeft() + QPoint(300, 200);
    if (byTheProgram) moveFrameTo(&w, place);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(1);  // the placement's second look
    const QPoint client = w.geometry().topLeft();  // where the program put the client area
    frames.framed[&w] = kTitleBar;
    // The first report: the client area at the screen's corner, inside a frame not yet in place.
    w.windowHandle()->setPosition(area.topLeft());
    QApplication::processEvents();
    // A window that the program placed has the program's place again (where the window manager
    // puts it anyway): a resize made before the window manager's next report would otherwise
    // send it to the report's place.
    if (!byTheProgram) {
      EXPECT_EQ(w.pos(), area.topLeft()) << "the program moved the window on the first report";
    } else {
      EXPECT_EQ(w.geometry().topLeft(), client) << "the program left the window at the first report's place";
      w.resize(210, 100);  // the window re-fits itself before the window manager's next report
      QApplication::processEvents();
      EXPECT_EQ(w.geometry().topLeft(), client) << "the resize sent the window to the first report's place";
    }
    // The window manager's place (for a window the program placed: the program's).
    w.windowHandle()->setPosition(place + QPoint(kTitleBar.left(), kTitleBar.top()));
    QApplication::processEvents();
    EXPECT_EQ(expectedFrame(&w).topLeft(), place);
  }
}

// A window with a place of its own (the flags window) opened from an owner: at its place unless
// there it would cover the shown owner, or the editor's text, and a place clear of the owner
// covers less (none of the editor's text where the screen has room for that). Where no place is
// clear of the owner, it stays at its place. Each case lays out the owner's frame and
// the window's place from the screen's area `a` (the window is 150x250 with its frame).
struct OwnPlaceCase {
  const char* name;
  QRect (*owner)(const QRect& a);
  QPoint (*place)(const QRect& a);
  bool ownerHidden;
  bool atItsPlace;  // else beside the owner, clear of it
  QRect (*editor)(const QRect& a) = nullptr;  // the editor's text, when there is one
  bool roomClearOfTheEditor = true;  // a place clear of the owner and the editor
  QRect (*buttons)(const QRect& a) = nullptr;  // the owner's buttons, when it has them
  bool roomClearOfTheOwner = true;  // a place clear of the owner
};
void PrintTo(const OwnPlaceCase& c, std::ostream* os) { *os << c.name; }

class OwnPlace : public ::testing::TestWithParam<OwnPlaceCase> {};

TEST_P(OwnPlace, AtItsPlaceUnlessItWouldCoverTheOwnerThatLeavesRoomBeside) {
  const OwnPlaceCase& c = GetParam();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  PlayedFrames frames;
  QWidget framedFirst, owner, window;
  framedFirst.resize(100, 100);
  framedFirst.show();
  frames.framed[&framedFirst] = kTitleBar;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&framedFirst));
  const QRect o = c.owner(area);
  owner.setGeometry(o.marginsRemoved(kTitleBar));
  QWidget buttons(&owner);
  const QRect b = c.buttons ? c.buttons(area) : QRect();
  if (c.buttons) {
    buttons.setGeometry(b.translated(-owner.geometry().topLeft()));
    keepClear(&buttons, Kept::Buttons);
  }
  owner.show();
  frames.framed[&owner] = kTitleBar;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  if (c.ownerHidden) owner.hide();
  QWidget editor;
  const QRect e = c.editor ? c.editor(area) : QRect();
  if (c.editor) {
    editor.setGeometry(e.marginsRemoved(kTitleBar));
    keepClear(&editor, Kept::Text);
    editor.show();
    frames.framed[&editor] = kTitleBar;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  }
  window.resize(QSize(150, 250).shrunkBy(kTitleBar));
  const QPoint place = c.place(area);
  placeAtUnlessOver(&window, place, &owner);
  const QRect placed = expectedFrame(&window);
  if (c.atItsPlace) {
    EXPECT_EQ(placed.topLeft(), place) << "not at its place";
  } else {
    EXPECT_NE(placed.topLeft(), place) << "at its place, over the owner";
    if (c.roomClearOfTheOwner) {
      EXPECT_FALSE(placed.intersects(o)) << "over the owner";
    }
    if (c.buttons) {
      EXPECT_FALSE(placed.intersects(b)) << "over the owner's buttons, at " << placed.x() << "," << placed.y();
    }
    const auto over = [&e](const QRect& r) { return r.intersected(e).width() * r.intersected(e).height(); };
    if (c.editor && c.roomClearOfTheEditor) {
      EXPECT_FALSE(placed.intersects(e)) << "over the editor";
    } else if (c.editor) {
      EXPECT_LT(over(placed), over(QRect(place, placed.size()))) << "covers as much of the editor as its place";
    }
    EXPECT_TRUE(area.contains(placed));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, OwnPlace,
    ::testing::Values(
        // The owner in the screen's top left corner, the place in the bottom right one.
        OwnPlaceCase{"owner_far_from_its_place",
                     [](const QRect& a) { return QRect(a.topLeft(), QSize(300, 200)); },
                     [](const QRect& a) { return a.bottomRight() - QPoint(149, 249); }, false, true},
        OwnPlaceCase{"owner_just_clear_of_its_place",
                     [](const QRect& a) { return QRect(a.topLeft() + QPoint(200, 100), QSize(300, 200)); },
                     [](const QRect& a) { return a.topLeft() + QPoint(50, 100); }, false, true},
        OwnPlaceCase{"owner_one_pixel_over_its_place",
                     [](const QRect& a) { return QRect(a.topLeft() + QPoint(199, 100), QSize(300, 200)); },
                     [](const QRect& a) { return a.topLeft() + QPoint(50, 100); }, false, false},
        // No place beside an owner that fills the screen: it stays at its place.
        OwnPlaceCase{"owner_filling_the_screen", [](const QRect& a) { return a; },
                     [](const QRect& a) { return a.topLeft() + QPoint(100, 100); }, false, true},
        // A hidden owner is nothing to avoid, wherever its frame was.
        OwnPlaceCase{"hidden_owner_over_its_place",
                     [](const QRect& a) { return QRect(a.topLeft() + QPoint(100, 50), QSize(300, 200)); },
                     [](const QRect& a) { return a.topLeft() + QPoint(150, 100); }, true, true},
        // Its place clear of the owner but over the editor, with room below the owner.
        OwnPlaceCase{"place_over_the_editor",
                     [](const QRect& a) { return QRect(a.topLeft(), QSize(300, 200)); },
                     [](const QRect& a) { return a.topLeft() + QPoint(350, 100); }, false, false,
                     [](const QRect& a) { return QRect(a.topLeft() + QPoint(330, 50), QSize(300, 400)); }},
        // The owner fills the screen's left part and the editor most of the rest: every place
        // clear of the owner covers some of the editor, and the places that cover none of it are
        // over the owner. Its place, over both, gives way to the place clear of the owner that
        // covers least of the editor, though the first place chosen, covering none, is over
        // the owner.
        OwnPlaceCase{"least_covering_place_clear_of_the_owner",
                     [](const QRect& a) { return QRect(a.topLeft(), QSize(a.width() - 240, a.height())); },
                     [](const QRect& a) { return a.topLeft() + QPoint(a.width() - 280, 100); }, false, false,
                     [](const QRect& a) { return QRect(a.right() - 239, a.top(), 240, a.height() - 100); }, false},
        // The owner fills the screen, its buttons in its bottom right corner, under its place
        // (cut by the screen's edge, moved onto the screen): every place is over the owner, and
        // the places clear of its buttons cover less than its place.
        OwnPlaceCase{"every_place_over_the_owner_its_place_over_the_buttons", [](const QRect& a) { return a; },
                     [](const QRect& a) { return a.bottomRight() - QPoint(100, 200); }, false, false, nullptr, true,
                     [](const QRect& a) { return QRect(a.right() - 299, a.bottom() - 49, 300, 50); }, false},
        // The editor fills the screen below the owner's bottom: every place covers it, those
        // beside the owner least.
        OwnPlaceCase{"every_place_over_the_editor",
                     [](const QRect& a) { return QRect(a.topLeft(), QSize(300, 200)); },
                     [](const QRect& a) { return a.topLeft() + QPoint(400, 300); }, false, false,
                     [](const QRect& a) { return QRect(a.left(), a.top() + 200, a.width(), a.height() - 200); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A window opened beside the window with a place of its own keeps clear of that window's owner
// too: the owner stands right of the flags window's place, where the next window would go.
TEST(OwnPlaceNeighbour, AWindowBesideItKeepsClearOfItsOwnerToo) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  PlayedFrames frames;
  QWidget owner, flags, next;
  const QRect flagsFrame(area.topLeft() + QPoint(20, 20), QSize(150, 250));
  const QRect o(flagsFrame.topRight() + QPoint(1, 0), QSize(300, 200));
  owner.setGeometry(o.marginsRemoved(kTitleBar));
  owner.show();
  frames.framed[&owner] = kTitleBar;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  flags.resize(flagsFrame.size().shrunkBy(kTitleBar));
  placeAtUnlessOver(&flags, flagsFrame.topLeft(), &owner);
  flags.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&flags));
  ASSERT_EQ(expectedFrame(&flags), flagsFrame) << "the flags window at its place";
  next.resize(QSize(200, 120).shrunkBy(kTitleBar));
  placeBeside(&next, &flags);
  const QRect placed = expectedFrame(&next);
  EXPECT_TRUE(area.contains(placed));
  EXPECT_FALSE(placed.intersects(flagsFrame)) << "over the flags window";
  EXPECT_FALSE(placed.intersects(o)) << "over the flags window's owner";
}

// Every frame is counted with the margins of the first window that the window manager framed,
// whichever is framed later and however, also once that first window has closed. Before any
// window is framed, a window's own margins count: a maximised owner (whose frame the count
// leaves out) has its frame with its margins.
TEST(CountedMargins, TheFirstFramedWindowsStayTheCountAfterItCloses) {
  installWindowPlacement();  // the order in which windows are shown is what it records
  PlayedFrames frames;
  const QMargins first(3, 24, 3, 4), later(1, 18, 1, 1);
  QWidget probe;  // never framed
  probe.resize(100, 80);
  auto editor = std::make_unique<QWidget>();
  QWidget tool;
  editor->resize(200, 100);
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
  tool.resize(120, 90);
  tool.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
  // Both framed before the margins are first asked for; the later-shown one framed first.
  frames.framed[&tool] = later;
  frames.framed[editor.get()] = first;
  EXPECT_EQ(expectedFrameMargins(&probe), first) << "not the first shown window's margins";
  EXPECT_EQ(expectedFrameMargins(&tool), first) << "the tool window's frame counted by its own margins";
  editor.reset();
  EXPECT_EQ(expectedFrameMargins(&probe), first) << "the count changed when the first window closed";
}

TEST(CountedMargins, BeforeAnyIsFramedAMaximisedOwnersFrameHasItsMargins) {
  PlayedFrames frames;
  QWidget owner;
  owner.showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  frames.framed[&owner] = kTitleBar;
  EXPECT_EQ(expectedFrame(&owner), owner.geometry().marginsAdded(kTitleBar));
}

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// Where the emulator (567x409 with its frame, its bottom row of buttons kept in sight) opens so
// that the screen window (642x469), opened beside it later, has room as well, the editor
// (539x458) centred on screens of these sizes: both wholly on the screen, the screen window never
// over the buttons; clear of each other where the screen can hold both side by side or one above
// the other; clear of the editor too where the screen has room for that.
struct PairCase {
  const char* name;
  QSize screen;
  bool clearOfEachOther, clearOfTheEditor;
};
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class EmulatorWithScreen : public ::testing::TestWithParam<PairCase> {};

TEST_P(EmulatorWithScreen, BothOnTheScreenTheButtonsInSight) {
  const PairCase& c = GetParam();
  const QRect area(QPoint(0, 0), c.screen);
  const QSize emulator(567, 409), screen(642, 469), editorSize(539, 458);
  QRect editor(QPoint(), editorSize);
  editor.moveCenter(area.center());
  const QRect buttons(124, 371, 424, 25);  // from the emulator frame's top-left corner
  const PairPlaces p = placesWithCompanion(area, emulator, screen, {editor}, {}, {buttons});
  EXPECT_EQ(p.window.size(), emulator);
  EXPECT_EQ(p.companion.size(), screen);
  EXPECT_TRUE(area.contains(p.window)) << "the emulator off the screen";
  EXPECT_TRUE(area.contains(p.companion)) << "the screen window off the screen";
  EXPECT_FALSE(p.companion.intersects(buttons.translated(p.window.topLeft()))) << "the buttons covered";
  if (c.clearOfEachOther) {
    EXPECT_FALSE(p.companion.intersects(p.window)) << "the screen window over the emulator";
  }
  if (c.clearOfTheEditor) {
    EXPECT_FALSE(p.window.intersects(editor)) << "the emulator over the editor";
    EXPECT_FALSE(p.companion.intersects(editor)) << "the screen window over the editor";
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, EmulatorWithScreen,
                         ::testing::Values(PairCase{"s800x600", {800, 600}, false, false},
                                           PairCase{"s1024x768", {1024, 768}, false, false},
                                           PairCase{"s1280x720", {1280, 720}, true, false},
                                           PairCase{"s1366x768", {1366, 768}, true, false},
                                           PairCase{"s1600x1000", {1600, 1000}, true, false},
                                           PairCase{"s1920x1080", {1920, 1080}, true, true},
                                           PairCase{"s2560x1440", {2560, 1440}, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window that the program hides and shows again is where it was, also one that the window
// manager placed (which would place it anew when it is mapped again, wherever it then finds room)
// and one that the user moved.
struct ShownAgainCase {
  const char* name;
  enum How { PlacedByTheWindowManager, PlacedByTheProgram, MovedByTheUser } how;
};
void PrintTo(const ShownAgainCase& c, std::ostream* os) { *os << c.name; }

class ShownAgain : public ::testing::TestWithParam<ShownAgainCase> {};

TEST_P(ShownAgain, AWindowTheProgramHidAndShowsAgainIsWhereItWas) {
  installWindowPlacement();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner, w;
  owner.setGeometry(area.left() + 10, area.top() + 10, 200, 150);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  w.resize(180, 120);
  if (GetParam().how == ShownAgainCase::PlacedByTheProgram) placeBeside(&w, &owner);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const auto windowManagerPuts = [&w](const QPoint& p) {
    w.windowHandle()->setPosition(p);
    for (int i = 0; i < 100 && w.geometry().topLeft() != p; ++i) QTest::qWait(5);
  };
  if (GetParam().how != ShownAgainCase::PlacedByTheProgram) windowManagerPuts(area.topLeft() + QPoint(300, 200));
  if (GetParam().how == ShownAgainCase::MovedByTheUser) windowManagerPuts(area.topLeft() + QPoint(350, 260));
  QTest::qWait(1);
  const QRect before = w.frameGeometry();
  w.hide();
  w.show();
  // The window manager places a window mapped again anew unless the program gave it a place.
  if (!w.testAttribute(Qt::WA_Moved)) windowManagerPuts(area.topLeft() + QPoint(20, 300));
  QTest::qWait(1);
  EXPECT_EQ(w.frameGeometry(), before);
}

INSTANTIATE_TEST_SUITE_P(Windows, ShownAgain,
                         ::testing::Values(ShownAgainCase{"placed_by_the_window_manager", ShownAgainCase::PlacedByTheWindowManager},
                                           ShownAgainCase{"placed_by_the_program", ShownAgainCase::PlacedByTheProgram},
                                           ShownAgainCase{"moved_by_the_user", ShownAgainCase::MovedByTheUser}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// Where no place at the owner's edges is clear of the program's other windows, a window opened
// beside the owner (the bottom right corner) goes on a side slid to an end of the screen, clear of
// them, before it would cover one; where no place is clear of all, it still keeps clear of the
// window that the user works in (the editor, given to keepClear), covering another instead.
struct CrowdedCase {
  const char* name;
  struct Other {
    const char* what;
    QRect (*frame)(const QRect& a, const QRect& o);  // from the screen's area and the owner's frame
    bool worksIn;  // given to keepClear
    bool keptClear;
  };
  std::vector<Other> others;
};
void PrintTo(const CrowdedCase& c, std::ostream* os) { *os << c.name; }

class PlaceBesideACrowd : public ::testing::TestWithParam<CrowdedCase> {};

TEST_P(PlaceBesideACrowd, ClearOfTheOthersElseOfTheWindowTheUserWorksIn) {
  const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  const auto open = [](QWidget& w, const QRect& frame) {
    w.resize(frame.size());
    moveFrameTo(&w, frame.topLeft());
    w.show();
    return QTest::qWaitForWindowExposed(&w);
  };
  QWidget owner, window;
  const QRect o(a.right() - 299, a.bottom() - 199, 300, 200);
  ASSERT_TRUE(open(owner, o));
  std::vector<std::unique_ptr<QWidget>> others;
  for (const CrowdedCase::Other& other : GetParam().others) {
    others.push_back(std::make_unique<QWidget>());
    if (other.worksIn) keepClear(others.back().get(), Kept::Text);
    ASSERT_TRUE(open(*others.back(), other.frame(a, o)));
  }
  window.resize(250, 140);
  placeBeside(&window, &owner);
  const QRect placed(window.pos(), window.size());
  EXPECT_TRUE(a.contains(placed));
  EXPECT_FALSE(placed.intersects(o)) << "over the owner";
  for (const CrowdedCase::Other& other : GetParam().others) {
    if (!other.keptClear) continue;
    EXPECT_FALSE(placed.intersects(other.frame(a, o))) << "over the " << other.what << ", at " << placed.x() << ","
                                                       << placed.y();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PlaceBesideACrowd,
    ::testing::Values(
        // The editor over the middle of the screen down to near its bottom, another window above
        // the owner up to the top.
        CrowdedCase{"slid_to_an_end_of_the_screen",
                    {{"editor", [](const QRect& a, const QRect&) { return QRect(a.left() + 150, a.top() + 150, 300, a.height() - 190); },
                      false, true},
                     {"window above the owner",
                      [](const QRect& a, const QRect& o) { return QRect(o.left(), a.top(), o.width(), o.top() - a.top()); },
                      false, true}}},
        // The editor left of the owner, one tool window above the owner and one above the editor:
        // every place beside the owner covers one of the three.
        CrowdedCase{"no_place_clear_of_all",
                    {{"editor", [](const QRect& a, const QRect& o) { return QRect(o.left() - 350, a.bottom() - 299, 300, 300); },
                      true, true},
                     {"window above the owner",
                      [](const QRect& a, const QRect& o) { return QRect(o.left(), a.top(), o.width(), o.top() - a.top()); },
                      false, false},
                     {"window above the editor",
                      [](const QRect& a, const QRect& o) { return QRect(a.left(), a.top(), o.left() - a.left(), a.bottom() - 299 - a.top()); },
                      false, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// What a hidden window leaves free. The owner O stands in the screen's top left corner (or B, at
// the screen's right edge, beside C, which stands at its left), and a window A next to it on the
// side where a window placed beside it would go first: shown, A keeps that side taken; hidden, its
// frame is free room and the window placed beside the owner takes that side.
//   - A is kept in sight (keepClear) and hidden: the window takes A's side.
//   - A is the window that the owner B was opened beside (C), hidden: the window takes C's side.
// And a window never shown, with a small size hint and no size given, is placed at the size its
// layout gives it.
struct HiddenCase {
  const char* name;
  enum What { KeptWindow, OwnersOwner } what;
  bool hidden;
};
void PrintTo(const HiddenCase& c, std::ostream* os) { *os << c.name; }

class WhatAHiddenWindowLeaves : public ::testing::TestWithParam<HiddenCase> {};

TEST_P(WhatAHiddenWindowLeaves, FreeRoomForAWindowPlacedBeside) {
  const HiddenCase& c = GetParam();
  installWindowPlacement();
  const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  const auto open = [](QWidget& w, const QRect& frame) {
    w.resize(frame.size().shrunkBy(expectedFrameMargins(&w)));
    moveFrameTo(&w, frame.topLeft());
    w.show();
    return QTest::qWaitForWindowExposed(&w);
  };
  QWidget owner, other, window;
  window.resize(150, 100);
  {
    // Every frame is counted with the margins of the first window framed: frame one first, so
    // that the frames this case sets are the frames the windows get, whatever ran before it.
    QWidget first;
    first.resize(100, 100);
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    ASSERT_FALSE(expectedFrameMargins(&window).isNull());
  }
  QRect side;  // the side that the window takes when `other` is hidden
  if (c.what == HiddenCase::KeptWindow) {
    ASSERT_TRUE(open(owner, QRect(a.topLeft(), QSize(200, 150))));
    keepClear(&other, Kept::Text);
    ASSERT_TRUE(open(other, QRect(a.left() + 200, a.top(), 300, 150)));
    side = QRect(QPoint(a.left() + 200, a.top()), QSize(150, 100));
    ASSERT_EQ(expectedFrame(&owner).right() + 1, side.left());
  } else {
    // C at the left, B beside it at the screen's right edge: A beside B goes left of B, over C.
    owner.resize(200, 150);
    const int bWidth = owner.size().grownBy(expectedFrameMargins(&owner)).width();
    ASSERT_TRUE(open(other, QRect(a.left(), a.top(), a.width() - bWidth, 150)));
    placeBeside(&owner, &other);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    ASSERT_EQ(expectedFrame(&owner).topLeft(), QPoint(a.right() + 1 - bWidth, a.top())) << "B not at C's right";
    const int aWidth = window.size().grownBy(expectedFrameMargins(&window)).width();
    side = QRect(QPoint(a.right() + 1 - bWidth - aWidth, a.top()), QSize(aWidth, 100));
  }
  if (c.hidden) other.hide();
  placeBeside(&window, &owner);
  const QRect placed = expectedFrame(&window);
  EXPECT_FALSE(placed.intersects(expectedFrame(&owner))) << "over the owner";
  if (c.hidden) {
    EXPECT_EQ(placed.topLeft(), side.topLeft()) << "the hidden window's side not taken";
  } else {
    EXPECT_FALSE(placed.intersects(expectedFrame(&other))) << "over the shown window";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WhatAHiddenWindowLeaves,
    ::testing::Values(HiddenCase{"kept_window_shown", HiddenCase::KeptWindow, false},
                      HiddenCase{"kept_window_hidden", HiddenCase::KeptWindow, true},
                      HiddenCase{"owners_owner_shown", HiddenCase::OwnersOwner, false},
                      HiddenCase{"owners_owner_hidden", HiddenCase::OwnersOwner, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LaidOutSize, ANeverShownWindowIsPlacedAtTheSizeItsLayoutGivesIt) {
  installWindowPlacement();
  const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  owner.setGeometry(a.left() + 10, a.top() + 10, 200, 150);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  QWidget window;  // never given a size: its size hint is small
  auto* box = new QVBoxLayout(&window);
  box->addWidget(new QLabel("x"));
  const QSize hint = window.sizeHint();
  ASSERT_LT(hint.width(), 200);
  placeBeside(&window, &owner);
  EXPECT_EQ(window.size(), hint) << "placed at another size than its layout's";
  const QPoint placed = window.pos();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(1);
  EXPECT_EQ(window.size(), hint);
  EXPECT_EQ(window.pos(), placed) << "placed again at another size";
}

}  // namespace
}  // namespace zx
