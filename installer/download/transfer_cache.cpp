/*
 * Keeps the on-disk state of a download between attempts. Each URL maps to a folder of its own,
 * holding the part file, a JSON checkpoint and, for parallel downloads, segment files. Checkpoints
 * are turned into text by hand and replaced through a temporary file, and the discard functions
 * clear the folder's files when they may no longer be reused. No state is held in memory, so the
 * file names are what ties the functions together.
 */
#include "installer/download/transfer_cache.h"

#include <fmt/format.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/text.h"
#include "installer/download/messages.h"
#include "installer/download/transfer_key.h"
#include "platform/dir_walk.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/path_arg.h"
#include "platform/user_dirs.h"

namespace zr::download {

namespace fs = std::filesystem;

std::optional<fs::path> downloads_dir() {
  // Both per-user folders must be known, as on the system the layout comes from.
  auto local = platform::user_cache_dir();
  // Only its presence matters; the path is built from the cache folder alone. An empty cache
  // folder is refused because it would make the result a relative path.
  auto roaming = platform::roaming_data_dir();
  if (!local || !roaming || local->empty()) return std::nullopt;
  return *local / "ZiduravaduRER" / "ZiduravaduRER" / "cache" / "downloads";
}

TransferResult<TransferPaths> transfer_paths(std::string_view url) {
  auto base = downloads_dir();
  if (!base) return TransferError{TransferError::Kind::permanent, std::string(msg::kCacheUnavailable)};
  TransferPaths paths;
  // The same URL gives the same folder each time, which is how a later run finds the earlier part
  // file.
  paths.dir = *base / transfer_key(url);
  paths.part_path = paths.dir / "archive.part";
  paths.checkpoint_path = paths.dir / "checkpoint.json";
  return paths;
}

std::optional<records::TransferCheckpoint> load_checkpoint(const fs::path& path) {
  auto bytes = platform::read_whole_file(path);
  if (!bytes.ok()) return std::nullopt;
  auto checkpoint = records::transfer_checkpoint_from_json(*bytes);
  if (!checkpoint.ok()) return std::nullopt;
  return std::move(checkpoint).value();
}

namespace {

// Returns the text with its quotes and escapes. The strict handler throws on invalid UTF-8, which
// checkpoint_text catches and turns into a failed result.
std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

template <class T>
std::string optional_value(const std::optional<T>& value) {
  if (!value) return "null";
  if constexpr (std::is_same_v<T, std::string>) {
    return json_string(*value);
  } else {
    return std::to_string(*value);
  }
}

}  // namespace

// Lays the JSON out by hand, which fixes the order of the fields and the spacing. Text values must
// go through json_string, or a quote in a URL or etag would break the file.
Result<std::string> checkpoint_text(const records::TransferCheckpoint& c) {
  std::string out;
  try {
    out += "{\n";
    out += fmt::format("  \"url\": {},\n", json_string(c.url));
    out += fmt::format("  \"etag\": {},\n", optional_value(c.etag));
    out += fmt::format("  \"lastModified\": {},\n", optional_value(c.last_modified));
    out += fmt::format("  \"expectedLength\": {},\n", optional_value(c.expected_length));
    out += fmt::format("  \"completed\": {},\n", c.completed);
    if (c.completed_ranges.empty()) {
      out += "  \"completedRanges\": []\n";
    } else {
      out += "  \"completedRanges\": [\n";
      for (size_t i = 0; i < c.completed_ranges.size(); ++i) {
        const auto& r = c.completed_ranges[i];
        // Doubled braces are literal ones in the format string. The comma follows all but the last
        // range: with two ranges, i = 0 gets one and i = 1 does not.
        out += fmt::format("    {{\n      \"start\": {},\n      \"endInclusive\": {}\n    }}{}\n", r.start,
                           r.end_inclusive, i + 1 < c.completed_ranges.size() ? "," : "");
      }
      out += "  ]\n";
    }
    out += "}";
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  return out;
}

namespace {

TransferError transient(std::string text) { return {TransferError::Kind::transient, std::move(text)}; }

Status write_bytes(const fs::path& path, std::string_view bytes) {
  int fd = platform::open_fd(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return fail(base::os_error_text(errno));
  if (platform::write_all_fd(fd, bytes.data(), bytes.size()) != 0) {
    // Saved first, because closing the file may overwrite errno.
    int err = errno;
    platform::close_fd(fd);
    return fail(base::os_error_text(err));
  }
  // Closing can report a write error that came late; ignoring it would let save_checkpoint rename
  // an incomplete file into place.
  if (platform::close_fd(fd) != 0) return fail(base::os_error_text(errno));
  return {};
}

}  // namespace

// File system errors are transient, while a path without a parent or text that cannot be encoded
// is permanent, since trying again would not change it. The old checkpoint stays untouched until
// the final rename.
TransferStatus save_checkpoint(const fs::path& path, const records::TransferCheckpoint& checkpoint) {
  fs::path parent = path.parent_path();
  if (parent.empty()) {
    return TransferError{TransferError::Kind::permanent, std::string(msg::kCheckpointNoParent)};
  }
  std::error_code ec;
  fs::create_directories(platform::long_form(parent), ec);
  if (ec) return transient(base::os_error_text(ec));
  auto text = checkpoint_text(checkpoint);
  if (!text.ok()) return TransferError{TransferError::Kind::permanent, text.error()};
  fs::path temporary = path;
  // Turns "checkpoint.json" into "checkpoint.json.tmp" in the same folder, so the rename does not
  // cross file systems. The next save truncates one left by a failure.
  temporary.replace_extension("json.tmp");
  if (auto s = write_bytes(temporary, *text); !s.ok()) return transient(s.error());
  fs::rename(platform::long_form(temporary), platform::long_form(path), ec);
  if (ec) return transient(base::os_error_text(ec));
  return {};
}

void discard_transfer_cache(const TransferPaths& paths, SegmentFiles segments) {
  std::error_code ec;
  fs::remove(platform::long_form(paths.part_path), ec);
  fs::remove(platform::long_form(paths.checkpoint_path), ec);
  // Keeping the segments also keeps a ".merging" file.
  if (segments == SegmentFiles::keep) return;
  // Segments of an older release must never be merged into a new one.
  remove_segment_files(paths);
}

void remove_segment_files(const TransferPaths& paths) {
  std::error_code ec;
  fs::path merging = paths.part_path;
  // Must match the suffix SegmentMerger uses for its merging file.
  merging += ".merging";
  fs::remove(platform::long_form(merging), ec);
  std::string prefix = platform::path_arg(paths.part_path.filename()) + ".seg";
  // The platform's walk, not directory_iterator: the latter lists nothing in a
  // folder past MAX_PATH on Windows, which would leave an older release's segments.
  std::vector<fs::path> segments;
  platform::walk_tree(paths.dir, [&](const platform::WalkEntry& entry) {
    if (entry.kind == platform::EntryKind::directory) return platform::WalkAction::skip_children;
    std::string name = platform::path_arg(entry.path.filename());
    // Accepts "archive.part.seg3" but not "archive.part.seg" or "archive.part.seg3.bak". Going by
    // pattern rather than by a count also finds segments of an attempt that used more workers.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
      segments.push_back(entry.path);
    }
    return platform::WalkAction::next;
  });
  // Deleted only after the walk, so the folder does not change while it is being listed.
  for (const auto& segment : segments) {
    std::error_code remove_ec;
    fs::remove(platform::long_form(segment), remove_ec);
  }
}

}  // namespace zr::download
