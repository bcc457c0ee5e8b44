/*
 * Keeps the disk transfer address as one linear address and serves the DOS calls built on it.
 * set_DTA_Address stores DS x 16 + DX, and get_DTA_Address turns it back into ES:BX, relative to
 * the caller's CS when it can be. The FCB rename reads the blank-padded 8.3 fields and maps both
 * names through map_dos_path. It accepts only a regular file that stays on its drive, and records
 * the rename with step back before a rename that never replaces. write_DTA_TABLE fills the find
 * record at the stored DTA.
 */
#include "services/dos_dta.h"

#include <sys/stat.h>

#include <algorithm>

#include "services/dos_drives.h"
#include "services/dos_files.h"
#include "services/dos_internal.h"
#include "services/memory_block.h"
#include "services/services.h"

namespace zx {

namespace {

// An all-blank field gives "", so a blank FCB name is refused by the rename.
std::string trim_spaces(const std::string& t) {
  const size_t a = t.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  const size_t b = t.find_last_not_of(' ');
  return t.substr(a, b - a + 1);
}

// Name at `at`, extension at `at` + 8: "FOO     " and "TXT" give "FOO.TXT"; a blank extension
// gives "FOO" with no dot.
std::string fcb_name(const Services& s, int32_t at) {
  const std::string name = trim_spaces(read_FCB_field(s, at, 8));
  const std::string ext = trim_spaces(read_FCB_field(s, at + 8, 3));
  return ext.empty() ? name : name + "." + ext;
}

bool has_wildcard(const std::string& t) { return t.find_first_of("?*") != std::string::npos; }

}  // namespace

void set_DTA_Address(Services& s) {
  s.dos.lDTA_ADDRESS = Machine::linear(s.machine.DS, s.machine.get_DX());
}

int16_t caller_CS(const Services& s) {
  const Machine& m = s.machine;
  // The INT pushed flags, CS and IP, so CS is the second word; the cast keeps the offset within 16
  // bits, wrapping inside SS.
  return m.mREAD_WORD(Machine::linear(m.SS, static_cast<int16_t>(static_cast<uint16_t>(m.SP) + 2)));
}

void get_DTA_Address(Services& s, int16_t cs) {
  Machine& m = s.machine;
  const int32_t dta = s.dos.lDTA_ADDRESS;
  if (dta <= 0) {
    m.ES = 0;
    m.set_BX(0);
    return;
  }
  // With CS = 1000h and a DTA at 10100h, fromCS = 100h and ES:BX = 1000h:0100h. Outside 1..FFFEh,
  // 10105h becomes 1010h:0005h.
  const int32_t fromCS = dta - static_cast<uint16_t>(cs) * 16;
  if (fromCS >= 1 && fromCS <= 0xFFFE) {
    m.ES = cs;
    m.set_BX(static_cast<int16_t>(fromCS));
  } else {
    m.ES = linear_to_SEGMENT(dta);
    m.set_BX(linear_to_OFFSET(dta));
  }
}

int16_t linear_to_SEGMENT(int32_t address) { return static_cast<int16_t>(address / 16); }
int16_t linear_to_OFFSET(int32_t address) { return static_cast<int16_t>(address % 16); }

std::string read_FCB_field(const Services& s, int32_t address, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(s.machine.mREAD_BYTE(address + i)));
  return out;
}

void do_INT21H_17H(Services& s) {
  const int32_t fcb = Machine::linear(s.machine.DS, s.machine.get_DX());
  const std::string from = fcb_name(s, fcb + 0x01);
  const std::string to = fcb_name(s, fcb + 0x11);
  // Preset to FFh, so every early return reports failure.
  s.machine.AL = 0xFF;
  if (from.empty() || to.empty() || has_wildcard(from) || has_wildcard(to)) return;
  const MappedPath o = map_dos_path(s, from);
  const MappedPath n = map_dos_path(s, to);
  struct stat st;
  // lstat does not follow a link, so only a real regular file is renamed.
  if (!o.ok || !n.ok || n.isRoot || ::lstat(o.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // The rules of the handle rename (AH=56h): the file stays on its drive, and step back undoes
  // the rename. Refusals are answered in AL only, as every failure of this service is.
  if (rename_changes_drive(s.dos, from, to, o, n)) return;
  dos::backstep(s, FILE_OP_RENAME, o.host.string(), n.host.string(), -1, 0);
  // Unlike a plain host rename, an existing file of the new name is never replaced.
  if (dos::rename_no_replace(o.host, n.host))
    s.machine.AL = 0;
  else
    dos::backstep_failed(s);
}

bool write_DTA_TABLE(Services& s, const std::filesystem::path& host) {
  struct stat st;
  // The drive rule is checked before stat follows any link.
  if (!is_inside_virtual_drives(s, host) || ::stat(host.c_str(), &st) != 0) return false;
  Machine& m = s.machine;
  const int32_t dta = s.dos.lDTA_ADDRESS;
  uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= ATTR_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= ATTR_READ_ONLY;
  // Folders report size 0; larger files are capped at FFFFFFFFh.
  const uint32_t size = S_ISREG(st.st_mode) ? static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF)) : 0;
  // The fields in address order, each a block; a DTA at the end of memory is reported once.
  const uint8_t sizeBytes[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
  // At most 12 characters plus the terminating zero.
  std::string name = host.filename().string().substr(0, 12);
  name.push_back('\0');
  const auto nameLength = static_cast<int32_t>(name.size());
  // The name is written only when the attribute and size were written whole.
  if (write_block_to_memory(m, dta + 0x15, &attributes, 1) == 1 &&
      write_block_to_memory(m, dta + 0x1A, sizeBytes, 4) == 4)
    write_block_to_memory(m, dta + 0x1E, reinterpret_cast<const uint8_t*>(name.data()), nameLength);
  return true;
}

}  // namespace zx
