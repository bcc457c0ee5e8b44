// Program loaders: .com, MZ .exe, .bin with .binf, boot sectors and floppy images.
#include <gtest/gtest.h>

#include "emulator_fixture.h"

namespace zx::test {
namespace {

class Loaders : public ::testing::Test, public EmulatorRig {
 protected:
  Loaders() { emu->start_emulator(); }
  // Checks the padding that each loader leaves right after the loaded bytes: twenty NOPs (90h) and
  // then a HLT (F4h), so a program that runs off its end stops instead of running into stale
  // memory.
  void expectNopsAndHalt(int32_t a) {
    for (int i = 0; i < 20; ++i) EXPECT_EQ(at(a + i), 0x90) << "NOP " << i;
    EXPECT_EQ(at(a + 20), 0xF4);
  }
};

// Segment 0700h is linear 7000h, so the program's first byte lands at 0700:0100 = 7100h and its
// last, C3h, at 7103h.
TEST_F(Loaders, ComProgram) {
  writeFile("prog.com", {0xB8, 0x01, 0x00, 0xC3});
  // Set beforehand so the check further down shows that the load clears it.
  m.bTERMINATED = true;
  emu->loadFILEtoEMULATE(path("prog.com"));
  EXPECT_EQ(u(m.CS), 0x700);
  EXPECT_EQ(u(m.DS), 0x700);
  EXPECT_EQ(u(m.ES), 0x700);
  EXPECT_EQ(u(m.SS), 0x700);
  EXPECT_EQ(u(m.IP), 0x100);
  EXPECT_EQ(u(m.SP), 0xFFFE);
  // CX is the file's length, 4 bytes.
  EXPECT_EQ(u(m.get_CX()), 4);
  EXPECT_EQ(u(m.get_AX()), 0);
  // A zero word at the top of the stack means a near RET jumps to 0700:0000, where the CD 20 (INT
  // 20h) checked next ends the program.
  EXPECT_EQ(wordAt(0x7000 + 0xFFFE), 0);
  EXPECT_EQ(at(0x7000), 0xCD);
  EXPECT_EQ(at(0x7001), 0x20);
  EXPECT_EQ(at(0x7100), 0xB8);
  EXPECT_EQ(at(0x7103), 0xC3);
  expectNopsAndHalt(0x7104);
  // With no parameters the tail at 0700:0080 is a length of 0 followed only by the 0Dh terminator.
  EXPECT_EQ(at(0x7080), 0x00);
  EXPECT_EQ(at(0x7081), 0x0D);
  EXPECT_FALSE(m.bTERMINATED);
  EXPECT_TRUE(emu->bCOM_LOADED);
  EXPECT_EQ(emu->sOpenedExecutable, path("prog.com"));
  EXPECT_EQ(view.caption, "emulator: prog.com");
  EXPECT_EQ(emu->lPROG_LOADED_AT_ADR, 0x7000);
  EXPECT_EQ(emu->lPROG_LOADED_AT_OFFSET, 0x100);
  // 0202h is IF set plus bit 1, which is always 1 in the 8086 flags word.
  EXPECT_EQ(getFLAGS_REGISTER16(m), 0x0202);
}

TEST_F(Loaders, CommandTail) {
  writeFile("prog.com", {0xC3});
  emu->sCOMMAND_LINE_PARAMETERS = " abc";
  emu->loadFILEtoEMULATE(path("prog.com"));
  // Length byte 4 for " abc", then the four characters, then 0Dh.
  const uint8_t expected[] = {0x04, 0x20, 0x61, 0x62, 0x63, 0x0D};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(at(0x7080 + i), expected[i]) << i;
}

TEST_F(Loaders, ALongCommandTailNeverReachesTheProgram) {
  writeFile("prog.com", {0xC3});
  emu->sCOMMAND_LINE_PARAMETERS = " " + std::string(300, 'x');
  emu->loadFILEtoEMULATE(path("prog.com"));
  // The 301 characters are cut to 126, so the last one sits at 7080h + 126 = 70FEh and the 0Dh at
  // 70FFh. The program at 7100h is untouched.
  EXPECT_EQ(at(0x7080), 126);
  EXPECT_EQ(at(0x7080 + 126), 'x');
  EXPECT_EQ(at(0x70FF), 0x0D);
  EXPECT_EQ(at(0x7100), 0xC3);
}

// An MZ file: header of 3 paragraphs, two relocations, entry CS:IP = 0000:0004, SS:SP = 0010:0100.
std::vector<uint8_t> mzFile(uint16_t relocCount = 2, uint16_t headerParas = 3, uint16_t relocAt = 0x20,
                            uint16_t relocSeg = 0, uint16_t relocOff = 1) {
  // 48 zero bytes hold the 3-paragraph header, so the image that follows starts at file offset 48,
  // which is where the loader looks for it.
  std::vector<uint8_t> f(48, 0);
  auto put = [&](size_t at, uint16_t v) {
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  f[0] = 'M';
  f[1] = 'Z';
  // Header fields as word offsets: 06h relocation count, 08h header size in paragraphs, 0Eh SS,
  // 10h SP, 14h IP, 16h CS, 18h offset of the relocation table.
  put(0x06, relocCount);
  put(0x08, headerParas);
  put(0x0E, 0x0010);
  put(0x10, 0x0100);
  put(0x14, 0x0004);
  put(0x16, 0x0000);
  put(0x18, relocAt);
  // The table at 20h holds offset:segment pairs. They point at image offsets 1 and 6, the operand
  // of MOV AX,1234h and the word 0001h.
  put(0x20, relocOff);
  put(0x22, relocSeg);
  put(0x24, 0x0006);
  put(0x26, 0x0000);
  // The image is 9 bytes: MOV AX,1234h, three NOPs, the word 0001h, HLT.
  for (uint8_t b : {0xB8, 0x34, 0x12, 0x90, 0x90, 0x90, 0x01, 0x00, 0xF4}) f.push_back(b);
  return f;
}

TEST_F(Loaders, MzProgramWithRelocations) {
  writeFile("prog.exe", mzFile());
  emu->sCOMMAND_LINE_PARAMETERS = " x";
  emu->loadFILEtoEMULATE(path("prog.exe"));
  // The image is loaded at 0710h, 10h paragraphs past the 0700h block. So CS = 0 + 710h and SS =
  // 10h + 710h = 720h, while DS and ES point at the 0700h block.
  EXPECT_EQ(u(m.CS), 0x710);
  EXPECT_EQ(u(m.IP), 0x0004);
  EXPECT_EQ(u(m.SS), 0x720);
  EXPECT_EQ(u(m.SP), 0x0100);
  EXPECT_EQ(u(m.DS), 0x700);
  EXPECT_EQ(u(m.ES), 0x700);
  // CX is the image length, 9 bytes.
  EXPECT_EQ(u(m.get_CX()), 9);
  // Each relocated word gets the load segment added: 1234h + 710h and 0001h + 710h.
  EXPECT_EQ(wordAt(0x7101), 0x1234 + 0x710);
  EXPECT_EQ(wordAt(0x7106), 0x0001 + 0x710);
  EXPECT_EQ(at(0x7000), 0xCD);
  EXPECT_EQ(at(0x7001), 0x20);
  expectNopsAndHalt(0x7109);
  // The " x" tail has length 2.
  EXPECT_EQ(at(0x7080), 2);
  EXPECT_FALSE(emu->bCOM_LOADED);
  // The image starts at linear 7100h, not 7000h as for a .com.
  EXPECT_EQ(emu->lPROG_LOADED_AT_ADR, 0x7100);
}

// 0700:0080 is linear 7080h. The DTA value set beforehand stands for one left over from an earlier
// run.
TEST_F(Loaders, EveryLoadPutsTheDtaBackAt0700_0080) {
  writeFile("prog.com", {0xC3});
  writeFile("prog.exe", mzFile());
  for (const char* name : {"prog.com", "prog.exe"}) {
    s.dos.lDTA_ADDRESS = 0x12340;
    emu->loadFILEtoEMULATE(path(name));
    EXPECT_EQ(s.dos.lDTA_ADDRESS, 0x7080) << name;
  }
}

struct BadMz {
  std::string name;
  std::vector<uint8_t> file;
  std::string message;
};

class BadMzFiles : public Loaders, public ::testing::WithParamInterface<BadMz> {};

TEST_P(BadMzFiles, AreRefusedAndNothingIsLoaded) {
  writeFile("bad.exe", GetParam().file);
  emu->sOpenedExecutable = "before";
  emu->loadFILEtoEMULATE(path("bad.exe"));
  ASSERT_FALSE(texts().empty());
  EXPECT_NE(texts().back().find(GetParam().message), std::string::npos) << texts().back();
  // A refused file leaves memory, the opened name, CS (50h, as it was before the load) and the
  // disassembly list as they were.
  EXPECT_EQ(at(0x7100), 0);
  EXPECT_EQ(at(0x7000), 0);
  EXPECT_EQ(emu->sOpenedExecutable, "before");
  EXPECT_EQ(u(m.CS), 0x50);
  EXPECT_TRUE(emu->bDIS_LIST_ENABLED);
}

std::vector<uint8_t> withFirstByte(std::vector<uint8_t> f, uint8_t b) {
  f[0] = b;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Mz, BadMzFiles,
    ::testing::Values(
        BadMz{"too_small", std::vector<uint8_t>(31, 'M'), "exe file cannot possibly be less than 32 bytes"},
        BadMz{"no_signature", withFirstByte(mzFile(), 'X'), "exe signature not found!"},
        BadMz{"header_past_end", mzFile(2, 0x100), "executable load error:"},
        BadMz{"relocations_past_end", mzFile(200), "executable load error:"},
        BadMz{"relocation_table_past_end", mzFile(2, 3, 0xFFF0), "executable load error:"},
        BadMz{"relocation_outside_memory", mzFile(2, 3, 0x20, 0xFFFF, 0xFFFF), "executable load error:"}),
    [](const auto& info) { return info.param.name; });

// The side file's lines end in CR LF, LF or a lone CR: each is read as a line.
class BinSideFileLineEnds : public Loaders, public ::testing::WithParamInterface<const char*> {};

TEST_P(BinSideFileLineEnds, BinWithSideFileAndMemRecords) {
  const std::string end = GetParam();
  std::string side;
  // Line order: CS, IP, then AL, AH, BL, BH, CL, CH, DL, DH, DS, ES, SI, DI, BP, CS, IP, SS, SP,
  // then the MEM records. The second CS:IP, 0800:0010, is where the program is loaded.
  for (const char* line : {"0800", "0010", "11", "22", "33", "44", "55", "66", "77", "88", "1000", "2000", "0003",
                           "0004", "0005", "0800", "0010", "3000", "FFF0", "MEM = 0900:0000, AA bb\t0C - A000,01 2-"})
    side += line + end;
  // Loaded at 0800:0010 = 8010h, so the padding starts at 8012h after the 2 bytes.
  writeFile("img.bin", {0xEB, 0xFE});
  dir.write("img.binf", side);
  emu->loadFILEtoEMULATE(path("img.bin"));
  EXPECT_EQ(at(0x8010), 0xEB);
  expectNopsAndHalt(0x8012);
  EXPECT_EQ(u(m.get_AX()), 0x2211);
  EXPECT_EQ(u(m.get_BX()), 0x4433);
  EXPECT_EQ(u(m.get_CX()), 0x6655);
  EXPECT_EQ(u(m.get_DX()), 0x8877);
  EXPECT_EQ(u(m.DS), 0x1000);
  EXPECT_EQ(u(m.ES), 0x2000);
  EXPECT_EQ(u(m.SI), 3);
  EXPECT_EQ(u(m.DI), 4);
  EXPECT_EQ(u(m.BP), 5);
  EXPECT_EQ(u(m.CS), 0x800);
  EXPECT_EQ(u(m.IP), 0x10);
  EXPECT_EQ(u(m.SS), 0x3000);
  EXPECT_EQ(u(m.SP), 0xFFF0);
  // In the MEM line, bytes are split by spaces, commas or tabs in either case of hex, and "-" ends
  // a record. The record "A000" with no colon puts 01h and 02h at A000h, and the trailing "-" with
  // nothing after it is accepted.
  EXPECT_EQ(at(0x9000), 0xAA);
  EXPECT_EQ(at(0x9001), 0xBB);
  EXPECT_EQ(at(0x9002), 0x0C);
  EXPECT_EQ(at(0xA000), 0x01);
  EXPECT_EQ(at(0xA001), 0x02);
  EXPECT_EQ(emu->lPROG_LOADED_AT_OFFSET, 0x10);
}

INSTANTIATE_TEST_SUITE_P(Ends, BinSideFileLineEnds, ::testing::Values("\r\n", "\n", "\r"),
                         [](const auto& info) {
                           const std::string end = info.param;
                           return end == "\r\n" ? std::string("crlf") : end == "\n" ? "lf" : "lone_cr";
                         });

TEST_F(Loaders, AMemAddressOfMoreThanFourDigitsIsAWrongRecord) {
  writeFile("img.bin", {0x90});
  dir.write("img.binf",
            "0800\n0000\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0800\n0\n0\n0\n"
            "MEM=0900:0000,11-10000:0000,22-0901:0000,33\n");
  m.MEMORY[0] = 0x5A;
  emu->loadFILEtoEMULATE(path("img.bin"));
  // The first record, 0900:0000, is written. The five-digit segment 10000h is not wrapped to 0, so
  // byte 0 keeps 5Ah.
  EXPECT_EQ(at(0x9000), 0x11);
  EXPECT_EQ(at(0), 0x5A);
  EXPECT_EQ(at(0x9010), 0) << "processing ends at the bad record";
  EXPECT_EQ(texts().back().rfind("wrong record for MEM=... in .binf file\r\n", 0), 0u);
}

TEST_F(Loaders, AShortSideFileKeepsThisLoadsRegisters) {
  std::filesystem::remove(dir / "default.binf");
  writeFile("a.bin", {0x90});
  m.set_BX(5);
  // With no side file the bytes go to CS:IP. CS 0800h keeps them clear of the low area that the
  // load-area check refuses.
  m.CS = 0x800;
  emu->loadFILEtoEMULATE(path("a.bin"));  // no side file: keeps BX = 5
  EXPECT_EQ(u(m.get_BX()), 5);
  m.set_BX(7);
  writeFile("b.bin", {0x90});
  dir.write("b.binf", "0900\n0020\n11\n22\n");
  emu->loadFILEtoEMULATE(path("b.bin"));
  // The four-line file gives only CS and IP: 11 and 22 do not reach AL and AH, and BX keeps the 7
  // set after the first load.
  EXPECT_EQ(u(m.get_BX()), 7) << "never the registers of an earlier load";
  EXPECT_EQ(u(m.get_AX()), 0);
  EXPECT_EQ(u(m.CS), 0x900);
  EXPECT_EQ(u(m.IP), 0x20);
  EXPECT_EQ(at(0x9020), 0x90);
}

TEST_F(Loaders, BinWithoutAnySideFileLoadsAtCsIp) {
  std::filesystem::remove(dir / "default.binf");
  // A name without an extension also takes the .bin path.
  writeFile("img", {0x42});
  Reset_CPU_State(m);
  m.CS = 0x0800;
  m.IP = 0x0005;
  m.SI = 0x1234;
  emu->loadFILEtoEMULATE(path("img"));
  // CS:IP 0800:0005 is linear 8005h. With no side file, CS, IP and the other registers stay as
  // they were.
  EXPECT_EQ(at(0x8005), 0x42);
  EXPECT_EQ(u(m.CS), 0x800);
  EXPECT_EQ(u(m.IP), 5);
  EXPECT_EQ(u(m.SI), 0x1234);
}

TEST_F(Loaders, DefaultSideFileAndTheLoadAreaCheck) {
  writeFile("img.xyz", {0x42});  // any other extension: the .bin path with default.binf
  emu->loadFILEtoEMULATE(path("img.xyz"));
  // default.binf puts the load at 0100:0000 = 1000h.
  EXPECT_EQ(at(0x1000), 0x42);
  EXPECT_EQ(u(m.CS), 0x100);
  writeFile("low.bin", {0x43});
  // CS:IP 0000:0100 falls in the low memory area. The refusal is shown, and the byte then goes to
  // 0100:0000 instead.
  dir.write("low.binf", "0000\n0100\n");
  emu->loadFILEtoEMULATE(path("low.bin"));
  ASSERT_FALSE(prompts.asked.empty());
  EXPECT_EQ(prompts.asked.back().rfind("message: can not load in this memory area!", 0), 0u);
  EXPECT_EQ(at(0x1000), 0x43);
  EXPECT_EQ(u(m.CS), 0x100);
  EXPECT_EQ(u(m.IP), 0);
}

TEST_F(Loaders, BootSectorAndFloppyImageBootAt7C00) {
  std::vector<uint8_t> sector(600, 0x11);
  // Byte 511 is the last of the first sector, so it lands at 7C00h + 1FFh = 7DFFh.
  sector[511] = 0x55;
  writeFile("disk.boot", sector);
  emu->loadFILEtoEMULATE(path("disk.boot"));
  EXPECT_EQ(u(m.CS), 0);
  EXPECT_EQ(u(m.IP), 0x7C00);
  EXPECT_EQ(u(m.SS), 0);
  EXPECT_EQ(at(0x7DFF), 0x55);
  // The 88 bytes past 512 are not loaded: the padding follows the sector at 7E00h.
  expectNopsAndHalt(0x7E00);
  EXPECT_EQ(emu->lPROG_LOADED_AT_OFFSET, 0x7C00);

  // A 1,474,560-byte image (1.44 MB). Its second sector starts with 77h, which must not appear at
  // 7E00h.
  std::vector<uint8_t> image(1474560, 0);
  image[0] = 0xFA;
  image[511] = 0xAA;
  image[512] = 0x77;
  writeFile("FLOPPY_1", image);
  emu->loadFILEtoEMULATE(path("FLOPPY_1"));
  EXPECT_EQ(u(m.CS), 0);
  EXPECT_EQ(u(m.IP), 0x7C00);
  EXPECT_EQ(at(0x7C00), 0xFA);
  EXPECT_EQ(at(0x7DFF), 0xAA);
  EXPECT_EQ(at(0x7E00), 0x90) << "only the first sector is loaded";
}

TEST_F(Loaders, SourceFilesOpenInTheEditor) {
  // The extension is matched in any case. A source file is opened in the editor, and nothing is
  // loaded into memory.
  dir.write("x.AsM", "nop");
  m.MEMORY[0x7100] = 0x33;
  emu->loadFILEtoEMULATE(path("x.AsM"));
  EXPECT_EQ(view.calls.back(), "openSourceFile " + path("x.AsM"));
  EXPECT_EQ(at(0x7100), 0x33);
}

TEST_F(Loaders, MissingFileAndNoPath) {
  emu->loadFILEtoEMULATE(path("none.com"));
  EXPECT_EQ(texts().back(), "file not found:\r\n" + path("none.com"));
  // No answer to the path prompt: the empty path asks for one, and the load gives up.
  prompts.inputs.push_back(std::nullopt);
  emu->loadFILEtoEMULATE("");
  EXPECT_EQ(prompts.asked.back(), "input: file path?");
  // A folder named like a program is refused, because only regular files are read.
  std::filesystem::create_directory(dir / "folder.com");
  emu->loadFILEtoEMULATE(path("folder.com"));
  EXPECT_EQ(texts().back(), "cannot load the file:\r\n" + path("folder.com") + "\r\nnot a regular file")
      << "only regular files are read, and the refusal says why";
}

TEST_F(Loaders, TheLoadResetsTheRunAndReopensTheMemoryWindow) {
  writeFile("prog.com", {0xC3});
  view.memoryWindow = "0700:0100";
  emu->bRUN_UNTIL = true;
  // Recording and committing one step gives the step-back history an entry, so the check below
  // shows that the load clears it.
  emu->record_STEP();
  emu->commit_STEP();
  ASSERT_TRUE(emu->stepBack.canStepBack());
  d.iKB_BUFFER_COUNT = 2;
  emu->loadFILEtoEMULATE(path("prog.com"));
  EXPECT_EQ(view.memoryWindow, "0700:0100");
  EXPECT_FALSE(emu->bRUN_UNTIL);
  EXPECT_FALSE(emu->stepBack.canStepBack());
  EXPECT_FALSE(view.backEnabled);
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 0);
  EXPECT_EQ(view.calls.front(), "stopRunForLoad");
}

}  // namespace
}  // namespace zx::test
