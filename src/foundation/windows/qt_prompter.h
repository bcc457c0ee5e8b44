#pragma once
// The Prompter of the windows layer: Qt message, question and input boxes,
// owned by the active window. Start-up installs one:
//
//   zx::QtPrompter prompter;
//   zx::ScopedPrompter use_prompter(prompter);
#include "foundation/messages.h"

namespace zx {

class QtPrompter : public Prompter {
 public:
  void message(std::string_view text, std::string_view title) override;
  bool ask_yes_no(std::string_view question, std::string_view title) override;  // default No
  bool ask_yes_no_default_yes(std::string_view question, std::string_view title) override;
  std::optional<std::string> input(std::string_view prompt, std::string_view title,
                                   std::string_view default_text) override;
};

}  // namespace zx
