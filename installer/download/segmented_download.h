#pragma once
// The accelerated mode of the archive download: 2 to 8 ranged GETs in
// parallel, each into its own segment file beside the part file (kept across
// failures, so a later attempt resumes each one), joined in order at the end.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/download/http_client.h"
#include "installer/download/validators.h"

namespace zr::run {
struct RunContext;
}

namespace zr::download {

struct SegmentBounds {
  std::uint64_t start = 0;
  std::uint64_t end_inclusive = 0;
  bool empty = false;  // starts at or past the end of the file

  bool operator==(const SegmentBounds&) const = default;
};

// Logical processors (4 when unknown), at least 2, capped by the file's size.
unsigned segment_worker_count(std::uint64_t total, unsigned logical_processors);

// ceil(total / count) bytes per segment; the last one ends at total - 1.
std::vector<SegmentBounds> segment_bounds(std::uint64_t total, unsigned count);

// "<part file name>.seg<i>" beside the part file.
std::vector<std::filesystem::path> segment_paths(const std::filesystem::path& part_path, unsigned count);

// The logical processor count this machine reports, 0 when unknown.
unsigned logical_processor_count();

// Fetches the file in parallel ranges into `part_path`. Every range asks for the
// release `source` names (If-Range with its strong validator) and every answer
// is checked against it. Fails with one text; "Cancelled by user" when the run
// is being cancelled. Segment files stay on failure for the next attempt, except
// when the source changed; they are deleted after a successful merge.
Status segmented_download(run::RunContext& ctx, const HttpClient& client, const std::string& url,
                          const std::filesystem::path& part_path, std::uint64_t total,
                          const Validators& source);

// Deletes each path in order, ignoring every error.
void remove_files_quietly(const std::vector<std::filesystem::path>& paths);

}  // namespace zr::download
