#include "installer/json/text_reader.h"

namespace zr::json {

void TextReader::skip_ws() {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
}
std::optional<char> TextReader::peek() {
  skip_ws();
  if (pos_ >= text_.size()) return std::nullopt;
  return text_[pos_];
}
Result<bool> TextReader::open(char) { return fail("not implemented"); }
Result<bool> TextReader::next(char) { return fail("not implemented"); }
Result<std::string> TextReader::read_key() { return fail("not implemented"); }
Result<std::string> TextReader::read_string(std::string_view) { return fail("not implemented"); }
Result<std::uint64_t> TextReader::read_u64() { return fail("not implemented"); }
Result<bool> TextReader::read_null() { return fail("not implemented"); }
Status TextReader::skip_value() { return fail("not implemented"); }
Status TextReader::expect_end() { return fail("not implemented"); }
std::string TextReader::error_at(std::string_view message) const { return std::string(message); }
std::string TextReader::invalid_type_here(std::string_view expected) { return std::string(expected); }

}  // namespace zr::json
