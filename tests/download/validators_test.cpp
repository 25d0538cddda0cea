#include "installer/download/validators.h"

#include <gtest/gtest.h>

namespace zr::download {
namespace {

TEST(IfRangeValue, SendsOnlyAStrongValidator) {
  const std::string lm = "Tue, 01 Dec 2026 10:00:00 GMT";
  struct Case {
    std::optional<std::string> etag;
    std::optional<std::string> date;  // the response's Date beside lm
    std::optional<std::string> sent;
  } cases[] = {
      {"\"a\"", std::nullopt, "\"a\""},
      {"W/\"a\"", "Tue, 01 Dec 2026 11:00:00 GMT", std::nullopt},       // a weak tag exists: no date either
      {std::nullopt, "Tue, 01 Dec 2026 10:00:01 GMT", lm},              // one second later: strong
      {std::nullopt, "Tue, 01 Dec 2026 10:00:00 GMT", std::nullopt},    // same second: weak
      {std::nullopt, std::nullopt, std::nullopt},                       // no Date: weak
      {std::nullopt, "Tuesday, 01-Dec-26 11:00:00 GMT", std::nullopt},  // not a date we trust
      {std::nullopt, "Tue, 01 Dec 2026 11:00:00 UTC", std::nullopt},
  };
  for (const auto& c : cases) {
    Validators v;
    v.etag = c.etag;
    v.last_modified = lm;
    v.strong_date = is_strong_date(lm, c.date);
    EXPECT_EQ(if_range_value(v), c.sent) << c.etag.value_or("-") << " / " << c.date.value_or("-");
  }
}

TEST(ParseHttpDate, ReadsTheFixedForm) {
  EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  // Past 2038, and 2100 is no leap year.
  EXPECT_EQ(parse_http_date("Mon, 01 Mar 2100 00:00:00 GMT"), 4107542400);
  for (const char* bad :
       {"", "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 6 Nov 1994 08:49:37 GMT",
        "Sun, 06 Nov 1994 25:49:37 GMT", "Sun, 06 Nov 19x4 08:49:37 GMT",
        // years no clock's time point holds (they overflowed its nanoseconds)
        "Tue, 15 Dec 7597 10:00:00 GMT", "Sat, 01 Jan 0000 00:00:00 GMT"}) {
    EXPECT_EQ(parse_http_date(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace zr::download
