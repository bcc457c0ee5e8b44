/*
 * Comments or uncomments a selection line by line. map_pieces cuts the text at LF, lets a callback
 * append each edited piece and puts the LFs back, so the number of lines is kept. comment_block
 * prefixes ';' to each piece; uncomment_block removes at most one.
 */
#include "ide/block_commands.h"

namespace zx {

namespace {

// f is called for every piece, empty ones included: "a\n" gives the pieces "a" and "", so
// comment_block returns ";a\n;".
template <class F>
std::string map_pieces(std::string_view selection, F f) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = selection.find('\n', start);
    const std::string_view piece =
        selection.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    f(piece, out);
    if (lf == std::string_view::npos) break;
    out += '\n';
    start = lf + 1;
  }
  return out;
}

}  // namespace

std::string comment_block(std::string_view selection) {
  if (selection.empty()) return {};
  return map_pieces(selection, [](std::string_view piece, std::string& out) {
    out += ';';
    out += piece;
  });
}

std::string uncomment_block(std::string_view selection) {
  return map_pieces(selection, [](std::string_view piece, std::string& out) {
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t')) ++i;
    if (i < piece.size() && piece[i] == ';') {
      out += piece.substr(0, i);
      out += piece.substr(i + 1);
    } else {
      out += piece;
    }
  });
}

}  // namespace zx
