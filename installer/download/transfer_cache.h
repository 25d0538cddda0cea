#pragma once
// The per-URL download cache: the part file, the checkpoint that says which
// source it belongs to, the failure classes that drive the retries, and two
// small helpers of the download step (resume-range check, cancellable wait).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/host/cancel_token.h"
#include "installer/records/transfer_checkpoint.h"
#include "installer/run/run_error.h"

namespace zr::download {

struct TransferError {
  enum class Kind { cancelled, transient, permanent, restart };
  Kind kind = Kind::transient;
  std::string text;  // empty for Cancelled

  static TransferError cancelled() { return {Kind::cancelled, {}}; }
  bool operator==(const TransferError&) const = default;
};

// Success (a value, or nothing for void) or a TransferError.
template <class T>
using TransferResult = base::Result<T, TransferError>;
using TransferStatus = TransferResult<void>;

struct TransferPaths {
  std::filesystem::path dir;
  std::filesystem::path part_path;
  std::filesystem::path checkpoint_path;
};

// 64 lowercase hex digits of the SHA-256 of the URL's bytes.
std::string transfer_key(std::string_view url);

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

// Decides a failed attempt by its words.
TransferError classify_failure(std::string_view text);

// Failed(the text), or Failed("Cancelled by user") for Cancelled; never the Cancelled RunError.
run::RunError run_error_from_transfer(const TransferError& error);

// True when a resumed response's Content-Range starts at `start` ("bytes S-E/...").
bool validate_content_range(std::optional<std::string_view> value, std::uint64_t start);

// Sleeps `delay` in slices of at most 50 ms; Cancelled as soon as the token is seen set.
TransferStatus wait_cancellable(const host::CancelToken& token, std::chrono::milliseconds delay);

}  // namespace zr::download
