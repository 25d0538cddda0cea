#pragma once
// Word splitting at Unicode white space, for names read from the machine.
#include <string>
#include <string_view>
#include <vector>

namespace zr::profile {

// The words of the text, split at Unicode White_Space.
std::vector<std::string> collect_words(std::string_view text);

// The words joined with single blanks; only white space gives the empty text.
std::string collapse_whitespace(std::string_view text);

}  // namespace zr::profile
