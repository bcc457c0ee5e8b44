#include "platform/expr.h"

#include <climits>

namespace zx {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {
    const auto zero = text_.find('\0');
    if (zero != std::string_view::npos) text_ = text_.substr(0, zero);
  }

  std::optional<std::int32_t> run() {
    auto value = parse_or();
    skip_blanks();
    if (!value || pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  using Value = std::optional<std::int32_t>;

  static std::int32_t wrap(std::uint32_t u) { return static_cast<std::int32_t>(u); }
  static std::uint32_t bits(std::int32_t v) { return static_cast<std::uint32_t>(v); }

  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  char peek() {
    skip_blanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  // True when the two characters at the current position are `a` `b`.
  bool peek2(char a, char b) {
    skip_blanks();
    return pos_ + 1 < text_.size() && text_[pos_] == a && text_[pos_ + 1] == b;
  }

  Value parse_or() {
    Value left = parse_xor();
    while (left && peek() == '|') {
      ++pos_;
      Value right = parse_xor();
      if (!right) return std::nullopt;
      left = wrap(bits(*left) | bits(*right));
    }
    return left;
  }

  Value parse_xor() {
    Value left = parse_and();
    while (left && peek() == '^') {
      ++pos_;
      Value right = parse_and();
      if (!right) return std::nullopt;
      left = wrap(bits(*left) ^ bits(*right));
    }
    return left;
  }

  Value parse_and() {
    Value left = parse_shift();
    while (left && peek() == '&') {
      ++pos_;
      Value right = parse_shift();
      if (!right) return std::nullopt;
      left = wrap(bits(*left) & bits(*right));
    }
    return left;
  }

  Value parse_shift() {
    Value left = parse_additive();
    while (left) {
      const bool shl = peek2('<', '<');
      const bool shr = !shl && peek2('>', '>');
      if (!shl && !shr) break;
      pos_ += 2;
      Value right = parse_additive();
      if (!right) return std::nullopt;
      const unsigned count = bits(*right) & 31u;
      if (shl)
        left = wrap(bits(*left) << count);
      else
        left = *left >> count;  // arithmetic shift (C++20 defines it)
    }
    return left;
  }

  Value parse_additive() {
    Value left = parse_multiplicative();
    while (left) {
      const char op = peek();
      if (op != '+' && op != '-') break;
      ++pos_;
      // The assembler writes texts such as "(+4+)": a "+" right before ")"
      // adds nothing.
      if (op == '+' && peek() == ')') break;
      Value right = parse_multiplicative();
      if (!right) return std::nullopt;
      left = op == '+' ? wrap(bits(*left) + bits(*right)) : wrap(bits(*left) - bits(*right));
    }
    return left;
  }

  Value parse_multiplicative() {
    Value left = parse_unary();
    while (left) {
      const char op = peek();
      if (op != '*' && op != '/' && op != '%') break;
      ++pos_;
      Value right = parse_unary();
      if (!right) return std::nullopt;
      const std::int32_t a = *left, b = *right;
      if (op == '*') {
        left = wrap(bits(a) * bits(b));
      } else {
        if (b == 0 || (a == INT32_MIN && b == -1)) return std::nullopt;
        left = op == '/' ? a / b : a % b;
      }
    }
    return left;
  }

  Value parse_unary() {
    const char op = peek();
    if (op == '-' || op == '~' || op == '+') {
      ++pos_;
      if (++depth_ > kMaxExpressionDepth) return std::nullopt;
      Value operand = parse_unary();
      --depth_;
      if (!operand) return std::nullopt;
      if (op == '-') return wrap(0u - bits(*operand));
      if (op == '~') return wrap(~bits(*operand));
      return operand;
    }
    return parse_primary();
  }

  Value parse_primary() {
    const char c = peek();
    if (c == '(') {
      ++pos_;
      if (++depth_ > kMaxExpressionDepth) return std::nullopt;
      Value inner = parse_or();
      --depth_;
      if (!inner || peek() != ')') return std::nullopt;
      ++pos_;
      return inner;
    }
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + static_cast<unsigned>(text_[pos_] - '0');
      if (value > UINT32_MAX) return std::nullopt;
      ++pos_;
    }
    return wrap(static_cast<std::uint32_t>(value));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

void kelb_init_analyser() {}

std::optional<std::int32_t> analyse(std::string_view text) { return Parser(text).run(); }

}  // namespace zx
