/*
 * Drives the DTA window over a virtual drive folder. It checks the window's texts, then that
 * setFolder refuses a path outside the drive and the drive's tmp folder. In an accepted folder,
 * Dir1 lists ".." and the sub folders while File1 lists the files. Each get_NEXT_FILE_TO_DTA call
 * copies the next file into the DTA in memory and wraps after the last.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "services/dos_fixture.h"
#include "services/windows/frm_dta.h"

namespace zx::test {
namespace {

TEST_F(DosTest, DtaWindowStepsThroughTheFilesOfAFolder) {
  write("vdrive/C/GAMES/A.COM", "12");
  write("vdrive/C/GAMES/B.TXT", "12345");
  fs::create_directories(path("vdrive/C/GAMES/LEVEL1"));
  frmDOS_FILE w(*s);
  EXPECT_EQ(w.windowTitle(), "DTA settings");
  EXPECT_EQ(w.cmdGetInfo->text(), "update info");
  EXPECT_EQ(w.cmdHide->text(), "Close");
  EXPECT_EQ(w.lblNote->text(), "NOTE: the selected item is returned on next call to INT 21h/4Fh");

  EXPECT_FALSE(w.setFolder(path("outside")));
  EXPECT_FALSE(w.setFolder(path("vdrive/tmp")));
  ASSERT_TRUE(w.setFolder(path("vdrive/C/GAMES")));
  ASSERT_EQ(w.Dir1->count(), 2);
  EXPECT_EQ(w.Dir1->item(0)->text(), "..");
  EXPECT_EQ(w.Dir1->item(1)->text(), "LEVEL1");
  ASSERT_EQ(w.File1->count(), 2);

  // With the DTA at 20000h, the name lands at offset 1Eh and the size at 1Ah: 2 for A.COM, 5 for
  // B.TXT.
  s->dos.lDTA_ADDRESS = 0x20000;
  ASSERT_TRUE(w.get_NEXT_FILE_TO_DTA());
  EXPECT_EQ(memText(0x2001E, 6), std::string("A.COM\0", 6));
  EXPECT_EQ(m.MEMORY[0x2001A], 2);
  ASSERT_TRUE(w.get_NEXT_FILE_TO_DTA());
  EXPECT_EQ(memText(0x2001E, 6), std::string("B.TXT\0", 6));
  EXPECT_EQ(m.MEMORY[0x2001A], 5);
  ASSERT_TRUE(w.get_NEXT_FILE_TO_DTA());  // round again
  EXPECT_EQ(memText(0x2001E, 6), std::string("A.COM\0", 6));

  // The info shows the DTA as segment:offset (20000h is 2000:0000) and the file the last call
  // returned.
  w.cmdGetInfo->click();
  EXPECT_EQ(w.txtInfo->text(), "DTA: 2000:0000  A.COM");
}

}  // namespace
}  // namespace zx::test
