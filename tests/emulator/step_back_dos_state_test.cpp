// Step back of what the DOS services keep besides the files (the current drive and folders, the
// verify flag, the DTA, the memory blocks, the Ctrl-Break flag), of registers and memory writes that the other
// step-back programs leave alone, and the notes for file operations that cannot be undone.
// Also the folders that the machine set-up makes for a fresh program folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "services/nasm_program.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

// The registers, as a readable text.
std::string registers(const Machine& m) {
  auto h = [](int v) { return std::to_string(static_cast<uint16_t>(v)); };
  return "AX " + h(m.get_AX()) + " BX " + h(m.get_BX()) + " CX " + h(m.get_CX()) + " DX " + h(m.get_DX()) +
         " SI " + h(m.SI) + " DI " + h(m.DI) + " BP " + h(m.BP) + " SP " + h(m.SP) + " DS " + h(m.DS) + " ES " +
         h(m.ES) + " SS " + h(m.SS) + " CS " + h(m.CS) + " IP " + h(m.IP) + " CF " + std::to_string(m.flags[CF]);
}

class DosStateStepBack : public ::testing::Test, public EmulatorRig {
 protected:
  DosStateStepBack() {
    fs::create_directories(folder.output_dir());
    emu->start_emulator();
  }

  bool loadProgram(const std::string& source) { return loadComSource(source); }
  // One step as the step driver runs it.
  void step() {
    emu->record_STEP();
    doStep(m);
    if (!m.bSTOP_EVERYTHING) emu->commit_STEP();
  }
  // Steps back over the newer records until the newest one holds a file operation of `kind`.
  void backTo(int kind) {
    while (emu->stepBack.canStepBack() && emu->stepBack.newest().iFILE_IO_OPERATION != kind) emu->DO_STEP_BACK();
    ASSERT_TRUE(emu->stepBack.canStepBack()) << "no record of file operation " << kind;
  }
  std::string state() const {
    return registers(m) + " | " + dosTablesText(s.dos) + "; break " + std::to_string(m.byteBREAK_FLAG);
  }
  std::string readFile(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

// Every service that changes the DOS tables, and those that read them (so that a re-run from a
// restored point shows in the registers what the tables held).
const char* kDosStateProgram = R"(
  mov ah, 3Bh          ; C:\MYBUILD\SUB becomes drive C's folder
  mov dx, sub
  int 21h
  mov ah, 0Eh          ; drive D
  mov dl, 3
  int 21h
  mov ah, 3Bh          ; D:\DIR
  mov dx, ddir
  int 21h
  mov ah, 19h
  int 21h
  mov ah, 47h          ; D's folder into buf
  xor dl, dl
  mov si, buf
  int 21h
  mov ah, 1Ah          ; DTA at dta
  mov dx, dta
  int 21h
  mov ah, 2Fh
  int 21h
  mov ah, 2Eh          ; verify on
  mov al, 1
  int 21h
  mov ah, 54h
  int 21h
  mov ah, 48h          ; 100h paragraphs
  mov bx, 100h
  int 21h
  mov es, ax
  mov ah, 48h          ; refused
  mov bx, 0FFFFh
  int 21h
  mov ah, 48h          ; 200h paragraphs
  mov bx, 200h
  int 21h
  mov ah, 49h          ; the first block freed
  int 21h
  mov ah, 4Ah
  mov bx, 100h
  int 21h
  mov ah, 48h
  mov bx, 300h
  int 21h
  mov ax, 3300h        ; the Ctrl-Break flag: read (1), cleared, read again
  int 21h
  mov ax, 3301h
  mov dl, 0
  int 21h
  mov ax, 3300h
  int 21h
  mov ax, 3301h        ; cleared again: nothing changes
  mov dl, 0
  int 21h
  hlt
sub: db 'SUB', 0
ddir: db 'DIR', 0
dta: times 64 db 0
buf: times 64 db 0
)";

class DosTablesStepBack : public DosStateStepBack {
 protected:
  DosTablesStepBack() {
    fs::create_directories(folder.output_dir() / "SUB");
    fs::create_directories(folder.vdrive_dir() / "D" / "DIR");
  }
};

TEST_F(DosTablesStepBack, EveryInstructionIsUndoneToTheTablesBeforeItAndRunsAgainAlike) {
  ASSERT_TRUE(loadProgram(kDosStateProgram));
  int steps = 0, kept = 0;
  while (!m.bTERMINATED && steps < 400) {
    const std::string before = state();
    step();
    ++steps;
    const std::string after = state();
    if (emu->stepBack.newest().bDOS_STATE_KEPT) ++kept;
    emu->DO_STEP_BACK();
    ASSERT_EQ(state(), before) << "undo of step " << steps;
    step();
    ASSERT_EQ(state(), after) << "step " << steps << " run again from its restored point";
  }
  EXPECT_TRUE(m.bTERMINATED);
  // 3Bh twice, 0Eh, 1Ah, 2Eh, three allocations handed out, one free and the first 33h AL=1: a
  // refused request, a resize, a setting that changes nothing and the services that only read
  // keep nothing.
  EXPECT_EQ(kept, 10);
  EXPECT_EQ(m.byteBREAK_FLAG, 0);
  EXPECT_EQ(s.dos.byteCURRENT_DRIVE, 3);
  EXPECT_EQ(s.dos.sDRIVE_DIR[3], "MYBUILD\\SUB");
  EXPECT_EQ(s.dos.sDRIVE_DIR[4], "DIR");
}

TEST_F(DosTablesStepBack, TheWholeRunIsUndoneAndTheRunAgainEndsAlike) {
  ASSERT_TRUE(loadProgram(kDosStateProgram));
  const std::string start = state();
  int steps = 0;
  while (!m.bTERMINATED && steps < 400) {
    step();
    ++steps;
  }
  ASSERT_TRUE(m.bTERMINATED);
  const std::string end = state();
  for (int i = 0; i < steps; ++i) emu->DO_STEP_BACK();
  EXPECT_EQ(state(), start);
  for (int i = 0; i < steps; ++i) step();
  EXPECT_TRUE(m.bTERMINATED);
  EXPECT_EQ(state(), end);
}

TEST_F(DosStateStepBack, TheIretOfAServiceGivesTheSameResultWhenRunAgain) {
  // The service leaves CF for the IRET of its stub; the IRET uses the request up. Each step is
  // undone and run again: CF (set by the refused allocation, then cleared by the next one) must
  // come out the same.
  ASSERT_TRUE(loadProgram("mov ah, 48h\n mov bx, 0FFFFh\n int 21h\n mov ah, 48h\n mov bx, 10h\n int 21h\n hlt"));
  int steps = 0;
  std::vector<int> cfAfter;
  while (!m.bTERMINATED && steps < 50) {
    step();
    ++steps;
    const std::string after = registers(m);
    emu->DO_STEP_BACK();
    step();
    ASSERT_EQ(registers(m), after) << "step " << steps << " run again";
    cfAfter.push_back(m.flags[CF]);
  }
  EXPECT_TRUE(m.bTERMINATED);
  EXPECT_NE(std::find(cfAfter.begin(), cfAfter.end(), 1), cfAfter.end()) << "the refusal set CF";
}

TEST_F(DosStateStepBack, OrdinaryInstructionsKeepNoDosTables) {
  ASSERT_TRUE(loadProgram("inc ax\n mov [200h], ax\n hlt"));
  step();
  EXPECT_FALSE(emu->stepBack.newest().bDOS_STATE_KEPT);
  step();
  EXPECT_FALSE(emu->stepBack.newest().bDOS_STATE_KEPT);
}

TEST_F(DosStateStepBack, AServiceCalledOutsideARecordedStepLeavesTheHistoryAlone) {
  ASSERT_TRUE(loadProgram("inc ax\n hlt"));
  step();
  // Between steps no record is open: the dispatcher gets no storage, and a keep does nothing.
  EXPECT_EQ(emu->stepBack.DOS_TABLES_BACKSTEP(), nullptr);
  emu->stepBack.keep_DOS_TABLES_BACKSTEP();
  EXPECT_FALSE(emu->stepBack.newest().bDOS_STATE_KEPT);
}

TEST_F(DosStateStepBack, ASecondCallInOneStepLeavesTheKeptTablesAsTheyWereBeforeTheStep) {
  // The step driver may run a service again within the same record (a step that waited runs
  // again): once a call has kept the tables, a later one gets no storage, so that the copy stays
  // the state from before the instruction.
  ASSERT_TRUE(loadProgram("inc ax\n hlt"));
  const std::string before = state();
  emu->record_STEP();
  for (const uint8_t drive : {3, 4}) {
    m.AH = 0x0E;  // select drive D, then E
    m.DL = drive;
    m.hooks->do_INT(m, 0x21);
  }
  emu->commit_STEP();
  ASSERT_EQ(s.dos.byteCURRENT_DRIVE, 4);
  emu->DO_STEP_BACK();
  EXPECT_EQ(state(), before);
}

// ---- registers and memory that the other step-back programs leave alone ---------------------------

TEST_F(DosStateStepBack, BasePointerIsRestored) {
  ASSERT_TRUE(loadProgram(R"(
  mov bp, 1234h
  push bp
  mov bp, sp
  inc bp
  xchg bp, ax
  lea bp, [bx+si+7]
  pop bp
  enter 4, 0
  leave
  hlt)"));
  int steps = 0;
  while (!m.bTERMINATED && steps < 50) {
    const uint16_t bp = u(m.BP);
    const std::string before = registers(m);
    step();
    ++steps;
    const uint16_t changed = u(m.BP);
    emu->DO_STEP_BACK();
    ASSERT_EQ(u(m.BP), bp) << "step " << steps << " had set BP to " << changed;
    ASSERT_EQ(registers(m), before) << "step " << steps;
    step();
  }
  EXPECT_TRUE(m.bTERMINATED);
}

TEST_F(DosStateStepBack, AByteWrittenTwiceInOneStepComesBackAsItWasBefore) {
  // AH=09h prints A, moves back and prints B over it: one screen byte is written twice in one
  // step, and only the undo of the newer write first brings the original byte back.
  ASSERT_TRUE(loadProgram("mov ah, 9\n mov dx, text\n int 21h\n hlt\ntext: db 'A', 8, 'B$'"));
  step();
  step();
  step();  // INT 21h: into the BIOS stub
  d.setCursorPos(10, 5, 0);
  const int32_t cell = 0xB8000 + 2 * (5 * 80 + 10);
  m.MEMORY[cell] = 0x5A;  // differs from 'A', 'B' and the blank
  const std::vector<uint8_t> screenBefore(&m.MEMORY[0xB8000], &m.MEMORY[0xB8000] + 0x1000);
  step();  // the service
  ASSERT_EQ(at(cell), 'B');
  emu->DO_STEP_BACK();
  EXPECT_EQ(at(cell), 0x5A);
  EXPECT_EQ(std::vector<uint8_t>(&m.MEMORY[0xB8000], &m.MEMORY[0xB8000] + 0x1000), screenBefore);
}

TEST_F(DosStateStepBack, TheSameAddressWrittenTwiceIsRestoredNewestFirst) {
  ASSERT_TRUE(loadProgram("nop\n hlt"));
  m.MEMORY[0x20000] = 0x11;
  emu->record_STEP();
  m.mWRITE_BYTE(0x20000, 0x22);
  m.mWRITE_WORD_VALUE(0x1FFFF, 0x3344);  // its high byte over the same address
  emu->commit_STEP();
  ASSERT_EQ(at(0x20000), 0x33);
  emu->DO_STEP_BACK();
  EXPECT_EQ(at(0x20000), 0x11);
  EXPECT_EQ(at(0x1FFFF), 0);
}

// ---- file operations that step back cannot undo ------------------------------------------------------

// Every file operation takes a tracked slot, and a slot is free again once its record has left
// the history: a delete after hundreds of reads or a long write is still undone.
struct ManyOperationsCase {
  const char* name;
  const char* program;  // ends with the delete of GONE.TXT
};

void PrintTo(const ManyOperationsCase& c, std::ostream* os) { *os << c.name; }

class ManyOperations : public DosStateStepBack, public ::testing::WithParamInterface<ManyOperationsCase> {};

TEST_P(ManyOperations, ADeleteWithinTheHistoryIsUndone) {
  std::ofstream(folder.output_dir() / "GONE.TXT", std::ios::binary) << "gone";
  std::ofstream(folder.output_dir() / "READ.TXT", std::ios::binary) << std::string(300, 'r');
  ASSERT_TRUE(loadProgram(GetParam().program));
  while (!m.bTERMINATED) {
    step();
    if (!m.bTERMINATED) {
      ASSERT_EQ(texts(), std::vector<std::string>{}) << "no note while the program runs";
    }
  }
  ASSERT_FALSE(fs::exists(folder.output_dir() / "GONE.TXT"));
  backTo(FILE_OP_DELETE);
  EXPECT_NE(emu->stepBack.newest().iTRACKED_INDEX, -1);
  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_EQ(texts(), std::vector<std::string>{});
  EXPECT_EQ(readFile(folder.output_dir() / "GONE.TXT"), "gone");
}

INSTANTIATE_TEST_SUITE_P(, ManyOperations,
                         ::testing::Values(ManyOperationsCase{"a_write_of_300_bytes", R"(
  mov ah, 3Ch
  xor cx, cx
  mov dx, name
  int 21h
  mov bx, ax
  mov ah, 40h
  mov cx, 300
  mov dx, 0
  int 21h
  mov ah, 41h
  mov dx, gone
  int 21h
  hlt
name: db 'BIG.TXT', 0
gone: db 'GONE.TXT', 0)"},
                                           ManyOperationsCase{"300_reads_of_one_byte", R"(
  mov ax, 3D00h
  mov dx, name
  int 21h
  mov bx, ax
  mov si, 300
again:
  mov ah, 3Fh
  mov cx, 1
  mov dx, buf
  int 21h
  dec si
  jnz again
  mov ah, 3Eh
  int 21h
  mov ah, 41h
  mov dx, gone
  int 21h
  hlt
name: db 'READ.TXT', 0
gone: db 'GONE.TXT', 0
buf: db 0)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DosStateStepBack, ATrackedFileOperationIsUndoneWithoutANote) {
  std::ofstream(folder.output_dir() / "GONE.TXT", std::ios::binary) << "gone";
  ASSERT_TRUE(loadProgram("mov ah, 41h\n mov dx, gone\n int 21h\n hlt\ngone: db 'GONE.TXT', 0"));
  while (!m.bTERMINATED) step();
  ASSERT_FALSE(fs::exists(folder.output_dir() / "GONE.TXT"));
  backTo(FILE_OP_DELETE);
  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_EQ(texts(), std::vector<std::string>{});
  EXPECT_EQ(readFile(folder.output_dir() / "GONE.TXT"), "gone");
}

// A file opened for writing is backed up for the undo of its open up to 1 MiB.
struct BackupCase {
  const char* name;
  std::uintmax_t size;
  bool backedUp;
};

void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.name; }

class OpenedFileBackup : public DosStateStepBack, public ::testing::WithParamInterface<BackupCase> {};

TEST_P(OpenedFileBackup, TheUndoOfTheOpenRestoresTheFileOrSaysItCannot) {
  const fs::path file = folder.output_dir() / "DATA.BIN";
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(GetParam().size, 'o');
  }
  ASSERT_TRUE(loadProgram(R"(
  mov ax, 3D02h
  mov dx, name
  int 21h
  mov bx, ax
  mov ah, 40h
  mov cx, 1
  mov dx, x
  int 21h
  hlt
name: db 'DATA.BIN', 0
x: db 'X')"));
  while (!m.bTERMINATED) step();
  std::string now = readFile(file);
  ASSERT_EQ(now[0], 'X');
  messages.entries.clear();
  // HLT, the write's IRET, the write, its INT, ..., the open: back to the start.
  while (emu->stepBack.canStepBack()) emu->DO_STEP_BACK();
  now = readFile(file);
  EXPECT_EQ(now.size(), GetParam().size);
  bool note = false;
  for (const auto& t : texts()) note = note || t.find("larger than 1 MB") != std::string::npos;
  if (GetParam().backedUp) {
    EXPECT_EQ(now[0], 'o') << "restored from the backup";
    EXPECT_FALSE(note);
  } else {
    EXPECT_EQ(now[0], 'X') << "no backup";
    EXPECT_TRUE(note) << "the undo says that the writes stay";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OpenedFileBackup,
                         ::testing::Values(BackupCase{"one_byte", 1, true},
                                           BackupCase{"exactly_1_MiB", 0x100000, true},
                                           BackupCase{"1_MiB_and_one_byte", 0x100001, false}),
                         [](const ::testing::TestParamInfo<BackupCase>& info) { return std::string(info.param.name); });

// ---- the FCB rename ----------------------------------------------------------------------------------

TEST_F(DosStateStepBack, AnFcbRenameIsUndone) {
  std::ofstream(folder.output_dir() / "OLD.TXT", std::ios::binary) << "old";
  ASSERT_TRUE(loadProgram(R"(
  mov ah, 17h
  mov dx, fcb
  int 21h
  hlt
fcb: db 0, 'OLD     TXT', 0, 0, 0, 0, 0, 'NEW     TXT'
  times 16 db 0)"));
  while (!m.bTERMINATED) step();
  ASSERT_EQ(m.AL, 0);
  ASSERT_TRUE(fs::exists(folder.output_dir() / "NEW.TXT"));
  backTo(FILE_OP_RENAME);
  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_EQ(texts(), std::vector<std::string>{});
  EXPECT_EQ(readFile(folder.output_dir() / "OLD.TXT"), "old");
  EXPECT_FALSE(fs::exists(folder.output_dir() / "NEW.TXT"));
}

// ---- the folders of a fresh program folder ------------------------------------------------------------

TEST(FreshProgramFolder, TheSetUpMakesTheOutputAndDriveFolders) {
  EmulatorRig rig;
  ASSERT_FALSE(fs::exists(rig.folder.output_dir()));
  rig.emu->start_emulator();
  EXPECT_TRUE(fs::is_directory(rig.folder.output_dir()));
  EXPECT_TRUE(fs::is_directory(rig.folder.vdrive_dir() / "C"));
}

TEST(FreshProgramFolder, ALoadedProgramCreatesItsFileInTheOutputFolder) {
  EmulatorRig rig;
  rig.emu->start_emulator();
  std::string errors;
  const auto image = assemble_com(R"(
  mov ah, 3Ch
  xor cx, cx
  mov dx, name
  int 21h
  mov bx, ax
  mov ah, 40h
  mov cx, 2
  mov dx, text
  int 21h
  mov ah, 3Eh
  int 21h
  mov ah, 3Ch
  xor cx, cx
  mov dx, root
  int 21h
  hlt
name: db 'OUT.TXT', 0
root: db 'C:\ROOT.TXT', 0
text: db 'ok')",
                                  &errors);
  ASSERT_FALSE(image.empty()) << errors;
  rig.writeFile("prog.com", image);
  rig.emu->loadFILEtoEMULATE(rig.path("prog.com"));
  for (int i = 0; i < 200 && !rig.m.bTERMINATED; ++i) doStep(rig.m);
  ASSERT_TRUE(rig.m.bTERMINATED);
  std::ifstream in(rig.folder.output_dir() / "OUT.TXT", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "ok");
  EXPECT_TRUE(fs::exists(rig.folder.vdrive_dir() / "C" / "ROOT.TXT"));
}

TEST(FreshProgramFolder, AFileInThePlaceOfTheOutputFolderDoesNotStopTheSetUp) {
  EmulatorRig rig;
  std::ofstream(rig.folder.output_dir()) << "a file";
  rig.emu->start_emulator();
  EXPECT_TRUE(fs::is_regular_file(rig.folder.output_dir()));
  EXPECT_TRUE(fs::is_directory(rig.folder.vdrive_dir() / "C"));
  EXPECT_EQ(rig.wordAt(0x21 * 4 + 2), 0xF400) << "the set-up went on: the vector table is loaded";
}

}  // namespace
}  // namespace zx::test
