// Where a line of source text ends: at CR LF, LF or a lone CR, and nowhere else.
#include "foundation/line_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zx {
namespace {

std::string shown(LineEnd e) {
  switch (e) {
    case LineEnd::CrLf:
      return "CRLF";
    case LineEnd::Lf:
      return "LF";
    case LineEnd::Cr:
      return "CR";
    case LineEnd::None:
      break;
  }
  return "-";
}

TEST(LineEnd, LinesAndTheirEnds) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;  // each line, "|", its end
  };
  const Case cases[] = {
      {"empty text is one empty line", "", {"|-"}},
      {"no end", "mov ax, 1", {"mov ax, 1|-"}},
      {"crlf", "a\r\nb", {"a|CRLF", "b|-"}},
      {"lf", "a\nb\n", {"a|LF", "b|LF", "|-"}},
      {"lone cr", "a\rb", {"a|CR", "b|-"}},
      {"cr as the last byte", "a\r", {"a|CR", "|-"}},
      {"lf then cr is two ends", "a\n\rb", {"a|LF", "|CR", "b|-"}},
      {"cr before crlf", "a\r\r\nb", {"a|CR", "|CRLF", "b|-"}},
      {"crlf then lf", "\r\n\n", {"|CRLF", "|LF", "|-"}},
      {"mixed", "a\r\nb\nc\rd", {"a|CRLF", "b|LF", "c|CR", "d|-"}},
      {"other control bytes stay in the line", "a\fb\vc\x85\r\n", {"a\fb\vc\x85|CRLF", "|-"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for_each_line(c.text,
                  [&](std::string_view line, LineEnd end) { got.push_back(std::string(line) + "|" + shown(end)); });
    EXPECT_EQ(got, c.lines) << c.name;
    // The lines and their ends give the text back.
    std::string joined;
    for_each_line(c.text,
                  [&](std::string_view line, LineEnd end) { joined += std::string(line) += line_end_bytes(end); });
    EXPECT_EQ(joined, c.text) << c.name;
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
