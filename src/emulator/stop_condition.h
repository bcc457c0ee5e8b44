// The condition of the "stop on condition" window: an operand (a register, a byte or word of
// memory, or a flag), a comparison and an expression. While the window is open the step driver
// calls checkCondition after every executed instruction, single steps included; on a hit the
// condition stops the run (MachineHooks::stopAutoStep) and tells its window (onHit).
//
// The condition only reads the machine: it never writes a register, a flag or memory. An
// expression or an address that cannot be evaluated makes the condition inactive (nothing is
// compared) and is reported through expressionInvalid() / addressInvalid(), so the window can
// mark its box.
//
//   StopCondition cond;             // beside the machine; the tools layer fills the readers
//   cond.evaluate = ...; cond.resolveAddress = ...;
//   // step driver, after each instruction:
//   if (cond.bFRM_STOP_ON_CONDITION_LOADED) cond.checkCondition(machine);
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cpu/machine.h"

namespace zx {

class StopCondition {
 public:
  // Operand indexes, in the order of the operand list.
  enum Operand : int {
    AX, BX, CX, DX, CS, IP, SS, SP, BP, SI, DI, DS, ES, BYTE_AT, WORD_AT,
    CARRY, ZERO, SIGN, OVERFLOW, PARITY, AUXILIARY, INTERRUPT, DIRECTION, OPERAND_COUNT
  };
  // Comparison indexes: "     =", "     <", "     <=", "     >", "     >=", "     <>".
  enum Comparison : int { EQ, LT, LE, GT, GE, NE, COMPARISON_COUNT };
  static const char* operandName(int index);
  static const char* comparisonName(int index);

  // True while the window is open; the step driver tests it before calling checkCondition.
  bool bFRM_STOP_ON_CONDITION_LOADED = false;

  int operand = AX;
  int comparison = EQ;
  // The expression text (typed numbers: "0FFh", "-1", "1") and the address text of the byte
  // and word operands ("0100:0005", "CS:0100", "12345").
  void setExpression(std::string_view text);
  void setAddress(std::string_view text);
  const std::string& expression() const { return expression_; }
  const std::string& address() const { return address_; }

  // Readers filled by the tools layer: the value of an expression (nullopt: cannot be
  // evaluated), and the linear address of an address text (nullopt: cannot be read).
  std::function<std::optional<int32_t>(std::string_view)> evaluate;
  std::function<std::optional<int32_t>(const Machine&, std::string_view)> resolveAddress;

  // Tests the condition once; on a hit stops the run, calls onHit and returns true.
  bool checkCondition(Machine& m);
  // The comparison of two signed 16-bit values, operand on the left.
  bool test_condition(int16_t operandValue, int16_t value) const;

  bool expressionInvalid() const { return expressionInvalid_; }
  bool addressInvalid() const { return addressInvalid_; }

  std::function<void()> onHit;

 private:
  std::string expression_;
  std::string address_ = "0000:0000";
  std::optional<int16_t> value_;  // the evaluated expression (the text holds only numbers)
  bool expressionInvalid_ = false;
  bool addressInvalid_ = false;
};

}  // namespace zx
