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
#include "cpu/executor.h"
#include "emulator/emulator_fixture.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string read_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::uint16_t le16(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}

// ---- an MZ header parser of the test's own -------------------------------------------------

struct MzFile {
  std::uint16_t relocation_count = 0, header_paragraphs = 0, ss = 0, sp = 0, ip = 0, cs = 0;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> relocations;  // segment, offset
  std::vector<std::uint8_t> image;                                   // the load module
};

// The file as DOS would take it; "" or the first fault found.
std::optional<MzFile> parse_mz(const std::vector<std::uint8_t>& d, std::string& fault) {
  auto bad = [&](const std::string& f) {
    fault = f;
    return std::nullopt;
  };
  if (d.size() < 0x1C) return bad("shorter than a header");
  if (d[0] != 'M' || d[1] != 'Z') return bad("no MZ signature");
  const std::size_t last = le16(d, 2), pages = le16(d, 4);
  const std::size_t length = last == 0 ? pages * 512 : (pages - 1) * 512 + last;
  if (length != d.size()) return bad("length fields give " + std::to_string(length));
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < d.size(); i += 2) sum += d[i] | ((i + 1 < d.size() ? d[i + 1] : 0) << 8);
  if ((sum & 0xFFFF) != 0xFFFF) return bad("word checksum");
  MzFile f;
  f.relocation_count = le16(d, 6);
  f.header_paragraphs = le16(d, 8);
  f.ss = le16(d, 0x0E);
  f.sp = le16(d, 0x10);
  f.ip = le16(d, 0x14);
  f.cs = le16(d, 0x16);
  const std::size_t header = f.header_paragraphs * 16u, table = le16(d, 0x18);
  if (header > d.size()) return bad("header longer than the file");
  if (table + 4u * f.relocation_count > header) return bad("relocation table reaches into the code");
  f.image.assign(d.begin() + static_cast<long>(header), d.end());
  for (std::size_t i = 0; i < f.relocation_count; ++i) {
    const std::uint16_t off = le16(d, table + 4 * i), seg = le16(d, table + 4 * i + 2);
    if (seg * 16u + off + 2 > f.image.size()) return bad("relocation outside the image");
    f.relocations.emplace_back(seg, off);
  }
  if (f.cs * 16u + f.ip >= f.image.size()) return bad("entry point outside the image");
  if (f.ss * 16u + f.sp > f.image.size() + 0x10000) return bad("stack outside the image");
  return f;
}

// ---- ndisasm -------------------------------------------------------------------------------

bool have_ndisasm() { return std::system("ndisasm -h > /dev/null 2>&1") == 0 || fs::exists("/usr/bin/ndisasm"); }

// The instructions ndisasm reads in `bytes` from `origin` on, one per line.
std::vector<std::string> disassemble(const testing::TempFolder& dir, const std::vector<std::uint8_t>& bytes,
                                     unsigned origin) {
  const fs::path in = dir / "code.bin", out = dir / "code.dis";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const std::string cmd =
      "ndisasm -b 16 -o " + std::to_string(origin) + " '" + in.string() + "' > '" + out.string() + "' 2>&1";
  if (std::system(cmd.c_str()) != 0) return {"ndisasm failed"};
  std::vector<std::string> lines;
  std::istringstream s(read_text(out));
  for (std::string line; std::getline(s, line);) {
    // "00000100  B83412            mov ax,0x1234"
    std::istringstream l(line);
    std::string offset, hex, rest;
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

  OutputFiles() { rig.emu->start_emulator(); }

  // Compile and emulate, as the editor's "emulate" does.
  CompileSession::Result compile(const std::string& text, const std::string& source = "prog.asm") {
    CompileRequest r;
    r.text = text;
    r.bLOAD = r.bSHOW = true;
    r.source_file = rig.dir / source;
    CompileHooks h;
    h.prompter = &answers;
    h.hand_over = &hand_over;
    h.clock = [] { return 1.0; };
    CompileSession s(a, rig.folder, r, h);
    return s.run_to_end();
  }
  // Runs the loaded program until it halts (at most `steps` instructions).
  void run(int steps = 10000) {
    for (int i = 0; i < steps && !rig.m.bTERMINATED; ++i) doStep(rig.m);
    EXPECT_TRUE(rig.m.bTERMINATED) << "the program did not halt";
  }
  fs::path out(const std::string& name) const { return rig.folder.output_dir() / name; }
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
  ASSERT_EQ(bytes.size(), 17u);
  if (have_ndisasm()) {
    EXPECT_EQ(disassemble(rig.dir, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 13), 0x100),
              (std::vector<std::string>{"mov ax,0x1234", "mov cx,[0x10d]", "add ax,cx", "mov [0x10f],ax", "hlt"}));
  }
  EXPECT_EQ(hand_over.loaded, std::vector<std::string>{"prog.com_"});
  run();
  EXPECT_EQ(rig.u(rig.m.get_AX()), 0x2345);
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
  EXPECT_EQ(mz->relocations,
            (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{9, 1}, {9, 0x0F}}));
  if (have_ndisasm()) {
    const std::vector<std::uint8_t> code(mz->image.begin() + 0x90, mz->image.end());
    EXPECT_EQ(disassemble(rig.dir, code, 0),
              (std::vector<std::string>{"mov ax,0x0", "mov ds,ax", "mov ax,[0x0]", "push ax", "pop bx",
                                        "mov [0x2],bx", "mov dx,0x1", "hlt"}));
  }
  run();
  const std::uint16_t load = 0x710;  // the loader's load segment
  EXPECT_EQ(rig.u(rig.m.DS), load);
  EXPECT_EQ(rig.u(rig.m.SS), load + 1);
  EXPECT_EQ(rig.u(rig.m.SP), 128);
  EXPECT_EQ(rig.u(rig.m.get_BX()), 0x1234);
  EXPECT_EQ(rig.u(rig.m.get_DX()), load + 1) << "the relocated segment word";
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
  EXPECT_EQ(mz->image.size(), 16u + 130 * 3 + 2 + 4 + 1);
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
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x8A, 0xC8, 0x02, 0xCB, 0xF4}));
  ASSERT_TRUE(fs::exists(out("prog.binf")));
  if (have_ndisasm()) {
    EXPECT_EQ(disassemble(rig.dir, bytes, 0), (std::vector<std::string>{"mov cl,al", "add cl,bl", "hlt"}));
  }
  run();
  EXPECT_EQ(rig.u(rig.m.CS), 0x800);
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
  ASSERT_EQ(bytes.size(), 9u);
  if (have_ndisasm()) {
    EXPECT_EQ(disassemble(rig.dir, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 7), 0x7C00),
              (std::vector<std::string>{"mov ax,cs", "mov bx,[0x7c07]", "hlt"}));
  }
  run();
  EXPECT_EQ(rig.u(rig.m.CS), 0);
  EXPECT_EQ(rig.u(rig.m.IP), 0x7C06) << "on the HLT byte";
  EXPECT_EQ(rig.u(rig.m.get_BX()), 0x55AA);
}

}  // namespace
}  // namespace zx
