/*
 * Holds the text of every number field for one watched 16-bit value, a register or a memory word,
 * and keeps them consistent. select, update_info and the memory setters read the value from the
 * machine and fill all fields; edit reads the field pair the user typed in, refills the other
 * fields from the combined value and writes it back. changed_ records which field texts a fill
 * altered, and editing_ blocks refills while a write-back's callbacks run.
 */
#include "tools/value_viewer.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "foundation/convert.h"
#include "tools/tool_text.h"

namespace zx::tools {

namespace {

// Indexed by Field, so the order must match the enum.
const char* kFieldNames[] = {"txtHEX_H", "txtHEX_L", "txtBIN_H", "txtBIN_L", "txtOCT_H", "txtOCT_L",
                             "txtDEC_H_UNS", "txtDEC_L_UNS", "txtDEC_H_SGN", "txtDEC_L_SGN",
                             "txtASCII_H", "txtASCII_L", "txtDEC_16bit_UNS", "txtDEC_16bit_SGN"};

std::string octal3(uint8_t b) {
  std::string s;
  // Always three digits, lowest first: 255 gives "377", 8 gives "010".
  for (int i = 0; i < 3; ++i) s.insert(s.begin(), static_cast<char>('0' + ((b >> (3 * i)) & 7)));
  return s;
}

// A decimal number at the start of the text (a sign, digits, a fraction), rounded; nullopt
// when there is no digit.
std::optional<int64_t> readDecimal(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  double v = 0;
  bool digits = false;
  // Digits stop being taken once the value reaches 1e12; "-1.5" rounds to nearest-even 2 and
  // returns -2.
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && v < 1e12) {
    v = v * 10 + (t[i++] - '0');
    digits = true;
  }
  if (i < t.size() && t[i] == '.') {
    double scale = 0.1;
    for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i, scale /= 10) {
      v += (t[i] - '0') * scale;
      digits = true;
    }
  }
  if (!digits) return std::nullopt;
  const auto r = static_cast<int64_t>(std::nearbyint(v));
  return neg ? -r : r;
}

// Binary digits, all of them; a stray character reads 0.
int64_t readBinary(std::string_view t) {
  int64_t v = 0;
  for (char c : t) {
    if (c != '0' && c != '1') return 0;
    v = v * 2 + (c - '0');
    // Above FFFFh the whole text reads 0, as for a stray character.
    if (v > 0xFFFF) return 0;
  }
  return v;
}

int64_t readOctal(std::string_view t) {
  int64_t v = 0;
  for (char c : t) {
    // Unlike readBinary, a stray digit or overflow keeps the value read so far: "17x" reads 15.
    if (c < '0' || c > '7') break;
    v = v * 8 + (c - '0');
    if (v > 0xFFFF) break;
  }
  return v;
}

}  // namespace

const std::array<const char*, 14>& ValueViewer::itemNames() {
  static const std::array<const char*, 14> names = {"AX", "BX", "CX", "DX", "CS", "IP", "SS",
                                                    "SP", "BP", "SI", "DI", "DS", "ES", "MEM:"};
  return names;
}

const char* ValueViewer::fieldName(Field f) { return kFieldNames[f]; }

int32_t ValueViewer::memAddress() const {
  // An empty text stands for FFFF, so FFFF:FFFF gives FFFFh*16+FFFFh = 10FFEFh.
  const uint32_t seg = readHex(memSegment_.empty() ? "FFFF" : memSegment_) & 0xFFFF;
  const uint32_t off = readHex(memOffset_.empty() ? "FFFF" : memOffset_) & 0xFFFF;
  return static_cast<int32_t>(seg * 16 + off);
}

uint16_t ValueViewer::watchedValue() const {
  const Machine& m = m_;
  // Cases 0..12 follow the order of itemNames; any other position reads the memory word.
  switch (position_) {
    case 0: return static_cast<uint16_t>(m.get_AX());
    case 1: return static_cast<uint16_t>(m.get_BX());
    case 2: return static_cast<uint16_t>(m.get_CX());
    case 3: return static_cast<uint16_t>(m.get_DX());
    case 4: return static_cast<uint16_t>(m.CS);
    case 5: return static_cast<uint16_t>(m.IP);
    case 6: return static_cast<uint16_t>(m.SS);
    case 7: return static_cast<uint16_t>(m.SP);
    case 8: return static_cast<uint16_t>(m.BP);
    case 9: return static_cast<uint16_t>(m.SI);
    case 10: return static_cast<uint16_t>(m.DI);
    case 11: return static_cast<uint16_t>(m.DS);
    case 12: return static_cast<uint16_t>(m.ES);
    default: return static_cast<uint16_t>(m.mREAD_WORD(memAddress()));
  }
}

void ValueViewer::setText(Field f, std::string s) {
  if (texts_[f] != s) {
    texts_[f] = std::move(s);
    // One bit per Field index; fill clears the mask first, so it describes the last fill or edit
    // only.
    changed_ |= 1u << f;
  }
}

// Every field except `exceptField` (and the other half of its pair, except for the two 16-bit
// decimals) from the value.
void ValueViewer::fill(int exceptField, uint16_t value) {
  changed_ = 0;
  const uint8_t h = static_cast<uint8_t>(value >> 8), l = static_cast<uint8_t>(value);
  auto pairSkipped = [&](Field a) {
    // exceptField & ~1 maps either half of a pair to its high field: editing HEX_L (1) skips HEX_H
    // and HEX_L. The 16-bit decimals and -1 skip no pair.
    return exceptField >= 0 && exceptField < DEC_16bit_UNS && (exceptField & ~1) == a;
  };
  auto pair = [&](Field a, std::string hs, std::string ls) {
    if (pairSkipped(a)) return;
    setText(a, std::move(hs));
    setText(static_cast<Field>(a + 1), std::move(ls));
  };
  pair(HEX_H, byteHEX(h), byteHEX(l));
  pair(BIN_H, to_BIN_8(h), to_BIN_8(l));
  pair(OCT_H, octal3(h), octal3(l));
  pair(DEC_H_UNS, std::to_string(h), std::to_string(l));
  pair(DEC_H_SGN, std::to_string(to_signed_byte(h)), std::to_string(to_signed_byte(l)));
  if (exceptField != DEC_16bit_UNS) setText(DEC_16bit_UNS, std::to_string(value));
  if (exceptField != DEC_16bit_SGN) setText(DEC_16bit_SGN, std::to_string(static_cast<int16_t>(value)));
  pair(ASCII_H, std::string(1, static_cast<char>(h)), std::string(1, static_cast<char>(l)));
}

void ValueViewer::select(int position) {
  // An out-of-range position is ignored and nothing is refilled.
  if (position < 0 || position > MEM) return;
  position_ = position;
  if (position != MEM) {
    memSegment_.clear();
    memOffset_.clear();
  }
  update_info();
}

void ValueViewer::showRegister(std::string_view name) {
  const auto& names = itemNames();
  // Only the 13 register names are compared; "MEM:" with its colon never matches, the bare "MEM"
  // is handled below.
  for (int i = 0; i < 13; ++i) {
    if (name == names[i]) {
      select(i);
      byteMode_ = false;
      return;
    }
  }
  if (name == "MEM") {
    select(MEM);
    byteMode_ = true;
  }
}

void ValueViewer::setMemSegment(std::string_view text) {
  memSegment_ = std::string(text.substr(0, 4));
  if (position_ != MEM) showRegister("MEM");
  else update_info();
}

void ValueViewer::setMemOffset(std::string_view text) {
  memOffset_ = std::string(text.substr(0, 4));
  if (position_ != MEM) showRegister("MEM");
  else update_info();
}

bool ValueViewer::update_info() {
  // While edit writes back, callbacks that call here get false and the typed field keeps its text.
  if (editing_) return false;
  fill(-1, watchedValue());
  return true;
}

bool ValueViewer::showRegister_if_selected(std::string_view name) {
  // position_ < MEM comes first, so the memory word never matches and itemNames is indexed only
  // for a register.
  return position_ < MEM && name == itemNames()[position_] && update_info();
}

bool ValueViewer::acceptsKey(Field f, char c) {
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool letter = u >= 'A' && u <= 'Z';
  switch (f) {
    // Only letters G to Z are refused; digits, A to F and any non-letter pass.
    case HEX_H: case HEX_L: return !(u >= 'G' && u <= 'Z');
    case BIN_H: case BIN_L: return !letter && !(u >= '2' && u <= '9');
    case OCT_H: case OCT_L: return !letter && u != '8' && u != '9';
    case DEC_H_UNS: case DEC_L_UNS: case DEC_16bit_UNS: return !letter && u != '-';
    case DEC_H_SGN: case DEC_L_SGN: case DEC_16bit_SGN: return !letter;
    default: return true;
  }
}

bool ValueViewer::edit(Field f, std::string_view typed) {
  // Works on a copy so that a text that cannot be read leaves texts_ as it was.
  std::array<std::string, FIELD_COUNT> next = texts_;
  next[f] = std::string(typed);
  const Field a = static_cast<Field>(f & ~1);  // first field of the pair
  int hi = 0, lo = 0;
  switch (a) {
    // Both halves are read, the other one from its current text: typing "1F" into HEX_L while
    // HEX_H shows "02" gives 021Fh.
    case HEX_H:
      hi = static_cast<int>(readHex(next[HEX_H]) & 0xFF);
      lo = static_cast<int>(readHex(next[HEX_L]) & 0xFF);
      break;
    case BIN_H:
      hi = static_cast<int>(readBinary(next[BIN_H]) & 0xFF);
      lo = static_cast<int>(readBinary(next[BIN_L]) & 0xFF);
      break;
    case OCT_H: {
      const int64_t h = readOctal(next[OCT_H]), l = readOctal(next[OCT_L]);
      if (h > 0xFF || l > 0xFF) return false;  // three octal digits above 377 are no byte
      hi = static_cast<int>(h);
      lo = static_cast<int>(l);
      break;
    }
    case DEC_H_UNS:
    case DEC_H_SGN: {
      const auto h = readDecimal(next[a]), l = readDecimal(next[a + 1]);
      if (!h || !l) return false;
      hi = static_cast<int>(*h & 0xFF);
      lo = static_cast<int>(*l & 0xFF);
      break;
    }
    case ASCII_H:
      hi = next[ASCII_H].empty() ? 0 : static_cast<uint8_t>(next[ASCII_H][0]);
      lo = next[ASCII_L].empty() ? 0 : static_cast<uint8_t>(next[ASCII_L][0]);
      break;
    // Reached for DEC_16bit_UNS and DEC_16bit_SGN: "-1" splits into hi FFh and lo FFh, the value
    // FFFFh.
    default: {
      const auto v = readDecimal(next[f]);
      if (!v) return false;
      hi = static_cast<int>((*v >> 8) & 0xFF);
      lo = static_cast<int>(*v & 0xFF);
      break;
    }
  }
  // The typed text is stored as typed; fill then recomputes every other field but leaves the pair
  // partner's text unchanged.
  texts_[f] = next[f];
  const auto value = static_cast<uint16_t>(hi * 256 + lo);
  fill(f, value);
  changed_ &= ~(1u << f);
  // editing_ is true only for the write-back and is reset by the destructor on every way out of
  // it.
  struct Editing {
    bool& on;
    explicit Editing(bool& flag) : on(flag) { on = true; }
    ~Editing() { on = false; }
  } editing(editing_);
  writeBack(value);
  return true;
}

void ValueViewer::writeBack(uint16_t value) {
  Machine& m = m_;
  const auto v = static_cast<int16_t>(value);
  if (position_ == MEM) {
    const int32_t a = memAddress();
    // The callback gets the offset text's value, not the linear address.
    const auto off = static_cast<uint16_t>(readHex(memOffset_.empty() ? "FFFF" : memOffset_));
    // Passes the low byte and then the high byte of the value.
    m.mWRITE_WORD(a, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8));
    if (onMemoryWritten) onMemoryWritten(off);
    return;
  }
  // Positions follow itemNames; the value is stored as its signed 16-bit form.
  switch (position_) {
    case 0: m.set_AX(v); break;
    case 1: m.set_BX(v); break;
    case 2: m.set_CX(v); break;
    case 3: m.set_DX(v); break;
    case 4: m.CS = v; break;
    case 5: m.IP = v; break;
    case 6: m.SS = v; break;
    case 7: m.SP = v; break;
    case 8: m.BP = v; break;
    case 9: m.SI = v; break;
    case 10: m.DI = v; break;
    case 11: m.DS = v; break;
    case 12: m.ES = v; break;
  }
  if (onRegisterWritten) onRegisterWritten();
}

}  // namespace zx::tools
