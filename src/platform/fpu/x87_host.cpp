#include "platform/fpu/x87_host.h"

#include <cstring>

#if !(defined(__x86_64__) || defined(__i386__)) || !(defined(__GNUC__) || defined(__clang__))
#error "the floating-point library computes with the host's x87 unit: build on x86 with GCC or Clang"
#endif

namespace zx::x87 {
namespace {

struct Env {  // FNSTENV / FLDENV image, 32-bit layout (x86-64 and i386 alike)
  std::uint8_t b[28];
};
struct Image {  // FNSAVE image, 32-bit layout: the environment, then ST0..ST7
  std::uint8_t b[108];
};
struct Bytes10 {  // a memory operand of up to 10 bytes
  std::uint8_t b[10];
};

// One operation on the host unit:
//   1. save the host environment and load a working one: the emulated control word (its
//      exception masks included), no exception flag, the emulated condition codes, an empty
//      register stack;
//   2. LOADS put the operands on the stack, INSN is the operation (with [m] as its memory
//      operand, if any);
//   3. FNSAVE, which waits for nothing, takes the outcome - status word, registers, also
//      when an unmasked exception is now pending - and empties the unit, so no exception is
//      ever delivered to the host program;
//   4. the host environment comes back.
// The clobber list keeps the compiler's own values out of the x87 stack meanwhile.
#define ZX_X87_RUN(LOADS, INSN)                                                               \
  asm volatile("fnstenv %[env]\n\tfldenv %[we]\n\t" LOADS INSN "\n\tfnsave %[img]\n\tfldenv %[env]" \
               : [env] "=m"(env), [img] "=m"(img), [m] "+m"(mem)                              \
               : [we] "m"(we), [a] "m"(a), [b] "m"(b)                                         \
               : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)")

#define ZX_LOAD_A "fldt %[a]\n\t"
#define ZX_LOAD_BA "fldt %[b]\n\tfldt %[a]\n\t"
#define ZX_LOAD_NONE ""

Env workEnv(Ctl ctl) {
  Env e{};
  const std::uint16_t cw = hostControlWord(ctl.cw);
  const std::uint16_t sw = static_cast<std::uint16_t>(ctl.sw & 0x4700);  // C3 C2 C1 C0
  e.b[0] = static_cast<std::uint8_t>(cw);
  e.b[1] = static_cast<std::uint8_t>(cw >> 8);
  e.b[4] = static_cast<std::uint8_t>(sw);
  e.b[5] = static_cast<std::uint8_t>(sw >> 8);
  e.b[8] = 0xFF;  // every register empty
  e.b[9] = 0xFF;
  return e;
}

Result fromImage(const Image& img) {
  Result r;
  r.sw = static_cast<std::uint16_t>(img.b[4] | (img.b[5] << 8));
  std::memcpy(&r.v0.mant, &img.b[28], 8);
  r.v0.se = static_cast<std::uint16_t>(img.b[36] | (img.b[37] << 8));
  std::memcpy(&r.v1.mant, &img.b[38], 8);
  r.v1.se = static_cast<std::uint16_t>(img.b[46] | (img.b[47] << 8));
  return r;
}

// The state every operation starts from.
struct Run {
  explicit Run(Ctl ctl) : we(workEnv(ctl)) {}
  Env env{};
  Env we;
  Image img{};
  Bytes10 mem{};
  X80 a, b;
};

}  // namespace

std::uint16_t hostControlWord(std::uint16_t emulatedCw) {
  // The emulated exception masks (bits 0-5), precision (8-9), rounding (10-11) and the
  // infinity bit (12, which x87 units after the 8087 ignore); bit 6 reads as set.
  return static_cast<std::uint16_t>(0x0040 | (emulatedCw & 0x1F3F));
}

#define ZX_DECLARE_RUN \
  Run run(ctl);        \
  auto& env = run.env; \
  auto& we = run.we;   \
  auto& img = run.img; \
  auto& mem = run.mem; \
  auto& a = run.a;     \
  auto& b = run.b

Result arith(Arith op, const X80& x, const X80& y, Ctl ctl) {
  ZX_DECLARE_RUN;
  a = x;
  b = y;
  // st0 := st0 op st1, written as bytes so that no assembler's operand-order convention for
  // the reversed forms can get in the way.
  switch (op) {
    case Arith::Add: ZX_X87_RUN(ZX_LOAD_BA, ".byte 0xd8, 0xc1"); break;   // FADD  st0, st1
    case Arith::Mul: ZX_X87_RUN(ZX_LOAD_BA, ".byte 0xd8, 0xc9"); break;   // FMUL  st0, st1
    case Arith::Sub: ZX_X87_RUN(ZX_LOAD_BA, ".byte 0xd8, 0xe1"); break;   // FSUB  st0 - st1
    case Arith::SubR: ZX_X87_RUN(ZX_LOAD_BA, ".byte 0xd8, 0xe9"); break;  // FSUBR st1 - st0
    case Arith::Div: ZX_X87_RUN(ZX_LOAD_BA, ".byte 0xd8, 0xf1"); break;   // FDIV  st0 / st1
    case Arith::DivR: ZX_X87_RUN(ZX_LOAD_BA, ".byte 0xd8, 0xf9"); break;  // FDIVR st1 / st0
  }
  return fromImage(img);
}

Result arithMem(Arith op, Mem kind, const X80& x, const std::uint8_t* src, Ctl ctl) {
  ZX_DECLARE_RUN;
  a = x;
  switch (kind) {
    case Mem::Real4:
      std::memcpy(mem.b, src, 4);
      switch (op) {
        case Arith::Add: ZX_X87_RUN(ZX_LOAD_A, "fadds %[m]"); break;
        case Arith::Mul: ZX_X87_RUN(ZX_LOAD_A, "fmuls %[m]"); break;
        case Arith::Sub: ZX_X87_RUN(ZX_LOAD_A, "fsubs %[m]"); break;
        case Arith::SubR: ZX_X87_RUN(ZX_LOAD_A, "fsubrs %[m]"); break;
        case Arith::Div: ZX_X87_RUN(ZX_LOAD_A, "fdivs %[m]"); break;
        case Arith::DivR: ZX_X87_RUN(ZX_LOAD_A, "fdivrs %[m]"); break;
      }
      break;
    case Mem::Real8:
      std::memcpy(mem.b, src, 8);
      switch (op) {
        case Arith::Add: ZX_X87_RUN(ZX_LOAD_A, "faddl %[m]"); break;
        case Arith::Mul: ZX_X87_RUN(ZX_LOAD_A, "fmull %[m]"); break;
        case Arith::Sub: ZX_X87_RUN(ZX_LOAD_A, "fsubl %[m]"); break;
        case Arith::SubR: ZX_X87_RUN(ZX_LOAD_A, "fsubrl %[m]"); break;
        case Arith::Div: ZX_X87_RUN(ZX_LOAD_A, "fdivl %[m]"); break;
        case Arith::DivR: ZX_X87_RUN(ZX_LOAD_A, "fdivrl %[m]"); break;
      }
      break;
    case Mem::Int16:
      std::memcpy(mem.b, src, 2);
      switch (op) {
        case Arith::Add: ZX_X87_RUN(ZX_LOAD_A, "fiadds %[m]"); break;
        case Arith::Mul: ZX_X87_RUN(ZX_LOAD_A, "fimuls %[m]"); break;
        case Arith::Sub: ZX_X87_RUN(ZX_LOAD_A, "fisubs %[m]"); break;
        case Arith::SubR: ZX_X87_RUN(ZX_LOAD_A, "fisubrs %[m]"); break;
        case Arith::Div: ZX_X87_RUN(ZX_LOAD_A, "fidivs %[m]"); break;
        case Arith::DivR: ZX_X87_RUN(ZX_LOAD_A, "fidivrs %[m]"); break;
      }
      break;
    case Mem::Int32:
      std::memcpy(mem.b, src, 4);
      switch (op) {
        case Arith::Add: ZX_X87_RUN(ZX_LOAD_A, "fiaddl %[m]"); break;
        case Arith::Mul: ZX_X87_RUN(ZX_LOAD_A, "fimull %[m]"); break;
        case Arith::Sub: ZX_X87_RUN(ZX_LOAD_A, "fisubl %[m]"); break;
        case Arith::SubR: ZX_X87_RUN(ZX_LOAD_A, "fisubrl %[m]"); break;
        case Arith::Div: ZX_X87_RUN(ZX_LOAD_A, "fidivl %[m]"); break;
        case Arith::DivR: ZX_X87_RUN(ZX_LOAD_A, "fidivrl %[m]"); break;
      }
      break;
    default:
      break;  // the x87 has no arithmetic on the other formats
  }
  return fromImage(img);
}

std::uint16_t compare(const X80& x, const X80& y, Ctl ctl) {
  ZX_DECLARE_RUN;
  a = x;
  b = y;
  ZX_X87_RUN(ZX_LOAD_BA, "fcom %%st(1)");
  return fromImage(img).sw;
}

std::uint16_t compareMem(Mem kind, const X80& x, const std::uint8_t* src, Ctl ctl) {
  ZX_DECLARE_RUN;
  a = x;
  switch (kind) {
    case Mem::Real4: std::memcpy(mem.b, src, 4); ZX_X87_RUN(ZX_LOAD_A, "fcoms %[m]"); break;
    case Mem::Real8: std::memcpy(mem.b, src, 8); ZX_X87_RUN(ZX_LOAD_A, "fcoml %[m]"); break;
    case Mem::Int16: std::memcpy(mem.b, src, 2); ZX_X87_RUN(ZX_LOAD_A, "ficoms %[m]"); break;
    case Mem::Int32: std::memcpy(mem.b, src, 4); ZX_X87_RUN(ZX_LOAD_A, "ficoml %[m]"); break;
    default: break;
  }
  return fromImage(img).sw;
}

Result load(Mem kind, const std::uint8_t* src, Ctl ctl) {
  ZX_DECLARE_RUN;
  switch (kind) {
    case Mem::Real4: std::memcpy(mem.b, src, 4); ZX_X87_RUN(ZX_LOAD_NONE, "flds %[m]"); break;
    case Mem::Real8: std::memcpy(mem.b, src, 8); ZX_X87_RUN(ZX_LOAD_NONE, "fldl %[m]"); break;
    case Mem::Int16: std::memcpy(mem.b, src, 2); ZX_X87_RUN(ZX_LOAD_NONE, "filds %[m]"); break;
    case Mem::Int32: std::memcpy(mem.b, src, 4); ZX_X87_RUN(ZX_LOAD_NONE, "fildl %[m]"); break;
    case Mem::Int64: std::memcpy(mem.b, src, 8); ZX_X87_RUN(ZX_LOAD_NONE, "fildll %[m]"); break;
    case Mem::Bcd: std::memcpy(mem.b, src, 10); ZX_X87_RUN(ZX_LOAD_NONE, "fbld %[m]"); break;
  }
  return fromImage(img);
}

std::uint16_t store(Mem kind, const X80& x, std::uint8_t* dst, Ctl ctl) {
  ZX_DECLARE_RUN;
  a = x;
  int size = 0;
  switch (kind) {
    case Mem::Real4: ZX_X87_RUN(ZX_LOAD_A, "fsts %[m]"); size = 4; break;
    case Mem::Real8: ZX_X87_RUN(ZX_LOAD_A, "fstl %[m]"); size = 8; break;
    case Mem::Int16: ZX_X87_RUN(ZX_LOAD_A, "fists %[m]"); size = 2; break;
    case Mem::Int32: ZX_X87_RUN(ZX_LOAD_A, "fistl %[m]"); size = 4; break;
    case Mem::Int64: ZX_X87_RUN(ZX_LOAD_A, "fistpll %[m]"); size = 8; break;
    case Mem::Bcd: ZX_X87_RUN(ZX_LOAD_A, "fbstp %[m]"); size = 10; break;
  }
  std::memcpy(dst, mem.b, size);
  return fromImage(img).sw;
}

Result unary(Unary op, const X80& x, Ctl ctl) {
  ZX_DECLARE_RUN;
  a = x;
  switch (op) {
    case Unary::Sqrt: ZX_X87_RUN(ZX_LOAD_A, "fsqrt"); break;
    case Unary::Rndint: ZX_X87_RUN(ZX_LOAD_A, "frndint"); break;
    case Unary::F2xm1: ZX_X87_RUN(ZX_LOAD_A, "f2xm1"); break;
    case Unary::Tst: ZX_X87_RUN(ZX_LOAD_A, "ftst"); break;
    case Unary::Xam: ZX_X87_RUN(ZX_LOAD_A, "fxam"); break;
  }
  return fromImage(img);
}

Result binary(Binary op, const X80& st0, const X80& st1, Ctl ctl) {
  ZX_DECLARE_RUN;
  a = st0;
  b = st1;
  switch (op) {
    case Binary::Yl2x: ZX_X87_RUN(ZX_LOAD_BA, "fyl2x"); break;
    case Binary::Yl2xp1: ZX_X87_RUN(ZX_LOAD_BA, "fyl2xp1"); break;
    case Binary::Patan: ZX_X87_RUN(ZX_LOAD_BA, "fpatan"); break;
    case Binary::Scale: ZX_X87_RUN(ZX_LOAD_BA, "fscale"); break;
    case Binary::Prem: ZX_X87_RUN(ZX_LOAD_BA, "fprem"); break;
  }
  return fromImage(img);
}

Result split(Split op, const X80& x, Ctl ctl) {
  ZX_DECLARE_RUN;
  a = x;
  switch (op) {
    case Split::Ptan: ZX_X87_RUN(ZX_LOAD_A, "fptan"); break;
    case Split::Xtract: ZX_X87_RUN(ZX_LOAD_A, "fxtract"); break;
  }
  return fromImage(img);
}

Result constant(Constant c, Ctl ctl) {
  ZX_DECLARE_RUN;
  switch (c) {
    case Constant::One: ZX_X87_RUN(ZX_LOAD_NONE, "fld1"); break;
    case Constant::L2T: ZX_X87_RUN(ZX_LOAD_NONE, "fldl2t"); break;
    case Constant::L2E: ZX_X87_RUN(ZX_LOAD_NONE, "fldl2e"); break;
    case Constant::Pi: ZX_X87_RUN(ZX_LOAD_NONE, "fldpi"); break;
    case Constant::LG2: ZX_X87_RUN(ZX_LOAD_NONE, "fldlg2"); break;
    case Constant::LN2: ZX_X87_RUN(ZX_LOAD_NONE, "fldln2"); break;
    case Constant::Zero: ZX_X87_RUN(ZX_LOAD_NONE, "fldz"); break;
  }
  return fromImage(img);
}

}  // namespace zx::x87
