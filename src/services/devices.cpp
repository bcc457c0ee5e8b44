// Hardware-interrupt requests from the request file.
#include "services/devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "cpu/flags_register.h"
#include "foundation/program_folder.h"
#include "foundation/shared_files.h"
#include "services/service_hooks.h"
#include "services/services.h"

namespace zx {

namespace {

constexpr int REQUEST_COUNT = 256;

// MOV SS, r/m (8Eh with reg 2) or POP SS (17h): the next instruction runs before any interrupt.
bool loadsSS(const Machine& m, int32_t at) {
  const uint8_t op = m.mREAD_BYTE(at);
  if (op == 0x17) return true;
  return op == 0x8E && ((m.mREAD_BYTE(at + 1) >> 3) & 7) == 2;
}

bool prefixPending(const Machine& m) {
  return m.bSEGMENT_REPLACEMENT || m.bREP_PREFIX || m.bREPNE_PREFIX;
}

// The request file, open for reading and clearing (shared_files.h: no link, no FIFO, only a
// regular file); no descriptor when there is none to use.
host::FileDescriptor openRequests(const std::filesystem::path& file) {
  return open_shared_file(file, O_RDWR).fd;
}

// Reads up to 256 request bytes; a shorter file reads 0 beyond its end. False when the file
// cannot be read.
bool readRequests(int fd, std::array<uint8_t, REQUEST_COUNT>& out) {
  out.fill(0);
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Clears the one byte of request n; requests that device programs set meanwhile stay.
void clearRequest(int fd, int n) {
  const uint8_t zero = 0;
  while (::pwrite(fd, &zero, 1, n) < 0 && errno == EINTR) {
  }
}

void hideLabel(Services& s) {
  if (s.hooks) s.hooks->hideHardwareInterruptLabel();
}

bool poll(Services& s) {
  Machine& m = s.machine;
  const int32_t here = Machine::linear(m.CS, m.IP);
  // The instruction after MOV SS / POP SS, and an instruction whose prefix has run, are never
  // interrupted: the stack pointer pair or the prefix would be lost.
  if (prefixPending(m)) return false;
  if (s.hwLastPollWasSSLoad && s.hwLastPollAt != here) return false;

  const host::FileDescriptor file = openRequests(s.folder.request_file());
  const int fd = file.get();
  if (fd < 0) {
    hideLabel(s);
    return false;
  }
  std::array<uint8_t, REQUEST_COUNT> requests;
  if (!readRequests(fd, requests)) {
    hideLabel(s);
    return false;
  }
  for (int n = 0; n < REQUEST_COUNT; ++n) {
    if (requests[static_cast<size_t>(n)] == 0) continue;
    clearRequest(fd, n);
    if (do_hardware_interrupt(s, static_cast<uint8_t>(n))) {
      if (s.hooks) s.hooks->showHardwareInterruptLabel(static_cast<uint8_t>(n));
      return true;
    }
  }
  hideLabel(s);
  return false;
}

}  // namespace

bool check_for_harware_interrupt(Services& s) {
  bool entered = false;
  try {
    entered = poll(s);
  } catch (...) {
    hideLabel(s);
  }
  // What runs next decides whether the following poll may interrupt.
  const int32_t next = Machine::linear(s.machine.CS, s.machine.IP);
  s.hwLastPollAt = next;
  s.hwLastPollWasSSLoad = loadsSS(s.machine, next);
  return entered;
}

bool do_hardware_interrupt(Services& s, uint8_t n) {
  try {
    Machine& m = s.machine;
    m.stackPUSH_PUBLIC(getFLAGS_REGISTER16(m));
    m.stackPUSH_PUBLIC(m.CS);
    m.stackPUSH_PUBLIC(m.IP);
    m.setFlag(IF_, 0);
    m.IP = m.mREAD_WORD(n * 4);
    m.CS = m.mREAD_WORD(n * 4 + 2);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace zx
