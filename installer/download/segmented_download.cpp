/*
 * Downloads one archive through several parallel ranged requests and turns the pieces into the
 * part file. segmented_download splits the bytes into segments, starts a thread for each non-empty
 * one and then reads the Channel on which the workers report. The data goes from the HTTP response
 * into a segment file; only counts and outcomes pass through the channel, and they also tell the
 * SegmentMerger which files it may copy. Two flags shared by the workers stand beside the channel:
 * one stops them, the other records that the source changed. The workers must be joined before the
 * merge is finished.
 */
#include "installer/download/segmented_download.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include "base/saturating.h"
#include "base/text.h"
#include "base/unicode.h"
#include "installer/download/buffered_file.h"
#include "installer/download/messages.h"
#include "installer/download/progress_throttle.h"
#include "installer/download/segment_merge.h"
#include "installer/run/reporting.h"
#include "installer/run/run_context.h"
#include "platform/fd_io.h"
#include "platform/path_arg.h"

namespace zr::download {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
// Reads of 256 KiB written straight through keep a worker's data in the CPU
// caches; buffers of several MiB made the writes about three times slower.
constexpr size_t kRangeReadBuffer = size_t{256} * 1024;
constexpr size_t kRangeWriteBuffer = 2 * kMiB;
// Longest wait for a message before the engine looks at the cancel token again, so a cancel is
// noticed even while no bytes arrive.
constexpr auto kReceiveTimeout = std::chrono::milliseconds(90);

// `bytes` is an increment, not a running total. A resumed segment first reports what is already on
// disk: 40 kept bytes and then a read of 10 give 40 and 10.
struct Progress {
  size_t segment;
  std::uint64_t bytes;
};
struct Done {
  size_t segment;
};
struct Failed {
  std::string message;
};
using WorkerMessage = std::variant<Progress, Done, Failed>;

// A multi-producer channel that knows when every sender is gone.
class Channel {
 public:
  class Sender {
   public:
    explicit Sender(Channel* channel) : channel_(channel) { channel_->add_sender(); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    // The moved-from sender is left with null, so its destructor does not lower the count a second
    // time.
    Sender(Sender&& other) noexcept : channel_(std::exchange(other.channel_, nullptr)) {}
    ~Sender() { drop(); }
    void send(WorkerMessage message) const { channel_->push(std::move(message)); }
    void drop() {
      if (channel_) std::exchange(channel_, nullptr)->remove_sender();
    }

   private:
    // Not owned: the channel has to outlive its senders, so segmented_download joins the workers
    // before its local channel goes away. Null after a move or drop(); send() must not be called
    // then.
    Channel* channel_;
  };

  enum class Receive { message, timeout, disconnected };

  // The queue is looked at before the sender count, so messages left by workers that have already
  // ended are still delivered and `disconnected` is returned only once the queue is empty.
  Receive receive(WorkerMessage& out, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return !queue_.empty() || senders_ == 0; });
    if (!queue_.empty()) {
      out = std::move(queue_.front());
      queue_.pop_front();
      return Receive::message;
    }
    return senders_ == 0 ? Receive::disconnected : Receive::timeout;
  }

 private:
  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
  }
  void remove_sender() {
    std::lock_guard lock(mutex_);
    --senders_;
    changed_.notify_all();
  }
  void push(WorkerMessage message) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<WorkerMessage> queue_;
  int senders_ = 0;
};

// `abort` and `source_changed` are the same two flags in every job; `total` is the size of the
// whole file, not of the segment.
struct RangeJob {
  Channel::Sender sender;
  fs::path segment_path;
  std::string url;
  HttpClient client;
  host::CancelToken cancel_token;
  std::shared_ptr<std::atomic<bool>> abort;
  std::shared_ptr<std::atomic<bool>> source_changed;
  Validators source;
  std::string if_range;
  std::uint64_t total = 0;
  std::uint64_t start = 0;
  std::uint64_t end_inclusive = 0;
  size_t index = 0;
};

class RangeWorker {
 public:
  explicit RangeWorker(RangeJob job) : job_(std::move(job)) {}

  // Resumes from the length of the segment file. For start 100 and end 199 the length is 100; with
  // 40 bytes on disk the request begins at byte 140 and 60 bytes are wanted.
  void run() {
    if (stopped()) return;
    std::uint64_t length =
        job_.end_inclusive < job_.start ? 1 : base::add_saturating(job_.end_inclusive - job_.start, 1);
    std::uint64_t have = file_size_or_zero(job_.segment_path);
    // A file longer than its segment cannot be a partial copy of it, so the segment starts again
    // from zero.
    if (have > length) {
      std::error_code ec;
      fs::remove(platform::long_form(job_.segment_path), ec);
      have = 0;
    }
    if (have > 0) {
      job_.sender.send(Progress{job_.index, have});
      if (have == length) {
        job_.sender.send(Done{job_.index});
        return;
      }
    }
    fetch(base::add_saturating(job_.start, have), length - have);
  }

 private:
  bool stopped() const { return job_.abort->load() || job_.cancel_token.is_cancelled(); }

  // Raises the flag before sending, so the other workers can stop at their next check without
  // waiting for the engine to read the message.
  void failed(std::string message) {
    job_.abort->exchange(true);
    job_.sender.send(Failed{std::move(message)});
  }

  void fetch(std::uint64_t from, std::uint64_t wanted) {
    auto* abort = job_.abort.get();
    host::CancelToken token = job_.cancel_token;
    HttpHeaders headers{{"Range", fmt::format("bytes={}-{}", from, job_.end_inclusive)},
                        {"If-Range", job_.if_range}};
    auto response = job_.client.send("GET", job_.url, headers,
                                     [abort, token] { return abort->load() || token.is_cancelled(); });
    if (!response.ok()) {
      // The stop callback can itself make the request fail; that is not reported as a failure of
      // the source.
      if (stopped()) return;
      return failed(fmt::format(fmt::runtime(msg::kRequestFailed), response.error()));
    }
    auto& r = response.value();
    // With If-Range, a server whose file has changed sends all of it with 200, and those bytes do
    // not belong at this segment's offset.
    if (r.status() != 206)
      return failed(fmt::format(fmt::runtime(msg::kRangeUnsupported), status_text(r.status())));
    // A range from elsewhere in the file would be written in the wrong place.
    if (!validate_content_range(r.header("content-range"), from)) {
      return failed(fmt::format("Range answer does not start at byte {} (HTTP {}).", from, status_text(206)));
    }
    // Every range must be of the release the others are of.
    Validators seen = validators_of(r);
    // An answer that gives no full length is refused too. The flag makes the engine delete all
    // segment files, not just this one.
    if (!seen.length || *seen.length != job_.total || contradicts(job_.source, seen)) {
      job_.source_changed->store(true);
      return failed(std::string(msg::kSourceChanged));
    }
    // Opened only after the answer has passed the checks, so a refused answer adds nothing to the
    // kept bytes.
    auto file = BufferedFile::open(job_.segment_path, BufferedFile::Mode::append, kRangeWriteBuffer);
    if (!file.ok()) return failed(fmt::format(fmt::runtime(msg::kCreatePartFailed), file.error()));
    std::vector<char> buffer(kRangeReadBuffer, 0);
    std::uint64_t written = 0;
    while (!stopped()) {
      auto n = r.read(buffer.data(), buffer.size());
      if (!n.ok()) {
        if (stopped()) break;
        return failed(fmt::format(fmt::runtime(msg::kReadFailed), n.error()));
      }
      if (*n == 0) {
        // Flushed before Done, so a write error still held back by the buffer fails the segment
        // instead of surfacing after it was counted as complete.
        if (auto s = file->flush(); !s.ok())
          return failed(fmt::format(fmt::runtime(msg::kFlushFailed), s.error()));
        // A body that ends early must not pass for a complete segment.
        if (written != wanted) {
          return failed(fmt::format("Segment ended early: {} of {} bytes received.", written, wanted));
        }
        job_.sender.send(Done{job_.index});
        return;
      }
      // Surplus bytes are dropped so they cannot run past the segment: with 60 wanted, 50 written
      // and 20 read, only 10 are taken.
      size_t take = static_cast<size_t>(std::min<std::uint64_t>(*n, wanted - written));
      if (auto s = file->write(buffer.data(), take); !s.ok()) {
        return failed(fmt::format(fmt::runtime(msg::kWriteFailed), s.error()));
      }
      written += take;
      job_.sender.send(Progress{job_.index, take});
    }
  }

  RangeJob job_;
};

void range_worker(RangeJob job) {
  // Nothing may escape a worker thread; an unexpected failure ends it silently
  // and the engine sees its channel end disconnect.
  try {
    RangeWorker(std::move(job)).run();
  } catch (...) {
  }
}

}  // namespace

unsigned logical_processor_count() { return std::thread::hardware_concurrency(); }

// For 100 MiB and 16 processors the cap gives 4. The limits are exclusive, so exactly 64 MiB
// already gets the cap of 4.
unsigned segment_worker_count(std::uint64_t total, unsigned logical_processors) {
  unsigned count = logical_processors == 0 ? 4 : logical_processors;
  count = std::max(count, 2u);
  unsigned cap = total < 64 * kMiB ? 2 : total < 192 * kMiB ? 4 : total < 512 * kMiB ? 6 : 8;
  return std::min(count, cap);
}

// With total 5 and count 4 the size is 2: the segments are 0-1, 2-3 and 4-4, and the fourth would
// start at 6, so it is marked empty. A count of 0 gives no segments.
std::vector<SegmentBounds> segment_bounds(std::uint64_t total, unsigned count) {
  std::vector<SegmentBounds> out;
  std::uint64_t size = count == 0 ? total : total / count + (total % count != 0);
  for (unsigned i = 0; i < count; ++i) {
    SegmentBounds b;
    b.start = i * size;
    b.empty = b.start >= total;
    b.end_inclusive = b.empty ? b.start : std::min(total, (i + 1) * size) - 1;
    out.push_back(b);
  }
  return out;
}

// The names carry only the index, so a later attempt finds the same files. remove_segment_files in
// transfer_cache.cpp matches this ".seg<digits>" form; change both together.
std::vector<fs::path> segment_paths(const fs::path& part_path, unsigned count) {
  std::string name = platform::path_arg(part_path.filename());
  if (name.empty() || !base::is_valid_utf8(name)) name = "modpack.zip.part";
  std::vector<fs::path> out;
  for (unsigned i = 0; i < count; ++i) {
    out.push_back(part_path.parent_path() / base::path_from_utf8(fmt::format("{}.seg{}", name, i)));
  }
  return out;
}

void remove_files_quietly(const std::vector<fs::path>& paths) {
  for (const auto& p : paths) {
    std::error_code ec;
    fs::remove(platform::long_form(p), ec);
  }
}

Status segmented_download(run::RunContext& ctx, const HttpClient& client, const std::string& url,
                          const fs::path& part_path, std::uint64_t total, const Validators& source) {
  auto condition = if_range_value(source);
  if (!condition) return fail("The download source names no strong validator for parallel ranges.");
  std::error_code ec;
  if (!part_path.parent_path().empty())
    fs::create_directories(platform::long_form(part_path.parent_path()), ec);
  if (ec) return fail(base::os_error_text(ec));
  unsigned count = segment_worker_count(total, logical_processor_count());
  auto bounds = segment_bounds(total, count);
  auto paths = segment_paths(part_path, count);
  auto abort = std::make_shared<std::atomic<bool>>(false);
  auto changed = std::make_shared<std::atomic<bool>>(false);
  Channel channel;
  std::vector<std::thread> workers;
  std::optional<std::string> failure;
  {
    // Has to be dropped at the end of this block: while it lives, the sender count cannot reach
    // zero and receive() could not report that the workers are gone.
    Channel::Sender own(&channel);
    for (unsigned i = 0; i < count && !failure; ++i) {
      // Counted as done without a worker, because the loop below waits for `count` Done messages.
      if (bounds[i].empty) {
        own.send(Done{i});
        continue;
      }
      RangeJob job{Channel::Sender(&channel),
                   paths[i],
                   url,
                   client,
                   ctx.inputs.cancel_token,
                   abort,
                   changed,
                   source,
                   *condition,
                   total,
                   bounds[i].start,
                   bounds[i].end_inclusive,
                   i};
      try {
        workers.emplace_back(range_worker, std::move(job));
      } catch (const std::system_error& e) {
        // Stops the workers already started; the receive loop is then skipped and they are joined
        // below.
        abort->exchange(true);
        failure = fmt::format("Failed to start a download worker: {}", e.what());
      }
    }
  }
  SegmentMerger merger(part_path, paths, bounds, total);
  PercentThrottle throttle;
  std::uint64_t received = 0;
  unsigned done = 0;
  while (!failure && done < count) {
    if (ctx.inputs.cancel_token.is_cancelled()) {
      failure = std::string(msg::kCancelled);
      abort->exchange(true);
      break;
    }
    WorkerMessage message;
    auto got = channel.receive(message, kReceiveTimeout);
    if (got == Channel::Receive::timeout) continue;
    // Every sender is gone and the queue is empty, yet some segment never reported Done.
    if (got == Channel::Receive::disconnected) {
      failure = std::string(msg::kWorkerDisconnected);
      break;
    }
    if (auto* d = std::get_if<Done>(&message)) {
      merger.segment_started(d->segment);
      ++done;
    } else if (auto* f = std::get_if<Failed>(&message)) {
      failure = f->message;
      abort->exchange(true);
    } else {
      const auto& p = std::get<Progress>(message);
      merger.segment_started(p.segment);
      merger.nudge();
      // Includes the bytes kept from an earlier attempt, so a resumed download does not start
      // again at zero percent.
      received = base::add_saturating(received, p.bytes);
      auto percent = throttle.next(received, total);
      if (percent) {
        run::emit_progress(ctx, "progress", 2, msg::kDownloadingStatus, *percent,
                           run::overall_progress(ctx.total_steps, 2, *percent), received, total);
      } else {
        ctx.progress.note_bytes(received, total);
      }
    }
  }
  // Also needed on failure: the workers use the local channel and may still be writing the files
  // that are deleted next.
  for (auto& w : workers) w.join();
  if (changed->load()) remove_files_quietly(paths);  // bytes of another release
  if (failure) return fail(*failure);
  // A failed merge returns before the deletion below, so the segment files remain for the next
  // attempt.
  if (auto s = merger.finish(); !s.ok()) return s;
  remove_files_quietly(paths);
  return {};
}

}  // namespace zr::download
