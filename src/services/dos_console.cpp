// INT 20h and the INT 21h dispatcher: program termination, console input and output, the
// vectors, date and time, version and break flag. Drive, folder, file, DTA/FCB and memory-block
// functions go to the DOS tables (dos_int21).
#include <cmath>
#include <new>
#include <string>

#include "display/display.h"
#include "foundation/lang.h"
#include "services/console.h"
#include "services/memory_block.h"
#include "services/service_hooks.h"
#include "services/services_internal.h"

namespace zx {

using namespace svc;

void do_INT_21h_23h(Services& s) {
  try {
    if (s.hooks) s.hooks->ctrlBreak(s);
    else stop_run(s);
  } catch (...) {
  }
}

namespace svc {

void terminate_program(Services& s) {
  Machine& m = s.machine;
  m.bTERMINATED = true;
  stop_run(s);
  if (m.bERROR_REPORTED) {
    message(cMT("program terminated."));
    m.bERROR_REPORTED = false;
  } else {
    message(cMT("PROGRAM HAS RETURNED CONTROL") + CRLF + cMT("TO THE OPERATING SYSTEM"));
  }
  CLOSE_ALL_VIRTUAL_FILES(s);
}

namespace {

void unsupported(Services& s) {
  message("INT 21h, AH=0" + hx(s.machine.AH) + "h  " + cMT("- not supported yet.") + CRLF +
          cMT("refer to the list of supported interrupts."));
  stop_and_flag(s);
}

ServiceResult readCharEcho(Services& s) {
  const InputResult<uint8_t> r = s.display.inputChar();
  if (r.waiting) return ServiceResult::Waiting;
  s.machine.AL = r.value;
  s.display.add_to_SCREEN(std::string(1, static_cast<char>(r.value)), false);
  return ServiceResult::Done;
}

ServiceResult readCharNoEcho(Services& s) {
  const InputResult<int16_t> r = s.display.inputChar_NOECHO();
  if (r.waiting) return ServiceResult::Waiting;
  s.machine.AL = static_cast<uint8_t>(r.value);
  return ServiceResult::Done;
}

void writeChar(Services& s, uint8_t ch) {
  console_write(s, std::string(1, static_cast<char>(ch)));
  s.machine.AL = ch;
}

ServiceResult directConsole(Services& s) {
  Machine& m = s.machine;
  show_screen(s);
  if (m.DL != 0xFF) {
    writeChar(s, m.DL);
    return ServiceResult::Done;
  }
  if (s.display.iKB_BUFFER_COUNT > 0) {
    const InputResult<int16_t> r = s.display.inputChar_NOECHO();
    if (r.waiting) return ServiceResult::Waiting;
    m.AL = static_cast<uint8_t>(r.value);
    m.bCLEAR_ZF_ON_IRET = true;
  } else {
    m.AL = 0;
    m.bSET_ZF_ON_IRET = true;
  }
  return ServiceResult::Done;
}

std::string hex5(int32_t v) {
  std::string t = hx(static_cast<uint32_t>(v));
  while (t.size() < 5) t.insert(t.begin(), '0');
  return t;
}

void writeDollarString(Services& s) {
  Machine& m = s.machine;
  const int32_t start = Machine::linear(m.DS, m.get_DX());
  int32_t address = start;
  std::string text;
  for (int count = 0;; ++count, ++address) {
    if (address > LAST_BYTE_ADDRESS || count > 2005) {
      message("INT 21h, AH=09h - " + std::string(CRLF) + cMT("address:") + " " + hex5(start) + CRLF +
              cMT("byte 24h not found after 2000 bytes.") + CRLF + cMT("; correct example of INT 21h/9h:") +
              CRLF + "mov dx, offset msg" + CRLF + "mov ah, 9" + CRLF + "int 21h" + CRLF + "ret" + CRLF +
              "msg db \"Hello$\"");
      stop_and_flag(s);
      return;
    }
    const uint8_t b = m.mREAD_BYTE(address);
    if (b == '$') break;
    text.push_back(static_cast<char>(b));
  }
  console_write(s, text);
  m.AL = 0x24;
}

// AH=0Ah. A buffer of size 0 takes no input and is left as it is: nothing past its size byte
// is written.
ServiceResult bufferedInput(Services& s) {
  Machine& m = s.machine;
  const int32_t base = Machine::linear(m.DS, m.get_DX());
  const uint8_t max = m.mREAD_BYTE(base);
  if (max > 0) {
    const InputResult<std::string> r = s.display.inputString(static_cast<uint8_t>(max - 1));
    if (r.waiting) return ServiceResult::Waiting;
    std::string text = r.value;
    if (text.size() > static_cast<size_t>(max - 1)) text.resize(max - 1);
    // Count, text and CR as one block: a buffer at the end of memory is reported once.
    std::string bytes(1, static_cast<char>(text.size()));
    bytes += text;
    bytes.push_back('\r');
    write_block_to_memory(m, base + 1, reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<int32_t>(bytes.size()));
  }
  m.AL = 0x0D;
  return ServiceResult::Done;
}

ServiceResult flushAndCall(Services& s) {
  Machine& m = s.machine;
  s.display.Flush_KB_Buffer();
  switch (m.AL) {
    case 0x01:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x0A:
      // The inner function runs in a frame of its own. When it waits, the step runs again with
      // AH already holding it, so the keys typed meanwhile are not flushed again.
      m.AH = m.AL;
      return do_INT(s, 0x21);
    default: break;
  }
  return ServiceResult::Done;
}

void setVector(Services& s) {
  Machine& m = s.machine;
  const int32_t v = m.AL * 4;
  m.mWRITE_WORD_VALUE(v + 2, m.DS);
  m.mWRITE_BYTE(v, m.DL);
  m.mWRITE_BYTE(v + 1, m.DH);
}

void getVector(Services& s) {
  Machine& m = s.machine;
  const int32_t v = m.AL * 4;
  m.ES = m.mREAD_WORD(v + 2);
  m.BL = m.mREAD_BYTE(v);
  m.BH = m.mREAD_BYTE(v + 1);
}

void getDate(Services& s) {
  Machine& m = s.machine;
  const LocalTime t = s.localTime();
  m.set_CX(static_cast<int16_t>(t.year));
  m.DH = static_cast<uint8_t>(t.month);
  m.DL = static_cast<uint8_t>(t.day);
  m.AL = static_cast<uint8_t>(t.weekday);
}

// The hundredths of a second of x (0..99).
uint8_t get_reminder_only(float x) {
  if (!(x >= 0) || !std::isfinite(x)) return 0;
  const double fraction = static_cast<double>(x) - std::floor(static_cast<double>(x));
  const int h = static_cast<int>(fraction * 100);
  return static_cast<uint8_t>(h < 0 ? 0 : (h > 99 ? 99 : h));
}

void getTime(Services& s) {
  Machine& m = s.machine;
  const LocalTime t = s.localTime();
  m.CH = static_cast<uint8_t>(t.hour);
  m.CL = static_cast<uint8_t>(t.minute);
  m.DH = static_cast<uint8_t>(t.second);
  const float seconds = static_cast<float>(t.hour * 3600 + t.minute * 60 + t.second) +
                        static_cast<float>(t.millisecond) / 1000.0f;
  m.DL = get_reminder_only(seconds);
}

void breakFlag(Services& s) {
  Machine& m = s.machine;
  switch (m.AL) {
    case 0x00: m.DL = m.byteBREAK_FLAG; break;
    case 0x01: m.byteBREAK_FLAG = m.DL; break;
    case 0x05: m.DL = 0x01; break;
    default: break;
  }
}

// Every INT 21h function, by AH.
ServiceResult int21_call(Services& s) {
  Machine& m = s.machine;
  switch (m.AH) {
    case 0x00:
    case 0x4C: terminate_program(s); break;
    case 0x01: return readCharEcho(s);
    case 0x02:
      writeChar(s, m.DL);
      break;
    case 0x05:
      if (write_to_virtual_printer(s, m.DL) == PrintResult::Waiting) return ServiceResult::Waiting;
      m.AL = m.DL;
      break;
    case 0x06: return directConsole(s);
    case 0x07:
    case 0x08: return readCharNoEcho(s);
    case 0x09: writeDollarString(s); break;
    case 0x0A: return bufferedInput(s);
    case 0x0B: m.AL = s.display.iKB_BUFFER_COUNT > 0 ? 0xFF : 0x00; break;
    case 0x0C: return flushAndCall(s);
    case 0x0D: break;
    case 0x23: do_INT_21h_23h(s); break;
    case 0x25: setVector(s); break;
    case 0x2A: getDate(s); break;
    case 0x2C: getTime(s); break;
    case 0x30:
      m.AL = 0x05;
      m.AH = 0x00;
      m.BH = 0xFF;
      break;
    case 0x33:
      try {
        breakFlag(s);
      } catch (...) {
      }
      break;
    case 0x35: getVector(s); break;
    case 0x36:
      // Disk space: the same fixed answer for every drive letter.
      if (m.DL > 26) {
        m.set_AX(static_cast<int16_t>(0xFFFF));
      } else {
        m.set_AX(0x0012);
        m.set_BX(0x0200);
        m.set_CX(0x0200);
        m.set_DX(static_cast<int16_t>(0xA000));
      }
      break;
    case 0x4D: m.set_AX(0); break;
    default:
      if (!dos_int21(s, m.AH)) unsupported(s);
      if (s.dos.bPRINTER_WAITING) return ServiceResult::Waiting;
      break;
  }
  return ServiceResult::Done;
}

}  // namespace

ServiceResult int21(Services& s) {
  // The one place where step back learns what a call did to the DOS tables and the Ctrl-Break
  // flag: copied before, kept when they changed (the copy reuses the storage of an earlier one).
  DosTablesCopy* before = nullptr;
  if (s.machine.bSTEP_BACK_ENABLED && s.hooks != nullptr) before = s.hooks->DOS_TABLES_BACKSTEP();
  if (before != nullptr) {
    try {
      before->tables = s.dos.tables();
      before->byteBREAK_FLAG = s.machine.byteBREAK_FLAG;
    } catch (const std::bad_alloc&) {
      // No memory for the copy: the call still runs, and its undo says the tables stay.
      s.hooks->lose_DOS_TABLES_BACKSTEP();
      before = nullptr;
    }
  }
  const ServiceResult result = int21_call(s);
  if (before != nullptr &&
      (before->tables != s.dos.tables() || before->byteBREAK_FLAG != s.machine.byteBREAK_FLAG))
    s.hooks->keep_DOS_TABLES_BACKSTEP();
  return result;
}

}  // namespace svc

}  // namespace zx
