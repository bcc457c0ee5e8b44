/*
 * Turns numbers into the fixed-width texts of the debugger windows and reads typed texts back:
 * literals with suffixes, character constants and registers are rewritten into a decimal
 * expression that analyse evaluates. An address text is linear when it is all hexadecimal and 5 or
 * more characters long; otherwise it is a segment part and a hexadecimal offset expression. The
 * memory dump formats rows of 16 bytes read from the machine.
 */
#include "tools/tool_text.h"

#include <cctype>

#include "foundation/convert.h"
#include "platform/expr.h"

namespace zx::tools {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(a, b - a));
}

bool isOperator(char c) {
  return std::string_view("+-*/%()~^&|<> \t{}[]").find(c) != std::string_view::npos;
}

// Digits of `text` in `base`, all of them; nullopt for an empty text, a stray character or a
// value above 32 bits.
std::optional<int64_t> readDigits(std::string_view text, int base) {
  if (text.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    const int d = hexDigit(c);
    if (d < 0 || d >= base) return std::nullopt;
    v = v * base + d;
    // Checked after every digit, so an overlong text stops before int64 could overflow.
    if (v > 0xFFFFFFFFLL) return std::nullopt;
  }
  return v;
}

// One literal: a number with its suffix or "0x" prefix.
std::optional<int64_t> literalValue(std::string word) {
  std::string w;
  for (char c : word)
    if (c != '_') w += c;
  // Underscores are dropped first, so "1_000" reads 1000; a word must start with a digit, which is
  // why hexadecimal like FFh needs a leading 0.
  if (w.empty() || !std::isdigit(static_cast<unsigned char>(w[0]))) return std::nullopt;
  if (w.size() > 2 && (w[1] == 'x' || w[1] == 'X')) return readDigits(std::string_view(w).substr(2), 16);
  const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(w.back())));
  const std::string_view body = std::string_view(w).substr(0, w.size() - 1);
  // A last letter H, O, Q, B or D is always a suffix, so "1B" reads as binary 1 and "0FFh" as
  // hexadecimal 255; any other ending reads the whole word in decimal.
  switch (last) {
    case 'H': return readDigits(body, 16);
    case 'O': case 'Q': return readDigits(body, 8);
    case 'B': return readDigits(body, 2);
    case 'D': return readDigits(body, 10);
    default: return readDigits(w, 10);
  }
}

}  // namespace

std::string hexText(uint32_t v, int width) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  // A do-while so that 0 still yields the single digit "0".
  do {
    s.insert(s.begin(), digits[v & 15]);
    v >>= 4;
  } while (v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

uint32_t readHex(std::string_view text) {
  uint32_t v = 0;
  int n = 0;
  for (char c : text) {
    const int d = hexDigit(c);
    // At most 8 digits are taken, which keeps v within 32 bits; "123456789" reads 12345678h.
    if (d < 0 || n == 8) break;
    v = v * 16 + static_cast<uint32_t>(d);
    ++n;
  }
  return v;
}

bool is_HEX_string(std::string_view text) {
  for (char c : text)
    if (hexDigit(c) < 0) return false;
  return true;
}

std::string byteHEX(uint8_t b) { return hexText(b, 2); }

std::string byteDEC(uint8_t b) {
  std::string s = std::to_string(b);
  while (s.size() < 3) s.insert(s.begin(), '0');
  return s;
}


std::optional<int32_t> evalFull(std::string_view text) {
  std::string out;
  size_t i = 0;
  bool any = false;
  while (i < text.size()) {
    const char c = text[i];
    // A quoted constant of one or two characters becomes its value, first character high: 'AB' is
    // 65*256+66 = 16706.
    if (c == '\'' || c == '"') {
      const size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      const std::string_view chars = text.substr(i + 1, close - i - 1);
      if (chars.empty() || chars.size() > 2) return std::nullopt;
      int64_t v = 0;
      for (char ch : chars) v = v * 256 + static_cast<uint8_t>(ch);
      out += std::to_string(v);
      any = true;
      i = close + 1;
    } else if (isOperator(c)) {
      // Blanks are dropped and braces or brackets become parentheses, so the rewritten text holds
      // only decimal numbers, operators and parentheses.
      if (c != ' ' && c != '\t') out += (c == '{' || c == '[') ? '(' : (c == '}' || c == ']') ? ')' : c;
      ++i;
    } else {
      size_t j = i;
      while (j < text.size() && !isOperator(text[j]) && text[j] != '\'' && text[j] != '"') ++j;
      const auto v = literalValue(std::string(text.substr(i, j - i)));
      if (!v) return std::nullopt;
      out += std::to_string(*v);
      any = true;
      i = j;
    }
  }
  // The length limit applies to the rewritten decimal text, not the typed one.
  if (!any || out.size() > 99) return std::nullopt;
  return analyse(out);
}

std::optional<int16_t> evalWord(std::string_view text) {
  const auto v = evalFull(text);
  if (!v || *v < -32768 || *v > 65535) return std::nullopt;
  return to_signed_int(*v);
}

SegOff linear_to_SEG_OFF(int32_t address, int32_t preferredSegment) {
  // Example: address 12345h with preferred segment 1000h gives offset 2345h, so 1000:2345; with
  // preferred segment 2000h the offset is negative and the result is 1234:0005.
  if (address <= 0) return {0, 0};
  const int32_t seg = preferredSegment & 0xFFFF;
  const int32_t off = address - seg * 16;
  if (off >= 1 && off <= 0xFFFE) return {seg, off};
  return {address / 16, address % 16};
}

int32_t get_segment_from_text(std::string_view text) {
  const std::string t = trim(text);
  const size_t colon = t.find(':');
  if (colon != std::string::npos) return static_cast<int32_t>(readHex(t.substr(0, colon)) & 0xFFFF);
  if (t.size() < 5) return 0;
  // Example: "0B8000" has no colon and six characters, so it reads B8000h and gives segment B800h.
  return static_cast<int32_t>((readHex(t) / 16) & 0xFFFF);
}

namespace {

std::optional<int32_t> registerValue(const Machine& m, const std::string& name) {
  auto u = [](int16_t v) { return static_cast<int32_t>(static_cast<uint16_t>(v)); };
  // words and values are paired by index, so both lists must keep the same order.
  static const char* words[] = {"AX", "BX", "CX", "DX", "SP", "BP", "SI", "DI", "IP", "CS", "DS", "ES", "SS"};
  const int16_t values[] = {m.get_AX(), m.get_BX(), m.get_CX(), m.get_DX(), m.SP, m.BP, m.SI,
                            m.DI,       m.IP,       m.CS,       m.DS,       m.ES, m.SS};
  for (int i = 0; i < 13; ++i)
    if (name == words[i]) return u(values[i]);
  static const char* bytes[] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
  for (int i = 0; i < 8; ++i)
    if (name == bytes[i]) return m.get_BYTE_RegValue(i);
  return std::nullopt;
}

// A hexadecimal expression whose words are registers or hexadecimal numbers (a trailing "h" is
// allowed).
std::optional<int32_t> hexExpression(const Machine& m, std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (isOperator(text[i])) {
      out += text[i++];
      continue;
    }
    size_t j = i;
    while (j < text.size() && !isOperator(text[j])) ++j;
    std::string w = upper(text.substr(i, j - i));
    i = j;
    // Registers are matched before numbers, so "BH" is the register while "0BH" reads as
    // hexadecimal 11.
    if (auto r = registerValue(m, w)) {
      out += std::to_string(*r);
      continue;
    }
    if (w.size() > 1 && w.back() == 'H') w.pop_back();
    const auto v = readDigits(w, 16);
    if (!v) return std::nullopt;
    out += std::to_string(*v);
  }
  if (out.size() > 99) return std::nullopt;
  return analyse(out);
}

}  // namespace

std::optional<TypedAddress> parse_address(const Machine& m, std::string_view text) {
  const std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  TypedAddress a;
  // A text of 5 to 8 hexadecimal characters without blanks is linear and is split against CS, a
  // longer one fails; "0100" is too short and goes the SEG:OFF way with DS.
  if (t.size() >= 5 && t.find(' ') == std::string::npos && is_HEX_string(t)) {
    if (t.size() > 8) return std::nullopt;
    a.isLinear = true;
    a.linear = static_cast<int32_t>(readHex(t));
    const SegOff so = linear_to_SEG_OFF(a.linear, static_cast<uint16_t>(m.CS));
    a.segment = so.segment;
    a.offset = so.offset;
    return a;
  }
  const size_t colon = t.find(':');
  std::string offText = t;
  int32_t seg = static_cast<uint16_t>(m.DS);
  if (colon != std::string::npos) {
    const std::string segText = upper(trim(t.substr(0, colon)));
    offText = t.substr(colon + 1);
    // Only a two-letter register ending in S (CS, DS, ES, SS) serves as a segment; any other word
    // must be a hexadecimal number up to FFFFh.
    if (auto r = registerValue(m, segText); r && segText.size() == 2 && segText[1] == 'S') {
      seg = *r;
    } else {
      const auto v = readDigits(segText, 16);
      if (!v || *v > 0xFFFF) return std::nullopt;
      seg = static_cast<int32_t>(*v);
    }
  }
  const auto off = hexExpression(m, trim(offText));
  if (!off) return std::nullopt;
  a.segment = seg;
  // Only the low 16 bits of the expression are the offset, so 1FFFFh gives FFFFh.
  a.offset = *off & 0xFFFF;
  a.linear = seg * 16 + a.offset;
  return a;
}

std::string eaHex(int32_t segment, int32_t offset) {
  return hexText(static_cast<uint32_t>(segment) & 0xFFFF, 4) + ":" + hexText(static_cast<uint32_t>(offset) & 0xFFFF, 4);
}

std::string get_memory_dump_text(const Machine& m, int32_t segment, int32_t offset, int32_t linear,
                                 int32_t count) {
  if (count > 1024) count = 1024;
  std::string out;
  for (int32_t row = 0; row * 16 < count; ++row) {
    std::string line = eaHex(segment, offset + row * 16) + "  ";
    std::string chars;
    for (int j = 0; j < 16 && row * 16 + j < count; ++j) {
      const uint8_t b = m.mREAD_BYTE(linear + row * 16 + j);
      line += byteHEX(b);
      line += (j == 7) ? '-' : ' ';
      const bool dot = b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 255;
      chars += dot ? '.' : static_cast<char>(b);
    }
    while (line.size() < 59) line += ' ';
    out += line + "   " + chars + "\r\n";
  }
  return out;
}

}  // namespace zx::tools
