/*
 * Builds the emulator's main Qt window: run buttons, register boxes, memory and disassembly panes
 * split by a draggable strip, a bottom row of tool buttons, and the file and aux menus. It acts as
 * the view of an EmulatorFrontEnd: buttons, boxes and timers forward to front_ and its run,
 * memory, disassembly and registers parts, which call back through the change notifications. Each
 * notification sets a dirty flag; while the step timer runs, flushViews waits for a 15 ms
 * single-shot timer, otherwise it runs at once. Panes paint through callbacks from row snapshots,
 * and only rows that differ from the last snapshot are repainted.
 */
#include "emulator/windows/frm_emulation.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <filesystem>

#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "display/cp437.h"
#include "display/windows/frm_screen.h"
#include "foundation/messages.h"
#include "foundation/windows/frm_mbox.h"
#include "foundation/windows/placement.h"
#include "foundation/windows/qt_keys.h"
#include "foundation/windows/show_window.h"
#include "platform/host.h"

namespace zx {

namespace {

// Positions and sizes are given in twips; 15 twips make one pixel.
constexpr int tw(int twips) { return (twips + 7) / 15; }
// Each part rounds on its own: twRect(50, 30, 1170, 585) gives 3, 2, 78, 39 pixels.
QRect twRect(int l, int t, int w, int h) { return QRect(tw(l), tw(t), tw(w), tw(h)); }

// A fixed-pitch font keeps the hex columns of the panes and register boxes lined up.
QFont paneFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSize(9);
  return f;
}

// The packed value holds red in its low byte, then green, then blue: 0x0000FF gives pure red and
// 0xFF0000 pure blue.
QColor bgr(uint32_t packed) {
  return QColor(static_cast<int>(packed & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
                static_cast<int>((packed >> 16) & 0xFF));
}

// Both gives a green bar with white text, Yellow a yellow bar with black text, and Blue a blue bar
// with white text. Any other mark paints no bar and uses the palette's text colour.
void markColours(RowMark mark, const QPalette& pal, QColor& bar, QColor& text, bool& hasBar) {
  hasBar = true;
  switch (mark) {
    case RowMark::Both: bar = bgr(BAR_GREEN); text = Qt::white; break;
    case RowMark::Yellow: bar = bgr(BAR_YELLOW); text = Qt::black; break;
    case RowMark::Blue: bar = bgr(BAR_BLUE); text = Qt::white; break;
    default: hasBar = false; text = pal.color(QPalette::Text); break;
  }
}

// Latin-1 turns each byte into exactly one character, so hex digits and CP437 bytes are never
// decoded as multi-byte text.
QString hexText(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }

// The segment or the offset part of an address box, by the caret's side of the colon.
void selectAddressPart(QLineEdit* box) {
  const QString t = box->text();
  const int colon = t.indexOf(':');
  if (colon < 0) {
    box->selectAll();
    return;
  }
  // A caret at or just after the colon counts as the segment side. In "1234:5678" the colon is at
  // 4, so a caret at 5 selects "1234" and a caret at 6 selects "5678".
  if (box->cursorPosition() <= colon + 1) {
    box->setSelection(0, colon);
  } else {
    box->setSelection(colon + 1, static_cast<int>(t.size()) - colon - 1);
  }
}

}  // namespace

// ---- PanePicture --------------------------------------------------------------------------------

PanePicture::PanePicture(QWidget* parent) : QWidget(parent) {
  setFont(paneFont());
  setAutoFillBackground(true);
  QPalette pal = palette();
  // The auto-filled background takes the Base colour, so it matches the fill that paintEvent
  // draws.
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  setPalette(pal);
  setFocusPolicy(Qt::ClickFocus);
  // Opaque painting is right here because paintEvent fills the whole rectangle before the callback
  // draws.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

int PanePicture::rowHeight() const {
  // The height of "FF" is measured once and cached. It is kept at least 1, so the divisions in
  // rows() and mousePressEvent never divide by zero.
  if (rowHeight_ <= 0) {
    const int h = fontMetrics().boundingRect(QStringLiteral("FF")).height();
    rowHeight_ = h > 0 ? h : 1;
  }
  return rowHeight_;
}

void PanePicture::changeEvent(QEvent* e) {
  // A new font drops the cached height; the next rowHeight() call measures it again.
  if (e->type() == QEvent::FontChange) rowHeight_ = 0;
  QWidget::changeEvent(e);
}

// Only whole rows count: a 100-pixel pane with 15-pixel rows gives 6.
int PanePicture::rows() const { return contentsRect().height() / rowHeight(); }

void PanePicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Base));
  p.setFont(font());
  if (paint) paint(p);
}

void PanePicture::mousePressEvent(QMouseEvent* e) {
  setFocus();
  // Buttons map to 1 for left, 2 for right and 4 for middle; any other button counts as left.
  const int button = e->button() == Qt::RightButton ? 2 : (e->button() == Qt::MiddleButton ? 4 : 1);
  // A click at y = 35 with 15-pixel rows falls on row 2.
  const int row = static_cast<int>(std::abs(e->position().y()) / rowHeight());
  if (mouseDown) mouseDown(button, row);
}

void PanePicture::mouseDoubleClickEvent(QMouseEvent* e) {
  // The press is replayed first, so the row under the cursor is chosen before doubleClick acts on
  // it.
  mousePressEvent(e);
  if (doubleClick) doubleClick();
}

void PanePicture::keyPressEvent(QKeyEvent* e) {
  // Up and Down reach the pane as 38 and 40; every other key is ignored.
  if (e->key() == Qt::Key_Up && keyDown) keyDown(38);
  if (e->key() == Qt::Key_Down && keyDown) keyDown(40);
}

void PanePicture::resizeEvent(QResizeEvent*) {
  if (resized) resized();
}

// ---- the window ---------------------------------------------------------------------------------

frmEmulation::frmEmulation(EmulatorFrontEnd& front, frmScreen& screen, frmFLAGS& flags, frmALU& alu,
                           QWidget* parent)
    : QWidget(parent), front_(front), screen_(screen), flags_(flags), alu_(alu) {
  // The window is 565 by 384 pixels at first.
  setObjectName("frmEmulation");
  setWindowTitle("emulator");
  resize(tw(8475), tw(5760));
  setAcceptDrops(true);
  // Controls come first because buildMenus, setView and runControlsChanged all reach widgets and
  // timers made there.
  buildControls();
  buildMenus();
  // From here front_ may call this window's notifications, so the controls and timers must already
  // exist.
  front_.setView(this);
  // Brings the run buttons, delay slider and step timer in line with the run state right away.
  runControlsChanged();
  // The screen opens beside the emulator, not over its registers and run controls; where it
  // cannot, it leaves the buttons of the bottom row in sight.
  placeBesideWhenShown(&screen_, this);
  for (QWidget* button : std::initializer_list<QWidget*>{cmdDOS, cmdReset, cmdALU, cmdVars, cmdStack, cmdFlags})
    keepClear(button, Kept::Buttons);
  keepClear(screen_.picSCREEN, Kept::Output);  // the program's output
  // The flags window records this window as the one that opened it.
  flags_.openedFrom = this;
}

frmEmulation::~frmEmulation() {
  // Both timers stop and the window leaves front_, so front_ no longer calls notifications on a
  // window that is going away.
  timerStep->stop();
  timerResume->stop();
  front_.setView(nullptr);
}

void frmEmulation::buildControls() {
  auto button = [this](const char* name, const QString& caption, QRect r) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setGeometry(r);
    // No button takes focus, so a click leaves the keyboard with the pane or box that had it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  cmdLoad = button("cmdLoad", "Load", twRect(50, 30, 1170, 585));
  cmdReload = button("cmdReload", "reload", twRect(1297, 30, 1170, 585));
  cmdBack = button("cmdBack", "step back", twRect(2544, 30, 1170, 585));
  // Step back starts disabled; stepBackEnabled turns it on when front_ allows.
  cmdBack->setEnabled(false);
  cmdStep = button("cmdStep", "single step", twRect(3791, 30, 1170, 585));
  chkAutoStep = button("chkAutoStep", "run", twRect(5040, 30, 1170, 585));
  // The run button is a toggle; its toggled handler starts or stops the run.
  chkAutoStep->setCheckable(true);
  // Buttons with pictures.
  cmdLoad->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  cmdReload->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  cmdBack->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
  cmdStep->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
  chkAutoStep->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  // A caption beside its picture must fit the button: the font shrinks a little where it would not.
  for (QPushButton* b : {cmdLoad, cmdReload, cmdBack, cmdStep, chkAutoStep}) {
    QFont f = b->font();
    // The caption's room is the button width minus the icon, a 4-pixel gap and both margins. The
    // font then shrinks by half a point at a time, stopping once the caption fits or the size
    // reaches 6 points.
    const int room = b->width() - b->iconSize().width() - 4 - 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin);
    while (QFontMetrics(f).horizontalAdvance(b->text()) > room && f.pointSizeF() > 6.0) {
      f.setPointSizeF(f.pointSizeF() - 0.5);
    }
    b->setFont(f);
  }
  for (QPushButton* b : {cmdLoad, cmdReload}) {
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click on Load or Reload opens the file menu at the cursor, with preparePopLoad first
    // enabling or disabling the state item.
    connect(b, &QWidget::customContextMenuRequested, this, [this] {
      preparePopLoad();
      popLoad->popup(QCursor::pos());
    });
  }

  picWaitingForInput = new QFrame(this);
  picWaitingForInput->setObjectName("picWaitingForInput");
  // The panel lies over the single-step and run buttons; runControlsChanged shows it and hides
  // those two while input is awaited.
  picWaitingForInput->setGeometry(twRect(3735, 15, 2500, 615));
  picWaitingForInput->setAutoFillBackground(true);
  QPalette yellow = picWaitingForInput->palette();
  yellow.setColor(QPalette::Window, QColor(255, 255, 0));
  yellow.setColor(QPalette::WindowText, Qt::black);
  picWaitingForInput->setPalette(yellow);
  lblWaitingForInput = new QLabel("waiting for input", picWaitingForInput);
  lblWaitingForInput->setObjectName("lblWaitingForInput");
  // In pixels the panel is tw(2500) = 167 wide. The label takes 107 of that, and the stop button
  // sits at 115 with a width of 46.
  lblWaitingForInput->setGeometry(6, 4, tw(2500) - 60, tw(615) - 8);
  cmdStopInput = new QPushButton("stop", picWaitingForInput);
  cmdStopInput->setObjectName("cmdStopInput");
  cmdStopInput->setGeometry(tw(2500) - 52, 8, 46, tw(615) - 16);
  // Both the panel and its label are filtered, so a press on either opens the screen window.
  picWaitingForInput->installEventFilter(this);
  lblWaitingForInput->installEventFilter(this);
  picWaitingForInput->hide();

  scrollStepDelay = new QSlider(Qt::Horizontal, this);
  scrollStepDelay->setObjectName("scrollStepDelay");
  scrollStepDelay->setGeometry(twRect(6570, 120, 1455, 255));
  // The slider's value is the step delay, which applyStepTimer uses as the timer interval in
  // milliseconds.
  scrollStepDelay->setRange(1, 1000);
  scrollStepDelay->setValue(1);
  lblStepTime = new QLabel("step delay: 1", this);
  lblStepTime->setObjectName("lblStepTime");
  lblStepTime->setGeometry(twRect(6300, 420, 1980, 195));
  lblStepTime->setAlignment(Qt::AlignCenter);

  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  rule->setGeometry(tw(45), tw(675), tw(8145 - 45), 2);

  txtIntegratedMemoryAddr = new QLineEdit("0000:0000", this);
  txtIntegratedMemoryAddr->setObjectName("txtIntegratedMemoryAddr");
  txtIntegratedMemoryAddr->setGeometry(twRect(2340, 810, 1620, 330));
  txtIntegratedMemoryAddr->setAlignment(Qt::AlignCenter);
  txtIntegratedMemoryAddr->installEventFilter(this);
  // The red label stays hidden until hardwareInterruptLabel shows it with a number.
  lblHW_INTERRUPT = new QLabel(" hardware interrupt: 00 ", this);
  lblHW_INTERRUPT->setObjectName("lblHW_INTERRUPT");
  lblHW_INTERRUPT->move(tw(4110), tw(765));
  lblHW_INTERRUPT->setStyleSheet("color: white; background: red;");
  lblHW_INTERRUPT->adjustSize();
  lblHW_INTERRUPT->hide();
  txtDisAddr = new QLineEdit("0000:0000", this);
  txtDisAddr->setObjectName("txtDisAddr");
  txtDisAddr->setGeometry(twRect(5670, 810, 1620, 330));
  txtDisAddr->setAlignment(Qt::AlignCenter);
  txtDisAddr->installEventFilter(this);

  // ---- register panel ----
  fraRegisters = new QGroupBox(" registers ", this);
  fraRegisters->setObjectName("fraRegisters");
  fraRegisters->setGeometry(twRect(45, 780, 1725, 4875));
  struct Row {
    const char* caption;
    const char* tip;
    // Tops are in twips. A row with a low box gets a high and a low byte box; a row without one
    // gets a single word box.
    int labelTop, boxTop, high, low;  // box indexes (-1: a word box in `high`)
  };
  const Row rows[] = {
      {"AX", "Accumulator", 458, 375, BOX_AH, BOX_AL},     {"BX", "Base address", 803, 735, BOX_BH, BOX_BL},
      {"CX", "Counter", 1148, 1080, BOX_CH, BOX_CL},       {"DX", "Data register", 1493, 1425, BOX_DH, BOX_DL},
      {"CS", "Code Segment", 1860, 1815, BOX_CS, -1},      {"IP", "Instruction Pointer", 2175, 2146, BOX_IP, -1},
      {"SS", "Stack Segment", 2512, 2477, BOX_SS, -1},     {"SP", "Stack Pointer", 2849, 2808, BOX_SP, -1},
      {"BP", "Base Pointer", 3186, 3139, BOX_BP, -1},      {"SI", "Source Index", 3523, 3470, BOX_SI, -1},
      {"DI", "Destination Index", 3860, 3801, BOX_DI, -1}, {"DS", "Data Segment", 4197, 4132, BOX_DS, -1},
      {"ES", "Extended Segment", 4538, 4470, BOX_ES, -1},
  };
  auto* high = new QLabel("H", fraRegisters);
  high->setToolTip("High Byte");
  high->move(tw(810), tw(180));
  auto* low = new QLabel("L", fraRegisters);
  low->setToolTip("Low Byte");
  low->move(tw(1245), tw(180));
  const QFont boxFont = paneFont();
  auto makeBox = [&](int box, QRect r) {
    // The box starts with the register panel's text and is limited to that box's digit count.
    auto* e = new QLineEdit(hexText(front_.registers.text(box)), fraRegisters);
    e->setObjectName(registerBoxInfo(box).control);
    e->setGeometry(r);
    e->setFont(boxFont);
    e->setMaxLength(registerBoxInfo(box).digits);
    e->installEventFilter(this);
    // textEdited fires only for typing, not for setText, so applyRegisterBox can rewrite a box
    // without feeding its own text back into the registers.
    connect(e, &QLineEdit::textEdited, this, [this, box](const QString& t) { registerBoxEdited(box, t); });
    registerBoxes[static_cast<size_t>(box)] = e;
  };
  for (const Row& r : rows) {
    auto* label = new QLabel(r.caption, fraRegisters);
    label->setToolTip(r.tip);
    label->move(tw(285), tw(r.labelTop) - 3);
    if (r.low >= 0) {
      makeBox(r.high, twRect(675, r.boxTop, 420, 330));
      makeBox(r.low, twRect(1110, r.boxTop, 420, 330));
    } else {
      makeBox(r.high, twRect(780, r.boxTop, 670, 330));
    }
  }

  // ---- panes ----
  picMemList = new PanePicture(this);
  picMemList->setObjectName("picMemList");
  picMemList->setGeometry(twRect(1815, 1200, 2625, 3945));
  // The bar is a child of its pane; placeBar pins it to the pane's right edge whenever the pane is
  // resized.
  scrollMem = new QScrollBar(Qt::Vertical, picMemList);
  scrollMem->setObjectName("scrollMem");
  picDragger = new QWidget(this);
  picDragger->setObjectName("picDragger");
  picDragger->setGeometry(twRect(4470, 1200, 75, 3870));
  // A narrow strip between the panes works as the splitter; eventFilter moves it.
  picDragger->setCursor(Qt::SizeHorCursor);
  picDragger->installEventFilter(this);
  picDisList = new PanePicture(this);
  picDisList->setObjectName("picDisList");
  picDisList->setGeometry(twRect(5115, 1200, 2625, 3945));
  scrollDis = new QScrollBar(Qt::Vertical, picDisList);
  scrollDis->setObjectName("scrollDis");
  for (QScrollBar* s : {scrollMem, scrollDis}) {
    s->setRange(0, 32767);
    s->setSingleStep(1);
    s->setPageStep(1);
    // Both bars start mid-range at 17000 with steps of 1. The panes in front_ decide what a value
    // means.
    s->setValue(17000);
  }
  picMemList->paint = [this](QPainter& p) { paintMemory(p); };
  picDisList->paint = [this](QPainter& p) { paintDisassembly(p); };
  picMemList->mouseDown = [this](int button, int row) { front_.memory.mouseDown(button, row); };
  picMemList->doubleClick = [this] { front_.memory.doubleClick(); };
  picMemList->keyDown = [this](int k) { front_.memory.keyDown(k); };
  picDisList->mouseDown = [this](int, int row) { front_.disassembly.mouseDown(row); };
  picDisList->keyDown = [this](int k) { front_.disassembly.keyDown(k); };
  auto placeBar = [](PanePicture* pane, QScrollBar* bar) {
    const QRect in = pane->contentsRect();
    const int w = bar->sizeHint().width();
    bar->setGeometry(in.width() - w, 0, w, in.height());
  };
  picMemList->resized = [this, placeBar] { placeBar(picMemList, scrollMem); };
  picDisList->resized = [this, placeBar] { placeBar(picDisList, scrollDis); };
  connect(scrollMem, &QScrollBar::valueChanged, this, [this](int v) {
    // scrollChanged may answer a value to set back, or a negative one for none. The blocker keeps
    // that setValue from running this handler again.
    const int set = front_.memory.scrollChanged(v);
    if (set >= 0) {
      const QSignalBlocker block(scrollMem);
      scrollMem->setValue(set);
    }
  });
  connect(scrollDis, &QScrollBar::valueChanged, this, [this](int v) {
    const int set = front_.disassembly.scrollChanged(v);
    if (set >= 0) {
      const QSignalBlocker block(scrollDis);
      scrollDis->setValue(set);
    }
  });
  scrollMem->installEventFilter(this);
  scrollDis->installEventFilter(this);

  // ---- bottom row ----
  cmdDOS = button("cmdDOS", "screen", twRect(1845, 5265, 810, 375));
  cmdDOS->setToolTip("emulator virtual screen");
  cmdReset = button("cmdReset", "reset", twRect(3488, 5265, 705, 375));
  cmdReset->setToolTip("reset emulator: restore interrupt vector, close all file handles, clear screen and reload the program");
  cmdALU = button("cmdALU", "aux", twRect(4257, 5265, 705, 375));
  cmdALU->setToolTip("auxiliary tools");
  cmdVars = button("cmdVars", "vars", twRect(5026, 5265, 720, 375));
  cmdVars->setToolTip("show defined variables, arrays and strings");
  cmdStack = button("cmdStack", "stack", twRect(6594, 5265, 765, 375));
  cmdStack->setToolTip("memory at SS:SP from bottom to top");
  cmdFlags = button("cmdFlags", "flags", twRect(7425, 5265, 765, 375));
  cmdFlags->setToolTip("show flags register");

  // ---- timers ----
  timerStep = new QTimer(this);
  timerStep->setObjectName("timerStep");
  timerStep->setTimerType(Qt::PreciseTimer);
  timerStep->setInterval(1);
  timerResume = new QTimer(this);
  timerResume->setObjectName("timerResume");
  timerResume->setTimerType(Qt::PreciseTimer);
  timerResume->setSingleShot(true);
  viewTimer = new QTimer(this);
  viewTimer->setSingleShot(true);
  viewTimer->setInterval(15);
  connect(viewTimer, &QTimer::timeout, this, [this] { flushViews(); });

  // ---- actions ----
  connect(cmdLoad, &QPushButton::clicked, this, [this] { front_.load(""); });
  connect(cmdReload, &QPushButton::clicked, this, [this] { front_.reload(); });
  connect(cmdBack, &QPushButton::clicked, this, [this] { front_.cmdBack_Click(); });
  connect(cmdStep, &QPushButton::clicked, this, [this] { front_.run.cmdStep_Click(); });
  connect(chkAutoStep, &QPushButton::toggled, this, [this](bool on) {
    // updatingControls_ is set while runControlsChanged syncs the button, so only the user's
    // toggles reach the run.
    if (!updatingControls_) front_.run.chkAutoStep(on);
  });
  connect(cmdStopInput, &QPushButton::clicked, this, [this] { front_.run.cmdStopInput_Click(); });
  connect(scrollStepDelay, &QSlider::valueChanged, this, [this](int v) {
    if (!updatingControls_) front_.run.set_Step_Delay(v);
  });
  connect(timerStep, &QTimer::timeout, this, [this] { front_.run.timerStep_Timer(); });
  connect(timerResume, &QTimer::timeout, this, [this] { front_.run.resumeStep(); });
  connect(txtIntegratedMemoryAddr, &QLineEdit::textEdited, this,
          [this](const QString& t) { front_.memory.setAddressText(t.toStdString()); });
  connect(txtIntegratedMemoryAddr, &QLineEdit::returnPressed, this, [this] {
    front_.memory.setAddressText(txtIntegratedMemoryAddr->text().toStdString());
    front_.memory.addressEnter();
    const QSignalBlocker block(scrollMem);
    scrollMem->setValue(front_.memory.scrollValue());
  });
  connect(txtDisAddr, &QLineEdit::textEdited, this,
          [this](const QString& t) { front_.disassembly.setAddressText(t.toStdString()); });
  connect(txtDisAddr, &QLineEdit::returnPressed, this, [this] {
    front_.disassembly.setAddressText(txtDisAddr->text().toStdString());
    front_.disassembly.cmdDisassemble_Click();
    const QSignalBlocker block(scrollDis);
    scrollDis->setValue(front_.disassembly.scrollValue());
  });
  connect(cmdDOS, &QPushButton::clicked, this, [this] { screen_.DoShowMe(); });
  connect(cmdALU, &QPushButton::clicked, this, [this] {
    // The listing and symbol items are enabled by whether their files exist before the aux menu
    // opens at the cursor.
    prepareAux();
    mnuAUX->popup(QCursor::pos());
  });
  connect(cmdVars, &QPushButton::clicked, this, [this] { ToolWindowOpeners::call(openers.showVars); });
  connect(cmdStack, &QPushButton::clicked, this, [this] { ToolWindowOpeners::call(openers.showStack); });
  connect(cmdFlags, &QPushButton::clicked, this, [this] { flags_.DoShowMe(); });
  connect(cmdReset, &QPushButton::clicked, this, [this] { front_.resetEmulator(); });
}

void frmEmulation::buildMenus() {
  popLoad = new QMenu("file", this);
  popLoad->setObjectName("popLoad");
  mnuLoad = popLoad->addAction("load executable...", this, [this] { front_.load(""); });
  mnuReLoad = popLoad->addAction("reload", this, [this] { front_.reload(); });
  popLoad->addSeparator();
  mnuSamples = popLoad->addMenu("examples");
  mnuSamples->setObjectName("mnuSamples");
  connect(mnuSamples, &QMenu::aboutToShow, this, [this] { fillExamples(); });
  popLoad->addSeparator();
  mnuResetEmulator_and_RAM = popLoad->addAction("reset emulator and ram", this, [this] { front_.resetEmulatorAndRam(); });
  popLoad->addSeparator();
  mnuCommandLineParameters = popLoad->addAction("set command line parameters", this, [this] { front_.setCommandLineParameters(); });
  popLoad->addSeparator();
  mnuSaveCurrentState = popLoad->addAction("save the emulator's state", this, [this] { front_.saveState(); });
  mnuLoadPreviousState = popLoad->addAction("load from previous state", this, [this] { front_.loadState(); });
  // The state item stays disabled until preparePopLoad finds emulator.state.
  mnuLoadPreviousState->setEnabled(false);
  popLoad->addSeparator();
  for (size_t i = 0; i < mnuRecent.size(); ++i) {
    // The first four recent entries are captioned Recent 1 to Recent 4, the rest start blank, and
    // all are hidden at first.
    mnuRecent[i] = popLoad->addAction(i < 4 ? QString("Recent %1").arg(i + 1) : QString());
    mnuRecent[i]->setObjectName(QString("mnuRecent%1").arg(i + 1));
    mnuRecent[i]->setVisible(false);
  }
  popLoad->addSeparator();
  mnuExit = popLoad->addAction("close the emulator", this, [this] { closeByUser(); });
  const std::pair<QAction*, const char*> names[] = {
      {mnuLoad, "mnuLoad"},
      {mnuReLoad, "mnuReLoad"},
      {mnuResetEmulator_and_RAM, "mnuResetEmulator_and_RAM"},
      {mnuCommandLineParameters, "mnuCommandLineParameters"},
      {mnuSaveCurrentState, "mnuSaveCurrentState"},
      {mnuLoadPreviousState, "mnuLoadPreviousState"},
      {mnuExit, "mnuExit"}};
  for (const auto& [action, name] : names) action->setObjectName(name);

  mnuAUX = new QMenu("aux", this);
  mnuAUX->setObjectName("mnuAUX");
  mnuMemory_AUX = mnuAUX->addAction("memory", this, [this] { mnuMemory_AUX_Click(); });
  mnuAlu_AUX = mnuAUX->addAction("ALU", this, [this] { alu_.DoShowMe(); });
  mnuAUX_FPU = mnuAUX->addAction("FPU", this, [this] { ToolWindowOpeners::call(openers.showFPU); });
  mnuAUX_stop_on_condition = mnuAUX->addAction("stop on condition", this,
                                               [this] { ToolWindowOpeners::call(openers.showStopOnCondition); });
  mnuAUX->addSeparator();
  mnuSymbol_AUX = mnuAUX->addAction("symbol table", this, [this] { openTextFile(".symbol.txt"); });
  mnuListing_AUX = mnuAUX->addAction("listing", this, [this] { openTextFile(".list.txt"); });
  mnuAUX->addSeparator();
  mnuEvaluator = mnuAUX->addAction("multi base calculator", this,
                                   [this] { ToolWindowOpeners::call(openers.showCalculator); });
  mnuCalculator = mnuAUX->addAction("base converter", this,
                                    [this] { ToolWindowOpeners::call(openers.showBaseConverter); });
  mnuAsciiCodes = mnuAUX->addAction("ascii codes", this, [this] { ToolWindowOpeners::call(openers.showAsciiChart); });
  mnuAUX->addSeparator();
  mnuWriteBinToFloppy = mnuAUX->addAction("write '.bin' file to floppy...", this, [this] {
    ToolWindowOpeners::call(openers.showWriteBinToFloppy, front_.emu.sOpenedExecutable);
  });
}

void frmEmulation::fillExamples() {
  // The examples submenu is filled only once. While the opener has no caption function it stays
  // empty, so a later opening can still fill it.
  if (!mnuSamples->isEmpty() || !openers.exampleCaption) return;
  // Examples 1 to 10 come first; 99 sits below a separator.
  for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 99}) {
    if (i == 99) mnuSamples->addSeparator();
    mnuSamples->addAction(QString::fromStdString(openers.exampleCaption(i)), this,
                          [this, i] { ToolWindowOpeners::call(openers.openExample, i); });
  }
}

void frmEmulation::preparePopLoad() {
  mnuLoadPreviousState->setEnabled(std::filesystem::exists(front_.emu.folder.root() / "emulator.state"));
}

void frmEmulation::prepareAux() {
  const std::string& f = front_.emu.sOpenedExecutable;
  std::error_code ec;
  // With an error code, a failed check counts as a missing file and disables the item.
  mnuListing_AUX->setEnabled(!f.empty() && std::filesystem::exists(f + ".list.txt", ec));
  mnuSymbol_AUX->setEnabled(!f.empty() && std::filesystem::exists(f + ".symbol.txt", ec));
}

void frmEmulation::mnuMemory_AUX_Click() {
  const Machine& m = front_.machine;
  // The memory window opens at CS:IP, written in the register boxes' own format.
  const std::string address = RegisterPanel::format(BOX_CS, m.CS) + ":" + RegisterPanel::format(BOX_IP, m.IP);
  if (openers.showMemoryAt) openers.showMemoryAt(address);
}

void frmEmulation::openTextFile(const std::string& suffix) {
  const std::string& f = front_.emu.sOpenedExecutable;
  if (f.empty()) return;
  // Only a regular file named after the opened executable plus the suffix is opened; anything else
  // returns quietly.
  const std::filesystem::path file = f + suffix;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return;
  // The outside text editor: the desktop's own, with the file as its one argument.
  const std::string path = file.string();
  const auto failed = [path](const std::string& why) {
    mbox("cannot open " + path + "\r\n(" + why + ")", MessageOwner::emulator());
  };
  long pid = 0;
  // The launch runs in the file's folder. An empty answer means the opener started, and pid is
  // filled.
  const std::string error = host::launch_program({desktopOpener, path}, file.parent_path().string(), pid);
  if (!error.empty()) {
    // A missing opener is no missing file: the file is there, the program that opens it is not.
    failed(error == host::kNotInstalled ? desktopOpener + " is not installed" : desktopOpener + ": " + error);
    return;
  }
  // The opener tells by its exit code whether the desktop found a program for the file. It is
  // watched from the event loop for a while; one still running by then has opened the file.
  auto* watch = new QTimer(this);
  watch->setInterval(100);
  // The poll runs every 100 ms until the opener exits or 600 polls pass (60 seconds). An exit of
  // 0, or one still running by then, shows nothing; codes 2 to 4 and any other code show a
  // message.
  connect(watch, &QTimer::timeout, this, [watch, pid, failed, opener = desktopOpener, ticks = 0]() mutable {
    const std::optional<int> code = host::program_exit_code(pid);
    if (!code && ++ticks < 600) return;
    watch->stop();
    watch->deleteLater();
    if (!code || *code == 0) return;
    switch (*code) {
      case 2: failed(opener + ": the file was not found"); break;
      case 3: failed(opener + ": the desktop has no program that opens this file"); break;
      case 4: failed(opener + ": the program that opens this file failed"); break;
      default: failed(opener + " ended with code " + std::to_string(*code)); break;
    }
  });
  watch->start();
}

// ---- showing, hiding, layout ------------------------------------------------------------------

void frmEmulation::Form_Load() {
  front_.Form_Load();
}

void frmEmulation::DoShowMe() { showActivated(this); }

void frmEmulation::closeByUser() {
  // The order is: front_ hides first, the timers stop so no step fires while hidden, then the
  // window hides and the screen and tool windows are closed, the editor is shown and message boxes
  // are cleared.
  front_.ON_EMULATOR_HIDE_PART1();
  timerStep->stop();
  timerResume->stop();
  hide();
  ON_EMULATOR_HIDE_PART2();
  if (showEditor) showEditor();
  mbox_clear();
}

void frmEmulation::ON_EMULATOR_HIDE_PART2() {
  Display& d = front_.emu.display;
  if (d.bFRM_SCREEN_LOADED) {
    // Input waiting is cancelled before the screen is cleared and hidden, so no program stays
    // blocked on a hidden screen.
    d.cancelInputWait();
    d.clear_SCREEN();
    screen_.hide();
  }
  if (front_.machine.bALU_LOADED) alu_.hide();
  if (front_.machine.bFRM_FLAGS_LOADED) flags_.hide();
  ToolWindowOpeners::call(openers.closeToolWindows);
}

void frmEmulation::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void frmEmulation::dropEvent(QDropEvent* e) {
  const QList<QUrl> urls = e->mimeData()->urls();
  if (urls.isEmpty()) return;
  // Only the first dropped item counts, as a trimmed local path.
  std::string path = urls.first().toLocalFile().trimmed().toStdString();
  // When the path starts with a quote, its first and last characters are removed: "\"a.exe\""
  // becomes a.exe.
  if (path.size() >= 2 && path.front() == '"') path = path.substr(1, path.size() - 2);
  if (!path.empty()) front_.load(path);
}

void frmEmulation::closeEvent(QCloseEvent* e) {
  // With allowUnload_ set, the close goes through after front_ hides and the timers stop.
  // Otherwise the event is ignored and the window is only hidden, so it stays alive for the next
  // show.
  if (allowUnload_) {
    front_.ON_EMULATOR_HIDE_PART1();
    timerStep->stop();
    timerResume->stop();
    e->accept();
    return;
  }
  e->ignore();
  closeByUser();
}

void frmEmulation::showEvent(QShowEvent* e) {
  if (!placed_) {
    // The first time where the screen window, opened beside it later, has room as well.
    placed_ = true;
    // Placement happens only on the first show; later shows keep wherever the user left the
    // window.
    placeWithCompanion(this, &screen_);
  }
  QWidget::showEvent(e);
  // Drawing waits while the window is hidden; it catches up now.
  front_.memory.refresh_memory_list();
  front_.disassembly.draw_disassembly_list();
}

void frmEmulation::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int W = width(), H = height();
  // At the first size, 565 by 384, this gives 384 - 80 - 25 - 9 = 270 pixels of height, and the
  // bottom buttons move to y = 80 + 270 + 8 = 358.
  const int disHeight = H - picDisList->y() - cmdDOS->height() - tw(135);
  const int disWidth = W - picDisList->x() - tw(20);
  // A window too small for a pane leaves every geometry as it was, rather than setting a size
  // below one pixel.
  if (disHeight < 1 || disWidth < 1) return;
  picDisList->resize(disWidth, disHeight);
  const int top = picDisList->y() + disHeight + tw(120);
  for (QPushButton* b : {cmdDOS, cmdALU, cmdFlags, cmdStack, cmdVars, cmdReset}) b->move(b->x(), top);
  // Both panes start at the same top, so the memory pane's height equals the disassembly pane's.
  const int memHeight = disHeight - (picMemList->y() - picDisList->y());
  if (memHeight < 1) return;
  picMemList->resize(picMemList->width(), memHeight);
  // The splitter strip spans the pane height just left of the disassembly pane.
  picDragger->setGeometry(picDisList->x() - picDragger->width(), picDisList->y(), picDragger->width(), disHeight);
  arrange_panes();
}

void frmEmulation::arrange_panes() {
  const int W = width();
  const int disLeft = picDragger->x() + picDragger->width();
  const int disWidth = W - disLeft - tw(10);
  // Both widths leave tw(10) = 1 pixel, so memWidth works out to the splitter's x minus the memory
  // pane's x: the memory pane ends right at the splitter.
  const int memWidth = W - picMemList->x() - disWidth - tw(10) - picDragger->width();
  if (disWidth < 1 || memWidth < 1) return;
  picDisList->setGeometry(disLeft, picDisList->y(), disWidth, picDisList->height());
  picMemList->resize(memWidth, picMemList->height());
  // The disassembly address box follows the pane, tw(525) = 35 pixels in from its left edge, only
  // once the pane starts right of the run button.
  if (disLeft > chkAutoStep->x()) txtDisAddr->move(disLeft + tw(525), txtDisAddr->y());
  front_.memory.refresh_memory_list();
  front_.disassembly.draw_disassembly_list();
}

void frmEmulation::moveSplitter(int left) {
  // The splitter is kept between the single-step button's x and the window width minus the
  // register panel's width: with a window 565 wide that is 253 to 450.
  if (left < cmdStep->x()) left = cmdStep->x();
  const int maxLeft = width() - fraRegisters->width();
  if (left > maxLeft) left = maxLeft;
  picDragger->move(left, picDragger->y());
  arrange_panes();
}

bool frmEmulation::eventFilter(QObject* watched, QEvent* e) {
  // The splitter.
  if (watched == picDragger) {
    if (e->type() == QEvent::MouseButtonPress) {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::LeftButton) {
        draggerDown_ = true;
        // The press x is taken inside the strip; each move shifts the strip by how far the cursor
        // has drifted from that point.
        draggerDownX_ = static_cast<int>(me->position().x());
      }
    } else if (e->type() == QEvent::MouseMove && draggerDown_) {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->buttons() == Qt::LeftButton) {
        moveSplitter(picDragger->x() + static_cast<int>(me->position().x()) - draggerDownX_);
      }
    } else if (e->type() == QEvent::MouseButtonRelease) {
      draggerDown_ = false;
      // Releasing rearranges once more, so the panes match the strip's final place.
      arrange_panes();
    }
    return false;
  }
  // The waiting-for-input panel and its label show the screen.
  if ((watched == picWaitingForInput || watched == lblWaitingForInput) && e->type() == QEvent::MouseButtonPress) {
    screen_.DoShowMe();
    return false;
  }
  // The scroll bars hand their arrow keys to their pane.
  if ((watched == scrollMem || watched == scrollDis) && e->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(e);
    // Up and Down are handed to the pane as 38 and 40 and consumed here, so the bar itself does
    // not scroll as well.
    const int code = ke->key() == Qt::Key_Up ? 38 : (ke->key() == Qt::Key_Down ? 40 : 0);
    if (code) {
      if (watched == scrollMem) {
        front_.memory.keyDown(code);
      } else {
        front_.disassembly.keyDown(code);
      }
      return true;
    }
    return false;
  }
  // Address boxes select their segment or offset part; register boxes select all.
  if (e->type() == QEvent::FocusIn) {
    if (watched == txtIntegratedMemoryAddr || watched == txtDisAddr) {
      auto* box = static_cast<QLineEdit*>(watched);
      // The selection waits for the event loop, so it lands after the box has handled its own
      // focus and click.
      QTimer::singleShot(0, box, [box] { selectAddressPart(box); });
      return false;
    }
    for (QLineEdit* box : registerBoxes) {
      if (watched == box) {
        // A register box puts its caret at the start and then, after the event loop, selects
        // everything.
        box->setCursorPosition(0);
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
        return false;
      }
    }
  }
  if (e->type() == QEvent::MouseButtonDblClick) {
    for (int b = 0; b < REGISTER_BOX_COUNT; ++b) {
      if (watched == registerBoxes[static_cast<size_t>(b)]) {
        // A double-click on a register box goes to the register panel with the box index.
        front_.registers.doubleClick(b);
        return false;
      }
    }
  }
  return QWidget::eventFilter(watched, e);
}

// ---- painting -----------------------------------------------------------------------------------

// The panes paint what was last handed to them (paintedMem_, paintedDis_), never the live
// state: a paint can come long after the change that asked for it (the window system paces
// paints, and a run goes on meanwhile), and what it puts on the screen must be what the next
// comparison of rows takes as shown, or a row that changed back stays wrong on the screen.
void frmEmulation::paintMemory(QPainter& p) {
  // Without a snapshot yet, the first paint takes one from the live state.
  if (!paintedMem_.valid) paintedMem_ = memoryRowsNow();
  const PaintedRows& rows = paintedMem_;
  const int h = picMemList->rowHeight();
  const QFontMetrics fm = picMemList->fontMetrics();
  const QPalette pal = picMemList->palette();
  // State 1 (cleared) paints nothing but the background; state 2 paints only the out-of-memory
  // line.
  if (rows.state == 1) return;
  if (rows.state == 2) {
    p.setPen(pal.color(QPalette::Text));
    p.drawText(2, fm.ascent(), "out of memory!");
    return;
  }
  const int width = picMemList->width();
  for (size_t r = 0; r < rows.text.size(); ++r) {
    const int y = static_cast<int>(r) * h;
    QColor bar, text;
    bool hasBar = false;
    markColours(static_cast<RowMark>(rows.mark[r]), pal, bar, text, hasBar);
    if (hasBar) p.fillRect(0, y, width, h, bar);
    p.setPen(text);
    const std::string& row = rows.text[r];
    // The character name: a single byte shows as its CP437 character.
    QString s = QString::fromLatin1(row.data(), static_cast<int>(row.size()));
    // When the row's byte has a one-character name, the row's last character is replaced by that
    // byte's CP437 character.
    if (rows.glyph[r] >= 0) {
      s.chop(1);
      s += QString::fromUcs4(std::u32string(1, cp437ToUnicode(static_cast<uint8_t>(rows.glyph[r]))).data(), 1);
    }
    p.drawText(0, y + fm.ascent(), s);
  }
}

void frmEmulation::paintDisassembly(QPainter& p) {
  // The snapshot rule is the same as for the memory pane; state 2 is checked before state 1, which
  // gives the same result.
  if (!paintedDis_.valid) paintedDis_ = disassemblyRowsNow();
  const PaintedRows& rows = paintedDis_;
  const int h = picDisList->rowHeight();
  const QFontMetrics fm = picDisList->fontMetrics();
  const QPalette pal = picDisList->palette();
  if (rows.state == 2) {
    p.setPen(pal.color(QPalette::Text));
    p.drawText(2, fm.ascent(), "out of memory!");
    return;
  }
  if (rows.state == 1) return;
  const int width = picDisList->width();
  int r = 0;
  for (; r < static_cast<int>(rows.text.size()); ++r) {
    QColor bar, text;
    bool hasBar = false;
    markColours(static_cast<RowMark>(rows.mark[static_cast<size_t>(r)]), pal, bar, text, hasBar);
    if (hasBar) p.fillRect(0, r * h, width, h, bar);
    p.setPen(text);
    const std::string& line = rows.text[static_cast<size_t>(r)];
    // Each line is indented by one space, and a " ..." row follows the last line.
    p.drawText(0, r * h + fm.ascent(), QStringLiteral(" ") + QString::fromLatin1(line.data(), static_cast<int>(line.size())));
  }
  p.setPen(pal.color(QPalette::Text));
  p.drawText(0, r * h + fm.ascent(), QStringLiteral(" ..."));
}

// ---- PaneView -------------------------------------------------------------------------------------

bool frmEmulation::emulatorVisible() { return isVisible(); }
int frmEmulation::memoryRows() { return picMemList->rows(); }
int frmEmulation::disassemblyRows() { return picDisList->rows(); }
// Views wait for the view timer only while the step timer runs; otherwise every change is shown at
// once.
bool frmEmulation::deferViews() const { return front_.run.timerEnabled(); }

void frmEmulation::scheduleViews() {
  // An active timer is left running, so steady changes cannot keep delaying the flush: there is at
  // most one flush per 15 ms.
  if (!viewTimer->isActive()) viewTimer->start();
}

frmEmulation::PaintedRows frmEmulation::memoryRowsNow() const {
  const MemoryPane& mp = front_.memory;
  PaintedRows p;
  p.valid = true;
  // State 1 is a cleared pane and 2 is out of memory; either one carries no rows.
  p.state = mp.cleared() ? 1 : mp.outOfMemory() ? 2 : 0;
  if (p.state != 0) return p;
  // One row more than fit is taken, for the partly visible bottom row: 17 whole rows out of 40
  // gives 18.
  const int n = std::min(mp.rowCount(), picMemList->rows() + 1);
  p.text.reserve(static_cast<size_t>(n));
  p.mark.reserve(static_cast<size_t>(n));
  p.glyph.reserve(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    p.text.push_back(mp.rowText(r));
    p.mark.push_back(static_cast<int>(mp.rowMark(r)));
    // Each row's glyph is the byte at that row's address, or -1 when its name is longer than one
    // character.
    const uint8_t b = front_.machine.mREAD_BYTE(mp.rowAddress(r));
    p.glyph.push_back(byte_to_CHAR_name(b).size() == 1 ? b : -1);
  }
  return p;
}

frmEmulation::PaintedRows frmEmulation::disassemblyRowsNow() const {
  const DisassemblyPane& dp = front_.disassembly;
  PaintedRows p;
  p.valid = true;
  const int last = dp.lastLine();
  p.state = dp.outOfMemory() ? 2 : (last < -1 || (last == -1 && dp.lineCount() <= 0 && dp.bytesRead() == 0)) ? 1 : 0;
  if (p.state != 0) return p;
  p.text.reserve(static_cast<size_t>(last + 1));
  p.mark.reserve(static_cast<size_t>(last + 1));
  for (int r = 0; r <= last; ++r) {
    p.text.push_back(dp.lineText(r));
    p.mark.push_back(static_cast<int>(dp.lineMark(r)));
  }
  return p;
}

void frmEmulation::repaintChangedRows(PanePicture* pane, QScrollBar* bar, PaintedRows& was, PaintedRows&& now) {
  // The rows lie left of the pane's scroll bar, which needs no repaint for them.
  const int width = bar->isVisible() ? bar->x() : pane->width();
  const int h = pane->rowHeight();
  // The whole pane is repainted when there is no earlier snapshot, or when the state or row count
  // changed.
  if (!was.valid || was.state != now.state || was.text.size() != now.text.size()) {
    pane->update(0, 0, width, pane->height());
  } else {
    // A row's glyphs may reach into the rows beside it: those are repainted with it.
    for (size_t r = 0; r < now.text.size(); ++r)
      if (now.text[r] != was.text[r] || now.mark[r] != was.mark[r])
        pane->update(0, (static_cast<int>(r) - 1) * h, width, 3 * h);
  }
  // Storing the new snapshot makes the next paint draw exactly what this comparison took as shown.
  was = std::move(now);
}

void frmEmulation::flushViews() {
  if (memDirty_) repaintChangedRows(picMemList, scrollMem, paintedMem_, memoryRowsNow());
  if (disDirty_) repaintChangedRows(picDisList, scrollDis, paintedDis_, disassemblyRowsNow());
  // Both pane flags are cleared together, after both panes have been handled.
  memDirty_ = disDirty_ = false;
  if (memAddrDirty_) {
    memAddrDirty_ = false;
    const QString t = hexText(front_.memory.addressText());
    // setText only runs when the text differs, so an unchanged box keeps its caret and selection.
    if (txtIntegratedMemoryAddr->text() != t) txtIntegratedMemoryAddr->setText(t);
  }
  if (disAddrDirty_) {
    disAddrDirty_ = false;
    const QString t = hexText(front_.disassembly.addressText());
    if (txtDisAddr->text() != t) txtDisAddr->setText(t);
  }
  for (int b = 0; b < REGISTER_BOX_COUNT; ++b) {
    if (!boxDirty_[static_cast<size_t>(b)]) continue;
    boxDirty_[static_cast<size_t>(b)] = false;
    applyRegisterBox(b);
  }
  if (toolsDirty_) {
    toolsDirty_ = false;
    // Deferred tool-window updates run here, after the panes and boxes.
    front_.registers.flushToolWindows();
  }
}

void frmEmulation::memoryPaneChanged() {
  // Marks the pane, then either waits for the view timer during a run or flushes now; the other
  // change notifications below follow the same pattern.
  memDirty_ = true;
  if (deferViews()) {
    scheduleViews();
  } else {
    flushViews();
  }
}

void frmEmulation::disassemblyPaneChanged() {
  disDirty_ = true;
  if (deferViews()) {
    scheduleViews();
  } else {
    flushViews();
  }
}

void frmEmulation::memoryAddressTextChanged() {
  memAddrDirty_ = true;
  if (deferViews()) {
    scheduleViews();
  } else {
    flushViews();
  }
}

void frmEmulation::disassemblyAddressTextChanged() {
  disAddrDirty_ = true;
  if (deferViews()) {
    scheduleViews();
  } else {
    flushViews();
  }
}

bool frmEmulation::deferToolWindows() { return deferViews(); }

void frmEmulation::toolWindowsBehind() {
  // Unlike the other notifications, this one always waits for the view timer, even when views are
  // not deferred.
  toolsDirty_ = true;
  scheduleViews();
}

void frmEmulation::registerBoxChanged(int box) {
  boxDirty_[static_cast<size_t>(box)] = true;
  if (deferViews()) {
    scheduleViews();
  } else {
    flushViews();
  }
}

void frmEmulation::applyRegisterBox(int box) {
  QLineEdit* e = registerBoxes[static_cast<size_t>(box)];
  if (!e) return;
  const QString t = hexText(front_.registers.text(box));
  if (e->text() != t) {
    const int caret = e->cursorPosition();
    e->setText(t);
    // A focused box keeps its caret, clamped to the new length: a caret at 4 with new text "12"
    // ends at 2.
    if (e->hasFocus()) e->setCursorPosition(std::min(caret, static_cast<int>(t.size())));
  }
  const bool hi = front_.registers.highlighted(box);
  // The "highlighted" property remembers the last palette given, so it is only replaced when the
  // highlight changes. A highlight means blue text on white; otherwise the window's palette comes
  // back.
  if (e->property("highlighted").toBool() != hi) {
    QPalette pal = palette();
    if (hi) {
      pal.setColor(QPalette::Text, QColor(0, 0, 255));
      pal.setColor(QPalette::Base, Qt::white);
    }
    e->setPalette(pal);
    e->setProperty("highlighted", hi);
  }
}

void frmEmulation::registerBoxEdited(int box, const QString& text) {
  front_.registers.setText(box, text.toStdString());
}

void frmEmulation::applyStepTimer() {
  const RunControl& r = front_.run;
  // The step timer runs only while the run state enables it.
  if (!r.timerEnabled()) {
    if (timerStep->isActive()) timerStep->stop();
    return;
  }
  // The interval is set, and the timer started, only when they differ, so repeated calls with no
  // change leave it as it is.
  if (timerStep->interval() != r.stepDelay()) timerStep->setInterval(r.stepDelay());
  if (!timerStep->isActive()) timerStep->start();
}

void frmEmulation::runControlsChanged() {
  const RunControl& r = front_.run;
  // The guard keeps the setChecked and setValue below from reaching the run through the toggled
  // and valueChanged handlers.
  updatingControls_ = true;
  if (chkAutoStep->isChecked() != r.runChecked()) chkAutoStep->setChecked(r.runChecked());
  chkAutoStep->setText(QString::fromStdString(r.runCaption()));  // empty while running: the picture only
  cmdStep->setEnabled(r.stepEnabled());
  const bool waiting = r.waitingForInput();
  picWaitingForInput->setVisible(waiting);
  cmdStep->setVisible(!waiting);
  chkAutoStep->setVisible(!waiting);
  if (scrollStepDelay->value() != r.stepDelay()) scrollStepDelay->setValue(r.stepDelay());
  scrollStepDelay->setEnabled(r.delayControlsEnabled());
  lblStepTime->setEnabled(r.delayControlsEnabled());
  lblStepTime->setText(QString::fromStdString(r.stepDelayCaption()));
  updatingControls_ = false;
  applyStepTimer();
  // While running, the flags window shows its cells as often as the panes repaint.
  flags_.setCellDelay(r.timerEnabled() ? viewTimer->interval() : 0);
  // When no run is going, any changes that were waiting for the view timer are shown now.
  if (!r.timerEnabled()) flushViews();
}

void frmEmulation::scheduleResume(int ms) {
  // A negative delay is treated as 0, which resumes on the next pass of the event loop.
  timerResume->start(ms < 0 ? 0 : ms);
}

void frmEmulation::stepBackEnabled(bool enabled) { cmdBack->setEnabled(enabled); }

void frmEmulation::hardwareInterruptLabel(bool shown, uint8_t number) {
  if (shown) {
    static constexpr char H[] = "0123456789ABCDEF";
    // The number is shown as two hex digits: 28 gives "1C". The label is then resized to fit.
    lblHW_INTERRUPT->setText(QString(" hardware interrupt: %1%2 ").arg(QChar(H[number >> 4])).arg(QChar(H[number & 15])));
    lblHW_INTERRUPT->adjustSize();
  }
  lblHW_INTERRUPT->setVisible(shown);
}

void frmEmulation::windowCaptionChanged(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

}  // namespace zx
