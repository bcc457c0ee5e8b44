// Hardware-interrupt requests from the request file and the printer handshake on the port
// file, with programs run through the processor and the step driver's poll before each step.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/io_ports.h"
#include "services/devices.h"
#include "services/nasm_program.h"

namespace zx::test {
namespace {

using Stop = ServicesMachine::Stop;

// Handlers for interrupts 8, 9 and C8h that append their number to a log at 0700:00A0 (next
// free slot in the byte at 0700:009F) and then IRET; the main program sets the vectors, sets IF
// and loops. `body` runs before the loop.
std::string loggingProgram(const std::string& body) {
  return "mov ax, 2508h\n mov dx, h8\n int 21h\n"
         "mov ax, 2509h\n mov dx, h9\n int 21h\n"
         "mov ax, 25C8h\n mov dx, hC8\n int 21h\n"
         "sti\n" +
         body +
         "\nspin: jmp spin\n"
         "h8: push ax\n mov al, 8\n jmp log\n"
         "h9: push ax\n mov al, 9\n jmp log\n"
         "hC8: push ax\n mov al, 0C8h\n"
         "log: push bx\n mov bl, [cs:9Fh]\n mov bh, 0\n mov [cs:bx+0A0h], al\n inc byte [cs:9Fh]\n"
         "pop bx\n pop ax\n iret\n";
}

class HardwareInterrupts : public ServicesProgramTest {
 protected:
  std::filesystem::path requests() const { return folder.request_file(); }
  void writeRequests(std::initializer_list<std::pair<int, uint8_t>> set, size_t size = 256) {
    std::string bytes(size, '\0');
    for (auto [n, v] : set) bytes[static_cast<size_t>(n)] = static_cast<char>(v);
    std::ofstream(requests(), std::ios::binary) << bytes;
  }
  std::string requestBytes() const {
    std::ifstream in(requests(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // One step as the step driver makes it: the poll while IF is set, then the step.
  bool step() {
    const bool entered = m.flag(IF_) && check_for_harware_interrupt(s);
    doStep(m);
    return entered;
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) step();
  }
  std::string log() const {
    std::string t;
    for (int i = 0; i < progByte(0x9F); ++i) t += std::to_string(progByte(static_cast<uint16_t>(0xA0 + i))) + " ";
    return t;
  }
  // Steps until CS:IP is at the spin loop of the program (the set-up has run).
  void runSetUp(uint16_t spin) {
    for (int i = 0; i < 100 && !(static_cast<uint16_t>(m.CS) == PROGRAM_SEGMENT && static_cast<uint16_t>(m.IP) == spin); ++i)
      step();
    ASSERT_EQ(static_cast<uint16_t>(m.IP), spin);
  }
  uint16_t labelOffset(const std::string& source, const std::string& label) {
    std::string errors;
    const auto image = assemble_com(source + "\n dw " + label, &errors);
    return static_cast<uint16_t>(image[image.size() - 2] | (image[image.size() - 1] << 8));
  }
};

TEST_F(HardwareInterrupts, LowestRequestIsEnteredFirstAndOnlyItsByteIsCleared) {
  const std::string program = loggingProgram("");
  ASSERT_TRUE(load(program));
  runSetUp(labelOffset(program, "spin"));
  writeRequests({{9, 0x01}, {8, 0xFF}, {0xC8, 0x7F}});

  EXPECT_TRUE(step());
  EXPECT_EQ(hooks.hwLabel, 8);
  std::string file = requestBytes();
  ASSERT_EQ(file.size(), 256u);
  EXPECT_EQ(file[8], 0);
  EXPECT_EQ(file[9], 1) << "other requests stay";
  EXPECT_EQ(static_cast<uint8_t>(file[0xC8]), 0x7F);
  EXPECT_FALSE(m.flag(IF_)) << "the handler runs with IF clear";

  steps(60);
  EXPECT_EQ(log(), "8 9 200 ");
  EXPECT_EQ(requestBytes(), std::string(256, '\0'));
  EXPECT_EQ(hooks.hwLabel, -1) << "a poll that finds nothing hides the label";
  EXPECT_EQ(static_cast<uint16_t>(m.IP), labelOffset(program, "spin")) << "back in the interrupted loop";
}

TEST_F(HardwareInterrupts, ShortRequestFileReadsZerosBeyondItsEnd) {
  const std::string program = loggingProgram("");
  ASSERT_TRUE(load(program));
  runSetUp(labelOffset(program, "spin"));
  writeRequests({{9, 1}}, 10);
  steps(20);
  EXPECT_EQ(log(), "9 ");
  EXPECT_EQ(requestBytes().size(), 10u);
}

TEST_F(HardwareInterrupts, NoRequestFileMeansNoRequestAndNoFileIsMade) {
  const std::string program = loggingProgram("");
  ASSERT_TRUE(load(program));
  runSetUp(labelOffset(program, "spin"));
  hooks.hwLabel = 0x33;
  EXPECT_FALSE(check_for_harware_interrupt(s));
  EXPECT_EQ(hooks.hwLabel, -1);
  EXPECT_FALSE(std::filesystem::exists(requests()));
}

TEST_F(HardwareInterrupts, EntryPushesFlagsAndReturnAddressAndLeavesTheServiceResultsAlone) {
  ASSERT_TRUE(load("nop"));
  s.machine.bSET_CF_ON_IRET = true;
  m.setFlag(CF, 1);
  setVector(0x70, 0x1234, 0x5678);
  const uint16_t sp = static_cast<uint16_t>(m.SP);
  ASSERT_TRUE(do_hardware_interrupt(s, 0x70));
  EXPECT_EQ(static_cast<uint16_t>(m.CS), 0x1234);
  EXPECT_EQ(static_cast<uint16_t>(m.IP), 0x5678);
  EXPECT_EQ(static_cast<uint16_t>(m.SP), static_cast<uint16_t>(sp - 6));
  const int32_t top = Machine::linear(m.SS, m.SP);
  EXPECT_EQ(m.mREAD_WORD(top), 0x0100);
  EXPECT_EQ(m.mREAD_WORD(top + 2), 0x0700);
  EXPECT_EQ(m.mREAD_WORD(top + 4), 0x0203) << "FLAGS with IF and CF";
  EXPECT_TRUE(m.bSET_CF_ON_IRET);
}

TEST_F(HardwareInterrupts, NoEntryWhileASegmentPrefixIsPendingAndTheInstructionCompletes) {
  const std::string program = loggingProgram(
      "mov ax, 9000h\n mov es, ax\n mov ax, 0BEEFh\n prefixed: es mov [10h], ax\n after: nop\n");
  ASSERT_TRUE(load(program));
  for (int i = 0; i < 100 && static_cast<uint16_t>(m.IP) != labelOffset(program, "prefixed"); ++i) step();
  step();  // the ES prefix
  ASSERT_TRUE(m.bSEGMENT_REPLACEMENT);
  writeRequests({{8, 1}});
  EXPECT_FALSE(step()) << "the prefix and its instruction stay together";
  EXPECT_EQ(static_cast<uint16_t>(m.IP), labelOffset(program, "after"));
  EXPECT_EQ(m.mREAD_WORD(0x90010), static_cast<int16_t>(0xBEEF));
  EXPECT_EQ(m.mREAD_WORD(PROGRAM_SEGMENT * 16 + 0x10), 0) << "not written through DS";
  EXPECT_TRUE(step());
  steps(10);
  EXPECT_EQ(log(), "8 ");
}

// A repeated string instruction keeps its repeat prefix pending from element to element, so a
// request waits until the last element is done; the copy is complete and whole.
TEST_F(HardwareInterrupts, RepeatedStringInstructionFinishesBeforeTheHandlerRuns) {
  const std::string program = loggingProgram(
      "mov si, src\n mov di, 0C0h\n mov cx, 6\n cld\n rep movsb\n done: jmp done\n src: db 'ABCDEF'\n");
  ASSERT_TRUE(load(program));
  bool requested = false;
  int cxAtEntry = -1;
  for (int i = 0; i < 200 && progByte(0x9F) == 0; ++i) {
    if (!requested && m.CL == 3 && m.CH == 0) {
      writeRequests({{9, 1}});
      requested = true;
    }
    if (step() && cxAtEntry < 0) cxAtEntry = m.CL;
  }
  ASSERT_TRUE(requested);
  EXPECT_EQ(log(), "9 ");
  EXPECT_EQ(cxAtEntry, 0);
  std::string copied;
  for (int i = 0; i < 6; ++i) copied.push_back(static_cast<char>(progByte(static_cast<uint16_t>(0xC0 + i))));
  EXPECT_EQ(copied, "ABCDEF");
  steps(10);
  EXPECT_EQ(static_cast<uint16_t>(m.IP), labelOffset(program, "done"));
}

struct StackLoad {
  const char* name;
  const char* code;
};
void PrintTo(const StackLoad& c, std::ostream* os) { *os << c.name; }

class AfterStackLoad : public HardwareInterrupts, public ::testing::WithParamInterface<StackLoad> {};

TEST_P(AfterStackLoad, TheNextInstructionRunsBeforeAnyInterrupt) {
  const std::string program = loggingProgram(std::string("mov ax, 0700h\n push ax\n ssload: ") + GetParam().code +
                                             "\n next: mov sp, 0FF00h\n after: nop\n");
  ASSERT_TRUE(load(program));
  for (int i = 0; i < 100 && static_cast<uint16_t>(m.IP) != labelOffset(program, "ssload"); ++i) step();
  for (int i = 0; i < 3 && static_cast<uint16_t>(m.IP) != labelOffset(program, "next"); ++i)
    step();  // the stack segment load (and its prefix)
  ASSERT_EQ(static_cast<uint16_t>(m.IP), labelOffset(program, "next"));
  writeRequests({{8, 1}});
  EXPECT_FALSE(step()) << "no interrupt between SS and SP";
  EXPECT_EQ(static_cast<uint16_t>(m.IP), labelOffset(program, "after"));
  EXPECT_EQ(requestBytes()[8], 1) << "the request waits";
  EXPECT_TRUE(step());
  steps(10);
  EXPECT_EQ(log(), "8 ");
}

INSTANTIATE_TEST_SUITE_P(All, AfterStackLoad,
                         ::testing::Values(StackLoad{"MOV_SS", "mov ss, ax"}, StackLoad{"POP_SS", "pop ss"},
                                           StackLoad{"MOV_SS_from_memory", "mov ss, [cs:spin - 2]"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a stack segment load holds interrupts off: after loading DS or ES the request is taken
// at once.
class AfterOtherSegmentLoad : public HardwareInterrupts, public ::testing::WithParamInterface<StackLoad> {};

TEST_P(AfterOtherSegmentLoad, TheRequestIsTakenAtOnce) {
  const std::string program = loggingProgram(std::string("mov ax, 0700h\n push ax\n segload: ") + GetParam().code +
                                             "\n next: nop\n after: nop\n");
  ASSERT_TRUE(load(program));
  for (int i = 0; i < 100 && static_cast<uint16_t>(m.IP) != labelOffset(program, "segload"); ++i) step();
  for (int i = 0; i < 3 && static_cast<uint16_t>(m.IP) != labelOffset(program, "next"); ++i) step();
  ASSERT_EQ(static_cast<uint16_t>(m.IP), labelOffset(program, "next"));
  writeRequests({{8, 1}});
  EXPECT_TRUE(step()) << "nothing holds the interrupt";
  steps(10);
  EXPECT_EQ(log(), "8 ");
}

INSTANTIATE_TEST_SUITE_P(All, AfterOtherSegmentLoad,
                         ::testing::Values(StackLoad{"MOV_DS", "mov ds, ax"}, StackLoad{"MOV_ES", "mov es, ax"},
                                           StackLoad{"POP_DS", "pop ds"}, StackLoad{"POP_ES", "pop es"},
                                           StackLoad{"MOV_ES_from_memory", "mov es, [cs:spin - 2]"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HardwareInterrupts, AnInterruptBeforeTheStackLoadItselfIsAllowed) {
  const std::string program = loggingProgram("mov ax, 0700h\n ssload: mov ss, ax\n nop\n");
  ASSERT_TRUE(load(program));
  for (int i = 0; i < 100 && static_cast<uint16_t>(m.IP) != labelOffset(program, "ssload"); ++i) step();
  writeRequests({{8, 1}});
  EXPECT_TRUE(step());
}

// The printer device program: takes each character from port 82h of the port file, appends
// it to printed.txt, sets the port back to 0 and raises request 60h; it notes each start in
// launches.txt and ends when the file "stop" appears (or after a minute idle).
constexpr const char* PRINTER_SCRIPT = R"SH(#!/bin/sh
cd ..
echo started >> launches.txt
idle=0
while [ ! -e stop ] && [ $idle -lt 6000 ]; do
  c=$(od -An -tu1 -j130 -N1 zentrix.io 2>>errors.txt | tr -d ' ')
  if [ -n "$c" ] && [ "$c" != 0 ]; then
    printf "\\$(printf %o "$c")" >> printed.txt
    printf '\000' | dd of=zentrix.io bs=1 seek=130 conv=notrunc 2>>errors.txt
    printf '\001' | dd of=zentrix.hw bs=1 seek=96 conv=notrunc 2>>errors.txt
    idle=0
  fi
  sleep 0.01
  idle=$((idle + 1))
done
)SH";

TEST_F(HardwareInterrupts, OutsideDevicePrinterTakesEveryCharacterAndRaisesItsRequest) {
  std::filesystem::create_directories(folder.devices_dir());
  const auto script = folder.devices_dir() / "printer";
  std::ofstream(script) << PRINTER_SCRIPT;
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  writeRequests({});

  // Prints "OK!" with INT 17h, checking AH each time; the handler of interrupt 60h counts the
  // device's requests; the program ends once one has arrived.
  ASSERT_TRUE(load(
      "mov ax, 2560h\n mov dx, h60\n int 21h\n sti\n mov si, text\n"
      "next: mov al, [si]\n cmp al, 0\n je waitdev\n mov ah, 0\n int 17h\n cmp ah, 50h\n jne fail\n inc si\n jmp next\n"
      "waitdev: cmp byte [cs:90h], 0\n je waitdev\n int 20h\n"
      "fail: mov byte [cs:91h], 1\n int 20h\n"
      "h60: inc byte [cs:90h]\n iret\n"
      "text: db 'OK!', 0"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!m.bTERMINATED && std::chrono::steady_clock::now() < deadline) {
    const size_t reruns = hooks.reruns.size();
    if (m.flag(IF_)) check_for_harware_interrupt(s);
    doStep(m);
    // The device program gets real time to answer, while the printer's clock moves 1 ms per
    // ten polls: a slow (loaded) machine never reaches the printer's time-out, tested on its own.
    if (hooks.reruns.size() != reruns) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (hooks.reruns.size() % 10 == 0) clockMs += 1;
    }
  }
  // The device program takes the last character a moment after the program has ended.
  for (int i = 0; i < 4000 && READ_IO_BYTE(folder.port_file(), 0x82) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::ofstream(dir / "stop") << "";
  ASSERT_TRUE(m.bTERMINATED) << lastMessage();
  EXPECT_EQ(progByte(0x91), 0) << "every character was reported printed";
  EXPECT_GE(progByte(0x90), 1);
  EXPECT_EQ(dir.read("printed.txt"), "OK!");
  EXPECT_EQ(dir.read("launches.txt"), "started\n") << "started once while it runs";
  EXPECT_FALSE(hooks.reruns.empty()) << "the handshake waited for the device";
}

}  // namespace
}  // namespace zx::test
