// DOS memory blocks (INT 21h AH=48h, 49h, 4Ah). No control blocks live in emulated memory: an
// allocation hands out a segment from a counter that starts at 3000h and leaves room between
// the blocks; freed blocks are handed out again to small requests. Blocks never overlap and
// never reach video memory at A000h.
#pragma once

namespace zx {

struct Services;

// BX paragraphs: AX = segment, CF clear; failure: AX = 0008h, BX = 0000h, CF set. A refused
// request changes nothing.
void do_INT_21h_48h(Services& s);
// ES = the block's segment: CF clear.
void do_INT_21h_49h(Services& s);
// BX = new size in paragraphs: up to 500h CF clear; above: AX = 0008h, BX = 0000h, CF set.
void do_INT_21h_4Ah(Services& s);

}  // namespace zx
