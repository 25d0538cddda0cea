/*
 * Appends JSON text to a buffer the caller owns, without ever clearing it. ObjectWriter sends its
 * members through key(), which places the comma and name, and then through the free write
 * functions for the value. It keeps a reference to the buffer, which must outlive it, and the
 * object is complete only after finish().
 */
#include "installer/json/writer.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "base/unicode.h"

namespace zr::json {

void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // Bytes that are not UTF-8 (a raw name from an archive, say) would make the
      // whole text unreadable as JSON; each such byte becomes U+FFFD.
      const std::size_t length = base::decode_utf8(text, i).length;
      // Only the one bad byte is replaced, and scanning resumes at the next, so valid text after
      // it survives.
      if (length == 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(text.substr(i, length));
        // The loop adds the last step itself, so a three-byte sequence advances i by 2 here.
        i += length - 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void write_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void write_null(std::string& out) { out += "null"; }

void write_uint(std::string& out, std::uint64_t value) {
  // The largest value has 20 digits, so the conversion always fits and its error code needs no
  // check.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void write_int(std::string& out, std::int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void write_double(std::string& out, double value) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(value)) {
    write_null(out);
    return;
  }
  // Shortest round-trip form; a whole value keeps a ".0" so that it reads back as a float.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  out += text;
  // 3 is converted to "3" and becomes "3.0"; "1e+30" already reads as a float and stays as it is.
  if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void write_string_list(std::string& out, const std::vector<std::string>& list) {
  write_list(out, list, [](std::string& o, const std::string& s) { write_string(o, s); });
}

ObjectWriter::ObjectWriter(std::string& out) : out_(out) { out_.push_back('{'); }

// The caller must append exactly one value to the returned buffer before the next key() or
// finish(). Names are escaped like any string, but a repeated name is not detected.
std::string& ObjectWriter::key(std::string_view name) {
  if (!first_) out_.push_back(',');
  first_ = false;
  write_string(out_, name);
  out_.push_back(':');
  return out_;
}

ObjectWriter& ObjectWriter::text(std::string_view name, std::string_view value) {
  write_string(key(name), value);
  return *this;
}

ObjectWriter& ObjectWriter::boolean(std::string_view name, bool value) {
  write_bool(key(name), value);
  return *this;
}

ObjectWriter& ObjectWriter::uint(std::string_view name, std::uint64_t value) {
  write_uint(key(name), value);
  return *this;
}

ObjectWriter& ObjectWriter::number(std::string_view name, double value) {
  write_double(key(name), value);
  return *this;
}

// An empty optional still writes its key, with null as the value, so the member is never left out.
ObjectWriter& ObjectWriter::opt_text(std::string_view name, const std::optional<std::string>& value) {
  write_optional(key(name), value, [](std::string& o, const std::string& s) { write_string(o, s); });
  return *this;
}

ObjectWriter& ObjectWriter::opt_uint(std::string_view name, const std::optional<std::uint64_t>& value) {
  write_optional(key(name), value, [](std::string& o, std::uint64_t v) { write_uint(o, v); });
  return *this;
}

ObjectWriter& ObjectWriter::opt_uint(std::string_view name, const std::optional<std::uint32_t>& value) {
  write_optional(key(name), value, [](std::string& o, std::uint32_t v) { write_uint(o, v); });
  return *this;
}

ObjectWriter& ObjectWriter::opt_number(std::string_view name, const std::optional<double>& value) {
  write_optional(key(name), value, [](std::string& o, double v) { write_double(o, v); });
  return *this;
}

ObjectWriter& ObjectWriter::text_list(std::string_view name, const std::vector<std::string>& value) {
  write_string_list(key(name), value);
  return *this;
}

// Must be called once, after the last member; no destructor does it. With no members the result is
// "{}".
void ObjectWriter::finish() { out_.push_back('}'); }

}  // namespace zr::json
