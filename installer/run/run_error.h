#pragma once
// How a step or a run ends early, and the result type of the steps.
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace zr::run {

// What every cancelled step and run answers; the interface matches it.
inline constexpr std::string_view kCancelledText = "Cancelled by user";

struct RunError {
  enum class Kind { failed, needs_confirmation, cancelled };
  // What a failure is about, where a caller decides on it (never read from the text).
  enum class Cause { unspecified, archive_password };

  Kind kind = Kind::failed;
  std::string message;
  Cause cause = Cause::unspecified;

  static RunError failed(std::string message, Cause cause = Cause::unspecified) {
    return {Kind::failed, std::move(message), cause};
  }
  // The archive needs a password that was not given, or the one given is wrong.
  static RunError archive_password(std::string message) {
    return failed(std::move(message), Cause::archive_password);
  }
  static RunError confirmation_required(std::string message) {
    return {Kind::needs_confirmation, std::move(message)};
  }
  static RunError cancelled(std::string message = std::string(kCancelledText)) {
    return {Kind::cancelled, std::move(message)};
  }

  bool is_failed() const { return kind == Kind::failed; }
  bool is_cancelled() const { return kind == Kind::cancelled; }
  bool needs_confirmation() const { return kind == Kind::needs_confirmation; }
  bool needs_archive_password() const { return kind == Kind::failed && cause == Cause::archive_password; }
  bool operator==(const RunError&) const = default;
};

// A step's outcome: a value (or nothing) or one RunError.
template <class T>
using RunResult = base::Result<T, RunError>;

// Success or a RunError: what every install and uninstall step returns.
using StepResult = RunResult<void>;

}  // namespace zr::run
