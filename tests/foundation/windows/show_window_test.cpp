// A window the user opens is shown, restored when minimised, and takes the keyboard from the
// window it was opened from.
#include "foundation/windows/show_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace zx {
namespace {

// Each case names the state the window is left in before the opener takes the keyboard. The
// instantiation lambda uses `name` as the test's name, and PrintTo uses it to describe the case.
struct ShownCase {
  const char* name;
  enum Before { NeverShown, Hidden, BehindTheOpener, Minimised } before;
};
// PrintTo makes gtest show a case by its name instead of dumping the struct's bytes.
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShowActivated : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShowActivated, TheWindowIsShownRestoredAndTakesTheKeyboard) {
  QWidget opener;
  opener.resize(200, 100);
  QWidget window;
  window.resize(200, 100);
  // The line edit has `window` as its parent, so it is deleted with the window. It gets focus
  // before the window is ever shown, so it is the widget that should hold the keys once the window
  // is active.
  auto* field = new QLineEdit(&window);
  field->setFocus();
  // In BehindTheOpener the window stays shown, and the opener, shown after it, covers it.
  switch (GetParam().before) {
    case ShownCase::NeverShown: break;
    case ShownCase::Hidden:
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      window.hide();
      break;
    case ShownCase::BehindTheOpener:
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      break;
    case ShownCase::Minimised:
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      window.showMinimized();
      ASSERT_TRUE(window.isMinimized());
      break;
  }
  // In every case the opener is shown and activated last, so showActivated must take the
  // activation away from it.
  opener.show();
  opener.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));

  showActivated(&window);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
  // Activation comes from the window system after the call, so the test waits for it with a
  // timeout rather than checking at once.
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(field->hasFocus()) << "the keys typed next go to the window";
}

INSTANTIATE_TEST_SUITE_P(Windows, ShowActivated,
                         ::testing::Values(ShownCase{"never_shown", ShownCase::NeverShown},
                                           ShownCase{"hidden", ShownCase::Hidden},
                                           ShownCase{"open_behind_the_opener", ShownCase::BehindTheOpener},
                                           ShownCase{"minimised", ShownCase::Minimised}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
