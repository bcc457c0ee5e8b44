// Control transfers: conditional jumps and loops, JMP, CALL, RET and INT.
#include "assembler/assembler.h"
#include "assembler/operand_reader.h"
#include "assembler/tables.h"
#include "assembler/text_util.h"
#include "foundation/convert.h"
#include "foundation/lang.h"

namespace zx {

using namespace asmtext;

namespace {

std::string rest_after(const std::string& line, std::size_t n) { return line.size() > n ? line.substr(n) : std::string(); }

void push_word(std::vector<std::uint8_t>& out, std::int64_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  out.push_back(static_cast<std::uint8_t>((u >> 8) & 0xFF));
}

// The ModR/M byte of a direct address with reg-field `column`.
std::uint8_t modrm_direct(int column) { return static_cast<std::uint8_t>((column << 3) | 6); }

bool fits_short(std::int32_t s) { return s >= -128 && s <= 127; }

std::string colon_field(const std::string& x, int n) {
  const std::string f = get_field(x, n, ":", false);
  return f == kNoWord ? std::string() : trim(f);
}

// A segment a label can stand in: not the text before the first SEGMENT, not
// the one after an ENDS, not a segment's own row.
bool named_segment(std::string_view s) { return !s.empty() && s != "(NOSEG)" && s != "(ITSELF)" && s != "0"; }

}  // namespace

bool Assembler::in_other_segment(std::string_view label) {
  // The first fill knows no ENDS: it gives a label after an ENDS the segment
  // before it, where every later table has none. Such a label is in no named
  // segment, so an answer "the same segment" holds in every pass, and a line
  // that found another one reported it and is never recorded.
  if (!named_segment(current_segment_name)) return false;
  // Every label the target names ("far_l+1", "[far_l]", "word ptr far_l").
  bool other = false;
  const UpperText u(label);
  for_each_word(u.view(), kBreakSet, [&](std::string_view w) {
    const std::int32_t r = primary_symbol_table.find(w);
    if (r < 0 || primary_symbol_table.row(r).size != kSizeLabel) return true;
    const std::string& segment = primary_symbol_table.row(r).segment;
    other = named_segment(segment) && !iequals(segment, current_segment_name);
    return !other;
  });
  return other;
}

void Assembler::report_other_segment(const std::string& line) {
  err(cMT("the label is in another segment (no near or short jump reaches it):") + " " + line, line);
}

bool Assembler::emit_far_to_label(std::uint8_t opcode, const std::string& label, const std::string& line) {
  // The holding segment as its SEGMENT line wrote it ("code"); the rows are
  // named in capitals.
  const std::int32_t r = primary_symbol_table.find(upper(get_var_segment(label)));
  if (r < 0 || primary_symbol_table.row(r).type != "SEGMENT") {
    fatal(cMT("cannot assemble far call."), line);
    return false;
  }
  std::vector<std::uint8_t> bytes{opcode};
  push_word(bytes, get_var_offset(label, -1));
  push_word(bytes, primary_symbol_table.row(r).offset);
  emit_code(bytes);
  add_relocation();
  return true;
}

std::uint8_t Assembler::get_JCC_opcode(std::string_view m) {
  for (const auto& e : JCC_TABLE)
    if (e.mnemonic == m) return e.opcode;
  return 255;
}

std::uint8_t Assembler::get_JCC_opcode_of_line(std::string_view line) {
  const auto w = tokens(line, " \t");
  return w.empty() ? 255 : get_JCC_opcode(upper(w[0]));
}

std::uint8_t Assembler::get_inverse_JCC(std::uint8_t o) {
  switch (o) {
    case 0x70: return 0x71;
    case 0x71: return 0x70;
    case 0x72: return 0x73;
    case 0x73: return 0x72;
    case 0x74: return 0x75;
    case 0x75: return 0x74;
    case 0x76: return 0x77;
    case 0x77: return 0x76;
    case 0x78: return 0x79;
    case 0x79: return 0x78;
    case 0x7A: return 0x7B;
    case 0x7B: return 0x7A;
    case 0x7C: return 0x7D;
    case 0x7D: return 0x7C;
    case 0x7E: return 0x7F;
    case 0x7F: return 0x7E;
    case 0xE0: return 0xE1;
    case 0xE1: return 0xE0;
    case 0xE2: return 0xE3;
    case 0xE3: return 0x75;
    default: return 0x00;
  }
}

namespace {

// A jump's target as a label: a value, or a direct address in brackets, that names a label.
}  // namespace

bool Assembler::names_label(const Operand& x) const {
  return (x.kind == Operand::Kind::Value || x.kind == Operand::Kind::Memory) && !x.value.empty() &&
         get_symbol_size(x.value) == kSizeLabel;
}

// A label with an address register ("jmp L[si]"): the register stands nowhere in a jump to a label.
bool Assembler::report_register_on_label(const Operand& x) {
  if (!x.has_address_register() && x.second_register.empty()) return false;
  fatal(unplaced_token_message(x.text, x.first_register), x.text);
  return true;
}

void Assembler::compile_JCC_LOOP(const std::string& raw, const Operands& ops) {
  const std::string line = trim(raw);
  const Operand& x = operand(ops, 0);
  if (x.kind == Operand::Kind::None && !x.trailing_colon) {
    fatal(cMT("label is requred:") + " " + line, line);
    return;
  }
  if (x.kind == Operand::Kind::None || x.kind == Operand::Kind::Register) {
    fatal(cMT("not valid label:") + " " + line, line);
    return;
  }
  if (x.distance == Operand::Distance::Far) {
    fatal(cMT("conditional jump cannot be FAR:") + " " + line, line);
    return;
  }
  const std::uint8_t o = get_JCC_opcode_of_line(line);
  std::int32_t D = 0;
  std::int16_t s = 0;
  const bool label = names_label(x);
  if (label) {
    if (report_register_on_label(x)) return;
    // An override written on the label ("cs:L") stands before the jump, as written.
    emit_override(x);
    if (in_other_segment(x.value)) return report_other_segment(line);
    D = label_distance(x.value);
    s = to_signed_int(D - 2);
  } else {
    const std::string& v = x.value;
    if (x.kind != Operand::Kind::Value || std::string_view("0123456789$").find(v[0]) == std::string_view::npos) {
      fatal(cMT("undeclared label:") + " " + line, line);
      return;
    }
    const std::string rest = v[0] == '$' ? v.substr(1) : v;
    if (!is_immediate(rest, 0, current_radix)) {
      // A target that is neither a label nor a number is never dropped silently.
      fatal(cMT("wrong parameters:") + " " + line, line);
      return;
    }
    s = evalExpr(rest + "-2", 0);
    if (!fits_short(s)) {
      err(cMT("conditional jump is out of range:") + " " + line, line);
      err(cMT("allowed values are from -128 to 127. (0-FF)"), line);
      return;
    }
  }
  const bool loop_family = o == 0xE0 || o == 0xE1 || o == 0xE2 || o == 0xE3;
  const std::uint8_t near_length = loop_family ? 7 : 5;
  if (label ? short_jump_reaches(D) && !jump_held_near() : fits_short(s)) {
    emit_code({o, static_cast<std::uint8_t>(s)});
    if (label) note_jump_forms(2, near_length, 2);
    return;
  }
  if (!labels_placed()) {
    // The label has no offset yet: hold the short form's room and run another pass.
    placeholder_emitted = true;
    emit_code({0x90, 0x90});
    note_jump_forms(2, near_length, 2);
    return;
  }
  std::vector<std::uint8_t> bytes;
  if (loop_family) {
    // LOOPxx/JCXZ keep their own test: taken -> the near jump, else skip it.
    bytes = {o, 0x02, 0xEB, 0x03, 0xE9};
  } else {
    bytes = {get_inverse_JCC(o), 0x03, 0xE9};
  }
  push_word(bytes, to_signed_int(D - static_cast<std::int32_t>(bytes.size()) - 2));
  emit_code(bytes);
  note_jump_forms(2, near_length, near_length);
}

bool Assembler::short_jump_reaches(std::int32_t distance) { return fits_short(to_signed_int(distance - 2)); }

void Assembler::compile_JMP(const std::string& line, const Operands& ops) {
  const Operand& x = operand(ops, 0);
  // FAR, DWORD or DW. (or a DD variable) through memory: the far jump; NEAR: a word.
  const bool far = x.distance == Operand::Distance::Far;
  std::int32_t D = 0;
  bool to_label = false;
  if (names_label(x)) {
    if (report_register_on_label(x)) return;
    // An override written on the label ("cs:L") stands before the jump, as written.
    emit_override(x);
    if (in_other_segment(x.value)) {
      // Another segment: only the far jump reaches it, with the segment relocated.
      if (far) emit_far_to_label(0xEA, x.value, line);
      else report_other_segment(line);
      return;
    }
    D = label_distance(x.value);
    to_label = true;
  } else if (x.kind == Operand::Kind::Value && !x.value.empty() && x.value[0] == '$') {
    D = evalExpr(x.value.substr(1) + "-2", 0) + 2;
  } else if (x.kind == Operand::Kind::Register || ((x.kind != Operand::Kind::Value || !x.colon) && rm_row(x, 0) != -1)) {
    const int size = x.kind == Operand::Kind::Register ? 2 : x.distance == Operand::Distance::Near ? 2 : memory_size(x);
    if (x.kind == Operand::Kind::Register ? !x.is_register(2) : size != 0 && size != 2 && size != 4) {
      fatal(cMT("wrong parameters:") + " " + line, line);
      return;
    }
    emit_override(x);
    std::vector<std::uint8_t> bytes{0xFF};
    // Through a double word (a DD variable, DWORD, DW.) the jump is far.
    if (encode_rm(far || size == 4 ? 5 : 4, x, bytes)) emit_code(bytes);
    return;
  } else if (x.kind == Operand::Kind::Value && x.colon) {
    if (!emit_far_to_address(0xEA, x.value)) fatal(cMT("wrong parameters:") + " " + line, line);
    return;
  } else if (x.kind == Operand::Kind::Value && is_immediate(x.value, 0, current_radix)) {
    D = to_unsigned_int(evalExpr(x.value, 0)) - offset_in_segment();
  } else {
    fatal(cMT("wrong parameters:") + " " + line, line);
    return;
  }
  const std::int16_t s = to_signed_int(D - 2);
  if (short_jump_reaches(D) && !(to_label && jump_held_near())) {
    emit_code({0xEB, static_cast<std::uint8_t>(s)});
    if (to_label) note_jump_forms(2, 3, 2);
  } else {
    std::vector<std::uint8_t> bytes{0xE9};
    push_word(bytes, to_signed_int(D - 3));
    emit_code(bytes);
    if (to_label) note_jump_forms(2, 3, 3);
  }
}

bool Assembler::emit_far_to_address(std::uint8_t opcode, const std::string& address) {
  std::string seg = colon_field(address, 0), off = colon_field(address, 1);
  if (iends(off, "h") && !iends(seg, "h")) seg += "h";
  if (opcode == 0x9A && !off.empty() && std::string_view("ABCDEFabcdef").find(off[0]) != std::string_view::npos)
    off = "0" + off;
  if (!(is_number(off, current_radix) && is_number(seg, current_radix))) return false;
  std::vector<std::uint8_t> bytes{opcode};
  push_word(bytes, evalExpr(off, 0));
  push_word(bytes, evalExpr(seg, 0));
  emit_code(bytes);
  return true;
}

void Assembler::compile_CALL(const std::string& line, const Operands& ops) {
  const Operand& x = operand(ops, 0);
  if (x.distance == Operand::Distance::Short) {
    // A call has no short form.
    fatal(unplaced_token_message(x.text, "short"), x.text);
    return;
  }
  const bool far = x.distance == Operand::Distance::Far || x.size == 4;
  // What a name alone is: a procedure (NEAR, FAR), a LABEL or a variable.
  const std::string t =
      x.kind == Operand::Kind::Value ? get_parameter_from_SYMBOL_TABLE(x.value, 3) : std::string();
  auto wrong = [&] {
    fatal(cMT("wrong parameters:") + " " + line, line);
    if (iequals(x.value, "name")) err(cMT("'name' is a reserved keyword."), line);
  };
  auto indirect_far = [&] {
    std::vector<std::uint8_t> bytes{0xFF};
    if (x.kind == Operand::Kind::Register || rm_row(x, 0) == -1) {
      if (t != "FAR" && t != "NEAR") return wrong();
      // A procedure's name: the double word at its address.
      emit_override(x);
      bytes.push_back(modrm_direct(3));
      push_word(bytes, direct_address(x));
    } else {
      emit_override(x);
      if (!encode_rm(3, x, bytes)) return;
    }
    emit_code(bytes);
  };
  if (x.kind == Operand::Kind::None) return wrong();
  if (far) {
    if (t == "FAR" || t == "NEAR" || t == "LABEL") {
      // CALL FAR to a procedure or label: offset and the paragraph of its
      // segment, which the loader relocates.
      emit_far_to_label(0x9A, x.value, line);
    } else if (x.kind == Operand::Kind::Value && x.colon) {
      if (!emit_far_to_address(0x9A, x.value)) indirect_far();
    } else {
      indirect_far();
    }
    return;
  }
  std::int32_t D = 0;  // from the end of a near call's opcode byte to its target
  // A label in brackets or in an expression is its address, as for JMP.
  if (t == "LABEL" || t == "NEAR" || (t.empty() && names_label(x))) {
    if (report_register_on_label(x)) return;
    // An override written on the label ("cs:L") stands before the jump, as written.
    emit_override(x);
    if (in_other_segment(x.value)) return report_other_segment(line);
    D = label_distance(x.value);
  } else if (x.kind == Operand::Kind::Register || ((x.kind != Operand::Kind::Value || !x.colon) && rm_row(x, 0) != -1)) {
    const int size = x.kind == Operand::Kind::Register ? 2 : x.distance == Operand::Distance::Near ? 2 : memory_size(x);
    if (x.kind == Operand::Kind::Register ? !x.is_register(2) : size != 0 && size != 2 && size != 4) return wrong();
    emit_override(x);
    std::vector<std::uint8_t> bytes{0xFF};
    // Through a DD variable the call is far.
    if (encode_rm(size == 4 ? 3 : 2, x, bytes)) emit_code(bytes);
    return;
  } else if (x.kind == Operand::Kind::Value && x.colon) {
    if (!emit_far_to_address(0x9A, x.value)) wrong();
    return;
  } else if (x.kind == Operand::Kind::Value && is_immediate(x.value, 0, current_radix)) {
    // The displacement wraps with IP, so its low 16 bits reach any offset of the segment.
    D = to_unsigned_int(evalExpr(x.value, 0)) - offset_in_segment();
  } else {
    return wrong();
  }
  if (t == "FAR") {
    fatal(cMT("cannot assemble far call."), line);
    err(cMT("refer to  far_call-2.asm  in examples."), line);
    return;
  }
  std::vector<std::uint8_t> bytes{0xE8};
  push_word(bytes, D - 3);
  emit_code(bytes);
  if (t == "LABEL" || t == "NEAR") note_jump_forms(3, 3, 3);
}

void Assembler::compile_RET(const std::string& /*mnemonic*/, const std::string& line, const Operands& ops) {
  const auto words = tokens(line, " \t");
  std::string m = words.empty() ? std::string() : upper(words[0]);
  const auto at = line.find_first_not_of(" \t");
  const std::string after = at == std::string::npos ? std::string() : rest_after(line, at + m.size());
  const Operand& x = operand(ops, 0);
  bool far = m == "RETF";
  if (m == "RET" && current_PROC_kind == "FAR") far = true;
  if (x.kind == Operand::Kind::None) {
    emit_code({static_cast<std::uint8_t>(far ? 0xCB : 0xC3)});
  } else if (is_word_immediate(x)) {
    const auto v = static_cast<std::uint16_t>(evalExpr(x.value, 0));
    emit_code({static_cast<std::uint8_t>(far ? 0xCA : 0xC2), static_cast<std::uint8_t>(v & 0xFF),
               static_cast<std::uint8_t>(v >> 8)});
  } else {
    fatal(cMT("wrong parameters:") + " " + m + " " + after, after);
  }
}

void Assembler::compile_INT(const std::string& line, const Operands& ops) {
  const std::string after = rest_after(line, 3);
  const Operand& op = operand(ops, 0);
  std::string x = op.kind == Operand::Kind::Value && !op.colon ? op.value : std::string();
  // "0" in front reads a hex number written with a letter first (FFh), and
  // only such a number: any other text is read as it stands ("int h", "int /2"
  // are no numbers); a missing number stays missing, never INT 0.
  if (is_unprefixed_hex(x)) x = "0" + x;
  // A number: no label, variable or procedure stands in it.
  bool names = false;
  for_each_word(x, kBreakSet, [&](std::string_view w) {
    names = names || get_symbol_size(w) != 0;
    return !names;
  });
  if (x.empty() || names || !is_immediate_byte(x)) {
    fatal(cMT("wrong parameters:") + " INT " + after, after);
    return;
  }
  const std::uint8_t n = to_unsigned_byte(evalExpr(x, 0));
  if (n == 3) emit_code({0xCC});
  else emit_code({0xCD, n});
}

}  // namespace zx
