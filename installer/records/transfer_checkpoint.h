#pragma once
// The resume record of one archive download and its strict reader, which works on
// the file's bytes so that a repeated key is refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "installer/json/text_reader.h"

namespace zr::records {

// One finished byte range, both ends included.
struct CompletedRange {
  std::uint64_t start = 0;
  std::uint64_t end_inclusive = 0;

  bool operator==(const CompletedRange&) const = default;
};

struct TransferCheckpoint {
  std::string url;
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
  std::optional<std::uint64_t> expected_length;
  std::uint64_t completed = 0;
  std::vector<CompletedRange> completed_ranges;

  bool operator==(const TransferCheckpoint&) const = default;
};

enum class TransferCheckpointField { url, etag, last_modified, expected_length, completed, completed_ranges };

// The field an object key names ("url", "etag", "lastModified", "expectedLength",
// "completed", "completedRanges"; exact and case-sensitive), or none for any other key.
std::optional<TransferCheckpointField> transfer_checkpoint_field_index(std::string_view key);

// Reads the whole checkpoint text: an object or the positional array, nothing but
// white space after it.
Result<TransferCheckpoint> transfer_checkpoint_from_json(std::string_view bytes);

// Reads one range at the reader's position (white space skipped) and leaves the
// reader just after it.
Result<CompletedRange> completed_range_from_json(json::TextReader& reader);

// Reads the JSON array of ranges at the reader's position, up to its closing bracket.
Result<std::vector<CompletedRange>> deserialize_completed_ranges(json::TextReader& reader);

}  // namespace zr::records
