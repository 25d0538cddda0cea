/*
 * Sorts failed transfers into kinds by the words of their message, converts them to the run's
 * error type and offers a wait that a cancel can cut short. Because the kind depends on the
 * wording, rewording a message elsewhere can change how its failure is treated.
 */
#include "installer/download/transfer_error.h"

#include <algorithm>
#include <thread>

#include "base/text.h"
#include "installer/download/messages.h"

namespace zr::download {

TransferError classify_failure(std::string_view text) {
  std::string lowered = base::ascii_lower(text);
  using K = TransferError::Kind;
  if (lowered.find("cancelled by user") != std::string::npos ||
      lowered.find("canceled by user") != std::string::npos) {
    return TransferError::cancelled();
  }
  // Exempts these two only from the 4xx rule: "HTTP 404" is permanent, while "HTTP 429" goes on to
  // the later tests and is transient if none matches.
  bool retryable_status = lowered.size() >= 8 &&
                          (lowered.compare(0, 8, "http 408") == 0 || lowered.compare(0, 8, "http 429") == 0);
  if (lowered.compare(0, 6, "http 4") == 0 && lowered.size() >= 6 && !retryable_status) {
    return {K::permanent, std::string(text)};
  }
  // A source that sends us to plain http does so on every try.
  if (lowered.find(base::ascii_lower(msg::kInsecureRedirect)) != std::string::npos) {
    return {K::permanent, std::string(text)};
  }
  if (lowered.find("invalid archive") != std::string::npos ||
      lowered.find("content-range") != std::string::npos) {
    return {K::restart, std::string(text)};
  }
  return {K::transient, std::string(text)};
}

run::RunError run_error_from_transfer(const TransferError& error) {
  if (error.kind == TransferError::Kind::cancelled)
    return run::RunError::failed(std::string(msg::kCancelled));
  return run::RunError::failed(error.text);
}

TransferStatus wait_cancellable(const host::CancelToken& token, std::chrono::milliseconds delay) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + delay;
  // Tested before the deadline, so even a zero delay reports a cancel. A delay of 120 ms sleeps
  // about 50, 50 and 20 ms.
  if (token.is_cancelled()) return TransferError::cancelled();
  while (true) {
    auto now = Clock::now();
    if (now >= deadline) return {};
    std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(50)));
    if (token.is_cancelled()) return TransferError::cancelled();
  }
}

}  // namespace zr::download
