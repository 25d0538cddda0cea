/*
 * Checks how failure texts are sorted into kinds, how a transfer error becomes a run error, and
 * that a wait ends early once its token is cancelled.
 */
#include "installer/download/transfer_error.h"

#include <gtest/gtest.h>

#include <thread>

namespace zr::download {
namespace {

using Kind = TransferError::Kind;

// Matching ignores case, and "http 4" alone is enough for permanent, with 408 and 429 as transient
// exceptions. A 404 outranks the words "invalid archive" after it. Text that matches nothing, even
// an empty one, is transient.
TEST(ClassifyFailure, FollowsTheWordsOfTheText) {
  struct Case {
    const char* text;
    Kind kind;
  } cases[] = {
      {"HTTP 404 Not Found", Kind::permanent},
      {"http 4", Kind::permanent},
      {"Http 41", Kind::permanent},
      {"HTTP 408 Request Timeout", Kind::transient},
      {"HTTP 429 Too Many Requests", Kind::transient},
      {"HTTP 503 Service Unavailable", Kind::transient},
      {"HTTP 404 and invalid archive", Kind::permanent},
      {"Invalid archive payload: archive is empty", Kind::restart},
      {"bad Content-Range header", Kind::restart},
      {"HTTP request failed: refused", Kind::transient},
      {"Cancelled by user", Kind::cancelled},
      {"worker CANCELED BY USER", Kind::cancelled},
      {"", Kind::transient},
  };
  for (const auto& c : cases) {
    auto e = classify_failure(c.text);
    EXPECT_EQ(e.kind, c.kind) << c.text;
    // For cancellations only the kind is compared, not the text.
    if (c.kind != Kind::cancelled) {
      EXPECT_EQ(e.text, c.text);
    }
  }
}

// A cancelled transfer also turns into a plain failure; only its text still tells it apart.
TEST(RunErrorFromTransfer, IsAlwaysFailed) {
  EXPECT_EQ(run_error_from_transfer(TransferError::cancelled()), run::RunError::failed("Cancelled by user"));
  EXPECT_EQ(run_error_from_transfer({Kind::permanent, "x"}), run::RunError::failed("x"));
}

TEST(WaitCancellable, EndsOnTheTokenOrTheDelay) {
  host::CancelToken token;
  EXPECT_TRUE(wait_cancellable(token, std::chrono::milliseconds(20)).ok());
  host::CancelToken set;
  set.cancel();
  auto now = wait_cancellable(set, std::chrono::hours(1));
  ASSERT_FALSE(now.ok());
  EXPECT_EQ(now.error().kind, Kind::cancelled);

  host::CancelToken later;
  // The lambda copies the token, so this works only because copies share one cancelled state.
  std::thread canceller([later] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    later.cancel();
  });
  auto waited = wait_cancellable(later, std::chrono::hours(1));  // returns only through the token
  canceller.join();
  ASSERT_FALSE(waited.ok());
  EXPECT_EQ(waited.error().kind, Kind::cancelled);
}

}  // namespace
}  // namespace zr::download
