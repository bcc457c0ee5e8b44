#pragma once
// Line ends: the editor keeps a file's bytes. The text box shows the file's lines joined by LF,
// whatever ended them in the file, and a save puts each line's own end back, so a file read and
// saved unchanged is byte-identical.
//
// A line ends in CR LF, LF or a lone CR (foundation/line_end.h: the compile cuts the text it is
// handed by the same rule, so it reads the lines shown); the text box shows each as a line break.
// Each line's end belongs to the line itself: LineEnds follows the editor's edits, so a line keeps
// its end whatever is typed into it or around it, and a line made by a typed line break takes the
// file's usual end: its most common one, CR LF in a tie or in a file that has none, LF where LF
// and a lone CR tie.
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

// One edit of the editor's text, in lines: from line `line` on (counted from 0), the text replaced
// held `breaksRemoved` line breaks and the text put in its place holds `breaksAdded`.
// `textBefore`: the line holds text before the edit; `textAfter`: text follows the edit in its
// (new) last line.
struct LineEdit {
  std::size_t line = 0;
  std::size_t breaksRemoved = 0;
  std::size_t breaksAdded = 0;
  bool textBefore = false;
  bool textAfter = false;
};

// The end of every line of the editor's text, kept in step with its edits.
class LineEnds {
 public:
  // A new text: one empty line; new lines end in CR LF.
  LineEnds() = default;
  // The text as read: its lines keep their ends and new lines take its usual end.
  explicit LineEnds(const EditorText& read);

  // Follows one edit. An edit that removes as many line breaks as it adds leaves every end in its
  // place (lines typed over, a block commented). Otherwise the lines the edit reaches take the
  // usual end but one: where the edit comes after text of its first line and nothing follows it in
  // its last line, the first line keeps its own end (a line break typed at the end of a line makes
  // the line below; an empty line below a line, removed, leaves that line its end); else the last
  // line the edit makes keeps the end of the last line it reached (a line break typed at the start
  // of a line makes the line above; a line joined to the next ends as the next did). The text's
  // last line never has an end.
  void edited(const LineEdit& edit);

  std::size_t lines() const { return ends_.size(); }
  LineEnd usual() const { return usual_; }
  // The end of each line (the last line's: None).
  const std::vector<LineEnd>& ends() const { return ends_; }

  // `text` (lines joined by LF, as the text box holds it) as the file's bytes: each line with
  // its end. A line past those followed takes the usual end. An empty line after a line that
  // ends in a lone CR ends in CR LF where it would end in LF (CR and LF would read back as one
  // end), so decoding the result always gives `text` back.
  std::string encode(std::string_view text) const;

 private:
  std::vector<LineEnd> ends_{LineEnd::None};
  LineEnd usual_ = LineEnd::CrLf;
};

}  // namespace zx
