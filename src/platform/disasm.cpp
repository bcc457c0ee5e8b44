/*
 * Turns 16-bit x86 machine code, including the x87 escapes D8h..DFh, into MASM-style text, one
 * instruction per line. A Reader walks the bytes of one instruction: it reads zeros past the end
 * and marks the line incomplete. decode() dispatches on the first byte and reads the ModR/M byte,
 * displacement and immediate through that Reader, so its position ends at the instruction's
 * length. disassemble_one() wraps one decode, and disassemble() repeats it over a buffer, writing
 * lines ended by line feeds plus each line's start offset. Bytes that form no instruction known
 * here come out as a DB line of their bytes.
 */
#include "platform/disasm.h"

#include <cstring>

namespace zx {

namespace {

// Indexed by a 3-bit field in encoding order: reg 4 is AH in REG8 but SP in REG16.
const char* const REG8[8] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
const char* const REG16[8] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
// Four entries only: indexed by op >> 3 of the segment push/pop opcodes (1Eh >> 3 = 3, DS) or by a
// ModR/M reg field already checked to be 0..3.
const char* const SREG[4] = {"ES", "CS", "SS", "DS"};
// The address of each r/m value in a memory form; operand() puts a direct address in place of rm 6
// when mod is 0.
const char* const BASE[8] = {"BX+SI", "BX+DI", "BP+SI", "BP+DI", "SI", "DI", "BP", "BX"};
const char* const ALU_OPS[8] = {"ADD", "OR", "ADC", "SBB", "AND", "SUB", "XOR", "CMP"};
const char* const SHIFT_OPS[8] = {"ROL", "ROR", "RCL", "RCR", "SHL", "SHR", "SAL", "SAR"};
// Indexed by the low four bits of the condition, shared by the short jumps 70h..7Fh and the near
// jumps 0Fh 80h..8Fh.
const char* const JCC[16] = {"JO", "JNO", "JB", "JAE", "JE", "JNE", "JBE", "JA",
                             "JS", "JNS", "JP", "JNP", "JL", "JGE", "JLE", "JG"};

// MASM-style hexadecimal of `digits` digits: "0FFh", "05h", "0B800h".
std::string hexNumber(uint32_t v, int digits) {
  static constexpr char H[] = "0123456789ABCDEF";
  std::string s;
  // Digits are taken from the top and bits above `digits` are dropped: 0xB800 with 4 digits gives
  // "B800", 0x1FF with 2 gives "FF".
  for (int i = digits - 1; i >= 0; --i) s += H[(v >> (4 * i)) & 15];
  // A number whose first digit is a letter gets a leading 0, so "B800" becomes "0B800h" and cannot
  // read as a name.
  if (s[0] >= 'A') s.insert(s.begin(), '0');
  s += 'h';
  return s;
}
// Fixed widths: 5 gives "05h", 0x1234 gives "1234h".
std::string hex8(uint8_t v) { return hexNumber(v, 2); }
std::string hex16(uint16_t v) { return hexNumber(v, 4); }

// Reads the instruction's bytes; bytes past the end read as 0 and mark the line incomplete.
struct Reader {
  // `code` and `count` are the bytes available from the instruction's start; `pos` counts bytes
  // consumed and may pass `count`.
  const uint8_t* code;
  int32_t count;
  int pos = 0;
  bool complete = true;

  uint8_t byte() {
    // pos advances even past the end, so it still measures the length the instruction would have
    // had.
    const int p = pos++;
    if (p >= count) {
      complete = false;
      return 0;
    }
    return code[p];
  }
  // Reads at an index from the instruction's start without moving pos; used to re-read raw bytes
  // for DB lines and the ModR/M byte.
  uint8_t peek(int at) const { return at < count ? code[at] : 0; }
  // Little-endian: bytes 34h 12h give 1234h.
  uint16_t word() {
    const uint8_t lo = byte();
    const uint8_t hi = byte();
    return static_cast<uint16_t>(lo | (hi << 8));
  }
};

// Chooses the PTR prefix of a memory operand; None is used where a register operand already sets
// the size.
enum class Size { None, Byte, Word, Dword, Qword, Tbyte };

const char* sizeName(Size s) {
  switch (s) {
    case Size::Byte: return "BYTE PTR ";
    case Size::Word: return "WORD PTR ";
    case Size::Dword: return "DWORD PTR ";
    case Size::Qword: return "QWORD PTR ";
    case Size::Tbyte: return "TBYTE PTR ";
    default: return "";
  }
}

struct ModRM {
  uint8_t mod, reg, rm;
  bool isRegister() const { return mod == 3; }
};

ModRM readModRM(Reader& r) {
  const uint8_t b = r.byte();
  // mod is the top two bits, reg the middle three, rm the low three: 46h gives mod 1, reg 0, rm 6.
  return {static_cast<uint8_t>(b >> 6), static_cast<uint8_t>((b >> 3) & 7), static_cast<uint8_t>(b & 7)};
}

// The memory operand of a ModR/M byte (reads its displacement), or the register of r/m.
// `regNames` names the register operand; `size` decorates a memory operand.
std::string operand(Reader& r, const ModRM& m, const char* const* regNames, Size size) {
  // A register operand reads no further bytes.
  if (m.isRegister()) return regNames[m.rm];
  std::string s = sizeName(size);
  s += '[';
  // Bytes 06h 00h B8h (mod 0, rm 6) give "[0B800h]" rather than a BP-based address.
  if (m.mod == 0 && m.rm == 6) {
    s += hex16(r.word());
  } else {
    s += BASE[m.rm];
    if (m.mod == 1) {
      // The 8-bit displacement is sign-extended and printed with its sign: F6h gives "-0Ah", so
      // "[BP-0Ah]"; -(-128) is 128, which fits the uint8_t as 80h.
      const int8_t d = static_cast<int8_t>(r.byte());
      if (d < 0) {
        s += '-';
        s += hex8(static_cast<uint8_t>(-static_cast<int>(d)));
      } else {
        s += '+';
        s += hex8(static_cast<uint8_t>(d));
      }
    } else if (m.mod == 2) {
      // A 16-bit displacement is printed unsigned after a plus sign.
      s += '+';
      s += hex16(r.word());
    }
  }
  s += ']';
  return s;
}

// Skips a ModR/M operand's displacement without naming it.
void skipOperand(Reader& r, const ModRM& m) {
  // Advances pos by the same displacement sizes operand() reads, so a following DB line covers the
  // whole instruction; passing count marks the line incomplete.
  if (m.isRegister()) return;
  if (m.mod == 0 && m.rm == 6) {
    r.pos += 2;
  } else if (m.mod == 1) {
    r.pos += 1;
  } else if (m.mod == 2) {
    r.pos += 2;
  }
  if (r.pos > r.count) r.complete = false;
}

std::string dbLine(const Reader& r, int length) {
  std::string s = "DB ";
  // Lists the first `length` bytes through peek, leaving pos as it is; bytes past count print as
  // 00h. Callers pass 1 for a lone opcode, 2 for opcode plus ModR/M, or r.pos for everything read.
  for (int i = 0; i < length; ++i) {
    if (i) s += ", ";
    s += hex8(r.peek(i));
  }
  return s;
}

std::string twoOps(const char* mnemonic, const std::string& a, const std::string& b) {
  std::string s = mnemonic;
  s += ' ';
  s += a;
  s += ", ";
  s += b;
  return s;
}
std::string oneOp(const char* mnemonic, const std::string& a) {
  std::string s = mnemonic;
  s += ' ';
  s += a;
  return s;
}

// st(3) gives "ST(3)".
std::string st(int i) { return "ST(" + std::to_string(i) + ")"; }

// ---- x87 escapes ---------------------------------------------------------------------------
// Memory forms: mnemonic and operand size by escape (D8h..DFh) and reg field; null: none.
struct FpuMem {
  const char* name;
  Size size;
};
// Rows are the escape minus D8h and columns the reg field: DDh with reg 6 in a memory form gives
// FNSAVE with no size prefix.
const FpuMem FPU_MEM[8][8] = {
    {{"FADD", Size::Dword}, {"FMUL", Size::Dword}, {"FCOM", Size::Dword}, {"FCOMP", Size::Dword},
     {"FSUB", Size::Dword}, {"FSUBR", Size::Dword}, {"FDIV", Size::Dword}, {"FDIVR", Size::Dword}},
    {{"FLD", Size::Dword}, {nullptr, Size::None}, {"FST", Size::Dword}, {"FSTP", Size::Dword},
     {"FLDENV", Size::None}, {"FLDCW", Size::None}, {"FNSTENV", Size::None}, {"FNSTCW", Size::None}},
    {{"FIADD", Size::Dword}, {"FIMUL", Size::Dword}, {"FICOM", Size::Dword}, {"FICOMP", Size::Dword},
     {"FISUB", Size::Dword}, {"FISUBR", Size::Dword}, {"FIDIV", Size::Dword}, {"FIDIVR", Size::Dword}},
    {{"FILD", Size::Dword}, {"FISTTP", Size::Dword}, {"FIST", Size::Dword}, {"FISTP", Size::Dword},
     {nullptr, Size::None}, {"FLD", Size::Tbyte}, {nullptr, Size::None}, {"FSTP", Size::Tbyte}},
    {{"FADD", Size::Qword}, {"FMUL", Size::Qword}, {"FCOM", Size::Qword}, {"FCOMP", Size::Qword},
     {"FSUB", Size::Qword}, {"FSUBR", Size::Qword}, {"FDIV", Size::Qword}, {"FDIVR", Size::Qword}},
    {{"FLD", Size::Qword}, {"FISTTP", Size::Qword}, {"FST", Size::Qword}, {"FSTP", Size::Qword},
     {"FRSTOR", Size::None}, {nullptr, Size::None}, {"FNSAVE", Size::None}, {"FNSTSW", Size::None}},
    {{"FIADD", Size::Word}, {"FIMUL", Size::Word}, {"FICOM", Size::Word}, {"FICOMP", Size::Word},
     {"FISUB", Size::Word}, {"FISUBR", Size::Word}, {"FIDIV", Size::Word}, {"FIDIVR", Size::Word}},
    {{"FILD", Size::Word}, {"FISTTP", Size::Word}, {"FIST", Size::Word}, {"FISTP", Size::Word},
     {"FBLD", Size::Tbyte}, {"FILD", Size::Qword}, {"FBSTP", Size::Tbyte}, {"FISTP", Size::Qword}},
};

// Register forms (ModR/M C0h..FFh); the empty text: none.
std::string fpuRegister(uint8_t esc, uint8_t modrm) {
  const int reg = (modrm >> 3) & 7;
  const int i = modrm & 7;
  // i names the stack register; the three lambdas give ST(i) alone, "ST, ST(i)" and "ST(i), ST".
  auto stI = [&](const char* n) { return oneOp(n, st(i)); };
  auto stStI = [&](const char* n) { return twoOps(n, "ST", st(i)); };
  auto stIst = [&](const char* n) { return twoOps(n, st(i), "ST"); };
  switch (esc) {
    case 0xD8: {
      static const char* const N[8] = {"FADD", "FMUL", "FCOM", "FCOMP", "FSUB", "FSUBR", "FDIV", "FDIVR"};
      // Only FCOM and FCOMP take ST(i) alone here; the other D8h forms are "ST, ST(i)".
      return (reg == 2 || reg == 3) ? stI(N[reg]) : stStI(N[reg]);
    }
    case 0xD9: {
      if (reg == 0) return stI("FLD");
      if (reg == 1) return stI("FXCH");
      // Reg 2..7 of D9h are looked up by the whole byte from D0h: E8h is index 24, FLD1. Reg 0 and
      // 1 return above, so the index is never below 0.
      static const char* const N[48] = {
          "FNOP", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,   // D0..D7
          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // D8..DF
          "FCHS", "FABS", nullptr, nullptr, "FTST", "FXAM", nullptr, nullptr,       // E0..E7
          "FLD1", "FLDL2T", "FLDL2E", "FLDPI", "FLDLG2", "FLDLN2", "FLDZ", nullptr, // E8..EF
          "F2XM1", "FYL2X", "FPTAN", "FPATAN", "FXTRACT", "FPREM1", "FDECSTP", "FINCSTP",
          "FPREM", "FYL2XP1", "FSQRT", "FSINCOS", "FRNDINT", "FSCALE", "FSIN", "FCOS"};
      const char* n = N[modrm - 0xD0];
      return n ? n : "";
    }
    case 0xDA: {
      static const char* const N[4] = {"FCMOVB", "FCMOVE", "FCMOVBE", "FCMOVU"};
      if (reg < 4) return stStI(N[reg]);
      // Of reg 4..7 of DAh, only the byte E9h is an instruction.
      return modrm == 0xE9 ? "FUCOMPP" : "";
    }
    case 0xDB: {
      static const char* const N[4] = {"FCMOVNB", "FCMOVNE", "FCMOVNBE", "FCMOVNU"};
      if (reg < 4) return stStI(N[reg]);
      if (reg == 5) return stStI("FUCOMI");
      if (reg == 6) return stStI("FCOMI");
      static const char* const E[5] = {"FNENI", "FNDISI", "FNCLEX", "FNINIT", "FSETPM"};
      // DBh E0h..E4h take no operand; the rest of reg 4 and all of reg 7 have no name here.
      if (modrm >= 0xE0 && modrm <= 0xE4) return E[modrm - 0xE0];
      return "";
    }
    case 0xDC: {
      // The DCh register forms put ST(i) first, and SUB/SUBR and DIV/DIVR trade places against
      // D8h.
      static const char* const N[8] = {"FADD", "FMUL", nullptr, nullptr, "FSUBR", "FSUB", "FDIVR", "FDIV"};
      return N[reg] ? stIst(N[reg]) : "";
    }
    case 0xDD: {
      static const char* const N[8] = {"FFREE", nullptr, "FST", "FSTP", "FUCOM", "FUCOMP", nullptr, nullptr};
      return N[reg] ? stI(N[reg]) : "";
    }
    case 0xDE: {
      static const char* const N[8] = {"FADDP", "FMULP", nullptr, nullptr, "FSUBRP", "FSUBP", "FDIVRP", "FDIVP"};
      // Checked before the table, since reg 3 of DEh has no entry there.
      if (modrm == 0xD9) return "FCOMPP";
      return N[reg] ? stIst(N[reg]) : "";
    }
    default: {  // DFh
      if (reg == 0) return stI("FFREEP");
      // DFh E0h is tested before the reg 5 and 6 forms; every other byte of reg 4 has no name.
      if (modrm == 0xE0) return "FNSTSW AX";
      if (reg == 5) return stStI("FUCOMIP");
      if (reg == 6) return stStI("FCOMIP");
      return "";
    }
  }
}

std::string fpu(Reader& r, uint8_t esc) {
  // The raw ModR/M byte is taken before reading, since fpuRegister() matches whole bytes.
  const uint8_t modrmByte = r.peek(1);
  const ModRM m = readModRM(r);
  if (m.isRegister()) {
    std::string s = fpuRegister(esc, modrmByte);
    // An unnamed register form prints as DB of the escape and its ModR/M byte.
    return s.empty() ? dbLine(r, 2) : s;
  }
  const FpuMem& f = FPU_MEM[esc - 0xD8][m.reg];
  if (!f.name) {
    // An unnamed memory form still consumes its displacement, so the DB line and the length cover
    // it.
    skipOperand(r, m);
    return dbLine(r, r.pos);
  }
  // Bytes DDh 06h 34h 12h give "FLD QWORD PTR [1234h]".
  return oneOp(f.name, operand(r, m, REG16, f.size));
}

// ---- the main table --------------------------------------------------------------------------
std::string target(uint16_t offset, int length, int32_t displacement) {
  // A relative branch lands at the instruction's offset plus its length plus the displacement,
  // wrapping at 16 bits: at 0100h, EBh FEh (length 2, -2) gives "0100h".
  return hex16(static_cast<uint16_t>(offset + length + displacement));
}

std::string decode(Reader& r, uint16_t offset) {
  // Each case below reads exactly its operand bytes, so r.pos ends at the instruction's length.
  const uint8_t op = r.byte();

  // ADD OR ADC SBB AND SUB XOR CMP: six forms in each row of eight.
  if (op < 0x40 && (op & 7) < 6) {
    // Bits 3..5 choose the operation and bits 0..2 the form: 31h is XOR form 1, and 31h C0h gives
    // "XOR AX, AX". Forms 6 and 7 of each row are handled by the switch.
    const char* n = ALU_OPS[op >> 3];
    switch (op & 7) {
      case 0: { const ModRM m = readModRM(r); return twoOps(n, operand(r, m, REG8, Size::None), REG8[m.reg]); }
      case 1: { const ModRM m = readModRM(r); return twoOps(n, operand(r, m, REG16, Size::None), REG16[m.reg]); }
      case 2: { const ModRM m = readModRM(r); return twoOps(n, REG8[m.reg], operand(r, m, REG8, Size::None)); }
      case 3: { const ModRM m = readModRM(r); return twoOps(n, REG16[m.reg], operand(r, m, REG16, Size::None)); }
      case 4: return twoOps(n, "AL", hex8(r.byte()));
      default: return twoOps(n, "AX", hex16(r.word()));
    }
  }

  switch (op) {
    // op >> 3 gives the segment: 0Eh gives 1, CS.
    case 0x06: case 0x0E: case 0x16: case 0x1E: return oneOp("PUSH", SREG[op >> 3]);
    case 0x07: case 0x17: case 0x1F: return oneOp("POP", SREG[op >> 3]);
    // Only the near conditional jumps 0Fh 80h..8Fh are decoded, with length 4; any other second
    // byte prints both bytes as DB.
    case 0x0F: {
      const uint8_t b = r.byte();
      if ((b & 0xF0) == 0x80) {
        const int16_t d = static_cast<int16_t>(r.word());
        return oneOp(JCC[b & 15], target(offset, 4, d));
      }
      return dbLine(r, 2);
    }
    // A prefix is a line of its own; the instruction after it is decoded as the next line.
    case 0x26: return "ES:";
    case 0x2E: return "CS:";
    case 0x36: return "SS:";
    case 0x3E: return "DS:";
    case 0x27: return "DAA";
    case 0x2F: return "DAS";
    case 0x37: return "AAA";
    case 0x3F: return "AAS";
    case 0x60: return "PUSHA";
    case 0x61: return "POPA";
    case 0x68: return oneOp("PUSH", hex16(r.word()));
    // The byte is sign-extended before printing: FFh gives "0FFFFh".
    case 0x6A: return oneOp("PUSH", hex16(static_cast<uint16_t>(static_cast<int8_t>(r.byte()))));
    case 0x69: case 0x6B: {
      const ModRM m = readModRM(r);
      std::string s = twoOps("IMUL", REG16[m.reg], operand(r, m, REG16, Size::None));
      // The immediate is read after operand(), since it follows the displacement: 6Bh takes a
      // sign-extended byte, 69h a word.
      const uint16_t imm = op == 0x69 ? r.word() : static_cast<uint16_t>(static_cast<int8_t>(r.byte()));
      return s + ", " + hex16(imm);
    }
    case 0x6C: return "INSB";
    case 0x6D: return "INSW";
    case 0x6E: return "OUTSB";
    case 0x6F: return "OUTSW";
    // 82h is decoded as 80h.
    case 0x80: case 0x82: {
      const ModRM m = readModRM(r);
      const std::string a = operand(r, m, REG8, Size::Byte);
      return twoOps(ALU_OPS[m.reg], a, hex8(r.byte()));
    }
    case 0x81: {
      const ModRM m = readModRM(r);
      const std::string a = operand(r, m, REG16, Size::Word);
      return twoOps(ALU_OPS[m.reg], a, hex16(r.word()));
    }
    case 0x83: {
      const ModRM m = readModRM(r);
      const std::string a = operand(r, m, REG16, Size::Word);
      // A sign-extended byte printed as a word: 80h gives "0FF80h".
      return twoOps(ALU_OPS[m.reg], a, hex16(static_cast<uint16_t>(static_cast<int8_t>(r.byte()))));
    }
    case 0x84: { const ModRM m = readModRM(r); return twoOps("TEST", operand(r, m, REG8, Size::None), REG8[m.reg]); }
    case 0x85: { const ModRM m = readModRM(r); return twoOps("TEST", operand(r, m, REG16, Size::None), REG16[m.reg]); }
    case 0x86: { const ModRM m = readModRM(r); return twoOps("XCHG", operand(r, m, REG8, Size::None), REG8[m.reg]); }
    case 0x87: { const ModRM m = readModRM(r); return twoOps("XCHG", operand(r, m, REG16, Size::None), REG16[m.reg]); }
    case 0x88: { const ModRM m = readModRM(r); return twoOps("MOV", operand(r, m, REG8, Size::None), REG8[m.reg]); }
    case 0x89: { const ModRM m = readModRM(r); return twoOps("MOV", operand(r, m, REG16, Size::None), REG16[m.reg]); }
    case 0x8A: { const ModRM m = readModRM(r); return twoOps("MOV", REG8[m.reg], operand(r, m, REG8, Size::None)); }
    case 0x8B: { const ModRM m = readModRM(r); return twoOps("MOV", REG16[m.reg], operand(r, m, REG16, Size::None)); }
    case 0x8C: {
      const ModRM m = readModRM(r);
      // Reg 4..7 name no entry of SREG.
      if (m.reg > 3) return dbLine(r, 2);
      return twoOps("MOV", operand(r, m, REG16, Size::None), SREG[m.reg]);
    }
    case 0x8D: { const ModRM m = readModRM(r); return twoOps("LEA", REG16[m.reg], operand(r, m, REG16, Size::None)); }
    case 0x8E: {
      const ModRM m = readModRM(r);
      if (m.reg > 3) return dbLine(r, 2);
      return twoOps("MOV", SREG[m.reg], operand(r, m, REG16, Size::None));
    }
    case 0x8F: {
      const ModRM m = readModRM(r);
      if (m.reg != 0) return dbLine(r, 2);
      return oneOp("POP", operand(r, m, REG16, Size::Word));
    }
    case 0x90: return "NOP";
    // 90h returns NOP above, so only 91h..97h reach here.
    case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97:
      return twoOps("XCHG", "AX", REG16[op & 7]);
    case 0x98: return "CBW";
    case 0x99: return "CWD";
    case 0x9A: case 0xEA: {
      // The offset comes first in the bytes but is printed last: EAh 00h 00h FFh FFh gives "JMP
      // 0FFFFh:0000h".
      const uint16_t ip = r.word();
      const uint16_t cs = r.word();
      std::string s = op == 0x9A ? "CALL " : "JMP ";
      return s + hex16(cs) + ":" + hex16(ip);
    }
    case 0x9B: return "WAIT";
    case 0x9C: return "PUSHF";
    case 0x9D: return "POPF";
    case 0x9E: return "SAHF";
    case 0x9F: return "LAHF";
    case 0xA0: return twoOps("MOV", "AL", "[" + hex16(r.word()) + "]");
    case 0xA1: return twoOps("MOV", "AX", "[" + hex16(r.word()) + "]");
    case 0xA2: return twoOps("MOV", "[" + hex16(r.word()) + "]", "AL");
    case 0xA3: return twoOps("MOV", "[" + hex16(r.word()) + "]", "AX");
    case 0xA4: return "MOVSB";
    case 0xA5: return "MOVSW";
    case 0xA6: return "CMPSB";
    case 0xA7: return "CMPSW";
    case 0xA8: return twoOps("TEST", "AL", hex8(r.byte()));
    case 0xA9: return twoOps("TEST", "AX", hex16(r.word()));
    case 0xAA: return "STOSB";
    case 0xAB: return "STOSW";
    case 0xAC: return "LODSB";
    case 0xAD: return "LODSW";
    case 0xAE: return "SCASB";
    case 0xAF: return "SCASW";
    case 0xC0: case 0xC1: case 0xD0: case 0xD1: case 0xD2: case 0xD3: {
      // Bit 0 chooses word or byte. C0h/C1h take a count byte after the operand, D0h/D1h a count
      // of 1, D2h/D3h the CL register.
      const bool word = op & 1;
      const ModRM m = readModRM(r);
      const std::string a = operand(r, m, word ? REG16 : REG8, word ? Size::Word : Size::Byte);
      std::string count;
      if (op <= 0xC1) {
        count = hex8(r.byte());
      } else {
        count = op <= 0xD1 ? "1" : "CL";
      }
      return twoOps(SHIFT_OPS[m.reg], a, count);
    }
    case 0xC2: return oneOp("RET", hex16(r.word()));
    case 0xC3: return "RET";
    case 0xC4: { const ModRM m = readModRM(r); return twoOps("LES", REG16[m.reg], operand(r, m, REG16, Size::None)); }
    case 0xC5: { const ModRM m = readModRM(r); return twoOps("LDS", REG16[m.reg], operand(r, m, REG16, Size::None)); }
    case 0xC6: {
      const ModRM m = readModRM(r);
      if (m.reg != 0) return dbLine(r, 2);
      const std::string a = operand(r, m, REG8, Size::Byte);
      return twoOps("MOV", a, hex8(r.byte()));
    }
    case 0xC7: {
      const ModRM m = readModRM(r);
      if (m.reg != 0) return dbLine(r, 2);
      const std::string a = operand(r, m, REG16, Size::Word);
      return twoOps("MOV", a, hex16(r.word()));
    }
    case 0xC8: {
      // The frame size word comes before the nesting level byte.
      const uint16_t size = r.word();
      return twoOps("ENTER", hex16(size), hex8(r.byte()));
    }
    case 0xC9: return "LEAVE";
    case 0xCA: return oneOp("RETF", hex16(r.word()));
    case 0xCB: return "RETF";
    case 0xCC: return "INT 3";
    case 0xCD: return oneOp("INT", hex8(r.byte()));
    case 0xCE: return "INTO";
    case 0xCF: return "IRET";
    case 0xD4: {
      const uint8_t b = r.byte();
      // The base 0Ah is left unwritten; any other base is printed.
      return b == 10 ? "AAM" : oneOp("AAM", hex8(b));
    }
    case 0xD5: {
      const uint8_t b = r.byte();
      return b == 10 ? "AAD" : oneOp("AAD", hex8(b));
    }
    case 0xD7: return "XLATB";
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:
      return fpu(r, op);
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: {
      static const char* const N[4] = {"LOOPNE", "LOOPE", "LOOP", "JCXZ"};
      const int8_t d = static_cast<int8_t>(r.byte());
      // These jumps have one displacement byte, so length 2.
      return oneOp(N[op - 0xE0], target(offset, 2, d));
    }
    case 0xE4: return twoOps("IN", "AL", hex8(r.byte()));
    case 0xE5: return twoOps("IN", "AX", hex8(r.byte()));
    case 0xE6: return twoOps("OUT", hex8(r.byte()), "AL");
    case 0xE7: return twoOps("OUT", hex8(r.byte()), "AX");
    case 0xE8: {
      const int16_t d = static_cast<int16_t>(r.word());
      // A 16-bit displacement after the opcode gives length 3.
      return oneOp("CALL", target(offset, 3, d));
    }
    case 0xE9: {
      const int16_t d = static_cast<int16_t>(r.word());
      return oneOp("JMP", target(offset, 3, d));
    }
    case 0xEB: {
      const int8_t d = static_cast<int8_t>(r.byte());
      return oneOp("JMP", target(offset, 2, d));
    }
    case 0xEC: return "IN AL, DX";
    case 0xED: return "IN AX, DX";
    case 0xEE: return "OUT DX, AL";
    case 0xEF: return "OUT DX, AX";
    case 0xF0: return "LOCK";
    case 0xF2: return "REPNE";
    case 0xF3: return "REP";
    case 0xF4: return "HLT";
    case 0xF5: return "CMC";
    case 0xF6: case 0xF7: {
      const bool word = op & 1;
      const ModRM m = readModRM(r);
      // Reg 1 has no name here, so the whole instruction, displacement included, prints as DB.
      if (m.reg == 1) {
        skipOperand(r, m);
        return dbLine(r, r.pos);
      }
      static const char* const N[8] = {"TEST", nullptr, "NOT", "NEG", "MUL", "IMUL", "DIV", "IDIV"};
      const std::string a = operand(r, m, word ? REG16 : REG8, word ? Size::Word : Size::Byte);
      // The TEST immediate matches the operand size and follows the displacement.
      if (m.reg == 0) return twoOps("TEST", a, word ? hex16(r.word()) : hex8(r.byte()));
      return oneOp(N[m.reg], a);
    }
    case 0xF8: return "CLC";
    case 0xF9: return "STC";
    case 0xFA: return "CLI";
    case 0xFB: return "STI";
    case 0xFC: return "CLD";
    case 0xFD: return "STD";
    case 0xFE: {
      const ModRM m = readModRM(r);
      if (m.reg > 1) return dbLine(r, 2);
      return oneOp(m.reg == 0 ? "INC" : "DEC", operand(r, m, REG8, Size::Byte));
    }
    case 0xFF: {
      // The raw byte is kept for the FFh FFh CDh check below; FFh itself is mod 3, reg 7, rm 7, so
      // it reaches the default case.
      const uint8_t modrmByte = r.peek(1);
      const ModRM m = readModRM(r);
      switch (m.reg) {
        case 0: return oneOp("INC", operand(r, m, REG16, Size::Word));
        case 1: return oneOp("DEC", operand(r, m, REG16, Size::Word));
        case 2: return oneOp("CALL", operand(r, m, REG16, Size::Word));
        case 3: return oneOp("CALL", operand(r, m, REG16, Size::Dword));
        case 4: return oneOp("JMP", operand(r, m, REG16, Size::Word));
        case 5: return oneOp("JMP", operand(r, m, REG16, Size::Dword));
        case 6: return oneOp("PUSH", operand(r, m, REG16, Size::Word));
        default: {
          // The processor reads one byte after the ModR/M byte: CDh after FFh makes the trap.
          const uint8_t next = r.byte();
          // Only the four bytes FFh FFh CDh nn give "BIOS INT nn"; any other reg 7 form prints its
          // three bytes read as DB.
          if (modrmByte == 0xFF && next == 0xCD) return oneOp("BIOS INT", hex8(r.byte()));
          return dbLine(r, 3);
        }
      }
    }
    default:
      break;
  }
  // The register-in-opcode ranges have no switch cases, so they are tested after it.
  if (op >= 0x40 && op <= 0x47) return oneOp("INC", REG16[op & 7]);
  if (op >= 0x48 && op <= 0x4F) return oneOp("DEC", REG16[op & 7]);
  if (op >= 0x50 && op <= 0x57) return oneOp("PUSH", REG16[op & 7]);
  if (op >= 0x58 && op <= 0x5F) return oneOp("POP", REG16[op & 7]);
  if (op >= 0x70 && op <= 0x7F) {
    const int8_t d = static_cast<int8_t>(r.byte());
    return oneOp(JCC[op & 15], target(offset, 2, d));
  }
  if (op >= 0xB0 && op <= 0xB7) return twoOps("MOV", REG8[op & 7], hex8(r.byte()));
  if (op >= 0xB8 && op <= 0xBF) return twoOps("MOV", REG16[op & 7], hex16(r.word()));
  // 62h..67h, D6h, F1h: no instruction of this processor.
  return dbLine(r, 1);
}

}  // namespace

DisassembledInstruction disassemble_one(const uint8_t* code, int32_t count, uint16_t offset) {
  Reader r{code, count};
  DisassembledInstruction d;
  d.text = decode(r, offset);
  // The length is pos even when the bytes ran out, so it can exceed count.
  d.length = r.pos;
  d.complete = r.complete && r.pos <= count;
  return d;
}

int32_t disassemble(char* text, int32_t textSize, int32_t* lineOffsets, int32_t maxLines,
                    const uint8_t* code, int32_t count, int32_t startOffset) {
  // Null or empty input leaves an empty string, wherever the text buffer can hold its zero byte,
  // and returns 0 lines.
  if (!text || textSize < 1) return 0;
  text[0] = 0;
  if (!lineOffsets || !code || count < 1 || maxLines < 1) return 0;
  int32_t lines = 0;
  int32_t used = 0;  // text bytes written, without the zero byte
  int32_t pos = 0;
  // Stops at the end of the code, at maxLines, or at the first line that would not fit.
  while (pos < count && lines < maxLines) {
    const DisassembledInstruction d =
        disassemble_one(code + pos, count - pos, static_cast<uint16_t>(startOffset + pos));
    const int32_t need = static_cast<int32_t>(d.text.size()) + 1;  // the line feed
    // With textSize 10 and nothing written, "NOP" needs 4 plus the zero byte, so it fits; a line
    // that does not fit is left out whole, not cut short.
    if (used + need + 1 > textSize) break;                         // + the zero byte
    std::memcpy(text + used, d.text.data(), d.text.size());
    used += need;
    text[used - 1] = '\n';
    // lineOffsets[i] is where line i starts, counted from `code`.
    lineOffsets[lines++] = pos;
    // An incomplete instruction can carry pos past count, which ends the loop.
    pos += d.length;
  }
  // Always in bounds, since every line written left room for this zero byte.
  text[used] = 0;
  return lines;
}

}  // namespace zx
