#pragma once
// Reading and writing uncompressed NBT as the game stores it.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/nbt/nbt.h"

namespace zr::nbt {

// Lists and arrays claiming more elements than this are refused.
inline constexpr std::size_t kMaxElements = 10'000'000;
// Compounds and lists nested deeper than this are refused.
inline constexpr std::size_t kMaxDepth = 512;

// The reader's text for input that starts with the gzip magic bytes.
inline constexpr std::string_view kGzipInputError =
    "expected uncompressed NBT, but the data looks gzip-compressed (starts with 1F 8B)";

// Parses one named root tag. Refuses gzip input, truncated or malformed data,
// oversize lengths and nesting beyond kMaxDepth; bytes after the root are ignored.
Result<NamedTag> read_nbt(std::string_view bytes);

// Serialises root under root_name. Fails on a string longer than 65535 bytes, a
// list whose items do not all have its element type, or an End tag.
Result<std::string> write_nbt(const Tag& root, std::string_view root_name = "");

}  // namespace zr::nbt
