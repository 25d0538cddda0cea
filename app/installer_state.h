#pragma once
// The shared run state: one install or uninstall at a time, and the cancel
// token of the running job. Two locks, each held only to read or write its
// field and never nested.
#include <mutex>
#include <optional>

#include "installer/host/cancel_token.h"

namespace zr::app {

class InstallerState {
 public:
  // Marks a run as in progress; false when one already is.
  bool try_begin_run();
  // Puts the running job's token into the cancel slot, replacing any other.
  void set_cancel_token(host::CancelToken token);
  // Back to idle after the run that holds `token`: the cancel slot is cleared
  // only while it still holds that token, so a run accepted as soon as the
  // busy flag drops keeps its own; then the busy flag.
  void end_run(const host::CancelToken& token);
  // Sets the running job's token; false when there is none. Does not wait.
  bool cancel();

  bool operation_running() const;
  std::optional<host::CancelToken> cancel_token() const;

 private:
  mutable std::mutex running_mutex_;
  bool operation_running_ = false;
  mutable std::mutex token_mutex_;
  std::optional<host::CancelToken> cancel_token_;
};

}  // namespace zr::app
