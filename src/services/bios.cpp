// BIOS services: video (INT 10h), disk reset (INT 13h), wait (INT 15h), keyboard (INT 16h),
// printer (INT 17h), clock (INT 1Ah) and the reboot request (INT 19h).
#include <algorithm>
#include <cmath>

#include "display/display.h"
#include "foundation/lang.h"
#include "services/console.h"
#include "services/service_hooks.h"
#include "services/services_internal.h"

namespace zx::svc {

namespace {

// Reports a pixel call made outside graphics mode, with a hint for setting mode 13h, then stops
// the run and sets the flag.
void notGraphicsMode(Services& s) {
  message(cMT("not graphical mode!") + CRLF + cMT("use this code to set graphics mode:") + CRLF + "mov ah, 0" + CRLF +
          "mov al, 13h" + CRLF + "int 10h");
  stop_and_flag(s);
}

void cursorShape(Services& s) {
  Machine& m = s.machine;
  s.display.bSHOW_BLINKING_CURSOR = (m.CH & 0x20) == 0;
  const uint8_t start = std::min<uint8_t>(m.CH, 7);
  const uint8_t end = std::min<uint8_t>(m.CL, 7);
  s.display.setCursorSize(start, end);
}

// Writes CX copies of AL from page BH's cursor onward. Without withAttribute, each cell keeps the
// attribute already under it. The cursor goes back to where it started, and the screen is redrawn
// only when BH is the page on view. CX=0 writes nothing.
void repeatedChar(Services& s, bool withAttribute) {
  Machine& m = s.machine;
  Display& d = s.display;
  const uint8_t col = d.getCursorPos_COL(m.BH);
  const uint8_t row = d.getCursorPos_ROW(m.BH);
  const int n = Machine::to16bit_UNS(m.CL, m.CH);
  for (int i = 0; i < n; ++i) {
    const uint8_t attribute = withAttribute ? m.BL : d.get_ATTRIB_at_CurrentPos(m.BH);
    d.setChar_and_Attribute_at_CurrentPos(m.AL, attribute, false, m.BH, true, false);
    d.advance_current_position(m.BH);
  }
  d.setCursorPos(col, row, m.BH);
  if (m.BH == d.get_current_video_page_number()) show_screen(s);
}

void pixel(Services& s, bool write) {
  Machine& m = s.machine;
  if (!m.bGRAPHICS_MODE) {
    notGraphicsMode(s);
    return;
  }
  const int32_t x = Machine::to16bit_UNS(m.CL, m.CH);
  const int32_t y = Machine::to16bit_UNS(m.DL, m.DH);
  // Offset is row-major: x=10, y=2 gives GRAPHICS_BASE + 2 * rowWidth + 10.
  const int32_t address = GRAPHICS_BASE + s.display.graphicsRowWidth() * y + x;
  if (write) m.mWRITE_BYTE(address, m.AL);
  else m.AL = m.mREAD_BYTE(address);
}

void teletype(Services& s) {
  Display& d = s.display;
  const uint8_t page = d.get_current_video_page_number();
  // Teletype output always goes to the page on view, using the attribute already at its cursor.
  const uint8_t attribute = d.get_ATTRIB_at_CurrentPos(page);
  d.setChar_and_Attribute_at_CurrentPos(s.machine.AL, attribute, true, page, true, false);
  show_screen(s);
}

// Reads CX bytes from ES:BP. AL bit 0 decides whether the cursor advances. With bit 1 set, the
// bytes alternate character and attribute, so the count doubles: CX=5 reads 10 bytes.
void writeString(Services& s) {
  Machine& m = s.machine;
  int32_t address = Machine::linear(m.ES, m.BP);
  const bool advance = (m.AL & 1) != 0;
  const bool attributes = (m.AL & 2) != 0;
  int n = Machine::to16bit_UNS(m.CL, m.CH);
  // Anything above 2000 stops the run before memory is read.
  if (n > 2000) {
    message(cMT("CX value (string size) is above the allowed limit!"));
    stop_and_flag(s);
    return;
  }
  if (attributes) n *= 2;
  std::string text;
  text.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i, ++address) {
    // Addresses run linearly past ES:BP, without wrapping inside the segment, and each one is
    // checked against the end of memory.
    if (address > LAST_BYTE_ADDRESS) {
      message("INT 10h, AH=13h - " + cMT("CX is out of memory"));
      stop_and_flag(s);
      return;
    }
    text.push_back(static_cast<char>(m.mREAD_BYTE(address)));
  }
  s.display.setCursorPos(m.DL, m.DH, m.BH);
  s.display.add_to_SCREEN_with_attrib(text, m.BH, advance, attributes, m.BL, true, false);
  show_screen(s);
}

void otherVideoFunction(Services& s) {
  Machine& m = s.machine;
  // AX=1003h with BL=0 is accepted silently. BL=1 and any other BL report a message and stop the
  // run, and so does every other function that reaches here.
  if (m.AH == 0x10 && m.AL == 0x03) {
    if (m.BL == 0) return;
    if (m.BL == 1) message("INT 10h, AX=1003h, BL=01  - " + cMT("note: the emulator does not blink."));
    else message("INT 10h, AX=1003h, BL=0" + hx(m.BL) + "h  - " + cMT("wrong parameter in BL!"));
    stop_and_flag(s);
    return;
  }
  message("INT 10h, AH=0" + hx(m.AH) + "h   - " + cMT("is not supported") + CRLF +
          cMT("refer to the list of supported interrupts"));
  stop_and_flag(s);
}

// Round to the nearest whole number, a half to the even neighbour.
double roundEven(double v) { return std::nearbyint(v); }

}  // namespace

// Each function completes at once: the handler always returns Done and never Waiting.
ServiceResult int10(Services& s) {
  Machine& m = s.machine;
  Display& d = s.display;
  switch (m.AH) {
    case 0x00:
      d.set_VIDEO_MODE(m.AL);
      show_screen(s);
      break;
    case 0x01: cursorShape(s); break;
    case 0x02: d.setCursorPos(m.DL, m.DH, m.BH); break;
    case 0x03:
      m.DH = d.getCursorPos_ROW(m.BH);
      m.DL = d.getCursorPos_COL(m.BH);
      m.CH = d.getCursor_StartLine();
      m.CL = d.getcursor_BottomLine();
      break;
    case 0x05:
      // Pages above 7 are ignored without a message.
      if (m.AL < 8) {
        d.set_current_video_page_number(m.AL, true);
        show_screen(s);
      }
      break;
    case 0x06:
    case 0x07: {
      // Blank (20h) in the low byte and BH as the attribute: BH=07h gives a fill word of 0720h.
      const uint16_t fill = static_cast<uint16_t>(0x20 + 256 * m.BH);
      if (m.AH == 0x06) d.scroll_WINDOW_UP(m.CH, m.CL, m.DH, m.DL, fill, m.AL);
      else d.scroll_WINDOW_DOWN(m.CH, m.CL, m.DH, m.DL, fill, m.AL);
      break;
    }
    case 0x08: {
      const uint8_t attribute = d.get_ATTRIB_at_CurrentPos(m.BH);
      const uint8_t ch = d.get_ASCII_CODE_at_CurrentPos(m.BH);
      m.AH = attribute;
      m.AL = ch;
      break;
    }
    case 0x09: repeatedChar(s, true); break;
    case 0x0A: repeatedChar(s, false); break;
    case 0x0C: pixel(s, true); break;
    case 0x0D: pixel(s, false); break;
    case 0x0E: teletype(s); break;
    case 0x0F: d.INT_10h_0Fh(); break;
    // AH=11h is accepted and does nothing.
    case 0x11: break;
    case 0x13: writeString(s); break;
    default: otherVideoFunction(s); break;
  }
  return ServiceResult::Done;
}

// INT 13h: reset here, sector reads and writes with the DOS tables (bios_int13).
ServiceResult int13(Services& s) {
  Machine& m = s.machine;
  switch (m.AH) {
    // The reset always succeeds: CF is cleared on return.
    case 0x00: m.bCLEAR_CF_ON_IRET = true; break;
    case 0x02:
    case 0x03: bios_int13(s); break;
    default:
      message("INT 13h, AH=0" + hx(m.AH) + "h   " + cMT("- not supported yet.") + CRLF +
              cMT("refer to the list of supported interrupts"));
      stop_and_flag(s);
      break;
  }
  return ServiceResult::Done;
}

// INT 15h AH=86h: waits CX:DX microseconds (rounded to whole milliseconds, at most 65535).
ServiceResult int15(Services& s) {
  Machine& m = s.machine;
  if (m.AH != 0x86) {
    message("INT 15h, AH=0" + hx(m.AH) + "h   " + cMT("- not supported yet.") + CRLF +
            cMT("refer to the list of supported interrupts.") + CRLF + CRLF +
            cMT("if you need int 21h, put h suffix to 21"));
    stop_and_flag(s);
    return ServiceResult::Done;
  }
  const int64_t now = s.monotonicMs();
  // The first call stores this request with its end time and returns Waiting. The step then runs
  // again, and a rerun carrying the same request only checks the clock until the end time has
  // passed.
  const TimedWait request = request_key(s, TimedWait::Kind::Int15);
  if (same_request(s.wait, request)) {
    // The waiting step runs again.
    if (now >= s.wait.endMs) {
      s.wait = TimedWait{};
      m.bCLEAR_CF_ON_IRET = true;
      return ServiceResult::Done;
    }
    if (s.hooks) s.hooks->rerunStepAfter(static_cast<int>(s.wait.endMs - now));
    return ServiceResult::Waiting;
  }
  const uint32_t micro = static_cast<uint32_t>(Machine::to16bit_UNS(m.DL, m.DH)) |
                         (static_cast<uint32_t>(Machine::to16bit_UNS(m.CL, m.CH)) << 16);
  // CX:DX = 0001h:86A0h is 100000 us, which gives 100 ms. 1500 us rounds to 2 ms, while 500 us
  // rounds to 0 ms and fails. The result is capped at 65535 ms.
  const int ms = static_cast<int>(std::min(65535.0, roundEven(micro / 1000.0)));
  // While a different INT 15h wait is still running, a new request fails with CF set instead of
  // replacing it.
  const bool timerBusy = s.wait.kind == TimedWait::Kind::Int15 && now < s.wait.endMs;
  if (ms <= 0 || timerBusy) {
    m.bSET_CF_ON_IRET = true;
    return ServiceResult::Done;
  }
  s.wait = request;
  s.wait.startMs = now;
  s.wait.endMs = now + ms;
  if (s.hooks) s.hooks->rerunStepAfter(ms);
  return ServiceResult::Waiting;
}

ServiceResult int16(Services& s) {
  Machine& m = s.machine;
  Display& d = s.display;
  switch (m.AH) {
    // Returns Waiting until a key is there, so the step reruns; the key's value then goes into AX.
    case 0x00: {
      const InputResult<int16_t> r = d.inputChar_NOECHO();
      if (r.waiting) return ServiceResult::Waiting;
      m.set_AX(r.value);
      break;
    }
    case 0x01:
      // Looks at the first buffered key without removing it. ZF clear means a key is there, and ZF
      // set means the buffer is empty.
      show_screen(s);
      if (d.iKB_BUFFER_COUNT > 0) {
        m.AH = d.uKB_BUFFER[0].scan;
        m.AL = d.uKB_BUFFER[0].ascii;
        m.bCLEAR_ZF_ON_IRET = true;
      } else {
        m.bSET_ZF_ON_IRET = true;
      }
      break;
    default:
      message("INT 16h, AH=0" + hx(m.AH) + "h   - " + cMT("- not supported yet.") + CRLF +
              cMT("refer to the list of supported interrupts."));
      stop_and_flag(s);
      break;
  }
  return ServiceResult::Done;
}

// Printer status bits of AH.
constexpr uint8_t PRINTER_READY = 0x50;     // selected, acknowledged
constexpr uint8_t PRINTER_TIME_OUT = 0x01;  // the device program did not take the character
constexpr uint8_t PRINTER_IO_ERROR = 0x08;  // the device program could not be started

ServiceResult int17(Services& s) {
  Machine& m = s.machine;
  switch (m.AH) {
    case 0x00:
      // Waiting is passed up, so the step reruns until the device program gives a result.
      switch (write_to_virtual_printer(s, m.AL)) {
        case PrintResult::Waiting: return ServiceResult::Waiting;
        case PrintResult::Written: m.AH = PRINTER_READY; break;
        case PrintResult::TimedOut: m.AH = PRINTER_TIME_OUT; break;
        case PrintResult::NotStarted: m.AH = PRINTER_IO_ERROR; break;
      }
      break;
    case 0x01:
    // Init and status always report the printer ready.
    case 0x02: m.AH = PRINTER_READY; break;
    default:
      message(cMT("wrong parameter for INT 17h") + ", AH=" + hx(m.AH) + "h");
      // An unknown function stops the run through stop_run, not stop_and_flag.
      stop_run(s);
      break;
  }
  return ServiceResult::Done;
}

// INT 1Ah AH=00h: clock ticks since midnight (18.20648 a second).
ServiceResult int1A(Services& s) {
  Machine& m = s.machine;
  if (m.AH != 0x00) {
    message("INT 1Ah, AH=0" + hx(m.AH) + "h   " + cMT("- not supported yet.") + CRLF +
            cMT("refer to the list of supported interrupts."));
    stop_and_flag(s);
    return ServiceResult::Done;
  }
  const LocalTime t = s.localTime();
  const float seconds = static_cast<float>(t.hour * 3600 + t.minute * 60 + t.second) +
                        static_cast<float>(t.millisecond) / 1000.0f;
  // 12:00:00.000 is 43200 s, which times 18.20648 is 786519.9 and rounds to 786520 ticks:
  // CX=000Ch, DX=0058h.
  const uint32_t ticks = static_cast<uint32_t>(roundEven(static_cast<double>(seconds) * 18.20648));
  m.set_CX(static_cast<int16_t>(ticks >> 16));
  m.set_DX(static_cast<int16_t>(ticks & 0xFFFF));
  // The midnight-passed flag is always reported as 0.
  m.AL = 0;
  return ServiceResult::Done;
}

void int19(Services& s) {
  // Marked terminated before the message, then the run is stopped.
  s.machine.bTERMINATED = true;
  message(cMT("program requested reboot. the emulator halted.") + CRLF + CRLF +
          cMT("note: you can overwrite INT 19h in interrupt vector table") + CRLF +
          cMT("to create custom reboot function. for more information") + CRLF +
          cMT("refer to custom_interrupt.asm in examples."));
  stop_run(s);
}

}  // namespace zx::svc
