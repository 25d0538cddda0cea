/*
 * Maps the JSON key names of a transfer checkpoint to field identifiers by exact comparison.
 */
#include "app/records/transfer_checkpoint.h"

namespace zr {

// Letter case counts: "lastModified" gives last_modified, but "lastmodified" and "last_modified"
// both give nullopt. An unknown key is no failure here, so the caller decides what to do with it.
std::optional<TransferCheckpointField> transfer_checkpoint_field_index(std::string_view key) {
  using F = TransferCheckpointField;
  if (key == "url") return F::url;
  if (key == "etag") return F::etag;
  if (key == "lastModified") return F::last_modified;
  if (key == "expectedLength") return F::expected_length;
  if (key == "completed") return F::completed;
  if (key == "completedRanges") return F::completed_ranges;
  return std::nullopt;
}

Result<TransferCheckpoint> transfer_checkpoint_from_json(std::string_view) { return fail("not implemented"); }
Result<CompletedRange> completed_range_from_json(json::TextReader&) { return fail("not implemented"); }
Result<std::vector<CompletedRange>> deserialize_completed_ranges(json::TextReader&) {
  return fail("not implemented");
}

}  // namespace zr
