/*
 * Edits the text of a launcher profile file in memory: it parses the JSON, finds the target's
 * profile, checks its version, sets the heap flag and serializes the whole document again. Nothing
 * is written to disk here; the caller gets either the complete new text or an error.
 */
#include "installer/launchers/official_profile.h"

#include <fmt/format.h>

#include "installer/launchers/json_document.h"
#include "installer/launchers/jvm_args.h"
#include "installer/launchers/messages.h"

namespace zr::launchers {
namespace {

// A missing member and one that is not a string both give an empty string. Odd "javaArgs" are thus
// replaced as if there were none.
std::string string_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<std::string> configure_official_profile(std::string_view content,
                                               const records::NeoForgeTarget& target,
                                               std::uint32_t memory_mib) {
  auto parsed = parse_json_document(content);
  if (!parsed) return fail(with_error(msg::kInvalidProfileJson, parsed.error()));
  nlohmann::json& document = *parsed;

  if (!document.is_object()) return fail(std::string(msg::kProfileNotFound));
  auto profiles = document.find("profiles");
  if (profiles == document.end() || !profiles->is_object() || profiles->empty())
    return fail(std::string(msg::kProfileNotFound));
  auto profile = profiles->find(target.profile_name);
  if (profile == profiles->end() || !profile->is_object()) return fail(std::string(msg::kProfileNotFound));

  // Checked before the edit, so a profile of the same name that starts another version is refused.
  if (string_member(*profile, "lastVersionId") != target.version_id)
    return fail(std::string(msg::kUnexpectedVersion));

  (*profile)["javaArgs"] = apply_heap_flag(string_member(*profile, "javaArgs"), memory_mib);

  auto text = pretty_json(document);
  if (!text) return fail(with_error(msg::kProfileSerializeFailed, text.error()));
  return std::move(text).value();
}

}  // namespace zr::launchers
