// The disassembler: its text, the pane's buffer contract, its lengths against the processor for
// every opcode and ModR/M byte, and its instruction boundaries and mnemonics against Debian's
// ndisasm on random code.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/executor.h"
#include "cpu/machine.h"
#include "foundation/messages.h"
#include "foundation/temp_folder.h"
#include "platform/disasm.h"

namespace zx {
namespace {

// ---- text ------------------------------------------------------------------------------------

struct TextCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* text;
};

class DisasmText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DisasmText, ReadsAsWritten) {
  const TextCase& c = GetParam();
  const DisassembledInstruction d =
      disassemble_one(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), 0x100);
  EXPECT_EQ(d.text, c.text);
  EXPECT_EQ(d.length, static_cast<int>(c.bytes.size()));
  EXPECT_TRUE(d.complete);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DisasmText,
    ::testing::Values(
        TextCase{"mov_ax_B800", {0xB8, 0x00, 0xB8}, "MOV AX, 0B800h"},
        TextCase{"mov_al_5", {0xB0, 0x05}, "MOV AL, 05h"},
        TextCase{"add_bx_si_disp8_neg", {0x00, 0x40, 0xFE}, "ADD [BX+SI-02h], AL"},
        TextCase{"mov_reg_disp16", {0x8B, 0x87, 0x34, 0x12}, "MOV AX, [BX+1234h]"},
        TextCase{"direct_address", {0x8B, 0x1E, 0x00, 0xA0}, "MOV BX, [0A000h]"},
        TextCase{"byte_ptr_immediate", {0xC6, 0x06, 0x10, 0x00, 0xFF}, "MOV BYTE PTR [0010h], 0FFh"},
        TextCase{"word_ptr_immediate", {0xC7, 0x46, 0x02, 0x34, 0x12}, "MOV WORD PTR [BP+02h], 1234h"},
        TextCase{"sign_extended_imm8", {0x83, 0xE8, 0xFF}, "SUB AX, 0FFFFh"},
        TextCase{"segment_store", {0x8C, 0xD8}, "MOV AX, DS"},
        TextCase{"jmp_short_back", {0xEB, 0xFE}, "JMP 0100h"},
        TextCase{"jz_forward", {0x74, 0x10}, "JE 0112h"},
        TextCase{"jcc_near", {0x0F, 0x85, 0x00, 0x01}, "JNE 0204h"},
        TextCase{"call_near", {0xE8, 0xFD, 0xFF}, "CALL 0100h"},
        TextCase{"call_far", {0x9A, 0x00, 0x01, 0x00, 0xF0}, "CALL 0F000h:0100h"},
        TextCase{"jmp_indirect_far", {0xFF, 0x2F}, "JMP DWORD PTR [BX]"},
        TextCase{"int_21", {0xCD, 0x21}, "INT 21h"},
        TextCase{"bios_trap", {0xFF, 0xFF, 0xCD, 0x10}, "BIOS INT 10h"},
        TextCase{"ff7_without_trap", {0xFF, 0xFF, 0x90}, "DB 0FFh, 0FFh, 90h"},
        TextCase{"segment_prefix", {0x26}, "ES:"},
        TextCase{"repeat_prefix", {0xF3}, "REP"},
        TextCase{"unknown_opcode", {0xD6}, "DB 0D6h"},
        TextCase{"two_byte_unknown", {0x0F, 0x05}, "DB 0Fh, 05h"},
        TextCase{"undefined_group_form", {0xFE, 0x10}, "DB 0FEh, 10h"},
        TextCase{"test_f6_1_whole_operand", {0xF6, 0x8F, 0x34, 0x12}, "DB 0F6h, 8Fh, 34h, 12h"},
        TextCase{"shift_count", {0xC1, 0xE0, 0x04}, "SHL AX, 04h"},
        TextCase{"shift_by_cl", {0xD2, 0x2F}, "SHR BYTE PTR [BX], CL"},
        TextCase{"imul_three_operands", {0x6B, 0xC3, 0xFE}, "IMUL AX, BX, 0FFFEh"},
        TextCase{"enter", {0xC8, 0x08, 0x00, 0x01}, "ENTER 0008h, 01h"},
        TextCase{"push_imm8", {0x6A, 0x80}, "PUSH 0FF80h"},
        TextCase{"out_dx", {0xEE}, "OUT DX, AL"},
        TextCase{"fpu_memory", {0xDD, 0x06, 0x00, 0x02}, "FLD QWORD PTR [0200h]"},
        TextCase{"fpu_registers", {0xDC, 0xC1}, "FADD ST(1), ST"},
        TextCase{"fpu_no_instruction", {0xD9, 0x0F}, "DB 0D9h, 0Fh"},
        TextCase{"fnstsw_ax", {0xDF, 0xE0}, "FNSTSW AX"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Disasm, CutOffInstructionIsMarkedIncomplete) {
  const uint8_t code[] = {0xB8, 0x34};
  const DisassembledInstruction d = disassemble_one(code, 2, 0);
  EXPECT_EQ(d.length, 3);
  EXPECT_FALSE(d.complete);
}

// ---- the pane's buffer contract ---------------------------------------------------------------

TEST(DisasmBuffers, LinesEndWithLineFeedsThenZeroAndOffsetsRise) {
  const uint8_t code[] = {0x26, 0x8B, 0x07, 0xB8, 0x00, 0xB8, 0x90, 0xCD};
  char text[200];
  int32_t offsets[10];
  const int32_t n = disassemble(text, sizeof text, offsets, 10, code, sizeof code, 0x100);
  ASSERT_EQ(n, 5);
  EXPECT_STREQ(text, "ES:\nMOV AX, [BX]\nMOV AX, 0B800h\nNOP\nINT 00h\n");
  EXPECT_EQ(std::vector<int32_t>(offsets, offsets + n), (std::vector<int32_t>{0, 1, 3, 6, 7}));
}

TEST(DisasmBuffers, NeverWritesPastTheTextBufferOrTheOffsetTable) {
  std::vector<uint8_t> code(201, 0x90);
  // Guard bytes around both buffers.
  std::vector<char> text(64 + 32, '#');
  std::vector<int32_t> offsets(5 + 4, -7);
  const int32_t n = disassemble(text.data() + 16, 64, offsets.data() + 2, 5, code.data(), 201, 0);
  EXPECT_EQ(n, 5) << "the offset table holds five lines";
  for (int i = 0; i < 16; ++i) EXPECT_EQ(text[i], '#');
  for (size_t i = 16 + 64; i < text.size(); ++i) EXPECT_EQ(text[i], '#');
  EXPECT_EQ(offsets[0], -7);
  EXPECT_EQ(offsets[1], -7);
  EXPECT_EQ(offsets[7], -7);

  const int32_t m = disassemble(text.data() + 16, 10, offsets.data() + 2, 5, code.data(), 201, 0);
  EXPECT_EQ(m, 2) << "two lines \"NOP\\n\" and the zero byte fit ten bytes";
  EXPECT_STREQ(text.data() + 16, "NOP\nNOP\n");
  for (size_t i = 16 + 64; i < text.size(); ++i) EXPECT_EQ(text[i], '#');
}

TEST(DisasmBuffers, WholeCodeWindowOfTheLargestKindFitsTheBuffers) {
  // 201 bytes of the longest text per byte still fit 4001 bytes and 201 lines.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    uint8_t code[201];
    for (auto& b : code) b = static_cast<uint8_t>(rng());
    char text[4001];
    int32_t offsets[201];
    const int32_t n = disassemble(text, sizeof text, offsets, 201, code, 201, 0);
    int32_t covered = 0;
    for (int32_t i = 0; i < n; ++i) {
      covered = offsets[i] + disassemble_one(code + offsets[i], 201 - offsets[i], 0).length;
    }
    EXPECT_GE(covered, 201) << "every byte of the window is on a line";
  }
}

// ---- lengths against the processor --------------------------------------------------------

// What a step changed: registers, flags, FPU and the bytes it wrote.
struct Outcome {
  std::array<int32_t, 17> regs{};
  std::array<int8_t, FLAG_COUNT> flags{};
  std::array<uint8_t, FPU_STATE_SIZE> fpu{};
  std::vector<std::pair<int32_t, uint8_t>> writes;
  bool operator==(const Outcome&) const = default;
};

class WriteLog : public MachineHooks {
 public:
  std::vector<std::pair<int32_t, uint8_t>> old;  // address, byte before the write
  void keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(Machine& m, int32_t a) override {
    old.emplace_back(a, m.mREAD_BYTE(a));
  }
};

class NullSink : public MessageSink {
 public:
  void message(std::string_view, const MessageOwner&) override {}
};

class ProcessorLengths : public ::testing::Test {
 protected:
  static constexpr int16_t kCS = 0x1000, kIP = 0x0100;

  ProcessorLengths() : sink_(null_) {
    m.setHooks(&log);
    std::mt19937 rng(12345);
    for (int32_t a = 0; a < MEMORY_SIZE; ++a) m.MEMORY[a] = static_cast<uint8_t>(rng());
    Reset_CPU_State(m);
    m.CS = kCS;
    m.IP = kIP;
    m.DS = 0x2000;
    m.ES = 0x3000;
    m.SS = 0x4000;
    m.SP = 0x0800;
    m.AL = 0x35; m.AH = 0x12; m.BL = 0x48; m.BH = 0x03; m.CL = 0x07; m.CH = 0x00;
    m.DL = 0x2C; m.DH = 0x00; m.SI = 0x0456; m.DI = 0x0789; m.BP = 0x0321;
    m.setFlag(OF, 1);  // INTO interrupts, so its return address shows its length
    snapshot();
  }

  void snapshot() {
    saved_ = capture();
    savedFpuInit_ = m.bFPU_INITIALIZED;
  }

  Outcome capture() const {
    Outcome o;
    o.regs = {m.AL, m.AH, m.BL, m.BH, m.CL, m.CH, m.DL, m.DH, m.DS, m.ES,
              m.SI, m.DI, m.BP, m.CS, m.IP, m.SS, m.SP};
    o.flags = m.flags;
    o.fpu = m.FPU_STATE;
    return o;
  }

  void restore() {
    for (auto it = log.old.rbegin(); it != log.old.rend(); ++it) m.MEMORY[it->first] = it->second;
    log.old.clear();
    const auto& r = saved_.regs;
    m.AL = r[0]; m.AH = r[1]; m.BL = r[2]; m.BH = r[3]; m.CL = r[4]; m.CH = r[5];
    m.DL = r[6]; m.DH = r[7]; m.DS = r[8]; m.ES = r[9]; m.SI = r[10]; m.DI = r[11];
    m.BP = r[12]; m.CS = r[13]; m.IP = r[14]; m.SS = r[15]; m.SP = r[16];
    m.flags = saved_.flags;
    m.FPU_STATE = saved_.fpu;
    m.bFPU_INITIALIZED = savedFpuInit_;
    m.bREP_PREFIX = m.bREPNE_PREFIX = m.bSEGMENT_REPLACEMENT = false;
    m.bTERMINATED = false;
  }

  // Runs one instruction placed at CS:IP and undoes everything it did.
  Outcome run(const std::vector<uint8_t>& bytes) {
    const int32_t at = Machine::linear(kCS, kIP);
    std::vector<uint8_t> under(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
      under[i] = m.MEMORY[at + i];
      m.MEMORY[at + i] = bytes[i];
    }
    m.bALLOW_MEMORY_BACKSTEP_RECORDING = true;
    doStep(m);
    m.bALLOW_MEMORY_BACKSTEP_RECORDING = false;
    Outcome o = capture();
    for (const auto& w : log.old) o.writes.emplace_back(w.first, m.MEMORY[w.first]);
    restore();
    for (size_t i = 0; i < bytes.size(); ++i) m.MEMORY[at + i] = under[i];
    return o;
  }

  NullSink null_;
  ScopedMessageSink sink_;
  Machine m;
  WriteLog log;
  Outcome saved_;
  bool savedFpuInit_ = false;
};

// The bytes that hold a relative displacement: zero there makes a taken jump land on the next
// instruction as well.
void zeroRelativeDisplacement(std::vector<uint8_t>& b) {
  const uint8_t op = b[0];
  if ((op >= 0x70 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE3) || op == 0xEB) b[1] = 0;
  if (op == 0xE8 || op == 0xE9) b[1] = b[2] = 0;
  if (op == 0x0F && (b[1] & 0xF0) == 0x80) b[2] = b[3] = 0;
}

// The processor's length of one instruction, measured three ways: where it goes on (a step that
// falls through), the return offset it pushes (calls and interrupts), or, for transfers that go
// elsewhere, how many leading bytes change what the step does.
TEST_F(ProcessorLengths, EveryOpcodeAndModRMByteHasTheProcessorsLength) {
  std::mt19937 rng(99);
  const int32_t start = Machine::linear(kCS, kIP);
  int checked = 0;
  for (int op = 0; op < 256; ++op) {
    for (int second = 0; second < 256; ++second) {
      for (int variant = 0; variant < 2; ++variant) {
        std::vector<uint8_t> b(8);
        b[0] = static_cast<uint8_t>(op);
        b[1] = static_cast<uint8_t>(second);
        for (size_t i = 2; i < b.size(); ++i) b[i] = static_cast<uint8_t>(0x20 + rng() % 0x60);
        if (variant == 1) {
          if (op != 0xFF || second != 0xFF) continue;
          b[2] = 0xCD;  // the service trap
        }
        zeroRelativeDisplacement(b);
        const DisassembledInstruction d = disassemble_one(b.data(), static_cast<int32_t>(b.size()), kIP);
        ASSERT_TRUE(d.complete);
        const Outcome o = run(b);
        const int32_t reached = Machine::linear(static_cast<int16_t>(o.regs[13]), static_cast<int16_t>(o.regs[14]));
        ++checked;
        if (reached == start + d.length) continue;  // fell through
        const int16_t sp = static_cast<int16_t>(o.regs[16]);
        const int pushed = (0x0800 - static_cast<uint16_t>(sp));
        if (pushed == 2 || pushed == 4 || pushed == 6) {
          const int32_t top = Machine::linear(static_cast<int16_t>(o.regs[15]), sp);
          const auto it = std::find_if(o.writes.begin(), o.writes.end(), [&](auto& w) { return w.first == top; });
          const auto it2 = std::find_if(o.writes.begin(), o.writes.end(), [&](auto& w) { return w.first == top + 1; });
          if (it != o.writes.end() && it2 != o.writes.end()) {
            const int ret = it->second | (it2->second << 8);
            EXPECT_EQ(ret, kIP + d.length) << "return offset of " << d.text << " (" << std::hex << op << " " << second << ")";
            continue;
          }
        }
        // A transfer elsewhere (or a halt): the bytes after the instruction must not matter, its
        // last byte must, and the step must not have gone on inside the next few bytes.
        EXPECT_FALSE(reached > start && reached <= start + 8)
            << d.text << " (" << std::hex << op << " " << second << ") went on at +" << (reached - start);
        int lastSensitive = 0;
        for (int p = 1; p < static_cast<int>(b.size()); ++p) {
          std::vector<uint8_t> changed = b;
          changed[p] ^= 0xA5;
          if (!(run(changed) == o)) lastSensitive = p;
        }
        EXPECT_EQ(lastSensitive + 1, d.length) << d.text << " (" << std::hex << op << " " << second << ")";
      }
    }
  }
  EXPECT_GT(checked, 65536);
}

// ---- boundaries and mnemonics against ndisasm -------------------------------------------------
//
// Kept differences (our reading follows the emulated processor):
// 1. DB lines: codes the processor runs as no instruction (unknown opcodes, 0Fh pairs outside the
//    near jumps, the undefined ModR/M forms, escapes that name no x87 instruction). ndisasm names
//    later processors' instructions or shows other boundaries there.
// 2. The service trap FF FF CD nn is one line "BIOS INT nn".
// 3. 82h is the immediate group of 80h; shifts with reg field 6 are SAL; LEA, LES, LDS and the
//    far transfers FFh /3, /5 with a register operand are shown as the processor runs them.
//    ndisasm shows DB there.
// 4. Names: Jcc take JB/JAE/JE/JNE/JBE/JP/JNP/JGE/JLE where ndisasm writes jc/jnc/jz/jnz/jna/
//    jpe/jpo/jnl/jng; "INT 3" for int3.

bool keptDifference(const uint8_t* b, const DisassembledInstruction& d) {
  if (d.text.rfind("DB ", 0) == 0 || d.text.rfind("BIOS INT", 0) == 0) return true;
  const uint8_t op = b[0];
  const uint8_t modrm = d.length > 1 ? b[1] : 0;  // no byte after a one-byte instruction
  const int reg = (modrm >> 3) & 7;
  const bool regForm = modrm >= 0xC0;
  if (op == 0x82) return true;
  if ((op == 0xD0 || op == 0xD1 || op == 0xD2 || op == 0xD3 || op == 0xC0 || op == 0xC1) && reg == 6) return true;
  if ((op == 0x8D || op == 0xC4 || op == 0xC5) && regForm) return true;
  if (op == 0xFF && (reg == 3 || reg == 5) && regForm) return true;
  return false;
}

std::string ndisasmName(std::string n) {
  static const std::map<std::string, std::string> alias = {
      {"jc", "jb"},   {"jnc", "jae"}, {"jz", "je"},   {"jnz", "jne"}, {"jna", "jbe"},
      {"jpe", "jp"},  {"jpo", "jnp"}, {"jnl", "jge"}, {"jng", "jle"}, {"int3", "int"}};
  const auto it = alias.find(n);
  return it == alias.end() ? n : it->second;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct NdisasmLine {
  int32_t offset;
  int length;
  std::string mnemonic;
};

// Runs ndisasm on the file with a synchronisation point at each offset; empty when it cannot run.
std::vector<NdisasmLine> runNdisasm(const std::string& file, const std::vector<int32_t>& syncs, bool& ran) {
  std::vector<std::string> args = {"ndisasm", "-b", "16"};
  for (int32_t s : syncs) {
    if (s == 0) continue;
    args.push_back("-s");
    args.push_back(std::to_string(s));
  }
  args.push_back(file);
  int pipefd[2];
  ran = false;
  if (pipe(pipefd) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("ndisasm", argv.data());
    _exit(127);
  }
  close(pipefd[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  ran = true;

  std::vector<NdisasmLine> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string addr, hex, mnemonic;
    ls >> addr >> hex >> mnemonic;
    if (addr.empty()) continue;
    if (addr[0] == '-') {  // continuation of the hex bytes of a long line
      if (!lines.empty()) lines.back().length += static_cast<int>(addr.size() - 1) / 2;
      continue;
    }
    lines.push_back({static_cast<int32_t>(std::stol(addr, nullptr, 16)), static_cast<int>(hex.size() / 2), mnemonic});
  }
  return lines;
}

TEST(DisasmAgainstNdisasm, RandomCodeHasTheSameBoundariesAndMnemonics) {
  const zx::testing::TempFolder dir;
  const std::string file = (dir / "code.bin").string();
  std::mt19937 rng(2024);
  int compared = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> code(600);
    for (auto& b : code) b = static_cast<uint8_t>(rng());
    {
      std::ofstream f(file, std::ios::binary);
      f.write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
    }
    // Our lines, up to the last one that lies whole within the code.
    std::vector<int32_t> starts;
    std::vector<DisassembledInstruction> ours;
    for (int32_t pos = 0; pos < static_cast<int32_t>(code.size());) {
      DisassembledInstruction d = disassemble_one(code.data() + pos, static_cast<int32_t>(code.size()) - pos, 0);
      if (!d.complete) break;
      starts.push_back(pos);
      ours.push_back(d);
      pos += d.length;
    }
    bool ran = false;
    const std::vector<NdisasmLine> theirs = runNdisasm(file, starts, ran);
    if (!ran) GTEST_SKIP() << "ndisasm is not installed";
    std::map<int32_t, const NdisasmLine*> at;
    for (const auto& l : theirs) at[l.offset] = &l;

    std::set<int32_t> insideKept;  // offsets where ndisasm may start a line within a kept difference
    for (size_t i = 0; i < ours.size(); ++i) {
      const int32_t s = starts[i];
      const DisassembledInstruction& d = ours[i];
      const bool kept = keptDifference(code.data() + s, d);
      if (kept) {
        for (int k = 1; k < d.length; ++k) insideKept.insert(s + k);
        continue;
      }
      const auto it = at.find(s);
      ASSERT_NE(it, at.end()) << "no ndisasm line at " << s << " for " << d.text;
      const NdisasmLine& t = *it->second;
      ++compared;
      std::string ourName = lower(d.text.substr(0, d.text.find(' ')));
      if (ourName.back() == ':') ourName.pop_back();  // segment prefixes: "ES:" / "es"
      EXPECT_EQ(ourName, ndisasmName(t.mnemonic)) << "at " << s << ": " << d.text << " / " << t.mnemonic;
      EXPECT_EQ(t.length, d.length) << "at " << s << ": " << d.text << " / " << t.mnemonic;
    }
    const int32_t end = starts.empty() ? 0 : starts.back() + ours.back().length;
    const std::set<int32_t> ourStarts(starts.begin(), starts.end());
    for (const auto& t : theirs) {
      if (t.offset >= end || insideKept.count(t.offset)) continue;
      EXPECT_TRUE(ourStarts.count(t.offset)) << "ndisasm starts " << t.mnemonic << " at " << t.offset
                                             << " inside one of our lines";
    }
  }
  EXPECT_GT(compared, 5000);
}

}  // namespace
}  // namespace zx
