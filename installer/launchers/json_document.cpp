/*
 * Checks, parses and prints JSON documents, turning the library's exceptions into error results.
 * Parsing first scans the raw text for excess nesting, so the recursive tree code never meets a
 * document that is too deep. Printing goes through an output adapter that throws once the text
 * would pass the size limit.
 */
#include "installer/launchers/json_document.h"

#include <fmt/format.h>

#include <memory>

#include "installer/launchers/file_read.h"
#include "installer/launchers/messages.h"

namespace zr::launchers {
namespace {

// Not derived from a standard or JSON exception, so pretty_json can tell the size limit from a
// serializer error.
struct OutputTooLarge {};

// Stops the writer once its text passes `limit`, before the memory does.
class BoundedOutput final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  BoundedOutput(std::string& out, std::size_t limit) : out_(out), limit_(limit) {}
  void write_character(char c) override { write_characters(&c, 1); }
  void write_characters(const char* s, std::size_t length) override {
    // The text starts empty and never grows past `limit_`, so the subtraction cannot wrap, whereas
    // adding `length` to the size could.
    if (length > limit_ - out_.size()) throw OutputTooLarge{};
    out_.append(s, length);
  }

 private:
  std::string& out_;
  std::size_t limit_;
};

}  // namespace

std::optional<std::string> json_nesting_error(std::string_view text) {
  std::size_t depth = 0;
  std::size_t line = 1;
  std::size_t line_start = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so the quote in \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '\n':
        ++line;
        line_start = i + 1;
        break;
      case '[':
      case '{':
        // The 512th open bracket still passes and the 513th is reported. The column counts bytes
        // from 1, not characters.
        if (++depth > kMaxJsonDepth)
          return fmt::format(fmt::runtime(msg::kJsonTooDeep), fmt::arg("limit", kMaxJsonDepth),
                             fmt::arg("line", line), fmt::arg("column", i - line_start + 1));
        break;
      case ']':
      case '}':
        // A stray closing bracket must not wrap the unsigned depth; the parser reports it later.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

Result<nlohmann::json> parse_json_document(std::string_view text) {
  // nlohmann skips a UTF-8 byte-order mark on its own; these files must not have one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    return fail("syntax error at line 1, column 1: unexpected byte-order mark before the JSON value");
  if (auto too_deep = json_nesting_error(text)) return fail(std::move(*too_deep));
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

Result<std::string> pretty_json(const nlohmann::json& document) {
  std::string text;
  try {
    nlohmann::detail::serializer<nlohmann::json> writer(
        std::make_shared<BoundedOutput>(text, kDocumentFileLimit), ' ',
        nlohmann::json::error_handler_t::strict);
    // The arguments ask for indented output, non-ASCII left unescaped, two spaces per level and a
    // start at level zero.
    writer.dump(document, true, false, 2);
  } catch (const OutputTooLarge&) {
    return fail(fmt::format(fmt::runtime(msg::kJsonTooLarge), fmt::arg("limit", kDocumentFileLimit >> 20)));
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  return text;
}

}  // namespace zr::launchers
