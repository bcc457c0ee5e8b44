#include "cpu/machine.h"

#include <algorithm>
#include <cstring>

#include "foundation/messages.h"

namespace zx {

namespace {
MachineHooks g_neutralHooks;

// A failing view or history hook ends only its own action: the write goes on with the next one,
// and nothing is reported.
template <class F>
inline void guarded(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}
}  // namespace

// Its count stays at the capacity, so the writers never store into it.
StepWriteLog Machine::noStepWriteLog_{StepWriteLog::CAPACITY, {}, {}};

Machine::Machine() : MEMORY(new uint8_t[MEMORY_SIZE]()), hooks(&g_neutralHooks) { viewsChanged(); }

void Machine::viewsChanged() {
  watchedPages_.fill(0);
  const auto mark = [&](int64_t first, int64_t last) {
    // A word that starts on the byte before the range touches it too.
    first = std::max<int64_t>(first - 1, 0);
    last = std::min<int64_t>(last, LAST_BYTE_ADDRESS);
    for (int64_t p = first >> 12; first <= last && p <= (last >> 12); ++p) watchedPages_[static_cast<size_t>(p)] = 1;
  };
  if (bGRAPHICS_MODE) {
    mark(0xA0000, int64_t{0xA0000} + lGRAPHICS_MEMORY_SIZE - 1);
  } else {
    mark(lVIDEO_PAGE_BASE, int64_t{lVIDEO_PAGE_BASE} + 0x1000 - 1);
  }
  mark(lMEM_FIRST_ADR, lMEM_LAST_ADR);
  mark(lDIS_FIRST_ADR, lDIS_LAST_ADR);
  if (bFRM_STACK_LOADED) mark(lStackShownFrom, lStackShownUntil);
}

void Machine::setHooks(MachineHooks* h) { hooks = h ? h : &g_neutralHooks; }

void Machine::mCLEAR_RAM() { std::memset(MEMORY.get(), 0, MEMORY_SIZE); }

void Machine::outOfMemory(int32_t a) {
  guarded([&] { mbox("OUT OF MEMORY: " + std::to_string(a), MessageOwner::emulator()); });
  guarded([&] { hooks->stopAutoStep(*this); });
  bERROR_REPORTED = true;
}

void Machine::notifyFlagWritten(Flag f) {
  guarded([&] { hooks->flagWritten(*this, f); });
}

void Machine::keepOldBytes(int32_t a, int n) {
  for (int i = 0; i < n; ++i) guarded([&] { hooks->keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(*this, a + i); });
}

void Machine::writeByteWatched(int32_t a, uint8_t v) {
  if (a < 0) {
    store_BYTE_RegValue(a + 8, v);
    return;
  }
  if (a > LAST_BYTE_ADDRESS) {
    outOfMemory(a);
    return;
  }
  if (bALLOW_MEMORY_BACKSTEP_RECORDING) logOldBytes<1>(a);
  MEMORY[a] = v;

  if (bGRAPHICS_MODE) {
    if (a >= 0xA0000 && a < 0xA0000 + lGRAPHICS_MEMORY_SIZE) {
      guarded([&] { hooks->show_if_not_visible(*this); });
      guarded([&] { hooks->updatePIXEL_at_loc(*this, a, false); });
    }
  } else if (a >= lVIDEO_PAGE_BASE && a < lVIDEO_PAGE_BASE + 0x1000) {
    guarded([&] { hooks->show_if_not_visible(*this); });
    guarded([&] { hooks->updateScreen_at_loc(*this, a); });
  }
  if (a >= lMEM_FIRST_ADR && a <= lMEM_LAST_ADR) guarded([&] { hooks->setMEMVALUE(*this, a, v); });
  if (a >= lDIS_FIRST_ADR && a <= lDIS_LAST_ADR) guarded([&] { hooks->disassemble_FROM(*this, lDIS_FIRST_ADR); });
  if (bFRM_STACK_LOADED && a >= lStackShownFrom && a <= lStackShownUntil) guarded([&] { hooks->setStackView(*this); });
}

// A word whose two bytes straddle the edge of a view refreshes what the view shows of it:
// each byte is tested on its own, so neither half of a changed word goes unseen.
void Machine::writeWordWatched(int32_t a, uint8_t lo, uint8_t hi) {
  if (a < 0) {
    store_WORD_RegValue(a + 8, word(lo, hi));
    return;
  }
  if (a >= LAST_BYTE_ADDRESS) {
    outOfMemory(a);
    return;
  }
  if (bALLOW_MEMORY_BACKSTEP_RECORDING) logOldBytes<2>(a);
  MEMORY[a] = lo;
  MEMORY[a + 1] = hi;

  const int32_t b = a + 1;
  if (bGRAPHICS_MODE) {
    const int32_t gEnd = 0xA0000 + lGRAPHICS_MEMORY_SIZE;
    const bool inA = a >= 0xA0000 && a < gEnd, inB = b >= 0xA0000 && b < gEnd;
    if (inA || inB) {
      guarded([&] { hooks->show_if_not_visible(*this); });
      if (inA && inB) {
        guarded([&] { hooks->updatePIXEL_at_loc(*this, a, true); });
      } else {
        guarded([&] { hooks->updatePIXEL_at_loc(*this, inA ? a : b, false); });
      }
    }
  } else {
    const int32_t tEnd = lVIDEO_PAGE_BASE + 0x1000;
    const bool inA = a >= lVIDEO_PAGE_BASE && a < tEnd, inB = b >= lVIDEO_PAGE_BASE && b < tEnd;
    if (inA || inB) {
      guarded([&] { hooks->show_if_not_visible(*this); });
      // A cell is a character byte and an attribute byte: a word at an odd address touches two.
      if (inA) guarded([&] { hooks->updateScreen_at_loc(*this, a); });
      if (inB && (!inA || ((a - lVIDEO_PAGE_BASE) & 1))) guarded([&] { hooks->updateScreen_at_loc(*this, b); });
    }
  }
  if (a >= lMEM_FIRST_ADR && a <= lMEM_LAST_ADR) guarded([&] { hooks->setMEMVALUE(*this, a, lo); });
  if (b >= lMEM_FIRST_ADR && b <= lMEM_LAST_ADR) guarded([&] { hooks->setMEMVALUE(*this, b, hi); });
  if (b >= lDIS_FIRST_ADR && a <= lDIS_LAST_ADR) guarded([&] { hooks->disassemble_FROM(*this, lDIS_FIRST_ADR); });
  if (bFRM_STACK_LOADED && b >= lStackShownFrom && a <= lStackShownUntil) guarded([&] { hooks->setStackView(*this); });
}

}  // namespace zx
