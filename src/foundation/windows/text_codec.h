#pragma once
// Byte texts of the core shown in windows: Windows-1252 both ways.
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace zx {

// Each byte as its Windows-1252 character.
QString from_cp1252(std::string_view bytes);
// Each character as its Windows-1252 byte; "?" for characters it lacks.
std::string to_cp1252(const QString& text);

// A character of a text that Windows-1252 lacks: where it starts (in UTF-16 units) and its code.
struct NotInCp1252 {
  qsizetype index;
  char32_t code;
};
// The first character of `text` that Windows-1252 lacks; nullopt when it has them all.
std::optional<NotInCp1252> first_not_in_cp1252(const QString& text);

}  // namespace zx
