/*
 * Maps a screen byte to a Unicode code point. Bytes below 20h come from kLow and 7Fh has its own
 * symbol. Bytes 20h..7Eh are returned unchanged as ASCII, and 80h..FFh come from kHigh at index b
 * - 80h.
 */
#include "display/cp437.h"

namespace zx {

namespace {
const char32_t kLow[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
const char32_t kHigh[] =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
// The literal's 128 characters plus its terminating null make 129 elements.
static_assert(sizeof(kHigh) / sizeof(kHigh[0]) == 129, "128 characters for 80h..FFh");
}  // namespace

char32_t cp437ToUnicode(uint8_t b) {
  if (b < 32) return kLow[b];
  if (b == 0x7F) return U'\u2302';
  if (b < 0x80) return b;
  return kHigh[b - 0x80];
}

}  // namespace zx
