// The one message reporter of the program: every text shown to the user in the emulator and the
// tools goes through mbox. The core only forwards to a sink; the windows layer installs the sink
// that appends to the message window, and tests install one that records.
//
// Other subsystems already call mbox(text, owner) and MessageSink as declared here: extend this
// header freely, but keep these declarations.
#pragma once

#include <string>

namespace zx {

// The window that owns a message: OK in the message window returns to it.
enum class MessageOwner { Editor, Emulator, Screen, Tool };

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void showMessage(const std::string& text, MessageOwner owner) = 0;
};

// Installs the sink (nullptr: messages go nowhere). Returns the previous one.
MessageSink* setMessageSink(MessageSink* sink);

void mbox(const std::string& text, MessageOwner owner = MessageOwner::Editor);

}  // namespace zx
