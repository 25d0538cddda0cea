#pragma once
// The project's result type: a value or the complete English failure text.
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

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.message)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(state_); }
  Failure take_failure() && { return Failure{std::get<1>(std::move(state_))}; }

 private:
  std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failed_(true), message_(std::move(failure.message)) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return message_; }
  Failure take_failure() && { return Failure{std::move(message_)}; }

 private:
  bool failed_ = false;
  std::string message_;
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
