// The status window's progress bar when a compile ends: full without errors, empty with them.
#include <gtest/gtest.h>

#include <QAction>

#include "editor_with_status.h"

namespace zx {
namespace {

// One compile to run: the source text, the object name of the action that starts it, and whether
// the bar must end full (true) or empty (false).
struct ProgressCase {
  const char* name;
  const char* text;
  const char* action;
  bool full;
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class CompileProgress : public EditorWithStatus, public ::testing::WithParamInterface<ProgressCase> {};

// The bar's state is read right after the compile. Then the full (or empty) drawing is asked for,
// and its position must not move, so the compile itself had already left the bar there.
TEST_P(CompileProgress, TheBarIsFullAfterACompileWithoutErrorsAndEmptyWithThem) {
  const ProgressCase& c = GetParam();
  // Left where a compile before put it: half full.
  info->show();
  // Half full beforehand, so a compile that leaves the bar alone is caught: half is neither the
  // full position nor empty.
  info->setProgressFraction(0.5);
  setText(c.text);
  QAction* a = editor.findChild<QAction*>(c.action);
  ASSERT_TRUE(a);
  a->trigger();
  ASSERT_TRUE(waitForCompile());
  ProgressHolder* bar = info->picProgressHolder;
  const bool empty = bar->empty;
  const float position = bar->progress_position;
  if (c.full) {
    info->show_FULL_progress_bar();
    EXPECT_FALSE(empty) << "the bar is empty";
    EXPECT_EQ(position, bar->progress_position) << "the bar is not full";
  } else {
    info->show_EMPTY_progress_bar();
    EXPECT_TRUE(empty) << "the bar shows some progress";
    EXPECT_EQ(position, bar->progress_position);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Compiles, CompileProgress,
    ::testing::Values(
        ProgressCase{"emulate_without_errors", "org 100h\nmov dx, offset msg\nmov ah, 9\nint 21h\nret\nmsg db \"Hello!\", 0Dh, 0Ah, \"$\"\n",
                     "mnuEmulate", true},
        ProgressCase{"compile_without_errors", "org 100h\nmov ax, 5\nret\n", "mnuCompile", true},
        ProgressCase{"an_error_in_a_line", "org 100h\nmov ax, 1\nfoo bar\nret\n", "mnuEmulate", false},
        ProgressCase{"no_instruction", "org 100h\n", "mnuCompile", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
