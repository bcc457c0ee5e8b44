/*
 * Shows memory through a tools::MemoryView model, either as QListWidget lines or as the
 * MemoryTable widget, which paints eight rows itself. Every input path except a typed character
 * first copies the address box into the model: the update button, Return, the list/table toggle, a
 * click and the arrow keys. The model then refreshes or moves its selection, and showModel pushes
 * the result into the widgets, changing or repainting only what differs. Double-clicks report a
 * segment and offset through openInViewer, and accepted typed characters are reported through
 * memoryWritten.
 */
#include "tools/windows/frm_memory.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "display/cp437.h"
#include "foundation/lang.h"
#include "tools/tool_text.h"

namespace zx {

namespace {

// Maps the byte through the code page 437 table to a single code point and wraps it as a
// one-character string.
QString glyph(uint8_t b) {
  const char32_t u = cp437ToUnicode(b);
  return QString::fromUcs4(&u, 1);
}

// Only digits and uppercase A-F count. A lowercase digit gives -1, which leaves the line as plain
// text.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// A list line shows its byte as the screen shows it (code page 437), as the emulator's memory
// pane does; the names of the control bytes ("NEWL", "TAB" ...) stay as they are.
QString frmMemory::listLineText(const std::string& line) {
  QString t = QString::fromLatin1(line.data(), static_cast<int>(line.size()));
  constexpr size_t kHex = 12;  // "SSSS:OOOO:  HH  DDD  c"
  // The byte's two hex digits sit at columns 12 and 13. A shorter line is returned as it is.
  if (line.size() < kHex + 2) return t;
  const int hi = hexDigit(line[kHex]), lo = hexDigit(line[kHex + 1]);
  if (hi < 0 || lo < 0) return t;
  const auto b = static_cast<uint8_t>(hi * 16 + lo);
  // The last character is swapped only when the byte's name is a single character and the line
  // ends with the raw byte itself. For example, digits "41" give hi 4, lo 1 and b = 0x41.
  // Multi-character names fail the size test and stay.
  if (byte_to_CHAR_name(b).size() == 1 && static_cast<uint8_t>(line.back()) == b) {
    t.chop(1);
    t += glyph(b);
  }
  return t;
}

// A table row: its sixteen characters after the bytes show through code page 437 too.
QString frmMemory::tableRowText(const std::string& row) {
  constexpr size_t kChars = 62;  // "SSSS:OOOO  " + 16 x "HH " + "   "
  // A row too short to reach the character part is converted whole from Latin-1.
  if (row.size() < kChars) return QString::fromLatin1(row.data(), static_cast<int>(row.size()));
  QString t = QString::fromLatin1(row.data(), static_cast<int>(kChars));
  // Every byte from column 62 on, that is 11 + 16 x 3 + 3, goes through the code page 437 glyph
  // table.
  for (size_t i = kChars; i < row.size(); ++i) t += glyph(static_cast<uint8_t>(row[i]));
  return t;
}

frmMemory::frmMemory(Machine& m, QWidget* parent) : ToolWindow(parent), m_(m), model_(m) {
  setObjectName("frmMemory");
  setWindowTitle("Random Access Memory");
  setFont(memoryFont());

  txtMemoryAddr = new QLineEdit("0000:0000", this);
  txtMemoryAddr->setObjectName("txtMemoryAddr");
  txtMemoryAddr->setAlignment(Qt::AlignCenter);
  selectAddressPartOnFocus(txtMemoryAddr);
  cmdShowMemory = new QPushButton(QString::fromStdString(cMT("update")), this);
  cmdShowMemory->setObjectName("cmdShowMemory");
  cmdShowMemory->setToolTip(QString::fromStdString(cMT("update memory viewer")));
  optList = new QRadioButton(QString::fromStdString(cMT("list")), this);
  optList->setObjectName("optList");
  optTable = new QRadioButton(QString::fromStdString(cMT("table")), this);
  optTable->setObjectName("optTable");
  // The window starts in table mode, with the list and the address label hidden.
  optTable->setChecked(true);
  lblCurrentAddr = new QLabel(" 00000 ", this);
  lblCurrentAddr->setObjectName("lblCurrentAddr");
  lblCurrentAddr->hide();
  lstMemory = new QListWidget(this);
  lstMemory->setObjectName("lstMemory");
  lstMemory->setUniformItemSizes(true);
  lstMemory->hide();
  picMemView = new MemoryTable(*this);
  picMemView->setObjectName("picMemView");

  auto* top = new QHBoxLayout;
  top->addWidget(txtMemoryAddr);
  top->addWidget(cmdShowMemory);
  top->addWidget(optList);
  top->addWidget(optTable);
  top->addWidget(lblCurrentAddr);
  top->addStretch();
  auto* box = new QVBoxLayout(this);
  box->addLayout(top);
  box->addWidget(lstMemory, 1);
  box->addWidget(picMemView, 1);

  connect(cmdShowMemory, &QPushButton::clicked, this, [this] { EMITATE_ShowMemory_Click(); });
  connect(txtMemoryAddr, &QLineEdit::returnPressed, this, [this] { EMITATE_ShowMemory_Click(); });
  // toggled fires on both check and uncheck. set_list_or_table reads optList's state itself, so
  // either edge gives the right mode.
  connect(optList, &QRadioButton::toggled, this, [this] { set_list_or_table(); });
  connect(lstMemory, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (!openInViewer) return;
    const int row = lstMemory->row(item);
    // The list offset is the model's first list offset plus the row, cut to 16 bits, so it wraps
    // past FFFF.
    openInViewer(static_cast<uint16_t>(model_.listSegment()), static_cast<uint16_t>(model_.listOffset() + row));
  });

  const QFontMetrics fm(font());
  // Room for 80 zero characters plus 40 pixels across, and eight rows of font height + 5 plus 80
  // down.
  const int w = fm.horizontalAdvance(QString(80, '0')) + 40;
  resize(w, (fm.height() + 5) * 8 + 80);
  previewKeys();
  // Fills the first view from the default address "0000:0000".
  EMITATE_ShowMemory_Click();
}

frmMemory::~frmMemory() {
  if (onClosed) onClosed();
}

void frmMemory::EMITATE_ShowMemory_Click() {
  model_.addressText = txtMemoryAddr->text().toStdString();
  // The button passes false to refresh, while Update_List_or_Table passes the current selection
  // state so that a selection can be kept.
  model_.refresh(false);
  showModel();
}

void frmMemory::Update_List_or_Table() {
  model_.addressText = txtMemoryAddr->text().toStdString();
  model_.refresh(model_.selected());
  showModel();
}

void frmMemory::set_list_or_table() {
  model_.listMode = optList->isChecked();
  lstMemory->setVisible(model_.listMode);
  picMemView->setVisible(!model_.listMode);
  Update_List_or_Table();
}

void frmMemory::showModel() {
  const QString addr = QString::fromStdString(model_.addressText);
  // The box is rewritten only when its text differs, because setText would move the cursor even
  // for an equal text.
  if (txtMemoryAddr->text() != addr) txtMemoryAddr->setText(addr);
  if (model_.listMode) {
    const auto& lines = model_.listLines();
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      const QString t = listLineText(lines[i]);
      if (i >= lstMemory->count()) lstMemory->addItem(t);
      else if (lstMemory->item(i)->text() != t) lstMemory->item(i)->setText(t);
    }
  } else {
    // The selection is folded into one number, row * 100 + column. For example, row 3, column 17
    // gives 317, and no selection gives -1.
    const int sel = model_.selected() ? model_.selRow() * 100 + model_.selColumn() : -1;
    // The selected byte is read live from memory, so a write to it repaints the table even when
    // the other compared values stay equal.
    const int selByte = model_.selected() && !model_.outOfMemory() ? m_.mREAD_BYTE(model_.selAddress()) : -1;
    if (model_.rows() != drawnRows_ || sel != drawnSelection_ || selByte != drawnSelectedByte_) {
      drawnRows_ = model_.rows();
      drawnSelection_ = sel;
      drawnSelectedByte_ = selByte;
      picMemView->update();
    }
  }
  const bool labelShown = !model_.listMode && model_.selected();
  // isVisibleTo(this) gives the label's own state even while the window itself is hidden.
  if (lblCurrentAddr->isVisibleTo(this) != labelShown) lblCurrentAddr->setVisible(labelShown);
  const QString caption = model_.selected() ? QString::fromStdString(model_.currentAddrCaption()) : " ";
  if (lblCurrentAddr->text() != caption) lblCurrentAddr->setText(caption);
}

// ---- the table ------------------------------------------------------------------------------

MemoryTable::MemoryTable(frmMemory& owner) : QWidget(&owner), owner_(owner) {
  // Strong focus lets a click or Tab give the table the keyboard, so it receives the arrow keys
  // and typed digits.
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
}

// One cell geometry serves the drawing and the hit test: character columns at the font's own
// (fractional) advance, rows at its whole-pixel height.
qreal MemoryTable::cellWidth() const { return QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0')); }

// Rows use the whole-pixel height, while columns use the fractional advance, so row boundaries
// fall on pixels.
int MemoryTable::rowHeight() const { return QFontMetrics(font()).height(); }

bool MemoryTable::cellAt(QPointF p, int& column, int& row) const {
  const QFontMetricsF fm(font());
  // When 'W' and 'F' differ in advance, the font is proportional and no cell is reported.
  // mousePressEvent then refreshes without selecting.
  if (fm.horizontalAdvance(QLatin1Char('W')) != fm.horizontalAdvance(QLatin1Char('F'))) return false;  // proportional
  // floor keeps points left of or above the origin at negative cells. For example, a cell width of
  // 7.5 and x = 31 give column 4.
  column = static_cast<int>(std::floor(p.x() / cellWidth()));
  row = static_cast<int>(std::floor(p.y() / rowHeight()));
  const QPoint pixel(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
  // The boxes that may reach the point: a box's margins lie in the cell before it and in the row
  // above, its last pixel column may lie in the cell after it.
  const int rows = static_cast<int>(owner_.model_.rows().size());
  // Only the point's row and the next row, clamped to the existing rows, are scanned, across
  // columns column-2 to column+1. The first byte box that contains the pixel wins.
  for (int r = std::max(row, 0); r <= std::min(row + 1, rows - 1); ++r)
    for (int c = column - 2; c <= column + 1; ++c)
      if (tools::MemoryView::firstDigitColumn(c) && byteBox(c, r).contains(pixel)) {
        column = c;
        row = r;
        return true;
      }
  // When no box matches, the plain cell is still reported as found; the model's clickCell receives
  // those coordinates.
  return true;
}

QRectF MemoryTable::cellRect(int column, int row) const {
  const qreal w = cellWidth();
  const int h = rowHeight();
  return {column * w, static_cast<qreal>(row * h), w, static_cast<qreal>(h)};
}

QPoint MemoryTable::cellOrigin(int column, int row) const {
  const QRectF r = cellRect(column, row);
  // The fractional left edge is rounded up to the first pixel inside the cell. The top is already
  // whole because row heights are integers.
  return {static_cast<int>(std::ceil(r.left())), static_cast<int>(r.top())};
}

QRect MemoryTable::byteBox(int column, int row) const {
  // Worked example with width 7.5 and height 16 at column 11, row 2: the digits span x 82.5 to
  // 97.5 and top 32. Then left = 80, right = 98 and top = 31, giving an 18 x 16 box.
  const QRectF digits = cellRect(column, row).united(cellRect(column + 1, row));
  // Every pixel that a digit's cell touches, and the margin.
  const int left = static_cast<int>(std::floor(digits.left())) - 2;
  const int right = static_cast<int>(std::ceil(digits.right()));
  const int top = static_cast<int>(digits.top()) - 1;
  // The height stays one row, so the one-pixel raise also lifts the bottom edge by one pixel.
  return {left, top, right - left, static_cast<int>(digits.height())};
}

QRect MemoryTable::selectionBox() const {
  const auto& model = owner_.model_;
  // With no selection, or a selection outside memory, the box is empty and paintEvent draws no
  // highlight.
  if (!model.selected() || model.outOfMemory()) return {};
  return byteBox(model.selColumn(), model.selRow());
}

void MemoryTable::drawCells(QPainter& p, int column, int row, const QString& text) const {
  const int ascent = QFontMetrics(font()).ascent();
  // Each character is placed at its own cell's fractional left edge rather than drawn as one run,
  // so the drawing matches cellRect and the hit test.
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const QRectF cell = cellRect(column + i, row);
    p.drawText(QPointF(cell.left(), cell.top() + ascent), text.mid(i, 1));
  }
}

void MemoryTable::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& model = owner_.model_;
  p.setPen(palette().color(QPalette::Text));
  // All eight model rows are drawn every time, starting at column 0.
  for (int r = 0; r < 8; ++r) drawCells(p, 0, r, frmMemory::tableRowText(model.rows()[r]));
  const QRect box = selectionBox();
  if (box.isEmpty()) return;
  // The box is filled blue, then the selected byte's two hex digits are drawn over it in white,
  // read live from memory.
  p.fillRect(box, QColor(0, 0, 255));
  p.setPen(Qt::white);
  drawCells(p, model.selColumn(), model.selRow(),
            QString::fromStdString(tools::byteHEX(owner_.m_.mREAD_BYTE(model.selAddress()))));
}

void MemoryTable::mousePressEvent(QMouseEvent* e) {
  setFocus();
  // The address box is copied first, so an address typed but not yet applied is the one the click
  // works on.
  owner_.model_.addressText = owner_.txtMemoryAddr->text().toStdString();
  int column = 0, row = 0;
  if (cellAt(e->position(), column, row)) {
    owner_.model_.clickCell(column, row);
  } else {
    owner_.model_.refresh(false);
  }
  owner_.showModel();
}

void MemoryTable::mouseDoubleClickEvent(QMouseEvent*) {
  const auto& model = owner_.model_;
  if (!model.selected() || !owner_.openInViewer) return;
  const int32_t a = model.selAddress();
  // The linear address is split as segment a / 16 and offset a % 16. For example, 0x12345 becomes
  // 1234:0005.
  owner_.openInViewer(static_cast<uint16_t>(a / 16), static_cast<uint16_t>(a % 16));
}

void MemoryTable::keyPressEvent(QKeyEvent* e) {
  auto& model = owner_.model_;
  const int k = e->key();
  if (k == Qt::Key_Left || k == Qt::Key_Up || k == Qt::Key_Right || k == Qt::Key_Down) {
    // The arrow keys are translated to the numbers 37 to 40 that the model's arrowKey takes: left,
    // up, right, down.
    const int code = k == Qt::Key_Left ? 37 : k == Qt::Key_Up ? 38 : k == Qt::Key_Right ? 39 : 40;
    model.addressText = owner_.txtMemoryAddr->text().toStdString();
    model.arrowKey(code);
    owner_.showModel();
    return;
  }
  const QString t = e->text();
  // Only one printable ASCII character (32 to 126) is taken, and only while a byte is selected.
  // Every other key goes to QWidget.
  if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() < 127 && model.selected()) {
    model.typeChar(static_cast<char>(t[0].unicode()));
    owner_.showModel();
    // memoryWritten fires after every character accepted here.
    if (owner_.memoryWritten) owner_.memoryWritten();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace zx
