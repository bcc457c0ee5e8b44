// The program loaders: .com, .exe (MZ), .bin with its .binf side file, boot sectors and floppy
// images, the command tail, and the resets around every load.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "cpu/executor.h"
#include "emulator/emulator.h"
#include "emulator/text_util.h"
#include "foundation/lang.h"
#include "foundation/line_end.h"
#include "foundation/messages.h"
#include "foundation/properties.h"

namespace fs = std::filesystem;

namespace zx {

using emu::endsWithNoCase;
using emu::startsWithNoCase;

namespace {

constexpr int32_t MAX_EXE_IMAGE = 706448;  // bytes of an MZ image that are copied at most
// The .exe reader passes this plus 0x10000 as its limit.
constexpr int32_t MAX_LOADED_FILE = 0x110000;  // no loadable file is longer than memory

// Little-endian word at `at` and `at + 1`; the caller must keep `at + 1` inside `d`. Bytes 34h 12h
// give 1234h.
uint16_t le16(const std::string& d, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | (static_cast<uint8_t>(d[at + 1]) << 8));
}

// Last path component only, so "dir/prog.com" gives "prog.com".
std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// Reads a program file to load (a regular file reached without a symbolic link); nullopt after
// one message that gives the true reason.
std::optional<std::string> readProgramFile(const std::string& path, std::size_t limit) {
  std::string why;
  auto data = read_regular_file(path, limit, &why);
  if (data) return data;
  std::string text;
  // The reason texts from read_regular_file are matched word for word; any other reason is shown
  // as it came.
  if (why == "file not found") text = cMT("file not found:") + "\r\n" + path;
  else if (why == "the file is a symbolic link") text = cMT("a symbolic link is not followed:") + "\r\n" + path;
  else text = cMT("cannot load the file:") + "\r\n" + path + "\r\n" + why;
  mbox(text, MessageOwner::emulator());
  return std::nullopt;
}

}  // namespace

// ---- shared pieces -------------------------------------------------------------------------------

int32_t Emulator::copyToMemory(int32_t address, const uint8_t* data, int32_t count) {
  // A negative address or an empty count writes nothing, returns 0 and gives no message.
  if (address < 0 || count <= 0) return 0;
  // Bytes past LAST_BYTE_ADDRESS are dropped. With address LAST_BYTE_ADDRESS - 1 and count 5, room
  // is 2, two bytes are written and the message reports 3.
  const int32_t room = address > LAST_BYTE_ADDRESS ? 0 : LAST_BYTE_ADDRESS - address + 1;
  const int32_t n = std::min(count, room);
  for (int32_t i = 0; i < n; ++i) machine.mWRITE_BYTE(address + i, data[i]);
  if (n < count)
    mbox(cMT("end of memory reached, the rest is not loaded:") + " " + std::to_string(count - n) +
             " " + cMT("bytes."),
         MessageOwner::emulator());
  return n;
}

void Emulator::writeNopsAndHalt(int32_t address) {
  // Twenty 90h (NOP) bytes then one F4h (HLT), so a run past the loaded bytes halts. The pad is
  // cut short at the end of memory.
  for (int i = 0; i < 21 && address + i <= LAST_BYTE_ADDRESS; ++i)
    machine.mWRITE_BYTE(address + i, i < 20 ? 0x90 : 0xF4);
}

void Emulator::setCaptionFor(const std::string& path) {
  caption = "emulator: " + fileNameOf(path);
  view_->captionChanged(caption);
}

// Must follow the register setup: the memory view, disassembly and highlight all start at the
// CS:IP the loader set. sOpenedExecutable is what setCommandLineParameters reloads.
void Emulator::afterImageLoaded(const std::string& sFilename) {
  const int32_t at = Machine::linear(machine.CS, machine.IP);
  bDIS_LIST_ENABLED = true;
  view_->show_memory(at);
  view_->load_SYMBOL_TABLE_from_FILE(sFilename);
  view_->disassemble_FROM(at);
  view_->selectDisassembledLine(at, CURRENT_INSTRUCTION_COLOUR);
  view_->show_Registers();
  sOpenedExecutable = sFilename;
  setCaptionFor(sFilename);
  view_->busy(false);
}

// Only the byte, segment, index and pointer registers are saved; the flags are not.
void Emulator::save_registers_snapshot() {
  const Machine& m = machine;
  snapshot_ = {m.AL, m.AH, m.BL, m.BH, m.CL, m.CH, m.DL, m.DH,
               m.DS, m.ES, m.SI, m.DI, m.BP, m.CS, m.IP, m.SS, m.SP};
}

void Emulator::restore_registers_snapshot() {
  Machine& m = machine;
  const RegisterSnapshot& s = snapshot_;
  m.AL = s.AL; m.AH = s.AH; m.BL = s.BL; m.BH = s.BH;
  m.CL = s.CL; m.CH = s.CH; m.DL = s.DL; m.DH = s.DH;
  m.DS = s.DS; m.ES = s.ES; m.SI = s.SI; m.DI = s.DI; m.BP = s.BP;
  m.CS = s.CS; m.IP = s.IP; m.SS = s.SS; m.SP = s.SP;
}

// ---- the entry point -----------------------------------------------------------------------------

void Emulator::Reset_Before_Load_Anything() {
  // Each reset step swallows its own exceptions, so one failing step does not skip the ones after
  // it.
  auto step = [](auto&& f) {
    try {
      f();
    } catch (...) {
    }
  };
  step([&] {
    // Set_After_Load reopens the window at this address once the load is done.
    const auto address = view_->closeMemoryWindow();
    bREOPEN_MEMORY_WINDOW = address.has_value();
    if (address) sSAVED_MEMORY_ADDRESS = *address;
  });
  step([&] { mbox_clear(); });
  step([&] {
    machine.bSTOP_EVERYTHING = true;
    view_->stopRunForLoad();
    cancel_service_waits(services);
  });
  step([&] {
    display.cancelInputWait();
    display.iKB_BUFFER_COUNT = 0;
    display.show_uKB_BUFFER();
    display.bFIRST_TIME_SHOW_SCREEN = true;
    display.setDefaultCursorType();
  });
  step([&] {
    // bKEEP_RUN_UNTIL lasts for one load: when set it is cleared and bRUN_UNTIL survives;
    // otherwise bRUN_UNTIL is cleared.
    if (bKEEP_RUN_UNTIL) bKEEP_RUN_UNTIL = false;
    else bRUN_UNTIL = false;
  });
  step([&] {
    if (machine.bSTEP_BACK_ENABLED) stepBack.ResetStepBackRecording();
  });
  step([&] { machine.hooks->reset_DOS_MEMORY_BLOCKS(machine); });
}

void Emulator::Set_After_Load() {
  if (bREOPEN_MEMORY_WINDOW) view_->reopenMemoryWindow(sSAVED_MEMORY_ADDRESS);
}

// Every load starts with the reset, even one the user then cancels at the path prompt.
void Emulator::loadFILEtoEMULATE(std::string sFilename, bool, bool) {
  Reset_Before_Load_Anything();
  try {
    if (sFilename.empty()) {
      const auto answer = prompter().input(
          cMT("file path?"), "", (folder.output_dir() / "0000.com_").string());
      // A cancelled or empty answer ends here, so the memory window is not reopened.
      if (!answer || answer->empty()) return;
      sFilename = *answer;
    }
    display.set_current_video_page_number(0, false);
    display.clearScreen();
    machine.hooks->CLOSE_ALL_VIRTUAL_FILES(machine);
    display.set_VIDEO_MODE(3);

    const std::string name = fileNameOf(sFilename);
    // Matching is case-insensitive and also accepts the extension with a trailing underscore.
    if (endsWithNoCase(sFilename, ".EXE_") || endsWithNoCase(sFilename, ".EXE")) {
      // The image goes at 0710h, so its PSP (DS = ES = 0710h - 10h) is 0700h. The tail at
      // 0700:0080 is written only when the load succeeds.
      if (loadEXEfile(sFilename, 0x0710)) set_PSP_command_tail(sCOMMAND_LINE_PARAMETERS, 0x0700, 0x0080);
    } else if (endsWithNoCase(sFilename, ".COM_") || endsWithNoCase(sFilename, ".COM")) {
      // A .com loads at 0700:0100 with the INT 20h return set up, up to A0000h bytes, and CX set
      // to the file size.
      if (loadBinaryExecutable(sFilename, 0x0700, 0x0100, true, 0xA0000, true))
        set_PSP_command_tail(sCOMMAND_LINE_PARAMETERS, 0x0700, 0x0080);
    } else if (endsWithNoCase(sFilename, ".BOOT") || startsWithNoCase(name, "FLOPPY_")) {
      // A floppy image has no "." in its name: it is tested before the .bin rule below, so its
      // first sector boots at 0000:7C00.
      loadBinaryExecutable(sFilename, 0, 0x7C00, false, 512, false);
    } else if (name.find('.') == std::string::npos || endsWithNoCase(sFilename, ".BIN_") ||
               endsWithNoCase(sFilename, ".BIN")) {
      // Names without a '.' reach this branch only after the FLOPPY_ test above.
      binPath(sFilename);
    } else if (endsWithNoCase(sFilename, ".ASM")) {
      // A source file is only opened: nothing is loaded, and the steps after the branches are
      // skipped.
      view_->openSourceFile(sFilename);
      return;
    } else {
      // Every other extension is also loaded as a .bin image.
      binPath(sFilename);
    }
    view_->Reset_registers_highlight();
    Set_After_Load();
    services.dos.set_DEFAULTS_FOR_DOS_FILE_SYSTEM();  // the DTA at 0700:0080
  } catch (...) {
    // Puts the disassembly and busy state back, as the loaders do when they fail.
    bDIS_LIST_ENABLED = true;
    view_->busy(false);
  }
}

void Emulator::setCommandLineParameters() {
  const auto answer = prompter().input(
      cMT("enter command line parameters, or click cancel to reset.") + "\r\n",
      cMT("set command line parameters"), sCOMMAND_LINE_PARAMETERS);
  // Cancel gives an empty answer, so the parameters become a single space.
  std::string a = answer.value_or("");
  // Only leading spaces are removed; an all-space answer is erased whole. "   /a b" becomes "/a
  // b", then " /a b".
  a.erase(0, a.find_first_not_of(' ') == std::string::npos ? a.size() : a.find_first_not_of(' '));
  sCOMMAND_LINE_PARAMETERS = " " + a;
  if (!sOpenedExecutable.empty()) {
    // The stem has no extension, so "x/prog.exe" shows as "prog".
    const std::string shortName = fs::path(sOpenedExecutable).stem().string();
    if (prompter().ask_yes_no(cMT("reload:") + " \"" + shortName + sCOMMAND_LINE_PARAMETERS + "\"   ?",
                              cMT("reload?")))
      loadFILEtoEMULATE(sOpenedExecutable, false, true);
  }
}

// ---- binary images -------------------------------------------------------------------------------

bool Emulator::loadBinaryExecutable(const std::string& sFilename, uint16_t lLoadCS, uint16_t lLoadIP,
                                    bool bSetReturnToStack, int32_t lMAX_BYTES_TO_LOAD,
                                    bool bSET_CX_to_FILE_SIZE) {
  // The CPU is reset before the file is read, so a missing file still leaves the registers reset.
  view_->clear_disassembly_list();
  Reset_CPU_State(machine);
  machine.bTERMINATED = false;
  const auto data = readProgramFile(sFilename, MAX_LOADED_FILE);
  if (!data) return false;
  bDIS_LIST_ENABLED = false;
  view_->busy(true);
  try {
    Machine& m = machine;
    const auto length = static_cast<int32_t>(data->size());
    // CX is the file length, or 0 from 98304 bytes up. 70000 bytes (11170h) gives 1170h.
    if (bSET_CX_to_FILE_SIZE) m.set_CX(static_cast<int16_t>(length >= 98304 ? 0 : length & 0xFFFF));
    const int32_t at = Machine::linear(static_cast<int16_t>(lLoadCS), static_cast<int16_t>(lLoadIP));
    // For a boot sector or floppy image the cap is 512, so only the first sector is loaded.
    const int32_t count = std::min(length, std::max(lMAX_BYTES_TO_LOAD, 0));
    const int32_t copied = copyToMemory(at, reinterpret_cast<const uint8_t*>(data->data()), count);
    // The pad starts right after the copied bytes and overwrites whatever memory held there.
    writeNopsAndHalt(at + copied);
    m.IP = static_cast<int16_t>(lLoadIP);
    // Every segment register equals the load segment.
    m.CS = m.DS = m.ES = m.SS = static_cast<int16_t>(lLoadCS);
    // CD 20h (INT 20h) at CS:0000 and a zero word at SS:FFFE, so a near RET from the program pops
    // 0 and reaches the INT 20h.
    if (bSetReturnToStack) {
      m.mWRITE_BYTE(Machine::linear(m.CS, 0), 0xCD);
      m.mWRITE_BYTE(Machine::linear(m.CS, 1), 0x20);
      m.SP = static_cast<int16_t>(0xFFFE);
      m.mWRITE_WORD_VALUE(Machine::linear(m.SS, m.SP), 0);
    }
    // Kept as segment * 16, with the offset stored on its own.
    lPROG_LOADED_AT_ADR = static_cast<int32_t>(lLoadCS) * 16;
    lPROG_LOADED_AT_OFFSET = lLoadIP;
    // Set for every flat image, including boot sectors and .bin files.
    bCOM_LOADED = true;
    afterImageLoaded(sFilename);
    return true;
  } catch (...) {
    bDIS_LIST_ENABLED = true;
    view_->busy(false);
    return false;
  }
}

// ---- MZ programs ---------------------------------------------------------------------------------

bool Emulator::loadEXEfile(const std::string& sFilename, uint16_t loadSegment) {
  // Set before the file is read, so a rejected file still changes them.
  lPROG_LOADED_AT_ADR = static_cast<int32_t>(loadSegment) * 16;
  lPROG_LOADED_AT_OFFSET = 0;
  view_->clear_disassembly_list();
  Reset_CPU_State(machine);
  machine.bTERMINATED = false;
  const auto data = readProgramFile(sFilename, MAX_LOADED_FILE + 0x10000);
  if (!data) return false;
  const std::string& d = *data;
  const auto length = static_cast<int32_t>(d.size());
  // The header fields read below end at offset 19h, inside these 32 bytes.
  if (length < 32) {
    mbox(cMT("this file is too small,\r\n exe file cannot possibly be less than 32 bytes..."),
         MessageOwner::emulator());
    return false;
  }
  const auto sig = static_cast<uint8_t>(d[0]);
  // Only the first byte is tested: 4Dh or 5Ah is accepted, and the second byte is not checked.
  if (sig != 0x4D && sig != 0x5A) {
    mbox(cMT("exe signature not found!"), MessageOwner::emulator());
    return false;
  }
  // MZ header words: 06h relocation count, 08h header size in 16-byte units, 0Eh SS, 10h SP, 14h
  // IP, 16h CS, 18h relocation table offset.
  const uint16_t relocCount = le16(d, 0x06), headerParas = le16(d, 0x08);
  const uint16_t hSS = le16(d, 0x0E), hSP = le16(d, 0x10), hIP = le16(d, 0x14), hCS = le16(d, 0x16);
  const uint16_t relocAt = le16(d, 0x18);
  const int32_t imageStart = static_cast<int32_t>(headerParas) * 16;

  // The whole header is checked before anything is written, so a bad file loads nothing.
  std::string fault;
  if (imageStart > length) fault = "the header is longer than the file";
  else if (static_cast<int32_t>(relocAt) + static_cast<int32_t>(relocCount) * 4 > length)
    fault = "the relocation table lies outside the file";
  else {
    for (int i = 0; i < relocCount; ++i) {
      const uint16_t off = le16(d, relocAt + i * 4u), seg = le16(d, relocAt + i * 4u + 2);
      // Segment relative to the load segment: with 0710h, seg 0002h and off 0004h the word is at
      // 7124h. The +1 keeps both bytes of the word in memory.
      const int32_t target = (static_cast<int32_t>(loadSegment) + seg) * 16 + off;
      if (target + 1 > LAST_BYTE_ADDRESS) {
        fault = "a relocation lies outside memory";
        break;
      }
    }
  }
  if (!fault.empty()) {
    mbox(std::string("executable load error:") + " \r\n" + fault, MessageOwner::emulator());
    return false;
  }

  bDIS_LIST_ENABLED = false;
  view_->busy(true);
  try {
    Machine& m = machine;
    const int32_t imageLength = length - imageStart;
    // Unlike the .com case, CX counts the image without the header.
    m.set_CX(static_cast<int16_t>(imageLength >= 98304 ? 0 : imageLength & 0xFFFF));
    m.CS = static_cast<int16_t>(hCS + loadSegment);
    m.SS = static_cast<int16_t>(hSS + loadSegment);
    m.IP = static_cast<int16_t>(hIP);
    m.SP = static_cast<int16_t>(hSP);
    // The PSP lies 10h paragraphs (256 bytes) below the image: 0700h for a load at 0710h.
    m.DS = m.ES = static_cast<int16_t>(loadSegment - 0x10);
    // INT 20h at PSP:0000, as for a .com.
    m.mWRITE_BYTE(Machine::linear(m.DS, 0), 0xCD);
    m.mWRITE_BYTE(Machine::linear(m.DS, 1), 0x20);

    const int32_t at = static_cast<int32_t>(loadSegment) * 16;
    // When the image passes the cap, a truncated copy is loaded and no NOP/HLT pad follows it.
    const bool tooBig = imageLength > MAX_EXE_IMAGE - imageStart;
    const int32_t count = tooBig ? std::max(MAX_EXE_IMAGE - imageStart, 0) : imageLength;
    const int32_t copied =
        copyToMemory(at, reinterpret_cast<const uint8_t*>(d.data()) + imageStart, count);
    if (tooBig)
      mbox(cMT("file too big, only first 706,448 bytes are loaded."), MessageOwner::emulator());
    else
      writeNopsAndHalt(at + copied);

    // Runs after the copy, so it patches loaded bytes: a word 0003h becomes 0713h for load segment
    // 0710h, wrapping at 10000h.
    for (int i = 0; i < relocCount; ++i) {
      const uint16_t off = le16(d, relocAt + i * 4u), seg = le16(d, relocAt + i * 4u + 2);
      const int32_t target = (static_cast<int32_t>(loadSegment) + seg) * 16 + off;
      const auto w = static_cast<uint16_t>(m.mREAD_WORD(target));
      m.mWRITE_WORD_VALUE(target, static_cast<int16_t>(static_cast<uint16_t>(w + loadSegment)));
    }
    bCOM_LOADED = false;
    afterImageLoaded(sFilename);
    return true;
  } catch (const std::exception& e) {
    bDIS_LIST_ENABLED = true;
    view_->busy(false);
    mbox(std::string("executable load error:") + " \r\n" + emu::lower(e.what()), MessageOwner::emulator());
    return false;
  }
}

void Emulator::set_PSP_command_tail(const std::string& text, uint16_t segment, uint16_t offset) {
  // The tail ends before the program at PSP:0100: at most 126 characters and the 0Dh.
  const std::string t = text.substr(0, 126);
  int32_t a = Machine::linear(static_cast<int16_t>(segment), static_cast<int16_t>(offset));
  // Length byte, then the characters, then 0Dh: " /a" writes 03 20 2F 61 0D. With 126 characters
  // the 0Dh lands at offset FFh.
  machine.mWRITE_BYTE(a++, static_cast<uint8_t>(t.size()));
  for (char c : t) machine.mWRITE_BYTE(a++, static_cast<uint8_t>(c));
  machine.mWRITE_BYTE(a, 0x0D);
}

// ---- .bin images and the .binf side file -----------------------------------------------------------

namespace {

// The first `count` lines of the side file; fewer when the file is shorter.
std::optional<std::vector<std::string>> readLines(const fs::path& p, std::size_t count) {
  // A side file longer than 1 MiB is not read.
  const auto data = read_regular_file(p, 1 << 20);
  if (!data) return std::nullopt;
  std::vector<std::string> lines;
  // Cut by the one line-end rule (CR LF, LF or a lone CR); the empty text after the last end is
  // no line.
  for_each_line(*data, [&](std::string_view line, LineEnd end) {
    // Each line is trimmed; a final line without a line end counts only when it is not empty.
    if (lines.size() < count && (end != LineEnd::None || !line.empty())) lines.push_back(emu::trim(std::string(line)));
  });
  return lines;
}

}  // namespace

bool Emulator::load_BININFO_segment_offset(const fs::path& binf, uint16_t& segment, uint16_t& offset) {
  if (binf.empty()) return false;
  const auto lines = readLines(binf, 2);
  if (!lines || lines->size() < 2) return false;
  const auto s = emu::leadingHex((*lines)[0], 0xFFFF), o = emu::leadingHex((*lines)[1], 0xFFFF);
  if (!s || !o) return false;
  segment = static_cast<uint16_t>(*s);
  offset = static_cast<uint16_t>(*o);
  return true;
}

// Line layout: 0-1 segment and offset (skipped here), 2-9 AL AH BL BH CL CH DL DH, 10-18 DS ES SI
// DI BP CS IP SS SP.
bool Emulator::load_BININFO_all_registers(const fs::path& binf) {
  if (binf.empty()) return false;
  const auto lines = readLines(binf, 19);
  if (!lines || lines->size() < 19) return false;
  // Every value is read before any register is stored: a bad line changes nothing.
  uint8_t bytes[8];
  int16_t words[9];
  for (int i = 0; i < 8; ++i) {
    const auto v = emu::leadingHex((*lines)[2 + i], 0xFF);
    if (!v) return false;
    bytes[i] = static_cast<uint8_t>(*v);
  }
  for (int i = 0; i < 9; ++i) {
    const auto v = emu::leadingHex((*lines)[10 + i], 0xFFFF);
    if (!v) return false;
    words[i] = static_cast<int16_t>(*v);
  }
  Machine& m = machine;
  m.AL = bytes[0]; m.AH = bytes[1]; m.BL = bytes[2]; m.BH = bytes[3];
  m.CL = bytes[4]; m.CH = bytes[5]; m.DL = bytes[6]; m.DH = bytes[7];
  m.DS = words[0]; m.ES = words[1]; m.SI = words[2]; m.DI = words[3]; m.BP = words[4];
  m.CS = words[5]; m.IP = words[6]; m.SS = words[7]; m.SP = words[8];
  return true;
}

std::optional<int32_t> Emulator::get_address_from_str(const std::string& text) {
  return emu::segOffOrLinear(text);
}

// Records are split at '-' and each is "address,hex bytes", as in "0100:0000,B8 01
// 00-0200:0010,90".
bool Emulator::load_BINF_MEM_records(const std::string& value) {
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find('-', start);
    if (end == std::string::npos) end = value.size();
    const std::string record = value.substr(start, end - start);
    start = end + 1;
    const auto comma = record.find(',');
    // A record with no comma, or with nothing before it, ends the list with success and ignores
    // the records after it; a trailing '-' ends it this way.
    if (comma == std::string::npos || comma == 0) return true;
    const auto address = get_address_from_str(record.substr(0, comma));
    if (!address) {
      mbox("wrong record for MEM=... in .binf file\r\n" +
               emu::lower("the address \"" + emu::trim(record.substr(0, comma)) +
                          "\" is not SEG:OFF or one value of 1 to 4 hexadecimal digits"),
           MessageOwner::emulator());
      return false;
    }
    std::string digits;
    // Spaces and tabs are removed, then each pair of digits becomes one byte.
    for (char c : record.substr(comma + 1))
      if (c != ' ' && c != '\t') digits += c;
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>(*emu::leadingHex(digits.substr(i, 2), 0xFF)));
    const int32_t n = static_cast<int32_t>(bytes.size());
    // Stops at the first record that runs past the end of memory.
    if (copyToMemory(*address, bytes.data(), n) < n) return false;
    if (end == value.size()) break;
  }
  return true;
}

void Emulator::binPath(const std::string& sFilename) {
  fs::path side;
  {
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(sFilename), ec);
    // The side file shares the path with extension .binf: "prog" gives "prog.binf" and "prog.bin"
    // gives "prog.binf". Otherwise the folder's default side file is used, else none.
    fs::path own = p.filename().string().find('.') == std::string::npos
                       ? fs::path(p.string() + ".binf")
                       : fs::path(p).replace_extension(".binf");
    if (fs::is_regular_file(own, ec)) side = own;
    else if (fs::is_regular_file(folder.default_binf_file(), ec)) side = folder.default_binf_file();
  }
  // The registers as they are now: the defaults of this load when the side file has none.
  save_registers_snapshot();
  uint16_t segment = 0, offset = 0;
  // Without a side file the image goes at the CS:IP held before this load.
  if (!load_BININFO_segment_offset(side, segment, offset)) {
    segment = static_cast<uint16_t>(machine.CS);
    offset = static_cast<uint16_t>(machine.IP);
  }
  if (!bCUSTOM_MEMORY_MAP_LOADED) {
    const int32_t at = static_cast<int32_t>(segment) * 16 + offset;
    // Without a custom memory map only 500h..9FFFFh is allowed: 0040:0000 (400h) is moved to
    // 0100:0000.
    if (at < 0x500 || at >= 0xA0000) {
      prompter().message(cMT("can not load in this memory area!") + "\r\n" +
                             cMT("free memory area is between 0050:0000h and 0a000:0000h") + "\r\n" +
                             cMT("file will be loaded at 0100:0000h"),
                         "");
      segment = 0x0100;
      offset = 0;
    }
  }
  // Loaded with no INT 20h return and CX left as it is.
  if (!loadBinaryExecutable(sFilename, segment, offset, false, 0xA0000, false)) return;
  // When the side file lacks the full register set, the pre-load registers come back and only
  // CS:IP points at the image. This also undoes the segment registers the loader set.
  if (!load_BININFO_all_registers(side)) {
    restore_registers_snapshot();
    machine.CS = static_cast<int16_t>(segment);
    machine.IP = static_cast<int16_t>(offset);
  }
  // MEM records are written after the image, so they can overwrite its bytes.
  if (!side.empty()) {
    const std::string mem = get_property(folder, side.string(), "MEM", "");
    if (!mem.empty()) load_BINF_MEM_records(mem);
  }
  view_->show_Registers();
}

}  // namespace zx
