#include "platform/fpu/x87_host.h"

#include <cstring>

#if !(defined(__x86_64__) || defined(__i386__)) || !(defined(__GNUC__) || defined(__clang__))
#error "the floating-point library computes with the host's x87 unit: build on x86 with GCC or Clang"
#endif

namespace zx::x87 {
namespace {

struct Env {
  std::uint8_t b[28];
};
template <int N>
struct Bytes {
  std::uint8_t b[N];
};

// Saves the host environment and loads a working one (the emulated rounding and precision
// control with every exception masked, no exception flag, the emulated condition codes, an
// empty register stack); the epilogue restores the host environment. The operation in between leaves the host register
// stack as it found it (the clobber list keeps the compiler's own values out of it).
#define ZX_X87_PRE "fnstenv %[env]\n\tfldenv %[we]\n\t"
#define ZX_X87_POST "\n\tfldenv %[env]"
#define ZX_X87_CLOBBERS "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"

// st0 := a, st1 := b, run BODY (which must end with the flags of the operation read into
// [sw]), leave the new st0 in r.v0 and drop st1.
#define ZX_X87_RR(BODY)                                                                 \
  asm volatile(ZX_X87_PRE "fldt %[b]\n\tfldt %[a]\n\t" BODY                             \
               "\n\tfnstsw %[sw]\n\tfstpt %[r0]\n\tfstp %%st(0)" ZX_X87_POST            \
               : [env] "=m"(env), [sw] "=m"(r.sw), [r0] "=m"(r.v0)                      \
               : [we] "m"(we), [a] "m"(a), [b] "m"(b)                                  \
               : ZX_X87_CLOBBERS)

// st0 := a, run BODY with the memory operand [m], leave the new st0 in r.v0.
#define ZX_X87_RM(BODY, M)                                                              \
  asm volatile(ZX_X87_PRE "fldt %[a]\n\t" BODY "\n\tfnstsw %[sw]\n\tfstpt %[r0]" ZX_X87_POST \
               : [env] "=m"(env), [sw] "=m"(r.sw), [r0] "=m"(r.v0)                      \
               : [we] "m"(we), [a] "m"(a), [m] "m"(M)                                  \
               : ZX_X87_CLOBBERS)

template <int N>
Bytes<N> fetch(const std::uint8_t* src) {
  Bytes<N> m;
  std::memcpy(m.b, src, N);
  return m;
}

}  // namespace

namespace {

// The working environment in the 32-bit protected-mode layout that FLDENV takes on x86-64
// and i386 alike: control word, status word, tag word, each in 4 bytes, then the pointers.
Env workEnv(Ctl ctl) {
  Env e{};
  const std::uint16_t cw = hostControlWord(ctl.cw);
  const std::uint16_t sw = static_cast<std::uint16_t>(ctl.sw & 0x4700);  // C3 C2 C1 C0
  e.b[0] = static_cast<std::uint8_t>(cw);
  e.b[1] = static_cast<std::uint8_t>(cw >> 8);
  e.b[4] = static_cast<std::uint8_t>(sw);
  e.b[5] = static_cast<std::uint8_t>(sw >> 8);
  e.b[8] = 0xFF;
  e.b[9] = 0xFF;
  return e;
}

}  // namespace

std::uint16_t hostControlWord(std::uint16_t emulatedCw) {
  // All six exceptions masked, the emulated precision (bits 8-9), rounding (10-11) and the
  // infinity bit (12, which x87 units after the 8087 ignore).
  return static_cast<std::uint16_t>(0x007F | (emulatedCw & 0x1F00));
}

Result arith(Arith op, const X80& a, const X80& b, Ctl ctl) {
  Result r;
  Env env;
  const Env we = workEnv(ctl);
  // Register forms st0 := st0 op st1, written as bytes so that no assembler's operand order
  // convention for the reversed forms can get in the way.
  switch (op) {
    case Arith::Add: ZX_X87_RR(".byte 0xd8, 0xc1"); break;   // FADD  st0, st1
    case Arith::Mul: ZX_X87_RR(".byte 0xd8, 0xc9"); break;   // FMUL  st0, st1
    case Arith::Sub: ZX_X87_RR(".byte 0xd8, 0xe1"); break;   // FSUB  st0 := st0 - st1
    case Arith::SubR: ZX_X87_RR(".byte 0xd8, 0xe9"); break;  // FSUBR st0 := st1 - st0
    case Arith::Div: ZX_X87_RR(".byte 0xd8, 0xf1"); break;   // FDIV  st0 := st0 / st1
    case Arith::DivR: ZX_X87_RR(".byte 0xd8, 0xf9"); break;  // FDIVR st0 := st1 / st0
  }
  return r;
}

Result arithMem(Arith op, Mem kind, const X80& a, const std::uint8_t* src, Ctl ctl) {
  Result r;
  Env env;
  const Env we = workEnv(ctl);
  switch (kind) {
    case Mem::Real4: {
      auto m = fetch<4>(src);
      switch (op) {
        case Arith::Add: ZX_X87_RM("fadds %[m]", m); break;
        case Arith::Mul: ZX_X87_RM("fmuls %[m]", m); break;
        case Arith::Sub: ZX_X87_RM("fsubs %[m]", m); break;
        case Arith::SubR: ZX_X87_RM("fsubrs %[m]", m); break;
        case Arith::Div: ZX_X87_RM("fdivs %[m]", m); break;
        case Arith::DivR: ZX_X87_RM("fdivrs %[m]", m); break;
      }
      break;
    }
    case Mem::Real8: {
      auto m = fetch<8>(src);
      switch (op) {
        case Arith::Add: ZX_X87_RM("faddl %[m]", m); break;
        case Arith::Mul: ZX_X87_RM("fmull %[m]", m); break;
        case Arith::Sub: ZX_X87_RM("fsubl %[m]", m); break;
        case Arith::SubR: ZX_X87_RM("fsubrl %[m]", m); break;
        case Arith::Div: ZX_X87_RM("fdivl %[m]", m); break;
        case Arith::DivR: ZX_X87_RM("fdivrl %[m]", m); break;
      }
      break;
    }
    case Mem::Int16: {
      auto m = fetch<2>(src);
      switch (op) {
        case Arith::Add: ZX_X87_RM("fiadds %[m]", m); break;
        case Arith::Mul: ZX_X87_RM("fimuls %[m]", m); break;
        case Arith::Sub: ZX_X87_RM("fisubs %[m]", m); break;
        case Arith::SubR: ZX_X87_RM("fisubrs %[m]", m); break;
        case Arith::Div: ZX_X87_RM("fidivs %[m]", m); break;
        case Arith::DivR: ZX_X87_RM("fidivrs %[m]", m); break;
      }
      break;
    }
    case Mem::Int32: {
      auto m = fetch<4>(src);
      switch (op) {
        case Arith::Add: ZX_X87_RM("fiaddl %[m]", m); break;
        case Arith::Mul: ZX_X87_RM("fimull %[m]", m); break;
        case Arith::Sub: ZX_X87_RM("fisubl %[m]", m); break;
        case Arith::SubR: ZX_X87_RM("fisubrl %[m]", m); break;
        case Arith::Div: ZX_X87_RM("fidivl %[m]", m); break;
        case Arith::DivR: ZX_X87_RM("fidivrl %[m]", m); break;
      }
      break;
    }
    default:
      break;  // the x87 has no arithmetic on the other formats
  }
  return r;
}

std::uint16_t compare(const X80& a, const X80& b, Ctl ctl) {
  Result r;
  Env env;
  const Env we = workEnv(ctl);
  ZX_X87_RR("fcom %%st(1)");
  return r.sw;
}

std::uint16_t compareMem(Mem kind, const X80& a, const std::uint8_t* src, Ctl ctl) {
  Result r;
  Env env;
  const Env we = workEnv(ctl);
  switch (kind) {
    case Mem::Real4: { auto m = fetch<4>(src); ZX_X87_RM("fcoms %[m]", m); break; }
    case Mem::Real8: { auto m = fetch<8>(src); ZX_X87_RM("fcoml %[m]", m); break; }
    case Mem::Int16: { auto m = fetch<2>(src); ZX_X87_RM("ficoms %[m]", m); break; }
    case Mem::Int32: { auto m = fetch<4>(src); ZX_X87_RM("ficoml %[m]", m); break; }
    default: break;
  }
  return r.sw;
}

#define ZX_X87_LOAD(INSN, M)                                                            \
  asm volatile(ZX_X87_PRE INSN " %[m]\n\tfnstsw %[sw]\n\tfstpt %[r0]" ZX_X87_POST       \
               : [env] "=m"(env), [sw] "=m"(r.sw), [r0] "=m"(r.v0)                      \
               : [we] "m"(we), [m] "m"(M)                                              \
               : ZX_X87_CLOBBERS)

Result load(Mem kind, const std::uint8_t* src, Ctl ctl) {
  Result r;
  Env env;
  const Env we = workEnv(ctl);
  switch (kind) {
    case Mem::Real4: { auto m = fetch<4>(src); ZX_X87_LOAD("flds", m); break; }
    case Mem::Real8: { auto m = fetch<8>(src); ZX_X87_LOAD("fldl", m); break; }
    case Mem::Int16: { auto m = fetch<2>(src); ZX_X87_LOAD("filds", m); break; }
    case Mem::Int32: { auto m = fetch<4>(src); ZX_X87_LOAD("fildl", m); break; }
    case Mem::Int64: { auto m = fetch<8>(src); ZX_X87_LOAD("fildll", m); break; }
    case Mem::Bcd: { auto m = fetch<10>(src); ZX_X87_LOAD("fbld", m); break; }
  }
  return r;
}

// st0 := a, store it with INSN into [m]; POP drops what is left on the host stack.
#define ZX_X87_STORE(INSN, POP, M)                                                      \
  asm volatile(ZX_X87_PRE "fldt %[a]\n\t" INSN " %[m]\n\tfnstsw %[sw]" POP ZX_X87_POST   \
               : [env] "=m"(env), [sw] "=m"(sw), [m] "=m"(M)                            \
               : [we] "m"(we), [a] "m"(a)                                              \
               : ZX_X87_CLOBBERS)

std::uint16_t store(Mem kind, const X80& a, std::uint8_t* dst, Ctl ctl) {
  std::uint16_t sw = 0;
  Env env;
  const Env we = workEnv(ctl);
  switch (kind) {
    case Mem::Real4: {
      Bytes<4> m;
      ZX_X87_STORE("fsts", "\n\tfstp %%st(0)", m);
      std::memcpy(dst, m.b, 4);
      break;
    }
    case Mem::Real8: {
      Bytes<8> m;
      ZX_X87_STORE("fstl", "\n\tfstp %%st(0)", m);
      std::memcpy(dst, m.b, 8);
      break;
    }
    case Mem::Int16: {
      Bytes<2> m;
      ZX_X87_STORE("fists", "\n\tfstp %%st(0)", m);
      std::memcpy(dst, m.b, 2);
      break;
    }
    case Mem::Int32: {
      Bytes<4> m;
      ZX_X87_STORE("fistl", "\n\tfstp %%st(0)", m);
      std::memcpy(dst, m.b, 4);
      break;
    }
    case Mem::Int64: {
      Bytes<8> m;
      ZX_X87_STORE("fistpll", "", m);
      std::memcpy(dst, m.b, 8);
      break;
    }
    case Mem::Bcd: {
      Bytes<10> m;
      ZX_X87_STORE("fbstp", "", m);
      std::memcpy(dst, m.b, 10);
      break;
    }
  }
  return sw;
}

#define ZX_X87_UNARY(INSN)                                                              \
  asm volatile(ZX_X87_PRE "fldt %[a]\n\t" INSN "\n\tfnstsw %[sw]\n\tfstpt %[r0]" ZX_X87_POST \
               : [env] "=m"(env), [sw] "=m"(r.sw), [r0] "=m"(r.v0)                      \
               : [we] "m"(we), [a] "m"(a)                                              \
               : ZX_X87_CLOBBERS)

Result unary(Unary op, const X80& a, Ctl ctl) {
  Result r;
  Env env;
  const Env we = workEnv(ctl);
  switch (op) {
    case Unary::Sqrt: ZX_X87_UNARY("fsqrt"); break;
    case Unary::Rndint: ZX_X87_UNARY("frndint"); break;
    case Unary::F2xm1: ZX_X87_UNARY("f2xm1"); break;
    case Unary::Tst: ZX_X87_UNARY("ftst"); break;
    case Unary::Xam: ZX_X87_UNARY("fxam"); break;
  }
  return r;
}

// st0 := a, st1 := b; INSN pops once, leaving one value.
#define ZX_X87_POPPING(INSN)                                                            \
  asm volatile(ZX_X87_PRE "fldt %[b]\n\tfldt %[a]\n\t" INSN "\n\tfnstsw %[sw]\n\tfstpt %[r0]" ZX_X87_POST \
               : [env] "=m"(env), [sw] "=m"(r.sw), [r0] "=m"(r.v0)                      \
               : [we] "m"(we), [a] "m"(a), [b] "m"(b)                                  \
               : ZX_X87_CLOBBERS)

Result binary(Binary op, const X80& a, const X80& b, Ctl ctl) {
  Result r;
  Env env;
  const Env we = workEnv(ctl);
  switch (op) {
    case Binary::Yl2x: ZX_X87_POPPING("fyl2x"); break;
    case Binary::Yl2xp1: ZX_X87_POPPING("fyl2xp1"); break;
    case Binary::Patan: ZX_X87_POPPING("fpatan"); break;
    case Binary::Scale: ZX_X87_RR("fscale"); break;
    case Binary::Prem: ZX_X87_RR("fprem"); break;
  }
  return r;
}

// st0 := a; INSN replaces it and pushes a second value (an incomplete FPTAN pushes nothing:
// the second store then only empties the host stack, its flags are not read).
#define ZX_X87_SPLIT(INSN)                                                              \
  asm volatile(ZX_X87_PRE "fldt %[a]\n\t" INSN                                          \
               "\n\tfnstsw %[sw]\n\tfstpt %[r0]\n\tfstpt %[r1]" ZX_X87_POST             \
               : [env] "=m"(env), [sw] "=m"(r.sw), [r0] "=m"(r.v0), [r1] "=m"(r.v1)     \
               : [we] "m"(we), [a] "m"(a)                                              \
               : ZX_X87_CLOBBERS)

Result split(Split op, const X80& a, Ctl ctl) {
  Result r;
  Env env;
  const Env we = workEnv(ctl);
  switch (op) {
    case Split::Ptan: ZX_X87_SPLIT("fptan"); break;
    case Split::Xtract: ZX_X87_SPLIT("fxtract"); break;
  }
  return r;
}

#define ZX_X87_CONST(INSN)                                                              \
  asm volatile(ZX_X87_PRE INSN "\n\tfnstsw %[sw]\n\tfstpt %[r0]" ZX_X87_POST            \
               : [env] "=m"(env), [sw] "=m"(r.sw), [r0] "=m"(r.v0)                      \
               : [we] "m"(we)                                                          \
               : ZX_X87_CLOBBERS)

Result constant(Constant c, Ctl ctl) {
  Result r;
  Env env;
  const Env we = workEnv(ctl);
  switch (c) {
    case Constant::One: ZX_X87_CONST("fld1"); break;
    case Constant::L2T: ZX_X87_CONST("fldl2t"); break;
    case Constant::L2E: ZX_X87_CONST("fldl2e"); break;
    case Constant::Pi: ZX_X87_CONST("fldpi"); break;
    case Constant::LG2: ZX_X87_CONST("fldlg2"); break;
    case Constant::LN2: ZX_X87_CONST("fldln2"); break;
    case Constant::Zero: ZX_X87_CONST("fldz"); break;
  }
  return r;
}

}  // namespace zx::x87
