/*
 * Pins the reader that turns checkpoint text into a record of a partly finished transfer: its
 * address, validators, lengths and completed byte ranges. Unlike a reader of parsed values, it
 * works on the raw text, so each refusal carries a line and column. The tables compare one
 * flattened string per input, whether record or error. Later tests drive the range readers
 * directly on a shared text reader, where the position left behind by one call matters to the
 * next.
 */
#include "installer/records/transfer_checkpoint.h"

#include <gtest/gtest.h>

namespace zr::records {
namespace {

// The checkpoint as a short text for comparison, or the error.
std::string outcome(std::string_view text) {
  // The flattened form is url, etag, last modified, expected length, completed count and ranges,
  // split by `|`, with `;` after each range. An example is `u|e|m|9|7|0-6;`.
  auto r = transfer_checkpoint_from_json(text);
  if (!r.ok()) return r.error();
  const TransferCheckpoint& c = r.value();
  // Prints an absent optional as `-`, which keeps it apart from an empty string or a zero.
  auto opt = [](const auto& o) -> std::string {
    if (!o) return "-";
    // The branch has to be chosen at compile time, because `std::to_string` has no overload for
    // `std::string` and the unused branch would not compile.
    if constexpr (std::is_same_v<std::decay_t<decltype(*o)>, std::string>) {
      return *o;
    } else {
      return std::to_string(*o);
    }
  };
  std::string s = c.url + "|" + opt(c.etag) + "|" + opt(c.last_modified) + "|" + opt(c.expected_length) +
                  "|" + std::to_string(c.completed) + "|";
  for (const CompletedRange& range : c.completed_ranges) {
    s += std::to_string(range.start) + "-" + std::to_string(range.end_inclusive) + ";";
  }
  return s;
}

TEST(TransferCheckpointReader, ObjectFormFieldsAndDefaults) {
  struct Case {
    std::string_view text;
    std::string result;
  };
  // For `etag`, `lastModified` and `expectedLength`, null means the same as absent. Counts cover
  // the full unsigned 64-bit range, up to 18446744073709551615. One range list may mix objects
  // with `[start,end]` pairs, as in 0-99 followed by 500-999. Unknown members are skipped however
  // deeply they nest, `URL` among them because keys are case-sensitive, and blanks around the
  // document do no harm.
  const Case cases[] = {
      {R"({"url":"https://h/p.zip","completed":0})", "https://h/p.zip|-|-|-|0|"},
      {R"({"url":"u","etag":null,"lastModified":null,"expectedLength":null,"completed":5})", "u|-|-|-|5|"},
      {R"({"url":"u","etag":"\"abc\"","lastModified":"Tue, 15 Dec 2026 10:00:00 GMT",)"
       R"("expectedLength":1000,"completed":600,"completedRanges":[{"start":0,"endInclusive":99},[500,999]]})",
       "u|\"abc\"|Tue, 15 Dec 2026 10:00:00 GMT|1000|600|0-99;500-999;"},
      {R"({"completedRanges":[],"completed":1,"url":"u"})", "u|-|-|-|1|"},
      {R"({"url":"u","completed":18446744073709551615,"expectedLength":18446744073709551615})",
       "u|-|-|18446744073709551615|18446744073709551615|"},
      // Ranges are not checked against each other or the length: that is the download's business.
      {R"({"url":"u","completed":0,"expectedLength":1,"completedRanges":[{"start":9,"endInclusive":2}]})",
       "u|-|-|1|0|9-2;"},
      {R"({"url":"u","completed":0,"x":{"a":[1,{"b":null}]},"completedRanges":[{"start":1,"y":"z","endInclusive":2}]})",
       "u|-|-|-|0|1-2;"},
      {" \n\t{\"url\":\"u\",\"completed\":0}\r\n  \n", "u|-|-|-|0|"},
      {R"({"URL":"u","url":"v","completed":0})", "v|-|-|-|0|"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text;
}

TEST(TransferCheckpointReader, RefusalsNameTheFaultAndItsPlace) {
  struct Case {
    std::string_view text;
    std::string result;
  };
  // Columns count from 1. A wrong value is reported at its first character, so a bad `completed`
  // after `"url":"u"` is at column 24. A duplicate field is noticed at its second value, as in
  // column 32 for the repeated `url`. A missing field or a short array is reported just past the
  // closing bracket, or on the last character when the text ends there. -1 is an integer out of
  // range, whereas 18446744073709551616, one past the largest value, is read as floating point and
  // therefore fails as a wrong type.
  const Case cases[] = {
      {R"({"completed":0})", "missing field `url` at line 1 column 15"},
      {R"({"url":"u"})", "missing field `completed` at line 1 column 11"},
      {R"({"url":"u","completed":0,"url":"v"})", "duplicate field `url` at line 1 column 32"},
      {R"({"url":"u","completed":1,"completed":1})", "duplicate field `completed` at line 1 column 38"},
      {R"({"url":"u","completed":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 24"},
      {R"({"url":"u","completed":1.5})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 24"},
      {R"({"url":"u","completed":1e3})",
       "invalid type: floating point `1000.0`, expected u64 at line 1 column 24"},
      {R"({"url":"u","completed":"10"})", "invalid type: string \"10\", expected u64 at line 1 column 24"},
      {R"({"url":"u","completed":18446744073709551616})",
       "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 24"},
      {R"({"url":"u","completed":null})", "invalid type: null, expected u64 at line 1 column 24"},
      {R"({"url":null,"completed":0})", "invalid type: null, expected a string at line 1 column 8"},
      {R"({"url":"u","etag":5,"completed":0})",
       "invalid type: integer `5`, expected a string at line 1 column 19"},
      {R"({"url":"u","completed":0,"completedRanges":null})",
       "invalid type: null, expected a sequence at line 1 column 44"},
      {R"({"url":"u","completed":0,"completedRanges":{}})",
       "invalid type: map, expected a sequence at line 1 column 44"},
      {R"({"url":"u","completed":0,"completedRanges":[{"start":0}]})",
       "missing field `endInclusive` at line 1 column 56"},
      {R"({"url":"u","completed":0,"completedRanges":[{"endInclusive":0}]})",
       "missing field `start` at line 1 column 63"},
      {R"({"url":"u","completed":0,"completedRanges":[{"start":0,"start":1,"endInclusive":2}]})",
       "duplicate field `start` at line 1 column 64"},
      {R"({"url":"u","completed":0,"completedRanges":[[0,1],[0,1,2]]})",
       "trailing characters at line 1 column 56"},
      {R"({"url":"u","completed":0,"completedRanges":[[0]]})",
       "invalid length 1, expected struct CompletedRange with 2 elements at line 1 column 48"},
      {R"({"url":"u","completed":0,"completedRanges":[7]})",
       "invalid type: integer `7`, expected struct CompletedRange at line 1 column 45"},
      {R"({"url":"u","completed":0} x)", "trailing characters at line 1 column 27"},
      {R"({"url":"u","completed":0}{})", "trailing characters at line 1 column 26"},
      {R"({"url":"u","completed":0)", "EOF while parsing an object at line 1 column 24"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n ", "EOF while parsing a value at line 2 column 1"},
      {"null", "invalid type: null, expected struct TransferCheckpoint at line 1 column 1"},
      {R"("u")", "invalid type: string \"u\", expected struct TransferCheckpoint at line 1 column 1"},
      {"x", "expected value at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text;
}

// Positions follow the order used by `outcome`. The ranges may be left off the end, but the
// optional fields before `completed` need a null to hold their place. In `["u",null,null,7]` the 7
// lands in the expected length, the array ends before `completed`, and the error gives length 4. A
// null in the ranges slot is refused, since that field may be absent but not null.
TEST(TransferCheckpointReader, ArrayForm) {
  struct Case {
    std::string_view text;
    std::string result;
  };
  const Case cases[] = {
      {R"(["u",null,null,null,7])", "u|-|-|-|7|"},
      {R"(["u","e","m",9,7,[[0,6]]])", "u|e|m|9|7|0-6;"},
      {R"(["u",null,null,null,7,[]])", "u|-|-|-|7|"},
      {R"(["u",null,null,7])",
       "invalid length 4, expected struct TransferCheckpoint with 6 elements at line 1 column 17"},
      {R"([])", "invalid length 0, expected struct TransferCheckpoint with 6 elements at line 1 column 2"},
      {R"(["u",null,null,null,7,[],1])", "trailing characters at line 1 column 26"},
      {R"(["u",null,null,null,7,null])", "invalid type: null, expected a sequence at line 1 column 23"},
      {R"(["u",null,null,null,-7])", "invalid value: integer `-7`, expected u64 at line 1 column 21"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text;
}

// The range reader must not read beyond its own closing bracket, because a caller goes on from
// there to the separator or the end of the list.
TEST(TransferCheckpointReader, RangeReaderLeavesTheReaderJustAfterTheRange) {
  // Puts blanks before and after the first range and swaps its two members, so neither layout nor
  // member order can be relied on.
  json::TextReader reader(R"(  {"endInclusive":9,"start":3} , [1,2])");
  auto first = completed_range_from_json(reader);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), (CompletedRange{3, 9}));
  // The blank between the brace and the comma has been passed over by the time `peek` answers, but
  // the comma itself is still unread.
  EXPECT_EQ(reader.peek(), ',');
  // Stepping over the comma is the caller's job; the range reader expects to start at a range,
  // with or without leading blanks.
  reader.advance();
  auto second = completed_range_from_json(reader);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value(), (CompletedRange{1, 2}));
  EXPECT_TRUE(reader.expect_end().ok());

  // The list reader, by contrast, consumes the outer brackets and separators itself.
  json::TextReader list(R"([[0,1],{"start":2,"endInclusive":3}])");
  auto ranges = deserialize_completed_ranges(list);
  ASSERT_TRUE(ranges.ok()) << ranges.error();
  EXPECT_EQ(ranges.value(), (std::vector<CompletedRange>{{0, 1}, {2, 3}}));
}

TEST(TransferCheckpointReader, FieldIndexIsExactAndCaseSensitive) {
  using F = TransferCheckpointField;
  // The JSON spelling counts, not the C++ member name, so `last_modified` has no index.
  // `completedRange` guards against prefix matching, as it lies between the two real keys
  // `completed` and `completedRanges`.
  const std::pair<std::string_view, std::optional<F>> cases[] = {
      {"url", F::url},
      {"etag", F::etag},
      {"lastModified", F::last_modified},
      {"expectedLength", F::expected_length},
      {"completed", F::completed},
      {"completedRanges", F::completed_ranges},
      {"Url", std::nullopt},
      {"last_modified", std::nullopt},
      {"completedRange", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [key, field] : cases) EXPECT_EQ(transfer_checkpoint_field_index(key), field) << key;
}

}  // namespace
}  // namespace zr::records
