/*
 * Pins the JSON exchanged with the page: requests with an id, a command and arguments come in, and
 * answers and events go out. The id ties an answer to its request, so the tests check that it
 * survives refusal and the extremes of its range. Output is mostly compared after parsing, which
 * leaves key order and spacing free.
 */
#include "shell/common/envelope.h"

#include <gtest/gtest.h>

namespace zr::shell {
namespace {

using nlohmann::json;

TEST(Envelope, ParsesRequests) {
  auto r = parse_request(R"({"id":3,"cmd":"load_settings"})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->id, 3);
  EXPECT_EQ(r->cmd, "load_settings");
  EXPECT_TRUE(r->args.is_object());
  EXPECT_TRUE(r->args.empty());

  r = parse_request(R"({"id":4,"cmd":"open_folder","args":{"path":"/x"}})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->args["path"], "/x");
  // A null args is accepted just like a missing one; an array is refused below.
  EXPECT_TRUE(parse_request(R"({"id":5,"cmd":"x","args":null})").ok());
}

// A refused request still reports its id through the second argument if that id was valid, so the
// caller can address the error. The two large ids are 2^64 - 1 and 2^63, the latter just one past
// the signed maximum.
TEST(Envelope, RefusesBadRequestsAndKeepsTheIdWhenThereIsOne) {
  struct Case {
    const char* text;
    bool has_id;
  } cases[] = {
      {"not json", false},
      {"[1,2]", false},
      {R"({"cmd":"x"})", false},
      {R"({"id":"7","cmd":"x"})", false},
      {R"({"id":1.5,"cmd":"x"})", false},
      // Past the signed 64-bit range: no id it could echo as it came.
      {R"({"id":18446744073709551615,"cmd":"get_launch_options"})", false},
      {R"({"id":9223372036854775808,"cmd":"get_launch_options"})", false},
      {R"({"id":7})", true},
      {R"({"id":7,"cmd":3})", true},
      {R"({"id":7,"cmd":"x","args":[1]})", true},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so an id from an earlier case cannot pass for this one's.
    std::optional<std::int64_t> id;
    EXPECT_FALSE(parse_request(c.text, &id).ok()) << c.text;
    EXPECT_EQ(id.has_value(), c.has_id) << c.text;
    if (c.has_id) {
      EXPECT_EQ(*id, 7);
    }
  }
}

TEST(Envelope, IdsAtTheEndsOfTheRangeComeBackAsTheyCame) {
  for (const char* id : {"9223372036854775807", "-9223372036854775808", "0"}) {
    auto r = parse_request(std::string(R"({"cmd":"x","id":)") + id + "}");
    ASSERT_TRUE(r.ok()) << id;
    // Compared as text, so a detour through double would show: 9223372036854775807 would come back
    // rounded.
    EXPECT_EQ(json::parse(encode_answer(r->id, {true, "null"}))["id"].dump(), id);
  }
}

// The text in an answer has two roles: on success it is JSON to embed as the value, on failure it
// is a plain message that needs escaping.
TEST(Envelope, EncodesAnswers) {
  EXPECT_EQ(json::parse(encode_answer(1, {true, R"({"a":1})"})),
            json::parse(R"({"id":1,"ok":true,"value":{"a":1}})"));
  EXPECT_EQ(json::parse(encode_answer(2, {true, "null"})), json::parse(R"({"id":2,"ok":true,"value":null})"));
  EXPECT_EQ(json::parse(encode_answer(3, {false, "Path is \"empty\"."})),
            json::parse(R"({"id":3,"ok":false,"error":"Path is \"empty\"."})"));
  // Never broken JSON on the wire: an ok text that is not JSON turns into an error,
  // and error bytes that are not UTF-8 are replaced.
  const json bad = json::parse(encode_answer(4, {true, "{oops"}));
  EXPECT_FALSE(bad["ok"].get<bool>());
  const json bytes = json::parse(encode_answer(5, {false, "bad \xff byte"}));
  EXPECT_FALSE(bytes["ok"].get<bool>());
  EXPECT_NE(bytes["error"].get<std::string>().find("byte"), std::string::npos);
}

TEST(Envelope, EncodesEvents) {
  EXPECT_EQ(json::parse(encode_event("installer://progress", R"({"kind":"log"})")),
            json::parse(R"({"event":"installer://progress","payload":{"kind":"log"}})"));
  // A payload that is not JSON becomes null, and the event is still encoded.
  EXPECT_EQ(json::parse(encode_event("x", "not json")), json::parse(R"({"event":"x","payload":null})"));
}

}  // namespace
}  // namespace zr::shell
