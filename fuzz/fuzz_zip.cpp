// links: zr_zip
// Feeds arbitrary bytes to the zip reader: the directory, every entry opened
// with and without a password, and each read to its end or a bounded amount.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "installer/zip/zip_reader.h"

namespace {

constexpr size_t kMaxEntries = 64;
constexpr uint64_t kMaxBytesPerEntry = 4u << 20;

void drain(zr::zip::EntryReader& reader, std::vector<unsigned char>& buffer) {
  uint64_t total = 0;
  while (total < kMaxBytesPerEntry) {
    auto n = reader.read(buffer.data(), buffer.size());
    if (!n || *n == 0) return;
    total += *n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto archive =
      zr::zip::Archive::open(zr::zip::memory_source(std::string(reinterpret_cast<const char*>(data), size)));
  if (!archive) return 0;
  std::vector<unsigned char> buffer(std::size_t{64} * 1024);
  size_t count = archive->size() < kMaxEntries ? archive->size() : kMaxEntries;
  for (size_t i = 0; i < count; ++i) {
    const auto& info = archive->entry(i);
    (void)info.is_directory();
    auto reader = archive->open_entry(i);
    if (!reader && info.encrypted()) reader = archive->open_entry(i, "pw");
    if (reader) drain(*reader, buffer);
  }
  if (count > 0) {
    auto whole = archive->read_entry(0, 1u << 20, "pw");
    (void)whole;
  }
  (void)archive->find("install_profile.json");
  return 0;
}
