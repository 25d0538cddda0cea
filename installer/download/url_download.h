#pragma once
// One source URL of the archive download step: the probe, the cache decision,
// the attempts with their retries, and the streaming of a response into the
// cache's part file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "installer/download/download_step.h"
#include "installer/download/http_client.h"
#include "installer/download/transfer_cache.h"
#include "installer/download/transfer_error.h"
#include "installer/download/validators.h"
#include "installer/records/transfer_checkpoint.h"
#include "installer/run/run_error.h"
#include "platform/file_lock.h"

namespace zr::download {

// What a 2xx HEAD answer said about the source; an error page says nothing.
struct SourceProbe {
  std::optional<std::uint64_t> expected_length;
  bool accepts_ranges = false;
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
  bool strong_date = false;  // the answer's Date makes last_modified a strong validator
  bool encoded = false;      // a content coding: the length is not the archive's own

  Validators validators() const { return {etag, last_modified, strong_date, expected_length}; }
};

// The probe of a HEAD answer; empty for a status outside 200 to 299.
SourceProbe probe_from(const HttpResponse& response);

// The validators a checkpoint holds for its part file (a stored date is always a strong one).
Validators checkpoint_validators(const records::TransferCheckpoint& checkpoint);
// Stores the validators of the response that produces the part file's bytes.
void store_validators(records::TransferCheckpoint& checkpoint, const Validators& v);

// Notes beside a downloaded archive the release it is (the run's online
// version), for a retry that installs from this copy.
void note_release(const run::RunContext& ctx, const std::filesystem::path& archive);

// Sets the context's archive path and its resume key, and saves the record.
void record_archive_path(run::RunContext& ctx, const std::filesystem::path& target);

class UrlDownload {
 public:
  UrlDownload(run::RunContext& ctx, const HttpClient& client, std::string url, std::filesystem::path target,
              const DownloadOptions& options)
      : ctx_(ctx), client_(client), url_(std::move(url)), target_(std::move(target)), options_(options) {}
  UrlDownload(const UrlDownload&) = delete;
  UrlDownload& operator=(const UrlDownload&) = delete;
  ~UrlDownload();

  // A result when the step ends here (success, cancel, or a failure of the whole
  // step); none when the URL was given up, with `last_error` updated.
  std::optional<run::StepResult> run(std::string& last_error);

 private:
  void take_transfer_folder();
  bool prepare_cache();
  Status attempt();
  Status finish_part(const std::string& move_error_format);
  Result<HttpResponse> get(std::optional<std::uint64_t> from);
  Status stream(HttpResponse& response, bool valid_resume, std::optional<std::uint64_t> total);
  Status segmented(std::uint64_t total, const Validators& source);
  bool valid_resume_of(const HttpResponse& response, std::uint64_t from) const;
  std::optional<std::uint64_t> resume_total() const;
  std::optional<run::StepResult> settle(const TransferError& error, std::string& last_error);
  void save_progress_checkpoint();
  Interrupt interrupt() const;
  // Space checks against what the user may still write, less the reserve.
  std::optional<std::filesystem::path> short_of_room(std::uint64_t bytes) const;
  std::uint64_t spare_bytes() const;
  std::optional<std::uint64_t> body_bound(const HttpResponse& response, bool valid_resume,
                                          std::optional<std::uint64_t> total) const;
  Status out_of_space(const std::filesystem::path& where);
  bool part_resumable() const;

  run::RunContext& ctx_;
  const HttpClient& client_;
  std::string url_;
  std::filesystem::path target_;
  const DownloadOptions& options_;
  SourceProbe probe_;
  TransferPaths paths_;
  records::TransferCheckpoint checkpoint_;
  std::optional<run::StepResult> step_end_;
  bool no_space_ = false;  // an attempt found the disk full: no other URL can do better
  // The transfer folder is held under its lock for the whole download; a
  // folder held by another copy of the program is left to it for one of our own.
  platform::LockedFile folder_lock_;
  bool own_folder_ = false;
};

}  // namespace zr::download
