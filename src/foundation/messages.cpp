/*
 * Holds the installed sink and prompter as plain global pointers, not owned. Each call falls back
 * to a built-in default while the pointer is null: standard error for messages, No and cancel for
 * questions. Setters return the previous pointer so scoped helpers can restore it.
 */
#include "foundation/messages.h"

#include <cstdio>

namespace zx {

namespace {

class StderrSink : public MessageSink {
 public:
  // Prefixes "message: " and ignores the owner; clear stays the base no-op.
  void message(std::string_view text, const MessageOwner&) override {
    std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
  }
};

// ask_yes_no_default_yes is inherited, so it answers No here too.
class NullPrompter : public Prompter {
 public:
  void message(std::string_view, std::string_view) override {}
  bool ask_yes_no(std::string_view, std::string_view) override { return false; }
  std::optional<std::string> input(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
};

StderrSink g_stderr_sink;
MessageSink* g_sink = nullptr;

NullPrompter g_null_prompter;
Prompter* g_prompter = nullptr;

}  // namespace

MessageSink* set_message_sink(MessageSink* sink) {
  MessageSink* previous = g_sink;
  g_sink = sink;
  return previous;
}

void mbox(std::string_view text, MessageOwner owner) {
  MessageSink* sink = g_sink ? g_sink : &g_stderr_sink;
  try {
    // Any exception from the sink is swallowed, so mbox never throws to its caller.
    sink->message(text, owner);
  } catch (...) {
    // The message window is the end of the reporting chain.
  }
}

void mbox_clear() {
  MessageSink* sink = g_sink ? g_sink : &g_stderr_sink;
  try {
    sink->clear();
  } catch (...) {
  }
}

Prompter* set_prompter(Prompter* p) {
  Prompter* previous = g_prompter;
  g_prompter = p;
  return previous;
}

Prompter& prompter() { return g_prompter ? *g_prompter : g_null_prompter; }

}  // namespace zx
