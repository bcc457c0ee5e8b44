#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/tokenizer.h"

namespace zx {
namespace {

struct WordCase {
  std::string text;
  std::int32_t n;
  std::string delimiters;
  std::string expected;
};

TEST(Tokenizer, GetWord) {
  const WordCase cases[] = {
      {"  MOV AX, BX", 0, " ,", "MOV"},
      {"  MOV AX, BX", 1, " ,", "AX"},
      {"  MOV AX, BX", 2, " ,", "BX"},
      {"  MOV AX, BX", 3, " ,", kNoWord},
      {"A  B", 1, " ", "B"},
      {"A", 0, " ,", "A"},
      {"A", 1, " ,", kNoWord},
      {"", 0, " ", ""},
      {"", 1, " ", kNoWord},
      {"    ", 0, " ,", ""},
      {"    ", 1, " ,", kNoWord},
      {"", 0, "", kNoWord},
      {",A", 0, " ,", ""},
      {",A", 1, " ,", "A"},
      {"A,,,B,", 1, ",", "B"},
      {"A,,,B,", 2, ",", kNoWord},
      {"AB\rCD", 1, " ", "CD"},
      {"AB\nCD", 0, "", "AB"},
      {"AxB", 1, "X", "B"},  // letters in the set match without regard to case
      {"A B", -1, " ", kNoWord},
      {"\tA", 0, " ", "\tA"},  // only blanks are skipped at the start
  };
  for (const auto& c : cases)
    EXPECT_EQ(get_word(c.text, c.n, c.delimiters), c.expected) << "'" << c.text << "' word " << c.n;
}

TEST(Tokenizer, GetWordQuoted) {
  const WordCase cases[] = {
      {"DB 'a b', 5", 1, " ,", "'a b'"},
      {"DB 'a b', 5", 2, " ,", "5"},
      {"DB 'it\"s', 7", 1, " ,", "'it\"s'"},
      {"DB 'it\"s', 7", 2, " ,", "7"},
      {"DB \"don't, x\", 9", 1, " ,", "\"don't, x\""},
      {"DB \"don't, x\", 9", 2, " ,", "9"},
      {"x:'a:b'", 1, " :'", "a:b'"},  // an opening quote in the set is dropped
      {"MOV AX, BX", 2, " ,", "BX"},
      {"'abc", 0, " ", "'abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(get_word_quoted(c.text, c.n, c.delimiters), c.expected) << c.text << " word " << c.n;
}

// The word walk as it first stood: a character at a time, the word built as
// it goes and every word counted from the start.
std::string word_as_first_walked(std::string_view text, std::int32_t n, std::string_view delimiters, bool quoted) {
  if (n < 0) return kNoWord;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  std::int32_t counter = 0;
  std::string current;
  bool mark = false;
  char quote = 0;
  for (std::size_t pos = start; pos < text.size(); ++pos) {
    const char c = text[pos];
    bool in_set = false;
    for (const char d : delimiters) in_set = in_set || lower(d) == lower(c);
    if (quote == 0 && (c == '\r' || c == '\n' || in_set)) {
      if (counter == n) return current;
      mark = true;
      current.clear();
    } else {
      current += c;
      if (mark) {
        mark = false;
        ++counter;
      }
      if (counter == n && pos + 1 == text.size()) return current;
    }
    if (quoted && (c == '\'' || c == '"')) {
      if (quote == 0)
        quote = c;
      else if (quote == c)
        quote = 0;
    }
  }
  if (!delimiters.empty() && counter == n && current.empty() && !mark) return current;
  return kNoWord;
}

// Every text of up to four characters of an alphabet that holds blanks,
// delimiters, a letter of the set in both cases, both quotes and the line
// ends, under sets that change from call to call: the words of get_word,
// get_word_quoted and the walker are those of the first walk.
TEST(Tokenizer, WordsAsTheFirstWalkGaveThem) {
  const std::string alphabet = " ,aXx'\"\r\n:";
  const std::string_view sets[] = {" ,", "X", kBreakChars, "", " :'", ","};
  std::vector<std::string> texts = {""};
  for (std::size_t from = 0, length = 1; length <= 4; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i)
      for (const char c : alphabet) texts.push_back(texts[i] + c);
    from = to;
  }
  texts.push_back("DB 'a b', \"it's\", 5 dup(?)");
  texts.push_back("  MOV AX, SEG1:[BX+2]");
  for (const std::string& text : texts)
    for (const std::string_view set : sets)
      for (const bool quoted : {false, true}) {
        WordWalker walker(text, set, quoted);
        bool walking = true;
        for (std::int32_t n = -1; n <= 6; ++n) {
          const std::string first = word_as_first_walked(text, n, set, quoted);
          const std::string now = quoted ? get_word_quoted(text, n, set) : get_word(text, n, set);
          ASSERT_EQ(now, first) << "'" << text << "' word " << n << " set '" << set << "' quoted " << quoted;
          if (n < 0) continue;
          std::string_view word;
          walking = walking && walker.next(word);
          ASSERT_EQ(walking ? std::string(word) : kNoWord, first)
              << "walker: '" << text << "' word " << n << " set '" << set << "' quoted " << quoted;
        }
      }
}

TEST(Tokenizer, GetFieldKeepsItsSplit) {
  EXPECT_EQ(get_field("  a,,b,", 0, ",", false), "a");
  EXPECT_EQ(get_field("ignored", 1, ",", true), "b");
  EXPECT_EQ(get_field("ignored", 2, ",", true), "");
  EXPECT_EQ(get_field("ignored", 3, ",", true), kNoWord);
  EXPECT_EQ(get_field("ignored", -1, ",", true), kNoWord);

  EXPECT_EQ(get_field("", 0, ",", false), kNoWord);  // an empty text has no fields
  EXPECT_EQ(get_field("a,,,,b", 1, ",", false), "b");
  EXPECT_EQ(get_field("1x2X3", 2, "x", false), "3");  // without regard to case
  EXPECT_EQ(get_field("a b  ", 2, " ", false), "");  // trailing blanks stay
  EXPECT_EQ(get_field("abc", 0, "", false), kNoWord);
}

TEST(Tokenizer, PrefixSuffixAndAround) {
  EXPECT_TRUE(starts_with("mov ax", "MOV"));
  EXPECT_TRUE(starts_with("x", ""));
  EXPECT_FALSE(starts_with("mo", "mov"));
  EXPECT_FALSE(ends_with("ab", "abc"));
  EXPECT_TRUE(ends_with("anything", ""));
  EXPECT_TRUE(ends_with("file.ASM", ".asm"));

  EXPECT_TRUE(is_around("[x]", '[', ']'));
  EXPECT_FALSE(is_around("", '[', ']'));
  EXPECT_TRUE(is_around("'", '\'', '\''));
  EXPECT_FALSE(is_around("a", 'A', 'a'));

  EXPECT_EQ(tabs_to_spaces("\tx\t"), "x");
  EXPECT_EQ(tabs_to_spaces("a\tb"), "a    b");
}

TEST(Tokenizer, FindWord) {
  const std::tuple<std::string, std::string, std::int32_t> cases[] = {
      {"MOV AX, [BX+SI]", "BX", 10},
      {"MOV AX, BXX", "BX", 0},
      {"endm ; end of macro", "ENDM", 1},
      {"'ENDM' x", "endm", 0},
      {"db \"a b\" b", "B", 10},
      {"x endm", "endm", 3},
      {"", "x", 0},
  };
  for (const auto& [text, word, expected] : cases) EXPECT_EQ(find_word(text, word), expected) << text;
}

}  // namespace
}  // namespace zx
