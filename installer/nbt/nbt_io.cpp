/*
 * Turns NBT bytes into a Tag tree and back. The reader moves one cursor through the input, and its
 * payload function calls the list and compound functions, which call it again for their children
 * one level deeper. The writer mirrors that walk over a tree and appends to one output string. In
 * both, a helper that fails stores a text in error_ and returns false, which callers must pass
 * straight up so that the public functions can return the text as a failed Result.
 */
#include "installer/nbt/nbt_io.h"

#include <fmt/format.h>

#include <cstring>
#include <limits>

namespace zr::nbt {
namespace {

constexpr std::uint8_t kLastTagType = static_cast<std::uint8_t>(TagType::long_array);

// Fewest payload bytes an element of each type takes; bounds what a stated
// length may claim before anything is allocated for it.
std::size_t min_payload_size(TagType type) {
  switch (type) {
    case TagType::byte:
    // An empty compound still has its closing End byte.
    case TagType::compound:
      return 1;
    case TagType::int16:
    // An empty string is still a two-byte length.
    case TagType::string:
      return 2;
    case TagType::int32:
    case TagType::float32:
    case TagType::byte_array:
    case TagType::int_array:
    case TagType::long_array:
      return 4;
    // One byte for the element type and four for the count.
    case TagType::list:
      return 5;
    case TagType::int64:
    case TagType::float64:
      return 8;
    // Zero switches off the bytes-left test in read_length, so read_list itself has to refuse an
    // End list with a count above zero.
    case TagType::end:
      return 0;
  }
  return 0;
}

// Keeps only a view, so the input must outlive the reader; the tree it returns holds copies of the
// strings and needs the input no longer.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  Result<NamedTag> read_root() {
    std::uint8_t type = 0;
    if (!read_u8(type)) return fail(error_);
    if (type == 0) return fail("NBT root tag is TAG_End, expected a named tag");
    if (type > kLastTagType) return fail(unknown_type(type, 0));
    NamedTag root;
    // The root counts as depth 1, so with kMaxDepth at 512 a chain of 512 nested compounds is read
    // and the next level is refused.
    if (!read_string(root.name) || !read_payload(static_cast<TagType>(type), root.tag, 1))
      return fail(error_);
    return root;
  }

 private:
  bool error(std::string text) {
    error_ = std::move(text);
    return false;
  }
  bool truncated() { return error(fmt::format("NBT data is truncated at byte {}", pos_)); }
  static std::string unknown_type(std::uint8_t type, std::size_t at) {
    return fmt::format("unknown NBT tag type {} at byte {}", type, at);
  }

  bool take(std::size_t n, const char*& out) {
    // pos_ never passes the end, so this subtraction cannot wrap, while pos_ + n could. On failure
    // the cursor stays put, and the error names where the missing bytes should have begun.
    if (in_.size() - pos_ < n) return truncated();
    out = in_.data() + pos_;
    pos_ += n;
    return true;
  }

  template <class U>
  bool read_be(U& out) {
    const char* p = nullptr;
    if (!take(sizeof(U), p)) return false;
    U v = 0;
    // The first byte ends up highest: 01 02 gives 0x01, then 0x0102, which is 258. U has to be
    // unsigned.
    for (std::size_t i = 0; i < sizeof(U); ++i)
      v = static_cast<U>((v << 8) | static_cast<unsigned char>(p[i]));
    out = v;
    return true;
  }
  bool read_u8(std::uint8_t& out) { return read_be(out); }

  template <class S>
  bool read_signed(S& out) {
    std::make_unsigned_t<S> u = 0;
    if (!read_be(u)) return false;
    out = static_cast<S>(u);
    return true;
  }

  // U must be the unsigned type of the same width as F, because the bits are copied over
  // unchanged.
  template <class F, class U>
  bool read_float(F& out) {
    U bits = 0;
    if (!read_be(bits)) return false;
    std::memcpy(&out, &bits, sizeof out);
    return true;
  }

  // The length counts bytes, not characters, and the content is not checked as UTF-8.
  bool read_string(std::string& out) {
    std::uint16_t len = 0;
    const char* p = nullptr;
    if (!read_be(len) || !take(len, p)) return false;
    out.assign(p, len);
    return true;
  }

  // Reads a signed element count and checks it against the limit and the bytes left.
  bool read_length(std::size_t element_size, std::size_t& out) {
    // Taken before the count is read, so the errors point at the count itself.
    std::size_t at = pos_;
    std::int32_t len = 0;
    if (!read_signed(len)) return false;
    if (len < 0) return error(fmt::format("NBT length {} at byte {} is negative", len, at));
    auto n = static_cast<std::size_t>(len);
    if (n > kMaxElements)
      return error(fmt::format("NBT length {} at byte {} exceeds the limit of {}", n, at, kMaxElements));
    // Dividing avoids the overflow that n * element_size could have. With 20 bytes left and 8-byte
    // elements, 20 / 8 is 2, so a count of 3 is refused here, before the caller allocates for it.
    if (element_size > 0 && n > (in_.size() - pos_) / element_size) return truncated();
    out = n;
    return true;
  }

  template <class Vec>
  bool read_array(Vec& out) {
    using E = typename Vec::value_type;
    std::size_t n = 0;
    if (!read_length(sizeof(E), n)) return false;
    out.resize(n);
    for (auto& e : out)
      if (!read_signed(e)) return false;
    return true;
  }

  bool enter(std::size_t depth) {
    if (depth > kMaxDepth)
      return error(fmt::format("NBT nesting deeper than {} levels at byte {}", kMaxDepth, pos_));
    return true;
  }

  bool read_list(List& out, std::size_t depth) {
    if (!enter(depth)) return false;
    std::size_t at = pos_;
    std::uint8_t type = 0;
    if (!read_u8(type)) return false;
    if (type > kLastTagType) return error(unknown_type(type, at));
    out.element_type = static_cast<TagType>(type);
    std::size_t n = 0;
    if (!read_length(min_payload_size(out.element_type), n)) return false;
    if (out.element_type == TagType::end && n > 0)
      return error(fmt::format("NBT list at byte {} holds {} items of type TAG_End", at, n));
    // Each item starts as a default Tag and is given its real type by read_payload, so all items
    // end up with element_type.
    out.items.resize(n);
    for (auto& item : out.items)
      if (!read_payload(out.element_type, item, depth + 1)) return false;
    return true;
  }

  // Reads type byte, name and payload until a zero type byte closes the compound. Input that ends
  // before that byte is a truncation error, not an implied end.
  bool read_compound(Compound& out, std::size_t depth) {
    if (!enter(depth)) return false;
    for (;;) {
      std::size_t at = pos_;
      std::uint8_t type = 0;
      if (!read_u8(type)) return false;
      if (type == 0) return true;
      if (type > kLastTagType) return error(unknown_type(type, at));
      NamedTag entry;
      if (!read_string(entry.name) || !read_payload(static_cast<TagType>(type), entry.tag, depth + 1))
        return false;
      // The game keeps compounds in a map: a repeated name replaces the earlier value.
      if (Tag* existing = out.find(entry.name)) {
        *existing = std::move(entry.tag);
      } else {
        out.entries.push_back(std::move(entry));
      }
    }
  }

  // emplace selects the alternative before its value is read, so out.type() matches the type asked
  // for. Depth is passed on unchanged, because only lists and compounds count as levels.
  bool read_payload(TagType type, Tag& out, std::size_t depth) {
    switch (type) {
      case TagType::byte:
        return read_signed(out.value.emplace<std::int8_t>());
      case TagType::int16:
        return read_signed(out.value.emplace<std::int16_t>());
      case TagType::int32:
        return read_signed(out.value.emplace<std::int32_t>());
      case TagType::int64:
        return read_signed(out.value.emplace<std::int64_t>());
      case TagType::float32:
        return read_float<float, std::uint32_t>(out.value.emplace<float>());
      case TagType::float64:
        return read_float<double, std::uint64_t>(out.value.emplace<double>());
      case TagType::byte_array:
        return read_array(out.value.emplace<ByteArray>());
      case TagType::string:
        return read_string(out.value.emplace<std::string>());
      case TagType::list:
        return read_list(out.value.emplace<List>(), depth);
      case TagType::compound:
        return read_compound(out.value.emplace<Compound>(), depth);
      case TagType::int_array:
        return read_array(out.value.emplace<IntArray>());
      case TagType::long_array:
        return read_array(out.value.emplace<LongArray>());
      case TagType::end:
        break;
    }
    return error(fmt::format("NBT tag of type TAG_End has no payload (byte {})", pos_));
  }

  // pos_ is at most in_.size(); take is the one place that advances it.
  std::string_view in_;
  std::size_t pos_ = 0;
  std::string error_;
};

// Output builds up in out_ as the walk goes, so after a failure it holds a partial tree; write_nbt
// then returns the error and drops it.
class Writer {
 public:
  Status write_root(const Tag& root, std::string_view name) {
    out_.push_back(static_cast<char>(root.type()));
    if (!write_string(name) || !write_payload(root, 1)) return fail(error_);
    return {};
  }
  // Moves the buffer out, so call it once, after write_root has succeeded.
  std::string take() { return std::move(out_); }

 private:
  bool error(std::string text) {
    error_ = std::move(text);
    return false;
  }

  template <class U>
  void put_be(U v) {
    // The test decrements i before the body runs, so a two-byte value uses i = 1, then 0, and
    // 0x0102 is written as 01 02.
    for (std::size_t i = sizeof(U); i-- > 0;) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  template <class S>
  void put_signed(S v) {
    put_be(static_cast<std::make_unsigned_t<S>>(v));
  }
  template <class U, class F>
  void put_float(F v) {
    U bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    put_be(bits);
  }

  // The length field has two bytes, so 65535 is the longest string it can state; a larger size
  // would be cut by the cast below.
  bool write_string(std::string_view s) {
    if (s.size() > std::numeric_limits<std::uint16_t>::max())
      return error(fmt::format("NBT string of {} bytes is longer than 65535 bytes", s.size()));
    put_be(static_cast<std::uint16_t>(s.size()));
    out_.append(s);
    return true;
  }

  // The format stores the count as a signed four-byte number, hence the limit of 2147483647.
  bool write_length(std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      return error(fmt::format("NBT list or array of {} elements is too long", n));
    put_signed(static_cast<std::int32_t>(n));
    return true;
  }

  template <class Vec>
  bool write_array(const Vec& v) {
    if (!write_length(v.size())) return false;
    for (auto e : v) put_signed(e);
    return true;
  }

  // Same limit and same counting as the reader, so nesting that can be written can also be read
  // back.
  bool enter(std::size_t depth) {
    if (depth > kMaxDepth) return error(fmt::format("NBT nesting deeper than {} levels", kMaxDepth));
    return true;
  }

  bool write_list(const List& list, std::size_t depth) {
    if (!enter(depth)) return false;
    if (list.element_type == TagType::end && !list.items.empty())
      return error("NBT list of TAG_End must be empty");
    out_.push_back(static_cast<char>(list.element_type));
    if (!write_length(list.items.size())) return false;
    for (const auto& item : list.items) {
      // The element type is written once for the whole list, so an item of another type would be
      // decoded wrongly by a reader and shift everything after it.
      if (item.type() != list.element_type)
        return error(fmt::format("NBT list of type {} holds a tag of type {}",
                                 static_cast<int>(list.element_type), static_cast<int>(item.type())));
      if (!write_payload(item, depth + 1)) return false;
    }
    return true;
  }

  bool write_compound(const Compound& c, std::size_t depth) {
    if (!enter(depth)) return false;
    // Entries go out in vector order, which keeps the order of a file that was read.
    for (const auto& entry : c.entries) {
      out_.push_back(static_cast<char>(entry.tag.type()));
      if (!write_string(entry.name) || !write_payload(entry.tag, depth + 1)) return false;
    }
    out_.push_back(0);
    return true;
  }

  // The float and double branches copy bits, the integral branch covers the four integer widths,
  // and the last branch takes the three array types. An alternative added to Tag would land in
  // that last branch unless it gets its own.
  bool write_payload(const Tag& tag, std::size_t depth) {
    return std::visit(
        [&](const auto& v) -> bool {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, float>) {
            put_float<std::uint32_t>(v);
          } else if constexpr (std::is_same_v<T, double>) {
            put_float<std::uint64_t>(v);
          } else if constexpr (std::is_integral_v<T>) {
            put_signed(v);
          } else if constexpr (std::is_same_v<T, std::string>) {
            return write_string(v);
          } else if constexpr (std::is_same_v<T, List>) {
            return write_list(v, depth);
          } else if constexpr (std::is_same_v<T, Compound>) {
            return write_compound(v, depth);
          } else {
            return write_array(v);
          }
          return true;
        },
        tag.value);
  }

  std::string out_;
  std::string error_;
};

}  // namespace

Result<NamedTag> read_nbt(std::string_view bytes) {
  // Tested before parsing, since 0x1F would otherwise be reported as unknown tag type 31. The
  // casts matter where char is signed: 0x8B would be negative and never match.
  if (bytes.size() > 1 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
      static_cast<unsigned char>(bytes[1]) == 0x8B)
    return fail(std::string(kGzipInputError));
  return Reader(bytes).read_root();
}

Result<std::string> write_nbt(const Tag& root, std::string_view root_name) {
  Writer writer;
  if (auto st = writer.write_root(root, root_name); !st) return std::move(st).take_failure();
  return writer.take();
}

}  // namespace zr::nbt
