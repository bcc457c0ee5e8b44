// Machine set-up: the drive and output folders, the vector table and BIOS images or a custom
// memory map, the floppy count in the equipment byte, and the reset of the emulator and its
// memory.
#include <sstream>
#include <system_error>

#include "cpu/executor.h"
#include "emulator/emulator.h"
#include "emulator/text_util.h"
#include "foundation/lang.h"
#include "foundation/line_end.h"
#include "foundation/messages.h"
#include "services/dos_drives.h"
#include "services/floppy.h"

namespace fs = std::filesystem;

namespace zx {

void Emulator::start_emulator() {
  try {
    make_drive_folders();
    machine.bTERMINATED = true;
    bRUN_UNTIL = false;
    bDIS_LIST_ENABLED = true;
    load_system_images();
    view_->clearMemoryPane();
    view_->show_memory(0x500);
    view_->disassemble_FROM(0x500);
    caption = sEMULATOR_CAPTION;
    view_->captionChanged(caption);
    count_virtual_floppies();
    view_->Reset_registers_highlight();
    stepBack.ResetStepBackRecording();
  } catch (...) {
  }
}

void Emulator::make_drive_folders() {
  // The folders that a program's plain names reach after a reset (C:\MYBUILD is the output
  // folder, drive C the folder of its root) exist from the start, not only after a compile.
  // A failure (a file in the way) is left to the DOS services, which report their own.
  std::error_code ec;
  fs::create_directories(folder.output_dir(), ec);
  fs::create_directories(drive_folder(services, 2), ec);
}

void Emulator::load_system_images() {
  if (LOAD_CUSTOM_MEMORY_MAP()) return;
  try {
    const fs::path vectors = folder.vector_table_file(), bios = folder.bios_file();
    if (!file_exists_regular(vectors)) {
      mbox(cMT("file not found:") + " " + vectors.string(), MessageOwner::emulator());
      return;
    }
    view_->busy(true);
    bDIS_LIST_ENABLED = false;
    load_file_at_address(0, vectors);
    if (!file_exists_regular(bios)) {
      mbox(cMT("file not found:") + " " + bios.string(), MessageOwner::emulator());
      view_->busy(false);
      bDIS_LIST_ENABLED = true;
      return;
    }
    load_file_at_address(0xF4000, bios);
    view_->busy(false);
    bDIS_LIST_ENABLED = true;
    machine.hooks->CLOSE_ALL_VIRTUAL_FILES(machine);
  } catch (const std::exception& e) {
    view_->busy(false);
    bDIS_LIST_ENABLED = true;
    mbox("emulator setup error: " + emu::lower(e.what()), MessageOwner::emulator());
  }
}

bool Emulator::file_exists_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool Emulator::LOAD_CUSTOM_MEMORY_MAP() {
  bNO_SYS_INFO = false;
  display.bNO_SYS_INFO = false;
  bCUSTOM_MEMORY_MAP_LOADED = false;
  const auto text = read_regular_file(folder.custom_memory_map_file(), 1 << 20);
  if (!text) return false;
  view_->busy(true);
  bDIS_LIST_ENABLED = false;
  // Cut by the one line-end rule (CR LF, LF or a lone CR).
  std::vector<std::string> lines;
  for_each_line(*text, [&](std::string_view line, LineEnd) { lines.emplace_back(line); });
  for (const std::string& line : lines) {
    const std::string t = emu::trim(line);
    if (!t.empty() && t[0] == ';') continue;
    const auto dash = line.find('-');
    if (dash != std::string::npos) {
      const std::string addressText = emu::trim(line.substr(0, dash));
      const std::string name = emu::trim(line.substr(dash + 1));
      const auto address = emu::segOffOrLinear(addressText);
      if (!address) {
        mbox("Error LOAD_CUSTOM_MEMORY_MAP: " +
                 emu::lower("the address \"" + addressText +
                            "\" is not SEG:OFF or one value of 1 to 4 hexadecimal digits"),
             MessageOwner::emulator());
        view_->busy(false);
        bDIS_LIST_ENABLED = true;
        return false;
      }
      const fs::path p = folder.resolve(name);
      if (file_exists_regular(p)) load_file_at_address(*address, p);
      else mbox(cMT("file not found:") + " " + p.string());
    } else if (emu::upper(line).find("NO_SYS_INFO") != std::string::npos) {
      bNO_SYS_INFO = true;
      display.bNO_SYS_INFO = true;
    }
  }
  bCUSTOM_MEMORY_MAP_LOADED = true;
  view_->busy(false);
  bDIS_LIST_ENABLED = true;
  mbox(cMT("custom memory map is loaded successfully."));
  return true;
}

bool Emulator::load_file_at_address(int32_t address, const fs::path& path) {
  const auto data = read_regular_file(path, MEMORY_SIZE + 1);
  if (!data) {
    mbox(cMT("file not found:") + " " + path.string());
    return false;
  }
  copyToMemory(address, reinterpret_cast<const uint8_t*>(data->data()),
               static_cast<int32_t>(data->size()));
  return true;
}

void Emulator::count_virtual_floppies() {
  byteFLOPPY_COUNT = 0;
  // A drive is an image that INT 13h can use: a regular file, not a link (services/floppy.h).
  for (int n = 0; n < 4 && floppy_image_usable(folder.floppy_file(n)); ++n) ++byteFLOPPY_COUNT;
  updateMemory_at_410_and_floppy_menus();
}

void Emulator::updateMemory_at_410_and_floppy_menus() {
  if (bNO_SYS_INFO) return;
  if (byteFLOPPY_COUNT > 0) {
    const uint8_t old = machine.mREAD_BYTE(0x410);
    machine.mWRITE_BYTE(0x410, static_cast<uint8_t>((old & 0x3F) | ((byteFLOPPY_COUNT - 1) << 6)));
  } else {
    mbox("cannot find FLOPPY_0 file!", MessageOwner::emulator());
  }
}

void Emulator::stopEverything() {
  machine.bSTOP_EVERYTHING = true;
  view_->stopRunForLoad();
  cancel_service_waits(services);
  display.cancelInputWait();
  display.iKB_BUFFER_COUNT = 0;
  display.show_uKB_BUFFER();
  display.bFIRST_TIME_SHOW_SCREEN = true;
  display.setDefaultCursorType();
}

void Emulator::mnuResetEmulator_and_RAM_Click() {
  try {
    stopEverything();
    Reset_CPU_State(machine);
    view_->show_Registers();
    machine.mCLEAR_RAM();
    start_emulator();
    display.set_VIDEO_MODE(3);
    display.clearScreen();
    display.iKB_BUFFER_COUNT = 0;
    display.show_uKB_BUFFER();
  } catch (...) {
  }
}

void Emulator::cmdReset_Click() {
  mnuResetEmulator_and_RAM_Click();
  if (!sOpenedExecutable.empty()) reload();
}

}  // namespace zx
