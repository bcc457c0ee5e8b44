/*
 * Runs the program's start-up steps in a fixed order on a StartupHost, and its shut-down through
 * END_PROGRAM. Each start-up step is wrapped so that an exception it throws is swallowed and the
 * next step still runs. Unless a custom memory map file is present, the vector table and BIOS
 * images are checked before the steps that need them. A missing image is reported, the process is
 * ended and Main returns Ended.
 */
#include "ide/startup.h"

#include <filesystem>

#include "foundation/lang.h"

namespace zx {

namespace fs = std::filesystem;

namespace {

template <class F>
void step(F&& f) {
  try {
    f();
  } catch (...) {
    // A failing start-up step is skipped without a message.
  }
}

// True only for a regular file. A missing path or a failed look reads as false through the
// error_code overload, so nothing is thrown.
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

StartupResult Main(StartupHost& host, const ProgramFolder& folder, const std::string& commandLine) {
  step([&] { host.setProgramSettings(); });
  step([&] { host.makeProgramFolderCurrent(); });

  // The machine's set-up images; a custom memory map names its own files instead.
  const bool customMap = present(folder.custom_memory_map_file());
  if (!customMap && !present(folder.vector_table_file())) {
    step([&] { host.message(cMT("file not found:") + " " + folder.vector_table_file().string()); });
    // Both flags are set, so the emulated files are not closed but every freeing step runs. The
    // BIOS case below only ends the process.
    END_PROGRAM(host, true, true);
    return StartupResult::Ended;
  }
  step([&] { host.initExpressionAnalyser(); });
  if (!customMap && !present(folder.bios_file())) {
    step([&] { host.message(cMT("file not found:") + " " + folder.bios_file().string()); });
    step([&] { host.endProcess(); });
    return StartupResult::Ended;
  }
  step([&] { host.initFloatingPoint(); });

  step([&] { host.buildAssemblerTables(); });
  step([&] { host.loadScreen(); });
  step([&] { host.setOutputFolder(); });
  step([&] { host.loadEditor(); });
  step([&] { host.loadEmulator(); });
  step([&] { host.initOutputBuffer(); });
  step([&] { host.sizeVariableRows(); });
  step([&] { host.showEditor(); });
  step([&] { host.initStepBack(); });
  step([&] { host.createVirtualDrives(); });
  step([&] { host.dispatchCommandLine(commandLine); });
  return StartupResult::Running;
}

void END_PROGRAM(StartupHost& host, bool bSKIP_FILE_CLOSE, bool bINIT_FAILED) {
  try {
    // The emulated files are closed only when neither flag is set.
    if (!bSKIP_FILE_CLOSE && !bINIT_FAILED) host.closeAllVirtualFiles();
    host.freeStepBack();
    host.resetLineMap();
    host.freeArrays();
    host.freeDisassembly();
    host.resetDosMemoryBlocks();
    host.unloadWindows();
  } catch (...) {
    // A failure ends the process at once.
  }
  // In its own try, so the process is still ended when an earlier shut-down step throws.
  try {
    host.endProcess();
  } catch (...) {
  }
}

}  // namespace zx
