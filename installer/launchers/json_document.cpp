#include "installer/launchers/json_document.h"

namespace zr::launchers {

Result<nlohmann::json> parse_json_document(std::string_view text) {
  // nlohmann skips a UTF-8 byte-order mark on its own; these files must not have one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    return fail("syntax error at line 1, column 1: unexpected byte-order mark before the JSON value");
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

Result<std::string> pretty_json(const nlohmann::json& document) {
  try {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace zr::launchers
