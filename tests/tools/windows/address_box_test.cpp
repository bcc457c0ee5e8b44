// The address boxes of the memory and stop-on-condition windows: a click that gives one the
// focus selects the segment or the offset, by the side of the colon the caret lands on.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "cpu/machine.h"
#include "emulator/stop_condition.h"
#include "tools/windows/frm_memory.h"
#include "tools/windows/frm_stop_on_condition.h"

namespace zx {
namespace {

struct Click {
  const char* name;
  const char* text;
  int caret;           // where the click puts the caret
  const char* selected;
};
void PrintTo(const Click& c, std::ostream* os) { *os << c.name; }

// The middle of the points that put the caret at `caret`.
QPoint pointForCaret(QLineEdit* box, int caret) {
  int first = -1, last = -1;
  for (int x = 0; x < box->width(); ++x) {
    if (box->cursorPositionAt(QPoint(x, box->height() / 2)) == caret) {
      if (first < 0) first = x;
      last = x;
    }
  }
  return {first < 0 ? 0 : (first + last) / 2, box->height() / 2};
}

// Clicks into `box` from `other` (which has the focus) and gives the caret's side its selection.
QString clickedSelection(QWidget* window, QWidget* other, QLineEdit* box, const Click& c) {
  box->setText(c.text);
  window->show();
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  other->setFocus();
  EXPECT_FALSE(box->hasFocus());
  const QPoint at = pointForCaret(box, c.caret);
  QTest::mouseClick(box, Qt::LeftButton, {}, at);
  EXPECT_EQ(box->cursorPosition(), c.caret) << "the click landed beside the wanted character";
  QTest::qWait(1);
  return box->selectedText();
}

const Click kClicks[] = {
    {"start_of_segment", "0700:0100", 0, "0700"},
    {"inside_segment", "0700:0100", 2, "0700"},
    {"before_colon", "0700:0100", 4, "0700"},
    {"just_after_colon", "0700:0100", 5, "0700"},  // at the colon's place counted from 1
    {"inside_offset", "0700:0100", 6, "0100"},
    {"end_of_offset", "0700:0100", 9, "0100"},
    {"register_segment", "DS:1234", 3, "DS"},
    {"register_offset", "DS:1234", 4, "1234"},
    {"linear_address", "12345", 2, "12345"},
};

class MemoryAddressBox : public ::testing::TestWithParam<Click> {};

TEST_P(MemoryAddressBox, ClickSelectsThePartAroundTheColon) {
  Machine m;
  // Deleted with the test, not later: the window points at this test's machine.
  auto w = std::make_unique<frmMemory>(m);
  EXPECT_EQ(clickedSelection(w.get(), w->cmdShowMemory, w->txtMemoryAddr, GetParam()), GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(Clicks, MemoryAddressBox, ::testing::ValuesIn(kClicks),
                         [](const auto& info) { return std::string(info.param.name); });

class StopConditionAddressBox : public ::testing::TestWithParam<Click> {};

TEST_P(StopConditionAddressBox, ClickSelectsThePartAroundTheColon) {
  Machine m;
  StopCondition condition;
  // Deleted with the test, not later: the window points at this test's machine and condition.
  auto w = std::make_unique<frmStopOnCondition>(m, condition, "0000:0000");
  w->comboRegisterName->setCurrentIndex(StopCondition::BYTE_AT);  // the box shows for "byte at:"
  ASSERT_TRUE(w->txtMemoryAddr->isVisibleTo(w.get()));
  EXPECT_EQ(clickedSelection(w.get(), w->txtExpression, w->txtMemoryAddr, GetParam()), GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(Clicks, StopConditionAddressBox, ::testing::ValuesIn(kClicks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
