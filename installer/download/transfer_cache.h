#pragma once
// The per-URL download cache: the folder of each URL, its part file and the
// checkpoint that says which source the part belongs to.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/download/transfer_error.h"
#include "installer/records/transfer_checkpoint.h"

namespace zr::download {

struct TransferPaths {
  std::filesystem::path dir;
  std::filesystem::path part_path;
  std::filesystem::path checkpoint_path;
};

// The downloads folder of the application cache, or none when the per-user folders are unknown.
std::optional<std::filesystem::path> downloads_dir();

// Paths of the URL's transfer folder; creates nothing. Permanent("Application
// cache directory unavailable") when the cache folder is unknown.
TransferResult<TransferPaths> transfer_paths(std::string_view url);

// The checkpoint at `path`, or none when it is missing, unreadable or refused.
std::optional<records::TransferCheckpoint> load_checkpoint(const std::filesystem::path& path);

// The exact file text of a checkpoint (two-space pretty layout, no final newline).
Result<std::string> checkpoint_text(const records::TransferCheckpoint& checkpoint);

// Writes the checkpoint through "checkpoint.json.tmp" and a rename (not flushed).
TransferStatus save_checkpoint(const std::filesystem::path& path,
                               const records::TransferCheckpoint& checkpoint);

enum class SegmentFiles { remove, keep };

// Deletes the part file, the checkpoint and (unless kept) the segment files of
// the transfer; every failure is ignored.
void discard_transfer_cache(const TransferPaths& paths, SegmentFiles segments = SegmentFiles::remove);

// Deletes the segment files of a segmented download (and a merge in progress); failures are ignored.
void remove_segment_files(const TransferPaths& paths);

}  // namespace zr::download
