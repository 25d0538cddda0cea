/*
 * Checks the NBT reader and writer against each other and against bytes written out by hand. Trees
 * built in memory go through write_nbt and read_nbt and must come back equal, while literal byte
 * strings pin the layout, the handling of repeated names and the error texts. The size and depth
 * cases sit right at a limit and one step past it, so a change to a limit or to how levels are
 * counted shows up here. Results carry either a value or an error, so a test checks ok() before it
 * uses the value.
 */
#include "installer/nbt/nbt_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zr::nbt {
namespace {

using namespace std::string_literals;

// Builds a tree from values that a careless codec would change: the lowest integers, a NaN,
// negative zero, a two-byte UTF-8 letter, an empty list, a list of lists and an empty compound
// beside a full one.
Tag sample_tree() {
  Compound inner;
  inner.set("b", Tag{std::int8_t{-1}});
  inner.set("s", Tag{std::int16_t{-2}});
  inner.set("i", Tag{std::int32_t{-3}});
  inner.set("l", Tag{std::int64_t{std::numeric_limits<std::int64_t>::min()}});
  inner.set("f", Tag{std::numeric_limits<float>::quiet_NaN()});
  inner.set("d", Tag{-0.0});
  inner.set("ba", Tag{ByteArray{1, -128, 127}});
  inner.set("ia", Tag{IntArray{std::numeric_limits<std::int32_t>::min(), 0, 7}});
  inner.set("la", Tag{LongArray{1, -1}});
  inner.set("str", Tag::string("caf\xC3\xA9"));
  inner.set("empty", Tag::list());
  List nested{TagType::list, {Tag::list(List{TagType::int32, {Tag{std::int32_t{1}}}})}};
  inner.set("nested", Tag::list(std::move(nested)));
  Compound root;
  root.set("servers", Tag::list(List{TagType::compound, {Tag::compound(inner), Tag::compound()}}));
  return Tag::compound(std::move(root));
}

// The tree holds a NaN, so the comparison passes only if Tag equality accepts a NaN that came back
// unchanged. Writing the result again and comparing bytes also catches differences that equality
// might overlook, such as the sign of zero.
TEST(NbtIo, EveryTagTypeSurvivesARoundTrip) {
  Tag tree = sample_tree();
  auto bytes = write_nbt(tree);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  auto back = read_nbt(*bytes);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->name, "");
  EXPECT_EQ(back->tag, tree);
  auto again = write_nbt(back->tag);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *bytes);
}

TEST(NbtIo, WritesBigEndianNamedTags) {
  Compound root;
  root.set("n", Tag{std::int16_t{0x0102}});
  root.set("s", Tag::string("ab"));
  auto bytes = write_nbt(Tag::compound(root), "r");
  ASSERT_TRUE(bytes.ok());
  // Type 0A, name length 00 01 and "r" open the root; 02 is the int16 "n" with its high byte
  // first, 08 the string "s" with length 00 02, and the last 00 closes the compound. "ab" is a
  // literal of its own because a hex escape would swallow those letters as further digits. The s
  // suffix keeps the embedded zero bytes.
  EXPECT_EQ(*bytes,
            "\x0A\x00\x01r"
            "\x02\x00\x01n\x01\x02"
            "\x08\x00\x01s\x00\x02"
            "ab"
            "\x00"s);
}

TEST(NbtIo, KeepsModifiedUtf8StringsByteForByte) {
  // Java writes U+0000 as C0 80 and an emoji as two 3-byte surrogate halves.
  std::string raw =
      "a\xC0\x80"
      "b\xED\xA0\xBD\xED\xB8\x80"s;
  Compound root;
  root.set("name", Tag::string(raw));
  auto bytes = write_nbt(Tag::compound(root));
  ASSERT_TRUE(bytes.ok());
  auto back = read_nbt(*bytes);
  ASSERT_TRUE(back.ok()) << back.error();
  const auto* name = back->tag.get_if<Compound>()->find("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(*name->get_if<std::string>(), raw);
  EXPECT_EQ(*write_nbt(back->tag), *bytes);
}

// The input holds x=1, y=5, x=2. The second x overwrites the value in place, so two entries remain
// and x stays first, now with 2.
TEST(NbtIo, ARepeatedNameKeepsTheLastValue) {
  std::string bytes =
      "\x0A\x00\x00"
      "\x01\x00\x01x\x01"
      "\x01\x00\x01y\x05"
      "\x01\x00\x01x\x02"
      "\x00"s;
  auto back = read_nbt(bytes);
  ASSERT_TRUE(back.ok()) << back.error();
  const auto& root = *back->tag.get_if<Compound>();
  ASSERT_EQ(root.entries.size(), 2u);
  EXPECT_EQ(root.entries[0].name, "x");
  EXPECT_EQ(*root.entries[0].tag.get_if<std::int8_t>(), 2);
}

TEST(NbtIo, IgnoresBytesAfterTheRoot) {
  auto back = read_nbt("\x0A\x00\x00\x00trailing"s);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_TRUE(back->tag.get_if<Compound>()->empty());
}

// Depth 3 gives the root, one list wrapping a single list, and the empty innermost list. The loop
// adds depth - 2 wrappers, because the root and the innermost list are the other two levels; depth
// must therefore be at least 2.
std::string nested_lists(std::size_t depth) {
  // A root compound holding a chain of lists; the root counts as one level.
  std::string out = "\x0A\x00\x00"s;
  out += "\x09\x00\x01l"s;
  for (std::size_t i = 1; i + 1 < depth; ++i) out += "\x09\x00\x00\x00\x01"s;
  out += "\x00\x00\x00\x00\x00"s;  // innermost: empty list of TAG_End
  out += "\x00"s;
  return out;
}

TEST(NbtIo, AcceptsNestingUpToTheLimit) {
  auto back = read_nbt(nested_lists(kMaxDepth));
  EXPECT_TRUE(back.ok()) << back.error();
}

// error_part need only occur somewhere in the message, and what labels the failing case.
struct BadInput {
  const char* what;
  std::string bytes;
  const char* error_part;
};

TEST(NbtIo, RefusesMalformedInput) {
  // Several cases differ by one detail. A lone 1F is reported as type 31, so two bytes are needed
  // to recognise gzip. The count 00 98 96 81 is 10000001, one over the limit, while 00 98 96 80 is
  // exactly 10000000 and passes that check, to fail as truncated instead. Items of type TAG_End
  // are refused with a count of 2, though nested_lists relies on a count of 0 being valid.
  const BadInput cases[] = {
      {"gzip", "\x1F\x8B\x08\x00\x00\x00"s, "gzip-compressed"},
      {"empty", ""s, "truncated at byte 0"},
      {"root end", "\x00"s, "TAG_End"},
      {"unknown root type", "\x0D\x00\x00"s, "unknown NBT tag type 13 at byte 0"},
      {"lone gzip byte", "\x1F"s, "unknown NBT tag type 31"},
      {"unknown entry type", "\x0A\x00\x00\x0F\x00\x00"s, "unknown NBT tag type 15 at byte 3"},
      {"missing end of compound", "\x0A\x00\x00\x01\x00\x01x\x01"s, "truncated"},
      {"short name",
       "\x0A\x00\x05"
       "ab"s,
       "truncated"},
      {"negative list", "\x0A\x00\x00\x09\x00\x01l\x01\xFF\xFF\xFF\xFF\x00"s, "negative"},
      {"negative array",
       "\x0A\x00\x00\x07\x00\x01"
       "a\xFF\xFF\xFF\xFE\x00"s,
       "negative"},
      {"oversize list", "\x0A\x00\x00\x09\x00\x01l\x01\x00\x98\x96\x81\x00"s,
       "exceeds the limit of 10000000"},
      {"oversize array",
       "\x0A\x00\x00\x0B\x00\x01"
       "a\x00\x98\x96\x81"s,
       "exceeds the limit"},
      {"array longer than input",
       "\x0A\x00\x00\x0C\x00\x01"
       "a\x00\x98\x96\x80\x00"s,
       "truncated"},
      {"items of TAG_End", "\x0A\x00\x00\x09\x00\x01l\x00\x00\x00\x00\x02\x00"s, "TAG_End"},
      {"unknown list type", "\x0A\x00\x00\x09\x00\x01l\x20\x00\x00\x00\x00\x00"s, "unknown NBT tag type 32"},
      {"too deep", nested_lists(kMaxDepth + 1), "nesting deeper than 512"},
  };
  for (const auto& c : cases) {
    auto r = read_nbt(c.bytes);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.what << ": " << r.error();
  }
}

TEST(NbtIo, WriterRefusesWhatTheFormatCannotHold) {
  // String lengths are stored in 16 bits, so 65536 is the first length that does not fit and
  // 65535, tried at the end, must still be written.
  Compound long_string;
  long_string.set("s", Tag::string(std::string(65536, 'x')));
  Compound mixed;
  mixed.set("l", Tag::list(List{TagType::int32, {Tag{std::int32_t{1}}, Tag::string("x")}}));
  Compound untyped;
  untyped.set("l", Tag::list(List{TagType::end, {Tag{std::int32_t{1}}}}));
  for (const auto& c : {long_string, mixed, untyped}) EXPECT_FALSE(write_nbt(Tag::compound(c)).ok());

  Compound longest;
  longest.set("s", Tag::string(std::string(65535, 'x')));
  EXPECT_TRUE(write_nbt(Tag::compound(longest)).ok());
}

}  // namespace
}  // namespace zr::nbt
