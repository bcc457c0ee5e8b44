/*
 * Holds the converter's field texts and keeps them in step. edit stores the typed text, turns it
 * into a value, writes that value into the hexadecimal field of the current mode, possibly
 * switching to 16 bits, and then calls update. update reads the hexadecimal field back and
 * rewrites every other field, except the one being typed in. The readers below parse the start of
 * a decimal or octal text, and refuses is the per-key filter.
 */
#include "tools/base_converter.h"

#include <cctype>
#include <cmath>

#include "foundation/convert.h"
#include "tools/tool_text.h"

namespace zx::tools {

namespace {

// The decimal number at the start of the text, blanks inside skipped, rounded half to even.
int64_t readDecimalStart(std::string_view t) {
  std::string digits;
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  // One leading sign is kept for strtod; blanks before it are skipped.
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) digits += t[i++];
  bool seenDot = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == ' ') continue;
    // Only the first dot is taken; a second dot ends the number.
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && !seenDot)) {
      seenDot |= c == '.';
      digits += c;
      // At most 16 characters are collected, with the sign and the dot counted among them.
      if (digits.size() > 15) break;
    } else {
      break;
    }
  }
  const double v = std::strtod(digits.c_str(), nullptr);
  // A value outside the 32-bit signed range, or one that is not finite, reads as 0.
  if (!std::isfinite(v) || std::fabs(v) > 2147483647.0) return 0;
  return static_cast<int64_t>(std::nearbyint(v));
}

// Reads octal digits up to the first other character, so "17x" gives 15 and an empty text gives 0;
// a value past 32 bits reads as 0.
int64_t readOctalStart(std::string_view t) {
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '7') break;
    v = v * 8 + (c - '0');
    if (v > 0xFFFFFFFFLL) return 0;
  }
  return v;
}

// The do-while writes "0" for zero.
std::string octalText(uint32_t v) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + (v & 7)));
    v >>= 3;
  } while (v);
  return s;
}

}  // namespace

BaseConverter::BaseConverter() {
  texts_[HEX_8bit] = "0";
  texts_[HEX_16bit] = "0";
  texts_[DecSigned] = "0";
  texts_[DecUnsigned] = "0";
  texts_[OCT] = "0";
  texts_[BIN] = "00000000";
}

void BaseConverter::setMode16(bool on) {
  mode16_ = on;
  update(-1);
}

// A source of -1 rewrites every field, including the one the user is typing in. For example, 8-bit
// "FF" gives raw 255, signed -1 and octal "377".
void BaseConverter::update(int source) {
  const std::string& hex = texts_[mode16_ ? HEX_16bit : HEX_8bit];
  const uint32_t raw = readHex(hex) & (mode16_ ? 0xFFFF : 0xFF);
  const int32_t sgn = mode16_ ? static_cast<int16_t>(raw) : to_signed_byte(static_cast<uint8_t>(raw));
  if (source != DecSigned) texts_[DecSigned] = std::to_string(sgn);
  if (source != DecUnsigned) texts_[DecUnsigned] = std::to_string(raw);
  if (source != OCT) texts_[OCT] = octalText(raw);
  if (source != BIN)
    texts_[BIN] = mode16_ ? to_BIN_16(static_cast<int16_t>(raw)) : to_BIN_8(static_cast<uint8_t>(raw));
  if (!mode16_) {
    if (source != ASCII_L) texts_[ASCII_L] = std::string(1, static_cast<char>(raw));
  } else if (source != ASCII_L && source != ASCII_H) {
    // In 16-bit mode the four hex digits split into the high byte for ASCII_H and the low byte for
    // ASCII_L: 4142h gives 41h and 42h.
    const std::string four = hexText(raw, 4);
    texts_[ASCII_H] = std::string(1, static_cast<char>(readHex(four.substr(0, 2))));
    texts_[ASCII_L] = std::string(1, static_cast<char>(readHex(four.substr(2, 2))));
  }
}

void BaseConverter::edit(Field f, std::string_view text) {
  texts_[f] = std::string(text);
  if (f == HEX_8bit || f == HEX_16bit) {
    update(-1);
    return;
  }
  int32_t v = 0;
  switch (f) {
    case DecSigned:
    case DecUnsigned: v = to_signed_int(readDecimalStart(text)); break;
    case OCT: v = to_signed_int(readOctalStart(text)); break;
    case BIN: v = to_signed_int(bin_to_long(std::string(text) + "b")); break;
    default: {
      // Both character fields are read together, because in 16-bit mode the value is built from
      // the low and high characters.
      const uint8_t lo = myAsc(texts_[ASCII_L]);
      v = mode16_ ? make_WORD(lo, myAsc(texts_[ASCII_H])) : lo;
      break;
    }
  }
  const std::string digits = hexText(static_cast<uint16_t>(v), 1);
  // Values outside -128..255 need 16 bits. Typing 300 in DecUnsigned in 8-bit mode switches the
  // mode, and update(-1) then rewrites the typed field as well.
  if (v >= 256 || v < -128) {
    const bool switched = !mode16_;
    mode16_ = true;
    texts_[HEX_16bit] = digits;
    update(switched ? -1 : f);  // a switch to 16 bits rewrites every field
    return;
  }
  if (mode16_) {
    texts_[HEX_16bit] = digits;
  } else {
    // In 8-bit mode the last two of four digits are kept: -1 gives FFFF, so "FF" is stored.
    const std::string four = hexText(static_cast<uint16_t>(v), 4);
    texts_[HEX_8bit] = four.substr(2);
  }
  update(f);
}

// Only letters, the minus sign and digits out of range are refused; punctuation and blanks pass,
// and the character fields refuse nothing.
bool BaseConverter::refuses(Field f, char c) {
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool letter = u >= 'A' && u <= 'Z';
  switch (f) {
    case HEX_8bit: case HEX_16bit: return u >= 'G' && u <= 'Z';
    case DecSigned: return letter;
    case DecUnsigned: return letter || u == '-';
    case OCT: return letter || u == '8' || u == '9';
    case BIN: return letter || (u >= '2' && u <= '9');
    default: return false;
  }
}

}  // namespace zx::tools
