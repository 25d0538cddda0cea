#pragma once
// The name of a URL's folder in the download cache.
#include <string>
#include <string_view>

namespace zr::download {

// 64 lowercase hex digits of the SHA-256 of the URL's bytes.
std::string transfer_key(std::string_view url);

}  // namespace zr::download
