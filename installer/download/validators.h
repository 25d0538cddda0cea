#pragma once
// Which response a run of bytes came from, and what may be said to a server
// about it. Cached bytes are only ever continued under a validator of the very
// response that produced them, and If-Range only ever carries a strong one: a
// weak entity tag or a weak date could join the head of one release to the
// tail of another.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "installer/download/http_client.h"

namespace zr::download {

struct Validators {
  std::optional<std::string> etag;           // verbatim, weak prefix included
  std::optional<std::string> last_modified;  // verbatim
  bool strong_date = false;                  // last_modified may stand in If-Range
  std::optional<std::uint64_t> length;       // the full length of the representation

  bool operator==(const Validators&) const = default;
};

// An entity tag without the weak "W/" prefix.
bool is_strong_etag(std::string_view etag);

// Seconds since the epoch of an IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT").
std::optional<std::time_t> parse_http_date(std::string_view text);

// A Last-Modified value is strong when the same response's Date is at least one
// second later.
bool is_strong_date(std::string_view last_modified, std::optional<std::string_view> date);

// The validators of a 2xx response: its ETag, its Last-Modified (and whether the
// response's Date makes it strong), and its full length (a 206's Content-Range total, else the announced body
// length).
Validators validators_of(const HttpResponse& response);

// The value for If-Range: a strong entity tag, or a date when there is no entity
// tag at all; none when the validators allow no safe resume.
std::optional<std::string> if_range_value(const Validators& v);

// The total of "bytes a-b/total"; none for "*" or anything malformed.
std::optional<std::uint64_t> content_range_total(std::optional<std::string_view> value);

// True when `probe` names the release that `stored` (the validators of cached
// bytes) describes: the same strong entity tag, or with no tags the same strong date.
bool confirms(const Validators& stored, const Validators& probe);

// True when a response's validators cannot belong to the representation that
// `expected` describes (an entity tag, date or length that differs).
bool contradicts(const Validators& expected, const Validators& seen);

}  // namespace zr::download
