/*
 * Walks a JSON text with a single position, pos_, that every read moves forward; the text is only
 * viewed, so it must outlive the reader. Containers are driven by the caller: open() once peek()
 * has shown the bracket, then a value (after read_key() in an object) and next(), repeated until
 * open() or next() answers false, with expect_end() last. skip_value_at() runs that same loop on
 * itself. Error positions are worked out from pos_ at the moment of failure, so where a method
 * leaves or rewinds pos_ decides the line and column reported.
 */
#include "installer/json/text_reader.h"

#include <charconv>
#include <system_error>

#include "base/text.h"
#include "base/unicode.h"
#include "installer/json/reader.h"
#include "installer/json/writer.h"

namespace zr::json {
namespace {

// Deep nesting in a skipped value must not exhaust the stack.
constexpr int kMaxDepth = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void TextReader::skip_ws() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++pos_;
  }
}

// Moves past white space but not past the byte it returns, so repeated calls give the same answer
// and pos_ stands on that byte afterwards.
std::optional<char> TextReader::peek() {
  skip_ws();
  if (pos_ >= text_.size()) return std::nullopt;
  return text_[pos_];
}

std::string TextReader::error_at(std::string_view message) const {
  std::size_t line = 1;
  std::size_t line_start = 0;
  const std::size_t end = pos_ < text_.size() ? pos_ : text_.size();
  for (std::size_t i = 0; i < end; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  // The column of the byte in question (1-based), or of the last byte at the end.
  const std::size_t column = pos_ < text_.size() ? end - line_start + 1 : end - line_start;
  return std::string(message) + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Steps over the opening byte without checking it, so pos_ must already stand there. On true, pos_
// is left at the first byte of the first member, which is not yet checked: "[,]" passes here and
// fails when the element is read.
Result<bool> TextReader::open(char close) {
  ++pos_;  // the opening byte
  auto c = peek();
  if (!c) return fail(error_at(close == '}' ? "EOF while parsing an object" : "EOF while parsing a list"));
  if (*c == close) {
    ++pos_;
    return false;
  }
  return true;
}

Result<bool> TextReader::next(char close) {
  const char* eof = close == '}' ? "EOF while parsing an object" : "EOF while parsing a list";
  auto c = peek();
  if (!c) return fail(error_at(eof));
  if (*c == close) {
    ++pos_;
    return false;
  }
  if (*c != ',') return fail(error_at(close == '}' ? "expected `,` or `}`" : "expected `,` or `]`"));
  ++pos_;
  // Looks past the comma before answering true, so "[1,]" is refused here as a trailing comma and
  // not later as a bad value.
  auto after = peek();
  if (!after) return fail(error_at(eof));
  if (*after == close) return fail(error_at("trailing comma"));
  return true;
}

Result<std::string> TextReader::read_key() {
  auto c = peek();
  if (!c) return fail(error_at("EOF while parsing an object"));
  // Checked before read_string(), which would otherwise report a wrong type and not a bad key.
  if (*c != '"') return fail(error_at("key must be a string"));
  auto key = read_string();
  if (!key.ok()) return key;
  auto colon = peek();
  if (!colon) return fail(error_at("EOF while parsing an object"));
  if (*colon != ':') return fail(error_at("expected `:`"));
  ++pos_;
  return key;
}

Result<std::uint32_t> TextReader::read_hex4() {
  if (text_.size() - pos_ < 4) {
    // Moving to the end makes the error name the last byte of the text.
    pos_ = text_.size();
    return fail(error_at("EOF while parsing a string"));
  }
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = text_[pos_];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return fail(error_at("invalid escape"));
    }
    value = value * 16 + digit;
    ++pos_;
  }
  return value;
}

// Copies one multi-byte UTF-8 sequence, refusing malformed, overlong and surrogate forms.
Status TextReader::append_utf8_sequence(std::string& out) {
  // A length of 0 marks bytes that cannot be decoded; pos_ has not moved, so the error points at
  // the lead byte.
  const std::size_t length = base::decode_utf8(text_, pos_).length;
  if (length == 0) return fail(error_at("invalid unicode code point"));
  out.append(text_.substr(pos_, length));
  pos_ += length;
  return {};
}

// Decodes escapes into a new string, so the result does not depend on the source text. The closing
// quote is consumed on success; after a failure pos_ may be in the middle of the string.
Result<std::string> TextReader::read_string(std::string_view expected) {
  auto c = peek();
  if (!c || *c != '"') return fail(invalid_type_here(expected));
  ++pos_;
  std::string out;
  while (true) {
    if (pos_ >= text_.size()) return fail(error_at("EOF while parsing a string"));
    const char ch = text_[pos_];
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"') {
      ++pos_;
      return out;
    }
    // Tested before pos_ moves, so the error points at the control byte itself. Raw line feeds and
    // tabs are refused too; they must come as escapes.
    if (byte < 0x20)
      return fail(error_at("control character (\\u0000-\\u001F) found while parsing a string"));
    // Multi-byte sequences are copied whole, so no continuation byte is ever examined as a
    // character of its own.
    if (byte >= 0x80) {
      if (auto s = append_utf8_sequence(out); !s.ok()) return std::move(s).take_failure();
      continue;
    }
    ++pos_;
    if (ch != '\\') {
      out.push_back(ch);
      continue;
    }
    if (pos_ >= text_.size()) return fail(error_at("EOF while parsing a string"));
    const char esc = text_[pos_++];
    switch (esc) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        auto first = read_hex4();
        if (!first.ok()) return std::move(first).take_failure();
        std::uint32_t cp = first.value();
        // A low surrogate is valid only as the second half of a pair, so one that comes first is
        // refused.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(error_at("lone leading surrogate in hex escape"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (text_.substr(pos_, 2) != "\\u") return fail(error_at("unexpected end of hex escape"));
          pos_ += 2;
          auto second = read_hex4();
          if (!second.ok()) return std::move(second).take_failure();
          if (second.value() < 0xDC00 || second.value() > 0xDFFF) {
            return fail(error_at("lone leading surrogate in hex escape"));
          }
          cp = 0x10000 + ((cp - 0xD800) << 10) + (second.value() - 0xDC00);
        }
        base::append_utf8(out, cp);
        break;
      }
      default:
        // The escape letter was already consumed; stepping back makes the error point at it.
        --pos_;
        return fail(error_at("invalid escape"));
    }
  }
}

// Checks the JSON number grammar and returns a view of the digits as written, which stays valid
// when pos_ is rewound. It stops at the first byte that cannot continue the number and does not
// judge that byte: "12x" yields "12", and the "x" is left for the next read to refuse.
Result<TextReader::NumberToken> TextReader::scan_number() {
  const std::size_t start = pos_;
  bool integral = true;
  if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
  if (pos_ >= text_.size()) return fail(error_at("EOF while parsing a value"));
  if (text_[pos_] == '0') {
    ++pos_;
    // A leading zero must stand alone before any fraction or exponent: "0.5" passes, "01" is
    // refused.
    if (pos_ < text_.size() && is_digit(text_[pos_])) return fail(error_at("invalid number"));
  } else if (is_digit(text_[pos_])) {
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  } else {
    return fail(error_at("invalid number"));
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    integral = false;
    ++pos_;
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return fail(error_at("invalid number"));
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integral = false;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return fail(error_at("invalid number"));
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  NumberToken token{text_.substr(start, pos_ - start), integral};
  // Only numbers with a fraction or exponent are range-checked here. Integers of any length pass,
  // and the typed reader decides whether they fit.
  if (!integral) {
    double value = 0;
    auto res = std::from_chars(token.text.data(), token.text.data() + token.text.size(), value);
    // Too large a magnitude is refused; too small a one reads as zero.
    const bool tiny =
        token.text.find("e-") != std::string_view::npos || token.text.find("E-") != std::string_view::npos;
    if (res.ec == std::errc::result_out_of_range && !tiny) return fail(error_at("number out of range"));
  }
  return token;
}

std::string TextReader::describe_number(const NumberToken& token) const {
  const char* first = token.text.data();
  const char* last = first + token.text.size();
  if (token.integral) {
    // Leading zeros are refused, so the digits as written are the integer's own form ("-0" stays "-0").
    std::uint64_t u = 0;
    std::int64_t i = 0;
    // A minus sign selects the signed range, so "-5" is named an integer although no unsigned type
    // could hold it.
    const bool fits = token.text.front() != '-' ? std::from_chars(first, last, u).ec == std::errc()
                                                : std::from_chars(first, last, i).ec == std::errc();
    if (fits) return "integer `" + std::string(token.text) + "`";
  }
  // Integers too wide for 64 bits are read as floats, as every JSON reader here does.
  double value = 0;
  std::from_chars(first, last, value);
  return "floating point `" + float_text(value) + "`";
}

// Names the value found by reading it, then goes back to its first byte so that the position is
// where the value starts. A malformed value returns its own error instead, since bad syntax
// outranks a wrong type.
std::string TextReader::invalid_type_here(std::string_view expected) {
  auto c = peek();
  if (!c) return error_at("EOF while parsing a value");
  const std::size_t start = pos_;
  std::string unexpected;
  switch (*c) {
    case '"': {
      auto text = read_string();
      if (!text.ok()) return text.error();
      unexpected = "string ";
      write_string(unexpected, text.value());
      break;
    }
    case 'n':
      if (auto s = expect_literal("null"); !s.ok()) return s.error();
      unexpected = "null";
      break;
    case 't':
      if (auto s = expect_literal("true"); !s.ok()) return s.error();
      unexpected = "boolean `true`";
      break;
    case 'f':
      if (auto s = expect_literal("false"); !s.ok()) return s.error();
      unexpected = "boolean `false`";
      break;
    // Containers are named from the opening byte alone; their contents are not checked.
    case '[':
      unexpected = "sequence";
      break;
    case '{':
      unexpected = "map";
      break;
    default: {
      if (*c != '-' && !is_digit(*c)) return error_at("expected value");
      auto token = scan_number();
      if (!token.ok()) return token.error();
      unexpected = describe_number(token.value());
      break;
    }
  }
  pos_ = start;
  return error_at(invalid_type_text(unexpected, expected));
}

// Three outcomes: "7" is returned, "-7" is an invalid value because it is an integer outside the
// range, and "7.0" is an invalid type. 18446744073709551616, one above the maximum, is described
// as a float and so is also an invalid type.
Result<std::uint64_t> TextReader::read_u64() {
  auto c = peek();
  if (!c || (*c != '-' && !is_digit(*c))) return fail(invalid_type_here("u64"));
  const std::size_t start = pos_;
  auto token = scan_number();
  if (!token.ok()) return std::move(token).take_failure();
  const NumberToken& t = token.value();
  if (t.integral && t.text.front() != '-') {
    std::uint64_t value = 0;
    if (std::from_chars(t.text.data(), t.text.data() + t.text.size(), value).ec == std::errc()) return value;
  }
  const std::string unexpected = describe_number(t);
  // Rewinds so the error points at the start of the number, not behind it.
  pos_ = start;
  if (t.integral && unexpected.starts_with("integer"))
    return fail(error_at(invalid_value_text(unexpected, "u64")));
  return fail(error_at(invalid_type_text(unexpected, "u64")));
}

// Compares byte by byte so that the error falls on the first mismatch. What follows the word is
// not examined: "nullx" passes here and the "x" is met by the next read.
Status TextReader::expect_literal(std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (pos_ >= text_.size()) return fail(error_at("EOF while parsing a value"));
    if (text_[pos_] != word[i]) return fail(error_at("expected ident"));
    ++pos_;
  }
  return {};
}

Result<bool> TextReader::read_null() {
  auto c = peek();
  // False leaves pos_ on the value, ready for a typed read. Once an "n" is seen, anything but
  // "null" is an error, not false.
  if (!c || *c != 'n') return false;
  if (auto s = expect_literal("null"); !s.ok()) return std::move(s).take_failure();
  return true;
}

Status TextReader::skip_value() { return skip_value_at(0); }

// Skipped values are still fully checked for syntax, but repeated keys are not noticed. The
// outermost container has depth 0, so 128 nested levels pass and the 129th is refused; scalars do
// not count.
Status TextReader::skip_value_at(int depth) {
  auto c = peek();
  if (!c) return fail(error_at("EOF while parsing a value"));
  switch (*c) {
    case '"': {
      auto text = read_string();
      if (!text.ok()) return std::move(text).take_failure();
      return {};
    }
    case 'n':
      return expect_literal("null");
    case 't':
      return expect_literal("true");
    case 'f':
      return expect_literal("false");
    case '{':
    case '[': {
      if (depth >= kMaxDepth) return fail(error_at("recursion limit exceeded"));
      const char close = *c == '{' ? '}' : ']';
      auto more = open(close);
      // A failed open() or next() also ends the loop; the check after it tells that apart from a
      // normal close.
      while (more.ok() && more.value()) {
        if (close == '}') {
          auto key = read_key();
          if (!key.ok()) return std::move(key).take_failure();
        }
        if (auto s = skip_value_at(depth + 1); !s.ok()) return s;
        more = next(close);
      }
      if (!more.ok()) return std::move(more).take_failure();
      return {};
    }
    default: {
      if (*c != '-' && !is_digit(*c)) return fail(error_at("expected value"));
      auto token = scan_number();
      if (!token.ok()) return std::move(token).take_failure();
      return {};
    }
  }
}

Status TextReader::expect_end() {
  skip_ws();
  if (pos_ < text_.size()) return fail(error_at("trailing characters"));
  return {};
}

}  // namespace zr::json
