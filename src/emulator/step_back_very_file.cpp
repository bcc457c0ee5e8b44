/*
 * Words a Failed act's cause: the errno's host text, or that no private name was free.
 */
#include "emulator/step_back_very_file.h"

#include "platform/host.h"

namespace zx {

std::string VeryFileAct::failure(const std::filesystem::path& name) const {
  if (!noPrivateName) return host::error_text(error);
  return "no private name is free to set " + name.string() + " aside";
}

}  // namespace zx
