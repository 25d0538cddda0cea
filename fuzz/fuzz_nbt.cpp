// links: zr_nbt
// Feeds arbitrary bytes to the NBT reader; what it accepts must write back and
// read again to the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "installer/nbt/nbt_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto root = zr::nbt::read_nbt(bytes);
  if (!root.ok()) return 0;
  auto written = zr::nbt::write_nbt(root->tag, root->name);
  if (!written.ok()) std::abort();
  auto again = zr::nbt::read_nbt(*written);
  if (!again.ok() || !(again->tag == root->tag) || again->name != root->name) std::abort();
  return 0;
}
