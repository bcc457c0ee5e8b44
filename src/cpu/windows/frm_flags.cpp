/*
 * Builds one label and one "0"/"1" drop-down per flag and keeps them in step with the machine's
 * flags through a hub flag listener. Each flag write reaches flag_combo_clicked. When the cell
 * delay is 0 it updates that cell at once if the window is visible, otherwise it notes that the
 * cells are behind. During a run it marks the cells and the analysis as behind and lets a
 * single-shot timer call catchUp. The analysis is queued so that a burst of writes runs it once.
 * showEvent places the window on its first showing and brings stale cells up to date.
 */
#include "cpu/windows/frm_flags.h"

#include <algorithm>

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "cpu/hook_hub.h"
#include "cpu/windows/key_codes.h"
#include "foundation/lang.h"
#include "foundation/windows/placement.h"
#include "foundation/windows/show_window.h"
#include "foundation/windows/text_fit.h"

namespace zx {

namespace {

// Twips to pixels at 15 twips per pixel, dropping any remainder.
constexpr int px(int twips) { return twips / 15; }

struct CellInfo {
  Flag flag;
  const char* caption;
  const char* tip;
};
// Top to bottom.
constexpr CellInfo kCells[FLAG_COUNT] = {
    {CF, "CF", "Carry Flag"},
    {ZF, "ZF", "Zero Flag (0-not zero, 1-zero)"},
    {SF, "SF", "Sign Flag (0-positive, 1-negative)"},
    {OF, "OF", "Overflow Flag"},
    {PF, "PF", "Parity Flag (0-odd, 1-even)"},
    {AF, "AF", "Auxiliary Flag"},
    {IF_, "IF", "Interupt enable Flag"},
    {DF, "DF", "Direction Flag (0-forward, 1-backward)"},
};

}  // namespace

// Function-local statics are built on the first call, so the returned references stay valid for
// the rest of the program.
const QColor& frmFLAGS::colourOne() {
  static const QColor c(0xFF, 0x00, 0x00);
  return c;
}
const QColor& frmFLAGS::colourZero() {
  static const QColor c(0x00, 0x00, 0xFF);
  return c;
}

frmFLAGS::frmFLAGS(Machine& m, HookHub& hub, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_(m),
      hub_(hub) {
  setObjectName("frmFLAGS");
  // -2 matches neither value showCell colours for (0 or 1), so the first showCell of each flag
  // always sets its palette.
  shownColour_.fill(-2);
  QFont font("Arial", 9);

  fraFlags = new QFrame(this);
  fraFlags->setObjectName("fraFlags");
  auto* grid = new QGridLayout(fraFlags);
  grid->setContentsMargins(px(60), px(60), px(60), px(60));
  grid->setHorizontalSpacing(px(60));
  grid->setVerticalSpacing(px(30));
  for (int i = 0; i < FLAG_COUNT; ++i) {
    const CellInfo& info = kCells[i];
    auto* label = new QLabel(QString::fromLatin1(info.caption), fraFlags);
    label->setObjectName(QString("lblFLAGS_%1").arg(i));
    label->setFont(font);
    label->setToolTip(QString::fromLatin1(info.tip));
    auto* cb = new QComboBox(fraFlags);
    cb->setObjectName(QString("cb") + info.caption);
    cb->setFont(font);
    cb->setToolTip(QString::fromLatin1(info.tip));
    cb->addItem("0");
    cb->addItem("1");
    // No item is selected until the showCell loop below sets each cell from the machine.
    cb->setCurrentIndex(-1);
    const Flag f = info.flag;
    // activated is emitted only for a user's choice, not for setCurrentIndex, so showCell's own
    // updates never write a flag back; item index 0 or 1 is the value written.
    connect(cb, &QComboBox::activated, this, [this, f](int index) { m_.setFlag(f, index); });
    grid->addWidget(label, i, 0);
    grid->addWidget(cb, i, 1);
    lblFLAGS[i] = label;
    // cells_ is indexed by the Flag value, lblFLAGS by row order from kCells.
    cells_[f] = cb;
  }
  cbCF = cells_[CF];
  cbZF = cells_[ZF];
  cbSF = cells_[SF];
  cbOF = cells_[OF];
  cbPF = cells_[PF];
  cbAF = cells_[AF];
  cbIF = cells_[IF_];
  cbDF = cells_[DF];

  cmdAnalize = new QPushButton(QString::fromStdString(cMT("analyse")), this);
  cmdAnalize->setObjectName("cmdAnalize");
  connect(cmdAnalize, &QPushButton::clicked, this, [this] {
    if (showFlagAnalyzer) showFlagAnalyzer();
  });

  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(px(45), px(45), px(45), px(45));
  box->addWidget(fraFlags);
  box->addWidget(cmdAnalize);
  setWindowTitle(QString::fromStdString(cMT("flags")));
  // A fixed tool window of 1365 x 3855 twips, made wider where the title bar needs it to show
  // the whole caption.
  setFixedSize(std::max(px(1365), captionWidth(this)), px(3855));
  keep_WinState(this);

  cellTimer_ = new QTimer(this);
  // Single-shot: flag_combo_clicked starts it only when it is not already running, so during a run
  // catchUp fires at most once per delay period.
  cellTimer_->setSingleShot(true);
  connect(cellTimer_, &QTimer::timeout, this, [this] { catchUp(); });

  // The cells are filled before the listener is added, so the first flag write finds every cell
  // already showing its value.
  for (int f = 0; f < FLAG_COUNT; ++f) showCell(static_cast<Flag>(f));
  listenerId_ = hub_.addFlagListener([this](Machine&, Flag f) { flag_combo_clicked(f); });
  m_.bFLAGS_OBSERVED = true;
  m_.bFRM_FLAGS_LOADED = true;
  previewHotKeys(this);
}

frmFLAGS::~frmFLAGS() {
  hub_.removeListener(listenerId_);
  // The flag stays set while any other flag listener is still registered on the hub.
  m_.bFLAGS_OBSERVED = hub_.hasFlagListeners();
  m_.bFRM_FLAGS_LOADED = false;
  keep_WinState(this);
}

void frmFLAGS::DoShowMe() { showActivated(this); }

void frmFLAGS::unloadForGood() {
  unloading_ = true;
  close();
}

void frmFLAGS::showCell(Flag f) {
  QComboBox* cb = cells_[f];
  const int v = m_.getFlag(f);
  // Any value other than 1 is coloured as 0, and the palette is rebuilt only when that choice
  // changes.
  if (cb->currentIndex() != v) cb->setCurrentIndex(v);
  const int colourFor = v == 1 ? 1 : 0;
  if (shownColour_[f] != colourFor) {
    shownColour_[f] = colourFor;
    QPalette p = cb->palette();
    const QColor& c = colourFor ? colourOne() : colourZero();
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::WindowText, c);
    cb->setPalette(p);
  }
}

// Runs after every write of a flag, by code or by the user. Inside a step this is the processor's
// hot path: a hidden window only notes that its cells are behind and catches up when shown.
void frmFLAGS::flag_combo_clicked(Flag f) {
  if (cellDelay_ > 0) {
    // A run: the cells and the analysis follow at the emulator window's repaint pace.
    cellsBehind_ = true;
    if (analyzeFlags) analysisBehind_ = true;
    // A timer that is already running is not restarted, so a steady stream of writes cannot push
    // catchUp further and further away.
    if (!cellTimer_->isActive()) cellTimer_->start(cellDelay_);
    return;
  }
  if (isVisible()) {
    showCell(f);
  } else {
    cellsBehind_ = true;
  }
  if (analyzeFlags) scheduleAnalysis();
}

void frmFLAGS::setCellDelay(int ms) {
  // A negative delay counts as 0; switching to 0 stops the timer and brings cells and analysis up
  // to date at once.
  if (ms < 0) ms = 0;
  if (ms == cellDelay_) return;
  cellDelay_ = ms;
  if (ms == 0) {
    cellTimer_->stop();
    catchUp();
  }
}

void frmFLAGS::catchUp() {
  // Hidden cells are left behind for showEvent; the analysis below still runs while hidden.
  if (cellsBehind_ && isVisible()) {
    cellsBehind_ = false;
    for (int f = 0; f < FLAG_COUNT; ++f) showCell(static_cast<Flag>(f));
  }
  if (analysisBehind_) {
    analysisBehind_ = false;
    if (analyzeFlags) analyzeFlags();
  }
}

void frmFLAGS::showEvent(QShowEvent* event) {
  // placed_ makes the placement happen only on the first showing, so the user's later moves are
  // kept.
  if (!placed_) {
    // Its frame at its own place when it first opens, unless it would cover the emulator there.
    placed_ = true;
    placeAtUnlessOver(this, QPoint(px(8700), px(4365)), openedFrom.data());
  }
  if (cellsBehind_) {
    cellsBehind_ = false;
    for (int f = 0; f < FLAG_COUNT; ++f) showCell(static_cast<Flag>(f));
  }
  QWidget::showEvent(event);
}

// One analysis per burst of writes: an instruction writes up to six flags.
void frmFLAGS::scheduleAnalysis() {
  // A queued call runs after the current step or event handler returns, so six flag writes by one
  // instruction produce a single analysis.
  if (analysisPending_) return;
  analysisPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        analysisPending_ = false;
        if (analyzeFlags) analyzeFlags();
      },
      Qt::QueuedConnection);
}

void frmFLAGS::closeEvent(QCloseEvent* event) {
  // Without unloading_ the close is refused and the window is only hidden.
  if (!unloading_) {
    event->ignore();
    hide();
    return;
  }
  m_.bFRM_FLAGS_LOADED = false;
  event->accept();
}

}  // namespace zx
