// The interrupt dispatcher: the frame of every service behind the BIOS trap FF FF CD nn.
#include "services/services.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <exception>

#include "display/display.h"
#include "foundation/lang.h"
#include "foundation/messages.h"
#include "services/console.h"
#include "services/mouse.h"
#include "services/service_hooks.h"
#include "services/services_internal.h"

namespace zx {

namespace svc {

// Upper-case hex with no leading zeros. The do-while gives at least one digit: 0 gives "0" and
// 0x1A gives "1A".
std::string hx(uint32_t v) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), digits[v & 15]);
    v >>= 4;
  } while (v);
  return s;
}

void message(std::string_view text) { mbox(text, MessageOwner::emulator()); }

// The wait is named by the linear address of the trap (CS:IP) and by SS:SP. Its start and end
// times stay 0 here, for the caller to set.
TimedWait request_key(const Services& s, TimedWait::Kind kind) {
  TimedWait w;
  w.kind = kind;
  w.trap = Machine::linear(s.machine.CS, s.machine.IP);
  w.ss = s.machine.SS;
  w.sp = s.machine.SP;
  return w;
}

// The times are not compared. A re-run of the same step matches, while a request from a nested
// handler differs in its trap or in SS:SP.
bool same_request(const TimedWait& a, const TimedWait& b) {
  return a.kind == b.kind && a.trap == b.trap && a.ss == b.ss && a.sp == b.sp;
}

}  // namespace svc

using namespace svc;

LocalTime host_local_time() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  // localtime_r fills `tm` with the host's local time. tm_year counts from 1900 and tm_mon from 0,
  // hence the offsets below.
  localtime_r(&t, &tm);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.weekday = tm.tm_wday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  // The milliseconds come from the same `now`, as the remainder of the epoch count divided by
  // 1000.
  lt.millisecond = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return lt;
}

// The steady clock is not moved by changes to the host's wall clock, so deadlines measured with it
// hold.
int64_t host_monotonic_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int host_unlink(const char* path) { return ::unlink(path); }

ssize_t host_write(int fd, const void* bytes, std::size_t count) { return ::write(fd, bytes, count); }

void stop_run(Services& s) { s.machine.hooks->stopAutoStep(s.machine); }

void stop_and_flag(Services& s) {
  stop_run(s);
  s.machine.bERROR_REPORTED = true;
}

// Resets the wait to its defaults: kind None and trap -1.
void cancel_service_waits(Services& s) { s.wait = TimedWait{}; }

void ServiceHooks::ctrlBreak(Services& s) { stop_run(s); }

namespace {

std::string lowerCase(std::string t) {
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// The catch-all keeps a failure while reporting from escaping do_INT's own handlers. A null `what`
// is reported as "unknown error".
void interruptError(Services& s, uint8_t nn, const char* what) {
  try {
    message(cMT("interrupt error: ") + hx(nn) + "h : " + lowerCase(what ? what : "unknown error"));
    stop_and_flag(s);
  } catch (...) {
  }
}

void divideError(Services& s) {
  message(" " + cMT("divide error - overflow.") + CRLF + " " + cMT("to manually process this error,") + CRLF +
          " " + cMT("change address of INT 0 in interrupt vector table."));
  stop_and_flag(s);
}

// Unlike the other errors, INT 4 only writes its text to the screen and shows it; the run goes on.
void overflowInterrupt(Services& s) {
  s.display.add_to_SCREEN(cMT("overlow") + CRLF + cMT("INT 4 can be customized in interrupt vector table.") + CRLF,
                          true);
  show_screen(s);
}

void undefinedInterrupt(Services& s) {
  s.display.add_to_SCREEN(
      cMT("this interrupt is not defined yet, it is availabe for custom functions.") + CRLF +
          cMT("you can define this interrupt by modifying interrupt vector table") + CRLF +
          cMT("refer to the list of supported interrupts and global memory table.") + CRLF,
      true);
  show_screen(s);
  stop_and_flag(s);
}

// Services that return their own result may return Waiting. Every case that breaks finishes at
// once with Done.
ServiceResult dispatch(Services& s, uint8_t nn) {
  Machine& m = s.machine;
  switch (nn) {
    case 0x00: divideError(s); break;
    case 0x04: overflowInterrupt(s); break;
    case 0x10: return int10(s);
    case 0x11:
      // INT 11h and INT 12h read AX straight from the BIOS data words at 0x410 and 0x413, low byte
      // into AL.
      m.AL = m.mREAD_BYTE(0x410);
      m.AH = m.mREAD_BYTE(0x411);
      break;
    case 0x12:
      m.AL = m.mREAD_BYTE(0x413);
      m.AH = m.mREAD_BYTE(0x414);
      break;
    case 0x13: return int13(s);
    case 0x15: return int15(s);
    case 0x16: return int16(s);
    case 0x17: return int17(s);
    case 0x1A: return int1A(s);
    case 0x19: int19(s); break;
    case 0x20: terminate_program(s); break;
    case 0x21: return int21(s);
    // The register references are passed on, so the mouse service writes the machine's registers
    // directly.
    case 0x33: do_INT_33h(s, m.AH, m.AL, m.BH, m.BL, m.CH, m.CL, m.DH, m.DL); break;
    default: undefinedInterrupt(s); break;
  }
  return ServiceResult::Done;
}

}  // namespace

ServiceResult do_INT(Services& s, uint8_t number) {
  Machine& m = s.machine;
  // All four flag requests for IRET are cleared before each service, so that a request left by an
  // earlier interrupt is not applied again.
  m.bSET_CF_ON_IRET = m.bCLEAR_CF_ON_IRET = false;
  m.bSET_ZF_ON_IRET = m.bCLEAR_ZF_ON_IRET = false;
  try {
    // An exception from any service is reported and the call returns Done, so the processor does
    // not stay on the trap.
    return dispatch(s, number);
  } catch (const std::exception& e) {
    interruptError(s, number, e.what());
  } catch (...) {
    interruptError(s, number, "unknown error");
  }
  return ServiceResult::Done;
}

// ---- hooks objects ------------------------------------------------------------------------------

ServiceResult ServicesMachineHooks::do_INT(Machine&, uint8_t number) { return zx::do_INT(services_, number); }
void ServicesMachineHooks::set_DOS_FILE_SYSTEM_DEFAULTS(Machine&) { zx::set_DOS_FILE_SYSTEM_DEFAULTS(services_); }
void ServicesMachineHooks::CLOSE_ALL_VIRTUAL_FILES(Machine&) { zx::CLOSE_ALL_VIRTUAL_FILES(services_); }
void ServicesMachineHooks::reset_DOS_MEMORY_BLOCKS(Machine&) { zx::reset_DOS_MEMORY_BLOCKS(services_); }
// The base class drops the keyboard wait first, then the pending timed wait is dropped as well.
void ServicesMachineHooks::cancelInputWait(Machine& m) {
  DisplayMachineHooks::cancelInputWait(m);
  cancel_service_waits(services_);
}

void ServicesDisplayHooks::do_INT_21h_23h() { zx::do_INT_21h_23h(services_); }
// The pointer state is kept in the services' MouseState, which INT 33h functions 0 to 2 also set.
bool ServicesDisplayHooks::mousePointerShown() { return services_.mouse.bMOUSE_POINTER_SHOWN; }
void ServicesDisplayHooks::mousePointerOff() { services_.mouse.bMOUSE_POINTER_SHOWN = false; }
void ServicesDisplayHooks::update_MOUSE_STATE(float x, float y, int button, int kind) {
  zx::update_MOUSE_STATE(services_, x, y, button, kind);
}

}  // namespace zx
