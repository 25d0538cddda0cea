#pragma once
// The project's result type: a value or a failure. The failure is the complete
// English failure text unless a module names a richer one (the run's RunError,
// the transfer's TransferError).
// (std::expected is not usable with clang and libstdc++ 12 here.)
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zr::base {

// The failure half of a Result; converts into any Result<T>.
struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

// What error() shows of a failure: the failure itself, or a Failure's text.
template <class F>
struct FailureView {
  using Shown = F;
  static const F& of(const F& failure) { return failure; }
};

template <>
struct FailureView<Failure> {
  using Shown = std::string;
  static const std::string& of(const Failure& failure) { return failure.message; }
};

template <class T, class F = Failure>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(F failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // Only when !ok().
  const typename FailureView<F>::Shown& error() const { return FailureView<F>::of(std::get<1>(state_)); }
  F take_failure() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, F> state_;
};

template <class F>
class [[nodiscard]] Result<void, F> {
 public:
  Result() = default;
  Result(F failure) : failed_(true), failure_(std::move(failure)) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Only when !ok().
  const typename FailureView<F>::Shown& error() const { return FailureView<F>::of(failure_); }
  F take_failure() && { return std::move(failure_); }

 private:
  bool failed_ = false;
  F failure_;
};

using Status = Result<void>;

}  // namespace zr::base

// The result type is the vocabulary of every module: named unqualified.
namespace zr {
using base::fail;
using base::Failure;
using base::Result;
using base::Status;
}  // namespace zr
