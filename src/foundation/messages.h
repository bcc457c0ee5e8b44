#pragma once
// Messages to the user.
//
// mbox: the one message reporter. Core code calls it; it forwards to the
// installed MessageSink and returns at once. The windows layer installs a sink
// that appends the text as a new line of the modeless "message" window
// (frm_mBox, foundation/windows/frm_mbox.h). Without an installed sink the
// text goes to standard error. Tests install a RecordingMessageSink.
//
// Prompter: message boxes, Yes/No questions and input boxes that wait for an
// answer. Core code asks through the installed Prompter; the windows layer
// installs QtPrompter (foundation/windows/qt_prompter.h), tests install a
// ScriptedPrompter. Without an installed prompter questions are answered No
// and input boxes are cancelled.
//
// Callers translate their fixed texts with cMT (foundation/lang.h) first.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

// The window that owns a message: the OK of the message window brings it back
// to the front. Core code names one of the well-known windows; window code may
// pass itself as an opaque pointer, which must be the QWidget* itself (use
// zx::message_owner(QWidget*) of foundation/windows/frm_mbox.h).
struct MessageOwner {
  enum class Kind : std::uint8_t {
    None,      // no owner given: the editor window frmMain
    Emulator,  // frmEmulation
    Status,    // the assembler status window frmInfo
    Window,    // the window in `window`
  };
  // Short names: mbox(text, MessageOwner::Emulator).
  static constexpr Kind None = Kind::None;
  static constexpr Kind Emulator = Kind::Emulator;
  static constexpr Kind Status = Kind::Status;

  constexpr MessageOwner() = default;
  constexpr MessageOwner(Kind k) : kind(k) {}  // NOLINT: implicit on purpose

  Kind kind = Kind::None;
  const void* window = nullptr;

  static constexpr MessageOwner none() { return {}; }
  static constexpr MessageOwner emulator() { return MessageOwner(Kind::Emulator); }
  static constexpr MessageOwner status() { return MessageOwner(Kind::Status); }
  static constexpr MessageOwner of(const void* w) {
    MessageOwner o;
    if (w) {
      o.kind = Kind::Window;
      o.window = w;
    }
    return o;
  }
  friend bool operator==(const MessageOwner&, const MessageOwner&) = default;
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // One message, without line end.
  virtual void message(std::string_view text, const MessageOwner& owner) = 0;
  // Empties and hides the collected messages (see mbox_clear).
  virtual void clear() {}
};

// Installs the sink (not owned; nullptr restores the standard-error default)
// and returns the one installed before.
MessageSink* set_message_sink(MessageSink* sink);

// Appends `text` as a new line of the message window. Never fails, never stops
// anything.
void mbox(std::string_view text, MessageOwner owner = MessageOwner::none());

// Empties and hides the message window, as the emulator does before it loads
// a program and when its window is closed.
void mbox_clear();

// Keeps every message, for tests.
class RecordingMessageSink : public MessageSink {
 public:
  struct Entry {
    std::string text;
    MessageOwner owner;
  };
  void message(std::string_view text, const MessageOwner& owner) override {
    entries.push_back({std::string(text), owner});
  }
  void clear() override { ++clears; }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.text);
    return out;
  }
  std::vector<Entry> entries;
  int clears = 0;
};

// Installs a sink for the lifetime of the object, then restores the previous.
class ScopedMessageSink {
 public:
  explicit ScopedMessageSink(MessageSink& sink) : previous_(set_message_sink(&sink)) {}
  ~ScopedMessageSink() { set_message_sink(previous_); }
  ScopedMessageSink(const ScopedMessageSink&) = delete;
  ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

 private:
  MessageSink* previous_;
};

// ---------------------------------------------------------------------------

class Prompter {
 public:
  virtual ~Prompter() = default;
  // A message box with an OK button; returns when it is acknowledged.
  virtual void message(std::string_view text, std::string_view title) = 0;
  // A Yes/No question; the default answer (Enter) is No. True for Yes.
  virtual bool ask_yes_no(std::string_view question, std::string_view title) = 0;
  // The same question with Yes as the default answer (the reload offers).
  virtual bool ask_yes_no_default_yes(std::string_view question, std::string_view title) {
    return ask_yes_no(question, title);
  }
  // An input box; std::nullopt when cancelled.
  virtual std::optional<std::string> input(std::string_view prompt, std::string_view title,
                                           std::string_view default_text) = 0;
};

// Installs the prompter (not owned; nullptr restores the default, which
// answers No and cancels) and returns the one installed before.
Prompter* set_prompter(Prompter* prompter);
// The installed prompter.
Prompter& prompter();

// Answers from a script, for tests. Every call is recorded in `asked` as
// "message: ", "question: " or "input: " + the text. A question with no
// scripted answer gets No, an input with none is cancelled.
class ScriptedPrompter : public Prompter {
 public:
  void message(std::string_view text, std::string_view) override { asked.push_back("message: " + std::string(text)); }
  bool ask_yes_no(std::string_view question, std::string_view) override {
    asked.push_back("question: " + std::string(question));
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  std::optional<std::string> input(std::string_view prompt, std::string_view, std::string_view) override {
    asked.push_back("input: " + std::string(prompt));
    if (inputs.empty()) return std::nullopt;
    auto value = inputs.front();
    inputs.pop_front();
    return value;
  }
  std::deque<bool> answers;                        // Yes = true
  std::deque<std::optional<std::string>> inputs;   // nullopt = cancel
  std::vector<std::string> asked;
};

class ScopedPrompter {
 public:
  explicit ScopedPrompter(Prompter& p) : previous_(set_prompter(&p)) {}
  ~ScopedPrompter() { set_prompter(previous_); }
  ScopedPrompter(const ScopedPrompter&) = delete;
  ScopedPrompter& operator=(const ScopedPrompter&) = delete;

 private:
  Prompter* previous_;
};

}  // namespace zx
