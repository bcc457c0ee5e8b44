#include "display/windows/frm_screen.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "display/cp437.h"
#include "foundation/windows/frm_mbox.h"
#include "foundation/windows/qt_keys.h"
#include "foundation/windows/show_window.h"
#include "foundation/windows/text_fit.h"
#include "foundation/lang.h"
#include "foundation/messages.h"

namespace zx {

namespace {
int buttonCode(Qt::MouseButtons b) {
  int code = 0;
  if (b & Qt::LeftButton) code |= 1;
  if (b & Qt::RightButton) code |= 2;
  if (b & Qt::MiddleButton) code |= 4;
  return code;
}
}  // namespace

// ---- picture -----------------------------------------------------------------------------------

ScreenPicture::ScreenPicture(Display& d, frmScreen* owner) : QWidget(owner), d_(d), owner_(owner) {
  setObjectName("picSCREEN");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QPointF ScreenPicture::toPictureUnits(QPointF p) const {
  if (d_.machine().bGRAPHICS_MODE && width() >= d_.imageWidth() && height() >= d_.imageHeight())
    return {p.x() * d_.imageWidth() / std::max(1, width()), p.y() * d_.imageHeight() / std::max(1, height())};
  return p;
}

void ScreenPicture::paintEvent(QPaintEvent*) {
  d_.takeDirtyRect();
  QPainter p(this);
  const QImage img(reinterpret_cast<const uchar*>(d_.pixels()), d_.imageWidth(), d_.imageHeight(),
                   d_.imageWidth() * 4, QImage::Format_RGB32);
  const QColor background = QColor::fromRgb(d_.windowBackground);
  if (d_.machine().bGRAPHICS_MODE) {
    // At least the mode's size: the emulated pixels stretch to fill the picture; smaller: one to
    // one, cut off at the edges.
    if (width() >= img.width() && height() >= img.height()) {
      p.drawImage(rect(), img);
    } else {
      p.fillRect(rect(), background);
      p.drawImage(0, 0, img);
    }
    return;
  }
  p.fillRect(rect(), background);
  p.drawImage(0, 0, img);
  if (!d_.hostFontInUse()) return;
  // A host font: the image holds the cell backgrounds, the characters are drawn here.
  p.setFont(owner_->hostFont());
  const auto& cells = d_.textCells();
  const int cols = d_.iSCREEN_COLS, cw = d_.iCELL_WIDTH, chh = d_.iCELL_HEIGHT;
  for (size_t i = 0; i < cells.size(); ++i) {
    const uint8_t ch = cells[i] & 0xFF;
    if (ch == 0) continue;
    const int r = static_cast<int>(i) / cols, c = static_cast<int>(i) % cols;
    p.setPen(QColor::fromRgb(d_.attribColour((cells[i] >> 8) & 15)));
    const char32_t u = cp437ToUnicode(ch);
    p.drawText(QRect(c * cw, r * chh, cw, chh), Qt::AlignLeft | Qt::AlignTop, QString::fromUcs4(&u, 1));
  }
}

void ScreenPicture::keyPressEvent(QKeyEvent* e) { owner_->handleKey(e); }

void ScreenPicture::mousePressEvent(QMouseEvent* e) {
  const QPointF q = toPictureUnits(e->position());
  d_.pictureMouse(float(q.x()), float(q.y()), buttonCode(e->button()), 1);
}

void ScreenPicture::mouseReleaseEvent(QMouseEvent* e) {
  const QPointF q = toPictureUnits(e->position());
  d_.pictureMouse(float(q.x()), float(q.y()), buttonCode(e->button()), 2);
}

void ScreenPicture::mouseMoveEvent(QMouseEvent* e) {
  const QPointF q = toPictureUnits(e->position());
  d_.pictureMouse(float(q.x()), float(q.y()), buttonCode(e->buttons()), 0);
}

// ---- window ------------------------------------------------------------------------------------

frmScreen::frmScreen(Display& d, QWidget* parent) : QWidget(parent, Qt::Window), d_(d) {
  setObjectName("frmScreen");
  setWindowTitle(QString::fromStdString(cMT("emulator screen")));

  picSCREEN = new ScreenPicture(d_, this);
  txtCommandPrompt = new QLineEdit("CLS", this);
  txtCommandPrompt->setObjectName("txtCommandPrompt");
  txtCommandPrompt->hide();
  cmdClearScreen = new QPushButton(QString::fromStdString(cMT("clear screen")), this);
  cmdClearScreen->setObjectName("cmdClearScreen");
  cmdClearScreen->setFocusPolicy(Qt::NoFocus);
  cmdChangeFont = new QPushButton(QString::fromStdString(cMT("change font")), this);
  cmdChangeFont->setObjectName("cmdChangeFont");
  cmdChangeFont->setFocusPolicy(Qt::NoFocus);
  lblKeyboardBuffer = new QLabel(this);
  lblKeyboardBuffer->setObjectName("lblKeyboardBuffer");
  lblKeyboardBufferASCII = new QLabel(this);
  lblKeyboardBufferASCII->setObjectName("lblKeyboardBufferASCII");
  for (QLabel* l : {lblKeyboardBuffer, lblKeyboardBufferASCII}) {
    l->installEventFilter(this);
    l->setCursor(Qt::PointingHandCursor);
  }
  lblHardwareIntsDisabled = new QLabel(QString::fromStdString(cMT(" hardware interrupts are disabled ")), this);
  lblHardwareIntsDisabled->setObjectName("lblHardwareIntsDisabled");
  lblHardwareIntsDisabled->hide();

  timerInput = new QTimer(this);
  timerInput->setObjectName("timerInput");
  timerInput->setInterval(220);
  timer_Flash_HID = new QTimer(this);
  timer_Flash_HID->setObjectName("timer_Flash_HID");
  timer_Flash_HID->setInterval(177);

  connect(timerInput, &QTimer::timeout, this, [this] { d_.timerInput_Timer(); });
  connect(cmdClearScreen, &QPushButton::clicked, this, &frmScreen::cmdClearScreen_Click);
  connect(cmdChangeFont, &QPushButton::clicked, this, &frmScreen::cmdChangeFont_Click);
  connect(txtCommandPrompt, &QLineEdit::returnPressed, this, &frmScreen::txtCommandPrompt_Enter);

  // Load: attribute colours 0 and 7 are the desktop's window colours.
  Load_from_Lang_File(this);
  const QPalette pal = palette();
  d_.setWindowColours(pal.color(QPalette::Base).rgb(), pal.color(QPalette::Text).rgb());
  d_.sSCREEN_CAPTION = cMT("emulator screen");
  d_.setOwnerWindow(this);
  d_.setView(this);
  // At the size of the 80 x 25 text that a load sets: the emulator, placed before the load, makes
  // room beside it for the screen window at the size it opens with.
  resize(d_.iCELL_WIDTH * 80, d_.iCELL_HEIGHT * 25 + kPicHeightMargin);
  layoutControls();
  d_.setPictureSize(picSCREEN->width(), picSCREEN->height());
  d_.Form_Load();
  d_.bFRM_SCREEN_LOADED = true;
}

frmScreen::~frmScreen() {
  d_.setView(nullptr);
  d_.bFRM_SCREEN_LOADED = false;
}

void frmScreen::layoutControls() {
  const int w = width(), h = height();
  int picW = w, picH = h - kPicHeightMargin;
  if (picW <= 0) picW = std::max(1, picSCREEN->width());
  if (picH <= 0) picH = std::max(1, picSCREEN->height());
  picSCREEN->setGeometry(0, 0, picW, picH);
  const int top = h - kControlsRowOffset;
  txtCommandPrompt->setGeometry(0, top, picW, 24);
  cmdClearScreen->adjustSize();
  cmdClearScreen->move(2, top);
  cmdChangeFont->adjustSize();
  cmdChangeFont->move(cmdClearScreen->geometry().right() + 1 + 5, top);
  lblKeyboardBuffer->move(cmdChangeFont->geometry().right() + 1 + 5, top - 2);
  fitKeyCodes();
}

void frmScreen::resizeEvent(QResizeEvent*) {
  layoutControls();
  d_.setPictureSize(picSCREEN->width(), picSCREEN->height());
  picSCREEN->update();
}

void frmScreen::closeEvent(QCloseEvent* e) {
  if (allowUnload_) {
    d_.bFRM_SCREEN_LOADED = false;
    e->accept();
    return;
  }
  if (onUserClose) onUserClose();
  e->ignore();
  hide();
}

bool frmScreen::eventFilter(QObject* watched, QEvent* e) {
  if ((watched == lblKeyboardBuffer || watched == lblKeyboardBufferASCII) && e->type() == QEvent::MouseButtonPress) {
    d_.Flush_KB_Buffer();
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void frmScreen::handleKey(QKeyEvent* e) {
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  if (e->key() == Qt::Key_CapsLock) capsLock_ = !capsLock_;
  else capsLock_ = inferCapsLock(e->text(), shift, capsLock_);
  const int vkCode = qtKeyToVk(e->key(), e->modifiers());
  if (vkCode == 0) return;
  // Keys typed here belong to the emulated PC: they never reach the debugger's hot keys.
  d_.Form_KeyDown(KeyEvent{vkCode, qtShiftState(e->modifiers()), capsLock_});
}

void frmScreen::txtCommandPrompt_Enter() {
  d_.runCommandPrompt(txtCommandPrompt->text().toStdString());
  txtCommandPrompt->clear();
}

bool frmScreen::runCommandBox(const std::string& text) {
  txtCommandPrompt->setText(QString::fromStdString(text));
  txtCommandPrompt_Enter();
  return true;
}

void frmScreen::cmdClearScreen_Click() {
  d_.clearScreen();
  picSCREEN->setFocus();
  d_.Flush_KB_Buffer();
}

void frmScreen::cmdChangeFont_Click() {
  const int32_t drawColour = d_.get_DEFAULT_ATTRIB_forecolor();
  const auto name = prompter().input(cMT("font name?"), " ", "Fixedsys");
  if (!name || name->empty()) return;
  const QString family = QString::fromStdString(*name);
  const auto sizeText = prompter().input(cMT("font size?"), " ", "12");
  if (!sizeText) return;
  bool ok = false;
  const double size = QString::fromStdString(*sizeText).trimmed().toDouble(&ok);
  if (!ok || size <= 0) return;

  // A font the host does not have falls back to the 8 x 16 bitmap font.
  if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
    hostFont_ = QFont(family);
    hostFont_.setPointSizeF(size);
    const QFontMetrics fm(hostFont_);
    hostFontUsed_ = true;
    d_.useHostFont(fm.horizontalAdvance(QLatin1Char('W')), fm.height());
  } else {
    hostFontUsed_ = false;
    d_.useBitmapFont(BitmapFont::Font8x16);
  }

  d_.set_DEFAULT_ATTRIB_forecolor(drawColour);
  if (drawColour != d_.get_DEFAULT_ATTRIB_forecolor()) {
    prompter().message(cMT("cannot set the same back and fore color.") + "\r\n" + cMT("defaults set!"), " ");
    d_.set_DEFAULT_ATTRIB_forecolor(d_.get_DEFAULT_ATTRIB_forecolor());
    d_.set_DEFAULT_ATTRIB_backcolor(d_.get_DEFAULT_ATTRIB_backcolor());
  }
  d_.setSCREEN_W_H();
  d_.VMEM_TO_SCREEN();
  show_uKB_BUFFER();
  picSCREEN->update();
  if (onFontChanged) onFontChanged();
}

// ---- DisplayView -------------------------------------------------------------------------------

void frmScreen::pictureChanged() { picSCREEN->update(); }

void frmScreen::resizePicture(int w, int h) {
  if (isMinimized() || isMaximized()) showNormal();
  // A graphics picture too narrow for the caption (mode 13h) is shown at a whole multiple of
  // its size, which the picture stretches to; a text grid keeps its size.
  if (d_.machine().bGRAPHICS_MODE && w > 0) {
    const int scale = std::clamp((captionWidth(this) + w - 1) / w, 1, 4);
    w *= scale;
    h *= scale;
  }
  resize(w, h + kPicHeightMargin);
  if (!isVisible()) {
    // A hidden window gets its resize event only when shown: lay out now.
    layoutControls();
    d_.setPictureSize(picSCREEN->width(), picSCREEN->height());
  }
}

void frmScreen::captionChanged(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void frmScreen::DoShowMe() {
  // A message about the screen (a refused video mode) keeps the keyboard until it is
  // acknowledged, also when the screen window opens only now: it stays above the screen.
  QWindow* message = shownOwnedWindow(this);
  if (isMinimized()) showNormal();
  sizeBeforeMade(this);
  show();
  raise();
  if (message) {
    message->raise();
    message->requestActivate();
  } else if (!isActiveWindow()) {
    // Also when it was open already: the keys typed next go to the emulated keyboard.
    activateWindow();
  }
}

void frmScreen::changeFontEnabled(bool enabled) { cmdChangeFont->setEnabled(enabled); }

void frmScreen::inputTimerChanged(bool running) {
  if (running) timerInput->start();
  else timerInput->stop();
}

void frmScreen::show_uKB_BUFFER() {
  // The buffer label shows the keys in the screen's font family.
  QFont f = lblKeyboardBufferASCII->font();
  if (hostFontUsed_) f.setFamily(hostFont_.family());
  lblKeyboardBuffer->setFont(f);
  QString caption;
  for (char c : d_.kbBufferCaption) {
    const char32_t u = cp437ToUnicode(static_cast<uint8_t>(c));
    caption += QString::fromUcs4(&u, 1);
  }
  lblKeyboardBuffer->setText(caption);
  QPalette pal = lblKeyboardBuffer->palette();
  pal.setColor(QPalette::WindowText, d_.kbBufferFull() ? QColor(255, 0, 0) : QColor(0, 0, 0));
  lblKeyboardBuffer->setPalette(pal);
  lblKeyboardBuffer->adjustSize();
  fitKeyCodes();
}

// The code line never runs past the window's edge: a line too long for the room left loses its
// oldest codes in front, so the last keys typed stay visible.
void frmScreen::fitKeyCodes() {
  const QString codes = QString::fromLatin1(d_.kbBufferCodes.c_str());
  lblKeyboardBufferASCII->move(lblKeyboardBuffer->x(), lblKeyboardBuffer->geometry().bottom() + 1 + 1);
  const int room = std::max(0, width() - lblKeyboardBufferASCII->x() - 2);
  lblKeyboardBufferASCII->setText(lblKeyboardBufferASCII->fontMetrics().elidedText(codes, Qt::ElideLeft, room));
  lblKeyboardBufferASCII->adjustSize();
  if (lblKeyboardBufferASCII->width() > room) lblKeyboardBufferASCII->resize(room, lblKeyboardBufferASCII->height());
}

}  // namespace zx
