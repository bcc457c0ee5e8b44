// Everything an interrupt service reaches: the machine, the screen and keyboard, the program
// folder and the DOS tables. One Services object is made beside the Machine and the Display;
// its hooks object (ServicesMachineHooks, service_hooks.h) answers MachineHooks::do_INT.
//
// do_INT (interrupt dispatcher, BIOS services, INT 20h/21h dispatch and console, ports, printer,
// hardware-interrupt requests, mouse) lives in the files of the interrupt dispatcher; the DOS
// drives, files, DTA/FCB, memory blocks and floppy sector I/O live in DosState (dos_state.h) and
// are reached through dos_int21 and bios_int13.
//
// Waits: a service that must wait (keyboard, INT 15h AH=86h, printer handshake) returns
// ServiceResult::Waiting; the processor leaves IP on the BIOS trap and the step driver runs the
// same step again later (keyboard: DisplayHooks::inputWaitSatisfied; time: ServiceHooks::
// rerunStepAfter). A stop calls cancel_service_waits (and Display::cancelInputWait), so the
// program waits again at its INT when it is resumed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "cpu/machine.h"
#include "services/dos_state.h"

namespace zx {

class Display;
class ProgramFolder;
class ServiceHooks;

// The host's local date and time, as the clock services read it.
struct LocalTime {
  int year = 2000, month = 1, day = 1;  // month 1..12, day 1..31
  int weekday = 6;                      // 0 Sunday .. 6 Saturday
  int hour = 0, minute = 0, second = 0;
  int millisecond = 0;
};
LocalTime host_local_time();
// Milliseconds of a monotonic host clock.
int64_t host_monotonic_ms();
// unlink(2) and write(2), as the DOS file services call them.
int host_unlink(const char* path);
ssize_t host_write(int fd, const void* bytes, std::size_t count);

// The mouse as the programs see it through INT 33h, kept up to date by the screen picture's
// mouse events (in picture units).
struct MouseState {
  float fMOUSE_X = 0, fMOUSE_Y = 0;
  int16_t iMOUSE_BUTTONS = 0;  // bit 0 left, bit 1 right, bit 2 middle
  int16_t iMOUSE_LAST_EVENT = 0;
  bool bMOUSE_POINTER_SHOWN = false;
};

// A pending wait for time (INT 15h AH=86h or the printer handshake). The trap, SS and SP name
// the request, so the re-run of the waiting step goes on with it, while another request made
// meanwhile (a hardware interrupt's handler) finds the timer busy.
struct TimedWait {
  enum class Kind : uint8_t { None, Int15, Printer } kind = Kind::None;
  int32_t trap = -1;
  int16_t ss = 0, sp = 0;
  int64_t startMs = 0;
  int64_t endMs = 0;
};

struct Services {
  Services(Machine& m, Display& d, const ProgramFolder& f) : machine(m), display(d), folder(f) {}
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  Machine& machine;
  Display& display;
  const ProgramFolder& folder;
  DosState dos;
  ServiceHooks* hooks = nullptr;  // upward calls; nullptr: neutral behaviour

  // Host clocks (tests put fixed ones here).
  std::function<LocalTime()> localTime = host_local_time;
  std::function<int64_t()> monotonicMs = host_monotonic_ms;
  // The host calls of the DOS file services whose failures a test cannot bring about as root (a
  // refused delete, a full disk); tests put failing ones here. unlink(2) and write(2) by default.
  std::function<int(const char* path)> hostUnlink = host_unlink;
  std::function<ssize_t(int fd, const void* bytes, std::size_t count)> hostWrite = host_write;

  MouseState mouse;
  TimedWait wait;

  // The printer device program started last (0: none) and its file name in DEVICES.
  long printerPid = 0;
  std::string printerProgram = "printer";

  // Hardware-interrupt polls: the instruction that was about to run at the last poll.
  int32_t hwLastPollAt = -1;
  bool hwLastPollWasSSLoad = false;
};

// Runs the service of interrupt `number` (entered through the BIOS trap FF FF CD nn).
ServiceResult do_INT(Services& s, uint8_t number);

// A stop: a pending timed wait is dropped (the keyboard wait is the Display's).
void cancel_service_waits(Services& s);

// INT 21h AH=23h (also Ctrl+C during a line input).
void do_INT_21h_23h(Services& s);

// The DOS side of a processor reset, a program load and the end of a program; defined with
// the DOS tables.
void set_DOS_FILE_SYSTEM_DEFAULTS(Services& s);
void CLOSE_ALL_VIRTUAL_FILES(Services& s);
void reset_DOS_MEMORY_BLOCKS(Services& s);

// "Stop and flag": stops the run and marks that an error was shown.
void stop_and_flag(Services& s);
// Stops the run (MachineHooks::stopAutoStep).
void stop_run(Services& s);

}  // namespace zx
