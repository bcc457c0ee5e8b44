/*
 * Converts between Windows-1252 bytes and QString, one byte or UTF-16 unit at a time. decode and
 * encode share the kHigh table for bytes 80h..9Fh. Every other byte maps to the code point of the
 * same value. to_cp1252 replaces each unit that cannot be encoded with '?'. first_not_in_cp1252
 * reports the first such character, combining a surrogate pair into a single code.
 */
#include "foundation/windows/text_codec.h"

namespace zx {

namespace {

// 80h..9Fh; 0 marks the five undefined positions (kept as the C1 control).
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Positions marked 0, and every byte outside 80h..9Fh, decode to the code point equal to the byte.
char16_t decode(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0) return kHigh[b - 0x80];
  return b;
}

// The Windows-1252 byte of the UTF-16 unit `u`; nullopt when it has none (a surrogate never has).
std::optional<char> encode(char16_t u) {
  // A unit below 100h encodes as itself unless a table character takes its position. Units at the
  // zero positions therefore pass straight through, so decoding and then encoding gives back every
  // byte.
  if (u < 0x100 && !(u >= 0x80 && u <= 0x9F && kHigh[u - 0x80] != 0)) return static_cast<char>(u);
  // For units not handled above, the table is searched linearly; a match at index i gives byte 80h
  // + i.
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] != 0 && kHigh[i] == u) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

}  // namespace

QString from_cp1252(std::string_view bytes) {
  QString s;
  s.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) s.append(QChar(decode(static_cast<unsigned char>(c))));
  return s;
}

std::string to_cp1252(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (QChar qc : text) out += encode(qc.unicode()).value_or('?');
  return out;
}

std::optional<NotInCp1252> first_not_in_cp1252(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (encode(text[i].unicode())) continue;
    // The reported index is that of the high surrogate; a lone surrogate reports its own unit as
    // the code.
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    return NotInCp1252{i, pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode()};
  }
  return std::nullopt;
}

}  // namespace zx
