#pragma once
// Line ends: the editor keeps a file's bytes. The text box shows the file's lines joined by LF,
// whatever ended them in the file, and a save puts each line's own end back, so a file read and
// saved unchanged is byte-identical.
//
// A line ends in CR LF, LF or a lone CR (foundation/line_end.h: the compile cuts the text it is
// handed by the same rule, so it reads the lines shown); the text box shows each as a line break.
// A save gives every line an end again: a line that was not edited gets its own end back, an
// edited line keeps its end (typed text goes before the end, never between CR and LF), and a new line takes
// the file's usual end: its most common one, CR LF in a tie or in a file that has none, LF where
// LF and a lone CR tie. Decoding a save gives the text saved back, whatever the edits.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/line_end.h"

namespace zx {

struct EditorText {
  std::string text;           // the lines joined by LF
  std::vector<LineEnd> ends;  // the end of each line of `text` in the file (the last line's: None)
  LineEnd usual = LineEnd::CrLf;
};

// The file's bytes as the editor shows them, with the end of every line.
EditorText decode_source(std::string_view bytes);
// `text` (lines joined by LF, as the text box holds it now) as the bytes of the file that was
// read as `read`. Its lines are matched to the lines read: equal lines at the start and at the
// end, then the lines that stand once on each side, in the longest order both keep, and so on
// between those. Between two matched lines, as many lines as were read there take the ends in
// their place in order (no line break was typed or removed there: a line that no edit touched and
// a line edited keep their ends); other runs are compared with the lines read there character by
// character, line breaks included: a line break kept takes its end (a line edited keeps its end,
// a line joined to the next ends as the next did), and any other (a new line, a line break typed
// into a line) takes `read.usual`. The last line gets no end. An empty line after a line that
// ends in a lone CR ends in CR LF where it would end in LF (CR and LF would read back as one
// end), so decoding the result always gives `text` back.
std::string encode_source(std::string_view text, const EditorText& read);
// True when every line read ends in `read.usual` (the last line, which has no end, aside): then
// every line of a save takes the usual end and none needs its own found.
bool ends_alike(const EditorText& read);

}  // namespace zx
