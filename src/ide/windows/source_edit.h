// The source text box of the editor. Each of its line breaks carries the end the line has in the
// file (CR LF, LF or a lone CR) in its own character format, so the end goes wherever Qt takes the
// line break: an undo or a redo puts back the very ends it took away, a line removed and put in
// elsewhere in one edit block (a drop) leaves every other line its end, and untouched lines keep
// theirs. The edits that put in or remove line breaks (typed line breaks and separators, the
// clipboard, drops, the block commands, keys that join lines) follow ends_after (ide/line_ends.h).
// Every removal of a selection goes through replace(): the keys that remove it, the context menu's
// Cut and Delete, and a drop that moves it within the text box. What Qt still edits by its own
// code (a key that removes line breaks next to the cursor, a drag that moves the selection out to
// another window, an input method, any other action of the context menu but its Undo and Redo,
// which put back the very ends they took away) runs as one edit whose line left behind then takes
// its end by ends_after, in the same undo step.
// Cut, copy and drag carry the text as it is (a no-break space stays one) and, within the program,
// the end of each line break they carry.
// Every way text comes in from the clipboard or a drag (the paste keys, the context menu, a middle
// click, a drop) goes through insertFromMimeData, which takes only text: nothing (no data, no
// text at all, an empty text, an image) pastes nothing and leaves the text as it is, and a text
// with a character the file cannot store is refused with a message. A paste (the paste keys, the
// context menu's Paste, a middle click) of a clipboard (or of the selection that a middle click
// pastes) that another program holds is fetched while every window
// goes on answering (SelectionFetch); the text goes in when it comes, through the same judging,
// at the cursor as it then stands (what was typed meanwhile stays, the paste replaces the
// selection of that moment), as one edit; one paste at a time (another asked meanwhile is
// nothing more), and a new text shown drops the paste awaited. A holder silent past the bound
// gets the paste ended with nothing put in and a message that says so. Qt's own code never sees the
// data (Qt 6.4's reads the first of its formats without asking whether there is one: data with
// no formats, which is what the X clipboard gives while no program owns it, ends the program).
// A drag is answered from the formats it offers while it only moves (the other program is never
// asked for its data then; text/plain;charset=utf-8 alone is text too) and keeps nothing of it; its
// text is read once, at the drop, and judged there: a text the file cannot store, or one that
// could not be read, is refused with a message under "drop:", and the other program is told that
// nothing was dropped; an empty text puts nothing in and says nothing. The text of a drop from
// another program is awaited while every window goes on answering (DropFetch); a program silent
// past the bound gets its drop refused, with a message that says so. A drag from another program
// is shown, and taken, as a copy wherever it offers one: that program keeps its text, also where
// it goes by the action the drag showed while it moved (as Qt's own programs do) rather than by
// what the drop's end says. One that offers only a move is shown refused, since the text it
// brings is judged only at the drop and a program that goes by the shown action would delete a
// text the editor then refuses: let go over the text, it is refused with a message that says to
// drop it as a copy or paste it.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/windows/drop_data.h"
#include "ide/line_ends.h"

class QTextBlock;

namespace zx {

// The first character of a text that the file (Windows-1252) cannot store: its code and the line
// of the text it is on (0: the first).
struct Unstorable {
  char32_t code = 0;
  qsizetype line = 0;
};
std::optional<Unstorable> first_unstorable(const QString& text);
// The message that names it under `heading`, for a text that starts on editor line `firstLine`.
std::string unstorable_message(const Unstorable& lacking, int firstLine, const std::string& heading);
// False, with the first character of `text` that the file cannot store and its line reported
// under `heading`, when there is one; `firstLine`: the editor line `text` starts on.
bool storable_in_file(const QString& text, int firstLine, const std::string& heading);

class SourceEdit : public QPlainTextEdit {
 public:
  explicit SourceEdit(QWidget* parent = nullptr);
  ~SourceEdit() override;

  // Shows the file's text with the end of every line; the undo history starts afresh.
  void setSource(const EditorText& read);
  // An empty text of no file: new lines end in CR LF.
  void clearSource();
  // The text box's lines joined by LF, every character as it is (a no-break space included).
  QString shownText() const;
  // The end of each line (the last line's: None).
  std::vector<LineEnd> lineEnds() const;
  // `text` (the shown text in the file's 8-bit characters) with each line's end.
  std::string encode(std::string_view text) const;
  // The text was saved as `bytes`: new lines take their usual end.
  void saved(std::string_view bytes);
  // Replaces the selection of `cursor` with `text` (lines joined by LF) as one edit: the line
  // breaks put in bring `ends` (None or missing: none of their own), by ends_after.
  void replace(QTextCursor& cursor, const QString& text, const std::vector<LineEnd>& ends = {});
  // The selection to the clipboard and out of the text, through replace() (the key and the
  // context menu's Cut).
  void cutSelection();
  // The selection out of the text, through replace() (the keys and the context menu's Delete).
  void deleteSelection();
  // The clipboard's text put in at the cursor (the paste keys and the context menu's Paste): read
  // by Qt where this program or nobody holds it, else fetched while the windows go on answering.
  void pasteClipboard();
  // While a paste awaits the text of a clipboard that another program holds.
  bool pasting() const { return clipboard_->awaiting() || selection_->awaiting(); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  LineEnd endOf(const QTextBlock& line) const;
  void setEnd(const QTextBlock& line, LineEnd end);
  // The ends of lines `first` on before Qt's own code edits, of a text of `lines` lines (-1: none
  // taken). Taken of a selection, what Qt's code removes is that selection: where it starts, and
  // whether text of its first line is before it and text of its last line after it.
  struct Ends {
    int first = 0;
    std::vector<LineEnd> ends;
    int lines = -1;
    bool selection = false;
    int start = 0;
    bool textBefore = false, textAfter = false;
  };
  Ends endsOf(int first, int last) const;
  Ends selectionEnds() const;
  Ends rangeEnds(int start, int end) const;
  bool mayJoinLines(const QKeyEvent* e, int& first, int& last) const;
  void typeText(const QString& text);
  // Runs `qt` (Qt's own handling of an event, which may remove text) and then gives the line its
  // one removal leaves the end ends_after gives it, in the same undo step; `before`: the ends the
  // removal may take. `oneEditBlock`: Qt's code runs in one edit block (not around a nested
  // event loop). A call made while another's nested event loop runs keeps a record of its own.
  void byQt(const Ends& before, const std::function<void()>& qt, bool oneEditBlock);
  void keepFirstLineEnd(const Ends& before, int position, int added);
  bool movedHere(const QDropEvent* e) const;
  bool fromAnotherProgram(const QDropEvent* e) const;
  // A drag from another program that offers a copy is answered, and taken, as one; one that
  // offers only a move is refused.
  void answerAnotherProgram(QDropEvent* e, bool entering);
  // The editor line at `pos` of the text box's viewport.
  int lineAt(const QPointF& pos) const;
  // `text` (lines joined by LF) pasted over the selection, judged first; `carried`: the ends its
  // line breaks carry (one digit each), where the text box itself gave it.
  void pasteText(const QString& text, const QByteArray& carried);
  // What the fetch of the clipboard of another program brought.
  void fetchedPaste(const FetchedDrop& fetched);

  LineEnd usual_ = LineEnd::CrLf;
  // What the document reported while Qt's code of one byQt() call ran: how many changes of the
  // number of lines, the last one's place and the characters it put in, and the number of lines
  // after the last. A change of formats alone (an input method restyling the text it composes)
  // is none. `settled`: an edit that gives every line break its end itself ran meanwhile
  // (replace(), an undo or a redo), or an edit of a byQt() call of its own (an event delivered
  // in the nested event loop of a drag or a menu).
  struct Changes {
    int count = 0, at = 0, added = 0, lines = 0;
    bool settled = false;
  };
  Changes changes_;
  // What the text box last gave the clipboard or a drag, and the ends of the lines it was taken
  // from: a drag moves the very data it was given.
  mutable QPointer<QMimeData> carried_;
  mutable Ends carriedEnds_;
  // The selection a drop moves within the text box, while the drop runs.
  QTextCursor moving_;
  // While a drop runs: the text it brings, read and judged, and the ends its line breaks carry.
  struct Dropped {
    QString text;
    QByteArray ends;
  };
  std::optional<Dropped> dropped_;
  // The drag over the text box comes from another program and offers text (a drop's text is
  // fetched before the drop is delivered); it offers only a move, and is refused.
  bool takingFromAnotherProgram_ = false;
  bool onlyAMove_ = false;
  std::unique_ptr<DropFetch> fetch_;
  // The clipboard, and the selection that a middle click pastes, that another program holds, while
  // a paste awaits its text.
  std::unique_ptr<SelectionFetch> clipboard_, selection_;
  // Starts the fetch of `from`, unless a paste is awaited already (one at a time).
  void fetchPaste(SelectionFetch& from);
};

}  // namespace zx
