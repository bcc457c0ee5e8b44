// The table-driven encoder: the bytes of a matched form, and the
// explanations of operands no form takes.
#include <algorithm>

#include "assembler/assembler.h"
#include "assembler/names.h"
#include "assembler/tables.h"
#include "assembler/text_util.h"
#include "foundation/convert.h"
#include "foundation/lang.h"

namespace zx {

using namespace asmtext;

namespace {

void push_word(std::vector<std::uint8_t>& out, std::int64_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  out.push_back(static_cast<std::uint8_t>((u >> 8) & 0xFF));
}

std::uint8_t modrm(int row, int column) {
  return static_cast<std::uint8_t>(((row >> 3) << 6) | ((column & 7) << 3) | (row & 7));
}

}  // namespace

bool Assembler::encode_rm(int column, const Operand& op, std::vector<std::uint8_t>& out) {
  int row = -1;
  if (op.kind == Operand::Kind::Register) {
    if (op.reg >= 0 && (op.reg_width == 1 || op.reg_width == 2)) row = 24 + op.reg;
  } else if (is_simple_variable(op)) {
    out.push_back(modrm(6, column));
    push_word(out, direct_address(op));
    return true;
  } else if (op.kind == Operand::Kind::Memory && !op.offset && !op.seg && !op.colon) {
    row = address_row(op);
  }
  if (row < 0 || column < 0) {
    // No addressing mode: never let the failed look-up pass for the byte 00h.
    fatal(cMT("wrong addressing:") + " " + op.text, op.text);
    return false;
  }
  out.push_back(modrm(row, column));
  if (row >= 24) return true;
  const auto d = static_cast<std::uint16_t>(op.number ? *op.number : op.value.empty() ? 0 : take_value(op));
  if (row == 6) push_word(out, d);
  else if (row >= 16) push_word(out, d);
  else if (row >= 8) out.push_back(static_cast<std::uint8_t>(d));
  return true;
}

bool Assembler::encode_by_form_table(int row, const FormOperands& o) {
  const InstructionForm& f = instruction_form_table()[static_cast<std::size_t>(row)];
  const std::int32_t immediate = o.immediate;
  int op = f.code;
  if (f.register_in_opcode) op += immediate & 7;  // "9r": the register number in the low digit
  if (f.plus_register) op += o.plus < 0 ? 0 : o.plus;
  // The bytes of one instruction, in a room kept from instruction to instruction.
  thread_local std::vector<std::uint8_t> bytes;
  bytes.clear();
  bytes.push_back(static_cast<std::uint8_t>(op));
  auto push_immediate = [&](std::uint8_t size) {
    if (size == 2) push_word(bytes, immediate);
    else if (size == 1) bytes.push_back(to_unsigned_byte(immediate));
  };
  if (f.modrm()) {
    const int column = f.reg_field ? o.reg : f.column;
    if (o.rm == nullptr || !encode_rm(column, *o.rm, bytes)) {
      if (o.rm == nullptr) fatal(cMT("wrong addressing:") + " " + std::string(f.key), std::string(f.key));
      return false;
    }
  }
  push_immediate(f.immediate);
  push_immediate(f.last_immediate);
  emit_code(bytes);
  if (o.relocate) add_relocation();
  return true;
}

Assembler::SegmentOfName Assembler::segment_of_name(std::string_view name) const {
  // Only a name stands in a segment.
  if (!is_name(name)) return {SegmentOfName::Kind::NotAName};
  const UpperText u(trim_view(name));
  const std::int32_t r = primary_symbol_table.find(u.view());
  // No symbol: the name stands for itself, so the operand tests meet it as
  // the undefined name it is instead of a segment 0.
  if (r < 0) return {SegmentOfName::Kind::Itself};
  const std::string& segment = primary_symbol_table.row(r).segment;
  if (segment == "(NOSEG)") return {SegmentOfName::Kind::CodeSegment};
  // A segment is its own segment.
  if (segment == "(ITSELF)" || segment == "0") return {SegmentOfName::Kind::Itself};
  return {SegmentOfName::Kind::Segment, r};
}

std::string Assembler::seg_operand(const std::string& name) const {
  // A number or an expression goes on as written, "seg" and all, which no
  // operand test and no evaluation takes: it is reported as a name that is
  // no symbol is, never read as its value.
  const SegmentOfName of = segment_of_name(name);
  switch (of.kind) {
    case SegmentOfName::Kind::NotAName: return "seg " + name;
    case SegmentOfName::Kind::CodeSegment: return "CS";
    case SegmentOfName::Kind::Segment: return primary_symbol_table.row(of.row).segment;
    case SegmentOfName::Kind::Itself: break;
  }
  return name;
}

Operand Assembler::with_chars_read(const Operand& op) {
  Operand o;
  read_chars_into(o, op);
  return o;
}

void Assembler::read_chars_into(Operand& o, const Operand& op) {
  o = op;
  if (o.kind != Operand::Kind::Value && o.kind != Operand::Kind::Memory) return;
  const std::string_view v = o.value;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!is_quote(v[i])) continue;
    o.chars = true;  // a value without quotes reads the same either way
    const std::size_t end = char_const_end(v, i);
    if (end == std::string_view::npos) {
      line_notes.open_quote = true;
      o.value.resize(i);
      break;
    }
    char_const_to_word(v.substr(i, end - i));  // reports one that is no byte or word
    i = end - 1;
  }
  // Its words are read afresh: a constant is one word, a value cut at an open one is another value.
  if (o.chars) o.read = OperandValue{};
}

void Assembler::emit_form(const FormMatch& m) {
  if (m.override_before != 0) emit_code({m.override_before});
  const PairForm& form = *m.form;
  if (m.row < 0) {
    // A form the table has no row for: its opcode and its value.
    std::vector<std::uint8_t> bytes{form.opcode};
    if (form.first == Slot::Imm16) push_word(bytes, m.immediate);
    else bytes.push_back(to_unsigned_byte(m.immediate));
    emit_code(bytes);
    if (m.relocate) add_relocation();
    return;
  }
  const InstructionForm& row = instruction_form_table()[static_cast<std::size_t>(m.row)];
  FormOperands f;
  f.immediate = m.immediate;
  f.relocate = m.relocate;
  const Operand* address = nullptr;  // the memory operand, whose override stands before the bytes
  for (int k = 0; k < 2; ++k) {
    const Operand& x = *m.ops[k];
    switch (k == 0 ? form.first : form.second) {
      case Slot::R8:
      case Slot::R16:
        if (row.reg_field) f.reg = x.reg;
        else if (row.plus_register) f.plus = x.reg;
        else if (row.register_in_opcode) f.immediate = x.reg;
        else f.rm = &x;  // MOV DS,rw: the register is the r/m operand
        break;
      case Slot::RM8:
      case Slot::RM16:
      case Slot::Mem16:
      case Slot::Mem:
      case Slot::FarPointer: f.rm = address = &x; break;
      case Slot::Direct8:
      case Slot::Direct16: address = &x; break;
      default: break;
    }
  }
  // A shift by a count: each copy is a whole instruction, its override and all.
  for (int i = 0; i < m.repeat; ++i) {
    if (address != nullptr) emit_override(*address);
    if (!encode_by_form_table(m.row, f)) break;
  }
}

void Assembler::report_in_out(WordEncoding e, std::string_view text, const Operand& a, const Operand& b) {
  const std::string line(text);
  auto fail = [&](std::string_view m) { fatal(line + " - " + cMT(m), line); };
  // A quote left open takes the comma and the operand after it: the quote is named.
  for (const Operand* x : {&a, &b}) {
    const std::size_t q = x->text.find_first_of("'\"");
    if (q != std::string::npos && char_const_end(x->text, q) == std::string::npos) {
      fatal(cMT("unterminated string:") + " " + x->text, x->text);
      return;
    }
  }
  if (e == WordEncoding::In) {
    if (!is_immediate_byte(b)) {
      if (b.is_register("AL") || b.is_register("AX")) return fail("second operand cannot be AL or AX!");
      if (!a.is_register("AL") && !a.is_register("AX")) return fail("first operand can be AL or AX only!");
      // IN's port is its second operand.
      return fail("second operand (port) should be 0..255 or DX.");
    }
    return fail("first parameter can be AL or AX only.");
  }
  if (!is_immediate_byte(a)) {
    if (a.is_register("AL") || a.is_register("AX")) return fail("first operand cannot be AL or AX!");
    if (!b.is_register("AL") && !b.is_register("AX")) return fail("second operand can be AL or AX only!");
    return fail("First operand (port) should be 0..255 or DX.");
  }
  fail("second parameter can be AL or AX only.");
}

void Assembler::report_xchg_mismatch(const Operand& a, const Operand& b) {
  const std::size_t said = report.lstErr_BUFFER.size();
  report_operand_mismatch(a, b);
  // What the explanations leave unsaid: XCHG takes no value.
  if (report.lstErr_BUFFER.size() == said && (is_word_immediate(b) || is_immediate_byte(b)))
    err(cMT("second operand cannot be an immediate value") + " ", b.text);
}

void Assembler::report_operand_mismatch(const Operand& a, const Operand& b) {
  const bool a8 = a.is_register(1), a16 = a.is_register(2);
  const bool b8 = b.is_register(1), b16 = b.is_register(2);
  const bool aseg = a.is_register(3), bseg = b.is_register(3);
  const bool amem = a.kind != Operand::Kind::Register, bmem = b.kind != Operand::Kind::Register;
  auto abyte = [&] { return amem && rm_row(a, 1) != -1; };
  auto aword = [&] { return amem && rm_row(a, 2) != -1; };
  auto bbyte = [&] { return bmem && rm_row(b, 1) != -1; };
  auto bword = [&] { return bmem && rm_row(b, 2) != -1; };
  auto mismatch = [&](std::string_view m) { err(cMT("operands do not match:") + " " + cMT(m) + " ", a.text); };
  auto plain = [&](std::string_view m) { err(cMT(m) + " ", a.text); };
  // A double word in memory: no register or value of this instruction goes with it.
  const int adw = amem && memory_size(a) == 4, bdw = bmem && memory_size(b) == 4;
  if (a8 && bdw) return mismatch("8 bit register and 32 bit address");
  if (a16 && bdw) return mismatch("16 bit register and 32 bit address");
  if (adw && b8) return mismatch("32 bit address and 8 bit register");
  if (adw && b16) return mismatch("32 bit address and 16 bit register");
  if (adw || bdw) return plain(cMT("a 32 bit operand is not allowed here:") + " " + (adw ? a.text : b.text));
  if (a8 && b16) return mismatch("8 bit and 16 bit register");
  if (b8 && a16) return mismatch("16 bit and 8 bit register");
  if (a16 && bbyte()) return mismatch("16 bit register and 8 bit address");
  if (abyte() && b16) return mismatch("8 bit address and 16 bit register");
  if (a8 && bword()) return mismatch("8 bit register and 16 bit address (add 'b.' before parameter)");
  if (b8 && aword()) return mismatch("16 bit address and 8 bit register (add 'b.' before parameter)");
  if (is_word_immediate(b) && (a8 || abyte())) return mismatch("second operand is over 8 bits!");
  if (aseg && is_word_immediate(b)) return plain("cannot use segment register with an immediate value");
  if (aseg && bseg) return plain("segment registers cannot go together!");
  if (a.is_register("CS")) return plain("CS cannot be modified directly (use far JMP or CALL)");
  if (a.is_register("IP")) return plain("IP cannot be modified directly (use JMP or CALL)");
  if (b.is_register("IP")) return plain("cannot get value of IP register (use POP after CALL)");
  // A segment register is 16 bits wide: a byte beside it is named by its size.
  auto sized_byte = [&](const Operand& x, bool mem) { return mem && memory_size(x) == 1 && rm_row(x, 1) != -1; };
  if (aseg && b8) return mismatch("16 bit and 8 bit register");
  if (a8 && bseg) return mismatch("8 bit and 16 bit register");
  if (aseg && sized_byte(b, bmem)) return mismatch("16 bit register and 8 bit address");
  if (sized_byte(a, amem) && bseg) return mismatch("8 bit address and 16 bit register");
  if (aseg || bseg) return plain("wrong use of segment register");
  if (is_word_immediate(a)) return plain("first operand cannot be an immediate value");
  if ((abyte() || aword()) && (bbyte() || bword())) {
    err(cMT("memory to memory is not allowed for 8086:") + "  ", a.text);
    err(cMT("use general register to hold intermediate result."), a.text);
    return;
  }
  auto known = [&](const Operand& x) {
    return x.kind == Operand::Kind::Register || (x.kind == Operand::Kind::Memory && rm_row(x, 0) != -1) ||
           (x.kind == Operand::Kind::Value && (value_kind(x).immediate || is_simple_variable(x)));
  };
  if (!known(a)) return plain(cMT("probably it's an undefined var:") + " " + a.text);
  if (!known(b) && b.kind != Operand::Kind::None)
    return plain(cMT("probably no zero prefix for hex; or no 'h' suffix; or wrong addressing; or undefined var:") +
                 " " + b.text);
}

}  // namespace zx
