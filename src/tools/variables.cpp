/*
 * Formats the program's variables for the variables window and writes edited values back into
 * memory. ProgramVariables resolves each row's address from its segment name and offset.
 * update_VAR_WINDOW reads every element in the row's size and number system, keeping the previous
 * lines and reporting changed ones. editVariable turns a typed list, quoted text included, into
 * byte or word writes.
 */
#include "tools/variables.h"

#include <algorithm>

#include "foundation/convert.h"
#include "tools/tool_text.h"

namespace zx::tools {

namespace {
// Strips blanks, CR and LF only; tabs stay.
std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\r' || s[a] == '\n')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
  return std::string(s.substr(a, b - a));
}
std::string zeroRule(std::string s) {
  // Puts a 0 before a text starting with a letter, so "FFh" becomes "0FFh" and reads back as a
  // number.
  if (!s.empty() && !(s[0] >= '0' && s[0] <= '9')) s.insert(s.begin(), '0');
  return s;
}
std::string octal(uint32_t v, int width) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + (v & 7)));
    v >>= 3;
  } while (v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}
}  // namespace

bool ProgramVariables::load_SYMBOL_TABLE_from_FILE(const std::string& programPath) {
  return zx::load_SYMBOL_TABLE_from_FILE(*this, primary_symbol_table, programPath);
}

int32_t ProgramVariables::address(int i, int32_t loadAddress) const {
  const VarRow& r = vST_VAR[i];
  int32_t s = 0;
  bool found = false;
  // The segment name is looked up among the variables first, then the segments; failing both it is
  // read as an expression, 0 when that fails.
  for (int k = 0; k < vST_VAR_COUNT && !found; ++k)
    if (vST_VAR[k].name == r.segment) {
      s = vST_VAR[k].offset;
      found = true;
    }
  for (int k = 0; k < vST_SEG_COUNT && k < static_cast<int>(vST_SEG.size()) && !found; ++k)
    if (vST_SEG[k].name == r.segment) {
      s = vST_SEG[k].offset;
      found = true;
    }
  if (!found) s = evalWord(r.segment).value_or(0);
  // Example: segment value 100h and offset 10h with loadAddress 0 give 100h*16+10h = 1010h.
  return to_unsigned_int(static_cast<int16_t>(s)) * 16 + r.offset + loadAddress;
}

std::string format_to_NumSystem_byte(uint8_t b, int ns) {
  switch (ns) {
    case 0: return zeroRule(byteHEX(b) + "h");
    case 1: return to_BIN_8(b) + "b";
    case 2: return octal(b, 3) + "o";
    case 3: return std::to_string(to_signed_byte(b));
    case 4: return std::to_string(b);
    // Position 5 and above show the character; a zero byte shows NULL.
    default: return b == 0 ? "NULL" : "'" + std::string(1, static_cast<char>(b)) + "'";
  }
}

std::string format_to_NumSystem_word(int16_t w, int ns) {
  const auto u = static_cast<uint16_t>(w);
  switch (ns) {
    case 0: return zeroRule(hexText(u, 4) + "h");
    case 1: return to_BIN_16(w) + "b";
    case 2: return octal(u, 6) + "o";
    case 3: return std::to_string(w);
    case 4: return std::to_string(u);
    default: {
      std::string s = "'";
      // Low byte first, zero bytes skipped: 4241h gives 'AB' and 0 gives ''.
      if (u & 0xFF) s += static_cast<char>(u & 0xFF);
      if (u >> 8) s += static_cast<char>(u >> 8);
      return s + "'";
    }
  }
}

std::string READ_format_to_NumSystem(const Machine& m, int32_t address, int ns, int size) {
  if (ns != 0 && ns != 1) return "NOT SUPPORTED YET";
  std::string s;
  // Highest address first, so the bytes read as one little-endian number: 01 02 03 04 gives
  // 04030201h.
  for (int k = size - 1; k >= 0; --k) {
    const int32_t a = address + k;
    const uint8_t b = a >= 0 ? m.mREAD_BYTE(a) : 0;
    s += ns == 0 ? byteHEX(b) : to_BIN_8(b);
  }
  return s + (ns == 0 ? "h" : "b");
}

std::vector<int> VariablesView::update_VAR_WINDOW(const Machine& m, const ProgramVariables& vars, int32_t loadAddress) {
  std::vector<int> changed;
  for (int i = 0; i < vars.vST_VAR_COUNT; ++i) {
    const VarRow& r = vars.vST_VAR[i];
    int32_t a = vars.address(i, loadAddress);
    // Sizes only a hand-made file can hold read as bytes, at most 10 a value.
    const int size = r.size == 1 || r.size == 2 ? r.size : std::clamp<int>(r.size, 1, 10);
    std::string values;
    for (int k = 0; k < std::max<int>(1, r.elements); ++k) {
      std::string v;
      // A negative address is shown as "0" without reading memory.
      if (a < 0) v = "0";
      else if (size == 1) v = format_to_NumSystem_byte(m.mREAD_BYTE(a), r.numSystem);
      else if (size == 2) v = format_to_NumSystem_word(m.mREAD_WORD(a), r.numSystem);
      else v = READ_format_to_NumSystem(m, a, r.numSystem, size);
      a += size;
      values += values.empty() ? v : ", " + v;
    }
    std::string line = r.name + "\t" + values;
    if (i >= static_cast<int>(lines_.size())) {
      lines_.push_back(std::move(line));
      changed.push_back(i);
      // selected follows the last row whose text changed.
      selected = i;
    } else if (lines_[i] != line) {
      lines_[i] = std::move(line);
      changed.push_back(i);
      selected = i;
    }
  }
  lines_.resize(std::max(0, vars.vST_VAR_COUNT));
  // After a shrink, a selection past the end falls back to the first row, or -1 when there are
  // none.
  if (selected >= static_cast<int>(lines_.size())) selected = -1;
  if (selected < 0 && !lines_.empty()) selected = 0;
  return changed;
}

std::string editVariable(Machine& m, const ProgramVariables& vars, int i, int32_t loadAddress, std::string_view text) {
  // An empty result means done or nothing to do; any other text is the message to show.
  if (i < 0 || i >= vars.vST_VAR_COUNT) return "";
  const int size = vars.vST_VAR[i].size;
  if (size != 1 && size != 2) return "";
  int32_t a = vars.address(i, loadAddress);
  // Quoted text becomes a list of hexadecimal numbers.
  std::string list;
  for (size_t p = 0; p < text.size();) {
    const char q = text[p];
    if (q == '\'' || q == '"') {
      const size_t close = text.find(q, p + 1);
      const std::string_view chars = text.substr(p + 1, close == std::string_view::npos ? std::string_view::npos : close - p - 1);
      std::string items;
      for (size_t k = 0; k < chars.size(); k += size) {
        uint32_t v = static_cast<uint8_t>(chars[k]);
        if (size == 2 && k + 1 < chars.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(chars[k + 1])) << 8;
        // Each character (two for a word, first low) becomes a hex item: "AB" gives 041h,042h for
        // bytes and 04241h for a word.
        items += (items.empty() ? "" : ",") + std::string("0") + hexText(v, 2) + "h";
      }
      list += items;
      p = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      list += q;
      ++p;
    }
  }
  if (trim(list).empty()) return "";
  size_t pos = 0;
  while (pos <= list.size()) {
    const size_t comma = list.find(',', pos);
    std::string piece = trim(list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    // pos past the end ends the loop after the last piece; an empty piece, as after a trailing
    // comma, fails evalWord and returns the error.
    pos = comma == std::string::npos ? list.size() + 1 : comma + 1;
    std::string upper = piece;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "NULL") piece = "0";
    // A trailing h gets a leading 0, so "FFh" reads as hexadecimal.
    if (!piece.empty() && (piece.back() == 'h' || piece.back() == 'H')) piece.insert(piece.begin(), '0');
    const auto v = evalWord(piece);
    // Pieces before a failing one have already been written.
    if (!v) return "cannot compute the expression!";
    if (size == 1) {
      if (*v < -128 || *v > 255) return "the value is out of the byte range: " + std::to_string(*v);
      m.mWRITE_BYTE(a, to_unsigned_byte(*v));
      a += 1;
    } else {
      m.mWRITE_WORD_VALUE(a, *v);
      a += 2;
    }
  }
  return "";
}

}  // namespace zx::tools
