#include "assembler/data_defs.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/equ.h"
#include "assembler/labels.h"
#include "assembler/names.h"
#include "assembler/operand_reader.h"
#include "assembler/text_util.h"
#include "foundation/convert.h"
#include "foundation/lang.h"
#include "foundation/tokenizer.h"
#include "platform/expr.h"

namespace zx {

namespace {

using asmtext::is_quote;

// A word of a DD value that is a number literal: its 32-bit value, or false
// when it is malformed (a fraction such as 1.5, a bad digit, too large).
bool read_literal(std::string_view word, int radix, std::uint32_t& value) {
  std::string w;
  for (char c : word)
    if (c != '_') w += c;
  w = Assembler::make_normal_hex(w);
  if (w.empty() || w[0] < '0' || w[0] > '9') return false;
  const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(w.back())));
  int base = 10;
  std::string digits = w;
  if (last == 'H' || last == 'O' || last == 'B' || last == 'D') {
    // With radix 16 the letters B and D are digits of a longer hex literal
    // only when no suffix reading applies; the suffix wins, as in the encoders.
    base = last == 'H' ? 16 : last == 'O' ? 8 : last == 'B' ? 2 : 10;
    digits.pop_back();
  } else if (last >= '0' && last <= '9') {
    base = (radix == 16 || radix == 8 || radix == 2) ? radix : 10;
  } else if (radix == 16) {
    base = 16;
  } else {
    return false;
  }
  if (digits.empty()) return false;
  std::uint64_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    if (d >= base) return false;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

enum class Kind { Byte = 1, Word = 2, Dword = 4 };

class DataLine {
 public:
  DataLine(Assembler& a, Kind kind) : a_(a), kind_(kind) {}

  void run(const std::string& line) {
    const char* directive = kind_ == Kind::Byte ? "DB" : kind_ == Kind::Word ? "DW" : "DD";
    std::string items;
    // "db db 5" defines a variable named db, which the definition reports.
    if (asmtext::iequals(line, directive)) {
      // No name and no item: reported below as a line without items.
    } else if (starts_with(line, std::string(directive) + " ") &&
               !asmtext::iequals(asmtext::blank_word(line, 1), directive)) {
      items = line.substr(3);
    } else {
      const std::string name = asmtext::field_at(line, 0, ' ');
      define_symbol_here(a_, name == kNoWord ? std::string() : name, line,
                         kind_ == Kind::Byte ? kSizeByte : kSizeWord, "VAR");
      const std::size_t at = ifind(line, std::string(" ") + directive + " ");
      if (at != std::string::npos) items = line.substr(at + 4);
    }
    const asmtext::ListFields fields = asmtext::list_fields(items);
    if (fields.blank || fields.filled == 0) {
      // A doubled comma, or no item at all, is a typo: no item is left out
      // silently, and the line makes nothing.
      a_.addErr(a_.current_line_index, cMT("comma is missing or wrong syntax: ") + line, line);
      return;
    }
    tokenizer_.init_tokenizer(trim_blanks(items), ",");
    std::string last_item;
    while (a_.bCOMPILING) {
      const std::string item = trim_blanks(tokenizer_.nextToken(a_));
      last_item = item;
      if (kind_ == Kind::Byte && !quotes_placed_well(item)) {
        a_.addErr(a_.current_line_index, cMT("comma is missing or wrong syntax: ") + item, item);
        break;
      }
      if (item.empty()) break;
      if (is_dup_group(item)) {
        if (!dup_group(item)) break;
        continue;
      }
      if (has_whole_word(item, "DUP")) {
        // DUP without its list in parentheses is no single value.
        a_.addErr(a_.current_line_index, cMT("wrong size for DUP: ") + item, "");
        break;
      }
      if (!single_item(item)) break;
    }
    if (quote_mismatch_) {
      a_.addErr(a_.current_line_index, cMT("mismatched or misplaced quotes"), last_item);
    }
  }

 private:
  // DB: an item holding a quote (with no "dup" before it) must begin with a quote.
  static bool quotes_placed_well(const std::string& item) {
    for (char q : {'\'', '"'}) {
      const std::size_t at = item.find(q);
      if (at == std::string::npos) continue;
      if (ifind(std::string_view(item).substr(0, at), "dup") != std::string::npos) continue;
      if (!is_quote(item[0])) return false;
    }
    return true;
  }

  static bool is_dup_group(const std::string& item) {
    const std::size_t dup = ifind(item, " dup");
    if (dup == std::string::npos) return false;
    const std::size_t paren = item.find('(', dup);
    if (paren == std::string::npos) return false;
    const std::size_t q1 = item.find('\'');
    const std::size_t q2 = item.find('"');
    const std::int32_t first_quote = get_min_but_not_zero(q1 == std::string::npos ? 0 : static_cast<std::int32_t>(q1 + 1),
                                                          q2 == std::string::npos ? 0 : static_cast<std::int32_t>(q2 + 1));
    return first_quote == 0 || static_cast<std::size_t>(first_quote - 1) > paren;
  }

  bool room_for(std::int64_t bytes) {
    if (a_.output_has_room(bytes)) return true;
    a_.fatal(cMT("the program is too large: more than") + " " + std::to_string(kMaxOutputBytes) + " " +
             cMT("bytes of code and data."));
    return false;
  }

  void emit_value(std::vector<std::uint8_t>& out, std::int32_t v) const {
    const auto u = static_cast<std::uint32_t>(v);
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    if (kind_ == Kind::Byte) return;
    out.push_back(static_cast<std::uint8_t>((u >> 8) & 0xFF));
    if (kind_ == Kind::Word) return;
    out.push_back(static_cast<std::uint8_t>((u >> 16) & 0xFF));
    out.push_back(static_cast<std::uint8_t>((u >> 24) & 0xFF));
  }

  // The values of a quoted item: bytes for DB, character pairs for DW and DD.
  bool quoted_values(const std::string& item, std::vector<std::uint8_t>& out) {
    if (kind_ == Kind::Byte) {
      if (item.size() >= 2 && is_quote(item[0]) && item.back() == item[0]) {
        for (std::size_t i = 1; i + 1 < item.size(); ++i) out.push_back(static_cast<std::uint8_t>(item[i]));
        return true;
      }
      quote_mismatch_ = true;
      return false;
    }
    if (kind_ == Kind::Dword) return false;
    const std::string inner = item.size() >= 2 ? item.substr(1, item.size() - 2) : std::string();
    for (std::size_t i = 0; i < inner.size(); i += 2) {
      out.push_back(static_cast<std::uint8_t>(inner[i]));
      out.push_back(i + 1 < inner.size() ? static_cast<std::uint8_t>(inner[i + 1]) : 0);
    }
    return !out.empty();
  }

  // A DW or DD value that names a segment holds its paragraph in its first
  // word, which the loader adds the load segment to. A byte cannot hold one.
  bool names_segment(const std::string& item) const { return kind_ != Kind::Byte && a_.contsegname(item); }

  // "seg NAME" stands for what `mov ax, seg NAME` loads: the segment that
  // holds NAME, whose paragraph the loader relocates (or NAME itself when it
  // is no symbol, and "seg" with a number, left to the reports of values that
  // do not evaluate). A form that cannot hold a segment is reported, never
  // written as an offset: false, and the line ends.
  bool take_seg(std::string& item) {
    if (!has_whole_word(item, "SEG")) return true;
    const std::string name = asmtext::istarts(item, "seg ") ? trim_blanks(item.substr(4)) : std::string();
    if (kind_ == Kind::Byte) return refuse("a segment does not fit in a byte:", item);
    const bool one_word = !name.empty() && std::ranges::all_of(name, is_name_char);
    if (!one_word) return refuse("seg cannot be used inside an expression:", item);
    return segment_word(a_.seg_operand(name), "seg needs a name inside a segment:", item, item);
  }

  // A DD item that reads one label, variable or procedure, alone or with
  // numbers (x, x+2), is a far pointer: its offset in the low word and, in
  // the high word, the segment word "seg NAME" stores. `segment` becomes that
  // word's text, "" for any other item (numbers, equates, segments, an
  // "offset", the distance between two labels); false when no segment holds
  // the name (reported), and the line ends.
  bool take_far_pointer(const std::string& item, const DDWords& words, std::string& segment) {
    segment.clear();
    if (kind_ != Kind::Dword || words.offset) return true;
    std::string holder;
    int addresses = 0;
    for (const std::string& name : words.names) {
      const std::string h = a_.seg_operand(name);
      if (h == name) continue;  // a segment, or no symbol
      ++addresses;
      holder = h;
    }
    if (addresses != 1) return true;
    return segment_word(holder, "a far pointer needs a name inside a segment:", item, segment);
  }

  // `holder` is what seg_operand gave for a name: the text to store as its
  // segment word, or the CS of a name in no segment ("" after an ENDS), which
  // data cannot hold: reported with `message` and the item as written.
  bool segment_word(const std::string& holder, std::string_view message, const std::string& item, std::string& word) {
    if (holder.empty() || asmtext::iequals(holder, "CS")) return refuse(message, item);
    word = holder;
    return true;
  }

  bool refuse(std::string_view message, const std::string& item) {
    a_.addErr(a_.current_line_index, cMT(message) + " " + item, item);
    return false;
  }

  // A far pointer's value: the offset in the low word, the paragraph of the
  // segment word's text in the high word.
  std::int32_t far_pointer(std::int32_t offset, const std::string& segment) {
    const auto paragraph = static_cast<std::uint16_t>(a_.evalExpr(segment, 0));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(paragraph) << 16 |
                                     (static_cast<std::uint32_t>(offset) & 0xFFFFu));
  }

  // One value of an item that is no text: false when it cannot be evaluated.
  bool value_of(const std::string& item, std::int32_t& v, DDWords& words) {
    if (kind_ == Kind::Dword) return evaluate_DD_value(a_, item, v, &words);
    a_.overflow_flag = false;
    v = a_.evalExpr(item, 0);
    return !a_.overflow_flag;
  }

  bool dup_group(const std::string& item) {
    const std::size_t dup = ifind(item, " dup");
    const std::string count_text = trim_blanks(std::string_view(item).substr(0, dup));
    a_.overflow_flag = false;
    const std::uint64_t results_before = a_.expression_results;
    const std::int16_t word = a_.evalExpr(count_text, 0);
    if (a_.overflow_flag) {
      a_.overflow_flag = false;
      a_.addErr(a_.current_line_index, cMT("wrong size for DUP: ") + count_text, "");
      return false;
    }
    // The count as written: 32768..65535 are counts, not negative words.
    const std::int32_t count = a_.expression_results != results_before ? a_.expression_result : word;
    if (count < 0) {
      a_.addErr(a_.current_line_index, cMT("DUP count is negative:") + " " + item, item);
      return false;
    }
    std::vector<std::uint8_t> group;
    std::vector<std::size_t> segment_words;  // where in the group a value names a segment
    std::string inner = item.substr(item.find('(', dup) + 1);
    for (;;) {
      inner = trim_blanks(inner);
      bool closed = false;
      if (!inner.empty() && inner.back() == ')') {
        inner.pop_back();
        closed = true;
      }
      if (inner.empty()) break;
      if (is_quote(inner[0])) {
        std::vector<std::uint8_t> text;
        if (!quoted_values(inner, text)) {
          if (kind_ == Kind::Dword) {
            a_.addErr(a_.current_line_index, cMT("cannot be evaluated:") + " " + inner, "");
            return false;
          }
        }
        group.insert(group.end(), text.begin(), text.end());
      } else if (inner == "?") {
        emit_value(group, 0);
      } else {
        std::int32_t v = 0;
        DDWords words;
        std::string segment;
        if (!take_seg(inner)) return false;
        if (!value_of(inner, v, words)) {
          a_.overflow_flag = false;
          a_.addErr(a_.current_line_index, cMT("cannot be evaluated:") + " " + inner, "");
          return false;
        }
        if (!take_far_pointer(inner, words, segment)) return false;
        if (!segment.empty()) {
          if (names_segment(segment)) segment_words.push_back(group.size() + 2);
          v = far_pointer(v, segment);
        }
        if (kind_ == Kind::Byte) {
          bool ok = false;
          const std::uint8_t b = to_unsigned_byte(v, ok);
          if (!ok) {
            a_.addErr(a_.current_line_index, cMT("over 8 bits:") + " " + inner, "");
            return false;
          }
          group.push_back(b);
        } else {
          if (names_segment(inner)) segment_words.push_back(group.size());
          emit_value(group, v);
        }
      }
      if (closed || !a_.bCOMPILING) break;
      inner = tokenizer_.nextToken(a_);
      if (inner.empty()) break;
    }
    if (count <= 0 || group.empty()) return true;
    if (!room_for(static_cast<std::int64_t>(count) * static_cast<std::int64_t>(group.size()))) return false;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(count) * group.size());
    for (std::int32_t i = 0; i < count; ++i) bytes.insert(bytes.end(), group.begin(), group.end());
    a_.emit_code(bytes);
    for (std::size_t copy = 0; copy < static_cast<std::size_t>(count) && !segment_words.empty(); ++copy)
      for (const std::size_t at : segment_words)
        a_.add_relocation(static_cast<std::int32_t>(bytes.size() - copy * group.size() - at));
    return true;
  }

  // An item is one value: a text alone ("a" "b" misses its comma), or an
  // expression whose every token is placed and that names no register.
  bool item_read_whole(const std::string& item) {
    if (item == "?") return true;
    if (is_quote(item[0])) {
      std::size_t close = item.find(item[0], 1);
      while (close != std::string::npos && close + 1 < item.size() && item[close + 1] == item[0])
        close = item.find(item[0], close + 2);  // a doubled quote stands in the text
      if (close == std::string::npos || close + 1 == item.size()) return true;
      a_.addErr(a_.current_line_index, cMT("comma is missing or wrong syntax: ") + item, item);
      return false;
    }
    const OperandReading r = read_operand(item);
    std::string_view bad = r.unplaced;
    if (bad.empty() && !r.register_name.empty()) bad = r.register_name;
    if (bad.empty() && (r.base >= 0 || r.index >= 0)) bad = r.base >= 0 ? r.base_name : r.index_name;
    // "Ch", "Ah": a hex number without its zero, which the value's own report names.
    if (bad.empty() || asmtext::is_unprefixed_hex(bad)) return true;
    a_.addErr(a_.current_line_index, unplaced_token_message(item, bad), item);
    return false;
  }

  bool single_item(std::string item) {
    std::vector<std::uint8_t> bytes;
    std::string segment;
    if (!item_read_whole(item)) return false;
    if (item != "?" && !is_quote(item[0]) && !take_seg(item)) return false;
    if (item == "?") {
      emit_value(bytes, 0);
    } else if (is_quote(item[0])) {
      if (!quoted_values(item, bytes)) {
        if (kind_ == Kind::Word) return false;
        if (kind_ == Kind::Dword) {
          a_.addErr(a_.current_line_index, cMT("cannot be evaluated:") + " " + item, item);
          emit_value(bytes, 0);
        }
      }
    } else if (kind_ == Kind::Byte) {
      a_.overflow_flag = false;
      const std::int16_t v = a_.evalExpr(item, 0);
      bool ok = false;
      bytes.push_back(to_unsigned_byte(v, ok));
      if (a_.overflow_flag) {
        a_.overflow_flag = false;
        if ((item.back() == 'h' || item.back() == 'H') && item[0] != '0') {
          a_.addErr(a_.current_line_index, cMT("zero prefix must be added to a HEX value, for example: 0Ch"), item);
          // This report speaks of the hex words of the item: none is an undefined name too.
          std::erase_if(a_.line_notes.undefined_names, [&](const std::string& n) {
            return asmtext::is_unprefixed_hex(n) && has_whole_word(item, n);
          });
        } else
          a_.addErr(a_.current_line_index, cMT("cannot evaluate this expression:") + " " + item, item);
      }
      if (!ok) a_.addErr(a_.current_line_index, cMT("over 8 bits:") + " " + item, item);
    } else if (kind_ == Kind::Word) {
      // overflow_flag stays set: the driver reports the line after it.
      const std::int16_t v = a_.evalExpr(item, 0);
      emit_value(bytes, v);
    } else {
      std::int32_t v = 0;
      DDWords words;
      if (!evaluate_DD_value(a_, item, v, &words))
        a_.addErr(a_.current_line_index, cMT("cannot be evaluated:") + " " + item, item);
      else if (!take_far_pointer(item, words, segment))
        return false;
      else if (!segment.empty())
        v = far_pointer(v, segment);
      emit_value(bytes, v);
    }
    if (!room_for(static_cast<std::int64_t>(bytes.size()))) return false;
    a_.emit_code(bytes);
    if (!is_quote(item[0]) && names_segment(item)) a_.add_relocation(static_cast<std::int32_t>(bytes.size()));
    // The far pointer's segment word is the high word, the last two bytes.
    if (names_segment(segment)) a_.add_relocation(2);
    return true;
  }

  Assembler& a_;
  Kind kind_;
  StringTokenizer tokenizer_;
  bool quote_mismatch_ = false;
};

}  // namespace

bool StringTokenizer::is_delimiter(char c) const {
  return c == '\r' || c == '\n' || delimiters_.find(c) != std::string::npos;
}

void StringTokenizer::init_tokenizer(std::string_view text, std::string_view delimiters) {
  text_ = std::string(text);
  delimiters_ = std::string(delimiters);
  position_ = 0;
  while (position_ < text_.size() && is_delimiter(text_[position_])) ++position_;
}

std::string StringTokenizer::nextToken(Assembler& a) {
  std::string token;
  while (position_ < text_.size()) {
    const char c = text_[position_];
    if (is_delimiter(c)) {
      while (position_ < text_.size() && is_delimiter(text_[position_])) ++position_;
      return token;
    }
    token += c;
    ++position_;
    if (is_quote(c)) {
      const std::size_t close = text_.find(c, position_);
      if (close == std::string::npos) {
        a.addErr(a.current_line_index, cMT("unterminated string:") + " " + text_, text_);
        return token;
      }
      token.append(text_, position_, close + 1 - position_);
      position_ = close + 1;
    }
  }
  return token;
}

std::string convert_ASCII_STRING_TO_unsigned_decimal_byte_STRING(std::string_view quoted) {
  std::string out;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) out += std::to_string(static_cast<unsigned char>(quoted[i])) + ",";
  return out;
}

std::string convert_ASCII_STRING_TO_single_integer_word_STRING(std::string_view quoted) {
  std::string out;
  const std::string_view inner = quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : std::string_view();
  for (std::size_t i = 0; i < inner.size(); i += 2) {
    const auto lo = static_cast<std::uint8_t>(inner[i]);
    const auto hi = i + 1 < inner.size() ? static_cast<std::uint8_t>(inner[i + 1]) : std::uint8_t{0};
    out += std::to_string(make_WORD(lo, hi)) + ",";
  }
  return out;
}

std::int32_t get_min_but_not_zero(std::int32_t a, std::int32_t b) {
  if (a <= 0 && b <= 0) return 0;
  if (a > 0 && (b <= 0 || a <= b)) return a;
  return b;
}

bool evaluate_DD_value(Assembler& a, std::string_view item, std::int32_t& value, DDWords* words) {
  value = 0;
  constexpr std::string_view kOperators = "+-*/%()^~<>&|";
  std::string expression;
  std::string word;
  auto take_word = [&]() -> bool {
    if (word.empty()) return true;
    std::uint32_t v = 0;
    const std::string up = to_upper(word);
    if (word[0] >= '0' && word[0] <= '9') {
      if (!read_literal(word, a.current_radix, v)) return false;
    } else if (word == "$") {
      v = static_cast<std::uint32_t>(a.location());
    } else if (up == "OFFSET") {
      if (words) words->offset = true;
      word.clear();
      return true;
    } else {
      if (Assembler::is_address_register(word)) return false;
      a.overflow_flag = false;
      a.evalExpr(word, 0);
      const bool known = !a.overflow_flag && !a.unknown_word_flag;
      a.overflow_flag = false;
      a.unknown_word_flag = false;
      if (!known) return false;
      v = static_cast<std::uint32_t>(a.expression_result);
      if (words) words->names.push_back(word);
    }
    expression += " " + std::to_string(v) + " ";
    word.clear();
    return true;
  };
  for (char c : item) {
    if (c == ' ' || c == '\t') {
      if (!take_word()) return false;
    } else if (kOperators.find(c) != std::string_view::npos) {
      if (!take_word()) return false;
      expression += c;
    } else if (is_name_char(c)) {
      word += c;
    } else {
      return false;  // quotes, brackets, commas: nothing a DD can store
    }
  }
  if (!take_word()) return false;
  const std::optional<std::int32_t> v = analyse(expression);
  if (!v) return false;
  value = *v;
  return true;
}

void Assembler::process_DB(const std::string& text) { DataLine(*this, Kind::Byte).run(text); }
void Assembler::process_DW(const std::string& text) { DataLine(*this, Kind::Word).run(text); }
void Assembler::process_DD(const std::string& text) { DataLine(*this, Kind::Dword).run(text); }

}  // namespace zx
