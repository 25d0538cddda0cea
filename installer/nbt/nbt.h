#pragma once
// An in-memory tree of uncompressed NBT (big-endian, named tags), the format
// Minecraft keeps servers.dat in. Strings hold their raw bytes (Java's modified
// UTF-8) so that names we do not touch are written back byte for byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zr::nbt {

enum class TagType : std::uint8_t {
  end = 0,
  byte = 1,
  int16 = 2,
  int32 = 3,
  int64 = 4,
  float32 = 5,
  float64 = 6,
  byte_array = 7,
  string = 8,
  list = 9,
  compound = 10,
  int_array = 11,
  long_array = 12,
};

struct Tag;
struct NamedTag;

// The special members of List and Compound are defined below, once Tag and
// NamedTag are complete: the variant in Tag needs them declared, not defined.

// A list of tags that all have element_type (End only while it is empty).
struct List {
  List();
  List(TagType type, std::vector<Tag> tags);
  List(const List&);
  List(List&&) noexcept;
  List& operator=(const List&);
  List& operator=(List&&) noexcept;
  ~List();

  TagType element_type = TagType::end;
  std::vector<Tag> items;
};

// Named tags in file order; names are unique (the reader keeps the last of a
// repeated name, as the game does).
struct Compound {
  Compound();
  Compound(const Compound&);
  Compound(Compound&&) noexcept;
  Compound& operator=(const Compound&);
  Compound& operator=(Compound&&) noexcept;
  ~Compound();

  std::vector<NamedTag> entries;

  Tag* find(std::string_view name);
  const Tag* find(std::string_view name) const;
  // Replaces the value of name, or appends it.
  void set(std::string_view name, Tag value);
  bool empty() const { return entries.empty(); }
};

using ByteArray = std::vector<std::int8_t>;
using IntArray = std::vector<std::int32_t>;
using LongArray = std::vector<std::int64_t>;

// The alternatives are in tag-id order, so index() + 1 is the TagType.
struct Tag {
  std::variant<std::int8_t, std::int16_t, std::int32_t, std::int64_t, float, double, ByteArray, std::string,
               List, Compound, IntArray, LongArray>
      value;

  TagType type() const { return static_cast<TagType>(value.index() + 1); }

  template <class T>
  T* get_if() {
    return std::get_if<T>(&value);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }

  static Tag byte(std::int8_t v) { return Tag{v}; }
  static Tag string(std::string v) { return Tag{std::move(v)}; }
  static Tag compound(Compound v = {}) { return Tag{std::move(v)}; }
  static Tag list(List v = {}) { return Tag{std::move(v)}; }
};

struct NamedTag {
  std::string name;
  Tag tag;
};

inline List::List() = default;
inline List::List(TagType type, std::vector<Tag> tags) : element_type(type), items(std::move(tags)) {}
inline List::List(const List&) = default;
inline List::List(List&&) noexcept = default;
inline List& List::operator=(const List&) = default;
inline List& List::operator=(List&&) noexcept = default;
inline List::~List() = default;

inline Compound::Compound() = default;
inline Compound::Compound(const Compound&) = default;
inline Compound::Compound(Compound&&) noexcept = default;
inline Compound& Compound::operator=(const Compound&) = default;
inline Compound& Compound::operator=(Compound&&) noexcept = default;
inline Compound::~Compound() = default;

bool operator==(const Tag& a, const Tag& b);
bool operator==(const List& a, const List& b);
bool operator==(const Compound& a, const Compound& b);
bool operator==(const NamedTag& a, const NamedTag& b);

}  // namespace zr::nbt
