// Fixed-form families: instructions without operands, NEG/NOT/MUL/DIV/IMUL/IDIV,
// INC/DEC, shifts and rotates, PUSH, POP and XCHG.
#include "assembler/assembler.h"
#include "assembler/names.h"
#include "assembler/tables.h"
#include "assembler/text_util.h"
#include "foundation/convert.h"
#include "foundation/lang.h"

namespace zx {

using namespace asmtext;

namespace {

std::string field(const std::string& text, int n) {
  const std::string f = field_at(text, n, ',');
  return f == kNoWord ? f : trim(f);
}

std::string rest_after(const std::string& line, std::size_t n) { return line.size() > n ? line.substr(n) : std::string(); }

}  // namespace

bool Assembler::compile_NO_OPERANDS(const std::string& line) {
  const AsmWord* w = find_asm_word(line);
  if (w == nullptr || w->encoding != WordEncoding::NoOperands) return false;
  emit_code(w->bytes, w->byte_count);
  return true;
}

void Assembler::compile_NEG_NOT_MUL_DIV(const std::string& m, const std::string& line) {
  const std::string after = rest_after(line, m.size());
  const std::string x = trim(after);
  if (x.empty()) err(cMT("not enough operands for") + " " + m, m);
  std::string key;
  if (get_EA_index_byte(x) != -1) key = m + " eb";
  else if (get_EA_index_word(x) != -1) key = m + " ew";
  else {
    fatal(cMT("wrong parameters:") + " " + m + " " + after, after);
    err(cMT("should be a register or a memory location."), after);
    return;
  }
  emit_segment_prefix(x);
  encode_by_form_table(key, x, "", 0, x, "");
}

void Assembler::compile_INC_DEC(const std::string& m, const std::string& line) {
  const std::string after = rest_after(line, m.size());
  const std::string x = trim(after);
  if (x.empty()) err(cMT("not enough operands for") + " " + m, m);
  if (get_EA_index_byte(x) != -1) {
    emit_segment_prefix(x);
    encode_by_form_table(m + " eb", x, "", 0, x, "");
  } else if (get_reg16_index(x) >= 0) {
    encode_by_form_table(m + " rw", x, "", 0, "", "");
  } else if (get_EA_index_word(x) != -1) {
    emit_segment_prefix(x);
    encode_by_form_table(m + " ew", x, "", 0, x, "");
  } else {
    fatal(cMT("wrong parameters:") + " " + m + " " + after, after);
  }
}

std::string Assembler::get_SHIFT_mnemonic(std::string_view m) {
  for (auto s : SHIFT_MNEMONICS)
    if (s == m) return std::string(s);
  return {};
}

void Assembler::compile_SHIFT(const std::string& line, const std::string& m) {
  const std::string text = rest_after(line, m.size());
  const std::string a = field(text, 0), b = field(text, 1);
  if (a == kNoWord || b == kNoWord) err(cMT("not enough operands for") + " " + m, m);
  std::string key;
  int n = 0;
  const bool cl = upper(b) == "CL";
  const bool byte_row = get_EA_index_byte(a) != -1;
  const bool word_row = !byte_row && get_EA_index_word(a) != -1;
  const bool count = !cl && is_immediate_byte(b);
  if (cl && byte_row) key = m + " eb,CL", n = 1;
  else if (cl && word_row) key = m + " ew,CL", n = 1;
  else if (count && (byte_row || word_row)) {
    key = m + (byte_row ? " eb,1" : " ew,1");
    n = evalExpr(b, 0);
    if (n <= 0) {
      // A count of 0 or below would silently assemble nothing.
      fatal(cMT("wrong parameters:") + " " + m + " " + text, text);
      err(cMT("shift count must be 1 or more."), text);
      return;
    }
  } else {
    fatal(cMT("wrong parameters:") + " " + m + " " + text, text);
    if (!cl && !count) err(cMT("only immediate byte or CL can be used as second parameter!"), text);
    return;
  }
  emit_segment_prefix(a);
  for (int i = 0; i < n; ++i)
    if (!encode_by_form_table(key, a, b, 0, a, "")) break;
}

void Assembler::compile_POP(const std::string& line) {
  const std::string after = rest_after(line, 3);
  const std::string x = upper(trim(after));
  if (x == "DS") return emit_code({0x1F});
  if (x == "ES") return emit_code({0x07});
  if (x == "SS") return emit_code({0x17});
  if (const int r = get_reg16_index(x); r >= 0) return emit_code({static_cast<std::uint8_t>(0x58 + r)});
  if (is_word_memory_operand(x)) {
    emit_segment_prefix(x);
    std::vector<std::uint8_t> bytes{0x8F};
    if (encode_rm("0", x, bytes)) emit_code(bytes);
    return;
  }
  fatal(cMT("wrong parameters:") + " POP " + after, after);
}

void Assembler::compile_PUSH(const std::string& line) {
  const std::string after = rest_after(line, 4);
  const std::string x = upper(trim(after));
  if (x == "CS") return emit_code({0x0E});
  if (x == "DS") return emit_code({0x1E});
  if (x == "ES") return emit_code({0x06});
  if (x == "SS") return emit_code({0x16});
  if (const int r = get_reg16_index(x); r >= 0) return emit_code({static_cast<std::uint8_t>(0x50 + r)});
  if (is_word_memory_operand(x)) {
    emit_segment_prefix(x);
    std::vector<std::uint8_t> bytes{0xFF};
    if (encode_rm("6", x, bytes)) emit_code(bytes);
    return;
  }
  if (is_signed_byte_immediate(x)) {
    emit_code({0x6A, to_unsigned_byte(evalExpr(x, 0))});
    return;
  }
  if (is_word_immediate(x)) {
    const auto v = static_cast<std::uint16_t>(evalExpr(x, 0));
    emit_code({0x68, static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)});
    if (contsegname(x)) add_relocation();
    return;
  }
  fatal(cMT("wrong parameters:") + " PUSH " + after, after);
}

void Assembler::compile_XCHG(const std::string& line) {
  const std::string text = rest_after(line, 4);
  const std::string a = field(text, 0);
  std::string b = field(text, 1);
  if (a == kNoWord || b == kNoWord) err(cMT("not enough operands for") + " XCHG", "XCHG");
  if (b != kNoWord) b = replace_char_consts(b);
  const std::string A = upper(a), B = upper(b);
  std::string key, rm, reg;
  std::int32_t imm = 0;
  if (A == "AX" && get_reg16_index(b) >= 0) key = "AX,rw", imm = get_reg16_index(b);
  else if (B == "AX" && get_reg16_index(a) >= 0) key = "rw,AX", imm = get_reg16_index(a);
  else if (get_reg8_index(a) >= 0 && get_EA_index_byte(b) != -1) key = "rb,eb", reg = a, rm = b;
  else if (get_reg8_index(b) >= 0 && get_EA_index_byte(a) != -1) key = "eb,rb", reg = b, rm = a;
  else if (get_reg16_index(a) >= 0 && get_EA_index_word(b) != -1) key = "rw,ew", reg = a, rm = b;
  else if (get_reg16_index(b) >= 0 && get_EA_index_word(a) != -1) key = "ew,rw", reg = b, rm = a;
  else {
    fatal(cMT("wrong parameters:") + " XCHG " + text, text);
    report_operand_mismatch(a, b);
    return;
  }
  if (!rm.empty()) emit_segment_prefix(rm);
  encode_by_form_table("XCHG " + key, a, b, imm, rm, reg);
}

}  // namespace zx
