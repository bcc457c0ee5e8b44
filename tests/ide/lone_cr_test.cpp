// A file whose lines end in CR LF except for a lone CR (or a lone LF) somewhere is kept byte for
// byte: the editor does not count it as a CR LF file, so saving it unchanged changes nothing.
#include <gtest/gtest.h>

#include "ide/source_file.h"

namespace zx {
namespace {

struct Bytes {
  const char* name;
  std::string bytes;
  LineEnds ends;
};
void PrintTo(const Bytes& b, std::ostream* os) { *os << b.name; }

class AlmostCrLf : public ::testing::TestWithParam<Bytes> {};

TEST_P(AlmostCrLf, SavedUnchangedIsByteForByteTheSame) {
  const Bytes& p = GetParam();
  const EditorText t = decode_source(p.bytes);
  EXPECT_EQ(t.ends, p.ends);
  EXPECT_EQ(encode_source(t.text, t.ends), p.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AlmostCrLf,
    ::testing::Values(Bytes{"lone_cr_inside", "a\r\nb\rc\r\n", LineEnds::Mixed},
                      Bytes{"lone_cr_first", "\ra\r\nb\r\n", LineEnds::Mixed},
                      Bytes{"lone_cr_last", "a\r\nb\r\n\r", LineEnds::Mixed},
                      Bytes{"cr_before_crlf", "a\r\r\nb\r\n", LineEnds::Mixed},
                      Bytes{"lf_then_cr", "a\r\n\n\rb\r\n", LineEnds::Mixed},
                      Bytes{"lone_lf_inside", "a\r\nb\nc\r\n", LineEnds::Mixed},
                      Bytes{"only_a_lone_cr", "a\rb", LineEnds::Mixed},
                      Bytes{"all_crlf", "a\r\nb\r\nc\r\n", LineEnds::CrLf}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
