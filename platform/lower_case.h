#pragma once
// Unicode lower case of one code point from the system's case tables.

namespace zr::platform {

// Unchanged when the system knows no lower case for it.
char32_t lower_case(char32_t c);

}  // namespace zr::platform
