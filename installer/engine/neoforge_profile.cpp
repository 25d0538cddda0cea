/*
 * Pulls install_profile.json out of a candidate jar into memory, parses four string fields from it
 * and decides whether they describe the one accepted Minecraft version with a consistent NeoForge
 * build. Data moves one way: raw bytes, then optional fields, then the finished target record. The
 * parser judges form alone, so absent or null fields get through it and the final checks decide
 * which of them are required. The first problem ends the work and its text becomes the reason for
 * the rejection.
 */
#include "installer/engine/neoforge_profile.h"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "base/text.h"
#include "installer/json/reader.h"
#include "installer/json/text_reader.h"
#include "installer/zip/zip_reader.h"

namespace zr::engine {

namespace {

// Patterns with {} are formatted through fmt::runtime, which skips the compile-time check: a
// placeholder without a matching argument would throw while running.
constexpr std::string_view kMissingField = "NeoForge install profile is missing {}.";
constexpr std::string_view kWrongMinecraft =
    "NeoForge installer targets Minecraft {}; ZiduravaduRER requires 1.21.1.";
constexpr std::string_view kUnsupportedBuild =
    "Installer metadata does not identify a supported NeoForge build.";
constexpr std::string_view kNoProfile = "NeoForge installer is missing install_profile.json.";
constexpr std::string_view kRequiredMinecraft = "1.21.1";
constexpr std::string_view kVersionPrefix = "neoforge-";

Failure missing(std::string_view key) { return fail(fmt::format(fmt::runtime(kMissingField), key)); }

bool present(const std::optional<std::string>& field) { return field && !base::is_blank(*field); }

// Empty parts are kept: "a::b" gives "a", "" and "b", and empty text gives one empty part. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> split_colons(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(':', start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

Result<std::string> read_profile_entry(const std::filesystem::path& jar) {
  auto archive = zip::Archive::open(jar);
  if (!archive) return fail("Invalid NeoForge installer archive: " + archive.error());
  const auto index = archive->find("install_profile.json");
  if (!index) return fail(std::string(kNoProfile));
  auto reader = archive->open_entry(*index);
  if (!reader) return fail(std::string(kNoProfile));
  // Refuses on the declared size before any content is read or buffered.
  if (reader->info().uncompressed_size > kMaxInstallProfileBytes) {
    return fail("Failed to read NeoForge install profile: entry is larger than 16 MiB");
  }
  std::string bytes;
  std::array<char, std::size_t{64} * 1024> buffer{};
  for (;;) {
    auto got = reader->read(buffer.data(), buffer.size());
    if (!got) return fail("Failed to read NeoForge install profile: " + got.error());
    if (got.value() == 0) break;
    // The limit is applied again to the bytes really delivered, so memory stays bounded even if
    // the declared size is too low. Exactly 16 MiB passes; one byte more is refused.
    if (bytes.size() + got.value() > kMaxInstallProfileBytes) {
      return fail("Failed to read NeoForge install profile: entry is larger than 16 MiB");
    }
    bytes.append(buffer.data(), got.value());
  }
  return bytes;
}

}  // namespace

Result<InstallProfile> parse_install_profile(std::string_view text) {
  json::TextReader r(text);
  auto first = r.peek();
  if (!first || *first != '{') {
    if (!first) return fail(r.error_at("EOF while parsing a value"));
    return fail(r.error_at(r.invalid_type_here("struct InstallProfile")));
  }
  auto more = r.open('}');
  if (!more) return std::move(more).take_failure();
  InstallProfile profile;
  // Tracked apart from the optionals because null leaves a field empty: in
  // {"path":null,"path":"x"} only this flag reveals the repeat.
  std::array<bool, 4> seen{};
  // Parallel to `fields` below: the index found here picks the member to fill, so both lists must
  // keep the same order.
  const std::array<std::string_view, 4> keys = {"profile", "version", "minecraft", "path"};
  std::array<std::optional<std::string>*, 4> fields = {&profile.profile, &profile.version, &profile.minecraft,
                                                       &profile.path};
  bool go_on = more.value();
  while (go_on) {
    auto key = r.read_key();
    if (!key) return std::move(key).take_failure();
    std::size_t i = 0;
    while (i < keys.size() && keys[i] != key.value()) ++i;
    // Unknown keys are skipped whole and may repeat, since only the four known ones are tracked.
    if (i == keys.size()) {
      if (auto skipped = r.skip_value(); !skipped) return std::move(skipped).take_failure();
    } else {
      if (seen[i]) return fail(r.error_at(json::duplicate_field(keys[i])));
      seen[i] = true;
      auto is_null = r.read_null();
      if (!is_null) return std::move(is_null).take_failure();
      if (!is_null.value()) {
        auto value = r.read_string("a string");
        if (!value) return std::move(value).take_failure();
        *fields[i] = std::move(value).value();
      }
    }
    auto next = r.next('}');
    if (!next) return std::move(next).take_failure();
    go_on = next.value();
  }
  // Text after the closing brace makes the whole profile invalid.
  if (auto end = r.expect_end(); !end) return std::move(end).take_failure();
  return profile;
}

Result<records::NeoForgeTarget> read_neoforge_install_profile(const std::filesystem::path& jar) {
  auto bytes = read_profile_entry(jar);
  if (!bytes) return std::move(bytes).take_failure();
  auto parsed = parse_install_profile(bytes.value());
  if (!parsed) return fail("Invalid NeoForge install profile: " + parsed.error());
  const InstallProfile& p = parsed.value();

  if (!p.minecraft || !present(p.minecraft)) return missing("minecraft");
  // Exact text comparison: "1.21" and "1.21.10" are both refused.
  if (*p.minecraft != kRequiredMinecraft)
    return fail(fmt::format(fmt::runtime(kWrongMinecraft), *p.minecraft));

  if (!p.version || !present(p.version)) return missing("version");
  const std::string& version = *p.version;
  // The <= also refuses a bare "neoforge-", so the build cut out below is never empty:
  // "neoforge-21.1.5" leaves "21.1.5".
  if (version.size() <= kVersionPrefix.size() ||
      version.compare(0, kVersionPrefix.size(), kVersionPrefix) != 0) {
    return fail(std::string(kUnsupportedBuild));
  }
  const std::string neoforge = version.substr(kVersionPrefix.size());

  // An absent or blank path is accepted. One that is given must agree with the version: for build
  // 21.1.5 only "net.neoforged:neoforge:21.1.5" passes, and a fourth part is refused. The count is
  // tested first so that the indexing stays in range.
  if (p.path && present(p.path)) {
    const auto parts = split_colons(*p.path);
    if (parts.size() != 3 || parts[0] != "net.neoforged" || parts[1] != "neoforge" || parts[2] != neoforge) {
      return fail(std::string(kUnsupportedBuild));
    }
  }
  if (!p.profile || !present(p.profile)) return missing("profile");
  return records::NeoForgeTarget{*p.minecraft, neoforge, *p.profile, version};
}

}  // namespace zr::engine
