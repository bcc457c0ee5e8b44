// Where a line of source text ends: at CR LF, LF or a lone CR, and nowhere else.
#include "foundation/line_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zx {
namespace {

TEST(LineEnd, LinesAndTheirEnds) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;  // each line, "|", the bytes of its end
  };
  const Case cases[] = {
      {"empty text is one empty line", "", {"|"}},
      {"no end", "mov ax, 1", {"mov ax, 1|"}},
      {"crlf", "a\r\nb", {"a|\r\n", "b|"}},
      {"lf", "a\nb\n", {"a|\n", "b|\n", "|"}},
      {"lone cr", "a\rb", {"a|\r", "b|"}},
      {"cr as the last byte", "a\r", {"a|\r", "|"}},
      {"lf then cr is two ends", "a\n\rb", {"a|\n", "|\r", "b|"}},
      {"cr before crlf", "a\r\r\nb", {"a|\r", "|\r\n", "b|"}},
      {"crlf then lf", "\r\n\n", {"|\r\n", "|\n", "|"}},
      {"mixed", "a\r\nb\nc\rd", {"a|\r\n", "b|\n", "c|\r", "d|"}},
      {"other control bytes stay in the line", "a\fb\vc\x85\r\n", {"a\fb\vc\x85|\r\n", "|"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for_each_line(c.text, [&](std::string_view line, LineEnd end) {
      got.push_back(std::string(line) + "|" + std::string(line_end_bytes(end)));
    });
    EXPECT_EQ(got, c.lines) << c.name;
  }
}

TEST(LineEnd, EndAtAPlace) {
  EXPECT_EQ(line_end_at("a\r\n", 0), LineEnd::None);
  EXPECT_EQ(line_end_at("a\r\n", 1), LineEnd::CrLf);
  EXPECT_EQ(line_end_at("a\r\n", 2), LineEnd::Lf);  // the LF of a CR LF, looked at alone
  EXPECT_EQ(line_end_at("a\r\n", 3), LineEnd::None);
  EXPECT_EQ(line_end_at("\r", 0), LineEnd::Cr);
  EXPECT_EQ(line_end_at("", 0), LineEnd::None);
}

}  // namespace
}  // namespace zx
