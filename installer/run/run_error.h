#pragma once
// How a step or a run ends early, and the result type of the steps.
#include <string>
#include <utility>
#include <variant>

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
class [[nodiscard]] RunResult {
 public:
  RunResult(T value)
      : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  RunResult(RunError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const RunError& error() const { return std::get<1>(state_); }
  RunError take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, RunError> state_;
};

template <>
class [[nodiscard]] RunResult<void> {
 public:
  RunResult() = default;
  RunResult(RunError error) : failed_(true), error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const RunError& error() const { return error_; }
  RunError take_error() && { return std::move(error_); }

 private:
  bool failed_ = false;
  RunError error_;
};

// Success or a RunError: what every install and uninstall step returns.
using StepResult = RunResult<void>;

}  // namespace zr::run
