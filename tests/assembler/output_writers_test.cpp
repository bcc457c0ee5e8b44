// The compile's output files (the program, its listing, its symbol file and its .binf side file)
// go through the one whole-file writer: each under a temporary name that nothing had, never
// through a link put beside them, and a failed write leaves the old file and nothing else.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/binf_directives.h"
#include "assembler/listing.h"
#include "assembler/writers.h"
#include "foundation/temp_folder.h"
#include "platform/as_user.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const testing::TempFolder& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder.path())) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// One writer of an output of the program "0000.com" in a folder: the file it writes, the fixed
// temporary name it once wrote first, and the write itself.
struct Writer {
  const char* name;
  const char* file;
  const char* oldTemporary;
  std::function<bool(const fs::path& folder)> write;
};
void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }

bool writeProgram(const fs::path& folder) {
  std::string error;
  return write_file_replacing(folder / "0000.com", std::string(200, '\x90'), error);
}
bool writeListing(const fs::path& folder) {
  Assembler a;
  return write_listing_file(a, (folder / "0000.com").string());
}
bool writeSymbols(const fs::path& folder) {
  Assembler a;
  a.add_primary_symbol("START", 0, kSizeLabel, "LABEL", "CODE");
  return a.save_SYMBOL_TABLE_to_FILE((folder / "0000.com").string(), false);
}
bool writeBinf(const fs::path& folder) {
  BinfValues v;
  PROCESS_BINF_DIRECTIVE(v, "#START=1#");
  return write_BINF_file_if_directed(v, folder / "0000.binf");
}

const Writer kWriters[] = {
    {"program", "0000.com", "0000.com.tmp~", writeProgram},
    {"listing", "0000.com.list.txt", "0000.com.list.txt.tmp", writeListing},
    {"symbol_file", "0000.com.symbol.txt", "0000.com.symbol.txt.tmp", writeSymbols},
    {"binf", "0000.binf", "0000.binf.tmp", writeBinf},
};

class OutputWriters : public ::testing::TestWithParam<Writer> {};

// A link that another user planted where the writer once put its temporary file: not followed
// (what it points to stays as it was), and it stays a link.
TEST_P(OutputWriters, FollowNoLinkBesideTheOutput) {
  const Writer& w = GetParam();
  testing::TempFolder tmp;
  tmp.write("victim", "victim");
  fs::create_symlink(tmp / "victim", tmp / w.oldTemporary);
  ASSERT_TRUE(w.write(tmp.path()));
  EXPECT_EQ(tmp.read("victim"), "victim");
  EXPECT_TRUE(fs::is_symlink(tmp / w.oldTemporary));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tmp / w.file)));
  EXPECT_EQ(names(tmp), (std::vector<std::string>{w.file, w.oldTemporary, "victim"}));
}

// A write that fails halfway (the file size limit of a child process cuts it): the old output
// stays as it was and no temporary file is left.
TEST_P(OutputWriters, AFailedWriteLeavesTheOldFileAndNothingElse) {
  const Writer& w = GetParam();
  testing::TempFolder tmp;
  tmp.write(w.file, "old");
  const std::string result = testing::runInChild(
      [&] { return w.write(tmp.path()) ? std::string("written") : std::string("failed"); },
      [] {
        const struct rlimit limit {16, 16};
        return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
      },
      "no limit");
  EXPECT_EQ(result, "failed");
  EXPECT_EQ(tmp.read(w.file), "old");
  EXPECT_EQ(names(tmp), std::vector<std::string>{w.file});
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputWriters, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
