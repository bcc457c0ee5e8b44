/*
 * Owns one instance of each debugger tool window, creating it on the first show and reusing it
 * after that. It wires the windows to each other, to the hook hub and to the flags window through
 * callbacks, and it clears those callbacks again in its destructor. closeToolWindows records, by
 * window type, the frame of each visible window it closes, and opened() reopens the next window of
 * that type there once. afterStep, memoryEditedBy and registerEdited pass a change on to every
 * open window that shows it.
 */
#include "tools/windows/tool_windows.h"

#include <QApplication>
#include <QPointer>

#include "cpu/hook_hub.h"
#include "cpu/windows/frm_flags.h"
#include "foundation/windows/placement.h"
#include "foundation/windows/show_window.h"
#include "tools/tool_text.h"
#include "tools/windows/frm_ascii_chars.h"
#include "tools/windows/frm_base_convertor.h"
#include "tools/windows/frm_evaluator.h"
#include "tools/windows/frm_extended_viewer.h"
#include "tools/windows/frm_flag_analyzer.h"
#include "tools/windows/frm_fpu.h"
#include "tools/windows/frm_memory.h"
#include "tools/windows/frm_stack.h"
#include "tools/windows/frm_stop_on_condition.h"
#include "tools/windows/frm_symbol_table_viewer.h"
#include "tools/windows/frm_vars.h"
#include "tools/windows/frm_write_bin_to_floppy.h"

#include <QLineEdit>
#include <typeinfo>

namespace zx {

ToolWindows::ToolWindows(Machine& m, HookHub& hub, const ProgramFolder& folder, frmFLAGS* flags)
    : m_(m), hub_(hub), folder_(folder), flags_(flags) {
  if (flags) flags->showFlagAnalyzer = [this] { showFlagAnalyzer(); };
  // The stop condition gets its expression parser, and an address parser that returns the linear
  // address or nullopt when the text does not parse.
  stop_.evaluate = [](std::string_view t) { return tools::evalFull(t); };
  stop_.resolveAddress = [](const Machine& mm, std::string_view t) -> std::optional<int32_t> {
    const auto a = tools::parse_address(mm, t);
    if (!a) return std::nullopt;
    return a->linear;
  };
  // The memory writers reach the stack window when a shown word changes, and a reset or a step
  // back over an FPU instruction reaches the FPU window.
  hub_.stackViewListener = [this](Machine&) {
    // The stack window is skipped while deferStackWrites is set and returns true.
    if (stack_ && !(deferStackWrites && deferStackWrites())) stack_->setStackView();
  };
  hub_.fpuListener = [this](Machine&) {
    if (fpu_) fpu_->showFPU_STATE();
  };
}

// Callbacks into this object are cleared before the windows go, so no hook or flags window calls
// into a destroyed ToolWindows; then each window still held is deleted.
ToolWindows::~ToolWindows() {
  hub_.stackViewListener = nullptr;
  hub_.fpuListener = nullptr;
  if (flags_) {
    flags_->showFlagAnalyzer = nullptr;
    flags_->analyzeFlags = nullptr;
  }
  for (QWidget* w : std::initializer_list<QWidget*>{analyzer_, fpu_, stack_, viewer_, memory_, stopWindow_, floppy_, symbols_, converter_, calculator_, ascii_, varsWindow_})
    delete w;
}

void ToolWindows::opened(ToolWindow* window, QWidget* from) {
  // Saved frames are keyed by the window's dynamic type, so a new instance of a closed type finds
  // its entry.
  const auto closed = closedWithEmulator_.find(typeid(*window));
  if (closed == closedWithEmulator_.end()) {
    window->opensBeside(from ? from : emulatorWindow.data());
    return;
  }
  // The saved frame is used once and then erased; later openings go beside the window they are
  // opened from, or beside the emulator window when none is given.
  openWhereItWas(window, closed->second);
  closedWithEmulator_.erase(closed);
}

frmFlagAnalyzer* ToolWindows::flagAnalyzer() const { return analyzer_; }
frmFPU* ToolWindows::fpu() const { return fpu_; }
frmStack* ToolWindows::stack() const { return stack_; }
frmExtendedViewer* ToolWindows::viewer() const { return viewer_; }
frmMemory* ToolWindows::memory() const { return memory_; }
frmStopOnCondition* ToolWindows::stopWindow() const { return stopWindow_; }
frmWriteBinToFloppy* ToolWindows::floppyWriter() const { return floppy_; }
frmBaseConvertor* ToolWindows::baseConverter() const { return converter_; }
frmEvaluator* ToolWindows::calculator() const { return calculator_; }
frmASCII_CHARS* ToolWindows::asciiChart() const { return ascii_; }
frmVars* ToolWindows::vars() const { return varsWindow_; }

void ToolWindows::showFlagAnalyzer() {
  if (!analyzer_) {
    analyzer_ = new frmFlagAnalyzer(m_);
    opened(analyzer_, flags_);
    // The flags window can ask for an analysis only while the analyzer exists; its onClosed
    // removes that link again.
    if (flags_) flags_->analyzeFlags = [this] {
      if (analyzer_) analyzer_->AnalyzeFlags();
    };
    analyzer_->onClosed = [this] {
      if (flags_) flags_->analyzeFlags = nullptr;
    };
  }
  analyzer_->DoShowMe();
}

void ToolWindows::showFPU() {
  if (!fpu_) {
    fpu_ = new frmFPU(m_);
    opened(fpu_);
  }
  fpu_->DoShowMe();
}

void ToolWindows::showStack() {
  if (!stack_) {
    stack_ = new frmStack(m_);
    opened(stack_);
    // Words opened from the stack make the viewer open beside the stack window.
    stack_->openInViewer = [this](uint16_t seg, uint16_t off) { showMemoryWordInViewer(seg, off, stack_); };
  }
  stack_->DoShowMe();
}

void ToolWindows::showExtendedViewer() {
  makeExtendedViewer(nullptr);
  viewer_->DoShowMe();
}

void ToolWindows::makeExtendedViewer(QWidget* from) {
  if (!viewer_) {
    viewer_ = new frmExtendedViewer(m_);
    opened(viewer_, from);
    auto& model = viewer_->model();
    // A register written in the viewer refreshes the register displays and the stack, since SS or
    // SP may have changed.
    model.onRegisterWritten = [this] {
      if (registersChanged) registersChanged();
      if (stack_) stack_->setStackView();
    };
    // A memory write selects the edited word in the stack window and refreshes the memory and
    // variables windows.
    model.onMemoryWritten = [this](uint16_t offset) {
      if (stack_) {
        stack_->selectEditedWord(offset);
        stack_->setStackView();
      }
      if (memory_) memory_->Update_List_or_Table();
      if (varsWindow_) varsWindow_->update_VAR_WINDOW();
    };
  }
}

// What the viewer watches is set before it shows: it opens at the size that shows it.
void ToolWindows::showRegisterInViewer(std::string_view name) {
  makeExtendedViewer(nullptr);
  viewer_->showRegister(name);
  viewer_->DoShowMe();
}

void ToolWindows::showMemoryWordInViewer(uint16_t segment, uint16_t offset, QWidget* from) {
  makeExtendedViewer(from);
  viewer_->watchMemory(QString::fromStdString(tools::hexText(segment, 4)),
                       QString::fromStdString(tools::hexText(offset, 4)));
  viewer_->DoShowMe();
}

void ToolWindows::showMemory(const std::string& address) { showMemoryWindow(address, QRect(), true); }

void ToolWindows::showMemoryWindow(const std::string& address, QRect place, bool activate) {
  // Cleared first, so a frame saved by closeMemoryWindow is used by one reopening only.
  memoryFrame_ = QRect();
  if (!memory_) {
    memory_ = new frmMemory(m_);
    opened(memory_);
    memory_->openInViewer = [this](uint16_t seg, uint16_t off) { showMemoryWordInViewer(seg, off, memory_); };
    memory_->memoryWritten = [this] { memoryEditedBy(memory_); };
    // An empty rect comes from showMemory, the rect saved at closing from reopenMemoryWindow.
    openWhereItWas(memory_, place);  // a window shown again, not a first opening
  }
  if (activate) memory_->DoShowMe();
  else showInactive(memory_);
  memory_->txtMemoryAddr->setText(QString::fromStdString(address));
  // The address is set on every call and shown right away, also on an existing window.
  memory_->EMITATE_ShowMemory_Click();
}

std::optional<std::string> ToolWindows::closeMemoryWindow() {
  if (!memory_) return std::nullopt;
  frmMemory* w = memory_;
  // Cleared first, so a later show creates a new window while this one is still closing.
  memory_ = nullptr;  // the window deletes itself later (it may be handling the key that loads)
  const std::string address = w->txtMemoryAddr->text().toStdString();
  // Frame and keyboard focus are recorded only when the window is visible; a hidden window reopens
  // at default placement without the keyboard.
  memoryFrame_ = w->isVisible() ? expectedFrame(w) : QRect();
  memoryHadKeyboard_ = w->isVisible() && QApplication::activeWindow() == w;
  w->close();
  return address;
}

void ToolWindows::reopenMemoryWindow(const std::string& address) {
  showMemoryWindow(address, memoryFrame_, memoryHadKeyboard_);
}

void ToolWindows::showStopOnCondition(const std::string& emulatorAddressText) {
  if (!stopWindow_) {
    // The emulator's address text is used only when the window is created.
    stopWindow_ = new frmStopOnCondition(m_, stop_, QString::fromStdString(emulatorAddressText));
    opened(stopWindow_);
  }
  stopWindow_->DoShowMe();
}

void ToolWindows::showWriteBinToFloppy(const std::string& openedExecutable, QWidget* owner) {
  // Nothing opens until the owner has provided floppyServices.
  if (!floppyServices) return;
  const bool fresh = !floppy_;
  if (fresh) {
    floppy_ = new frmWriteBinToFloppy(*floppyServices, [this](const std::string& path) {
      return loadBinaryAt0100 && loadBinaryAt0100(path);
    }, owner);
    floppy_->focusEmulator = [this] {
      if (focusEmulator) focusEmulator();
    };
    floppy_->afterWrite = [this] {
      // After a load the registers changed and every open window is refreshed as after a step.
      if (registersChanged) registersChanged();
      afterStep();
    };
  }
  sizeBeforeMade(floppy_);
  floppy_->show();
  // Centred only the first time, after show() so its size is final; later shows keep the position
  // the user left it at.
  if (fresh) floppy_->centreOnOwner();  // once shown, at its final size
  showActivated(floppy_);
  // Setting the path each time also refreshes the size label.
  floppy_->txtPathToBinFile->setText(QString::fromStdString(openedExecutable));
}

void ToolWindows::showSymbolTable(const std::string& path) {
  if (!symbols_) {
    symbols_ = new frmSymbolTableViewer;
    opened(symbols_);
  }
  // A missing file leaves the window created but not shown.
  symbols_->DoShowMe_with_SYMBOL_TABLE(path);
}

void ToolWindows::showBaseConverter(QWidget* from) {
  if (!converter_) {
    converter_ = new frmBaseConvertor;
    opened(converter_, from);
  }
  converter_->DoShowMe();
}

void ToolWindows::showCalculator(QWidget* from) {
  if (!calculator_) {
    calculator_ = new frmEvaluator;
    opened(calculator_, from);
  }
  calculator_->DoShowMe();
}

void ToolWindows::showAsciiChart(QWidget* from) {
  if (!ascii_) {
    ascii_ = new frmASCII_CHARS;
    opened(ascii_, from);
  }
  ascii_->DoShowMe();
}

void ToolWindows::showVars() {
  if (!varsWindow_) {
    // The load address is read at each use, 0 while programLoadAddress is unset.
    varsWindow_ = new frmVars(m_, vars_, [this] { return programLoadAddress ? programLoadAddress() : 0; });
    opened(varsWindow_);
    varsWindow_->selectMemory = [this](int32_t first, int32_t last) {
      if (selectMemoryYellow) selectMemoryYellow(first, last);
    };
    varsWindow_->memoryWritten = [this] { memoryEditedBy(varsWindow_); };
  }
  varsWindow_->DoShowMe();
}

void ToolWindows::load_SYMBOL_TABLE_from_FILE(const std::string& programPath) {
  // The list is refreshed only when the symbol file loaded and the window exists.
  if (vars_.load_SYMBOL_TABLE_from_FILE(programPath) && varsWindow_) varsWindow_->update_VAR_WINDOW();
}

void ToolWindows::screenFontChanged() {
  if (ascii_) ascii_->draw_ascii();
}

void ToolWindows::closeToolWindows() {
  const auto close = [this](QWidget* w) {
    if (!w) return;
    // Only visible windows leave a frame behind for their next opening.
    if (w->isVisible()) closedWithEmulator_[typeid(*w)] = expectedFrame(w);
    w->close();
  };
  close(stack_);
  // The FPU window is only hidden: it stays alive and records no frame.
  if (fpu_) fpu_->hide();
  close(analyzer_);
  close(varsWindow_);
  close(viewer_);
  close(memory_);
  close(stopWindow_);
}

// Runs after each step, so every open window shows the new machine state.
void ToolWindows::afterStep() {
  if (stack_) stack_->setStackView();
  if (viewer_) viewer_->update_info();
  if (fpu_) fpu_->showFPU_STATE();
  if (memory_) memory_->Update_List_or_Table();
  if (varsWindow_) varsWindow_->update_VAR_WINDOW();
}

void ToolWindows::memoryEditedBy(QWidget* writer) {
  // The window that made the edit is skipped, as it refreshes itself; the viewer is always
  // updated.
  if (varsWindow_ && writer != varsWindow_) varsWindow_->update_VAR_WINDOW();
  if (memory_ && writer != memory_) memory_->Update_List_or_Table();
  if (viewer_) viewer_->update_info();
}

void ToolWindows::registerEdited(std::string_view name16) {
  if (viewer_) viewer_->showRegister_if_selected(name16);
  // The stack view depends only on SS and SP, so other registers leave it alone.
  if (stack_ && (name16 == "SS" || name16 == "SP")) stack_->setStackView();
}

}  // namespace zx
