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

std::string rest_after(const std::string& line, std::size_t n) { return line.size() > n ? line.substr(n) : std::string(); }

}  // namespace

bool Assembler::compile_NO_OPERANDS(const std::string& line) {
  const AsmWord* w = find_asm_word(line);
  if (w == nullptr || w->encoding != WordEncoding::NoOperands) return false;
  emit_code(w->bytes, w->byte_count);
  return true;
}

void Assembler::compile_NEG_NOT_MUL_DIV(const std::string& m, const std::string& line, const Operands& ops) {
  const std::string after = rest_after(line, m.size());
  const Operand& x = operand(ops, 0);
  if (x.kind == Operand::Kind::None) err(cMT("not enough operands for") + " " + m, m);
  std::string key;
  if (rm_row(x, 1) != -1) key = m + " eb";
  else if (rm_row(x, 2) != -1) key = m + " ew";
  else {
    fatal(cMT("wrong parameters:") + " " + m + " " + after, after);
    err(cMT("should be a register or a memory location."), after);
    return;
  }
  emit_override(x);
  FormOperands f;
  f.rm = &x;
  encode_by_form_table(key, f);
}

void Assembler::compile_INC_DEC(const std::string& m, const std::string& line, const Operands& ops) {
  const std::string after = rest_after(line, m.size());
  const Operand& x = operand(ops, 0);
  if (x.kind == Operand::Kind::None) err(cMT("not enough operands for") + " " + m, m);
  FormOperands f;
  f.rm = &x;
  if (rm_row(x, 1) != -1) {
    emit_override(x);
    encode_by_form_table(m + " eb", f);
  } else if (x.is_register(2)) {
    f.plus = x.reg;
    encode_by_form_table(m + " rw", f);
  } else if (rm_row(x, 2) != -1) {
    emit_override(x);
    encode_by_form_table(m + " ew", f);
  } else {
    fatal(cMT("wrong parameters:") + " " + m + " " + after, after);
  }
}

void Assembler::compile_SHIFT(const std::string& line, const std::string& m, const Operands& ops) {
  const std::string text = rest_after(line, m.size());
  const Operand& a = operand(ops, 0);
  const Operand& b = operand(ops, 1);
  if (ops.size() < 2) err(cMT("not enough operands for") + " " + m, m);
  std::string key;
  int n = 0;
  const bool cl = b.is_register("CL");
  const bool byte_row = rm_row(a, 1) != -1;
  const bool word_row = !byte_row && rm_row(a, 2) != -1;
  const bool count = !cl && is_immediate_byte(b);
  if (cl && byte_row) key = m + " eb,CL", n = 1;
  else if (cl && word_row) key = m + " ew,CL", n = 1;
  else if (count && (byte_row || word_row)) {
    key = m + (byte_row ? " eb,1" : " ew,1");
    n = evalExpr(b.value, 0);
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
  // A shift by n is n shifts by one: each copy is a whole instruction, its override and all.
  FormOperands f;
  f.rm = &a;
  for (int i = 0; i < n; ++i) {
    emit_override(a);
    if (!encode_by_form_table(key, f)) break;
  }
}

void Assembler::compile_POP(const std::string& line, const Operands& ops) {
  const std::string after = rest_after(line, 3);
  const Operand& x = operand(ops, 0);
  if (x.is_register("DS")) return emit_code({0x1F});
  if (x.is_register("ES")) return emit_code({0x07});
  if (x.is_register("SS")) return emit_code({0x17});
  if (x.is_register(2)) return emit_code({static_cast<std::uint8_t>(0x58 + x.reg)});
  if (x.kind != Operand::Kind::Register && rm_row(x, 2) != -1) {
    emit_override(x);
    std::vector<std::uint8_t> bytes{0x8F};
    if (encode_rm(0, x, bytes)) emit_code(bytes);
    return;
  }
  fatal(cMT("wrong parameters:") + " POP " + after, after);
}

void Assembler::compile_PUSH(const std::string& line, const Operands& ops) {
  const std::string after = rest_after(line, 4);
  const Operand& x = operand(ops, 0);
  if (x.is_register("CS")) return emit_code({0x0E});
  if (x.is_register("DS")) return emit_code({0x1E});
  if (x.is_register("ES")) return emit_code({0x06});
  if (x.is_register("SS")) return emit_code({0x16});
  if (x.is_register(2)) return emit_code({static_cast<std::uint8_t>(0x50 + x.reg)});
  if (x.kind != Operand::Kind::Register && rm_row(x, 2) != -1) {
    emit_override(x);
    std::vector<std::uint8_t> bytes{0xFF};
    if (encode_rm(6, x, bytes)) emit_code(bytes);
    return;
  }
  if (is_signed_byte_immediate(x)) {
    emit_code({0x6A, to_unsigned_byte(evalExpr(x.value, 0))});
    return;
  }
  if (is_word_immediate(x)) {
    const auto v = static_cast<std::uint16_t>(evalExpr(x.value, 0));
    emit_code({0x68, static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)});
    if (contsegname(x.value)) add_relocation();
    return;
  }
  fatal(cMT("wrong parameters:") + " PUSH " + after, after);
}

void Assembler::compile_XCHG(const std::string& line, const Operands& ops) {
  const std::string text = rest_after(line, 4);
  if (ops.size() < 2) err(cMT("not enough operands for") + " XCHG", "XCHG");
  const Operand& a = operand(ops, 0);
  const Operand b = [&] {
    Operand o = operand(ops, 1);
    if (o.kind == Operand::Kind::Value || o.kind == Operand::Kind::Memory) o.value = replace_char_consts(o.value);
    return o;
  }();
  std::string key;
  FormOperands f;
  if (a.is_register("AX") && b.is_register(2)) key = "AX,rw", f.immediate = b.reg;
  else if (b.is_register("AX") && a.is_register(2)) key = "rw,AX", f.immediate = a.reg;
  else if (a.is_register(1) && rm_row(b, 1) != -1) key = "rb,eb", f.reg = a.reg, f.rm = &b;
  else if (b.is_register(1) && rm_row(a, 1) != -1) key = "eb,rb", f.reg = b.reg, f.rm = &a;
  else if (a.is_register(2) && rm_row(b, 2) != -1) key = "rw,ew", f.reg = a.reg, f.rm = &b;
  else if (b.is_register(2) && rm_row(a, 2) != -1) key = "ew,rw", f.reg = b.reg, f.rm = &a;
  else {
    fatal(cMT("wrong parameters:") + " XCHG " + text, text);
    report_operand_mismatch(a, b);
    return;
  }
  if (f.rm != nullptr) emit_override(*f.rm);
  encode_by_form_table("XCHG " + key, f);
}

}  // namespace zx
