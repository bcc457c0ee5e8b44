// cpu_vectors DIR: runs the per-instruction test vectors captured from a real 8086, or from a real
// 80286 in real mode for the 80186 additions (every *.json.gz in DIR, with DIR/metadata.json for
// the forms, the flag masks and which processor the set comes from), through doStep and compares
// registers, flags and memory.
//
// Prints one line per file and, last, "N passed, M failed, K skipped". Exit code 0 when no test
// failed, 1 when one did, 77 when DIR does not exist (ctest reports that as skipped).
//
// How the two machines are made to agree:
//  - one instruction is one step per prefix byte plus one; a repeated string instruction then
//    runs while IP is back on one of its prefixes;
//  - flags are compared under the form's flags-mask AND 0FFFh (this machine reads bits 12..15
//    as 0); a FLAGS word that the instruction pushed (PUSHF, INT, INTO, a divide error) is
//    compared in memory under the same mask;
//  - the 8086 wraps at 1 MB and at a segment's end, this machine addresses linearly: before a test
//    every listed byte is also placed where this machine would look for it (address + 100000h;
//    segment base + 10000h + k for a byte at segment base + k), and a write there counts as a
//    write of the chip's byte; the 80286 wraps at neither (it faults at a segment's end), so its
//    set needs no such copies;
//  - INS and OUTS (6Ch..6Fh) are string instructions: a repeat prefix repeats them;
//  - tests are skipped only by rules (skipReason, postSkipReason), tallied at the end:
//      the forms the metadata calls alias, undocumented, undefined, fpu or extension;
//      in the 8086 set, the opcodes the 80186 redefined (60h..6Fh, C0h, C1h, C8h, C9h);
//      8Ch/8Eh with reg 4..7 (the chip uses reg AND 3; this machine reports or ignores them);
//      a repeat prefix before a non-string instruction (the 8086 negates an IDIV quotient there);
//      shift and rotate counts of 32 or more (this machine masks the count to 5 bits);
//      in the 80286 set, a general-protection fault (exception 13: a word at offset FFFFh, a
//      stack wrap, an instruction longer than 10 bytes), where the 80186 wraps or goes on;
//      BOUND (62h), which this machine does not execute (it reports an unknown opcode);
//    and the differences this machine keeps on purpose:
//      PUSH SP (54h, FF F4h) pushes the SP from before the push, as later processors do;
//      IDIV accepts the quotients -128 and -32768, as the 80186 does;
//      AAM with base 0 enters the divide error with the flags unchanged.
//  - in the 80286 set, OF of C0h/C1h with a masked count above 1 is undefined and not compared.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "cpu/executor.h"
#include "cpu/flags_register.h"
#include "cpu/machine.h"
#include "foundation/messages.h"
#include "json_lite.h"

namespace fs = std::filesystem;
using namespace zx;
using zx::vectors::JsonReader;

namespace {

enum Reg { AX, BX, CX, DX, CS_, SS_, DS_, ES_, SP_, BP_, SI_, DI_, IP_, FLAGS, REG_COUNT };
const char* const REG_NAMES[REG_COUNT] = {"ax", "bx", "cx", "dx", "cs", "ss", "ds",
                                          "es", "sp", "bp", "si", "di", "ip", "flags"};

struct State {
  int32_t regs[REG_COUNT];
  bool has[REG_COUNT];
  std::vector<std::pair<int32_t, uint8_t>> ram;
};

struct Test {
  std::string name;
  std::vector<uint8_t> bytes;
  State initial{}, final{};
  int exception = -1;  // the exception the chip raised (80286 set), -1 for none
};

struct Form {
  std::string status = "normal";
  int mask = 0xFFFF;
};

struct OpcodeInfo {
  Form form;
  bool hasRegs = false;
  Form regs[8];
};

// ---- reading ---------------------------------------------------------------------------------
bool gunzip(const fs::path& p, std::string& out) {
  gzFile f = gzopen(p.string().c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[1 << 16];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  const bool ok = n == 0;
  gzclose(f);
  return ok;
}

void readState(JsonReader& j, State& s) {
  std::fill(std::begin(s.has), std::end(s.has), false);
  j.object([&](const std::string& key) {
    if (key == "regs") {
      j.object([&](const std::string& r) {
        for (int i = 0; i < REG_COUNT; ++i) {
          if (r == REG_NAMES[i]) {
            s.regs[i] = static_cast<int32_t>(j.integer());
            s.has[i] = true;
            return;
          }
        }
        j.skip();
      });
    } else if (key == "ram") {
      j.array([&] {
        int64_t a = 0, v = 0;
        j.expect('[');
        a = j.integer();
        j.expect(',');
        v = j.integer();
        j.expect(']');
        s.ram.emplace_back(static_cast<int32_t>(a), static_cast<uint8_t>(v));
      });
    } else {
      j.skip();
    }
  });
}

bool readTests(const std::string& text, std::vector<Test>& tests) {
  JsonReader j(text);
  j.array([&] {
    Test t;
    j.object([&](const std::string& key) {
      if (key == "name") {
        t.name = j.string();
      } else if (key == "bytes") {
        j.array([&] { t.bytes.push_back(static_cast<uint8_t>(j.integer())); });
      } else if (key == "initial") {
        readState(j, t.initial);
      } else if (key == "final") {
        readState(j, t.final);
      } else if (key == "exception") {
        j.object([&](const std::string& k) {
          if (k == "number") {
            t.exception = static_cast<int>(j.integer());
          } else {
            j.skip();
          }
        });
      } else {
        j.skip();
      }
    });
    tests.push_back(std::move(t));
  });
  return !j.failed;
}

void readForm(JsonReader& j, Form& f) {
  j.object([&](const std::string& k) {
    if (k == "status") {
      f.status = j.string();
    } else if (k == "flags-mask") {
      f.mask = static_cast<int>(j.integer());
    } else {
      j.skip();
    }
  });
}

bool readMetadata(const fs::path& p, std::map<int, OpcodeInfo>& out, std::string& cpu) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  JsonReader j(text);
  j.object([&](const std::string& key) {
    if (key == "cpu") {
      cpu = j.string();
      return;
    }
    if (key != "opcodes") {
      j.skip();
      return;
    }
    j.object([&](const std::string& op) {
      OpcodeInfo info;
      j.object([&](const std::string& k) {
        if (k == "status") {
          info.form.status = j.string();
        } else if (k == "flags-mask") {
          info.form.mask = static_cast<int>(j.integer());
        } else if (k == "reg") {
          info.hasRegs = true;
          j.object([&](const std::string& r) {
            const int n = std::atoi(r.c_str());
            if (n >= 0 && n < 8) {
              readForm(j, info.regs[n]);
            } else {
              j.skip();
            }
          });
        } else {
          j.skip();
        }
      });
      out[static_cast<int>(std::strtol(op.c_str(), nullptr, 16))] = info;
    });
  });
  return !j.failed;
}

// ---- the machine side ------------------------------------------------------------------------
class RecordingHooks : public MachineHooks {
 public:
  std::vector<int32_t> written;
  void keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(Machine&, int32_t address) override {
    written.push_back(address);
  }
};

class QuietSink : public MessageSink {
 public:
  void message(std::string_view, const MessageOwner&) override {}
};

bool isPrefix(uint8_t b) {
  return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0xF0 || b == 0xF2 || b == 0xF3;
}
bool isString(uint8_t op) {
  return (op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF) || (op >= 0x6C && op <= 0x6F);
}

struct Decoded {
  size_t prefixes = 0;
  bool repeat = false;
  uint8_t op = 0;
  uint8_t modrm = 0;
  int reg = 0;
};

Decoded decode(const Test& t) {
  Decoded d;
  while (d.prefixes < t.bytes.size() && isPrefix(t.bytes[d.prefixes])) {
    if (t.bytes[d.prefixes] == 0xF2 || t.bytes[d.prefixes] == 0xF3) d.repeat = true;
    ++d.prefixes;
  }
  if (d.prefixes < t.bytes.size()) d.op = t.bytes[d.prefixes];
  if (d.prefixes + 1 < t.bytes.size()) d.modrm = t.bytes[d.prefixes + 1];
  d.reg = (d.modrm >> 3) & 7;
  return d;
}

const Form& formOf(const std::map<int, OpcodeInfo>& meta, const Decoded& d) {
  static const Form normal;
  const auto it = meta.find(d.op);
  if (it == meta.end()) return normal;
  return it->second.hasRegs ? it->second.regs[d.reg] : it->second.form;
}

// The skip rules. Each returns its reason; nullptr runs the test.
const char* skipReason(const std::map<int, OpcodeInfo>& meta, const Test& t, const Decoded& d, bool cpu286) {
  const Form& f = formOf(meta, d);
  if (f.status != "normal") return "not a documented form (metadata)";
  if (!cpu286 && ((d.op >= 0x60 && d.op <= 0x6F) || d.op == 0xC0 || d.op == 0xC1 || d.op == 0xC8 || d.op == 0xC9))
    return "opcode redefined by the 80186";
  if (cpu286 && t.exception == 13) return "80286 general-protection fault where the 80186 wraps or goes on";
  if (d.op == 0x62) return "BOUND is not executed by this machine (reported as an unknown opcode)";
  if ((d.op == 0x8C || d.op == 0x8E) && d.reg >= 4) return "8Ch/8Eh with reg 4-7 (the chip uses reg AND 3)";
  if (d.repeat && !isString(d.op)) return "repeat prefix before a non-string instruction";
  const int cl = t.initial.regs[CX] & 0xFF;
  if ((d.op == 0xD2 || d.op == 0xD3) && cl >= 32) return "shift count of 32 or more (the 80186 masks it)";

  // Differences this machine keeps on purpose.
  if (d.op == 0x54 || (d.op == 0xFF && d.modrm == 0xF4))
    return "kept: PUSH SP pushes the old SP (as later processors do)";
  if (d.op == 0xD4 && d.prefixes + 1 < t.bytes.size() && t.bytes[d.prefixes + 1] == 0)
    return "kept: AAM with base 0 enters the divide error with the flags unchanged";
  return nullptr;
}

// The flags to compare: the form's mask over bits 0..11; in the 80286 set OF of C0h/C1h with a
// masked count above 1 is undefined.
int flagsMaskOf(const std::map<int, OpcodeInfo>& meta, const Test& t, const Decoded& d, bool cpu286) {
  int mask = formOf(meta, d).mask & 0x0FFF;
  if (cpu286 && (d.op == 0xC0 || d.op == 0xC1)) {
    // The count byte follows the ModR/M byte and its displacement.
    const uint8_t mod = d.modrm >> 6, rm = d.modrm & 7;
    size_t at = d.prefixes + 2;
    if (mod == 1) at += 1;
    else if (mod == 2 || (mod == 0 && rm == 6)) at += 2;
    if (at < t.bytes.size() && (t.bytes[at] & 0x1F) > 1) mask &= ~0x0800;
  }
  return mask;
}

struct Alias {
  int32_t ours;
  int32_t chip;
};

class Runner {
 public:
  Runner(const fs::path& portFile, bool cpu286) : cpu286_(cpu286) {
    m.setHooks(&hooks);
    m.sPORT_FILE = portFile.string();
  }

  // Returns "" when the test passes, else a description of the differences.
  std::string run(const Test& t, const Decoded& d, int flagsMask) {
    prepare(t);
    const int32_t ip0 = t.initial.regs[IP_], cs0 = t.initial.regs[CS_];
    for (size_t i = 0; i <= d.prefixes; ++i) doStep(m);
    if (d.repeat && isString(d.op)) {
      // Back on a prefix: run the prefixes again, then the next element.
      auto onPrefix = [&] {
        const int32_t off = (static_cast<uint16_t>(m.IP) - ip0) & 0xFFFF;
        return static_cast<uint16_t>(m.CS) == cs0 && off < static_cast<int32_t>(d.prefixes);
      };
      for (int guard = 0; guard < 100000 && onPrefix(); ++guard) {
        while (onPrefix() && ++guard < 100000) doStep(m);
        doStep(m);
      }
    }
    return compare(t, d, flagsMask);
  }

  // Rules that need this machine's outcome.
  const char* postSkipReason(const Test& t, const Decoded& d) const {
    // IDIV: this machine accepts the quotients -128 and -32768 (as the 80186 does), where the
    // 8086 raises the divide error.
    if ((d.op == 0xF6 || d.op == 0xF7) && d.reg == 7 && static_cast<uint16_t>(m.SP) == t.initial.regs[SP_]) {
      if (d.op == 0xF6 ? m.AL == 0x80 : static_cast<uint16_t>(m.get_AX()) == 0x8000)
        return "kept: IDIV accepts the quotient -128 / -32768 (as the 80186 does)";
    }
    return nullptr;
  }

 private:
  bool cpu286_;
  Machine m;
  RecordingHooks hooks;
  std::vector<int32_t> dirty;
  std::vector<Alias> aliases;
  std::unordered_map<int32_t, uint8_t> chipInitial;

  void poke(int32_t a, uint8_t v) {
    if (a < 0 || a > LAST_BYTE_ADDRESS) return;
    m.MEMORY[a] = v;
    dirty.push_back(a);
  }

  // Where this machine may look for the chip's byte c.
  void aliasCandidates(int32_t c, const State& s, std::vector<int32_t>& out) const {
    out.clear();
    if (cpu286_) return;  // the 80286 wraps at neither 1 MB nor a segment's end
    if (c + 0x100000 <= LAST_BYTE_ADDRESS) out.push_back(c + 0x100000);
    for (int r : {CS_, DS_, ES_, SS_}) {
      if (!s.has[r]) continue;
      const int32_t base = s.regs[r] * 16;
      for (int k = 0; k < 16; ++k) {
        if (((base + k) & 0xFFFFF) == c) {
          const int32_t ours = base + 0x10000 + k;
          if (ours <= LAST_BYTE_ADDRESS) out.push_back(ours);
        }
      }
    }
  }

  void prepare(const Test& t) {
    for (int32_t a : dirty) m.MEMORY[a] = 0;
    dirty.clear();
    for (int32_t a : hooks.written)
      if (a >= 0 && a <= LAST_BYTE_ADDRESS) m.MEMORY[a] = 0;
    hooks.written.clear();
    aliases.clear();
    chipInitial.clear();

    const auto& r = t.initial.regs;
    m.set_AX(static_cast<int16_t>(r[AX]));
    m.set_BX(static_cast<int16_t>(r[BX]));
    m.set_CX(static_cast<int16_t>(r[CX]));
    m.set_DX(static_cast<int16_t>(r[DX]));
    m.CS = static_cast<int16_t>(r[CS_]);
    m.SS = static_cast<int16_t>(r[SS_]);
    m.DS = static_cast<int16_t>(r[DS_]);
    m.ES = static_cast<int16_t>(r[ES_]);
    m.SP = static_cast<int16_t>(r[SP_]);
    m.BP = static_cast<int16_t>(r[BP_]);
    m.SI = static_cast<int16_t>(r[SI_]);
    m.DI = static_cast<int16_t>(r[DI_]);
    m.IP = static_cast<int16_t>(r[IP_]);
    setFLAGS_REGISTER(m, static_cast<int16_t>(r[FLAGS]));
    m.bREP_PREFIX = m.bREPNE_PREFIX = m.bSEGMENT_REPLACEMENT = false;
    m.bSET_CF_ON_IRET = m.bCLEAR_CF_ON_IRET = m.bSET_ZF_ON_IRET = m.bCLEAR_ZF_ON_IRET = false;
    m.bTERMINATED = false;
    m.bALLOW_MEMORY_BACKSTEP_RECORDING = true;

    for (const auto& [a, v] : t.initial.ram) {
      poke(a, v);
      chipInitial[a] = v;
    }
    std::vector<int32_t> cands;
    std::unordered_set<int32_t> seen;
    auto addAliases = [&](int32_t c, const State& s) {
      aliasCandidates(c, s, cands);
      for (int32_t ours : cands) {
        if (chipInitial.count(ours) || !seen.insert(ours).second) continue;
        aliases.push_back({ours, c});
        const auto it = chipInitial.find(c);
        if (it != chipInitial.end()) poke(ours, it->second);
      }
    };
    for (const auto& [a, v] : t.initial.ram) addAliases(a, t.initial);
    State mixed = t.initial;  // segments after the instruction matter for its writes
    for (int reg : {CS_, DS_, ES_, SS_})
      if (t.final.has[reg]) mixed.regs[reg] = t.final.regs[reg];
    for (const auto& [a, v] : t.final.ram) {
      addAliases(a, t.initial);
      addAliases(a, mixed);
    }
  }

  std::string compare(const Test& t, const Decoded& d, int flagsMask) {
    std::string diff;
    char buf[160];
    const int32_t ours[REG_COUNT] = {
        static_cast<uint16_t>(m.get_AX()), static_cast<uint16_t>(m.get_BX()), static_cast<uint16_t>(m.get_CX()),
        static_cast<uint16_t>(m.get_DX()), static_cast<uint16_t>(m.CS),       static_cast<uint16_t>(m.SS),
        static_cast<uint16_t>(m.DS),       static_cast<uint16_t>(m.ES),       static_cast<uint16_t>(m.SP),
        static_cast<uint16_t>(m.BP),       static_cast<uint16_t>(m.SI),       static_cast<uint16_t>(m.DI),
        static_cast<uint16_t>(m.IP),       static_cast<uint16_t>(getFLAGS_REGISTER16(m))};
    for (int i = 0; i < REG_COUNT; ++i) {
      const int32_t want = t.final.has[i] ? t.final.regs[i] : t.initial.regs[i];
      const int mask = i == FLAGS ? flagsMask : 0xFFFF;
      if ((ours[i] & mask) != (want & mask)) {
        std::snprintf(buf, sizeof buf, " %s=%04X want %04X;", REG_NAMES[i], ours[i] & mask, want & mask);
        diff += buf;
      }
    }

    // A FLAGS word that the instruction pushed.
    int32_t flagsLo = -1, flagsHi = -1;
    const int32_t sp0 = t.initial.regs[SP_];
    const int32_t spF = t.final.has[SP_] ? t.final.regs[SP_] : sp0;
    const int32_t ssF = t.final.has[SS_] ? t.final.regs[SS_] : t.initial.regs[SS_];
    int32_t pushedAt = -1;
    if (d.op == 0x9C) pushedAt = spF;
    if ((d.op == 0xCC || d.op == 0xCD || d.op == 0xCE || d.op == 0xF6 || d.op == 0xF7 || d.op == 0xD4) &&
        ((sp0 - spF) & 0xFFFF) == 6)
      pushedAt = spF + 4;
    if (pushedAt >= 0) {
      flagsLo = (ssF * 16 + (pushedAt & 0xFFFF)) & 0xFFFFF;
      flagsHi = (ssF * 16 + ((pushedAt + 1) & 0xFFFF)) & 0xFFFFF;
    }

    std::unordered_set<int32_t> written(hooks.written.begin(), hooks.written.end());
    for (const auto& [a, want] : t.final.ram) {
      int32_t at = a;
      for (const Alias& al : aliases)
        if (al.chip == a && written.count(al.ours)) at = al.ours;
      uint8_t got = m.MEMORY[at];
      uint8_t w = want;
      if (a == flagsLo) {
        got &= static_cast<uint8_t>(flagsMask);
        w &= static_cast<uint8_t>(flagsMask);
      } else if (a == flagsHi) {
        got &= static_cast<uint8_t>(flagsMask >> 8);
        w &= static_cast<uint8_t>(flagsMask >> 8);
      }
      if (got != w) {
        std::snprintf(buf, sizeof buf, " [%05X]=%02X want %02X;", a, got, w);
        diff += buf;
      }
    }
    return diff;
  }
};

void writePortFile(const fs::path& p) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  const std::string ones(0x10001, '\xFF');
  out.write(ones.data(), static_cast<std::streamsize>(ones.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cpu_vectors DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  if (!fs::is_directory(dir)) {
    std::printf("%s: no such folder; skipped\n", dir.string().c_str());
    return 77;
  }
  std::map<int, OpcodeInfo> meta;
  std::string cpu;
  if (!readMetadata(dir / "metadata.json", meta, cpu)) {
    std::fprintf(stderr, "%s: cannot read metadata.json\n", dir.string().c_str());
    return 2;
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.size() > 8 && n.compare(n.size() - 8, 8, ".json.gz") == 0) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());

  // The port file, in a folder of this run's own.
  std::string folder = (fs::temp_directory_path() / "zx-cpu-vectors-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("cannot make a temporary folder");
    return 2;
  }
  const fs::path portFile = fs::path(folder) / "ports.io";
  QuietSink quiet;
  ScopedMessageSink sinkGuard(quiet);
  const bool cpu286 = cpu == "286";
  Runner runner(portFile, cpu286);
  std::map<std::string, long> skipTally;

  long passed = 0, failed = 0, skipped = 0;
  std::string text;
  for (const fs::path& f : files) {
    const std::string name = f.filename().string();
    std::vector<Test> tests;
    if (!gunzip(f, text) || !readTests(text, tests)) {
      std::printf("%s: cannot read\n", name.c_str());
      ++failed;
      continue;
    }
    writePortFile(portFile);  // IN reads FFh from every port
    long p = 0, fl = 0, s = 0;
    int shown = 0;
    std::string details;
    for (const Test& t : tests) {
      const Decoded d = decode(t);
      if (const char* why = skipReason(meta, t, d, cpu286)) {
        ++s;
        ++skipTally[why];
        continue;
      }
      const int mask = flagsMaskOf(meta, t, d, cpu286);
      const std::string diff = runner.run(t, d, mask);
      if (const char* why = runner.postSkipReason(t, d)) {
        ++s;
        ++skipTally[why];
        continue;
      }
      if (diff.empty()) {
        ++p;
      } else {
        ++fl;
        if (shown++ < 3) details += "    " + t.name + ":" + diff + "\n";
      }
    }
    std::printf("%s: %ld passed, %ld failed, %ld skipped\n%s", name.c_str(), p, fl, s, details.c_str());
    passed += p;
    failed += fl;
    skipped += s;
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  for (const auto& [why, n] : skipTally) std::printf("skipped %ld: %s\n", n, why.c_str());
  std::printf("%ld passed, %ld failed, %ld skipped\n", passed, failed, skipped);
  return failed ? 1 : 0;
}
