// The library against the host's own x87 unit from random whole states: any TOP, any mix of
// empty and full registers, sticky (masked) exception flags, any control word, and register
// operands ST(0)..ST(7). Both units start from the same 94-byte image (the host loads it with
// its 16-bit FRSTOR), run one instruction, and their 16-bit FNSAVE images must agree: control,
// status and tag words, every non-empty register, and the stored memory operand.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "fpu_support.h"

using namespace zx;
using namespace zx::fputest;

#ifdef ZX_HAVE_X87_ORACLE

namespace {

struct Block94 {
  std::uint8_t b[94];
};
struct Block16 {  // a memory operand of up to 14 bytes (the 16-bit environment)
  std::uint8_t b[16];
};
struct HostEnv {
  std::uint8_t b[28];
};

// Memory operand kinds.
enum class Kind { None, R4, R8, I16, I32, I64, Bcd, Ext, Word, Env, AxWord };

int kindBytes(Kind k) {
  switch (k) {
    case Kind::None: return 0;
    case Kind::I16: case Kind::Word: case Kind::AxWord: return 2;
    case Kind::R4: case Kind::I32: return 4;
    case Kind::R8: case Kind::I64: return 8;
    case Kind::Bcd: case Kind::Ext: return 10;
    case Kind::Env: return 14;
  }
  return 0;
}

// The host run: load the image, run the instruction, save the image. The 66h prefix selects
// the 16-bit FRSTOR / FNSAVE layout, which is the library's.
#define ZX_STATE_RUN(INSN)                                                                         \
  asm volatile("fnstenv %[henv]\n\t.byte 0x66\n\tfrstor %[in]\n\t" INSN                            \
               "\n\t.byte 0x66\n\tfnsave %[out]\n\tfldenv %[henv]"                                 \
               : [henv] "=m"(henv), [out] "=m"(out), [m] "+m"(mem)                                 \
               : [in] "m"(in)                                                                      \
               : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "rax", "cc")

using HostRun = void (*)(int i, const Block94& in, Block94& out, Block16& mem);

struct Insn {
  const char* name;
  std::uint8_t esc;
  int mode;       // memory forms: the reg field; register forms: the ModR/M byte (ST(0) for R)
  bool indexed;   // a register form ESC, MODE + i
  Kind kind;
  bool stores;
  HostRun host;
};

// A register form with ST(i): one native encoding per i.
#define R(NAME, ESC, BASE)                                                                        \
  Insn{NAME, ESC, BASE, true, Kind::None, false,                                                  \
       [](int i, const Block94& in, Block94& out, Block16& mem) {                                 \
         HostEnv henv;                                                                            \
         switch (i) {                                                                             \
           case 0: ZX_STATE_RUN(".byte " #ESC ", " #BASE "+0"); break;                            \
           case 1: ZX_STATE_RUN(".byte " #ESC ", " #BASE "+1"); break;                            \
           case 2: ZX_STATE_RUN(".byte " #ESC ", " #BASE "+2"); break;                            \
           case 3: ZX_STATE_RUN(".byte " #ESC ", " #BASE "+3"); break;                            \
           case 4: ZX_STATE_RUN(".byte " #ESC ", " #BASE "+4"); break;                            \
           case 5: ZX_STATE_RUN(".byte " #ESC ", " #BASE "+5"); break;                            \
           case 6: ZX_STATE_RUN(".byte " #ESC ", " #BASE "+6"); break;                            \
           default: ZX_STATE_RUN(".byte " #ESC ", " #BASE "+7"); break;                           \
         }                                                                                        \
       }}
// A register form without operand.
#define Z(NAME, ESC, MODE)                                                                        \
  Insn{NAME, ESC, MODE, false, Kind::None, false,                                                 \
       [](int, const Block94& in, Block94& out, Block16& mem) {                                   \
         HostEnv henv;                                                                            \
         ZX_STATE_RUN(".byte " #ESC ", " #MODE);                                                  \
       }}
// A memory form.
#define M(NAME, ESC, REG, KIND, STORES, ASM)                                                      \
  Insn{NAME, ESC, REG, false, KIND, STORES, [](int, const Block94& in, Block94& out, Block16& mem) { \
         HostEnv henv;                                                                            \
         ZX_STATE_RUN(ASM);                                                                       \
       }}

const Insn kInsns[] = {
    R("fadd st,st(i)", 0xd8, 0xc0), R("fmul st,st(i)", 0xd8, 0xc8), R("fcom st(i)", 0xd8, 0xd0),
    R("fcomp st(i)", 0xd8, 0xd8), R("fsub st,st(i)", 0xd8, 0xe0), R("fsubr st,st(i)", 0xd8, 0xe8),
    R("fdiv st,st(i)", 0xd8, 0xf0), R("fdivr st,st(i)", 0xd8, 0xf8),
    R("fld st(i)", 0xd9, 0xc0), R("fxch st(i)", 0xd9, 0xc8), R("fstp1 st(i)", 0xd9, 0xd8),
    R("fadd st(i),st", 0xdc, 0xc0), R("fmul st(i),st", 0xdc, 0xc8), R("fcom2 st(i)", 0xdc, 0xd0),
    R("fcomp3 st(i)", 0xdc, 0xd8), R("fsubr st(i),st", 0xdc, 0xe0), R("fsub st(i),st", 0xdc, 0xe8),
    R("fdivr st(i),st", 0xdc, 0xf0), R("fdiv st(i),st", 0xdc, 0xf8),
    R("ffree st(i)", 0xdd, 0xc0), R("fxch4 st(i)", 0xdd, 0xc8), R("fst st(i)", 0xdd, 0xd0),
    R("fstp st(i)", 0xdd, 0xd8),
    R("faddp st(i)", 0xde, 0xc0), R("fmulp st(i)", 0xde, 0xc8), R("fcomp5 st(i)", 0xde, 0xd0),
    R("fsubrp st(i)", 0xde, 0xe0), R("fsubp st(i)", 0xde, 0xe8), R("fdivrp st(i)", 0xde, 0xf0),
    R("fdivp st(i)", 0xde, 0xf8),
    R("ffreep st(i)", 0xdf, 0xc0), R("fxch7 st(i)", 0xdf, 0xc8), R("fstp8 st(i)", 0xdf, 0xd0),
    R("fstp9 st(i)", 0xdf, 0xd8),
    Z("fnop", 0xd9, 0xd0), Z("fchs", 0xd9, 0xe0), Z("fabs", 0xd9, 0xe1), Z("ftst", 0xd9, 0xe4),
    Z("fxam", 0xd9, 0xe5), Z("fld1", 0xd9, 0xe8), Z("fldl2t", 0xd9, 0xe9), Z("fldl2e", 0xd9, 0xea),
    Z("fldpi", 0xd9, 0xeb), Z("fldlg2", 0xd9, 0xec), Z("fldln2", 0xd9, 0xed), Z("fldz", 0xd9, 0xee),
    Z("f2xm1", 0xd9, 0xf0), Z("fyl2x", 0xd9, 0xf1), Z("fptan", 0xd9, 0xf2), Z("fpatan", 0xd9, 0xf3),
    Z("fxtract", 0xd9, 0xf4), Z("fdecstp", 0xd9, 0xf6), Z("fincstp", 0xd9, 0xf7),
    Z("fprem", 0xd9, 0xf8), Z("fyl2xp1", 0xd9, 0xf9), Z("fsqrt", 0xd9, 0xfa),
    Z("frndint", 0xd9, 0xfc), Z("fscale", 0xd9, 0xfd), Z("fcompp", 0xde, 0xd9),
    Z("feni", 0xdb, 0xe0), Z("fdisi", 0xdb, 0xe1), Z("fnclex", 0xdb, 0xe2), Z("fninit", 0xdb, 0xe3),
    Z("fsetpm", 0xdb, 0xe4),
    M("fadd m32", 0xD8, 0, Kind::R4, false, "fadds %[m]"), M("fcomp m32", 0xD8, 3, Kind::R4, false, "fcomps %[m]"),
    M("fdivr m32", 0xD8, 7, Kind::R4, false, "fdivrs %[m]"), M("fsub m64", 0xDC, 4, Kind::R8, false, "fsubl %[m]"),
    M("fcom m64", 0xDC, 2, Kind::R8, false, "fcoml %[m]"), M("fimul m16", 0xDE, 1, Kind::I16, false, "fimuls %[m]"),
    M("ficomp m16", 0xDE, 3, Kind::I16, false, "ficomps %[m]"), M("fisubr m32", 0xDA, 5, Kind::I32, false, "fisubrl %[m]"),
    M("fld m32", 0xD9, 0, Kind::R4, false, "flds %[m]"), M("fld m64", 0xDD, 0, Kind::R8, false, "fldl %[m]"),
    M("fld m80", 0xDB, 5, Kind::Ext, false, "fldt %[m]"), M("fild m16", 0xDF, 0, Kind::I16, false, "filds %[m]"),
    M("fild m32", 0xDB, 0, Kind::I32, false, "fildl %[m]"), M("fild m64", 0xDF, 5, Kind::I64, false, "fildll %[m]"),
    M("fbld", 0xDF, 4, Kind::Bcd, false, "fbld %[m]"),
    M("fst m32", 0xD9, 2, Kind::R4, true, "fsts %[m]"), M("fstp m64", 0xDD, 3, Kind::R8, true, "fstpl %[m]"),
    M("fstp m80", 0xDB, 7, Kind::Ext, true, "fstpt %[m]"), M("fist m16", 0xDF, 2, Kind::I16, true, "fists %[m]"),
    M("fistp m32", 0xDB, 3, Kind::I32, true, "fistpl %[m]"), M("fistp m64", 0xDF, 7, Kind::I64, true, "fistpll %[m]"),
    M("fbstp", 0xDF, 6, Kind::Bcd, true, "fbstp %[m]"),
    M("fldcw", 0xD9, 5, Kind::Word, false, "fldcw %[m]"), M("fnstcw", 0xD9, 7, Kind::Word, true, "fnstcw %[m]"),
    M("fnstsw m16", 0xDD, 7, Kind::Word, true, "fnstsw %[m]"),
    M("fldenv", 0xD9, 4, Kind::Env, false, ".byte 0x66\n\tfldenv %[m]"),
    M("fnstenv", 0xD9, 6, Kind::Env, true, ".byte 0x66\n\tfnstenv %[m]"),
    M("fnstsw ax", 0xDF, 0xE0, Kind::AxWord, true, "fnstsw %%ax\n\tmovw %%ax, %[m]"),
};

#undef R
#undef Z
#undef M

std::uint16_t word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::string hexBytes(const std::uint8_t* p, int n) {
  std::string s;
  char buf[4];
  for (int k = n - 1; k >= 0; --k) {
    std::snprintf(buf, sizeof buf, "%02X", p[k]);
    s += buf;
  }
  return s;
}

// A register value: mostly ordinary numbers, with every special class mixed in.
void randomRegister(std::mt19937_64& rng, std::uint8_t* p) {
  const int pick = static_cast<int>(rng() % 20);
  std::uint64_t mant = rng() | 0x8000000000000000ull;
  std::uint16_t exp = static_cast<std::uint16_t>(0x3FFF - 40 + rng() % 81);
  switch (pick) {
    case 0: mant = 0; exp = 0; break;                                      // zero
    case 1: mant >>= 1 + rng() % 63; exp = 0; break;                       // denormal
    case 2: mant = 0x8000000000000000ull; exp = 0x7FFF; break;             // infinity
    case 3: mant |= 0x4000000000000000ull; exp = 0x7FFF; break;            // QNaN
    case 4: mant = (mant & ~0x4000000000000000ull) | 1; exp = 0x7FFF; break;  // SNaN
    case 5: mant >>= 1; break;                                             // unnormal
    case 6: exp = static_cast<std::uint16_t>(0x7FFE - rng() % 30); break;  // huge
    case 7: exp = static_cast<std::uint16_t>(1 + rng() % 30); break;       // tiny
    case 8: exp = static_cast<std::uint16_t>(0x3FFF + rng() % 70); break;  // beyond the integer ranges
    default: break;
  }
  exp = static_cast<std::uint16_t>(exp | ((rng() & 1) ? 0x8000 : 0));
  std::memcpy(p, &mant, 8);
  p[8] = static_cast<std::uint8_t>(exp);
  p[9] = static_cast<std::uint8_t>(exp >> 8);
}

// The instructions that do not wait: an unmasked exception pending from earlier is not
// delivered before them, so their starting state may hold one.
bool nonWaiting(const Insn& insn) {
  if (insn.indexed) return false;
  return (insn.esc == 0xD9 && (insn.mode == 6 || insn.mode == 7)) || (insn.esc == 0xDD && insn.mode == 7) ||
         (insn.esc == 0xDF && insn.mode == 0xE0) || (insn.esc == 0xDB && (insn.mode == 0xE2 || insn.mode == 0xE3));
}

// A starting image: any control word; exception flags, masked ones only unless `pending` (an
// unmasked pending one would be delivered to the host program by a waiting instruction); any
// TOP and condition codes; about a third of the registers empty, sometimes none or all.
Block94 randomImage(std::mt19937_64& rng, bool pending) {
  Block94 img{};
  const std::uint16_t cw = static_cast<std::uint16_t>(rng());
  const std::uint16_t flags = static_cast<std::uint16_t>(rng() & (pending ? 0xFFFF : cw) & EXC);
  const std::uint16_t sw =
      static_cast<std::uint16_t>(flags | (flags & IE && rng() % 2 ? SF : 0) | (rng() & (CC | 0x3800)));
  const int fill = static_cast<int>(rng() % 8);
  std::uint16_t tw = 0;
  for (int p = 0; p < 8; ++p) {
    const bool empty = fill == 0 ? false : fill == 1 ? true : rng() % 3 == 0;
    if (empty) tw = static_cast<std::uint16_t>(tw | (3u << (2 * p)));
  }
  img.b[0] = static_cast<std::uint8_t>(cw);
  img.b[1] = static_cast<std::uint8_t>(cw >> 8);
  img.b[2] = static_cast<std::uint8_t>(sw);
  img.b[3] = static_cast<std::uint8_t>(sw >> 8);
  img.b[4] = static_cast<std::uint8_t>(tw);
  img.b[5] = static_cast<std::uint8_t>(tw >> 8);
  for (int i = 0; i < 8; ++i) randomRegister(rng, &img.b[14 + 10 * i]);
  return img;
}

// A memory operand in its own format (or raw bytes).
Block16 randomMemory(std::mt19937_64& rng, Kind k) {
  Block16 mem{};
  for (auto& byte : mem.b) byte = static_cast<std::uint8_t>(rng());
  const int pick = static_cast<int>(rng() % 4);
  switch (k) {
    case Kind::R4:
      if (pick == 0) mem.b[3] = static_cast<std::uint8_t>((mem.b[3] & 0x80) | 0x3F);
      break;
    case Kind::R8:
      if (pick == 0) mem.b[7] = static_cast<std::uint8_t>((mem.b[7] & 0x80) | 0x3F);
      break;
    case Kind::I16:
    case Kind::I32:
    case Kind::I64:
      if (pick == 0) std::memset(mem.b + 1, (mem.b[0] & 1) ? 0xFF : 0, 15);
      break;
    case Kind::Bcd:
      for (int k2 = 0; k2 < 9; ++k2) mem.b[k2] = static_cast<std::uint8_t>((rng() % 10) << 4 | (rng() % 10));
      mem.b[9] &= 0x80;
      break;
    case Kind::Ext:
      randomRegister(rng, mem.b);
      break;
    default:
      break;
  }
  return mem;
}

std::uint8_t* buffer(Fpu& f, Kind k) {
  switch (k) {
    case Kind::R4: return f.real4.data();
    case Kind::R8: return f.real8.data();
    case Kind::I16: case Kind::Word: case Kind::AxWord: return f.word.data();
    case Kind::I32: return f.int4.data();
    case Kind::I64: return f.int8.data();
    case Kind::Bcd: return f.bcd10.data();
    case Kind::Ext: return f.ext10.data();
    case Kind::Env: return f.env.data();
    case Kind::None: return nullptr;
  }
  return nullptr;
}

}  // namespace

TEST(FpuOracle, EveryInstructionFromRandomWholeStatesMatchesTheHostUnit) {
  std::mt19937_64 rng(0x8087'94ull);
  for (const Insn& insn : kInsns) {
    int failures = 0;  // a few reports per instruction
    for (int trial = 0; trial < 400 && failures < 3; ++trial) {
      const int i = static_cast<int>(rng() % 8);
      const Block94 in = randomImage(rng, nonWaiting(insn));
      Block16 mem = randomMemory(rng, insn.kind);
      const Block16 memBefore = mem;

      Fpu f;
      std::memcpy(f.image.data(), in.b, 94);
      f.op(0xDD, 4);  // FRSTOR
      std::uint8_t* buf = buffer(f, insn.kind);
      const int n = kindBytes(insn.kind);
      if (buf) std::memcpy(buf, memBefore.b, n);
      f.op(insn.esc, insn.indexed ? insn.mode + i : insn.mode);
      f.op(0xDD, 6);  // FNSAVE
      const FpuImage& mine = f.image;

      Block94 host{};
      insn.host(i, in, host, mem);

      // Pointer words (6..13) are the host's own; empty registers hold no value.
      bool same = std::memcmp(mine.data(), host.b, 6) == 0;
      const std::uint16_t tw = word(&host.b[4]);
      const int top = (word(&host.b[2]) >> 11) & 7;
      for (int k = 0; k < 8 && same; ++k)
        if (((tw >> (2 * ((top + k) & 7))) & 3) != 3) same = std::memcmp(&mine[14 + 10 * k], &host.b[14 + 10 * k], 10) == 0;
      // The stored operand; of an environment only the words the library keeps.
      const int compared = insn.kind == Kind::Env ? 6 : n;
      if (insn.stores && same) same = std::memcmp(buf, mem.b, compared) == 0;
      if (!same) {
        ++failures;
        std::string detail = std::string(insn.name) + " i=" + std::to_string(i) + "\n  in    " + hexBytes(in.b, 6) +
                             "  mem " + hexBytes(memBefore.b, n) + "\n  words " + hexBytes(mine.data(), 6) +
                             " / " + hexBytes(host.b, 6);
        for (int k = 0; k < 8; ++k)
          detail += "\n  st" + std::to_string(k) + " " + hexBytes(&in.b[14 + 10 * k], 10) + " -> " +
                    hexBytes(&mine[14 + 10 * k], 10) + " / " + hexBytes(&host.b[14 + 10 * k], 10);
        if (insn.stores) detail += "\n  mem " + hexBytes(buf, n) + " / " + hexBytes(mem.b, n);
        ADD_FAILURE() << detail;
      }
    }
  }
}

#else

TEST(FpuOracle, EveryInstructionFromRandomWholeStatesMatchesTheHostUnit) {
  GTEST_SKIP() << "the host x87 oracle needs an x86-64 host";
}

#endif
