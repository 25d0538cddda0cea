#pragma once
// Reading and writing other programs' JSON documents as generic trees.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zr::launchers {

// Parses one strict JSON document. A leading byte-order mark is refused like
// any other stray byte. The error text is the reader's, naming line and column.
Result<nlohmann::json> parse_json_document(std::string_view text);

// Two-space indented JSON, every object's keys in byte order, non-ASCII written
// as UTF-8, no final line break. Fails on text that is not valid UTF-8.
Result<std::string> pretty_json(const nlohmann::json& document);

}  // namespace zr::launchers
