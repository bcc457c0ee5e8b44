// The table-driven encoder with the arithmetic/logic group, MOV, LEA, LDS,
// LES, IN and OUT, and the explanation of a failed form.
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

std::string rest_after(const std::string& line, std::size_t n) { return line.size() > n ? line.substr(n) : std::string(); }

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
  const auto d = static_cast<std::uint16_t>(op.value.empty() ? 0 : evalExpr(op.value, 0));
  if (row == 6) push_word(out, d);
  else if (row >= 16) push_word(out, d);
  else if (row >= 8) out.push_back(static_cast<std::uint8_t>(d));
  return true;
}

bool Assembler::encode_by_form_table(const std::string& key, const FormOperands& o) {
  const int row = find_instruction_form(key);
  if (row < 0) {
    err(cMT("not found in symbol table:") + " " + key, key);
    return false;
  }
  const InstructionForm& f = instruction_form_table()[static_cast<std::size_t>(row)];
  const std::int32_t immediate = o.immediate;
  int op = 0;
  if (f.opcode.size() >= 2 && f.opcode[1] == 'r') {
    // "9r": the register number in the low digit.
    const char c = f.opcode[0];
    op = (is_digit(c) ? c - '0' : up(c) - 'A' + 10) * 16 + (immediate & 7);
  } else {
    for (char c : f.opcode) op = op * 16 + (is_digit(c) ? c - '0' : up(c) - 'A' + 10);
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(8);
  std::string_view second_word = f.second;
  if (f.plus_register) {
    op += o.plus < 0 ? 0 : o.plus;
    second_word = f.third;
  }
  bytes.push_back(static_cast<std::uint8_t>(op));
  if (second_word == "iw") {
    push_word(bytes, immediate);
  } else if (second_word == "ib") {
    bytes.push_back(to_unsigned_byte(immediate));
  } else if (second_word == "/r" || (second_word.size() == 2 && second_word[0] == '/')) {
    const int column = second_word == "/r" ? o.reg : second_word[1] - '0';
    if (o.rm == nullptr || !encode_rm(column, *o.rm, bytes)) {
      if (o.rm == nullptr) fatal(cMT("wrong addressing:") + " " + key, key);
      return false;
    }
  }
  if (!f.plus_register) {
    if (f.third == "ib") bytes.push_back(to_unsigned_byte(immediate));
    else if (f.third == "iw") push_word(bytes, immediate);
  }
  emit_code(bytes);
  if (o.relocate) add_relocation();
  return true;
}

std::string Assembler::seg_operand(const std::string& name) const {
  // Only a name stands in a segment. A number or an expression goes on as
  // written, "seg" and all, which no operand test and no evaluation takes:
  // it is reported as a name that is no symbol is, never read as its value.
  if (!is_name(name)) return "seg " + name;
  const std::string segment = get_var_segment(name);
  if (segment == "(NOSEG)") return "CS";
  // A segment is its own segment.
  if (segment == "(ITSELF)") return name;
  // No symbol: the name goes on as written, so the operand tests meet it as
  // the undefined name it is instead of a segment 0.
  if (segment == "0") return name;
  return segment;
}

Operand Assembler::with_chars_replaced(const Operand& op) {
  Operand o = op;
  if (o.kind == Operand::Kind::Value || o.kind == Operand::Kind::Memory) o.value = replace_char_consts(o.value);
  return o;
}

void Assembler::compile_ALU(const std::string& line, const std::string& mnemonic, const Operands& ops) {
  const std::string text = rest_after(line, mnemonic.size());
  if (ops.size() < 2) {
    fatal(cMT("not enough operands for") + " " + mnemonic, mnemonic);
    return;
  }
  const Operand a = with_chars_replaced(ops[0]), b = with_chars_replaced(ops[1]);
  std::string key;
  FormOperands f;
  bool prefix = true;
  auto eval_b = [&] { f.immediate = evalExpr(b.value, 0); };
  if (a.is_register("AL") && is_immediate_byte(b)) {
    key = "AL,ib", prefix = false, eval_b();
  } else if (a.is_register("AX") && is_word_immediate(b)) {
    key = "AX,iw", prefix = false, eval_b();
  } else if (a.is_register(1) && rm_row(b, 1) != -1) {
    key = "rb,eb", f.reg = a.reg, f.rm = &b;
  } else if (a.is_register(2) && rm_row(b, 2) != -1) {
    key = "rw,ew", f.reg = a.reg, f.rm = &b;
  } else if (rm_row(a, 1) != -1 && is_immediate_byte(b)) {
    key = "eb,ib", f.rm = &a, eval_b();
  } else if (rm_row(a, 1) != -1 && b.is_register(1)) {
    key = "eb,rb", f.reg = b.reg, f.rm = &a;
  } else if (rm_row(a, 2) != -1 && b.is_register(2)) {
    key = "ew,rw", f.reg = b.reg, f.rm = &a;
  } else if (rm_row(a, 2) != -1 && mnemonic != "TEST" && is_signed_byte_immediate(b)) {
    key = "ew,ib", f.rm = &a, eval_b();
  } else if (rm_row(a, 2) != -1 && is_word_immediate(b)) {
    key = "ew,iw", f.rm = &a, eval_b();
  } else {
    fatal(cMT("wrong parameters:") + " " + mnemonic + " " + text, text);
    report_operand_mismatch(a, b);
    return;
  }
  if (prefix && f.rm != nullptr) emit_override(*f.rm);
  f.relocate = b.kind == Operand::Kind::Value && contsegname(b.value);
  encode_by_form_table(mnemonic + " " + key, f);
}

void Assembler::compile_MOV(const std::string& line, const Operands& ops) {
  const std::string text = rest_after(line, 3);
  if (ops.size() < 2) err(cMT("insufficient operands for MOV"), text);
  Operand a = with_chars_replaced(operand(ops, 0)), b = with_chars_replaced(operand(ops, 1));
  if (b.kind == Operand::Kind::Value && b.seg && istarts(b.value, "seg ")) {
    // "seg NAME": the operand it stands for (a segment's name, or CS), read
    // as any operand is; the student's text stays for the messages.
    const std::string stands_for = seg_operand(trim(b.value.substr(4)));
    std::string written = std::move(b.text);
    b = operand_of(read_operand(stands_for), stands_for);
    b.text = std::move(written);
  }
  std::string key;
  FormOperands f;
  const Operand* prefix_of = nullptr;
  const bool vA = is_simple_variable(a), vB = is_simple_variable(b);
  const int sA = vA ? memory_size(a) : 0, sB = vB ? memory_size(b) : 0;
  auto seg_rule = [&](std::string_view s) {
    if (!a.is_register(s)) return false;
    if (b.kind != Operand::Kind::Register && rm_row(b, 2) != -1) {
      key = std::string(s) + ",mw", f.rm = &b, prefix_of = &b;
      return true;
    }
    if (b.is_register(2)) {
      key = std::string(s) + ",rw", f.rm = &b;
      return true;
    }
    return false;
  };
  // The accumulator forms take a direct address of their size (or of none).
  if (a.is_register("AL") && vB && (sB == 0 || sB == 1)) {
    key = "AL,xb", f.immediate = direct_address(b), prefix_of = &b;
  } else if (a.is_register("AX") && vB && (sB == 0 || sB == 2)) {
    key = "AX,xw", f.immediate = direct_address(b), prefix_of = &b;
  } else if (seg_rule("DS") || seg_rule("ES") || seg_rule("SS")) {
  } else if (b.is_register("AL") && vA && (sA == 0 || sA == 1)) {
    key = "xb,AL", f.immediate = direct_address(a), prefix_of = &a;
  } else if (b.is_register("AX") && vA && (sA == 0 || sA == 2)) {
    key = "xw,AX", f.immediate = direct_address(a), prefix_of = &a;
  } else if (a.is_register(1) && is_immediate_byte(b)) {
    key = "rb,ib", f.immediate = evalExpr(b.value, 0), f.plus = a.reg;
  } else if (a.is_register(1) && rm_row(b, 1) != -1) {
    key = "rb,eb", f.reg = a.reg, f.rm = &b, prefix_of = &b;
  } else if (a.is_register(2) && is_word_immediate(b)) {
    key = "rw,iw", f.plus = a.reg;
    f.immediate = evalExpr(b.value, 0);
    if (overflow_flag) {
      overflow_flag = false;
      err(cMT("cannot be evaluated:") + " " + trim(b.text), b.text);
      if (is_expression_too_long(b.value)) err(cMT("expression is too long:") + " " + trim(b.text), b.text);
      else err(cMT("undefined variable or over 16 bits"), b.text);
    }
  } else if (a.is_register(2) && rm_row(b, 2) != -1) {
    key = "rw,ew", f.reg = a.reg, f.rm = &b, prefix_of = &b;
  } else {
    // Rules 11 to 16, tried once more with a value as the first operand's address.
    for (int attempt = 0; attempt < 2 && key.empty(); ++attempt) {
      if (rm_row(a, 1) != -1 && is_immediate_byte(b)) {
        key = "eb,ib", f.rm = &a, f.immediate = evalExpr(b.value, 0);
      } else if (rm_row(a, 2) != -1 && is_word_immediate(b)) {
        key = "ew,iw", f.rm = &a, f.immediate = evalExpr(b.value, 0);
      } else if (rm_row(a, 1) != -1 && b.is_register(1)) {
        key = "eb,rb", f.reg = b.reg, f.rm = &a;
      } else if (rm_row(a, 2) != -1 && b.kind == Operand::Kind::Register && b.reg_width == 3) {
        key = "ew," + b.reg_name, f.rm = &a;
      } else if (rm_row(a, 2) != -1 && b.is_register(2)) {
        key = "ew,rw", f.reg = b.reg, f.rm = &a;
      } else if (attempt == 0 && is_word_immediate(a)) {
        const std::int16_t at = evalExpr(a.value, 0);
        if (overflow_flag) {
          overflow_flag = false;
          err(cMT("first operand must be a register or a memory location"), a.text);
        }
        a.kind = Operand::Kind::Memory;
        a.brackets = true;
        a.offset = a.seg = false;
        a.value = std::to_string(at);
        continue;
      } else {
        break;
      }
      prefix_of = f.rm;
    }
    if (key.empty()) {
      fatal(cMT("wrong parameters:") + " MOV " + text, text);
      report_operand_mismatch(a, b);
      return;
    }
  }
  if (prefix_of != nullptr) emit_override(*prefix_of);
  f.relocate = b.kind == Operand::Kind::Value && contsegname(b.value);
  encode_by_form_table("MOV " + key, f);
}

void Assembler::compile_LEA(const std::string& line, const Operands& ops) {
  const std::string text = rest_after(line, 3);
  if (ops.size() < 2) err(cMT("not enough operands for") + " LEA", "lea");
  const Operand& a = operand(ops, 0);
  const Operand b = with_chars_replaced(operand(ops, 1));
  // LEA of a value loads it with MOV.
  auto mov_value = [&](std::string value) {
    Operand v;
    v.kind = Operand::Kind::Value;
    v.value = std::move(value);
    v.text = b.text;
    compile_MOV(line, {a, v});
  };
  if (b.kind == Operand::Kind::Value && contsegname(b.value)) {
    compile_MOV(line, {a, b});
    return;
  }
  const bool a16 = a.is_register(2);
  if (is_simple_variable(b) && a16) {
    emit_override(b);
    mov_value(std::to_string(direct_address(b)));
  } else if (b.kind != Operand::Kind::Register && rm_row(b, 0) != -1 && a16) {
    // The address, whatever the size of the memory there.
    emit_override(b);
    FormOperands f;
    f.rm = &b, f.reg = a.reg;
    encode_by_form_table("LEA rw,m", f);
  } else if (b.kind == Operand::Kind::Value && get_symbol_size(b.value) == -1 && a16) {
    mov_value(std::to_string(get_var_offset(b.value, -1)));
  } else if ((a16 && b.is_register(2)) || (a.is_register(1) && b.is_register(1))) {
    compile_MOV(line, {a, b});
  } else {
    fatal(cMT("wrong parameters:") + " LEA " + text, text);
    report_operand_mismatch(a, b);
  }
}

void Assembler::compile_LDS_LES(const std::string& line, const std::string& mnemonic, const Operands& ops) {
  const std::string text = rest_after(line, mnemonic.size());
  if (ops.size() < 2) err(cMT("not enough operands for") + " " + mnemonic, mnemonic);
  const Operand& a = operand(ops, 0);
  const Operand b = with_chars_replaced(operand(ops, 1));
  // A far pointer in memory: a double word, written "dword" (never "dw."), or memory of no size.
  if (a.is_register(2) && b.kind != Operand::Kind::Register && !(b.size == 4 && b.size_dotted) &&
      rm_row(b, 0) != -1) {
    emit_override(b);
    FormOperands f;
    f.rm = &b, f.reg = a.reg;
    encode_by_form_table(mnemonic + " rw,ed", f);
    return;
  }
  fatal(cMT("wrong parameters:") + " " + mnemonic + " " + text, text);
}

void Assembler::compile_IN(const std::string& line, const Operands& ops) {
  const Operand& a = operand(ops, 0);
  const Operand& b = operand(ops, 1);
  auto fail = [&](std::string_view m) { fatal(line + " - " + cMT(m), line); };
  if (a.is_register("AL") && b.is_register("DX")) return emit_code({0xEC});
  if (a.is_register("AX") && b.is_register("DX")) return emit_code({0xED});
  if (!is_immediate_byte(b)) {
    if (b.is_register("AL") || b.is_register("AX")) return fail("second operand cannot be AL or AX!");
    if (!a.is_register("AL") && !a.is_register("AX")) return fail("first operand can be AL or AX only!");
    return fail("first operand (port) should be 0..255 or DX.");
  }
  const std::uint8_t port = to_unsigned_byte(evalExpr(b.value, 0));
  if (a.is_register("AL")) return emit_code({0xE4, port});
  if (a.is_register("AX")) return emit_code({0xE5, port});
  fail("first parameter can be AL or AX only.");
}

void Assembler::compile_OUT(const std::string& line, const Operands& ops) {
  const Operand& a = operand(ops, 0);
  const Operand& b = operand(ops, 1);
  auto fail = [&](std::string_view m) { fatal(line + " - " + cMT(m), line); };
  if (a.is_register("DX") && b.is_register("AL")) return emit_code({0xEE});
  if (a.is_register("DX") && b.is_register("AX")) return emit_code({0xEF});
  if (!is_immediate_byte(a)) {
    if (a.is_register("AL") || a.is_register("AX")) return fail("first operand cannot be AL or AX!");
    if (!b.is_register("AL") && !b.is_register("AX")) return fail("second operand can be AL or AX only!");
    return fail("First operand (port) should be 0..255 or DX.");
  }
  const std::uint8_t port = to_unsigned_byte(evalExpr(a.value, 0));
  if (b.is_register("AL")) return emit_code({0xE6, port});
  if (b.is_register("AX")) return emit_code({0xE7, port});
  fail("second parameter can be AL or AX only.");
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
  if (aseg || bseg) return plain("wrong use of segment register");
  if (is_word_immediate(a)) return plain("first operand cannot be an immediate value");
  if ((abyte() || aword()) && (bbyte() || bword())) {
    err(cMT("memory to memory is not allowed for 8086:") + "  ", a.text);
    err(cMT("use general register to hold intermediate result."), a.text);
    return;
  }
  auto known = [&](const Operand& x) {
    return x.kind == Operand::Kind::Register || (x.kind == Operand::Kind::Memory && rm_row(x, 0) != -1) ||
           (x.kind == Operand::Kind::Value && (is_immediate(x.value, 0, current_radix) || is_simple_variable(x)));
  };
  if (!known(a)) return plain(cMT("probably it's an undefined var:") + " " + a.text);
  if (!known(b) && b.kind != Operand::Kind::None)
    return plain(cMT("probably no zero prefix for hex; or no 'h' suffix; or wrong addressing; or undefined var:") +
                 " " + b.text);
}

}  // namespace zx
