#pragma once
// A scripted file source on the loopback server: serves one blob per path with
// HEAD, ETag and byte ranges, and injects the faults a test switches on.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tests/download/scripted_server.h"

namespace zr::testing {

struct FileFaults {
  bool accept_ranges = true;
  bool refuse_head = false;                   // HEAD: the connection is closed without an answer
  std::optional<size_t> drop_full_get_after;  // the first GET without Range stops after N bytes
  bool range_416 = false;                     // ranged GETs answer 416
  bool range_wrong_start = false;             // ranged GETs answer 206 with the whole file from byte 0
  bool range_200 = false;                     // ranged GETs answer 200 with the whole file
  bool range_short = false;                   // ranged GETs with an end answer half of what was asked
  std::optional<size_t> range_stall_after;    // ranged GETs stall after N bytes until released
};

class FileServer {
 public:
  FileServer() : server_([this](const HttpRequest& r, Connection& c) { return handle(r, c); }) {}

  void put(const std::string& path, std::string body, std::string etag = "\"v1\"") {
    std::lock_guard lock(mutex_);
    files_[path] = {std::move(body), std::move(etag)};
  }
  void faults(const FileFaults& f) {
    std::lock_guard lock(mutex_);
    faults_ = f;
    dropped_ = false;
  }
  void release() { released_ = true; }
  // Ranged answers that sent their first bytes and now stall.
  int stalled() const { return stalled_; }
  std::string url(const std::string& path) const { return server_.url(path); }
  std::vector<HttpRequest> requests() const { return server_.requests(); }
  // The Range headers of the GETs, in order ("" for a GET without one).
  std::vector<std::string> get_ranges() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) {
      if (r.method == "GET") out.push_back(r.header("range").value_or(""));
    }
    return out;
  }

 private:
  struct File {
    std::string body;
    std::string etag;
  };

  bool handle(const HttpRequest& req, Connection& c) {
    std::unique_lock lock(mutex_);
    auto it = files_.find(req.path);
    if (it == files_.end()) {
      lock.unlock();
      send_simple(c, 404, "not found");
      return false;  // a HEAD must not find this body in front of the next answer
    }
    File file = it->second;
    FileFaults f = faults_;
    bool drop_now = f.drop_full_get_after && !req.header("range") && req.method == "GET" && !dropped_;
    if (drop_now) dropped_ = true;
    lock.unlock();

    std::vector<std::pair<std::string, std::string>> headers{
        {"ETag", file.etag}, {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}};
    if (f.accept_ranges) headers.emplace_back("Accept-Ranges", "bytes");
    const std::string& body = file.body;
    if (req.method == "HEAD") {
      if (f.refuse_head) return false;
      headers.emplace_back("Content-Length", std::to_string(body.size()));
      return c.send(response_head(200, "OK", headers));
    }
    auto range = req.header("range");
    bool if_range_fails = req.header("if-range") && *req.header("if-range") != file.etag &&
                          req.header("if-range")->find("GMT") == std::string::npos;
    if (!range || if_range_fails || !f.accept_ranges) {
      headers.emplace_back("Content-Length", std::to_string(body.size()));
      if (!c.send(response_head(200, "OK", headers))) return false;
      if (drop_now) {
        c.send(body.substr(0, *f.drop_full_get_after));
        return false;
      }
      return c.send(body);
    }
    if (f.range_416) {
      headers.emplace_back("Content-Range", "bytes */" + std::to_string(body.size()));
      headers.emplace_back("Content-Length", "0");
      return c.send(response_head(416, "Range Not Satisfiable", headers));
    }
    if (f.range_200) {
      headers.emplace_back("Content-Length", std::to_string(body.size()));
      return c.send(response_head(200, "OK", headers)) && c.send(body);
    }
    // "bytes=a-" or "bytes=a-b"
    std::string spec = range->substr(6);
    size_t dash = spec.find('-');
    size_t start = std::stoull(spec.substr(0, dash));
    size_t end = dash + 1 < spec.size() ? std::stoull(spec.substr(dash + 1)) : body.size() - 1;
    end = std::min(end, body.size() - 1);
    if (f.range_wrong_start) start = 0;
    std::string part = body.substr(start, end - start + 1);
    if (f.range_short && dash + 1 < spec.size()) part.resize(part.size() / 2);
    headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                              std::to_string(start + part.size() - 1) + "/" +
                                              std::to_string(body.size()));
    headers.emplace_back("Content-Length", std::to_string(part.size()));
    if (!c.send(response_head(206, "Partial Content", headers))) return false;
    if (f.range_stall_after && !released_) {
      size_t first = std::min(*f.range_stall_after, part.size());
      if (!c.send(part.substr(0, first))) return false;
      ++stalled_;
      while (!released_ && c.pause(std::chrono::milliseconds(10))) {
      }
      return false;  // the client has given this connection up by now
    }
    return c.send(part);
  }

  std::mutex mutex_;
  std::map<std::string, File> files_;
  FileFaults faults_;
  bool dropped_ = false;
  std::atomic<bool> released_{false};
  std::atomic<int> stalled_{0};
  ScriptedServer server_;  // last: stops before the state above goes away
};

}  // namespace zr::testing
