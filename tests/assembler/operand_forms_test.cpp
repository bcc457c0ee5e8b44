// The forms each instruction takes, checked against nasm: every mnemonic of
// every family with operands of every kind and size (registers of each size,
// segment registers, memory of each size, values, distance words). What nasm
// builds is built as the same instruction, and what nasm refuses is reported,
// but for the rules this assembler keeps on purpose (listed below).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../foundation/program_runs.h"
#include "../foundation/temp_folder.h"
#include "asm_fixture.h"
#include "assembler/operand_forms.h"
#include "assembler/size_model.h"
#include "assembler/tables.h"

namespace zx {
namespace {

struct Spelled {
  const char* ours;
  const char* nasm;
};

// Operands of every kind: byte and word registers, segment registers, memory
// without a size and of each size, values, and distance words.
const Spelled kOperands[] = {
    {"al", "al"},
    {"bh", "bh"},
    {"cl", "cl"},
    {"ax", "ax"},
    {"si", "si"},
    {"dx", "dx"},
    {"es", "es"},
    {"ds", "ds"},
    {"[bx]", "[bx]"},
    {"byte ptr [bx+si]", "byte [bx+si]"},
    {"word ptr [bp+5]", "word [bp+5]"},
    {"dword ptr [di]", "dword [di]"},
    {"es:[si+1234h]", "[es:si+0x1234]"},
    {"1", "1"},
    {"5", "5"},
    {"300h", "0x300"},
    {"short 5", "short 5"},
    {"near word ptr [bx]", "near word [bx]"},
    {"far [bx]", "far [bx]"},
};

const char* const kTwoOperands[] = {"mov", "add", "cmp", "test", "xchg", "lea", "lds", "les", "in", "out", "shl", "rcr"};
const char* const kOneOperand[] = {"inc", "dec", "neg", "mul", "push", "pop", "int", "jmp", "call", "ret", "jz", "loop"};

bool nasm_present() { return zx::testing::program_runs("nasm -v") && zx::testing::program_runs("ndisasm -v"); }

// The instructions of a binary as ndisasm reads them, the size marks of a
// sign-extended byte left out ("add ax,byte +0x5" is "add ax,0x5").
std::vector<std::string> disassemble(const std::filesystem::path& file) {
  std::vector<std::string> texts;
  std::istringstream in(zx::testing::program_output("ndisasm -b16 '" + file.string() + "'"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 28 || line[0] == ' ' || line[0] == '-') continue;
    std::string t = line.substr(28);
    for (const char* mark : {"byte +", "byte -"}) {
      const auto at = t.find(mark);
      if (at != std::string::npos) t.erase(at, 5 + (mark[5] == '+' ? 1 : 0));
    }
    // TEST and XCHG take their operands in either order: one order for both.
    if (t.rfind("test ", 0) == 0 || t.rfind("xchg ", 0) == 0) {
      const auto comma = t.find(',');
      if (comma != std::string::npos) {
        std::string p = t.substr(5, comma - 5), q = t.substr(comma + 1);
        if (q < p) std::swap(p, q);
        t = t.substr(0, 5) + p + "," + q;
      }
    }
    texts.push_back(t);
  }
  return texts;
}

// The rules kept on purpose where nasm differs: a line that matches is left out of the comparison.
bool kept_rule(const std::string& m, const Spelled& a, const Spelled* b) {
  const std::string x = a.ours, y = b != nullptr ? b->ours : "";
  auto is = [](const std::string& s, std::initializer_list<const char*> v) {
    for (const char* w : v)
      if (s == w) return true;
    return false;
  };
  const bool xvalue = is(x, {"1", "5", "300h"}), yvalue = is(y, {"1", "5", "300h"});
  const bool xsizeless = is(x, {"[bx]", "es:[si+1234h]"});
  const bool shift = m == "shl" || m == "rcr";
  // A shift by a count is the one-bit shift repeated; by 1 or CL only on the 8086.
  if (shift && yvalue) return true;
  // Memory of no size with a value, a shift by CL or alone: a byte (PUSH and POP: a word).
  if (xsizeless && (yvalue || (shift && y == "cl") || b == nullptr)) return true;
  // Double words: nasm builds the 386 forms, the 8086 has none; LDS and LES read a far pointer.
  if (x == "dword ptr [di]" || y == "dword ptr [di]") return true;
  // A value over 8 bits where a byte goes: nasm cuts it with a warning, here it is reported.
  if ((y == "300h" && (is(x, {"al", "bh", "cl", "byte ptr [bx+si]"}) || m == "in")) || (m == "out" && x == "300h"))
    return true;
  // A number as the first operand of MOV is an address.
  if (m == "mov" && xvalue) return true;
  // LEA of a register or a value is MOV; a distance word on its memory is reported (nasm drops it).
  if (m == "lea" && b != nullptr &&
      (is(y, {"al", "bh", "cl", "ax", "si", "dx", "short 5", "near word ptr [bx]", "far [bx]"}) || yvalue))
    return true;
  // INT 3 is CC; a jump or call to a number is to that offset, reached from this line.
  if (m == "int" || m == "jmp" || m == "call" || m == "jz" || m == "loop") return true;
  // The 186 forms of PUSH.
  if (m == "push" && xvalue) return true;
  return false;
}

TEST(OperandForms, EveryFormIsNasmsAndWhatNasmRefusesIsReported) {
  if (!nasm_present()) GTEST_SKIP() << "nasm/ndisasm not installed";
  struct Line {
    std::string ours, nasm;
  };
  std::vector<Line> lines;
  for (const char* m : kTwoOperands)
    for (const Spelled& a : kOperands)
      for (const Spelled& b : kOperands)
        if (!kept_rule(m, a, &b)) lines.push_back({std::string(m) + " " + a.ours + ", " + b.ours,
                                                   std::string(m) + " " + a.nasm + ", " + b.nasm});
  for (const char* m : kOneOperand)
    for (const Spelled& a : kOperands)
      if (!kept_rule(m, a, nullptr)) lines.push_back({std::string(m) + " " + a.ours, std::string(m) + " " + a.nasm});
  zx::testing::TempFolder dir;
  // The lines nasm refuses. nasm stops at the first pass that has an error,
  // so it runs again without the lines it refused until it refuses no more.
  std::set<std::size_t> refused;
  for (int run = 0; run < 8; ++run) {
    {
      std::ofstream s(dir.path() / "all.asm", std::ios::binary);
      s << "bits 16\n";
      for (std::size_t i = 0; i < lines.size(); ++i) s << (refused.count(i) != 0 ? "" : lines[i].nasm) << "\n";
    }
    const std::string log = zx::testing::program_output("nasm -f bin -o '" + (dir.path() / "all.bin").string() +
                                                        "' '" + (dir.path() / "all.asm").string() + "' 2>&1");
    std::istringstream in(log);
    std::string l;
    bool more = false;
    while (std::getline(in, l)) {
      const auto at = l.find(".asm:");
      if (at != std::string::npos && l.find("error") != std::string::npos)
        more = refused.insert(static_cast<std::size_t>(std::atoi(l.c_str() + at + 5) - 2)).second || more;
    }
    if (!more) break;
  }
  std::ofstream ours_bin(dir.path() / "ours.bin", std::ios::binary);
  std::ofstream nasm_src(dir.path() / "built.asm", std::ios::binary);
  nasm_src << "bits 16\n";
  std::vector<std::string> built;
  int reported = 0, same = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Assembler a;
    testing_asm::add_fixture_symbols(a);
    const std::string got = testing_asm::assemble_line(a, lines[i].ours);
    const bool ours_refused = got.find('|') != std::string::npos;
    if (refused.count(i) != 0) {
      EXPECT_TRUE(ours_refused) << "nasm refuses, built: " << lines[i].ours << " -> " << got;
      ++reported;
      continue;
    }
    if (ours_refused) {
      ADD_FAILURE() << "nasm builds, reported: " << lines[i].ours << " -> " << got;
      continue;
    }
    // Each line's bytes stand alone, ended by INT 3 (CC), in both binaries.
    const auto out = a.output();
    ours_bin.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    ours_bin.put(static_cast<char>(0xCC));
    nasm_src << lines[i].nasm << "\nint3\n";
    built.push_back(lines[i].ours);
    ++same;
  }
  ours_bin.close();
  nasm_src.close();
  EXPECT_GT(reported, 100);
  EXPECT_GT(same, 100);
  const std::string log2 = zx::testing::program_output("nasm -f bin -o '" + (dir.path() / "built.bin").string() +
                                                       "' '" + (dir.path() / "built.asm").string() + "' 2>&1");
  ASSERT_EQ(log2, "");
  const auto mine = disassemble(dir.path() / "ours.bin");
  const auto theirs = disassemble(dir.path() / "built.bin");
  // Line by line: the instructions up to each INT 3.
  auto split = [](const std::vector<std::string>& v) {
    std::vector<std::string> groups(1);
    for (const std::string& t : v) {
      if (t == "int3") groups.emplace_back();
      else groups.back() += (groups.back().empty() ? "" : "; ") + t;
    }
    groups.pop_back();
    return groups;
  };
  const auto g1 = split(mine), g2 = split(theirs);
  ASSERT_EQ(g1.size(), built.size());
  ASSERT_EQ(g2.size(), built.size());
  for (std::size_t i = 0; i < built.size(); ++i) EXPECT_EQ(g1[i], g2[i]) << built[i];
}


// The whole forms of each family against the form table: every form is a row
// of the table (or, PUSH of a value, has its own opcode), and every row of a
// mnemonic of the family is one of its forms, so no form is matched that no
// row emits and no row is left that no match reaches.
TEST(OperandForms, EveryWholeFormIsARowAndEveryRowAForm) {
  std::map<std::string, std::set<int>> rows_of;  // mnemonic -> its rows in the table
  const auto& table = instruction_form_table();
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    const std::string key(table[static_cast<std::size_t>(i)].key);
    rows_of[key.substr(0, key.find(' '))].insert(i);
  }
  // Forms the table has for other mnemonics of the family only.
  const std::set<std::string> absent = {"TEST ew,ib"};
  int mnemonics = 0;  // the loop reaches the families at all
  for (const auto& [mnemonic, rows] : rows_of) {
    const AsmWord* w = find_asm_word(mnemonic);
    if (w == nullptr) continue;  // CMPS, LODS, ...: no word of this assembler
    const PairForms forms = pair_forms(w->encoding);
    if (forms.begin == forms.end) continue;
    ++mnemonics;
    const std::vector<int>& matched = pair_form_rows(w->encoding, mnemonic);
    ASSERT_EQ(matched.size(), static_cast<std::size_t>(forms.end - forms.begin)) << mnemonic;
    std::set<int> reached;
    for (std::size_t i = 0; i < matched.size(); ++i) {
      const PairForm& f = forms.begin[i];
      const std::string key = mnemonic + (f.pattern.empty() ? "" : " " + std::string(f.pattern));
      if (f.opcode != 0) {
        EXPECT_EQ(matched[i], -1) << key << " has a row and an opcode of its own";
        continue;
      }
      if (matched[i] < 0) {
        EXPECT_TRUE(absent.count(key)) << key << " is no row of the form table";
        continue;
      }
      EXPECT_EQ(table[static_cast<std::size_t>(matched[i])].key, key);
      reached.insert(matched[i]);
    }
    for (int r : rows)
      EXPECT_TRUE(reached.count(r)) << table[static_cast<std::size_t>(r)].key << " is no form of its family";
  }
  EXPECT_GE(mnemonics, 30);
}

// What each operand of each family may be, as the match checks it before the
// whole forms (so that a refusal names the operand): the kinds, the sizes of
// its memory (written, and of a variable with no size written), and the
// distance words before a value and before memory. A kind or a size missing
// here refuses lines the forms build; one too many lets an operand through to
// a report that does not name it.
TEST(OperandForms, EachOperandTakesWhatItsFamilyBuilds) {
  using W = WordEncoding;
  constexpr std::uint8_t kB = takes::kByteRegister, kW = takes::kWordRegister, kS = takes::kSegmentRegister,
                         kM = takes::kMemory, kV = takes::kValue, kF = takes::kFarAddress;
  constexpr std::uint8_t kShort = distances::kShort, kNear = distances::kNear, kFar = distances::kFar;
  struct Row {
    W family;
    const char* name;
    std::uint8_t count;
    OperandForm first, second;  // kinds, memory sizes, distances, memory distances, variable sizes
  };
  const Row rows[] = {
      {W::Alu, "ALU", 2, {kB | kW | kM, 1 | 2}, {kB | kW | kM | kV, 1 | 2}},
      // A value written first: the forms into memory take it as the address.
      {W::Mov, "MOV", 2, {kB | kW | kS | kM | kV, 1 | 2}, {kB | kW | kS | kM | kV, 1 | 2}},
      // A register or a value goes to MOV; memory of a byte or word written, a variable of any size.
      {W::Lea, "LEA", 2, {kB | kW}, {kB | kW | kM | kV, 1 | 2, 0, 0, 1 | 2 | 4}},
      // A double word, or a word variable read as the pointer's first word.
      {W::LdsLes, "LDS", 2, {kW}, {kM, 4, 0, 0, 2 | 4}},
      {W::Xchg, "XCHG", 2, {kB | kW | kM, 1 | 2}, {kB | kW | kM, 1 | 2}},
      // The port is a byte value or DX; any other operand is explained by the pair (the whole-form match).
      {W::In, "IN", 2, {kB | kW}, {kW | kV}},
      {W::Out, "OUT", 2, {kW | kV}, {kB | kW}},
      {W::Shift, "SHL", 2, {kB | kW | kM, 1 | 2}, {kB | kV}},
      {W::IncDec, "INC", 1, {kB | kW | kM, 1 | 2}, {}},
      {W::Unary, "NEG", 1, {kB | kW | kM, 1 | 2}, {}},
      {W::Int, "INT", 1, {kV}, {}},
      {W::Ret, "RET", 1, {kV}, {}},
      {W::Push, "PUSH", 1, {kW | kS | kM | kV, 2}, {}},
      {W::Pop, "POP", 1, {kW | kS | kM, 2}, {}},
      {W::Jmp, "JMP", 1, {kW | kM | kV | kF, 2 | 4, kShort | kNear | kFar, kNear | kFar}, {}},
      // No short call.
      {W::Call, "CALL", 1, {kW | kM | kV | kF, 2 | 4, kNear | kFar, kNear | kFar}, {}},
      // FAR before a label or memory is refused with its own report, which needs the operand through.
      {W::JumpIf, "JZ", 1, {kM | kV, 1 | 2 | 4, kShort | kNear | kFar, kFar}, {}},
  };
  auto text = [](const OperandForm& f) {
    std::ostringstream s;
    s << "kinds " << int(f.kinds) << " sizes " << int(f.memory_sizes) << " distances " << int(f.distances)
      << " memory distances " << int(f.memory_distances) << " variable sizes " << int(f.variable_sizes);
    return s.str();
  };
  for (const Row& r : rows) {
    const InstructionForms* got = instruction_forms(r.family);
    ASSERT_NE(got, nullptr) << r.name;
    EXPECT_EQ(int(got->count), int(r.count)) << r.name;
    EXPECT_EQ(text(got->operands[0]), text(r.first)) << r.name << " first operand";
    EXPECT_EQ(text(got->operands[1]), text(r.second)) << r.name << " second operand";
  }
  for (W none : {W::None, W::NoOperands, W::Repeat}) EXPECT_EQ(instruction_forms(none), nullptr);
}

// The form each line matched is the one its bytes are: the encoder emits the
// matched form and nothing else decides it.
TEST(OperandForms, TheMatchedFormIsTheOneEmitted) {
  struct Row {
    const char* line;
    const char* form;  // the form table's key; "" for a form with an opcode of its own
    const char* bytes;
  };
  const Row rows[] = {
      {"add al, 5", "ADD AL,ib", "04 05"},
      {"add bl, 5", "ADD eb,ib", "80 C3 05"},
      {"add bx, -2", "ADD ew,ib", "83 C3 FE"},
      {"test bx, -2", "TEST ew,iw", "F7 C3 FE FF"},
      {"add bx, 80h", "ADD ew,iw", "81 C3 80 00"},
      {"add bx, 7Fh", "ADD ew,ib", "83 C3 7F"},
      {"add ax, bx", "ADD rw,ew", "03 C3"},
      {"mov al, bvar", "MOV AL,xb", "A0 02 01"},
      {"mov ds, ax", "MOV DS,rw", "8E D8"},
      {"mov [bx], es", "MOV ew,ES", "8C 07"},
      {"mov 1234h, ax", "MOV ew,rw", "89 06 34 12"},
      // A value written first is an address of no size: the first form into memory, a byte store.
      {"mov 100h, 5", "MOV eb,ib", "C6 06 00 01 05"},
      {"lea al, bl", "MOV rb,eb", "8A C3"},
      {"xchg ax, bx", "XCHG AX,rw", "93"},
      {"xchg bx, ax", "XCHG rw,AX", "93"},
      {"xchg [bx], al", "XCHG eb,rb", "86 07"},
      {"in ax, dx", "IN AX,DX", "ED"},
      {"in al, 0FFh", "IN AL,ib", "E4 FF"},
      {"out 60h, al", "OUT ib,AL", "E6 60"},
      {"shl byte ptr [si], 2", "SHL eb,1", "D0 24 D0 24"},
      {"inc cx", "INC rw", "41"},
      {"inc byte ptr [di]", "INC eb", "FE 05"},
      {"push es", "PUSH ES", "06"},
      {"push 7Fh", "", "6A 7F"},
      {"push 80h", "", "68 80 00"},
      {"pop word ptr [bx]", "POP mw", "8F 07"},
      {"lds si, [bx]", "LDS rw,ed", "C5 37"},
      {"lea si, [bx+di]", "LEA rw,m", "8D 31"},
      {"int 3", "INT 3", "CC"},
      {"int 21h", "INT ib", "CD 21"},
      {"ret 4", "RET iw", "C2 04 00"},
      // The jumps and calls: the form the target takes. A jump to a label of this segment
      // matches its short form where that reaches and no distance word is written, the
      // form of a distance word written else; the bytes are the form matched.
      {"jmp L", "JMP cb", "EB 08"},
      {"jmp short L", "JMP cb", "EB 08"},
      {"jmp near ptr L", "JMP cw", "E9 07 00"},
      {"jmp near L", "JMP cw", "E9 07 00"},
      {"jmp far L", "JMP cb", "EB 08"},
      {"jmp far ptr 200h", "JMP cw", "E9 FD 01"},
      {"jz L", "JZ cb", "74 08"},
      {"jz near ptr L", "JZ cb", "74 08"},
      {"loop L", "LOOP cb", "E2 08"},
      {"jmp bx", "JMP ew", "FF E3"},
      {"jmp dword ptr [bx]", "JMP md", "FF 2F"},
      {"jmp far ptr [bx]", "JMP md", "FF 2F"},
      {"jmp 1234h:5678h", "JMP cd", "EA 78 56 34 12"},
      {"call NEARP", "CALL cw", "E8 5D 00"},
      {"call bx", "CALL ew", "FF D3"},
      {"call dword ptr [bx]", "CALL ed", "FF 1F"},
      {"call 1234h:5678h", "CALL cd", "9A 78 56 34 12"},
      {"call far ptr FARP", "CALL cd", "9A 50 00 10 00"},
  };
  for (const Row& r : rows) {
    Assembler a;
    testing_asm::add_fixture_symbols(a);
    EXPECT_EQ(testing_asm::assemble_line(a, r.line), r.bytes) << r.line;
    const std::string got(a.matched.row < 0 ? "" : instruction_form_table()[static_cast<std::size_t>(a.matched.row)].key);
    EXPECT_EQ(got, r.form) << r.line;
  }
}

// A jump's target is read by the slots of the one match; what they found is
// the matched form's alone. A target that no form takes (a conditional jump's
// number out of short reach) leaves nothing of it: the line is reported and
// no target, displacement or far address stays behind for the emitters.
TEST(OperandForms, ARefusedJumpTargetLeavesNoTrace) {
  const char* const refused[] = {"jz 200h", "loop 0FF00h", "jcxz $+82h", "jz L[si]", "jmp L[bx]",
                                 "jz far L", "call FARP", "jmp al"};
  for (const char* line : refused) {
    Assembler a;
    testing_asm::add_fixture_symbols(a);
    const std::string out = testing_asm::assemble_line(a, line);
    EXPECT_NE(out.find('|'), std::string::npos) << line << " built: " << out;
    EXPECT_EQ(a.matched.target, JumpTarget::None) << line;
    EXPECT_EQ(a.matched.immediate, 0) << line;
    EXPECT_EQ(a.matched.far_offset, 0) << line;
    EXPECT_EQ(a.matched.far_segment, 0) << line;
    EXPECT_FALSE(a.matched.note_forms) << line;
    EXPECT_EQ(a.matched.row, -1) << line;
    // The next line is matched afresh.
    EXPECT_EQ(testing_asm::assemble_line(a, "jmp 1234h:5678h"), "EA 78 56 34 12") << "after " << line;
    EXPECT_EQ(a.matched.target, JumpTarget::FarAddress) << "after " << line;
  }
}

// Reading a jump's target raises nothing: a value of it that cannot be
// evaluated is the reading's, and the match reports it for the line.
TEST(OperandForms, ReadingAJumpTargetRaisesNothing) {
  struct Row {
    WordEncoding family;
    const char* line;
  };
  const Row rows[] = {{WordEncoding::Jmp, "jmp 99999"},       {WordEncoding::Call, "call 99999"},
                      {WordEncoding::Jmp, "jmp far 12345h:5"}, {WordEncoding::Call, "call 1:10000h"},
                      {WordEncoding::JumpIf, "jz 99999"}};
  for (const Row& r : rows) {
    const std::string line = r.line;
    const std::string op = line.substr(line.find(' ') + 1);
    Assembler a;
    testing_asm::add_fixture_symbols(a);
    const Operand x = operand_of(read_operand(op), op);
    const JumpRead read = a.read_jump_target(r.family, x);
    EXPECT_TRUE(read.overflow) << line;
    EXPECT_FALSE(a.overflow_flag) << line;
    const std::string out = testing_asm::assemble_line(a, line);
    EXPECT_NE(out.find("overflow! - cannot be evaluated: " + line), std::string::npos) << line << ": " << out;
  }
}

// The sizes that follow a difference of labels (a signed byte immediate, a
// displacement) are noted for the settling by the form the line matched, for
// its own operands, whatever the forms tried before it asked: a form that
// was tried and refused leaves no note, and the word form that follows a
// refused byte form notes its word. In the fixture L - ZERO_L is 10 (a byte)
// and FAR_L - L is 0BEh (a word), as WVAR - BVAR (0FEh).
TEST(OperandForms, OnlyTheMatchedFormNotesTheSizesThatFollowLabels) {
  using Form = Assembler::NoteForm;
  struct Row {
    const char* line;
    bool held;          // the line grew while the sizes settled: its sizes keep their word
    const char* bytes;
    int notes;          // notes of the line: 0 none, 1 one (which the settling follows), 2 more
    Form form;
    int emitted;        // the length noted as taken: 0, 1 (a byte) or 2 (a word)
  };
  const Row rows[] = {
      {"add bx, L - ZERO_L", false, "83 C3 0A", 1, Form::Immediate, 1},
      // The byte form was tried and refused; the word form matched notes the word.
      {"add bx, FAR_L - L", false, "81 C3 BE 00", 1, Form::Immediate, 2},
      {"add bx, L - ZERO_L", true, "81 C3 0A 00", 1, Form::Immediate, 2},
      {"push L - ZERO_L", false, "6A 0A", 1, Form::Immediate, 1},
      {"push FAR_L - L", false, "68 BE 00", 1, Form::Immediate, 2},
      // The accumulator's form has no byte immediate: nothing to follow.
      {"add ax, FAR_L - L", false, "05 BE 00", 0, Form::Jump, 0},
      {"add bx, 5", false, "83 C3 05", 0, Form::Jump, 0},
      // Memory tried by several forms (a byte, then a word) before the one matched: one note.
      {"add [bx + L - ZERO_L], ax", false, "01 47 0A", 1, Form::Displacement, 1},
      {"mov ax, [bx + FAR_L - L]", false, "8B 87 BE 00", 1, Form::Displacement, 2},
      {"mov ax, [bx + L - ZERO_L]", true, "8B 87 0A 00", 1, Form::Displacement, 2},
      {"mov ax, [bp + L - ZERO_L]", false, "8B 46 0A", 1, Form::DisplacementBP, 1},
      {"mov ax, [bx + 5]", false, "8B 47 05", 0, Form::Jump, 0},
      {"lea si, [bx + L - ZERO_L]", false, "8D 77 0A", 1, Form::Displacement, 1},
      {"jmp word ptr [bx + WVAR - BVAR]", false, "FF A7 FE 00", 1, Form::Displacement, 2},
      {"shl word ptr [di + L - ZERO_L], 1", false, "D1 65 0A", 1, Form::Displacement, 1},
      // Two values that follow labels: two notes, which the settling leaves to the passes.
      {"add word ptr [bx + L - ZERO_L], FAR_L - L", false, "81 47 0A BE 00", 2, Form::Jump, 0},
      // No form takes the operands: the forms tried leave nothing noted.
      {"xchg [bx + FAR_L - L], 5", false, "", 0, Form::Jump, 0},
      {"mov 5, [bx + FAR_L - L]", false, "", 0, Form::Jump, 0},
  };
  for (const Row& r : rows) {
    Assembler a;
    testing_asm::add_fixture_symbols(a);
    if (r.held) {
      a.size_model = std::make_shared<SizeModel>();
      a.size_model->holding = true;
      a.size_model->held_near.assign(1, 1);
    }
    std::string got = testing_asm::assemble_line(a, r.line);
    if (!r.bytes[0]) got = got.substr(0, got.find('|'));
    EXPECT_EQ(got, r.bytes) << r.line;
    if (r.notes == 2) EXPECT_GE(a.jump_note.distances, 2) << r.line;
    else EXPECT_EQ(a.jump_note.distances, r.notes) << r.line;
    if (r.notes != 1) continue;
    EXPECT_EQ(a.jump_note.form, r.form) << r.line;
    EXPECT_EQ(a.jump_note.emitted_len, r.emitted) << r.line;
    EXPECT_EQ(a.jump_note.short_len, 1) << r.line;
    EXPECT_EQ(a.jump_note.near_len, 2) << r.line;
  }
}

}  // namespace
}  // namespace zx
