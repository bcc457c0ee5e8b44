#include "cpu/fpu_state.h"

#include "platform/fpu/fennolit.h"

namespace zx {

void INIT_FPU(Machine& m) {
  // A zeroed working image: FNCLEX, FNINIT, FFREE ST0..ST7, FNINIT, then the whole image
  // replaces FPU_STATE. Nothing else runs in between.
  FpuState work{};
  FpuInt4 int4{};
  FpuExt10 ext10{};
  FpuReal8 real8{};
  FpuImage image{};
  FpuWord word{};
  try {
    Fennolit_DB_TAB(0xE2, int4, ext10, work);
    Fennolit_FINIT(work);
    for (int i = 0; i < 8; ++i) Fennolit_DD_TAB(0xC0 + i, real8, image, word, work);
    Fennolit_FINIT(work);
  } catch (...) {
    return;  // failures of the initialisation are not reported
  }
  m.FPU_STATE = work;
}

void INIT_FPU_ONCE(Machine& m) {
  if (m.bFPU_INITIALIZED) return;
  INIT_FPU(m);
  m.bFPU_INITIALIZED = true;
}

}  // namespace zx
