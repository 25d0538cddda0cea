#pragma once
// The cancel flag of one run: created cleared for each run, set by
// cancel_install, polled by the steps, the download workers and the extraction.
// Copies share one flag.
#include <atomic>
#include <memory>

namespace zr::host {

class CancelToken {
 public:
  CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  void cancel() const { flag_->store(true, std::memory_order_release); }
  bool is_cancelled() const { return flag_->load(std::memory_order_acquire); }
  bool same_as(const CancelToken& other) const { return flag_ == other.flag_; }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace zr::host
