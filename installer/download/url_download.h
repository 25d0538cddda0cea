#pragma once
// One source URL of the archive download step: the probe, the cache decision,
// the attempts with their retries, and the streaming of a response into the
// cache's part file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "installer/records/transfer_checkpoint.h"
#include "installer/download/download_step.h"
#include "installer/download/http_client.h"
#include "installer/download/transfer_cache.h"
#include "installer/run/run_error.h"

namespace zr::download {

// What the HEAD answer said about the source (any status counts).
struct SourceProbe {
  std::optional<std::uint64_t> expected_length;
  bool accepts_ranges = false;
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
};

SourceProbe probe_from(const HttpResponse& response);

// Sets the context's archive path and its resume key, and saves the record.
void record_archive_path(engine::RunContext& ctx, const std::filesystem::path& target);

class UrlDownload {
 public:
  UrlDownload(engine::RunContext& ctx, const HttpClient& client, std::string url, std::filesystem::path target,
              const DownloadOptions& options)
      : ctx_(ctx), client_(client), url_(std::move(url)), target_(std::move(target)), options_(options) {}

  // A result when the step ends here (success, cancel, or a failure of the whole
  // step); none when the URL was given up, with `last_error` updated.
  std::optional<engine::StepResult> run(std::string& last_error);

 private:
  bool prepare_cache();
  Status attempt();
  Status finish_part(const std::string& move_error_format);
  Result<HttpResponse> get(std::optional<std::uint64_t> from);
  Status stream(HttpResponse& response, bool valid_resume, std::optional<std::uint64_t> total);
  std::optional<engine::StepResult> settle(const TransferError& error, std::string& last_error);
  void save_progress_checkpoint();
  Interrupt interrupt() const;

  engine::RunContext& ctx_;
  const HttpClient& client_;
  std::string url_;
  std::filesystem::path target_;
  const DownloadOptions& options_;
  SourceProbe probe_;
  TransferPaths paths_;
  TransferCheckpoint checkpoint_;
  // The validators of the cached bytes, sent in If-Range when resuming.
  std::optional<std::string> cached_etag_;
  std::optional<std::string> cached_last_modified_;
  std::optional<engine::StepResult> step_end_;
};

}  // namespace zr::download
