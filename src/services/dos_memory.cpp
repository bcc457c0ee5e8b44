#include "services/dos_memory.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "services/dos_internal.h"
#include "services/services.h"

namespace zx {

namespace {

constexpr int32_t FIRST_SEGMENT = 0x3000;
constexpr int32_t GAP = 0x500;              // room left after every block
constexpr int32_t LAST_START = 0x9000;      // blocks start below this segment
constexpr int32_t VIDEO_SEGMENT = 0xA000;   // and end at or below this one
constexpr int32_t MAX_RESIZE = 0x500;

void fail(Services& s, int16_t code) {
  s.machine.set_AX(code);
  if (code == 8) s.machine.set_BX(0);
  dos::set_cf(s);
}

}  // namespace

void DosState::reset_DOS_MEMORY_BLOCKS() {
  lLAST_BLOCK_SEGMENT = 0;
  lBLOCKS_PARAGRAPHS = 0;
  lLAST_BLOCK_END = 0;
  blocks.clear();
  freedBlocks.clear();
}

void reset_DOS_MEMORY_BLOCKS(Services& s) { s.dos.reset_DOS_MEMORY_BLOCKS(); }

void do_INT_21h_48h(Services& s) {
  DosState& d = s.dos;
  const int32_t wanted = static_cast<uint16_t>(s.machine.get_BX());

  // The counter: each block starts 500h paragraphs plus the sizes of the requests since the
  // second one after the previous start, and never before the previous block's end.
  int64_t start = FIRST_SEGMENT;
  int64_t sum = 0;
  if (d.lLAST_BLOCK_SEGMENT > 0) {
    start = std::max<int64_t>(int64_t{d.lLAST_BLOCK_SEGMENT} + d.lBLOCKS_PARAGRAPHS + GAP, d.lLAST_BLOCK_END);
    sum = int64_t{d.lBLOCKS_PARAGRAPHS} + wanted;
  }
  if (start + wanted > std::numeric_limits<int32_t>::max() || sum > std::numeric_limits<int32_t>::max()) {
    fail(s, 9);
    return;
  }
  // Only a block that is handed out moves the counter on: a refused request reserves nothing,
  // so the next smaller one still fits.
  if (start < LAST_START && start + wanted <= VIDEO_SEGMENT) {
    d.lLAST_BLOCK_SEGMENT = static_cast<int32_t>(start);
    d.lBLOCKS_PARAGRAPHS = static_cast<int32_t>(sum);
    d.lLAST_BLOCK_END = static_cast<int32_t>(start + wanted);
    d.blocks.push_back({static_cast<int32_t>(start), wanted});
    s.machine.set_AX(static_cast<int16_t>(start));
    dos::clear_cf(s);
    return;
  }

  // A freed block serves a small request: it has at least 500h paragraphs before the next one.
  if (wanted < GAP && !d.freedBlocks.empty()) {
    const DosMemoryBlock reused{d.freedBlocks.back().segment, wanted};
    d.freedBlocks.pop_back();
    d.blocks.push_back(reused);
    s.machine.set_AX(static_cast<int16_t>(reused.segment));
    dos::clear_cf(s);
    return;
  }
  fail(s, 8);
}

void do_INT_21h_49h(Services& s) {
  DosState& d = s.dos;
  const int32_t segment = static_cast<uint16_t>(s.machine.ES);
  // Only a block that is handed out can be handed out again: a second free of the same block,
  // or a segment that was never allocated, is accepted and forgotten.
  const auto it = std::find_if(d.blocks.begin(), d.blocks.end(),
                               [segment](const DosMemoryBlock& b) { return b.segment == segment; });
  if (it != d.blocks.end()) {
    d.freedBlocks.push_back(*it);
    d.blocks.erase(it);
  }
  dos::clear_cf(s);
}

void do_INT_21h_4Ah(Services& s) {
  const int32_t wanted = static_cast<uint16_t>(s.machine.get_BX());
  if (wanted > MAX_RESIZE) {
    fail(s, 8);
    return;
  }
  dos::clear_cf(s);
}

}  // namespace zx
