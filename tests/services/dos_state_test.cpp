// The DOS tables besides the files: memory blocks whose refusals reserve nothing and never reach
// video memory, the reports that let step back restore the tables, and the FCB rename, which
// keeps to the rules of the handle rename.
#include <gtest/gtest.h>

#include "services/dos_fixture.h"

namespace zx::test {
namespace {

// The DOS tables that the dispatcher kept for step back: each as it was before the call that
// changed it.
struct TableRecorder : FileOpRecorder {
  DosTablesCopy before;
  std::vector<std::string> tables;
  DosTablesCopy* DOS_TABLES_BACKSTEP() override { return &before; }
  void keep_DOS_TABLES_BACKSTEP() override {
    const DosTables& d = before.tables;
    tables.push_back("drive " + std::to_string(d.byteCURRENT_DRIVE) + " C=" + d.sDRIVE_DIR[3] + " DTA " +
                     std::to_string(d.lDTA_ADDRESS) + " verify " + std::to_string(d.byteVERIFY_FLAG) + " blocks " +
                     std::to_string(d.blocks.size()) + " freed " + std::to_string(d.freedBlocks.size()) +
                     " break " + std::to_string(before.byteBREAK_FLAG));
  }
};

class DosStateTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    s->hooks = &tables;
  }
  TableRecorder tables;
};

// ---- memory blocks ----------------------------------------------------------------------------------

TEST_F(DosStateTest, ARefusedAllocationReservesNothing) {
  EXPECT_EQ(allocate(0x100), 0x3000);
  EXPECT_EQ(allocate(0xFFFF), -8);
  EXPECT_EQ(allocate(0x100), 0x3500) << "the refused request moved the counter on";
  EXPECT_EQ(allocate(0x100), 0x3B00);
}

TEST_F(DosStateTest, ARefusedFirstAllocationLeavesTheFirstBlockAt3000h) {
  EXPECT_EQ(allocate(0xFFFF), -8);
  EXPECT_EQ(s->dos.lLAST_BLOCK_SEGMENT, 0);
  EXPECT_EQ(allocate(0x10), 0x3000);
}

TEST_F(DosStateTest, NoBlockRunsIntoVideoMemory) {
  EXPECT_EQ(allocate(0x100), 0x3000);
  EXPECT_EQ(allocate(0x5000), 0x3500);  // up to 8500h
  // Starts at 3500h + 5000h + 500h = 8A00h, below 9000h, but would end at AA00h.
  EXPECT_EQ(allocate(0x2000), -8);
  // 1600h paragraphs from 8A00h end exactly at A000h; one more would reach into video memory.
  EXPECT_EQ(allocate(0x1601), -8);
  EXPECT_EQ(allocate(0x1600), 0x8A00);
}

// The reuse path serves requests below 500h paragraphs only.
struct ReuseCase {
  const char* name;
  int paragraphs;
  int expected;
};

void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }

class FreedBlockReuse : public DosStateTest, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(FreedBlockReuse, OnlySmallRequestsTakeAFreedBlock) {
  EXPECT_EQ(allocate(0x10), 0x3000);
  EXPECT_EQ(allocate(0x10), 0x3500);
  EXPECT_EQ(allocate(0x6000), 0x3A10);  // the counter's next start is past 9000h
  free(0x3500);
  EXPECT_EQ(allocate(GetParam().paragraphs), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FreedBlockReuse,
                         ::testing::Values(ReuseCase{"4FFh_reuses", 0x4FF, 0x3500},
                                           ReuseCase{"500h_is_refused", 0x500, -8},
                                           ReuseCase{"1_reuses", 1, 0x3500}),
                         [](const ::testing::TestParamInfo<ReuseCase>& info) { return std::string(info.param.name); });

// ---- reports for step back ----------------------------------------------------------------------------

TEST_F(DosStateTest, EveryChangeOfTheTablesIsReportedBeforeItAndNothingElse) {
  fs::create_directories(folder->output_dir() / "SUB");
  run(R"(
  mov ah, 19h        ; reads only
  int 21h
  mov ah, 3Bh        ; C:\MYBUILD\SUB
  mov dx, sub
  int 21h
  mov ah, 3Bh        ; a folder that does not exist: nothing changes
  mov dx, none
  int 21h
  mov ah, 0Eh
  mov dl, 3
  int 21h
  mov ah, 1Ah
  mov dx, 200h
  int 21h
  mov ah, 2Eh
  mov al, 1
  int 21h
  mov ah, 48h
  mov bx, 10h
  int 21h
  mov es, ax
  mov ah, 48h        ; refused: nothing changes
  mov bx, 0FFFFh
  int 21h
  mov ah, 4Ah
  mov bx, 10h
  int 21h
  mov ah, 49h
  int 21h
  mov ax, 1234h      ; never handed out: nothing changes
  mov es, ax
  mov ah, 49h
  int 21h
  mov ax, 3300h      ; the Ctrl-Break flag read: nothing changes
  int 21h
  mov ax, 3301h      ; cleared
  mov dl, 0
  int 21h
  mov ax, 3301h      ; cleared again: nothing changes
  int 21h
  hlt
sub: db 'SUB', 0
none: db 'NONE', 0)");
  EXPECT_EQ(tables.tables, (std::vector<std::string>{
                               "drive 2 C=MYBUILD\\ DTA 28800 verify 0 blocks 0 freed 0 break 1",
                               "drive 2 C=MYBUILD\\SUB DTA 28800 verify 0 blocks 0 freed 0 break 1",
                               "drive 3 C=MYBUILD\\SUB DTA 28800 verify 0 blocks 0 freed 0 break 1",
                               "drive 3 C=MYBUILD\\SUB DTA 29184 verify 0 blocks 0 freed 0 break 1",
                               "drive 3 C=MYBUILD\\SUB DTA 29184 verify 1 blocks 0 freed 0 break 1",
                               "drive 3 C=MYBUILD\\SUB DTA 29184 verify 1 blocks 1 freed 0 break 1",
                               "drive 3 C=MYBUILD\\SUB DTA 29184 verify 1 blocks 0 freed 1 break 1",
                           }));
}

TEST_F(DosStateTest, NoReportWhileStepBackIsOff) {
  m.bSTEP_BACK_ENABLED = false;
  run("mov ah, 0Eh\nmov dl, 3\nint 21h\nhlt");
  EXPECT_EQ(s->dos.byteCURRENT_DRIVE, 3);
  EXPECT_TRUE(tables.tables.empty());
}

// ---- the FCB rename keeps to the rules of the handle rename -------------------------------------------

struct RenameCase {
  const char* name;
  const char* newName;  // the FCB's 8-character name field (no extension)
  const char* landsAt;  // where the file is afterwards ("" : it stays OLD.TXT)
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

class RenameRules : public DosStateTest, public ::testing::WithParamInterface<RenameCase> {
 protected:
  static std::string pad(std::string t, size_t n) {
    t.resize(n, ' ');
    return t;
  }
};

TEST_P(RenameRules, TheFcbRenameAndTheHandleRenameAgree) {
  fs::create_directories(folder->output_dir() / "SUB");
  fs::create_directories(folder->vdrive_dir() / "D");
  const std::string target = GetParam().landsAt;
  for (const bool fcb : {true, false}) {
    SCOPED_TRACE(fcb ? "AH=17h" : "AH=56h");
    write("output/OLD.TXT", "old");
    if (fcb)
      run("mov ah, 17h\nmov dx, f\nint 21h\nhlt\nf: db 0, 'OLD     TXT', 0, 0, 0, 0, 0, '" +
          pad(GetParam().newName, 8) + "', '   '\ntimes 16 db 0");
    else
      run("mov ah, 56h\nmov dx, o\nmov di, n\nint 21h\nhlt\no: db 'OLD.TXT', 0\nn: db '" +
          std::string(GetParam().newName) + "', 0");
    const bool done = fcb ? m.AL == 0 : !cf();
    EXPECT_EQ(done, !target.empty());
    if (target.empty()) {
      EXPECT_EQ(read("output/OLD.TXT"), "old");
      EXPECT_FALSE(exists("vdrive/D/B"));
    } else {
      EXPECT_EQ(read(target), "old");
      EXPECT_FALSE(exists("output/OLD.TXT"));
      fs::remove(path(target));
    }
    fs::remove(path("output/OLD.TXT"));
  }
}

INSTANTIATE_TEST_SUITE_P(Names, RenameRules,
                         ::testing::Values(RenameCase{"another_drive_is_refused", "D:B", ""},
                                           RenameCase{"another_drive_root_is_refused", "D:\\B", ""},
                                           RenameCase{"same_folder", "B", "output/B"},
                                           RenameCase{"a_folder_on_the_same_drive", "SUB\\B", "output/SUB/B"}),
                         [](const ::testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx::test
