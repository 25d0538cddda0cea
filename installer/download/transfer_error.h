#pragma once
// How a transfer attempt fails: the kinds that drive the retries, the words
// that decide them, and the cancellable wait between two tries.
#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/host/cancel_token.h"
#include "installer/run/run_error.h"

namespace zr::download {

struct TransferError {
  enum class Kind { cancelled, transient, permanent, restart };
  Kind kind = Kind::transient;
  std::string text;  // empty for Cancelled

  static TransferError cancelled() { return {Kind::cancelled, {}}; }
  bool operator==(const TransferError&) const = default;
};

// Success (a value, or nothing for void) or a TransferError.
template <class T>
using TransferResult = base::Result<T, TransferError>;
using TransferStatus = TransferResult<void>;

// Decides a failed attempt by its words.
TransferError classify_failure(std::string_view text);

// Failed(the text), or Failed("Cancelled by user") for Cancelled; never the Cancelled RunError.
run::RunError run_error_from_transfer(const TransferError& error);

// Sleeps `delay` in slices of at most 50 ms; Cancelled as soon as the token is seen set.
TransferStatus wait_cancellable(const host::CancelToken& token, std::chrono::milliseconds delay);

}  // namespace zr::download
