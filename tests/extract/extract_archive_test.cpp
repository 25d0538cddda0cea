#include "installer/extract/extract_archive.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/windows/windows_api.h"
#endif

#include <cctype>
#include <map>
#include <random>

#include "installer/extract/enclosed_name.h"
#include "installer/run/reporting.h"
#include "installer/zip/zip_reader.h"
#include "platform/fd_io.h"
#include "tests/run/run_fixture.h"
#include "tests/zip/fixture_writer.h"

namespace zr::extract {
namespace {

namespace fs = std::filesystem;
using zr::testing::FixtureCipher;
using zr::testing::FixtureEntry;

std::string sample_text(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += "option_" + std::to_string(rng() % 5000) + "=true\n";
  s.resize(n);
  return s;
}

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Every regular file below `root` by relative path, with its bytes; folders as "<path>/".
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).generic_string();
    if (e.is_symlink()) {
      out[rel] = "<symlink>";
    } else if (e.is_directory()) {
      out[rel + "/"] = "";
    } else {
      out[rel] = zr::testing::read_file(e.path());
    }
  }
  return out;
}

[[maybe_unused]] void run_in(const fs::path& dir, const std::string& command) {
  std::string output;
  int rc = zr::testing::run_program({"sh", "-c", "cd '" + dir.string() + "' && " + command}, &output);
  ASSERT_EQ(rc, 0) << command << "\n" << output;
}

// A host that cancels the run once the first extraction progress event arrives.
class CancellingHost : public zr::testing::FakeHost {
 public:
  host::CancelToken token;
  void emit(std::string_view event, std::string payload) override {
    if (payload.find("Extracting archive...") != std::string::npos) token.cancel();
    FakeHost::emit(event, std::move(payload));
  }
};

class ExtractTest : public run::testing::RunTest {
 protected:
  fs::path out() const { return scratch_ / "extracted"; }

  run::StepResult extract(const fs::path& archive, const std::string& password = "pw", unsigned threads = 0) {
    auto ctx = make_context(records::InstallAction::install,
                            [&](run::RunInputs& in) { in.settings.archive_password = password; });
    fs::create_directories(out());
    return extract_archive_with(*ctx, archive, out(), ExtractOptions{threads});
  }

  fs::path write_fixture(const std::vector<FixtureEntry>& entries, const std::string& name = "pack.zip") {
    fs::path path = scratch_ / name;
    zr::testing::write_file(path, zr::testing::write_fixture_zip(entries));
    return path;
  }

  std::string error_of(const run::StepResult& r) {
    EXPECT_FALSE(r.ok());
    return r.ok() ? "" : r.error().message;
  }
};

// Source tree for the archives made by the tools.
[[maybe_unused]] void make_source(const fs::path& src) {
  zr::testing::write_file(src / "mods/big.jar", random_bytes(700'000, 1));
  zr::testing::write_file(src / "config/a.toml", sample_text(40'000, 2));
  zr::testing::write_file(src / "config/sub/b.json", sample_text(3'000, 3));
  zr::testing::write_file(src / "config/empty.txt", "");
  zr::testing::write_file(src / "options.txt", "fov:0.5\n");
  fs::create_directories(src / "resourcepacks");
}

#ifndef _WIN32
// zip, 7z and symbolic links of the build machine (Windows: the own fixtures).
TEST_F(ExtractTest, ArchivesOfEveryKindMatchAnIndependentReader) {
  fs::path src = scratch_ / "src";
  make_source(src);
  struct Case {
    std::string label, command, password;
    bool bsdtar_reads;
  };
  const Case cases[] = {
      {"stored", "zip -q -r -0 ../t.zip .", "", true},
      {"deflate", "zip -q -r ../t.zip .", "", true},
      {"bzip2", "zip -q -r -Z bzip2 ../t.zip .", "", true},
      {"zipcrypto", "zip -q -r -P pw ../t.zip .", "pw", true},
      {"streamed descriptors", "find . -type f | sort | zip -q - -@ > ../t.zip", "", true},
      {"7z AES-128", "7z a -bd -tzip -ppw -mem=AES128 ../t.zip . >/dev/null", "pw", true},
      {"7z AES-256", "7z a -bd -tzip -ppw -mem=AES256 ../t.zip . >/dev/null", "pw", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(out());
    fs::remove(scratch_ / "t.zip");
    run_in(src, c.command);
    // A password on an archive that needs none is never used.
    auto r = extract(scratch_ / "t.zip", c.password.empty() ? "unused" : c.password);
    ASSERT_TRUE(r.ok()) << r.error().message;
    fs::path theirs = scratch_ / "bsdtar";
    fs::remove_all(theirs);
    fs::create_directories(theirs);
    std::string cmd = "bsdtar -xf ../t.zip";
    if (!c.password.empty()) cmd += " --passphrase " + c.password;
    run_in(theirs, cmd);
    auto ours = tree(out()), reference = tree(theirs);
    EXPECT_EQ(ours.size(), reference.size());
    EXPECT_TRUE(ours == reference);
    EXPECT_EQ(ours["mods/big.jar"], zr::testing::read_file(src / "mods/big.jar"));
  }
}
#endif

TEST_F(ExtractTest, OwnFixturesOfEveryMethodAndCipher) {
  // Kinds no tool here writes (Zstandard, AE-1, encrypted bzip2 and Zstandard).
  std::vector<FixtureEntry> entries;
  int n = 0;
  for (uint16_t method : {zip::kMethodStored, zip::kMethodDeflate, zip::kMethodBzip2, zip::kMethodZstd}) {
    for (auto cipher : {FixtureCipher::none, FixtureCipher::traditional, FixtureCipher::aes}) {
      for (uint16_t version : {uint16_t{1}, uint16_t{2}}) {
        if (cipher != FixtureCipher::aes && version == 2) continue;
        std::string data = n % 2 ? sample_text(20'000 + 100 * n, n) : random_bytes(5'000 + n, n);
        entries.push_back({.name = "d" + std::to_string(method) + "/f" + std::to_string(n++),
                           .data = data,
                           .method = method,
                           .cipher = cipher,
                           .aes_strength = static_cast<uint8_t>(1 + n % 3),
                           .aes_version = version,
                           .password = "pw"});
      }
    }
  }
  auto r = extract(write_fixture(entries));
  ASSERT_TRUE(r.ok()) << r.error().message;
  for (const auto& e : entries) EXPECT_EQ(zr::testing::read_file(out() / e.name), e.data) << e.name;
}

TEST_F(ExtractTest, PasswordRules) {
  const std::string secret = sample_text(30'000, 4);
  const std::string invalid = "Archive password is invalid or archive is unsupported: ";
  struct Case {
    std::string label;
    std::vector<FixtureEntry> entries;
    std::string password;
    std::string error;  // empty: success
    bool nothing_written;
  };
  const std::vector<Case> cases = {
      {"mixed plain and encrypted, right password",
       {{.name = "plain.txt", .data = "p"},
        {.name = "secret.txt", .data = secret, .cipher = FixtureCipher::aes, .password = "pw"}},
       "pw",
       "",
       false},
      {"encrypted, no password",
       {{.name = "plain.txt", .data = "p"},
        {.name = "secret.txt", .data = secret, .cipher = FixtureCipher::traditional, .password = "pw"}},
       "",
       "Archive password is required for encrypted entries.",
       true},
      {"blank password counts as none",
       {{.name = "secret.txt", .data = secret, .cipher = FixtureCipher::aes, .password = "pw"}},
       " \t ",
       "Archive password is required for encrypted entries.",
       true},
      {"traditional, wrong password",
       {{.name = "plain.txt", .data = "p"},
        {.name = "secret.txt", .data = secret, .cipher = FixtureCipher::traditional, .password = "pw"}},
       "nope",
       invalid + "The password provided is incorrect",
       true},
      {"AES, wrong password",
       {{.name = "secret.txt", .data = secret, .cipher = FixtureCipher::aes, .password = "pw"}},
       "nope",
       invalid + "The password provided is incorrect",
       true},

      {"password trimmed",
       {{.name = "secret.txt", .data = secret, .cipher = FixtureCipher::aes, .password = "pw"}},
       "  pw\n",
       "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(out());
    auto r = extract(write_fixture(c.entries), c.password);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().message;
      for (const auto& e : c.entries) EXPECT_EQ(zr::testing::read_file(out() / e.name), e.data);
    } else {
      EXPECT_EQ(error_of(r), c.error);
      EXPECT_TRUE(r.error().is_failed());
      if (c.nothing_written) {
        EXPECT_TRUE(tree(out()).empty());
      }
    }
  }
}

// The words the interface takes for a password question (its message tests).
bool reads_as_password_question(const std::string& text) {
  std::string lower = text;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("password") != std::string::npos || lower.find("encrypted") != std::string::npos;
}

TEST_F(ExtractTest, DamagedAesEntriesAreDamageNotAPasswordQuestion) {
  const std::string data = sample_text(60'000, 11);
  const std::string damaged =
      "The archive is damaged: entry 2 of 3 failed its integrity check, so it cannot be extracted. Run setup "
      "again to fetch a fresh copy, or choose another archive.";
  struct Case {
    std::string label;
    FixtureEntry entry;
    bool flip;  // a byte of the payload flipped
    std::string error;
    bool discarded;                   // the run's copy of the archive removed
    bool second_traditional = false;  // another entry under the same password
  };
  // The name holds the words the interface matches; the damage text must not carry it.
  const std::string name = "mods/encrypted-password-vault.jar";
  const std::vector<Case> cases = {
      {"AE-2 stored, flipped byte",
       {.name = name,
        .data = data,
        .method = zip::kMethodStored,
        .cipher = FixtureCipher::aes,
        .password = "pw"},
       true,
       damaged,
       true},
      {"AE-2 deflate, flipped byte",
       {.name = name, .data = data, .cipher = FixtureCipher::aes, .password = "pw"},
       true,
       damaged,
       true},
      {"AE-1 zstd, flipped byte",
       {.name = name,
        .data = data,
        .method = zip::kMethodZstd,
        .cipher = FixtureCipher::aes,
        .aes_version = 1,
        .password = "pw"},
       true,
       damaged,
       true},
      {"AE-1, CRC-32 that does not match",
       {.name = name,
        .data = data,
        .cipher = FixtureCipher::aes,
        .aes_version = 1,
        .password = "pw",
        .crc_override = 7},
       false,
       damaged,
       true},
      // A wrong password passing the 1-byte check looks exactly like this.
      {"traditional, flipped byte",
       {.name = "t.bin",
        .data = data,
        .method = zip::kMethodStored,
        .cipher = FixtureCipher::traditional,
        .password = "pw"},
       true,
       "Archive password is invalid or archive is unsupported: CRC-32 mismatch in t.bin",
       false},
      // One byte damaged in a ZipCrypto pack whose password another entry proves.
      {"traditional, flipped byte, password proven by a second entry",
       {.name = name,
        .data = data,
        .method = zip::kMethodStored,
        .cipher = FixtureCipher::traditional,
        .password = "pw"},
       true,
       damaged,
       true,
       true},
      {"AES verifier mismatch",
       {.name = "v.bin", .data = data, .cipher = FixtureCipher::aes, .password = "other"},
       false,
       "Archive password is invalid or archive is unsupported: The password provided is incorrect",
       false},
      {"plain, flipped byte",
       {.name = "p.bin", .data = data, .method = zip::kMethodStored},
       true,
       "CRC-32 mismatch in p.bin",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FixtureEntry first{.name = "first.txt", .data = "1"};
    if (c.second_traditional) {
      first.cipher = FixtureCipher::traditional;
      first.password = "pw";
    }
    std::string bytes = zr::testing::write_fixture_zip({first, c.entry, {.name = "last.txt", .data = "3"}});
    if (c.flip) {
      size_t at = bytes.find(c.entry.name) + c.entry.name.size() + 50;  // inside the payload
      bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    }
    const fs::path work = scratch_ / "work";
    fs::remove_all(work);
    fs::remove_all(out());
    fs::create_directories(out());
    zr::testing::write_file(work / "modpack.zip", bytes);
    auto ctx = make_context(records::InstallAction::install,
                            [](run::RunInputs& in) { in.settings.archive_password = "pw"; });
    ctx->work_dir = work;
    auto r = extract_archive(*ctx, work / "modpack.zip", out());
    EXPECT_EQ(error_of(r), c.error);
    EXPECT_EQ(reads_as_password_question(r.error().message), !c.discarded);
    EXPECT_EQ(fs::exists(work / "modpack.zip"), !c.discarded);
    EXPECT_FALSE(fs::exists(out() / "last.txt"));
  }
  // An archive the player chose, outside the run's work folder, is never removed.
  const fs::path own = scratch_ / "players-own.zip";
  std::string bytes =
      zr::testing::write_fixture_zip({{.name = "p.bin", .data = data, .method = zip::kMethodStored}});
  bytes[200] ^= 1;
  zr::testing::write_file(own, bytes);
  auto ctx = make_context();
  ctx->work_dir = scratch_ / "work";
  EXPECT_FALSE(extract_archive(*ctx, own, out()).ok());
  EXPECT_TRUE(fs::exists(own));
}

TEST_F(ExtractTest, NothingAfterARefusedOrFailedEntryIsWritten) {
  // Many small entries after the bad one, so the writers beside the one that
  // meets it are well ahead; the default thread count, many times over.
  auto pack = [&](const FixtureEntry& bad, const std::string& file) {
    std::vector<FixtureEntry> entries;
    // Enough before it that every writer thread is under way when it comes up.
    for (int i = 0; i < 100; ++i) entries.push_back({.name = "before" + std::to_string(i), .data = "b"});
    entries.push_back(bad);
    for (int i = 0; i < 300; ++i) entries.push_back({.name = "after" + std::to_string(i), .data = "a"});
    return write_fixture(entries, file);
  };
  std::string big = random_bytes(3'000'000, 12);
  struct Case {
    std::string label;
    fs::path archive;
    std::string error;
    std::string bad_name;
  };
  const Case cases[] = {
      {"refused name", pack({.name = "../evil.txt", .data = "evil"}, "refused.zip"),
       "Blocked path traversal in zip entry: ../evil.txt", ""},
      {"CRC-32 failure at the end of a large entry",
       pack({.name = "bad.bin", .data = big, .method = zip::kMethodStored, .crc_override = 1}, "crc.zip"),
       "CRC-32 mismatch in bad.bin", "bad.bin"},
      {"a folder where the file must go", pack({.name = "before0/x", .data = "x"}, "blocked.zip"), "", ""},
  };
  std::map<std::string, std::string> before;
  for (int i = 0; i < 100; ++i) before["before" + std::to_string(i)] = "b";
#ifdef _WIN32
  const int rounds = 4;  // files are slow to make under wine; the Linux run takes the many rounds
#else
  const int rounds = 20;
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (int round = 0; round < rounds; ++round) {
      fs::remove_all(out());
      auto r = extract(c.archive, "", 0);
      ASSERT_FALSE(r.ok());
      if (!c.error.empty()) {
        ASSERT_EQ(r.error().message, c.error);
      }
      auto written = tree(out());
      written.erase(c.bad_name);  // a one-by-one extraction leaves its part too
      ASSERT_EQ(written, before) << "round " << round;
    }
  }
  EXPECT_FALSE(fs::exists(scratch_ / "evil.txt"));
}

TEST_F(ExtractTest, AnArchiveLargerThanTheFreeSpaceWritesNothing) {
  // A zip64 entry declaring 1 PiB: the sizes are known from the first pass.
  const uint64_t pib = uint64_t{1} << 50;
  auto r =
      extract(write_fixture({{.name = "small.txt", .data = "s"},
                             {.name = "huge.bin", .data = "tiny", .zip64 = true, .usize_override = pib}}));
  const std::string error = error_of(r);
  EXPECT_TRUE(error.starts_with("Not enough free disk space to extract the archive: " +
                                std::to_string((pib >> 20) + 1) + " MiB needed, "))
      << error;
  EXPECT_TRUE(tree(out()).empty());
}

#ifndef _WIN32
// zip, 7z and symbolic links of the build machine (Windows: the own fixtures).
TEST_F(ExtractTest, TraditionalWrongPasswordPassingTheCheckIsNeverSuccess) {
  fs::path src = scratch_ / "src";
  zr::testing::write_file(src / "a.txt", sample_text(50'000, 5));
  run_in(src, "zip -q -P right ../t.zip a.txt");
  auto archive = zip::Archive::open(scratch_ / "t.zip");
  ASSERT_TRUE(archive.ok());
  std::string passing;
  for (int i = 0; passing.empty() && i < 20000; ++i) {
    if (archive->open_entry(0, "guess" + std::to_string(i)).ok()) passing = "guess" + std::to_string(i);
  }
  ASSERT_FALSE(passing.empty());
  std::string error = error_of(extract(scratch_ / "t.zip", passing));
  EXPECT_TRUE(error.starts_with("Archive password is invalid or archive is unsupported: ")) << error;
}
#endif

#ifndef _WIN32
// Names beyond ASCII, as each writer stores them (Info-ZIP zip: the locale's
// UTF-8 without the flag; 7z, bsdtar, Python and jar: flagged UTF-8; Info-ZIP
// on Windows: OEM bytes and a Unicode Path field), land as `7z x` and unzip
// write them.
TEST_F(ExtractTest, NonAsciiNamesLandAsOtherToolsWriteThem) {
  const std::vector<std::string> names = {
      "resourcepacks/\xC2\xA7"
      "6Faithful 32x.zip",                                  // §6Faithful 32x.zip
      "config/caf\xC3\xA9/\xC3\x96lm\xC3\xBChle.toml",      // café/Ölmühle.toml
      "mods/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E-mod.jar",  // 日本語-mod.jar
  };
  fs::path src = scratch_ / "src";
  for (size_t i = 0; i < names.size(); ++i)
    zr::testing::write_file(src / names[i], "file " + std::to_string(i));
  const std::string python =
      "python3 -c \"import os, zipfile\n"
      "with zipfile.ZipFile('../t.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "  for d in ('resourcepacks', 'config', 'mods'):\n"
      "    for root, _, files in os.walk(d):\n"
      "      for f in files: z.write(os.path.join(root, f))\"";
  // Windows' Info-ZIP: § is 0x15 in the OEM code page.
  const std::string oem_name =
      "resourcepacks/\x15"
      "6Faithful 32x.zip";
  std::string unicode_path;
  zr::testing::fixture_detail::put16(unicode_path, 0x7075);
  zr::testing::fixture_detail::put16(unicode_path, static_cast<uint32_t>(5 + names[0].size()));
  unicode_path += '\x01';
  zr::testing::fixture_detail::put32(unicode_path, zr::testing::fixture_detail::crc_of(oem_name));
  unicode_path += names[0];
  const fs::path windows_zip = write_fixture({{.name = oem_name,
                                               .data = "file 0",
                                               .made_by = 0x0014,
                                               .extra = unicode_path,
                                               .extra_in_local = true}},
                                             "win.zip");
  struct Case {
    std::string label, command;
    // Debian's unzip reads the names of jar's DOS-made entries as OEM bytes despite their UTF-8 flag.
    bool unzip_agrees;
  };
  const Case cases[] = {
      {"Info-ZIP zip", "zip -q -r ../t.zip .", true},
      {"7z", "7z a -bd -tzip ../t.zip . >/dev/null", true},
      {"bsdtar", "bsdtar --format zip -cf ../t.zip resourcepacks config mods", true},
      {"python zipfile", python, true},
      {"jar", "jar cf ../t.zip resourcepacks config mods", false},
      {"Info-ZIP zip on Windows", "cp '" + windows_zip.string() + "' ../t.zip", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(out());
    fs::remove(scratch_ / "t.zip");
    run_in(src, "export LC_ALL=C.UTF-8 && " + c.command);
    auto r = extract(scratch_ / "t.zip");
    ASSERT_TRUE(r.ok()) << r.error().message;
    auto ours = tree(out());
    EXPECT_EQ(ours[names[0]], "file 0");
    for (const auto& [tool, agrees] :
         {std::pair<std::string, bool>{"7z x -bd -y -o. ../t.zip >/dev/null", true},
          std::pair<std::string, bool>{"unzip -q -o ../t.zip", c.unzip_agrees}}) {
      if (!agrees) continue;
      SCOPED_TRACE(tool);
      fs::path theirs = scratch_ / "theirs";
      fs::remove_all(theirs);
      fs::create_directories(theirs);
      run_in(theirs, "export LC_ALL=C.UTF-8 && " + tool);
      EXPECT_EQ(ours, tree(theirs));
    }
  }
}
#endif

TEST_F(ExtractTest, FailureTexts) {
  const std::string data = sample_text(20'000, 6);
  std::string flipped =
      zr::testing::write_fixture_zip({{.name = "a.cfg", .data = data, .method = zip::kMethodStored}});
  flipped[30 + 5 + 100] ^= 1;
  zr::testing::write_file(scratch_ / "flipped.zip", flipped);
  zr::testing::write_file(scratch_ / "not.zip", "just text");
  write_fixture({{.name = "ok.txt", .data = "1"}, {.name = "lzma.bin", .data = "xx", .method = 14}},
                "lzma.zip");
  write_fixture({{.name = "bad.txt", .data = data, .crc_override = 7}}, "crc.zip");
  write_fixture({{.name = "enc.txt",
                  .data = data,
                  .cipher = FixtureCipher::traditional,
                  .password = "pw",
                  .crc_override = 7}},
                "enc-crc.zip");
  // Two directory records over one entry's bytes: the same file twice under two names.
  write_fixture(
      {{.name = "mods/a.jar", .data = data}, {.name = "mods/b.jar", .data = data, .offset_override = 0}},
      "overlap.zip");
  std::string full = zr::testing::write_fixture_zip({{.name = "t.txt", .data = data}});
  zr::testing::write_file(scratch_ / "truncated.zip", full.substr(0, full.size() / 2));
  struct Case {
    std::string file, error;
  };
  const Case cases[] = {
      {"missing.zip", "No such file or directory (os error 2)"},
      {"not.zip", "Failed to open zip archive: End of central directory record not found"},
      {"truncated.zip", "Failed to open zip archive: End of central directory record not found"},
      {"lzma.zip", "Unsupported compression method 14"},
      {"overlap.zip",
       "Failed to open zip archive: Entries 1 and 2 of the archive overlap (the same data twice, a possible "
       "zip bomb)"},
      {"flipped.zip", "CRC-32 mismatch in a.cfg"},
      {"crc.zip", "CRC-32 mismatch in bad.txt"},
      // Decoded whole with the key, so the key is right: the stored CRC-32 is what is wrong.
      {"enc-crc.zip",
       "The archive is damaged: entry 1 of 1 failed its integrity check, so it cannot be extracted. Run "
       "setup "
       "again to fetch a fresh copy, or choose another archive."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(out());
    EXPECT_EQ(error_of(extract(scratch_ / c.file)), c.error);
  }
  // The unsupported entry fails in the measuring pass, the overlap when the archive opens: nothing is
  // written.
  for (const char* file : {"lzma.zip", "overlap.zip"}) {
    fs::remove_all(out());
    (void)extract(scratch_ / file);
    EXPECT_TRUE(tree(out()).empty()) << file;
  }
}

TEST_F(ExtractTest, EntriesOutsideTheFolderAreRefused) {
  for (std::string name :
       {std::string("../evil.txt"), std::string("a/../../b"), std::string("C:\\x"), std::string("\\x"),
        std::string("/etc/x"), std::string("\\\\server\\share\\x"), std::string("//server/share/x"),
        std::string("C:x"), std::string("a\\..\\..\\b"), std::string("ok/../.."), std::string("nul\0.txt", 8),
        std::string("CON"), std::string("config/aux.txt"), std::string("mods/Nul"), std::string("COM1.log"),
        std::string("lpt9 .txt"), std::string("mods/a.jar:hidden"), std::string("a/b:c/d"),
        // Windows drops a trailing dot or space: written under another name there.
        std::string("mods/a.jar."), std::string("mods/a.jar "), std::string(".. /x"), std::string("... /x"),
        std::string("mods/..."), std::string("config. /b.toml"), std::string("dir./")}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(enclosed_name(name).has_value());
    fs::remove_all(scratch_ / "extracted");
    auto r = extract(write_fixture({{.name = "first.txt", .data = "1"},
                                    {.name = name, .data = "evil"},
                                    {.name = "last.txt", .data = "3"}}),
                     "pw", 1);
    EXPECT_EQ(error_of(r), "Blocked path traversal in zip entry: " + name);
    EXPECT_EQ(tree(out()), (std::map<std::string, std::string>{{"first.txt", "1"}}));
  }
  EXPECT_FALSE(fs::exists(scratch_ / "evil.txt"));
  EXPECT_FALSE(fs::exists(scratch_ / "b"));
}

TEST_F(ExtractTest, NamesThatStayInside) {
  auto r = extract(write_fixture({{.name = "a/../b", .data = "b"},
                                  {.name = "./c", .data = "c"},
                                  {.name = "dir\\", .data = ""},
                                  {.name = "x/y/z.txt", .data = "z"},
                                  {.name = "win\\style\\f.txt", .data = "w"},
                                  {.name = "dup.txt", .data = "old"},
                                  {.name = "dup.txt", .data = "new"}}));
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(tree(out()), (std::map<std::string, std::string>{{"b", "b"},
                                                             {"c", "c"},
                                                             {"dir/", ""},
                                                             {"x/", ""},
                                                             {"x/y/", ""},
                                                             {"x/y/z.txt", "z"},
                                                             {"win/", ""},
                                                             {"win/style/", ""},
                                                             {"win/style/f.txt", "w"},
                                                             {"dup.txt", "new"}}));
}

#ifndef _WIN32
// zip, 7z and symbolic links of the build machine (Windows: the own fixtures).
TEST_F(ExtractTest, LinksAreWrittenAsPlainFiles) {
  fs::path src = scratch_ / "src";
  fs::create_directories(src);
  fs::create_symlink("/etc", src / "link");
  fs::create_symlink("/etc/hostname", src / "file-link");
  run_in(src, "zip -q -y ../links.zip link file-link");
  auto r = extract(scratch_ / "links.zip");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out() / "link")));
  EXPECT_EQ(zr::testing::read_file(out() / "link"), "/etc");
  EXPECT_EQ(zr::testing::read_file(out() / "file-link"), "/etc/hostname");

  // An entry behind the "link" cannot reach through it either.
  fs::remove_all(out());
  auto through = extract(
      write_fixture({{.name = "link", .data = "/tmp"}, {.name = "link/escape.txt", .data = "x"}}), "pw", 1);
  EXPECT_FALSE(through.ok());
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out() / "link")));
}
#endif

TEST_F(ExtractTest, StructuralFaultsGiveTheSystemsText) {
  fs::create_directories(out());
  zr::testing::write_file(out() / "mods", "a file where a folder must go");
  auto r = extract(write_fixture({{.name = "mods/a.jar", .data = "jar"}}));
  EXPECT_NE(error_of(r).find("(os error"), std::string::npos) << error_of(r);
  fs::remove_all(out());
  fs::create_directories(out() / "config.txt");
  r = extract(write_fixture({{.name = "config.txt", .data = "x"}}));
  EXPECT_EQ(error_of(r), "Is a directory (os error 21)");
}

TEST_F(ExtractTest, OversizedEntryStopsAtItsDeclaredSize) {
  auto r = extract(write_fixture({{.name = "bomb.bin",
                                   .data = std::string(5'000'000, 'A'),
                                   .method = zip::kMethodDeflate,
                                   .usize_override = 4096}}));
  EXPECT_EQ(error_of(r), "Entry bomb.bin yields more bytes than its declared size");
  EXPECT_LE(fs::file_size(out() / "bomb.bin"), 4096u);
}

TEST_F(ExtractTest, CancelTakesEffectBetweenEntries) {
  // Cancelled before the start: nothing is read.
  token_.cancel();
  auto ctx = make_context();
  fs::path pack = write_fixture({{.name = "a", .data = "1"}});
  auto r = extract_archive(*ctx, pack, out());
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is_cancelled());
  EXPECT_EQ(r.error().message, "Cancelled by user");

  // Cancelled at the first progress event: nothing half-written stands, and one
  // worker finishes the large entry it was copying and starts no other.
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    CancellingHost host;
    records::InstallerSettings settings;
    settings.minecraft_dir = game().string();
    run::RunContext run(host, records::InstallAction::install, settings, host.token);
    std::vector<FixtureEntry> entries = {{.name = "big.bin", .data = random_bytes(5'000'000, 7)}};
    for (int i = 0; i < 40; ++i) entries.push_back({.name = "small" + std::to_string(i), .data = "s"});
    fs::remove_all(out());
    fs::create_directories(out());
    auto cancelled = extract_archive_with(run, write_fixture(entries), out(), ExtractOptions{threads});
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.error().is_cancelled());
    auto written = tree(out());
    // With more workers the first progress can come from a small entry before
    // the large one started.
    if (threads == 1) {
      EXPECT_EQ(zr::testing::read_file(out() / "big.bin"), entries[0].data);
      EXPECT_EQ(written.size(), 1u);
    }
    EXPECT_LT(written.size(), entries.size());
    for (const auto& [name, bytes] : written) EXPECT_EQ(bytes, name == "big.bin" ? entries[0].data : "s");
  }
}

TEST_F(ExtractTest, ProgressEventsAreThrottled) {
  // 50 entries of 1,000 bytes: each adds 2 points, so every chunk reports.
  std::vector<FixtureEntry> entries;
  for (int i = 0; i < 50; ++i)
    entries.push_back({.name = "f" + std::to_string(i), .data = std::string(1000, 'x')});
  // Then 1,000 entries of 50 bytes: only every 20th entry reaches the next +2 points.
  std::vector<FixtureEntry> fine;
  for (int i = 0; i < 1000; ++i)
    fine.push_back({.name = "g" + std::to_string(i), .data = std::string(50, 'y')});
  for (const auto* set : {&entries, &fine}) {
    auto before = events().size();
    fs::remove_all(out());
    auto r = extract(write_fixture(*set), "", 1);
    ASSERT_TRUE(r.ok()) << r.error().message;
    std::vector<int> percents;
    auto all = events();
    for (size_t i = before; i < all.size(); ++i) {
      const auto& e = all[i];
      ASSERT_EQ(e["kind"], "progress");
      EXPECT_EQ(e["statusMessage"], "Extracting archive...");
      EXPECT_EQ(e["stepIndex"], 3);
      EXPECT_EQ(e["bytesTotal"], 50'000);
      EXPECT_EQ(e["phaseProgress"], e["stepProgress"]);
      percents.push_back(e["stepProgress"].get<int>());
    }
    std::vector<int> expected;
    if (set == &entries) {
      for (int p = 2; p <= 100; p += 2) expected.push_back(p);
    } else {
      // First chunk (0 %), then each +2 points, then 100 %.
      expected.push_back(0);
      for (int p = 2; p <= 100; p += 2) expected.push_back(p);
    }
    EXPECT_EQ(percents, expected);
    EXPECT_EQ(all.back()["bytesCompleted"], 50'000);
    EXPECT_EQ(all.back()["overallProgress"], run::overall_progress(9, 3, 100));
  }
}

TEST_F(ExtractTest, FoldersOnlySendNoProgress) {
  auto r = extract(write_fixture({{.name = "a/", .data = ""}, {.name = "b\\c\\", .data = ""}}));
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(fs::is_directory(out() / "b/c"));
}

#ifdef _WIN32
// Names that differ only in letter case are one file on Windows: the entries
// are written one by one, in order, so the last one wins as it would alone.
TEST_F(ExtractTest, WindowsNamesDifferingInCaseAreOneFile) {
  auto r = extract(write_fixture({{.name = "Mods/A.jar", .data = "first"},
                                  {.name = "mods/a.jar", .data = "second"},
                                  {.name = "MODS/b.jar", .data = "b"}}));
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(zr::testing::read_file(out() / "mods" / "A.JAR"), "second");
  EXPECT_EQ(zr::testing::read_file(out() / "Mods" / "B.jar"), "b");
}

// A file another program holds open without sharing is not overwritten: the
// run fails with the system's text and the file keeps its bytes.
TEST_F(ExtractTest, WindowsFileHeldOpenByAnotherProgramFails) {
  fs::create_directories(out() / "config");
  const fs::path held = out() / "config" / "held.toml";
  zr::testing::write_file(held, "the player's own");
  HANDLE h =
      CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  auto r = extract(write_fixture({{.name = "config/held.toml", .data = "the pack's"}}));
  CloseHandle(h);
  EXPECT_NE(error_of(r).find("(os error"), std::string::npos) << error_of(r);
  EXPECT_EQ(zr::testing::read_file(held), "the player's own");
}

// Folders and files past MAX_PATH (260 characters) are written through the \\?\ form.
TEST_F(ExtractTest, WindowsPathsLongerThanMaxPath) {
  std::string deep;
  for (int i = 0; i < 12; ++i) deep += "folder-with-a-long-name-" + std::to_string(i) + "/";
  const std::string name = deep + "config.toml";
  auto r = extract(write_fixture({{.name = name, .data = "deep"}}));
  ASSERT_TRUE(r.ok()) << r.error().message;
  const fs::path target = out() / fs::path(name).make_preferred();
  ASSERT_GT(target.native().size(), 260u);
  EXPECT_EQ(zr::testing::read_file(platform::long_form(target)), "deep");
}
#endif

TEST_F(ExtractTest, PasswordErrorWords) {
  struct Case {
    const char* text;
    bool password;
  };
  const Case cases[] = {
      {"Password required for encrypted entry", true},
      {"  ENCRYPTED entry  ", true},
      {"Unable to decrypt", true},
      {"The password provided is incorrect", false},
      {"Unsupported compression method 14", false},
      {"Unsupported encryption scheme", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_password_error(c.text), c.password) << c.text;
}

}  // namespace
}  // namespace zr::extract
