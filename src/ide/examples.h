#pragma once
// The editor's examples menu.
#include <string>

namespace zx {

// The example file of menu index 1..10 ("" for any other index).
std::string example_file_name(int index);
// The menu caption of index 1..10 and 99 ("" for any other index).
std::string example_caption(int index);

}  // namespace zx
