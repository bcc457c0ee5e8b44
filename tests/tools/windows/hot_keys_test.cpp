// Function keys in the debugger windows: a key that the emulator's function-key table handles
// (F4 reloads) stops at the window and reaches no control, so F4 on a list box reloads without
// also dropping the list down; a key the table does not handle still reaches the control.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

#include "cpu/executor.h"
#include "cpu/hook_hub.h"
#include "cpu/hotkeys.h"
#include "cpu/windows/frm_flags.h"
#include "display/display.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "services/services.h"
#include "tools/windows/frm_extended_viewer.h"
#include "tools/windows/frm_stop_on_condition.h"
#include "tools/windows/frm_vars.h"
#include "tools/windows/frm_write_bin_to_floppy.h"
#include "tools/windows/tool_windows.h"

namespace zx {
namespace {

struct ListBox {
  const char* name;
  // Opens the window and gives its list box.
  std::function<QComboBox*(ToolWindows&, frmFLAGS&)> open;
};
void PrintTo(const ListBox& c, std::ostream* os) { *os << c.name; }

const ListBox kListBoxes[] = {
    {"variables_size", [](ToolWindows& t, frmFLAGS&) { t.showVars(); return t.vars()->comboSize; }},
    {"variables_number_system", [](ToolWindows& t, frmFLAGS&) { t.showVars(); return t.vars()->comboNumSystem; }},
    {"stop_on_condition_register",
     [](ToolWindows& t, frmFLAGS&) { t.showStopOnCondition(); return t.stopWindow()->comboRegisterName; }},
    {"value_viewer_register",
     [](ToolWindows& t, frmFLAGS&) { t.showExtendedViewer(); return t.viewer()->comboRegisterName; }},
    {"flags_carry_cell", [](ToolWindows&, frmFLAGS& f) { f.DoShowMe(); return f.cbCF; }},
    {"write_bin_drive_number",
     [](ToolWindows& t, frmFLAGS&) { t.showWriteBinToFloppy(""); return t.floppyWriter()->comboDriveNumber; }},
};

class HotKeysInWindows : public ::testing::TestWithParam<ListBox> {
 protected:
  HotKeysInWindows() : folder(tmp.path()) {
    m.setHooks(&hub);
    Reset_CPU_State(m);
    tools.floppyServices = &services;
  }
  ~HotKeysInWindows() override { setHotKeyTable(previous); }
  // The table handles F4 (key code 115) and records every key it is given.
  void installTable(bool handlesF4) {
    previous = setHotKeyTable([this, handlesF4](int key, int shift) {
      keys.emplace_back(key, shift);
      return handlesF4 && key == 115;
    });
  }
  // `key` typed on the list box, which has the keyboard in its active window.
  QComboBox* press(Qt::Key key) {
    QComboBox* box = GetParam().open(tools, flags);
    QWidget* window = box->window();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    box->setFocus();
    QTest::keyClick(box, key);
    return box;
  }
  QComboBox* pressF4() { return press(Qt::Key_F4); }

  testing::TempFolder tmp;
  ProgramFolder folder;
  Machine m;
  HookHub hub;
  frmFLAGS flags{m, hub};
  ToolWindows tools{m, hub, folder, &flags};
  Display display{m};
  Services services{m, display, folder};
  HotKeyTable previous;
  std::vector<std::pair<int, int>> keys;
};

TEST_P(HotKeysInWindows, F4ReloadsAndDoesNotDropTheListDown) {
  installTable(true);
  QComboBox* box = pressF4();
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{115, 0}})) << "the table gets F4 once";
  EXPECT_FALSE(box->view()->isVisible()) << "the list dropped down";
  box->hidePopup();
}

TEST_P(HotKeysInWindows, AKeyTheTableDoesNotHandleReachesTheListBox) {
  installTable(false);
  QComboBox* box = pressF4();
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{115, 0}}));
  EXPECT_TRUE(box->view()->isVisible()) << "F4 is the list box's own key when the window does not use it";
  box->hidePopup();
}

// A key that neither the table nor the list box uses goes on to the window: the table is not
// asked again on the way.
TEST_P(HotKeysInWindows, AKeyNobodyUsesReachesTheTableOnce) {
  installTable(false);
  press(Qt::Key_F2);
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{113, 0}}));
}

// Each press is a new key: one the table declined (F8 while nothing was loaded) and that is
// pressed again once the table takes it (loaded now) steps, although the new key event may stand
// where the last one stood in memory.
TEST_P(HotKeysInWindows, AKeyDeclinedOnceIsOfferedAgainAtTheNextPress) {
  bool loaded = false;
  previous = setHotKeyTable([this, &loaded](int key, int shift) {
    keys.emplace_back(key, shift);
    return loaded && key == 119;
  });
  QComboBox* box = press(Qt::Key_F2);
  keys.clear();
  for (const bool nowLoaded : {false, false, true, true}) {
    loaded = nowLoaded;
    QTest::keyClick(box, Qt::Key_F8);  // one call, so each event may take the place of the last
  }
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>(4, {119, 0})));
}

INSTANTIATE_TEST_SUITE_P(ListBoxes, HotKeysInWindows, ::testing::ValuesIn(kListBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
