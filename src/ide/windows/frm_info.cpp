/*
 * The assembler status window: a progress bar, a centred pass label that animates, a status list,
 * a current-text line and an error list. Reports arrive through addStatus, showErrors,
 * current_text, animation and progress. Clicking an error line passes its number to the
 * selectEditorLine callback. Escape, the Close button and closing the window all go through
 * closeAction, which clears the errors, stops the animation, calls stopCompile, hides the window
 * and calls focusEditor. Dropping local files closes the window and hands the first path to
 * processCommandLine. Layout numbers are in twips, turned into pixels at 15 twips a pixel; the
 * progress bar keeps its position in twips.
 */
#include "ide/windows/frm_info.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "foundation/lang.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/windows/placement.h"

namespace zx {

namespace {

// Rounds to the nearest pixel: 5955 twips gives 397 px. toTwips is the exact inverse and does not
// round.
constexpr int tw(double twips) { return static_cast<int>(std::lround(twips / 15.0)); }
constexpr double toTwips(int px) { return px * 15.0; }

// The lines of the status and error lists: a long message wraps within the list's width, at a
// word boundary where it can and anywhere in a word longer than the width, so it is read whole
// without scrolling sideways and nothing of it is cut off.
class WrappedLines : public QStyledItemDelegate {
 public:
  explicit WrappedLines(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

  // Every row wraps at the viewport's width less the margins, not at the option's rect, so all
  // rows share one width. The height is that of the wrapped lines, measured without drawing (no
  // painter).
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int width = textWidth();
    return {width + 2 * kMargin, layOut(index.data(Qt::DisplayRole).toString(), option.font, width, nullptr)};
  }

  // The style draws only the panel and selection, because the text is cleared. The text is then
  // drawn wrapped, in the highlighted-text colour when selected and from the disabled palette
  // group when the item is not enabled.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QString text = o.text;
    o.text.clear();  // the panel and selection only: the text follows, wrapped
    const QStyle* style = o.widget ? o.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
    painter->save();
    const bool selected = o.state & QStyle::State_Selected;
    painter->setPen(o.palette.color(o.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                    selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(o.font);
    layOut(text, o.font, o.rect.width() - 2 * kMargin, painter, o.rect.topLeft() + QPoint(kMargin, 0));
    painter->restore();
  }

 private:
  static constexpr int kMargin = 2;

  // At least 1, so a viewport narrower than the two margins still gives a positive width.
  int textWidth() const { return std::max(1, list_->viewport()->width() - 2 * kMargin); }

  // Lays `text` out in lines of `width` and draws them at `at` when a painter is given;
  // returns the height of the lines.
  static int layOut(const QString& text, const QFont& font, int width, QPainter* painter, QPoint at = {}) {
    QTextLayout layout(text, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    // Each line is placed just below the one before, and y sums their heights. The height is
    // rounded up: three lines of 13.5 give 40.5 and return 41.
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // The paint path passes the rect width less the margins, which can be zero or less; each
      // line still gets at least 1.
      line.setLineWidth(std::max(1, width));
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout.endLayout();
    if (painter) layout.draw(painter, at);
    return static_cast<int>(std::ceil(y));
  }

  QListWidget* list_;
};

}  // namespace

// ---- the progress bar ---------------------------------------------------------------------------

ProgressHolder::ProgressHolder(QWidget* parent) : QWidget(parent) {
  setObjectName("picProgressHolder");
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

void ProgressHolder::paintEvent(QPaintEvent*) {
  // An empty bar leaves only the white background.
  if (empty) return;
  QPainter p(this);
  // The bar runs from 50 twips in, across to progress_position and down to progress_bar_height.
  // Nothing is filled until right passes left, so a position of 50 draws nothing.
  const int left = tw(50), top = tw(50);
  const int right = tw(progress_position), bottom = tw(progress_bar_height);
  if (right > left && bottom > top) p.fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), QColor(0, 0, 255));
}

// Leaves 50 twips below the bar as above it: a holder 270 twips high gives a bottom of 170, from 3
// px down to 11 px.
void ProgressHolder::resizeEvent(QResizeEvent*) { progress_bar_height = static_cast<float>(toTwips(height()) - 100); }

// ---- the window ---------------------------------------------------------------------------------

// A sizable tool window without minimise, maximise and system-menu buttons.
frmInfo::frmInfo(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
  setObjectName("frmInfo");
  setWindowTitle(QString::fromStdString(cMT("assembler status")));
  QFont verdana("Verdana");
  verdana.setPointSizeF(8.25);
  setFont(verdana);
  setAcceptDrops(true);
  resize(tw(5955), tw(5370));

  QFont terminal("Terminal", 9);
  terminal.setStyleHint(QFont::TypeWriter);

  picProgressHolder = new ProgressHolder(this);
  picProgressHolder->setGeometry(tw(105), tw(15), tw(4905), tw(270));

  // Ten blanks, so adjustSize gives the label a width before any animation text.
  lblPASS_NUMBER = new QLabel(QString(10, ' '), this);
  lblPASS_NUMBER->setObjectName("lblPASS_NUMBER");
  lblPASS_NUMBER->setFont(terminal);
  lblPASS_NUMBER->move(tw(2010), tw(315));
  lblPASS_NUMBER->adjustSize();

  lstStatus = new QListWidget(this);
  lstStatus->setObjectName("lstStatus");
  lstStatus->setGeometry(tw(105), tw(570), tw(4845), tw(1290));

  txtCURRENT = new QLineEdit(this);
  txtCURRENT->setObjectName("txtCURRENT");
  txtCURRENT->setFont(terminal);
  txtCURRENT->setGeometry(tw(105), tw(1935), tw(4845), tw(330));

  lstErr = new QListWidget(this);
  lstErr->setObjectName("lstErr");
  lstErr->setGeometry(tw(105), tw(2340), tw(4845), tw(1620));
  // Only a line that opens with a number in parentheses selects an editor line, and only when the
  // callback is set.
  connect(lstErr, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int n = errorLineNumber(item->text().toStdString());
    if (n >= 0 && selectEditorLine) selectEditorLine(n);
  });

  cmdClose = new QPushButton(QString::fromStdString(cMT("close")), this);
  cmdClose->setObjectName("cmdClose");
  cmdClose->setGeometry(tw(2010), tw(4230), tw(1050), tw(615));
  connect(cmdClose, &QPushButton::clicked, this, [this] { closeAction(); });

  timerAnimation = new QTimer(this);
  timerAnimation->setObjectName("timerAnimation");
  // The pass label's animation advances every 200 ms.
  timerAnimation->setInterval(200);
  connect(timerAnimation, &QTimer::timeout, this, [this] { animationTick(); });

  // The "external" menu is shown nowhere; "debug.exe" keeps its hot key.
  mnuExternal = new QMenu(QString::fromStdString(cMT("external")), this);
  mnuExternal->setObjectName("mnuExternal");
  // Added to the window too, so F12 works although the menu is never shown.
  mnuDebugEXE = mnuExternal->addAction("debug.exe", this, [this] { mnuDebugEXE_Click(); });
  mnuDebugEXE->setObjectName("mnuDebugEXE");
  mnuDebugEXE->setShortcut(QKeySequence(Qt::Key_F12));
  mnuDebugEXE->setShortcutContext(Qt::WindowShortcut);
  addAction(mnuDebugEXE);
  mnuCommandPrompt = mnuExternal->addAction(QString::fromStdString(cMT("command prompt")));
  mnuCommandPrompt->setObjectName("mnuCommandPrompt");
  mnuExternalRun = mnuExternal->addAction(QString::fromStdString(cMT("run")), this, [this] { mnuExternalRun_Click(); });
  mnuExternalRun->setObjectName("mnuExternalRun");
  // debug.exe and run start disabled; the command prompt entry is left as it is.
  enableExternalEntries(false);

  mnuCopyPopup = new QMenu(this);
  mnuCopyPopup->setObjectName("mnuCopyPopup");
  mnuCopyLine = mnuCopyPopup->addAction(QString::fromStdString(cMT("copy selected line")), this, [this] { copySelectedLine(); });
  mnuCopyLine->setObjectName("mnuCopyLine");
  mnuCopyAll = mnuCopyPopup->addAction(QString::fromStdString(cMT("copy all")), this, [this] { copyAll(); });
  mnuCopyAll->setObjectName("mnuCopyAll");

  for (QListWidget* list : {lstStatus, lstErr}) {
    // A long message wraps onto more lines within the list's width: it is read whole without
    // scrolling sideways.
    list->setItemDelegate(new WrappedLines(list));
    list->setResizeMode(QListView::Adjust);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
      // 1 marks the status list and 2 the error list; copyList reads the choice when a copy entry
      // runs.
      if (openCopyPopup(list == lstStatus ? 1 : 2)) mnuCopyPopup->popup(list->viewport()->mapToGlobal(at));
    });
  }

  // Drops on any control reach the window; keys reach it before its controls.
  for (QWidget* w : std::initializer_list<QWidget*>{picProgressHolder, lblPASS_NUMBER, lstStatus, txtCURRENT, lstErr,
                                                    cmdClose}) {
    // Every control, and each list's viewport below, sends its events through eventFilter first,
    // so Escape and drops are handled by the window.
    w->setAcceptDrops(true);
    w->installEventFilter(this);
  }
  for (QListWidget* list : {lstStatus, lstErr}) {
    list->viewport()->setAcceptDrops(true);
    list->viewport()->installEventFilter(this);
  }

  show_EMPTY_progress_bar();
}

void frmInfo::enableExternalEntries(bool enabled) {
  mnuDebugEXE->setEnabled(enabled);
  mnuExternalRun->setEnabled(enabled);
}

// ---- reports ------------------------------------------------------------------------------------

void frmInfo::addStatus(const std::string& text) { lstStatus->addItem(QString::fromStdString(text)); }

void frmInfo::clearStatus() { lstStatus->clear(); }

void frmInfo::clearErrorBuffer_and_Text() { lstErr->clear(); }

void frmInfo::showErrors(const std::vector<std::string>& lines) {
  lstErr->clear();
  for (const std::string& l : lines) lstErr->addItem(QString::fromStdString(l));
}

void frmInfo::show_precompile_animation() {
  // Starts at 1, so the first tick shows one dot.
  animation_count = 1;
  timerAnimation->start();
}

void frmInfo::stop_precompile_animation(bool bSHOW_ERRORS) {
  timerAnimation->stop();
  setPassLabel("");
  if (bSHOW_ERRORS) set_current_text_cool(cMT("there are errors."));
}

// Counts 0..10 show that many dots. Counts 11..20 show c-10 blanks and then 20-c dots, so the dots
// drain from the left: 13 gives 3 blanks and 7 dots. At 21 the count resets to 0 and the label
// keeps its text for that tick; the increment below then makes it 1.
void frmInfo::animationTick() {
  const int c = animation_count;
  if (c >= 0 && c <= 10)
    setPassLabel(std::string(static_cast<std::size_t>(c), '.'));
  else if (c >= 11 && c <= 20)
    setPassLabel(std::string(static_cast<std::size_t>(c - 10), ' ') + std::string(static_cast<std::size_t>(20 - c), '.'));
  else
    animation_count = 0;
  ++animation_count;
}

void frmInfo::show_FULL_progress_bar() {
  // Full is the holder's width in twips less 100: 50 twips of margin on each side.
  // updatePROGRESS(0) clears the empty flag and repaints without moving the bar.
  picProgressHolder->progress_position = static_cast<float>(toTwips(picProgressHolder->width()) - 100);
  updatePROGRESS(0);
}

void frmInfo::show_EMPTY_progress_bar() {
  // 50 is the bar's left edge, so the bar has no width even once the empty flag is cleared.
  picProgressHolder->progress_position = 50;
  picProgressHolder->empty = true;
  picProgressHolder->update();
}

void frmInfo::updatePROGRESS(float fStep) {
  // fStep is in twips and is added unclamped, so the callers keep the sum within the bar.
  picProgressHolder->progress_position += fStep;
  picProgressHolder->empty = false;
  picProgressHolder->update();
}

// Clamped to 0..1, then mapped linearly from the left edge (50) to full. A holder of 4905 twips
// has a full of 4805, so 0.5 gives 50 + 4755 × 0.5 = 2427.5.
void frmInfo::setProgressFraction(double fraction) {
  if (fraction < 0) fraction = 0;
  if (fraction > 1) fraction = 1;
  const double full = toTwips(picProgressHolder->width()) - 100;
  picProgressHolder->progress_position = static_cast<float>(50 + (full - 50) * fraction);
  picProgressHolder->empty = false;
  picProgressHolder->update();
}

void frmInfo::set_current_text_fast(const std::string& text) { txtCURRENT->setText(QString::fromStdString(text)); }

void frmInfo::set_current_text_cool(const std::string& text) {
  // Focus moves only when the window is visible. end(false) puts the cursor at the end without
  // selecting, so the tail of a long text shows.
  if (isVisible()) txtCURRENT->setFocus();
  txtCURRENT->setText(QString::fromStdString(" " + text + " "));
  txtCURRENT->end(false);
}

void frmInfo::set_forcus_from_current_text() { cmdClose->setFocus(); }

void frmInfo::setPassLabel(const std::string& text) {
  lblPASS_NUMBER->setText(QString::fromStdString(text));
  lblPASS_NUMBER->adjustSize();
  // Recentred after each change, because adjustSize changes the label's width.
  lblPASS_NUMBER->move(width() / 2 - lblPASS_NUMBER->width() / 2, lblPASS_NUMBER->y());
}

void frmInfo::current_text(const std::string& text, bool cool) {
  // The assembler passes the "cool" text already framed in blanks.
  if (cool) {
    if (isVisible()) txtCURRENT->setFocus();
    txtCURRENT->setText(QString::fromStdString(text));
    txtCURRENT->end(false);
  } else {
    set_current_text_fast(text);
  }
}

void frmInfo::animation(bool running) {
  if (running)
    show_precompile_animation();
  else
    stop_precompile_animation(false);
}

// The position is read as a fraction and is clamped by setProgressFraction.
void frmInfo::progress(float position, bool empty) {
  if (empty)
    show_EMPTY_progress_bar();
  else
    setProgressFraction(position);
}

// ---- user actions -------------------------------------------------------------------------------

void frmInfo::closeAction() {
  // The errors, the animation and the label are cleared before the compile is asked to stop.
  // stopCompile and focusEditor are each called only when set.
  clearErrorBuffer_and_Text();
  timerAnimation->stop();
  setPassLabel("");
  if (stopCompile) stopCompile();
  hide();
  if (focusEditor) focusEditor();
}

// Any value other than 2 selects the status list.
QListWidget* frmInfo::copyList() const { return copy_source_list == 2 ? lstErr : lstStatus; }

bool frmInfo::openCopyPopup(int list) {
  // While isCompiling reports a compile, no popup opens and the earlier choice of list stays.
  if (isCompiling && isCompiling()) return false;
  copy_source_list = list;
  return true;
}

void frmInfo::copySelectedLine() {
  QClipboard* clip = QApplication::clipboard();
  // Cleared first, so copying when no line is selected leaves the clipboard empty.
  clip->clear();
  QListWidget* list = copyList();
  if (QListWidgetItem* item = list->currentItem(); item && item->isSelected()) clip->setText(item->text());
}

void frmInfo::copyAll() {
  QClipboard* clip = QApplication::clipboard();
  clip->clear();
  QListWidget* list = copyList();
  QString all;
  // Every line, the last included, ends in CR LF.
  for (int i = 0; i < list->count(); ++i) all += list->item(i)->text() + "\r\n";
  clip->setText(all);
}

void frmInfo::mnuDebugEXE_Click() {
  // Returns at once while the entry is disabled.
  if (!mnuDebugEXE->isEnabled()) return;
  const std::string error = start_debug_exe(sEXTERNAL_RUN_FILE, prompter());
  if (!error.empty()) mbox("debug.exe: " + error, MessageOwner::status());
}

void frmInfo::filesDropped(const std::vector<std::string>& paths) {
  // The window closes whether or not a path is handed on; only the first dropped path is passed
  // on.
  closeAction();
  if (!paths.empty() && processCommandLine) processCommandLine(paths.front());
}

// Reads a leading "(digits)": "(12) bad operand" gives 12. The ')' must stand at index 2..11, so
// one to ten digits; "()", a missing ')' or any non-digit between them gives -1.
int frmInfo::errorLineNumber(const std::string& errorLine) {
  if (errorLine.size() < 3 || errorLine[0] != '(') return -1;
  const std::size_t close = errorLine.find(')');
  if (close == std::string::npos || close == 1 || close > 11) return -1;
  int n = 0;
  for (std::size_t i = 1; i < close; ++i) {
    if (errorLine[i] < '0' || errorLine[i] > '9') return -1;
    n = n * 10 + (errorLine[i] - '0');
  }
  return n;
}

// ---- events -------------------------------------------------------------------------------------

void frmInfo::keyPressEvent(QKeyEvent* e) {
  // Escape acts as the Close button; other keys go to QWidget.
  if (e->key() == Qt::Key_Escape) {
    closeAction();
    return;
  }
  QWidget::keyPressEvent(e);
}

bool frmInfo::eventFilter(QObject* watched, QEvent* e) {
  // Escape in any watched control is consumed. Drag enter, drag move and drop are consumed and
  // handled here, so no control acts on a drop itself. Every drag move is accepted once the drag
  // is in.
  switch (e->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        closeAction();
        return true;
      }
      break;
    case QEvent::DragEnter:
      dragEnterEvent(static_cast<QDragEnterEvent*>(e));
      return true;
    case QEvent::DragMove:
      static_cast<QDragMoveEvent*>(e)->acceptProposedAction();
      return true;
    case QEvent::Drop:
      dropEvent(static_cast<QDropEvent*>(e));
      return true;
    default:
      break;
  }
  return QWidget::eventFilter(watched, e);
}

void frmInfo::dragEnterEvent(QDragEnterEvent* e) {
  // Only drags that carry URLs are accepted; those that are not local files are dropped in
  // dropEvent.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void frmInfo::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths;
  for (const QUrl& url : e->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  // A drop with no local file is not accepted and changes nothing.
  if (paths.empty()) return;
  e->acceptProposedAction();
  filesDropped(paths);
}

void frmInfo::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // centred_ limits the centring to the first show; later shows keep the place the window was left
  // at.
  if (centred_) return;
  centred_ = true;  // centred on the screen when it first shows
  centreOn(this, nullptr);
}

void frmInfo::closeEvent(QCloseEvent* e) {
  // The window is never unloaded before the program ends: closing it is the Close action.
  e->ignore();
  closeAction();
}

void frmInfo::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int w = width(), h = height();
  // The Close button is centred, with a gap of a tenth of its height below it.
  cmdClose->move(w / 2 - cmdClose->width() / 2, h - cmdClose->height() - cmdClose->height() / 10);
  // The two lists and the bar keep a right margin equal to their left one.
  for (QWidget* c : std::initializer_list<QWidget*>{lstErr, lstStatus, picProgressHolder})
    c->resize(std::max(1, w - 2 * c->x()), c->height());
  txtCURRENT->resize(lstErr->width(), txtCURRENT->height());
  // The error list stretches down to a third of the button's height above the button.
  lstErr->resize(lstErr->width(), std::max(1, cmdClose->y() - lstErr->y() - cmdClose->height() / 3));
  lblPASS_NUMBER->move(w / 2 - lblPASS_NUMBER->width() / 2, lblPASS_NUMBER->y());
  // The same rule as ProgressHolder::resizeEvent, so the bar's height follows the holder.
  picProgressHolder->progress_bar_height = static_cast<float>(toTwips(picProgressHolder->height()) - 100);
}

}  // namespace zx
