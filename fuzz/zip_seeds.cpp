// Writes the zip fuzzer's seed corpus: small archives of every method and
// cipher kind, made by the tests' own fixture writer, so the search starts
// inside the decoders and ciphers instead of at the end record.
// usage: zip_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/zip/fixture_writer.h"

namespace {

using zr::testing::FixtureCipher;
using zr::testing::FixtureEntry;
using zr::testing::FixtureOptions;

// The fuzzer opens encrypted entries with this password.
constexpr const char* kPassword = "pw";

// Compressible text, the same on every run. 7919 and 1000 share no factor, so the keys (0, 919,
// 838, ...) do not repeat within the first 1000 lines. The last line is cut wherever n falls.
std::string text(size_t n) {
  std::string s;
  for (unsigned i = 0; s.size() < n; ++i) s += "key_" + std::to_string(i * 7919 % 1000) + " = value\n";
  s.resize(n);
  return s;
}

// Bytes that hardly compress, from a fixed seed so reruns give the same corpus. The unsigned
// product wraps by definition, and the shift skips the low bits, which repeat after short cycles
// in this kind of generator.
std::string noise(size_t n) {
  std::string s(n, '\0');
  unsigned x = 12345;
  for (auto& c : s) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  return s;
}

// Binary mode keeps Windows from turning line feeds into CR LF, which would shift the archive's
// offsets. A failed open leaves the stream failed, so the write does nothing and the result is
// false.
bool put(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zip_seeds <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  bool ok = true;

  // For AES, strength 1, 2 and 3 mean 128, 192 and 256 bits, and version picks AE-1 or AE-2. Both
  // stay 0 for the other kinds.
  struct Cipher {
    FixtureCipher kind;
    uint8_t strength;
    uint16_t version;
    const char* label;
  };
  const Cipher ciphers[] = {
      {FixtureCipher::none, 0, 0, "plain"},  {FixtureCipher::traditional, 0, 0, "zipcrypto"},
      {FixtureCipher::aes, 1, 1, "ae1-128"}, {FixtureCipher::aes, 3, 1, "ae1-256"},
      {FixtureCipher::aes, 2, 2, "ae2-192"}, {FixtureCipher::aes, 3, 2, "ae2-256"},
  };
  const std::pair<uint16_t, const char*> methods[] = {
      {0, "stored"}, {8, "deflate"}, {12, "bzip2"}, {93, "zstd"}};
  // Each method gives eight archives: plain and zipcrypto with and without a descriptor, and four
  // AES ones without.
  for (const auto& [method, method_label] : methods) {
    for (const auto& c : ciphers) {
      for (bool descriptor : {false, true}) {
        if (descriptor && c.kind == FixtureCipher::aes) continue;
        std::vector<FixtureEntry> entries = {
            {.name = "a/text.cfg",
             .data = text(600),
             .method = method,
             .cipher = c.kind,
             .aes_strength = c.strength,
             .aes_version = c.version,
             .password = kPassword,
             .data_descriptor = descriptor},
            {.name = "b.bin",
             .data = noise(200),
             .method = method,
             .cipher = c.kind,
             .aes_strength = c.strength,
             .aes_version = c.version,
             .password = kPassword},
            {.name = "dir/", .data = "", .method = 0},
        };
        std::string name =
            std::string(method_label) + "-" + c.label + (descriptor ? "-descriptor" : "") + ".zip";
        // put comes before "&& ok" so that an earlier failure does not stop later seeds from being
        // written.
        ok = put(dir, name, zr::testing::write_fixture_zip(entries)) && ok;
      }
    }
  }
  // The directory's own variants: ZIP64 records, a prefix, a comment, names.
  ok = put(dir, "zip64.zip",
           zr::testing::write_fixture_zip(
               {{.name = "z64", .data = text(300), .zip64 = true}},
               FixtureOptions{.comment = "c", .prefix = "SFX", .zip64_end = true})) &&
       ok;
  // The same accented name twice: as UTF-8 with the flag set, and as the single code page 437 byte
  // 0x82 without it.
  ok = put(dir, "utf8-names.zip",
           zr::testing::write_fixture_zip({{.name = "caf\xC3\xA9.txt", .data = "1", .utf8_flag = true},
                                           {.name = "caf\x82.txt", .data = "2", .method = 0}})) &&
       ok;
  // Two separately compressed zstd frames back to back: a decoder that stops after the first
  // yields 300 of the 500 bytes.
  ok = put(dir, "zstd-frames.zip",
           zr::testing::write_fixture_zip(
               {{.name = "two",
                 .data = text(300) + text(200),
                 .method = 93,
                 .packed = zr::testing::fixture_detail::compress(93, text(300)) +
                           zr::testing::fixture_detail::compress(93, text(200))}})) &&
       ok;
  ok = put(dir, "empty.zip", zr::testing::write_fixture_zip({})) && ok;
  // Hostile end records: a ZIP64 locator's signature in a name, a comment cut short.
  std::string locator;
  // The fields add up to 4 + 4 + 8 + 4 = 20 bytes, the full size of a ZIP64 locator. The name
  // carrying them belongs to the last entry, near the end record where a reader looks for one.
  zr::testing::fixture_detail::put32(locator, 0x07064b50);
  zr::testing::fixture_detail::put32(locator, 0);
  zr::testing::fixture_detail::put64(locator, 12345);
  zr::testing::fixture_detail::put32(locator, 5);
  ok = put(dir, "locator-in-name.zip",
           zr::testing::write_fixture_zip(
               {{.name = "a", .data = "1"}, {.name = "zz" + locator, .data = "2"}})) &&
       ok;
  std::string cut = zr::testing::write_fixture_zip(
      {{.name = "readme.txt",
        .data = zr::testing::write_fixture_zip({{.name = "inner", .data = "x"}}),
        .method = 0}},
      FixtureOptions{.comment = "0123456789"});
  // With a 10-byte comment, the end record's two-byte comment length starts 12 bytes from the end.
  // Its low byte goes from 10 to 200, promising more than follows. The inner archive is stored
  // uncompressed, so a backward search can also meet its intact end record.
  cut[cut.size() - 12] = static_cast<char>(200);
  ok = put(dir, "cut-comment.zip", cut) && ok;
  return ok ? 0 : 1;
}
