/*
 * Decides from a file's upper-cased extension whether it goes to the editor or to the emulator.
 * Both destination functions check, in order, .ASM, then the emulator extensions, then the text
 * list. They differ in how they treat a missing extension and in the force_to_edit flag.
 */
#include "ide/destinations.h"

#include <cctype>

namespace zx {

namespace {

std::string upper(std::string_view v) {
  std::string s(v);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Entries are matched as substrings of the whole upper-cased list, not one entry at a time.
const std::string_view sTEXT_EXTENSIONS =
    ".cpp,.java,.vb,.c,.ini,.cgi,.inf,.binf,.pl,.js,.bat,.txt,.doc,.htm,.html,.log,.symbol,.inc,"
    ".bas,.h,.hla,.lst,.list,.asm_,.txt_,.html_,.cpp_,.java_,.vb_,.c_,.js_,.bat_,.doc_,.htm_,"
    ".log_,.symbol_,.inc_,.bas,.h_,.pdf,.pdf_,.iss,.~asm,.cs";

std::string extract_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::size_t sep = path.find_last_of("\\/");
  // A dot in a folder name gives no extension: "dir.v1/file" gives "".
  if (sep != std::string_view::npos && sep > dot) return {};
  return upper(path.substr(dot));
}

bool is_text_extension(std::string_view ext) {
  // Because this is a substring search, ".CP" is found inside ".CPP", and "" is always found.
  return upper(sTEXT_EXTENSIONS).find(upper(ext)) != std::string::npos;
}

namespace {

bool is_emulator_extension(const std::string& e) {
  return e == ".EXE" || e == ".BIN" || e == ".BOOT" || e == ".COM" || e == ".EXE_" || e == ".BIN_" ||
         e == ".COM_";
}

}  // namespace

// An empty extension is found in the text list, so a name without extension opens in the editor.
// force_to_edit sends any other unknown extension to the editor as well.
Destination editor_destination(std::string_view path, bool force_to_edit) {
  const std::string e = extract_extension(path);
  if (e == ".ASM") return Destination::Editor;
  if (is_emulator_extension(e)) return Destination::Emulator;
  if (is_text_extension(e) || force_to_edit) return Destination::Editor;
  return Destination::EmulatorBinary;
}

Destination command_line_destination(std::string_view path) {
  const std::string e = extract_extension(path);
  if (e == ".ASM") return Destination::Editor;
  // The empty extension is tested before the text list, which would otherwise match it and send
  // the file to the editor.
  if (e.empty() || is_emulator_extension(e)) return Destination::Emulator;
  if (is_text_extension(e)) return Destination::Editor;
  return Destination::EmulatorBinary;
}

}  // namespace zx
