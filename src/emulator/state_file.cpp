// The emulator state file: memory, registers, flags, video mode and page, program path.
#include <cstring>

#include "cpu/flags_register.h"
#include "emulator/emulator.h"
#include "emulator/text_util.h"
#include "foundation/lang.h"
#include "foundation/messages.h"
#include "platform/file_save.h"

namespace fs = std::filesystem;

namespace zx {

namespace {

// The registers start after the memory image and the four marker bytes that saveState writes;
// loadState skips the marker by starting its reads here.
constexpr std::size_t REGS_AT = MEMORY_SIZE + 4;
// The flags start after eight byte registers and nine 16-bit words, which take 8 + 18 bytes.
constexpr std::size_t FLAGS_AT = REGS_AT + 8 + 18;
// The name follows the flags word, the graphics byte, the video mode byte and the four-byte page
// base. A file that ends here has no name and still loads.
constexpr std::size_t NAME_AT = FLAGS_AT + 2 + 1 + 1 + 4;

// Only modes 0 to 3, 0x12 and 0x13 pass. A file with any other mode is refused before anything
// changes.
bool supportedMode(uint8_t mode) { return mode <= 3 || mode == 0x12 || mode == 0x13; }

}  // namespace

bool Emulator::saveState(const fs::path& p) {
  // The buffer is zero-filled, so a name shorter than 257 bytes is followed by NULs, and loadState
  // cuts the name at the first of them.
  std::string data(STATE_FILE_SIZE, '\0');
  std::memcpy(data.data(), machine.MEMORY.get(), MEMORY_SIZE);
  std::size_t at = MEMORY_SIZE;
  for (uint8_t b : {0x00, 0xAB, 0xCD, 0xEF}) data[at++] = static_cast<char>(b);
  const Machine& m = machine;
  for (uint8_t b : {m.AL, m.AH, m.BL, m.BH, m.CL, m.CH, m.DL, m.DH}) data[at++] = static_cast<char>(b);
  // Each word is written little-endian, low byte first: -2 (0xFFFE) is written as FE FF. The
  // unsigned cast keeps the sign out of the shift.
  auto putWord = [&](int16_t w) {
    data[at++] = static_cast<char>(w & 0xFF);
    data[at++] = static_cast<char>((static_cast<uint16_t>(w) >> 8) & 0xFF);
  };
  for (int16_t w : {m.DS, m.ES, m.SI, m.DI, m.BP, m.CS, m.IP, m.SS, m.SP}) putWord(w);
  putWord(getFLAGS_REGISTER16(m));
  data[at++] = static_cast<char>(m.bGRAPHICS_MODE ? 0xFF : 0x00);
  data[at++] = static_cast<char>(display.uVIDEO_MODE);
  const auto base = static_cast<uint32_t>(m.lVIDEO_PAGE_BASE);
  // The page base also goes low byte first: 0x12345678 becomes 78 56 34 12, which loadState
  // rebuilds in the same order.
  for (int i = 0; i < 4; ++i) data[at++] = static_cast<char>((base >> (8 * i)) & 0xFF);
  // A name of 257 bytes or more is cut to 257 and then has no NUL in the file, so loadState keeps
  // all 257 bytes.
  std::memcpy(data.data() + at, sOpenedExecutable.data(), std::min<std::size_t>(257, sOpenedExecutable.size()));

  // The new file replaces the old one only once it is complete.
  bDIS_LIST_ENABLED = false;
  view_->busy(true);
  // Written as any whole file is: complete beside the old one before it takes the name, never
  // through a link or into anything placed at a temporary name.
  const std::string error = host::write_whole_file(p.c_str(), data);
  view_->busy(false);
  bDIS_LIST_ENABLED = true;
  if (!error.empty()) {
    // On failure the lowered error and the path are shown, and returning false stops
    // mnuSaveCurrentState_Click before its confirmation box.
    prompter().message(emu::lower(error) + "\r\n" + p.string(), "");
    return false;
  }
  return true;
}

bool Emulator::mnuSaveCurrentState_Click() {
  const fs::path p = folder.emulator_state_file();
  if (!saveState(p)) return false;
  mbox(" " + cMT("saved to:") + "\r\n" + p.string(), MessageOwner::emulator());
  return true;
}

bool Emulator::loadState(const fs::path& p) {
  std::string fault;
  const auto data = read_regular_file(p, STATE_FILE_SIZE + 1, &fault);
  // Only a missing file disables the load-previous command. Any other read failure falls through
  // with its reason in fault.
  if (!data && fault == "file not found") {
    view_->loadPreviousStateEnabled(false);
    mbox(cMT("file not found:") + "\r\n" + p.string(), MessageOwner::emulator());
    return false;
  }
  // Everything is checked before anything changes: a bad file leaves the machine as it is.
  // A link, a FIFO or a folder at the path is refused by the read, with its reason in `fault`.
  if (data && data->size() != STATE_FILE_SIZE && data->size() != NAME_AT)
    fault = "the file has " + std::to_string(data->size()) + " bytes, a state file has " +
            std::to_string(STATE_FILE_SIZE);
  else if (data) {
    const auto mode = static_cast<uint8_t>((*data)[FLAGS_AT + 3]);
    uint32_t base = 0;
    for (int i = 0; i < 4; ++i) base |= static_cast<uint32_t>(static_cast<uint8_t>((*data)[FLAGS_AT + 4 + i])) << (8 * i);
    // A page base is accepted only as TEXT_PAGES_BASE plus k whole TEXT_PAGE_SIZE steps, with k
    // from 0 to 7. A base one byte past a page start leaves a remainder and is refused.
    if (!supportedMode(mode)) fault = "the video mode of the file is not supported";
    else if (base < static_cast<uint32_t>(TEXT_PAGES_BASE) || base > static_cast<uint32_t>(TEXT_PAGES_BASE + 7 * TEXT_PAGE_SIZE) ||
             (base - TEXT_PAGES_BASE) % TEXT_PAGE_SIZE != 0)
      fault = "the page start of the file is not a text page";
  }
  if (!fault.empty()) {
    prompter().message(cMT("this is not an emulator state file:") + "\r\n" + p.string() + "\r\n" +
                           emu::lower(fault),
                       "");
    return false;
  }

  Reset_Before_Load_Anything();
  bDIS_LIST_ENABLED = false;
  view_->busy(true);
  const std::string& d = *data;
  Machine& m = machine;
  std::memcpy(m.MEMORY.get(), d.data(), MEMORY_SIZE);
  std::size_t at = REGS_AT;
  auto byte = [&]() { return static_cast<uint8_t>(d[at++]); };
  // The low byte is read in its own statement because two byte() calls in one expression would run
  // in no set order.
  auto word = [&]() {
    const uint8_t lo = byte();
    return static_cast<int16_t>(lo | (byte() << 8));
  };
  m.AL = byte(); m.AH = byte(); m.BL = byte(); m.BH = byte();
  m.CL = byte(); m.CH = byte(); m.DL = byte(); m.DH = byte();
  m.DS = word(); m.ES = word(); m.SI = word(); m.DI = word(); m.BP = word();
  m.CS = word(); m.IP = word(); m.SS = word(); m.SP = word();
  setFLAGS_REGISTER(m, word());
  // Only 0xFF turns graphics mode on, which matches what saveState writes.
  m.bGRAPHICS_MODE = byte() == 0xFF;
  display.set_VIDEO_MODE(byte());
  uint32_t base = 0;
  for (int i = 0; i < 4; ++i) base |= static_cast<uint32_t>(byte()) << (8 * i);
  m.lVIDEO_PAGE_BASE = static_cast<int32_t>(base);
  // A file that ends at NAME_AT makes this code leave sOpenedExecutable unset.
  if (d.size() >= STATE_FILE_SIZE) {
    std::string name = d.substr(NAME_AT, 257);
    const auto nul = name.find('\0');
    if (nul != std::string::npos) name.resize(nul);
    sOpenedExecutable = name;
  }
  view_->busy(false);
  bDIS_LIST_ENABLED = true;
  view_->show_Registers();
  // The screen size follows the mode just set, before video memory is drawn.
  display.setSCREEN_W_H();
  display.VMEM_TO_SCREEN();
  Set_After_Load();
  return true;
}

bool Emulator::mnuLoadPreviousState_Click() { return loadState(folder.emulator_state_file()); }

}  // namespace zx
