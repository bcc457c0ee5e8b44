// Control transfers: conditional jumps and loops, JMP and CALL.
#include "assembler/assembler.h"
#include "assembler/operand_reader.h"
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

bool fits_short(std::int32_t s) { return s >= -128 && s <= 127; }

// A segment a label can stand in: not the text before the first SEGMENT, not
// the one after an ENDS, not a segment's own row.
bool named_segment(std::string_view s) { return !s.empty() && s != "(NOSEG)" && s != "(ITSELF)" && s != "0"; }

}  // namespace

bool Assembler::in_other_segment(const Operand& x) {
  // The first fill knows no ENDS: it gives a label after an ENDS the segment
  // before it, where every later table has none. Such a label is in no named
  // segment, so an answer "the same segment" holds in every pass, and a line
  // that found another one reported it and is never recorded.
  if (!named_segment(current_segment_name)) return false;
  // Every label the target names ("far_l+1", "[far_l]", "word ptr far_l"),
  // read once for the line into the value record.
  OperandValue& v = x.read;
  if (asked_first(x, OperandValue::kOtherSegment)) {
    const UpperText u(x.value);
    for_each_word(u.view(), kBreakSet, [&](std::string_view w) {
      const std::int32_t r = primary_symbol_table.find(w);
      if (r < 0 || primary_symbol_table.row(r).size != kSizeLabel) return true;
      const std::string& segment = primary_symbol_table.row(r).segment;
      v.other_segment = named_segment(segment) && !iequals(segment, current_segment_name);
      return !v.other_segment;
    });
  }
  return v.other_segment;
}

void Assembler::report_other_segment(const std::string& line) {
  err(cMT("the label is in another segment (no near or short jump reaches it):") + " " + line, line);
}

bool Assembler::read_far_label(const Operand& x, JumpRead& r) {
  // The label's row, as the line's value record found it, and its holding
  // segment as its SEGMENT line wrote it ("code"); the rows are named in capitals.
  const std::int32_t named = value_row(x, true);
  if (named < 0) return false;
  const UpperText holder(primary_symbol_table.row(named).segment);
  const std::int32_t row = primary_symbol_table.find(holder.view());
  if (row < 0 || primary_symbol_table.row(row).type != "SEGMENT") return false;
  r.target = JumpTarget::FarLabel;
  r.far_offset = to_signed_int(primary_symbol_table.row(named).offset);
  r.far_segment = primary_symbol_table.row(row).offset;
  return true;
}

void Assembler::emit_indirect(const Operand& x, int column) {
  emit_override(x);
  std::vector<std::uint8_t> bytes{0xFF};
  if (encode_rm(column, x, bytes)) emit_code(bytes);
}

void Assembler::emit_far(std::uint8_t opcode) {
  std::vector<std::uint8_t> bytes{opcode};
  push_word(bytes, matched.far_offset);
  push_word(bytes, matched.far_segment);
  emit_code(bytes);
  // A label's segment is a paragraph the loader relocates.
  if (matched.target == JumpTarget::FarLabel) add_relocation();
}

std::uint8_t Assembler::get_JCC_opcode(std::string_view m) {
  for (const auto& e : jcc_table())
    if (e.mnemonic == m) return e.opcode;
  return 255;
}

const InstructionForm& Assembler::matched_row() const {
  return instruction_form_table()[static_cast<std::size_t>(matched.row)];
}

std::uint8_t Assembler::jmp_opcode(Slot s) {
  // JMP's rows of the form table, found once.
  static const auto opcode_of = [](Slot slot) {
    const PairForms forms = pair_forms(WordEncoding::Jmp);
    const std::vector<int>& rows = pair_form_rows(WordEncoding::Jmp, "JMP");
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (forms.begin[i].first == slot) return instruction_form_table()[static_cast<std::size_t>(rows[i])].code;
    return std::uint8_t{0};
  };
  static const std::uint8_t short_jump = opcode_of(Slot::ShortTarget), near_jump = opcode_of(Slot::NearTarget);
  return s == Slot::ShortTarget ? short_jump : s == Slot::NearTarget ? near_jump : opcode_of(s);
}

int Assembler::matched_column() const {
  // "/2".."/5": the ModR/M column of FF, typed when the table was built.
  const int c = matched_row().column;
  return c < 0 ? 0 : c;
}

std::uint8_t Assembler::get_inverse_JCC(std::uint8_t o) {
  const JccEntry* j = jcc_entry(o);
  return j == nullptr ? 0 : j->inverse;
}

namespace {

// A jump's target as a label: a value, or a direct address in brackets, that names a label.
}  // namespace

bool Assembler::names_label(const Operand& x) {
  // A size written before brackets reads memory there, a code label's too
  // ("jmp word ptr [bx+table]"); so does DWORD (DW.) before a label.
  if (x.kind == Operand::Kind::Memory && x.size != 0 && (x.brackets || x.size == 4)) return false;
  return (x.kind == Operand::Kind::Value || x.kind == Operand::Kind::Memory) && !x.value.empty() &&
         value_of(x).symbol_size == kSizeLabel;
}

// A label with an address register ("jmp L[si]"): the register stands nowhere in a jump to a label.
bool Assembler::register_on_label(const Operand& x) { return x.has_address_register() || !x.second_register.empty(); }

void Assembler::report_register_on_label(const Operand& x) {
  fatal(unplaced_token_message(x.text, x.first_register), x.text);
  // The label is what the register was taken to add to: it is named.
  err(cMT("a code label is the jump's target, not memory to read the target from:") + " " + x.value, x.value);
}

Assembler::CallName Assembler::call_name(const Operand& x) {
  // An override or brackets change nothing of how a label is read ("cs:fwd", "[fwd]").
  if (x.kind != Operand::Kind::Value && !(names_label(x) && !register_on_label(x))) return CallName::None;
  // The row the whole value names, read once for the line.
  const std::int32_t named = value_row(x, false);
  const std::string_view t = named >= 0 ? std::string_view(primary_symbol_table.row(named).type) : std::string_view();
  return t.empty()      ? CallName::None
         : t == "NEAR"  ? CallName::Near
         : t == "FAR"   ? CallName::Far
         : t == "LABEL" ? CallName::Label
                        : CallName::Other;
}

namespace {

// A register, or memory (not "seg:off" written as a value): a jump or call
// through it; of a word, a double word or no size.
bool through_register_or_memory(Assembler& a, const Operand& x) {
  return x.kind == Operand::Kind::Register ||
         ((x.kind != Operand::Kind::Value || !x.colon) && a.rm_row(x, 0) != -1);
}

}  // namespace

std::int32_t Assembler::jump_distance(const Operand& x) {
  // As label_distance reads it once the override written on the label is emitted.
  const std::int32_t row = value_row(x, true);
  const std::int32_t target =
      to_unsigned_int(row >= 0 ? to_signed_int(primary_symbol_table.row(row).offset) : evaluation(x).value);
  return target - (location_counter_ - segment_start_) - (x.override_byte != 0 ? 1 : 0);
}

std::int16_t Assembler::target_value(const Operand& x, JumpRead& r) {
  const ValueEvaluation& e = evaluation(x);
  r.overflow = r.overflow || e.overflow;
  return e.value;
}

JumpRead Assembler::read_jump_target(WordEncoding e, const Operand& x) {
  JumpRead r;
  auto refused = [&r](JumpRefusal why) {
    r.refusal = why;
    return r;
  };
  auto found = [&r](JumpTarget target) {
    r.target = target;
    return r;
  };
  // The size of the register or memory that holds the target; NEAR reads a
  // word where no size is written (a DD variable's first word).
  auto held_size = [&] {
    if (x.kind == Operand::Kind::Register) return 2;
    return size_read_through(x);
  };
  // A label of this segment, or why it is none a near or short form reaches.
  auto label_here = [&] {
    if (register_on_label(x)) return refused(JumpRefusal::RegisterOnLabel);
    if (in_other_segment(x)) return refused(JumpRefusal::OtherSegment);
    return found(JumpTarget::Label);
  };
  const std::string& v = x.value;
  switch (e) {
    case WordEncoding::Jmp: {
      // FAR, DWORD or DW. (or a DD variable) through memory: the far jump; NEAR: a word.
      const bool far = x.distance == Operand::Distance::Far;
      // DWORD (or DW.) written before a label is a far pointer in memory there,
      // as for CALL: the far jump through it, never a jump to the label.
      if (names_label(x)) {
        if (register_on_label(x)) return refused(JumpRefusal::RegisterOnLabel);
        if (!in_other_segment(x)) {
          r.short_reaches = short_jump_reaches(jump_distance(x)) && !jump_held_near();
          return found(JumpTarget::Label);
        }
        // Another segment: only the far jump reaches it, with the segment relocated.
        if (!far) return refused(JumpRefusal::OtherSegment);
        return read_far_label(x, r) ? r : refused(JumpRefusal::NoSegment);
      }
      if (x.kind == Operand::Kind::Value && !x.colon && !v.empty() && v[0] == '$') {
        // "$+n": n from the jump's own offset, which wraps with IP.
        r.immediate = to_signed_int(target_value(x, r) - location() - 2) + 2;
        r.short_reaches = short_jump_reaches(r.immediate);
        return found(JumpTarget::Number);
      }
      if (through_register_or_memory(*this, x)) {
        r.far = far || held_size() == 4;
        return found(JumpTarget::Indirect);
      }
      if (x.kind == Operand::Kind::Value && x.colon) {
        if (read_far_address(x, false, r)) return found(JumpTarget::FarAddress);
      } else if (x.kind == Operand::Kind::Value && value_kind(x).immediate) {
        r.immediate = to_unsigned_int(target_value(x, r)) - offset_in_segment();
        r.short_reaches = short_jump_reaches(r.immediate);
        return found(JumpTarget::Number);
      }
      return refused(JumpRefusal::Wrong);
    }
    case WordEncoding::Call: {
      const bool far = x.distance == Operand::Distance::Far || x.size == 4;
      // What a name alone is: a procedure (NEAR, FAR), a LABEL or a variable.
      const CallName t = call_name(x);
      if (x.kind == Operand::Kind::None) return refused(JumpRefusal::Wrong);
      if (far) {
        r.far = true;
        // CALL FAR to a procedure or label: offset and the paragraph of its
        // segment, which the loader relocates.
        if (t == CallName::Far || t == CallName::Near || t == CallName::Label)
          return read_far_label(x, r) ? r : refused(JumpRefusal::NoSegment);
        if (x.kind == Operand::Kind::Value && x.colon && read_far_address(x, true, r))
          return found(JumpTarget::FarAddress);
        if (x.kind != Operand::Kind::Register && rm_row(x, 0) != -1) return found(JumpTarget::Indirect);
        return refused(JumpRefusal::Wrong);
      }
      // A label in brackets or in an expression is its address, as for JMP.
      if (t == CallName::Label || t == CallName::Near || (t == CallName::None && names_label(x))) {
        // A call by a procedure's or a LABEL's name: its length is noted for the settling.
        r.note_forms = t != CallName::None;
        return label_here();
      }
      // A FAR procedure's name, with an override or in brackets too: no near call reaches it.
      if (t == CallName::Far) return refused(JumpRefusal::FarProcedure);
      if (through_register_or_memory(*this, x)) {
        r.far = held_size() == 4;  // through a DD variable the call is far
        return found(JumpTarget::Indirect);
      }
      if (x.kind == Operand::Kind::Value && x.colon)
        return read_far_address(x, true, r) ? found(JumpTarget::FarAddress)
                                                                        : refused(JumpRefusal::Wrong);
      if (x.kind != Operand::Kind::Value || !value_kind(x).immediate) return refused(JumpRefusal::Wrong);
      if (t == CallName::Far) return refused(JumpRefusal::FarProcedure);
      // The displacement wraps with IP, so its low 16 bits reach any offset of the segment.
      r.immediate = to_unsigned_int(target_value(x, r)) - offset_in_segment();
      return found(JumpTarget::Number);
    }
    default: {
      // A conditional jump or a loop: a label of this segment or a number.
      if (x.kind == Operand::Kind::None && !x.trailing_colon) return refused(JumpRefusal::NoLabel);
      if (x.kind == Operand::Kind::None || x.kind == Operand::Kind::Register) return refused(JumpRefusal::NotALabel);
      if (x.distance == Operand::Distance::Far) return refused(JumpRefusal::FarConditional);
      if (names_label(x)) return label_here();
      // A size written before a label reads memory there, which no conditional jump reads.
      if (x.kind == Operand::Kind::Memory && x.size != 0 && value_of(x).symbol_size == kSizeLabel)
        return refused(JumpRefusal::NotALabel);
      if (x.kind != Operand::Kind::Value || std::string_view("0123456789$").find(v[0]) == std::string_view::npos)
        return refused(JumpRefusal::UndeclaredLabel);
      // A target that is neither a label nor a number is never dropped silently.
      if (!value_kind(x).immediate) return refused(JumpRefusal::Wrong);
      // A number is the displacement from the jump; "$+n" is n. Either from the
      // end of the two bytes of the short jump, wrapping with IP.
      const std::int32_t from = v[0] == '$' ? location() : 0;
      r.immediate = to_signed_int(target_value(x, r) - from - 2);
      return found(JumpTarget::Number);
    }
  }
}

bool Assembler::jump_slot_takes(Slot s, WordEncoding e, const Operand& x, const JumpRead& r) {
  const bool relative = r.target == JumpTarget::Label || r.target == JumpTarget::Number;
  // The distance word written constrains the form, as its slot says. FAR
  // before a target of this segment chooses no form of JMP: the reach does.
  const bool far_here = e == WordEncoding::Jmp && relative && x.distance == Operand::Distance::Far;
  if (!far_here && !slot_takes_distance(s, x.distance, r.target == JumpTarget::Indirect)) return false;
  switch (s) {
    case Slot::ShortTarget:
      // A conditional jump's number is built by its short form only: it must reach.
      if (e == WordEncoding::JumpIf && r.target == JumpTarget::Number && !fits_short(r.immediate)) return false;
      // JMP with no distance word: short where it reaches.
      if (e == WordEncoding::Jmp && relative && !jump_size_written(x) && !r.short_reaches) return false;
      return relative;
    case Slot::NearTarget:
      if (e == WordEncoding::Jmp && relative && !jump_size_written(x) && r.short_reaches) return false;
      return relative;
    case Slot::FarTarget: return r.target == JumpTarget::FarAddress || r.target == JumpTarget::FarLabel;
    case Slot::JumpWord: return r.target == JumpTarget::Indirect && !r.far;
    case Slot::JumpDword: return r.target == JumpTarget::Indirect && r.far;
    default: return false;
  }
}

void Assembler::report_no_jump_form(WordEncoding e, std::string_view text, const Operand& x, const JumpRead& r) {
  // A conditional jump's reports name the line without its blanks.
  const std::string whole(text);
  const std::string line = e == WordEncoding::JumpIf ? trim(whole) : whole;
  switch (r.refusal) {
    case JumpRefusal::None:
      if (e == WordEncoding::JumpIf && r.target == JumpTarget::Number) {
        err(cMT("conditional jump is out of range:") + " " + line, line);
        err(cMT("allowed values are from -128 to 127. (0-FF)"), line);
        return;
      }
      // A target, but with a distance word no form of the family takes it
      // with ("near dword ptr [bx]"): the word is named.
      if (x.distance != Operand::Distance::None) {
        fatal(unplaced_token_message(x.text, x.distance_word), x.text);
        return;
      }
      fatal(cMT("wrong parameters:") + " " + trim(whole), whole);
      return;
    case JumpRefusal::NoLabel: fatal(cMT("label is requred:") + " " + line, line); return;
    case JumpRefusal::NotALabel: fatal(cMT("not valid label:") + " " + line, line); return;
    case JumpRefusal::FarConditional: fatal(cMT("conditional jump cannot be FAR:") + " " + line, line); return;
    case JumpRefusal::RegisterOnLabel: report_register_on_label(x); return;
    case JumpRefusal::OtherSegment: report_other_segment(line); return;
    case JumpRefusal::NoSegment: fatal(cMT("cannot assemble far call."), line); return;
    case JumpRefusal::FarProcedure:
      fatal(cMT("cannot assemble far call."), line);
      err(cMT("refer to  far_call-2.asm  in examples."), line);
      return;
    case JumpRefusal::UndeclaredLabel: fatal(cMT("undeclared label:") + " " + line, line); return;
    case JumpRefusal::Wrong:
      fatal(cMT("wrong parameters:") + " " + line, line);
      if (e == WordEncoding::Call && iequals(x.value, "name")) err(cMT("'name' is a reserved keyword."), line);
      return;
  }
}

void Assembler::compile_JCC_LOOP(const std::string&) {
  const Operand& x = *matched.ops[0];
  const std::uint8_t o = matched_row().code;
  if (matched.target == JumpTarget::Number) {
    // A number reached by the short form (the match took no other).
    emit_code({o, static_cast<std::uint8_t>(matched.immediate)});
    return;
  }
  // An override written on the label ("cs:L") stands before the jump, as written.
  emit_override(x);
  const std::int32_t D = label_distance(x);
  const JccEntry* j = jcc_entry(o);
  const bool own_test = j == nullptr || j->own_test;
  const std::uint8_t near_length = own_test ? 7 : 5;
  if (short_jump_reaches(D) && !jump_held_near()) {
    emit_code({o, static_cast<std::uint8_t>(to_signed_int(D - 2))});
    note_jump_forms(2, near_length, 2);
    return;
  }
  if (!labels_placed()) {
    // The label has no offset yet: hold the short form's room and run another pass.
    placeholder_emitted = true;
    emit_code({0x90, 0x90});
    note_jump_forms(2, near_length, 2);
    return;
  }
  // Out of reach: the near JMP, taken where the condition holds.
  const std::uint8_t jmp_short = jmp_opcode(Slot::ShortTarget), jmp_near = jmp_opcode(Slot::NearTarget);
  std::vector<std::uint8_t> bytes;
  if (own_test) {
    // LOOPxx/JCXZ keep their own test: taken -> the near jump, else skip it.
    bytes = {o, 0x02, jmp_short, 0x03, jmp_near};
  } else {
    // The negated condition skips the near jump.
    bytes = {j->inverse, 0x03, jmp_near};
  }
  push_word(bytes, to_signed_int(D - static_cast<std::int32_t>(bytes.size()) - 2));
  emit_code(bytes);
  note_jump_forms(2, near_length, near_length);
}

bool Assembler::short_jump_reaches(std::int32_t distance) { return fits_short(to_signed_int(distance - 2)); }

bool Assembler::jump_size_written(const Operand& x) {
  return x.distance == Operand::Distance::Short || x.distance == Operand::Distance::Near;
}

void Assembler::compile_JMP(const std::string& line) {
  const Operand& x = *matched.ops[0];
  std::int32_t D = matched.immediate;
  const bool to_label = matched.target == JumpTarget::Label;
  switch (matched.target) {
    case JumpTarget::Label:
      // An override written on the label ("cs:L") stands before the jump, as written.
      emit_override(x);
      D = label_distance(x);
      break;
    case JumpTarget::FarLabel: emit_override(x); return emit_far(matched_row().code);
    case JumpTarget::FarAddress: return emit_far(matched_row().code);
    // Through a double word (a DD variable, DWORD, DW.) the jump is far: the form "md".
    case JumpTarget::Indirect: return emit_indirect(x, matched_column());
    default: break;
  }
  // The form the match took: short or near, by the distance word written or,
  // with none, by the reach.
  const bool size_written = jump_size_written(x);
  if (matched.form->first == Slot::ShortTarget) {
    emit_code({jmp_opcode(Slot::ShortTarget), static_cast<std::uint8_t>(to_signed_int(D - 2))});
    if (to_label) note_jump_forms(2, size_written ? 2 : 3, 2);
    // SHORT written on a target out of its reach (once the labels have their offsets).
    if (!short_jump_reaches(D) && (!to_label || labels_placed())) {
      err(cMT("short jump is out of range:") + " " + line, line);
      err(cMT("allowed values are from -128 to 127. (0-FF)"), line);
    }
  } else {
    std::vector<std::uint8_t> bytes{jmp_opcode(Slot::NearTarget)};
    push_word(bytes, to_signed_int(D - 3));
    emit_code(bytes);
    if (to_label) note_jump_forms(size_written ? 3 : 2, 3, 3);
  }
}

bool Assembler::read_far_address(const Operand& x, bool call, JumpRead& r) {
  OperandValue& v = x.read;
  if (asked_first(x, OperandValue::kFarAddress)) {
    v.far_address = far_address_of(x, call);
  }
  if (!v.far_address) return false;
  // Each a word: a number over 16 bits cannot be evaluated (the line's report), never cut silently.
  if (v.far_address->overflow) r.overflow = true;
  r.far_offset = v.far_address->offset;
  r.far_segment = v.far_address->segment;
  return true;
}

std::optional<OperandValue::FarAddress> Assembler::far_address_of(const Operand& x, bool call) {
  // The two parts where the reading found them. A third part ("1:2:3") or
  // a doubled ":" is no far address: never read as its first two parts.
  const std::string_view v = x.value;
  if (v.find(':') != v.rfind(':')) return std::nullopt;
  if (std::size_t{x.far_segment_at} + x.far_segment_length > v.size() ||
      std::size_t{x.far_offset_at} + x.far_offset_length > v.size())
    return std::nullopt;
  const std::string_view seg = v.substr(x.far_segment_at, x.far_segment_length);
  const std::string_view off = v.substr(x.far_offset_at, x.far_offset_length);
  // A segment written without "h" beside an offset written with it is hexadecimal too
  // ("1234:5678h"); a call's offset may begin with its letter ("ABCDh").
  // "$" is the location counter, as in any value.
  const auto here = [&] { return std::optional<std::int32_t>(to_unsigned_int(to_signed_int(location()))); };
  const auto o = off == "$" ? here()
                            : number_value(off, current_radix, call ? NumberDigits::LetterFirst : NumberDigits::AsWritten);
  const auto s = seg == "$" ? here()
                            : number_value(seg, current_radix,
                                           iends(off, "h") && !iends(seg, "h") ? NumberDigits::Hex : NumberDigits::AsWritten);
  if (!o || !s) return std::nullopt;
  return OperandValue::FarAddress{*o, *s, *o > 0xFFFF || *s > 0xFFFF};
}

void Assembler::compile_CALL(const std::string& line) {
  const Operand& x = *matched.ops[0];
  std::int32_t D = matched.immediate;  // from the end of a near call's opcode byte to its target
  switch (matched.target) {
    // An override written on the label ("cs:fwd") stands before the call, as written.
    case JumpTarget::FarLabel: emit_override(x); return emit_far(matched_row().code);
    case JumpTarget::FarAddress: return emit_far(matched_row().code);
    case JumpTarget::Indirect: return emit_indirect(x, matched_column());
    case JumpTarget::Label:
      // An override written on the label ("cs:L") stands before the jump, as written.
      emit_override(x);
      D = label_distance(x);
      break;
    default: break;
  }
  std::vector<std::uint8_t> bytes{matched_row().code};
  push_word(bytes, D - 3);
  emit_code(bytes);
  if (matched.note_forms) note_jump_forms(3, 3, 3);
}

}  // namespace zx
