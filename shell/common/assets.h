#pragma once
// Serving the built-in asset table: path resolution with the fallbacks the
// interface's browser-history routes rely on, brotli decompression per
// request, and the MIME type by extension.
#include <optional>
#include <string>
#include <string_view>

#include "config/asset_table.h"

namespace zr::shell {

struct ServedAsset {
  std::string key;    // the table key that answered, e.g. "/index.html"
  std::string bytes;  // decompressed
  std::string mime_type;
};

// Resolves a request path (no query or fragment) in the order path,
// path + ".html", path + "/index.html", "index.html": a single trailing "/"
// is dropped, the path is percent-decoded, and an entry whose stream does not
// decompress counts as absent. None when every candidate misses.
std::optional<ServedAsset> resolve_asset(config::AssetTable table, std::string_view request_path);

// Percent-decoding of a URL path; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// Decompresses one brotli stream; none when the stream is corrupt or cut.
std::optional<std::string> brotli_decompress(std::string_view compressed, std::size_t size_hint = 0);

// The MIME type for a path by its extension ("text/javascript" for .js).
std::string_view mime_type_for(std::string_view path);

}  // namespace zr::shell
