// The forms of each instruction as data, and the one match of a line's
// operand records against them.
#include "assembler/operand_forms.h"

#include <unordered_map>

#include "assembler/assembler.h"
#include "assembler/operand_reader.h"
#include "assembler/tables.h"
#include "assembler/text_util.h"
#include "foundation/convert.h"
#include "foundation/lang.h"

namespace zx {

using namespace takes;
using namespace asmtext;

namespace {

// What an operand may be beside what its family's slots take, where the
// family's refusals need it (a value or a register that another family
// builds, an operand let through to a report of its own). Each field is added
// to the slots'; `written_sizes`, where set, are the only sizes taken with a
// size written, the slots' staying those of a variable.
struct OperandExtra {
  std::uint8_t kinds = 0;
  std::uint8_t memory_sizes = 0;
  std::uint8_t distances = 0;
  std::uint8_t memory_distances = 0;
  std::uint8_t variable_sizes = 0;
  std::uint8_t written_sizes = 0;
};

// The whole forms of each family, in the order they are tried: the first
// that takes the operands is the one assembled.
using S = Slot;
constexpr PairForm kAluPairs[] = {
    {"AL,ib", S::AL, S::Imm8},   {"AX,iw", S::AX, S::Imm16},  {"rb,eb", S::R8, S::RM8},
    {"rw,ew", S::R16, S::RM16},  {"eb,ib", S::RM8, S::Imm8},  {"eb,rb", S::RM8, S::R8},
    {"ew,rw", S::RM16, S::R16},  {"ew,ib", S::RM16, S::SImm8}, {"ew,iw", S::RM16, S::Imm16},
};
// MOV: the accumulator with a direct address first, then the segment
// registers, the registers, and last the forms into memory, which are tried
// once more with a value written first taken as the address.
constexpr PairForm kMovPairs[] = {
    {"AL,xb", S::AL, S::Direct8}, {"AX,xw", S::AX, S::Direct16}, {"DS,mw", S::DS, S::Mem16},
    {"DS,rw", S::DS, S::R16},     {"ES,mw", S::ES, S::Mem16},    {"ES,rw", S::ES, S::R16},
    {"SS,mw", S::SS, S::Mem16},   {"SS,rw", S::SS, S::R16},      {"xb,AL", S::Direct8, S::AL},
    {"xw,AX", S::Direct16, S::AX}, {"rb,ib", S::R8, S::Imm8},    {"rb,eb", S::R8, S::RM8},
    {"rw,iw", S::R16, S::Imm16},  {"rw,ew", S::R16, S::RM16},
    // Into memory (or a register): from here on a value written first may be the address.
    {"eb,ib", S::RM8, S::Imm8},   {"ew,iw", S::RM16, S::Imm16},  {"eb,rb", S::RM8, S::R8},
    {"ew,CS", S::RM16, S::CS},    {"ew,DS", S::RM16, S::DS},     {"ew,ES", S::RM16, S::ES},
    {"ew,SS", S::RM16, S::SS},    {"ew,rw", S::RM16, S::R16},
};
constexpr std::size_t kMovIntoMemory = 14;  // the first form into memory
// The forms into memory take a value written first as the address: the first
// operand may be a value, which no slot says.
constexpr OperandExtra kMovValueAsAddress{kValue};
constexpr PairForm kLeaPairs[] = {{"rw,m", S::R16, S::Mem}};
// LEA takes the address of a variable of any size, or of memory with a byte or
// word written; a value or a register (of either size) goes to MOV.
constexpr OperandExtra kLeaRegisterToMov{kByteRegister};
constexpr OperandExtra kLeaSourceToMov{kRegisters | kValue, 0, 0, 0, 0, sizes::kByteOrWord};
constexpr PairForm kLdsLesPairs[] = {{"rw,ed", S::R16, S::FarPointer}};
// A far pointer in memory is a double word (or memory of no size written); a
// word variable is read as the pointer's first word, never a byte.
constexpr OperandExtra kLdsLesWordVariable{0, 0, 0, 0, sizes::kWord};
constexpr PairForm kXchgPairs[] = {
    {"AX,rw", S::AX, S::R16},   {"rw,AX", S::R16, S::AX},   {"rb,eb", S::R8, S::RM8},
    {"eb,rb", S::RM8, S::R8},   {"rw,ew", S::R16, S::RM16}, {"ew,rw", S::RM16, S::R16},
};
constexpr PairForm kInPairs[] = {
    {"AL,DX", S::AL, S::DX}, {"AX,DX", S::AX, S::DX}, {"AL,ib", S::AL, S::Imm8}, {"AX,ib", S::AX, S::Imm8}};
constexpr PairForm kOutPairs[] = {
    {"DX,AL", S::DX, S::AL}, {"DX,AX", S::DX, S::AX}, {"ib,AL", S::Imm8, S::AL}, {"ib,AX", S::Imm8, S::AX}};
// A shift by a count is the form "by 1" that many times.
constexpr PairForm kShiftPairs[] = {
    {"eb,CL", S::RM8, S::CL}, {"ew,CL", S::RM16, S::CL}, {"eb,1", S::RM8, S::Imm8}, {"ew,1", S::RM16, S::Imm8}};
constexpr PairForm kUnaryPairs[] = {{"eb", S::RM8}, {"ew", S::RM16}};
constexpr PairForm kIncDecPairs[] = {{"eb", S::RM8}, {"rw", S::R16}, {"ew", S::RM16}};
constexpr PairForm kPushPairs[] = {
    {"CS", S::CS},  {"DS", S::DS},     {"ES", S::ES},
    {"SS", S::SS},  {"rw", S::R16},    {"mw", S::Mem16},
    {"ib", S::SImm8, S::None, 0x6A},   {"iw", S::Imm16, S::None, 0x68},  // 80186
};
constexpr PairForm kPopPairs[] = {{"DS", S::DS}, {"ES", S::ES}, {"SS", S::SS}, {"rw", S::R16}, {"mw", S::Mem16}};
constexpr PairForm kRetPairs[] = {{"", S::None}, {"iw", S::Imm16}};
constexpr PairForm kIntPairs[] = {{"3", S::Imm8}, {"ib", S::Imm8}};
// The jumps and calls: a target of this segment relative (SHORT written: the
// short form; a JMP is built short where it reaches, near where not, and so
// is a conditional jump, with the near jump it skips), a far target, or the
// target held in a register or in memory.
constexpr PairForm kJmpPairs[] = {{"cw", S::NearTarget}, {"cb", S::ShortTarget}, {"cd", S::FarTarget},
                                  {"ew", S::JumpWord},   {"md", S::JumpDword}};
constexpr PairForm kCallPairs[] = {
    {"cw", S::NearTarget}, {"cd", S::FarTarget}, {"ew", S::JumpWord}, {"ed", S::JumpDword}};
constexpr PairForm kJumpIfPairs[] = {{"cb", S::ShortTarget}};
// FAR before a conditional jump's label or memory, and memory of any size,
// reach the whole-form match, which reports them in their own words.
constexpr OperandExtra kJumpIfFarReported{kMemory, sizes::kAny, distances::kFar, distances::kFar};

// What an operand in a slot may be: its kinds, the sizes of its memory and the
// distance words before a value and before memory.
constexpr OperandForm what_slot_takes(Slot s) {
  switch (s) {
    case S::None: return {};
    case S::AL:
    case S::CL:
    case S::R8: return {kByteRegister};
    case S::AX:
    case S::DX:
    case S::R16: return {kWordRegister};
    case S::CS:
    case S::DS:
    case S::ES:
    case S::SS: return {kSegmentRegister};
    case S::RM8: return {kByteRegister | kMemory, sizes::kByte};
    case S::RM16: return {kWordRegister | kMemory, sizes::kWord};
    case S::Mem16: return {kMemory, sizes::kWord};
    case S::Mem: return {kMemory, sizes::kAny};
    case S::FarPointer: return {kMemory, sizes::kDword};
    case S::Direct8: return {kMemory, sizes::kByte};
    case S::Direct16: return {kMemory, sizes::kWord};
    case S::Imm8:
    case S::SImm8:
    case S::Imm16: return {kValue};
    case S::ShortTarget: return {kValue, 0, distances::kShort | distances::kNear};
    case S::NearTarget: return {kValue, 0, distances::kNear | distances::kFar};
    case S::FarTarget: return {kValue | kFarAddress, 0, distances::kFar};
    case S::JumpWord: return {kWordRegister | kMemory, sizes::kWord, 0, distances::kNear};
    case S::JumpDword: return {kMemory, sizes::kDword, 0, distances::kFar};
  }
  return {};
}

// Each operand of a family: what its whole forms' slots take there, with what
// the family's refusals need beside (an extra, named for why).
template <std::size_t N>
constexpr InstructionForms operands_of(const PairForm (&forms)[N], OperandExtra first = {}, OperandExtra second = {}) {
  InstructionForms r;
  for (const PairForm& p : forms) {
    const int taken = (p.first != S::None ? 1 : 0) + (p.second != S::None ? 1 : 0);
    if (taken > r.count) r.count = static_cast<std::uint8_t>(taken);
  }
  const OperandExtra extras[2] = {first, second};
  const auto add = [](OperandForm& f, std::uint8_t kinds, std::uint8_t memory_sizes, std::uint8_t distances,
                      std::uint8_t memory_distances) {
    f.kinds |= kinds;
    f.memory_sizes |= memory_sizes;
    f.distances |= distances;
    f.memory_distances |= memory_distances;
  };
  for (int i = 0; i < 2; ++i) {
    OperandForm f;
    for (const PairForm& p : forms) {
      const OperandForm t = what_slot_takes(i == 0 ? p.first : p.second);
      add(f, t.kinds, t.memory_sizes, t.distances, t.memory_distances);
    }
    const OperandExtra& x = extras[i];
    add(f, x.kinds, x.memory_sizes, x.distances, x.memory_distances);
    const std::uint8_t variable = f.memory_sizes | x.variable_sizes;
    if (x.written_sizes != 0) f.memory_sizes = x.written_sizes;
    f.variable_sizes = variable != f.memory_sizes ? variable : 0;
    r.operands[i] = f;
  }
  return r;
}

template <std::size_t N>
constexpr PairForms forms_of(const PairForm (&f)[N]) {
  return {f, f + N};
}

// Each family in one record: what each operand may be (checked first, so
// that a refusal names the operand), made from its whole forms, and the
// whole forms in the order tried.
struct Family {
  InstructionForms operands;
  PairForms whole;
};

template <std::size_t N>
constexpr Family family_of(const PairForm (&forms)[N], OperandExtra first = {}, OperandExtra second = {}) {
  return {operands_of(forms, first, second), forms_of(forms)};
}

constexpr Family kAlu = family_of(kAluPairs);
constexpr Family kMov = family_of(kMovPairs, kMovValueAsAddress);
constexpr Family kLea = family_of(kLeaPairs, kLeaRegisterToMov, kLeaSourceToMov);
constexpr Family kLdsLes = family_of(kLdsLesPairs, {}, kLdsLesWordVariable);
constexpr Family kXchg = family_of(kXchgPairs);
constexpr Family kIn = family_of(kInPairs);
constexpr Family kOut = family_of(kOutPairs);
constexpr Family kShift = family_of(kShiftPairs);
constexpr Family kUnary = family_of(kUnaryPairs);
constexpr Family kIncDec = family_of(kIncDecPairs);
constexpr Family kInt = family_of(kIntPairs);
constexpr Family kRet = family_of(kRetPairs);
constexpr Family kPush = family_of(kPushPairs);
constexpr Family kPop = family_of(kPopPairs);
constexpr Family kJmp = family_of(kJmpPairs);
constexpr Family kCall = family_of(kCallPairs);
constexpr Family kJumpIf = family_of(kJumpIfPairs, kJumpIfFarReported);

// The family of an encoding; nullptr for the words with no operand record.
const Family* family(WordEncoding e) {
  switch (e) {
    case WordEncoding::Alu: return &kAlu;
    case WordEncoding::Mov: return &kMov;
    case WordEncoding::Lea: return &kLea;
    case WordEncoding::LdsLes: return &kLdsLes;
    case WordEncoding::Xchg: return &kXchg;
    case WordEncoding::In: return &kIn;
    case WordEncoding::Out: return &kOut;
    case WordEncoding::Shift: return &kShift;
    case WordEncoding::IncDec: return &kIncDec;
    case WordEncoding::Unary: return &kUnary;
    case WordEncoding::Int: return &kInt;
    case WordEncoding::Ret: return &kRet;
    case WordEncoding::Push: return &kPush;
    case WordEncoding::Pop: return &kPop;
    case WordEncoding::Jmp: return &kJmp;
    case WordEncoding::Call: return &kCall;
    case WordEncoding::JumpIf: return &kJumpIf;
    case WordEncoding::None:
    case WordEncoding::NoOperands:
    case WordEncoding::Repeat: return nullptr;
  }
  return nullptr;
}

std::uint8_t distance_bit(Operand::Distance d) {
  switch (d) {
    case Operand::Distance::Short: return distances::kShort;
    case Operand::Distance::Near: return distances::kNear;
    case Operand::Distance::Far: return distances::kFar;
    case Operand::Distance::None: return 0;
  }
  return 0;
}

std::uint8_t size_bit(int size) { return size == 1 ? 1 : size == 2 ? 2 : size == 4 ? 4 : 0; }

const char* size_name(int size) { return size == 1 ? "8 bit" : size == 2 ? "16 bit" : "32 bit"; }

// The report of an operand that no form of the instruction takes, in the
// words its family has always used.
void report_no_form(Assembler& a, WordEncoding e, std::string_view text, std::size_t mnemonic_length,
                    const std::vector<Operand>& ops) {
  const std::string line(text);
  // A byte register where a word is taken (PUSH, POP, a jump or call through
  // a register): the size is named, as it is for memory.
  const Operand* byte_register = nullptr;
  for (const Operand& op : ops)
    if (op.is_register(1) && byte_register == nullptr) byte_register = &op;
  const bool words_only = e == WordEncoding::Push || e == WordEncoding::Pop || e == WordEncoding::Jmp ||
                          e == WordEncoding::Call;
  auto name_byte_register = [&] {
    if (words_only && byte_register != nullptr)
      a.err(cMT("wrong operand size:") + " " + size_name(1) + ": " + byte_register->text, byte_register->text);
  };
  switch (e) {
    case WordEncoding::Jmp:
    case WordEncoding::Call:
      a.fatal(cMT("wrong parameters:") + " " + line, line);
      name_byte_register();
      return;
    case WordEncoding::JumpIf: a.fatal(cMT("not valid label:") + " " + line, line); return;
    default: break;
  }
  const std::size_t n = std::min(mnemonic_length, text.size());
  const std::string rest(text.substr(n));
  a.fatal(cMT("wrong parameters:") + " " + upper(text.substr(0, n)) + " " + rest, rest);
  // The operands as the explanations read them: character constants as their values.
  auto valued = [&](const Operand& op) { return a.with_chars_read(op); };
  name_byte_register();
  if (ops.size() == 2 && e == WordEncoding::Xchg)
    a.report_xchg_mismatch(valued(ops[0]), valued(ops[1]));
  else if (ops.size() == 2 && (e == WordEncoding::Alu || e == WordEncoding::Mov || e == WordEncoding::Lea))
    a.report_operand_mismatch(valued(ops[0]), valued(ops[1]));
  else if ((e == WordEncoding::Unary || e == WordEncoding::IncDec) && !ops.empty() && ops[0].is_register(3))
    a.err(cMT("a segment register cannot be used here:") + " " + ops[0].text, ops[0].text);
  else if (e == WordEncoding::Unary && !ops.empty())
    a.err(cMT("should be a register or a memory location."), rest);
  else if (e == WordEncoding::Shift && ops.size() == 2 && !ops[1].is_register("CL") &&
           !a.is_immediate_byte(valued(ops[1])))
    a.err(cMT("only immediate byte or CL can be used as second parameter!"), rest);
  // A number is read here: what the operand is instead (a byte register is named above).
  else if ((e == WordEncoding::Ret || e == WordEncoding::Int || e == WordEncoding::Push) && !ops.empty() &&
           !(e == WordEncoding::Push && ops[0].kind == Operand::Kind::Register))
    a.report_not_a_value(ops[0]);
  else if (e == WordEncoding::LdsLes && ops.size() == 2 && ops[0].is_register(2) &&
           (ops[1].kind == Operand::Kind::Register || ops[1].kind == Operand::Kind::Value))
    a.err(cMT("second operand must be a memory location:") + " " + ops[1].text, ops[1].text);
}

}  // namespace

const std::vector<int>& pair_form_rows(WordEncoding e, std::string_view mnemonic) {
  // A mnemonic of the form table, with the rows of its family's forms; made
  // at the mnemonic's first use (a compile of a few words makes a few), kept
  // per thread so that no lock is taken.
  using Rows = std::unordered_map<std::string, std::vector<int>, NameHash, std::equal_to<>>;
  thread_local Rows rows;
  auto it = rows.find(mnemonic);
  if (it == rows.end()) {
    const std::string word(mnemonic);
    std::vector<int> r;
    bool in_table = false;
    for (const InstructionForm& f : instruction_form_table())
      if (std::string_view(f.key).substr(0, f.key.find(' ')) == word) {
        in_table = true;
        break;
      }
    if (const AsmWord* w = in_table ? find_asm_word(word) : nullptr; w != nullptr) {
      const PairForms forms = pair_forms(w->encoding);
      for (const PairForm* p = forms.begin; p != forms.end; ++p)
        r.push_back(p->opcode != 0 ? -1 : find_instruction_form(p->pattern.empty() ? word : word + " " + std::string(p->pattern)));
    }
    it = rows.emplace(word, std::move(r)).first;
  }
  static const std::vector<int> kNone;
  const PairForms forms = pair_forms(e);
  if (it->second.size() != static_cast<std::size_t>(forms.end - forms.begin)) return kNone;
  return it->second;
}

PairForms pair_forms(WordEncoding e) {
  const Family* f = family(e);
  return f != nullptr ? f->whole : PairForms{};
}

bool slot_takes_distance(Slot s, Operand::Distance d, bool through) {
  const std::uint8_t bit = distance_bit(d);
  if (bit == 0) return true;
  const OperandForm t = what_slot_takes(s);
  return ((through ? t.memory_distances : t.distances) & bit) != 0;
}

const InstructionForms* instruction_forms(WordEncoding e) {
  const Family* f = family(e);
  return f != nullptr ? &f->operands : nullptr;
}

bool Assembler::match_operand_forms(WordEncoding e, std::string_view text, std::size_t mnemonic_length,
                                    const std::vector<Operand>& ops) {
  const InstructionForms* forms = instruction_forms(e);
  if (forms == nullptr) return true;
  // An instruction of two operands written with one: its encoder names the
  // missing operand, which says more than the kind of the one written.
  const bool too_few = forms->count == 2 && ops.size() < 2;
  const bool jump = e == WordEncoding::Jmp || e == WordEncoding::Call || e == WordEncoding::JumpIf;
  // Memory with two base or two index registers: named once for the line,
  // first; the first of the two stands in the address (a try only answers).
  for (std::size_t i = 0; i < ops.size() && i < forms->count; ++i) {
    const Operand& op = ops[i];
    if (op.kind == Operand::Kind::Memory && !op.offset && !op.seg && !op.colon) report_mixed_address(op);
  }
  for (std::size_t i = 0; i < ops.size() && i < forms->count; ++i) {
    const Operand& op = ops[i];
    const OperandForm& form = forms->operands[i];
    // A word that the look-ups would take for a symbol and the evaluation for
    // nothing ("wv." read as WV's memory at address 0) is never built.
    if (const std::string_view part = !op.split_word ? std::string_view() : unread_part(op); !part.empty()) {
      fatal(unplaced_token_message(op.text, part), op.text);
      return false;
    }
    if (op.kind == Operand::Kind::None) continue;  // a missing operand: the encoder's own report
    // The kinds the operand can be.
    const bool variable = op.kind == Operand::Kind::Value && is_simple_variable(op);
    std::uint8_t kinds = 0;
    switch (op.kind) {
      case Operand::Kind::Register:
        kinds = op.reg_width == 1 ? kByteRegister : op.reg_width == 3 ? kSegmentRegister : kWordRegister;
        if (op.reg < 0) kinds = 0;  // IP: no form takes it; the explanations name it
        break;
      case Operand::Kind::Memory:
        kinds = op.colon ? kFarAddress : kMemory;
        if (op.offset || op.seg || (jump && names_label(op))) kinds = kValue;
        break;
      case Operand::Kind::Value:
        kinds = op.colon ? kFarAddress : variable ? kMemory | kValue : kValue;
        break;
      case Operand::Kind::None: break;
    }
    // Memory: an address, or a value that names a variable.
    const bool memory = (kinds == kMemory) || variable;
    // A distance word where the instruction has no such form. A far address
    // is reached by the far form only.
    if (const std::uint8_t d = distance_bit(op.distance); d != 0) {
      const bool far_address = kinds == kFarAddress;
      const std::uint8_t allowed =
          far_address ? form.distances & distances::kFar : memory ? form.memory_distances : form.distances;
      if ((allowed & d) == 0) {
        fatal(unplaced_token_message(op.text, op.distance_word), op.text);
        if (memory && d == distances::kShort && (form.distances & d) != 0)
          err(cMT("a jump through memory has no short form:") + " " + op.text, op.text);
        if (far_address && (form.kinds & kFarAddress) != 0)
          err(cMT("a far address is reached by a far jump or call only:") + " " + op.text, op.text);
        return false;
      }
    }
    if ((kinds & form.kinds) == 0) {
      if (too_few) break;  // the count is named by the whole-form match
      // IN and OUT explain a refused operand by the pair (which is the port,
      // which the accumulator): the whole-form match reports it.
      if (e == WordEncoding::In || e == WordEncoding::Out) continue;
      report_no_form(*this, e, text, mnemonic_length, ops);
      return false;
    }
    // The size of memory the form takes.
    if (memory && (form.kinds & kMemory) != 0) {
      const int size = size_read_through(op);
      const std::uint8_t taken = op.size == 0 && form.variable_sizes != 0 ? form.variable_sizes : form.memory_sizes;
      if (size_bit(size) != 0 && (taken & size_bit(size)) == 0) {
        if (too_few) break;  // the count is named by the whole-form match
        if (e == WordEncoding::LdsLes) {
          report_no_form(*this, e, text, mnemonic_length, {});
          err(cMT("a far pointer is a double word, not") + " " + size_name(size) + ": " + op.text, op.text);
        } else if (e == WordEncoding::Alu || e == WordEncoding::Mov || e == WordEncoding::Xchg) {
          report_no_form(*this, e, text, mnemonic_length, ops);  // the sizes of the two operands named
        } else {
          report_no_form(*this, e, text, mnemonic_length, {});
          err(cMT("wrong operand size:") + " " + size_name(size) + ": " + op.text, op.text);
        }
        return false;
      }
    }
  }
  return match_whole_form(e, text, mnemonic_length, ops);
}

std::string_view Assembler::unread_part(const Operand& x) {
  if (x.kind != Operand::Kind::Value && x.kind != Operand::Kind::Memory) return {};
  // The reading noted the words the look-ups split (none: the evaluation finds no such word).
  if (!x.split_word) return {};
  // The evaluation's answer, as every reader of a value gets it.
  const ValueEvaluation& e = evaluation(x);
  if (e.stray_length == 0 || std::size_t{e.stray_at} + e.stray_length > x.value.size()) return {};
  return std::string_view(x.value).substr(e.stray_at, e.stray_length);
}

bool Assembler::slot_takes(Slot s, const Operand& x, bool* follows_labels) {
  // No slot but a jump's takes a distance word.
  if (!slot_takes_distance(s, x.distance, x.kind != Operand::Kind::Value)) return false;
  switch (s) {
    case Slot::None: return x.kind == Operand::Kind::None;
    // A register by its code (AL..BH and AX..DI 0..7, ES CS SS DS 0..3): no name compared.
    case Slot::AL: return x.is_register(1) && x.reg == 0;
    case Slot::AX: return x.is_register(2) && x.reg == 0;
    case Slot::CL: return x.is_register(1) && x.reg == 1;
    case Slot::DX: return x.is_register(2) && x.reg == 2;
    case Slot::CS: return x.is_register(3) && x.reg == 1;
    case Slot::DS: return x.is_register(3) && x.reg == 3;
    case Slot::ES: return x.is_register(3) && x.reg == 0;
    case Slot::SS: return x.is_register(3) && x.reg == 2;
    case Slot::R8: return x.is_register(1);
    case Slot::R16: return x.is_register(2);
    case Slot::RM8: return rm_row(x, 1, follows_labels) != -1;
    case Slot::RM16: return rm_row(x, 2, follows_labels) != -1;
    case Slot::Mem16: return x.kind != Operand::Kind::Register && rm_row(x, 2, follows_labels) != -1;
    case Slot::Mem: return x.kind != Operand::Kind::Register && rm_row(x, 0, follows_labels) != -1;
    case Slot::FarPointer:
      // "dw." is no far pointer's size word.
      return x.kind != Operand::Kind::Register && !(x.size == 4 && x.size_dotted) &&
             rm_row(x, 0, follows_labels) != -1;
    case Slot::Direct8:
    case Slot::Direct16: {
      if (!is_simple_variable(x)) return false;
      const int size = memory_size(x);
      return size == 0 || size == (s == Slot::Direct8 ? 1 : 2);
    }
    case Slot::Imm8: return is_immediate_byte(x);
    case Slot::SImm8: return is_signed_byte_immediate(x, follows_labels);
    case Slot::Imm16: return is_word_immediate(x);
    // A jump's target is read by its family: jump_slot_takes.
    case Slot::ShortTarget:
    case Slot::NearTarget:
    case Slot::FarTarget:
    case Slot::JumpWord:
    case Slot::JumpDword: return false;
  }
  return false;
}

namespace {

bool is_immediate_slot(Slot s) { return s == Slot::Imm8 || s == Slot::SImm8 || s == Slot::Imm16; }

bool is_jump_slot(Slot s) { return s >= Slot::ShortTarget; }
// The slots that read memory through an addressing mode (a jump's through memory too).
bool is_memory_slot(Slot s) {
  return s == Slot::RM8 || s == Slot::RM16 || s == Slot::Mem16 || s == Slot::Mem || s == Slot::FarPointer ||
         s == Slot::JumpWord || s == Slot::JumpDword;
}

}  // namespace

bool Assembler::match_pair(WordEncoding e, std::string_view mnemonic, const Operand& a, const Operand& b,
                           std::size_t from, JumpRead* jump) {
  const PairForms forms = pair_forms(e);
  const std::vector<int>& rows = pair_form_rows(e, mnemonic);
  // A jump's target (its first operand) as the family reads it: read by the
  // first jump slot tried, the same for each form.
  JumpRead target;
  bool target_read = false;
  // Each try only answers; it tells where an operand's value is a difference
  // of labels: a signed byte (its byte form, or the word form after it,
  // follows the labels) or a displacement.
  bool follows_labels[2] = {false, false};
  auto takes = [&](Slot s, const Operand& x, bool* follows) {
    if (!is_jump_slot(s)) return slot_takes(s, x, follows);
    if (!target_read) {
      target = read_jump_target(e, x);
      target_read = true;
    }
    return jump_slot_takes(s, e, x, target);
  };
  for (std::size_t i = from; i < rows.size(); ++i) {
    const PairForm& f = forms.begin[i];
    const int row = rows[i];
    if (row < 0 && f.opcode == 0) continue;  // this mnemonic has no such form
    if (!takes(f.first, a, &follows_labels[0]) || !takes(f.second, b, &follows_labels[1])) continue;
    matched.form = &f;
    matched.row = row;
    matched.ops[0] = &a;
    matched.ops[1] = &b;
    // A jump's target, as the form took it.
    if (is_jump_slot(f.first)) {
      matched.target = target.target;
      matched.immediate = target.immediate;
      matched.note_forms = target.note_forms;
      matched.far_offset = target.far_offset;
      matched.far_segment = target.far_segment;
    }
    // The tries only answered: the sizes that follow labels are noted once,
    // for this form's operands, for the settling of the sizes.
    // (A jump's memory was read with its target, before its forms were tried.)
    for (int k = 0; k < 2; ++k) {
      const Slot slot = k == 0 ? f.first : f.second;
      const bool jump_memory = slot == Slot::JumpWord || slot == Slot::JumpDword;
      if ((follows_labels[k] && is_memory_slot(slot)) || jump_memory) note_displacement(k == 0 ? a : b);
    }
    // The value the form reads: an immediate, or a variable's direct address.
    for (int k = 0; k < 2; ++k) {
      const Slot slot = k == 0 ? f.first : f.second;
      const Operand& x = k == 0 ? a : b;
      if (is_immediate_slot(slot) && x.number) {
        matched.immediate = *x.number;  // read before: no text is read again
        matched.relocate = x.paragraph && (f.opcode == 0 || slot == Slot::Imm16);
      } else if (is_immediate_slot(slot)) {
        matched.immediate = take_value(x);
        // A segment's paragraph is relocated; PUSH's value forms relocate only their word.
        matched.relocate = value_names_segment(x) && (f.opcode == 0 || slot == Slot::Imm16);
        if (follows_labels[k] && x.kind == Operand::Kind::Value)
          note_label_difference(evaluation(x).difference, slot == Slot::SImm8);
      } else if (slot == Slot::Direct8 || slot == Slot::Direct16) {
        matched.immediate = direct_address(x);
      }
    }
    if (target.overflow) overflow_flag = true;
    if (jump != nullptr) *jump = target;
    return true;
  }
  // The target was read for the line: a value of it that cannot be evaluated is reported.
  if (target.overflow) overflow_flag = true;
  if (jump != nullptr) *jump = target;
  return false;
}

namespace {

std::string rest_of(std::string_view text, std::size_t n) { return std::string(text.substr(std::min(n, text.size()))); }

}  // namespace

bool Assembler::match_whole_form(WordEncoding e, std::string_view text, std::size_t mnemonic_length,
                                 const std::vector<Operand>& ops) {
  matched.reset();
  const std::string mnemonic = upper(text.substr(0, std::min(mnemonic_length, text.size())));
  const Operand& a = operand(ops, 0);
  const Operand& b = operand(ops, 1);
  auto wrong = [&] {
    const std::string rest = rest_of(text, mnemonic_length);
    fatal(cMT("wrong parameters:") + " " + mnemonic + " " + rest, rest);
  };
  switch (e) {
    case WordEncoding::Alu: {
      if (ops.size() < 2) {
        fatal(cMT("not enough operands for") + " " + mnemonic, mnemonic);
        return false;
      }
      read_chars_into(matched.read[0], a);
      read_chars_into(matched.read[1], b);
      if (match_pair(e, mnemonic, matched.read[0], matched.read[1])) {
        // A value over 16 bits (or one that cannot be evaluated) is named, as MOV names it.
        if (overflow_flag) report_matched_overflow();
        return true;
      }
      wrong();
      report_operand_mismatch(matched.read[0], matched.read[1]);
      return false;
    }
    case WordEncoding::Mov:
      if (ops.size() < 2) err(cMT("insufficient operands for MOV"), rest_of(text, mnemonic_length));
      return match_MOV(text, a, b);
    case WordEncoding::Lea: return match_LEA(text, ops);
    case WordEncoding::LdsLes: {
      if (ops.size() < 2) err(cMT("not enough operands for") + " " + mnemonic, mnemonic);
      read_chars_into(matched.read[1], b);
      if (match_pair(e, mnemonic, a, matched.read[1])) return true;
      wrong();
      // "dw." is no far pointer's size word: DWORD is.
      if (b.size == 4 && b.size_dotted && a.is_register(2))
        err(cMT("a far pointer is written with DWORD, not DW.:") + " " + b.text, b.text);
      else if (a.is_register(2) && (b.kind == Operand::Kind::Register || b.kind == Operand::Kind::Value))
        err(cMT("second operand must be a memory location:") + " " + b.text, b.text);
      return false;
    }
    case WordEncoding::Xchg: {
      if (ops.size() < 2) err(cMT("not enough operands for") + " XCHG", "XCHG");
      read_chars_into(matched.read[1], b);
      if (match_pair(e, mnemonic, a, matched.read[1])) return true;
      wrong();
      // XCHG reads character constants in its second operand only: one in
      // the first is named, never taken for an undefined name.
      if (a.kind != Operand::Kind::Register && a.value.find_first_of("'\"") != std::string::npos)
        err(cMT("a character constant is read in the second operand only:") + " " + a.text, a.text);
      else
        report_xchg_mismatch(a, matched.read[1]);
      return false;
    }
    case WordEncoding::In:
    case WordEncoding::Out:
      if (match_pair(e, mnemonic, a, b)) return true;
      report_in_out(e, text, a, b);
      return false;
    case WordEncoding::Shift: return match_SHIFT(text, mnemonic, ops);
    case WordEncoding::Unary:
    case WordEncoding::IncDec:
      if (a.kind == Operand::Kind::None) err(cMT("not enough operands for") + " " + mnemonic, mnemonic);
      if (match_pair(e, mnemonic, a, b)) return true;
      wrong();
      if (e == WordEncoding::Unary) err(cMT("should be a register or a memory location."), rest_of(text, mnemonic_length));
      return false;
    case WordEncoding::Push:
    case WordEncoding::Pop:
      if (match_pair(e, mnemonic, a, b)) {
        if (overflow_flag) report_matched_overflow();
        return true;
      }
      wrong();
      if (e == WordEncoding::Pop && a.is_register("CS"))
        err(cMT("CS cannot be modified directly (use far JMP or CALL)") + " ", a.text);
      else if (e == WordEncoding::Push) report_not_a_value(a);
      return false;
    case WordEncoding::Ret: return match_RET(text, mnemonic, ops);
    case WordEncoding::Int: return match_INT(text, ops);
    case WordEncoding::Jmp:
    case WordEncoding::Call:
    case WordEncoding::JumpIf: {
      // The family's form that takes the target (a label, a number, "seg:off",
      // a register or memory) with the distance word written; else the
      // family's report, from the same reading of the target.
      static const Operand kNothing;
      JumpRead target;
      if (match_pair(e, mnemonic, a, kNothing, 0, &target)) return true;
      // Neither a target nor a refusal: no form was tried, the target is read for the report.
      if (target.target == JumpTarget::None && target.refusal == JumpRefusal::None) {
        target = read_jump_target(e, a);
        if (target.overflow) overflow_flag = true;
      }
      report_no_jump_form(e, text, a, target);
      return false;
    }
    default: return true;
  }
}

void Assembler::report_unevaluated_immediate(const Operand& x) {
  overflow_flag = false;
  err(cMT("cannot be evaluated:") + " " + trim(x.text), x.text);
  if (!x.number && evaluation(x).too_long) err(cMT("expression is too long:") + " " + trim(x.text), x.text);
  else err(cMT("undefined variable or over 16 bits"), x.text);
}

bool Assembler::report_matched_overflow() {
  // An immediate that cannot be evaluated raised the line's overflow when the match read it.
  if (!overflow_flag) return false;
  for (int k = 0; k < 2; ++k) {
    const Slot slot = k == 0 ? matched.form->first : matched.form->second;
    const Operand* x = matched.ops[k];
    if (x == nullptr || !is_immediate_slot(slot) || x->number || x->kind != Operand::Kind::Value) continue;
    const ValueEvaluation& e = evaluation(*x);
    if (!e.overflow || e.unknown_word || e.too_long) continue;
    // Only a value over 16 bits (its result, or a number written in it) is
    // named here; any other failure keeps the line's overflow report.
    bool over = e.result < -32768 || e.result > 65535;
    for_each_value_word(x->value, kBreakSet, false, [&](std::string_view w) {
      const auto n = number_value(w, current_radix, NumberDigits::AsWritten);
      over = over || (n && *n > 0xFFFF);
      return !over;
    });
    if (!over) continue;
    report_unevaluated_immediate(*x);
    return true;
  }
  return false;
}

bool Assembler::match_MOV(std::string_view text, const Operand& first, const Operand& second) {
  Operand& a = matched.read[0];
  Operand& b = matched.read[1];
  read_chars_into(a, first);
  read_chars_into(b, second);
  if (b.kind == Operand::Kind::Value && b.seg && istarts(b.value, "seg ")) {
    // "seg NAME": the operand it stands for, a segment's name (its
    // paragraph) or CS; the student's text stays for the messages.
    const std::string_view name = trim_view(std::string_view(b.value).substr(4));
    const SegmentOfName of = segment_of_name(name);
    // The name it stands for: the holding segment's, CS, or NAME itself.
    std::string_view stands_for;
    switch (of.kind) {
      case SegmentOfName::Kind::NotAName: break;
      case SegmentOfName::Kind::CodeSegment: stands_for = "CS"; break;
      case SegmentOfName::Kind::Segment: stands_for = primary_symbol_table.row(of.row).segment; break;
      case SegmentOfName::Kind::Itself: stands_for = name; break;
    }
    Operand s;
    s.text = std::move(b.text);
    if (of.kind == SegmentOfName::Kind::NotAName) {
      // A number or an expression: no name, reported as one, "seg" and all.
      s.kind = Operand::Kind::Value;
      s.seg = true;
      s.value = std::move(b.value);
    } else if (iequals(stands_for, "CS")) {
      s.kind = Operand::Kind::Register;
      s.reg_name = "CS";
      s.reg = 1;
      s.reg_width = 3;
    } else if (!stands_for.empty()) {
      s.kind = Operand::Kind::Value;
      // A segment's row: its paragraph, read from the row. A name with no
      // such row stands as itself, for the evaluation to name.
      const UpperText u(stands_for);
      const std::int32_t r = primary_symbol_table.find(u.view());
      if (r >= 0 && primary_symbol_table.row(r).type == "SEGMENT") {
        s.number = to_signed_int(primary_symbol_table.row(r).offset);
        s.paragraph = contsegname(stands_for);
      } else {
        s.value.assign(stands_for);
      }
    }
    b = std::move(s);
  }
  if (match_pair(WordEncoding::Mov, "MOV", a, b)) {
    if (matched.form->second == Slot::Imm16 && matched.form->first == Slot::R16 && overflow_flag)
      report_unevaluated_immediate(b);
    return true;
  }
  if (is_word_immediate(a)) {
    // A value written first: the address of the memory the forms into memory write.
    const ValueEvaluation& address = evaluation(a);
    const std::int16_t at = address.value;
    if (address.overflow) err(cMT("first operand must be a register or a memory location"), a.text);
    a.kind = Operand::Kind::Memory;
    a.brackets = true;
    a.offset = a.seg = false;
    a.value.clear();
    a.read = OperandValue{};
    a.number = at;
    if (match_pair(WordEncoding::Mov, "MOV", a, b, kMovIntoMemory)) return true;
  }
  const std::string rest = rest_of(text, 3);
  fatal(cMT("wrong parameters:") + " MOV " + rest, rest);
  report_operand_mismatch(a, b);
  return false;
}

bool Assembler::match_LEA(std::string_view text, const Operands& ops) {
  if (ops.size() < 2) err(cMT("not enough operands for") + " LEA", "lea");
  const Operand& a = operand(ops, 0);
  const Operand b = with_chars_read(operand(ops, 1));
  // LEA of a value loads it with MOV: the value as read here.
  auto mov_value = [&](std::int32_t value) {
    Operand v;
    v.kind = Operand::Kind::Value;
    v.number = value;
    v.distance = b.distance;  // a distance word written stays, for the forms to refuse
    v.text = b.text;
    return match_MOV(text, a, v);
  };
  const ReadingChars chars(*this, b.chars);
  if (b.kind == Operand::Kind::Value && value_names_segment(b)) return match_MOV(text, a, b);
  const bool a16 = a.is_register(2);
  if (is_simple_variable(b) && a16) {
    const std::int16_t address = direct_address(b);
    const std::uint8_t override_byte = b.override_byte;
    const bool ok = mov_value(address);
    matched.override_before = override_byte;
    return ok;
  }
  if (b.kind != Operand::Kind::Register && rm_row(b, 0) != -1 && a16) {
    // The address, whatever the size of the memory there.
    matched.read[0] = a;
    matched.read[1] = b;
    if (match_pair(WordEncoding::Lea, "LEA", matched.read[0], matched.read[1])) return true;
  }
  if (b.kind == Operand::Kind::Value && value_of(b).symbol_size == kSizeLabel && a16) {
    const std::int32_t label = value_row(b, true);
    return mov_value(label >= 0 ? to_signed_int(primary_symbol_table.row(label).offset) : take_value(b));
  }
  if ((a16 && b.is_register(2)) || (a.is_register(1) && b.is_register(1))) return match_MOV(text, a, b);
  const std::string rest = rest_of(text, 3);
  fatal(cMT("wrong parameters:") + " LEA " + rest, rest);
  const std::size_t said = report.lstErr_BUFFER.size();
  report_operand_mismatch(a, b);
  // What the explanations leave unsaid: LEA loads the address of memory.
  if (report.lstErr_BUFFER.size() == said && a16 && b.kind != Operand::Kind::None)
    err(cMT("second operand must be a memory location:") + " " + b.text, b.text);
  return false;
}

bool Assembler::match_SHIFT(std::string_view text, const std::string& mnemonic, const Operands& ops) {
  const Operand& a = operand(ops, 0);
  const Operand& b = operand(ops, 1);
  if (ops.size() < 2) err(cMT("not enough operands for") + " " + mnemonic, mnemonic);
  auto wrong = [&] {
    const std::string rest = rest_of(text, mnemonic.size());
    fatal(cMT("wrong parameters:") + " " + mnemonic + " " + rest, rest);
    return rest;
  };
  if (match_pair(WordEncoding::Shift, mnemonic, a, b)) {
    if (matched.form->second != Slot::Imm8) return true;
    matched.repeat = matched.immediate;
    if (matched.repeat > 0) return true;
    // A count of labels before they have their offsets (the first pass): one
    // step, which the passes after it count again.
    if (!b.number && b.kind == Operand::Kind::Value && !labels_placed() && evaluation(b).difference.any()) {
      matched.repeat = 1;
      return true;
    }
    // A count of 0 or below would silently assemble nothing.
    err(cMT("shift count must be 1 or more."), wrong());
    return false;
  }
  const std::string rest = wrong();
  if (!b.is_register("CL") && !is_immediate_byte(b))
    err(cMT("only immediate byte or CL can be used as second parameter!"), rest);
  return false;
}

bool Assembler::match_RET(std::string_view text, const std::string& mnemonic, const Operands& ops) {
  // RET in a FAR procedure returns far.
  const bool far = mnemonic == "RETF" || (mnemonic == "RET" && current_PROC_kind == "FAR");
  // A distance or size word alone ("ret far") is no operand RET takes: never dropped.
  const Operand& x = operand(ops, 0);
  const bool word_alone = x.kind == Operand::Kind::None && (x.distance != Operand::Distance::None || x.size != 0);
  if (!word_alone && match_pair(WordEncoding::Ret, far ? "RETF" : "RET", operand(ops, 0), operand(ops, 1))) {
    if (overflow_flag) report_matched_overflow();
    return true;
  }
  const std::string rest = rest_of(text, mnemonic.size());
  fatal(cMT("wrong parameters:") + " " + mnemonic + " " + rest, rest);
  // RET takes a number of bytes to release: a distance word or anything else is named.
  if (word_alone && x.distance != Operand::Distance::None)
    err(unplaced_token_message(x.text, x.distance_word), x.text);
  else if (word_alone)
    err(unplaced_token_message(x.text, x.text), x.text);
  else
    report_not_a_value(x);
  return false;
}

bool Assembler::match_INT(std::string_view text, const Operands& ops) {
  const Operand& op = operand(ops, 0);
  Operand& x = matched.read[0];
  x = op;
  static const std::string kNone;
  const std::string& v = op.kind == Operand::Kind::Value && !op.colon ? op.value : kNone;
  // A number: no label, variable or procedure stands in it, or labels that
  // make a number (a difference of them), as wherever a number is read.
  const bool names = !v.empty() && value_of(op).names && !evaluation(op).difference.any();
  // The value, read once. A hexadecimal number written with a letter first
  // (FFh) is that number, and only such a number: any other text is read as
  // it stands ("int h", "int /2" are no numbers); a missing number stays
  // missing, never INT 0.
  std::optional<std::int32_t> value;
  bool number = false;  // a number written alone, not an expression
  if (!v.empty() && !names) {
    if (is_unprefixed_hex(v)) {
      number = true;
      value = number_value(v, 16, NumberDigits::LetterFirst);
    } else if (value_kind(op).immediate) {
      number = number_alone(op);
      const ValueEvaluation& e = evaluation(op);
      if (!e.overflow) value = e.result;
    }
  }
  if (value && *value >= -128 && *value <= 255) {
    x.number = *value;
    if (match_pair(WordEncoding::Int, "INT", x, operand(ops, 1), to_unsigned_byte(*value) == 3 ? 0 : 1)) return true;
  }
  const std::string rest = rest_of(text, 3);
  fatal(cMT("wrong parameters:") + " INT " + rest, rest);
  // A number out of a byte's range: the range is named; anything else, what it is.
  if (number || value) err(cMT("interrupt number should be 0..255:") + " " + op.text, op.text);
  else report_not_a_value(op);
  return false;
}

void Assembler::report_not_a_value(const Operand& x) {
  const std::string_view quote = std::string_view(x.text).substr(std::min(x.text.find_first_of("'\""), x.text.size()));
  if (x.kind == Operand::Kind::Register) {
    err(cMT("a register cannot be used here:") + " " + x.text, x.text);
  } else if (!quote.empty()) {
    // A character constant is read by the instructions that take it as a value (MOV, the ALU's).
    const std::size_t end = char_const_end(quote, 0);
    err(end == std::string_view::npos ? cMT("unterminated string:") + " " + x.text
                                      : cMT("a character constant cannot be used here:") + " " + std::string(quote.substr(0, end)),
        x.text);
  } else if (x.kind == Operand::Kind::Memory) {
    err(cMT("a memory location cannot be used here:") + " " + x.text, x.text);
  } else if (!x.value.empty() && std::string_view("+-*/%^&|<>").find(x.value[0]) != std::string_view::npos &&
             x.value[0] != '-' && x.value[0] != '+') {
    // An operator with no value before it.
    err(unplaced_token_message(x.text, x.value.substr(0, 1)), x.text);
  } else if (x.kind == Operand::Kind::Value && !value_of(x).names) {
    err(cMT("cannot be evaluated:") + " " + x.text, x.text);
  }
}

}  // namespace zx
