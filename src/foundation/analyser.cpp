/*
 * Turns a decimal expression into the text the analyser accepts and evaluates it. Blanks go and
 * brackets become parentheses, then a right-to-left scan keeps only digits and operators and wraps
 * each unary minus. The result is copied into a 100-byte buffer before analyse reads it. The two
 * evaluators differ only in what an empty or over-long text, or an analyser failure, gives back.
 */
#include "foundation/analyser.h"

#include "platform/expr.h"

namespace zx {

namespace {

constexpr std::string_view kOperators = "{}[]+-*/()^~%<>&|";

bool is_operator(char c) { return kOperators.find(c) != std::string_view::npos; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string remove_blanks(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t') s += c;
  return s;
}

std::string brackets_to_parentheses(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '{' || c == '[') c = '(';
    if (c == '}' || c == ']') c = ')';
  }
  return s;
}

std::string normalise_expression(std::string_view text) {
  const std::string cleaned = brackets_to_parentheses(remove_blanks(text));
  // Scanned from the last character to the first. The pending number and the
  // output grow leftwards, so both are kept reversed (appending stays cheap
  // on long texts) and the output is turned round at the end.
  std::string pending_rev;
  std::string output_rev;
  for (std::size_t i = cleaned.size(); i-- > 0;) {
    char c = cleaned[i];
    if (is_operator(c)) {
      if (c == '-' && !pending_rev.empty()) {
        // A minus is unary at the start of the text or after an operator other than ')'. In "2*-3"
        // it follows '*' and the output becomes "2* (-3)"; in "5-3" and "(1)-3" it stays binary. A
        // minus with no digits after it, as before '(', is never rewritten.
        const bool unary = i == 0 || (is_operator(cleaned[i - 1]) && cleaned[i - 1] != ')');
        if (unary) {
          pending_rev = ")" + pending_rev + "-(";  // "(-" + number + ")"
          c = ' ';
        }
      }
      output_rev += pending_rev;
      output_rev += c;
      pending_rev.clear();
    } else if (is_digit(c)) {
      pending_rev += c;
    }
  }
  output_rev += pending_rev;
  return std::string(output_rev.rbegin(), output_rev.rend());
}

int fill_ANALYSER_BUFFER(AnalyserBuffer& buffer, std::string_view text) {
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    // Index 99 must stay free for the 0 byte: a 99-character text fits, while the 100th character
    // cuts the copy and gives -1.
    if (i >= kAnalyserBufferSize - 1) {
      buffer[i] = '\0';
      return -1;
    }
    buffer[i] = text[i];
  }
  buffer[i] = '\0';
  return static_cast<int>(i);
}

std::int32_t analyse_expression(std::string_view text) {
  AnalyserBuffer buffer{};
  const int n = fill_ANALYSER_BUFFER(buffer, normalise_expression(text));
  // n is 0 for an empty normalised text and -1 for an over-long one; both count as failure.
  if (n <= 0) return 0;
  return analyse(std::string_view(buffer.data(), static_cast<std::size_t>(n))).value_or(0);
}

std::optional<std::int32_t> try_analyse_expression(std::string_view text) {
  AnalyserBuffer buffer{};
  const int n = fill_ANALYSER_BUFFER(buffer, normalise_expression(text));
  if (n <= 0) return std::nullopt;
  return analyse(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
}

}  // namespace zx
