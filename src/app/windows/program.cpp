#include "app/windows/program.h"

#include <QApplication>
#include <QPlainTextEdit>

#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "display/windows/frm_screen.h"
#include "emulator/windows/frm_emulation.h"
#include "foundation/convert.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/windows/frame_extents.h"
#include "foundation/windows/placement.h"
#include "ide/examples.h"
#include "ide/windows/frm_info.h"
#include "ide/windows/frm_main.h"
#include "platform/expr.h"
#include "platform/fpu/fennolit.h"
#include "tools/windows/tool_windows.h"

namespace zx {

namespace fs = std::filesystem;

Program::Program(const ProgramFolder& folder, fs::path launchDir)
    : folder_(folder),
      launchDir_(std::move(launchDir)),
      hooksInstalled_((machine_.setHooks(&hub_), true)),
      display_(machine_),
      services_(machine_, display_, folder_),
      emu_(services_, hub_),
      front_(emu_, tools_) {
  front_.installHotKeys();
  installWindowPlacement();
}

Program::~Program() {
  // The windows first (they point at the machine), the most recently loaded first.
  toolWindows_.reset();
  emulation_.reset();
  alu_.reset();
  flags_.reset();
  info_.reset();
  editor_.reset();
  screen_.reset();
}

// ---- start-up ------------------------------------------------------------------------------------

void Program::setProgramSettings() {
  machine_.sPORT_FILE = folder_.port_file().string();
  seed_random_from_clock();
}

void Program::makeProgramFolderCurrent() { fs::current_path(folder_.root()); }

void Program::message(const std::string& text) { prompter().message(text, ""); }

void Program::initExpressionAnalyser() { kelb_init_analyser(); }

void Program::initFloatingPoint() {
  std::int32_t a = 0, b = 0;
  Fennolit_T(a, b);
}

void Program::buildAssemblerTables() { assembler_ = std::make_unique<Assembler>(); }

void Program::loadScreen() { screen_ = std::make_unique<frmScreen>(display_); }

void Program::setOutputFolder() {}  // the program folder knows it (output/)

void Program::initOutputBuffer() {
  if (assembler_) assembler_->init_output_buffer();
}

void Program::showEditor() {
  // Centred on the screen: the program knows where its text is when it places the other windows.
  centreOn(editor_.get(), nullptr);
  keepClear(editor_->txtInput, Kept::Text);
  editor_->show();
  // Shown as the program starts, perhaps while a window manager is still taking the screen.
  seeMapped(editor_.get());
  // A message said before any window was up (what an emulator that ran on this program folder
  // before left, found as the machine is made) stays in front of the first window the user sees.
  messages_.own_unowned(editor_.get());
}

void Program::initStepBack() { emu_.stepBack.Init_Step_Back(); }

void Program::createVirtualDrives() { fs::create_directories(folder_.vdrive_dir()); }

void Program::dispatchCommandLine(const std::string& text) {
  if (!text.empty()) PROCESS_CMD_Line(text, commandLineTargets());
}

CommandLineTargets Program::commandLineTargets() {
  CommandLineTargets targets;
  targets.launch_dir = launchDir_;
  targets.program_dir = folder_.root();
  targets.open_in_editor = [this](const std::string& path) {
    if (editor_) editor_->openSourceFile(path);
  };
  targets.load_in_emulator = [this](const std::string& path, bool) { loadInEmulator(path); };
  return targets;
}

void Program::loadInEmulator(const std::string& path) {
  showEmulator();
  front_.load(path);
  showEmulator();  // in front of the windows that the load brought back
}

void Program::showEmulator() {
  if (emulation_) emulation_->DoShowMe();
}

void Program::loadEditor() {
  editor_ = std::make_unique<frmMain>(folder_);
  info_ = std::make_unique<frmInfo>(editor_.get());
  frmMain& editor = *editor_;
  editor.setCompiler(assembler_.get(), info_.get());
  editor.clearTerminated = [this] { machine_.bTERMINATED = false; };
  // The compile has shown the emulator; it comes to the front again after the windows that the
  // load brought back (the memory window).
  editor.loadBuiltFile = [this](const std::string& path, bool show) {
    front_.load(path);
    if (show) showEmulator();
  };
  editor.showEmulator = [this] { showEmulator(); };
  editor.loadInEmulator = [this](const std::string& path, bool) { loadInEmulator(path); };
  // Opened from the editor's menus: beside the editor.
  editor.showEvaluator = [this] {
    if (toolWindows_) toolWindows_->showCalculator(editor_.get());
  };
  editor.showBaseConverter = [this] {
    if (toolWindows_) toolWindows_->showBaseConverter(editor_.get());
  };
  editor.showAsciiChart = [this] {
    if (toolWindows_) toolWindows_->showAsciiChart(editor_.get());
  };
  // Closing the editor ends the program.
  editor.closed = [this] { END_PROGRAM(*this, false); };

  info_->focusEditor = [this] { show_and_restore(editor_.get()); };
  info_->selectEditorLine = [this](int line) { editor_->selectLine(line); };
  // A dropped file opens once a compile that its drop stopped has unwound.
  info_->processCommandLine = [this](const std::string& path) {
    editor_->whenIdle([this, path] { PROCESS_CMD_Line(path, commandLineTargets()); });
  };

  messages_.set_known_window(MessageOwner::Kind::None, editor_.get());
  messages_.set_known_window(MessageOwner::Kind::Status, info_.get());
  front_.windowSlots.openSourceFile = [this](const std::string& path) {
    editor_->whenIdle([this, path] {
      show_and_restore(editor_.get());
      editor_->activateWindow();
      editor_->openSourceFile(path);
    });
  };
}

void Program::loadEmulator() {
  flags_ = std::make_unique<frmFLAGS>(machine_, hub_);
  alu_ = std::make_unique<frmALU>(machine_, hub_);
  emulation_ = std::make_unique<frmEmulation>(front_, *screen_, *flags_, *alu_);
  frmEmulation& emulation = *emulation_;

  // The debugger tool windows: what the emulator window's core and buttons reach of them.
  toolWindows_ = std::make_unique<ToolWindows>(machine_, hub_, folder_, flags_.get());
  ToolWindows& toolWindows = *toolWindows_;
  toolWindows.emulatorWindow = &emulation;  // the window they are opened from
  tools_.registersShown = [&toolWindows] { toolWindows.afterStep(); };
  toolWindows.deferStackWrites = [&emulation] { return emulation.deferToolWindows(); };
  tools_.checkCondition = [&toolWindows, this] {
    StopCondition& c = toolWindows.stopCondition();
    if (c.bFRM_STOP_ON_CONDITION_LOADED) c.checkCondition(machine_);
  };
  tools_.registerEdited = [&toolWindows](const std::string& r) { toolWindows.registerEdited(r); };
  tools_.extendedViewer_showRegister = [&toolWindows](const std::string& r) { toolWindows.showRegisterInViewer(r); };
  tools_.extendedViewer_showMemory = [&toolWindows](uint16_t s, uint16_t o) {
    toolWindows.showMemoryWordInViewer(s, o);
  };
  toolWindows.registersChanged = [this] { front_.registers.show_Registers(); };
  // The variables lie where the loader placed the program.
  toolWindows.programLoadAddress = [this] { return emu_.lPROG_LOADED_AT_ADR; };
  // A variable clicked in the variables window is marked in the memory pane.
  toolWindows.selectMemoryYellow = [this](int32_t first, int32_t last) {
    front_.selectVariableBytes(first, last);
  };
  emulation.openers.showVars = [&toolWindows] { toolWindows.showVars(); };
  emulation.openers.showStack = [&toolWindows] { toolWindows.showStack(); };
  front_.windowSlots.load_SYMBOL_TABLE_from_FILE = [&toolWindows](const std::string& path) {
    toolWindows.load_SYMBOL_TABLE_from_FILE(path);
  };
  emulation.openers.showFPU = [&toolWindows] { toolWindows.showFPU(); };
  emulation.openers.showStopOnCondition = [&toolWindows, this] {
    toolWindows.showStopOnCondition(front_.memory.addressText());
  };
  emulation.openers.showMemoryAt = [&toolWindows](const std::string& a) { toolWindows.showMemory(a); };
  // A load closes the memory window and opens it again at its address afterwards.
  front_.windowSlots.closeMemoryWindow = [&toolWindows] { return toolWindows.closeMemoryWindow(); };
  front_.windowSlots.reopenMemoryWindow = [&toolWindows](const std::string& a) { toolWindows.reopenMemoryWindow(a); };
  emulation.openers.closeToolWindows = [&toolWindows] { toolWindows.closeToolWindows(); };
  emulation.openers.showCalculator = [&toolWindows] { toolWindows.showCalculator(); };
  emulation.openers.showBaseConverter = [&toolWindows] { toolWindows.showBaseConverter(); };
  emulation.openers.showAsciiChart = [&toolWindows] { toolWindows.showAsciiChart(); };
  toolWindows.floppyServices = &services_;
  toolWindows.loadBinaryAt0100 = [this](const std::string& path) { return front_.loadBinaryAt0100(path); };
  emulation.openers.showWriteBinToFloppy = [&toolWindows, &emulation](const std::string& path) {
    toolWindows.showWriteBinToFloppy(path, &emulation);
  };
  toolWindows.focusEmulator = [&emulation] { show_and_restore(&emulation); };
  emulation.openers.exampleCaption = [](int i) { return example_caption(i); };
  emulation.openers.openExample = [this](int i) {
    show_and_restore(editor_.get());
    editor_->mnuSample_CLICK_from_Emulator(i);
  };
  screen_->onFontChanged = [&toolWindows] { toolWindows.screenFontChanged(); };

  messages_.set_known_window(MessageOwner::Kind::Emulator, &emulation);
  messages_.set_hot_key_hook([this](int key, int shift) { front_.process_HotKey(key, shift); });
  screen_->onUserClose = [this] { front_.screenClosedByUser(); };
  emulation.showEditor = [this] { show_and_restore(editor_.get()); };
  front_.windowSlots.startDebugExe = [this] {
    const std::string error = start_debug_exe(emu_.sOpenedExecutable, prompter());
    if (!error.empty()) mbox("debug.exe: " + error, MessageOwner::status());
  };

  emulation.Form_Load();  // processor reset, machine set-up, panes at 0050:0000
}

// ---- shut-down -----------------------------------------------------------------------------------

void Program::closeAllVirtualFiles() { CLOSE_ALL_VIRTUAL_FILES(services_); }

void Program::freeStepBack() {}  // the history is freed with the emulator

void Program::resetLineMap() {
  if (assembler_) assembler_->reset_code_selector();
}

void Program::freeArrays() {
  if (assembler_) {
    assembler_->clear_primary_symbols();
    assembler_->clear_pass_symbols();
  }
}

void Program::freeDisassembly() { front_.disassembly.free_disassembly_memory(); }

void Program::resetDosMemoryBlocks() { reset_DOS_MEMORY_BLOCKS(services_); }

void Program::unloadWindows() {
  if (toolWindows_) toolWindows_->closeToolWindows();
  if (emulation_) {
    emulation_->allowUnload();
    emulation_->close();
  }
  if (alu_) alu_->close();
  if (flags_) flags_->unloadForGood();
  if (info_) info_->hide();
  if (screen_) {
    screen_->allowUnload();
    screen_->close();
  }
  messages_.clear();
}

void Program::endProcess() {
  ended_ = true;
  QApplication::quit();
}

}  // namespace zx
