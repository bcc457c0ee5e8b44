// Student mistakes that once assembled without a message into code the
// student did not write: each is now reported where it stands and no file is
// written, while the valid forms beside it keep their bytes. Every source is
// compiled with the replay of unchanged lines on and off, which must agree.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "asm_fixture.h"
#include "assembler/names.h"
#include "differential.h"
#include "foundation/temp_folder.h"
#include "preprocess_pipeline.h"

namespace zx {
namespace {

using testing_asm::compile_with_replay_on_and_off;
using testing_asm::describe;
using testing_asm::hex_bytes;
using Lines = std::vector<std::string>;

// ---- the rules ---------------------------------------------------------------------------------

TEST(NameRule, WhatIsAName) {
  struct Row {
    const char* word;
    bool name;
  };
  const Row rows[] = {
      {"foo", true},  {"_foo", true}, {"@data", true}, {"?foo", true}, {"$foo", true}, {".foo", false},
      {"msg$", true}, {"?1", true},   {"a.b", false},  {"x", true},    {"?", false},   {"$", false},
      {"_", true},    {"a.", false},
      {".", false},   {"??", false},  {"$?.", false},  {"1x", false},  {"0FFh", false}, {"", false},
      {"a+b", false}, {"a b", false}, {"'a'", false},  {"[x]", false},
  };
  for (const Row& r : rows) EXPECT_EQ(is_name(r.word), r.name) << r.word;
}

// Every word the assembler reads as something else, in any case; the words
// it does not read stay names.
TEST(NameRule, ReservedWords) {
  const std::vector<std::pair<const char*, std::vector<const char*>>> reserved = {
      {"register", {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI", "AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH",
                    "CS", "DS", "ES", "SS", "IP", "ax", "Bh", "iP"}},
      {"mnemonic", {"MOV", "nop", "Or", "not", "jcxz", "LoopNZ", "rcl", "xlatb", "pusha", "retn", "int", "iret"}},
      {"prefix", {"rep", "REPE", "repz", "repne", "REPNZ"}},
      {"directive", {"db", "DW", "dd", "org", "equ", "proc", "endp", "segment", "ends", "end", "macro", "endm",
                     "local", "label", "assume", "include", ".radix", ".model", ".data", ".code", ".stack",
                     ".startup", ".exit", "@data", "@DATA", ".procedures", ".MACROS"}},
      {"operator", {"offset", "seg", "DUP", "ptr"}},
      {"size word", {"byte", "word", "DWORD", "w.", "b.", "dw.", "short", "near", "far"}},
      {"sign", {"$", "?"}},
  };
  for (const auto& [kind, words] : reserved)
    for (const char* w : words) EXPECT_TRUE(is_reserved_name(w)) << kind << " " << w;
  // Not read by the assembler, or read only where no name stands.
  for (const char* w : {"AXE", "A", "X", "EAX", "FS", "GS", "FLAGS", "ST", "", "TITLE", "PAGE", "NAME", "count",
                        "len", "result", "data", "code", "stack", "startup", "comment", "mod", "lock", "wait",
                        "cmps", "movs", "esc", "@data1", "$$", "??", "nop1", "jmpx", "repx", "byte_", ".radix2"})
    EXPECT_FALSE(is_reserved_name(w)) << w;
}

// A whole word has a break character or the end of the text on each side,
// and stands outside quotes.
TEST(NameRule, WholeWords) {
  struct Row {
    const char* text;
    const char* word;
    bool whole;
  };
  const Row rows[] = {
      {"[bx+si]", "BX", true},        {"[bx+si]", "si", true},         {"xbx", "BX", false},
      {"bxx", "BX", false},           {"bx", "BX", true},              {"", "BX", false},
      {"bx", "", false},              {"w.x", "x", true},              {"a.b + 1", "a.b", true},
      {"xa.b", "a.b", false},         {"a.bc", "a.b", false},          {"5 dup(0)", "DUP", true},
      {"5 dupe(0)", "DUP", false},    {"'dup' 5", "DUP", false},       {"\"x\" x", "x", true},
      {"'a, x", "x", false},          {"x\ty", "y", true},            {"msg$", "msg", false},
      {"(1) undefined: msg$", "msg$", true},  {"seg x", "SEG", true}, {"Seg", "SEG", true},
  };
  for (const Row& r : rows) EXPECT_EQ(has_whole_word(r.text, r.word), r.whole) << r.text << " / " << r.word;
}

struct SourceCase {
  const char* name;
  Lines lines;
  Lines errors;             // exact, editor lines counted from 0; none: a file is written
  const char* bytes;        // the whole output buffer of the last pass
  Lines relocations = {};   // "offset segment" in hex, as the MZ writer takes them
  std::string name_text = {};  // the name of a generated case, used when `name` is empty
};
std::string name_of(const SourceCase& c) { return *c.name != 0 ? std::string(c.name) : c.name_text; }
void PrintTo(const SourceCase& c, std::ostream* os) { *os << name_of(c); }
std::string case_name(const ::testing::TestParamInfo<SourceCase>& info) { return name_of(info.param); }

// A .com program: "org 100h" (editor line 0), the lines, then a forward jump
// over nothing, so that a line before the label is replayed in the second
// pass unless something keeps it from it.
Lines com(const Lines& lines) {
  Lines out{"org 100h"};
  out.insert(out.end(), lines.begin(), lines.end());
  out.push_back("jmp done");
  out.push_back("done: ret");
  return out;
}

class Mistakes : public ::testing::TestWithParam<SourceCase> {};

TEST_P(Mistakes, ReportedOrKeptWithReplayOnAndOff) {
  const SourceCase& c = GetParam();
  const auto [on, off] = compile_with_replay_on_and_off(c.lines);
  EXPECT_EQ(on.errors, c.errors) << describe(on);
  EXPECT_EQ(on.output_file.empty(), !c.errors.empty()) << "a file only without errors: " << describe(on);
  EXPECT_EQ(hex_bytes(on.bytes), c.bytes);
  EXPECT_EQ(on.relocations, c.relocations);
  EXPECT_TRUE(on == off) << "replay on: " << describe(on) << "replay off: " << describe(off);
}

// A register name as a label, variable or procedure name would change every
// use of the register: it is reported where it is defined and defines nothing.
const SourceCase kRegisterNames[] = {
    {"LabelBx", com({"bx: nop", "mov ax, bx", "jmp bx"}), {"(1) reserved keyword cannot be redefined: bx"},
     "90 8B C3 FF E3 EB 00 C3"},
    {"VariableAx", com({"ax db 5", "mov ax, 1"}), {"(1) reserved keyword cannot be redefined: ax"},
     "05 B8 01 00 EB 00 C3"},
    {"WordVariableDs", com({"ds dw 5"}), {"(1) reserved keyword cannot be redefined: ds"}, "05 00 EB 00 C3"},
    // Defined twice, the name is reported twice where it stands, never taken as a name first.
    {"VariableAxTwice", com({"ax db 5", "ax db 6"}),
     {"(1) reserved keyword cannot be redefined: ax", "(2) reserved keyword cannot be redefined: ax"},
     "05 06 EB 00 C3"},
    {"ProcedureIp", com({"ip proc", "nop", "ip endp"}), {"(1) reserved keyword cannot be redefined: ip"},
     "90 EB 00 C3"},
    {"LabelAlBeforeCode", com({"al: mov al, 1"}), {"(1) reserved keyword cannot be redefined: al"},
     "B0 01 EB 00 C3"},
    {"LabelSpInAnyCase", com({"Sp: nop"}), {"(1) reserved keyword cannot be redefined: Sp"}, "90 EB 00 C3"},
    // Names that only begin like a register, and a segment prefix written as a label, stay.
    {"NamesNearRegisters", com({"axe: mov bx, offset bxx", "bxx db 1", "ip1 dw 2", "ah_ db 3", "ss2 proc", "ss2 endp"}),
     {}, "BB 03 01 01 02 00 03 EB 00 C3"},
    {"SegmentPrefixLabel", com({"es: movsb"}), {}, "26 A4 EB 00 C3"},
    // A text before a colon that is no name defines no label.
    {"LabelNotAName", com({"a+b: nop", "a,b: nop", "[x]: nop"}),
     {"(1) illegal instruction: a+b: nop or wrong parameters.",
      "(2) illegal instruction: a,b: nop or wrong parameters.",
      "(3) illegal instruction: [x]: nop or wrong parameters."},
     "EB 00 C3"},
};
// A number before the first colon is a line number pasted with the line and
// is cut; any other text there is a label, reported when it is no name.
const SourceCase kLineNumbers[] = {
    {"LabelStartingWithADigit", com({"1x: nop"}), {"(1) illegal instruction: 1x: nop or wrong parameters."},
     "EB 00 C3"},
    {"LabelAfterALineNumber", com({"12: 1x: mov ax, 1"}),
     {"(1) illegal instruction: 1x: mov ax, 1 or wrong parameters."}, "EB 00 C3"},
    {"NumberedLinesKeepTheirBytes", com({"12: mov ax, 1", "13: 0105 mov bx, 2", "14 : ok: nop", "jmp ok"}), {},
     "B8 01 00 BB 02 00 90 EB FD EB 00 C3"},
    // A machine-code column starts with a digit: a mnemonic of hexadecimal letters is no column.
    {"NumberedLinesWithHexLetterMnemonics", com({"1: add ax, bx", "2: dec cx", "3: db 5"}), {},
     "03 C3 49 05 EB 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(LineNumbers, Mistakes, ::testing::ValuesIn(kLineNumbers), case_name);

INSTANTIATE_TEST_SUITE_P(RegisterNames, Mistakes, ::testing::ValuesIn(kRegisterNames), case_name);

// One word of each kind the assembler reads, defined each way a name is
// defined. The definition is reported where it stands and defines nothing,
// so that every use keeps the word's meaning; the rest of the program keeps
// its bytes. A name defined twice is reported twice, never as a duplicate.
struct ReservedWord {
  const char* kind;  // a test name part
  const char* word;
};
const ReservedWord kReservedWords[] = {
    {"MnemonicNop", "nop"},  {"MnemonicOr", "or"},        {"MnemonicMov", "Mov"},   {"PrefixRep", "rep"},
    {"DirectiveOrg", "org"}, {"DirectiveEnd", "end"},     {"DirectiveDb", "db"},    {"DirectiveMacro", "macro"},
    {"DirectiveAssume", "assume"}, {"DataSegmentWord", "@data"},
    {"OperatorOffset", "offset"}, {"OperatorSeg", "seg"}, {"OperatorDup", "dup"},   {"SizeWordByte", "byte"},
    {"SizeWordPtr", "PTR"},  {"LocationCounter", "$"},    {"UnsetValue", "?"},      {"RegisterBx", "Bx"},
};

struct DefinitionForm {
  const char* name;
  std::vector<std::string> lines;  // "W" stands for the word
  Lines errors;                    // the lines reported, as "(n)"
  const char* bytes;
  Lines relocations = {};
};
const DefinitionForm kDefinitionForms[] = {
    {"Label", {"W: nop"}, {"(1)"}, "90 EB 00 C3"},
    {"Variable", {"W db 5"}, {"(1)"}, "05 EB 00 C3"},
    {"Procedure", {"W proc", "nop", "W endp"}, {"(1)"}, "90 EB 00 C3"},
    {"Segment", {"W segment", "nop", "W ends"}, {"(1)"}, "90 EB 00 C3"},
    {"Equate", {"W equ 5", "nop"}, {"(1)"}, ""},
    {"EqualSign", {"W = 5", "nop"}, {"(1)"}, ""},
    {"Macro", {"W macro", "nop", "endm", "nop"}, {"(1)"}, ""},
    {"VariableTwice", {"W db 5", "W db 6"}, {"(1)", "(2)"}, "05 06 EB 00 C3"},
    {"LabelTwice", {"W: nop", "W: nop"}, {"(1)", "(2)"}, "90 90 EB 00 C3"},
    {"SegmentTwice", {"W segment", "nop", "W ends", "W segment", "nop", "W ends"}, {"(1)", "(4)"},
     "90 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 90 EB 00 C3"},
    {"LabelDirective", {"W label word", "nop"}, {"(1)"}, "90 EB 00 C3"},
};

// The line with its "W" (if any) replaced by `word`.
std::string with_word(std::string line, const std::string& word) {
  const std::size_t at = line.find('W');
  if (at != std::string::npos) line.replace(at, 1, word);
  return line;
}

std::vector<SourceCase> reserved_word_cases() {
  std::vector<SourceCase> cases;
  for (const ReservedWord& w : kReservedWords) {
    for (const DefinitionForm& f : kDefinitionForms) {
      Lines lines;
      for (const std::string& l : f.lines) lines.push_back(with_word(l, w.word));
      Lines errors;
      for (const std::string& at : f.errors)
        errors.push_back(at + " reserved keyword cannot be redefined: " + w.word);
      cases.push_back({"", com(lines), errors, f.bytes});
      cases.back().name_text = std::string(w.kind) + "As" + f.name;
    }
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(ReservedWords, Mistakes, ::testing::ValuesIn(reserved_word_cases()), case_name);

// A segment register before a colon is a prefix ("es: movsb"), but named by
// LABEL it is a definition like any other register's: reported, no prefix byte.
std::vector<SourceCase> segment_register_label_cases() {
  std::vector<SourceCase> cases;
  for (const char* reg : {"es", "CS", "ds", "Ss"}) {
    cases.push_back({"", com({std::string(reg) + " label word", "nop"}),
                     {std::string("(1) reserved keyword cannot be redefined: ") + reg}, "90 EB 00 C3"});
    cases.back().name_text = std::string("LabelDirectiveNamed_") + reg;
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(SegmentRegisterLabels, Mistakes, ::testing::ValuesIn(segment_register_label_cases()),
                         case_name);

// A word that is no name (is_name), defined each way a name is defined: the
// line is reported as an illegal instruction, defines nothing (so that a
// second definition is no duplicate) and writes no file. An equate whose
// name starts with a digit keeps its own message.
struct NotAName {
  const char* kind;  // a test name part
  const char* word;
};
const NotAName kNotNames[] = {
    {"DigitFirst", "1x"},   {"OperatorInside", "a+b"}, {"LineNumberBefore", "12"},
    {"ZeroDigitFirst", "0FFh"}, {"CommaInside", "a,b"}, {"ByteAbove7Fh", "\xE9t"},
    // The look-ups cut words at ".", so no use could find such a name.
    {"DotInside", "q.r"},   {"DotInSegmentName", "my.data"},
};
struct NotANameForm {
  const char* name;
  std::vector<std::string> lines;  // "W" stands for the word
  std::vector<int> reported;       // editor lines (from 1) reported as illegal instructions
  const char* bytes;
  const char* digit_first_message = nullptr;  // instead, for a word with a digit first
};
const NotANameForm kNotANameForms[] = {
    {"Variable", {"W db 5"}, {1}, "05 EB 00 C3"},
    {"WordVariable", {"W dw 5"}, {1}, "05 00 EB 00 C3"},
    {"DoubleWordVariable", {"W dd 5"}, {1}, "05 00 00 00 EB 00 C3"},
    {"DupVariable", {"W db 2 dup(7)"}, {1}, "07 07 EB 00 C3"},
    {"VariableWithColonInText", {"W db 'a:b'"}, {1}, "61 3A 62 EB 00 C3"},
    {"VariableTwice", {"W db 5", "W db 6"}, {1, 2}, "05 06 EB 00 C3"},
    {"Procedure", {"W proc", "nop", "W endp"}, {1}, "90 EB 00 C3"},
    {"Segment", {"W segment", "nop", "W ends"}, {1}, "90 EB 00 C3"},
    {"SegmentTwice", {"W segment", "nop", "W ends", "W segment", "nop", "W ends"}, {1, 4},
     "90 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 90 EB 00 C3"},
    {"Macro", {"W macro", "nop", "endm", "nop"}, {1}, ""},
    {"Equate", {"W equ 5", "nop"}, {1}, "", "EQU cannot start with a number."},
    {"EqualSign", {"W = 5", "nop"}, {1}, "", "EQU cannot start with a number."},
};
std::vector<SourceCase> not_a_name_cases() {
  std::vector<SourceCase> cases;
  for (const NotAName& w : kNotNames) {
    const std::string word = w.word;
    for (const NotANameForm& f : kNotANameForms) {
      Lines lines;
      for (const std::string& l : f.lines) lines.push_back(with_word(l, word));
      Lines errors;
      for (const int at : f.reported) {
        const std::string n = "(" + std::to_string(at) + ") ";
        if (f.digit_first_message != nullptr && std::isdigit(static_cast<unsigned char>(word[0])))
          errors.push_back(n + f.digit_first_message);
        else
          errors.push_back(n + "illegal instruction: " + lines[at - 1] + " or wrong parameters.");
      }
      cases.push_back({"", com(lines), errors, f.bytes});
      cases.back().name_text = std::string(w.kind) + "As" + f.name;
    }
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(NotNames, Mistakes, ::testing::ValuesIn(not_a_name_cases()), case_name);

// A procedure needs a name to be called by; a segment without one is named
// by the assembler. An equate is reported with its line as written ("=" kept),
// without its comment.
const SourceCase kNamelessDefinitions[] = {
    {"ProcedureWithoutName", com({"proc", "nop", "endp"}), {"(1) illegal instruction: proc or wrong parameters."},
     "90 EB 00 C3"},
    {"SegmentWithoutName", com({"segment", "nop", "ends"}), {}, "90 EB 00 C3"},
    {"EquateWithComment", com({"a+b = 5 ; five", "nop"}), {"(1) illegal instruction: a+b = 5 or wrong parameters."},
     ""},
};
INSTANTIATE_TEST_SUITE_P(NamelessDefinitions, Mistakes, ::testing::ValuesIn(kNamelessDefinitions), case_name);

// A line of a lone "_" is a word like "__": reported, never dropped.
const SourceCase kUnderscoreLines[] = {
    {"LoneUnderscore", com({"_"}), {"(1) illegal instruction: _ or wrong parameters."}, "EB 00 C3"},
    {"DoubleUnderscore", com({"__"}), {"(1) illegal instruction: __ or wrong parameters."}, "EB 00 C3"},
    {"UnderscoreWithOperand", com({"_ ax"}), {"(1) illegal instruction: _ ax or wrong parameters."}, "EB 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(UnderscoreLines, Mistakes, ::testing::ValuesIn(kUnderscoreLines), case_name);

// No name holds a ".": a label or procedure is reported as a variable or
// segment is, and the uses of such a word find nothing either.
const SourceCase kDottedNames[] = {
    {"DottedLabelAndProcedure", com({"x.y: nop", "p.q proc", "ret", "p.q endp"}),
     {"(1) illegal instruction: x.y: nop or wrong parameters.", "(2) illegal instruction: p.q proc or wrong parameters."},
     "C3 EB 00 C3"},
    {"DottedSegmentOfAnExe",
     {"my.data segment", "v dw 1", "my.data ends", "code segment", "start: mov ax, my.data", "mov ds, ax",
      "mov ax, 4c00h", "int 21h", "code ends", "end start"},
     {"(0) illegal instruction: my.data segment or wrong parameters.", "(4) wrong parameters: MOV  ax, my.data",
      "(4) probably no zero prefix for hex; or no 'h' suffix; or wrong addressing; or undefined var: my.data "},
     "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
};
INSTANTIATE_TEST_SUITE_P(DottedNames, Mistakes, ::testing::ValuesIn(kDottedNames), case_name);

// Everyday names, and words that the assembler reads only where no name
// stands, defined each way and used: no message, and the bytes of the
// name's meaning.
const char* const kEverydayNames[] = {"count", "len",  "result", "data", "code", "title", "Page", "NAME",
                                      "comment", "mod", "lock", "wait", "msg$", "x1",  "_tmp",  "?x",   "@buf",
                                      "$y",    "a_b$", "n2_?@", "_"};
const DefinitionForm kDefinitionsUsed[] = {
    {"Label", {"W: nop", "jmp W"}, {}, "90 EB FD EB 00 C3"},
    {"Variable", {"W db 5", "mov al, W"}, {}, "05 A0 00 01 EB 00 C3"},
    {"Procedure", {"W proc", "ret", "W endp", "call W"}, {}, "C3 E8 FC FF EB 00 C3"},
    {"Segment", {"W segment", "nop", "W ends", "mov ax, W"}, {}, "90 B8 10 00 EB 00 C3", {"2 100"}},
    {"Equate", {"W equ 5", "mov ax, W"}, {}, "B8 05 00 EB 00 C3"},
    {"EqualSign", {"W = 6", "mov ax, W"}, {}, "B8 06 00 EB 00 C3"},
    {"Macro", {"W macro", "nop", "endm", "W"}, {}, "90 EB 00 C3"},
    {"LabelDirective", {"W label byte", "db 7", "mov ax, offset W"}, {}, "07 B8 00 01 EB 00 C3"},
};
std::vector<SourceCase> everyday_name_cases() {
  std::vector<SourceCase> cases;
  for (const char* word : kEverydayNames) {
    for (const DefinitionForm& f : kDefinitionsUsed) {
      Lines lines;
      for (const std::string& l : f.lines) lines.push_back(with_word(l, word));
      cases.push_back({"", com(lines), {}, f.bytes, f.relocations});
      std::string name = word;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      cases.back().name_text = name + "As" + f.name;
    }
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(EverydayNames, Mistakes, ::testing::ValuesIn(everyday_name_cases()), case_name);

// The segments of an .exe as students name them, and a segment named like a
// register, whose uses stay the register.
const SourceCase kSegmentNames[] = {
    {"StackDataCode",
     {"stack segment stack", "dw 2 dup(0)", "stack ends", "data segment", "x db 1", "data ends", "code segment",
      "start: mov ax, data", "mov ds, ax", "mov ax, stack", "ret", "code ends", "end start"},
     {},
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 B8 01 00 8E D8 "
     "B8 00 00 C3",
     {"1 20", "6 20"}},
    {"ComSegmentDs", com({"ds segment", "mov ax, ds", "ds ends"}), {"(1) reserved keyword cannot be redefined: ds"},
     "8C D8 EB 00 C3"},
    {"ExeSegmentEs",
     {"code segment", "start: mov ax, es", "push es", "ret", "code ends", "es segment", "db 1", "es ends", "end start"},
     {"(5) reserved keyword cannot be redefined: es"}, "8C C0 06 C3 00 00 00 00 00 00 00 00 00 00 00 00 01"},
};
INSTANTIATE_TEST_SUITE_P(SegmentNames, Mistakes, ::testing::ValuesIn(kSegmentNames), case_name);

// The lines handed to the passes without the preprocessor: a segment named
// like a register is no segment name there either, so MOV AX,ES gets no
// relocation row.
TEST(SegmentNames, RegisterNamedSegmentOfPlainLines) {
  Assembler a;
  a.assemble_lines({"code segment", "start: mov ax, es", "code ends", "es segment", "db 1", "es ends"});
  EXPECT_EQ(a.segment_names, (Lines{"CODE"}));
  EXPECT_EQ(a.lst_Relocation_Table, Lines{});
  EXPECT_EQ(a.report.lstErr, (Lines{"(3) reserved keyword cannot be redefined: es"}));
}

// INCLUDE and the simplified segment directives, defined as names, are names
// being defined (and reported), never the directive: nothing is read or
// rewritten for them. The directives themselves keep working.
const SourceCase kDirectivesAsNames[] = {
    {"IncludeAsVariable", com({"include db 1"}), {"(1) reserved keyword cannot be redefined: include"},
     "01 EB 00 C3"},
    {"IncludeAsLabelWithBlank", com({"include : nop"}), {"(1) reserved keyword cannot be redefined: include"},
     "90 EB 00 C3"},
    {"DataAsVariable", com({".data db 1"}), {"(1) reserved keyword cannot be redefined: .data"}, "01 EB 00 C3"},
    {"ModelAsWordVariable", com({".MODEL dw 1"}), {"(1) reserved keyword cannot be redefined: .MODEL"},
     "01 00 EB 00 C3"},
    {"StackAsProcedure", com({".stack proc", "nop", ".stack endp"}),
     {"(1) reserved keyword cannot be redefined: .stack"}, "90 EB 00 C3"},
    {"IncludeAsLabelDirective", com({"include label byte", "nop"}),
     {"(1) reserved keyword cannot be redefined: include"}, "90 EB 00 C3"},
    {"ExitAsEqualSign", com({".exit = 5", "include equ 7", "nop"}),
     {"(1) reserved keyword cannot be redefined: .exit", "(2) reserved keyword cannot be redefined: include"}, ""},
    {"SimplifiedSegmentsStay",
     {".model small", ".data", "x db 1", ".code", "start:", "mov ax, @data", ".exit", "end start"}, {},
     "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 B8 00 00 B8 00 4C CD 21", {"1 10"}},
};
INSTANTIATE_TEST_SUITE_P(DirectivesAsNames, Mistakes, ::testing::ValuesIn(kDirectivesAsNames), case_name);

// TITLE, PAGE and NAME followed by ":" or a data directive are names; as
// directives they still make nothing.
const SourceCase kDirectiveWordsAsNames[] = {
    {"TitleAndPageLabels", com({"mov ax, 1", "title: mov bx, 2", "page: mov cx, 3"}), {},
     "B8 01 00 BB 02 00 B9 03 00 EB 00 C3"},
    {"TitleVariable", com({"mov dx, offset title", "title db \"Report$\""}), {},
     "BA 03 01 52 65 70 6F 72 74 24 EB 00 C3"},
    {"NameLabelCalled", com({"call name", "name: nop", "page dw 5", "title dd 1"}), {},
     "E8 00 00 90 05 00 01 00 00 00 EB 00 C3"},
    {"LabelWithBlankBeforeColon", com({"page : nop"}), {}, "90 EB 00 C3"},
    {"PageLabelDirective", com({"page label byte", "db 7", "mov ax, offset page"}), {},
     "07 B8 00 01 EB 00 C3"},
    {"DirectivesMakeNothing", com({"title a report: part 1", "page 60, 132", "name report", "nop"}), {},
     "90 EB 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(DirectiveWordsAsNames, Mistakes, ::testing::ValuesIn(kDirectiveWordsAsNames), case_name);

// An .exe program: a code segment at paragraph 0, then a data segment at
// paragraph 1 with five bytes before x (so that x stands at offset 5, and
// neither its offset nor its segment is 0), then the lines (editor line 9 on).
Lines exe(const Lines& data_lines) {
  Lines out{"code segment", "start: mov ax, data", "mov ds, ax", "jmp done", "done: ret", "code ends",
            "data segment", "db 5 dup(0)", "x dw 1"};
  out.insert(out.end(), data_lines.begin(), data_lines.end());
  out.push_back("data ends");
  out.push_back("end start");
  return out;
}

// "seg NAME" in data stores what "mov ax, seg NAME" loads: the paragraph of
// the segment that holds NAME, relocated; a form that cannot hold a segment
// is reported, never stored as NAME's offset.
const SourceCase kSegInData[] = {
    // The word is data's paragraph (1), relocated like the "dw data" beside it.
    {"DwSegOfVariable", exe({"w dw seg x", "d dw data"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 01 00 01 00",
     {"1 0", "7 10", "9 10"}},
    {"DwSegInAList", exe({"w dw 2, seg x, 3"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 02 00 01 00 03 00", {"1 0", "9 10"}},
    {"DwSegInEachDupCopy", exe({"w dw 2 dup(seg x)"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 01 00 01 00", {"1 0", "7 10", "9 10"}},
    {"DdSegInTheLowWord", exe({"w dd seg x"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 01 00 00 00", {"1 0", "7 10"}},
    // A segment is its own segment, for MOV as for data.
    {"DwSegOfASegment", exe({"w dw seg data"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 01 00", {"1 0", "7 10"}},
    {"MovSegOfASegmentAndOfAVariable", exe({"mov ax, seg data", "mov bx, seg x"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 B8 01 00 BB 01 00",
     {"1 0", "8 10", "B 10"}},
    {"DbSegReported", exe({"b db seg x"}), {"(9) a segment does not fit in a byte: seg x"},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00", {"1 0"}},
    {"DwSegPlusOneReported", exe({"w dw seg x + 1"}), {"(9) seg cannot be used inside an expression: seg x + 1"},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00", {"1 0"}},
    {"DwOnePlusSegReported", exe({"w dw 1+seg x"}), {"(9) seg cannot be used inside an expression: 1+seg x"},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00", {"1 0"}},
    {"DwSegInDupArithmeticReported", exe({"w dw 2 dup(seg x*2)"}),
     {"(9) seg cannot be used inside an expression: seg x*2"},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00", {"1 0"}},
    {"DwSegOfUndefinedName", exe({"w dw seg foo"}), {"(9) overflow! - cannot be evaluated: w dw seg foo"},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00", {"1 0"}},
    // After its ENDS a label stands in no segment.
    {"DwSegOfALabelAfterEnds",
     {"data segment", "w dw seg y", "data ends", "y: nop", "code segment", "start: ret", "code ends", "end start"},
     {"(1) seg needs a name inside a segment: seg y"}, "90 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C3"},
    // In a .com no segment holds x: "mov ax, seg x" is MOV AX,CS, which no data word can hold.
    {"ComDwSegReported", com({"x dw 1", "w dw seg x"}), {"(2) seg needs a name inside a segment: seg x"},
     "01 00 EB 00 C3"},
    {"ComMovSegIsMovFromCs", com({"x dw 1", "mov ax, seg x"}), {}, "01 00 8C C8 EB 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(SegInData, Mistakes, ::testing::ValuesIn(kSegInData), case_name);

// "seg" takes a name: of a number it is reported as of a name that is no
// symbol, never read as the number itself.
const SourceCase kSegOfNumber[] = {
    {"MovSegOfFive", com({"mov ax, seg 5"}),
     {"(1) wrong parameters: MOV  ax, seg 5",
      "(1) probably no zero prefix for hex; or no 'h' suffix; or wrong addressing; or undefined var: seg 5 "},
     ""},
    {"MovSegOfHexNumber", com({"mov bx, seg 1234h"}),
     {"(1) wrong parameters: MOV  bx, seg 1234h",
      "(1) probably no zero prefix for hex; or no 'h' suffix; or wrong addressing; or undefined var: seg 1234h "},
     ""},
    {"MovSegOfZero", com({"mov ax, seg 0"}),
     {"(1) wrong parameters: MOV  ax, seg 0",
      "(1) probably no zero prefix for hex; or no 'h' suffix; or wrong addressing; or undefined var: seg 0 "},
     ""},
    {"MovSegOfExpression", com({"x dw 1", "mov ax, seg x+1"}),
     {"(2) wrong parameters: MOV  ax, seg x+1",
      "(2) probably no zero prefix for hex; or no 'h' suffix; or wrong addressing; or undefined var: seg x+1 "},
     "01 00"},
    {"PushSegOfVariable", com({"x dw 1", "push seg x"}), {"(2) wrong parameters: PUSH  seg x"}, "01 00"},
    {"DwSegOfNumber", exe({"w dw seg 5"}), {"(9) overflow! - cannot be evaluated: w dw seg 5"},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00", {"1 0"}},
    {"DwSegOfNumberInDup", exe({"w dw 2 dup(seg 5)"}), {"(9) cannot be evaluated: seg 5"},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00", {"1 0"}},
    {"DdSegOfNumber", exe({"w dd seg 7"}), {"(9) cannot be evaluated: seg 7"},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00", {"1 0"}},
};
INSTANTIATE_TEST_SUITE_P(SegOfNumber, Mistakes, ::testing::ValuesIn(kSegOfNumber), case_name);

// A DD of a label, variable or procedure is a far pointer: the name's offset
// in the low word and in the high word what "seg NAME" gives, relocated in an
// .exe and reported where "dw seg NAME" is reported.
const SourceCase kFarPointers[] = {
    // x at 1:5, the pointer at 1:7, its segment word at 1:9.
    {"DdVariable", exe({"fp dd x"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 05 00 01 00", {"1 0", "9 10"}},
    // done at 0:7: the segment word is code's paragraph 0, relocated all the same.
    {"DdLabelInAnotherSegment", exe({"fp dd done"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 07 00 00 00", {"1 0", "9 10"}},
    {"DdForwardLabel", exe({"fp dd later", "later: nop"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 0B 00 01 00 90", {"1 0", "9 10"}},
    {"DdProcedure", exe({"fp dd p", "p proc far", "retf", "p endp"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 0B 00 01 00 CB", {"1 0", "9 10"}},
    {"DdPointersInAList", exe({"fp dd 1, x, data, X"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 "
     "01 00 00 00 05 00 01 00 01 00 00 00 05 00 01 00",
     {"1 0", "D 10", "F 10", "15 10"}},
    {"DdPointerInEachDupCopy", exe({"fp dd 2 dup(x)"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 05 00 01 00 05 00 01 00",
     {"1 0", "9 10", "D 10"}},
    // A name with numbers points into the name's segment; two names make a distance.
    {"DdVariablePlusNumbers", exe({"fp dd x+2, 1+x-2"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 07 00 01 00 04 00 01 00",
     {"1 0", "9 10", "D 10"}},
    // An offset below the name's segment start wraps within the segment: the segment word stays.
    {"DdVariableMinusNumbersWraps", exe({"fp dd x-5, x-6"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 01 00 FF FF 01 00",
     {"1 0", "9 10", "D 10"}},
    {"DdDistanceOfTwoNames", exe({"fp dd e-x", "e db 0"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 06 00 00 00 00", {"1 0"}},
    // Numbers, equates, offsets and segment words stay 32-bit values.
    {"DdValuesThatAreNoPointers", exe({"k equ 3", "fp dd k, offset x, 70000h"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 "
     "03 00 00 00 05 00 00 00 00 00 07 00",
     {"1 0"}},
    {"DdUndefinedName", exe({"fp dd foo"}), {"(9) cannot be evaluated: foo"},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00", {"1 0"}},
    // No segment holds the name: a .com, and a label after its ENDS.
    {"ComDdLabelReported", com({"x dw 1", "fp dd x"}), {"(2) a far pointer needs a name inside a segment: x"},
     "01 00 EB 00 C3"},
    {"ComDdLabelPlusOneReported", com({"x dw 1", "fp dd x+1"}),
     {"(2) a far pointer needs a name inside a segment: x+1"}, "01 00 EB 00 C3"},
    {"ComDdDupOfLabelReported", com({"x dw 1", "fp dd 3 dup(x)"}),
     {"(2) a far pointer needs a name inside a segment: x"}, "01 00 EB 00 C3"},
    {"DdLabelAfterEnds",
     {"data segment", "fp dd y", "data ends", "y: nop", "code segment", "start: ret", "code ends", "end start"},
     {"(1) a far pointer needs a name inside a segment: y"}, "90 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C3"},
    {"ComDdNumbersStay", com({"fp dd 12345678h, ?"}), {}, "78 56 34 12 00 00 00 00 EB 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(FarPointers, Mistakes, ::testing::ValuesIn(kFarPointers), case_name);

// Every token of an operand is used: a register subtracted or written
// twice, a register standing for memory without brackets, a bracket without
// its pair, OFFSET of a register: the line is reported with the token, never
// assembled as another address. The forms beside them keep their bytes.
const SourceCase kOperandTokens[] = {
    {"RegisterSubtracted", com({"mov ax, [bx-si]"}), {"(1) wrong addressing: [bx-si] - not expected here: -si"}, ""},
    {"BaseSubtracted", com({"mov ax, [bp-di]"}), {"(1) wrong addressing: [bp-di] - not expected here: -di"}, ""},
    {"NegativeIndex", com({"mov ax, [-si+5]"}), {"(1) wrong addressing: [-si+5] - not expected here: -si"}, ""},
    {"LeaRegisterSubtracted", com({"lea ax,[bx-si]"}), {"(1) wrong addressing: [bx-si] - not expected here: -si"}, ""},
    {"RegisterMultiplied", com({"mov ax, [si*2]"}), {"(1) wrong addressing: [si*2] - not expected here: si*"}, ""},
    {"BaseTwice", com({"mov ax, [bx+si+bx]"}), {"(1) wrong addressing: [bx+si+bx] - not expected here: bx"}, ""},
    {"BaseAddedToItself", com({"mov ax, [bx+bx]"}), {"(1) wrong addressing: [bx+bx] - not expected here: bx"}, ""},
    {"IndexTwiceInBrackets", com({"mov ax, [si][si]"}), {"(1) wrong addressing: [si][si] - not expected here: si"}, ""},
    {"OverrideBeforeRegister", com({"mov ax, cs:bx"}), {"(1) wrong addressing: cs:bx - not expected here: bx"}, ""},
    {"IncOverrideBeforeRegister", com({"inc cs:bx"}), {"(1) wrong addressing: cs:bx - not expected here: bx"}, ""},
    {"ClosingBracketAlone", com({"mov ax, bx]"}), {"(1) wrong addressing: bx] - not expected here: ]"}, ""},
    {"OpeningBracketAlone", com({"mov ax, [bx"}), {"(1) wrong addressing: [bx - not expected here: ["}, ""},
    {"OffsetOfAnAddress", com({"mov ax, offset [bx]"}), {"(1) wrong addressing: offset [bx] - not expected here: bx"},
     ""},
    {"OffsetOfAnAddressPlusFive", com({"mov ax, offset [bx+5]"}),
     {"(1) wrong addressing: offset [bx+5] - not expected here: bx"}, ""},
    {"OffsetOfARegister", com({"mov ax, offset bx"}), {"(1) wrong addressing: offset bx - not expected here: bx"}, ""},
    {"RegisterAfterBrackets", com({"mov ax, [bx] si"}), {"(1) wrong addressing: [bx] si - not expected here: si"}, ""},
    {"OperatorAtTheEnd", com({"mov ax, [bx]+"}), {"(1) wrong addressing: [bx]+ - not expected here: +"}, ""},
    {"OperatorBeforeTheBracket", com({"mov ax, [bx+]"}), {"(1) wrong addressing: [bx+] - not expected here: +]"}, ""},
    {"OperatorBeforeTheComma", com({"mov [si-], ax"}), {"(1) wrong addressing: [si-] - not expected here: -]"}, ""},
    // Reported where it stands: the lines before it keep their bytes.
    {"AfterValidLines", com({"mov cx, 1", "mov ax, [bx-si]"}),
     {"(2) wrong addressing: [bx-si] - not expected here: -si"}, "B9 01 00"},
    {"AddressesKeepTheirBytes",
     com({"v dw 1", "mov ax, [bx+si]", "mov ax, [si+bx]", "mov ax, [bx-5]", "mov ax, [bp+di-2]", "mov ax, cs:[bx]",
          "mov es:[di], al", "mov ax, v[bx]", "mov ax, [bx][si]+1", "mov ax, offset v", "lea si, [bx+di+3]",
          "mov al, byte ptr [si+1]", "mov ax, ds:[100h]", "mov al, ','", "mov ax, bx"}),
     {},
     "01 00 8B 00 8B 00 8B 47 FB 8B 43 FE 2E 8B 07 26 88 05 8B 87 00 01 8B 40 01 B8 00 01 8D 71 03 8A 44 01 "
     "3E A1 00 01 B0 2C 8B C3 EB 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(OperandTokens, Mistakes, ::testing::ValuesIn(kOperandTokens), case_name);

// Each operand is one that a form of its instruction takes, checked before
// any byte is built: what no form takes is reported with the token or the
// size that is wrong, never dropped or read as another operand. The forms
// beside them, and the rules kept on purpose, keep their bytes.
struct FormRow {
  const char* name;
  const char* line;      // after "org 100h"; wv, bv and dv stand after the code
  const char* expected;  // the error of editor line 1, or the whole output
  const char* second = nullptr;  // a second error of the line
};
const FormRow kFormRows[] = {
    // Empty brackets are no address.
    {"EmptyBrackets", "mov ax, []", "(1) wrong addressing: [] - not expected here: []"},
    {"EmptyBracketsWithABlank", "push word ptr [ ]", "(1) wrong addressing: word ptr [ ] - not expected here: [ ]"},
    {"EmptyBracketsOfLds", "lds si, []", "(1) wrong addressing: [] - not expected here: []"},
    {"EmptyBracketsOfCall", "call word ptr []", "(1) wrong addressing: word ptr [] - not expected here: []"},
    // A distance word where the instruction has no such form.
    {"ShortBeforeAnImmediate", "add ax, short 5", "(1) wrong addressing: short 5 - not expected here: short"},
    {"FarPtrOnInc", "inc far ptr wv", "(1) wrong addressing: far ptr wv - not expected here: far"},
    {"NearPtrOnCmp", "cmp near ptr wv, 3", "(1) wrong addressing: near ptr wv - not expected here: near"},
    {"FarOnMov", "mov ax, far wv", "(1) wrong addressing: far wv - not expected here: far"},
    {"NearOnPush", "push near wv", "(1) wrong addressing: near wv - not expected here: near"},
    {"ShortJumpThroughMemory", "jmp short wv", "(1) wrong addressing: short wv - not expected here: short",
     "(1) a jump through memory has no short form: short wv"},
    // LEA takes the address, whatever the size of the variable there.
    {"LeaOfADoubleWord", "lea ax, dv[bx]", "8D 87 08 01 C3 02 00 01 00 00 00 00"},
    {"LeaOfADoubleWordPlus", "lea ax, [dv+bp+si]+7Fh", "8D 82 87 01 C3 02 00 01 00 00 00 00"},
    {"LeaOfADoubleWordOverride", "lea ax, es:dv[bx]", "26 8D 87 09 01 C3 02 00 01 00 00 00 00"},
    {"LeaOfAByte", "lea si, bv[di]", "8D B5 07 01 C3 02 00 01 00 00 00 00"},
    // INT takes a number: "0" goes in front of a hexadecimal number that starts with a letter only.
    {"IntSlash", "int /2", "(1) wrong parameters: INT  /2", "(1) wrong addressing: /2 - not expected here: /"},
    {"IntStar", "int *5", "(1) wrong parameters: INT  *5", "(1) wrong addressing: *5 - not expected here: *"},
    {"IntH", "int h", "(1) wrong parameters: INT  h", "(1) cannot be evaluated: h"},
    {"IntHexWithALetter", "int FFh", "CD FF C3 02 00 01 00 00 00 00"},
    {"IntHexOfOneLetter", "int Fh", "CD 0F C3 02 00 01 00 00 00 00"},
    {"IntRegisterNamed", "int Ah", "(1) wrong parameters: INT  Ah", "(1) a register cannot be used here: Ah"},
    {"IntOfALabel", "int L", "(1) wrong parameters: INT  L"},
    {"IntThree", "int 3", "CC C3 02 00 01 00 00 00 00"},
    // A value after a bracket that no operator joins.
    {"DollarAfterBrackets", "mov al, [bx] $", "(1) wrong addressing: [bx] $ - not expected here: $"},
    {"NumberAfterBrackets", "jmp [bx] 5", "(1) wrong addressing: [bx] 5 - not expected here: 5"},
    {"NumberAfterBracketsOfLea", "lea dx, [bx+di] 5", "(1) wrong addressing: [bx+di] 5 - not expected here: 5"},
    {"NumberJoinedAfterBrackets", "lea dx, [bx+di] + 5", "8D 51 05 C3 02 00 01 00 00 00 00"},
    // A far pointer is a double word.
    {"LesOfABytePtr", "les di, byte ptr [bx]", "(1) wrong parameters: LES  di, byte ptr [bx]",
     "(1) a far pointer is a double word, not 8 bit: byte ptr [bx]"},
    {"LesOfAByteVariable", "les di, bv", "(1) wrong parameters: LES  di, bv",
     "(1) a far pointer is a double word, not 8 bit: bv"},
    {"LdsOfAWordVariable", "lds si, wv", "C5 36 05 01 C3 02 00 01 00 00 00 00"},
    {"LesOfADoubleWord", "les di, dv", "C4 3E 08 01 C3 02 00 01 00 00 00 00"},
    // The size is named.
    {"DoubleWordToARegister", "mov ax, dword ptr [bx]", "(1) wrong parameters: MOV  ax, dword ptr [bx]",
     "(1) operands do not match: 16 bit register and 32 bit address "},
    // Kept as the rules have them.
    {"FarPtrJumpInTheSameSegment", "jmp far ptr L", "EB 00 C3 02 00 01 00 00 00 00"},
    {"NearPtrConditionalJumpBuiltShort", "jz near ptr L", "74 00 C3 02 00 01 00 00 00 00"},
    {"DottedDwordOnLds", "lds si, dw.[bx]", "(1) wrong parameters: LDS  si, dw.[bx]",
     "(1) a far pointer is written with DWORD, not DW.: dw.[bx]"},
    {"JumpThroughACodeLabel", "jmp [bx+L]", "(1) wrong addressing: [bx+L] - not expected here: bx",
     "(1) a code label is the jump's target, not memory to read the target from: L"},
    // A label with an override is the jump's target, SHORT or not; memory has no short form.
    {"ShortJumpToALabelWithAnOverride", "jmp short cs:L", "2E EB 00 C3 02 00 01 00 00 00 00"},
    {"ShortJumpThroughAnOverriddenVariable", "jmp short cs:wv", "(1) wrong addressing: short cs:wv - not expected here: short",
     "(1) a jump through memory has no short form: short cs:wv"},
    // One operand where two are taken: the count is named, whatever the operand.
    {"OneOperandOfOr", "or 1234h", "(1) not enough operands for OR"},
    {"OneOperandOfTest", "test $+5", "(1) not enough operands for TEST"},
    {"OneDoubleWordOperandOfAdd", "add dv", "(1) not enough operands for ADD"},
    // FAR before a conditional jump's operand, a label or memory: its own report.
    {"FarConditionalJumpThroughMemory", "jz far wv", "(1) conditional jump cannot be FAR: jz far wv"},
    {"FarConditionalJumpToALabel", "jz far L", "(1) conditional jump cannot be FAR: jz far L"},
    // IP is no operand of any form.
    {"JumpThroughIP", "jmp ip", "(1) wrong parameters: jmp ip"},
    {"CallThroughIP", "call ip", "(1) wrong parameters: call ip"},
    {"PushIP", "push ip", "(1) wrong parameters: PUSH  ip"},
    {"MovFromIP", "mov ax, ip", "(1) wrong parameters: MOV  ax, ip",
     "(1) cannot get value of IP register (use POP after CALL) "},
};

// The word a student wrote is never dropped: a stray "." after a variable's
// name, a distance word on RET or on a far address, a variable before
// brackets. And each refusal names the token or the size that is wrong.
const FormRow kWordsKept[] = {
    // A name with a "." is no name: the symbol before it is never read at address 0.
    {"MovFromADottedVariable", "mov ax, wv.", "(1) wrong addressing: wv. - not expected here: ."},
    {"IncADottedVariable", "inc wv.", "(1) wrong addressing: wv. - not expected here: ."},
    {"MovFromADottedByte", "mov al, bv.", "(1) wrong addressing: bv. - not expected here: ."},
    {"PushADottedVariable", "push wv.", "(1) wrong addressing: wv. - not expected here: ."},
    {"MovFromADottedVariableAndNumber", "mov ax, wv.5", "(1) wrong addressing: wv.5 - not expected here: .5"},
    {"OffsetOfADottedVariable", "mov ax, offset wv.", "(1) wrong addressing: offset wv. - not expected here: ."},
    {"JumpThroughADottedVariable", "jmp wv.", "(1) wrong addressing: wv. - not expected here: ."},
    {"MovToADottedVariable", "mov wv., ax", "(1) wrong addressing: wv. - not expected here: ."},
    {"JumpToADottedLabel", "jmp L.", "(1) wrong addressing: L. - not expected here: ."},
    {"MovFromAVariableAndAnEqualSign", "mov ax, wv=1", "(1) wrong addressing: wv=1 - not expected here: =1"},
    {"DottedVariableBeforeBrackets", "mov ax, wv.[bx]", "(1) wrong addressing: wv.[bx] - not expected here: ."},
    // Beside them, the forms that name the variable keep their bytes.
    {"VariableBeforeBrackets", "mov ax, wv[bx]", "8B 87 05 01 C3 02 00 01 00 00 00 00"},
    {"VariablePlusANumber", "mov ax, wv+1", "A1 05 01 C3 02 00 01 00 00 00 00"},
    // RET takes a number of bytes to release, never a distance word.
    {"RetFar", "ret far", "(1) wrong parameters: RET  far", "(1) wrong addressing: far - not expected here: far"},
    {"RetNear", "ret near", "(1) wrong parameters: RET  near", "(1) wrong addressing: near - not expected here: near"},
    {"RetShort", "ret short", "(1) wrong parameters: RET  short", "(1) wrong addressing: short - not expected here: short"},
    {"RetfNear", "retf near", "(1) wrong parameters: RETF  near", "(1) wrong addressing: near - not expected here: near"},
    {"RetfFar", "retf far", "(1) wrong parameters: RETF  far", "(1) wrong addressing: far - not expected here: far"},
    {"RetfWithACount", "retf 2", "CA 02 00 C3 02 00 01 00 00 00 00"},
    // A far address is reached by the far forms only.
    {"CallNearFarAddress", "call near 1234h:5678h", "(1) wrong addressing: near 1234h:5678h - not expected here: near",
     "(1) a far address is reached by a far jump or call only: near 1234h:5678h"},
    {"JmpNearFarAddress", "jmp near 1234h:5678h", "(1) wrong addressing: near 1234h:5678h - not expected here: near",
     "(1) a far address is reached by a far jump or call only: near 1234h:5678h"},
    {"JmpShortFarAddress", "jmp short 1234h:5678h",
     "(1) wrong addressing: short 1234h:5678h - not expected here: short",
     "(1) a far address is reached by a far jump or call only: short 1234h:5678h"},
    {"JmpFarFarAddress", "jmp far 1234h:5678h", "EA 78 56 34 12 C3 02 00 01 00 00 00 00"},
    {"CallFarAddress", "call 1234h:5678h", "9A 78 56 34 12 C3 02 00 01 00 00 00 00"},
    // Each refusal names the token or the size.
    {"PopCs", "pop cs", "(1) wrong parameters: POP  cs", "(1) CS cannot be modified directly (use far JMP or CALL) "},
    {"IntOverAByte", "int 256", "(1) wrong parameters: INT  256", "(1) interrupt number should be 0..255: 256"},
    {"IntBelowAByte", "int -129", "(1) wrong parameters: INT  -129", "(1) interrupt number should be 0..255: -129"},
    {"IntOfTheLastByte", "int 255", "CD FF C3 02 00 01 00 00 00 00"},
    {"RetOfARegister", "ret ax", "(1) wrong parameters: RET  ax", "(1) a register cannot be used here: ax"},
    {"RetOfAVariable", "ret [bx]", "(1) wrong parameters: RET  [bx]", "(1) a memory location cannot be used here: [bx]"},
    {"IntOfACharacter", "int 'A'", "(1) wrong parameters: INT  'A'", "(1) a character constant cannot be used here: 'A'"},
    {"IntOfARegister", "int al", "(1) wrong parameters: INT  al", "(1) a register cannot be used here: al"},
    {"IntOfAnOperatorFirst", "int /2", "(1) wrong parameters: INT  /2", "(1) wrong addressing: /2 - not expected here: /"},
    {"IntOfNegativeNumber", "int -3", "CD FD C3 02 00 01 00 00 00 00"},
    {"PushACharacter", "push 'A'", "(1) wrong parameters: PUSH  'A'", "(1) a character constant cannot be used here: 'A'"},
    {"LeaOfANumber", "lea ax, 5", "(1) wrong parameters: LEA  ax, 5", "(1) second operand must be a memory location: 5"},
    {"LdsOfARegister", "lds si, bx", "(1) wrong parameters: LDS  si, bx", "(1) second operand must be a memory location: bx"},
    {"OutOfAnOpenQuote", "out 'A, al", "(1) unterminated string: 'A, al"},
    {"PushAByteRegister", "push al", "(1) wrong parameters: PUSH  al", "(1) wrong operand size: 8 bit: al"},
    {"PopAByteRegister", "pop bh", "(1) wrong parameters: POP  bh", "(1) wrong operand size: 8 bit: bh"},
    {"PushAByteVariable", "push bv", "(1) wrong parameters: PUSH  bv", "(1) wrong operand size: 8 bit: bv"},
    {"JumpThroughAByteRegister", "jmp al", "(1) wrong parameters: jmp al", "(1) wrong operand size: 8 bit: al"},
    {"CallThroughAByteRegister", "call cl", "(1) wrong parameters: call cl", "(1) wrong operand size: 8 bit: cl"},
    {"IncASegmentRegister", "inc es", "(1) wrong parameters: INC  es", "(1) a segment register cannot be used here: es"},
    {"NegASegmentRegister", "neg ds", "(1) wrong parameters: NEG  ds", "(1) a segment register cannot be used here: ds"},
    {"XchgWithAValue", "xchg ax, 5", "(1) wrong parameters: XCHG  ax, 5", "(1) second operand cannot be an immediate value "},
    {"LdsOfADottedDoubleWord", "lds si, dw.[si]", "(1) wrong parameters: LDS  si, dw.[si]",
     "(1) a far pointer is written with DWORD, not DW.: dw.[si]"},
    {"LdsOfADoubleWord", "lds si, dword ptr [si]", "C5 34 C3 02 00 01 00 00 00 00"},
    {"InFromAByteRegister", "in ax, dl", "(1) in ax, dl - second operand (port) should be 0..255 or DX."},
    {"SegmentRegisterFromAByte", "mov es, bv", "(1) wrong parameters: MOV  es, bv",
     "(1) operands do not match: 16 bit register and 8 bit address "},
    {"ByteFromASegmentRegister", "mov bv, es", "(1) wrong parameters: MOV  bv, es",
     "(1) operands do not match: 8 bit address and 16 bit register "},
    {"SegmentRegisterFromAByteRegister", "mov ds, al", "(1) wrong parameters: MOV  ds, al",
     "(1) operands do not match: 16 bit and 8 bit register "},
    // XCHG reads a character constant in its second operand only (MOV in both).
    {"XchgCharacterFirst", "xchg [bx+'a'], al", "(1) wrong parameters: XCHG  [bx+'a'], al",
     "(1) a character constant is read in the second operand only: [bx+'a']"},
    {"XchgCharacterSecond", "xchg al, [bx+'a']", "86 47 61 C3 02 00 01 00 00 00 00"},
    {"JumpThroughACodeLabelTable", "jmp [bx+L]", "(1) wrong addressing: [bx+L] - not expected here: bx",
     "(1) a code label is the jump's target, not memory to read the target from: L"},
    {"JumpThroughAWordTable", "jmp [bx+wv]", "FF A7 05 01 C3 02 00 01 00 00 00 00"},
    // DWORD before a code label: a far pointer in memory there, as nasm's "jmp far [L]" (never a jump to L).
    {"JumpThroughADoubleWordAtALabel", "jmp dword ptr L", "FF 2E 04 01 C3 02 00 01 00 00 00 00"},
    {"JumpThroughADottedDoubleWordAtALabel", "jmp dw. L", "FF 2E 04 01 C3 02 00 01 00 00 00 00"},
    {"CallThroughADoubleWordAtALabel", "call dword ptr L", "FF 1E 04 01 C3 02 00 01 00 00 00 00"},
    {"JumpThroughAWordAtALabelIsTheLabel", "jmp word ptr L", "EB 00 C3 02 00 01 00 00 00 00"},
};

// A word in which the look-ups find a name before a ".", "=", "#" or "!" is
// no value wherever a value is read: the evaluation's rule, so data, DUP
// counts and ORG report it as an instruction's operand does (the bytes of
// the last pass stand, no file is written).
Lines with_variables(const std::string& line) { return {"org 100h", line, "L: ret", "wv dw 2", "bv db 1", "dv dd 0"}; }
const SourceCase kStrayPartsInData[] = {
    {"WordOfADottedVariable", with_variables("dw wv."), {"(1) wrong addressing: wv. - not expected here: ."},
     "00 00 C3 02 00 01 00 00 00 00"},
    {"ByteOfADotBeforeAVariable", with_variables("db .wv"),
     {"(1) cannot evaluate this expression: .wv", "(1) wrong addressing: .wv - not expected here: .wv"},
     "00 C3 02 00 01 00 00 00 00"},
    {"WordOfAHashBeforeAVariable", with_variables("dw #wv"), {"(1) wrong addressing: #wv - not expected here: #wv"},
     "00 00 C3 02 00 01 00 00 00 00"},
    {"WordOfAVariableAndAnEqualSign", with_variables("dw wv=1+2"), {"(1) wrong addressing: wv=1 - not expected here: =1"},
     "00 00 C3 02 00 01 00 00 00 00"},
    {"DoubleWordOfADottedVariable", with_variables("dd wv."), {"(1) cannot be evaluated: wv."},
     "00 00 00 00 C3 02 00 01 00 00 00 00"},
    {"DoubleWordOfAnExclamationMark", with_variables("dd wv!"), {"(1) wrong addressing: wv! - not expected here: !"},
     "C3 02 00 01 00 00 00 00"},
    {"DupCountOfADottedVariable", with_variables("db wv. dup(7)"),
     {"(1) wrong size for DUP: wv.", "(1) wrong addressing: wv. - not expected here: ."}, "C3 02 00 01 00 00 00 00"},
    {"DupCountOfAHash", with_variables("dw wv# dup(1)"),
     {"(1) wrong size for DUP: wv#", "(1) wrong addressing: wv# - not expected here: #"}, "C3 02 00 01 00 00 00 00"},
    {"DupItemOfADottedVariable", with_variables("dw 2 dup(wv.)"),
     {"(1) cannot be evaluated: wv.", "(1) wrong addressing: wv. - not expected here: ."}, "C3 02 00 01 00 00 00 00"},
    {"OrgOfADottedVariable", with_variables("org wv."), {"(1) wrong addressing: wv. - not expected here: ."},
     "C3 02 00 01 00 00 00 00"},
    {"EquOfADottedVariable", {"org 100h", "x equ wv.", "dw x", "ret", "wv dw 2"},
     {"(2) wrong addressing: wv. - not expected here: ."}, "00 00 C3 02 00"},
    // A number with a point names no symbol: the evaluation's own report.
    {"WordOfAFraction", with_variables("dw 1.5"), {"(1) overflow! - cannot be evaluated: dw 1.5"},
     "00 00 C3 02 00 01 00 00 00 00"},
    // Beside them, the values that name the variable keep their bytes.
    {"WordOfAVariableAndANumber", with_variables("dw wv+1, bv"), {}, "06 01 07 01 C3 02 00 01 00 00 00 00"},
};
INSTANTIATE_TEST_SUITE_P(StrayPartsInData, Mistakes, ::testing::ValuesIn(kStrayPartsInData), case_name);

// A value over 16 bits where an instruction reads a word is named with the
// operand, as MOV names it (the bytes of the line stand, no file is written).
const SourceCase kWordsOver16Bits[] = {
    {"PushOver16Bits", com({"push 10000h"}), {"(1) cannot be evaluated: 10000h", "(1) undefined variable or over 16 bits"},
     "68 00 00 EB 00 C3"},
    {"AddOver16Bits", com({"add ax, 10000h"}),
     {"(1) cannot be evaluated: 10000h", "(1) undefined variable or over 16 bits"}, "05 00 00 EB 00 C3"},
    {"MovOver16Bits", com({"mov ax, 70000"}), {"(1) cannot be evaluated: 70000", "(1) undefined variable or over 16 bits"},
     "B8 00 00 EB 00 C3"},
    {"AddOfTheLastWord", com({"add ax, 0FFFFh", "push 0FFFFh", "push 1234h"}), {}, "05 FF FF 6A FF 68 34 12 EB 00 C3"},
    // Any other value that cannot be evaluated keeps the line's report.
    {"AddADivisionByZero", com({"add ax, 1/0"}), {"(1) overflow! - cannot be evaluated: add ax, 1/0"}, "05 00 00 EB 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(WordsOver16Bits, Mistakes, ::testing::ValuesIn(kWordsOver16Bits), case_name);

// A value of labels that makes a number (their difference, and the steps on
// it) is a number wherever a number is read: a shift's count, INT's number,
// RET's bytes and a port, whether the labels stand before the line or after
// it (the first pass, before they have their offsets, counts no shift short).
const SourceCase kLabelNumbers[] = {
    {"LabelsBefore", {"org 100h", "L1: nop", "nop", "L2: shl ax, L2-L1", "int L2-L1", "ret L2-L1", "in al, L2-L1",
                      "out (L2-L1)*3, al", "rol byte ptr [bx], (L2-L1)/2", "ret"},
     {}, "90 90 D1 E0 D1 E0 CD 02 C2 02 00 E4 02 E6 06 D0 07 C3"},
    {"LabelsAfter", {"org 100h", "shl ax, L2-L1", "int L2-L1", "ret L2-L1", "in al, L2-L1", "L1: nop", "nop", "L2: ret"},
     {}, "D1 E0 D1 E0 CD 02 C2 02 00 E4 02 90 90 C3"},
    // Beside them, a count of 0 is reported, and a label alone is no number.
    {"ShiftByNoDistance", {"org 100h", "L1: L2: shl ax, L2-L1", "ret"},
     {"(1) wrong parameters: SHL  ax, L2-L1", "(1) shift count must be 1 or more."}, ""},
    {"IntOfALabel", {"org 100h", "int L1", "L1: ret"}, {"(1) wrong parameters: INT  L1"}, ""},
};
INSTANTIATE_TEST_SUITE_P(LabelNumbers, Mistakes, ::testing::ValuesIn(kLabelNumbers), case_name);

// A value the match has read is never written out as text to be read again:
// under .RADIX 16 the decimal text of an address would be read as hexadecimal.
const SourceCase kValuesReadOnce[] = {
    {"LeaOfAVariableInRadix16", com({".radix 16", "v dw 1", "lea si, v", ".radix 10"}), {}, "01 00 BE 00 01 EB 00 C3"},
    {"StoreToANumberInRadix16", com({".radix 16", "mov 1234, ax", "mov 80, 5", ".radix 10"}), {},
     "89 06 34 12 C6 06 80 00 05 EB 00 C3"},
    {"LeaOfALabelInRadix16", com({".radix 16", "lea di, here", "here: .radix 10"}), {}, "BF 03 01 EB 00 C3"},
    // INT's number, a jump's "$+n" and a far address's two numbers are read in the radix they are written in.
    {"IntInRadix16", com({".radix 16", "int 21", "int 3", "int FFh", "int 0FF", ".radix 10"}), {},
     "CD 21 CC CD FF CD FF EB 00 C3"},
    {"IntInRadix10", com({"int 21", "int 0FFh", "int FFh", "int 10+5"}), {}, "CD 15 CD FF CD FF CD 0F EB 00 C3"},
    {"JumpsByDollarInRadix16", com({".radix 16", "jz $+10", "jmp $+10", "loop $", "jmp short $-1", ".radix 10"}), {},
     "74 0E EB 0E E2 FE EB FD EB 00 C3"},
    {"JumpByDollarWithAProduct", com({"jz $+2*3", "jmp $+4*2"}), {}, "74 04 EB 06 EB 00 C3"},
    {"FarAddressesInRadix16",
     com({".radix 16", "jmp far 1234:5678", "call 1234:ABCE", "call far 10:20", ".radix 10"}), {},
     "EA 78 56 34 12 9A CE AB 34 12 9A 20 00 10 00 EB 00 C3"},
    // Under .RADIX 16 a last "D" is the decimal letter: "ABCD" is no number.
    {"FarAddressEndingInDInRadix16", com({".radix 16", "call 1234:ABCD", ".radix 10"}),
     {"(2) wrong parameters: call 1234:ABCD"}, ""},
    // Beside an offset written with "h", a segment without it is hexadecimal too.
    {"FarAddressSegmentBesideAHexOffset", com({"call 1234:5678h", "jmp far 10:0ABCDh", "call 16:10"}), {},
     "9A 78 56 34 12 EA CD AB 10 00 9A 0A 00 10 00 EB 00 C3"},
    {"FarAddressBinaryAndOctal", com({"jmp far 1010b:17o"}), {}, "EA 0F 00 0A 00 EB 00 C3"},
    // A character constant is its code in every radix.
    {"CharacterConstantsInRadix16",
     com({".radix 16", "mov al, 'a'", "add ax, 'b'", "cmp byte ptr [bx], 'c'", "mov cx, 'AB'", "xchg al, [bx+'a']",
          ".radix 10"}),
     {}, "B0 61 05 62 00 80 3F 63 B9 42 41 86 47 61 EB 00 C3"},
    {"CharacterConstantsInRadix10",
     com({"mov al, 'a'", "add ax, 'b'", "cmp byte ptr [bx], 'c'", "mov cx, 'AB'", "xchg al, [bx+'a']"}), {},
     "B0 61 05 62 00 80 3F 63 B9 42 41 86 47 61 EB 00 C3"},
    {"CharacterConstantsInRadix2", com({".radix 2", "mov al, 'a'", "sub ax, -'b'", ".radix 10"}), {},
     "B0 61 2D 9E FF EB 00 C3"},
    {"SegOfACodeLabelInRadix16", com({".radix 16", "mov ax, seg here", "mov cx, seg here", "here: .radix 10"}), {},
     "8C C8 8C C9 EB 00 C3"},
    {"SegOfANumberInRadix16", com({".radix 16", "mov bx, seg 10", ".radix 10"}),
     {"(2) wrong parameters: MOV  bx, seg 10",
      "(2) probably no zero prefix for hex; or no 'h' suffix; or wrong addressing; or undefined var: seg 10 "},
     ""},
};
INSTANTIATE_TEST_SUITE_P(ValuesReadOnce, Mistakes, ::testing::ValuesIn(kValuesReadOnce), case_name);

std::vector<SourceCase> form_cases_of(const FormRow* begin, const FormRow* end) {
  std::vector<SourceCase> v;
  for (const FormRow* p = begin; p != end; ++p) {
    const FormRow& r = *p;
    const bool error = r.expected[0] == '(';
    Lines errors;
    if (error) errors.push_back(r.expected);
    if (r.second != nullptr) errors.push_back(r.second);
    v.push_back({"", {"org 100h", r.line, "L: ret", "wv dw 2", "bv db 1", "dv dd 0"}, errors, error ? "" : r.expected,
                 {}, r.name});
  }
  return v;
}
std::vector<SourceCase> form_cases() { return form_cases_of(std::begin(kFormRows), std::end(kFormRows)); }
INSTANTIATE_TEST_SUITE_P(OperandForms, Mistakes, ::testing::ValuesIn(form_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(WordsKept, Mistakes,
                         ::testing::ValuesIn(form_cases_of(std::begin(kWordsKept), std::end(kWordsKept))), case_name);

// Two segments of an .exe: a jump or call knows the segment of its target.
// Only the far forms reach another segment (its paragraph relocated); the
// near and short forms are reported, never given a displacement across.
Lines two_segments(const std::string& jump) {
  return {"cseg segment", "start: " + jump, "cseg ends", "c2 segment", "x: nop", "c2 ends", "end start"};
}
const SourceCase kOtherSegments[] = {
    {"JmpFarPtr", two_segments("jmp far ptr x"), {}, "EA 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 90", {"3 0"}},
    {"JmpFar", two_segments("jmp far x"), {}, "EA 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 90", {"3 0"}},
    {"CallFarPtr", two_segments("call far ptr x"), {}, "9A 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 90",
     {"3 0"}},
    {"CallNear", two_segments("call x"),
     {"(1) the label is in another segment (no near or short jump reaches it): call x"},
     "90"},
    {"Jz", two_segments("jz x"), {"(1) the label is in another segment (no near or short jump reaches it): jz x"},
     "90"},
    {"JmpShort", two_segments("jmp short x"),
     {"(1) the label is in another segment (no near or short jump reaches it): jmp short x"},
     "90"},
    {"JmpNear", two_segments("jmp x"),
     {"(1) the label is in another segment (no near or short jump reaches it): jmp x"},
     "90"},
    // A refused jump emits nothing, not even the override written on its label.
    {"CallNearWithAnOverride", two_segments("call cs:x"),
     {"(1) the label is in another segment (no near or short jump reaches it): call cs:x"},
     "90"},
    {"JzWithAnOverride", two_segments("jz cs:x"),
     {"(1) the label is in another segment (no near or short jump reaches it): jz cs:x"},
     "90"},
    {"JmpWithAnOverride", two_segments("jmp cs:x"),
     {"(1) the label is in another segment (no near or short jump reaches it): jmp cs:x"},
     "90"},
    {"JmpFarWithAnOverride", two_segments("jmp far ptr cs:x"), {},
     "2E EA 00 00 01 00 00 00 00 00 00 00 00 00 00 00 90", {"4 0"}},
    // The same segment keeps the near forms; JMP FAR there is JMP.
    {"SameSegment", {"cseg segment", "start: jmp far ptr y", "jz y", "call y", "jmp short y", "y: nop", "cseg ends",
                     "end start"},
     {}, "EB 07 74 05 E8 02 00 EB 00 90"},
    // After an ENDS a label stands in no segment (the first fill of the
    // table gives it the segment before): jumps to it stay near in every pass.
    {"LabelAfterEnds", {"cseg segment", "start: jmp y", "jz y", "cseg ends", "y: nop", "end start"}, {},
     "EB 02 74 00 90"},
    // A variable of another segment in the target is no label there: the jump stays in this segment.
    {"VariableOfAnotherSegmentBesideALabel",
     {"cseg segment", "start: jmp x[dvar]", "jz x+(dvar-dvar)", "x: nop", "cseg ends", "dseg segment", "db 0",
      "dvar dw 0", "dseg ends", "end start"},
     {}, "EB 03 74 00 90 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
};
INSTANTIATE_TEST_SUITE_P(OtherSegments, Mistakes, ::testing::ValuesIn(kOtherSegments), case_name);

// What a value names is read once for the line that stands there: the same
// text in another line (another segment) or another part of an expression
// ("x+1") is read for itself.
const SourceCase kValueRecords[] = {
    // A label of another segment in an expression is still that segment's.
    {"OtherSegmentLabelPlusOne", two_segments("jmp x+1"),
     {"(1) the label is in another segment (no near or short jump reaches it): jmp x+1"}, "90"},
    {"OtherSegmentLabelPlusOneJz", two_segments("jz 1+x"),
     {"(1) the label is in another segment (no near or short jump reaches it): jz 1+x"}, "90"},
    {"OtherSegmentLabelPlusOneCall", two_segments("call x+1"),
     {"(1) the label is in another segment (no near or short jump reaches it): call x+1"}, "90"},
    // The same line text in two segments: reported where the label is in the other one only.
    {"SameTextInTwoSegments",
     {"cseg segment", "start: jz y", "cseg ends", "c2 segment", "jz y", "y: nop", "c2 ends", "end start"},
     {"(1) the label is in another segment (no near or short jump reaches it): jz y"}, "74 00 90"},
    {"SameTextInTwoSegmentsTheOtherFirst",
     {"c2 segment", "jz y", "y: nop", "c2 ends", "cseg segment", "start: jz y", "cseg ends", "end start"},
     {"(5) the label is in another segment (no near or short jump reaches it): jz y"},
     "74 00 90 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    // A segment's name in an immediate is its paragraph, relocated, in an expression too.
    {"SegmentNameInAnImmediate", exe({"mov bx, data+1", "push data", "mov cx, 2+data"}), {},
     "B8 01 00 8E D8 EB 00 C3 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 BB 02 00 68 01 00 B9 03 00",
     {"1 0", "8 10", "B 10", "E 10"}},
    // A far address: its two numbers where the reading found them, blanks,
    // "$" and the radix as written.
    {"FarAddressWithBlanks", com({"jmp far 1234h : 5678h", "call 1234h :5678h", "jmp far 1234h: 5678h"}), {},
     "EA 78 56 34 12 9A 78 56 34 12 EA 78 56 34 12 EB 00 C3"},
    {"FarAddressOfTheLocation", com({"jmp far 10h:$", "call 10h : $", "call $:20h"}), {},
     "EA 00 01 10 00 9A 05 01 10 00 9A 20 00 0A 01 EB 00 C3"},
    // "$" is where the line's bytes begin, its override and all: one value in
    // every step of the line, in the displacement's size and in its bytes,
    // and in every copy of a shift.
    {"LocationAfterAnOverride",
     com({"mov es:[bx+$], ax", "mov word ptr es:[bx+$], 5", "shl word ptr es:[si+$-100h], 2", "mov ax, es:[$]",
          "mov ss:[bp+$-17Fh], al"}),
     {}, "26 89 87 00 01 26 C7 87 05 01 05 00 26 D1 64 0C 26 D1 64 0C 26 A1 14 01 36 88 46 99 EB 00 C3"},
    // A third part or a doubled ":" is no far address: reported, never cut to its first two parts.
    {"FarJumpToThreeParts", com({"jmp far 1:2:3"}), {"(1) wrong parameters: jmp far 1:2:3"}, ""},
    {"CallToThreeParts", com({"call 1234h:5678h:9"}), {"(1) wrong parameters: call 1234h:5678h:9"}, ""},
    {"FarCallToThreeParts", com({"call far 1:2:3"}), {"(1) wrong parameters: call far 1:2:3"}, ""},
    {"CallToADoubledColon", com({"call 1::2"}), {"(1) wrong parameters: call 1::2"}, ""},
    {"FarAddressWithBlanksInRadix16", com({".radix 16", "jmp far 1234 : 5678", "call 10 : 20", ".radix 10"}), {},
     "EA 78 56 34 12 9A 20 00 10 00 EB 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(ValueRecords, Mistakes, ::testing::ValuesIn(kValueRecords), case_name);

// A jump or call through a DD variable is far, as through DWORD PTR; WORD PTR
// keeps it near.
const SourceCase kThroughDoubleWords[] = {
    {"JmpAndCallThroughDd", com({"jmp s", "fv dd 0", "s: jmp fv", "call fv"}), {},
     "EB 04 00 00 00 00 FF 2E 02 01 FF 1E 02 01 EB 00 C3"},
    {"SameAsDwordPtr", com({"jmp s", "fv dd 0", "s: jmp dword ptr fv", "call dword ptr fv"}), {},
     "EB 04 00 00 00 00 FF 2E 02 01 FF 1E 02 01 EB 00 C3"},
    {"WordPtrStaysNear", com({"jmp s", "fv dd 0", "s: jmp word ptr fv", "call word ptr fv"}), {},
     "EB 04 00 00 00 00 FF 26 02 01 FF 16 02 01 EB 00 C3"},
    {"ThroughDwStaysNear", com({"jmp s", "fw dw 0", "s: jmp fw", "call fw"}), {},
     "EB 02 00 00 FF 26 02 01 FF 16 02 01 EB 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(ThroughDoubleWords, Mistakes, ::testing::ValuesIn(kThroughDoubleWords), case_name);

// A control character (other than tab, line feed, form feed and carriage
// return) at the start of a line is never taken for the end of the text: the
// line is reported with it, and the lines after it keep their bytes.
std::vector<SourceCase> control_character_cases() {
  std::vector<SourceCase> cases;
  for (int c = 1; c < 0x20; ++c) {
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r') continue;
    const std::string line = std::string(1, static_cast<char>(c)) + "mov ax, bx";
    cases.push_back({"", com({line, "mov cx, dx"}), {"(1) illegal instruction: " + line + " or wrong parameters."},
                     "8B CA EB 00 C3"});
    cases.back().name_text = "ControlCharacter" + std::to_string(c);
  }
  // The end-of-file mark of a DOS text, alone on its line, is no line.
  cases.push_back({"EndOfFileMarkAlone", com({"mov cx, dx", "\x1A"}), {}, "8B CA EB 00 C3"});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(ControlCharacters, Mistakes, ::testing::ValuesIn(control_character_cases()), case_name);

// An equate defined again keeps its first value, "=" as EQU; a radix other
// than 2, 8 and 16 reads numbers as decimal.
const SourceCase kKeptDefinitions[] = {
    {"EqualSignAgainKeepsTheFirst", com({"K = 3", "K = K + 1", "mov ax, K"}), {}, "B8 03 00 EB 00 C3"},
    {"EquAgainKeepsTheFirst", com({"J equ 5", "J equ 6", "mov ax, J"}), {}, "B8 05 00 EB 00 C3"},
    {"RadixOneReadsDecimal", com({".radix 1", "mov ax, 10", ".radix 10"}), {}, "B8 0A 00 EB 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(KeptDefinitions, Mistakes, ::testing::ValuesIn(kKeptDefinitions), case_name);

// A boot sector is one sector: over 512 bytes it is reported at its
// directive and no file is written; 512 bytes are written.
const std::string& nops(int n) {
  static std::map<int, std::string> texts;
  std::string& s = texts[n];
  if (s.empty())
    for (int i = 0; i < n; ++i) s += i ? " 90" : "90";
  return s;
}
std::vector<SourceCase> boot_sector_cases() {
  std::vector<SourceCase> cases;
  for (const int n : {600, 513, 512}) {
    Lines errors;
    if (n > 512) errors.push_back("(0) a boot sector cannot be over 512 bytes: " + std::to_string(n) + " bytes.");
    cases.push_back({"", {"#make_boot#", "org 7c00h", "db " + std::to_string(n) + " dup(90h)"}, errors,
                     nops(n).c_str()});
    cases.back().name_text = "BootSectorOf" + std::to_string(n) + "Bytes";
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(BootSectors, Mistakes, ::testing::ValuesIn(boot_sector_cases()), case_name);

// Missing or extra operands and a DUP without its list are reported, never
// turned into INT 0, a dropped operand or one item.
const SourceCase kOperandCounts[] = {
    {"IntWithoutNumber", com({"mov ah, 4ch", "int"}), {"(2) wrong parameters: INT "}, "B4 4C"},
    {"IntZero", com({"int 0"}), {}, "CD 00 EB 00 C3"},
    {"MovThirdOperand", com({"mov ax, bx, cx"}), {"(1) too many operands for MOV"}, ""},
    {"AddThirdOperand", com({"add ax, 1, 2"}), {"(1) too many operands for ADD"}, ""},
    {"CmpThirdOperand", com({"cmp al, bl, cl"}), {"(1) too many operands for CMP"}, ""},
    {"TestThirdOperand", com({"test al, 1, 2"}), {"(1) too many operands for TEST"}, ""},
    {"XchgThirdOperand", com({"xchg ax, bx, cx"}), {"(1) too many operands for XCHG"}, ""},
    {"InThirdOperand", com({"in al, dx, 1"}), {"(1) too many operands for IN"}, ""},
    {"OutThirdOperand", com({"out dx, al, 1"}), {"(1) too many operands for OUT"}, ""},
    {"LeaThirdOperand", com({"lea si, [bx], 2"}), {"(1) too many operands for LEA"}, ""},
    {"LdsThirdOperand", com({"lds si, [bx], 1"}), {"(1) too many operands for LDS"}, ""},
    {"ShlThirdOperand", com({"shl ax, 1, 1"}), {"(1) too many operands for SHL"}, ""},
    {"RcrFourOperands", com({"rcr bl, cl, 1, 2"}), {"(1) too many operands for RCR"}, ""},
    {"ThirdOperandAfterBlankOne", com({"mov ax,, bx, cx"}), {"(1) too many operands for MOV"}, ""},
    // A blank operand field (a doubled, leading or trailing comma) is a typo, never skipped.
    {"MovDoubledComma", com({"mov ax,, bx"}), {"(1) wrong parameters: mov ax,, bx"}, ""},
    {"AddDoubledComma", com({"mov cx, 1", "add ax,,1"}), {"(2) wrong parameters: add ax,,1"}, "B9 01 00"},
    {"ShlDoubledComma", com({"shl ax, , 1"}), {"(1) wrong parameters: shl ax, , 1"}, ""},
    {"InDoubledComma", com({"in al,,dx"}), {"(1) wrong parameters: in al,,dx"}, ""},
    {"XchgDoubledComma", com({"xchg ax,,bx"}), {"(1) wrong parameters: xchg ax,,bx"}, ""},
    {"MovLeadingComma", com({"mov ,ax, bx"}), {"(1) wrong parameters: mov ,ax, bx"}, ""},
    {"MovTrailingComma", com({"mov ax, bx,"}), {"(1) wrong parameters: mov ax, bx,"}, ""},
    {"IntLeadingComma", com({"int ,21h"}), {"(1) wrong parameters: int ,21h"}, ""},
    {"PushTrailingComma", com({"push ax,"}), {"(1) wrong parameters: push ax,"}, ""},
    {"JmpLeadingComma", com({"jmp ,done"}), {"(1) wrong parameters: jmp ,done"}, ""},
    {"PrefixThenBlankOperand", com({"rep movsb ,"}), {"(1) wrong parameters: movsb ,"}, "F3"},
    {"LabelThenDoubledComma", com({"here: mov ax,,bx"}), {"(1) wrong parameters: mov ax,,bx"}, ""},
    // A comma inside a character constant is no operand separator.
    {"CommaInCharacterConstants", com({"mov al, ','", "cmp al, \",\"", "mov ax, ',,'"}), {},
     "B0 2C 3C 2C B8 2C 2C EB 00 C3"},
    {"BufDbDupWithoutList", com({"buf db 10 dup"}), {"(1) wrong size for DUP: 10 dup"}, "EB 00 C3"},
    {"BufDbDupWithBrackets", com({"buf db 10 dup [0]"}), {"(1) wrong size for DUP: 10 dup [0]"}, "EB 00 C3"},
    {"DwDupWithoutList", com({"dw 5 dup"}), {"(1) wrong size for DUP: 5 dup"}, "EB 00 C3"},
    {"DupAfterAValue", com({"x db 1, 2 dup"}), {"(1) wrong size for DUP: 2 dup"}, "01 EB 00 C3"},
    {"DupWithItsList", com({"x db 3 dup(0)", "y dw 2 dup (7)", "z db 'dup'", "w dw dup_n", "dup_n db 1"}), {},
     "00 00 00 07 00 07 00 64 75 70 0C 01 01 EB 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(OperandCounts, Mistakes, ::testing::ValuesIn(kOperandCounts), case_name);

// A blank data item (a doubled, leading or trailing comma, or nothing inside
// a DUP list) is a typo, reported with the line as written: the line makes
// nothing, and its name stays defined. Commas inside quotes are text.
std::vector<SourceCase> blank_data_item_cases() {
  std::vector<SourceCase> cases = {
      {"DbDoubledComma", com({"x db 1,,2", "mov al, x"}), {"(1) comma is missing or wrong syntax: x db 1,,2"},
       "A0 00 01 EB 00 C3"},
      {"DwDoubledComma", com({"x dw 1,,2"}), {"(1) comma is missing or wrong syntax: x dw 1,,2"}, "EB 00 C3"},
      {"DdDoubledComma", com({"x dd 1,,2"}), {"(1) comma is missing or wrong syntax: x dd 1,,2"}, "EB 00 C3"},
      {"DbBlanksBetweenCommas", com({"x db 1 ,  , 2"}), {"(1) comma is missing or wrong syntax: x db 1 ,  , 2"},
       "EB 00 C3"},
      {"DbLeadingComma", com({"db ,1"}), {"(1) comma is missing or wrong syntax: db ,1"}, "EB 00 C3"},
      {"DbTrailingComma", com({"x db 1,"}), {"(1) comma is missing or wrong syntax: x db 1,"}, "EB 00 C3"},
      {"DwTrailingCommaAndBlank", com({"x dw 1, 2 , "}), {"(1) comma is missing or wrong syntax: x dw 1, 2 ,"},
       "EB 00 C3"},
      {"DupDoubledComma", com({"x db 2 dup(1,,2)"}), {"(1) comma is missing or wrong syntax: x db 2 dup(1,,2)"},
       "EB 00 C3"},
      {"DupLeadingComma", com({"x dw 2 dup(,1)"}), {"(1) comma is missing or wrong syntax: x dw 2 dup(,1)"},
       "EB 00 C3"},
      {"DupTrailingComma", com({"x db 2 dup(1 , )"}), {"(1) comma is missing or wrong syntax: x db 2 dup(1 , )"},
       "EB 00 C3"},
      {"DupEmptyList", com({"x db 3 dup()"}), {"(1) comma is missing or wrong syntax: x db 3 dup()"}, "EB 00 C3"},
      {"CommaAfterDup", com({"x db 2 dup(1),"}), {"(1) comma is missing or wrong syntax: x db 2 dup(1),"},
       "EB 00 C3"},
      {"LabelThenDoubledComma", com({"x: db 1,,2"}), {"(1) comma is missing or wrong syntax: db 1,,2"}, "EB 00 C3"},
      {"LinesAroundKeepTheirBytes", com({"x db 5", "y db 1,,2", "z db 6"}),
       {"(2) comma is missing or wrong syntax: y db 1,,2"}, "05 06 EB 00 C3"},
      // No item at all is no name for a place: the line makes nothing.
      {"DbWithoutItems", com({"x db", "nop"}), {"(1) comma is missing or wrong syntax: x db"}, "90 EB 00 C3"},
      {"DwWithoutItemsBlanksAfter", com({"x dw   "}), {"(1) comma is missing or wrong syntax: x dw"}, "EB 00 C3"},
      {"DdWithoutItems", com({"x dd"}), {"(1) comma is missing or wrong syntax: x dd"}, "EB 00 C3"},
      {"LabelThenDbWithoutItems", com({"x: db"}), {"(1) comma is missing or wrong syntax: db"}, "EB 00 C3"},
      {"DbAlone", com({"db"}), {"(1) comma is missing or wrong syntax: db"}, "EB 00 C3"},
      {"MacroArgumentLeftOut", com({"put macro v", "db v", "endm", "put"}),
       {"(4) comma is missing or wrong syntax: db"}, "EB 00 C3"},
      {"DbUnsetValue", com({"x db ?", "y dw ?"}), {}, "00 00 00 EB 00 C3"},
      {"CommasInsideQuotes",
       com({"x db 'a,,b', \",\", ','", "y dw ',,'", "z db '(,)', 2 dup(1, 2)", "w dd 1, 2"}), {},
       "61 2C 2C 62 2C 2C 2C 2C 28 2C 29 01 02 01 02 01 00 00 00 02 00 00 00 EB 00 C3"},
  };
  // A line over 1020 characters, whose items wait in the long-line store.
  std::string items = "1";
  for (int i = 0; i < 400; ++i) items += ", 1";
  cases.push_back({"LongLineDoubledComma", com({"x db " + items + ",,2"}),
                   {"(1) comma is missing or wrong syntax: x db " + items + ",,2"}, "EB 00 C3"});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(BlankDataItems, Mistakes, ::testing::ValuesIn(blank_data_item_cases()), case_name);

// A word that the hex rule reports is not reported again as an undefined name.
const SourceCase kHexWords[] = {
    {"DbHexWithoutZero", com({"x db FFh"}), {"(1) zero prefix must be added to a HEX value, for example: 0Ch"},
     "00 EB 00 C3"},
    {"DbTwoHexWordsWithoutZero", com({"x db ABh+Ch"}),
     {"(1) zero prefix must be added to a HEX value, for example: 0Ch"}, "00 EB 00 C3"},
    // Not a hexadecimal number: the name is undefined.
    {"DbNameEndingInH", com({"x db foo_h"}),
     {"(1) zero prefix must be added to a HEX value, for example: 0Ch", "(1) undefined symbol: foo_h"},
     "00 EB 00 C3"},
    // Another item's undefined name is still reported.
    {"DbHexBesideUndefined", com({"x db gh+1, FFh"}),
     {"(1) zero prefix must be added to a HEX value, for example: 0Ch", "(1) undefined symbol: gh"},
     "01 00 EB 00 C3"},
    {"DbHexWithZero", com({"x db 0FFh"}), {}, "FF EB 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(HexWords, Mistakes, ::testing::ValuesIn(kHexWords), case_name);

// ---- a source over the line limit --------------------------------------------------------------

// `lines` lines of "nop", each ended by `end` but the last, which ends by `last`.
std::string nop_lines(std::size_t lines, const std::string& end, const std::string& last) {
  std::string s;
  s.reserve(lines * 5);
  for (std::size_t i = 0; i + 1 < lines; ++i) s += "nop" + end;
  return s + "nop" + last;
}

// The limit counts the lines of the text, not the empty text after its last
// line end nor the line the splitter appends.
TEST(SourceLines, OnlyASourceOverTheLimitIsTooLong) {
  const std::string kTooLong = "(200000) the source has too many lines (the limit is 200000)";
  struct Case {
    const char* what;
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"199,999 lines, CR LF after each (as the editor saves them)", nop_lines(199999, "\r\n", "\r\n"), false},
      {"200,000 lines, nothing after the last", nop_lines(200000, "\r\n", ""), false},
      {"200,000 lines, CR LF after each", nop_lines(200000, "\r\n", "\r\n"), false},
      {"200,000 lines, LF and CR ends", nop_lines(200000, "\r", "\n"), false},
      {"200,000 empty lines, LF after each", std::string(200000, '\n'), false},
      {"200,001 lines, nothing after the last", nop_lines(200001, "\r\n", ""), true},
      {"200,001 lines, CR LF after each", nop_lines(200001, "\r\n", "\r\n"), true},
      {"200,000 lines and an empty one", nop_lines(200000, "\r\n", "\r\n\r\n"), true},
      {"200,001 empty lines, LF after each", std::string(200001, '\n'), true},
  };
  for (const Case& c : cases) {
    const auto a = test::preprocess(c.text);
    EXPECT_EQ(test::errors(*a), c.refused ? kTooLong : "") << c.what;
    EXPECT_EQ(a->bCOMPILING, !c.refused) << c.what;
    if (!c.refused) {
      EXPECT_GE(a->lst_Precompiled.size(), 200000u) << c.what;
    }
  }
}

// The lines an INCLUDE or a macro puts in place of its line count as the
// source's own: the limit is the same whether the text ends with a line end
// or not.
TEST(SourceLines, IncludedAndExpandedLinesCountAsTheSourceLines) {
  testing::TempFolder dir;
  const IncludeFolders folders{dir / "main.asm", dir / "inc"};
  const std::string kIncludeTooLong =
      "(1) too many lines with the include files (the limit is 200000): " + (dir / "f.inc").string();
  const std::string kMacroTooLong = "(8) macro expansion makes too many lines (the limit is 200000)";
  // org 100h / include f.inc / ret: 2 lines and the file's.
  const auto with_include = [](const std::string& last) { return "org 100h\r\ninclude f.inc\r\nret" + last; };
  // Two macros, the outer calling the inner (2 lines), called once and then
  // `nops` lines: 11 + `nops` lines once both are expanded.
  const auto nested_call = [](std::size_t nops, const std::string& last) {
    return "inner macro\r\n nop\r\n nop\r\nendm\r\nouter macro\r\n inner\r\nendm\r\norg 100h\r\nouter\r\n" +
           nop_lines(nops, "\r\n", "\r\n") + "ret" + last;
  };
  struct Case {
    const char* what;
    std::string text;
    std::size_t include_lines;  // of f.inc, CR LF after each; 0: no file
    std::string error;          // "" when built
  };
  const Case cases[] = {
      {"an INCLUDE of 199,998 lines, CR LF at the end", with_include("\r\n"), 199998, ""},
      {"an INCLUDE of 199,998 lines, nothing at the end", with_include(""), 199998, ""},
      {"an INCLUDE of 199,999 lines, CR LF at the end", with_include("\r\n"), 199999, kIncludeTooLong},
      {"an INCLUDE of 199,999 lines, nothing at the end", with_include(""), 199999, kIncludeTooLong},
      {"a nested macro call to 200,000 lines, CR LF at the end", nested_call(199989, "\r\n"), 0, ""},
      {"a nested macro call to 200,000 lines, nothing at the end", nested_call(199989, ""), 0, ""},
      {"a nested macro call to 200,001 lines, CR LF at the end", nested_call(199990, "\r\n"), 0, kMacroTooLong},
      {"a nested macro call to 200,001 lines, nothing at the end", nested_call(199990, ""), 0, kMacroTooLong},
  };
  for (const Case& c : cases) {
    if (c.include_lines > 0) dir.write("f.inc", nop_lines(c.include_lines, "\r\n", "\r\n"));
    const auto a = test::preprocess(c.text, folders);
    EXPECT_EQ(test::errors(*a), c.error) << c.what;
    if (c.error.empty()) {
      EXPECT_TRUE(a->bCOMPILING) << c.what;
      EXPECT_GE(a->lst_Precompiled.size(), 200000u) << c.what;
    }
  }
}

TEST(SourceLines, ASourceOfTheLimitIsBuilt) {
  // 199,999 lines as the editor saves them: a NOP on every fourth.
  std::string text = "#make_bin#\r\n";
  for (int i = 1; i < 199999; ++i) text += i % 4 == 0 ? "nop\r\n" : ";\r\n";
  const testing_asm::CompileOutcome o = testing_asm::compile_text(text, testing_asm::default_switches);
  EXPECT_TRUE(o.errors.empty()) << describe(o);
  EXPECT_EQ(o.bytes.size(), 49999u);
}

}  // namespace
}  // namespace zx
