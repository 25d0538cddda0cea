#pragma once
// Entry names as UTF-8: the stored bytes are UTF-8 when the entry says so,
// otherwise IBM code page 437 (the zip format's original character set).
#include <string>
#include <string_view>

namespace zr::zip {

std::string cp437_to_utf8(std::string_view bytes);

}  // namespace zr::zip
