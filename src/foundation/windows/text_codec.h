#pragma once
// Byte texts of the core shown in windows: Windows-1252 both ways.
#include <QString>
#include <string>
#include <string_view>

namespace zx {

// Each byte as its Windows-1252 character.
QString from_cp1252(std::string_view bytes);
// Each character as its Windows-1252 byte; "?" for characters it lacks.
std::string to_cp1252(const QString& text);

}  // namespace zx
