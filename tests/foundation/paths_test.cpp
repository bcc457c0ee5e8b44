/*
 * Checks the path and host helpers: DOS path texts, last_InStr, cutting extensions, DOS names,
 * folder creation and chdir that reject names containing a 0 byte, COPY_FILE replacing a target
 * through a rename, wait_ms on an injectable WaitClock, start_debug_exe, and host::launch_program,
 * which runs programs without a shell. Each test works inside its own TempFolder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "platform/host.h"
#include "temp_folder.h"

namespace zx {
namespace {

using testing::TempFolder;

TEST(Paths, DosPathTexts) {
  // The folder keeps its trailing backslash, and a bare name has an empty folder.
  EXPECT_EQ(ExtractFilePath("C:\\a\\b.asm"), "C:\\a\\");
  EXPECT_EQ(ExtractFileName("C:\\a\\b.asm"), "b.asm");
  EXPECT_EQ(ExtractFilePath("b.asm"), "");
  EXPECT_EQ(ExtractFileName("b.asm"), "b.asm");

  EXPECT_EQ(add_backslash("C:\\x\\"), "C:\\x\\");
  EXPECT_EQ(add_backslash("C:\\x"), "C:\\x\\");
  EXPECT_EQ(add_backslash(""), "");
  EXPECT_EQ(cut_leading_backslash("\\dir\\f"), "dir\\f");
  EXPECT_EQ(cut_leading_backslash("dir"), "dir");
  // Blanks are trimmed on both sides before the backslash is cut.
  EXPECT_EQ(cut_trailing_backslash("C:\\x\\  "), "C:\\x");
  EXPECT_EQ(cut_trailing_backslash(" C:\\x "), "C:\\x");

  // Only a path starting with '/' is absolute on the host; a drive letter is not.
  EXPECT_TRUE(is_absolute_host_path("/x"));
  EXPECT_FALSE(is_absolute_host_path("C:\\x"));
  EXPECT_FALSE(is_absolute_host_path("x/y"));
}

TEST(Paths, LastInStr) {
  // The result is the 1-based start of the last match at or after the start position, or 0 if
  // there is none. The search ignores case ("xABx" finds "ab" at 2), and a start of 5 misses the
  // match at 4.
  EXPECT_EQ(last_InStr(1, "a.b.c", "."), 4);
  EXPECT_EQ(last_InStr(1, "abc", "."), 0);
  EXPECT_EQ(last_InStr(1, "aaa", "aa"), 2);  // overlapping matches count
  EXPECT_EQ(last_InStr(1, "xABx", "ab"), 2);
  EXPECT_EQ(last_InStr(3, "ab.ab", "ab"), 4);
  EXPECT_EQ(last_InStr(5, "ab.ab", "ab"), 0);
  EXPECT_EQ(last_InStr(1, "abc", ""), 0);
}

TEST(Paths, CutExtensionOnlyInTheFileName) {
  // Only a dot after the last '\' or '/' marks an extension, only the last extension goes, and
  // blanks are trimmed.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\my.dir\\file", "C:\\my.dir\\file"},
      {"/home/u/my.dir/file", "/home/u/my.dir/file"},
      {"name.tar.gz", "name.tar"},
      {"C:\\a\\b.asm", "C:\\a\\b"},
      {"/x/out.com_", "/x/out"},
      {"  plain  ", "plain"},
      {"dir.x/", "dir.x/"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(CutExtension(in), out) << in;
}

TEST(Paths, MakeDosNameAndThousands) {
  // Dots, '!' and non-ASCII bytes are dropped, and the result is cut to 8 characters: "asm" is
  // lost to the cut, not removed as an extension.
  EXPECT_EQ(make_DOS_name("my prog?.asm"), "my_prog0");
  EXPECT_EQ(make_DOS_name("a.b-c_d"), "ab-c_d");
  EXPECT_EQ(make_DOS_name("...!!"), "");
  EXPECT_EQ(make_DOS_name("\xE9t\xE9"), "t");
  EXPECT_EQ(make_DOS_name("abcdefghijk"), "abcdefgh");

  // Commas go between groups of three digits counted from the right, up to the largest uint32.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {100000, "100,000"}, {1234567, "1,234,567"},
      {4294967295u, "4,294,967,295"}};
  for (auto [v, text] : cases) EXPECT_EQ(add_thousands_separators(v), text);
}

TEST(Paths, HostFolders) {
  TempFolder tmp;
  EXPECT_FALSE(file_exists(""));
  EXPECT_TRUE(file_exists(tmp.path().string()));
  EXPECT_FALSE(file_exists((tmp / "missing").string()));

  const auto sub = (tmp / "sub").string();
  myMKDIR(sub);
  EXPECT_TRUE(file_exists(sub));
  myMKDIR(sub);  // exists: nothing happens
  // Only the last folder is made: with a missing parent nothing is created.
  myMKDIR((tmp / "no/such/parent").string());
  EXPECT_FALSE(file_exists((tmp / "no").string()));

  const auto before = std::filesystem::current_path();
  // A chdir that fails leaves the working folder unchanged.
  EXPECT_FALSE(myChDir(""));
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_FALSE(myChDir((tmp / "missing").string()));
  EXPECT_TRUE(myChDir(sub));
  // current_path reports the resolved folder, so it is compared with the canonical form of sub.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(sub));
  // The working folder is restored so that later tests run where they started.
  std::filesystem::current_path(before);

  // A 0 byte would cut the name short at the system call: such a path is malformed.
  const std::string cut = sub + std::string("\0/missing", 9);
  EXPECT_FALSE(file_exists(cut));
  EXPECT_FALSE(myChDir(cut));
  EXPECT_EQ(std::filesystem::current_path(), before);
  myMKDIR(tmp.path().string() + std::string("/made\0", 6));
  EXPECT_FALSE(file_exists((tmp / "made").string()));
  EXPECT_EQ(get_short_path(cut), "");

  // An existing path comes back as it is; a missing or malformed one gives "".
  EXPECT_EQ(get_short_path(sub), sub);
  EXPECT_EQ(get_short_path((tmp / "missing").string()), "");
  EXPECT_EQ(get_system_dir(), "");
}

TEST(CopyFile, ReplacesTargetThroughARename) {
  TempFolder tmp;
  tmp.write("src.bin", std::string("\x00\x01\xFFzz", 5));
  tmp.write("dst.bin", "old contents that are longer");
  // The target is longer than the source, yet no old bytes remain after the copy.
  EXPECT_TRUE(COPY_FILE(tmp / "src.bin", tmp / "dst.bin"));
  EXPECT_EQ(tmp.read("dst.bin"), std::string("\x00\x01\xFFzz", 5));
  EXPECT_TRUE(COPY_FILE(tmp / "src.bin", tmp / "new.bin"));
  EXPECT_EQ(tmp.read("new.bin"), tmp.read("src.bin"));
  // No temporary file is left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp.path())) ++files;
  // Only src.bin, dst.bin and new.bin are left.
  EXPECT_EQ(files, 3);
}

TEST(CopyFile, FailureLeavesTheTargetAsItWas) {
  TempFolder tmp;
  tmp.write("dst.bin", "keep me");
  EXPECT_FALSE(COPY_FILE(tmp / "missing.bin", tmp / "dst.bin"));
  EXPECT_EQ(tmp.read("dst.bin"), "keep me");
  std::filesystem::create_directory(tmp / "folder");
  // A folder is not a file that can be copied.
  EXPECT_FALSE(COPY_FILE(tmp / "folder", tmp / "dst.bin"));
  EXPECT_EQ(tmp.read("dst.bin"), "keep me");
  tmp.write("src.bin", "new");
  // A 0 byte in a name is malformed, not a shorter name.
  EXPECT_FALSE(COPY_FILE(tmp / std::string("src.bin\0x", 9), tmp / "dst.bin"));
  EXPECT_FALSE(COPY_FILE(tmp / "src.bin", tmp / std::string("dst.bin\0x", 9)));
  EXPECT_EQ(tmp.read("dst.bin"), "keep me");
  EXPECT_FALSE(COPY_FILE(tmp / "src.bin", tmp / "no-such-folder" / "dst.bin"));
  EXPECT_FALSE(COPY_FILE(tmp / "src.bin", tmp / "folder"));  // cannot rename a file over a folder
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "folder"));
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp.path())) ++files;
  EXPECT_EQ(files, 3);  // dst.bin, folder, src.bin: no temporary left
}

// A clock that moves only when the wait sleeps.
class FakeClock : public WaitClock {
 public:
  std::chrono::nanoseconds t{1'000'000'000};
  std::vector<std::chrono::nanoseconds> sleeps;
  // Time only moves forward by exactly what sleep is given, so the test runs without real delay.
  std::chrono::nanoseconds now() override { return t; }
  void sleep(std::chrono::nanoseconds d) override {
    sleeps.push_back(d);
    t += d;
  }
  std::chrono::nanoseconds slept() const {
    std::chrono::nanoseconds sum{0};
    for (auto d : sleeps) sum += d;
    return sum;
  }
};

TEST(WaitMs, WaitsOnTheClockInShortSlicesAndEndsOnAStop) {
  using namespace std::chrono_literals;
  {
    FakeClock clock;
    int asked = 0;
    // 0.05 s is 50 ms, which is ten slices of 5 ms; the stop check runs once before the first
    // slice and once after each, 11 times.
    wait_ms(0.05f, [&] { ++asked; return false; }, clock);
    EXPECT_GE(clock.slept(), 50ms);
    EXPECT_LT(clock.slept(), 51ms);
    EXPECT_EQ(clock.sleeps.size(), 10u) << "5 ms slices";
    EXPECT_EQ(asked, 11) << "once before, then after every slice";
  }
  {
    // Already stopped: returns at once after one look.
    FakeClock clock;
    int asked = 0;
    wait_ms(5.0f, [&] { ++asked; return true; }, clock);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(clock.sleeps.empty());
  }
  {
    // A stop that comes during the wait ends it after that slice.
    FakeClock clock;
    int asked = 0;
    // The third check comes after the second slice, so 10 ms have passed.
    wait_ms(5.0f, [&] { return ++asked >= 3; }, clock);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(clock.slept(), 10ms);
  }
  {
    // More than 10 seconds, negative, NaN: one look only.
    FakeClock clock;
    int asked = 0;
    // 11 s is over the 10 s limit.
    wait_ms(11.0f, [&] { ++asked; return false; }, clock);
    wait_ms(-1.0f, [&] { ++asked; return false; }, clock);
    wait_ms(std::nanf(""), [&] { ++asked; return false; }, clock);
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(clock.sleeps.empty());
    // A null stop check is allowed, and 1 ms sleeps as one 1 ms slice rather than a full 5 ms.
    wait_ms(0.001f, nullptr, clock);
    EXPECT_EQ(clock.slept(), 1ms);
  }
  // The real clock really waits.
  const auto t0 = std::chrono::steady_clock::now();
  // The overload without a clock waits on real time.
  wait_ms(0.02f, nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 20ms);
}

TEST(StartDebugExe, ReportsAPlainReasonAndTouchesNoFile) {
  TempFolder tmp;
  tmp.write("prog.com_", "\xCD\x20");
  tmp.write("prog.com", "beside");
  ScriptedPrompter prompter;
  // The launch fails here and returns a reason; no question is asked and the file beside prog.com_
  // is left as it was.
  const std::string reason = start_debug_exe((tmp / "prog.com_").string(), prompter);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(reason.find("debug.exe"), std::string::npos);  // the caller puts "debug.exe: " in front
  EXPECT_TRUE(prompter.asked.empty());
  EXPECT_EQ(tmp.read("prog.com"), "beside");

  // Without a file the user is asked first; No gives nothing to report.
  prompter.answers = {false, true};
  // The first answer, No, gives ""; the second, Yes, tries the launch, which fails with a reason.
  EXPECT_EQ(start_debug_exe("", prompter), "");
  EXPECT_FALSE(start_debug_exe("", prompter).empty());
  ASSERT_EQ(prompter.asked.size(), 2u);
  EXPECT_EQ(prompter.asked[0], "question: no file is loaded. start debug.exe without parameters?");
  EXPECT_EQ(prompter.defaults[0], DefaultAnswer::Yes) << "the outside debugger's question defaults to Yes";
}

TEST(HostLaunch, RunsWithoutAShell) {
  TempFolder tmp;
  // The argument reaches the program as one word, shell characters included.
  const std::string odd = "a b;touch pwned'$(x)";
  // sh takes "sh" as $0 and odd as $1, and printf writes $1 into out.txt in the given folder. An
  // empty result means the start succeeded.
  EXPECT_EQ(host::launch_program({"/bin/sh", "-c", "printf '%s' \"$1\" > out.txt", "sh", odd}, tmp.path().string()),
            "");
  // launch_program does not wait for the program, so the test polls for up to 200 × 10 ms.
  for (int i = 0; i < 200 && tmp.read("out.txt") != odd; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(tmp.read("out.txt"), odd);
  // The ";touch" inside the argument never ran as a command.
  EXPECT_FALSE(std::filesystem::exists(tmp / "pwned"));

  // Each failure gives its own plain reason: a missing program, no arguments, or a missing working
  // folder.
  EXPECT_EQ(host::launch_program({"/no/such/program"}), "not installed");
  EXPECT_EQ(host::launch_program({"no-such-program-on-the-path"}), "not installed");
  EXPECT_EQ(host::launch_program({}), "no program given");
  EXPECT_EQ(host::launch_program({"/bin/true"}, (tmp / "missing").string()), "folder not found");
  EXPECT_FALSE(host::executable_dir().empty());
}

}  // namespace
}  // namespace zx
