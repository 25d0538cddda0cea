// The binary JSON codec against SQLite's own: values SQLite wrote are decoded,
// and what we write is read back by SQLite's json() and its strict validity check.
#include "installer/sqlite/jsonb.h"

#include <gtest/gtest.h>

#include "tests/sqlite/sqlite_check.h"

namespace zr::sqlite {
namespace {

using nlohmann::json;
using testing::sql;

// SQLite has binary JSON from 3.45; the Windows build carries an older one.
#ifndef _WIN32
// SQLite's jsonb() of each text, as bytes.
std::vector<std::string> sqlite_jsonb(const std::vector<std::string>& texts) {
  json commands = json::array();
  for (const auto& text : texts) commands.push_back(sql("SELECT jsonb(?) AS b", json::array({text})));
  json answers = testing::sqlite_check(":memory:", commands);
  std::vector<std::string> out;
  if (!answers.is_array()) return out;
  for (const auto& rows : answers) out.push_back(testing::from_hex(rows[0]["b"]["hex"].get<std::string>()));
  return out;
}

TEST(Jsonb, DecodesWhatSqliteWrites) {
  // Each text with the value SQLite's json() gives for it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"java_path":"/usr/lib/jvm/bin/java","memory":{"maximum":4096}})",
       R"({"java_path":"/usr/lib/jvm/bin/java","memory":{"maximum":4096}})"},
      {R"({"extra_launch_args":["-XX:+UseG1GC","-Dq=\"x\""],"custom_env_vars":[["A","b\nc"]]})",
       R"({"custom_env_vars":[["A","b\nc"]],"extra_launch_args":["-XX:+UseG1GC","-Dq=\"x\""]})"},
      {R"({"game_resolution":[1920,1080],"force_fullscreen":false,"hooks":{"pre_launch":null}})",
       R"({"force_fullscreen":false,"game_resolution":[1920,1080],"hooks":{"pre_launch":null}})"},
      {R"(["\u00e9\ud83d\ude00", "\/", "\t\b\f\r"])", R"(["é😀","/","\t\b\f\r"])"},
      {R"([-0, 0.5, -1.25e-3, 1E+2, 18446744073709551615, -9223372036854775808, true])",
       R"([0,0.5,-0.00125,100.0,18446744073709551615,-9223372036854775808,true])"},
      // JSON5 as SQLite reads it: hexadecimal, signs, bare dots, NaN, quotes, escapes.
      {R"({a: 0x1F, 'b': +.5, c: 5., d: -0xa, e: NaN, f: 'it\'s', g: "\x41\v", h: "a\
b", i: +7})",
       R"({"a":31,"b":0.5,"c":5.0,"d":-10,"e":null,"f":"it's","g":"A\u000b","h":"ab","i":7})"},
      {R"({"deep":[[[[[[[[[[{"k":[]}]]]]]]]]]],"empty":{},"s":""})",
       R"({"deep":[[[[[[[[[[{"k":[]}]]]]]]]]]],"empty":{},"s":""})"},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) texts.push_back(c.first);
  auto blobs = sqlite_jsonb(texts);
  ASSERT_EQ(blobs.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto decoded = decode_jsonb(blobs[i]);
    ASSERT_TRUE(decoded) << cases[i].first << ": " << decoded.error();
    EXPECT_EQ(*decoded, json::parse(cases[i].second)) << cases[i].first;
  }
}

TEST(Jsonb, LongStringsAndLargeContainersUseWideHeaders) {
  json value = {{"long", std::string(70000, 'x')}, {"list", json::array()}};
  for (int i = 0; i < 3000; ++i) value["list"].push_back(i);
  auto blobs = sqlite_jsonb({value.dump()});
  ASSERT_EQ(blobs.size(), 1u);
  auto decoded = decode_jsonb(blobs[0]);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(*decoded, value);
}

TEST(Jsonb, SqliteReadsWhatWeWrite) {
  const std::vector<json> values = {
      json::parse(R"({"memory":{"maximum":6144},"java_path":"C:\\Java\\bin\\javaw.exe"})"),
      json::parse(R"({"custom_env_vars":[["QUOTE","say \"hi\"\n"],["APOS","it's"]],"x":[true,false,null]})"),
      json::parse(R"({"n":[0,-1,4294967296,18446744073709551615,-9223372036854775808,2.5,-1e-300,1e300]})"),
      json::parse(R"({"ünï":"😀 \u0001 \u007f","":{"":[]},"long":")" + std::string(300, 'y') + R"("})"),
      json::array(),
      json("plain"),
  };
  json commands = json::array();
  std::vector<std::string> encoded;
  for (const auto& value : values) {
    auto bytes = encode_jsonb(value);
    ASSERT_TRUE(bytes) << bytes.error();
    encoded.push_back(*bytes);
    commands.push_back(sql("SELECT json(?) AS text, json_valid(?, 8) AS strict",
                           json::array({testing::blob(*bytes), testing::blob(*bytes)})));
  }
  json answers = testing::sqlite_check(":memory:", commands);
  ASSERT_TRUE(answers.is_array());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(answers[i][0]["strict"], 1) << values[i].dump();
    EXPECT_EQ(json::parse(answers[i][0]["text"].get<std::string>()), values[i]) << values[i].dump();
    auto again = decode_jsonb(encoded[i]);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, values[i]);
  }
}

#endif

TEST(Jsonb, RefusesMalformedValues) {
  // Arrays nested 1002 deep, each with a four-byte size.
  std::string deep;
  for (int i = 0; i < 1002; ++i) {
    std::string header("\xEB", 1);
    for (int shift = 24; shift >= 0; shift -= 8)
      header.push_back(static_cast<char>((deep.size() >> shift) & 0xFF));
    deep = header + deep;
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "empty"},
      {std::string("\x13", 1), "payload missing"},
      {std::string("\x13\x31\x31", 3), "trailing byte"},
      {std::string("\xC3", 1), "size byte missing"},
      {std::string("\xC3\x05\x31", 3), "size past the end"},
      {std::string("\x2B\x13\x31\x13", 4), "array element cut short"},
      {std::string("\x0D", 1), "reserved type 13"},
      {std::string("\x0F", 1), "reserved type 15"},
      {std::string("\x2C\x13\x31", 3), "object key is a number"},
      {std::string("\x2C\x17\x61", 3), "object member without value"},
      {std::string("\x23\x31\x2E", 3), "INT with a fraction"},
      {std::string("\x23\x30\x31", 3), "INT with a leading zero"},
      {std::string("\x15\x2E", 2), "FLOAT of a lone dot"},
      {std::string("\x28\x5C\x71", 3), "TEXTJ unknown escape"},
      {std::string("\x68\x5C\x75\x64\x38\x30\x30", 7), "TEXTJ lone surrogate"},
      {std::string("\x86\x49\x6E\x66\x69\x6E\x69\x74\x79", 9), "FLOAT5 Infinity"},
      {std::string("\xD3\x01\x90", 3) + std::string(400, '9'), "INT beyond double range"},
      {deep, "nested deeper than 1000"},
  };
  for (const auto& [bytes, what] : cases) {
    auto decoded = decode_jsonb(bytes);
    EXPECT_FALSE(decoded) << what << " decoded as " << (decoded ? decoded->dump() : "");
  }
}

TEST(Jsonb, EncodeRefusesNonFiniteNumbers) {
  EXPECT_FALSE(encode_jsonb(json{{"x", std::numeric_limits<double>::infinity()}}));
  EXPECT_FALSE(encode_jsonb(json::array({std::nan("")})));
}

}  // namespace
}  // namespace zr::sqlite
