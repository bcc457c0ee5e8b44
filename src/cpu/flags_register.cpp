#include "cpu/flags_register.h"

#include "cpu/ea.h"

namespace zx {

int16_t getFLAGS_REGISTER16(const Machine& m) {
  int v = 0;
  if (m.flag(CF)) v += 1;
  v += 2;
  if (m.flag(PF)) v += 4;
  if (m.flag(AF)) v += 16;
  if (m.flag(ZF)) v += 64;
  if (m.flag(SF)) v += 128;
  if (m.flag(IF_)) v += 512;
  if (m.flag(DF)) v += 1024;
  if (m.flag(OF)) v += 2048;
  return static_cast<int16_t>(v);
}

uint8_t getFLAGS_REGISTER8(const Machine& m) {
  return static_cast<uint8_t>(getFLAGS_REGISTER16(m) & 0xFF);
}

void setFLAGS_REGISTER(Machine& m, int16_t w) {
  static constexpr struct {
    Flag f;
    int bit;
  } order[] = {{CF, 0}, {PF, 2}, {AF, 4}, {ZF, 6}, {SF, 7}, {IF_, 9}, {DF, 10}, {OF, 11}};
  for (const auto& e : order)
    m.setFlag(e.f, is_positive(static_cast<int16_t>(w & (1 << e.bit))));
}

}  // namespace zx
