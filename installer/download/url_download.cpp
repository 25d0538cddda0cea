#include "installer/download/url_download.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/saturating.h"
#include "base/text.h"
#include "installer/download/archive_payload.h"
#include "installer/download/buffered_file.h"
#include "installer/download/messages.h"
#include "installer/download/progress_throttle.h"
#include "installer/download/segmented_download.h"
#include "installer/run/reporting.h"
#include "installer/run/run_context.h"
#include "installer/settings/file_ops.h"
#include "platform/fd_io.h"
#include "platform/free_space.h"
#include "platform/path_arg.h"
#include "platform/process_identity.h"

namespace zr::download {

namespace fs = std::filesystem;
using run::RunError;
using run::StepResult;
using Kind = TransferError::Kind;

namespace {

constexpr std::uint64_t kSegmentedMinimum = 4ull * 1024 * 1024;
// Gathers small chunks into writes of the size the transport hands over
// whole; larger buffers cost far more CPU per byte in the page-cache copy.
constexpr size_t kWriteBuffer = size_t{64} * 1024;
constexpr auto kUnknownTotalInterval = std::chrono::milliseconds(160);

template <class... Args>
std::string format(std::string_view pattern, Args&&... args) {
  return fmt::format(fmt::runtime(pattern), std::forward<Args>(args)...);
}

bool says_bytes(const std::optional<std::string>& accept_ranges) {
  return accept_ranges && base::ascii_lower(*accept_ranges).find("bytes") != std::string::npos;
}

// A body the transport decodes: its announced length is not the archive's.
bool has_content_coding(const HttpResponse& response) {
  auto encoding = response.header("content-encoding");
  return encoding && !base::trim(*encoding).empty() &&
         !base::ascii_iequals(base::trim(*encoding), "identity");
}

std::uint8_t capped_percent(std::uint64_t done, std::uint64_t total) {
  return static_cast<std::uint8_t>(
      std::min<std::uint64_t>(done * 100 / std::max<std::uint64_t>(total, 1), 99));
}

}  // namespace

SourceProbe probe_from(const HttpResponse& response) {
  SourceProbe probe;
  // An error page describes itself, not the archive.
  if (response.status() < 200 || response.status() > 299) return probe;
  if (auto length = response.header("content-length")) probe.expected_length = parse_unsigned(*length);
  probe.accepts_ranges = says_bytes(response.header("accept-ranges"));
  probe.etag = response.header("etag");
  probe.last_modified = response.header("last-modified");
  probe.encoded = has_content_coding(response);
  if (probe.last_modified) {
    auto date = response.header("date");
    probe.strong_date =
        is_strong_date(*probe.last_modified, date ? std::optional<std::string_view>(*date) : std::nullopt);
  }
  return probe;
}

Validators checkpoint_validators(const records::TransferCheckpoint& checkpoint) {
  return {checkpoint.etag, checkpoint.last_modified, checkpoint.last_modified.has_value(),
          checkpoint.expected_length};
}

void store_validators(records::TransferCheckpoint& checkpoint, const Validators& v) {
  checkpoint.etag = v.etag;
  // Only a strong date is kept, so a stored date can always stand in If-Range.
  checkpoint.last_modified = v.strong_date ? v.last_modified : std::nullopt;
  checkpoint.expected_length = v.length;
}

Interrupt UrlDownload::interrupt() const {
  host::CancelToken token = ctx_.inputs.cancel_token;
  return [token] { return token.is_cancelled(); };
}

std::optional<run::StepResult> UrlDownload::run(std::string& last_error) {
  if (ctx_.inputs.cancel_token.is_cancelled()) return run::StepResult(run::RunError::cancelled());
  run::log_line(ctx_, format(msg::kDownloadingFrom, url_without_password(url_)));
  if (auto head = client_.send("HEAD", url_, {}, interrupt()); head.ok()) probe_ = probe_from(head.value());

  const auto& length = probe_.expected_length;
  auto paths = transfer_paths(url_);
  if (!paths.ok()) return run::StepResult(run_error_from_transfer(paths.error()));
  paths_ = paths.value();
  take_transfer_folder();
  if (auto short_at = length ? short_of_room(*length) : std::nullopt) {
    run::log_line(ctx_, msg::kNoSpace);
    last_error = format(msg::kNoSpaceIn, base::path_text(*short_at));
    return std::nullopt;
  }
  if (!prepare_cache()) return std::move(step_end_);

  for (std::size_t retries = 0;;) {
    Status outcome = attempt();
    if (outcome.ok()) {
      std::error_code ec;
      fs::remove(platform::long_form(paths_.checkpoint_path), ec);
      remove_segment_files(paths_);
      note_release(ctx_, target_);
      record_archive_path(ctx_, target_);
      run::log_line(ctx_, format(msg::kDownloadedTo, base::path_text(target_)));
      run::emit_progress(ctx_, "progress", 2, msg::kDownloadComplete, 100,
                         run::overall_progress(ctx_.total_steps, 2, 100));
      return run::StepResult();
    }
    if (no_space_) {
      // Every source writes to this same disk: the step ends here, and the
      // bytes that filled it go, so the disk is not left full.
      discard_transfer_cache(paths_);
      last_error = outcome.error();
      run::log_line(ctx_, format(msg::kUrlFailed, url_without_password(url_), last_error));
      return run::StepResult(run::RunError::failed(format(msg::kAllFailed, last_error)));
    }
    TransferError error = classify_failure(outcome.error());
    const auto& waits = options_.retry.waits;
    if (error.kind == Kind::transient && retries < waits.size()) {
      const auto wait = waits[retries];
      ++retries;
      run::log_line(ctx_, format(msg::kRetrying, retries, waits.size()));
      run::emit_progress(ctx_, "progress", 2, msg::kReconnecting, std::nullopt,
                         run::overall_progress(ctx_.total_steps, 2, 0), std::nullopt, length, std::nullopt,
                         static_cast<std::uint8_t>(std::min<std::size_t>(retries, 255)));
      if (wait_cancellable(ctx_.inputs.cancel_token, wait).ok()) continue;
      error = TransferError::cancelled();
    }
    return settle(error, last_error);
  }
}

void UrlDownload::take_transfer_folder() {
  auto lock_in = [this] {
    (void)settings::ensure_dir(platform::long_form(paths_.dir));
    return platform::lock_file(paths_.dir / "transfer.lock");
  };
  auto attempt = lock_in();
  if (attempt.outcome == platform::LockAttempt::Outcome::held) {
    // Another copy of the program downloads this URL (into another game folder):
    // its part file is not ours to append to, nor to delete.
    run::log_line(ctx_, msg::kTransferFolderBusy);
    std::random_device entropy;
    std::string name = fmt::format("{}-{}-{:08x}", platform::path_arg(paths_.dir.filename()),
                                   platform::current_process().pid, static_cast<std::uint32_t>(entropy()));
    paths_.dir = paths_.dir.parent_path() / base::path_from_utf8(name);
    paths_.part_path = paths_.dir / "archive.part";
    paths_.checkpoint_path = paths_.dir / "checkpoint.json";
    own_folder_ = true;
    attempt = lock_in();
  }
  // A file system without locks, or a lock file that cannot be made, does not stop the download.
  if (attempt.outcome == platform::LockAttempt::Outcome::taken) folder_lock_ = std::move(attempt.file);
}

UrlDownload::~UrlDownload() {
  folder_lock_.close();
  if (!own_folder_) return;
  // No later run looks into a folder of this run's own.
  std::error_code ec;
  fs::remove_all(platform::long_form(paths_.dir), ec);
}

bool UrlDownload::prepare_cache() {
  auto loaded = load_checkpoint(paths_.checkpoint_path);
  std::uint64_t part = file_size_or_zero(paths_.part_path);
  bool trusted = loaded && loaded->url == url_;
  checkpoint_ = trusted ? std::move(*loaded)
                        : records::TransferCheckpoint{url_, std::nullopt, std::nullopt, std::nullopt, 0, {}};
  checkpoint_.completed = part;

  const auto& p = probe_;
  const auto& c = checkpoint_;
  bool changed = (c.expected_length && p.expected_length && *c.expected_length != *p.expected_length) ||
                 (p.etag && c.etag && *p.etag != *c.etag) ||
                 (!c.etag && p.last_modified && c.last_modified && *p.last_modified != *c.last_modified);
  Validators stored = checkpoint_validators(c);
  // Bytes are only continued under a validator stored with them; a complete
  // part file (and segments) only when the probe names the same release.
  bool resumable = trusted && if_range_value(stored).has_value();
  bool confirmed = resumable && confirms(stored, p.validators());
  auto known = p.expected_length ? p.expected_length : c.expected_length;
  bool complete = known && part >= *known;
  if (changed || (part > 0 && !resumable) || (complete && part == p.expected_length && !confirmed)) {
    discard_transfer_cache(paths_);
    checkpoint_ = records::TransferCheckpoint{url_, std::nullopt, std::nullopt, std::nullopt, 0, {}};
  } else if (complete) {
    run::log_line(ctx_, msg::kCachedComplete);
  } else if (part > 0) {
    run::log_line(ctx_, format(msg::kResumingFrom, part));
    std::optional<std::uint8_t> percent;
    if (p.expected_length) percent = capped_percent(part, *p.expected_length);
    run::emit_progress(ctx_, "progress", 2, msg::kResumingStatus, percent, std::nullopt, part,
                       p.expected_length, true);
  } else {
    // An empty part file: only segments of the probed release may stay for the segmented mode.
    discard_transfer_cache(paths_, confirmed ? SegmentFiles::keep : SegmentFiles::remove);
    if (!confirmed)
      checkpoint_ = records::TransferCheckpoint{url_, std::nullopt, std::nullopt, std::nullopt, 0, {}};
    checkpoint_.completed = 0;
  }
  if (!confirmed) remove_segment_files(paths_);

  if (auto saved = save_checkpoint(paths_.checkpoint_path, checkpoint_); !saved.ok()) {
    step_end_ = run::StepResult(run_error_from_transfer(saved.error()));
    return false;
  }
  return true;
}

Status UrlDownload::finish_part(const std::string& move_error_format) {
  if (auto valid = validate_archive_payload(paths_.part_path); !valid.ok()) return valid;
  if (auto moved = move_file_replace(paths_.part_path, target_); !moved.ok()) {
    return fail(format(move_error_format, moved.error()));
  }
  return {};
}

Result<HttpResponse> UrlDownload::get(std::optional<std::uint64_t> from) {
  HttpHeaders headers;
  if (from) {
    headers.emplace_back("Range", fmt::format("bytes={}-", *from));
    // A changed source then answers with the whole new file instead of a tail of it.
    if (auto condition = if_range_value(checkpoint_validators(checkpoint_))) {
      headers.emplace_back("If-Range", *condition);
    }
  }
  auto response = client_.send("GET", url_, headers, interrupt());
  if (!response.ok()) return fail(format(msg::kRequestFailed, response.error()));
  return response;
}

std::optional<std::uint64_t> UrlDownload::resume_total() const {
  return checkpoint_.expected_length ? checkpoint_.expected_length : probe_.expected_length;
}

bool UrlDownload::valid_resume_of(const HttpResponse& response, std::uint64_t from) const {
  if (!validate_content_range(response.header("content-range"), from)) return false;
  // The tail must come from the release the cached head came from.
  Validators stored = checkpoint_validators(checkpoint_);
  stored.length = resume_total();
  Validators seen = validators_of(response);
  return !contradicts(stored, seen) && seen.length.has_value();
}

Status UrlDownload::segmented(std::uint64_t total, const Validators& source) {
  // The segments belong to this release; the part file is rebuilt from them.
  remove_files_quietly({paths_.part_path});
  if (!confirms(checkpoint_validators(checkpoint_), source)) remove_segment_files(paths_);
  store_validators(checkpoint_, source);
  checkpoint_.expected_length = total;
  checkpoint_.completed = 0;
  if (auto saved = save_checkpoint(paths_.checkpoint_path, checkpoint_); !saved.ok())
    return fail(saved.error().text);
  run::log_line(ctx_, msg::kUsingSegmented);
  return segmented_download(ctx_, client_, url_, paths_.part_path, total, source);
}

namespace {

Status status_check(const HttpResponse& response) {
  if (response.status() >= 200 && response.status() <= 299) return {};
  return fail(format(msg::kHttpStatus, status_text(response.status())));
}

}  // namespace

Status UrlDownload::attempt() {
  std::uint64_t part = file_size_or_zero(paths_.part_path);
  const auto& length = probe_.expected_length;
  if (length) {
    bool same_length = !checkpoint_.expected_length || *checkpoint_.expected_length == *length;
    if (*length != 0 && part == *length && same_length)
      return finish_part(std::string(msg::kMoveCachedFailed));
    // Parallel ranges need a strong validator, so that every range is of one release.
    Validators source = probe_.validators();
    if (part == 0 && probe_.accepts_ranges && *length >= kSegmentedMinimum && if_range_value(source)) {
      Status s = segmented(*length, source);
      if (s.ok()) return finish_part(std::string(msg::kMoveFailed));
      if (s.error() == msg::kCancelled) return s;
      run::log_line(ctx_, format(msg::kSegmentedUnavailable, s.error()));
      part = file_size_or_zero(paths_.part_path);
    }
  }
  auto known = resume_total();
  bool ranged =
      part > 0 && known && part < *known && if_range_value(checkpoint_validators(checkpoint_)).has_value();

  auto response = get(ranged ? std::optional<std::uint64_t>(part) : std::nullopt);
  if (!response.ok()) return std::move(response).take_failure();
  bool valid_resume = false;
  if (ranged && response->status() == 206) {
    if (valid_resume_of(response.value(), part)) {
      valid_resume = true;
    } else {
      run::log_line(ctx_, msg::kInvalidResumeRange);
      response = get(std::nullopt);
      if (!response.ok()) return std::move(response).take_failure();
    }
  }
  if (auto s = status_check(response.value()); !s.ok()) return s;
  if (ranged && !valid_resume) run::log_line(ctx_, msg::kIgnoredResumeRange);

  std::optional<std::uint64_t> total = valid_resume ? known : response->content_length();
  if (!total) total = length;
  Validators offered = validators_of(response.value());
  if (says_bytes(response->header("accept-ranges")) && !probe_.accepts_ranges && total &&
      *total >= kSegmentedMinimum && if_range_value(offered)) {
    response = fail("closed");  // the connection is not needed any more
    Status s = segmented(*total, offered);
    if (s.ok()) return finish_part(std::string(msg::kMoveFailed));
    if (s.error() == msg::kCancelled) return s;
    run::log_line(ctx_, format(msg::kSegmentedUnavailable, s.error()));
    response = get(std::nullopt);
    if (!response.ok()) return std::move(response).take_failure();
    if (auto st = status_check(response.value()); !st.ok()) return st;
    valid_resume = false;
    total = response->content_length();
    if (!total) total = length;
  }
  return stream(response.value(), valid_resume, total);
}

Status UrlDownload::stream(HttpResponse& response, bool valid_resume, std::optional<std::uint64_t> total) {
  if (auto s = settings::ensure_dir(platform::long_form(paths_.part_path.parent_path())); !s.ok()) return s;
  auto mode = valid_resume ? BufferedFile::Mode::append : BufferedFile::Mode::truncate;
  // Truncated before the checkpoint names the new response, so that no moment
  // on disk pairs old bytes with new validators.
  auto file = BufferedFile::open(paths_.part_path, mode, kWriteBuffer);
  if (!file.ok()) return std::move(file).take_failure();
  if (!valid_resume) {
    // The checkpoint names the response these bytes come from before the first one is written.
    Validators v = validators_of(response);
    // A body the transport decodes has no length to hold it to.
    if (!v.length && !has_content_coding(response) && !contradicts(probe_.validators(), v))
      v.length = probe_.expected_length;
    store_validators(checkpoint_, v);
    checkpoint_.completed = 0;
    if (auto saved = save_checkpoint(paths_.checkpoint_path, checkpoint_); !saved.ok()) {
      return fail(saved.error().text);
    }
    remove_segment_files(paths_);
  }
  std::uint64_t done = valid_resume ? file_size_or_zero(paths_.part_path) : 0;
  if (valid_resume) {
    std::optional<std::uint8_t> percent;
    if (total) percent = capped_percent(done, *total);
    run::emit_progress(ctx_, "progress", 2, msg::kResumingStatus, percent, std::nullopt, done, total, true);
  }
  // Every body is bounded: by the archive's length when it is known, else by
  // what the disk can spare. An endless or inflating body never fills the disk.
  const auto bound = body_bound(response, valid_resume, total);
  std::uint64_t budget = UINT64_MAX;
  if (bound) {
    if (auto short_at = *bound > done ? short_of_room(*bound - done) : std::nullopt)
      return out_of_space(*short_at);
  } else {
    budget = base::add_saturating(done, spare_bytes());
  }
  PercentThrottle throttle;
  auto last_emit = std::chrono::steady_clock::now() - std::chrono::milliseconds(250);
  // Each chunk goes from the transport's buffer straight to the file.
  auto take = [&](const char* data, size_t n) -> Status {
    if (bound && n > *bound - std::min(done, *bound)) return fail(format(msg::kBodyTooLong, *bound));
    if (n > budget - std::min(done, budget)) return out_of_space(paths_.dir.parent_path());
    if (auto s = file->write(data, n); !s.ok()) {
      return file->out_of_space() ? out_of_space(paths_.dir.parent_path()) : s;
    }
    done += n;
    if (total && *total != 0) {
      if (auto percent = throttle.next(done, *total)) {
        run::emit_progress(ctx_, "progress", 2, msg::kDownloadingStatus, *percent,
                           run::overall_progress(ctx_.total_steps, 2, *percent), done, *total);
      } else {
        ctx_.progress.note_bytes(done, *total);
      }
    } else if (auto now = std::chrono::steady_clock::now(); now - last_emit >= kUnknownTotalInterval) {
      run::emit_progress(ctx_, "progress", 2, msg::kDownloadingStatus, std::nullopt,
                         run::overall_progress(ctx_.total_steps, 2, 0));
      last_emit = now;
    }
    return {};
  };
  const HttpResponse::Sink sink = take;
  while (true) {
    if (ctx_.inputs.cancel_token.is_cancelled()) return fail(std::string(msg::kCancelled));
    auto n = response.read_into(sink);
    if (!n.ok()) return std::move(n).take_failure();
    if (*n == 0) break;
  }
  if (auto s = file->close(); !s.ok()) {
    return file->out_of_space() ? out_of_space(paths_.dir.parent_path()) : s;
  }
  // A body that ends short of its release's length is resumed, not judged as an archive.
  auto expected = checkpoint_.expected_length ? checkpoint_.expected_length
                  : valid_resume              ? total
                                              : std::nullopt;
  if (expected && done < *expected) {
    return fail(format(msg::kEndedEarly, done, *expected));
  }
  return finish_part(std::string(msg::kMoveFailed));
}

bool UrlDownload::part_resumable() const {
  return checkpoint_.expected_length && if_range_value(checkpoint_validators(checkpoint_));
}

void UrlDownload::save_progress_checkpoint() {
  checkpoint_.completed = file_size_or_zero(paths_.part_path);
  if (checkpoint_.completed > 0 && !part_resumable()) {
    // Bytes no later run can continue only take room on the disk.
    remove_files_quietly({paths_.part_path});
    checkpoint_.completed = 0;
  }
  (void)save_checkpoint(paths_.checkpoint_path, checkpoint_);
}

std::optional<fs::path> UrlDownload::short_of_room(std::uint64_t bytes) const {
  std::uint64_t needed = base::add_saturating(bytes, options_.space_reserve);
  if (ctx_.work_dir && !settings::has_free_space(*ctx_.work_dir, needed)) return *ctx_.work_dir;
  fs::path downloads = paths_.dir.parent_path();
  if (!settings::has_free_space(downloads, needed)) return downloads;
  return std::nullopt;
}

std::uint64_t UrlDownload::spare_bytes() const {
  auto space = platform::volume_space(paths_.dir);
  if (!space.ok()) return UINT64_MAX;  // cannot be measured: the disk itself stops the body
  std::uint64_t available = space->available_bytes;
  return available > options_.space_reserve ? available - options_.space_reserve : 0;
}

std::optional<std::uint64_t> UrlDownload::body_bound(const HttpResponse& response, bool valid_resume,
                                                     std::optional<std::uint64_t> total) const {
  if (valid_resume) return total;
  if (auto announced = response.content_length()) return announced;
  // The probe's length holds for this body only when it is of the same
  // release and neither length is one of a content coding.
  if (probe_.encoded) return std::nullopt;
  if (contradicts(probe_.validators(), validators_of(response))) return std::nullopt;
  return probe_.expected_length;
}

Status UrlDownload::out_of_space(const fs::path& where) {
  no_space_ = true;
  return fail(format(msg::kNoSpaceIn, base::path_text(where)));
}

std::optional<run::StepResult> UrlDownload::settle(const TransferError& error, std::string& last_error) {
  save_progress_checkpoint();
  if (error.kind == Kind::cancelled) return run::StepResult(run::RunError::cancelled());
  if (error.kind == Kind::permanent || error.kind == Kind::restart) discard_transfer_cache(paths_);
  last_error = error.text;
  run::log_line(ctx_, format(msg::kUrlFailed, url_without_password(url_), error.text));
  return std::nullopt;
}

}  // namespace zr::download
