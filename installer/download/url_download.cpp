#include "installer/download/url_download.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "installer/download/archive_payload.h"
#include "installer/download/buffered_file.h"
#include "installer/download/messages.h"
#include "installer/download/progress_throttle.h"
#include "installer/download/segmented_download.h"
#include "installer/run/reporting.h"
#include "installer/run/run_context.h"
#include "installer/settings/file_ops.h"
#include "installer/text/text.h"

namespace zr::download {

namespace fs = std::filesystem;
using engine::RunError;
using engine::StepResult;
using Kind = TransferError::Kind;

namespace {

constexpr std::uint64_t kSpaceReserve = 512ull * 1024 * 1024;
constexpr std::uint64_t kSegmentedMinimum = 4ull * 1024 * 1024;
constexpr size_t kWriteBuffer = 4 * 1024 * 1024;
// Reads of 256 KiB written straight through stay in the CPU caches (several-MiB
// chunks made the writes about three times slower).
constexpr size_t kReadChunk = 256 * 1024;
constexpr auto kUnknownTotalInterval = std::chrono::milliseconds(160);
constexpr unsigned kMaxRetries = 3;

template <class... Args>
std::string format(std::string_view pattern, Args&&... args) {
  return fmt::format(fmt::runtime(pattern), std::forward<Args>(args)...);
}

bool says_bytes(const std::optional<std::string>& accept_ranges) {
  return accept_ranges && ascii_lower(*accept_ranges).find("bytes") != std::string::npos;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

std::uint8_t capped_percent(std::uint64_t done, std::uint64_t total) {
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(done * 100 / std::max<std::uint64_t>(total, 1), 99));
}

}  // namespace

SourceProbe probe_from(const HttpResponse& response) {
  SourceProbe probe;
  if (auto length = response.header("content-length")) probe.expected_length = parse_unsigned(*length);
  probe.accepts_ranges = says_bytes(response.header("accept-ranges"));
  probe.etag = response.header("etag");
  probe.last_modified = response.header("last-modified");
  return probe;
}

Interrupt UrlDownload::interrupt() const {
  CancelToken token = ctx_.cancel_token;
  return [token] { return token.is_cancelled(); };
}

std::optional<StepResult> UrlDownload::run(std::string& last_error) {
  if (ctx_.cancel_token.is_cancelled()) return StepResult(RunError::Cancelled());
  engine::log_line(ctx_, format(msg::kDownloadingFrom, url_));
  if (auto head = client_.send("HEAD", url_, {}, interrupt()); head.ok()) probe_ = probe_from(head.value());

  const auto& length = probe_.expected_length;
  if (length && ctx_.work_dir && !has_free_space(*ctx_.work_dir, saturating_add(*length, kSpaceReserve))) {
    last_error = std::string(msg::kNoSpace);
    engine::log_line(ctx_, last_error);
    return std::nullopt;
  }
  auto paths = transfer_paths(url_);
  if (!paths.ok()) return StepResult(run_error_from_transfer(paths.error()));
  paths_ = paths.value();
  if (!prepare_cache()) return std::move(step_end_);

  for (unsigned retries = 0;;) {
    Status outcome = attempt();
    if (outcome.ok()) {
      std::error_code ec;
      fs::remove(paths_.checkpoint_path, ec);
      record_archive_path(ctx_, target_);
      engine::log_line(ctx_, format(msg::kDownloadedTo, path_text(target_)));
      engine::emit_progress(ctx_, "progress", 2, msg::kDownloadComplete, 100,
                            engine::overall_progress(ctx_.total_steps, 2, 100));
      return StepResult();
    }
    TransferError error = classify_failure(outcome.error());
    if (error.kind == Kind::Transient && retries < kMaxRetries) {
      ++retries;
      engine::log_line(ctx_, format(msg::kRetrying, retries));
      engine::emit_progress(ctx_, "progress", 2, msg::kReconnecting, std::nullopt,
                            engine::overall_progress(ctx_.total_steps, 2, 0), std::nullopt, length, std::nullopt,
                            static_cast<std::uint8_t>(retries));
      if (wait_cancellable(ctx_.cancel_token, options_.retry_waits[retries - 1]).ok()) continue;
      error = TransferError::cancelled();
    }
    return settle(error, last_error);
  }
}

bool UrlDownload::prepare_cache() {
  auto loaded = load_checkpoint(paths_.checkpoint_path);
  std::uint64_t part = file_size_or_zero(paths_.part_path);
  if (loaded && loaded->url == url_) {
    checkpoint_ = std::move(*loaded);
  } else {
    checkpoint_ = TransferCheckpoint{url_, probe_.etag, probe_.last_modified, probe_.expected_length, 0, {}};
  }
  checkpoint_.completed = part;

  const auto& p = probe_;
  const auto& c = checkpoint_;
  bool changed = (c.expected_length && p.expected_length && *c.expected_length != *p.expected_length) ||
                 (p.etag && c.etag && *p.etag != *c.etag) ||
                 (!c.etag && p.last_modified && c.last_modified && *p.last_modified != *c.last_modified);
  auto known = p.expected_length ? p.expected_length : c.expected_length;
  if (changed) {
    discard_transfer_cache(paths_);
    checkpoint_.completed = 0;
  } else if (known && part >= *known) {
    engine::log_line(ctx_, msg::kCachedComplete);
  } else if (part > 0) {
    engine::log_line(ctx_, format(msg::kResumingFrom, part));
    std::optional<std::uint8_t> percent;
    if (p.expected_length) percent = capped_percent(part, *p.expected_length);
    engine::emit_progress(ctx_, "progress", 2, msg::kResumingStatus, percent, std::nullopt, part, p.expected_length,
                          true);
  } else {
    // Nothing in the part file; segments of the same source version stay for the segmented mode to resume.
    discard_transfer_cache(paths_, SegmentFiles::keep);
    checkpoint_.completed = 0;
  }

  // The cached bytes belong to the version the checkpoint names; without one, to the probed one.
  cached_etag_ = checkpoint_.etag ? checkpoint_.etag : p.etag;
  cached_last_modified_ = checkpoint_.last_modified ? checkpoint_.last_modified : p.last_modified;
  checkpoint_.etag = p.etag;
  checkpoint_.last_modified = p.last_modified;
  checkpoint_.expected_length = p.expected_length;
  if (auto saved = save_checkpoint(paths_.checkpoint_path, checkpoint_); !saved.ok()) {
    step_end_ = StepResult(run_error_from_transfer(saved.error()));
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
    // Weak entity tags are not allowed in If-Range.
    if (cached_etag_ && cached_etag_->rfind("W/", 0) != 0) {
      headers.emplace_back("If-Range", *cached_etag_);
    } else if (cached_last_modified_) {
      headers.emplace_back("If-Range", *cached_last_modified_);
    }
  }
  auto response = client_.send("GET", url_, headers, interrupt());
  if (!response.ok()) return fail(format(msg::kRequestFailed, response.error()));
  return response;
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
  bool ranged = false;
  if (length) {
    if (*length != 0 && part == *length) return finish_part(std::string(msg::kMoveCachedFailed));
    if (part == 0 && probe_.accepts_ranges && *length >= kSegmentedMinimum) {
      engine::log_line(ctx_, msg::kUsingSegmented);
      Status s = segmented_download(ctx_, client_, url_, paths_.part_path, *length);
      if (s.ok()) return finish_part(std::string(msg::kMoveFailed));
      if (s.error() == msg::kCancelled) return s;
      engine::log_line(ctx_, format(msg::kSegmentedUnavailable, s.error()));
    } else {
      ranged = part > 0 && part < *length;
    }
  }

  auto response = get(ranged ? std::optional<std::uint64_t>(part) : std::nullopt);
  if (!response.ok()) return std::move(response).take_failure();
  bool valid_resume = false;
  if (ranged && response->status() == 206) {
    if (validate_content_range(response->header("content-range"), part)) {
      valid_resume = true;
    } else {
      engine::log_line(ctx_, msg::kInvalidResumeRange);
      response = get(std::nullopt);
      if (!response.ok()) return std::move(response).take_failure();
    }
  }
  if (auto s = status_check(response.value()); !s.ok()) return s;
  if (ranged && !valid_resume) engine::log_line(ctx_, msg::kIgnoredResumeRange);

  std::optional<std::uint64_t> total = valid_resume ? length : response->content_length();
  if (!total) total = length;
  if (says_bytes(response->header("accept-ranges")) && !probe_.accepts_ranges && total &&
      *total >= kSegmentedMinimum) {
    engine::log_line(ctx_, msg::kUsingSegmented);
    response = fail("closed");  // the connection is not needed any more
    Status s = segmented_download(ctx_, client_, url_, paths_.part_path, *total);
    if (s.ok()) return finish_part(std::string(msg::kMoveFailed));
    if (s.error() == msg::kCancelled) return s;
    engine::log_line(ctx_, format(msg::kSegmentedUnavailable, s.error()));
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
  if (auto s = ensure_dir(paths_.part_path.parent_path()); !s.ok()) return s;
  auto mode = valid_resume ? BufferedFile::Mode::append : BufferedFile::Mode::truncate;
  auto file = BufferedFile::open(paths_.part_path, mode, kWriteBuffer);
  if (!file.ok()) return std::move(file).take_failure();
  std::uint64_t done = valid_resume ? file_size_or_zero(paths_.part_path) : 0;
  if (valid_resume) {
    std::optional<std::uint8_t> percent;
    if (total) percent = capped_percent(done, *total);
    engine::emit_progress(ctx_, "progress", 2, msg::kResumingStatus, percent, std::nullopt, done, total, true);
  }
  std::vector<char> buffer(kReadChunk, 0);
  PercentThrottle throttle;
  auto last_emit = std::chrono::steady_clock::now() - std::chrono::milliseconds(250);
  while (true) {
    if (ctx_.cancel_token.is_cancelled()) return fail(std::string(msg::kCancelled));
    auto n = response.read(buffer.data(), buffer.size());
    if (!n.ok()) return std::move(n).take_failure();
    if (*n == 0) break;
    if (auto s = file->write(buffer.data(), *n); !s.ok()) return s;
    done += *n;
    if (total && *total != 0) {
      if (auto percent = throttle.next(done, *total)) {
        engine::emit_progress(ctx_, "progress", 2, msg::kDownloadingStatus, *percent,
                              engine::overall_progress(ctx_.total_steps, 2, *percent), done, *total);
      }
    } else if (auto now = std::chrono::steady_clock::now(); now - last_emit >= kUnknownTotalInterval) {
      engine::emit_progress(ctx_, "progress", 2, msg::kDownloadingStatus, std::nullopt,
                            engine::overall_progress(ctx_.total_steps, 2, 0));
      last_emit = now;
    }
  }
  if (auto s = file->close(); !s.ok()) return s;
  return finish_part(std::string(msg::kMoveFailed));
}

void UrlDownload::save_progress_checkpoint() {
  checkpoint_.completed = file_size_or_zero(paths_.part_path);
  (void)save_checkpoint(paths_.checkpoint_path, checkpoint_);
}

std::optional<StepResult> UrlDownload::settle(const TransferError& error, std::string& last_error) {
  save_progress_checkpoint();
  if (error.kind == Kind::Cancelled) return StepResult(RunError::Cancelled());
  if (error.kind == Kind::Permanent || error.kind == Kind::Restart) discard_transfer_cache(paths_);
  last_error = error.text;
  engine::log_line(ctx_, format(msg::kUrlFailed, url_, error.text));
  return std::nullopt;
}

}  // namespace zr::download
