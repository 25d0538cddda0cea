/*
 * Readings go through one atomic pointer to the clock in force, which starts at the system clock
 * and can be swapped by an override. to_local asks that clock for its UTC offset, adds it and does
 * the calendar arithmetic itself; format_time hands the result to strftime. The system clock
 * remembers the last offset per thread, so a repeated lookup in the same window skips localtime.
 * Window and day numbers before 1970 are rounded down, not towards zero.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace zr::platform {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Offsets change only at zone transitions, which fall on quarter hours, so one
// localtime_r per quarter hour and thread is enough.
constexpr std::int64_t kOffsetWindowSeconds = 900;

long local_offset(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  // The local broken-down time read back as if it were UTC gives the offset.
  if (localtime_s(&tm, &t) != 0) return 0;
  // One hour east of UTC, t = 0 breaks down to 01:00, which reads back as 3600.
  const std::time_t as_utc = _mkgmtime(&tm);
  return as_utc == static_cast<std::time_t>(-1) ? 0 : static_cast<long>(as_utc - t);
#else
  return localtime_r(&t, &tm) != nullptr ? tm.tm_gmtoff : 0;
#endif
}

class SystemClock final : public Clock {
 public:
  WallTime wall_now() const override { return std::chrono::system_clock::now(); }
  MonoTime monotonic_now() const override { return std::chrono::steady_clock::now(); }
  long utc_offset_at(WallTime when) const override {
    struct Cache {
      // No real window has this number, so a thread's first call looks the offset up.
      std::int64_t window = INT64_MIN;
      long offset = 0;
    };
    thread_local Cache cache;
    const std::int64_t secs = duration_cast<seconds>(when.time_since_epoch()).count();
    // Rounds down: -1 falls in window -1. Plain division would give 0 and merge the windows on
    // both sides of 1970.
    const std::int64_t window =
        secs >= 0 ? secs / kOffsetWindowSeconds : (secs - kOffsetWindowSeconds + 1) / kOffsetWindowSeconds;
    if (window != cache.window) {
      std::time_t t = static_cast<std::time_t>(secs);
      cache.offset = local_offset(t);
      cache.window = window;
    }
    return cache.offset;
  }
};

const SystemClock kSystemClockInstance;
std::atomic<const Clock*> current_clock{&kSystemClockInstance};

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void civil_from_days(std::int64_t days, int& year, int& month, int& day) {
  // Counts from 1 March of year 0, which puts the leap day at the end of a year. Day 0 becomes
  // 719468: era 4, yoe 369, doy 306, and mp 10, which is January of the following year, 1970.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// The inverse of civil_from_days; month must be 1 to 12, while day is simply added.
std::int64_t days_from_civil(int year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

const Clock& clock() { return *current_clock.load(std::memory_order_acquire); }

// Keeps only the address, so the replacement must outlive this object. Nested overrides must end
// in reverse order, as each puts back the clock it found.
ScopedClockOverride::ScopedClockOverride(const Clock& replacement)
    : previous_(current_clock.exchange(&replacement, std::memory_order_acq_rel)) {}

ScopedClockOverride::~ScopedClockOverride() { current_clock.store(previous_, std::memory_order_release); }

FixedClock::FixedClock(WallTime wall, long utc_offset_seconds)
    : wall_(wall), mono_(MonoTime{} + std::chrono::hours(1)), offset_(utc_offset_seconds) {}

WallTime FixedClock::wall_now() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

MonoTime FixedClock::monotonic_now() const {
  std::lock_guard lock(mutex_);
  return mono_;
}

long FixedClock::utc_offset_at(WallTime) const {
  std::lock_guard lock(mutex_);
  return offset_;
}

void FixedClock::advance(std::chrono::nanoseconds by) {
  std::lock_guard lock(mutex_);
  wall_ += duration_cast<std::chrono::system_clock::duration>(by);
  mono_ += duration_cast<std::chrono::steady_clock::duration>(by);
}

CivilTime to_local(WallTime when) {
  const long offset = clock().utc_offset_at(when);
  const std::int64_t total_ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
  // Rounding down keeps ms within 0 to 999: -1 ms is second -1 plus 999 ms.
  std::int64_t secs = (total_ms >= 0 ? total_ms / 1000 : (total_ms - 999) / 1000);
  const int ms = static_cast<int>(total_ms - secs * 1000);
  secs += offset;
  std::int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  const std::int64_t in_day = secs - days * 86400;
  CivilTime civil;
  civil_from_days(days, civil.year, civil.month, civil.day);
  civil.hour = static_cast<int>(in_day / 3600);
  civil.minute = static_cast<int>((in_day % 3600) / 60);
  civil.second = static_cast<int>(in_day % 60);
  civil.millisecond = ms;
  // days % 7 can be as low as -6; adding 11 makes it positive and sets day 0 to 4. Day -1 gives 10
  // % 7 = 3, Wednesday.
  civil.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  civil.yearday = static_cast<int>(days - days_from_civil(civil.year, 1, 1));
  civil.utc_offset_seconds = offset;
  return civil;
}

CivilTime local_now() { return to_local(clock().wall_now()); }

WallTime wall_time_from_utc(int year, int month, int day, int hour, int minute, int second) {
  const std::int64_t secs = days_from_civil(year, month, day) * 86400 + std::int64_t{hour} * 3600 +
                            std::int64_t{minute} * 60 + second;
  return WallTime{} + seconds(secs);
}

std::string format_time(const CivilTime& time, std::string_view format) {
  std::tm tm{};
  tm.tm_year = time.year - 1900;
  tm.tm_mon = time.month - 1;
  tm.tm_mday = time.day;
  tm.tm_hour = time.hour;
  tm.tm_min = time.minute;
  tm.tm_sec = time.second;
  tm.tm_wday = time.weekday;
  tm.tm_yday = time.yearday;
  tm.tm_isdst = -1;
#ifndef _WIN32
  tm.tm_gmtoff = time.utc_offset_seconds;
#endif
  const std::string fmt(format);
  std::string out(64 + fmt.size() * 4, '\0');
  // strftime returns 0 both for a buffer that is too small and for an empty result, so the tries
  // are bounded. An 8-character format gets 96, 384, 1536 and 6144 bytes, then an empty string is
  // returned.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::size_t n = std::strftime(out.data(), out.size(), fmt.c_str(), &tm);
    if (n != 0 || fmt.empty()) {
      out.resize(n);
      return out;
    }
    out.resize(out.size() * 4);
  }
  return {};
}

std::string format_local_now(std::string_view format) { return format_time(local_now(), format); }

}  // namespace zr::platform
