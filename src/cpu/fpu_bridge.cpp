#include "cpu/fpu_bridge.h"

#include <cctype>
#include <exception>
#include <string>

#include "cpu/ea.h"
#include "foundation/messages.h"
#include "platform/fpu/fennolit.h"

namespace zx {

namespace {

// The memory operand of a memory form: which buffer, how many bytes, and whether the
// instruction reads it or stores into it.
struct Operand {
  std::uint8_t* data = nullptr;
  int size = 0;
  bool load = false;
  bool store = false;
};

Operand memoryOperand(FpuBuffers& b, std::uint8_t opcode, int reg) {
  switch (opcode) {
    case 0xD8: return {b.real4.data(), 4, true, false};
    case 0xD9:
      switch (reg) {
        case 0: return {b.real4.data(), 4, true, false};
        case 2: case 3: return {b.real4.data(), 4, false, true};
        case 4: return {b.env.data(), 14, true, false};
        case 5: return {b.word.data(), 2, true, false};
        case 6: return {b.env.data(), 14, false, true};
        case 7: return {b.word.data(), 2, false, true};
        default: return {};
      }
    case 0xDA: return {b.int4.data(), 4, true, false};
    case 0xDB:
      if (reg <= 3) return {b.int4.data(), 4, true, reg == 2 || reg == 3};
      return {b.ext10.data(), 10, true, reg == 7};
    case 0xDC: return {b.real8.data(), 8, true, false};
    case 0xDD:
      switch (reg) {
        case 0: return {b.real8.data(), 8, true, false};
        case 2: case 3: return {b.real8.data(), 8, false, true};
        case 4: return {b.image.data(), FPU_STATE_SIZE, true, false};
        case 6: return {b.image.data(), FPU_STATE_SIZE, false, true};
        case 7: return {b.word.data(), 2, false, true};
        default: return {};
      }
    case 0xDE: return {b.word.data(), 2, true, false};
    case 0xDF:
      switch (reg) {
        case 0: return {b.word.data(), 2, true, false};
        case 2: case 3: return {b.word.data(), 2, false, true};
        case 4: return {b.bcd10.data(), 10, true, false};
        case 5: return {b.int8.data(), 8, true, false};
        case 6: return {b.bcd10.data(), 10, false, true};
        case 7: return {b.int8.data(), 8, false, true};
        default: return {};
      }
    default: return {};
  }
}

void callLibrary(std::uint8_t opcode, std::int32_t mode, FpuBuffers& b, FpuState& work) {
  switch (opcode) {
    case 0xD8: Fennolit_D8_TAB(mode, b.real4, work); break;
    case 0xD9: Fennolit_D9_TAB(mode, b.real4, b.env, b.word, work); break;
    case 0xDA: Fennolit_DA_TAB(mode, b.int4, work); break;
    case 0xDB: Fennolit_DB_TAB(mode, b.int4, b.ext10, work); break;
    case 0xDC: Fennolit_DC_TAB(mode, b.real8, work); break;
    case 0xDD: Fennolit_DD_TAB(mode, b.real8, b.image, b.word, work); break;
    case 0xDE: Fennolit_DE_TAB(mode, b.word, work); break;
    case 0xDF: Fennolit_DF_TAB(mode, b.word, b.int8, b.bcd10, work); break;
    default: break;
  }
}

std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void reportFailure(Machine& m, const char* what) {
  try {
    mbox("FPU ERROR: " + lowerCase(what ? what : "unknown error"), MessageOwner::emulator());
    m.hooks->stopAutoStep(m);
  } catch (...) {
  }
}

}  // namespace

void do_instruction_D8_DF(Machine& m, uint8_t tbFIRST, int32_t& curByte) {
  try {
    if (!m.bFPU_INITIALIZED) {
      INIT_FPU(m);
      m.bFPU_INITIALIZED = true;
    }
    FpuState work = m.FPU_STATE;

    // Decode first, so that IP passes the whole instruction whatever happens below.
    ++curByte;
    const uint8_t modrm = m.mREAD_BYTE(curByte);
    std::int32_t mode = modrm;
    int32_t location = 0;
    const bool memoryForm = modrm < 0xC0;
    if (memoryForm) {
      const DecodedModRM d = decode_ModRM(modrm);
      const EA_LOC_AND_SIZE ea = get_EA_loc_and_size_BYTE(m, d.row, curByte);
      curByte += ea.iSize - 1;  // on the last displacement byte
      mode = d.reg;
      location = ea.lLocation;
    }

    // The state as it was before this instruction goes to the step-back history.
    const FpuState before = work;
    m.hooks->set_StepBack_for_FPU(m, before.data());

    FpuBuffers b;  // zeroed for every escape instruction
    if (memoryForm) {
      const Operand op = memoryOperand(b, tbFIRST, mode);
      if (tbFIRST == 0xD9 && mode == 1) return;  // no instruction: state and memory unchanged
      // A store's buffer starts as the memory it replaces: a store that an unmasked exception
      // stops then writes back what was there.
      if (op.load || op.store)
        for (int k = 0; k < op.size; ++k) op.data[k] = m.mREAD_BYTE(location + k);
      callLibrary(tbFIRST, mode, b, work);
      if (op.store)
        for (int k = 0; k < op.size; ++k) m.mWRITE_BYTE(location + k, op.data[k]);
    } else {
      callLibrary(tbFIRST, mode, b, work);
      if (tbFIRST == 0xDF && modrm == 0xE0) m.set_AX(Machine::word(b.word[0], b.word[1]));  // FNSTSW AX
    }

    m.FPU_STATE = work;
  } catch (const std::exception& e) {
    reportFailure(m, e.what());
  } catch (...) {
    reportFailure(m, nullptr);
  }
}

}  // namespace zx
