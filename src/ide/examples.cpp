/*
 * Maps the numbers of the example menu to file names and captions. Numbers 1..10 have both, and 99
 * has only a caption.
 */
#include "ide/examples.h"

namespace zx {

std::string example_file_name(int index) {
  static const char* const kNamed[] = {"traffic_lights.asm", "palindrome.asm", "LED_display_test.asm",
                                       "stepper_motor.asm", "simple_io.asm"};
  // Numbers 1..5 build the name, so 3 gives "3_sample.asm"; numbers 6..10 index kNamed from 0.
  if (index >= 1 && index <= 5) return std::to_string(index) + "_sample.asm";
  if (index >= 6 && index <= 10) return kNamed[index - 6];
  return {};
}

std::string example_caption(int index) {
  static const char* const kCaptions[] = {"Hello, world", "add / subtract", "calculate sum", "compare numbers",
                                          "binary, hex and octal values", "traffic lights", "palindrome",
                                          "LED display test", "stepper motor", "simple i/o"};
  if (index >= 1 && index <= 10) return kCaptions[index - 1];
  // 99 has a caption but no file, so example_file_name(99) returns an empty string.
  if (index == 99) return "more examples...";
  return {};
}

}  // namespace zx
