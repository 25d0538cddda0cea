#pragma once
// A loopback archive source whose release can change between runs and in the
// middle of a download, with the faults real sources show: HEAD answered by an
// error page, streams cut short, weak or missing validators, ranges ignored,
// If-Range ignored, a shifted Content-Range. It honours If-Range as a correct
// server does (strong comparison of entity tags, exact dates) and counts the
// connections it accepted.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/download/scripted_server.h"

namespace zr::testing {

struct Release {
  std::string body;
  std::optional<std::string> etag;           // verbatim, "W/..." for a weak one
  std::optional<std::string> last_modified;  // sent with a Date an hour later when date_strong
  bool date_strong = false;
};

struct ReleaseFaults {
  int head_status = 200;            // 0 closes without an answer; another status sends a small error page
  std::optional<size_t> cut_after;  // every GET body stops after this many bytes and the connection closes
  int cuts = 1 << 30;               // how many GETs are cut
  bool close_delimited = false;     // full answers carry no Content-Length and end by closing
  bool ignore_ranges = false;       // GETs with Range answer 200 with the whole body
  bool ignore_if_range = false;     // Range is honoured whatever If-Range says
  long content_range_shift = 0;     // a 206 claims to start this many bytes later than it does
  bool next_release_on_first_range = false;  // the first ranged GET switches the source to the next release
  size_t pace_bytes = 0;                     // with pace: this many bytes, then 1 ms, and so on
};

class ReleaseServer {
 public:
  ReleaseServer() : server_([this](const HttpRequest& r, Connection& c) { return handle(r, c); }) {}

  void releases(std::vector<Release> all) {
    std::lock_guard lock(mutex_);
    releases_ = std::move(all);
    current_ = 0;
  }
  void serve(size_t index) {
    std::lock_guard lock(mutex_);
    current_ = index;
  }
  void faults(const ReleaseFaults& f) {
    std::lock_guard lock(mutex_);
    faults_ = f;
    cut_ = 0;
    switched_ = false;
  }
  size_t current() const {
    std::lock_guard lock(mutex_);
    return current_;
  }
  std::string url() const { return server_.url("/pack.zip"); }
  std::vector<HttpRequest> requests() const { return server_.requests(); }
  int connections() const { return server_.connections(); }

 private:
  bool send_paced(Connection& c, std::string_view bytes, size_t pace) {
    if (pace == 0) return c.send(bytes);
    while (!bytes.empty()) {
      size_t n = std::min(pace, bytes.size());
      if (!c.send(bytes.substr(0, n))) return false;
      bytes.remove_prefix(n);
      if (!c.pause(std::chrono::milliseconds(1))) return false;
    }
    return true;
  }

  static bool if_range_holds(const std::string& condition, const Release& r) {
    if (condition.rfind("W/", 0) == 0) return false;  // a weak tag never matches
    if (!condition.empty() && condition[0] == '"') return r.etag == condition;
    return r.date_strong && r.last_modified == condition;
  }

  bool handle(const HttpRequest& req, Connection& c) {
    std::unique_lock lock(mutex_);
    ReleaseFaults f = faults_;
    auto range = req.header("range");
    if (range && req.method == "GET" && f.next_release_on_first_range && !switched_) {
      switched_ = true;
      // This answer still carries the old release; every later one the next.
      Release old = releases_[current_];
      current_ = std::min(current_ + 1, releases_.size() - 1);
      lock.unlock();
      return answer(req, c, old, f, false);
    }
    Release r = releases_[current_];
    bool cut = f.cut_after && req.method == "GET" && cut_ < f.cuts;
    if (cut) ++cut_;
    lock.unlock();
    return answer(req, c, r, f, cut);
  }

  bool answer(const HttpRequest& req, Connection& c, const Release& r, const ReleaseFaults& f, bool cut) {
    std::vector<std::pair<std::string, std::string>> headers{{"Accept-Ranges", "bytes"}};
    if (r.etag) headers.emplace_back("ETag", *r.etag);
    if (r.last_modified) {
      headers.emplace_back("Last-Modified", *r.last_modified);
      if (r.date_strong) headers.emplace_back("Date", "Tue, 01 Dec 2026 11:00:00 GMT");
    }
    const std::string& body = r.body;
    if (req.method == "HEAD") {
      if (f.head_status == 0) return false;
      if (f.head_status != 200) {
        // An error page's head: its own small length, and (to HEAD) no body.
        return c.send(response_head(f.head_status, "Service Unavailable", {{"Content-Length", "15"}}));
      }
      headers.emplace_back("Content-Length", std::to_string(body.size()));
      return c.send(response_head(200, "OK", headers));
    }
    auto range = req.header("range");
    auto condition = req.header("if-range");
    bool partial =
        range && !f.ignore_ranges && (!condition || f.ignore_if_range || if_range_holds(*condition, r));
    std::string part = body;
    if (partial) {
      std::string spec = range->substr(6);
      size_t dash = spec.find('-');
      size_t start = std::stoull(spec.substr(0, dash));
      size_t end = dash + 1 < spec.size() ? std::stoull(spec.substr(dash + 1)) : body.size() - 1;
      end = std::min(end, body.size() - 1);
      part = body.substr(start, end - start + 1);
      size_t claimed = start + static_cast<size_t>(f.content_range_shift);
      headers.emplace_back("Content-Range", "bytes " + std::to_string(claimed) + "-" +
                                                std::to_string(claimed + part.size() - 1) + "/" +
                                                std::to_string(body.size()));
      headers.emplace_back("Content-Length", std::to_string(part.size()));
    } else if (f.close_delimited) {
      headers.emplace_back("Connection", "close");
    } else {
      headers.emplace_back("Content-Length", std::to_string(part.size()));
    }
    if (!c.send(response_head(partial ? 206 : 200, partial ? "Partial Content" : "OK", headers)))
      return false;
    if (cut) {
      send_paced(c, std::string_view(part).substr(0, std::min(*f.cut_after, part.size())), f.pace_bytes);
      return false;
    }
    if (!send_paced(c, part, f.pace_bytes)) return false;
    return partial || !f.close_delimited;
  }

  mutable std::mutex mutex_;
  std::vector<Release> releases_;
  size_t current_ = 0;
  ReleaseFaults faults_;
  int cut_ = 0;
  bool switched_ = false;
  ScriptedServer server_;  // last: stops before the state above goes away
};

}  // namespace zr::testing
