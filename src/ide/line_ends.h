#pragma once
// Line ends: the editor keeps a file's bytes. The text box shows the file's lines joined by LF,
// whatever ended them in the file, and a save puts each line's own end back, so a file read and
// saved unchanged is byte-identical.
//
// A line ends in CR LF, LF or a lone CR; the text box shows each as a line break. A save gives
// every line an end again: a line that was not edited gets its own end back, an edited line
// keeps its end (typed text goes before the end, never between CR and LF), and a new line takes
// the file's usual end: its most common one, CR LF in a tie or in a file that has none, LF where
// LF and a lone CR tie. Decoding a save gives the text saved back, whatever the edits.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

enum class LineEnd : uint8_t { None, CrLf, Lf, Cr };

struct EditorText {
  std::string text;           // the lines joined by LF
  std::vector<LineEnd> ends;  // the end of each line of `text` in the file (the last line's: None)
  LineEnd usual = LineEnd::CrLf;
};

// The file's bytes as the editor shows them, with the end of every line.
EditorText decode_source(std::string_view bytes);
// `text` (lines joined by LF, as the text box holds it now) as the bytes of the file that was
// read as `read`. Its lines are matched to the lines read (the longest run of unchanged lines in
// order), and each run of changed lines to the lines read in its place character by character,
// line breaks included: an unchanged line takes its own end, a line break kept takes its end (a
// line edited keeps its end, a line joined to the next ends as the next did), and any other
// (a new line, a line break typed into a line) takes `read.usual`. The last line gets no end.
// An empty line after a line that ends in a lone CR ends in a lone CR where it would end in LF
// (CR and LF would read back as one end), so decoding the result always gives `text` back.
std::string encode_source(std::string_view text, const EditorText& read);
// True when every line read ends in `read.usual` (the last line, which has no end, aside): then
// every line of a save takes the usual end and none needs its own found.
bool ends_alike(const EditorText& read);

}  // namespace zx
