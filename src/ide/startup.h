#pragma once
// Start-up and shut-down of the program, as ordered step lists without windows.
//
// Main runs the start-up steps in their order on a StartupHost, which does the work (start-up
// fills it with the real machine and windows; tests with a recording fake). Every step runs by
// itself: a step that fails is skipped without a message and the next one runs.
//
// The program folder must hold the machine's set-up images, the vector table and the BIOS
// (unless a custom memory map replaces both). A missing vector table is reported as
// "file not found: <path>" and the program ends through END_PROGRAM with the emulated files
// left alone; a missing BIOS image is reported likewise and the program ends at once.
//
// The command line is dispatched last, once step back and the virtual drives exist, so a
// program named there loads into a machine that is ready for it.
//
// END_PROGRAM: close the emulated DOS files (unless told to skip it), free the step-back
// history, the line map, the program-wide arrays, the disassembly buffers and the DOS memory
// blocks, unload the windows from the most recently loaded down to the second loaded, and end
// the process. A failing step ends the process at once. The editor calls it only once no
// compile runs any more.
#include <string>

#include "foundation/program_folder.h"

namespace zx {

class StartupHost {
 public:
  virtual ~StartupHost() = default;

  // ---- start-up, in this order ----
  // 1: the external editor, the text extensions, the port and request files; flags false.
  virtual void setProgramSettings() = 0;
  // 2: the program folder becomes the current folder.
  virtual void makeProgramFolderCurrent() = 0;
  // A message box with an OK button (the two "file not found" messages).
  virtual void message(const std::string& text) = 0;
  // 3, 4: the expression analyser and the floating-point unit are initialised.
  virtual void initExpressionAnalyser() = 0;
  virtual void initFloatingPoint() = 0;
  // 5, 6: the assembler's tables.
  virtual void buildAssemblerTables() = 0;
  // 7: the screen window, loaded hidden, with the text page at B8000h.
  virtual void loadScreen() = 0;
  // 8: the output folder.
  virtual void setOutputFolder() = 0;
  // 9, 10: the editor window, then the emulator window (hidden; its loading prepares the machine).
  virtual void loadEditor() = 0;
  virtual void loadEmulator() = 0;
  // 11, 12: the output buffer; the variable rows 0..10.
  virtual void initOutputBuffer() = 0;
  virtual void sizeVariableRows() = 0;
  // 13: the editor window is shown, the first window the user sees.
  virtual void showEditor() = 0;
  // 14, 15: step back; the virtual-drive folder (created when missing).
  virtual void initStepBack() = 0;
  virtual void createVirtualDrives() = 0;
  // 16: the file named on the command line (text without the program name).
  virtual void dispatchCommandLine(const std::string& text) = 0;

  // ---- shut-down, in this order ----
  virtual void closeAllVirtualFiles() = 0;
  virtual void freeStepBack() = 0;
  virtual void resetLineMap() = 0;
  virtual void freeArrays() = 0;
  virtual void freeDisassembly() = 0;
  virtual void resetDosMemoryBlocks() = 0;
  // The loaded windows, most recently loaded first, down to the second loaded.
  virtual void unloadWindows() = 0;
  // Ends the process (the event loop ends; nothing else runs).
  virtual void endProcess() = 0;
};

// The outcome of start-up.
enum class StartupResult {
  Running,  // the program runs on window events until the editor closes
  Ended,    // a required file is missing: the process was ended
};

// The start-up steps on `host`. `commandLine` is the text after the program name ("" for none).
StartupResult Main(StartupHost& host, const ProgramFolder& folder, const std::string& commandLine);

// The shut-down. `bINIT_FAILED` is set when start-up found a required file missing.
void END_PROGRAM(StartupHost& host, bool bSKIP_FILE_CLOSE, bool bINIT_FAILED = false);

}  // namespace zx
