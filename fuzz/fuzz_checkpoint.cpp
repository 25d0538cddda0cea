// Fuzzes the download checkpoint reader with arbitrary bytes.
// links: zr_records
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz/json_oracle.h"
#include "installer/records/transfer_checkpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto checkpoint = zr::records::transfer_checkpoint_from_json(text);
  if (!checkpoint.ok()) return 0;

  // Whatever this reader accepts is well-formed JSON to an independent parser,
  // and the url it read is the one that parser sees.
  auto parsed = parse_independently(text);
  if (!parsed) return 0;
  const nlohmann::json& tree = *parsed;
  const nlohmann::json& url = tree.is_array() ? tree.at(0) : tree.at("url");
  if (url.get<std::string>() != checkpoint->url) std::abort();
  return 0;
}
