// The forms of each instruction as data, and the one match of a line's
// operand records against them.
#include "assembler/operand_forms.h"

#include "assembler/assembler.h"
#include "assembler/operand_reader.h"
#include "assembler/text_util.h"
#include "foundation/lang.h"

namespace zx {

using namespace takes;

namespace {

constexpr std::uint8_t kRegMem = kRegisters | kMemory;
constexpr OperandForm kDataOperand{kRegMem, sizes::kByteOrWord, 0, 0};
constexpr OperandForm kSourceOperand{kRegMem | kValue, sizes::kByteOrWord, 0, 0};
constexpr OperandForm kMovOperand{kRegMem | kSegmentRegister | kValue, sizes::kByteOrWord, 0, 0};
constexpr OperandForm kTarget{kWordRegister | kMemory | kValue | kFarAddress, sizes::kWordOrDword,
                              distances::kShort | distances::kNear | distances::kFar,
                              distances::kNear | distances::kFar};

constexpr InstructionForms kAlu{2, {kDataOperand, kSourceOperand}};
constexpr InstructionForms kMov{2, {kMovOperand, kMovOperand}};
// LEA takes the address of a variable of any size, or of memory with a
// byte or word written; a value or a register goes to MOV.
constexpr InstructionForms kLea{2, {{kRegisters, 0, 0, 0}, {kRegMem | kValue, sizes::kByteOrWord, 0, 0, sizes::kAny}}};
// A far pointer in memory: a double word (or memory of no size written), or
// a word variable read as the pointer's first word; never a byte.
constexpr InstructionForms kLdsLes{2, {{kWordRegister, 0, 0, 0}, {kMemory, sizes::kDword, 0, 0, sizes::kWordOrDword}}};
constexpr InstructionForms kXchg{2, {kDataOperand, kDataOperand}};
// IN and OUT: the accumulator and a port (a byte value or DX); which is
// which, their own reports name.
constexpr std::uint8_t kAnyKind = kRegMem | kSegmentRegister | kValue | kFarAddress;
constexpr InstructionForms kIn{2, {{kAnyKind, sizes::kAny, 0, 0}, {kAnyKind, sizes::kAny, 0, 0}}};
constexpr InstructionForms kOut{2, {{kAnyKind, sizes::kAny, 0, 0}, {kAnyKind, sizes::kAny, 0, 0}}};
constexpr InstructionForms kShift{2, {kDataOperand, {kByteRegister | kValue, 0, 0, 0}}};
constexpr InstructionForms kUnary{1, {kDataOperand, {}}};
constexpr InstructionForms kInt{1, {{kValue, 0, 0, 0}, {}}};
constexpr InstructionForms kRet{1, {{kValue, 0, 0, 0}, {}}};
constexpr InstructionForms kPush{1, {{kWordRegister | kSegmentRegister | kMemory | kValue, sizes::kWord, 0, 0}, {}}};
constexpr InstructionForms kPop{1, {{kWordRegister | kSegmentRegister | kMemory, sizes::kWord, 0, 0}, {}}};
constexpr InstructionForms kJmp{1, {kTarget, {}}};
// A call has no short form.
constexpr InstructionForms kCall{
    1, {{kTarget.kinds, kTarget.memory_sizes, distances::kNear | distances::kFar, kTarget.memory_distances}, {}}};
// A conditional jump or a loop: a label or a number, SHORT or NEAR (built
// short where it reaches); FAR, before a label or memory, has its own report there.
constexpr InstructionForms kJumpIf{
    1, {{kMemory | kValue, sizes::kAny, distances::kShort | distances::kNear | distances::kFar, distances::kFar}, {}}};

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
  switch (e) {
    case WordEncoding::Jmp:
    case WordEncoding::Call: a.fatal(cMT("wrong parameters:") + " " + line, line); return;
    case WordEncoding::JumpIf: a.fatal(cMT("not valid label:") + " " + line, line); return;
    default: break;
  }
  const std::size_t n = std::min(mnemonic_length, text.size());
  const std::string rest(text.substr(n));
  a.fatal(cMT("wrong parameters:") + " " + asmtext::upper(text.substr(0, n)) + " " + rest, rest);
  // The operands as the explanations read them: character constants as their values.
  auto valued = [&](const Operand& op) { return a.with_chars_replaced(op); };
  if (ops.size() == 2 && (e == WordEncoding::Alu || e == WordEncoding::Mov || e == WordEncoding::Lea ||
                          e == WordEncoding::Xchg))
    a.report_operand_mismatch(valued(ops[0]), valued(ops[1]));
  else if (e == WordEncoding::Unary && !ops.empty())
    a.err(cMT("should be a register or a memory location."), rest);
  else if (e == WordEncoding::Shift && ops.size() == 2 && !ops[1].is_register("CL") &&
           !a.is_immediate_byte(valued(ops[1])))
    a.err(cMT("only immediate byte or CL can be used as second parameter!"), rest);
}

}  // namespace

const InstructionForms* instruction_forms(WordEncoding e) {
  switch (e) {
    case WordEncoding::Alu: return &kAlu;
    case WordEncoding::Mov: return &kMov;
    case WordEncoding::Lea: return &kLea;
    case WordEncoding::LdsLes: return &kLdsLes;
    case WordEncoding::Xchg: return &kXchg;
    case WordEncoding::In: return &kIn;
    case WordEncoding::Out: return &kOut;
    case WordEncoding::Shift: return &kShift;
    case WordEncoding::IncDec:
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

bool Assembler::match_operand_forms(WordEncoding e, std::string_view text, std::size_t mnemonic_length,
                                    const std::vector<Operand>& ops) {
  const InstructionForms* forms = instruction_forms(e);
  if (forms == nullptr) return true;
  // An instruction of two operands written with one: its encoder names the
  // missing operand, which says more than the kind of the one written.
  const bool too_few = forms->count == 2 && ops.size() < 2;
  const bool jump = e == WordEncoding::Jmp || e == WordEncoding::Call || e == WordEncoding::JumpIf;
  for (std::size_t i = 0; i < ops.size() && i < forms->count; ++i) {
    const Operand& op = ops[i];
    const OperandForm& form = forms->operands[i];
    if (op.kind == Operand::Kind::None) continue;  // a missing operand: the encoder's own report
    // The kinds the operand can be.
    const bool variable = op.kind == Operand::Kind::Value && is_simple_variable(op);
    std::uint8_t kinds = 0;
    switch (op.kind) {
      case Operand::Kind::Register:
        kinds = op.reg_width == 1 ? kByteRegister : op.reg_width == 3 ? kSegmentRegister : kWordRegister;
        if (op.reg < 0) kinds = kRegisters | kSegmentRegister;  // IP: the encoder names it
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
    // A distance word where the instruction has no such form.
    if (const std::uint8_t d = distance_bit(op.distance); d != 0) {
      const std::uint8_t allowed = memory ? form.memory_distances : form.distances;
      if ((allowed & d) == 0) {
        fatal(unplaced_token_message(op.text, op.distance_word), op.text);
        if (memory && d == distances::kShort && (form.distances & d) != 0)
          err(cMT("a jump through memory has no short form:") + " " + op.text, op.text);
        return false;
      }
    }
    if ((kinds & form.kinds) == 0) {
      if (too_few) return true;
      report_no_form(*this, e, text, mnemonic_length, ops);
      return false;
    }
    // The size of memory the form takes.
    if (memory && (form.kinds & kMemory) != 0) {
      // NEAR through memory reads a word, whatever the variable there.
      const int size = op.distance == Operand::Distance::Near && op.size == 0 ? 2 : memory_size(op);
      const std::uint8_t taken = op.size == 0 && form.variable_sizes != 0 ? form.variable_sizes : form.memory_sizes;
      if (size_bit(size) != 0 && (taken & size_bit(size)) == 0) {
        if (too_few) return true;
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
  return true;
}

}  // namespace zx
