// The emulator window with its tool windows wired as start-up wires them, driven by real keys and
// clicks: the extended viewer typed into, the panes on the screen after a run stops, a variable
// clicked, and memory typed over while the variables window shows it.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "cpu/hook_hub.h"
#include "cpu/machine.h"
#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "display/display.h"
#include "display/windows/frm_screen.h"
#include "emulator/emulator.h"
#include "emulator/front_end.h"
#include "emulator/windows/frm_emulation.h"
#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "services/services.h"
#include "tools/windows/frm_extended_viewer.h"
#include "tools/windows/frm_memory.h"
#include "tools/windows/frm_vars.h"
#include "tools/windows/tool_windows.h"

#include "emulator/windows/emulation_window_fixture.h"

namespace zx {
namespace {

// The program at 0700:0100, with its variables after the loop:
//   0100 40      INC AX     <- loop
//   0101 EB FD   JMP 0100
//   0104 11      FLAG  DB 11h
//   0106 34 12   COUNT DW 1234h
//   0300         FAR   DB ?   (beyond the file: 0)
const std::vector<uint8_t> PROGRAM = {0x40, 0xEB, 0xFD, 0x00, 0x11, 0x00, 0x34, 0x12};
const char* SYMBOLS =
    "b\r\n-\r\nh\r\n-\r\n"
    "FLAG\t00104\t  1\tVAR\t(NOSEG)\r\n"
    "COUNT\t00106\t  2\tVAR\t(NOSEG)\r\n"
    "FAR\t00300\t  1\tVAR\t(NOSEG)\r\n";

class DebuggerWindows : public EmulationWindowFixture {
 protected:
  DebuggerWindows() : EmulationWindowFixture(PROGRAM, "prog.com") {
    std::ofstream(dir.path() / "prog.com.symbol.txt", std::ios::binary) << SYMBOLS;

    // What start-up wires between the emulator window and the tool windows.
    toolWindows = std::make_unique<ToolWindows>(m, hub, folder, flags.get());
    ToolWindows& t = *toolWindows;
    tools.registersShown = [&t] { t.afterStep(); };
    t.deferStackWrites = [this] { return w->deferToolWindows(); };
    tools.registerEdited = [&t](const std::string& r) { t.registerEdited(r); };
    tools.extendedViewer_showRegister = [&t](const std::string& r) { t.showRegisterInViewer(r); };
    tools.extendedViewer_showMemory = [&t](uint16_t s, uint16_t o) { t.showMemoryWordInViewer(s, o); };
    t.registersChanged = [this] { front->registers.show_Registers(); };
    t.programLoadAddress = [this] { return emu->lPROG_LOADED_AT_ADR; };
    t.selectMemoryYellow = [this](int32_t first, int32_t last) { front->selectVariableBytes(first, last); };
    front->windowSlots.load_SYMBOL_TABLE_from_FILE = [&t](const std::string& p) { t.load_SYMBOL_TABLE_from_FILE(p); };
    front->windowSlots.closeMemoryWindow = [&t] { return t.closeMemoryWindow(); };
    front->windowSlots.reopenMemoryWindow = [&t](const std::string& a) { t.showMemory(a); };
    w->openers.showVars = [&t] { t.showVars(); };
    w->openers.showMemoryAt = [&t](const std::string& a) { t.showMemory(a); };

    showAndLoad();
  }
  ~DebuggerWindows() override {
    toolWindows.reset();
  }

  QString box(int b) const { return w->registerBoxes[static_cast<size_t>(b)]->text(); }
  int32_t linear(int offset) const { return emu->lPROG_LOADED_AT_ADR + offset; }

  // What the window shows of a pane now (its backing store).
  QImage shown(PanePicture* pane) const {
    const QPoint at = pane->mapTo(w.get(), QPoint(0, 0));
    return w->screen()->grabWindow(w->winId(), at.x(), at.y(), pane->width(), pane->height()).toImage();
  }
  // The colour shown at the right end of a pane's row (left of its scroll bar, past the text).
  static QColor rowColour(const QImage& image, const QScrollBar* bar, int row, int rowHeight) {
    return image.pixelColor(bar->x() - 3, row * rowHeight + rowHeight / 2);
  }

  std::unique_ptr<ToolWindows> toolWindows;
};

// ---- the extended value viewer typed into -----------------------------------------------------

using VV = tools::ValueViewer;

struct TypedValue {
  const char* name;
  VV::Field field;
  const char* keys;
  uint16_t ax;  // AX after the keys (AX was 0)
};
void PrintTo(const TypedValue& t, std::ostream* os) { *os << t.name; }

class ViewerTyping : public DebuggerWindows, public ::testing::WithParamInterface<TypedValue> {};

// Every key is written back at once; the write-back shows the registers again and the tool
// windows follow them, and none of that may refill the field being typed in.
TEST_P(ViewerTyping, TheTypedFieldKeepsItsKeysAndTheRegisterTakesTheValue) {
  const TypedValue& p = GetParam();
  m.set_AX(0);
  front->registers.show_Registers();
  toolWindows->showRegisterInViewer("AX");
  frmExtendedViewer* v = toolWindows->viewer();
  ASSERT_EQ(v->comboRegisterName->currentText(), "AX");
  QLineEdit* field = v->fields[p.field];
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, p.keys);
  EXPECT_EQ(field->text(), p.keys);
  EXPECT_EQ(static_cast<uint16_t>(m.get_AX()), p.ax);
  EXPECT_EQ(box(BOX_AH), QString::asprintf("%02X", p.ax >> 8));
  EXPECT_EQ(box(BOX_AL), QString::asprintf("%02X", p.ax & 0xFF));
  if (p.field != VV::HEX_H && p.field != VV::HEX_L) {
    EXPECT_EQ(v->fields[VV::HEX_H]->text(), QString::asprintf("%02X", p.ax >> 8));
    EXPECT_EQ(v->fields[VV::HEX_L]->text(), QString::asprintf("%02X", p.ax & 0xFF));
  }
  if (p.field != VV::DEC_16bit_UNS) {
    EXPECT_EQ(v->fields[VV::DEC_16bit_UNS]->text(), QString::number(p.ax));
  }
  // The next step refills every field from the register as it is.
  front->registers.show_Registers();
  EXPECT_EQ(v->fields[VV::DEC_16bit_SGN]->text(), QString::number(static_cast<int16_t>(p.ax)));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ViewerTyping,
    ::testing::Values(TypedValue{"hex_L_7F", VV::HEX_L, "7F", 0x007F}, TypedValue{"hex_L_80", VV::HEX_L, "80", 0x0080},
                      TypedValue{"hex_H_AB", VV::HEX_H, "AB", 0xAB00}, TypedValue{"hex_H_FF", VV::HEX_H, "FF", 0xFF00},
                      TypedValue{"bin_L_01111111", VV::BIN_L, "01111111", 0x007F},
                      TypedValue{"bin_L_10000000", VV::BIN_L, "10000000", 0x0080},
                      TypedValue{"oct_L_177", VV::OCT_L, "177", 0x007F}, TypedValue{"oct_L_200", VV::OCT_L, "200", 0x0080},
                      TypedValue{"oct_H_377", VV::OCT_H, "377", 0xFF00},
                      TypedValue{"unsigned_L_127", VV::DEC_L_UNS, "127", 0x007F},
                      TypedValue{"unsigned_L_128", VV::DEC_L_UNS, "128", 0x0080},
                      TypedValue{"signed_L_minus_128", VV::DEC_L_SGN, "-128", 0x0080},
                      TypedValue{"unsigned_16_32767", VV::DEC_16bit_UNS, "32767", 0x7FFF},
                      TypedValue{"unsigned_16_32768", VV::DEC_16bit_UNS, "32768", 0x8000},
                      TypedValue{"unsigned_16_65535", VV::DEC_16bit_UNS, "65535", 0xFFFF},
                      TypedValue{"signed_16_minus_32768", VV::DEC_16bit_SGN, "-32768", 0x8000},
                      TypedValue{"signed_16_minus_1", VV::DEC_16bit_SGN, "-1", 0xFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the panes after a run stops ----------------------------------------------------------------

// While a run goes on the panes are handed their rows at the window's pace and painted at the
// window system's pace, which comes later still: a paint after the instruction pointer moved on
// and came back must not leave the wrong row marked once the run stops.
TEST_F(DebuggerWindows, AfterAStopBothPanesOnTheScreenMarkCsIp) {
  flags->show();
  screen->show();
  toolWindows->showMemory("0700:0100");
  toolWindows->showVars();
  w->scrollStepDelay->setValue(1000);  // the test gives the ticks itself
  const QColor blue(0, 0, 255);
  for (int stop = 0; stop < 3; ++stop) {
    w->chkAutoStep->click();
    ASSERT_TRUE(front->run.timerEnabled());
    front->run.timerStep_Timer();  // INC AX: at JMP
    QTest::qWait(60);              // the rows handed over and painted
    front->run.timerStep_Timer();  // JMP: at INC AX
    w->picMemList->repaint();      // a paint that comes while the run goes on
    w->picDisList->repaint();
    front->run.timerStep_Timer();  // INC AX: at JMP again
    w->chkAutoStep->click();       // the user stops the run
    ASSERT_FALSE(front->run.timerEnabled());
    QTest::qWait(30);
    ASSERT_EQ(box(BOX_IP), "0101");
    ASSERT_EQ(m.lMEM_FIRST_ADR, linear(0x100));

    const int hm = w->picMemList->rowHeight();
    const QImage mem = shown(w->picMemList);
    EXPECT_EQ(rowColour(mem, w->scrollMem, 1, hm), blue) << "JMP's first byte, stop " << stop;
    EXPECT_EQ(rowColour(mem, w->scrollMem, 2, hm), blue) << "JMP's second byte, stop " << stop;
    EXPECT_NE(rowColour(mem, w->scrollMem, 0, hm), blue) << "INC AX, stop " << stop;
    EXPECT_EQ(mem.convertToFormat(QImage::Format_RGB32), w->picMemList->grab().toImage().convertToFormat(QImage::Format_RGB32));

    const int hd = w->picDisList->rowHeight();
    const int line = front->disassembly.csIpLine();
    ASSERT_GE(line, 0);
    ASSERT_EQ(front->disassembly.lineAddress(line), linear(0x101));
    const QImage dis = shown(w->picDisList);
    EXPECT_EQ(rowColour(dis, w->scrollDis, line, hd), blue) << "stop " << stop;
    for (int r = 0; r <= front->disassembly.lastLine(); ++r)
      if (r != line) {
        EXPECT_NE(rowColour(dis, w->scrollDis, r, hd), blue) << "line " << r << ", stop " << stop;
      }
    EXPECT_EQ(dis.convertToFormat(QImage::Format_RGB32), w->picDisList->grab().toImage().convertToFormat(QImage::Format_RGB32));

    w->cmdStep->click();  // and after a single step (JMP: at INC AX for the next round)
    QTest::qWait(30);
    EXPECT_EQ(rowColour(shown(w->picMemList), w->scrollMem, 0, hm), blue) << "after the step, stop " << stop;
    EXPECT_NE(rowColour(shown(w->picMemList), w->scrollMem, 1, hm), blue) << "after the step, stop " << stop;
  }
}

// ---- a variable clicked ---------------------------------------------------------------------------

TEST_F(DebuggerWindows, ReleasingTheMouseOverAVariableMarksItsBytesInTheMemoryPane) {
  toolWindows->showVars();
  frmVars* v = toolWindows->vars();
  ASSERT_EQ(v->listVars->count(), 3);
  auto click = [&](int row) {
    const QRect r = v->listVars->visualItemRect(v->listVars->item(row));
    QTest::mouseClick(v->listVars->viewport(), Qt::LeftButton, {}, r.center());
  };

  click(2);  // FAR, far below the rows shown: the pane scrolls there
  EXPECT_EQ(v->listVars->currentRow(), 2);
  EXPECT_EQ(m.lSELECTED_ADR, linear(0x300));
  EXPECT_EQ(m.lSELECTED_LAST_ADR, linear(0x300));
  EXPECT_EQ(m.lMEM_FIRST_ADR, linear(0x300));
  EXPECT_EQ(front->memory.rowMark(0), RowMark::Yellow);
  EXPECT_EQ(front->memory.rowMark(1), RowMark::None);
  EXPECT_EQ(w->txtIntegratedMemoryAddr->text(), "0700:0300");
  EXPECT_EQ(w->txtDisAddr->text(), "0700:0300");

  click(1);  // COUNT, a word: both its bytes
  EXPECT_EQ(m.lSELECTED_ADR, linear(0x106));
  EXPECT_EQ(m.lSELECTED_LAST_ADR, linear(0x107));
  EXPECT_EQ(m.lMEM_FIRST_ADR, linear(0x106));
  EXPECT_EQ(front->memory.rowMark(0), RowMark::Yellow);
  EXPECT_EQ(front->memory.rowMark(1), RowMark::Yellow);
  EXPECT_EQ(front->memory.rowMark(2), RowMark::None);
  EXPECT_EQ(w->txtIntegratedMemoryAddr->text(), "0700:0106");
  EXPECT_EQ(w->txtDisAddr->text(), "0700:0106");

  // FLAG lies in the rows shown now: the pane stays where it is.
  w->txtIntegratedMemoryAddr->setText("0700:0100");
  QTest::keyClick(w->txtIntegratedMemoryAddr, Qt::Key_Return);
  ASSERT_EQ(m.lMEM_FIRST_ADR, linear(0x100));
  click(0);
  EXPECT_EQ(m.lMEM_FIRST_ADR, linear(0x100));
  EXPECT_EQ(m.lSELECTED_ADR, linear(0x104));
  EXPECT_EQ(front->memory.rowMark(4), RowMark::Yellow);
  EXPECT_EQ(front->memory.rowMark(0), RowMark::Blue) << "CS:IP stays marked";
  EXPECT_EQ(w->txtIntegratedMemoryAddr->text(), "0700:0104");
  EXPECT_EQ(w->txtDisAddr->text(), "0700:0104");
  QTest::qWait(30);
  const QImage mem = shown(w->picMemList);
  EXPECT_EQ(mem.convertToFormat(QImage::Format_RGB32), w->picMemList->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// ---- memory typed over while the variables window shows it ------------------------------------------

TEST_F(DebuggerWindows, AMemoryEditShowsInTheVariablesAndTheirEditDialogWritesNothingOld) {
  toolWindows->showVars();
  toolWindows->showMemory("0700:0100");
  toolWindows->showMemoryWordInViewer(0x0700, 0x0104);
  frmVars* v = toolWindows->vars();
  frmMemory* mw = toolWindows->memory();
  ASSERT_EQ(v->listVars->item(0)->text(), "FLAG\t11h");

  // Byte 4 of the table's first row is FLAG.
  MemoryTable* table = mw->picMemView;
  QTest::mouseClick(table, Qt::LeftButton, {}, table->cellOrigin(11 + 3 * 4, 0) + QPoint(1, 1));
  ASSERT_EQ(mw->lblCurrentAddr->text(), " 07104 ");
  QTest::keyClicks(table, "4A");
  ASSERT_EQ(m.MEMORY[linear(0x104)], 0x4A);
  EXPECT_EQ(v->listVars->item(0)->text(), "FLAG\t4Ah") << "the variables show memory as it is";
  EXPECT_EQ(toolWindows->viewer()->fields[VV::HEX_L]->text(), "4A") << "and so does the viewer watching it";

  // The dialog shows the byte typed, and OK leaves it as it is.
  v->listVars->setCurrentRow(0);
  std::string seen;
  QTimer::singleShot(0, [&seen] {
    auto* d = qobject_cast<frmEditVariable*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    seen = d->txtValue->text().toStdString();
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
  });
  v->cmdEdit->click();
  EXPECT_EQ(seen, "4Ah");
  EXPECT_EQ(m.MEMORY[linear(0x104)], 0x4A);

  // An edit in the variables window shows in the memory table at once.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<frmEditVariable*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->txtValue->selectAll();
    QTest::keyClicks(d->txtValue, "80h");
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
  });
  v->cmdEdit->click();
  ASSERT_EQ(m.MEMORY[linear(0x104)], 0x80);
  EXPECT_EQ(mw->model().rows()[0].substr(11 + 3 * 4, 2), "80");
  EXPECT_EQ(toolWindows->viewer()->fields[VV::HEX_L]->text(), "80");
}

}  // namespace
}  // namespace zx
