// Tables, operand classification, literals and expressions, byte texts.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "asm_fixture.h"
#include "assembler/byte_texts.h"
#include "assembler/operand_reader.h"
#include "assembler/tables.h"
#include "cpu/ea.h"

namespace zx {
namespace {

// The one reading of an operand: what each token is, or the first token
// that stands nowhere (with the operator before it).
TEST(OperandReading, EveryTokenIsPlacedOrNamed) {
  struct Row {
    const char* op;
    int base, index;
    const char* override_register;
    int size;
    OperandReading::Distance distance;
    const char* register_name;
    const char* unplaced;
  };
  using D = OperandReading::Distance;
  const Row rows[] = {
      {"ax", -1, -1, "", 0, D::None, "ax", ""},
      {"es", -1, -1, "", 0, D::None, "es", ""},
      {"[bx+si+5]", 3, 6, "", 0, D::None, "", ""},
      {"word ptr es:[bp-2]", 5, -1, "es", 2, D::None, "", ""},
      {"b.table[di]", -1, 7, "", 1, D::None, "", ""},
      {"[es:bx]", 3, -1, "es", 0, D::None, "", ""},
      {"far ptr x", -1, -1, "", 0, D::Far, "", ""},
      {"short x", -1, -1, "", 0, D::Short, "", ""},
      {"dword ptr [si]", -1, 6, "", 4, D::None, "", ""},
      {"'[bx-si]'", -1, -1, "", 0, D::None, "", ""},
      {"[bx-si]", 3, 6, "", 0, D::None, "", "-si"},
      {"[bx*2]", 3, -1, "", 0, D::None, "", "bx*"},
      {"[bx 5]", 3, -1, "", 0, D::None, "", "5"},
      {"[si][si]", -1, 6, "", 0, D::None, "", "si"},
      {"cs:bx", 3, -1, "cs", 0, D::None, "", "bx"},
      {"cs:ds:[bx]", 3, -1, "cs", 0, D::None, "", "ds:"},
      {"bx]", 3, -1, "", 0, D::None, "", "]"},
      {"(5", -1, -1, "", 0, D::None, "", "("},
      {"offset [bx]", 3, -1, "", 0, D::None, "", "bx"},
      // BX with BP and SI with DI: the addressing-mode naming reports them by name.
      {"[bx+bp]", 3, -1, "", 0, D::None, "", ""},
  };
  for (const Row& r : rows) {
    const OperandReading g = read_operand(r.op);
    EXPECT_EQ(g.base, r.base) << r.op;
    EXPECT_EQ(g.index, r.index) << r.op;
    EXPECT_EQ(g.override_register, r.override_register) << r.op;
    EXPECT_EQ(g.size, r.size) << r.op;
    EXPECT_EQ(g.distance, r.distance) << r.op;
    EXPECT_EQ(g.register_name, r.register_name) << r.op;
    EXPECT_EQ(g.unplaced, r.unplaced) << r.op;
  }
}

// A far address: the record keeps where its segment and its offset lie in
// the value, so that the far jump and call take them as read.
TEST(OperandReading, AFarAddressKeepsWhereItsTwoPartsLie) {
  struct Row {
    const char* op;
    const char* segment;
    const char* offset;
  };
  const Row rows[] = {
      {"1234h:5678h", "1234h", "5678h"},
      {"1234h : 5678h", "1234h", "5678h"},
      {"  0ABCDh:  0EF01h  ", "0ABCDh", "0EF01h"},
      {"far 10:20", "10", "20"},
      {"$:$", "$", "$"},
      {"$ : 20h", "$", "20h"},
      {"10h:$+2", "10h", "$+2"},
      {"wv:5", "wv", "5"},
      {"1:2:3", "1", "2"},
      {"5678h", "", ""},
      {"[bx+5]", "", ""},
  };
  for (const Row& r : rows) {
    const Operand o = operand_of(read_operand(r.op), r.op);
    const std::string_view v = o.value;
    ASSERT_LE(std::size_t{o.far_segment_at} + o.far_segment_length, v.size()) << r.op;
    ASSERT_LE(std::size_t{o.far_offset_at} + o.far_offset_length, v.size()) << r.op;
    EXPECT_EQ(v.substr(o.far_segment_at, o.far_segment_length), r.segment) << r.op << " in " << o.value;
    EXPECT_EQ(v.substr(o.far_offset_at, o.far_offset_length), r.offset) << r.op << " in " << o.value;
  }
}

using testing_asm::add_fixture_symbols;

// The record of an operand as the line dispatch reads it.
Operand read(std::string_view text) { return operand_of(read_operand(text), text); }

TEST(Tables, FormTableRowsAndColumns) {
  const auto& t = instruction_form_table();
  ASSERT_EQ(t.size(), 285u);
  EXPECT_EQ(t[0].key, "AAA");
  EXPECT_EQ(t[0].opcode, "37");
  EXPECT_EQ(t[284].key, "XOR rw,ew");
  EXPECT_EQ(t[284].opcode, "33");
  EXPECT_EQ(t[284].second, "/r");
  const auto& movrb = t[static_cast<std::size_t>(find_instruction_form("MOV rb,ib"))];
  EXPECT_EQ(movrb.opcode, "B0");
  EXPECT_EQ(movrb.second, "rb");
  EXPECT_EQ(movrb.third, "ib");
  EXPECT_TRUE(movrb.plus_register);
  const auto& dec = t[static_cast<std::size_t>(find_instruction_form("dec rw"))];
  EXPECT_EQ(dec.opcode, "48");
  EXPECT_EQ(dec.second, "rw");
  EXPECT_EQ(dec.third, "");
  EXPECT_TRUE(dec.plus_register);
  const auto& xchg = t[static_cast<std::size_t>(find_instruction_form("XCHG AX,rw"))];
  EXPECT_EQ(xchg.opcode, "9r");
  EXPECT_EQ(std::string(xchg.second) + std::string(xchg.third), "");
  EXPECT_FALSE(xchg.plus_register);
  const auto& aad = t[static_cast<std::size_t>(find_instruction_form("AAD"))];
  EXPECT_EQ(std::string(aad.opcode) + "|" + std::string(aad.second) + "|" + std::string(aad.third), "D5|0A|");
  EXPECT_EQ(find_instruction_form("PUSHA"), -1);
  EXPECT_EQ(find_instruction_form("ENTER iw,ib"), -1);
  EXPECT_EQ(find_instruction_form("SHL eb,ib"), -1);
  EXPECT_EQ(find_instruction_form("REPNE (prfix)"), find_instruction_form("REPNZ (prfix)") - 1);
  const auto& nil = t[static_cast<std::size_t>(find_instruction_form("NIL (prefix)"))];
  EXPECT_EQ(std::string(nil.opcode) + std::string(nil.second) + std::string(nil.third), "");
  // Keys are unique, so the first match is the only one.
  for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(find_instruction_form(t[i].key), static_cast<int>(i)) << t[i].key;
}

// What the encoder emits for a row is typed once from its text: the opcode
// byte, where a register goes, the ModR/M reg field and the immediates.
TEST(Tables, EachRowTypedFromItsText) {
  struct Case {
    std::string_view key;
    int code;
    bool in_opcode, plus, reg_field;
    int column, immediate, last_immediate;
  };
  const Case cases[] = {
      {"ADC AL,ib", 0x14, false, false, false, -1, 1, 0},  {"ADC AX,iw", 0x15, false, false, false, -1, 2, 0},
      {"MOV rb,ib", 0xB0, false, true, false, -1, 1, 0},   {"MOV rw,iw", 0xB8, false, true, false, -1, 2, 0},
      {"DEC rw", 0x48, false, true, false, -1, 0, 0},      {"XCHG AX,rw", 0x90, true, false, false, -1, 0, 0},
      {"XOR rw,ew", 0x33, false, false, true, -1, 0, 0},   {"ADC ew,ib", 0x83, false, false, false, 2, 0, 1},
      {"MOV ew,iw", 0xC7, false, false, false, 0, 0, 2},   {"NOT ew", 0xF7, false, false, false, 2, 0, 0},
      {"AAD", 0xD5, false, false, false, -1, 0, 0},        {"JMP cw", 0xE9, false, false, false, -1, 0, 0},
      {"JMP md", 0xFF, false, false, false, 5, 0, 0},      {"INT ib", 0xCD, false, false, false, -1, 1, 0},
  };
  const auto& t = instruction_form_table();
  for (const Case& c : cases) {
    const int row = find_instruction_form(c.key);
    ASSERT_GE(row, 0) << c.key;
    const InstructionForm& f = t[static_cast<std::size_t>(row)];
    EXPECT_EQ(f.code, c.code) << c.key;
    EXPECT_EQ(f.register_in_opcode, c.in_opcode) << c.key;
    EXPECT_EQ(f.plus_register, c.plus) << c.key;
    EXPECT_EQ(f.reg_field, c.reg_field) << c.key;
    EXPECT_EQ(f.column, c.column) << c.key;
    EXPECT_EQ(f.immediate, c.immediate) << c.key;
    EXPECT_EQ(f.last_immediate, c.last_immediate) << c.key;
  }
}

TEST(Tables, TheAssemblersViewOfTheModRMTableRowByRow) {
  for (int row = 0; row < 32; ++row)
    for (int col = 0; col < 8; ++col) {
      const int expected = (row / 8) * 64 + col * 8 + row % 8;
      EXPECT_EQ(EA_TABLE()[static_cast<std::size_t>(row * 8 + col)], expected);
    }
  EXPECT_EQ(EA_TABLE()[6 * 8 + 0], 0x06);
  EXPECT_EQ(EA_TABLE()[24 * 8 + 3], 0xD8);
  EXPECT_EQ(EA_TABLE()[31 * 8 + 7], 0xFF);
}

TEST(Tables, JumpOpcodes) {
  EXPECT_EQ(Assembler::get_JCC_opcode("JNAE"), 0x72);
  EXPECT_EQ(Assembler::get_JCC_opcode("JC"), 0x72);
  EXPECT_EQ(Assembler::get_JCC_opcode("JCXZ"), 0xE3);
  EXPECT_EQ(Assembler::get_JCC_opcode("jz"), 0xFF) << "exact comparison";
  EXPECT_EQ(Assembler::get_inverse_JCC(0x7F), 0x7E);
  EXPECT_EQ(Assembler::get_inverse_JCC(0xE3), 0x00) << "JCXZ keeps its own test: no negation";
  EXPECT_EQ(Assembler::get_inverse_JCC(0x90), 0x00);
}

// Each condition's negation is a condition whose negation is it again; a loop
// or JCXZ has none and keeps its own test. Synonyms agree.
TEST(Tables, EachConditionsNegationAndTheOwnTests) {
  for (const JccEntry& j : jcc_table()) {
    const JccEntry* by_opcode = jcc_entry(j.opcode);
    ASSERT_NE(by_opcode, nullptr) << j.mnemonic;
    EXPECT_EQ(by_opcode->inverse, j.inverse) << j.mnemonic;
    EXPECT_EQ(by_opcode->own_test, j.own_test) << j.mnemonic;
    const bool loop = j.mnemonic.substr(0, 4) == "LOOP" || j.mnemonic == "JCXZ";
    EXPECT_EQ(j.own_test, loop) << j.mnemonic;
    if (loop) {
      EXPECT_EQ(j.inverse, 0) << j.mnemonic;
      continue;
    }
    const JccEntry* negation = jcc_entry(j.inverse);
    ASSERT_NE(negation, nullptr) << j.mnemonic;
    EXPECT_NE(negation->opcode, j.opcode) << j.mnemonic;
    EXPECT_EQ(negation->inverse, j.opcode) << j.mnemonic;
  }
  EXPECT_EQ(jcc_entry(0xEB), nullptr) << "JMP is no condition";
}

TEST(Operands, RegistersSizeWordsAndPrefixes) {
  EXPECT_EQ(Assembler::get_reg8_index("al"), 0);
  EXPECT_EQ(Assembler::get_reg16_index("di"), 7);
  EXPECT_EQ(Assembler::get_segreg_index("ds"), 3);
  EXPECT_EQ(Assembler::get_reg16_index("AL"), -1);
}

TEST(Operands, AddressingModesAndOperandCodes) {
  Assembler a;
  add_fixture_symbols(a);
  EXPECT_EQ(a.rm_row(read("WVAR"), 2), 6);
  EXPECT_EQ(a.rm_row(read("BVAR"), 2), -1);
  EXPECT_EQ(a.rm_row(read("w.BVAR"), 2), 6);
  EXPECT_EQ(a.rm_row(read("BVAR"), 1), 6);
  EXPECT_EQ(a.rm_row(read("WVAR"), 1), -1);
  EXPECT_EQ(a.rm_row(read("[BX+SI]"), 2), 0);
  EXPECT_EQ(a.rm_row(read("[BP]"), 2), 14);
  EXPECT_EQ(a.rm_row(read("[BX+5]"), 2), 15);
  EXPECT_EQ(a.rm_row(read("[DI+300]"), 2), 21);
  EXPECT_EQ(a.rm_row(read("es:1234h"), 2), 6) << "an override makes a number an address";
  EXPECT_EQ(a.rm_row(read("AX"), 2), 24);
  EXPECT_EQ(a.rm_row(read("CL"), 2), -1);
  EXPECT_EQ(a.rm_row(read("CL"), 1), 25);
  EXPECT_EQ(a.rm_row(read("[BX+nothing]"), 2), -1) << "unknown word";
  EXPECT_EQ(a.rm_row(read("5"), 0), -1);
  EXPECT_EQ(a.rm_row(read("offset wvar"), 0), -1);
  // The first of the two registers stands in the address; the question only
  // answers: the report is the line's, made once (report_mixed_address).
  EXPECT_EQ(a.rm_row(read("[BX+BP]"), 0), 7);
  EXPECT_EQ(a.rm_row(read("[BX+SI+DI+5]"), 0), 8);
  a.showErrorBuffer();
  EXPECT_TRUE(a.report.lstErr.empty());
  a.report_mixed_address(read("[BX+BP]"));
  a.report_mixed_address(read("[BX+SI+DI+5]"));
  a.report_mixed_address(read("[BX+SI+5]"));
  a.showErrorBuffer();
  EXPECT_EQ(a.report.lstErr, (std::vector<std::string>{"(-1) [BX] cannot go with [BP] - wrong addressing!",
                                                        "(-1) [SI] cannot go with [DI] - wrong addressing!"}));
}

// Memory with two base or two index registers is named once for the line,
// before anything else is said of it, whatever form is tried or refused (the
// first of the two registers stands in the address); the rest of the line's
// report and its bytes are what they would be without it.
TEST(Operands, TwoBasesOrTwoIndexesAreNamedOnceAndFirst) {
  struct Row {
    const char* line;
    const char* result;
  };
  const Row rows[] = {
      {"mov ax, [bx+bp]", "8B 07 | [BX] cannot go with [BP] - wrong addressing!"},
      {"add [si+di+5], 1", "80 44 05 01 | [SI] cannot go with [DI] - wrong addressing!"},
      {"jmp [bx+bp]", "FF 27 | [BX] cannot go with [BP] - wrong addressing!"},
      // Refused by every form: named first, once, and the refusal follows as without it.
      {"mov cs, [si+di]",
       "| [SI] cannot go with [DI] - wrong addressing! / wrong parameters: MOV  cs, [si+di] / CS cannot be modified "
       "directly (use far JMP or CALL) "},
      {"add [bx+bp], [bp]",
       "| [BX] cannot go with [BP] - wrong addressing! / wrong parameters: ADD  [bx+bp], [bp] / memory to memory is not "
       "allowed for 8086:   / use general register to hold intermediate result."},
      // The second operand's, where the first is refused before any form is tried.
      {"lea [bx], [si+di]",
       "| [SI] cannot go with [DI] - wrong addressing! / wrong parameters: LEA  [bx], [si+di] / memory to memory is not "
       "allowed for 8086:   / use general register to hold intermediate result."},
      // Each operand's.
      {"lea [bx+bp], [si+di]",
       "| [BX] cannot go with [BP] - wrong addressing! / [SI] cannot go with [DI] - wrong addressing! / wrong "
       "parameters: LEA  [bx+bp], [si+di] / memory to memory is not allowed for 8086:   / use general register to hold "
       "intermediate result."},
  };
  for (const Row& r : rows) {
    Assembler a;
    add_fixture_symbols(a);
    EXPECT_EQ(testing_asm::assemble_line(a, r.line), r.result) << r.line;
  }
}

TEST(Operands, SymbolLookUps) {
  Assembler a;
  add_fixture_symbols(a);
  EXPECT_EQ(a.get_var_segment("nothing"), "0");
  EXPECT_EQ(a.get_var_segment(" wvar "), "DATA");
  EXPECT_EQ(a.get_var_offset("1234", 0), 1234);
  EXPECT_EQ(a.get_var_offset(" wvar ", 0), 0x200);
  EXPECT_EQ(a.get_symbol_size("WVAR-BVAR"), 1) << "the row defined first decides";
  EXPECT_EQ(a.get_symbol_size("BVAR-WVAR"), 1);
  EXPECT_EQ(a.get_symbol_size("offset wvar"), 0);
  EXPECT_EQ(a.get_symbol_size("DATA+offset wvar"), -5) << "row 0 is met before the word offset";
  EXPECT_EQ(a.get_parameter_from_SYMBOL_TABLE("farp", 3), "FAR");
  EXPECT_EQ(a.get_parameter_from_SYMBOL_TABLE("WVAR", 1), "512");
  EXPECT_EQ(a.get_parameter_from_SYMBOL_TABLE("nothing", 3), "");
  EXPECT_TRUE(a.is_simple_variable("[5]"));
  EXPECT_FALSE(a.is_simple_variable("[BX+5]"));
  EXPECT_FALSE(a.is_simple_variable("5"));
  EXPECT_FALSE(a.is_simple_variable("(5)"));
  EXPECT_FALSE(a.is_simple_variable("$+5"));
  EXPECT_FALSE(a.is_simple_variable("offset bvar"));
  EXPECT_FALSE(a.is_simple_variable("L"));
  EXPECT_TRUE(a.is_simple_variable(read("ES:bvar")));
  EXPECT_TRUE(a.is_simple_variable(read("w.[bvar+1]")));
  EXPECT_FALSE(a.is_simple_variable(read("[bx+bvar]")));
  EXPECT_TRUE(a.is_simple_variable("[bvar+2]"));
  EXPECT_FALSE(a.is_simple_variable("[bvar+wvar]"));
}

TEST(Expressions, Literals) {
  Assembler a;
  EXPECT_EQ(a.number_kind("0FFh", 0), Assembler::kHexKind);
  EXPECT_FALSE(a.is_number("FFh", 0));
  EXPECT_TRUE(a.is_number("1_000", 0));
  EXPECT_TRUE(a.is_number("0x1F", 0));
  EXPECT_EQ(a.number_kind("12", 16), Assembler::kHexKind);
  EXPECT_FALSE(a.is_number("1Z", 16));
  EXPECT_TRUE(a.is_number("101", 2));
  EXPECT_FALSE(a.is_number("102", 2));
  EXPECT_FALSE(a.is_number("0ABD", 16));
  EXPECT_EQ(Assembler::make_normal_hex("0x1fh"), "01fh");
  EXPECT_EQ(Assembler::make_normal_hex("0x1FH"), "01FHh");
  EXPECT_EQ(a.independent_eval("-0x1F"), 0);
  EXPECT_EQ(a.independent_eval("0FFFFh"), -1);
  EXPECT_EQ(a.independent_eval("1010b"), 10);
  EXPECT_EQ(is_positive(-1), 0);
  EXPECT_EQ(is_positive(1), 1);
}

struct ExprCase {
  const char* text;
  int radix;
  int value;
  int expression_result;
  bool overflow;
  bool unknown;
};

class Eval : public ::testing::TestWithParam<ExprCase> {};

TEST_P(Eval, ValueAndFlags) {
  Assembler a;
  add_fixture_symbols(a);
  a.set_location(0x123);
  a.current_radix = static_cast<std::int16_t>(GetParam().radix);
  a.expression_result = -777;
  const int v = a.evalExpr(GetParam().text, 0);
  EXPECT_EQ(v, GetParam().value);
  EXPECT_EQ(a.expression_result, GetParam().expression_result);
  EXPECT_EQ(a.overflow_flag, GetParam().overflow);
  EXPECT_EQ(a.unknown_word_flag, GetParam().unknown);
}

const ExprCase kExprCases[] = {
    {"0FFFFh", 0, -1, 65535, false, false},
    {"65536", 0, 0, 65536, true, false},
    {"10000h", 0, 0, -777, true, false},
    {"[BX+SI]", 0, 0, 0, false, false},
    {"", 0, 0, 0, true, false},
    {"AX", 0, 0, 0, true, true},
    // A size word is no part of a value: the operand's reading takes it.
    {"byte ptr [BX+4]", 0, 4, 4, false, true},
    {"-5", 0, -5, -5, false, false},
    {"2*-3", 0, -6, -6, false, false},
    {"$", 0, 0x123, 0x123, false, false},
    {"1_000D", 0, 1000, 1000, false, false},
    {"(2+3)*4", 0, 20, 20, false, false},
    {"[BX+SI+WVAR+2]", 0, 0x202, 0x202, false, false},
    {"5+offset WVAR", 0, 0x205, 0x205, false, false},
    {"10", 16, 16, 16, false, false},
    {"1/0", 0, 0, -777, true, false},
    {"1 2", 0, 0, -777, true, false},
    {"(1+", 0, 0, -777, true, false},
    {"+5", 0, 5, 5, false, false},
    {"[+5]", 0, 5, 5, false, false},
    {"99999999999", 0, 0, -777, true, false},
};

INSTANTIATE_TEST_SUITE_P(Expressions, Eval, ::testing::ValuesIn(kExprCases),
                         [](const ::testing::TestParamInfo<ExprCase>& info) {
                           return testing_asm::test_name(info.param.text) + "_r" + std::to_string(info.param.radix) +
                                  "_" + std::to_string(info.index);
                         });

TEST(Expressions, ImmediateTests) {
  Assembler a;
  add_fixture_symbols(a);
  EXPECT_TRUE(a.is_immediate_byte(read("255")));
  EXPECT_FALSE(a.is_immediate_byte(read("256")));
  EXPECT_TRUE(a.is_immediate_byte(read("-128")));
  EXPECT_FALSE(a.is_immediate_byte(read("w.5"))) << "a size before a number makes it memory";
  EXPECT_TRUE(a.is_immediate_byte(read("5")));
  EXPECT_FALSE(a.is_signed_byte_immediate(read("128")));
  EXPECT_TRUE(a.is_signed_byte_immediate(read("0FFFFh")));
  EXPECT_FALSE(a.is_signed_byte_immediate(read("DATA"))) << "a segment is always a relocated word";
  EXPECT_TRUE(a.is_immediate("BVAR-2", 0, 0));
  EXPECT_TRUE(a.is_immediate("-BVAR", 0, 0));
  EXPECT_FALSE(a.is_immediate("BVAR+2", 0, 0));
  EXPECT_FALSE(a.is_immediate("[BVAR]", 0, 0));
  EXPECT_FALSE(a.is_immediate("BVAR", 0, 0));
  EXPECT_TRUE(a.is_immediate("WVAR-BVAR", 0, 0));
  EXPECT_FALSE(a.is_immediate("[5]", 0, 0));
  EXPECT_FALSE(a.overflow_flag);
}

// Operand tests remember their answers per text; a remembered answer must
// leave every value a fresh test leaves, and be forgotten when the table or
// the radix changes.
struct Observed {
  int value = 0;
  std::string mode;
  bool overflow = false, unknown = false, too_long = false;
  std::int32_t result = 0;
  ImmediateTest found;  // what immediate_test found on the way
  std::int16_t variable_size = 0;
  friend bool operator==(const Observed&, const Observed&) = default;
  friend std::ostream& operator<<(std::ostream& o, const Observed& v) {
    return o << "value " << v.value << " mode '" << v.mode << "' overflow " << v.overflow << " unknown " << v.unknown
 << " too long " << v.too_long
             << " result " << v.result << " size " << v.variable_size << " kind " << v.found.number_kind << " names "
             << v.found.names_symbol << " arithmetic " << v.found.symbol_arithmetic;
  }
};

// The scratch values a test may find: the flags it reads, and values for the
// ones it only writes (either a marked value or the zeros a test may write).
struct StartValues {
  bool overflow = false, unknown = false, marked = false;
};

template <typename F>
Observed observe(Assembler& a, F test, StartValues start) {
  a.overflow_flag = start.overflow;
  a.unknown_word_flag = start.unknown;
  a.expression_result = start.marked ? -777 : 0;
  a.last_variable_size = start.marked ? 99 : 0;
  a.analyser_text_too_long = start.marked;
  Observed o;
  test(a, o);
  o.overflow = a.overflow_flag;
  o.unknown = a.unknown_word_flag;
  o.too_long = a.analyser_text_too_long;
  o.result = a.expression_result;
  o.variable_size = a.last_variable_size;
  return o;
}

class RememberedAnswer : public ::testing::TestWithParam<const char*> {};

TEST_P(RememberedAnswer, LeavesWhatAFreshTestLeaves) {
  const std::string text = GetParam();
  using Test = std::function<void(Assembler&, Observed&)>;
  const std::pair<const char*, Test> tests[] = {
      {"evalExpr", [&](Assembler& a, Observed& o) { o.value = a.evalExpr(text, 0); }},
      {"is_simple_variable", [&](Assembler& a, Observed& o) { o.value = a.is_simple_variable(text); }},
      {"is_immediate", [&](Assembler& a, Observed& o) {
         o.found = a.immediate_test(text, 0, a.current_radix);
         o.value = o.found.immediate;
       }},
  };
  for (const bool flags : {false, true}) {
    const StartValues zeros{flags, flags, false}, marked{flags, flags, true};
    for (const auto& [name, test] : tests) {
      Assembler used;
      add_fixture_symbols(used);
      // `used` answered every test on this text (and its parts) from zeros
      // before, so a value it left at zero may or may not be its own.
      for (const auto& other : tests) observe(used, other.second, zeros);
      for (const StartValues start : {marked, zeros, marked}) {
        Assembler fresh;
        add_fixture_symbols(fresh);
        EXPECT_EQ(observe(used, test, start), observe(fresh, test, start))
            << name << (flags ? " with both flags set" : "") << (start.marked ? " from marked values" : " from zeros");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Operands, RememberedAnswer,
                         ::testing::Values("[BX+SI+5]", "BVAR", "BVAR+1", "[WVAR]", "WVAR-BVAR", "L", "1234h",
                                           "1/0", "UNKNOWN", "offset BVAR", "ES:[DI]", "byte ptr [BX]", "FARP+2",
                                           "5+offset WVAR", "AX", "[BP]", "99999999999", "1 2",
                                           // longer than the analyser takes
                                           "10+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return testing_asm::test_name(info.param);
                         });

TEST(Operands, RememberedAnswersFollowTheSymbolTable) {
  Assembler a;
  add_fixture_symbols(a);
  EXPECT_FALSE(a.is_simple_variable("NEWV"));
  EXPECT_EQ(a.evalExpr("NEWV+1", 0), 1);
  EXPECT_TRUE(a.unknown_word_flag);
  EXPECT_EQ(a.rm_row(read("NEWV"), 1), -1);
  a.add_primary_symbol("NEWV", 0x300, kSizeByte, "VAR", "DATA");
  EXPECT_TRUE(a.is_simple_variable("NEWV"));
  EXPECT_EQ(a.evalExpr("NEWV+1", 0), 0x301);
  EXPECT_FALSE(a.unknown_word_flag);
  EXPECT_EQ(a.rm_row(read("NEWV"), 1), 6);
  // A new pass's table with other offsets.
  a.clear_primary_symbols();
  a.add_primary_symbol("NEWV", 0x400, kSizeWord, "VAR", "DATA");
  EXPECT_EQ(a.evalExpr("NEWV+1", 0), 0x401);
  EXPECT_EQ(a.rm_row(read("NEWV"), 1), -1);
  EXPECT_EQ(a.rm_row(read("NEWV"), 2), 6);
}

TEST(Operands, RememberedAnswersFollowTheRadix) {
  Assembler a;
  add_fixture_symbols(a);
  EXPECT_EQ(a.evalExpr("10", 0), 10);
  EXPECT_FALSE(a.is_immediate("1F", 0, a.current_radix));
  a.current_radix = 16;
  EXPECT_EQ(a.evalExpr("10", 0), 16);
  EXPECT_TRUE(a.is_immediate("1F", 0, a.current_radix));
  a.current_radix = 0;
  EXPECT_EQ(a.evalExpr("10", 0), 10);
}

TEST(Operands, TheLocationCounterIsReadAfresh) {
  Assembler a;
  add_fixture_symbols(a);
  a.set_location(0x100);
  EXPECT_EQ(a.evalExpr("$+2", 0), 0x102);
  a.set_location(0x180);
  EXPECT_EQ(a.evalExpr("$+2", 0), 0x182);
}

// The operand value whose character constants are values, as the evaluation reads it.
Operand chars_operand(Assembler& a, std::string value) {
  Operand o;
  o.kind = Operand::Kind::Value;
  o.value = std::move(value);
  return a.with_chars_read(o);
}

std::int16_t read_chars(Assembler& a, const Operand& o) {
  const Assembler::ReadingChars chars(a, o.chars);
  return a.evalExpr(o.value, 0);
}

TEST(Expressions, CharacterConstantsAndByteLists) {
  Assembler a;
  EXPECT_EQ(read_chars(a, chars_operand(a, "'A'")), 65);
  EXPECT_FALSE(a.line_notes.open_quote);
  // A constant left open is no part of the value, and the line cannot be evaluated.
  const Operand open = chars_operand(a, "5+'A");
  EXPECT_EQ(open.value, "5+");
  EXPECT_TRUE(a.line_notes.open_quote);
  a.line_notes.open_quote = false;
  EXPECT_EQ(a.char_const_to_word("'AB'"), 0x4142);
  EXPECT_EQ(read_chars(a, chars_operand(a, "\"ab\"")), 24930);
  EXPECT_TRUE(a.report.lstErr_BUFFER.empty());
  EXPECT_EQ(read_chars(a, chars_operand(a, "'ABC'")), 0);
  EXPECT_EQ(a.report.lstErr_BUFFER, (std::vector<std::string>{"(-1) cannot convert to 16 bit value: 'ABC'"}));
  // Without the operand's word for it, a quote is read as it always was: no value.
  a.overflow_flag = false;
  a.evalExpr("'A'", 0);
  EXPECT_TRUE(a.overflow_flag);
}

// A character constant's code is read back as the same value in every radix.
TEST(Expressions, CharacterConstantsReadTheSameInEveryRadix) {
  struct Row {
    const char* constant;
    std::int16_t value;
  };
  const Row rows[] = {{"'a'", 0x61}, {"'AB'", 0x4142}, {"'\x7F'", 0x7F}, {"\"\x80\"", 0x80}, {"'\xFF\xFF'", -1}};
  for (const int radix : {0, 10, 16, 8, 2})
    for (const Row& r : rows) {
      Assembler a;
      a.current_radix = static_cast<std::int16_t>(radix);
      EXPECT_EQ(read_chars(a, chars_operand(a, r.constant)), r.value) << r.constant << " in radix " << radix;
      EXPECT_EQ(read_chars(a, chars_operand(a, std::string("-") + r.constant)), static_cast<std::int16_t>(-r.value))
          << "-" << r.constant << " in radix " << radix;
      // Halved: a code below 0 is that signed word, never its unsigned reading.
      EXPECT_EQ(read_chars(a, chars_operand(a, std::string(r.constant) + "/(1+1)")), static_cast<std::int16_t>(r.value / 2))
          << r.constant << "/(1+1) in radix " << radix;
    }
}

// A character constant is its code where the instruction takes one (ALU,
// MOV, LEA, LDS/LES and XCHG's second operand, in memory and in values),
// whatever it holds (a blank, an operator, a bracket, a symbol's name) and
// in every radix; elsewhere a quote is read as it always was.
TEST(Expressions, CharacterConstantsAreValuesWhereTheInstructionTakesThem) {
  struct Row {
    const char* line;
    const char* result;  // bytes, then the reports
  };
  const Row rows[] = {
      {"mov al, 'a'", "B0 61"},
      {"mov ax, \"AB\"", "B8 42 41"},
      {"mov ax, -'a'", "B8 9F FF"},
      // A code below 0 is a signed word, as a number written with its minus.
      {"mov ax, '\xFF\xFE'/(1+1)", "B8 FF FF"},
      {"mov ax, -'\xFF\xFE'", "B8 02 00"},
      {"mov ax, 1-'\xFF\xFE'", "B8 03 00"},
      {"add bx, 'a'", "83 C3 61"},
      {"add bl, ' '", "80 C3 20"},
      {"cmp al, '+'", "3C 2B"},
      {"mov byte ptr [bx], 'c'", "C6 07 63"},
      {"mov ax, [bx+'a'+1]", "8B 47 62"},
      {"mov ax, ['a']", "A1 61 00"},
      {"mov ax, ['[']", "A1 5B 00"},
      {"mov ax, ['(']", "A1 28 00"},
      // A symbol's name in quotes is its characters' code; a bracket in quotes makes no memory.
      {"mov ax, 'L'", "B8 4C 00"},
      {"mov ax, ['L']", "A1 4C 00"},
      {"mov ax, [bx+'L']", "8B 47 4C"},
      {"mov ax, ['B']", "A1 42 00"},
      {"mov ax, '['", "B8 5B 00"},
      {"mov ax, ('[')", "B8 5B 00"},
      {"mov ax, ('[')+1", "B8 5C 00"},
      {"add ax, 'WVAR'", "05 00 00 | cannot convert to 16 bit value: 'WVAR'"},
      {"mov 'a', al", "88 06 61 00"},
      {"lea ax, ['a']", "B8 61 00"},
      {"lea si, [bx+'a']", "8D 77 61"},
      {"lds si, ['a']", "C5 36 61 00"},
      {"xchg al, [bx+'a']", "86 47 61"},
      {"mov al, 'abc'", "B0 00 | cannot convert to 16 bit value: 'abc'"},
      {"add [bx+bp], 'abc'", "80 07 00 | [BX] cannot go with [BP] - wrong addressing! / cannot convert to 16 bit value: 'abc'"},
      {"mov al, 1+'a", "B0 01 | overflow! - cannot be evaluated: mov al, 1+'a"},
      {"mov al, 'a", "| wrong parameters: MOV  al, 'a / overflow! - cannot be evaluated: mov al, 'a"},
      // Where the instruction takes none.
      {"xchg [bx+'a'], al",
       "| wrong parameters: XCHG  [bx+'a'], al / a character constant is read in the second operand only: [bx+'a']"},
      {"push 'a'", "| wrong parameters: PUSH  'a' / a character constant cannot be used here: 'a'"},
      {"shl al, 'a'", "| wrong parameters: SHL  al, 'a' / only immediate byte or CL can be used as second parameter!"},
      {"in al, 'a'", "| in al, 'a' - second operand (port) should be 0..255 or DX."},
  };
  for (const int radix : {0, 16, 8, 2})
    for (const Row& r : rows) {
      Assembler a;
      add_fixture_symbols(a);
      a.add_primary_symbol("B", 0x300, kSizeByte, "VAR", "DATA");  // a byte variable named as a character
      EXPECT_EQ(testing_asm::assemble_line(a, r.line, radix), r.result) << r.line << " in radix " << radix;
    }
}

TEST(ByteTexts, HexDecimalAndNames) {
  EXPECT_EQ(byteHEX(0), "00");
  EXPECT_EQ(byteHEX(10), "0A");
  EXPECT_EQ(byteHEX(171), "AB");
  EXPECT_EQ(byteDEC(0), "000");
  EXPECT_EQ(byteDEC(7), "007");
  EXPECT_EQ(byteDEC(255), "255");
  EXPECT_EQ(byte_to_CHAR_name(32), "SPA");
  EXPECT_EQ(byte_to_CHAR_name(65), "A");
  EXPECT_EQ(byte_to_CHAR_name(1), std::string(1, '\x01'));
  EXPECT_EQ(byte_to_CHAR_name(255), "RES");
  EXPECT_EQ(byte_to_CHAR_name(13), "CRET");
}

}  // namespace
}  // namespace zx
