#include <gtest/gtest.h>

#include "foundation/program_folder.h"
#include "foundation/properties.h"
#include "temp_folder.h"

namespace zx {
namespace {

using testing::TempFolder;

struct PropertyCase {
  std::string content;
  std::string key;
  std::string expected;
};

TEST(GetProperty, Table) {
  TempFolder tmp;
  const ProgramFolder folder(tmp.path());
  const PropertyCase cases[] = {
      {"MEM = 1234 ; comment\n", "MEM", "1234"},
      {"mem = 1\nMEM = 2\n", "MEM", "2"},  // keys are case-sensitive
      {"MEM = 1\nMEM = 2\n", "MEM", "1"},  // the first line wins
      {"MEM =\n", "MEM", ""},              // empty value, not the default
      {"MEM = ;x\n", "MEM", ""},
      {"\tMEM\t=\t0100:0000,AA-BB\t\r\nX=1\r\n", "MEM", "0100:0000,AA-BB"},
      {"X=1\rMEM=7\r", "MEM", "7"},        // CR alone ends a line too
      {"MEM = a=b\n", "MEM", "a=b"},       // split at the first "="
      {"; MEM = 5\n", "MEM", "DEFAULT"},    // a comment line has the key "; MEM"
      {"no equals here\nMEM=3\n", "", "no equals here"},
      {"=v\n", "", "v"},
      {"OTHER = 1\n", "MEM", "DEFAULT"},
      {"", "MEM", "DEFAULT"},
      {"MEM = x\t;\tc\n", "MEM", "x"},
  };
  for (const auto& c : cases) {
    tmp.write("p.binf", c.content);
    EXPECT_EQ(get_property(folder, "p.binf", c.key, "DEFAULT"), c.expected) << c.content;
  }
}

TEST(GetProperty, PathsAndMissingFiles) {
  TempFolder tmp;
  const ProgramFolder folder(tmp.path());
  tmp.write("default.binf", "MEM = here\n");
  // A relative name is taken in the program folder, whatever the current folder.
  EXPECT_EQ(get_property(folder, "default.binf", "MEM", ""), "here");
  // An absolute path is used as it is.
  TempFolder other;
  other.write("x.binf", "MEM = there\n");
  EXPECT_EQ(get_property(folder, (other / "x.binf").string(), "MEM", ""), "there");
  EXPECT_EQ(get_property(folder, "missing.binf", "MEM", "dflt"), "dflt");
  EXPECT_EQ(get_property(folder, "", "MEM", "dflt"), "dflt");
  EXPECT_EQ(get_property(folder, std::string("default.binf\0x", 14), "MEM", "dflt"), "dflt");  // malformed
  std::filesystem::create_directory(tmp / "dir");
  EXPECT_EQ(get_property(folder, "dir", "MEM", "dflt"), "dflt");
}

}  // namespace
}  // namespace zx
