#pragma once
// A pull reader over raw JSON bytes, for records that must be read from the text
// itself (a parsed tree silently keeps the last of two equal keys). Errors follow
// the serde wording and carry the position: "... at line L column C".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zr::json {

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  // Skips blanks, tabs, line feeds and carriage returns.
  void skip_ws();
  // The next byte after white space, or none at the end of the text.
  std::optional<char> peek();
  // Consumes one byte (call after peek() showed it).
  void advance() { ++pos_; }
  std::size_t position() const { return pos_; }

  // Opens an object or array whose opening byte peek() showed; answers whether a
  // first member follows (false: it was empty and is closed).
  Result<bool> open(char close);
  // After a member or element: consumes "," and answers true, or the closing byte
  // and answers false.
  Result<bool> next(char close);
  // Reads an object key and the ':' after it.
  Result<std::string> read_key();

  // Reads a JSON string; any other value is refused with `expected`.
  Result<std::string> read_string(std::string_view expected = "a string");
  // Reads an unsigned 64-bit integer: digits only, no sign, fraction or exponent.
  Result<std::uint64_t> read_u64();
  // Consumes `null` and answers true when it stands here; otherwise false, unchanged.
  Result<bool> read_null();
  // Reads and drops one whole JSON value of any kind.
  Status skip_value();
  // After the top value: only white space may follow.
  Status expect_end();

  // `message` followed by " at line L column C" for the current position.
  std::string error_at(std::string_view message) const;
  // The invalid-type error for the value that starts here, against `expected`.
  std::string invalid_type_here(std::string_view expected);

 private:
  struct NumberToken {
    std::string_view text;
    bool integral = false;
  };
  Result<NumberToken> scan_number();
  std::string describe_number(const NumberToken& token) const;
  Status expect_literal(std::string_view word);
  Status append_utf8_sequence(std::string& out);
  Result<std::uint32_t> read_hex4();
  Status skip_value_at(int depth);

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace zr::json
