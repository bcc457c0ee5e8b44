// The width a window needs for its title bar to show its whole caption: the caption in the bold
// title font, and beside it the room of the window manager's icon and three buttons (minimise,
// maximise, close), each a square at least as tall as the caption's line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QWidget>
#include <cmath>

#include "foundation/windows/text_fit.h"

namespace zx {
namespace {

struct CaptionCase {
  const char* name;
  const char* caption;
};
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

class CaptionWidth : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionWidth, LeavesRoomForTheCaptionTheIconAndThreeButtons) {
  QWidget window;
  window.setWindowTitle(QString::fromUtf8(GetParam().caption));
  QFont title = QApplication::font();
  title.setBold(true);
  const QFontMetricsF fm(title);
  const int caption = static_cast<int>(std::ceil(fm.horizontalAdvance(window.windowTitle())));
  const int button = static_cast<int>(std::ceil(fm.height()));
  EXPECT_GE(captionWidth(&window), caption + 4 * button) << "caption " << caption << ", button " << button;
}

INSTANTIATE_TEST_SUITE_P(
    Captions, CaptionWidth,
    ::testing::Values(CaptionCase{"no_caption", ""}, CaptionCase{"one_short_word", "flags"},
                      CaptionCase{"the_screen_in_mode_13h", "emulator screen (40x25 chars)(320x200 pixels)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
