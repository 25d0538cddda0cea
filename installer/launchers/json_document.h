#pragma once
// Reading and writing other programs' JSON documents as generic trees.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zr::launchers {

// Deepest nesting of objects and arrays taken from another program's document,
// as servers.dat's reader: the tree is copied and written recursively, and the
// indented form of a deeper one grows with the square of its depth.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The reader's text for a document nested deeper than kMaxJsonDepth ("JSON
// nesting deeper than 512 levels at line L, column C"), or none. It looks at
// the brackets outside strings only, so it is cheap on any text.
std::optional<std::string> json_nesting_error(std::string_view text);

// Parses one strict JSON document. A leading byte-order mark is refused like
// any other stray byte, and so is nesting past kMaxJsonDepth. The error text
// is the reader's, naming line and column.
Result<nlohmann::json> parse_json_document(std::string_view text);

// Two-space indented JSON, every object's keys in byte order, non-ASCII written
// as UTF-8, no final line break. Fails on text that is not valid UTF-8, and on
// a text longer than such a document is read back (kDocumentFileLimit).
Result<std::string> pretty_json(const nlohmann::json& document);

}  // namespace zr::launchers
