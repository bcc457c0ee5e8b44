#pragma once
// Line ends: the editor keeps a file's bytes. The text box shows the file's lines joined by LF,
// whatever ended them in the file, and a save puts each line's own end back, so a file read and
// saved unchanged is byte-identical.
//
// A line ends in CR LF, LF or a lone CR (foundation/line_end.h: the compile cuts the text it is
// handed by the same rule, so it reads the lines shown); the text box shows each as a line break.
// Each line break carries its end (the editor holds it on the line break itself), so an end goes
// where its line break goes: untouched lines keep theirs whatever is typed, moved, dropped, undone
// or redone elsewhere. What an edit puts in and around it follows ends_after below; a line break
// of no end of its own takes the file's usual end: its most common one, CR LF in a tie or in a
// file that has none, LF where LF and a lone CR tie.
#include <cstddef>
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

// One edit of the editor's text: it replaces the text from a point of one line to a point of the
// same or a later line with text that holds line breaks.
struct LineEndEdit {
  std::vector<LineEnd> removed;   // the ends of the line breaks the text replaced held, in order
  LineEnd following = LineEnd::None;  // the end of the line break after the edit (None: the text's last line)
  std::vector<LineEnd> inserted;  // the ends the line breaks put in bring (None: none of their own)
  bool textBefore = false;        // the edit's first line holds text before it
  bool textAfter = false;         // text follows the edit in its last line
};

// The end of each line break an edit puts in, then that of the line break after it (None for the
// text's last line). Every line break keeps its end: those the edit removes go with it, the one
// after it stays, and each one put in has the end it brings; one without an end of its own takes
// the end of the line break it replaces where the edit removes as many as it puts in (lines typed
// over, a block commented), else the usual end. But where the edit removes or puts in line breaks
// after text of its first line and nothing follows it in its last line, its first line keeps its
// own end and the ends after it move down one line: a line break typed at the end of a line makes
// the line below, and the lines removed below a line up to the end of a later line leave that line
// its end. The text's last line never has an end.
std::vector<LineEnd> ends_after(const LineEndEdit& edit, LineEnd usual);

// The end of every line of a text, and the file's usual end.
class LineEnds {
 public:
  // A new text: new lines end in CR LF.
  LineEnds() = default;
  // The text as read: its lines keep their ends and new lines take its usual end.
  explicit LineEnds(const EditorText& read) : LineEnds(read.ends, read.usual) {}
  // `ends`: the end of each line (None: the usual one; the last line's is never written).
  LineEnds(std::vector<LineEnd> ends, LineEnd usual);

  LineEnd usual() const { return usual_; }
  const std::vector<LineEnd>& ends() const { return ends_; }

  // `text` (lines joined by LF, as the text box holds it) as the file's bytes: each line with
  // its end. A line past those given, or of no end, takes the usual end. An empty line after a
  // line that ends in a lone CR ends in CR LF where it would end in LF (CR and LF would read back
  // as one end), so decoding the result always gives `text` back.
  std::string encode(std::string_view text) const;

 private:
  std::vector<LineEnd> ends_{LineEnd::None};
  LineEnd usual_ = LineEnd::CrLf;
};

}  // namespace zx
