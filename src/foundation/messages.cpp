#include "foundation/messages.h"

namespace zx {

namespace {
MessageSink* g_sink = nullptr;
}

MessageSink* setMessageSink(MessageSink* sink) {
  MessageSink* old = g_sink;
  g_sink = sink;
  return old;
}

void mbox(const std::string& text, MessageOwner owner) {
  if (g_sink) g_sink->showMessage(text, owner);
}

}  // namespace zx
