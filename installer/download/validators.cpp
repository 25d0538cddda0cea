/*
 * Turns response headers into a record of which release the bytes belong to, then compares such
 * records. validators_of builds the record, using the date and range parsers, which answer none
 * for text they cannot read. if_range_value picks the one value fit for a conditional resume, and
 * confirms demands such a value before it accepts a match. contradicts needs no strong value and
 * looks only for differences. The functions keep no state between calls.
 */
#include "installer/download/validators.h"

#include <array>

#include "base/text.h"
#include "platform/clock.h"

namespace zr::download {

bool is_strong_etag(std::string_view etag) {
  etag = base::trim(etag);
  return !etag.empty() && etag.substr(0, 2) != "W/";
}

namespace {

// Signs and spaces are refused too. There is no overflow check, so callers must pass short fields;
// here they are two to four characters.
std::optional<int> digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<std::time_t> parse_http_date(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT": fixed positions.
  text = base::trim(text);
  // The length test comes first, so the fixed indexes and substr calls below stay in range. The
  // weekday's letters are not checked.
  if (text.size() != 29 || text[3] != ',' || text[4] != ' ' || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text[25] != ' ' || text.substr(26) != "GMT") {
    return std::nullopt;
  }
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int month = -1;
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (text.substr(8, 3) == kMonths[i]) month = static_cast<int>(i);
  }
  auto day = digits(text.substr(5, 2));
  auto year = digits(text.substr(12, 4));
  auto hour = digits(text.substr(17, 2));
  auto minute = digits(text.substr(20, 2));
  auto second = digits(text.substr(23, 2));
  // Second 60 is let through because a leap second is written that way.
  if (month < 0 || !day || !year || !hour || !minute || !second || *day < 1 || *day > 31 || *hour > 23 ||
      *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  // The clock's time points count nanoseconds in 64 bits (the years 1678 to
  // 2262): a year outside these is a server's garbage, not a date to convert.
  if (*year < 1700 || *year > 2200) return std::nullopt;
  return std::chrono::system_clock::to_time_t(
      platform::wall_time_from_utc(*year, month + 1, *day, *hour, *minute, *second));
}

bool is_strong_date(std::string_view last_modified, std::optional<std::string_view> date) {
  if (!date) return false;
  auto modified = parse_http_date(last_modified);
  auto sent = parse_http_date(*date);
  // A date that is missing or unreadable counts as weak. Modified at 08:49:37 and sent at 08:49:37
  // gives 0, so weak; sent at 08:49:38 gives 1, so strong.
  return modified && sent && *sent - *modified >= 1;
}

std::optional<std::uint64_t> content_range_total(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view text = base::trim(*value);
  auto slash = text.rfind('/');
  if (text.substr(0, 6) != "bytes " || slash == std::string_view::npos) return std::nullopt;
  return parse_unsigned(base::trim(text.substr(slash + 1)));
}

Validators validators_of(const HttpResponse& response) {
  Validators v;
  v.etag = response.header("etag");
  v.last_modified = response.header("last-modified");
  if (v.last_modified) {
    auto date = response.header("date");
    v.strong_date =
        is_strong_date(*v.last_modified, date ? std::optional<std::string_view>(*date) : std::nullopt);
  }
  // A 206 body is only a part: "bytes 1000-4999/5000" carries 4000 bytes, yet the length kept must
  // be 5000 to compare with a full response.
  if (response.status() == 206) {
    v.length = content_range_total(response.header("content-range"));
  } else {
    v.length = response.content_length();
  }
  return v;
}

std::optional<std::string> if_range_value(const Validators& v) {
  if (v.etag) {
    if (is_strong_etag(*v.etag)) return v.etag;
    return std::nullopt;  // a weak tag exists, so no date may stand in for it
  }
  if (v.strong_date) return v.last_modified;
  return std::nullopt;
}

bool confirms(const Validators& stored, const Validators& probe) {
  if (!if_range_value(stored)) return false;
  if (stored.length && probe.length && *stored.length != *probe.length) return false;
  // The stored tag is strong here, since if_range_value passed. A probe without a tag compares
  // unequal, so silence never confirms.
  if (stored.etag) return probe.etag == stored.etag;
  return !probe.etag && probe.last_modified == stored.last_modified;
}

// A field missing on either side is no contradiction, so false here is weaker than true from
// confirms: two empty records neither contradict nor confirm each other.
bool contradicts(const Validators& expected, const Validators& seen) {
  if (expected.etag && seen.etag && *expected.etag != *seen.etag) return true;
  if (expected.last_modified && seen.last_modified && *expected.last_modified != *seen.last_modified)
    return true;
  return expected.length && seen.length && *expected.length != *seen.length;
}

}  // namespace zr::download
