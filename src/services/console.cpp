// Console output and the virtual printer.
#include "services/console.h"

#include <filesystem>

#include "display/display.h"
#include "foundation/io_ports.h"
#include "foundation/lang.h"
#include "foundation/program_folder.h"
#include "platform/host.h"
#include "services/service_hooks.h"
#include "services/services_internal.h"

namespace zx {

using namespace svc;

void show_screen(Services& s) { s.display.show_if_not_visible(); }

void console_write(Services& s, std::string_view text) {
  s.display.add_to_SCREEN(std::string(text), true);
  show_screen(s);
}

namespace {

constexpr int32_t PRINTER_PORT = 0x82;
// Together with PRINTER_POLLS this gives the busy-port deadline: 100 ms times 6 polls is 600 ms
// after the first busy call.
constexpr int PRINTER_POLL_MS = 100;
constexpr int PRINTER_POLLS = 6;

// Starts the device program unless it still runs from an earlier start. It is started straight
// from the DEVICES folder of the program folder, without a shell, with that folder as its
// working folder.
bool startPrinterProgram(Services& s) {
  if (s.printerPid != 0 && host::program_running(s.printerPid)) return true;
  // Drops a pid whose program has ended, so a failed start below leaves printerPid at 0.
  s.printerPid = 0;
  const std::filesystem::path program = printer_program_path(s);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(program, ec)) return false;
  long pid = 0;
  const std::string error = host::launch_program({program.string()}, s.folder.devices_dir().string(), pid);
  if (!error.empty()) return false;
  s.printerPid = pid;
  return true;
}

}  // namespace

std::string printer_program_path(const Services& s) {
  return (s.folder.devices_dir() / s.printerProgram).string();
}

PrintResult write_to_virtual_printer(Services& s, uint8_t ch) {
  const TimedWait request = request_key(s, TimedWait::Kind::Printer);
  // True when the pending timed wait is this printer request, i.e. the step was rerun for the same
  // character.
  const bool continuing = same_request(s.wait, request);
  if (!startPrinterProgram(s)) {
    if (continuing) s.wait = TimedWait{};
    return PrintResult::NotStarted;
  }
  const std::filesystem::path port = s.folder.port_file();
  // A port byte of 0 means the device program took the previous character, so the new one may go
  // in.
  if (READ_IO_BYTE(port, PRINTER_PORT) == 0) {
    if (continuing) s.wait = TimedWait{};
    WRITE_IO_BYTE(port, PRINTER_PORT, ch);
    return PrintResult::Written;
  }
  const int64_t now = s.monotonicMs();
  // Only the first busy call sets the deadline, so reruns share it instead of extending it.
  if (!continuing) {
    s.wait = request;
    s.wait.startMs = now;
    s.wait.endMs = now + PRINTER_POLL_MS * PRINTER_POLLS;
  }
  if (now >= s.wait.endMs) {
    s.wait = TimedWait{};
    message(cMT("virtual printer does not respond.") + CRLF + cMT("start") + " " + printer_program_path(s));
    return PrintResult::TimedOut;
  }
  const int64_t elapsed = now - s.wait.startMs;
  // Keeps reruns on a 100 ms grid from the start: an elapsed 230 ms gives a rerun after 70 ms, at
  // 300 ms.
  const int next = static_cast<int>(PRINTER_POLL_MS - elapsed % PRINTER_POLL_MS);
  if (s.hooks) s.hooks->rerunStepAfter(next);
  return PrintResult::Waiting;
}

}  // namespace zx
