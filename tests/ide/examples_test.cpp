// The example sources of the examples menu: each one assembles through the compile session,
// is handed to the emulator's loader and runs on our machine to the result its first comment
// states.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "assembler/compile_session.h"
#include "emulator/emulator_fixture.h"
#include "ide/examples.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

// Records the hand-over of a compile.
struct LoadRecorder : CompileHandOver {
  // `loaded` holds the path of the last load request, and the binary flag is ignored. `messages`
  // keeps every message text in the order it arrived.
  std::string loaded;
  std::vector<std::string> messages;
  void load_into_emulator(const std::string& path, bool) override { loaded = path; }
  void message(const std::string& text) override { messages.push_back(text); }
};

// The forward declaration lets Check take an ExampleRun& while ExampleCase, which holds a Check,
// is defined before ExampleRun.
struct ExampleRun;
using Check = std::function<void(ExampleRun&)>;

struct ExampleCase {
  const char* name;
  int index;  // in the examples menu
  Check check;
};

struct ExampleRun {
  test::EmulatorRig rig;
  Assembler a;
  // The text shown on the text page (80 x 25 characters, rows joined by LF).
  std::string screenText() const {
    std::string s;
    for (int row = 0; row < 25; ++row) {
      // The text page starts at linear address B8000h with two bytes per cell, and only the even
      // byte, the character, is read. For example, row 1, column 0 is at B8000h + 160.
      for (int col = 0; col < 80; ++col) s += static_cast<char>(rig.at(0xB8000 + 2 * (row * 80 + col)));
      s += '\n';
    }
    return s;
  }
  // The byte at offset `p` of the port file is the value of port `p`. If the file is missing or
  // shorter, get fails and `c` stays 0, so 0 is returned.
  uint8_t port(int p) const {
    std::ifstream f(rig.folder.port_file(), std::ios::binary);
    f.seekg(p);
    char c = 0;
    f.get(c);
    return static_cast<uint8_t>(c);
  }
  // Opening for both reading and writing fails when the file does not exist. The file is then
  // created as 10000h zero bytes, one for each port, and reopened, so seekp to any port lands
  // inside it.
  void setPort(int p, uint8_t v) const {
    std::fstream f(rig.folder.port_file(), std::ios::binary | std::ios::in | std::ios::out);
    if (!f) {
      std::ofstream(rig.folder.port_file(), std::ios::binary) << std::string(0x10000, '\0');
      f.open(rig.folder.port_file(), std::ios::binary | std::ios::in | std::ios::out);
    }
    f.seekp(p);
    f.put(static_cast<char>(v));
  }
  // Returns the symbol's offset from the primary symbol table, or -1 when the name is not found.
  int32_t symbol(const char* name) const {
    const int32_t row = a.primary_symbol_table.find(name);
    return row < 0 ? -1 : a.primary_symbol_table.row(row).offset;
  }
  // IP is cast to uint16_t so it adds as an unsigned value. For example, CS 0700h and IP 0100h
  // give 7100h.
  int32_t ip() const { return rig.m.CS * 16 + static_cast<uint16_t>(rig.m.IP); }
  // Runs until the program ends or `stop` holds before a step (at most `limit` steps);
  // `afterStep` sees every step. True when it stopped by itself or by `stop`.
  bool runUntil(const std::function<bool()>& stop, int limit = 10000,
                const std::function<void()>& afterStep = {}) {
    for (int i = 0; i < limit; ++i) {
      // Both checks run before each step, so a program that has already ended, or a stop that
      // already holds, costs no step. False means the step limit ran out.
      if (rig.m.bTERMINATED || (stop && stop())) return true;
      doStep(rig.m);
      if (afterStep) afterStep();
    }
    return false;
  }
  // Before the final RET of the program (the first C3h byte at CS:IP).
  bool runToRet() {
    // Only bytes reached with CS at 0700h count, so a C3h executed under any other code segment
    // does not stop the run.
    return runUntil([this] { return rig.m.CS == 0x0700 && rig.at(ip()) == 0xC3; });
  }
};

class ExampleTest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleTest, AssemblesAndRunsToItsStatedResult) {
  const ExampleCase& c = GetParam();
  ExampleRun run;
  const fs::path source = fs::path(ZX_SOURCE_DIR) / "examples" / example_file_name(c.index);
  std::ifstream in(source, std::ios::binary);
  ASSERT_TRUE(in) << source;
  CompileRequest request;
  // The whole file is read as raw bytes, with its line ends unchanged.
  request.text.assign(std::istreambuf_iterator<char>(in), {});
  request.bLOAD = true;
  request.bSHOW = true;
  request.source_file = source;
  LoadRecorder handOver;
  CompileHooks hooks;
  hooks.hand_over = &handOver;
  hooks.prompter = &run.rig.prompts;
  CompileSession session(run.a, run.rig.folder, request, hooks);
  ASSERT_EQ(session.run_to_end(), CompileSession::Result::Finished);
  // gtest evaluates the streamed message only when the check fails, so front() is called only on a
  // non-empty list.
  EXPECT_TRUE(run.a.report.lstErr.empty()) << run.a.report.lstErr.front();
  EXPECT_TRUE(run.rig.prompts.asked.empty()) << run.rig.prompts.asked.front();
  ASSERT_FALSE(handOver.loaded.empty());
  // The compiled file must be written in the rig folder's output directory.
  EXPECT_EQ(fs::path(handOver.loaded).parent_path(), run.rig.folder.output_dir());

  run.rig.emu->start_emulator();
  run.rig.emu->loadFILEtoEMULATE(handOver.loaded);
  // These asserts fix the program at segment 0700h, offset 100h. runToRet and the SUM check rely
  // on that segment, whose base is 7000h.
  ASSERT_EQ(run.rig.m.CS, 0x0700);
  ASSERT_EQ(run.rig.m.IP, 0x0100);
  c.check(run);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleTest,
    ::testing::Values(
        ExampleCase{"hello_world", 1,
                    [](ExampleRun& r) {
                      r.rig.d.Form_KeyDown_PUBLIC(0x20);  // the key it waits for
                      EXPECT_TRUE(r.runUntil({}));
                      EXPECT_TRUE(r.rig.m.bTERMINATED);
                      EXPECT_TRUE(has(r.screenText(), "Hello, world!")) << r.screenText();
                    }},
        ExampleCase{"add_subtract", 2,
                    [](ExampleRun& r) {
                      ASSERT_TRUE(r.runToRet());
                      EXPECT_EQ(r.rig.m.AL, 0x0C);
                      EXPECT_EQ(r.rig.u(r.rig.m.get_BX()), 0x02EE);
                    }},
        ExampleCase{"calculate_sum", 3,
                    [](ExampleRun& r) {
                      ASSERT_TRUE(r.runToRet());
                      ASSERT_GE(r.symbol("SUM"), 0x100);
                      // The address is the segment base 0700h × 16 = 7000h plus SUM's offset. The
                      // ASSERT_GE line stops the case first if the symbol was not found or lies
                      // below the program's start at 100h.
                      EXPECT_EQ(r.rig.at(0x7000 + r.symbol("SUM")), 15);
                    }},
        ExampleCase{"compare_numbers", 4,
                    [](ExampleRun& r) {
                      EXPECT_TRUE(r.runUntil({}));
                      EXPECT_TRUE(has(r.screenText(), "the first number is larger")) << r.screenText();
                    }},
        ExampleCase{"binary_hex_octal", 5,
                    [](ExampleRun& r) {
                      ASSERT_TRUE(r.runToRet());
                      // The four registers, loaded in different number bases, must all hold 93,
                      // and ZF must be set.
                      for (uint8_t v : {r.rig.m.AL, r.rig.m.BL, r.rig.m.CL, r.rig.m.DL}) EXPECT_EQ(v, 93);
                      EXPECT_EQ(r.rig.m.flags[ZF], 1);
                    }},
        ExampleCase{"traffic_lights", 6,
                    [](ExampleRun& r) {
                      std::vector<int> seen;
                      // After each step, the word made of port 4 (low byte) and port 5 (high byte)
                      // is recorded whenever it is non-zero and differs from the last value
                      // recorded. The run stops after five values or 2000 steps, and only the
                      // recorded sequence is checked.
                      r.runUntil([&] { return seen.size() >= 5; }, 2000, [&] {
                        const int v = r.port(4) | (r.port(5) << 8);
                        if (v != 0 && (seen.empty() || seen.back() != v)) seen.push_back(v);
                      });
                      EXPECT_EQ(seen, (std::vector<int>{1, 3, 4, 2, 1}));
                    }},
        ExampleCase{"palindrome", 7,
                    [](ExampleRun& r) {
                      EXPECT_TRUE(r.runUntil({}));
                      EXPECT_TRUE(has(r.screenText(), "this is a palindrome")) << r.screenText();
                      EXPECT_FALSE(has(r.screenText(), "not a palindrome"));
                    }},
        ExampleCase{"LED_display", 8,
                    [](ExampleRun& r) {
                      std::vector<int> shown;
                      // Port 199 is preset to EEh, so the first value recorded is what the display
                      // held before the program wrote to it. The digits 0 to 9 follow.
                      r.setPort(199, 0xEE);
                      ASSERT_TRUE(r.runUntil([&] { return r.rig.m.CS == 0x0700 && r.rig.at(r.ip()) == 0xC3; }, 10000,
                                             [&] {
                                               const int v = r.port(199) | (r.port(200) << 8);
                                               if (shown.empty() || shown.back() != v) shown.push_back(v);
                                             }));
                      EXPECT_EQ(shown, (std::vector<int>{0xEE, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
                    }},
        ExampleCase{"stepper_motor", 9,
                    [](ExampleRun& r) {
                      std::vector<int> steps;
                      ASSERT_TRUE(r.runUntil([&] { return r.rig.m.CS == 0x0700 && r.rig.at(r.ip()) == 0xC3; }, 10000,
                                             [&] {
                                               // The first value recorded is what port 7 held
                                               // before the program wrote to it: 0 here, since no
                                               // port was preset.
                                               const int v = r.port(7);
                                               if (steps.empty() || steps.back() != v) steps.push_back(v);
                                             }));
                      EXPECT_EQ(steps, (std::vector<int>{0, 6, 4, 3, 2}));
                    }},
        ExampleCase{"simple_io", 10,
                    [](ExampleRun& r) {
                      // The input is placed on port 110 before the run, and the same byte must
                      // appear on port 112 when the program reaches its RET.
                      r.setPort(110, 0x5A);
                      ASSERT_TRUE(r.runToRet());
                      EXPECT_EQ(r.port(112), 0x5A);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// An index past the last example gives an empty file name, while example_caption(99) gives the
// caption for more examples.
TEST(ExampleTest, NamesAndCaptions) {
  EXPECT_EQ(example_file_name(1), "1_sample.asm");
  EXPECT_EQ(example_file_name(5), "5_sample.asm");
  EXPECT_EQ(example_file_name(8), "LED_display_test.asm");
  EXPECT_EQ(example_file_name(10), "simple_io.asm");
  EXPECT_EQ(example_file_name(11), "");
  EXPECT_EQ(example_caption(99), "more examples...");
}

}  // namespace
}  // namespace zx
