#include <gtest/gtest.h>

#include "foundation/analyser.h"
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
    ASSERT_EQ(inner.entries.size(), 1u);
    EXPECT_EQ(inner.entries[0].owner.kind, MessageOwner::Kind::Emulator);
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
  EXPECT_EQ(scripted.asked, (std::vector<std::string>{"question: save?", "question: again?", "input: name",
                                                      "input: name", "message: done"}));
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

// ---------------------------------------------------------------------------

TEST(ExpressionBridge, Normalises) {
  const std::pair<const char*, const char*> cases[] = {
      {"-5+3", " (-5)+3"},
      {"2*-3", "2* (-3)"},
      {"(5)-3", "(5)-3"},
      {"5-3", "5-3"},
      {"5--3", "5- (-3)"},
      {"-(3)", "-(3)"},
      {"x-5", "-5"},
      {"{1+2}*[3]", "(1+2)*(3)"},
      {"12 34", "1234"},
      {"1\t+ 2", "1+2"},
      {"abc", ""},
      {"(+4+)", "(+4+)"},
      {"8>>1<<2", "8>>1<<2"},
      {"1.5, =", "15"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(normalise_expression(in), out) << in;
  EXPECT_EQ(remove_blanks(" a\tb "), "ab");
  EXPECT_EQ(brackets_to_parentheses("{[]}"), "(())");
}

TEST(ExpressionBridge, Evaluates) {
  const std::pair<std::string, std::int32_t> cases[] = {
      {"", 0},         {"   ", 0},         {"letters", 0},    {"{1+2}*[3]", 9},
      {"12 34", 1234}, {"-5+3", -2},       {"2*-3", -6},      {"5--3", 8},
      {"-(3)", -3},    {"(+4+)", 4},       {"1/0", 0},        {"-2147483648/-1", 0},
      {"7%0", 0},      {"2147483647+1", INT32_MIN},            {"~0", -1},
      {"1 << 4 | 1", 17},                  {"((2)", 0},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(analyse_expression(in), out) << in;
}

TEST(ExpressionBridge, NinetyNineCharactersAtMost) {
  // "1+1+...": n ones give 2n - 1 characters.
  std::string s99 = "1";
  while (s99.size() < 99) s99 += "+1";
  ASSERT_EQ(s99.size(), 99u);
  EXPECT_EQ(analyse_expression(s99), 50);
  EXPECT_EQ(analyse_expression(s99 + "0"), 0);  // 100 characters
  // The unary-minus rewrite counts against the limit: 33 x "-1" -> 33 x " (-1)" = 165.
  std::string minus;
  for (int i = 0; i < 33; ++i) minus += "*-1";
  EXPECT_EQ(analyse_expression("1" + minus), 0);
  EXPECT_EQ(analyse_expression("1*-1*-1"), 1);
  // Blanks removed before counting.
  EXPECT_EQ(analyse_expression(std::string(200, ' ') + "7"), 7);

  AnalyserBuffer buffer{};
  EXPECT_EQ(fill_ANALYSER_BUFFER(buffer, s99), 99);
  EXPECT_EQ(buffer[99], '\0');
  EXPECT_EQ(fill_ANALYSER_BUFFER(buffer, s99 + "0"), -1);
  EXPECT_EQ(fill_ANALYSER_BUFFER(buffer, ""), 0);
}

}  // namespace
}  // namespace zx
