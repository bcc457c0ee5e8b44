#pragma once
// Generated assembler sources of any length, for the benchmarks and the
// tests of the passes: the same text on every platform for a seed.
#include <cstdint>
#include <string>

namespace zx::asm_sources {

// `blocks` blocks of a byte array, a backward LOOP over a read of it and a
// forward conditional jump over one byte, after ORG 100h, ended by RET:
// 6 * blocks + 2 lines.
inline std::string loop_blocks(int blocks) {
  std::string s = "org 100h\r\n";
  for (int i = 0; i < blocks; ++i) {
    const std::string n = std::to_string(i);
    s += "A" + n + " db 4 dup(0)\r\nS" + n + ": mov al, A" + n + "[si]\r\nloop S" + n + "\r\njb T" + n +
         "\r\nnop\r\nT" + n + ": nop\r\n";
  }
  return s + "ret\r\n";
}

// A student's program of some `lines` lines: equates, a macro, strings,
// DUP arrays, and procedures with a backward LOOP and two forward
// conditional jumps, 400 of them per code segment. `seed` varies the
// lengths of the arrays and of the code the jumps pass over. `nasm`: the
// same program in nasm's syntax (a section per segment, its labels counted
// from the section's start), line for line.
inline std::string student_program(int lines, std::uint32_t seed, bool nasm = false) {
  std::uint32_t state = seed * 2654435761u + 99u;
  auto below = [&state](int n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
  };
  auto bytes = [nasm](int count, const std::string& value) {
    return nasm ? "times " + std::to_string(count) + " db " + value : "db " + std::to_string(count) + " dup(" + value + ")";
  };
  std::string s = nasm ? "bits 16\r\nCOUNT equ 8\r\nSTEP equ 2\r\n" : "#make_bin#\r\nCOUNT equ 8\r\nSTEP = 2\r\n";
  s += nasm ? "%macro print 1\r\n  lea dx, [%1]\r\n  mov ah, 9\r\n  int 21h\r\n%endmacro\r\n"
            : "print macro text\r\n  lea dx, text\r\n  mov ah, 9\r\n  int 21h\r\nendm\r\n";
  int made = 8, block = 0, segment = 0;
  while (made < lines) {
    const std::string c = "CSEG" + std::to_string(segment++);
    s += nasm ? "section " + c + " align=16 vstart=0\r\n" : c + " SEGMENT\r\n";
    made += 2;
    for (int k = 0; k < 400 && made < lines; ++k, ++block) {
      const std::string n = std::to_string(block);
      s += "arr" + n + (nasm ? " " : " ") + bytes(1 + below(6), std::to_string(below(256))) + "\r\n";
      s += "txt" + n + " db 'block " + n + "$'\r\n";
      s += nasm ? "P" + n + ":\r\n" : "P" + n + " proc near\r\n";
      s += "  mov cx, COUNT\r\n  xor si, si\r\n";
      s += "L" + n + (nasm ? ": mov al, [arr" + n + "+si]\r\n" : ": mov al, arr" + n + "[si]\r\n");
      s += "  add al, STEP\r\n  cmp al, " + std::to_string(below(200)) + "\r\n";
      s += "  jb F" + n + "\r\n";
      s += "  inc si\r\n  loop L" + n + "\r\n";
      s += "  ja G" + n + "\r\n";
      s += "  print txt" + n + "\r\n";
      s += (below(4) == 0 ? "  " + bytes(100 + below(40), "90h") : std::string("  nop")) + "\r\n";
      s += "F" + n + ": nop\r\n";
      s += "G" + n + ": ret\r\n";
      s += nasm ? std::string(";\r\n") : "P" + n + " endp\r\n";
      made += 17;
    }
    s += nasm ? std::string(";\r\n") : c + " ENDS\r\n";
    ++made;
  }
  return s;
}

inline constexpr int kFormEquates = 256;
// The assembler benchmark's program of `total_lines` lines (16,384 there):
// 256 equates, then blocks of the common instruction forms, memory
// operands, data lines, labels, forward jumps and calls.
// The same program in our syntax or in nasm's (nasm: "bits 16", size words
// without "ptr"; brackets around every memory operand, which ours accepts too).
inline std::string instruction_forms(int total_lines, bool nasm) {
  std::string s;
  int lines = 0;
  const std::string ptr = nasm ? "" : " ptr";
  auto line = [&](const std::string& t) {
    s += t;
    s += '\n';
    ++lines;
  };
  if (nasm) line("bits 16");
  line("org 100h");
  for (int k = 0; k < kFormEquates; ++k) line("KV" + std::to_string(k) + " equ " + std::to_string((k * 3 + 1) % 100));
  int i = 0;
  while (lines < total_lines - 2) {
    const std::string n = std::to_string(i);
    const std::string ahead = std::to_string(i - i % 24 + 24);  // the next block's label
    switch (i % 24) {
      case 0: line("L" + n + ": mov ax, " + std::to_string(i & 0x7FFF)); break;
      case 1: line("add bx, ax"); break;
      case 2: line("mov cx, [bx+si+" + std::to_string(i % 100) + "]"); break;
      case 3: line("jz L" + ahead); break;
      case 4: line("push ax"); break;
      case 5: line("pop dx"); break;
      case 6: line("inc si"); break;
      case 7: line("shl dx, 1"); break;
      case 8: line("cmp al, KV" + std::to_string(i % kFormEquates)); break;
      case 9: line("xor ax, ax"); break;
      case 10: line("mov [bx+di], dx"); break;
      case 11: line("sub sp, KV" + std::to_string((i * 7) % kFormEquates)); break;
      case 12: line("lea si, [bx+4]"); break;
      case 13: line("and ax, 0FFh"); break;
      case 14: line("mov word" + ptr + " [bp+6], 1234h"); break;
      case 15: line("jmp M" + n); break;
      case 16: line("V" + n + " dw " + n + ", 0ABCDh"); break;
      case 17: line("B" + n + " db 1, 2, 'ab', 3"); break;
      case 18: line("M" + std::to_string(i - 3) + ": mov ax, [V" + std::to_string(i - 2) + "]"); break;
      case 19: line("test byte" + ptr + " [B" + std::to_string(i - 2) + "], 80h"); break;
      case 20: line("call L" + ahead); break;
      case 21: line("loop L" + std::to_string(i - 21)); break;
      case 22: line("mov es, ax"); break;
      case 23: line("or dl, [si+KV" + std::to_string(i % kFormEquates) + "]"); break;
    }
    ++i;
  }
  // The targets of the last forward jumps and calls.
  line("L" + std::to_string(i - i % 24 + 24) + ": ret");
  line("L" + std::to_string(i - i % 24 + 48) + ": ret");
  return s;
}

// A macro that calls another one twice, called `calls` times: 2 x `calls`
// lines of code after the macro sweeps, each call of the outer macro one
// source line, a code segment for every 8,000 calls.
inline std::string nested_macro_calls(int calls) {
  std::string s = "#make_bin#\r\n";
  s += "put macro v\r\n  add al, v\r\nendm\r\n";
  s += "put2 macro a, b\r\n  put a\r\n  put b\r\nendm\r\n";
  for (int i = 0; i < calls; ++i) {
    if (i % 8000 == 0) s += "CSEG" + std::to_string(i / 8000) + " SEGMENT\r\n";
    s += "put2 " + std::to_string(i & 0xFF) + ", " + std::to_string(i % 97) + "\r\n";
  }
  return s + "ret\r\n";
}

// The include file of included_calls: `calls` calls of a macro that the
// main file defines.
inline std::string include_of_calls(int calls) {
  std::string s;
  for (int i = 0; i < calls; ++i) s += "put " + std::to_string(i & 0xFF) + "\r\n";
  return s;
}

// A main file that includes `file` (include_of_calls) and then has `after`
// lines of its own, a code segment for every 20,000.
inline std::string included_calls(const std::string& file, int after) {
  std::string s = "#make_bin#\r\nput macro v\r\n  add al, v\r\nendm\r\nCSEG SEGMENT\r\ninclude " + file + "\r\n";
  for (int i = 0; i < after; ++i) {
    if (i % 20000 == 0) s += "CSEG" + std::to_string(i / 20000) + " SEGMENT\r\n";
    s += "inc bx\r\n";
  }
  return s + "ret\r\n";
}

}  // namespace zx::asm_sources
