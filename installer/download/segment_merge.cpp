#include "installer/download/segment_merge.h"

#include <fmt/format.h>

#include <cerrno>

#include "base/text.h"
#include "installer/download/buffered_file.h"
#include "platform/fd_io.h"

namespace zr::download {

namespace fs = std::filesystem;

namespace {

std::uint64_t length_of(const SegmentBounds& b) { return b.empty ? 0 : b.end_inclusive - b.start + 1; }

// Copies `length` bytes of `in` from `in_off` into `out` at `out_off` (kernel-side where possible).
Status copy_range(int in, std::uint64_t in_off, int out, std::uint64_t out_off, std::uint64_t length) {
  std::uint64_t src = in_off;
  std::uint64_t dst = out_off;
  while (length > 0) {
    ssize_t n = platform::copy_fd_range(in, &src, out, &dst, length);
    if (n > 0) {
      length -= static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) return fail("segment file ended early");
    if (errno == EINTR) continue;
    if (!platform::kernel_copy_unavailable(errno)) return fail(base::os_error_text(errno));
    // No kernel copy between these files: through a small buffer.
    std::vector<char> buffer(std::size_t{256} * 1024);
    while (length > 0) {
      ssize_t got =
          platform::pread_fd_retrying(in, buffer.data(), std::min<std::uint64_t>(buffer.size(), length), src);
      if (got < 0) return fail(base::os_error_text(errno));
      if (got == 0) return fail("segment file ended early");
      if (platform::pwrite_all_fd(out, buffer.data(), static_cast<size_t>(got), dst) != 0)
        return fail(base::os_error_text(errno));
      dst += static_cast<std::uint64_t>(got);
      src += static_cast<std::uint64_t>(got);
      length -= static_cast<std::uint64_t>(got);
    }
  }
  return {};
}

}  // namespace

SegmentMerger::SegmentMerger(fs::path part_path, std::vector<fs::path> segments,
                             std::vector<SegmentBounds> bounds, std::uint64_t total)
    : part_path_(std::move(part_path)),
      segments_(std::move(segments)),
      bounds_(std::move(bounds)),
      total_(total),
      started_(new std::atomic<bool>[segments_.size()]),
      copied_(segments_.size(), 0) {
  for (size_t i = 0; i < segments_.size(); ++i) started_[i] = false;
  merging_path_ = part_path_;
  merging_path_ += ".merging";
  out_ = platform::open_fd(merging_path_, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out_ < 0) {
    open_error_ = base::os_error_text(errno);
    return;
  }
  try {
    helper_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No helper: finish() copies everything.
  }
}

SegmentMerger::~SegmentMerger() {
  if (!done_) abandon();
}

void SegmentMerger::segment_started(size_t index) {
  if (index < segments_.size()) started_[index] = true;
}

void SegmentMerger::nudge() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wake_.notify_one();
}

Status SegmentMerger::copy_available(size_t index) {
  if (bounds_[index].empty || !started_[index]) return {};
  std::uint64_t want = length_of(bounds_[index]);
  if (copied_[index] >= want) return {};
  int in = platform::open_fd(segments_[index], O_RDONLY);
  if (in < 0) return errno == ENOENT ? Status() : Status(fail(base::os_error_text(errno)));
  const std::int64_t size = platform::fd_size(in);
  Status result;
  if (size < 0) {
    result = fail(base::os_error_text(errno));
  } else {
    std::uint64_t have = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), want);
    if (have > copied_[index]) {
      result =
          copy_range(in, copied_[index], out_, bounds_[index].start + copied_[index], have - copied_[index]);
      if (result.ok()) copied_[index] = have;
    }
  }
  platform::close_fd(in);
  return result;
}

void SegmentMerger::run() {
  while (true) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_ || pending_; });
      if (stop_) return;
      pending_ = false;
    }
    for (size_t i = 0; i < segments_.size() && !copy_error_; ++i) {
      if (auto s = copy_available(i); !s.ok()) copy_error_ = s.error();
    }
    if (copy_error_) return;
  }
}

void SegmentMerger::stop_helper() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (helper_.joinable()) helper_.join();
}

void SegmentMerger::abandon() {
  stop_helper();
  if (out_ >= 0) platform::close_fd(out_);
  out_ = -1;
  std::error_code ec;
  fs::remove(platform::long_form(merging_path_), ec);
  done_ = true;
}

Status SegmentMerger::finish() {
  stop_helper();
  Status result;
  if (open_error_) result = fail(*open_error_);
  if (result.ok() && copy_error_) result = fail(*copy_error_);
  for (size_t i = 0; i < segments_.size() && result.ok(); ++i) {
    if (bounds_[i].empty) continue;
    std::uint64_t have = file_size_or_zero(segments_[i]);
    if (have != length_of(bounds_[i])) {
      result = fail(fmt::format("Segment {} has {} bytes, expected {}.", i, have, length_of(bounds_[i])));
      break;
    }
    started_[i] = true;
    result = copy_available(i);
  }
  if (result.ok()) {
    int rc = platform::close_fd(out_);
    out_ = -1;
    if (rc != 0) result = fail(base::os_error_text(errno));
  }
  if (result.ok() && file_size_or_zero(merging_path_) != total_) {
    result = fail(
        fmt::format("Merged download has {} bytes, expected {}.", file_size_or_zero(merging_path_), total_));
  }
  if (result.ok() && platform::rename_over(merging_path_, part_path_) != 0)
    result = fail(base::os_error_text(errno));
  if (!result.ok()) {
    abandon();
    return result;
  }
  done_ = true;
  return result;
}

}  // namespace zr::download
