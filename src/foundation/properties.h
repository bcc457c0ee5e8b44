#pragma once
// Key = value file reader.
#include <string>
#include <string_view>

namespace zx {

class ProgramFolder;

// Reads the value of `key` from a text file of "key = value" lines.
//
// A relative `file` is taken in the program folder, an absolute one (starting
// with "/") as it is. On each line TABs become blanks and both ends are
// trimmed; the key is the trimmed text before the first "=" (the empty key
// when there is none) and is compared case-sensitively; the first matching
// line wins. Its value is the trimmed text after the first "=" (the whole
// line when there is none), cut at the first ";" (a comment). A missing file,
// a missing key or a read error gives `default_value`; nothing is reported.
std::string get_property(const ProgramFolder& folder, std::string_view file, std::string_view key,
                         std::string_view default_value);

}  // namespace zx
