/*
 * Turns a configured path, or the lack of one, into a Java launcher, and separately looks for a
 * Java installer inside a folder. Launchers found under the vendor root are ranked by a key parsed
 * from the name of the Java home two levels above the file, with the modification time breaking
 * ties. The parsers expect lowercased names, so the key function lowers the name before calling
 * them. The search root comes from a process-wide pointer that a scoped object can swap; without
 * one the platform's layout supplies it. File system errors in the checks made here count as "not
 * there", so a search moves on to its next source.
 */
#include "installer/settings/java_detect.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <system_error>

#include "base/text.h"
#include "installer/settings/search_text.h"
#include "platform/dir_walk.h"
#include "platform/exec_lookup.h"
#include "platform/java_layout.h"

namespace zr::settings {
namespace {

namespace fs = std::filesystem;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::size_t digits_end(std::string_view text, std::size_t from) {
  while (from < text.size() && is_digit(text[from])) ++from;
  return from;
}

// A decimal group as an unsigned 64-bit number; one too large counts as 0.
std::uint64_t group_value(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently: value * 10 + d
    // fits exactly when value is at most (UINT64_MAX - d) / 10.
    if (value > (UINT64_MAX - d) / 10) return 0;
    value = value * 10 + d;
  }
  return value;
}

// Too large a number saturates here, so a major of 5000 becomes 999; only one beyond 64 bits has
// already become 0 in group_value.
std::uint32_t clamp(std::uint64_t value, std::uint32_t max) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, max));
}

// First match of (\d+)\s*u\s*(\d+).
bool match_update(std::string_view s, std::uint64_t& major, std::uint64_t& update) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Starts only at the first digit of a run: later digits reach the same end and would fail the
    // same way.
    if (!is_digit(s[i]) || (i > 0 && is_digit(s[i - 1]))) continue;
    const std::size_t run_end = digits_end(s, i);
    std::size_t k = run_end;
    while (k < s.size() && is_space(s[k])) ++k;
    if (k >= s.size() || s[k] != 'u') continue;
    ++k;
    while (k < s.size() && is_space(s[k])) ++k;
    if (k >= s.size() || !is_digit(s[k])) continue;
    major = group_value(s.substr(i, run_end - i));
    update = group_value(s.substr(k, digits_end(s, k) - k));
    return true;
  }
  return false;
}

// First match of (\d+)(?:\.(\d+))?(?:\.(\d+))?.
void match_dotted(std::string_view s, std::uint64_t& major, std::uint64_t& minor, std::uint64_t& patch) {
  major = minor = patch = 0;
  std::size_t i = 0;
  while (i < s.size() && !is_digit(s[i])) ++i;
  if (i == s.size()) return;
  std::size_t end = digits_end(s, i);
  major = group_value(s.substr(i, end - i));
  std::array<std::uint64_t*, 2> rest = {&minor, &patch};
  for (auto* slot : rest) {
    if (end + 1 >= s.size() || s[end] != '.' || !is_digit(s[end + 1])) return;
    const std::size_t next = digits_end(s, end + 1);
    *slot = group_value(s.substr(end + 1, next - end - 1));
    end = next;
  }
}

// First match of \+(\d+).
std::uint64_t match_build(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == '+' && is_digit(s[i + 1])) return group_value(s.substr(i + 1, digits_end(s, i + 1) - i - 1));
  }
  return 0;
}

// The file name as text; empty when it is not valid Unicode (bytes that are
// not UTF-8 on Linux, an unpaired surrogate on Windows).
std::string utf8_name(const fs::path& path) {
  const fs::path name = path.filename();
  std::string text = base::path_text(name);
  // The round trip through text shows whether the conversion lost anything; an empty result then
  // matches no launcher or installer name.
  return base::path_from_utf8(text) == name ? text : std::string();
}

bool is_file_at(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

struct Candidate {
  fs::path path;
  JavaVersionKey key;
  fs::file_time_type modified;
};

std::optional<fs::path> best_vendor_java(const JavaSearch& search) {
  std::error_code ec;
  if (!fs::is_directory(search.vendor_root, ec)) return std::nullopt;
  const auto& layout = platform::java_layout();
  std::optional<Candidate> best;
  platform::walk_tree(search.vendor_root, [&](const platform::WalkEntry& entry) {
    if (entry.kind != platform::EntryKind::file) return platform::WalkAction::next;
    const std::string name = utf8_name(entry.path);
    const bool launcher =
        std::any_of(layout.executable_names.begin(), layout.executable_names.end(),
                    [&](std::string_view wanted) { return base::ascii_iequals(name, wanted); });
    if (!launcher) return platform::WalkAction::next;
    if (detail::lower_for_search(base::path_text(entry.path)).find(layout.bin_marker) == std::string::npos) {
      return platform::WalkAction::next;
    }
    const fs::path bin = entry.path.parent_path();
    // The home folder needs a name to rank by: /bin/java is skipped because the parent of its bin
    // folder is the root.
    if (!bin.has_relative_path() || !bin.parent_path().has_relative_path()) return platform::WalkAction::next;
    Candidate candidate{entry.path, java_version_key(utf8_name(bin.parent_path())), {}};
    std::error_code time_ec;
    candidate.modified = fs::last_write_time(entry.path, time_ec);
    // An unreadable time counts as 1970, so the launcher stays eligible but loses a tie to one
    // with a later time.
    if (time_ec)
      candidate.modified = fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point{});
    // The key decides first, and a full tie keeps the launcher met earlier. Since jdk is the key's
    // first member, "jdk-17.0.9+9" beats "jre-21" despite the lower major.
    if (!best || candidate.key > best->key ||
        (candidate.key == best->key && candidate.modified > best->modified)) {
      best = std::move(candidate);
    }
    return platform::WalkAction::next;
  });
  if (!best) return std::nullopt;
  return best->path;
}

}  // namespace

JavaVersionKey java_version_key(std::string_view home_folder_name) {
  const std::string name = detail::lower_for_search(home_folder_name);
  std::uint64_t major = 0, minor = 0, patch = 0, update = 0;
  const bool has_update = match_update(name, major, update);
  // The dotted form also takes over when the update form yields major 0. "jdk1.8.0u202" first
  // matches "0u202", giving major 0 and update 202; the dotted match then sets 1, 8, 0 and the
  // update stays. "jdk8u392" keeps major 8 and update 392, with minor and patch 0.
  if (!has_update || major == 0) match_dotted(name, major, minor, patch);
  JavaVersionKey key;
  key.jdk = name.find("jdk") != std::string::npos;
  key.major = clamp(major, 999);
  key.minor = clamp(minor, 999);
  key.patch = clamp(patch, 999);
  key.update = clamp(update, 999'999);
  key.build = clamp(match_build(name), 9'999);
  return key;
}

namespace {
// Not owned: points into the live override object, or is null when the platform default applies.
std::atomic<const JavaSearch*> search_override{nullptr};
}  // namespace

JavaSearch default_java_search() {
  if (const JavaSearch* forced = search_override.load(std::memory_order_acquire)) return *forced;
  return JavaSearch{platform::java_layout().vendor_root};
}

// search_ is declared before previous_, so it is fully built before its address is published.
// Overrides nest, and must end in reverse order of creation because each one restores the pointer
// it replaced.
ScopedJavaSearchOverride::ScopedJavaSearchOverride(JavaSearch search)
    : search_(std::move(search)), previous_(search_override.exchange(&search_, std::memory_order_acq_rel)) {}

ScopedJavaSearchOverride::~ScopedJavaSearchOverride() {
  search_override.store(previous_, std::memory_order_release);
}

std::string detect_java(std::string_view configured) {
  return detect_java(configured, default_java_search());
}

std::string detect_java(std::string_view configured, const JavaSearch& search) {
  const std::string_view trimmed = base::trim(configured);
  if (!trimmed.empty()) {
    const fs::path given = base::path_from_utf8(trimmed);
    // Returns the trimmed text as configured, without a round trip through a path.
    if (is_file_at(given)) return std::string(trimmed);
    std::error_code ec;
    if (fs::is_directory(given, ec)) {
      const fs::path launcher = given / "bin" / std::string(platform::java_layout().executable);
      if (is_file_at(launcher)) return base::path_text(launcher);
    }
  }
  // Also reached when a configured path is neither a file nor a home with a launcher; that is not
  // reported as an error.
  if (auto vendor = best_vendor_java(search)) return base::path_text(*vendor);
  if (auto on_path = platform::find_executable("java")) return base::path_text(*on_path);
  return {};
}

std::optional<fs::path> find_bundled_java_installer(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  static constexpr std::array<std::string_view, 5> kExact = {"temurin.msi", "openjdk.msi", "adoptium.msi",
                                                             "jre-installer.exe", "java-installer.exe"};
  static constexpr std::array<std::string_view, 4> kPrefixes = {"jre", "jdk", "temurin", "adoptium"};
  std::optional<fs::path> found;
  platform::walk_tree(folder, [&](const platform::WalkEntry& entry) {
    if (entry.kind != platform::EntryKind::file) return platform::WalkAction::next;
    const std::string name = detail::lower_for_search(utf8_name(entry.path));
    // Either list suffices: "jre-installer.exe" is in both, while "jdk-17.msi" passes by its
    // prefix alone.
    const bool accepted = std::find(kExact.begin(), kExact.end(), name) != kExact.end() ||
                          std::any_of(kPrefixes.begin(), kPrefixes.end(),
                                      [&](std::string_view prefix) { return name.starts_with(prefix); });
    if (!accepted) return platform::WalkAction::next;
    found = entry.path;
    // Ends the walk at the first match, so the walk's order decides between several installers.
    return platform::WalkAction::stop;
  });
  return found;
}

}  // namespace zr::settings
