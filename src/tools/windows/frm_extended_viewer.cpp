/*
 * Shows one byte or word, either a register picked in the combo box or a memory cell given by
 * segment and offset, in many number systems at once. All of it is backed by a tools::ValueViewer
 * model bound to the machine. Each control change goes to the model first; showFields then copies
 * the model back into the controls with busy_ set, so the controls' own change signals do not
 * re-enter the model. Typing in a field edits the model through CP1252 bytes and refreshes the
 * other fields. A KeyFilter on each field drops the printable keys the model refuses.
 */
#include "tools/windows/frm_extended_viewer.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/lang.h"
#include "foundation/windows/text_codec.h"

namespace zx {

namespace {
using VV = tools::ValueViewer;

// Drops the characters a field refuses.
class KeyFilter : public QObject {
 public:
  KeyFilter(VV::Field f, QObject* parent) : QObject(parent), f_(f) {}
  // Non-key events and non-printable keys such as Backspace pass through; a printable key is eaten
  // when acceptsKey rejects it for this field.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const QString t = static_cast<QKeyEvent*>(e)->text();
    if (t.size() != 1 || t[0].unicode() < 32 || t[0].unicode() > 126) return false;
    return !VV::acceptsKey(f_, static_cast<char>(t[0].unicode()));
  }

 private:
  VV::Field f_;
};

// Maximum lengths are indexed by VV field number. The first six, high and low for hex, binary and
// octal as the grid places them, take 2, 8 and 3 characters.
const int kMaxLength[] = {2, 2, 8, 8, 3, 3, 3, 3, 4, 4, 1, 1, 5, 6};
}  // namespace

frmExtendedViewer::frmExtendedViewer(Machine& m, QWidget* parent) : ToolWindow(parent), model_(m) {
  setObjectName("frmExtendedViewer");
  setWindowTitle(QString::fromStdString(cMT("extended value viewer")));
  setFont(QFont("Arial", 9));

  comboRegisterName = new QComboBox(this);
  comboRegisterName->setObjectName("comboRegisterName");
  for (const char* n : VV::itemNames()) comboRegisterName->addItem(n);
  txtMemSegment = new QLineEdit(this);
  txtMemSegment->setObjectName("txtMemSegment");
  txtMemSegment->setToolTip("Segment");
  txtMemOffset = new QLineEdit(this);
  txtMemOffset->setObjectName("txtMemOffset");
  txtMemOffset->setToolTip("Offset");
  for (QLineEdit* b : {txtMemSegment, txtMemOffset}) {
    b->setMaxLength(4);
    b->setFixedWidth(48);
    selectAllOnFocus(b);
  }
  lblMem_semicolumn = new QLabel(":", this);
  optWord = new QRadioButton(QString::fromStdString(cMT("word")), this);
  optWord->setObjectName("optWord");
  optByte = new QRadioButton(QString::fromStdString(cMT("byte")), this);
  optByte->setObjectName("optByte");
  optByte->setChecked(true);

  for (int i = 0; i < VV::FIELD_COUNT; ++i) {
    auto* f = new QLineEdit(this);
    f->setObjectName(VV::fieldName(static_cast<VV::Field>(i)));
    f->setMaxLength(kMaxLength[i]);
    f->setAlignment(Qt::AlignCenter);
    f->setFixedWidth(i == VV::BIN_H || i == VV::BIN_L ? 80 : 52);
    // The filter is parented to its field, so it is deleted with the field.
    f->installEventFilter(new KeyFilter(static_cast<VV::Field>(i), f));
    selectAllOnFocus(f);
    fields[i] = f;
    connect(f, &QLineEdit::textChanged, this, [this, i](const QString& text) {
      if (busy_) return;
      // Text goes to the model as CP1252 bytes, so each character in the ascii fields is one byte.
      model_.edit(static_cast<VV::Field>(i), to_cp1252(text));
      showFields(i);
    });
  }
  fields[VV::ASCII_H]->setFont(memoryFont());
  fields[VV::ASCII_L]->setFont(memoryFont());

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QString::fromStdString(cMT("watch:")), this));
  top->addWidget(comboRegisterName);
  top->addWidget(txtMemSegment);
  top->addWidget(lblMem_semicolumn);
  top->addWidget(txtMemOffset);
  top->addStretch();
  top->addWidget(optWord);
  top->addWidget(optByte);

  auto* grid = new QGridLayout;
  auto* lblH = new QLabel("H", this);
  lblH->setObjectName("lblH");
  lblH->setToolTip("High Byte");
  auto* lblL = new QLabel("L", this);
  lblL->setToolTip("Low Byte");
  grid->addWidget(lblH, 0, 1, Qt::AlignCenter);
  grid->addWidget(lblL, 0, 2, Qt::AlignCenter);
  const char* rows[] = {"hex:", "bin:", "oct:"};
  for (int r = 0; r < 3; ++r) {
    grid->addWidget(new QLabel(rows[r], this), r + 1, 0);
    // Field 2r goes in the H column and field 2r+1 in the L column of row r.
    grid->addWidget(fields[2 * r], r + 1, 1);
    grid->addWidget(fields[2 * r + 1], r + 1, 2);
  }
  fra8bit = new QGroupBox(" decimal 8 bit ", this);
  fra8bit->setObjectName("fra8bit");
  auto* g8 = new QGridLayout(fra8bit);
  const char* rows8[] = {"unsigned:", "signed:", "ascii:"};
  for (int r = 0; r < 3; ++r) {
    g8->addWidget(new QLabel(rows8[r], fra8bit), r, 0);
    // From DEC_H_UNS on, the fields come in high and low pairs: unsigned, then signed, then ascii.
    g8->addWidget(fields[VV::DEC_H_UNS + 2 * r], r, 1);
    g8->addWidget(fields[VV::DEC_H_UNS + 2 * r + 1], r, 2);
  }
  fra16bit = new QGroupBox(" decimal 16 bit", this);
  fra16bit->setObjectName("fra16bit");
  auto* g16 = new QGridLayout(fra16bit);
  g16->addWidget(new QLabel("unsigned:", fra16bit), 0, 0);
  g16->addWidget(fields[VV::DEC_16bit_UNS], 0, 1);
  g16->addWidget(new QLabel("signed:", fra16bit), 1, 0);
  g16->addWidget(fields[VV::DEC_16bit_SGN], 1, 1);

  auto* body = new QHBoxLayout;
  body->addLayout(grid);
  body->addWidget(fra8bit);
  body->addWidget(fra16bit);
  auto* box = new QVBoxLayout(this);
  box->addLayout(top);
  box->addLayout(body);

  // activated is emitted only for the user's choice, not for the setCurrentIndex in showFields.
  connect(comboRegisterName, &QComboBox::activated, this, [this](int i) {
    if (busy_) return;
    model_.select(i);
    showFields();
  });
  // textEdited, unlike textChanged, is not emitted by setText, so showFields rewriting the address
  // boxes does not come back here.
  connect(txtMemSegment, &QLineEdit::textEdited, this, [this](const QString& t) {
    model_.setMemSegment(t.toStdString());
    showFields();
  });
  connect(txtMemOffset, &QLineEdit::textEdited, this, [this](const QString& t) {
    model_.setMemOffset(t.toStdString());
    showFields();
  });
  // Switching to word unchecks optByte and emits this with on false, so one handler covers both
  // buttons; when showFields sets a button, this hands the model back its own mode.
  connect(optByte, &QRadioButton::toggled, this, [this](bool on) {
    model_.setByteMode(on);
    show_byte_or_word_fields();
  });

  // Starts on item 0, so the fields hold values before the window first shows.
  model_.select(0);
  showFields();
  previewKeys();
}

// Writes the model into the controls: only the fields whose text differs from what they show.
void frmExtendedViewer::showFields(int typedField) {
  busy_ = true;
  // The combo follows the model's position, which showRegister can change from outside the window.
  if (comboRegisterName->currentIndex() != model_.position()) comboRegisterName->setCurrentIndex(model_.position());
  const bool mem = model_.position() == VV::MEM;
  txtMemSegment->setVisible(mem);
  txtMemOffset->setVisible(mem);
  lblMem_semicolumn->setVisible(mem);
  const QString seg = QString::fromStdString(model_.memSegment()), off = QString::fromStdString(model_.memOffset());
  if (txtMemSegment->text() != seg) txtMemSegment->setText(seg);
  if (txtMemOffset->text() != off) txtMemOffset->setText(off);
  for (int i = 0; i < VV::FIELD_COUNT; ++i) {
    if (i == typedField) continue;  // the field being typed in keeps its text as typed
    const QString t = from_cp1252(model_.text(static_cast<VV::Field>(i)));
    if (fields[i]->text() != t) fields[i]->setText(t);
  }
  if (optByte->isChecked() != model_.byteMode()) (model_.byteMode() ? optByte : optWord)->setChecked(true);
  show_byte_or_word_fields();
  busy_ = false;
}

void frmExtendedViewer::show_byte_or_word_fields() {
  const bool word = !model_.byteMode();
  // In byte mode the high-byte fields, the H label and the 16-bit box are hidden, leaving only the
  // low byte.
  for (int f : {VV::HEX_H, VV::BIN_H, VV::OCT_H, VV::DEC_H_UNS, VV::DEC_H_SGN, VV::ASCII_H}) fields[f]->setVisible(word);
  // The H label is not kept as a member, so it is found by its object name.
  if (auto* h = findChild<QLabel*>("lblH")) h->setVisible(word);
  fra16bit->setVisible(word);
}

void frmExtendedViewer::showRegister(std::string_view name) {
  model_.showRegister(name);
  showFields();
}

// Both show what the model refilled; while an edit writes its value back the model refills
// nothing, and the edit shows its own fields when its write-back is done.
void frmExtendedViewer::showRegister_if_selected(std::string_view name) {
  // Refreshes only when the model reports that it refilled its values.
  if (model_.showRegister_if_selected(name)) showFields();
}

void frmExtendedViewer::update_info() {
  // Nothing is redrawn when the model reports no update; after one, fields are rewritten only if a
  // value changed or the combo no longer matches the model's position.
  if (!model_.update_info()) return;
  if (model_.changedMask() || comboRegisterName->currentIndex() != model_.position()) showFields();
}

void frmExtendedViewer::watchMemory(const QString& segment, const QString& offset) {
  // Both parts of the address are set before a single showFields, so the fields never show an
  // address with only one part changed.
  model_.setMemSegment(segment.toStdString());
  model_.setMemOffset(offset.toStdString());
  showFields();
}

}  // namespace zx
