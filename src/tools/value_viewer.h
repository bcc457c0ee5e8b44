// The extended value viewer's model: one watched item (a 16-bit register AX..ES or the memory
// word at a segment and offset) shown in every number form, every form editable; an edit
// recomputes the other fields and writes the value straight back into the machine.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cpu/machine.h"

namespace zx::tools {

class ValueViewer {
 public:
  // The value fields, by their control names.
  enum Field : int {
    HEX_H, HEX_L, BIN_H, BIN_L, OCT_H, OCT_L, DEC_H_UNS, DEC_L_UNS, DEC_H_SGN, DEC_L_SGN,
    ASCII_H, ASCII_L, DEC_16bit_UNS, DEC_16bit_SGN, FIELD_COUNT
  };
  static constexpr int MEM = 13;  // the position of "MEM:" in the watch list
  static const std::array<const char*, 14>& itemNames();  // "AX" .. "ES", "MEM:"
  static const char* fieldName(Field f);

  explicit ValueViewer(Machine& m) : m_(m) {}

  // The watched item (0..12 the registers in the list's order, 13 the memory word).
  int position() const { return position_; }
  // Watch an item and fill every field from it. Choosing a register empties the address
  // texts; choosing MEM with an empty address text watches FFFF there.
  void select(int position);
  // showRegister: "AX".."ES" in word mode, "MEM" in byte mode; another name changes nothing.
  void showRegister(std::string_view name);
  // The segment or offset text of the watched memory word (hexadecimal, as typed). Setting
  // either switches to the memory word (in byte mode) when a register was watched.
  void setMemSegment(std::string_view text);
  void setMemOffset(std::string_view text);
  const std::string& memSegment() const { return memSegment_; }
  const std::string& memOffset() const { return memOffset_; }
  int32_t memAddress() const;

  bool byteMode() const { return byteMode_; }
  void setByteMode(bool on) { byteMode_ = on; }

  // Refill every field from the machine (after a step, or when the named register changed and
  // is the watched one); true when the fields were refilled.
  // Neither refills anything while an edit writes its value back: the write-back's own
  // refresh (the registers shown again, the windows following them) must leave the field being
  // typed in as it is, or the next key would land in a refilled field.
  bool update_info();
  bool showRegister_if_selected(std::string_view name);

  // The user typed `text` into field f: the other fields follow and the value is written back.
  // False (nothing changed, nothing written) when the text does not read as a value of that
  // field (an empty or "-" decimal, an octal byte above 377).
  bool edit(Field f, std::string_view text);
  // The key filter of a field: false for a character the field refuses.
  static bool acceptsKey(Field f, char c);

  const std::string& text(Field f) const { return texts_[f]; }
  // The field indexes whose text changed with the last fill or edit.
  uint32_t changedMask() const { return changed_; }

  // Called after a memory word was written (the one-shot request of the stack window and the
  // refresh of the memory and variables windows), and after a register was written (the
  // emulator's register boxes).
  std::function<void(uint16_t offset)> onMemoryWritten;
  std::function<void()> onRegisterWritten;

 private:
  uint16_t watchedValue() const;
  void fill(int exceptField, uint16_t value);
  void setText(Field f, std::string s);
  void writeBack(uint16_t value);

  Machine& m_;
  int position_ = 0;
  bool byteMode_ = true;
  std::string memSegment_, memOffset_;
  std::array<std::string, FIELD_COUNT> texts_{};
  uint32_t changed_ = 0;
  bool editing_ = false;
};

}  // namespace zx::tools
