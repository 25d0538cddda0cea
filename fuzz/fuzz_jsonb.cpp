// links: zr_sqlite
// Feeds arbitrary bytes to the binary JSON reader; what it accepts must write
// back and read again to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "installer/sqlite/jsonb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto value = zr::sqlite::decode_jsonb(bytes);
  if (!value.ok()) return 0;
  auto written = zr::sqlite::encode_jsonb(*value);
  if (!written.ok()) std::abort();
  auto again = zr::sqlite::decode_jsonb(*written);
  if (!again.ok() || !(*again == *value)) std::abort();
  return 0;
}
