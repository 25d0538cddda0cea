/*
 * Reads a download checkpoint straight from its JSON text with a forward-moving TextReader. The
 * entry point peeks at the opening character and picks the object or the array reader; both fill
 * the record through read_field, which passes the ranges on to their own array reader. Each range
 * again has an object and an array form. The loops share one protocol: open or next tells whether
 * another element follows, and its value must then be consumed before next is called again. The
 * first failure ends the read and is returned to the caller.
 */
#include "installer/records/transfer_checkpoint.h"

#include <array>

#include "installer/json/reader.h"

namespace zr::records {
namespace {

using json::TextReader;

constexpr std::string_view kCheckpointLengthExpectation = "struct TransferCheckpoint with 6 elements";
// The order must match TransferCheckpointField, because a position in this table is cast to the
// enum and also indexes the seen flags: "completed" is at 4, as is the enumerator.
constexpr std::array<std::string_view, 6> kCheckpointKeys = {
    "url", "etag", "lastModified", "expectedLength", "completed", "completedRanges"};

// Takes the finished read by value so that its content can be moved out; a failed read leaves the
// target untouched and passes its failure on.
template <class T>
Status assign(T& target, Result<T> read) {
  if (!read.ok()) return std::move(read).take_failure();
  target = std::move(read).value();
  return {};
}

Result<std::optional<std::string>> read_optional_text(TextReader& reader) {
  auto null = reader.read_null();
  if (!null.ok()) return std::move(null).take_failure();
  // True means a null was read, which gives the same empty optional as a key left out. Otherwise
  // the value is still to be read, and it has to be a string.
  if (null.value()) return std::optional<std::string>{};
  auto text = reader.read_string();
  if (!text.ok()) return std::move(text).take_failure();
  return std::optional<std::string>(std::move(text).value());
}

Result<std::optional<std::uint64_t>> read_optional_u64(TextReader& reader) {
  auto null = reader.read_null();
  if (!null.ok()) return std::move(null).take_failure();
  if (null.value()) return std::optional<std::uint64_t>{};
  auto number = reader.read_u64();
  if (!number.ok()) return std::move(number).take_failure();
  return std::optional<std::uint64_t>(number.value());
}

// Consumes one value for the given field. Both checkpoint forms come through here, so a field's
// type rule is the same whether it was found by key or by position.
Status read_field(TextReader& reader, TransferCheckpointField field, TransferCheckpoint& out) {
  using F = TransferCheckpointField;
  switch (field) {
    case F::url:
      return assign(out.url, reader.read_string());
    case F::etag:
      return assign(out.etag, read_optional_text(reader));
    case F::last_modified:
      return assign(out.last_modified, read_optional_text(reader));
    case F::expected_length:
      return assign(out.expected_length, read_optional_u64(reader));
    case F::completed:
      return assign(out.completed, reader.read_u64());
    case F::completed_ranges:
      return assign(out.completed_ranges, deserialize_completed_ranges(reader));
  }
  return {};
}

Result<TransferCheckpoint> checkpoint_from_object(TextReader& reader) {
  TransferCheckpoint checkpoint;
  std::array<bool, 6> seen{};
  auto more = reader.open('}');
  while (more.ok() && more.value()) {
    auto key = reader.read_key();
    if (!key.ok()) return std::move(key).take_failure();
    auto field = transfer_checkpoint_field_index(key.value());
    if (!field) {
      // The value of an unknown key must still be consumed, or next would find the reader in front
      // of it instead of behind it.
      if (auto s = reader.skip_value(); !s.ok()) return std::move(s).take_failure();
    } else {
      const auto id = static_cast<std::size_t>(*field);
      // Tested before the value is read, so a second "url" is refused even when both values are
      // equal. Unknown keys have no flag and may repeat.
      if (seen[id]) return fail(reader.error_at(json::duplicate_field(kCheckpointKeys[id])));
      seen[id] = true;
      if (auto s = read_field(reader, *field, checkpoint); !s.ok()) return std::move(s).take_failure();
    }
    more = reader.next('}');
  }
  // The loop stops on a reader failure as well as on the closing brace, so the failure has to be
  // ruled out before missing fields are reported.
  if (!more.ok()) return std::move(more).take_failure();
  // Index 0 is url and 4 is completed, the two fields an object must have; the others keep their
  // defaults when absent.
  if (!seen[0]) return fail(reader.error_at(json::missing_field("url")));
  if (!seen[4]) return fail(reader.error_at(json::missing_field("completed")));
  return checkpoint;
}

Result<TransferCheckpoint> checkpoint_from_array(TextReader& reader) {
  using F = TransferCheckpointField;
  constexpr std::array<F, 6> kOrder = {
      F::url, F::etag, F::last_modified, F::expected_length, F::completed, F::completed_ranges};
  TransferCheckpoint checkpoint;
  auto more = reader.open(']');
  for (std::size_t i = 0; i < kOrder.size(); ++i) {
    // The opening bracket already answered for element 0; from element 1 on, next has to step over
    // the separator.
    if (i > 0) more = reader.next(']');
    if (!more.ok()) return std::move(more).take_failure();
    // Here i is the number of elements read so far. ["u", null, null, 10] ends at i = 4 and fails
    // with length 4; with a fifth element the array ends at i = 5 and is accepted with no ranges.
    if (!more.value()) {
      // The ranges may be left out; every other position is required.
      if (i == 5) return checkpoint;
      return fail(reader.error_at(json::invalid_length(i, kCheckpointLengthExpectation)));
    }
    if (auto s = read_field(reader, kOrder[i], checkpoint); !s.ok()) return std::move(s).take_failure();
  }
  // After six elements the closing bracket must follow; a seventh is refused without being read.
  more = reader.next(']');
  if (!more.ok()) return std::move(more).take_failure();
  if (more.value()) return fail(reader.error_at("trailing characters"));
  return checkpoint;
}

Result<CompletedRange> range_from_object(TextReader& reader) {
  CompletedRange range;
  bool has_start = false;
  bool has_end = false;
  auto more = reader.open('}');
  while (more.ok() && more.value()) {
    auto key = reader.read_key();
    if (!key.ok()) return std::move(key).take_failure();
    if (key.value() == "start" || key.value() == "endInclusive") {
      const bool is_start = key.value() == "start";
      // Binds to the flag of the key at hand, so one duplicate check serves both ends of the
      // range.
      bool& seen = is_start ? has_start : has_end;
      if (seen) return fail(reader.error_at(json::duplicate_field(key.value())));
      seen = true;
      if (auto s = assign(is_start ? range.start : range.end_inclusive, reader.read_u64()); !s.ok())
        return std::move(s).take_failure();
    } else if (auto s = reader.skip_value(); !s.ok()) {
      return std::move(s).take_failure();
    }
    more = reader.next('}');
  }
  if (!more.ok()) return std::move(more).take_failure();
  if (!has_start) return fail(reader.error_at(json::missing_field("start")));
  if (!has_end) return fail(reader.error_at(json::missing_field("endInclusive")));
  return range;
}

Result<CompletedRange> range_from_array(TextReader& reader) {
  constexpr std::string_view kExpectation = "struct CompletedRange with 2 elements";
  CompletedRange range;
  auto more = reader.open(']');
  for (std::size_t i = 0; i < 2; ++i) {
    if (i > 0) more = reader.next(']');
    if (!more.ok()) return std::move(more).take_failure();
    // [5] stops at i = 1 and is reported with length 1; unlike the checkpoint array, this one has
    // no optional position.
    if (!more.value()) return fail(reader.error_at(json::invalid_length(i, kExpectation)));
    if (auto s = assign(i == 0 ? range.start : range.end_inclusive, reader.read_u64()); !s.ok()) {
      return std::move(s).take_failure();
    }
  }
  more = reader.next(']');
  if (!more.ok()) return std::move(more).take_failure();
  if (more.value()) return fail(reader.error_at("trailing characters"));
  return range;
}

}  // namespace

std::optional<TransferCheckpointField> transfer_checkpoint_field_index(std::string_view key) {
  for (std::size_t i = 0; i < kCheckpointKeys.size(); ++i) {
    if (kCheckpointKeys[i] == key) return static_cast<TransferCheckpointField>(i);
  }
  return std::nullopt;
}

Result<TransferCheckpoint> transfer_checkpoint_from_json(std::string_view bytes) {
  TextReader reader(bytes);
  auto c = reader.peek();
  // The result needs some value before the branches; both reading branches replace it, and the
  // third returns without using it.
  Result<TransferCheckpoint> checkpoint = fail("");
  if (c == '{') {
    checkpoint = checkpoint_from_object(reader);
  } else if (c == '[') {
    checkpoint = checkpoint_from_array(reader);
  } else {
    return fail(reader.invalid_type_here("struct TransferCheckpoint"));
  }
  if (!checkpoint.ok()) return checkpoint;
  // Runs after a successful read, so an earlier failure is not replaced by one about leftover
  // text.
  if (auto end = reader.expect_end(); !end.ok()) return std::move(end).take_failure();
  return checkpoint;
}

Result<CompletedRange> completed_range_from_json(json::TextReader& reader) {
  auto c = reader.peek();
  if (c == '{') return range_from_object(reader);
  if (c == '[') return range_from_array(reader);
  return fail(reader.invalid_type_here("struct CompletedRange"));
}

// Ranges keep the order of the text and are neither sorted nor merged here; an empty array gives
// an empty vector. One bad range fails the whole list.
Result<std::vector<CompletedRange>> deserialize_completed_ranges(json::TextReader& reader) {
  if (reader.peek() != '[') return fail(reader.invalid_type_here("a sequence"));
  std::vector<CompletedRange> ranges;
  auto more = reader.open(']');
  while (more.ok() && more.value()) {
    auto range = completed_range_from_json(reader);
    if (!range.ok()) return std::move(range).take_failure();
    ranges.push_back(range.value());
    more = reader.next(']');
  }
  if (!more.ok()) return std::move(more).take_failure();
  return ranges;
}

}  // namespace zr::records
