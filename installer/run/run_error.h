#pragma once
// How a step or a run ends early, and the result type of the steps.
#include <string>
#include <utility>

#include "base/result.h"

namespace zr::run {

struct RunError {
  enum class Kind { failed, needs_confirmation, cancelled };

  Kind kind = Kind::failed;
  std::string message;

  static RunError failed(std::string message) { return {Kind::failed, std::move(message)}; }
  static RunError confirmation_required(std::string message) {
    return {Kind::needs_confirmation, std::move(message)};
  }
  static RunError cancelled(std::string message = "Cancelled by user") {
    return {Kind::cancelled, std::move(message)};
  }

  bool is_failed() const { return kind == Kind::failed; }
  bool is_cancelled() const { return kind == Kind::cancelled; }
  bool needs_confirmation() const { return kind == Kind::needs_confirmation; }
  bool operator==(const RunError&) const = default;
};

// A step's outcome: a value (or nothing) or one RunError.
template <class T>
using RunResult = base::Result<T, RunError>;

// Success or a RunError: what every install and uninstall step returns.
using StepResult = RunResult<void>;

}  // namespace zr::run
