#pragma once
// UTF-8 well-formedness, shared by the writer and the text reader.
#include <cstddef>
#include <string_view>

namespace zr::json {

// The length (2-4) of the well-formed multi-byte sequence starting at text[pos],
// or 0 when it is malformed, overlong, an encoded surrogate or cut short.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

}  // namespace zr::json
