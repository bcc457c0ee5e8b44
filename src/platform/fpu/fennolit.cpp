#include "platform/fpu/fennolit.h"

#include <cstring>

#include "platform/fpu/x87_host.h"

namespace zx {
namespace {

using x87::Arith;
using x87::Mem;
using x87::X80;

// Status word bits.
constexpr std::uint16_t IE = 0x0001, DE = 0x0002, ZE = 0x0004, OE = 0x0008, UE = 0x0010,
                        PE = 0x0020, SF = 0x0040, ES = 0x0080, C0 = 0x0100, C1 = 0x0200,
                        C2 = 0x0400, C3 = 0x4000, B = 0x8000;
constexpr std::uint16_t TOP_MASK = 0x3800;
constexpr std::uint16_t CC_ALL = C0 | C1 | C2 | C3;
constexpr std::uint16_t EXC_ALL = IE | DE | ZE | OE | UE | PE;

// Tags of the tag word.
constexpr unsigned TAG_VALID = 0, TAG_ZERO = 1, TAG_SPECIAL = 2, TAG_EMPTY = 3;

constexpr X80 INDEFINITE{0xC000000000000000ull, 0xFFFF};

X80 readX80(const std::uint8_t* p) {
  X80 v;
  std::memcpy(&v.mant, p, 8);
  v.se = static_cast<std::uint16_t>(p[8] | (p[9] << 8));
  return v;
}

void writeX80(std::uint8_t* p, const X80& v) {
  std::memcpy(p, &v.mant, 8);
  p[8] = static_cast<std::uint8_t>(v.se);
  p[9] = static_cast<std::uint8_t>(v.se >> 8);
}

std::uint16_t readWord(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void writeWord(std::uint8_t* p, std::uint16_t w) {
  p[0] = static_cast<std::uint8_t>(w);
  p[1] = static_cast<std::uint8_t>(w >> 8);
}

unsigned tagOf(const X80& v) {
  const unsigned exponent = v.se & 0x7FFF;
  if (exponent == 0) return v.mant == 0 ? TAG_ZERO : TAG_SPECIAL;  // zero, denormal
  if (exponent == 0x7FFF) return TAG_SPECIAL;                        // infinity, NaN
  if ((v.mant >> 63) == 0) return TAG_SPECIAL;                       // unnormal
  return TAG_VALID;
}

// The masked responses stored in memory for an invalid operation.
void storeIndefinite(Mem kind, std::uint8_t* dst) {
  switch (kind) {
    case Mem::Real4: { const std::uint8_t b[4] = {0, 0, 0xC0, 0xFF}; std::memcpy(dst, b, 4); break; }
    case Mem::Real8: { const std::uint8_t b[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0xFF}; std::memcpy(dst, b, 8); break; }
    case Mem::Int16: { const std::uint8_t b[2] = {0, 0x80}; std::memcpy(dst, b, 2); break; }
    case Mem::Int32: { const std::uint8_t b[4] = {0, 0, 0, 0x80}; std::memcpy(dst, b, 4); break; }
    case Mem::Int64: { const std::uint8_t b[8] = {0, 0, 0, 0, 0, 0, 0, 0x80}; std::memcpy(dst, b, 8); break; }
    case Mem::Bcd: { const std::uint8_t b[10] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF}; std::memcpy(dst, b, 10); break; }
  }
}

// A control word as the later units keep it once loaded: the exception masks, precision,
// rounding and infinity control; the reserved bits 13-15 and 7 (the 8087's interrupt mask)
// read 0 and bit 6 reads 1.
std::uint16_t loadedControlWord(std::uint16_t w) {
  return static_cast<std::uint16_t>((w & 0x1F3F) | 0x0040);
}

// The error summary: ES (and B, which the later units keep equal to it) is set exactly while an
// exception flag is set whose mask is clear. Loading a control word, an environment or a whole
// state, or FNSTENV's masking, therefore changes it as well.
std::uint16_t summarised(std::uint16_t sw, std::uint16_t cw) {
  const bool pending = (sw & ~cw & EXC_ALL) != 0;
  return static_cast<std::uint16_t>((sw & ~(ES | B)) | (pending ? (ES | B) : 0));
}

// The unit, unpacked from a state image for the length of one instruction. Registers are held
// by physical number; the image holds them in stack order (ST0 first), so a change of TOP
// moves them in the image when the unit is packed again.
class Unit {
 public:
  explicit Unit(const FpuState& s) {
    cw = readWord(&s[0]);
    sw = readWord(&s[2]);
    tw = readWord(&s[4]);
    std::memcpy(pointers, &s[6], 8);
    const int t = top();
    for (int i = 0; i < 8; ++i) r[(t + i) & 7] = readX80(&s[14 + 10 * i]);
  }

  void pack(FpuState& s) const {
    writeWord(&s[0], cw);
    writeWord(&s[2], summarised(sw, cw));
    writeWord(&s[4], tw);
    std::memcpy(&s[6], pointers, 8);
    const int t = top();
    for (int i = 0; i < 8; ++i) writeX80(&s[14 + 10 * i], r[(t + i) & 7]);
  }

  std::uint16_t cw, sw, tw;
  std::uint8_t pointers[8];
  X80 r[8];

  x87::Ctl ctl() const { return {cw, sw}; }

  // ---- stack --------------------------------------------------------------------------------
  int top() const { return (sw >> 11) & 7; }
  void setTop(int t) { sw = static_cast<std::uint16_t>((sw & ~TOP_MASK) | ((t & 7) << 11)); }
  int phys(int i) const { return (top() + i) & 7; }
  unsigned tag(int p) const { return (tw >> (2 * p)) & 3; }
  void setTag(int p, unsigned t) {
    tw = static_cast<std::uint16_t>((tw & ~(3u << (2 * p))) | (t << (2 * p)));
  }
  bool empty(int i) const { return tag(phys(i)) == TAG_EMPTY; }
  const X80& st(int i) const { return r[phys(i)]; }
  void set(int i, const X80& v) {
    r[phys(i)] = v;
    setTag(phys(i), tagOf(v));
  }
  void push(const X80& v) {
    setTop(top() - 1);
    set(0, v);
  }
  void pop() {
    setTag(phys(0), TAG_EMPTY);
    setTop(top() + 1);
  }
  // The non-empty tags follow the register contents (after a state was loaded from memory).
  void retag() {
    for (int p = 0; p < 8; ++p)
      if (tag(p) != TAG_EMPTY) setTag(p, tagOf(r[p]));
  }

  // ---- status -------------------------------------------------------------------------------
  void setCC(std::uint16_t mask, std::uint16_t bits) {
    sw = static_cast<std::uint16_t>((sw & ~mask) | (bits & mask));
  }
  // Records exceptions; an unmasked one sets the summary (ES, and B as the later units keep
  // it). Returns true when an unmasked invalid-operation, denormal or zero-divide exception
  // stops the instruction before it delivers a result.
  bool raise(std::uint16_t ex) {
    sw |= ex & (EXC_ALL | SF);
    if (ex & ~cw & EXC_ALL) sw |= ES | B;
    return (ex & ~cw & (IE | DE | ZE)) != 0;
  }
  // Stack overflow (push onto a full register) or underflow (an empty operand). Returns true
  // when the masked response is to be carried out.
  bool stackFault(bool overflow) {
    setCC(C1, overflow ? C1 : 0);
    return !raise(IE | SF);
  }
  // Takes the flags and the condition codes of a host operation. Returns false when an
  // unmasked invalid-operation, denormal or zero-divide exception stopped it: the destination
  // then keeps its value and the stack does not move. (An unmasked overflow or underflow does
  // not stop a register result: the host delivers it with the exponent bias-adjusted.)
  bool accept(std::uint16_t hostSw, std::uint16_t ccMask) {
    const std::uint16_t ex = hostSw & EXC_ALL;
    raise(ex);
    setCC(ccMask, hostSw);
    return (ex & ~cw & (IE | DE | ZE)) == 0;
  }
  // The same for a store to memory, which an unmasked overflow or underflow stops too: the
  // memory operand and the stack stay as they were.
  bool acceptStore(std::uint16_t hostSw) {
    const std::uint16_t ex = hostSw & EXC_ALL;
    raise(ex);
    setCC(C1, hostSw);
    return (ex & ~cw & (IE | DE | ZE | OE | UE)) == 0;
  }

  // ---- instruction groups -------------------------------------------------------------------
  // dest := dest op src on registers, then pop when asked.
  void arithReg(Arith op, int dest, int src, bool popAfter) {
    if (empty(dest) || empty(src)) {
      if (stackFault(false)) {
        set(dest, INDEFINITE);
        if (popAfter) pop();
      }
      return;
    }
    const auto res = x87::arith(op, st(dest), st(src), ctl());
    if (!accept(res.sw, C1)) return;
    set(dest, res.v0);
    if (popAfter) pop();
  }

  void arithMem(Arith op, Mem kind, const std::uint8_t* src) {
    if (empty(0)) {
      if (stackFault(false)) set(0, INDEFINITE);
      return;
    }
    const auto res = x87::arithMem(op, kind, st(0), src, ctl());
    if (accept(res.sw, C1)) set(0, res.v0);
  }

  // FCOM family: pops = 0, 1 or 2.
  // A stack fault of a compare reports "unordered" also when it is unmasked (and then does
  // not pop), as the later units do.
  void compareReg(int i, int pops) {
    if (empty(0) || empty(i)) {
      const bool masked = stackFault(false);
      setCC(C0 | C2 | C3, C0 | C2 | C3);
      if (masked) popN(pops);
      return;
    }
    if (!accept(x87::compare(st(0), st(i), ctl()), CC_ALL)) return;
    popN(pops);
  }

  void compareMem(Mem kind, const std::uint8_t* src, int pops) {
    if (empty(0)) {
      const bool masked = stackFault(false);
      setCC(C0 | C2 | C3, C0 | C2 | C3);
      if (masked) popN(pops);
      return;
    }
    if (!accept(x87::compareMem(kind, st(0), src, ctl()), CC_ALL)) return;
    popN(pops);
  }

  void popN(int n) {
    for (int k = 0; k < n; ++k) pop();
  }

  // The D8/DC/DA/DE group by reg field: ADD MUL COM COMP SUB SUBR DIV DIVR.
  void arithGroupMem(int reg, Mem kind, const std::uint8_t* src) {
    switch (reg) {
      case 0: arithMem(Arith::Add, kind, src); break;
      case 1: arithMem(Arith::Mul, kind, src); break;
      case 2: compareMem(kind, src, 0); break;
      case 3: compareMem(kind, src, 1); break;
      case 4: arithMem(Arith::Sub, kind, src); break;
      case 5: arithMem(Arith::SubR, kind, src); break;
      case 6: arithMem(Arith::Div, kind, src); break;
      case 7: arithMem(Arith::DivR, kind, src); break;
    }
  }

  // Pushes a value loaded or made by the host (FLD memory forms, FILD, FBLD, constants).
  // Only an unmasked invalid operation (a signalling NaN) stops a load; a denormal short or
  // long real is loaded also when the denormal exception is unmasked.
  void pushHost(const x87::Result& res) {
    if (!empty(7)) {
      if (stackFault(true)) push(INDEFINITE);
      return;
    }
    accept(res.sw, C1);
    if (res.sw & ~cw & IE) return;
    push(res.v0);
  }

  void loadMem(Mem kind, const std::uint8_t* src) {
    if (!empty(7)) {  // the conversion is not even attempted on a full stack
      if (stackFault(true)) push(INDEFINITE);
      return;
    }
    pushHost(x87::load(kind, src, ctl()));
  }

  void loadExtended(const std::uint8_t* src) {
    if (!empty(7)) {
      if (stackFault(true)) push(INDEFINITE);
      return;
    }
    setCC(C1, 0);
    push(readX80(src));  // no conversion, no exception: NaNs and odd encodings load as they are
  }

  void loadReg(int i) {  // FLD ST(i): an empty source is an underflow even on a full stack
    if (empty(i)) {
      if (stackFault(false)) push(INDEFINITE);
      return;
    }
    if (!empty(7)) {
      if (stackFault(true)) push(INDEFINITE);
      return;
    }
    setCC(C1, 0);
    push(st(i));
  }

  void storeMem(Mem kind, std::uint8_t* dst, bool popAfter) {
    if (empty(0)) {
      if (stackFault(false)) {
        storeIndefinite(kind, dst);
        if (popAfter) pop();
      }
      return;
    }
    std::uint8_t tmp[10];
    const std::uint16_t hsw = x87::store(kind, st(0), tmp, ctl());
    if (!acceptStore(hsw)) return;
    std::memcpy(dst, tmp, memSize(kind));
    if (popAfter) pop();
  }

  static std::size_t memSize(Mem kind) {
    switch (kind) {
      case Mem::Int16: return 2;
      case Mem::Real4:
      case Mem::Int32: return 4;
      case Mem::Real8:
      case Mem::Int64: return 8;
      case Mem::Bcd: return 10;
    }
    return 0;
  }

  void storeExtended(std::uint8_t* dst) {  // FSTP m80: no rounding, no exception but the stack
    if (empty(0)) {
      if (stackFault(false)) {
        writeX80(dst, INDEFINITE);
        pop();
      }
      return;
    }
    setCC(C1, 0);
    writeX80(dst, st(0));
    pop();
  }

  void storeReg(int i, bool popAfter) {  // FST / FSTP ST(i)
    if (empty(0)) {
      if (stackFault(false)) {
        set(i, INDEFINITE);
        if (popAfter) pop();
      }
      return;
    }
    setCC(C1, 0);
    set(i, st(0));
    if (popAfter) pop();
  }

  // D9 D8+i, the alias of FSTP ST(i) that the later units decode without the empty check: with
  // an empty ST0 there is no stack fault, ST(i) keeps its value and tag, and the stack pops.
  void storeRegUnchecked(int i) {
    if (!empty(0)) {
      storeReg(i, true);
      return;
    }
    setCC(C1, 0);
    pop();
  }

  void freeReg(int i) {  // FFREE ST(i); C1 cleared as the later units do
    setTag(phys(i), TAG_EMPTY);
    setCC(C1, 0);
  }

  void exchange(int i) {  // FXCH ST(i)
    if (empty(0) || empty(i)) {
      if (!stackFault(false)) return;
      if (empty(0)) set(0, INDEFINITE);
      if (empty(i)) set(i, INDEFINITE);
    } else {
      setCC(C1, 0);
    }
    const X80 a = st(0);
    const X80 b = st(i);
    set(0, b);
    set(i, a);
  }

  void signOp(bool absolute) {  // FCHS, FABS: no exception but the stack
    if (empty(0)) {
      if (stackFault(false)) set(0, INDEFINITE);
      return;
    }
    X80 v = st(0);
    v.se = absolute ? static_cast<std::uint16_t>(v.se & 0x7FFF) : static_cast<std::uint16_t>(v.se ^ 0x8000);
    setCC(C1, 0);
    set(0, v);
  }

  void unaryOp(x87::Unary op) {  // FSQRT, FRNDINT, F2XM1
    if (empty(0)) {
      if (stackFault(false)) set(0, INDEFINITE);
      return;
    }
    const auto res = x87::unary(op, st(0), ctl());
    if (accept(res.sw, C1)) set(0, res.v0);
  }

  void test() {  // FTST
    if (empty(0)) {
      stackFault(false);
      setCC(C0 | C2 | C3, C0 | C2 | C3);
      return;
    }
    accept(x87::unary(x87::Unary::Tst, st(0), ctl()).sw, CC_ALL);
  }

  void examine() {  // FXAM: never faults; an empty register is a class of its own
    if (empty(0)) {
      const std::uint16_t sign = (st(0).se & 0x8000) ? C1 : 0;
      setCC(CC_ALL, C3 | C0 | sign);
      return;
    }
    setCC(CC_ALL, x87::unary(x87::Unary::Xam, st(0), ctl()).sw);
  }

  // FYL2X, FYL2XP1, FPATAN: ST1 := f(ST0, ST1), then pop.
  void binaryPopping(x87::Binary op) {
    if (empty(0) || empty(1)) {
      if (stackFault(false)) {
        set(1, INDEFINITE);
        pop();
      }
      return;
    }
    const auto res = x87::binary(op, st(0), st(1), ctl());
    if (!accept(res.sw, C1)) return;
    set(1, res.v0);
    pop();
  }

  // FSCALE, FPREM: ST0 := f(ST0, ST1).
  void binaryInPlace(x87::Binary op) {
    if (empty(0) || empty(1)) {
      if (op == x87::Binary::Prem) setCC(C2, 0);  // a faulting FPREM is no partial remainder
      if (stackFault(false)) set(0, INDEFINITE);
      return;
    }
    const auto res = x87::binary(op, st(0), st(1), ctl());
    const std::uint16_t cc = op == x87::Binary::Prem ? CC_ALL : C1;
    if (accept(res.sw, cc)) set(0, res.v0);
  }

  // FPTAN, FXTRACT: ST0 is replaced and a second value pushed.
  void splitOp(x87::Split op) {
    if (empty(0) || !empty(7)) {
      if (op == x87::Split::Ptan) setCC(C2, 0);  // a faulting FPTAN is no incomplete reduction
      if (stackFault(!empty(7) && !empty(0))) {
        set(0, INDEFINITE);
        push(INDEFINITE);
      }
      return;
    }
    const auto res = x87::split(op, st(0), ctl());
    if (!accept(res.sw, C1 | C2)) return;
    if (op == x87::Split::Ptan && (res.sw & C2)) return;  // |x| >= 2^63: operand left as it is
    set(0, res.v1);
    push(res.v0);
  }

  void loadConstant(x87::Constant c) {
    if (!empty(7)) {
      if (stackFault(true)) push(INDEFINITE);
      return;
    }
    pushHost(x87::constant(c, ctl()));
  }

  // ---- control ------------------------------------------------------------------------------
  void init() {
    // Later x87 units: 037Fh. (The 8087 left 03FFh, its interrupt-enable mask set.)
    cw = 0x037F;
    sw = 0;
    tw = 0xFFFF;
    std::memset(pointers, 0, sizeof pointers);
  }

  void clearExceptions() { sw &= static_cast<std::uint16_t>(~(EXC_ALL | SF | ES | B)); }

  void loadControlWord(std::uint16_t w) { cw = loadedControlWord(w); }

  void storeEnvironment(std::uint8_t* dst) const {
    writeWord(dst + 0, cw);
    writeWord(dst + 2, summarised(sw, cw));
    writeWord(dst + 4, tw);
    std::memcpy(dst + 6, pointers, 8);
  }

  void loadEnvironment(const std::uint8_t* src) {
    cw = loadedControlWord(readWord(src + 0));
    sw = readWord(src + 2);
    tw = readWord(src + 4);
    std::memcpy(pointers, src + 6, 8);
    retag();
  }
};

// Runs one instruction on the image: unpack, work, pack.
template <typename F>
std::int32_t onState(FpuState& state, F&& work) {
  Unit u(state);
  const bool known = work(u);
  if (!known) return 1;
  u.pack(state);
  return 0;
}

// The register-form arithmetic of DC and DE (ST(i) := ST(i) op ST0): the reg field 4..7 is
// FSUBR, FSUB, FDIVR, FDIV here, the reverse of the D8 order.
constexpr Arith kRegArithToSti[8] = {Arith::Add, Arith::Mul, Arith::Add, Arith::Add,
                                     Arith::SubR, Arith::Sub, Arith::DivR, Arith::Div};
constexpr Arith kArithByReg[8] = {Arith::Add, Arith::Mul, Arith::Add, Arith::Add,
                                  Arith::Sub, Arith::SubR, Arith::Div, Arith::DivR};

bool isMemoryMode(std::int32_t mode) { return mode >= 0 && mode <= 7; }
bool isRegisterMode(std::int32_t mode) { return mode >= 0xC0 && mode <= 0xFF; }

}  // namespace

std::int32_t Fennolit_FINIT(FpuState& state) {
  return onState(state, [](Unit& u) {
    u.init();
    return true;
  });
}

std::int32_t Fennolit_D8_TAB(std::int32_t mode, FpuReal4& real4, FpuState& state) {
  return onState(state, [&](Unit& u) {
    if (isMemoryMode(mode)) {
      u.arithGroupMem(mode, Mem::Real4, real4.data());
      return true;
    }
    if (!isRegisterMode(mode)) return false;
    const int reg = (mode >> 3) & 7, i = mode & 7;
    if (reg == 2) u.compareReg(i, 0);
    else if (reg == 3) u.compareReg(i, 1);
    else u.arithReg(kArithByReg[reg], 0, i, false);  // ST0 := ST0 op ST(i)
    return true;
  });
}

std::int32_t Fennolit_D9_TAB(std::int32_t mode, FpuReal4& real4, FpuEnv& env, FpuWord& word,
                             FpuState& state) {
  return onState(state, [&](Unit& u) {
    if (isMemoryMode(mode)) {
      switch (mode) {
        case 0: u.loadMem(Mem::Real4, real4.data()); return true;
        case 2: u.storeMem(Mem::Real4, real4.data(), false); return true;
        case 3: u.storeMem(Mem::Real4, real4.data(), true); return true;
        case 4: u.loadEnvironment(env.data()); return true;
        case 5: u.loadControlWord(readWord(word.data())); return true;
        case 6:
          u.storeEnvironment(env.data());
          u.cw |= 0x003F;  // FNSTENV masks every exception once the environment is stored
          return true;
        case 7: writeWord(word.data(), u.cw); return true;
        default: return false;  // /1 is no 8087 instruction
      }
    }
    if (!isRegisterMode(mode)) return false;
    const int i = mode & 7;
    switch (mode & 0xF8) {
      case 0xC0: u.loadReg(i); return true;
      case 0xC8: u.exchange(i); return true;
      case 0xD8: u.storeRegUnchecked(i); return true;
      default: break;
    }
    switch (mode) {
      case 0xD0: return true;  // FNOP
      case 0xE0: u.signOp(false); return true;
      case 0xE1: u.signOp(true); return true;
      case 0xE4: u.test(); return true;
      case 0xE5: u.examine(); return true;
      case 0xE8: u.loadConstant(x87::Constant::One); return true;
      case 0xE9: u.loadConstant(x87::Constant::L2T); return true;
      case 0xEA: u.loadConstant(x87::Constant::L2E); return true;
      case 0xEB: u.loadConstant(x87::Constant::Pi); return true;
      case 0xEC: u.loadConstant(x87::Constant::LG2); return true;
      case 0xED: u.loadConstant(x87::Constant::LN2); return true;
      case 0xEE: u.loadConstant(x87::Constant::Zero); return true;
      case 0xF0: u.unaryOp(x87::Unary::F2xm1); return true;
      case 0xF1: u.binaryPopping(x87::Binary::Yl2x); return true;
      case 0xF2: u.splitOp(x87::Split::Ptan); return true;
      case 0xF3: u.binaryPopping(x87::Binary::Patan); return true;
      case 0xF4: u.splitOp(x87::Split::Xtract); return true;
      case 0xF6:  // FDECSTP
        u.setTop(u.top() - 1);
        u.setCC(C1, 0);
        return true;
      case 0xF7:  // FINCSTP
        u.setTop(u.top() + 1);
        u.setCC(C1, 0);
        return true;
      case 0xF8: u.binaryInPlace(x87::Binary::Prem); return true;
      case 0xF9: u.binaryPopping(x87::Binary::Yl2xp1); return true;
      case 0xFA: u.unaryOp(x87::Unary::Sqrt); return true;
      case 0xFC: u.unaryOp(x87::Unary::Rndint); return true;
      case 0xFD: u.binaryInPlace(x87::Binary::Scale); return true;
      default: return false;  // D1..D7, E2, E3, E6, E7, EF, F5, FB, FE, FF: no 8087 instruction
    }
  });
}

std::int32_t Fennolit_DA_TAB(std::int32_t mode, FpuInt4& int4, FpuState& state) {
  return onState(state, [&](Unit& u) {
    if (!isMemoryMode(mode)) return false;  // no 8087 register forms
    u.arithGroupMem(mode, Mem::Int32, int4.data());
    return true;
  });
}

std::int32_t Fennolit_DB_TAB(std::int32_t mode, FpuInt4& int4, FpuExt10& ext10, FpuState& state) {
  return onState(state, [&](Unit& u) {
    switch (mode) {
      case 0: u.loadMem(Mem::Int32, int4.data()); return true;
      case 2: u.storeMem(Mem::Int32, int4.data(), false); return true;
      case 3: u.storeMem(Mem::Int32, int4.data(), true); return true;
      case 5: u.loadExtended(ext10.data()); return true;
      case 7: u.storeExtended(ext10.data()); return true;
      // FENI, FDISI: the 8087's interrupt mask; later units ignore them, and so do we.
      // FSETPM (E4) is the 80287's and changes nothing here either.
      case 0xE0: case 0xE1: case 0xE4: return true;
      case 0xE2: u.clearExceptions(); return true;
      case 0xE3: u.init(); return true;
      default: return false;
    }
  });
}

std::int32_t Fennolit_DC_TAB(std::int32_t mode, FpuReal8& real8, FpuState& state) {
  return onState(state, [&](Unit& u) {
    if (isMemoryMode(mode)) {
      u.arithGroupMem(mode, Mem::Real8, real8.data());
      return true;
    }
    if (!isRegisterMode(mode)) return false;
    const int reg = (mode >> 3) & 7, i = mode & 7;
    if (reg == 2) u.compareReg(i, 0);       // alias of FCOM ST(i)
    else if (reg == 3) u.compareReg(i, 1);  // alias of FCOMP ST(i)
    else u.arithReg(kRegArithToSti[reg], i, 0, false);  // ST(i) := ST(i) op ST0
    return true;
  });
}

std::int32_t Fennolit_DD_TAB(std::int32_t mode, FpuReal8& real8, FpuImage& image, FpuWord& word,
                             FpuState& state) {
  return onState(state, [&](Unit& u) {
    if (isMemoryMode(mode)) {
      switch (mode) {
        case 0: u.loadMem(Mem::Real8, real8.data()); return true;
        case 2: u.storeMem(Mem::Real8, real8.data(), false); return true;
        case 3: u.storeMem(Mem::Real8, real8.data(), true); return true;
        case 4: {  // FRSTOR
          Unit loaded(image);
          loaded.cw = loadedControlWord(loaded.cw);
          loaded.retag();
          u = loaded;
          return true;
        }
        case 6:  // FNSAVE: the whole state, then FNINIT
          u.pack(image);
          u.init();
          return true;
        case 7: writeWord(word.data(), u.sw); return true;
        default: return false;
      }
    }
    if (!isRegisterMode(mode)) return false;
    const int i = mode & 7;
    switch (mode & 0xF8) {
      case 0xC0: u.freeReg(i); return true;                     // FFREE
      case 0xC8: u.exchange(i); return true;                    // alias of FXCH
      case 0xD0: u.storeReg(i, false); return true;
      case 0xD8: u.storeReg(i, true); return true;
      default: return false;
    }
  });
}

std::int32_t Fennolit_DE_TAB(std::int32_t mode, FpuWord& word, FpuState& state) {
  return onState(state, [&](Unit& u) {
    if (isMemoryMode(mode)) {
      u.arithGroupMem(mode, Mem::Int16, word.data());
      return true;
    }
    if (!isRegisterMode(mode)) return false;
    const int reg = (mode >> 3) & 7, i = mode & 7;
    if (reg == 2) {
      u.compareReg(i, 1);  // alias of FCOMP ST(i)
    } else if (reg == 3) {
      if (i != 1) return false;
      u.compareReg(1, 2);  // FCOMPP
    } else {
      u.arithReg(kRegArithToSti[reg], i, 0, true);  // ST(i) := ST(i) op ST0, pop
    }
    return true;
  });
}

std::int32_t Fennolit_DF_TAB(std::int32_t mode, FpuWord& word, FpuInt8& int8, FpuBcd10& bcd10,
                             FpuState& state) {
  return onState(state, [&](Unit& u) {
    if (isMemoryMode(mode)) {
      switch (mode) {
        case 0: u.loadMem(Mem::Int16, word.data()); return true;
        case 2: u.storeMem(Mem::Int16, word.data(), false); return true;
        case 3: u.storeMem(Mem::Int16, word.data(), true); return true;
        case 4: u.loadMem(Mem::Bcd, bcd10.data()); return true;
        case 5: u.loadMem(Mem::Int64, int8.data()); return true;
        case 6: u.storeMem(Mem::Bcd, bcd10.data(), true); return true;
        case 7: u.storeMem(Mem::Int64, int8.data(), true); return true;
        default: return false;
      }
    }
    if (!isRegisterMode(mode)) return false;
    const int i = mode & 7;
    switch (mode & 0xF8) {
      case 0xC0:  // FFREEP: free ST(i), then pop (decoded so by the x87 units)
        u.freeReg(i);
        u.pop();
        return true;
      case 0xC8: u.exchange(i); return true;       // alias of FXCH
      case 0xD0:
      case 0xD8: u.storeReg(i, true); return true;  // aliases of FSTP ST(i)
      default: break;
    }
    if (mode == 0xE0) {  // FNSTSW AX
      writeWord(word.data(), u.sw);
      return true;
    }
    return false;
  });
}

std::int32_t Fennolit_T() {
  // Probe: 1 + 1 on the host unit must give exactly 2 with no exception.
  const X80 one{0x8000000000000000ull, 0x3FFF};
  const auto res = x87::arith(Arith::Add, one, one, x87::Ctl{});
  return (res.v0 == X80{0x8000000000000000ull, 0x4000} && (res.sw & EXC_ALL) == 0) ? 1 : 0;
}

std::int32_t Fennolit_T(std::int32_t&, std::int32_t&) { return Fennolit_T(); }

}  // namespace zx
