/*
 * Answers a request path with the decompressed bytes of a built-in asset and the type to serve
 * them under. resolve_asset decodes the path, walks a short list of candidate keys and returns the
 * first one that is both in the table and decompresses. The key that answered, not the path that
 * was asked for, decides the MIME type. No state is kept between calls, so each request
 * decompresses its entry anew.
 */
#include "shell/common/assets.h"

#include <brotli/decode.h>

#include <array>
#include <memory>

#include "base/text.h"

namespace zr::shell {

namespace {

// Gives -1 for a character that is no hex digit, which percent_decode takes as "leave the '%'
// alone".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const config::AssetEntry* find_entry(config::AssetTable table, std::string_view key) {
  for (const auto& entry : table) {
    if (entry.path == key) return &entry;
  }
  return nullptr;
}

// Lets the unique_ptr in brotli_decompress release the decoder on every return, the failing ones
// included.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" has size 3 and passes (2 < 3), while a cut "%4"
    // fails and is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the two digits, so decoding happens only once: "%2541" becomes "%41" and not "A".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::optional<std::string> brotli_decompress(std::string_view compressed, std::size_t size_hint) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  std::string out;
  // The hint only sizes the first allocation; the length of the result comes from the stream
  // itself.
  out.reserve(size_hint != 0 ? size_hint : compressed.size());
  std::array<uint8_t, 4096> buffer{};
  auto* next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  std::size_t avail_in = compressed.size();
  for (;;) {
    // The output window starts afresh each round, while next_in and avail_in carry on where the
    // decoder stopped reading.
    uint8_t* next_out = buffer.data();
    std::size_t avail_out = buffer.size();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes behind the end of the stream mean the entry is not what was stored.
        if (avail_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // cut stream
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::optional<ServedAsset> resolve_asset(config::AssetTable table, std::string_view request_path) {
  std::string_view raw = request_path;
  // Done before decoding, so only a literal slash is dropped; a final "%2F" stays part of the
  // path.
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string path = percent_decode(raw);
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";

  // For "/about" the keys are "/about", "/about.html", "/about/index.html" and then "/index.html".
  // The order matters: the last key would hide every later one, since it answers any unknown path.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                    "/index.html"};
  for (const auto& key : candidates) {
    const config::AssetEntry* entry = find_entry(table, key);
    if (entry == nullptr) continue;
    auto bytes = brotli_decompress(entry->brotli, entry->served_size);
    if (!bytes) continue;  // a corrupt entry counts as absent
    return ServedAsset{key, std::move(*bytes), std::string(mime_type_for(key))};
  }
  return std::nullopt;
}

std::string_view mime_type_for(std::string_view path) {
  struct Type {
    std::string_view ext;
    std::string_view mime;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},       {".htm", "text/html"},         {".js", "text/javascript"},
      {".mjs", "text/javascript"},  {".css", "text/css"},          {".json", "application/json"},
      {".map", "application/json"}, {".svg", "image/svg+xml"},     {".png", "image/png"},
      {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
      {".webp", "image/webp"},      {".ico", "image/x-icon"},      {".woff2", "font/woff2"},
      {".woff", "font/woff"},       {".ttf", "font/ttf"},          {".otf", "font/otf"},
      {".txt", "text/plain"},       {".wasm", "application/wasm"},
  };
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: in "/v1.2/readme" the dot is at 3 and the
  // slash at 5, so there is no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  const std::string ext = base::ascii_lower(path.substr(dot));
  for (const auto& t : kTypes) {
    if (t.ext == ext) return t.mime;
  }
  return "application/octet-stream";
}

}  // namespace zr::shell
