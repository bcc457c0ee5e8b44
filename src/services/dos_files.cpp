#include "services/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "display/display.h"
#include "foundation/lang.h"
#include "platform/host.h"
#include "services/console.h"
#include "services/dos_drives.h"
#include "services/dos_internal.h"
#include "services/service_hooks.h"
#include "services/services.h"

namespace zx {

namespace fs = std::filesystem;
using dos::CRLF;

namespace {

VirtualFile* find_open(DosState& d, int number) {
  if (number < 1) return nullptr;
  for (int i = 1; i <= d.iVFILE_COUNT; ++i)
    if (d.files[i].iVFILE_NUMBER == number && d.files[i].fd.ok()) return &d.files[i];
  return nullptr;
}

const VirtualFile* find_open(const DosState& d, int number) {
  return find_open(const_cast<DosState&>(d), number);
}

bool table_full(const DosState& d) {
  if (d.iVFILE_COUNT < DosState::MAX_FILES) return false;
  for (int i = 1; i <= d.iVFILE_COUNT; ++i)
    if (d.files[i].iVFILE_NUMBER == -1) return false;
  return true;
}

// The lowest host file number from 1 up that no open file uses.
int next_free_number(const DosState& d) {
  for (int n = 1;; ++n)
    if (find_open(d, n) == nullptr) return n;
}

void add_FILE_HANDLE(DosState& d, int number, const std::string& path, uint8_t mode, host::FileDescriptor fd) {
  VirtualFile* slot = nullptr;
  for (int i = 1; i <= d.iVFILE_COUNT && !slot; ++i)
    if (d.files[i].iVFILE_NUMBER == -1) slot = &d.files[i];
  if (!slot) slot = &d.files[++d.iVFILE_COUNT];  // the caller has made sure there is room
  slot->iVFILE_NUMBER = static_cast<int16_t>(number);
  slot->sVFILE_PATH = path;
  slot->byteVFILE_MODE = mode;
  slot->fd = std::move(fd);
}

void free_slot(VirtualFile& f) {
  f = VirtualFile{};  // closes its host file
}

// The open of a full table: reported, the run stopped, nothing touched.
int too_many_files(Services& s) {
  dos::report(cMT("too many opened files. reset the emulator!"));
  dos::stop_and_flag(s);
  return -4;
}

// The printer side of a standard-device write: the whole block, in order. False when the
// printer failed or the step waits for it (DosState::bPRINTER_WAITING).
bool print_text(Services& s, const std::string& text) {
  Machine& m = s.machine;
  DosState& d = s.dos;
  const std::array<int32_t, 7> request{m.CS, m.IP, m.SS, m.SP, m.DS, m.get_DX(), m.get_CX()};
  if (d.printRequest != request) {
    d.printRequest = request;
    d.printDone = 0;
  }
  while (d.printDone < static_cast<int32_t>(text.size())) {
    const PrintResult r = write_to_virtual_printer(s, static_cast<uint8_t>(text[d.printDone]));
    if (r == PrintResult::Written) {
      ++d.printDone;
      continue;
    }
    if (r == PrintResult::Waiting) {
      d.bPRINTER_WAITING = true;
      return false;
    }
    d.printRequest.fill(-1);
    dos::stop_and_flag(s);
    return false;
  }
  d.printRequest.fill(-1);
  return true;
}

int failed_open(Services& s) {
  s.machine.bERROR_REPORTED = true;
  dos::backstep_failed(s);
  return -3;
}

// A read-only file (DOS attribute 1) is one without the owner's write permission; tested on the
// permission bits, so that the answer does not depend on the user the emulator runs as.
bool is_read_only(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool is_regular(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool host_exists(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Opens `host` (no symbolic link followed) in `mode` and records it; the DOS handle or -3.
int open_checked(Services& s, const fs::path& host, uint8_t mode) {
  if (mode != 0 && is_read_only(host)) return failed_open(s);
  const int number = next_free_number(s.dos);
  dos::backstep(s, FILE_OP_OPEN, host.string(), "", number, mode);
  static const int flags[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  // A FIFO or device answers at once (never blocks the step) and is refused like a link.
  zx::host::PlacedFile f = zx::host::open_placed_file(host.c_str(), flags[mode]);
  if (!f.ok()) return failed_open(s);
  add_FILE_HANDLE(s.dos, number, host.string(), mode, std::move(f.fd));
  dos::backstep_done(s);
  return number + 4;
}

}  // namespace

DosState::~DosState() { CLOSE_ALL_VIRTUAL_FILES(); }

void DosState::CLOSE_ALL_VIRTUAL_FILES() {
  for (int i = 1; i <= iVFILE_COUNT; ++i) free_slot(files[i]);
  iVFILE_COUNT = 0;
}

void CLOSE_ALL_VIRTUAL_FILES(Services& s) {
  // Stepping back over the end of a program gives it its files back.
  if (s.machine.bSTEP_BACK_ENABLED && s.hooks != nullptr) s.hooks->set_CLOSE_ALL_BACKSTEP();
  s.dos.CLOSE_ALL_VIRTUAL_FILES();
}

// ---- create, open, close --------------------------------------------------------------------------

int CREATE_VIRTUAL_FILE(Services& s, std::string_view dosPath, uint16_t attributes) {
  make_VIRTUAL_DRIVE_FOLDER(s, dosPath);
  const MappedPath m = map_dos_path(s, dosPath);
  if (!m.ok || m.isRoot) return failed_open(s);
  if (table_full(s.dos)) return too_many_files(s);
  // An existing file is replaced only when it is a regular file that may be written: a create
  // that is bound to fail never destroys the old contents first.
  if (host_exists(m.host) && (!is_regular(m.host) || is_read_only(m.host))) return failed_open(s);

  const int number = next_free_number(s.dos);
  dos::backstep(s, FILE_OP_CREATE, m.host.string(), "", number, 0);
  zx::host::PlacedFile f = zx::host::open_placed_file(m.host.c_str(), O_RDWR | O_CREAT | O_TRUNC);
  if (!f.ok()) return failed_open(s);
  // The handle stays writable even when the attributes make the file read-only.
  set_VFILE_attributes_FILE(s, m.host, attributes);
  add_FILE_HANDLE(s.dos, number, m.host.string(), 2, std::move(f.fd));
  dos::backstep_done(s);
  return number + 4;
}

int OPEN_VIRTUAL_FILE(Services& s, std::string_view dosPath, uint8_t mode) {
  const MappedPath m = map_dos_path(s, dosPath);
  const bool noFilePart = dosPath.empty() || dosPath.back() == '\\' || dosPath.back() == '/';
  if (!m.ok || noFilePart || m.isRoot) {
    s.machine.bERROR_REPORTED = true;
    return -3;
  }
  if (!host_exists(m.host)) {
    dos::report(cMT("file does not exist: ") + CRLF + m.host.string());
    dos::stop_and_flag(s);
    return -3;
  }
  if (mode > 2) {
    dos::report(cMT("OPEN_VIRTUAL_FILE: unsupported value in AL") + CRLF +
                cMT("set AL=2 (read/write/shared) or refer to int 21h/4Dh reference"));
    dos::stop_and_flag(s);
    dos::backstep_failed(s);
    return -3;
  }
  if (table_full(s.dos)) return too_many_files(s);
  return open_checked(s, m.host, mode);
}

host::FileDescriptor duplicate_host_file(const DosState& d, int number) {
  const VirtualFile* f = find_open(d, number);
  if (!f) {
    errno = EBADF;
    return {};
  }
  return host::FileDescriptor(::fcntl(f->fd.get(), F_DUPFD_CLOEXEC, 0));
}

int reinstate_host_file(DosState& d, int number, host::FileDescriptor& fd, const std::string& path, uint8_t mode) {
  if (number < 1 || number > DosState::MAX_FILES || !fd.ok() || mode > 2) return -1;
  if (find_open(d, number) != nullptr || table_full(d)) return -1;
  add_FILE_HANDLE(d, number, path, mode, std::move(fd));
  return number + 4;
}

bool CLOSE_VIRTUAL_FILE(Services& s, int handle) {
  VirtualFile* f = find_open(s.dos, handle - 4);
  if (f) {
    dos::backstep(s, FILE_OP_CLOSE, f->sVFILE_PATH, "", f->iVFILE_NUMBER, 0);
    // The handle goes either way; a host close that fails (the file's last bytes may not have
    // reached the disk) is the program's error.
    const bool closed = f->fd.close();
    free_slot(*f);
    if (!closed) {
      s.machine.bERROR_REPORTED = true;
      return false;
    }
    return true;
  }
  return handle >= 0 && handle <= 4;
}

// ---- bytes ----------------------------------------------------------------------------------------

uint8_t READ_VIRTUAL_FILE(Services& s, int handle) {
  DosState& d = s.dos;
  d.iVFILE_ERROR = VFILE_OK;
  if (check_AUX_handle(s, handle) || check_STDIN_handle(s, handle)) {
    s.machine.bSTD_DEVICE_HANDLE = true;
    return 0;
  }
  d.bVFILE_EOF = false;
  VirtualFile* f = find_open(d, handle - 4);
  if (!f) {
    s.machine.bERROR_REPORTED = true;
    d.iVFILE_ERROR = (handle >= 0 && handle <= 4) ? VFILE_RW_FAILED : VFILE_NOT_OPEN;
    return 0;
  }
  uint8_t b = 0;
  // No position reaches past MAX_FILE_POSITION (seeks and writes keep to it): a host file that is
  // longer ends there for the program, as at its end.
  if (f->byteVFILE_MODE != 1 && ::lseek(f->fd.get(), 0, SEEK_CUR) >= MAX_FILE_POSITION) {
    d.bVFILE_EOF = true;
    return 0;
  }
  const ssize_t n = f->byteVFILE_MODE == 1 ? -1 : ::read(f->fd.get(), &b, 1);
  if (n == 1) return b;
  if (n == 0) {
    d.bVFILE_EOF = true;
    return 0;
  }
  s.machine.bERROR_REPORTED = true;
  d.iVFILE_ERROR = VFILE_RW_FAILED;
  return 0;
}

bool WRITE_VIRTUAL_FILE(Services& s, int handle, uint8_t value) {
  DosState& d = s.dos;
  d.iVFILE_ERROR = VFILE_OK;
  if (write_to_STANDARD_DEVICE(s, handle) || check_AUX_handle(s, handle)) {
    s.machine.bSTD_DEVICE_HANDLE = true;
    return true;
  }
  VirtualFile* f = find_open(d, handle - 4);
  if (f && f->byteVFILE_MODE != 0) {
    dos::backstep(s, FILE_OP_WRITE_BYTE, f->sVFILE_PATH, "", f->iVFILE_NUMBER, 0);
    // A byte at MAX_FILE_POSITION or beyond would leave a length that no seek can answer: the
    // file has no room for it, as a full disk has none, and the write stops there short, without
    // an error (the bytes before it count).
    const off_t at = ::lseek(f->fd.get(), 0, SEEK_CUR);
    if (at >= MAX_FILE_POSITION) {
      dos::backstep_failed(s);
      return false;
    }
    if (at >= 0 && s.hostWrite(f->fd.get(), &value, 1) == 1) return true;
  }
  s.machine.bERROR_REPORTED = true;
  dos::backstep_failed(s);
  d.iVFILE_ERROR = (f || (handle >= 0 && handle <= 4)) ? VFILE_RW_FAILED : VFILE_NOT_OPEN;
  return false;
}

// ---- standard devices -------------------------------------------------------------------------

bool check_STDIN_handle(Services& s, int handle) {
  if (handle != 0) return false;
  dos::report(cMT("input redirection is not supported yet!") + CRLF +
              cMT(" INT 21h/9h should be used instead. refer to interrupt reference."));
  dos::stop_and_flag(s);
  return true;
}

bool check_AUX_handle(Services& s, int handle) {
  if (handle != 3) return false;
  dos::report(cMT("wrong file handle... auxiliary device is not supported yet."));
  dos::stop_and_flag(s);
  return true;
}

bool write_to_STANDARD_DEVICE(Services& s, int handle) {
  if (handle != 1 && handle != 2 && handle != 4) return false;
  Machine& m = s.machine;
  const int32_t base = Machine::linear(m.DS, m.get_DX());
  const int32_t count = static_cast<uint16_t>(m.get_CX());
  if (count > 2000) {
    dos::report(cMT("CX value (string size) is over 2000!"));
    dos::stop_and_flag(s);
    return true;
  }
  if (base + count - 1 > LAST_BYTE_ADDRESS) {
    dos::report(cMT("DOS OUTPUT REDIRECTION - CX is out of memory"));
    dos::stop_and_flag(s);
    return true;
  }
  std::string text;
  for (int32_t i = 0; i < count; ++i) text.push_back(static_cast<char>(m.mREAD_BYTE(base + i)));
  if (handle == 4) {
    if (!print_text(s, text)) return true;
  } else if (!text.empty()) {
    s.display.add_to_SCREEN(text, true);
    s.display.show_if_not_visible();
  }
  m.bSTD_DEVICE_WRITTEN = true;
  return true;
}

// ---- delete, seek, rename -----------------------------------------------------------------------

bool DELETE_VIRTUAL_FILE(Services& s, std::string_view dosPath) {
  const MappedPath m = map_dos_path(s, dosPath);
  if (!m.ok || !is_regular(m.host)) return false;
  // The history's move of the file to its backup is the deletion (the name is not removed again:
  // a file put there meanwhile stays); where it made none, the file is removed here. Its
  // permission bits stay as they are: a removal needs none of them.
  dos::backstep(s, FILE_OP_DELETE, m.host.string(), "", -1, 0);
  if (!dos::backstep_moved_file(s) && host_exists(m.host) && s.hostUnlink(m.host.c_str()) != 0) {
    dos::backstep_failed(s);
    return false;
  }
  dos::backstep_done(s);
  return true;
}

int32_t SEEK_VIRTUAL_FILE(Services& s, int handle, int32_t offset, uint8_t method) {
  DosState& d = s.dos;
  VirtualFile* f = find_open(d, handle - 4);
  if (!f) {
    s.machine.bERROR_REPORTED = true;
    d.iVFILE_ERROR = (handle >= 0 && handle <= 4) ? VFILE_SEEK_FAILED : VFILE_NOT_OPEN;
    return 0;
  }
  dos::backstep(s, FILE_OP_SEEK, f->sVFILE_PATH, "", f->iVFILE_NUMBER, 0);
  d.iVFILE_ERROR = VFILE_OK;
  const off_t current = ::lseek(f->fd.get(), 0, SEEK_CUR);
  int64_t base = 0;
  if (method == 1) {
    base = current;
  } else if (method == 2) {
    struct stat st;
    base = ::fstat(f->fd.get(), &st) == 0 ? st.st_size : -1;
  } else if (method != 0) {
    d.iVFILE_ERROR = VFILE_SEEK_FAILED;
    dos::report(cMT("file seek: wrong parameter in AL: 0") + dos::hx(method) + "h" + CRLF +
                cMT("allowed values for AL = 0 - start. 1 - current. 2 - end."));
    dos::stop(s);
    return static_cast<int32_t>(current);
  }
  const int64_t target = base + offset;
  if (current < 0 || base < 0 || target < 0 || target > MAX_FILE_POSITION || ::lseek(f->fd.get(), target, SEEK_SET) < 0) {
    s.machine.bERROR_REPORTED = true;
    dos::backstep_failed(s);
    d.iVFILE_ERROR = VFILE_SEEK_FAILED;
    return 0;
  }
  return static_cast<int32_t>(target);
}

bool RENAME_VIRTUAL_FILE(Services& s, std::string_view oldPath, std::string_view newPath) {
  const MappedPath o = map_dos_path(s, oldPath);
  const MappedPath n = map_dos_path(s, newPath);
  if (rename_changes_drive(s.dos, oldPath, newPath, o, n)) {
    dos::stop(s);
    dos::report(cMT("move is allowed between directories") + CRLF + cMT("on same logical drive only."));
    return false;
  }
  if (o.ok && n.ok && host_exists(n.host)) {
    dos::stop(s);
    dos::report(cMT("target filename already exists:") + CRLF + n.host.string());
    return false;
  }
  // A folder that holds the step-back backups stays where it is.
  if (o.ok && n.ok && !o.isRoot && !n.isRoot && host_exists(o.host) && !holds_backup_place(s.folder, o.host)) {
    dos::backstep(s, FILE_OP_RENAME, o.host.string(), n.host.string(), -1, 0);
    if (dos::rename_no_replace(o.host, n.host)) return true;
  }
  s.machine.bERROR_REPORTED = true;
  dos::backstep_failed(s);
  return false;
}

// ---- attributes ---------------------------------------------------------------------------------

bool GET_VFILE_attributes(Services& s, std::string_view dosPath, uint16_t& attributes) {
  const MappedPath m = map_dos_path(s, dosPath);
  struct stat st;
  if (!m.ok || ::stat(m.host.c_str(), &st) != 0) return false;
  attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= ATTR_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= ATTR_READ_ONLY;
  return true;
}

bool set_VFILE_attributes(Services& s, std::string_view dosPath, uint16_t attributes) {
  const MappedPath m = map_dos_path(s, dosPath);
  if (!m.ok) return false;
  dos::backstep(s, FILE_OP_ATTRIBUTES, m.host.string(), "", -1, 0);
  if (set_VFILE_attributes_FILE(s, m.host, attributes)) return true;
  dos::backstep_failed(s);
  return false;
}

bool set_VFILE_attributes_FILE(Services& s, const fs::path& host, uint16_t attributes) {
  if (attributes > 32) return false;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
    s.machine.bERROR_REPORTED = true;
    return false;
  }
  if (!S_ISREG(st.st_mode)) return true;  // folders keep their permissions
  mode_t mode = st.st_mode & 07777;
  if (attributes & ATTR_READ_ONLY)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (::chmod(host.c_str(), mode) != 0) {
    s.machine.bERROR_REPORTED = true;
    return false;
  }
  return true;
}

// ---- verify flag and look-ups ---------------------------------------------------------------------

void set_VERIFY_FLAG(DosState& d, uint8_t flag) { d.byteVERIFY_FLAG = flag; }
uint8_t get_VERIFY_FLAG(const DosState& d) { return d.byteVERIFY_FLAG; }

std::string get_FILENAME_from_FILENUM(const DosState& d, int number) {
  const VirtualFile* f = find_open(d, number);
  return f ? f->sVFILE_PATH : std::string();
}

uint8_t get_FILE_MODE_from_FILENUM(const DosState& d, int number) {
  const VirtualFile* f = find_open(d, number);
  return f ? f->byteVFILE_MODE : 0;
}

int64_t get_FILE_POSITION(const DosState& d, int number) {
  const VirtualFile* f = find_open(d, number);
  return f ? ::lseek(f->fd.get(), 0, SEEK_CUR) : -1;
}

bool set_FILE_POSITION(DosState& d, int number, int64_t position) {
  VirtualFile* f = find_open(d, number);
  return f && position >= 0 && ::lseek(f->fd.get(), position, SEEK_SET) >= 0;
}

}  // namespace zx
