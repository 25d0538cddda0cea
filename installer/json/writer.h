#pragma once
// Compact JSON writer for typed records: members in the order they are written,
// no white space, every field present. Writing cannot fail.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zr::json {

// Appends `text` as a JSON string: only '"', '\\' and characters below U+0020 are
// escaped (short forms \b \t \n \f \r, else \u00xx in lower-case hex); every other
// character, non-ASCII and U+007F included, is copied as its UTF-8 bytes. A byte
// that is not part of well-formed UTF-8 is written as U+FFFD.
void write_string(std::string& out, std::string_view text);

void write_bool(std::string& out, bool value);
void write_null(std::string& out);
void write_uint(std::string& out, std::uint64_t value);
void write_int(std::string& out, std::int64_t value);

// Shortest decimal form that reads back to the same double; NaN and infinities as null.
void write_double(std::string& out, double value);

// An optional value: null when empty, else written by `write_value(out, value)`.
template <class T, class F>
void write_optional(std::string& out, const std::optional<T>& value, F&& write_value) {
  if (value) {
    write_value(out, *value);
  } else {
    write_null(out);
  }
}

// A list as a JSON array in list order, each element written by `write_element(out, element)`.
template <class T, class F>
void write_list(std::string& out, const std::vector<T>& list, F&& write_element) {
  out.push_back('[');
  bool first = true;
  for (const T& element : list) {
    if (!first) out.push_back(',');
    first = false;
    write_element(out, element);
  }
  out.push_back(']');
}

void write_string_list(std::string& out, const std::vector<std::string>& list);

// Writes one object member by member: "{" on construction, "," between members,
// "}" on finish(). Each method writes the key and then the value.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out);

  // Writes the key (and the separator before it) and hands back the buffer for the value.
  std::string& key(std::string_view name);

  ObjectWriter& text(std::string_view name, std::string_view value);
  ObjectWriter& boolean(std::string_view name, bool value);
  ObjectWriter& uint(std::string_view name, std::uint64_t value);
  ObjectWriter& number(std::string_view name, double value);
  ObjectWriter& opt_text(std::string_view name, const std::optional<std::string>& value);
  ObjectWriter& opt_uint(std::string_view name, const std::optional<std::uint64_t>& value);
  ObjectWriter& opt_uint(std::string_view name, const std::optional<std::uint32_t>& value);
  ObjectWriter& opt_number(std::string_view name, const std::optional<double>& value);
  ObjectWriter& text_list(std::string_view name, const std::vector<std::string>& value);

  // Closes the object.
  void finish();

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace zr::json
