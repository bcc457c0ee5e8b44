// INCLUDE files and symbol files placed by someone else: a FIFO never blocks the compile or the
// load, and a symbolic link to a file outside the folders is not read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/source_split.h"
#include "assembler/symbol_reader.h"
#include "foundation/fifo_guard.h"
#include "foundation/temp_folder.h"
#include "preprocess_pipeline.h"

namespace zx {
namespace {

using testing::FifoGuard;
using testing::OutsideTarget;

// Sets up a temporary folder with an empty main.asm and an inc subfolder. These two paths are the
// include folders the expansion searches.
class HostileAssemblerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("main.asm", "");
    std::filesystem::create_directories(dir / "inc");
    folders = {dir / "main.asm", dir / "inc"};
  }
  // Builds a fresh assembler, resets it, marks it compiling and splits a two-line source of "nop"
  // and the given line. It then runs the INCLUDE expansion and stores that call's result in ok.
  std::unique_ptr<Assembler> include(const std::string& line) {
    auto a = std::make_unique<Assembler>();
    a->reset_for_compile();
    a->bCOMPILING = true;
    split_source_lines(*a, "nop\n" + line + "\n");
    ok = expand_INCLUDE_and_MODEL(*a, folders);
    return a;
  }
  testing::TempFolder dir;
  IncludeFolders folders;
  bool ok = false;
};

TEST_F(HostileAssemblerFiles, IncludeOfALinkIsRefused) {
  const OutsideTarget outside(dir / "secret.inc", "db 'outside'\n");
  auto a = include("include secret.inc");
  EXPECT_FALSE(ok);
  // The refusal names the path inside the folder, which is not a regular file, and not the target
  // it points to.
  EXPECT_EQ(test::errors(*a), "(1) cannot include, not a regular file: " + (dir / "secret.inc").string());
  // No source line may hold the text of the file outside the folders.
  for (const auto& line : a->lst_Source) EXPECT_EQ(line.find("outside"), std::string::npos) << line;
  EXPECT_TRUE(outside.unchanged());
}

TEST_F(HostileAssemblerFiles, IncludeOfAFifoFailsAtOnce) {
  FifoGuard fifo(dir / "inc" / "pipe.inc");
  auto a = include("include pipe.inc");
  EXPECT_FALSE(ok);
  // finish returning false means the expansion stayed blocked opening the FIFO.
  EXPECT_TRUE(fifo.finish()) << "the compile blocked on the FIFO";
}

TEST_F(HostileAssemblerFiles, SymbolFileLinkIsNotRead) {
  const std::string rows = "< THE SYMBOL TABLE >  x\r\n====\r\nName\tOffset\tSize\tType\tSegment\r\n====\r\n"
                           "LEAK\t5\t1\tVAR\tDATA\r\n";
  const OutsideTarget outside(dir / "p.com.symbol.txt", rows);
  ProgramSymbols table;
  SymbolTable primary;
  // The symbol file is named after the program path with ".symbol.txt" added. Refusing it must
  // leave both tables empty of the outside row.
  EXPECT_FALSE(load_SYMBOL_TABLE_from_FILE(table, primary, (dir / "p.com").string()));
  EXPECT_EQ(table.vST_VAR_COUNT, 0);
  EXPECT_EQ(primary.find("LEAK"), -1);
  EXPECT_TRUE(outside.unchanged());
}

TEST_F(HostileAssemblerFiles, SymbolFileFifoFailsAtOnce) {
  FifoGuard own(dir / "p.com.symbol.txt");
  // Both names the loader may try are FIFOs, so whichever name it opens cannot block it.
  FifoGuard underscore(dir / "p.com_.symbol.txt");
  ProgramSymbols table;
  SymbolTable primary;
  EXPECT_FALSE(load_SYMBOL_TABLE_from_FILE(table, primary, (dir / "p.com").string()));
  EXPECT_TRUE(own.finish() && underscore.finish()) << "the load blocked on a FIFO";
}

}  // namespace
}  // namespace zx
