#pragma once
// Line tokenizer and text tests used on source lines by the assembler, its
// driver and the editor.
//
// Words and fields are numbered from 0. A word or field that does not exist
// gives kNoWord, a text of one line-feed character: callers compare against
// it. None of the routines reports anything.
#include <cstdint>
#include <string>
#include <string_view>

namespace zx {

inline const std::string kNoWord = "\n";

// The 27 break characters of find_word, also passed as the delimiter set by
// the callers that split expressions: "{}[]+-*/()^~%<>&|", blank, ",", ".",
// "=", "#", "!", "'", the quote mark, ":" and TAB.
inline constexpr std::string_view kBreakChars = "{}[]+-*/()^~%<>&| ,.=#!'\":\t";

// Word n of `text` under the delimiter set. Leading blanks are skipped; a
// character is a delimiter when it is in the set (letters without regard to
// case) or is CR or LF. Runs of delimiters count once and trailing ones are
// ignored; a delimiter other than a blank at the start ends an empty word 0.
// An empty or all-blank text gives "" for word 0 when the set is not empty.
std::string get_word(std::string_view text, std::int32_t n, std::string_view delimiters);

// As get_word, but delimiters inside '...' or "..." do not split. An opening
// quote that is a delimiter is dropped like any delimiter; an opening quote
// that is not, and every closing quote, stay in the word.
std::string get_word_quoted(std::string_view text, std::int32_t n, std::string_view delimiters);

// The words of get_word (quoted false) or get_word_quoted (true) for n = 0,
// 1, 2, ... in one walk over the text: next gives word n and false where
// the word is kNoWord. The text must outlive the walker and its words.
class WordWalker {
 public:
  WordWalker(std::string_view text, std::string_view delimiters, bool quoted);
  bool next(std::string_view& word);

 private:
  std::string_view text_;
  std::uint64_t set_[4] = {};
  bool quoted_;
  bool any_delimiter_;
  std::size_t pos_ = 0, begin_ = 0;
  std::int32_t counter_ = 0, next_ = 0;
  bool mark_ = false;
  char quote_ = 0;
};

// Field n of `text` split at `delimiter` (not empty) after leading blanks are
// removed and doubled delimiters are collapsed (without regard to case). The
// split is kept; with reuse true the previous split answers and `text` is not
// read. An empty text has no fields.
std::string get_field(std::string_view text, std::int32_t n, std::string_view delimiter, bool reuse);

// Prefix / suffix tests without regard to case; an empty prefix or suffix is
// always found, a longer one never.
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

// First character is `open` and last is `close` (exact); false for "".
bool is_around(std::string_view text, char open, char close);

// Every TAB becomes four blanks, then blanks are trimmed at both ends.
std::string tabs_to_spaces(std::string_view text);

// 1-based position of `word` as a whole token (without regard to case) outside
// quotes, tokens being separated by kBreakChars; 0 when it is not there.
std::int32_t find_word(std::string_view text, std::string_view word);

// Small text helpers shared by the routines above and their neighbours.
std::string to_upper(std::string_view text);
std::string trim_blanks(std::string_view text);  // blanks only, both ends

}  // namespace zx
