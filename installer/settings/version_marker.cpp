/*
 * Reads and writes the small text file that records the installed version, and turns version texts
 * into the forms used for comparison and for display. A read picks one marker file, splits it into
 * trimmed lines, takes the version from them and falls back to "none" at each failing step. A
 * write goes to the first known file name, which reads also try first. Nothing is cached, so each
 * read looks at the disk again.
 */
#include "installer/settings/version_marker.h"

#include <system_error>
#include <vector>

#include "base/text.h"
#include "base/unicode.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/settings_file.h"
#include "platform/files.h"
#include "platform/regular_file.h"

namespace zr::settings {
namespace {

namespace fs = std::filesystem;

// Each line starts with "#", so the second pass of version_candidate skips this header.
constexpr std::string_view kMarkerHeader =
    "# ZIDURAVADURER INSTALLER VERSION FILE\n"
    "# WARNING: DO NOT CHANGE MANUALLY OR IT WILL BREAK INSTALLER UPDATE DETECTION.\n"
    "# This file is managed by the ZiduravaduRER installer.\n"
    "# Manual edits can cause missed updates, repeated installs, or repair failures.\n";
constexpr std::string_view kVersionKey = "VERSION=";
constexpr std::string_view kNoneText = "none";
// The marker is a few hundred bytes; past this it is no marker.
constexpr std::size_t kMarkerFileLimit = std::size_t{1} << 20;

bool exists_following_links(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Earlier names win. The last name is returned without a check, so the caller still has to test
// that the file exists.
fs::path chosen_marker(const fs::path& game_dir) {
  for (std::size_t i = 0; i + 1 < kVersionMarkerNames.size(); ++i) {
    fs::path candidate = game_dir / kVersionMarkerNames[i];
    if (exists_following_links(candidate)) return candidate;
  }
  return game_dir / kVersionMarkerNames.back();
}

// The views point into `text`, which must outlive them. Text ending in a newline gives one more,
// empty line.
std::vector<std::string_view> trimmed_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(base::trim(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

bool looks_like_web_page(std::string_view candidate) {
  const std::string lower = base::ascii_lower(candidate);
  if (lower.starts_with("<!doctype") || lower.starts_with("<html")) return true;
  for (std::string_view tag : {"<html", "</html", "<head", "<body"}) {
    if (lower.find(tag) != std::string::npos) return true;
  }
  return false;
}

// The first VERSION= line decides wherever it stands: "1.4" followed by "VERSION=1.5" gives 1.5.
// If its value is blank the answer is none, without trying the other lines. Only a file without
// that key falls back to its first line that is neither blank nor a "#" line.
std::optional<std::string_view> version_candidate(const std::vector<std::string_view>& lines) {
  for (auto line : lines) {
    if (line.starts_with(kVersionKey)) {
      auto rest = base::trim(line.substr(kVersionKey.size()));
      if (rest.empty()) return std::nullopt;
      return rest;
    }
  }
  for (auto line : lines) {
    if (!line.empty() && !line.starts_with("#")) return line;
  }
  return std::nullopt;
}

bool is_beta_channel(std::string_view channel) { return normalize_channel(channel) == "beta"; }

}  // namespace

std::string read_installed_version(const fs::path& game_dir) {
  const fs::path marker = chosen_marker(game_dir);
  if (!exists_following_links(marker)) return std::string(kNoneText);
  std::string content;
  if (platform::read_regular_file(marker, kMarkerFileLimit, content)) return std::string(kNoneText);
  return installed_version_from_text(content);
}

std::string installed_version_from_text(std::string_view content) {
  if (!base::is_valid_utf8(content)) return std::string(kNoneText);
  auto candidate = version_candidate(trimmed_lines(content));
  // A saved HTML page would otherwise pass its first line off as a version.
  if (!candidate || looks_like_web_page(*candidate)) return std::string(kNoneText);
  return std::string(*candidate);
}

// A blank version gives a bare "VERSION=" line, which reads back as "none".
std::string version_marker_text(std::string_view version) {
  std::string text(kMarkerHeader);
  text += kVersionKey;
  text += base::trim(version);
  text += '\n';
  return text;
}

Status write_installed_version(const fs::path& game_dir, std::string_view version) {
  if (auto made = ensure_dir(game_dir); !made.ok()) return made;
  // Through a temporary sibling: a cut write must not leave a marker that
  // reads as "none" and triggers a full reinstall.
  return platform::replace_file_contents(game_dir / kVersionMarkerNames.front(),
                                         version_marker_text(version));
}

std::string strip_beta_prefix(std::string_view text) {
  std::string_view trimmed = base::trim(text);
  if (trimmed.size() >= 5) {
    const std::string head = base::ascii_lower(trimmed.substr(0, 5));
    if (head == "beta-" || head == "beta ") return base::trim_copy(trimmed.substr(5));
  }
  return std::string(trimmed);
}

// In the beta channel "BETA-1.2" and "1.2" both become "1.2" and compare equal; in other channels
// the prefix stays and they differ.
std::string comparable_version(std::string_view version, std::string_view channel) {
  std::string_view trimmed = base::trim(version);
  if (trimmed.empty() || base::ascii_iequals(trimmed, kNoneText)) return {};
  if (is_beta_channel(channel)) return strip_beta_prefix(trimmed);
  return std::string(trimmed);
}

std::string display_version(std::string_view version, std::string_view channel) {
  std::string_view trimmed = base::trim(version);
  if (base::ascii_iequals(trimmed, kNoneText)) return std::string(kNoneText);
  if (trimmed.empty()) return {};
  if (is_beta_channel(channel)) {
    // Stripping before adding the prefix keeps it from doubling: "beta 1.2" becomes "BETA-1.2". A
    // prefix with nothing behind it shows as "none".
    const std::string bare = strip_beta_prefix(trimmed);
    if (base::is_blank(bare) || base::ascii_iequals(bare, kNoneText)) return std::string(kNoneText);
    return "BETA-" + bare;
  }
  return std::string(trimmed);
}

}  // namespace zr::settings
