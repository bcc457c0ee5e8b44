// Whole programs from the editor text to a running machine: each output type
// is compiled by the compile session, its file is checked by an MZ header
// parser of its own and by Debian's ndisasm (when installed), then the
// emulator's loader loads it and our processor runs it to a known result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "assembler/compile_session.h"
#include "assembler/writers.h"
#include "foundation/program_runs.h"
#include "mz_file.h"
#include "cpu/executor.h"
#include "emulator/emulator_fixture.h"

namespace zx {
namespace {

namespace fs = std::filesystem;
using testing_asm::MzFile;
using testing_asm::parse_mz;

// Reads the whole file as raw bytes, opened in binary mode so no line-ending translation happens.
std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The same read as read_file, returned as a string for ndisasm's text output.
std::string read_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// ---- ndisasm -------------------------------------------------------------------------------

bool have_ndisasm() { return testing::program_runs("ndisasm -v"); }

// The instructions ndisasm reads in `bytes` from `origin` on, one per line.
std::vector<std::string> disassemble(const testing::TempFolder& dir, const std::vector<std::uint8_t>& bytes,
                                     unsigned origin) {
  // Both files have fixed names in the test's folder, so each call replaces the previous code.bin
  // and code.dis.
  const fs::path in = dir / "code.bin", out = dir / "code.dis";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // -b 16 decodes 16-bit code, and -o makes addresses and absolute operands read as they do at the
  // program's origin. stderr goes into the same file.
  const std::string cmd =
      "ndisasm -b 16 -o " + std::to_string(origin) + " '" + in.string() + "' > '" + out.string() + "' 2>&1";
  // A failed run yields one line that matches no expected listing, so the comparison fails and
  // shows why.
  if (std::system(cmd.c_str()) != 0) return {"ndisasm failed"};
  std::vector<std::string> lines;
  std::istringstream s(read_text(out));
  for (std::string line; std::getline(s, line);) {
    // "00000100  B83412            mov ax,0x1234"
    std::istringstream l(line);
    std::string offset, hex, rest;
    // Skips the offset and hex columns; the rest of the line, with its leading spaces removed, is
    // the instruction text.
    l >> offset >> hex;
    std::getline(l, rest);
    rest.erase(0, rest.find_first_not_of(' '));
    lines.push_back(rest);
  }
  return lines;
}

// ---- the rig -------------------------------------------------------------------------------

// Hands the written file to the real emulator.
struct EmulatorHandOver : CompileHandOver {
  test::EmulatorRig& rig;
  // File names, not paths, of each load in order, so a test can check which output was handed
  // over.
  std::vector<std::string> loaded;
  explicit EmulatorHandOver(test::EmulatorRig& r) : rig(r) {}
  void load_into_emulator(const std::string& path, bool show) override {
    loaded.push_back(fs::path(path).filename().string());
    rig.emu->loadFILEtoEMULATE(path, true, show);
  }
};

class OutputFiles : public ::testing::Test {
 protected:
  test::EmulatorRig rig;
  Assembler a;
  EmulatorHandOver hand_over{rig};
  ScriptedPrompter answers;

  // The emulator is started once per test before anything is compiled, so a load can go straight
  // into it.
  OutputFiles() { rig.emu->start_emulator(); }

  // Compile and emulate, as the editor's "emulate" does.
  CompileSession::Result compile(const std::string& text, const std::string& source = "prog.asm") {
    CompileRequest r;
    r.text = text;
    // Both load and show are requested, so a compile that writes a file ends by passing it to
    // hand_over.
    r.bLOAD = r.bSHOW = true;
    r.source_file = rig.dir / source;
    CompileHooks h;
    h.prompter = &answers;
    h.hand_over = &hand_over;
    // A constant clock keeps anything the session derives from time the same on every run.
    h.clock = [] { return 1.0; };
    CompileSession s(a, rig.folder, r, h);
    return s.run_to_end();
  }
  // Runs the loaded program until it halts (at most `steps` instructions).
  void run(int steps = 10000) {
    // Stops after the first step that sets bTERMINATED, or after steps instructions. The EXPECT
    // then flags a program that never halted.
    for (int i = 0; i < steps && !rig.m.bTERMINATED; ++i) doStep(rig.m);
    EXPECT_TRUE(rig.m.bTERMINATED) << "the program did not halt";
  }
  fs::path out(const std::string& name) const { return rig.folder.output_dir() / name; }
  // Returns an empty string on success. When no output file name was set, the status lines are
  // appended so the failure shows why.
  std::string errors() const {
    std::string s;
    for (const auto& e : a.report.lstErr) s += e + "\n";
    if (a.sOUTPUT_FILE.empty()) {
      s += "no file written:\n";
      for (const auto& e : a.report.lstStatus) s += e + "\n";
    }
    return s;
  }
};

TEST_F(OutputFiles, ComProgramAtOrg100h) {
  compile(
      "org 100h\n"
      "mov ax, 1234h\n"
      "mov cx, value\n"
      "add ax, cx\n"
      "mov result, ax\n"
      "hlt\n"
      "value dw 1111h\n"
      "result dw 0\n");
  ASSERT_EQ(errors(), "");
  const auto bytes = read_file(out("prog.com_"));
  // 13 code bytes (3 for mov ax, 4 for mov cx from memory, 2 for add, 3 for mov to memory, 1 for
  // hlt) plus the two data words.
  ASSERT_EQ(bytes.size(), 17u);
  if (have_ndisasm()) {
    // Only the 13 code bytes are decoded: value sits at 100h + 13 = 10Dh and result at 10Fh, and
    // the memory operands must show these addresses.
    EXPECT_EQ(disassemble(rig.dir, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 13), 0x100),
              (std::vector<std::string>{"mov ax,0x1234", "mov cx,[0x10d]", "add ax,cx", "mov [0x10f],ax", "hlt"}));
  }
  EXPECT_EQ(hand_over.loaded, std::vector<std::string>{"prog.com_"});
  run();
  // 1234h + 1111h = 2345h, left in AX by the add.
  EXPECT_EQ(rig.u(rig.m.get_AX()), 0x2345);
  // The same sum stored at offset 10Fh, read at linear 7000h plus the offset, where the test
  // expects offset 0 of the program to be.
  EXPECT_EQ(rig.wordAt(0x7000 + 0x10F), 0x2345);
}

TEST_F(OutputFiles, ExeWithTwoSegmentsAStackAndRelocations) {
  compile(
      "data segment\n"
      "  value dw 1234h\n"
      "  copy dw 0\n"
      "data ends\n"
      "stack segment stack\n"
      "  dw 64 dup(0)\n"
      "stack ends\n"
      "code segment\n"
      "start:\n"
      "  mov ax, data\n"
      "  mov ds, ax\n"
      "  mov ax, value\n"
      "  push ax\n"
      "  pop bx\n"
      "  mov copy, bx\n"
      "  mov dx, stack\n"
      "  hlt\n"
      "code ends\n"
      "end start\n");
  ASSERT_EQ(errors(), "");
  const auto bytes = read_file(out("prog.exe_"));
  std::string fault;
  const auto mz = parse_mz(bytes, fault);
  ASSERT_TRUE(mz) << fault;
  // data at paragraph 0 (4 bytes, padded), stack at paragraph 1 (128 bytes), code at paragraph 9.
  EXPECT_EQ(mz->header_paragraphs, 32);
  EXPECT_EQ(mz->ss, 1);
  EXPECT_EQ(mz->sp, 128);
  EXPECT_EQ(mz->cs, 9);
  EXPECT_EQ(mz->ip, 0);
  // Offset 1 is the immediate of mov ax,data. Offset 0Fh is that of mov dx,stack: 3+2+3+1+1+4 = 14
  // bytes of earlier code, plus its own opcode byte.
  EXPECT_EQ(mz->relocations,
            (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{9, 1}, {9, 0x0F}}));
  if (have_ndisasm()) {
    // Code starts at paragraph 9, image offset 90h, and its segment immediates still show the
    // unrelocated paragraphs 0 and 1.
    const std::vector<std::uint8_t> code(mz->image.begin() + 0x90, mz->image.end());
    EXPECT_EQ(disassemble(rig.dir, code, 0),
              (std::vector<std::string>{"mov ax,0x0", "mov ds,ax", "mov ax,[0x0]", "push ax", "pop bx",
                                        "mov [0x2],bx", "mov dx,0x1", "hlt"}));
  }
  run();
  const std::uint16_t load = 0x710;  // the loader's load segment
  EXPECT_EQ(rig.u(rig.m.DS), load);
  // DS holds data's paragraph 0 and SS holds stack's paragraph 1, each added to the load segment.
  EXPECT_EQ(rig.u(rig.m.SS), load + 1);
  EXPECT_EQ(rig.u(rig.m.SP), 128);
  EXPECT_EQ(rig.u(rig.m.get_BX()), 0x1234);
  EXPECT_EQ(rig.u(rig.m.get_DX()), load + 1) << "the relocated segment word";
  // copy is at offset 2 of the data segment, so the word pushed from value and popped into BX was
  // stored there.
  EXPECT_EQ(rig.wordAt(load * 16 + 2), 0x1234);
}

TEST_F(OutputFiles, ManyRelocationsGrowTheHeaderByWholeParagraphs) {
  std::string text = "data segment\nvalue dw 7\ndata ends\ncode segment\nstart:\n";
  for (int i = 0; i < 130; ++i) text += "mov ax, data\n";
  text += "mov ds, ax\nmov bx, value\nhlt\ncode ends\nend start\n";
  compile(text);
  ASSERT_EQ(errors(), "");
  const auto bytes = read_file(out("prog.exe_"));
  std::string fault;
  const auto mz = parse_mz(bytes, fault);
  ASSERT_TRUE(mz) << fault;
  EXPECT_EQ(mz->relocation_count, 130);
  EXPECT_EQ(mz->header_paragraphs, 35) << "1Eh + 130 x 4 = 226h bytes, rounded up to 230h";
  // 16 bytes for the padded data segment, 3 for each mov ax,data, 2 for mov ds,ax, 4 for mov bx
  // from memory and 1 for hlt.
  EXPECT_EQ(mz->image.size(), 16u + 130 * 3 + 2 + 4 + 1);
  // B8 is the opcode of mov ax,imm16, so the larger header neither shifted nor overwrote the start
  // of the code.
  EXPECT_EQ(mz->image[16], 0xB8) << "the first code byte is intact";
  run();
  EXPECT_EQ(rig.u(rig.m.get_BX()), 7);
  EXPECT_EQ(rig.u(rig.m.DS), 0x710);
}

TEST_F(OutputFiles, BinWithItsSideFile) {
  compile(
      "#make_bin#\n"
      "#LOAD_SEGMENT=0800#\n"
      "#LOAD_OFFSET=0000#\n"
      "#AL=05#\n"
      "#BL=07#\n"
      "mov cl, al\n"
      "add cl, bl\n"
      "hlt\n");
  ASSERT_EQ(errors(), "");
  const auto bytes = read_file(out("prog.bin_"));
  // 8A C8 is mov cl,al, 02 CB is add cl,bl and F4 is hlt; the file is the bare code with no
  // header.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x8A, 0xC8, 0x02, 0xCB, 0xF4}));
  ASSERT_TRUE(fs::exists(out("prog.binf")));
  if (have_ndisasm()) {
    EXPECT_EQ(disassemble(rig.dir, bytes, 0), (std::vector<std::string>{"mov cl,al", "add cl,bl", "hlt"}));
  }
  run();
  EXPECT_EQ(rig.u(rig.m.CS), 0x800);
  // IP stays on the HLT byte at offset 4, and CL = 05h + 07h = 0Ch from the AL and BL directives.
  EXPECT_EQ(rig.u(rig.m.IP), 4);
  EXPECT_EQ(rig.m.CL, 0x0C);
}

TEST_F(OutputFiles, BootSectorAt7C00h) {
  compile(
      "#make_boot#\n"
      "org 7c00h\n"
      "mov ax, cs\n"
      "mov bx, marker\n"
      "hlt\n"
      "marker dw 55AAh\n");
  ASSERT_EQ(errors(), "");
  const auto bytes = read_file(out("prog.bin_"));
  // 2 bytes for mov ax,cs, 4 for mov bx from memory and 1 for hlt, then the marker word, which
  // puts marker at 7C07h.
  ASSERT_EQ(bytes.size(), 9u);
  if (have_ndisasm()) {
    EXPECT_EQ(disassemble(rig.dir, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 7), 0x7C00),
              (std::vector<std::string>{"mov ax,cs", "mov bx,[0x7c07]", "hlt"}));
  }
  run();
  // With CS 0, the org 7C00h offsets are also the linear addresses of the code.
  EXPECT_EQ(rig.u(rig.m.CS), 0);
  EXPECT_EQ(rig.u(rig.m.IP), 0x7C06) << "on the HLT byte";
  EXPECT_EQ(rig.u(rig.m.get_BX()), 0x55AA);
}

}  // namespace
}  // namespace zx
