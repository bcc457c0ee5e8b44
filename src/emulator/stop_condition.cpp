/*
 * Tests the stop-on-condition rule against the machine after each step. setExpression and
 * setAddress store trimmed text. The expression is evaluated once, when it is set, through the
 * evaluate reader. The address goes through resolveAddress with the machine at every check.
 * checkCondition reads the chosen operand, compares it as a signed 16-bit value with the stored
 * value and, on a hit, stops the run before calling onHit.
 */
#include "emulator/stop_condition.h"

namespace zx {

namespace {
// Names follow the Operand enum, so operandName(BYTE_AT) gives "byte at:". kComparisons follows
// Comparison, and kFlags follows CARRY through DIRECTION.
const char* kOperands[] = {"AX", "BX", "CX", "DX", "CS", "IP", "SS", "SP", "BP", "SI", "DI", "DS",
                           "ES", "byte at:", "word at:", "Carry Flag", "Zero Flag", "Sign Flag",
                           "Overflow", "Parity", "Auxiliary", "Interrupt", "Direction"};
const char* kComparisons[] = {"     =", "     <", "     <=", "     >", "     >=", "     <>"};
const Flag kFlags[] = {CF, ZF, SF, OF, PF, AF, IF_, DF};

// Only spaces are cut from the ends; tabs and line breaks stay in the text.
std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return std::string(s.substr(a, b - a));
}
}  // namespace

const char* StopCondition::operandName(int index) {
  return index >= 0 && index < OPERAND_COUNT ? kOperands[index] : "";
}
const char* StopCondition::comparisonName(int index) {
  return index >= 0 && index < COMPARISON_COUNT ? kComparisons[index] : "";
}

void StopCondition::setExpression(std::string_view text) {
  expression_ = trim(text);
  value_.reset();
  expressionInvalid_ = false;
  if (expression_.empty()) return;
  const auto v = evaluate ? evaluate(expression_) : std::nullopt;
  // Values from -32768 to 65535 are kept as 16 bits, so 65535 (0FFFFh) is stored as -1 and matches
  // a register holding FFFFh. A value outside that range, or one the reader rejects, leaves value_
  // empty and marks the box; an empty text leaves it empty without marking.
  if (!v || *v < -32768 || *v > 65535) {
    expressionInvalid_ = true;
    return;
  }
  value_ = static_cast<int16_t>(*v);
}

void StopCondition::setAddress(std::string_view text) {
  address_ = trim(text);
  addressInvalid_ = false;
}

bool StopCondition::test_condition(int16_t o, int16_t v) const {
  switch (comparison) {
    case EQ: return o == v;
    case LT: return o < v;
    case LE: return o <= v;
    case GT: return o > v;
    case GE: return o >= v;
    case NE: return o != v;
    default: return false;
  }
}

bool StopCondition::checkCondition(Machine& m) {
  if (!value_) return false;  // no expression, or one that cannot be evaluated
  int16_t value = *value_;
  int16_t o = 0;
  // regs lists the registers in enum order, AX at 0 through ES at 12, so the operand indexes it
  // directly.
  if (operand >= AX && operand <= ES) {
    const int16_t regs[] = {m.get_AX(), m.get_BX(), m.get_CX(), m.get_DX(), m.CS, m.IP, m.SS,
                            m.SP,       m.BP,       m.SI,       m.DI,       m.DS, m.ES};
    o = regs[operand];
  } else if (operand == BYTE_AT || operand == WORD_AT) {
    const auto a = resolveAddress ? resolveAddress(m, address_) : std::nullopt;
    // The address must not be negative, and for a word its second byte must also be no higher than
    // LAST_BYTE_ADDRESS. A failure marks the address box and compares nothing.
    const bool ok = a && *a >= 0 && *a + (operand == WORD_AT ? 1 : 0) <= LAST_BYTE_ADDRESS;
    addressInvalid_ = !ok;
    if (!ok) return false;
    if (operand == BYTE_AT) {
      o = m.mREAD_BYTE(*a);
      // The byte is compared with the expression's byte: -1 matches FFh, 300 compares as 0.
      value = (value >= 0 && value <= 255) ? value : (value >= -128 && value < 0) ? value + 256 : 0;
    } else {
      o = m.mREAD_WORD(*a);
    }
  } else if (operand >= CARRY && operand <= DIRECTION) {
    // A flag compares as 0 or 1 with the expression's value.
    o = m.flag(kFlags[operand - CARRY]) ? 1 : 0;
  } else {
    return false;
  }
  // The comparison is signed: with GT and a value of 0, AX = 8000h reads as -32768 and does not
  // stop the run.
  if (!test_condition(o, value)) return false;
  m.hooks->stopAutoStep(m);
  if (onHit) onHit();
  return true;
}

}  // namespace zx
