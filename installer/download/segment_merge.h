#pragma once
// Joins the segment files of a segmented download into the part file while the
// download is still running: a helper thread copies what each segment file
// already holds into "<part>.merging" at the segment's offset, so the copy
// overlaps the network time, and finish() only copies the rest and renames the
// result over the part file. The segment files stay the source of truth: on
// any failure the merging file is deleted and they are left as they are.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "installer/download/segmented_download.h"

namespace zr::download {

class SegmentMerger {
 public:
  SegmentMerger(std::filesystem::path part_path, std::vector<std::filesystem::path> segments,
                std::vector<SegmentBounds> bounds, std::uint64_t total);
  ~SegmentMerger();  // abandons an unfinished merge
  SegmentMerger(const SegmentMerger&) = delete;
  SegmentMerger& operator=(const SegmentMerger&) = delete;

  // Segment `index` has been checked by its worker: its file may be copied from now on.
  void segment_started(size_t index);
  // New bytes were written somewhere; wakes the helper.
  void nudge();
  // Copies the rest, checks every segment's length and the total, and moves the
  // result over the part file. Call after every worker has ended.
  Status finish();
  // Stops and deletes the merging file.
  void abandon();

 private:
  void run();
  Status copy_available(size_t index);
  void stop_helper();

  std::filesystem::path part_path_;
  std::filesystem::path merging_path_;
  std::vector<std::filesystem::path> segments_;
  std::vector<SegmentBounds> bounds_;
  std::uint64_t total_;
  int out_ = -1;
  std::optional<std::string> open_error_;
  std::unique_ptr<std::atomic<bool>[]> started_;
  std::vector<std::uint64_t> copied_;  // helper thread only, then finish()
  std::optional<std::string> copy_error_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool pending_ = false;
  std::thread helper_;
  bool done_ = false;
};

}  // namespace zr::download
