// Extensions, and where a file goes by its extension.
#include "ide/destinations.h"

#include <gtest/gtest.h>

namespace zx {
namespace {

// `editor` is what editor_destination gives without forcing. `command_line` is what
// command_line_destination gives for the same path.
struct Ext {
  const char* name;
  const char* path;
  const char* extension;
  Destination editor;
  Destination command_line;
};

class ExtensionTest : public ::testing::TestWithParam<Ext> {};

TEST_P(ExtensionTest, ExtensionAndDestination) {
  const auto& c = GetParam();
  EXPECT_EQ(extract_extension(c.path), c.extension);
  EXPECT_EQ(editor_destination(c.path, false), c.editor);
  EXPECT_EQ(command_line_destination(c.path), c.command_line);
}

constexpr auto E = Destination::Editor;
constexpr auto M = Destination::Emulator;
constexpr auto B = Destination::EmulatorBinary;

// The extension comes back upper-cased with its dot. Only a dot after the last slash or backslash
// counts. With no extension, the editor route gives Editor and the command line gives Emulator. A
// trailing underscore stays part of the extension, and it sends .BOOT_ to the binary loader while
// .BOOT goes to the emulator.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExtensionTest,
    ::testing::Values(Ext{"asm_lower_case", "/w/t.asm", ".ASM", E, E}, Ext{"com", "prog.com", ".COM", M, M},
                      Ext{"exe_underscore", "out/x.exe_", ".EXE_", M, M}, Ext{"boot", "a.boot", ".BOOT", M, M},
                      Ext{"txt", "notes.TXT", ".TXT", E, E}, Ext{"inc", "a.inc", ".INC", E, E},
                      Ext{"h", "x.h", ".H", E, E}, Ext{"part_of_binf", "x.bi", ".BI", E, E},
                      Ext{"dat_binary_image", "x.dat", ".DAT", B, B}, Ext{"no_dot", "readme", "", E, M},
                      Ext{"dot_in_folder_only", "/my.dir/readme", "", E, M},
                      Ext{"backslash_folder_dot", "C:\\my.dir\\readme", "", E, M},
                      Ext{"boot_underscore", "a.boot_", ".BOOT_", B, B}),
    [](const auto& info) { return std::string(info.param.name); });

// Forcing moves .dat, which otherwise goes to the binary loader, into the editor, but .com still
// goes to the emulator.
TEST(ExtensionTest, ForceToEditSendsUnknownExtensionsToTheEditor) {
  EXPECT_EQ(editor_destination("x.dat", true), Destination::Editor);
  EXPECT_EQ(editor_destination("x.com", true), Destination::Emulator);
}

}  // namespace
}  // namespace zx
