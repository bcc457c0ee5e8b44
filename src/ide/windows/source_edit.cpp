#include "ide/windows/source_edit.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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

}  // namespace

SourceEdit::SourceEdit(QWidget* parent) : QPlainTextEdit(parent) {
  connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
    ++changes_;
    changedAt_ = position;
    changedAdded_ = added;
  });
}

void SourceEdit::setSource(const EditorText& read) {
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
  replaced_ = true;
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
  if (c.hasSelection()) {
    first = doc->findBlock(c.selectionStart()).blockNumber();
    last = doc->findBlock(c.selectionEnd()).blockNumber() - 1;
    return first <= last;
  }
  const bool word = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (!word && e->key() == Qt::Key_Backspace && c.atBlockStart()) {
    first = last = c.blockNumber() - 1;
    return first >= 0;
  }
  if (!word && e->key() == Qt::Key_Delete && c.atBlockEnd()) {
    first = last = c.blockNumber();
    return c.block().next().isValid();
  }
  return (word && (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)) ||
         e->matches(QKeySequence::DeleteEndOfLine) || e->matches(QKeySequence::DeleteCompleteLine) ||
         e->matches(QKeySequence::DeleteStartOfWord) || e->matches(QKeySequence::DeleteEndOfWord);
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
  int first = 0, last = 0;
  if (!mayJoinLines(e, first, last)) {
    QPlainTextEdit::keyPressEvent(e);
    return;
  }
  // Qt removes the line breaks; the line the key leaves then gets its end by ends_after, in the
  // same undo step.
  Ends before{first, {}, document()->blockCount()};
  for (QTextBlock b = document()->findBlockByNumber(first); b.isValid() && b.blockNumber() <= last; b = b.next())
    before.ends.push_back(endOf(b));
  changes_ = 0;
  replaced_ = false;
  QTextCursor step(document());
  step.beginEditBlock();
  QPlainTextEdit::keyPressEvent(e);
  step.endEditBlock();
  if (changes_ == 1 && !replaced_) keepFirstLineEnd(before, changedAt_, changedAdded_);
}

// After Qt removed text (and put in text without line breaks) from `position` on, `added`
// characters long: the line it leaves takes the end ends_after gives it.
void SourceEdit::keepFirstLineEnd(const Ends& before, int position, int added) {
  const QTextDocument* doc = document();
  const QTextBlock line = doc->findBlock(position);
  const int removed = before.lines - doc->blockCount();
  const int from = line.blockNumber() - before.first;
  if (!line.isValid() || removed <= 0 || doc->findBlock(position + added) != line || from < 0 ||
      from + removed > static_cast<int>(before.ends.size()))
    return;
  LineEndEdit edit;
  edit.removed.assign(before.ends.begin() + from, before.ends.begin() + from + removed);
  edit.following = endOf(line);
  edit.textBefore = position > line.position();
  edit.textAfter = position + added < line.position() + line.length() - 1;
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
  QByteArray ends;
  const QTextBlock last = document()->findBlock(c.selectionEnd());
  for (QTextBlock b = document()->findBlock(c.selectionStart()); b.isValid() && b != last; b = b.next())
    ends += static_cast<char>('0' + static_cast<int>(endOf(b)));
  data->setData(kEndsMime, ends);
  return data;
}

void SourceEdit::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  const QString text = breaksAsLf(source->text());
  std::vector<LineEnd> ends;
  const QByteArray carried = source->data(kEndsMime);
  if (carried.size() == text.count(QChar('\n')))
    for (const char c : carried)
      ends.push_back(c >= '1' && c <= '3' ? static_cast<LineEnd>(c - '0') : LineEnd::None);
  QTextCursor c = textCursor();
  replace(c, text, ends);
  setTextCursor(c);
  ensureCursorVisible();
}

}  // namespace zx
