// The base converter, the calculator and the ASCII chart, typed at as a user would.
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "display/cp437.h"
#include "foundation/windows/whole_text.h"
#include "display/fonts.h"
#include "tools/windows/frm_ascii_chars.h"
#include "tools/windows/frm_base_convertor.h"
#include "tools/windows/frm_evaluator.h"

namespace zx {
namespace {

void typeInto(QLineEdit* f, const char* text) {
  f->setFocus();
  f->selectAll();
  QTest::keyClicks(f, text);
}

TEST(BaseConvertorWindowTest, TypingFollowsInEveryField) {
  frmBaseConvertor w;
  w.show();
  EXPECT_EQ(w.windowTitle(), "base convertor");
  typeInto(w.txtDecSigned, "-1");
  EXPECT_EQ(w.txtHEX_8bit->text(), "FF");
  EXPECT_EQ(w.txtDecUnsigned->text(), "255");
  EXPECT_EQ(w.txtOCT->text(), "377");
  EXPECT_EQ(w.txtBIN->text(), "11111111");
  EXPECT_EQ(w.txtASCII_L->text(), QString(QChar(0x00A0)));  // CP437 byte FFh
  EXPECT_EQ(w.txtDecSigned->text(), "-1");
  typeInto(w.txtDecSigned, "300");
  EXPECT_TRUE(w.opt16bit->isChecked());
  EXPECT_TRUE(w.txtHEX_16bit->isVisible());
  EXPECT_FALSE(w.txtHEX_8bit->isVisible());
  EXPECT_EQ(w.txtHEX_16bit->text(), "12C");
  EXPECT_EQ(w.txtBIN->text(), "0000000100101100");
  EXPECT_EQ(w.txtASCII_H->text(), QString(QChar(0x263A)));  // the smiling face of code 1
  EXPECT_EQ(w.txtASCII_L->text(), ",");
  typeInto(w.txtOCT, "89");  // refused keys
  EXPECT_EQ(w.txtOCT->text(), "454");
  QTest::keyClick(w.txtOCT, Qt::Key_Return);
  EXPECT_EQ(w.txtOCT->text(), "454");
  w.opt8bit->click();  // the 8-bit field's own last text: "30" typed on the way to "300"
  EXPECT_EQ(w.txtHEX_8bit->text(), "1E");
  EXPECT_EQ(w.txtDecUnsigned->text(), "30");
}

TEST(EvaluatorWindowTest, EnterInsertsTheResultBelow) {
  frmEvaluator w;
  w.show();
  w.txtEvaluator->setFocus();
  QTest::keyClicks(w.txtEvaluator, "10 + 0Ah");
  QTest::keyClick(w.txtEvaluator, Qt::Key_Return);
  QTRY_COMPARE_WITH_TIMEOUT(w.txtEvaluator->toPlainText(), QString("10 + 0Ah\n14h\n"), 2000);
  w.optDecimal->click();
  w.txtEvaluator->setFocus();
  QTest::keyClicks(w.txtEvaluator, "1/0");
  QTest::keyClick(w.txtEvaluator, Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(w.txtEvaluator->toPlainText().endsWith("1/0\nerror: cannot evaluate the expression\n"), 2000);
  EXPECT_FALSE(w.optByte->isEnabled());
  w.checkSigned->click();
  EXPECT_TRUE(w.optByte->isEnabled());
  w.optByte->click();
  // The window's conversion is the assembler's, under the window's sign options.
  EXPECT_EQ(w.make_all_decimal("0FFh + 1.5 - 12B"), "-1 + 15 - 4");
  w.cmdClear->click();
  EXPECT_EQ(w.txtEvaluator->toPlainText(), "");
  QTest::keyClicks(w.txtEvaluator, "0FFh");
  QTest::keyClick(w.txtEvaluator, Qt::Key_Return);
  QTRY_COMPARE_WITH_TIMEOUT(w.txtEvaluator->toPlainText(), QString("0FFh\n-1\n"), 2000);
  // Enter at the start of a line inserts nothing.
  QTextCursor c = w.txtEvaluator->textCursor();
  c.movePosition(QTextCursor::End);
  w.txtEvaluator->setTextCursor(c);
  QTest::keyClick(w.txtEvaluator, Qt::Key_Return);
  QTest::qWait(300);
  EXPECT_EQ(w.txtEvaluator->toPlainText(), "0FFh\n-1\n");
  w.cmdHelp->click();
  ASSERT_TRUE(w.helper);
  EXPECT_EQ(w.helper->windowTitle(), "calculator help");
  EXPECT_EQ(w.helper->txtHelper->toPlainText().split('\n').size(), 11);
  EXPECT_TRUE(w.helper->txtHelper->toPlainText().startsWith("~\tnot (inverts all bits)."));
}

// Shows the calculator and opens its help with a click on "help".
void openHelp(frmEvaluator& w) {
  w.show();
  QTest::mouseClick(w.cmdHelp, Qt::LeftButton);
  ASSERT_TRUE(w.helper);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.helper));
  QApplication::processEvents();
}

// The help opened by its button takes the keyboard from the calculator: the first time, and when
// it is open already behind the calculator, and after its "close".
TEST(EvaluatorWindowTest, HelpOpenedByItsButtonTakesTheKeyboard) {
  frmEvaluator w;
  ASSERT_NO_FATAL_FAILURE(openHelp(w));
  EXPECT_TRUE(QTest::qWaitForWindowActive(w.helper)) << "opened";
  const auto fromTheCalculator = [&w] {
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::mouseClick(w.cmdHelp, Qt::LeftButton);
  };
  ASSERT_NO_FATAL_FAILURE(fromTheCalculator());
  EXPECT_TRUE(QTest::qWaitForWindowActive(w.helper)) << "open behind the calculator";
  QTest::mouseClick(w.helper->Command1, Qt::LeftButton);
  ASSERT_FALSE(w.helper->isVisible());
  ASSERT_NO_FATAL_FAILURE(fromTheCalculator());
  EXPECT_TRUE(QTest::qWaitForWindowActive(w.helper)) << "opened again after its close";
}

TEST(EvaluatorWindowTest, HelpShowsEveryOperatorLineWhole) {
  frmEvaluator w;
  ASSERT_NO_FATAL_FAILURE(openHelp(w));
  zx::testing::expectWholeTextShown(w.helper->txtHelper);
}

// The help's descriptions start at one x, right of the widest operator.
TEST(EvaluatorWindowTest, HelpLinesUpTheDescriptions) {
  frmEvaluator w;
  ASSERT_NO_FATAL_FAILURE(openHelp(w));
  const QPlainTextEdit* help = w.helper->txtHelper;
  std::vector<int> starts;
  int operatorsEnd = 0;
  for (QTextBlock b = help->document()->begin(); b.isValid(); b = b.next()) {
    const QString line = b.text();
    int at = 0;
    while (at < line.size() && !line[at].isSpace()) ++at;  // the operator
    QTextCursor c(b);
    c.setPosition(b.position() + at);
    operatorsEnd = std::max(operatorsEnd, help->cursorRect(c).left());
    while (at < line.size() && line[at].isSpace()) ++at;  // the gap
    ASSERT_LT(at, line.size()) << line.toStdString();
    c.setPosition(b.position() + at);
    starts.push_back(help->cursorRect(c).left());
  }
  ASSERT_EQ(starts.size(), 11u);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i], starts[0]) << "line " << i;
  EXPECT_GT(starts[0], operatorsEnd) << "the descriptions start right of every operator";
  // One tab stop past the widest operator: four blanks right of it, not the edit's own tab stops.
  const int blanks = static_cast<int>(std::ceil(QFontMetricsF(help->font()).horizontalAdvance("    ")));
  EXPECT_LE(starts[0], operatorsEnd + blanks + 2) << "the gap is wider than four blanks";
}

TEST(AsciiChartWindowTest, GlyphsOfTheScreenFontAndClickSwitches) {
  frmASCII_CHARS w;
  w.show();
  EXPECT_TRUE(w.decimalMode());
  const QImage before = w.chart();
  QTest::mouseClick(&w, Qt::LeftButton);
  EXPECT_FALSE(w.decimalMode());
  EXPECT_NE(w.chart(), before);
  QTest::mouseClick(&w, Qt::LeftButton);
  EXPECT_EQ(w.chart(), before);
  // A glyph drawn is the bitmap of the screen font: the chart changes with the font.
  const QSize small = w.size();
  w.setScreenFont(BitmapFont::Font8x8);
  EXPECT_NE(w.chart(), before);
  EXPECT_EQ(w.size(), small) << "a smaller font never shrinks the window";
}

}  // namespace
}  // namespace zx
