/*
 * Checks that mbox goes to the innermost ScopedMessageSink and that the outer sink is restored
 * when that scope ends, that an exception from a sink stays inside mbox, and that prompter()
 * answers No and nothing until a ScopedPrompter installs a ScriptedPrompter. The language hooks
 * return their text unchanged and report nothing loaded.
 */
#include <gtest/gtest.h>

#include "foundation/lang.h"
#include "foundation/messages.h"

namespace zx {
namespace {

TEST(Mbox, ForwardsToTheInstalledSink) {
  RecordingMessageSink outer;
  {
    ScopedMessageSink use_outer(outer);
    mbox("first");
    RecordingMessageSink inner;
    {
      ScopedMessageSink use_inner(inner);
      mbox("break point encountered at: 00105", MessageOwner::Emulator);
    }
    // The inner sink got only its own message; outer.texts() below shows that the outer sink never
    // saw it.
    ASSERT_EQ(inner.entries.size(), 1u);
    EXPECT_EQ(inner.entries[0].owner.kind, MessageOwner::Kind::Emulator);
    // MessageOwner::of with a pointer gives a Window owner that keeps that pointer; of(nullptr)
    // equals none().
    mbox("second", MessageOwner::of(&outer));
    mbox_clear();
  }
  EXPECT_EQ(outer.texts(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(outer.entries[0].owner, MessageOwner::none());
  EXPECT_EQ(outer.entries[1].owner.kind, MessageOwner::Kind::Window);
  EXPECT_EQ(outer.entries[1].owner.window, &outer);
  EXPECT_EQ(MessageOwner::of(nullptr), MessageOwner::none());
  EXPECT_EQ(outer.clears, 1);
  mbox("to standard error, without a sink");
  mbox_clear();
}

TEST(Mbox, AFailingSinkDoesNotReachTheCaller) {
  struct Throwing : MessageSink {
    void message(std::string_view, const MessageOwner&) override { throw 1; }
  } sink;
  ScopedMessageSink use(sink);
  EXPECT_NO_THROW(mbox("x"));
}

TEST(Prompter, DefaultAnswersNoAndScriptsAnswer) {
  EXPECT_FALSE(prompter().ask_yes_no("q?", "t"));
  EXPECT_EQ(prompter().input("p", "t", "d"), std::nullopt);
  ScriptedPrompter scripted;
  scripted.answers = {true};
  scripted.inputs = {std::string("abc")};
  {
    ScopedPrompter use(scripted);
    EXPECT_TRUE(prompter().ask_yes_no("save?", "t"));
    EXPECT_FALSE(prompter().ask_yes_no("again?", "t"));  // script used up: No
    EXPECT_EQ(prompter().input("name", "t", ""), "abc");
    EXPECT_EQ(prompter().input("name", "t", ""), std::nullopt);
    prompter().message("done", "t");
  }
  // Every call is logged with its kind, including the ones answered by default after the script
  // ran out.
  EXPECT_EQ(scripted.asked, (std::vector<std::string>{"question: save?", "question: again?", "input: name",
                                                      "input: name", "message: done"}));
  // When the scope ends, prompter() no longer returns the scripted one.
  EXPECT_NE(&prompter(), &scripted);
}

TEST(LangHooks, ChangeNothing) {
  for (const char* text : {"", "  lead and trail  ", "line\r\n", "break point encountered at:"})
    EXPECT_EQ(cMT(text), text);
  int window = 0;
  EXPECT_FALSE(Load_from_Lang_File(&window));
  keep_WinState(&window);
  keep_WinState_size(&window, 5235.0f, 2865.0f);
  EXPECT_FALSE(bRIGHT_TO_LEFT);
}

}  // namespace
}  // namespace zx
