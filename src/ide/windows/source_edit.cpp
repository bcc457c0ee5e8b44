#include "ide/windows/source_edit.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "foundation/lang.h"
#include "foundation/messages.h"
#include "foundation/windows/text_codec.h"

namespace zx {

namespace {

// The property of a line break's character format that holds its end.
constexpr int kEndProperty = QTextFormat::UserProperty + 0x1E;
// The clipboard's record of the ends of the line breaks it carries, one digit each (LineEnd).
constexpr char kEndsMime[] = "application/x-zentrix-line-ends";

QTextCharFormat formatOf(LineEnd end) {
  QTextCharFormat f;
  f.setProperty(kEndProperty, static_cast<int>(end));
  return f;
}

// The end a line break's format holds; None when it holds none.
LineEnd storedEnd(const QTextBlock& next) {
  const QVariant v = next.charFormat().property(kEndProperty);
  const int e = v.isValid() ? v.toInt() : 0;
  return e >= static_cast<int>(LineEnd::CrLf) && e <= static_cast<int>(LineEnd::Cr) ? static_cast<LineEnd>(e)
                                                                                     : LineEnd::None;
}

bool isSeparator(QChar c) {
  return c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Text from outside the text box with every line break (CR LF, LF, lone CR, a line or paragraph
// separator) as one LF.
QString breaksAsLf(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (QChar& c : text)
    if (c == QChar('\r') || isSeparator(c)) c = QChar('\n');
  return text;
}

// The format, of those `source` offers, that names text in UTF-8 ("text/plain;charset=utf-8", in
// any case, blanks around its parts aside); empty when it offers none.
QString utf8TextFormat(const QMimeData* source) {
  for (const QString& format : source->formats()) {
    QString plain = format.toLower();
    plain.remove(QChar(' '));
    plain.remove(QChar('"'));
    if (plain == QLatin1String("text/plain;charset=utf-8")) return format;
  }
  return {};
}

// Whether `source` offers text: known by the names of its formats alone, without its data (which a
// drag from another program would have to ask that program for).
bool offersText(const QMimeData* source) {
  return source && (source->hasFormat(QStringLiteral("text/plain")) || !utf8TextFormat(source).isEmpty());
}

// The text a drag brings, read once: in UTF-8 where it offers that format, else as plain text.
// Nothing where the data could not be read (a drag from another program whose program ends or never
// hands it over gives no data).
QString dragText(const QMimeData* source) {
  const QString utf8 = utf8TextFormat(source);
  return utf8.isEmpty() ? source->text() : QString::fromUtf8(source->data(utf8));
}

// The text that data from the clipboard brings: none when it has no text (no data, an image, a
// format of another program only).
QString textOf(const QMimeData* source) {
  if (!source) return {};
  return !utf8TextFormat(source).isEmpty() || source->hasText() ? dragText(source) : QString();
}

// The ends that the line breaks of `text` carry, as the text box recorded them (kEndsMime); none
// where the record does not fit the text.
std::vector<LineEnd> carriedEnds(const QByteArray& carried, const QString& text) {
  std::vector<LineEnd> ends;
  if (carried.size() == text.count(QChar('\n')))
    for (const char e : carried)
      ends.push_back(e >= '1' && e <= '3' ? static_cast<LineEnd>(e - '0') : LineEnd::None);
  return ends;
}

}  // namespace

std::optional<Unstorable> first_unstorable(const QString& text) {
  const auto lacking = first_not_in_cp1252(text);
  if (!lacking) return std::nullopt;
  return Unstorable{lacking->code, QStringView(text).left(lacking->index).count(QChar('\n'))};
}

std::string unstorable_message(const Unstorable& lacking, int firstLine, const std::string& heading) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(lacking.code));
  return cMT(heading) + " \r\n" + cMT("line") + " " + std::to_string(firstLine + 1 + lacking.line) + ": " +
         cMT("the file cannot store the character") + " " + code;
}

bool storable_in_file(const QString& text, int firstLine, const std::string& heading) {
  const auto lacking = first_unstorable(text);
  if (lacking) mbox(unstorable_message(*lacking, firstLine, heading));
  return !lacking;
}

SourceEdit::SourceEdit(QWidget* parent) : QPlainTextEdit(parent) {
  fetch_ = std::make_unique<DropFetch>(this, [this] { return takingFromAnotherProgram_ && !isReadOnly(); });
  clipboard_ = std::make_unique<SelectionFetch>("CLIPBOARD");
  selection_ = std::make_unique<SelectionFetch>("PRIMARY");
  // Only a change that puts in or removes line breaks counts: Qt also reports a change of a line's
  // formats (an input method's text being composed) as a change.
  connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
    const int lines = document()->blockCount();
    if (lines == changes_.lines) return;
    changes_.lines = lines;
    ++changes_.count;
    changes_.at = position;
    changes_.added = added;
  });
}

SourceEdit::~SourceEdit() = default;

void SourceEdit::setSource(const EditorText& read) {
  // A paste awaited was meant for the text that goes.
  clipboard_->cancel();
  selection_->cancel();
  usual_ = read.usual;
  setPlainText(from_cp1252(read.text));
  QTextDocument* doc = document();
  // The ends are part of the text as read: no undo step takes them away.
  doc->setUndoRedoEnabled(false);
  QTextCursor all(doc);
  all.beginEditBlock();
  std::size_t i = 0;
  for (QTextBlock b = doc->begin(); b.next().isValid() && i < read.ends.size(); b = b.next(), ++i)
    setEnd(b, read.ends[i]);
  all.endEditBlock();
  doc->setUndoRedoEnabled(true);
}

void SourceEdit::clearSource() {
  clipboard_->cancel();
  selection_->cancel();
  usual_ = LineEnd::CrLf;
  clear();
}

QString SourceEdit::shownText() const {
  QString text = document()->toRawText();
  for (QChar& c : text)
    if (c == QChar::ParagraphSeparator) c = QChar('\n');
  return text;
}

LineEnd SourceEdit::endOf(const QTextBlock& line) const {
  const QTextBlock next = line.next();
  if (!next.isValid()) return LineEnd::None;
  // A line break's end is the character format of the line break, which Qt gives as the
  // character format of the line after it.
  const LineEnd e = storedEnd(next);
  return e == LineEnd::None ? usual_ : e;
}

void SourceEdit::setEnd(const QTextBlock& line, LineEnd end) {
  const QTextBlock next = line.next();
  if (!next.isValid() || end == LineEnd::None || storedEnd(next) == end) return;
  QTextCursor(next).mergeBlockCharFormat(formatOf(end));
}

std::vector<LineEnd> SourceEdit::lineEnds() const {
  std::vector<LineEnd> ends;
  ends.reserve(static_cast<std::size_t>(document()->blockCount()));
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) ends.push_back(endOf(b));
  return ends;
}

std::string SourceEdit::encode(std::string_view text) const { return LineEnds(lineEnds(), usual_).encode(text); }

void SourceEdit::saved(std::string_view bytes) { usual_ = decode_source(bytes).usual; }

void SourceEdit::replace(QTextCursor& cursor, const QString& text, const std::vector<LineEnd>& ends) {
  changes_.settled = true;
  const QTextDocument* doc = document();
  const int start = cursor.selectionStart(), end = cursor.selectionEnd();
  const QTextBlock first = doc->findBlock(start), last = doc->findBlock(end);
  const QStringList lines = text.split(QChar('\n'));
  LineEndEdit edit;
  for (QTextBlock b = first; b.isValid() && b != last; b = b.next()) edit.removed.push_back(endOf(b));
  edit.following = endOf(last);
  edit.inserted.assign(static_cast<std::size_t>(lines.size() - 1), LineEnd::None);
  std::copy_n(ends.begin(), std::min(ends.size(), edit.inserted.size()), edit.inserted.begin());
  edit.textBefore = start > first.position();
  edit.textAfter = end < last.position() + last.length() - 1;
  const std::vector<LineEnd> made = ends_after(edit, usual_);
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  for (qsizetype i = 0; i < lines.size(); ++i) {
    cursor.insertText(lines[i], QTextCharFormat());
    if (i + 1 < lines.size()) cursor.insertBlock(cursor.blockFormat(), formatOf(made[static_cast<std::size_t>(i)]));
  }
  setEnd(cursor.block(), made.back());
  cursor.endEditBlock();
}

void SourceEdit::typeText(const QString& text) {
  QTextCursor c = textCursor();
  replace(c, text);
  setTextCursor(c);
  ensureCursorVisible();
}

// The lines whose line breaks a key may remove as Qt handles it, first to last; false for none.
// A key with a selection over several lines removes theirs, a deletion at the start or end of a
// line one, and a deletion of a word or a line may reach any.
bool SourceEdit::mayJoinLines(const QKeyEvent* e, int& first, int& last) const {
  const QTextCursor c = textCursor();
  const QTextDocument* doc = document();
  first = 0;
  last = doc->blockCount() - 2;
  const bool word = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool deletes = e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete ||
                       e->matches(QKeySequence::DeleteEndOfLine) || e->matches(QKeySequence::DeleteCompleteLine) ||
                       e->matches(QKeySequence::DeleteStartOfWord) || e->matches(QKeySequence::DeleteEndOfWord);
  if (c.hasSelection()) {
    // A key that types over the selection or deletes it; not one that copies, selects or moves.
    if (!deletes && (e->text().isEmpty() || e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll)))
      return false;
    first = doc->findBlock(c.selectionStart()).blockNumber();
    last = doc->findBlock(c.selectionEnd()).blockNumber() - 1;
    return first <= last;
  }
  if (!word && e->key() == Qt::Key_Backspace && c.atBlockStart()) {
    first = last = c.blockNumber() - 1;
    return first >= 0;
  }
  if (!word && e->key() == Qt::Key_Delete && c.atBlockEnd()) {
    first = last = c.blockNumber();
    return c.block().next().isValid();
  }
  return deletes && (word || !(e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete));
}

void SourceEdit::cutSelection() {
  if (isReadOnly() || !textCursor().hasSelection()) return;
  copy();
  deleteSelection();
}

void SourceEdit::deleteSelection() {
  QTextCursor c = textCursor();
  if (isReadOnly() || !c.hasSelection()) return;
  replace(c, QString());
  setTextCursor(c);
  ensureCursorVisible();
}

SourceEdit::Ends SourceEdit::endsOf(int first, int last) const {
  Ends before{first, {}, document()->blockCount()};
  for (QTextBlock b = document()->findBlockByNumber(first); b.isValid() && b.blockNumber() <= last; b = b.next())
    before.ends.push_back(endOf(b));
  return before;
}

// The ends of the line breaks inside the selection.
SourceEdit::Ends SourceEdit::selectionEnds() const {
  const QTextCursor c = textCursor();
  return rangeEnds(c.selectionStart(), c.selectionEnd());
}

// The ends of the line breaks inside the text from `start` to `end`, taken as a selection.
SourceEdit::Ends SourceEdit::rangeEnds(int start, int end) const {
  const QTextDocument* doc = document();
  const QTextBlock first = doc->findBlock(start), last = doc->findBlock(end);
  Ends before = endsOf(first.blockNumber(), last.blockNumber() - 1);
  before.selection = true;
  before.start = start;
  before.textBefore = start > first.position();
  before.textAfter = end < last.position() + last.length() - 1;
  return before;
}

void SourceEdit::byQt(const Ends& before, const std::function<void()>& qt, bool oneEditBlock) {
  // This call keeps a record of its own. A call whose nested event loop runs this one (an event
  // delivered while a drag or a menu is on) gets its record back, with what this one edited
  // counted as an edit beneath it: the text it took its ends of is no longer that text.
  const Changes outer = std::exchange(changes_, Changes{0, 0, 0, document()->blockCount(), false});
  if (oneEditBlock) {
    QTextCursor step(document());
    step.beginEditBlock();
    qt();
    step.endEditBlock();
  } else {
    qt();
  }
  const Changes mine = std::exchange(changes_, outer);
  changes_.lines = document()->blockCount();
  changes_.settled = outer.settled || mine.settled || mine.count > 0;
  if (mine.count == 1 && !mine.settled && before.lines >= 0) keepFirstLineEnd(before, mine.at, mine.added);
}

void SourceEdit::keyPressEvent(QKeyEvent* e) {
  if (isReadOnly() || e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo)) {
    QPlainTextEdit::keyPressEvent(e);
    return;
  }
  // Enter, Shift+Enter and a typed line or paragraph separator make an ordinary line break: the
  // text box's lines are the lines that the compile and the save count.
  const QString typed = e->text();
  const bool lineBreak = e->matches(QKeySequence::InsertParagraphSeparator) || e->matches(QKeySequence::InsertLineSeparator);
  if (lineBreak || std::any_of(typed.begin(), typed.end(), isSeparator)) {
    typeText(lineBreak ? QStringLiteral("\n") : breaksAsLf(typed));
    e->accept();
    return;
  }
  if (e->matches(QKeySequence::Paste)) {
    pasteClipboard();
    e->accept();
    return;
  }
  if (textCursor().hasSelection()) {
    const bool plain = !(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (e->matches(QKeySequence::Cut)) {
      cutSelection();
      e->accept();
      return;
    }
    if (plain && (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace)) {
      deleteSelection();
      e->accept();
      return;
    }
  }
  int first = 0, last = 0;
  if (!mayJoinLines(e, first, last)) {
    QPlainTextEdit::keyPressEvent(e);
    return;
  }
  // Qt removes the line breaks (or types over the selection); the line the key leaves then gets
  // its end by ends_after, in the same undo step.
  byQt(endsOf(first, last), [&] { QPlainTextEdit::keyPressEvent(e); }, true);
}

void SourceEdit::inputMethodEvent(QInputMethodEvent* e) {
  // A text an input method puts in over the selection, or over text it names itself.
  if (isReadOnly()) {
    QPlainTextEdit::inputMethodEvent(e);
    return;
  }
  // Its commit replaces the selection or, without one, the text it names beside the cursor.
  const QTextCursor c = textCursor();
  Ends before = selectionEnds();
  if (!c.hasSelection() && e->replacementLength() > 0) {
    const int end = document()->characterCount() - 1;
    const int from = std::clamp(c.position() + e->replacementStart(), 0, end);
    before = rangeEnds(from, std::clamp(from + e->replacementLength(), from, end));
  }
  byQt(before, [&] { QPlainTextEdit::inputMethodEvent(e); }, false);
}

void SourceEdit::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createStandardContextMenu(e->pos());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Cut, Paste and Delete are the text box's own, as the keys are; any other action that edits runs as
  // Qt's own code, with the end of the line it leaves kept.
  for (QAction* qt : menu->actions()) {
    const QString name = qt->objectName();
    void (SourceEdit::*ours)() = name == QLatin1String("edit-cut")      ? &SourceEdit::cutSelection
                                 : name == QLatin1String("edit-delete") ? &SourceEdit::deleteSelection
                                 : name == QLatin1String("edit-paste")  ? &SourceEdit::pasteClipboard
                                                                         : nullptr;
    // An undo or a redo puts back the very ends it took away.
    if (name == QLatin1String("edit-undo") || name == QLatin1String("edit-redo"))
      connect(qt, &QAction::triggered, this, [this] { changes_.settled = true; });
    if (!ours) continue;
    auto* a = new QAction(qt->icon(), qt->text(), menu);
    a->setObjectName(name);
    a->setEnabled(qt->isEnabled());
    connect(a, &QAction::triggered, this, ours);
    menu->insertAction(qt, a);
    menu->removeAction(qt);
  }
  byQt(selectionEnds(), [&] { menu->exec(e->globalPos()); }, false);
}

void SourceEdit::mouseMoveEvent(QMouseEvent* e) {
  // A drag may start here: moved out to another window, its text is removed by Qt once the drop
  // is done (a move within the text box is a drop here, through replace()).
  carriedEnds_ = Ends{};
  byQt(carriedEnds_, [&] { QPlainTextEdit::mouseMoveEvent(e); }, false);
}

// A drop that moves what the text box gave this very drag: its selection.
bool SourceEdit::movedHere(const QDropEvent* e) const {
  return e->dropAction() == Qt::MoveAction && carried_ && e->mimeData() == carried_.data() &&
         textCursor().hasSelection();
}

// A drag that no widget of the program started and that does not carry what the text box gave.
bool SourceEdit::fromAnotherProgram(const QDropEvent* e) const {
  return !e->source() && !(carried_ && e->mimeData() == carried_.data());
}

int SourceEdit::lineAt(const QPointF& pos) const { return cursorForPosition(pos.toPoint()).blockNumber(); }

// A drag from another program: what it shows while it moves is the action its program may take
// as done (Qt's programs do, whatever the drop's end then says), and its text is judged only at
// the drop. Shown and taken as a copy, it leaves the other program its text in every case. A drag
// that offers only a move cannot be shown taken: the text it brings is not known before the drop
// (the other program is not asked for it while the drag moves), and a program that goes by the
// shown move would delete a text that the editor then refuses. It is shown refused: its entering
// is taken (so that the text box hears where it goes, and where it ends), each of its moves
// refused, and what the drag shows is the answer to its moves.
void SourceEdit::answerAnotherProgram(QDropEvent* e, bool entering) {
  takingFromAnotherProgram_ = onlyAMove_ = false;
  if (!fromAnotherProgram(e) || !e->isAccepted()) return;
  takingFromAnotherProgram_ = true;  // should it be dropped all the same, its text is fetched first
  if (e->possibleActions() & Qt::CopyAction) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
    return;
  }
  onlyAMove_ = true;
  if (entering) return;
  e->setDropAction(Qt::IgnoreAction);
  e->ignore();
}

void SourceEdit::dragEnterEvent(QDragEnterEvent* e) {
  QPlainTextEdit::dragEnterEvent(e);
  answerAnotherProgram(e, true);
}

void SourceEdit::dragMoveEvent(QDragMoveEvent* e) {
  QPlainTextEdit::dragMoveEvent(e);
  answerAnotherProgram(e, false);
}

// A drag that offers only a move, refused, ends over the text (let go there: the other program
// drops nowhere a drag that was refused): what to do instead is said.
void SourceEdit::dragLeaveEvent(QDragLeaveEvent* e) {
  const bool refusedHere = std::exchange(onlyAMove_, false) &&
                           viewport()->rect().contains(viewport()->mapFromGlobal(QCursor::pos()));
  takingFromAnotherProgram_ = false;
  QPlainTextEdit::dragLeaveEvent(e);
  if (refusedHere)
    mbox(cMT("drop:") + " \r\n" + cMT("the other program offers this text only as a move: drop it as a copy, or paste it"));
}

// While a drag only moves over the text box, it is answered from the formats it offers (through
// canInsertFromMimeData): the other program is never asked for its data, and nothing of the drag
// is kept. Its text is read once, at the drop, and judged there: a text the file cannot store, or
// none that could be read, is refused with a message, and the other program is told that nothing
// was dropped (the drop is ignored), so it keeps its text; an empty text is nothing to put in.
// The text of a drop from another program has come before the drop is delivered (fetch_), while
// the program went on: the drop's own data is not asked (which would ask the other program
// again).
void SourceEdit::dropEvent(QDropEvent* e) {
  const QMimeData* data = e->mimeData();
  const std::optional<FetchedDrop> fetched = fetch_->take();
  takingFromAnotherProgram_ = onlyAMove_ = false;
  if (isReadOnly() || !offersText(data)) {
    QPlainTextEdit::dropEvent(e);
    return;
  }
  if (fetched && fetched->outcome != FetchedDrop::Outcome::Read) {
    const std::string why =
        fetched->outcome == FetchedDrop::Outcome::Silent
            ? cMT("the program the text is dragged from did not hand it over: no answer in") + " " +
                  std::to_string(kDropSilenceMs / 1000) + " " + cMT("seconds")
            : cMT("the dragged text could not be read from its program");
    mbox(cMT("drop:") + " \r\n" + why);
    e->ignore();
    return;
  }
  const QString text = breaksAsLf(fetched ? fetched->text : dragText(data));
  if (text.isEmpty()) {
    e->ignore();
    return;
  }
  if (!storable_in_file(text, lineAt(e->position()), "drop:")) {
    e->ignore();
    return;
  }
  // The text goes in as read here (insertFromMimeData takes it), with the ends of its line breaks
  // where the text box itself carried it (another program is asked for nothing more: its lines
  // take the file's usual end).
  dropped_ = Dropped{text, {}};
  if (!fetched && data->hasFormat(kEndsMime)) dropped_->ends = data->data(kEndsMime);
  if (!movedHere(e)) {
    const bool another = fromAnotherProgram(e);
    QPlainTextEdit::dropEvent(e);
    if (another && e->isAccepted() && (e->possibleActions() & Qt::CopyAction)) e->setDropAction(Qt::CopyAction);
    dropped_.reset();
    return;
  }
  // Qt would remove the selection by its own code: the drop goes to Qt as a copy, which puts the
  // text in (insertFromMimeData), where the selection goes first through replace(), inside the
  // edit block Qt opens for the drop. Qt then accepts the move it was offered, so the drag itself
  // removes nothing more.
  moving_ = textCursor();
  e->setDropAction(Qt::CopyAction);
  QPlainTextEdit::dropEvent(e);
  moving_ = QTextCursor();
  dropped_.reset();
}

// After Qt removed text (and put in text without line breaks) from `position` on, `added`
// characters long, or removed the selection `before` was taken of: the line it leaves takes the
// end ends_after gives it. (Qt may report more of the line than it changed: a selection's removal
// is known by the selection.)
void SourceEdit::keepFirstLineEnd(const Ends& before, int position, int added) {
  const QTextDocument* doc = document();
  const QTextBlock line = doc->findBlock(before.selection ? before.start : position);
  const int removed = before.lines - doc->blockCount();
  const int from = line.blockNumber() - before.first;
  if (!line.isValid() || removed <= 0 || (!before.selection && doc->findBlock(position + added) != line) ||
      from < 0 || from + removed > static_cast<int>(before.ends.size()))
    return;
  LineEndEdit edit;
  edit.removed.assign(before.ends.begin() + from, before.ends.begin() + from + removed);
  edit.following = endOf(line);
  edit.textBefore = before.selection ? before.textBefore : position > line.position();
  edit.textAfter = before.selection ? before.textAfter : position + added < line.position() + line.length() - 1;
  const LineEnd end = ends_after(edit, usual_).back();
  if (end == edit.following) return;
  QTextCursor step(document());
  step.joinPreviousEditBlock();
  setEnd(line, end);
  step.endEditBlock();
}

QMimeData* SourceEdit::createMimeDataFromSelection() const {
  const QTextCursor c = textCursor();
  auto* data = new QMimeData;
  QString text = c.selectedText();  // every character as it is
  text.replace(QChar::ParagraphSeparator, QChar('\n'));
  data->setText(text);
  carriedEnds_ = selectionEnds();
  QByteArray ends;
  for (const LineEnd end : carriedEnds_.ends) ends += static_cast<char>('0' + static_cast<int>(end));
  data->setData(kEndsMime, ends);
  carried_ = data;
  return data;
}

// The clipboard that another program holds is not asked what it offers (Qt would wait for the
// answer with every window still, for as long as that program takes): Paste is offered, and the
// paste finds what there is.
bool SourceEdit::canInsertFromMimeData(const QMimeData* source) const {
  if (source && source == QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) &&
      clipboard_->holder() == SelectionFetch::Holder::Another)
    return true;
  return offersText(source);
}

void SourceEdit::fetchPaste(SelectionFetch& from) {
  if (pasting()) return;
  from.start({}, 0, [this](const FetchedDrop& fetched) { fetchedPaste(fetched); });
}

void SourceEdit::pasteClipboard() {
  if (isReadOnly() || pasting()) return;
  switch (clipboard_->holder()) {
    case SelectionFetch::Holder::NotX:
    case SelectionFetch::Holder::ThisProgram:
      // Qt reads it at once (this program's own copy brings the ends of its lines).
      paste();
      return;
    case SelectionFetch::Holder::Nobody:
      return;  // nothing to paste
    case SelectionFetch::Holder::Another:
      fetchPaste(*clipboard_);
      return;
  }
}

// A middle click pastes the selection at the place clicked, as Qt does; one that another program
// holds is fetched while the windows go on answering.
void SourceEdit::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::MiddleButton || isReadOnly() || !viewport()->rect().contains(e->position().toPoint()) ||
      selection_->holder() != SelectionFetch::Holder::Another) {
    QPlainTextEdit::mouseReleaseEvent(e);
    return;
  }
  e->accept();
  if (pasting()) return;
  setTextCursor(cursorForPosition(e->position().toPoint()));
  fetchPaste(*selection_);
}

// The text goes in at the cursor as it stands now (what was typed while the text was awaited
// stays): the paste edits nothing before its text is here, and then puts it in as one edit, as a
// paste that took no time would. Nothing comes from a program that said it has no text, or ended.
void SourceEdit::fetchedPaste(const FetchedDrop& fetched) {
  if (fetched.outcome == FetchedDrop::Outcome::Silent) {
    mbox(cMT("paste:") + " \r\n" +
         cMT("the program that holds the text to paste did not hand it over: no answer in") + " " +
         std::to_string(kSelectionSilenceMs / 1000) + " " + cMT("seconds"));
    return;
  }
  if (fetched.outcome == FetchedDrop::Outcome::Read) pasteText(breaksAsLf(fetched.text), {});
}

void SourceEdit::pasteText(const QString& text, const QByteArray& carried) {
  if (text.isEmpty() || isReadOnly()) return;
  QTextCursor c = textCursor();
  if (!storable_in_file(text, document()->findBlock(c.selectionStart()).blockNumber(), "paste:")) return;
  replace(c, text, carriedEnds(carried, text));
  setTextCursor(c);
  ensureCursorVisible();
}

void SourceEdit::insertFromMimeData(const QMimeData* source) {
  // Only text is taken, never by Qt's own code; nothing to take changes nothing. A drop's text was
  // read and judged as it came.
  const std::optional<Dropped> dropped = std::exchange(dropped_, std::nullopt);
  if (!dropped) {
    const QString text = breaksAsLf(textOf(source));
    if (!text.isEmpty()) pasteText(text, source->data(kEndsMime));
    return;
  }
  const QString& text = dropped->text;
  if (text.isEmpty() || isReadOnly()) return;
  QTextCursor c = textCursor();
  const std::vector<LineEnd> ends = carriedEnds(dropped->ends, text);
  if (!moving_.isNull()) {
    // A drop that moves the selection: it goes first, then the text is put in where it was dropped.
    // Dropped onto itself, nothing moves.
    QTextCursor from = std::exchange(moving_, QTextCursor());
    if (c.position() >= from.selectionStart() && c.position() <= from.selectionEnd()) {
      from.setPosition(from.selectionEnd());
      setTextCursor(from);
      return;
    }
    replace(from, QString());
  }
  replace(c, text, ends);
  setTextCursor(c);
  ensureCursorVisible();
}

}  // namespace zx
