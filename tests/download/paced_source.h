#pragma once
// An archive served over loopback HTTP at a known pace, steadily or in bursts,
// and what the download's events said of its speed: for the estimate's tests
// and its benchmark. The source offers no ranges, so the download is one stream.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/download/scripted_server.h"
#include "tests/support/fake_host.h"

namespace zr::testing {

struct Pace {
  double bytes_per_second = 1024 * 1024;
  // Zero: 16 KiB at a time on the steady schedule. Otherwise: every period's
  // bytes sent at once at the start of the period.
  std::chrono::milliseconds burst_every{0};
};

class PacedSource {
 public:
  PacedSource(std::string body, Pace pace)
      : body_(std::move(body)),
        pace_(pace),
        chunk_(pace.burst_every.count() == 0
                   ? 16 * 1024.0
                   : pace.bytes_per_second * static_cast<double>(pace.burst_every.count()) / 1000),
        server_([this](const HttpRequest& r, Connection& c) { return answer(r, c); }) {}

  std::string url() const { return server_.url("/pack.zip"); }
  double rate() const { return pace_.bytes_per_second; }
  // The bytes of one send: a burst, or the steady schedule's piece.
  double chunk() const { return chunk_; }
  // How many of the body's bytes the schedule had sent by `at`: none before
  // the body started.
  std::size_t scheduled_bytes(std::chrono::steady_clock::time_point at) const {
    std::lock_guard lock(mutex_);
    if (!started_ || at < *started_) return 0;
    const double due = std::chrono::duration<double>(at - *started_).count() * pace_.bytes_per_second;
    return chunk_end(static_cast<std::size_t>(due / chunk_));
  }
  // When the last byte of the body went out.
  std::optional<std::chrono::steady_clock::time_point> finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  // The same, once the server's thread has noted it: the client can take the
  // last byte before that thread runs again, so a download's end does not mean
  // the note is there yet. The bound only ends a hung source.
  std::optional<std::chrono::steady_clock::time_point> wait_finished() const {
    std::unique_lock lock(mutex_);
    finished_noted_.wait_for(lock, std::chrono::minutes(2), [this] { return finished_.has_value(); });
    return finished_;
  }

 private:
  bool answer(const HttpRequest& request, Connection& c) {
    const std::string head = response_head(
        200, "OK", {{"Content-Length", std::to_string(body_.size())}, {"Content-Type", "application/zip"}});
    if (request.method == "HEAD") return c.send(head);
    if (!c.send(head)) return false;
    const auto start = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mutex_);
      started_ = start;
    }
    std::size_t sent = 0;
    for (std::size_t k = 0; sent < body_.size(); ++k) {
      // Chunk k is due when the schedule has reached its first byte.
      const auto due =
          start +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(static_cast<double>(k) * chunk_ / pace_.bytes_per_second));
      while (std::chrono::steady_clock::now() < due) {
        if (c.stopping()) return false;
        std::this_thread::sleep_until(
            std::min(due, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
      }
      const auto end = chunk_end(k);
      if (!c.send(std::string_view(body_).substr(sent, end - sent))) return false;
      sent = end;
    }
    {
      std::lock_guard lock(mutex_);
      finished_ = std::chrono::steady_clock::now();
    }
    finished_noted_.notify_all();
    return true;
  }

  // Where chunk k ends. A tail shorter than a chunk goes with the last one, so
  // the body ends on the schedule.
  std::size_t chunk_end(std::size_t k) const {
    const auto end = static_cast<std::size_t>(std::llround(static_cast<double>(k + 1) * chunk_));
    return static_cast<double>(end) + chunk_ > static_cast<double>(body_.size()) ? body_.size() : end;
  }

  std::string body_;
  Pace pace_;
  double chunk_;
  mutable std::mutex mutex_;
  mutable std::condition_variable finished_noted_;
  std::optional<std::chrono::steady_clock::time_point> started_;
  std::optional<std::chrono::steady_clock::time_point> finished_;
  ScriptedServer server_;  // last: stops before the rest goes
};

// A host that notes when each event arrived.
class TimedHost : public FakeHost {
 public:
  struct Timed {
    std::chrono::steady_clock::time_point at;
    nlohmann::json event;
  };
  void emit(std::string_view event, std::string payload_json) override {
    {
      std::lock_guard lock(mutex_);
      timed_.push_back({std::chrono::steady_clock::now(), nlohmann::json::parse(payload_json)});
    }
    FakeHost::emit(event, std::move(payload_json));
  }
  std::vector<Timed> timed() const {
    std::lock_guard lock(mutex_);
    return timed_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Timed> timed_;
};

// The errors of the download events' rate and time from the second second of
// the transfer on (the first byte-carrying event starts it), against the
// source's pace and the moment its last byte went out. The time is in whole
// seconds rounded up, so a time of t says the rest takes more than t - 1 and at
// most t seconds; its error is how far outside that the true rest lies.
// The median, not the worst: a loaded machine that stalls the source or the
// client for a moment makes the few estimates around the stall wrong, which no
// estimator can foresee; one that is wrong throughout moves the median.
struct SpeedErrors {
  std::size_t events = 0;     // events from the second second on
  std::size_t estimated = 0;  // of which carried a rate and a time
  double rate = 0;            // median |rate / pace - 1|
  double eta = 0;             // median relative error of the time
  double eta_seconds = 0;     // worst error of the time in seconds
};

inline double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

inline SpeedErrors speed_errors(const std::vector<TimedHost::Timed>& timed, double pace,
                                std::chrono::steady_clock::time_point finished) {
  SpeedErrors out;
  std::vector<double> rate_errors;
  std::vector<double> eta_errors;
  std::optional<std::chrono::steady_clock::time_point> first;
  for (const auto& t : timed) {
    const auto& e = t.event;
    if (e["kind"] != "progress" || e["statusMessage"] != "Downloading archive..." ||
        !e.contains("bytesTotal"))
      continue;
    if (!first) first = t.at;
    if (t.at - *first < std::chrono::seconds(1) || e["bytesCompleted"] >= e["bytesTotal"]) continue;
    ++out.events;
    if (!e.contains("bytesPerSecond") || !e.contains("etaSeconds")) continue;
    ++out.estimated;
    rate_errors.push_back(std::abs(e["bytesPerSecond"].get<double>() / pace - 1));
    const double rest = std::chrono::duration<double>(finished - t.at).count();
    const double eta = e["etaSeconds"].get<double>();
    const double off = std::max({0.0, eta - 1 - rest, rest - eta});
    out.eta_seconds = std::max(out.eta_seconds, off);
    if (rest > 0) eta_errors.push_back(off / rest);
  }
  out.rate = median_of(std::move(rate_errors));
  out.eta = median_of(std::move(eta_errors));
  return out;
}

// How far the download fell behind the source's schedule, in seconds at its
// pace, the chunk last sent aside (it may still be on its way): the worst over
// the events that carry the byte count.
inline double worst_lag(const std::vector<TimedHost::Timed>& timed, const PacedSource& source) {
  double worst = 0;
  for (const auto& t : timed) {
    const auto& e = t.event;
    if (e["kind"] != "progress" || e["statusMessage"] != "Downloading archive..." ||
        !e.contains("bytesCompleted"))
      continue;
    const double behind = static_cast<double>(source.scheduled_bytes(t.at)) -
                          e["bytesCompleted"].get<double>() - source.chunk();
    worst = std::max(worst, behind / source.rate());
  }
  return worst;
}

}  // namespace zr::testing
