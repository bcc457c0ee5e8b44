// Meaning check against an outside assembler: a corpus of lines covering every
// instruction form, addressing mode and register is assembled here and, in
// translated syntax, by Debian's nasm; ndisasm turns both into instruction
// texts (branch targets made relative), which must agree line for line.
//
// Intended differences, expressed in the nasm translations:
//   - register-to-register forms take the reg field as destination (MOV AX,BX = 8B C3);
//     ndisasm shows the same text for both encodings;
//   - ADD AX,5 takes the accumulator form 05 iw (nasm: "strict word");
//   - INT 3 is CC (nasm: "int3");
//   - LEA r,var is MOV r,offset; SHL r,n is n copies of the shift by one;
//   - 'AB' as a word is 4142h; a memory operand without a size is a byte;
//   - conditional jumps and loops out of reach become an inverse jump (or, for
//     LOOPxx/JCXZ, "op 02 EB 03") over a near JMP;
//   - CALL FAR to a procedure is a direct far call.
// Forms the line assemblers never produce (the string instructions with
// operands, LOCK, WAIT, "Fany", "NIL") are listed in kNotAssembled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "../foundation/program_runs.h"
#include "../foundation/temp_folder.h"
#include "asm_fixture.h"
#include "assembler/tables.h"

namespace zx {
namespace {

using testing_asm::add_fixture_symbols;

// One corpus line: our source, its nasm text (several instructions joined by newlines where ours
// makes several), and the form key it covers.
struct CorpusRow {
  std::string ours;
  std::string nasm;
  std::string form;  // the instruction form key it exercises, "" when it only adds a mode or register
};

// Built anew on each call: the fixed rows, then rows generated per ALU op, shift op, conditional
// jump, addressing mode and register.
std::vector<CorpusRow> corpus() {
  std::vector<CorpusRow> c = {
      {"AAA", "aaa", "AAA"}, {"AAD", "aad", "AAD"}, {"AAM", "aam", "AAM"}, {"AAS", "aas", "AAS"},
      {"CALL 1234h:5678h", "call 0x1234:0x5678", "CALL cd"}, {"CALL L", "call $+0xa", "CALL cw"},
      {"CALL dword ptr [BX]", "call far [bx]", "CALL ed"}, {"CALL BX", "call bx", "CALL ew"},
      {"CALL WVAR", "call [0x200]", "CALL ew"}, {"CALL FAR dword ptr [BP+SI+2]", "call far [bp+si+2]", "CALL ed"},
      {"CBW", "cbw", "CBW"}, {"CLC", "clc", "CLC"}, {"CLD", "cld", "CLD"}, {"CLI", "cli", "CLI"},
      {"CMC", "cmc", "CMC"}, {"CMPSB", "cmpsb", "CMPSB"}, {"CMPSW", "cmpsw", "CMPSW"}, {"CWD", "cwd", "CWD"},
      {"DAA", "daa", "DAA"}, {"DAS", "das", "DAS"},
      {"DEC BVAR", "dec byte [0x102]", "DEC eb"}, {"DEC w.[BX]", "dec word [bx]", "DEC ew"},
      {"DEC SI", "dec si", "DEC rw"},
      {"DIV CL", "div cl", "DIV eb"}, {"DIV WVAR", "div word [0x200]", "DIV ew"},
      {"HLT", "hlt", "HLT"},
      {"IDIV b.[SI]", "idiv byte [si]", "IDIV eb"}, {"IDIV BX", "idiv bx", "IDIV ew"},
      {"IMUL BL", "imul bl", "IMUL eb"}, {"IMUL w.[BP+2]", "imul word [bp+2]", "IMUL ew"},
      {"IN AL,60h", "in al,0x60", "IN AL,ib"}, {"IN AL,DX", "in al,dx", "IN AL,DX"},
      {"IN AX,61h", "in ax,0x61", "IN AX,ib"}, {"IN AX,DX", "in ax,dx", "IN AX,DX"},
      {"INC AH", "inc ah", "INC eb"}, {"INC WVAR", "inc word [0x200]", "INC ew"}, {"INC BP", "inc bp", "INC rw"},
      {"INT 3", "int3", "INT 3"}, {"INT 21h", "int 0x21", "INT ib"},
      {"INTO", "into", "INTO"}, {"IRET", "iret", "IRET"},
      {"JMP L", "jmp short $+0xa", "JMP cb"}, {"JMP 1234h:5678h", "jmp 0x1234:0x5678", "JMP cd"},
      {"JMP FAR_L", "jmp near $+0xc8", "JMP cw"}, {"JMP [BX+SI]", "jmp [bx+si]", "JMP ew"},
      {"JMP dword ptr [DI]", "jmp far [di]", "JMP md"},
      {"LAHF", "lahf", "LAHF"}, {"LDS SI,[BX]", "lds si,[bx]", "LDS rw,ed"},
      {"LEA DX,[BP+SI+4]", "lea dx,[bp+si+4]", "LEA rw,m"}, {"LES DI,WVAR", "les di,[0x200]", "LES rw,ed"},
      {"LODSB", "lodsb", "LODSB"}, {"LODSW", "lodsw", "LODSW"},
      {"MOV AL,BVAR", "mov al,[0x102]", "MOV AL,xb"}, {"MOV AX,WVAR", "mov ax,[0x200]", "MOV AX,xw"},
      {"MOV DS,WVAR", "mov ds,[0x200]", "MOV DS,mw"}, {"MOV DS,AX", "mov ds,ax", "MOV DS,rw"},
      {"MOV BVAR,5", "mov byte [0x102],5", "MOV eb,ib"}, {"MOV [BX],DL", "mov [bx],dl", "MOV eb,rb"},
      {"MOV ES,[BX]", "mov es,[bx]", "MOV ES,mw"}, {"MOV ES,DX", "mov es,dx", "MOV ES,rw"},
      {"MOV WVAR,CS", "mov [0x200],cs", "MOV ew,CS"}, {"MOV [BX],DS", "mov [bx],ds", "MOV ew,DS"},
      {"MOV WVAR,1234h", "mov word [0x200],0x1234", "MOV ew,iw"}, {"MOV BX,ES", "mov bx,es", "MOV ew,ES"},
      {"MOV [SI],AX", "mov [si],ax", "MOV ew,rw"}, {"MOV [DI],SS", "mov [di],ss", "MOV ew,SS"},
      {"MOV DH,7", "mov dh,7", "MOV rb,ib"}, {"MOV CL,[BX+DI]", "mov cl,[bx+di]", "MOV rb,eb"},
      {"MOV SP,100h", "mov sp,0x100", "MOV rw,iw"}, {"MOV SI,[BP]", "mov si,[bp]", "MOV rw,ew"},
      {"MOV SS,WVAR", "mov ss,[0x200]", "MOV SS,mw"}, {"MOV SS,CX", "mov ss,cx", "MOV SS,rw"},
      {"MOV BVAR,AL", "mov [0x102],al", "MOV xb,AL"}, {"MOV WVAR,AX", "mov [0x200],ax", "MOV xw,AX"},
      {"MOVSB", "movsb", "MOVSB"}, {"MOVSW", "movsw", "MOVSW"},
      {"MUL DH", "mul dh", "MUL eb"}, {"MUL w.[DI]", "mul word [di]", "MUL ew"},
      {"NEG BVAR", "neg byte [0x102]", "NEG eb"}, {"NEG AX", "neg ax", "NEG ew"},
      {"NOP", "nop", "NOP"},
      {"NOT [BX+5]", "not byte [bx+5]", "NOT eb"}, {"NOT DI", "not di", "NOT ew"},
      {"OUT 43h,AL", "out 0x43,al", "OUT ib,AL"}, {"OUT 44h,AX", "out 0x44,ax", "OUT ib,AX"},
      {"OUT DX,AL", "out dx,al", "OUT DX,AL"}, {"OUT DX,AX", "out dx,ax", "OUT DX,AX"},
      {"POP DS", "pop ds", "POP DS"}, {"POP ES", "pop es", "POP ES"}, {"POP WVAR", "pop word [0x200]", "POP mw"},
      {"POP CX", "pop cx", "POP rw"}, {"POP SS", "pop ss", "POP SS"}, {"POPF", "popf", "POPF"},
      {"PUSH CS", "push cs", "PUSH CS"}, {"PUSH DS", "push ds", "PUSH DS"}, {"PUSH ES", "push es", "PUSH ES"},
      {"PUSH [BX+SI+300]", "push word [bx+si+300]", "PUSH mw"}, {"PUSH DI", "push di", "PUSH rw"},
      {"PUSH SS", "push ss", "PUSH SS"}, {"PUSHF", "pushf", "PUSHF"},
      {"REP MOVSB", "rep movsb", "REP (prefix)"}, {"REPE CMPSB", "repe cmpsb", "REPE (prefix)"},
      {"REPNE SCASB", "repne scasb", "REPNE (prfix)"}, {"REPNZ SCASW", "repne scasw", "REPNZ (prfix)"},
      {"REPZ CMPSW", "repe cmpsw", "REPZ (prefix)"},
      {"RETF", "retf", "RETF"}, {"RETF 4", "retf 4", "RETF iw"}, {"RET", "ret", "RET"}, {"RET 2", "ret 2", "RET iw"},
      {"SAHF", "sahf", "SAHF"}, {"SCASB", "scasb", "SCASB"}, {"SCASW", "scasw", "SCASW"},
      {"STC", "stc", "STC"}, {"STD", "std", "STD"}, {"STI", "sti", "STI"}, {"STOSB", "stosb", "STOSB"},
      {"STOSW", "stosw", "STOSW"},
      {"TEST AL,5", "test al,5", "TEST AL,ib"}, {"TEST AX,1234h", "test ax,0x1234", "TEST AX,iw"},
      {"TEST BVAR,5", "test byte [0x102],5", "TEST eb,ib"}, {"TEST [BX],CL", "test [bx],cl", "TEST eb,rb"},
      {"TEST WVAR,5", "test word [0x200],5", "TEST ew,iw"}, {"TEST [DI],BX", "test [di],bx", "TEST ew,rw"},
      {"TEST CL,[BX]", "test [bx],cl", "TEST rb,eb"}, {"TEST BX,[SI]", "test [si],bx", "TEST rw,ew"},
      {"XCHG AX,SI", "xchg ax,si", "XCHG AX,rw"}, {"XCHG [BX],CL", "xchg [bx],cl", "XCHG eb,rb"},
      {"XCHG DL,BVAR", "xchg dl,[0x102]", "XCHG rb,eb"}, {"XCHG WVAR,BX", "xchg [0x200],bx", "XCHG ew,rw"},
      {"XCHG DI,AX", "xchg ax,di", "XCHG rw,AX"}, {"XCHG CX,[SI+2]", "xchg cx,[si+2]", "XCHG rw,ew"},
      {"XLATB", "xlatb", "XLATB"}, {"XLAT", "xlatb", ""},
      // 80186 forms the processor executes.
      {"PUSHA", "pusha", ""}, {"POPA", "popa", ""}, {"PUSH 5", "push strict byte 5", ""},
      {"PUSH 1234h", "push strict word 0x1234", ""},
      // Segment overrides.
      {"MOV AX,ES:[BX+2]", "mov ax,[es:bx+2]", ""}, {"MOV CS:BVAR,AL", "mov [cs:0x102],al", ""},
      {"PUSH SS:[BP+4]", "push word [ss:bp+4]", ""}, {"ds: lodsb", "ds lodsb", ""},
      // Intended differences.
      {"ADD AX,5", "add ax,strict word 5", ""}, {"LEA SI,BVAR", "mov si,0x102", ""},
      {"SHL AX,3", "shl ax,1\nshl ax,1\nshl ax,1", ""}, {"MOV AX,'AB'", "mov ax,0x4142", ""},
      {"ADD [BX],5", "add byte [bx],5", ""}, {"JZ FAR_L", "jnz $+5\njmp near $+0xc6", ""},
      {"LOOP FAR_L", "loop $+4\njmp short $+5\njmp near $+0xc4", ""},
      {"JCXZ FAR_L", "jcxz $+4\njmp short $+5\njmp near $+0xc4", ""},
      {"CALL FAR FARP", "call 0x10:0x50", ""},
  };
  // Nine forms for each two-operand ALU op. The nasm text keeps the uppercase mnemonic, as nasm
  // reads mnemonics in any case. "WVAR,5" covers ew,ib and "[BP+DI+300],1234h" covers ew,iw.
  for (const char* m : {"ADC", "ADD", "AND", "CMP", "OR", "SBB", "SUB", "XOR"}) {
    const std::string M = m, n = std::string(m);
    c.push_back({M + " AL,5", n + " al,5", M + " AL,ib"});
    c.push_back({M + " AX,1234h", n + " ax,0x1234", M + " AX,iw"});
    c.push_back({M + " BVAR,5", n + " byte [0x102],5", M + " eb,ib"});
    c.push_back({M + " [BX+SI],CL", n + " [bx+si],cl", M + " eb,rb"});
    c.push_back({M + " WVAR,5", n + " word [0x200],5", M + " ew,ib"});
    c.push_back({M + " [BP+DI+300],1234h", n + " word [bp+di+300],0x1234", M + " ew,iw"});
    c.push_back({M + " [DI],BX", n + " [di],bx", M + " ew,rw"});
    c.push_back({M + " CH,[BX+DI-3]", n + " ch,[bx+di-3]", M + " rb,eb"});
    c.push_back({M + " DX,[SI+5]", n + " dx,[si+5]", M + " rw,ew"});
  }
  // Four forms each for the shift and rotate group: byte and word operands, shifted by 1 or by CL.
  for (const char* m : {"RCL", "RCR", "ROL", "ROR", "SAL", "SAR", "SHL", "SHR"}) {
    const std::string M = m, n = std::string(m);
    c.push_back({M + " BVAR,1", n + " byte [0x102],1", M + " eb,1"});
    c.push_back({M + " [BX],CL", n + " byte [bx],cl", M + " eb,CL"});
    c.push_back({M + " WVAR,1", n + " word [0x200],1", M + " ew,1"});
    c.push_back({M + " DX,CL", n + " dx,cl", M + " ew,CL"});
  }
  // One row per jcc_table entry, each jumping to L, which nasm sees as $+0xa. The mnemonic is
  // copied into the nasm text as it stands.
  for (const auto& j : jcc_table()) {
    const std::string M(j.mnemonic);
    c.push_back({M + " L", std::string(M) + " $+0xa", M + " cb"});
  }
  // Every addressing mode, and every register in both fields.
  const std::pair<const char*, const char*> modes[] = {
      {"[BX+SI]", "[bx+si]"}, {"[BX+DI]", "[bx+di]"}, {"[BP+SI]", "[bp+si]"}, {"[BP+DI]", "[bp+di]"},
      {"[SI]", "[si]"}, {"[DI]", "[di]"}, {"[1234h]", "[0x1234]"}, {"[BX]", "[bx]"},
      {"[BX+SI+5]", "[bx+si+5]"}, {"[BX+DI+5]", "[bx+di+5]"}, {"[BP+SI+5]", "[bp+si+5]"},
      {"[BP+DI+5]", "[bp+di+5]"}, {"[SI-5]", "[si-5]"}, {"[DI+127]", "[di+127]"}, {"[BP+5]", "[bp+5]"},
      {"[BX-128]", "[bx-128]"}, {"[BX+SI+1234h]", "[bx+si+0x1234]"}, {"[BX+DI+1234h]", "[bx+di+0x1234]"},
      {"[BP+SI+1234h]", "[bp+si+0x1234]"}, {"[BP+DI-300]", "[bp+di-300]"}, {"[SI+1234h]", "[si+0x1234]"},
      {"[DI+128]", "[di+128]"}, {"[BP+1234h]", "[bp+0x1234]"}, {"[BX+1234h]", "[bx+0x1234]"},
      {"[BP]", "[bp]"}, {"BVAR[SI]", "[si+0x102]"}, {"WVAR[BX+2]", "[bx+0x202]"},
  };
  // Each mode is used twice, once as a load and once as a store.
  for (const auto& [mode, n] : modes) {
    // A mode naming WVAR loads a word register and any other a byte register, so the memory size
    // follows the register.
    const std::string reg = std::string(mode).find("WVAR") != std::string::npos ? "CX" : "CL";
    c.push_back({"MOV " + reg + "," + mode, "mov " + reg + "," + n, ""});
    // Stores take CL for BVAR modes and SI for the rest.
    const std::string store = std::string(mode).find("BVAR") != std::string::npos ? "CL" : "SI";
    c.push_back({std::string("MOV ") + mode + "," + store, std::string("mov ") + n + "," + store, ""});
  }
  // There are no braces: the comma joins both push_back calls into the loop body, putting each
  // 8-bit register once as destination and once as source.
  for (const char* r : {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"})
    c.push_back({std::string("MOV ") + r + ",BH", "mov " + std::string(r) + ",bh", ""}),
        c.push_back({std::string("MOV AL,") + r, "mov al," + std::string(r), ""});
  // The same for the 16-bit registers, with DI and CX as the fixed partners.
  for (const char* r : {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"})
    c.push_back({std::string("MOV ") + r + ",DI", "mov " + std::string(r) + ",di", ""}),
        c.push_back({std::string("MOV CX,") + r, "mov cx," + std::string(r), ""});
  return c;
}

// Forms the line assemblers never produce, and why.
const std::set<std::string> kNotAssembled = {
    "Fany", "NIL (prefix)",                 // no pattern
    "LOCK (prefix)", "WAIT",                // not among the mnemonics the line dispatch knows
    "CMPS mb,mb", "CMPS mw,mw", "MOVS mb,mb", "MOVS mw,mw", "LODS mb", "LODS mw",
    "SCAS mb", "SCAS mw", "STOS mb", "STOS mw", "XLAT mb",  // only the B/W forms without operands
};

// ndisasm lines as instruction texts; relative branch targets become "$+n"/"$-n".
std::vector<std::string> disassemble(const std::filesystem::path& file) {
  std::vector<std::string> texts;
  // The path is wrapped in single quotes inside the shell command that program_output runs.
  std::istringstream in(testing::program_output("ndisasm -b16 '" + file.string() + "'"));
  std::string line;
  static const std::set<std::string> kRelative = {"jo", "jno", "jc", "jnc", "jz", "jnz", "jna", "ja", "js", "jns",
                                                  "jpe", "jpo", "jl", "jnl", "jng", "jg", "loop", "loope",
                                                  "loopne", "jcxz", "call", "jmp"};
  while (std::getline(in, line)) {
    // Rows shorter than 28 characters or starting with a space or '-' are skipped. The rest hold
    // an 8-digit hex address and, from column 28, the instruction text.
    if (line.size() < 28 || line[0] == ' ' || line[0] == '-') continue;
    const long addr = std::stol(line.substr(0, 8), nullptr, 16);
    std::string text = line.substr(28);
    const auto sp = text.find(' ');
    const std::string mnem = text.substr(0, sp);
    if (kRelative.count(mnem) && sp != std::string::npos) {
      std::string op = text.substr(sp + 1);
      std::string prefix;
      // "short " is set aside and put back later, so "jmp short 0x2a" is matched like "jmp 0x2a".
      if (op.rfind("short ", 0) == 0) prefix = "short ", op = op.substr(6);
      // Only a plain hex target is made relative, and targets with ':' or '[' stay as printed. At
      // address 20h, "jmp short 0x2a" becomes "jmp short $+10".
      if (op.rfind("0x", 0) == 0 && op.find_first_of(":[") == std::string::npos) {
        const long rel = std::stol(op.substr(2), nullptr, 16) - addr;
        text = mnem + " " + prefix + (rel < 0 ? "$-" : "$+") + std::to_string(rel < 0 ? -rel : rel);
      }
    }
    // Once relative, a target compares equal in both images even where earlier instructions took
    // different lengths.
    texts.push_back(text);
  }
  return texts;
}

// Every table form outside kNotAssembled must be used by a row, and every key a row uses must be
// found in the table, so a misspelt key fails the last loop instead of going uncounted.
TEST(MeaningCheck, EveryFormOfTheTableIsInTheCorpus) {
  std::set<std::string> used;
  for (const auto& r : corpus())
    if (!r.form.empty()) used.insert(r.form);
  for (const auto& f : instruction_form_table()) {
    if (kNotAssembled.count(std::string(f.key))) continue;
    EXPECT_TRUE(used.count(std::string(f.key))) << "no corpus line for the form " << f.key;
  }
  for (const auto& u : used) EXPECT_GE(find_instruction_form(u), 0) << u;
}

// Each keyed row is assembled alone with the fixture symbols, and its first output byte is checked
// against the opcode text of its table row.
TEST(MeaningCheck, CorpusLinesAssembleToTheirForms) {
  for (const auto& r : corpus()) {
    if (r.form.empty()) continue;
    Assembler a;
    add_fixture_symbols(a);
    const std::string got = testing_asm::assemble_line(a, r.ours);
    // assemble_line puts '|' in its result when it reports an error, which check_line below also
    // relies on.
    ASSERT_EQ(got.find('|'), std::string::npos) << r.ours << ": " << got;
    const auto& f = instruction_form_table()[static_cast<std::size_t>(find_instruction_form(r.form))];
    auto out = a.output();
    // For forms that are not prefixes, a leading F2h or F3h byte is dropped so the opcode after it
    // is checked.
    if (f.key.find("prefix") == std::string::npos && f.key.find("prfix") == std::string::npos && !out.empty() &&
        (out[0] == 0xF2 || out[0] == 0xF3))
      out.erase(out.begin());
    ASSERT_FALSE(out.empty()) << r.ours;
    // The opcode read from the row's text, not from its typed byte.
    const std::string opcode(f.opcode);
    // Two hex digits are read from the text, with an 'r' in second place read as 0: "B8" gives B8h
    // and "5r" gives 50h.
    const int op = std::stoi(opcode.substr(0, 1) + (opcode[1] == 'r' ? "0" : opcode.substr(1, 1)), nullptr, 16);
    // Forms with the register in the opcode accept any of eight bytes from op, so 50h allows
    // 50h..57h.
    if (f.plus_register || opcode[1] == 'r')
      EXPECT_TRUE(out[0] >= op && out[0] < op + 8) << r.ours << " as " << f.key;
    else
      EXPECT_EQ(out[0], op) << r.ours << " as " << f.key;
  }
}

TEST(MeaningCheck, SameInstructionsAsNasm) {
  // Skipped, not failed, when nasm or ndisasm does not run.
  if (!zx::testing::program_runs("nasm -v") || !zx::testing::program_runs("ndisasm -v"))
    GTEST_SKIP() << "nasm/ndisasm not installed";
  zx::testing::TempFolder dir;
  std::vector<std::uint8_t> ours;
  // nasm gets a 16-bit source with one translation per row, in the same order as our bytes.
  std::string source = "bits 16\n";
  for (const auto& r : corpus()) {
    Assembler a;
    add_fixture_symbols(a);
    const std::string got = testing_asm::assemble_line(a, r.ours);
    ASSERT_EQ(got.find('|'), std::string::npos) << r.ours << ": " << got;
    const auto out = a.output();
    // The bytes of all rows are concatenated, so both images hold the rows in corpus order.
    ours.insert(ours.end(), out.begin(), out.end());
    source += r.nasm + "\n";
  }
  {
    // The inner scope closes both files, flushing them before nasm and ndisasm read them.
    std::ofstream f(dir / "ours.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(ours.data()), static_cast<std::streamsize>(ours.size()));
    std::ofstream s(dir / "corpus.asm", std::ios::binary);
    s << source;
  }
  // 2>&1 brings nasm's errors into log for the failure message.
  const std::string log = testing::program_output("nasm -f bin -o '" + (dir / "nasm.bin").string() + "' '" +
                              (dir / "corpus.asm").string() + "' 2>&1");
  ASSERT_TRUE(std::filesystem::exists(dir / "nasm.bin")) << log;
  const auto a = disassemble(dir / "ours.bin");
  const auto b = disassemble(dir / "nasm.bin");
  ASSERT_FALSE(a.empty());
  // Runs to the longer list, showing "(none)" past the end of the shorter one, and stops at the
  // first difference with its index.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
    ASSERT_EQ(x, y) << "instruction " << i;
  }
}

// Random lines and random mutations of the corpus through the line assemblers:
// no crash or hang, and a line that stops the compile always says why.
void check_line(const std::string& line) {
  Assembler a;
  add_fixture_symbols(a);
  const std::string got = testing_asm::assemble_line(a, line);
  // When the compile was stopped, the result must carry a '|' message.
  if (!a.bCOMPILING) {
    EXPECT_NE(got.find('|'), std::string::npos) << "stopped without a message: " << line;
  }
  // A cap on output, so a line that keeps emitting is caught.
  EXPECT_LE(a.output().size(), 4096u) << line;
}

TEST(Fuzz, RandomLines) {
  static const char* const kWords[] = {
      "MOV", "ADD", "TEST", "LEA", "LDS", "IN", "OUT", "INC", "NEG", "SHL", "RCR", "PUSH", "POP", "XCHG", "JZ",
      "LOOP", "JCXZ", "JMP", "CALL", "RET", "RETF", "INT", "REP", "REPNZ", "NOP", "DB", "DW", "ORG", ".RADIX",
      "AL", "AX", "CL", "BX", "SI", "BP", "DS", "ES", "CS", "SS", "[BX+SI]", "[BP]", "[5]", "(5)", "$", "$+5",
      "BVAR", "WVAR", "L", "FAR_L", "ZERO_L", "FARP", "NEARP", "DATA", "b.", "w.", "dw.", "byte ptr", "word ptr",
      "dword ptr", "FAR", "SHORT", "offset", "seg", "ES:", "cs:", "'A'", "'AB'", "\"x", "0FFFFh", "65536", "-1",
      "1/0", "1 2", "0x1F", "101b", "17o", "1_000D", "255", "300", "dup(", "endm", "name", ":", ",", "+", "-",
      "*", "[", "]", "(", ")", "\t", "  ", "h", "%", "~", "|", "&", "<", ">", "^", "{", "}", "_location_counter__N1_L0"};
  // Fixed seeds make the random lines the same on every run.
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> len(1, 7), sep(0, 4);
  // 2500 lines of 1 to 7 words. A random separator goes between words, and "" glues two words into
  // one token.
  for (int i = 0; i < 2500; ++i) {
    std::string line;
    const int n = len(rng);
    for (int k = 0; k < n; ++k) {
      static const char* const kSep[] = {" ", ",", "", "+", " ,"};
      if (k) line += kSep[sep(rng)];
      line += kWords[pick(rng)];
    }
    check_line(line);
  }
}

TEST(Fuzz, MutatedCorpus) {
  const auto c = corpus();
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> op(0, 2), ch(32, 126);
  for (int i = 0; i < 2500; ++i) {
    // Corpus lines are taken in turn, and line i gets 1 + i % 3 edits.
    std::string line = c[static_cast<std::size_t>(i) % c.size()].ours;
    const int edits = 1 + i % 3;
    // The loop stops once the line is empty, so the position range below never becomes 0 to size
    // minus one of an empty line.
    for (int e = 0; e < edits && !line.empty(); ++e) {
      // Rebuilt for each edit, as the line's length changes.
      std::uniform_int_distribution<std::size_t> pos(0, line.size() - 1);
      const std::size_t p = pos(rng);
      // 0 deletes a character, 1 inserts a printable one (32..126), and anything else replaces
      // one.
      switch (op(rng)) {
        case 0: line.erase(p, 1); break;
        case 1: line.insert(line.begin() + static_cast<long>(p), static_cast<char>(ch(rng))); break;
        default: line[p] = static_cast<char>(ch(rng)); break;
      }
    }
    check_line(line);
  }
}

// Twelve random corpus lines per program. k = 0, 3, 6, 9 get labels X0..X9, and k = 1, 5, 9 become
// JNZ to X6, X10 and X2. The jump at k = 9 replaces its labelled line, so only X0, X3 and X6 stay
// defined.
TEST(Fuzz, RandomProgramsEndWithinThePassLimit) {
  const auto c = corpus();
  std::mt19937 rng(99);
  std::uniform_int_distribution<std::size_t> pick(0, c.size() - 1);
  for (int i = 0; i < 40; ++i) {
    std::vector<std::string> lines;
    for (int k = 0; k < 12; ++k) {
      const std::string label = "X" + std::to_string(k);
      std::string l = c[pick(rng)].ours;
      if (k % 3 == 0) l = label + ": " + l;
      if (k % 4 == 1) l = "JNZ X" + std::to_string((k + 5) % 12);
      lines.push_back(l);
    }
    Assembler a;
    // assemble_lines returns -1 or the count of passes, and the test accepts 1 to 50 passes or -1
    // with an error in lstErr.
    const int passes = a.assemble_lines(lines);
    EXPECT_TRUE(passes == -1 || (passes >= 1 && passes <= 50));
    if (passes == -1) {
      EXPECT_FALSE(a.report.lstErr.empty());
    }
  }
}

}  // namespace
}  // namespace zx
