#include "ide/windows/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <chrono>
#include <filesystem>

#include "assembler/compile_session.h"
#include "foundation/lang.h"
#include "foundation/messages.h"
#include "foundation/windows/frm_mbox.h"
#include "foundation/windows/placement.h"
#include "foundation/windows/show_window.h"
#include "foundation/windows/text_codec.h"
#include "ide/block_commands.h"
#include "ide/destinations.h"
#include "ide/examples.h"
#include "ide/source_file.h"
#include "ide/windows/frm_info.h"
#include "ide/windows/source_edit.h"

namespace zx {

namespace {

constexpr int kVersionMajor = 0;
constexpr int kVersionMinor = 1;
constexpr int kVersionRevision = 0;

SaveAnswer askWithMessageBox(QWidget* owner, const std::string& text, const std::string& title) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(title), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes: return SaveAnswer::Yes;
    case QMessageBox::No: return SaveAnswer::No;
    default: return SaveAnswer::Cancel;
  }
}

}  // namespace

frmMain::frmMain(const ProgramFolder& folder, QWidget* parent) : QMainWindow(parent), folder_(folder) {
  setObjectName("frmMain");
  sBASE_CAPTION = "8086 assembler " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
                  std::to_string(kVersionRevision);

  txtInput = source_ = new SourceEdit(this);
  txtInput->setObjectName("txtInput");
  txtInput->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font("Terminal", 9);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  txtInput->setFont(font);
  setCentralWidget(txtInput);

  frameLoading = new QLabel("Loading...", this);
  frameLoading->setAlignment(Qt::AlignCenter);
  QFont big("Arial");
  big.setPointSizeF(13.5);
  frameLoading->setFont(big);
  frameLoading->setFrameShape(QFrame::Box);
  frameLoading->setAutoFillBackground(true);
  frameLoading->resize(200, 60);
  frameLoading->hide();

  askSaveChanges = [this](const std::string& text, const std::string& title) {
    return askWithMessageBox(this, text, title);
  };

  // The menu bar: "file" with its commands, "edit" (the block commands and their hot keys),
  // "assembler", "emulator", "math" and "examples".
  QMenu* file = menuBar()->addMenu(QString::fromStdString(cMT("file")));
  file->setObjectName("mnuFile");
  mnuNew = menuAction(file, "mnuNew", "new", [this] { create_NEW_source(-1, false); });
  mnuLoad = menuAction(file, "mnuLoad", "open", [this] { openSourceFile({}, false, false); });
  mnuSave = menuAction(file, "mnuSave", "save", [this] {
    std::string path = sOpenedFile_;
    save_source_file(path);
  });
  mnuSaveAs = menuAction(file, "mnuSaveAs", "save as...", [this] {
    std::string path;
    save_source_file(path);
  });
  file->addSeparator();
  mnuEmulate = menuAction(file, "mnuEmulate", "emulate", [this] { compile_and_build(true, true, false); });
  file->addSeparator();
  mnuExit = menuAction(file, "mnuExit", "exit", [this] { close(); });

  QMenu* edit = menuBar()->addMenu(QString::fromStdString(cMT("edit")));
  edit->setObjectName("mnuEdit");
  mnuCommentBlock = menuAction(edit, "mnuCommentBlock", "comment block", [this] { commentBlock(); });
  mnuCommentBlock->setShortcut(QKeySequence("Ctrl+Q"));
  mnuUncommentBlock = menuAction(edit, "mnuUncommentBlock", "uncomment block", [this] { uncommentBlock(); });
  mnuUncommentBlock->setShortcut(QKeySequence("Ctrl+W"));

  QMenu* assembler = menuBar()->addMenu(QString::fromStdString(cMT("assembler")));
  assembler->setObjectName("mnuAssembler");
  mnuCompile = menuAction(assembler, "mnuCompile", "compile", [this] { compile_and_build(true, false, false); });
  mnuCompileAndEmulate = menuAction(assembler, "mnuCompileAndEmulate", "compile and load in the emulator",
                                    [this] { compile_and_build(true, true, false); });

  QMenu* emulator = menuBar()->addMenu(QString::fromStdString(cMT("emulator")));
  emulator->setObjectName("mnuEmulatorMenu");
  mnuCompileAndEmulate_2 = menuAction(emulator, "mnuCompileAndEmulate_2", "assemble and load in the emulator",
                                      [this] { compile_and_build(true, true, false); });
  mnuEmulator = menuAction(emulator, "mnuEmulator", "show emulator", [this] {
    if (showEmulator) showEmulator();
  });

  QMenu* math = menuBar()->addMenu(QString::fromStdString(cMT("math")));
  math->setObjectName("mnuMath");
  mnuEvaluator = menuAction(math, "mnuEvaluator", "multi base calculator", [this] {
    if (showEvaluator) showEvaluator();
  });
  mnuCalculator = menuAction(math, "mnuCalculator", "base converter", [this] {
    if (showBaseConverter) showBaseConverter();
  });
  mnuAsciiCodes = menuAction(menuBar(), "mnuAsciiCodes", "ascii codes", [this] {
    if (showAsciiChart) showAsciiChart();
  });

  QMenu* samples = menuBar()->addMenu(QString::fromStdString(cMT("examples")));
  samples->setObjectName("mnuSamples");
  for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 99}) {
    if (i == 99) samples->addSeparator();
    menuAction(samples, ("mnuSample_ARR" + std::to_string(i)).c_str(), example_caption(i),
               [this, i] { mnuSample_CLICK_from_Emulator(i); });
  }

  // Commands that no menu shows: the templates (each gives an empty source), the recent files
  // (they never hold a path, so each asks for one), the hidden compile buttons and "fasm".
  const char* templates[] = {"mnuCOMTemplate", "mnuEXETemplate", "mnuBINTemplate", "mnuBOOTTemplate",
                             "mnuCleanTemplate"};
  const char* templateCaptions[] = {"com template", "exe template", "bin template", "boot template", "empty"};
  for (int i = 0; i < 5; ++i)
    hiddenAction(templates[i], templateCaptions[i], [this, i] { create_NEW_source(i, false); });
  for (int i = 1; i <= 4; ++i)
    hiddenAction(("mnuRecent" + std::to_string(i)).c_str(), QString("Recent %1").arg(i),
                 [this, i] { mnuRecent_CLICK_from_NICE_STARTUP(i); });
  hiddenAction("cmdCompile_and_Emulate", "Compile and Emulate", [this] { compile_and_build(true, true, false); });
  hiddenAction("cmdCompile", "Compile", [this] { compile_and_build(true, false, false); });
  hiddenAction("mnuFasm", "fasm", [this] { compile_and_build(true, false, true); });

  timerCompile = new QTimer(this);
  timerCompile->setObjectName("timerCompile");
  timerCompile->setInterval(0);
  timerCompile->setSingleShot(true);
  connect(timerCompile, &QTimer::timeout, this, [this] { compileTick(); });
  handOver_ = std::make_unique<HandOver>(*this);

  sOpenedFile_.clear();
  markUnmodified();
  setWindowTitle(QString::fromStdString(sBASE_CAPTION));
  resize(537, 433);  // 8055 x 6495 twips
}

QAction* frmMain::menuAction(QWidget* menu, const char* name, const std::string& caption, std::function<void()> f) {
  auto* a = new QAction(QString::fromStdString(cMT(caption)), this);
  a->setObjectName(name);
  a->setShortcutContext(Qt::WindowShortcut);
  connect(a, &QAction::triggered, this, [f = std::move(f)] { f(); });
  menu->addAction(a);
  return a;
}

void frmMain::hiddenAction(const char* name, const QString& caption, std::function<void()> f,
                           const QKeySequence& keys) {
  auto* a = new QAction(QString::fromStdString(cMT(caption.toStdString())), this);
  a->setObjectName(name);
  if (!keys.isEmpty()) {
    a->setShortcut(keys);
    a->setShortcutContext(Qt::WindowShortcut);
  }
  connect(a, &QAction::triggered, this, [f = std::move(f)] { f(); });
  addAction(a);  // not in any menu: its hot key still works in this window
}

// ---------------------------------------------------------------------------

// The text is modified where it differs from the text last opened, saved or made new: the text
// box's document keeps that mark on its undo history, so an edit undone back to that text (line
// ends and all, which are part of the document) is no change, and a redo past it is one again. An
// edit that changes nothing (a drop of the selection onto itself) leaves no undo step and no mark.
bool frmMain::is_source_modified() const { return txtInput->document()->isModified(); }

void frmMain::markUnmodified() { txtInput->document()->setModified(false); }

namespace {

// The text box's lines joined by LF, every character as it is.
QString editorText(const QPlainTextEdit* edit) { return static_cast<const SourceEdit*>(edit)->shownText(); }

}  // namespace

std::string frmMain::sourceBytes() const { return source_->encode(to_cp1252(editorText(txtInput))); }

bool frmMain::guardUnsaved() {
  if (!is_source_modified()) return true;
  const std::string text = cMT("save changes to file ?") + "\r\n " + sOpenedFile_ + " ";
  switch (askSaveChanges ? askSaveChanges(text, cMT("save changes?")) : SaveAnswer::Cancel) {
    case SaveAnswer::Yes: {
      std::string path = sOpenedFile_;
      return save_source_file(path);
    }
    case SaveAnswer::No: return true;
    case SaveAnswer::Cancel: return false;
  }
  return false;
}

bool frmMain::openSourceFile(std::string path, bool bFORCE_TO_EDIT, bool /*bEXAMPLES*/) {
  if (!guardUnsaved()) return false;
  if (path.empty()) {
    const auto answer = prompter().input(cMT("enter file path"), cMT("open"),
                                         (folder_.output_dir() / "0000.asm").string());
    if (!answer || answer->empty()) return false;
    path = *answer;
  }
  if (editor_destination(path, bFORCE_TO_EDIT) == Destination::Editor) {
    frameLoading->show();
    frameLoading->raise();
    frameLoading->repaint();  // drawn now; no other window event runs inside the open
    const bool ok = read_source_file(path);
    frameLoading->hide();
    return ok;
  }
  if (showEmulator) showEmulator();
  if (loadInEmulator)
    loadInEmulator(path, editor_destination(path, bFORCE_TO_EDIT) == Destination::EmulatorBinary);
  return true;
}

bool frmMain::read_source_file(const std::string& path) {
  // The text is replaced only once the whole file has been read: a failed read changes nothing.
  const ReadResult r = read_source_bytes(path);
  if (!r.ok) {
    mbox(r.error + "\r\n" + path);
    return false;
  }
  source_->setSource(decode_source(r.bytes));
  sOpenedFile_ = path;
  openedVersion_ = r.version;
  markUnmodified();
  setWindowTitle(QString::fromStdString(cMT("edit:") + " " + path));
  return true;
}

bool frmMain::save_source_file(std::string& path) {
  // Nothing is written when a character would be lost; the text stays as typed.
  if (!storable_in_file(editorText(txtInput), 0, "error saving:")) return false;
  // A name typed in the box (save as) is the user's choice of a file: one that is there already is
  // replaced only when the user says so.
  const bool chosen = path.empty();
  if (chosen) {
    std::error_code ec;
    std::filesystem::create_directories(folder_.output_dir(), ec);
    const auto answer = prompter().input(cMT("where to?"), "", (folder_.output_dir() / "0000.asm").string());
    if (!answer || answer->empty()) return false;
    path = *answer;
  }
  // What the save finds at the name is looked at once, and the save writes that file. Another
  // program's version of the file is overwritten only when the user says so; the save then
  // replaces that version only, never one written after the question. A link put at the name of
  // the plain file the editor had is never followed.
  const bool had = path == sOpenedFile_;
  const SourceOnDisk now = look_before_save(path, had ? &openedVersion_ : nullptr);
  const std::string target = now.name.target.string();
  if (now.finding == SourceOnDisk::NoName) {
    mbox(cMT("error saving:") + " \r\n" + path + ": " + now.name.error);
    return false;
  }
  if (now.finding == SourceOnDisk::LinkPut) {
    mbox(cMT("error saving:") + " \r\n" + path + ": " +
         cMT("a symbolic link now has the file's name; the save does not follow it") + "\r\n -> " + target);
    return false;
  }
  // The file as named to the user (through a link: the file it points to, which the save writes),
  // with what stands at its name when that is no file a save can replace.
  const std::string named = now.name.link ? path + " -> " + target : path;
  const auto standing = [&](const std::string& what) {
    return named + " " + cMT(had ? "is now" : "is") + " " + what;
  };
  // No question offers to save over what no save can replace (a folder, a FIFO, a file nobody may
  // change): the save goes straight to its refusal, which names it.
  if (now.standing.empty()) {
    if (now.finding == SourceOnDisk::Changed &&
        !prompter().ask_yes_no(cMT("the file changed on disk since it was opened or saved: save over it?") + "\r\n " +
                                   named + " ",
                               cMT("file changed on disk")))
      return false;
    // A name chosen in the box where a read-only file stands is one question that says both.
    const bool readOnly = is_read_only_source(now.name.target);
    const bool exists = now.finding != SourceOnDisk::Changed && chosen && now.file.known();
    if (exists && readOnly &&
        !prompter().ask_yes_no(named + " " + cMT("exists and is read-only: replace it?"), cMT("read-only file")))
      return false;
    if (exists && !readOnly &&
        !prompter().ask_yes_no(named + " " + cMT("exists: replace it?"), cMT("file exists")))
      return false;
    if (!exists && readOnly &&
        !prompter().ask_yes_no(cMT("file is read-only, save over it ?") + "\r\n " + path + " ", cMT("read-only file")))
      return false;
  }
  const std::string bytes = sourceBytes();
  host::FileVersion written;
  const std::string err = save_source_bytes(now.name, bytes, &now.file, &written);
  if (!err.empty()) {
    // What stands at the name once the save is refused (put there while the question was up,
    // say) is what the message names, with the host's reason.
    const std::string what = what_stands_at(now.name.target);
    mbox(cMT("error saving:") + " \r\n" + (what.empty() ? named : standing(what)) + ": " + err);
    return false;
  }
  source_->saved(bytes);
  mbox(cMT("saved to ") + path);
  markUnmodified();
  sOpenedFile_ = path;
  openedVersion_ = {now.name.link, now.name.target, written};
  setWindowTitle(QString::fromStdString(cMT("edit:") + " " + path));
  return true;
}

bool frmMain::create_NEW_source(int, bool) {
  if (!guardUnsaved()) return false;
  sOpenedFile_.clear();
  openedVersion_ = {};
  setWindowTitle(QString::fromStdString(sBASE_CAPTION));
  source_->clearSource();
  markUnmodified();
  return true;
}

void frmMain::mnuSample_CLICK_from_Emulator(int index) {
  const std::string name = example_file_name(index);
  std::error_code ec;
  if (!name.empty()) {
    const auto path = folder_.examples_dir() / name;
    if (std::filesystem::is_regular_file(path, ec)) {
      openSourceFile(path.string(), false, true);
      return;
    }
  }
  openSourceFile({}, false, true);
}

void frmMain::mnuRecent_CLICK_from_NICE_STARTUP(int) { openSourceFile({}, false, false); }

// ---------------------------------------------------------------------------
// The compile. The session runs in slices from timerCompile, so the windows repaint and the
// status window's Close acts between two slices; nothing runs inside a half-finished pass.

// What the compile asks of the windows around it.
class frmMain::HandOver : public CompileHandOver {
 public:
  explicit HandOver(frmMain& w) : w_(w) {}
  void show_status_window() override {
    if (!w_.info_) return;
    sizeBeforeMade(w_.info_);
    w_.info_->show();
    w_.info_->raise();
    // The status window takes the keyboard, so that Esc reaches its Close.
    w_.info_->activateWindow();
  }
  void hide_status_window() override {
    if (w_.info_) w_.info_->hide();
  }
  void show_emulator(bool clear_terminated) override {
    if (clear_terminated && w_.clearTerminated) w_.clearTerminated();
    if (w_.showEmulator) w_.showEmulator();
  }
  void load_into_emulator(const std::string& path, bool show) override {
    if (w_.loadBuiltFile) w_.loadBuiltFile(path, show);
  }
  void external_entries(bool enabled) override {
    if (!w_.info_) return;
    w_.info_->sEXTERNAL_RUN_FILE = enabled && w_.session_ ? w_.session_->external_run_file() : std::string();
    w_.info_->enableExternalEntries(enabled);
  }

 private:
  frmMain& w_;
};

frmMain::~frmMain() {
  timerCompile->stop();
  if (assembler_) assembler_->report.listener = nullptr;
}

void frmMain::setCompiler(Assembler* assembler, frmInfo* info) {
  assembler_ = assembler;
  info_ = info;
  if (!info_) return;
  info_->isCompiling = [this] { return compiling(); };
  info_->stopCompile = [this] { stopCompile(); };
}

void frmMain::compile_and_build(bool bLOAD, bool bSHOW, bool) {
  if (compiling()) return;  // one compile at a time
  if (!assembler_) {
    if (bSHOW && showEmulator) showEmulator();
    return;
  }
  // The compile reads the bytes a save would write: a character the file cannot store stops it.
  if (!storable_in_file(editorText(txtInput), 0, "error compiling:")) return;
  CompileRequest request;
  request.text = sourceBytes();
  request.bLOAD = bLOAD;
  request.bSHOW = bSHOW;
  request.source_file = sOpenedFile_;
  CompileHooks hooks;
  hooks.listener = info_;
  hooks.hand_over = handOver_.get();
  session_ = std::make_unique<CompileSession>(*assembler_, folder_, std::move(request), hooks);
  compileCommandsEnabled(false);
  compileTick();
}

void frmMain::compileTick() {
  timerCompile->stop();
  if (!session_) return;
  // A question of the output step may run a modal box; the stopped timer keeps this from
  // running again inside it.
  const CompileSession::Result r = session_->run_for(std::chrono::milliseconds(20));
  if (r == CompileSession::Result::Running) {
    timerCompile->start();
    return;
  }
  // The status window's bar: full after a compile that ended without errors, else empty.
  if (info_) {
    if (r == CompileSession::Result::Finished && assembler_->report.lstErr.empty())
      info_->show_FULL_progress_bar();
    else
      info_->show_EMPTY_progress_bar();
  }
  compileEnded();
}

void frmMain::stopCompile() {
  if (session_) session_->cancel();
}

void frmMain::compileEnded() {
  session_.reset();
  compileCommandsEnabled(true);
  std::vector<std::function<void()>> pending;
  pending.swap(afterCompile_);
  for (auto& f : pending) f();
  if (closeAfterCompile_) {
    closeAfterCompile_ = false;
    close();
  }
}

void frmMain::whenIdle(std::function<void()> f) {
  if (compiling())
    afterCompile_.push_back(std::move(f));
  else
    f();
}

void frmMain::compileCommandsEnabled(bool enabled) {
  for (const char* name : {"mnuEmulate", "mnuCompile", "mnuCompileAndEmulate", "mnuCompileAndEmulate_2",
                           "cmdCompile_and_Emulate", "cmdCompile", "mnuFasm"})
    if (QAction* a = findChild<QAction*>(name)) a->setEnabled(enabled);
}

void frmMain::selectLine(int line) {
  QTextBlock block = txtInput->document()->findBlockByNumber(line);
  if (!block.isValid()) return;
  QTextCursor c(block);
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  txtInput->setTextCursor(c);
  txtInput->centerCursor();
  show_and_restore(this);
  activateWindow();
  txtInput->setFocus();
  keepSelectedLineClearOf(info_);
}

// The selected line, as wide as the editor shows it, in screen coordinates.
QRect frmMain::selectedLineRect() const {
  const QRect cursor = txtInput->cursorRect();
  const QPoint topLeft = txtInput->viewport()->mapToGlobal(QPoint(0, cursor.top()));
  return QRect(topLeft, QSize(txtInput->viewport()->width(), cursor.height()));
}

// A click on an error selects its line while the status window stays open: the editor scrolls
// the line above or below that window (where it has more room), and where it cannot scroll so far
// (a line near either end of the text), the status window moves off the line.
void frmMain::keepSelectedLineClearOf(QWidget* cover) {
  if (!cover || !cover->isVisible()) return;
  const QRect frame = expectedFrame(cover);
  QRect line = selectedLineRect();
  if (!frame.intersects(line)) return;
  const QRect view(txtInput->viewport()->mapToGlobal(QPoint(0, 0)), txtInput->viewport()->size());
  const int above = frame.top() - view.top(), below = view.bottom() - frame.bottom();
  const int target = above >= below ? view.top() + above / 2 : frame.bottom() + 1 + below / 2;
  QScrollBar* bar = txtInput->verticalScrollBar();
  if (line.height() > 0) bar->setValue(bar->value() + (line.center().y() - target) / line.height());
  line = selectedLineRect();
  if (!frame.intersects(line)) return;
  const QScreen* screen = cover->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QRect moved = frame;
  if (line.bottom() + 1 + frame.height() <= area.bottom() + 1)
    moved.moveTop(line.bottom() + 1);
  else
    moved.moveBottom(line.top() - 1);
  moveFrameTo(cover, clampFrame(moved, area).topLeft());
}

// The block commands work on the selected text's bytes: a character the file cannot store there
// stops them, and the text stays as it was.
void frmMain::commentBlock() { replaceSelection("comment block:", comment_block); }

void frmMain::uncommentBlock() { replaceSelection("uncomment block:", uncomment_block); }

void frmMain::replaceSelection(const std::string& heading, std::string (*change)(std::string_view)) {
  QTextCursor c = txtInput->textCursor();
  const QString selected = c.selectedText().replace(QChar::ParagraphSeparator, '\n');
  if (selected.isEmpty()) return;
  if (!storable_in_file(selected, txtInput->document()->findBlock(c.selectionStart()).blockNumber(), heading)) return;
  // A command that changes no character leaves the text as it is: not modified, no undo step.
  const std::string bytes = to_cp1252(selected), changed = change(bytes);
  if (changed == bytes) return;
  source_->replace(c, from_cp1252(changed));
}

// ---------------------------------------------------------------------------

void frmMain::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  if (compiling()) {
    // Never inside a compile: it stops first, and the window closes once it has unwound.
    closeAfterCompile_ = true;
    stopCompile();
    event->ignore();
    return;
  }
  if (!guardUnsaved()) {
    event->ignore();
    return;
  }
  closing_ = true;
  event->accept();
  if (closed) closed();
}

void frmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  frameLoading->move((width() - frameLoading->width()) / 2, (height() - frameLoading->height()) / 2);
}

}  // namespace zx
