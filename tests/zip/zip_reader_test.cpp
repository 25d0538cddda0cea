/*
 * Exercises Archive, its entry reader and crc32_update against archives built in memory with
 * chosen methods, ciphers and false fields, against archives made by real tools, and against the
 * answers of other readers. A test typically writes an archive, opens it through open_memory or
 * Archive::open, and pulls entries out with read_all, which joins the reader's chunks into one
 * string or hands back the first failure. Errors are compared by exact text where the cause fixes
 * it. Tests that run outside programs are left out on Windows, where archives prepared beforehand
 * are read instead.
 */
#include "installer/zip/zip_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

#include "installer/zip/crc32.h"
#include "installer/zip/messages.h"
#include "tests/support/test_support.h"
#include "tests/zip/fixture_writer.h"

namespace zr::zip {
namespace {

using testing::FixtureCipher;
using testing::FixtureEntry;
using testing::ScratchDir;

// mt19937 yields the same sequence on every platform, so a seed stands for fixed contents and a
// failure can be repeated. Only the low byte of each output is kept. Such bytes hardly compress,
// which makes them the counterpart to sample_text.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Text that compresses, with some noise so every method has work to do.
std::string sample_text(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += "key_" + std::to_string(rng() % 1000) + " = value\n";
  // The loop adds whole lines and may overshoot; the cut gives exactly n bytes, which the size
  // checks rely on.
  s.resize(n);
  return s;
}

// Reads an entry through to its end, a read of zero bytes being the end mark, and returns the
// bytes or the first failure, be it from opening or from a later read. `chunk` is the size of the
// buffer offered each time, so tests can vary how often the reader must stop and go on.
Result<std::string> read_all(const Archive& archive, size_t index, std::string_view password = {},
                             size_t chunk = size_t{64} * 1024) {
  auto reader = archive.open_entry(index, password);
  if (!reader) return std::move(reader).take_failure();
  std::string out, buf(chunk, '\0');
  while (true) {
    auto n = reader->read(buf.data(), buf.size());
    if (!n) return std::move(n).take_failure();
    if (*n == 0) return out;
    // A read may fill only part of the buffer; the rest still holds older bytes and must not be
    // appended.
    out.append(buf.data(), *n);
  }
}

// For archives that must open; tests of refused ones call Archive::open themselves. It uses EXPECT
// because GoogleTest's ASSERT macros return without a value and so need a void function.
Archive open_memory(const std::string& bytes) {
  auto archive = Archive::open(memory_source(bytes));
  EXPECT_TRUE(archive.ok()) << archive.error();
  return std::move(archive.value());
}

#ifndef _WIN32
// Runs a tool in `dir` (zip stores names relative to where it runs).
void run_in(const std::filesystem::path& dir, const std::string& command) {
  std::string output;
  // The quotes let `dir` contain spaces, and the && keeps the command from running elsewhere if
  // the cd fails. A failed ASSERT_EQ below ends this helper but not the calling test.
  int rc = testing::run_program({"sh", "-c", "cd '" + dir.string() + "' && " + command}, &output);
  ASSERT_EQ(rc, 0) << command << "\n" << output;
}
#endif

// Gives labels for SCOPED_TRACE; whatever is not one of the first three methods is called zstd.
const char* method_name(uint16_t m) {
  switch (m) {
    case kMethodStored:
      return "stored";
    case kMethodDeflate:
      return "deflate";
    case kMethodBzip2:
      return "bzip2";
    default:
      return "zstd";
  }
}

// Four methods times eight ciphers make 32 archives of three entries each. All entries of an
// archive share one combination, so the trace label names exactly what failed.
TEST(ZipReader, EveryMethodWithEveryCipher) {
  struct Cipher {
    FixtureCipher kind;
    uint8_t strength;
    uint16_t version;
    const char* label;
  };
  // Strength and version matter for AES alone: strengths 1, 2 and 3 are the 128, 192 and 256-bit
  // keys. AE-1 entries carry a CRC-32 and AE-2 entries a zero in its place, so both ways of
  // checking the data are covered.
  const Cipher ciphers[] = {
      {FixtureCipher::none, 0, 0, "plain"},   {FixtureCipher::traditional, 0, 0, "zipcrypto"},
      {FixtureCipher::aes, 1, 1, "AE-1/128"}, {FixtureCipher::aes, 2, 1, "AE-1/192"},
      {FixtureCipher::aes, 3, 1, "AE-1/256"}, {FixtureCipher::aes, 1, 2, "AE-2/128"},
      {FixtureCipher::aes, 2, 2, "AE-2/192"}, {FixtureCipher::aes, 3, 2, "AE-2/256"},
  };
  const std::string text = sample_text(300'000, 1);
  const std::string noise = random_bytes(70'000, 2);
  for (uint16_t method : {kMethodStored, kMethodDeflate, kMethodBzip2, kMethodZstd}) {
    for (const auto& c : ciphers) {
      SCOPED_TRACE(std::string(method_name(method)) + " " + c.label);
      std::vector<FixtureEntry> entries;
      for (const auto* data : {&text, &noise}) {
        // Named by the count so far, which gives f0 for the text and f1 for the noise.
        FixtureEntry e{.name = "f" + std::to_string(entries.size()),
                       .data = *data,
                       .method = method,
                       .cipher = c.kind,
                       .aes_strength = c.strength,
                       .aes_version = c.version,
                       .password = "s3cret"};
        entries.push_back(e);
      }
      // With a cipher set, even an empty entry has an encryption header, and the compressing
      // methods still write a short stream for no data. The reader has to work through these
      // before it may report the end.
      entries.push_back({.name = "empty",
                         .data = "",
                         .method = method,
                         .cipher = c.kind,
                         .aes_strength = c.strength,
                         .aes_version = c.version,
                         .password = "s3cret"});
      Archive archive = open_memory(testing::write_fixture_zip(entries));
      ASSERT_EQ(archive.size(), 3u);
      // The header of an AES entry says 99, so for those rows this also checks that the real
      // method is taken from the AES extra field.
      EXPECT_EQ(archive.entry(0).method, method);
      EXPECT_EQ(archive.entry(0).encrypted(), c.kind != FixtureCipher::none);
      const std::string password = c.kind == FixtureCipher::none ? "" : "s3cret";
      for (size_t i = 0; i < 3; ++i) {
        // At 1000 bytes a read the 300,000-byte text takes at least 300 reads, so the state of
        // decompressor and cipher has to carry over from one to the next.
        auto got = read_all(archive, i, password, 1000);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(*got, entries[i].data);
      }
    }
  }
}

#ifdef _WIN32
// Each archive holds the same two files, and their originals in the `in` directory are what the
// entries must decompress to.
TEST(ZipReader, WindowsArchivesMadeByZipTool) {
  // Made on the build machine by tests/zip/make-tool-archives.
  const std::filesystem::path dir = ZR_TOOL_ARCHIVES;
  const std::string text = testing::read_file(dir / "in/a/text.cfg");
  const std::string noise = testing::read_file(dir / "in/b/noise.bin");
  struct Case {
    const char* file;
    std::string password;
    uint16_t method;
    Encryption encryption;
  };
  const Case cases[] = {
      {"stored.zip", "", kMethodStored, Encryption::none},
      {"deflate.zip", "", kMethodDeflate, Encryption::none},
      {"bzip2.zip", "", kMethodBzip2, Encryption::none},
      {"zipcrypto.zip", "pass.word", kMethodDeflate, Encryption::traditional},
      {"aes128.zip", "pw7", kMethodDeflate, Encryption::aes},
      {"aes256.zip", "pw7", kMethodDeflate, Encryption::aes},
      {"aes256-long.zip", std::string(80, 'L'), kMethodDeflate, Encryption::aes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto archive = Archive::open(dir / c.file);
    ASSERT_TRUE(archive.ok()) << archive.error();
    for (const auto& [name, data] : {std::pair{"a/text.cfg", &text}, std::pair{"b/noise.bin", &noise}}) {
      auto index = archive->find(name);
      // Tools differ in whether they store "a/text.cfg" or "./a/text.cfg", so both are tried.
      if (!index) index = archive->find(std::string("./") + name);
      ASSERT_TRUE(index.has_value()) << name;
      const EntryInfo& e = archive->entry(*index);
      // Only the text has a predictable method: a tool may store the noise when compressing would
      // not shrink it.
      if (std::string(name) == "a/text.cfg") {
        EXPECT_EQ(e.method, c.method);
      }
      EXPECT_EQ(e.encryption, c.encryption);
      auto got = read_all(*archive, *index, c.password);
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_TRUE(*got == *data);
      if (!c.password.empty()) {
        // A wrong password may slip through the check at opening, so a refusal there and a failure
        // while reading both count. The && skips the read when the opening was already refused.
        auto wrong = archive->open_entry(*index, "not" + c.password);
        EXPECT_FALSE(wrong.ok() && read_all(*archive, *index, "not" + c.password).ok());
      }
    }
  }
}

TEST(ZipReader, WindowsNonAsciiNamesOfToolArchives) {
  const std::filesystem::path dir = ZR_TOOL_ARCHIVES;
  // The names are UTF-8. The first literal is split because a hex escape takes in all hex digits
  // that follow it, and the 6 of "6Faithful" would otherwise become part of the escape.
  const char* names[] = {
      "resourcepacks/\xC2\xA7"
      "6Faithful 32x.zip",
      "config/caf\xC3\xA9/\xC3\x96lm\xC3\xBChle.toml", "mods/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E-mod.jar"};
  for (const char* file : {"names-zip.zip", "names-7z.zip", "names-python.zip"}) {
    SCOPED_TRACE(file);
    auto archive = Archive::open(dir / file);
    ASSERT_TRUE(archive.ok()) << archive.error();
    for (size_t i = 0; i < std::size(names); ++i) {
      auto index = archive->find(names[i]);
      if (!index) index = archive->find(std::string("./") + names[i]);
      ASSERT_TRUE(index.has_value()) << names[i];
      // The content holds the index, so this also shows that the name led to the right entry.
      EXPECT_EQ(*read_all(*archive, *index), "file " + std::to_string(i) + "\n");
    }
  }
}
#else
TEST(ZipReader, ArchivesMadeByZipTool) {
  ScratchDir dir;
  const std::string text = sample_text(200'000, 3), noise = random_bytes(50'000, 4);
  testing::write_file(dir / "in/a/text.cfg", text);
  testing::write_file(dir / "in/b/noise.bin", noise);
  struct Case {
    const char* label;
    std::string command;
    std::string password;
    uint16_t method;
  };
  // Each command runs inside `in` and writes one level up, which keeps the archive out of its own
  // input. The rows vary what a reader must cope with: method, cipher, sizes that come only after
  // the data, and ZIP64 records.
  const Case cases[] = {
      {"stored", "zip -q -r -0 ../out.zip .", "", kMethodStored},
      {"deflate", "zip -q -r -9 ../out.zip .", "", kMethodDeflate},
      {"bzip2", "zip -q -r -Z bzip2 ../out.zip .", "", kMethodBzip2},
      {"zipcrypto", "zip -q -r -P pass.word ../out.zip .", "pass.word", kMethodDeflate},
      {"descriptors", "zip -q -r -fd ../out.zip .", "", kMethodDeflate},
      // ZIP64 end records that the classic record does not need.
      {"bsdtar zip64", "bsdtar --format zip --options zip:zip64 -cf ../out.zip a b", "", kMethodDeflate},
      {"python zip64",
       "python3 -c \"import zipfile\nzipfile.ZIP_FILECOUNT_LIMIT = 0\n"
       "with zipfile.ZipFile('../out.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
       "  for n in ('a/text.cfg', 'b/noise.bin'):\n"
       "    with z.open(n, 'w', force_zip64=True) as f: f.write(open(n, 'rb').read())\"",
       "", kMethodDeflate},
      {"streamed", "find . -type f | sort | zip -q - -@ > ../out.zip", "", kMethodDeflate},
      {"streamed zipcrypto", "find . -type f | sort | zip -q -P pw - -@ > ../out.zip", "pw", kMethodDeflate},
      {"7z AES-128", "7z a -bd -tzip -ppw7 -mem=AES128 ../out.zip . >/dev/null", "pw7", kMethodDeflate},
      {"7z AES-256", "7z a -bd -tzip -ppw7 -mem=AES256 ../out.zip . >/dev/null", "pw7", kMethodDeflate},
      // Longer than an HMAC block, so the key is hashed first.
      {"7z AES-256 long password",
       "7z a -bd -tzip -p" + std::string(80, 'L') + " -mem=AES256 ../out.zip . >/dev/null",
       std::string(80, 'L'), kMethodDeflate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Needed because zip adds to an archive that already exists, which would mix the entries of
    // one row into the next.
    std::filesystem::remove(dir / "out.zip");
    run_in(dir / "in", c.command);
    auto archive = Archive::open(dir / "out.zip");
    ASSERT_TRUE(archive.ok()) << archive.error();
    for (const auto& [name, data] : {std::pair{"a/text.cfg", &text}, std::pair{"b/noise.bin", &noise}}) {
      std::string wanted = name;
      auto index = archive->find(wanted);
      if (!index) index = archive->find("./" + wanted);
      ASSERT_TRUE(index.has_value()) << name;
      const EntryInfo& e = archive->entry(*index);
      if (std::string(c.label) != "stored" && std::string(name) == "a/text.cfg") {
        EXPECT_EQ(e.method, c.method);
      }
      EXPECT_EQ(e.encrypted(), !c.password.empty());
      auto got = read_all(*archive, *index, c.password);
      ASSERT_TRUE(got.ok()) << got.error();
      // Sizes are compared first for a readable message; EXPECT_TRUE on the contents keeps up to
      // 200,000 bytes out of the log.
      EXPECT_EQ(got->size(), data->size());
      EXPECT_TRUE(*got == *data);
    }
    if (std::string(c.label).starts_with("7z")) {
      auto index = archive->find("a/text.cfg");
      EXPECT_EQ(archive->entry(*index).encryption, Encryption::aes);
      EXPECT_EQ(archive->entry(*index).aes_version, 2);
    }
  }
}

#endif

TEST(ZipReader, PasswordTexts) {
  std::vector<FixtureEntry> entries = {
      {.name = "zc", .data = sample_text(5000, 5), .cipher = FixtureCipher::traditional, .password = "right"},
      {.name = "aes", .data = sample_text(5000, 6), .cipher = FixtureCipher::aes, .password = "right"},
  };
  Archive archive = open_memory(testing::write_fixture_zip(entries));
  // Both ciphers must refuse at opening, before any data is read: the traditional one by its check
  // byte, AES by its two-byte verifier.
  for (size_t i = 0; i < 2; ++i) {
    // A missing password has its own text, apart from that of a wrong one, so a caller can tell
    // the two cases apart.
    auto none = archive.open_entry(i);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), msg::kPasswordRequired);
    // The traditional check byte lets 1 in 256 wrong passwords through;
    // "wrong" is not one of them for this header.
    auto wrong = archive.open_entry(i, "wrong");
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error(), "The password provided is incorrect");
    EXPECT_TRUE(archive.open_entry(i, "right").ok());
  }
}

#ifndef _WIN32  // the archive comes from the zip program
TEST(ZipReader, WrongPasswordPassingTheCheckFailsOnData) {
  // Traditional: search a wrong password that the check byte lets through.
  ScratchDir dir;
  testing::write_file(dir / "in/data.txt", sample_text(40'000, 7));
  run_in(dir / "in", "zip -q -P right ../out.zip data.txt");
  auto archive = Archive::open(dir / "out.zip");
  ASSERT_TRUE(archive.ok());
  std::string passing;
  // About one guess in 256 matches a check byte, so 20,000 tries are practically certain to find
  // one. Which guess it is depends on the encryption header that zip wrote, hence the search at
  // run time.
  for (int i = 0; i < 20000 && passing.empty(); ++i) {
    std::string candidate = "guess" + std::to_string(i);
    if (archive->open_entry(0, candidate).ok()) passing = candidate;
  }
  ASSERT_FALSE(passing.empty());
  // With the wrong key the payload decrypts to noise, which decompression or the CRC-32 has to
  // catch.
  EXPECT_FALSE(read_all(*archive, 0, passing).ok());

  // AES: an entry whose verifier matches another password than its key.
  for (uint16_t method : {kMethodStored, kMethodDeflate}) {
    Archive aes = open_memory(testing::write_fixture_zip({{.name = "x",
                                                           .data = sample_text(30'000, 8),
                                                           .method = method,
                                                           .cipher = FixtureCipher::aes,
                                                           .password = "right",
                                                           .verifier_password = "lookalike"}}));
    // The verifier was made from this password, so opening succeeds; the mismatch can show only in
    // the data.
    ASSERT_TRUE(aes.open_entry(0, "lookalike").ok());
    auto got = read_all(aes, 0, "lookalike");
    ASSERT_FALSE(got.ok());
    // Stored bytes pass through no decompressor, so the authentication code is the check that
    // fails. Deflate may stumble over the garbage earlier, hence no fixed text for it.
    if (method == kMethodStored) {
      EXPECT_EQ(got.error(), "Authentication code mismatch in x");
    }
  }
}
#endif

TEST(ZipReader, DamagedDataIsAnError) {
  const std::string data = sample_text(100'000, 9);
  struct Case {
    const char* label;
    FixtureEntry entry;
    bool flip;
  };
  // A flipped row damages the payload and leaves the headers true; a bad CRC row does the reverse,
  // with intact data under a false checksum of 0x1234.
  const Case cases[] = {
      {"stored, flipped byte", {.name = "e", .data = data, .method = kMethodStored}, true},
      {"deflate, flipped byte", {.name = "e", .data = data, .method = kMethodDeflate}, true},
      {"bzip2, flipped byte", {.name = "e", .data = data, .method = kMethodBzip2}, true},
      {"zstd, flipped byte", {.name = "e", .data = data, .method = kMethodZstd}, true},
      {"AE-2, flipped byte",
       {.name = "e", .data = data, .method = kMethodStored, .cipher = FixtureCipher::aes, .password = "p"},
       true},
      {"AE-1, flipped byte",
       {.name = "e",
        .data = data,
        .method = kMethodStored,
        .cipher = FixtureCipher::aes,
        .aes_version = 1,
        .password = "p"},
       true},
      {"zipcrypto, flipped byte",
       {.name = "e",
        .data = data,
        .method = kMethodStored,
        .cipher = FixtureCipher::traditional,
        .password = "p"},
       true},
      {"stored, bad CRC",
       {.name = "e", .data = data, .method = kMethodStored, .crc_override = 0x1234},
       false},
      {"deflate, bad CRC", {.name = "e", .data = data, .crc_override = 0x1234}, false},
      {"zstd, bad CRC", {.name = "e", .data = data, .method = kMethodZstd, .crc_override = 0x1234}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string bytes = testing::write_fixture_zip({c.entry});
    // The fixed local header takes 30 bytes and the name "e" one, so index 2031 is payload byte
    // 2000 of a plain entry. For AES the 11-byte extra field, 16-byte salt and 2-byte verifier
    // come first, which makes it byte 1971 of the encrypted data. XOR with a nonzero mask is
    // certain to change the byte.
    if (c.flip) bytes[30 + 1 + 2000] ^= 0x10;  // well inside the payload
    Archive archive = open_memory(bytes);
    std::string password = c.entry.password;
    auto got = read_all(archive, 0, password);
    ASSERT_FALSE(got.ok());
    // What a flipped byte breaks first depends on method and cipher, so the exact text is asked
    // for only where the checksum alone is wrong.
    if (!c.flip) {
      EXPECT_EQ(got.error(), "CRC-32 mismatch in e");
    }
  }
}

TEST(ZipReader, SizesThatLie) {
  const std::string data = sample_text(50'000, 10);
  // More bytes than declared: stopped, never handed out past the claim.
  for (uint16_t method : {kMethodDeflate, kMethodBzip2, kMethodZstd}) {
    Archive archive = open_memory(testing::write_fixture_zip(
        {{.name = "big", .data = data, .method = method, .usize_override = 1000}}));
    // Nothing in the headers gives away that 1000 is false for a compressed entry, so opening
    // succeeds and the error has to come from reading.
    auto reader = archive.open_entry(0);
    ASSERT_TRUE(reader.ok());
    // 1 MiB would hold the whole 50,000-byte entry, so it is the reader and not the buffer that
    // has to stop at the declared size.
    std::string buf(1 << 20, '\0');
    uint64_t total = 0;
    // Declared outside the loop so that the failure that ends it can still be examined.
    Result<size_t> n = size_t{0};
    while ((n = reader->read(buf.data(), buf.size())).ok() && *n > 0) total += *n;
    ASSERT_FALSE(n.ok());
    EXPECT_EQ(n.error(), "Entry big yields more bytes than its declared size");
    EXPECT_LE(total, 1000u);
  }
  // Fewer bytes than declared.
  Archive shorter =
      open_memory(testing::write_fixture_zip({{.name = "s", .data = data, .usize_override = 60'000}}));
  // 60,000 bytes declared against 50,000 real ones: a proper end of the compressed stream is not
  // enough, the count must match too.
  EXPECT_EQ(read_all(shorter, 0).error(), "Entry s ends before its declared size");
  // Stored entries whose two sizes disagree fail when opened.
  Archive stored = open_memory(testing::write_fixture_zip(
      {{.name = "s", .data = data, .method = kMethodStored, .usize_override = 10}}));
  // Without compression or encryption both sizes must be equal; 50,000 against 10 shows in the
  // headers, before any read.
  EXPECT_EQ(stored.open_entry(0).error(), msg::kStoredSizeMismatch);
  // Compressed size running past the end of the archive.
  Archive past =
      open_memory(testing::write_fixture_zip({{.name = "p", .data = data, .csize_override = 1u << 30}}));
  // 1u << 30 claims 1 GiB of payload for an entry made from 50,000 bytes.
  EXPECT_EQ(past.open_entry(0).error(), msg::kDataOutside);
}

TEST(ZipReader, ZstandardFramesFollowingEachOther) {
  // Each compress call returns a complete Zstandard frame, so joining two gives one entry of two
  // frames. A decoder that stopped at the first frame's end would yield 40,000 of the 50,000
  // bytes.
  const std::string a = sample_text(40'000, 20), b = random_bytes(10'000, 21);
  std::string packed =
      testing::fixture_detail::compress(kMethodZstd, a) + testing::fixture_detail::compress(kMethodZstd, b);
  Archive archive = open_memory(
      testing::write_fixture_zip({{.name = "two", .data = a + b, .method = kMethodZstd, .packed = packed},
                                  {.name = "cut",
                                   .data = a + b,
                                   .method = kMethodZstd,
                                   .packed = packed.substr(0, packed.size() - 5)}}));
  EXPECT_TRUE(*read_all(archive, 0) == a + b);
  // The second entry lacks its last 5 bytes: the first frame still decodes whole, the second never
  // ends, and running out of input there must not pass for the end of the entry.
  EXPECT_EQ(read_all(archive, 1).error(), "Compressed data of cut ends early");
}

TEST(ZipReader, UnsupportedMethodFailsAtOpen) {
  // The fixture writer puts the bytes of unknown methods in as they are. That is enough here,
  // since the method number alone must stop the opening. The second entry is encrypted but is
  // opened without its password.
  Archive archive = open_memory(testing::write_fixture_zip(
      {{.name = "lzma", .data = "xx", .method = 14},
       {.name = "enc", .data = "xx", .method = 98, .cipher = FixtureCipher::traditional, .password = "p"}}));
  EXPECT_EQ(archive.open_entry(0).error(), "Unsupported compression method 14");
  // Checked before the password, so the extraction does not ask for one in vain.
  EXPECT_EQ(archive.open_entry(1).error(), "Unsupported compression method 98");
}

TEST(ZipReader, BrokenAndTruncatedArchives) {
  std::string good = testing::write_fixture_zip(
      {{.name = "a", .data = sample_text(10'000, 11)}, {.name = "b", .data = sample_text(10'000, 12)}});
  struct Case {
    const char* label;
    std::string bytes;
    std::string error;
  };
  std::string bad_entry = good;
  // Turns the signature of the first directory record into "PX", while the end record stays whole
  // and still points at it.
  bad_entry[good.find("PK\x01\x02", 0) + 1] = 'X';
  // Without a comment the end record is 22 bytes, so cutting 30 removes it whole along with the
  // last 8 of the directory. The last row replaces the final 6 bytes, the directory's offset (4)
  // and the comment length (2), which puts the directory at 0x7FFFFFFF with no comment.
  const Case cases[] = {
      {"empty file", "", msg::kNoEndRecord},
      {"not a zip", std::string(5000, 'x'), msg::kNoEndRecord},
      {"cut in the central directory", good.substr(0, good.size() - 30), msg::kNoEndRecord},
      {"cut after the first entry", good.substr(0, good.size() / 3), msg::kNoEndRecord},
      {"directory offset beyond its end",
       good.substr(0, good.size() - 6) + "\xff\xff\xff\x7f" + std::string(2, '\0'), msg::kDirectoryOutside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto archive = Archive::open(memory_source(c.bytes));
    ASSERT_FALSE(archive.ok());
    EXPECT_EQ(archive.error(), c.error);
  }
  auto damaged = Archive::open(memory_source(bad_entry));
  ASSERT_FALSE(damaged.ok());
  ScratchDir dir;
  auto missing = Archive::open(dir / "nope.zip");
  ASSERT_FALSE(missing.ok());
  // Error 2 means that the file was not found on POSIX systems and on Windows alike, while the
  // wording around it varies by system.
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
}

TEST(ZipReader, NamesCommentZip64AndPrefix) {
  std::string cp437_name = "caf\x82/\x94.txt";  // é and ö in code page 437
  std::string utf8_name = "caf\xC3\xA9/\xC3\xB6.txt";
  std::string unicode_extra;
  testing::fixture_detail::put16(unicode_extra, 0x7075);
  const std::string euro_name = "\xE2\x82\xAC-euro.txt";
  // 5 counts the version byte and the CRC-32 in front of the name; with the 12 bytes of the euro
  // name the field's length is 17.
  testing::fixture_detail::put16(unicode_extra, static_cast<uint32_t>(5 + euro_name.size()));
  unicode_extra += '\x01';
  // The CRC-32 of the stored name ties the field to this entry; with any other value the field
  // would not count.
  testing::fixture_detail::put32(unicode_extra, testing::fixture_detail::crc_of("legacy"));
  unicode_extra += euro_name;
  std::vector<FixtureEntry> entries = {
      {.name = cp437_name, .data = "1"},
      {.name = utf8_name, .data = "2", .utf8_flag = true},
      {.name = "legacy", .data = "3", .extra = unicode_extra},
      {.name = "z64", .data = sample_text(3000, 13), .method = kMethodZstd, .zip64 = true},
  };
  for (bool zip64_end : {false, true}) {
    // The 777 bytes in front are not counted in any offset, so the reader must find the shift
    // before it can reach directory and entries. Both rounds must give the same result, with count
    // and directory offset once in the classic record and once in the ZIP64 one.
    std::string bytes = testing::write_fixture_zip(
        entries, {.comment = "pack 1.2 \x01", .prefix = std::string(777, 'S'), .zip64_end = zip64_end});
    Archive archive = open_memory(bytes);
    ASSERT_EQ(archive.size(), 4u);
    EXPECT_EQ(archive.comment(), "pack 1.2 \x01");
    // The writer is Unix by default and the flag is off, but a lone 0x82 is not valid UTF-8, so
    // the name falls through to code page 437. raw_name keeps the stored bytes.
    EXPECT_EQ(archive.entry(0).name, utf8_name);
    EXPECT_EQ(archive.entry(0).raw_name, cp437_name);
    EXPECT_EQ(archive.entry(1).name, utf8_name);
    EXPECT_EQ(archive.entry(2).name, "\xE2\x82\xAC-euro.txt");
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(*read_all(archive, i), entries[i].data);
  }
}

// Names as unzip and 7-Zip read them: the Unicode Path extra field when its
// CRC-32 matches the stored name, then the UTF-8 flag, then UTF-8 from Unix
// writers that set no flag, then code page 437.
TEST(ZipReader, EntryNamesAsOtherReadersReadThem) {
  using testing::fixture_detail::crc_of;
  using testing::fixture_detail::put16;
  using testing::fixture_detail::put32;
  // Makes a Unicode Path extra field with a chosen version and CRC-32, so that a row can falsify
  // either one and expect the field to be ignored.
  auto unicode_path = [](uint8_t version, uint32_t crc, const std::string& name) {
    std::string x;
    put16(x, 0x7075);
    put16(x, static_cast<uint32_t>(5 + name.size()));
    x += static_cast<char>(version);
    put32(x, crc);
    return x + name;
  };
  // The high byte names the writing system (0 DOS, 3 Unix, 10 NTFS), the low byte is ten times the
  // version, so 0x1E is 3.0.
  constexpr uint16_t kDos = 0x0014, kUnix = 0x031E, kNtfs = 0x0A3F;
  const std::string section = "\xC2\xA7";            // §
  const std::string oem_cafe = "caf\x82.toml";       // café in code page 437
  const std::string utf8_cafe = "caf\xC3\xA9.toml";  // café in UTF-8
  struct Case {
    const char* label;
    FixtureEntry entry;
    std::string name;
  };
  // The expected names show which source won. Bytes C2 A7 are valid UTF-8 for a section sign, and
  // from a Unix writer they stay as they are. From a DOS writer without the flag they are read as
  // two characters of code page 437 and become E2 94 AC and C2 BA.
  const Case cases[] = {
      {"Info-ZIP on Windows: OEM bytes and a Unicode Path field",
       {.name = "resourcepacks/\x15"
                "6Faithful 32x.zip",
        .data = "a",
        .made_by = kDos,
        .extra = unicode_path(1,
                              crc_of("resourcepacks/\x15"
                                     "6Faithful 32x.zip"),
                              "resourcepacks/" + section + "6Faithful 32x.zip")},
       "resourcepacks/" + section + "6Faithful 32x.zip"},
      {"Unicode Path field whose CRC-32 is of another name",
       {.name = oem_cafe, .data = "b", .made_by = kDos, .extra = unicode_path(1, crc_of("x"), "other.toml")},
       utf8_cafe},
      {"Unicode Path field of an unknown version",
       {.name = oem_cafe,
        .data = "c",
        .made_by = kDos,
        .extra = unicode_path(2, crc_of(oem_cafe), "v2.toml")},
       utf8_cafe},
      {"Unicode Path field before the UTF-8 flag",
       {.name = utf8_cafe,
        .data = "d",
        .utf8_flag = true,
        .extra = unicode_path(1, crc_of(utf8_cafe), "field.toml")},
       "field.toml"},
      {"UTF-8 flag", {.name = utf8_cafe, .data = "e", .utf8_flag = true, .made_by = kDos}, utf8_cafe},
      {"Info-ZIP on Linux: UTF-8 without the flag",
       {.name = "resourcepacks/" + section + "6Faithful 32x.zip", .data = "f", .made_by = kUnix},
       "resourcepacks/" + section + "6Faithful 32x.zip"},
      {"Unix writer, bytes that are no UTF-8", {.name = oem_cafe, .data = "g", .made_by = kUnix}, utf8_cafe},
      {"DOS writer, bytes that happen to be UTF-8",
       {.name = "\xC2\xA7.txt", .data = "h", .made_by = kDos},
       "\xE2\x94\xAC\xC2\xBA.txt"},
      {"NTFS writer, OEM bytes", {.name = oem_cafe, .data = "i", .made_by = kNtfs}, utf8_cafe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Archive archive = open_memory(testing::write_fixture_zip({c.entry}));
    ASSERT_EQ(archive.size(), 1u);
    EXPECT_EQ(archive.entry(0).name, c.name);
    EXPECT_EQ(archive.entry(0).raw_name, c.entry.name);
  }
}

// Two directory records over the same bytes: one file installed under two
// names, or a zip bomb's entries quoting each other's headers. Entries that
// only touch (one ends where the next starts) are the normal case.
TEST(ZipReader, OverlappingEntriesAreRefused) {
  const std::string data = sample_text(5000, 14);
  // A stored entry whose data holds another entry's whole local part.
  const std::string inner =
      testing::write_fixture_zip({{.name = "inner.txt", .data = "payload", .method = 0}});
  // 30 bytes of fixed header, 9 of name and 7 of data: the entry without the directory and end
  // record that follow it.
  const std::string inner_local = inner.substr(0, 30 + 9 + 7);
  struct Case {
    const char* label;
    std::vector<FixtureEntry> entries;
    std::string error;
  };
  // The texts number entries from 1. In the second row the clash is between the first and third
  // records with another one listed between them, so comparing neighbours in directory order would
  // miss it. In the third, 30 + 9 + 4 = 43 is where the quoted header starts: after the outer
  // header, its name and "head".
  const Case cases[] = {
      {"same local header",
       {{.name = "mods/a.jar", .data = data}, {.name = "mods/b.jar", .data = data, .offset_override = 0}},
       "Entries 1 and 2 of the archive overlap (the same data twice, a possible zip bomb)"},
      {"listed out of order",
       {{.name = "x.txt", .data = "x", .method = 0},
        {.name = "y.txt", .data = "y", .method = 0},
        {.name = "z.txt", .data = "x", .method = 0, .offset_override = 0}},
       "Entries 1 and 3 of the archive overlap (the same data twice, a possible zip bomb)"},
      {"header quoted inside another entry's data",
       {{.name = "outer.bin", .data = "head" + inner_local, .method = 0},
        {.name = "inner.txt", .data = "payload", .method = 0, .offset_override = 30 + 9 + 4}},
       "Entries 1 and 2 of the archive overlap (the same data twice, a possible zip bomb)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto archive = Archive::open(memory_source(testing::write_fixture_zip(c.entries)));
    ASSERT_FALSE(archive.ok());
    EXPECT_EQ(archive.error(), c.error);
  }
  // Touching spans, each read as its own entry.
  std::vector<FixtureEntry> touching = {{.name = "a", .data = data, .data_descriptor = true},
                                        {.name = "b", .data = "", .method = 0},
                                        {.name = "c", .data = data, .method = 0}};
  // Entry a has a 16-byte data descriptor between its data and the header of b, and b has no data
  // at all; neither may be taken for an overlap.
  Archive ordered = open_memory(testing::write_fixture_zip(touching));
  ASSERT_EQ(ordered.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(*read_all(ordered, i), touching[i].data);
}

// The ZIP64 end record and locator of an archive that needs neither, with the
// classic record's fields as they are: read as other readers read it. Where the
// two records disagree the classic one stands, but never to make an archive
// with a directory look empty.
TEST(ZipReader, UnneededZip64EndRecords) {
  using testing::fixture_detail::put16;
  using testing::fixture_detail::put32;
  const std::vector<FixtureEntry> entries = {{.name = "mods/a.jar", .data = "jar a"},
                                             {.name = "config/b.toml", .data = sample_text(4000, 5)}};
  const std::string made = testing::write_fixture_zip(entries, {.zip64_end = true});
  // Counted back from the end: 22 bytes of classic record, 20 of locator, 56 of ZIP64 record.
  const size_t end = made.size() - 22, record = end - 20 - 56;
  // Everything up to the classic record, with the ZIP64 record and locator still in it, ready to
  // take a classic record with chosen values.
  std::string plain = made.substr(0, end);
  // Within the ZIP64 record the directory size is at 40 and its offset at 48. Two and three low
  // bytes are enough for an archive this small, and the & 0xFF keeps a signed char from spreading
  // its sign into the higher bits.
  uint32_t cd_size = static_cast<uint32_t>(made[record + 40] & 0xFF) | (made[record + 41] & 0xFF) << 8;
  uint32_t cd_offset = static_cast<uint32_t>(made[record + 48] & 0xFF) | (made[record + 49] & 0xFF) << 8 |
                       (made[record + 50] & 0xFF) << 16;
  // write_fixture_zip puts 0xFFFF and 0xFFFFFFFF here once zip64_end is set. This writes real
  // values instead, so that nothing in the classic record calls for the ZIP64 one.
  auto classic = [&](uint16_t count, uint32_t size) {
    std::string e = plain;
    put32(e, 0x06054b50);
    // Both 16-bit disk numbers in one write.
    put32(e, 0);
    put16(e, count);
    put16(e, count);
    put32(e, size);
    put32(e, cd_offset);
    put16(e, 0);
    return e;
  };
  auto patched = [](std::string bytes, size_t at, char value) {
    bytes[at] = value;
    return bytes;
  };
  const std::string agreeing = classic(2, cd_size);
  struct Case {
    const char* label;
    std::string bytes;
    bool readable;
  };
  // Each patch touches a single byte of the ZIP64 record: 32 is the low byte of the total count,
  // made 5 for 2 entries, and 48 that of the directory offset, made one too high. The last row
  // sets a classic count of 0 against a ZIP64 count of 2 and must be refused.
  const Case cases[] = {
      {"records agree", agreeing, true},
      {"ZIP64 count disagrees", patched(agreeing, record + 32, 5), true},
      {"ZIP64 offset disagrees", patched(agreeing, record + 48, static_cast<char>(made[record + 48] + 1)),
       true},
      {"ZIP64 signature broken", patched(agreeing, record, 'X'), true},
      {"classic says empty", classic(0, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto archive = Archive::open(memory_source(c.bytes));
    ASSERT_EQ(archive.ok(), c.readable) << (archive.ok() ? "read" : archive.error());
    if (!c.readable) continue;
    ASSERT_EQ(archive->size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(*read_all(*archive, i), entries[i].data);
  }
}

#ifndef _WIN32  // other readers (programs) and sparse files
// Every file another reader extracts, by its stored name, with its bytes.
std::map<std::string, std::string> extracted_by(const std::vector<std::string>& tool,
                                                const std::string& bytes) {
  ScratchDir dir;
  testing::write_file(dir / "in.zip", bytes);
  std::filesystem::create_directories(dir / "out");
  // Makes for instance `bsdtar -xf in.zip -C out`, so a tool's own arguments must end where the
  // archive's path is expected.
  std::vector<std::string> argv = tool;
  argv.push_back((dir / "in.zip").string());
  argv.insert(argv.end(), {"-C", (dir / "out").string()});
  std::string output;
  EXPECT_EQ(testing::run_program(argv, &output), 0) << output;
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "out")) {
    if (e.is_regular_file()) {
      files[std::filesystem::relative(e.path(), dir / "out").string()] = testing::read_file(e.path());
    }
  }
  return files;
}

// The counterpart to extracted_by: the same kind of map, so the two can be compared directly. An
// archive that does not open is reported and gives an empty map. If a name occurs twice, the later
// entry wins.
std::map<std::string, std::string> read_by_us(const std::string& bytes) {
  std::map<std::string, std::string> files;
  auto archive = Archive::open(memory_source(bytes));
  EXPECT_TRUE(archive.ok()) << archive.error();
  if (!archive) return files;
  for (size_t i = 0; i < archive->size(); ++i) {
    auto got = read_all(*archive, i);
    EXPECT_TRUE(got.ok()) << got.error();
    // Keyed as a file system sees the name: up to its first NUL byte.
    const std::string& raw = archive->entry(i).raw_name;
    // Without a NUL, find returns npos and substr keeps the whole name.
    if (got) files[raw.substr(0, raw.find('\0'))] = *got;
  }
  return files;
}

// The 20 bytes of a ZIP64 locator: 4 of signature, 4 of disk number, 8 of offset and 4 of disk
// count.
std::string locator_bytes(uint64_t offset, uint32_t disks) {
  std::string s;
  testing::fixture_detail::put32(s, 0x07064b50);
  testing::fixture_detail::put32(s, 0);
  testing::fixture_detail::put64(s, offset);
  testing::fixture_detail::put32(s, disks);
  return s;
}

TEST(ZipReader, HostileEndRecordsReadAsOtherReadersReadThem) {
  // The bytes just before the end record hold a ZIP64 locator's signature
  // (a name's tail, an unknown extra field's tail) though the end record
  // needs no ZIP64 data; and an end record whose comment runs past the end of
  // the file, with a whole other archive hidden inside the visible one.
  std::string stray_extra;
  testing::fixture_detail::put16(stray_extra, 0xCAFE);
  // 22 is the length of "xx" plus the 20-byte locator. As the last entry's extra field closes the
  // directory, the locator ends exactly where the end record begins, which is the place where a
  // real one would stand.
  testing::fixture_detail::put16(stray_extra, 22);
  stray_extra += "xx" + locator_bytes(7, 1);
  // Goes into readme.txt uncompressed, so its signatures stay visible to a search for an end
  // record.
  const std::string hidden = testing::write_fixture_zip({{.name = "payload.exe", .data = "MZ not this"}});
  std::string cut = testing::write_fixture_zip(
      {{.name = "readme.txt", .data = hidden, .method = kMethodStored}}, {.comment = "0123456789"});
  // Counting back, 10 comment bytes and the 2-byte length make 12, so this is the length's low
  // byte. A search that accepts only comments reaching exactly to the end would pass this record
  // over and settle on the hidden archive.
  cut[cut.size() - 12] = static_cast<char>(200);  // comment length: 200 of 10 bytes
  struct Case {
    const char* label;
    std::string bytes;
  };
  const Case cases[] = {
      {"locator in a name, five disks",
       testing::write_fixture_zip(
           {{.name = "a.txt", .data = "first"}, {.name = "zz" + locator_bytes(12345, 5), .data = "x"}})},
      {"locator in a name, pointing nowhere",
       testing::write_fixture_zip(
           {{.name = "a.txt", .data = "first"}, {.name = "zz" + locator_bytes(999999, 1), .data = "x"}})},
      {"locator in stray extra bytes",
       testing::write_fixture_zip(
           {{.name = "a.txt", .data = "first"}, {.name = "b.txt", .data = "2", .extra = stray_extra}})},
      {"cut comment over a hidden end record", cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto theirs = extracted_by({"bsdtar", "-xf"}, c.bytes);
    // Keeps two empty maps from counting as agreement.
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(read_by_us(c.bytes), theirs);
  }
  // Pinned down without the other reader too: the one visible file comes out, not payload.exe.
  EXPECT_EQ(read_by_us(cut), (std::map<std::string, std::string>{{"readme.txt", hidden}}));
  // The comment is the 10 bytes that are there, not the 200 claimed.
  EXPECT_EQ(open_memory(cut).comment(), "0123456789");
}

// A sparse file holding one stored entry of zeros whose size or offset field is
// exactly 0xFFFFFFFF, with no ZIP64 extra field: that is the value itself.
// The central directory then starts past 4 GiB, so the end record is ZIP64.
struct SparseArchive {
  std::filesystem::path path;
  std::vector<std::string> names;
};

// Gets the CRC-32 of n zero bytes without going through them, by repeated doubling. `block` is the
// CRC of `length` zeros and is joined to `result` for each bit set in n. For n = 5 (binary 101)
// the first round adds 1 zero, the second none and the third 4. About 32 rounds thus cover 4 GiB.
// n = 0 gives 0, the CRC-32 of no data.
uint32_t crc_of_zeros(uint64_t n) {
  uLong result = 0, block = crc32(0, reinterpret_cast<const Bytef*>("\0"), 1);
  for (uint64_t length = 1; n != 0; n >>= 1, length <<= 1) {
    if (n & 1) result = crc32_combine64(result, block, static_cast<z_off64_t>(length));
    // Joining the block to itself doubles it. This must follow the use above and come before
    // `length` is shifted, as both need the current length.
    block = crc32_combine64(block, block, static_cast<z_off64_t>(length));
  }
  return static_cast<uint32_t>(result);
}

// Writes the first header, leaves a hole for the zeros, then writes an optional second entry, the
// directory and the end records. An empty tail_name means one entry only. write_fixture_zip would
// have to hold all 4 GiB in memory.
void write_sparse_archive(const std::filesystem::path& path, uint64_t zeros, const std::string& tail_name,
                          const std::string& tail_data) {
  using namespace testing::fixture_detail;
  auto local = [](const std::string& name, uint32_t crc, uint32_t size) {
    std::string h;
    put32(h, 0x04034b50);
    put16(h, 20);
    put16(h, 0);
    put16(h, 0);
    // Time and date, two 16-bit fields, in one write.
    put32(h, 0);
    put32(h, crc);
    put32(h, size);
    put32(h, size);
    put16(h, static_cast<uint32_t>(name.size()));
    put16(h, 0);
    return h + name;
  };
  auto central = [](const std::string& name, uint32_t crc, uint32_t size, uint32_t offset) {
    std::string h;
    put32(h, 0x02014b50);
    put16(h, 0x031E);
    put16(h, 20);
    put16(h, 0);
    put16(h, 0);
    put32(h, 0);
    put32(h, crc);
    put32(h, size);
    put32(h, size);
    put16(h, static_cast<uint32_t>(name.size()));
    // Two writes cover four 16-bit zeros: extra length, comment length, disk and internal
    // attributes. The extra length of 0 is what leaves the record without a ZIP64 field.
    put32(h, 0);
    put32(h, 0);
    put32(h, 0100644u << 16);
    put32(h, offset);
    return h + name;
  };
  const uint32_t zeros_crc = crc_of_zeros(zeros);
  std::string head = local("zeros.bin", zeros_crc, static_cast<uint32_t>(zeros));
  // The head is 39 bytes, 30 plus the 9 of "zeros.bin". With kMax32 - 39 zeros the tail therefore
  // starts at 0xFFFFFFFF exactly; with kMax32 zeros and no tail the directory starts at
  // 4,294,967,334.
  uint64_t tail_at = head.size() + zeros;
  std::string rest =
      tail_name.empty()
          ? ""
          : local(tail_name, crc_of(tail_data), static_cast<uint32_t>(tail_data.size())) + tail_data;
  uint64_t cd_at = tail_at + rest.size();
  std::string cd = central("zeros.bin", zeros_crc, static_cast<uint32_t>(zeros), 0);
  if (!tail_name.empty()) {
    cd += central(tail_name, crc_of(tail_data), static_cast<uint32_t>(tail_data.size()),
                  static_cast<uint32_t>(tail_at));
  }
  const uint64_t count = tail_name.empty() ? 1 : 2;
  std::string end = cd;
  uint64_t end64_at = cd_at + cd.size();
  put32(end, 0x06064b50);
  put64(end, 44);
  put16(end, 45);
  put16(end, 45);
  put32(end, 0);
  put32(end, 0);
  put64(end, count);
  put64(end, count);
  put64(end, cd.size());
  put64(end, cd_at);
  end += locator_bytes(end64_at, 1);
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, static_cast<uint32_t>(count));
  put16(end, static_cast<uint32_t>(count));
  put32(end, static_cast<uint32_t>(cd.size()));
  // The directory offset does not fit in 32 bits, so this marker sends the reader to the ZIP64
  // record; count and size keep their real values.
  put32(end, 0xFFFFFFFF);
  put16(end, 0);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(head.data(), 1, head.size(), f);
  // Writing after a seek past the end makes the gap read as zeros without storing them, where the
  // file system supports holes.
  ASSERT_EQ(fseeko(f, static_cast<off_t>(tail_at), SEEK_SET), 0);  // the zeros stay a hole
  std::fwrite(rest.data(), 1, rest.size(), f);
  std::fwrite(end.data(), 1, end.size(), f);
  ASSERT_EQ(std::fclose(f), 0);
}

TEST(ZipReader, FieldsAtTheirMaximumWithoutZip64ExtraHoldTheValue) {
  ScratchDir dir;
  constexpr uint64_t kMax32 = 0xFFFFFFFF;
  struct Case {
    const char* label;
    uint64_t zeros;
    std::string tail_name, tail_data;
  };
  const Case cases[] = {
      {"sizes of 4,294,967,295 bytes", kMax32, "", ""},
      // The zeros end where the next local header starts at offset 0xFFFFFFFF.
      {"a local header at offset 0xFFFFFFFF", kMax32 - 39, "end.txt", "the last entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto path = dir / "sparse.zip";
    write_sparse_archive(path, c.zeros, c.tail_name, c.tail_data);
    // Python's zipfile is the reference: name, size and offset of each entry, with the contents
    // only below 100 bytes, so that 4 GiB of zeros are not read.
    std::string python;
    ASSERT_EQ(testing::run_program({"python3", "-c",
                                    "import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                    "for i in z.infolist():\n"
                                    "  data = z.read(i) if i.file_size < 100 else b''\n"
                                    "  print(i.filename, i.file_size, i.header_offset, data.decode())\n",
                                    path.string()},
                                   &python),
              0)
        << python;
    auto archive = Archive::open(path);
    ASSERT_TRUE(archive.ok()) << archive.error();
    std::string ours;
    for (size_t i = 0; i < archive->size(); ++i) {
      const EntryInfo& e = archive->entry(i);
      // Same limit and layout as the script, down to the space left before empty data, or the two
      // texts could not match.
      std::string data = e.uncompressed_size < 100 ? *read_all(*archive, i) : "";
      ours += e.name + " " + std::to_string(e.uncompressed_size) + " " +
              std::to_string(e.local_header_offset) + " " + data + "\n";
    }
    EXPECT_EQ(ours, python);
    // The big entry's data is found where it starts.
    auto reader = archive->open_entry(0);
    ASSERT_TRUE(reader.ok()) << reader.error();
    // Filled with 'x', so zeros found afterwards must have come from the reader.
    std::string head(1 << 20, 'x');
    auto n = reader->read(head.data(), head.size());
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_EQ(head.substr(0, *n), std::string(*n, '\0'));
  }
}
#endif

TEST(ZipReader, ReadEntryWholeWithCap) {
  Archive archive = open_memory(
      testing::write_fixture_zip({{.name = "install_profile.json", .data = R"({"minecraft":"1.21.1"})"},
                                  {.name = "huge.bin", .data = std::string(100'000, 'h')}}));
  auto index = archive.find("install_profile.json");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(*archive.read_entry(*index, 1 << 20), R"({"minecraft":"1.21.1"})");
  // Entry 1 holds 100,000 bytes; past the cap of 1000 the call fails rather than return a
  // shortened text.
  EXPECT_EQ(archive.read_entry(1, 1000).error(), "Entry huge.bin is larger than 1000 bytes");
  // Names match by exact case and as a whole path, with no search for the last part alone.
  EXPECT_FALSE(archive.find("INSTALL_PROFILE.JSON").has_value());
  EXPECT_FALSE(archive.find("nested/install_profile.json").has_value());
}

TEST(ZipReader, LargeEntriesStreamInChunks) {
  // Text first and noise after it, so within one entry the data changes from what shrinks well to
  // what hardly shrinks.
  std::string data = sample_text(3'000'000, 14) + random_bytes(2'000'000, 15);
  Archive archive = open_memory(testing::write_fixture_zip({{.name = "deflate", .data = data},
                                                            {.name = "zstd-aes",
                                                             .data = data,
                                                             .method = kMethodZstd,
                                                             .cipher = FixtureCipher::aes,
                                                             .password = "k"}}));
  // 4093 is prime, so its reads drift against buffers whose size is a power of two, while 1 MiB
  // may ask for more than the reader has ready at once.
  for (size_t chunk : {size_t{1}, size_t{4093}, size_t{1} << 20}) {
    if (chunk == 1) {
      // A byte at a time through the first 200 KB, then the rest.
      auto reader = archive.open_entry(0);
      std::string got;
      char c;
      // Each of these reads must give exactly one byte, as a count of zero would mean the end.
      // This round covers 200,000 of the 5,000,000 bytes and then drops the reader midway.
      for (int i = 0; i < 200'000; ++i) {
        auto n = reader->read(&c, 1);
        ASSERT_TRUE(n.ok() && *n == 1);
        got += c;
      }
      EXPECT_EQ(got, data.substr(0, 200'000));
      continue;
    }
    EXPECT_TRUE(*read_all(archive, 0, "", chunk) == data);
    EXPECT_TRUE(*read_all(archive, 1, "k", chunk) == data);
  }
}

TEST(ZipReader, EntriesReadConcurrently) {
  std::vector<FixtureEntry> entries;
  for (int i = 0; i < 16; ++i) {
    // Odd entries use deflate and even ones Zstandard; multiples of 3 stay plain and the other ten
    // use AES, so all four pairings occur.
    entries.push_back({.name = "e" + std::to_string(i),
                       .data = sample_text(200'000, 100 + i),
                       .method = static_cast<uint16_t>(i % 2 ? kMethodDeflate : kMethodZstd),
                       .cipher = i % 3 ? FixtureCipher::aes : FixtureCipher::none,
                       .password = "pw"});
  }
  // One Archive serves all threads without a lock, while read_all opens a reader of its own for
  // each entry.
  Archive archive = open_memory(testing::write_fixture_zip(entries));
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the threads run. The rest is
    // captured by reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      // Thread t takes entries t, t + 4, t + 8 and t + 12, so the 16 entries are shared out
      // without overlap.
      for (size_t i = static_cast<size_t>(t); i < entries.size(); i += 4) {
        auto got = read_all(archive, i, entries[i].cipher == FixtureCipher::none ? "" : "pw");
        // The counter is atomic because all threads add to it; it is compared only after they have
        // been joined.
        if (got.ok() && *got == entries[i].data) ++good;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 16);
}

}  // namespace
}  // namespace zr::zip

namespace zr::zip {
namespace {

// zlib is the reference. Lengths from 0 to 299 at three start offsets take in empty input, short
// tails and unaligned starts, where an implementation that works in wide steps could go wrong.
TEST(Crc32, MatchesZlibAtEveryLengthAndAlignment) {
  std::string data = random_bytes(5000, 77);
  for (size_t offset : {size_t{0}, size_t{1}, size_t{7}}) {
    for (size_t len = 0; len < 300; ++len) {
      const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + offset;
      ASSERT_EQ(crc32_update(0, p, len), crc32(0, p, static_cast<uInt>(len))) << len;
    }
  }
  // Continued over uneven pieces, as the entry reader feeds it.
  uint32_t crc = 0;
  size_t at = 0;
  // The pieces add up to 4136 of the 5000 bytes. Each call gets the previous result as its
  // starting value, and `at` ends as the length that zlib has to cover in one go.
  for (size_t piece : {size_t{3}, size_t{64}, size_t{65}, size_t{1000}, size_t{4}, size_t{3000}}) {
    crc = crc32_update(crc, data.data() + at, piece);
    at += piece;
  }
  EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(at)));
}

}  // namespace
}  // namespace zr::zip
