#pragma once
// One clock for the whole back end, so tests can fix the time. The local-time
// conversion caches the zone offset, so hot paths never take glibc's lock
// inside localtime/mktime for every call.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace zr::platform {

using WallTime = std::chrono::system_clock::time_point;
using MonoTime = std::chrono::steady_clock::time_point;

// A broken-down local date and time.
struct CivilTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 4;  // 0 = Sunday
  int yearday = 0;  // 0-365
  long utc_offset_seconds = 0;

  bool operator==(const CivilTime&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual WallTime wall_now() const = 0;
  virtual MonoTime monotonic_now() const = 0;
  // The local zone's offset from UTC at `when`, in seconds east of UTC.
  virtual long utc_offset_at(WallTime when) const = 0;
};

// The clock in force (the system clock unless a test installed another).
const Clock& clock();

// Installs `replacement` for the lifetime of this object (tests only; not thread-safe
// against concurrent installs).
class ScopedClockOverride {
 public:
  explicit ScopedClockOverride(const Clock& replacement);
  ~ScopedClockOverride();
  ScopedClockOverride(const ScopedClockOverride&) = delete;
  ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

 private:
  const Clock* previous_;
};

// A clock whose time only moves when told to; both readings advance together.
class FixedClock : public Clock {
 public:
  explicit FixedClock(WallTime wall = WallTime{}, long utc_offset_seconds = 0);
  WallTime wall_now() const override;
  MonoTime monotonic_now() const override;
  long utc_offset_at(WallTime when) const override;
  void advance(std::chrono::nanoseconds by);

 private:
  mutable std::mutex mutex_;
  WallTime wall_;
  MonoTime mono_;
  long offset_;
};

// `when` in the local zone of the clock in force.
CivilTime to_local(WallTime when);
CivilTime local_now();

// The wall time of a date and time in UTC, on every platform and for any year
// (no timegm/_mkgmtime; a day past the month's end counts on into the next).
WallTime wall_time_from_utc(int year, int month, int day, int hour, int minute, int second);

// strftime-style formatting of a broken-down time (%Y %m %d %H %M %S and the rest).
std::string format_time(const CivilTime& time, std::string_view format);

// format_time(local_now(), format).
std::string format_local_now(std::string_view format);

}  // namespace zr::platform
