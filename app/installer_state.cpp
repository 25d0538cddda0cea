/*
 * Keeps the busy flag and the cancel token of the current run. A run claims the flag with
 * try_begin_run(), stores its token, and gives both back through end_run(), while another thread
 * may call cancel() at any moment.
 */
#include "app/installer_state.h"

namespace zr::app {

bool InstallerState::try_begin_run() {
  std::lock_guard lock(running_mutex_);
  // Test and set share one lock, so of two simultaneous callers only one is accepted.
  if (operation_running_) return false;
  operation_running_ = true;
  return true;
}

void InstallerState::set_cancel_token(host::CancelToken token) {
  std::lock_guard lock(token_mutex_);
  cancel_token_ = std::move(token);
}

void InstallerState::end_run(const host::CancelToken& token) {
  {
    std::lock_guard lock(token_mutex_);
    if (cancel_token_ && cancel_token_->same_as(token)) cancel_token_.reset();
  }
  std::lock_guard lock(running_mutex_);
  operation_running_ = false;
}

bool InstallerState::cancel() {
  std::optional<host::CancelToken> token;
  {
    std::lock_guard lock(token_mutex_);
    token = cancel_token_;
  }
  // Set outside the lock: the token is shared and atomic.
  if (!token) return false;
  token->cancel();
  return true;
}

bool InstallerState::operation_running() const {
  std::lock_guard lock(running_mutex_);
  return operation_running_;
}

std::optional<host::CancelToken> InstallerState::cancel_token() const {
  std::lock_guard lock(token_mutex_);
  return cancel_token_;
}

}  // namespace zr::app
