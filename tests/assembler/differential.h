#pragma once
// Whole compiles compared two ways: a random-source generator (jumps near the
// short-range limit, DUP counts and ORG values from label differences, "$" in
// DW and DD, jumps and calls to numeric offsets, an ORG repeated after a DUP
// whose count the labels set, output near the size limit, EQU and "="
// redefinitions, .RADIX changes, macros, several segments, lines that fail
// only once the labels have moved) and a compile through the
// editor's compile session that keeps everything a compile shows or writes:
// the pass count, the written file, the listing and symbol texts, every error
// and status line, the line map and the relocations.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assembler/compile_session.h"
#include "assembler/listing.h"
#include "foundation/messages.h"
#include "foundation/temp_folder.h"

namespace zx::testing_asm {

// A small deterministic generator (the same sequence on every platform).
struct Lcg {
  std::uint32_t state;
  int below(int n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
  }
  bool one_in(int n) { return below(n) == 0; }
};

// An editor text of some 20 to 120 lines. Labels T0..Tn stand in order in the
// code; the lines between them jump to labels before and after, hold data
// whose length keeps many jumps near 127 bytes, or take sizes and offsets
// from label differences.
inline std::string random_source(std::uint32_t seed) {
  Lcg r{seed * 2654435761u + 17u};
  const int labels = 4 + r.below(14);
  const bool segments = r.one_in(3);
  const bool macros = r.one_in(2);
  std::vector<std::string> s;
  auto T = [&] { return "T" + std::to_string(r.below(labels)); };
  auto num = [&](int n) { return std::to_string(r.below(n)); };
  if (r.one_in(4)) s.push_back("#make_bin#");
  s.push_back("K1 equ " + num(9));
  s.push_back("K2 = 3");
  if (r.one_in(2)) s.push_back("K2 = K2 + " + num(5));
  s.push_back("KL equ T1-T0");
  if (macros) {
    s.push_back("hop macro where, n");
    s.push_back("  jz where");
    s.push_back("  db n dup(90h)");
    s.push_back("endm");
    s.push_back("put macro v");
    s.push_back("  mov ax, v");
    s.push_back("endm");
  }
  if (segments) {
    s.push_back("DSEG SEGMENT");
    s.push_back("v1 dw T" + num(labels) + ", 1234h");
    s.push_back("b1 db 7, 'ab', " + num(200));
    s.push_back("DSEG ENDS");
    s.push_back("CSEG SEGMENT");
  } else {
    const std::string org = r.one_in(5) ? "org 7C00h" : "org 100h";
    s.push_back(org);
    if (r.one_in(4)) {
      // The same ORG again after bytes that only later passes hold.
      s.push_back("db ((T" + num(labels) + "-T0) & 3) dup(0)");
      s.push_back(org);
    }
    s.push_back("jmp T0");
    s.push_back("v1 dw " + num(1000) + ", T" + num(labels));
    s.push_back("b1 db 7, 'ab'");
  }
  bool radix16 = false;
  for (int l = 0; l < labels; ++l) {
    s.push_back("T" + std::to_string(l) + (r.one_in(3) ? ":" : ": nop"));
    for (int k = r.below(7); k > 0; --k) {
      switch (r.below(29)) {
        case 0: s.push_back("jz " + T()); break;
        case 1: s.push_back("jmp " + T()); break;
        case 2: s.push_back("loop " + T()); break;
        case 3: s.push_back("jcxz " + T()); break;
        case 4: s.push_back("call " + T()); break;
        case 5: s.push_back("jne short " + T()); break;
        case 6: s.push_back("db " + std::to_string(60 + r.below(70)) + " dup(90h)"); break;
        case 7: s.push_back("db ((" + T() + "-" + T() + ") & " + num(8) + ") dup(0)"); break;
        case 8: s.push_back("mov ax, [bx+" + T() + "-" + T() + "]"); break;
        case 9: s.push_back("add bx, " + T() + "-" + T()); break;
        case 10: s.push_back("dw $, $+" + num(9)); break;
        case 11: s.push_back("jmp $+" + std::to_string(2 + r.below(3))); break;
        case 12: s.push_back("mov al, " + T() + "-" + T()); break;  // fails once the distance passes a byte
        case 13: s.push_back("mov cx, K1*K2+KL"); break;
        case 14:
          radix16 = !radix16;
          s.push_back(radix16 ? ".radix 16" : ".radix 10");
          break;
        case 15: s.push_back("mov dx, 10"); break;
        case 16:
          if (macros) s.push_back("hop " + T() + ", " + num(40));
          break;
        case 17:
          if (macros) s.push_back("put " + T());
          break;
        case 18: s.push_back("mov ax, v1"); break;
        case 19: s.push_back("mov bl, b1+" + num(3)); break;
        case 20: s.push_back("lea si, v1"); break;
        case 21: s.push_back("cmp byte ptr [si+" + num(300) + "], " + num(256)); break;
        case 22:
          // An error in every pass: an undefined name (the line is assembled
          // again in each pass for its report) or a value that cannot be evaluated.
          if (r.one_in(3)) s.push_back(l % 2 ? "db nowhere+1" : "mov ax, offset nowhere");
          else s.push_back("jnz " + num(300));      // out of range or not
          break;
        case 23: s.push_back("X" + std::to_string(l) + " db " + T() + "-" + T()); break;
        case 24:
          if (!segments && r.one_in(2)) s.push_back("org $+((" + T() + "-" + T() + ") & 3)");
          else s.push_back("push cs");
          break;
        case 25:
          // Far pointers: relocated in a segment, reported now and then without one.
          if (segments) s.push_back("dd " + T() + ", v1, 2 dup(" + T() + ")");
          else s.push_back(r.one_in(4) ? "dd " + T() : "dd offset " + T());
          break;
        case 26: s.push_back("jmp " + std::to_string(256 + r.below(600))); break;
        case 27: s.push_back("call " + std::to_string(256 + r.below(600))); break;
        case 28: s.push_back("dd $, $+" + num(9)); break;
        default: s.push_back("P" + std::to_string(l) + " proc far");
          s.push_back("ret " + num(9));
          s.push_back("P" + std::to_string(l) + " endp");
          break;
      }
    }
  }
  if (radix16) s.push_back(".radix 10");
  if (r.one_in(24)) {
    // Up to 3,200 bytes below the size limit: the rest of the code, whose
    // jumps grow or shrink from pass to pass, decides whether it is passed.
    s.push_back("db " + std::to_string(65535 - r.below(200)) + " dup(0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0)");
  }
  s.push_back("ret");
  if (segments) {
    s.push_back("CSEG ENDS");
    s.push_back("ESEG SEGMENT");
    s.push_back("w dw T0, v1, " + num(99));
    s.push_back("call T" + num(labels));
    s.push_back("ESEG ENDS");
    s.push_back("END T0");
  }
  std::string text;
  for (const auto& line : s) text += line + "\r\n";
  return text;
}

// Everything a compile shows or writes.
struct CompileOutcome {
  int passes = 0;
  int result = 0;
  std::string output_file;  // its name and bytes, "" when none was written
  std::string listing;
  std::string symbols;
  std::vector<std::string> errors;
  std::vector<std::string> status;
  std::vector<LineCodeRange> line_map;
  std::vector<std::string> relocations;
  std::vector<std::string> segment_sizes;
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const CompileOutcome&, const CompileOutcome&) = default;
};

inline std::string describe(const CompileOutcome& o) {
  std::ostringstream s;
  s << "passes " << o.passes << ", result " << o.result << ", " << o.bytes.size() << " bytes, file "
    << o.output_file.substr(0, o.output_file.find('\n')) << "\n";
  for (const auto& e : o.errors) s << "  error " << e << "\n";
  for (const auto& e : o.status) s << "  status " << e << "\n";
  return s.str();
}

// A compile that asks nothing and shows nothing: No to every question, no
// window, and (unless a clock is given) a clock that stands still.
struct QuietCompile {
  ScriptedPrompter prompts;
  CompileHandOver quiet;
  CompileHooks hooks;
  CompileRequest request;
  explicit QuietCompile(const std::string& text, bool stillClock = true) {
    hooks.prompter = &prompts;
    hooks.hand_over = &quiet;
    if (stillClock) hooks.clock = [] { return 10.0; };
    request.text = text;
  }
};

// What a compile on `a` left besides its outcome and written file: the listing
// and symbol texts, the error and status lines, the line map, relocations,
// segment sizes and bytes.
inline void read_results(Assembler& a, CompileOutcome& o) {
  o.listing = listing_file_text(a, "source", "date");
  o.symbols = a.symbol_file_text("source", "date");
  o.errors = a.report.lstErr;
  o.status = a.report.lstStatus;
  o.line_map = a.line_map;
  o.relocations = a.lst_Relocation_Table;
  o.segment_sizes = a.lst_Segment_Sizes;
  o.bytes = a.output();
}

// Compiles `text` on the assembler `a` as it stands, over a fresh program
// folder, with a clock that stands still and No to every question.
inline CompileOutcome compile_on(Assembler& a, const std::string& text) {
  testing::TempFolder dir;
  const ProgramFolder folder{dir.path()};
  QuietCompile quiet(text);
  CompileSession session(a, folder, quiet.request, quiet.hooks);
  CompileOutcome o;
  o.result = static_cast<int>(session.run_to_end());
  o.passes = session.passes();
  if (!a.sOUTPUT_FILE.empty()) {
    std::ifstream f(a.sOUTPUT_FILE, std::ios::binary);
    o.output_file = std::filesystem::path(a.sOUTPUT_FILE).filename().string() + "\n" +
                    std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  read_results(a, o);
  return o;
}

// The lines, each ended by CR LF, as the editor hands a text over.
inline std::string crlf_text(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* x : lines) s += std::string(x) + "\r\n";
  return s;
}

// The switches as a new assembler has them.
inline void default_switches(Assembler&) {}

// Compiles `text` on a new assembler prepared by `setup` (the switches).
inline CompileOutcome compile_text(const std::string& text, const std::function<void(Assembler&)>& setup) {
  Assembler a;
  setup(a);
  return compile_on(a, text);
}

// The lines, each ended by CR LF, compiled with the replay of unchanged
// lines on (first) and off (second); the two must agree.
inline std::pair<CompileOutcome, CompileOutcome> compile_with_replay_on_and_off(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return {compile_text(text, [](Assembler&) {}), compile_text(text, [](Assembler& a) { a.replay_unchanged_lines = false; })};
}

// The example sources shipped with the program.
inline std::vector<std::filesystem::path> example_sources() {
  std::vector<std::filesystem::path> v;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(ZX_SOURCE_DIR) / "examples"))
    if (e.path().extension() == ".asm") v.push_back(e.path());
  std::sort(v.begin(), v.end());
  return v;
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace zx::testing_asm
