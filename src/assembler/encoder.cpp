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

std::string field(const std::string& text, int n) {
  const std::string f = field_at(text, n, ',');
  return f == kNoWord ? f : trim(f);
}

TwoOperands split_operands(const std::string& text) { return {field(text, 0), field(text, 1)}; }

void push_word(std::vector<std::uint8_t>& out, std::int64_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  out.push_back(static_cast<std::uint8_t>((u >> 8) & 0xFF));
}

std::string rest_after(const std::string& line, std::size_t n) { return line.size() > n ? line.substr(n) : std::string(); }

}  // namespace

bool Assembler::encode_rm(std::string_view column, const std::string& op, std::vector<std::uint8_t>& out) {
  bool ok = false;
  if (is_simple_variable(op)) {
    const std::uint8_t m = getTableEA_byte(column, kModeDirect, &ok);
    if (ok) {
      out.push_back(m);
      push_word(out, get_var_offset(op, -1));
    }
  } else if (get_reg16_index(op) >= 0) {
    out.push_back(getTableEA_byte(column, "ew=" + upper(op), &ok));
  } else if (get_reg8_index(op) >= 0) {
    out.push_back(getTableEA_byte(column, "eb=" + upper(op), &ok));
  } else {
    const std::string mode = describe_EA(op);
    const std::uint8_t m = getTableEA_byte(column, mode, &ok);
    if (ok) {
      out.push_back(m);
      const auto d = static_cast<std::uint16_t>(evalExpr(op, 0));
      const auto sd = static_cast<std::int16_t>(d);
      if (mode == kModeDirect) {
        push_word(out, d);
      } else if (d == 0 && mode != kModeBPd8) {
      } else if (sd >= -128 && sd <= 127) {
        out.push_back(static_cast<std::uint8_t>(sd));
      } else {
        push_word(out, d);
      }
    }
  }
  if (!ok) {
    // No addressing mode: never let the failed look-up pass for the byte 00h.
    fatal(cMT("wrong addressing:") + " " + op, op);
    return false;
  }
  return true;
}

bool Assembler::encode_by_form_table(const std::string& key, const std::string& first, const std::string& second,
                                     std::int32_t immediate, const std::string& rm, const std::string& reg) {
  const int row = find_instruction_form(key);
  if (row < 0) {
    err(cMT("not found in symbol table:") + " " + key, key);
    return false;
  }
  const InstructionForm& f = instruction_form_table()[static_cast<std::size_t>(row)];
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
    const int idx = f.second == "rw" ? get_reg16_index(first) : get_reg8_index(first);
    op += idx < 0 ? 0 : idx;
    second_word = f.third;
  }
  bytes.push_back(static_cast<std::uint8_t>(op));
  if (second_word == "iw") {
    push_word(bytes, immediate);
  } else if (second_word == "ib") {
    bytes.push_back(to_unsigned_byte(immediate));
  } else if (second_word == "/r") {
    if (!encode_rm(reg, rm, bytes)) return false;
  } else if (second_word.size() == 2 && second_word[0] == '/') {
    if (!encode_rm(second_word.substr(1), rm, bytes)) return false;
  }
  if (!f.plus_register) {
    if (f.third == "ib") bytes.push_back(to_unsigned_byte(immediate));
    else if (f.third == "iw") push_word(bytes, immediate);
  }
  emit_code(bytes);
  if (contsegname(second)) add_relocation();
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

void Assembler::compile_ALU(const std::string& line, const std::string& mnemonic) {
  const std::string text = replace_char_consts(rest_after(line, mnemonic.size()));
  const auto [a, b] = split_operands(text);
  if (a == kNoWord || b == kNoWord) {
    fatal(cMT("not enough operands for") + " " + mnemonic, mnemonic);
    return;
  }
  const std::string A = upper(a);
  std::string key, rm, reg;
  std::int32_t imm = 0;
  bool prefix = true;
  auto eval_b = [&] { imm = evalExpr(b, 0); };
  if (A == "AL" && is_immediate_byte(b)) {
    key = "AL,ib", prefix = false, eval_b();
  } else if (A == "AX" && is_word_immediate(b)) {
    key = "AX,iw", prefix = false, eval_b();
  } else if (get_reg8_index(a) >= 0 && get_EA_index_byte(b) != -1) {
    key = "rb,eb", reg = a, rm = b;
  } else if (get_reg16_index(a) >= 0 && get_EA_index_word(b) != -1) {
    key = "rw,ew", reg = a, rm = b;
  } else if (get_EA_index_byte(a) != -1 && is_immediate_byte(b)) {
    key = "eb,ib", rm = a, eval_b();
  } else if (get_EA_index_byte(a) != -1 && get_reg8_index(b) >= 0) {
    key = "eb,rb", reg = b, rm = a;
  } else if (get_EA_index_word(a) != -1 && get_reg16_index(b) >= 0) {
    key = "ew,rw", reg = b, rm = a;
  } else if (get_EA_index_word(a) != -1 && mnemonic != "TEST" && is_signed_byte_immediate(b)) {
    key = "ew,ib", rm = a, eval_b();
  } else if (get_EA_index_word(a) != -1 && is_word_immediate(b)) {
    key = "ew,iw", rm = a, eval_b();
  } else {
    fatal(cMT("wrong parameters:") + " " + mnemonic + " " + text, text);
    report_operand_mismatch(a, b);
    return;
  }
  if (prefix) emit_segment_prefix(rm);
  encode_by_form_table(mnemonic + " " + key, a, b, imm, rm, reg);
}

void Assembler::compile_MOV(const std::string& line) {
  const std::string text = replace_char_consts(rest_after(line, 3));
  auto [a, b] = split_operands(text);
  if (a == kNoWord || b == kNoWord) err(cMT("insufficient operands for MOV"), text);
  if (b != kNoWord && istarts(b, "seg ")) b = seg_operand(trim(b.substr(4)));
  std::string key, rm, reg, prefix_of;
  std::int32_t imm = 0;
  const std::string A = upper(a), B = upper(b);
  const bool vA = is_simple_variable(a), vB = is_simple_variable(b);
  const std::int16_t sA = vA ? get_symbol_size(a) : 0, sB = vB ? get_symbol_size(b) : 0;
  auto seg_rule = [&](const std::string& s) {
    if (A != s) return false;
    if (is_word_memory_operand(b)) {
      key = s + ",mw", rm = b, prefix_of = b;
      return true;
    }
    if (get_reg16_index(b) >= 0) {
      key = s + ",rw", rm = b;
      return true;
    }
    return false;
  };
  if (A == "AL" && vB && sB != 2) {
    key = "AL,xb", imm = get_var_offset(b, -1), prefix_of = b;
  } else if (A == "AX" && vB && sB != 1) {
    key = "AX,xw", imm = get_var_offset(b, -1), prefix_of = b;
  } else if (seg_rule("DS") || seg_rule("ES") || seg_rule("SS")) {
  } else if (B == "AL" && vA && sA != 2) {
    key = "xb,AL", imm = get_var_offset(a, -1), prefix_of = a;
  } else if (B == "AX" && vA && sA != 1) {
    key = "xw,AX", imm = get_var_offset(a, -1), prefix_of = a;
  } else if (get_reg8_index(a) >= 0 && is_immediate_byte(b) && !vB) {
    key = "rb,ib", imm = evalExpr(b, 0);
  } else if (get_reg8_index(a) >= 0 && get_EA_index_byte(b) != -1) {
    key = "rb,eb", reg = a, rm = b, prefix_of = b;
  } else if (get_reg16_index(a) >= 0 && is_word_immediate(b) && !vB) {
    key = "rw,iw";
    imm = evalExpr(b, 0);
    if (overflow_flag) {
      overflow_flag = false;
      err(cMT("cannot be evaluated:") + " " + trim(b), b);
      if (is_expression_too_long(b)) err(cMT("expression is too long:") + " " + trim(b), b);
      else err(cMT("undefined variable or over 16 bits"), b);
    }
  } else if (get_reg16_index(a) >= 0 && get_EA_index_word(b) != -1) {
    key = "rw,ew", reg = a, rm = b, prefix_of = b;
  } else {
    // Rules 11 to 16, tried once more with a bracketed first operand.
    for (int attempt = 0; attempt < 2 && key.empty(); ++attempt) {
      if (get_EA_index_byte(a) != -1 && is_immediate_byte(b)) {
        key = "eb,ib", rm = a, imm = evalExpr(b, 0);
      } else if (get_EA_index_word(a) != -1 && is_word_immediate(b)) {
        key = "ew,iw", rm = a, imm = evalExpr(b, 0);
      } else if (get_EA_index_byte(a) != -1 && get_reg8_index(b) >= 0) {
        key = "eb,rb", reg = b, rm = a;
      } else if (get_EA_index_word(a) != -1 && (B == "CS" || B == "DS" || B == "ES" || B == "SS")) {
        key = "ew," + B, rm = a;
      } else if (get_EA_index_word(a) != -1 && get_reg16_index(b) >= 0) {
        key = "ew,rw", reg = b, rm = a;
      } else if (attempt == 0 && a != kNoWord && is_word_immediate(a)) {
        a = "[" + std::to_string(evalExpr(a, 0)) + "]";
        if (overflow_flag) {
          overflow_flag = false;
          err(cMT("first operand must be a register or a memory location"), a);
        }
        continue;
      } else {
        break;
      }
      prefix_of = rm;
    }
    if (key.empty()) {
      fatal(cMT("wrong parameters:") + " MOV " + text, text);
      report_operand_mismatch(a, b);
      return;
    }
  }
  if (!prefix_of.empty()) emit_segment_prefix(prefix_of);
  encode_by_form_table("MOV " + key, a, b, imm, rm, reg);
}

void Assembler::compile_LEA(const std::string& line) {
  const std::string text = rest_after(line, 3);
  std::string a = field(text, 0), b = field(text, 1);
  if (a == kNoWord || b == kNoWord) err(cMT("not enough operands for") + " LEA", "lea");
  if (b != kNoWord) b = replace_char_consts(b);
  if (contsegname(b)) {
    compile_MOV("MOV " + a + "," + b);
    return;
  }
  const bool a16 = get_reg16_index(a) >= 0;
  if (is_simple_variable(b) && a16) {
    compile_MOV("MOV " + a + "," + std::to_string(get_var_offset(b, -1)));
  } else if (is_memory_operand(b) && a16) {
    emit_segment_prefix(b);
    encode_by_form_table("LEA rw,m", a, b, 0, b, a);
  } else if (get_symbol_size(b) == -1 && a16) {
    compile_MOV("MOV " + a + "," + std::to_string(get_var_offset(b, -1)));
  } else if ((a16 && get_reg16_index(b) >= 0) || (get_reg8_index(a) >= 0 && get_reg8_index(b) >= 0)) {
    compile_MOV("MOV " + a + "," + b);
  } else {
    fatal(cMT("wrong parameters:") + " LEA " + text, text);
    report_operand_mismatch(a, b);
  }
}

void Assembler::compile_LDS_LES(const std::string& line, const std::string& mnemonic) {
  const std::string text = rest_after(line, mnemonic.size());
  std::string a = field(text, 0), b = field(text, 1);
  if (b != kNoWord) b = replace_char_consts(b);
  for (int round = 0; round < 3; ++round) {
    if (a == kNoWord || b == kNoWord) err(cMT("not enough operands for") + " " + mnemonic, mnemonic);
    if ((get_EA_index_word(b) != -1 || get_EA_index_byte(b) != -1) && get_reg16_index(a) >= 0) {
      emit_segment_prefix(b);
      encode_by_form_table(mnemonic + " rw,ed", a, b, 0, b, a);
      return;
    }
    if (icontains(a, "dword")) {
      const auto p = ifind(a, "dword");
      a = a.substr(0, p) + "word" + a.substr(p + 5);
    } else if (icontains(b, "dword")) {
      const auto p = ifind(b, "dword");
      b = b.substr(0, p) + "word" + b.substr(p + 5);
    } else {
      break;
    }
  }
  fatal(cMT("wrong parameters:") + " " + mnemonic + " " + text, text);
}

void Assembler::compile_IN(const std::string& line) {
  const std::string text = rest_after(line, 2);
  const std::string A = upper(field(text, 0)), B = upper(field(text, 1));
  auto fail = [&](std::string_view m) { fatal(line + " - " + cMT(m), line); };
  if (A == "AL" && B == "DX") return emit_code({0xEC});
  if (A == "AX" && B == "DX") return emit_code({0xED});
  if (!is_immediate_byte(B)) {
    if (B == "AL" || B == "AX") return fail("second operand cannot be AL or AX!");
    if (A != "AL" && A != "AX") return fail("first operand can be AL or AX only!");
    return fail("first operand (port) should be 0..255 or DX.");
  }
  const std::uint8_t port = to_unsigned_byte(evalExpr(B, 0));
  if (A == "AL") return emit_code({0xE4, port});
  if (A == "AX") return emit_code({0xE5, port});
  fail("first parameter can be AL or AX only.");
}

void Assembler::compile_OUT(const std::string& line) {
  const std::string text = rest_after(line, 3);
  const std::string A = upper(field(text, 0)), B = upper(field(text, 1));
  auto fail = [&](std::string_view m) { fatal(line + " - " + cMT(m), line); };
  if (A == "DX" && B == "AL") return emit_code({0xEE});
  if (A == "DX" && B == "AX") return emit_code({0xEF});
  if (!is_immediate_byte(A)) {
    if (A == "AL" || A == "AX") return fail("first operand cannot be AL or AX!");
    if (B != "AL" && B != "AX") return fail("second operand can be AL or AX only!");
    return fail("First operand (port) should be 0..255 or DX.");
  }
  const std::uint8_t port = to_unsigned_byte(evalExpr(A, 0));
  if (B == "AL") return emit_code({0xE6, port});
  if (B == "AX") return emit_code({0xE7, port});
  fail("second parameter can be AL or AX only.");
}

void Assembler::report_operand_mismatch(const std::string& a, const std::string& b) {
  const bool a8 = get_reg8_index(a) >= 0, a16 = get_reg16_index(a) >= 0;
  const bool b8 = get_reg8_index(b) >= 0, b16 = get_reg16_index(b) >= 0;
  const bool aseg = get_segreg_index(a) >= 0, bseg = get_segreg_index(b) >= 0;
  auto abyte = [&] { return get_EA_index_byte(a) != -1; };
  auto aword = [&] { return get_EA_index_word(a) != -1; };
  auto bbyte = [&] { return get_EA_index_byte(b) != -1; };
  auto bword = [&] { return get_EA_index_word(b) != -1; };
  auto mismatch = [&](std::string_view m) { err(cMT("operands do not match:") + " " + cMT(m) + " ", a); };
  auto plain = [&](std::string_view m) { err(cMT(m) + " ", a); };
  const std::string A = upper(a), B = upper(b);
  if (a8 && b16) return mismatch("8 bit and 16 bit register");
  if (b8 && a16) return mismatch("16 bit and 8 bit register");
  if (a16 && bbyte()) return mismatch("16 bit register and 8 bit address");
  if (abyte() && b16) return mismatch("8 bit address and 16 bit register");
  if (a8 && bword()) return mismatch("8 bit register and 16 bit address (add 'b.' before parameter)");
  if (b8 && aword()) return mismatch("16 bit address and 8 bit register (add 'b.' before parameter)");
  if (is_word_immediate(b) && (a8 || abyte())) return mismatch("second operand is over 8 bits!");
  if (aseg && is_word_immediate(b)) return plain("cannot use segment register with an immediate value");
  if (aseg && bseg) return plain("segment registers cannot go together!");
  if (A == "CS") return plain("CS cannot be modified directly (use far JMP or CALL)");
  if (A == "IP") return plain("IP cannot be modified directly (use JMP or CALL)");
  if (B == "IP") return plain("cannot get value of IP register (use POP after CALL)");
  if (aseg || bseg) return plain("wrong use of segment register");
  if (is_word_immediate(a)) return plain("first operand cannot be an immediate value");
  if ((abyte() || aword()) && (bbyte() || bword())) {
    err(cMT("memory to memory is not allowed for 8086:") + "  ", a);
    err(cMT("use general register to hold intermediate result."), a);
    return;
  }
  auto known = [&](const std::string& x) {
    return is_immediate(x, 0, current_radix) || get_reg16_index(x) >= 0 || get_reg8_index(x) >= 0 ||
           is_simple_variable(x);
  };
  if (!known(a)) return plain(cMT("probably it's an undefined var:") + " " + a);
  const std::string bt = trim(b);
  if (!known(b) && !b.empty() && b != kNoWord && bt != "\r" && bt != "\t")
    return plain(cMT("probably no zero prefix for hex; or no 'h' suffix; or wrong addressing; or undefined var:") +
                 " " + b);
}

}  // namespace zx
