/*
 * Checks local time conversion and the replaceable clock. A FixedClock holds a chosen UTC time and
 * zone offset, and ScopedClockOverride makes clock() return it until the scope ends, so local_now
 * and format_local_now give repeatable answers. The fixed clock is declared before the override,
 * so it outlives the time it is installed. One test uses the real zone and compares with the C
 * library.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace zr::platform {
namespace {

using namespace std::chrono_literals;

// The offset is in seconds and is added to UTC: 13:05:09 with 3600 gives 14:05:09. The name
// becomes part of the test name, so it may hold only letters, digits and underscores and must be
// unique.
struct LocalCase {
  const char* name;
  int y, mo, d, h, mi, s;  // UTC
  long offset;
  const char* expected;  // local, "%Y-%m-%d %H:%M:%S"
};

class LocalTime : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalTime, ConvertsThroughTheZoneOffset) {
  const LocalCase& c = GetParam();
  FixedClock fixed(wall_time_from_utc(c.y, c.mo, c.d, c.h, c.mi, c.s), c.offset);
  ScopedClockOverride use(fixed);
  EXPECT_EQ(format_local_now("%Y-%m-%d %H:%M:%S"), c.expected);
}

// The dates cross a day, month or year boundary: five hours before 02:00 on 1 March 2024 is 29
// February, while 2100 is no leap year, so one second after 28 February ends is 1 March.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalTime,
    ::testing::Values(LocalCase{"plain", 2025, 3, 7, 13, 5, 9, 3600, "2025-03-07 14:05:09"},
                      LocalCase{"next_day_east", 2024, 12, 31, 23, 30, 0, 3600, "2025-01-01 00:30:00"},
                      LocalCase{"previous_day_west", 2024, 3, 1, 2, 0, 0, -5L * 3600, "2024-02-29 21:00:00"},
                      LocalCase{"half_hour_zone", 2025, 6, 1, 0, 0, 0, 5 * 3600 + 1800,
                                "2025-06-01 05:30:00"},
                      LocalCase{"before_epoch", 1969, 12, 31, 23, 59, 59, 0, "1969-12-31 23:59:59"},
                      LocalCase{"far_future", 2100, 2, 28, 23, 59, 59, 1, "2100-03-01 00:00:00"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Clock, FixedClockMovesBothReadingsTogether) {
  FixedClock fixed(wall_time_from_utc(2025, 3, 7, 14, 5, 9));
  ScopedClockOverride use(fixed);
  const auto wall = clock().wall_now();
  const auto mono = clock().monotonic_now();
  // From 14:05:09.000, 1500 ms leads to 14:05:10.500. The day of the year counts from 0: 31 + 28 +
  // 7 is the 66th day, so 65.
  fixed.advance(1500ms);
  EXPECT_EQ(clock().wall_now() - wall, 1500ms);
  EXPECT_EQ(clock().monotonic_now() - mono, 1500ms);
  const CivilTime t = local_now();
  EXPECT_EQ(t.second, 10);
  EXPECT_EQ(t.millisecond, 500);
  EXPECT_EQ(t.weekday, 5);  // a Friday
  EXPECT_EQ(t.yearday, 65);
  EXPECT_EQ(format_time(t, "%Y%m%d_%H%M%S"), "20250307_140510");
}

TEST(Clock, OverrideIsUndoneAtScopeEnd) {
  const Clock* system = &clock();
  {
    FixedClock fixed;
    ScopedClockOverride use(fixed);
    EXPECT_EQ(&clock(), &fixed);
  }
  EXPECT_EQ(&clock(), system);
}

TEST(Clock, SystemLocalTimeAgreesWithLocaltime) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  // Going through time_t drops the fraction of a second, so both conversions start from the same
  // whole second. The tm fields count years from 1900 and months from 0, hence the additions
  // below.
  const CivilTime civil = to_local(std::chrono::system_clock::from_time_t(t));
  EXPECT_EQ(civil.year, tm.tm_year + 1900);
  EXPECT_EQ(civil.month, tm.tm_mon + 1);
  EXPECT_EQ(civil.day, tm.tm_mday);
  EXPECT_EQ(civil.hour, tm.tm_hour);
  EXPECT_EQ(civil.minute, tm.tm_min);
  EXPECT_EQ(civil.second, tm.tm_sec);
}

}  // namespace
}  // namespace zr::platform
