// Console and printer output of the DOS and BIOS services, also for the standard DOS handles
// 1, 2 (screen) and 4 (printer) of the file services.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zx {

struct Services;

// Writes text to the active page as DOS output does (control characters, wrapping, scrolling),
// then shows the screen window.
void console_write(Services& s, std::string_view text);

// Shows the screen window when it is hidden.
void show_screen(Services& s);

// The virtual printer: one character to port 82h of the port file, with the device program's
// ready handshake (the port reads 0 when the device program has taken the last character).
//   Written: the character is in the port.
//   Waiting: the port is still busy; the step is run again later (ServiceHooks::
//            rerunStepAfter) and the caller, run again, calls this once more for the same
//            character. The caller must not have done anything that it would repeat.
//   TimedOut: the port stayed busy for 0.6 s; "virtual printer does not respond." was shown.
//   NotStarted: the device program could not be started (no message).
enum class PrintResult : uint8_t { Written, Waiting, TimedOut, NotStarted };
PrintResult write_to_virtual_printer(Services& s, uint8_t ch);

// The host path of the printer device program (in the program folder's DEVICES folder).
std::string printer_program_path(const Services& s);

}  // namespace zx
