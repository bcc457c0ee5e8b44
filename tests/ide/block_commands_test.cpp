// The block commands: comment and uncomment the selected lines.
#include "ide/block_commands.h"

#include <gtest/gtest.h>

namespace zx {
namespace {

// Both functions are applied to the same `selection`: `uncommented` is not computed from
// `commented`.
struct Block {
  const char* name;
  const char* selection;
  const char* commented;
  const char* uncommented;
};

class BlockTest : public ::testing::TestWithParam<Block> {};

TEST_P(BlockTest, CommentAndUncomment) {
  EXPECT_EQ(comment_block(GetParam().selection), GetParam().commented);
  EXPECT_EQ(uncomment_block(GetParam().selection), GetParam().uncommented);
}

// The cases show that commenting puts ';' before every line, including the empty line after a
// trailing break. Uncommenting removes one ';' only when it is the first non-blank character of
// the line, so "nop ; c" is left alone. A CR stays with its line in both directions.
INSTANTIATE_TEST_SUITE_P(
    Selections, BlockTest,
    ::testing::Values(Block{"empty", "", "", ""}, Block{"one_line", "mov ax, 1", ";mov ax, 1", "mov ax, 1"},
                      Block{"two_lines", "a\nb", ";a\n;b", "a\nb"},
                      Block{"ends_after_break", "a\n", ";a\n;", "a\n"},
                      Block{"blanks_and_two_semicolons", "   ;;x", ";   ;;x", "   ;x"},
                      Block{"semicolon_and_letter", ";x", ";;x", "x"},
                      Block{"tab_before_semicolon", "\t; c\nnop ; c", ";\t; c\n;nop ; c", "\t c\nnop ; c"},
                      Block{"cr_stays_with_its_line", "a\r\n;b", ";a\r\n;;b", "a\r\nb"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
