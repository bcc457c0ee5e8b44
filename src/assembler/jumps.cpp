// Control transfers: conditional jumps and loops, JMP, CALL, RET and INT.
#include "assembler/assembler.h"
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

bool fits_short(std::int32_t s) { return s >= -128 && s <= 127; }

std::string colon_field(const std::string& x, int n) {
  const std::string f = get_field(x, n, ":", false);
  return f == kNoWord ? std::string() : trim(f);
}

// Removes the first "dword" or "dw." (with "ptr" after "dword"); false when neither is there.
bool cut_far_size(std::string& x) {
  if (icontains(x, "dword")) {
    x = trim(iremove_first(iremove_first(x, "dword"), "ptr"));
    return true;
  }
  if (icontains(x, "dw.")) {
    x = trim(iremove_first(x, "dw."));
    return true;
  }
  return false;
}

// A segment a label can stand in: not the text before the first SEGMENT, not
// the one after an ENDS, not a segment's own row.
bool named_segment(std::string_view s) { return !s.empty() && s != "(NOSEG)" && s != "(ITSELF)" && s != "0"; }

}  // namespace

bool Assembler::names_dword_variable(std::string_view op) const {
  if (dword_variable_names.empty()) return false;
  // A word size written for the operand (its reading) makes the jump near.
  if (read_operand_size == 2) return false;
  const UpperText u(op);
  bool dword = false;
  for_each_word(u.view(), kBreakSet, [&](std::string_view w) {
    for (const std::string& n : dword_variable_names) dword = dword || n == w;
    return !dword;
  });
  return dword;
}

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

void Assembler::compile_JCC_LOOP(const std::string& raw) {
  const std::string line = trim(raw);
  const auto sp = line.find(' ');
  if (sp == std::string::npos || trim(line.substr(sp + 1)).empty()) {
    fatal(cMT("label is requred:") + " " + line, line);
    return;
  }
  std::string x = trim(line.substr(sp + 1));
  if (x.back() == ':') {
    if (x.size() < 2) {
      fatal(cMT("not valid label:") + " " + line, line);
      return;
    }
    x = trim(x.substr(0, x.size() - 1));
  }
  if (x.find(' ') != std::string::npos) {
    if (istarts(x, "SHORT ")) {
      x = trim(x.substr(6));
    } else if (istarts(x, "FAR ")) {
      fatal(cMT("conditional jump cannot be FAR:") + " " + line, line);
      return;
    }
  }
  const std::uint8_t o = get_JCC_opcode_of_line(line);
  std::int32_t D = 0;
  std::int16_t s = 0;
  const bool label = get_symbol_size(x) == -1;
  if (label) {
    if (in_other_segment(x)) return report_other_segment(line);
    D = label_distance(x);
    s = to_signed_int(D - 2);
  } else {
    if (std::string_view("0123456789$").find(x[0]) == std::string_view::npos) {
      fatal(cMT("undeclared label:") + " " + line, line);
      return;
    }
    const std::string rest = x[0] == '$' ? x.substr(1) : x;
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

void Assembler::compile_JMP(const std::string& line) {
  std::string x = trim(rest_after(line, 3));
  bool far = false;
  if (x.size() > 1 && x.back() == ':') {
    x = trim(x.substr(0, x.size() - 1));
  } else {
    x = strip_segment_prefix(x);
    if (istarts(x, "FAR ")) {
      x = trim(x.substr(4));
      far = true;
      if (istarts(x, "PTR ")) x = trim(x.substr(4));
    } else if (istarts(x, "SHORT ")) {
      x = trim(x.substr(6));
    }
    x = strip_segment_prefix(x);
  }
  std::int32_t D = 0;
  bool to_label = false;
  for (int round = 0;; ++round) {
    if (x.empty()) {
    } else if (get_symbol_size(x) == -1) {
      if (in_other_segment(x)) {
        // Another segment: only the far jump reaches it, with the segment relocated.
        if (far) emit_far_to_label(0xEA, x, line);
        else report_other_segment(line);
        return;
      }
      D = label_distance(x);
      to_label = true;
      break;
    } else if (x[0] == '$') {
      D = evalExpr(x.substr(1) + "-2", 0) + 2;
      break;
    } else if (get_EA_index_word(x) != -1) {
      emit_segment_prefix(x);
      std::vector<std::uint8_t> bytes{0xFF};
      // Through a DD variable the jump is far, as through a DWORD PTR.
      if (encode_rm(far || names_dword_variable(x) ? "5" : "4", strip_segment_prefix(x), bytes)) emit_code(bytes);
      return;
    } else if (x.find(':') != std::string::npos) {
      std::string seg = colon_field(x, 0), off = colon_field(x, 1);
      if (iends(off, "h") && !iends(seg, "h")) seg += "h";
      if (is_number(off, current_radix) && is_number(seg, current_radix)) {
        std::vector<std::uint8_t> bytes{0xEA};
        push_word(bytes, evalExpr(off, 0));
        push_word(bytes, evalExpr(seg, 0));
        emit_code(bytes);
        return;
      }
    } else if (is_immediate(x, 0, current_radix)) {
      D = to_unsigned_int(evalExpr(x, 0)) - offset_in_segment();
      break;
    }
    if (round < 3 && cut_far_size(x)) {
      x = strip_segment_prefix(x);
      far = true;
      continue;
    }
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

void Assembler::compile_CALL(const std::string& line) {
  std::string x = strip_segment_prefix(trim(rest_after(line, 4)));
  bool far = false;
  if (istarts(x, "FAR ")) {
    x = trim(x.substr(4));
    far = true;
    if (istarts(x, "PTR ")) x = trim(x.substr(4));
  }
  x = strip_segment_prefix(x);
  std::int32_t D = 0;  // from the end of a near call's opcode byte to its target
  auto indirect_far = [&](const std::string& t) {
    emit_segment_prefix(x);
    const std::string y = strip_segment_prefix(x);
    std::vector<std::uint8_t> bytes{0xFF};
    if (t == "FAR" || t == "NEAR" || is_simple_variable(y)) {
      bytes.push_back(getTableEA_byte("3", kModeDirect));
      push_word(bytes, get_var_offset(y, -1));
    } else if (!encode_rm("3", y, bytes)) {
      return;
    }
    emit_code(bytes);
  };
  // Direct far call to SEG:OFF texts; false when they are no numbers.
  auto direct_far = [&](std::string seg, std::string off) {
    if (iends(off, "h") && !iends(seg, "h")) seg += "h";
    if (!off.empty() && std::string_view("ABCDEFabcdef").find(off[0]) != std::string_view::npos) off = "0" + off;
    if (!(is_number(off, current_radix) && is_number(seg, current_radix))) return false;
    std::vector<std::uint8_t> bytes{0x9A};
    push_word(bytes, evalExpr(off, 0));
    push_word(bytes, evalExpr(seg, 0));
    emit_code(bytes);
    return true;
  };
  for (int round = 0;; ++round) {
    const std::string t = x.empty() ? std::string() : get_parameter_from_SYMBOL_TABLE(x, 3);
    bool near = false;
    if (x.empty()) {
    } else if (!far) {
      // A label in brackets or in an expression is its address, as for JMP.
      if (t == "LABEL" || t == "NEAR" || (t.empty() && get_symbol_size(x) == kSizeLabel)) {
        if (in_other_segment(x)) return report_other_segment(line);
        D = label_distance(x);
        near = true;
      } else if (get_EA_index_word(x) != -1) {
        emit_segment_prefix(x);
        std::vector<std::uint8_t> bytes{0xFF};
        if (encode_rm(names_dword_variable(x) ? "3" : "2", strip_segment_prefix(x), bytes)) emit_code(bytes);
        return;
      } else if (x.find(':') != std::string::npos) {
        if (direct_far(colon_field(x, 0), colon_field(x, 1))) return;
      } else if (is_immediate(x, 0, current_radix)) {
        // The displacement wraps with IP, so its low 16 bits reach any offset of the segment.
        D = to_unsigned_int(evalExpr(x, 0)) - offset_in_segment();
        near = true;
      }
    } else if (t == "FAR" || t == "NEAR" || t == "LABEL") {
      // CALL FAR to a procedure or label: offset and the paragraph of its
      // segment, which the loader relocates.
      emit_far_to_label(0x9A, x, line);
      return;
    } else if (x.find(':') != std::string::npos) {
      if (direct_far(colon_field(x, 0), colon_field(x, 1))) return;
      indirect_far(t);
      return;
    } else {
      indirect_far(t);
      return;
    }
    if (near) {
      if (t == "FAR") {
        fatal(cMT("cannot assemble far call."), line);
        err(cMT("refer to  far_call-2.asm  in examples."), line);
        return;
      }
      std::vector<std::uint8_t> bytes{0xE8};
      push_word(bytes, D - 3);
      emit_code(bytes);
      if (t == "LABEL" || t == "NEAR") note_jump_forms(3, 3, 3);
      return;
    }
    if (round < 3 && cut_far_size(x)) {
      x = strip_segment_prefix(x);
      far = true;
      continue;
    }
    if (round < 3 && x.size() > 1 && x.back() == ':') {
      x = trim(x.substr(0, x.size() - 1));
      continue;
    }
    fatal(cMT("wrong parameters:") + " " + line, line);
    if (iequals(x, "name")) err(cMT("'name' is a reserved keyword."), line);
    return;
  }
}

void Assembler::compile_RET(const std::string& /*mnemonic*/, const std::string& line) {
  const auto words = tokens(line, " \t");
  std::string m = words.empty() ? std::string() : upper(words[0]);
  const auto at = line.find_first_not_of(" \t");
  const std::string after = at == std::string::npos ? std::string() : rest_after(line, at + m.size());
  const std::string x = trim(after);
  bool far = m == "RETF";
  if (m == "RET" && current_PROC_kind == "FAR") far = true;
  if (x.empty()) {
    emit_code({static_cast<std::uint8_t>(far ? 0xCB : 0xC3)});
  } else if (is_word_immediate(x)) {
    const auto v = static_cast<std::uint16_t>(evalExpr(x, 0));
    emit_code({static_cast<std::uint8_t>(far ? 0xCA : 0xC2), static_cast<std::uint8_t>(v & 0xFF),
               static_cast<std::uint8_t>(v >> 8)});
  } else {
    fatal(cMT("wrong parameters:") + " " + m + " " + after, after);
  }
}

void Assembler::compile_INT(const std::string& line) {
  const std::string after = rest_after(line, 3);
  std::string x = trim(after);
  // "0" in front reads a hex number written with a letter first (FFh); a
  // missing number stays missing, never INT 0.
  if (!x.empty() && x[0] != '0') x = "0" + x;
  if (x.empty() || !is_immediate_byte(x)) {
    fatal(cMT("wrong parameters:") + " INT " + after, after);
    return;
  }
  const std::uint8_t n = to_unsigned_byte(evalExpr(x, 0));
  if (n == 3) emit_code({0xCC});
  else emit_code({0xCD, n});
}

}  // namespace zx
