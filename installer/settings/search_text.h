#pragma once
// Lower-casing for substring searches with ASCII needles. Full Unicode
// lower-casing only turns two non-ASCII characters into ASCII letters (KELVIN
// SIGN into k, capital I with dot into i and a combining dot); every other
// non-ASCII character stays non-ASCII, so it cannot take part in an ASCII match.
#include <string>
#include <string_view>

namespace zr::settings::detail {

std::string lower_for_search(std::string_view text);

}  // namespace zr::settings::detail
