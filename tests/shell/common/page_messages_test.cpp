/*
 * Drives handle_page_message with raw JSON as the page would send it and checks the reply and the
 * side effects. Commands named "plugin:..." act on a fake window or the event subscriptions, and
 * other names go to a program handler that can decline them. Callers without the needed rights are
 * refused before either is reached. The fixture's members live for a whole test, so window state
 * and subscriptions carry over from one send to the next.
 */
#include "shell/common/page_messages.h"

#include <gtest/gtest.h>

#include <vector>

namespace zr::shell {
namespace {

using nlohmann::json;

// Stands in for a real window: it holds the maximized state and counts the other calls, so tests
// can also prove that a call did not happen.
class RecordingWindow : public WindowControl {
 public:
  bool is_maximized() override { return maximized; }
  void toggle_maximize() override { maximized = !maximized; }
  void minimize() override { ++minimized; }
  void close() override { ++closed; }
  Status start_dragging() override {
    ++drags;
    // A default Status counts as success.
    return {};
  }
  bool maximized = false;
  int minimized = 0, closed = 0, drags = 0;
};

class PageMessages : public ::testing::Test {
 protected:
  // Returns null JSON unless exactly one reply came, so both silence and a double answer show up
  // in the checks. Replies are read as soon as the call returns, so a handler used here must
  // respond before returning.
  json send(std::string_view raw, config::Caller caller = {"main", true, true}) {
    // Without this, replies from an earlier send would spoil the count.
    replies_.clear();
    handled_ = handle_page_message(context_, raw, caller, window_, events_, program_,
                                   [this](std::string r) { replies_.push_back(std::move(r)); });
    if (replies_.size() != 1) return json();
    return json::parse(replies_.front());
  }

  config::AppContext context_ = config::build_app_context();
  RecordingWindow window_;
  EventSubscriptions events_;
  std::vector<std::string> program_calls_;
  ProgramHandler program_ = [this](std::string_view name, const json& args,
                                   std::function<void(Answer)> respond) {
    // Returning false without responding means the name is unknown; the caller then writes the
    // "not found" reply. Declined names are not recorded in program_calls_.
    if (name != "get_launch_options" && name != "echo") return false;
    program_calls_.emplace_back(name);
    respond({true, name == "echo" ? args.dump() : R"({"action":null,"autoRun":false})"});
    return true;
  };
  std::vector<std::string> replies_;
  bool handled_ = false;
};

TEST_F(PageMessages, OwnCommandsGoToTheProgram) {
  EXPECT_EQ(send(R"({"id":1,"cmd":"get_launch_options","args":{}})"),
            json::parse(R"({"id":1,"ok":true,"value":{"action":null,"autoRun":false}})"));
  EXPECT_EQ(send(R"({"id":2,"cmd":"echo","args":{"k":[1]}})")["value"], json::parse(R"({"k":[1]})"));
  EXPECT_EQ(program_calls_.size(), 2u);
}

TEST_F(PageMessages, UnknownOwnCommandNamesTheCommand) {
  // Command names are case-sensitive, and the error repeats the name as it was sent.
  const json reply = send(R"({"id":3,"cmd":"Get_Launch_Options"})");
  EXPECT_FALSE(reply["ok"].get<bool>());
  EXPECT_EQ(reply["error"], "Command Get_Launch_Options not found");
}

TEST_F(PageMessages, ShellCommandsRunAgainstTheWindow) {
  EXPECT_EQ(send(R"({"id":1,"cmd":"plugin:app|version"})")["value"], "1.1.0");
  EXPECT_EQ(send(R"({"id":2,"cmd":"plugin:window|is_maximized","args":{"label":"main"}})")["value"], false);
  send(R"({"id":3,"cmd":"plugin:window|toggle_maximize"})");
  EXPECT_EQ(send(R"({"id":4,"cmd":"plugin:window|is_maximized"})")["value"], true);
  // Does the same as toggle_maximize, so this second toggle brings the window back to its
  // unmaximized state.
  send(R"({"id":5,"cmd":"plugin:window|internal_toggle_maximize"})");
  EXPECT_FALSE(window_.maximized);
  send(R"({"id":6,"cmd":"plugin:window|minimize"})");
  send(R"({"id":7,"cmd":"plugin:window|start_dragging"})");
  send(R"({"id":8,"cmd":"plugin:window|close"})");
  EXPECT_EQ(window_.minimized, 1);
  EXPECT_EQ(window_.drags, 1);
  EXPECT_EQ(window_.closed, 1);
  EXPECT_TRUE(program_calls_.empty());
}

// Subscriptions are counted per event name: two listens and one unlisten leave one, so the event
// still counts as listened until the second unlisten.
TEST_F(PageMessages, ListenAndUnlistenCountSubscriptions) {
  EXPECT_FALSE(events_.listened("installer://progress"));
  send(R"({"id":1,"cmd":"plugin:event|listen","args":{"event":"installer://progress"}})");
  send(R"({"id":2,"cmd":"plugin:event|listen","args":{"event":"installer://progress"}})");
  send(R"({"id":3,"cmd":"plugin:event|unlisten","args":{"event":"installer://progress"}})");
  EXPECT_TRUE(events_.listened("installer://progress"));
  send(R"({"id":4,"cmd":"plugin:event|unlisten","args":{"event":"installer://progress"}})");
  EXPECT_FALSE(events_.listened("installer://progress"));
  // An event name that is not a string gets an error reply.
  EXPECT_FALSE(send(R"({"id":5,"cmd":"plugin:event|listen","args":{"event":5}})")["ok"].get<bool>());
  send(R"({"id":6,"cmd":"plugin:event|listen","args":{"event":"installer://progress"}})");
  events_.clear();  // a reload
  EXPECT_FALSE(events_.listened("installer://progress"));
}

// Changing either caller flag to false is enough to refuse get_launch_options. With both true,
// set_size is still not allowed, and plugin:path|join fails with a different message, "not
// supported".
TEST_F(PageMessages, RefusalsNameTheCommandAndNothingRuns) {
  struct Case {
    const char* raw;
    config::Caller caller;
    const char* error_part;
  } cases[] = {
      {R"({"id":1,"cmd":"plugin:window|set_size","args":{}})",
       {"main", true, true},
       "plugin:window|set_size not allowed"},
      {R"({"id":1,"cmd":"plugin:window|close"})", {"main", false, true}, "plugin:window|close not allowed"},
      {R"({"id":1,"cmd":"get_launch_options"})", {"main", false, true}, "get_launch_options not allowed"},
      {R"({"id":1,"cmd":"get_launch_options"})", {"main", true, false}, "get_launch_options not allowed"},
      {R"({"id":1,"cmd":"plugin:path|join"})", {"main", true, true}, "not supported"},
  };
  for (const auto& c : cases) {
    const json reply = send(c.raw, c.caller);
    EXPECT_FALSE(reply["ok"].get<bool>()) << c.raw;
    EXPECT_NE(reply["error"].get<std::string>().find(c.error_part), std::string::npos) << reply["error"];
  }
  EXPECT_TRUE(program_calls_.empty());
  // The refused close must not have reached the window.
  EXPECT_EQ(window_.closed, 0);
}

// Without a readable id there is nothing to address a reply to, so "garbage" is reported as
// unhandled and gets no answer. The second message has a valid id but wrong args, so its error
// goes back under id 9 and the program is not called.
TEST_F(PageMessages, MalformedMessages) {
  send("garbage");
  EXPECT_FALSE(handled_);
  EXPECT_TRUE(replies_.empty());
  const json reply = send(R"({"id":9,"cmd":"echo","args":"x"})");
  EXPECT_EQ(reply["id"], 9);
  EXPECT_FALSE(reply["ok"].get<bool>());
  EXPECT_TRUE(program_calls_.empty());
}

// 64 lower-case hex digits encode 32 bytes, and a second call must give a different token.
TEST(PageToken, SixtyFourHexDigitsNewEachTime) {
  const std::string token = make_page_token();
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  EXPECT_NE(make_page_token(), token);
}

}  // namespace
}  // namespace zr::shell
