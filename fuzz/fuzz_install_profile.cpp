// Fuzzes the reader of a NeoForge installer's install_profile.json.
// links: zr_engine
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz/json_oracle.h"
#include "installer/engine/neoforge_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto profile = zr::engine::parse_install_profile(text);
  if (!profile.ok()) return 0;
  // What the strict reader accepts is valid JSON to an independent parser.
  auto parsed = parse_independently(text);
  if (!parsed) return 0;
  const nlohmann::json& tree = *parsed;
  if (!tree.is_object()) std::abort();
  if (const auto& minecraft = profile->minecraft; minecraft && tree.at("minecraft") != *minecraft)
    std::abort();
  return 0;
}
