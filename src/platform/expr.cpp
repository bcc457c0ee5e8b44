/*
 * One recursive-descent Parser template reads the text, and three value kinds give it meaning
 * through their static number, unary and binary functions. Number computes the value directly.
 * Linear keeps a constant plus one coefficient per variable. Code records postfix steps for a
 * stack machine. Any of these functions may return nullopt, which ends the whole parse as a
 * failure. run_expression replays Code steps through Number's own arithmetic, so a compiled
 * expression computes exactly as analyse does.
 */
#include "platform/expr.h"

#include <bit>
#include <climits>
#include <utility>

namespace zx {

namespace {

// Arithmetic is done in uint32 and converted back with these two, so overflow wraps modulo 2^32
// instead of being undefined signed overflow.
std::int32_t wrap(std::uint32_t u) { return static_cast<std::int32_t>(u); }
std::uint32_t bits(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// The value of an integer expression: one number.
struct Number {
  std::int32_t v = 0;

  // Number has no variables, so the variable mask and the number's index are ignored.
  static std::optional<Number> number(std::uint32_t literal, std::uint64_t, int) { return Number{wrap(literal)}; }
  static std::optional<Number> unary(char op, const Number& a) {
    if (op == '-') return Number{wrap(0u - bits(a.v))};
    if (op == '~') return Number{wrap(~bits(a.v))};
    return a;
  }
  static std::optional<Number> binary(char op, const Number& x, const Number& y) {
    const std::int32_t a = x.v, b = y.v;
    switch (op) {
      case '|': return Number{wrap(bits(a) | bits(b))};
      case '^': return Number{wrap(bits(a) ^ bits(b))};
      case '&': return Number{wrap(bits(a) & bits(b))};
      // The shift is done on unsigned bits so that moving a 1 into or past the sign bit is
      // defined; the count is masked, so 1 << 33 gives 2.
      case '<': return Number{wrap(bits(a) << (bits(b) & 31u))};
      case '>': return Number{a >> (bits(b) & 31u)};  // arithmetic shift (C++20 defines it)
      case '+': return Number{wrap(bits(a) + bits(b))};
      case '-': return Number{wrap(bits(a) - bits(b))};
      case '*': return Number{wrap(bits(a) * bits(b))};
      default:
        // Reached by '/' and '%'; INT32_MIN / -1 and INT32_MIN % -1 overflow in C++, so both fail
        // like division by zero.
        if (b == 0 || (a == INT32_MIN && b == -1)) return std::nullopt;
        return Number{op == '/' ? a / b : a % b};
    }
  }
};

// The value of an expression as a constant and a multiple of each variable:
// the numbers that stand for variables are counted in as their multiples,
// not as numbers. An operation that is no such sum of its operands' parts
// fails, once a variable stands in it.
struct Linear {
  LinearValue v;
  bool has_variable = false;

  static std::optional<Linear> number(std::uint32_t literal, std::uint64_t variables, int k) {
    Linear r;
    // k is this number's position among the text's numbers; positions 64 and above cannot be
    // selected by the mask and stay constants.
    if (k < 64 && ((variables >> k) & 1u) != 0) {
      // The j-th variable: j is the number of variables before it.
      const int j = std::popcount(variables & ((std::uint64_t{1} << k) - 1));
      // Example: with variables = 0b1010 and k = 3, the set bits below 3 are 0b010, so j = 1. A
      // ninth variable fails rather than being dropped.
      if (j >= kMaxLinearVariables) return std::nullopt;
      r.v.coefficient[static_cast<std::size_t>(j)] = 1;
      r.has_variable = true;
      return r;
    }
    r.v.constant = wrap(literal);
    return r;
  }
  // `a` times the constant `m`.
  static Linear times(const Linear& a, std::uint32_t m) {
    Linear r = a;
    r.v.constant = wrap(bits(a.v.constant) * m);
    // Scaling the constant and every coefficient by m keeps constant + sum of coefficient x
    // variable equal to m times the old value.
    for (std::int32_t& c : r.v.coefficient) c = wrap(bits(c) * m);
    return r;
  }
  static std::optional<Linear> unary(char op, const Linear& a) {
    if (op == '+') return a;
    // 0xFFFFFFFF is -1 modulo 2^32, so this negates every part.
    Linear r = times(a, 0xFFFFFFFFu);  // -a
    // For example ~5 = -5 - 1 = -6, which matches the bitwise NOT in two's complement.
    if (op == '~') r.v.constant = wrap(bits(r.v.constant) - 1u);  // ~a = -a - 1
    return r;
  }
  static std::optional<Linear> binary(char op, const Linear& a, const Linear& b) {
    // With no variable on either side, Number does the work, so every operator is allowed and
    // division failures match analyse.
    if (!a.has_variable && !b.has_variable) {
      const std::optional<Number> n = Number::binary(op, Number{a.v.constant}, Number{b.v.constant});
      if (!n) return std::nullopt;
      Linear r;
      r.v.constant = n->v;
      return r;
    }
    switch (op) {
      case '+':
      case '-': {
        Linear r = a;
        // Subtraction adds b times -1, coefficient by coefficient.
        const Linear c = op == '+' ? b : times(b, 0xFFFFFFFFu);
        r.v.constant = wrap(bits(a.v.constant) + bits(c.v.constant));
        for (std::size_t j = 0; j < r.v.coefficient.size(); ++j)
          r.v.coefficient[j] = wrap(bits(a.v.coefficient[j]) + bits(c.v.coefficient[j]));
        r.has_variable = true;
        return r;
      }
      case '*':
        // A product of two variables has no coefficient form.
        if (a.has_variable && b.has_variable) return std::nullopt;
        return a.has_variable ? times(a, bits(b.v.constant)) : times(b, bits(a.v.constant));
      case '<':
        if (b.has_variable) return std::nullopt;
        // A shift by a constant n is a multiplication by 2^(n & 31); x << 3 gives coefficient 8.
        return times(a, 1u << (bits(b.v.constant) & 31u));
      default: return std::nullopt;
    }
  }
};

// The value of an expression as the steps that compute it.
struct Code {
  std::vector<ExpressionCode::Step> steps;
  int variables = 0;

  static std::optional<Code> number(std::uint32_t literal, std::uint64_t variables, int k) {
    Code r;
    if (k < 64 && ((variables >> k) & 1u) != 0) {
      const int j = std::popcount(variables & ((std::uint64_t{1} << k) - 1));
      // The step holds the index j. Calls to run_expression must then supply at least j + 1
      // values. Unlike Linear, no cap on the variable count applies here.
      r.steps.push_back({ExpressionCode::kVariable, 0, j});
      r.variables = j + 1;
      return r;
    }
    r.steps.push_back({ExpressionCode::kNumber, 0, wrap(literal)});
    return r;
  }
  static std::optional<Code> unary(char op, const Code& a) {
    if (op == '+') return a;
    Code r = a;
    r.steps.push_back({op == '-' ? ExpressionCode::kNegate : ExpressionCode::kNot, 0, 0});
    return r;
  }
  static std::optional<Code> binary(char op, const Code& a, const Code& b) {
    // Postfix order: left operand's steps, then right's, then the operator. For example "2-3"
    // becomes number 2, number 3, binary '-'.
    Code r = a;
    r.steps.insert(r.steps.end(), b.steps.begin(), b.steps.end());
    r.steps.push_back({ExpressionCode::kBinary, op, 0});
    // The whole expression needs as many values as its most demanding operand.
    r.variables = a.variables > b.variables ? a.variables : b.variables;
    return r;
  }
};

template <typename V>
class Parser {
 public:
  Parser(std::string_view text, std::uint64_t variables) : text_(text), variables_(variables) {
    const auto zero = text_.find('\0');
    // Anything after a zero byte is ignored.
    if (zero != std::string_view::npos) text_ = text_.substr(0, zero);
  }

  std::optional<V> run() {
    auto value = parse_or();
    skip_blanks();
    // The whole text must be consumed; "1 2" fails because parsing stops before the 2.
    if (!value || pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  using Value = std::optional<V>;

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

  // Left-associative operators `op` between operands of `next`.
  template <typename Next>
  Value parse_binary(char op, Next next) {
    Value left = (this->*next)();
    // peek skips blanks first. The loop ends as soon as left has failed, so a failure is never
    // combined further.
    while (left && peek() == op) {
      ++pos_;
      Value right = (this->*next)();
      if (!right) return std::nullopt;
      left = V::binary(op, *left, *right);
    }
    return left;
  }

  Value parse_or() { return parse_binary('|', &Parser::parse_xor); }
  Value parse_xor() { return parse_binary('^', &Parser::parse_and); }
  Value parse_and() { return parse_binary('&', &Parser::parse_shift); }

  Value parse_shift() {
    Value left = parse_additive();
    while (left) {
      const bool shl = peek2('<', '<');
      const bool shr = !shl && peek2('>', '>');
      if (!shl && !shr) break;
      // Both characters are consumed, and the operator is passed on as the single character '<' or
      // '>', which the binary functions expect.
      pos_ += 2;
      Value right = parse_additive();
      if (!right) return std::nullopt;
      left = V::binary(shl ? '<' : '>', *left, *right);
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
      left = V::binary(op, *left, *right);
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
      left = V::binary(op, *left, *right);
    }
    return left;
  }

  Value parse_unary() {
    const char op = peek();
    if (op == '-' || op == '~' || op == '+') {
      ++pos_;
      // The depth counts unary operators as well as parentheses, so a long run of "-" also fails
      // before the recursion grows too deep.
      if (++depth_ > kMaxExpressionDepth) return std::nullopt;
      Value operand = parse_unary();
      --depth_;
      if (!operand) return std::nullopt;
      return V::unary(op, *operand);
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
    // This also catches the end of the text, which peek reports as '\0'.
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + static_cast<unsigned>(text_[pos_] - '0');
      // The check runs after each digit, so value stays at most 4294967295 x 10 + 9 and cannot
      // overflow 64 bits.
      if (value > UINT32_MAX) return std::nullopt;
      ++pos_;
    }
    // numbers_ numbers every literal in text order, including those inside parentheses or under
    // unary operators. That count is the bit index used by the variable mask.
    return V::number(static_cast<std::uint32_t>(value), variables_, numbers_++);
  }

  std::string_view text_;
  std::uint64_t variables_ = 0;
  std::size_t pos_ = 0;
  int depth_ = 0;
  int numbers_ = 0;
};

}  // namespace

// Parsers carry all their state, so there is nothing to prepare.
void kelb_init_analyser() {}

std::optional<std::int32_t> analyse(std::string_view text) {
  const std::optional<Number> n = Parser<Number>(text, 0).run();
  if (!n) return std::nullopt;
  return n->v;
}

std::optional<LinearValue> analyse_linear(std::string_view text, std::uint64_t variables) {
  const std::optional<Linear> l = Parser<Linear>(text, variables).run();
  if (!l) return std::nullopt;
  return l->v;
}

std::optional<ExpressionCode> compile_expression(std::string_view text, std::uint64_t variables) {
  std::optional<Code> c = Parser<Code>(text, variables).run();
  if (!c) return std::nullopt;
  ExpressionCode code;
  code.steps = std::move(c->steps);
  code.variables = c->variables;
  return code;
}

std::optional<std::int32_t> run_expression(const ExpressionCode& code, const std::int32_t* values, int count) {
  // For code from compile_expression, every variable index is below code.variables, so this check
  // keeps the values reads in range.
  if (code.variables > count) return std::nullopt;
  std::vector<Number> stack;
  stack.reserve(code.steps.size());
  for (const ExpressionCode::Step& s : code.steps) {
    switch (s.kind) {
      case ExpressionCode::kNumber: stack.push_back(Number{s.value}); break;
      case ExpressionCode::kVariable: stack.push_back(Number{values[s.value]}); break;
      case ExpressionCode::kNegate:
      case ExpressionCode::kNot:
        if (stack.empty()) return std::nullopt;
        // Number::unary never fails, so the dereference is always valid.
        stack.back() = *Number::unary(s.kind == ExpressionCode::kNegate ? '-' : '~', stack.back());
        break;
      case ExpressionCode::kBinary: {
        if (stack.size() < 2) return std::nullopt;
        // The right operand is on top and is popped first; the left operand stays beneath and is
        // replaced by the result.
        const Number b = stack.back();
        stack.pop_back();
        const std::optional<Number> r = Number::binary(s.op, stack.back(), b);
        if (!r) return std::nullopt;
        stack.back() = *r;
        break;
      }
    }
  }
  // Well-formed code leaves exactly one value; any other count means the steps were malformed.
  if (stack.size() != 1) return std::nullopt;
  return stack.back().v;
}

}  // namespace zx
