/*
 * Converts between SQLite's binary JSON blobs and nlohmann::json values. Decoding walks the blob
 * recursively: a header gives an element's type and payload range, and containers decode their
 * children inside that range. Numbers are brought to plain JSON spelling and then parsed by the
 * JSON library, while escaped strings are resolved here. Encoding goes the other way, building
 * each container's payload before its header, because the header states the size. Malformed input
 * comes back as a failure, with the byte offset when decoding.
 */
#include "installer/sqlite/jsonb.h"

#include <fmt/format.h>

#include <cstdint>
#include <limits>

#include "base/text.h"

namespace zr::sqlite {
namespace {

// Bounds the recursion of Decoder::element, so a deeply nested blob cannot use up the stack. The
// outermost value has depth 0, and depth 1000 is still accepted.
constexpr int kMaxDepth = 1000;

// The element types of SQLite's binary JSON (the low four bits of a header byte).
constexpr std::uint8_t kNull = 0;
constexpr std::uint8_t kTrue = 1;
constexpr std::uint8_t kFalse = 2;
constexpr std::uint8_t kInt = 3;
// The types ending in 5 carry JSON5 spellings, which are rewritten or unescaped before use.
constexpr std::uint8_t kInt5 = 4;
constexpr std::uint8_t kFloat = 5;
constexpr std::uint8_t kFloat5 = 6;
// kText and kTextRaw payloads are taken as they are; kTextJ and kText5 payloads hold escapes to
// resolve. The four text codes are consecutive, which the object key check relies on.
constexpr std::uint8_t kText = 7;
constexpr std::uint8_t kTextJ = 8;
constexpr std::uint8_t kText5 = 9;
constexpr std::uint8_t kTextRaw = 10;
constexpr std::uint8_t kArray = 11;
constexpr std::uint8_t kObject = 12;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// RFC 8259 number grammar; `integer_only` refuses a fraction and an exponent.
bool is_canonical_number(std::string_view text, bool integer_only) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  if (i >= text.size()) return false;
  // A leading zero must stand alone: for "012" the scan stops after "0", and the final length test
  // refuses the rest.
  if (text[i] == '0') {
    ++i;
  } else if (is_digit(text[i])) {
    while (i < text.size() && is_digit(text[i])) ++i;
  } else {
    return false;
  }
  if (integer_only) return i == text.size();
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (i >= text.size() || !is_digit(text[i])) return false;
    while (i < text.size() && is_digit(text[i])) ++i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || !is_digit(text[i])) return false;
    while (i < text.size() && is_digit(text[i])) ++i;
  }
  return i == text.size();
}

// Reads one blob through a view, so the bytes must outlive the decoder. Positions are offsets into
// the whole blob, which lets errors name the byte.
class Decoder {
 public:
  explicit Decoder(std::string_view bytes) : bytes_(bytes) {}

  Result<nlohmann::json> decode() {
    std::size_t end = 0;
    auto value = element(0, bytes_.size(), 0, end);
    if (!value) return value;
    // The blob must be exactly one element: for the two bytes 00 00 the null ends at 1, and the
    // byte left over is an error.
    if (end != bytes_.size()) return error(end, "the value does not fill the blob");
    return value;
  }

 private:
  struct Header {
    std::uint8_t type = 0;
    std::size_t payload = 0;  // offset of the payload
    std::size_t size = 0;     // payload size
  };

  static Failure error(std::size_t offset, std::string_view what) {
    return fail(fmt::format("invalid binary JSON at byte {}: {}", offset, what));
  }

  // Reads the header at `pos` and makes sure the payload ends by `limit`. The high four bits of
  // the first byte are the size itself up to 11, while 12 to 15 announce a size of 1, 2, 4 or 8
  // bytes. So 0x57 is text of 5 bytes starting at pos + 1, and 0xC7 0x14 is text of 20 bytes
  // starting at pos + 2.
  Result<Header> header(std::size_t pos, std::size_t limit) const {
    if (pos >= limit) return error(pos, "an element is missing");
    const auto first = static_cast<std::uint8_t>(bytes_[pos]);
    Header h;
    h.type = first & 0x0F;
    const unsigned code = first >> 4;
    std::size_t width = 0;
    if (code <= 11) {
      h.size = code;
    } else {
      width = code == 12 ? 1 : code == 13 ? 2 : code == 14 ? 4 : 8;
      // `pos` is below `limit` here, so the subtraction cannot wrap.
      if (limit - pos - 1 < width) return error(pos, "the header is cut short");
      std::uint64_t size = 0;
      for (std::size_t i = 0; i < width; ++i)
        size = (size << 8) | static_cast<std::uint8_t>(bytes_[pos + 1 + i]);
      // Compared while still 64 bits wide, so that narrowing to size_t cannot turn a huge size
      // into a small one.
      if (size > limit - pos - 1 - width) return error(pos, "the payload runs past its container");
      h.size = static_cast<std::size_t>(size);
    }
    h.payload = pos + 1 + width;
    if (h.size > limit - h.payload) return error(pos, "the payload runs past its container");
    return h;
  }

  // Decodes the element at `pos` and sets `end` to the offset just past it, where the caller looks
  // for the next sibling. `limit` is the end of the enclosing container.
  Result<nlohmann::json> element(std::size_t pos, std::size_t limit, int depth, std::size_t& end) const {
    if (depth > kMaxDepth) return error(pos, "nested too deeply");
    auto parsed = header(pos, limit);
    if (!parsed) return std::move(parsed).take_failure();
    const Header h = *parsed;
    end = h.payload + h.size;
    const std::string_view payload = bytes_.substr(h.payload, h.size);
    switch (h.type) {
      // Null, true and false with a payload are read as themselves: the format
      // keeps such sizes for later versions.
      case kNull:
        return nlohmann::json(nullptr);
      case kTrue:
        return nlohmann::json(true);
      case kFalse:
        return nlohmann::json(false);
      case kInt:
        if (!is_canonical_number(payload, true)) return error(pos, "not an integer");
        return number(pos, payload);
      case kFloat:
        if (!is_canonical_number(payload, false)) return error(pos, "not a number");
        return number(pos, payload);
      case kInt5:
        return int5(pos, payload);
      case kFloat5:
        return float5(pos, payload);
      case kText:
      case kTextRaw:
        return nlohmann::json(std::string(payload));
      case kTextJ:
      case kText5: {
        auto text = unescape(h.payload, payload, h.type == kText5);
        if (!text) return std::move(text).take_failure();
        return nlohmann::json(std::move(text).value());
      }
      case kArray: {
        nlohmann::json array = nlohmann::json::array();
        // Children are limited by this array's end, not the blob's. Each takes at least its header
        // byte, so the loop moves forward.
        for (std::size_t at = h.payload; at < end;) {
          std::size_t next = 0;
          auto item = element(at, end, depth + 1, next);
          if (!item) return item;
          array.push_back(std::move(item).value());
          at = next;
        }
        return array;
      }
      case kObject: {
        nlohmann::json object = nlohmann::json::object();
        for (std::size_t at = h.payload; at < end;) {
          // The key's header is looked at first, so that a number or container is refused as a key
          // before it is decoded.
          auto key_header = header(at, end);
          if (!key_header) return std::move(key_header).take_failure();
          if (key_header->type < kText || key_header->type > kTextRaw)
            return error(at, "an object key is not text");
          std::size_t next = 0;
          auto key = element(at, end, depth + 1, next);
          if (!key) return key;
          if (next >= end) return error(next, "an object member has no value");
          // Passing `at` as the end position moves the loop on to the next key.
          auto member = element(next, end, depth + 1, at);
          if (!member) return member;
          // emplace does not overwrite, so a repeated key keeps its first value.
          object.emplace(key->get<std::string>(), std::move(member).value());
        }
        return object;
      }
      default:
        return error(pos, "a reserved element type");
    }
  }

  // Expects text that already passed is_canonical_number. An integer too big for 64 bits becomes a
  // double, while a number beyond the double range, such as 1e999, makes the parser throw.
  static Result<nlohmann::json> number(std::size_t pos, std::string_view canonical) {
    try {
      return nlohmann::json::parse(canonical);
    } catch (const nlohmann::json::exception&) {
      return error(pos, "a number beyond what JSON text can hold");
    }
  }

  // JSON5 integers: a sign of either kind, hexadecimal digits after 0x.
  static Result<nlohmann::json> int5(std::size_t pos, std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
      negative = text[0] == '-';
      text.remove_prefix(1);
    }
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      std::uint64_t value = 0;
      for (char c : text.substr(2)) {
        int digit = hex_value(c);
        if (digit < 0) return error(pos, "not a hexadecimal integer");
        // Tested before the shift: if any of the top four bits is set, the next digit would push
        // it out.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4))
          return error(pos, "an integer too large");
        value = (value << 4) | static_cast<std::uint64_t>(digit);
      }
      if (!negative) return nlohmann::json(value);
      // The magnitude may reach 2^63, one more than the largest positive value, because the lowest
      // int64 is -2^63.
      if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
        return error(pos, "an integer too large");
      // Negated as unsigned, where wrapping is defined: -0x10 gives 0 - 16, which converts to -16.
      // Negating 2^63 as a signed value would overflow.
      return nlohmann::json(static_cast<std::int64_t>(0 - value));
    }
    // A plus sign is dropped and a minus put back, so "+5" is parsed as "5".
    std::string canonical = negative ? "-" : "";
    canonical.append(text);
    if (!is_canonical_number(canonical, true)) return error(pos, "not an integer");
    return number(pos, canonical);
  }

  // JSON5 floats: a leading "+", a bare "." at either end, NaN (which SQLite
  // reads as null) and Infinity (which JSON text cannot hold).
  static Result<nlohmann::json> float5(std::size_t pos, std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
      negative = text[0] == '-';
      text.remove_prefix(1);
    }
    if (text == "NaN") return nlohmann::json(nullptr);
    if (text == "Infinity" || text == "Inf") return error(pos, "an infinite number");
    std::string canonical = negative ? "-" : "";
    // Fills in the digits JSON demands around the point: ".5" becomes "0.5", "5." becomes "5.0"
    // and "5.e3" becomes "5.0e3".
    if (!text.empty() && text[0] == '.') canonical.push_back('0');
    for (std::size_t i = 0; i < text.size(); ++i) {
      canonical.push_back(text[i]);
      if (text[i] == '.' && (i + 1 == text.size() || !is_digit(text[i + 1]))) canonical.push_back('0');
    }
    if (!is_canonical_number(canonical, false)) return error(pos, "not a number");
    return number(pos, canonical);
  }

  // Reads four hexadecimal digits at `at`; `pos` serves only the error text.
  static Result<std::uint32_t> hex4(std::string_view text, std::size_t at, std::size_t pos) {
    if (at + 4 > text.size()) return error(pos, "an escape is cut short");
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      int digit = hex_value(text[at + i]);
      if (digit < 0) return error(pos, "an escape is not hexadecimal");
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
  }

  // The string a payload with escapes stands for (JSON5 escapes in TEXT5).
  static Result<std::string> unescape(std::size_t pos, std::string_view text, bool json5) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (++i >= text.size()) return error(pos, "an escape is cut short");
      c = text[i];
      // In both switches `continue` goes on with the next character of the text, while `break`
      // means the escape is not handled yet. What this switch leaves over is tried as JSON5 below.
      switch (c) {
        case '"':
          out.push_back('"');
          continue;
        case '\\':
          out.push_back('\\');
          continue;
        case '/':
          out.push_back('/');
          continue;
        case 'b':
          out.push_back('\b');
          continue;
        case 'f':
          out.push_back('\f');
          continue;
        case 'n':
          out.push_back('\n');
          continue;
        case 'r':
          out.push_back('\r');
          continue;
        case 't':
          out.push_back('\t');
          continue;
        case 'u': {
          auto unit = hex4(text, i + 1, pos);
          if (!unit) return std::move(unit).take_failure();
          // Leaves `i` on the last digit; the loop's own increment steps past it.
          i += 4;
          std::uint32_t cp = *unit;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return error(pos, "a lone low surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 2 >= text.size() || text[i + 1] != '\\' || text[i + 2] != 'u')
              return error(pos, "a lone high surrogate");
            auto low = hex4(text, i + 3, pos);
            if (!low) return std::move(low).take_failure();
            if (*low < 0xDC00 || *low > 0xDFFF) return error(pos, "a lone high surrogate");
            i += 6;
            // Joins the pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          base::append_utf8(out, cp);
          continue;
        }
        default:
          break;
      }
      if (!json5) return error(pos, "an unknown escape");
      switch (c) {
        case '\'':
          out.push_back('\'');
          continue;
        case 'v':
          out.push_back('\v');
          continue;
        case '0':
          // \0 stands for U+0000 only when no digit follows.
          if (i + 1 < text.size() && is_digit(text[i + 1])) return error(pos, "an octal escape");
          out.push_back('\0');
          continue;
        case 'x': {
          if (i + 2 >= text.size()) return error(pos, "an escape is cut short");
          int high = hex_value(text[i + 1]);
          int low = hex_value(text[i + 2]);
          if (high < 0 || low < 0) return error(pos, "an escape is not hexadecimal");
          // The two digits name a code point, not a raw byte: \xE9 is appended as the two UTF-8
          // bytes of U+00E9.
          base::append_utf8(out, static_cast<std::uint32_t>(high * 16 + low));
          i += 2;
          continue;
        }
        case '\n':
          continue;  // a line continuation
        case '\r':
          // A CR LF pair counts as one line break, so the LF must not reach the output.
          if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
          continue;
        default:
          break;
      }
      // U+2028 and U+2029 after a backslash are line continuations too.
      if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
        // Skips two of the three bytes; the loop's increment takes the third.
        i += 2;
        continue;
      }
      return error(pos, "an unknown escape");
    }
    return out;
  }

  std::string_view bytes_;
};

// Writes the shortest header for the size, the reverse of Decoder::header. For text, size 5 gives
// 0x57, size 20 gives 0xC7 0x14 and size 300 gives 0xD7 0x01 0x2C. Larger sizes go out most
// significant byte first, as the decoder reads them.
void append_header(std::string& out, std::uint8_t type, std::size_t size) {
  auto append_size = [&](int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
      out.push_back(static_cast<char>((static_cast<std::uint64_t>(size) >> shift) & 0xFF));
  };
  if (size <= 11) {
    out.push_back(static_cast<char>((size << 4) | type));
  } else if (size <= 0xFF) {
    out.push_back(static_cast<char>(0xC0 | type));
    append_size(1);
  } else if (size <= 0xFFFF) {
    out.push_back(static_cast<char>(0xD0 | type));
    append_size(2);
  } else if (static_cast<std::uint64_t>(size) <= 0xFFFFFFFFULL) {
    out.push_back(static_cast<char>(0xE0 | type));
    append_size(4);
  } else {
    out.push_back(static_cast<char>(0xF0 | type));
    append_size(8);
  }
}

void append_element(std::string& out, std::uint8_t type, std::string_view payload) {
  append_header(out, type, payload.size());
  out.append(payload);
}

// Plain text needs no escaping in JSON or in SQL: no control character, quote,
// apostrophe or backslash.
bool is_plain_text(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '"' || c == '\'' || c == '\\') return false;
  }
  return true;
}

// Appends the element for `value` to `out`. A failure can leave a partial payload behind, which
// encode_jsonb drops along with its string.
Status encode(const nlohmann::json& value, std::string& out) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      // A size of zero leaves the high bits clear, so the type alone is the whole element.
      out.push_back(static_cast<char>(kNull));
      return {};
    case nlohmann::json::value_t::boolean:
      out.push_back(static_cast<char>(value.get<bool>() ? kTrue : kFalse));
      return {};
    case nlohmann::json::value_t::number_integer:
      append_element(out, kInt, std::to_string(value.get<std::int64_t>()));
      return {};
    case nlohmann::json::value_t::number_unsigned:
      // Kept apart from the signed case so that values above the int64 maximum keep their digits.
      append_element(out, kInt, std::to_string(value.get<std::uint64_t>()));
      return {};
    case nlohmann::json::value_t::number_float: {
      double number = value.get<double>();
      // Infinity minus itself and NaN minus itself are both NaN, which does not equal 0.
      if (!(number - number == 0)) return fail("a number that is not finite");
      // dump() writes a whole double with a fraction, as in 1.0, so it reads back as a float.
      append_element(out, kFloat, value.dump());
      return {};
    }
    case nlohmann::json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      append_element(out, is_plain_text(text) ? kText : kTextRaw, text);
      return {};
    }
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object: {
      // Collected separately, because the container's header comes first and needs the final size.
      std::string payload;
      if (value.is_array()) {
        for (const auto& item : value)
          if (auto done = encode(item, payload); !done) return done;
      } else {
        for (const auto& [key, member] : value.items()) {
          // Key and value are written as neighbouring elements with nothing between them, the
          // order the decoder expects.
          append_element(payload, is_plain_text(key) ? kText : kTextRaw, key);
          if (auto done = encode(member, payload); !done) return done;
        }
      }
      append_element(out, value.is_array() ? kArray : kObject, payload);
      return {};
    }
    default:
      // Reached by the library's binary and discarded values.
      return fail("a value that JSON cannot hold");
  }
}

}  // namespace

Result<nlohmann::json> decode_jsonb(std::string_view bytes) { return Decoder(bytes).decode(); }

Result<std::string> encode_jsonb(const nlohmann::json& value) {
  std::string out;
  if (auto done = encode(value, out); !done) return std::move(done).take_failure();
  return out;
}

}  // namespace zr::sqlite
