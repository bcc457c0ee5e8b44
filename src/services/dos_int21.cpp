// The register side of the INT 21h drive, folder, file, DTA/FCB and memory-block functions:
// what each reads, what it puts back, and CF with the DOS error code in AX.
#include <string>

#include "foundation/lang.h"
#include "services/dos_drives.h"
#include "services/dos_dta.h"
#include "services/dos_files.h"
#include "services/dos_internal.h"
#include "services/dos_memory.h"
#include "services/memory_block.h"
#include "services/services.h"

namespace zx {

namespace {

// CF = 0 with AX = value, or CF = 1 with AX = the DOS error code.
void ok_ax(Services& s, int16_t value) {
  s.machine.set_AX(value);
  dos::clear_cf(s);
}

void fail_ax(Services& s, int16_t code) {
  s.machine.set_AX(code);
  dos::set_cf(s);
}

// The DOS error of a failed handle transfer.
int16_t transfer_error(const DosState& d, int16_t otherwise) { return d.iVFILE_ERROR == VFILE_NOT_OPEN ? 6 : otherwise; }

std::string name_at_DS_DX(Services& s) { return read_ASCIIZ(s, s.machine.DS, s.machine.get_DX()); }

void folder_function(Services& s, bool (*op)(Services&, std::string_view)) {
  const std::string path = name_at_DS_DX(s);
  if (op(s, path))
    ok_ax(s, 0);
  else
    fail_ax(s, 3);
}

void remove_folder(Services& s) {
  uint16_t error = 3;
  if (REMOVE_VIRTUAL_SUBDIRECTORY(s, name_at_DS_DX(s), &error))
    ok_ax(s, 0);
  else
    fail_ax(s, static_cast<int16_t>(error));
}

void create_file(Services& s) {
  const std::string name = name_at_DS_DX(s);
  const int handle = CREATE_VIRTUAL_FILE(s, name, static_cast<uint16_t>(s.machine.get_CX()));
  if (handle > 0)
    ok_ax(s, static_cast<int16_t>(handle));
  else
    fail_ax(s, static_cast<int16_t>(-handle));
}

void open_file(Services& s) {
  const std::string name = name_at_DS_DX(s);
  const int handle = OPEN_VIRTUAL_FILE(s, name, s.machine.AL);
  if (handle > 0) {
    ok_ax(s, static_cast<int16_t>(handle));
    return;
  }
  fail_ax(s, static_cast<int16_t>(-handle));
  if (handle == -3) {
    dos::report(cMT("interrupt error: ") + "21" + cMT("h/3Dh : cannot open file."));
    dos::stop_and_flag(s);
  }
}

void read_file(Services& s) {
  Machine& m = s.machine;
  DosState& d = s.dos;
  const int handle = static_cast<uint16_t>(m.get_BX());
  const int32_t count = static_cast<uint16_t>(m.get_CX());
  const int32_t base = Machine::linear(m.DS, m.get_DX());
  d.iVFILE_ERROR = VFILE_OK;
  // A read moves the file position: step back puts it back as it does for a seek.
  if (count > 0) {
    const std::string path = get_FILENAME_from_FILENUM(d, handle - 4);
    if (!path.empty()) dos::backstep(s, FILE_OP_SEEK, path, "", handle - 4, 0);
  }
  // A buffer that reaches past the end of memory takes what fits: the byte that has no room
  // stays unread (the file position goes back over it), the end of memory is reported once,
  // and AX counts the bytes stored.
  const int32_t room = room_to_end_of_memory(base);
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t b = READ_VIRTUAL_FILE(s, handle);
    if (m.bSTD_DEVICE_HANDLE || d.bVFILE_EOF || d.iVFILE_ERROR != VFILE_OK) break;
    if (i >= room) {
      const int number = handle - 4;
      set_FILE_POSITION(d, number, get_FILE_POSITION(d, number) - 1);
      report_end_of_memory(m, base + i);
      break;
    }
    m.mWRITE_BYTE(base + i, b);
    ++n;
  }
  m.set_AX(static_cast<int16_t>(m.bSTD_DEVICE_HANDLE ? 0 : n));
  if (d.iVFILE_ERROR == VFILE_OK)
    dos::clear_cf(s);
  else
    fail_ax(s, transfer_error(d, 5));
}

void write_file(Services& s) {
  Machine& m = s.machine;
  DosState& d = s.dos;
  const int handle = static_cast<uint16_t>(m.get_BX());
  const int32_t count = static_cast<uint16_t>(m.get_CX());
  const int32_t base = Machine::linear(m.DS, m.get_DX());
  d.iVFILE_ERROR = VFILE_OK;
  // Data that reaches past the end of memory is written up to the last byte of memory; the
  // end is reported once and AX counts the bytes written. (The standard devices check their
  // block as a whole themselves.)
  const int32_t room = room_to_end_of_memory(base);
  const bool toFile = !get_FILENAME_from_FILENUM(d, handle - 4).empty();
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (toFile && i >= room) {
      report_end_of_memory(m, base + i);
      break;
    }
    const uint8_t b = m.mREAD_BYTE(base + i);
    if (!WRITE_VIRTUAL_FILE(s, handle, b)) break;
    if (m.bSTD_DEVICE_HANDLE || d.iVFILE_ERROR != VFILE_OK) break;
    ++n;
  }
  if (d.bPRINTER_WAITING) return;  // the step runs again: nothing is answered yet
  if (m.bSTD_DEVICE_HANDLE) n = m.bSTD_DEVICE_WRITTEN ? count : 0;
  m.set_AX(static_cast<int16_t>(n));
  if (d.iVFILE_ERROR == VFILE_OK)
    dos::clear_cf(s);
  else
    fail_ax(s, transfer_error(d, 5));
}

void delete_file(Services& s) {
  const std::string name = name_at_DS_DX(s);
  if (DELETE_VIRTUAL_FILE(s, name)) {
    s.machine.AH = 0;
    s.machine.AL = get_drive_index(s.dos, name);
    dos::clear_cf(s);
  } else {
    fail_ax(s, 3);
  }
}

void seek_file(Services& s) {
  Machine& m = s.machine;
  const int32_t offset = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(m.get_CX())) << 16) |
                                              static_cast<uint16_t>(m.get_DX()));
  const int32_t position = SEEK_VIRTUAL_FILE(s, static_cast<uint16_t>(m.get_BX()), offset, m.AL);
  if (s.dos.iVFILE_ERROR == VFILE_OK) {
    m.set_DX_AX(position);
    dos::clear_cf(s);
  } else {
    fail_ax(s, transfer_error(s.dos, 1));
  }
}

void attributes(Services& s) {
  Machine& m = s.machine;
  if (m.AL > 1) {
    dos::report(cMT("interrupt error: ") + "21" + cMT("h : "));
    dos::stop_and_flag(s);
    return;
  }
  const std::string name = name_at_DS_DX(s);
  bool ok = false;
  if (m.AL == 0) {
    uint16_t value = 0;
    ok = GET_VFILE_attributes(s, name, value);
    if (ok) m.set_CX(static_cast<int16_t>(value));
  } else {
    ok = set_VFILE_attributes(s, name, static_cast<uint16_t>(m.get_CX()));
  }
  if (ok)
    dos::clear_cf(s);
  else
    fail_ax(s, 1);
}

void current_folder(Services& s) {
  Machine& m = s.machine;
  if (m.DL > 26) {
    fail_ax(s, 0x0F);
    return;
  }
  std::string text = GET_VIRTUAL_SUBDIRECTORY(s, m.DL);
  if (text.size() > 63) text.resize(63);
  write_ASCIIZ(s, m.DS, m.SI, text);
  ok_ax(s, 0x0100);
}

void rename_file(Services& s) {
  const std::string from = name_at_DS_DX(s);
  const std::string to = read_ASCIIZ(s, s.machine.ES, s.machine.DI);
  if (RENAME_VIRTUAL_FILE(s, from, to))
    dos::clear_cf(s);
  else
    fail_ax(s, 2);
}

}  // namespace

bool dos_int21(Services& s, uint8_t ah) {
  Machine& m = s.machine;
  s.dos.bPRINTER_WAITING = false;
  switch (ah) {
    case 0x0E:
      set_CURRENT_DRIVE(s.dos, m.DL);
      m.AL = 25;
      return true;
    case 0x17: do_INT21H_17H(s); return true;
    case 0x19: m.AL = get_CURRENT_DRIVE(s.dos); return true;
    case 0x1A: set_DTA_Address(s); return true;
    case 0x2E:
      set_VERIFY_FLAG(s.dos, m.AL);
      return true;
    case 0x2F: get_DTA_Address(s, caller_CS(s)); return true;
    case 0x39: folder_function(s, CREATE_VIRTUAL_SUBDIRECTORY); return true;
    case 0x3A: remove_folder(s); return true;
    case 0x3B: folder_function(s, CHANGE_VIRTUAL_SUBDIRECTORY); return true;
    case 0x3C: create_file(s); return true;
    case 0x3D: open_file(s); return true;
    case 0x3E:
      if (CLOSE_VIRTUAL_FILE(s, static_cast<uint16_t>(m.get_BX())))
        ok_ax(s, 0);
      else
        fail_ax(s, 6);
      return true;
    case 0x3F: read_file(s); return true;
    case 0x40: write_file(s); return true;
    case 0x41: delete_file(s); return true;
    case 0x42: seek_file(s); return true;
    case 0x43: attributes(s); return true;
    case 0x47: current_folder(s); return true;
    case 0x48: do_INT_21h_48h(s); return true;
    case 0x49: do_INT_21h_49h(s); return true;
    case 0x4A: do_INT_21h_4Ah(s); return true;
    case 0x54: m.AL = get_VERIFY_FLAG(s.dos); return true;
    case 0x56: rename_file(s); return true;
    default: return false;
  }
}

}  // namespace zx
