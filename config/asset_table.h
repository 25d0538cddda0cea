#pragma once
// The built-in files of the web interface: URL path (leading "/") to the
// file's bytes, each stored brotli-compressed. The table itself is generated
// from ui/dist at build time (an empty one when the interface is not built).
#include <cstddef>
#include <span>
#include <string_view>

namespace zr::config {

struct AssetEntry {
  std::string_view path;    // e.g. "/index.html"
  std::string_view brotli;  // the compressed bytes
  std::size_t served_size;  // length after decompression (a sizing hint)
};

using AssetTable = std::span<const AssetEntry>;

// The table compiled into this program (sorted by path).
AssetTable builtin_asset_table();

}  // namespace zr::config
