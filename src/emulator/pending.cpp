// Operations still being written: they do nothing yet.
#include "emulator/emulator.h"

namespace zx {
void Emulator::start_emulator() {}
void Emulator::load_system_images() {}
bool Emulator::LOAD_CUSTOM_MEMORY_MAP() { return false; }
bool Emulator::load_file_at_address(int32_t, const std::filesystem::path&) { return false; }
void Emulator::count_virtual_floppies() {}
void Emulator::updateMemory_at_410_and_floppy_menus() {}
void Emulator::mnuResetEmulator_and_RAM_Click() {}
void Emulator::loadFILEtoEMULATE(std::string, bool, bool) {}
bool Emulator::loadBinaryExecutable(const std::string&, uint16_t, uint16_t, bool, int32_t, bool) { return false; }
bool Emulator::loadEXEfile(const std::string&, uint16_t) { return false; }
void Emulator::set_PSP_command_tail(const std::string&, uint16_t, uint16_t) {}
bool Emulator::load_BININFO_segment_offset(const std::filesystem::path&, uint16_t&, uint16_t&) { return false; }
bool Emulator::load_BININFO_all_registers(const std::filesystem::path&) { return false; }
std::optional<int32_t> Emulator::get_address_from_str(const std::string&) { return std::nullopt; }
bool Emulator::load_BINF_MEM_records(const std::string&) { return false; }
void Emulator::Reset_Before_Load_Anything() {}
void Emulator::Set_After_Load() {}
void Emulator::setCommandLineParameters() {}
bool Emulator::mnuSaveCurrentState_Click() { return false; }
bool Emulator::mnuLoadPreviousState_Click() { return false; }
bool Emulator::saveState(const std::filesystem::path&) { return false; }
bool Emulator::loadState(const std::filesystem::path&) { return false; }
}  // namespace zx
