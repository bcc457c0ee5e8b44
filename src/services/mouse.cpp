// INT 33h over the screen picture's mouse.
#include "services/mouse.h"

#include <cmath>
#include <exception>
#include <string>

#include "display/display.h"
#include "foundation/lang.h"
#include "services/service_hooks.h"
#include "services/services_internal.h"

namespace zx {

using namespace svc;

// The position is always stored. On an up (kind 2) only the bits 1, 2 and 4 are cleared. A down or
// a move ORs in the low 15 bits of `button`, so a move adds the buttons it says are held. Any
// other kind leaves the buttons alone but is still kept as the last event.
void update_MOUSE_STATE(Services& s, float x, float y, int button, int kind) {
  MouseState& ms = s.mouse;
  ms.fMOUSE_X = x;
  ms.fMOUSE_Y = y;
  if (kind == 2) {
    if (button == 1 || button == 2 || button == 4) ms.iMOUSE_BUTTONS = static_cast<int16_t>(ms.iMOUSE_BUTTONS & ~button);
  } else if (kind == 0 || kind == 1) {
    ms.iMOUSE_BUTTONS = static_cast<int16_t>(ms.iMOUSE_BUTTONS | (button & 0x7FFF));
  }
  ms.iMOUSE_LAST_EVENT = static_cast<int16_t>(kind);
}

namespace {

// Rounded (a half to the even neighbour) and wrapped to 16 bits.
uint16_t mouseUnits(double v) {
  // A NaN or infinity gives 0. Any other value is rounded in the current rounding mode, clamped to
  // int32 and cut to its low 16 bits, so 70000.0 gives 4464.
  if (!std::isfinite(v)) return 0;
  double r = std::nearbyint(v);
  if (r > 2147483647.0) r = 2147483647.0;
  if (r < -2147483648.0) r = -2147483648.0;
  return static_cast<uint16_t>(static_cast<int32_t>(r));
}

void position(Services& s, uint8_t& bh, uint8_t& bl, uint8_t& ch, uint8_t& cl, uint8_t& dh, uint8_t& dl) {
  const MouseState& ms = s.mouse;
  const Display& d = s.display;
  double x = 0, y = 0;
  // A picture of zero width or height divides by 1 rather than by 0.
  const double w = d.pictureWidth() > 0 ? d.pictureWidth() : 1;
  const double h = d.pictureHeight() > 0 ? d.pictureHeight() : 1;
  // Graphics mode doubles X and keeps Y. In text modes the picture is scaled to 8 units per
  // character cell: mode 3 on a 1280-wide picture turns x = 160 into 160 / 16 * 8 = 80. Other
  // modes report 0, 0.
  if (s.machine.bGRAPHICS_MODE) {
    x = static_cast<double>(ms.fMOUSE_X) * 2;
    y = ms.fMOUSE_Y;
  } else if (d.uVIDEO_MODE == 2 || d.uVIDEO_MODE == 3) {
    x = ms.fMOUSE_X / (w / 80) * 8;
    y = ms.fMOUSE_Y / (h / 25) * 8;
  } else if (d.uVIDEO_MODE == 0 || d.uVIDEO_MODE == 1) {
    x = ms.fMOUSE_X / (w / 40) * 8;
    y = ms.fMOUSE_Y / (h / 25) * 8;
  }
  const uint16_t cx = mouseUnits(x), dx = mouseUnits(y);
  bh = 0;
  // BH is 0 and BL holds the low byte of the button bits; CX and DX hold the X and Y values.
  bl = static_cast<uint8_t>(ms.iMOUSE_BUTTONS);
  ch = static_cast<uint8_t>(cx >> 8);
  cl = static_cast<uint8_t>(cx);
  dh = static_cast<uint8_t>(dx >> 8);
  dl = static_cast<uint8_t>(dx);
}

std::string lowerCase(std::string t) {
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

}  // namespace

void do_INT_33h(Services& s, uint8_t& ah, uint8_t& al, uint8_t& bh, uint8_t& bl, uint8_t& ch, uint8_t& cl,
                uint8_t& dh, uint8_t& dl) {
  try {
    // Only AX = 0..3 is served. Any other value leaves the registers as they are and names AX in
    // the message, with AL padded to two hex digits.
    if (ah != 0 || al > 3) {
      std::string ax = hx(ah) + (al < 16 ? "0" : "") + hx(al);
      message("int 33h/AX=0" + ax + "h - " + cMT("not supported yet..."));
      return;
    }
    switch (al) {
      case 0:
        // Reset answers AX = FFFFh and BX = the host's button count (2 without hooks), and hides
        // the pointer.
        ah = 0xFF;
        al = 0xFF;
        bh = 0;
        bl = s.hooks ? s.hooks->mouseButtonCount() : 2;
        s.mouse.bMOUSE_POINTER_SHOWN = false;
        s.display.hide_mouse_pointer();
        break;
      case 1:
        s.mouse.bMOUSE_POINTER_SHOWN = true;
        s.display.show_mouse_pointer(s.mouse.fMOUSE_X, s.mouse.fMOUSE_Y);
        break;
      case 2:
        s.mouse.bMOUSE_POINTER_SHOWN = false;
        s.display.hide_mouse_pointer();
        break;
      case 3: position(s, bh, bl, ch, cl, dh, dl); break;
      default: break;
    }
  } catch (const std::exception& e) {
    message(cMT("error on interrupt 33h: ") + lowerCase(e.what()) + " : 0");
    stop_and_flag(s);
  }
}

}  // namespace zx
