/*
 * Exercises the installed-version marker in a game folder and the text forms of a version, against
 * real files in a scratch folder. The read tests place a marker by hand and call
 * read_installed_version, which answers "none" when it finds no usable version. The write tests
 * call write_installed_version and then check both the bytes on disk and what the reader makes of
 * them. The last tests need no files: they compare versions as the channel sees them and as the
 * user sees them.
 */
#include "installer/settings/version_marker.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#ifndef _WIN32
#include "tests/support/unreadable_files.h"
#endif

namespace zr::settings {
namespace {

namespace fs = std::filesystem;
using zr::testing::read_file;
using zr::testing::ScratchDir;
using zr::testing::write_file;

// Must match the writer's header byte for byte, since the write tests compare whole files against
// it. Its four lines take 253 bytes.
const std::string kHeader =
    "# ZIDURAVADURER INSTALLER VERSION FILE\n"
    "# WARNING: DO NOT CHANGE MANUALLY OR IT WILL BREAK INSTALLER UPDATE DETECTION.\n"
    "# This file is managed by the ZiduravaduRER installer.\n"
    "# Manual edits can cause missed updates, repeated installs, or repair failures.\n";

struct MarkerCase {
  // Becomes the suffix of the generated test name, so it must be unique here and hold just
  // letters, digits and underscores.
  const char* name;
  std::string content;
  const char* expected;
};

// The leading :: matters: inside namespace zr, a plain testing:: finds zr::testing before
// GoogleTest's namespace.
class ReadMarker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(ReadMarker, Content) {
  ScratchDir game;
  write_file(game / "veldrastanversion.qzv", GetParam().content);
  EXPECT_EQ(read_installed_version(game.path()), GetParam().expected);
}

// Without a VERSION= line, the first line that is neither blank nor a comment is the version, so
// bare_line gives 1.4.2 and not 2.0. In empty_key_wins the first VERSION= line decides although it
// is empty, so neither the bare 1.4.2 nor the later VERSION=2 is used.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadMarker,
    ::testing::Values(MarkerCase{"key_line", kHeader + "VERSION=1.4.2\n", "1.4.2"},
                      MarkerCase{"blanks_and_crlf", kHeader + "  VERSION=  1.4.2 \r\n", "1.4.2"},
                      MarkerCase{"bare_line", "# comment\n\n  1.4.2  \n2.0\n", "1.4.2"},
                      MarkerCase{"only_comments", "# a\n\n   \n# b\n", "none"},
                      MarkerCase{"empty_key_wins", kHeader + "VERSION=\n1.4.2\nVERSION=2\n", "none"},
                      MarkerCase{"lower_case_key_is_a_bare_line", "# x\nversion=1.4.2\n", "version=1.4.2"},
                      MarkerCase{"doctype_page", "<!DOCTYPE html>\n<html><body>x</body></html>\n", "none"},
                      MarkerCase{"body_anywhere", "# x\nabc <BODY> def\n", "none"},
                      MarkerCase{"html_in_key_value", "VERSION=<html>1.0\n", "none"},
                      MarkerCase{"keeps_letter_case", "VERSION=Beta-1.0RC\n", "Beta-1.0RC"},
                      MarkerCase{"invalid_utf8", "VERSION=1.\xff\n", "none"},
                      MarkerCase{"empty_file", "", "none"}),
    [](const auto& p) { return std::string(p.param.name); });

// Markers are added from the lowest precedence to the highest and none is removed, so each new
// answer shows that name beating all those written before it. In the opposite order the answer
// would stay 1.0 throughout.
TEST(ReadMarker, NamePrecedence) {
  ScratchDir game;
  EXPECT_EQ(read_installed_version(game.path()), "none");
  write_file(game / "sablinversion.qzpk", "VERSION=0.1\n");
  EXPECT_EQ(read_installed_version(game.path()), "0.1");
  write_file(game / "morwenversion.qzpk", "VERSION=0.2\n");
  EXPECT_EQ(read_installed_version(game.path()), "0.2");
  write_file(game / "tolvarsmpversion.qzpk", "VERSION=0.3\n");
  EXPECT_EQ(read_installed_version(game.path()), "0.3");
  write_file(game / "veldrastanversion.qzv", "VERSION=1.0\n");
  EXPECT_EQ(read_installed_version(game.path()), "1.0");
  EXPECT_EQ(read_file(game / "tolvarsmpversion.qzpk"), "VERSION=0.3\n");  // never moved or changed
}

// An unusable entry under the current name ends the search: the readable 0.3 in the older marker
// is not used instead.
TEST(ReadMarker, FolderUnderTheCurrentNameMeansNone) {
  ScratchDir game;
  fs::create_directories(game / "veldrastanversion.qzv");
  write_file(game / "tolvarsmpversion.qzpk", "VERSION=0.3\n");
  EXPECT_EQ(read_installed_version(game.path()), "none");
}

#ifndef _WIN32
// A pipe or an endless device under the current name, or a marker far larger
// than any marker, reads as "none" (as a folder there does), and at once.
TEST(ReadMarker, PipesDevicesAndHugeFilesMeanNone) {
  ScratchDir game;
  // The large text opens with a valid VERSION=1.0 line, so "none" must come from its size and not
  // from its content.
  testing::read_each_unreadable(game / "veldrastanversion.qzv", "VERSION=1.0\n" + std::string(1 << 20, '#'),
                                [&] { EXPECT_EQ(read_installed_version(game.path()), "none"); });
}
#endif

// Neither "new" nor "new/game" exists beforehand, so the write has to create both.
TEST(WriteMarker, GoldenBytesInANewFolder) {
  ScratchDir dir;
  const fs::path game = dir / "new/game";
  ASSERT_TRUE(write_installed_version(game, "  1.4.2 ").ok());
  const std::string bytes = read_file(game / "veldrastanversion.qzv");
  EXPECT_EQ(bytes, kHeader + "VERSION=1.4.2\n");
  // 253 header bytes plus 14 for "VERSION=1.4.2" and its newline.
  EXPECT_EQ(bytes.size(), 267u);
  EXPECT_EQ(read_installed_version(game), "1.4.2");
  // Exactly one entry means that no temporary file is left beside the marker.
  EXPECT_EQ(std::distance(fs::directory_iterator(game), fs::directory_iterator()), 1);
}

// A blank version still writes a marker, and its empty key hides the older 0.3 from the reader.
TEST(WriteMarker, BlankVersionReadsAsNoneAndOlderMarkersStay) {
  ScratchDir game;
  write_file(game / "tolvarsmpversion.qzpk", "VERSION=0.3\n");
  ASSERT_TRUE(write_installed_version(game.path(), " ").ok());
  EXPECT_EQ(read_file(game / "veldrastanversion.qzv"), kHeader + "VERSION=\n");
  EXPECT_EQ(read_installed_version(game.path()), "none");
  EXPECT_TRUE(fs::exists(game / "tolvarsmpversion.qzpk"));
}

TEST(WriteMarker, StructuralFailures) {
  ScratchDir dir;
  write_file(dir / "file", "x");
  EXPECT_FALSE(write_installed_version(dir / "file", "1.0").ok());
  // The extra "inside" folder keeps the folder in the marker's place from being empty, so a plain
  // remove could not clear the way either.
  fs::create_directories(dir / "game/veldrastanversion.qzv/inside");
  EXPECT_FALSE(write_installed_version(dir / "game", "1.0").ok());
}

struct TextCase {
  const char* input;
  const char* channel;
  const char* comparable;
  const char* display;
};

// On the beta channel the prefix is dropped for comparing and put back for display; on release
// "BETA-1.4.2" keeps it in both forms. A bare "none" in any tested letter case compares as empty,
// yet "beta none" compares as "none", the text left after its prefix.
TEST(VersionTexts, ComparableAndDisplayForms) {
  const std::vector<TextCase> cases = {
      {"1.4.2", "beta", "1.4.2", "BETA-1.4.2"},
      {"beta-1.4.2", " BETA ", "1.4.2", "BETA-1.4.2"},
      {"BETA-1.4.2", "release", "BETA-1.4.2", "BETA-1.4.2"},
      {" 1.4.2 ", "release", "1.4.2", "1.4.2"},
      {"NONE", "release", "", "none"},
      {"None", "beta", "", "none"},
      {"BETA-", "beta", "", "none"},
      {"beta none", "beta", "none", "none"},
      {"   ", "beta", "", ""},
      {"", "release", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " / " + c.channel);
    EXPECT_EQ(comparable_version(c.input, c.channel), c.comparable);
    EXPECT_EQ(display_version(c.input, c.channel), c.display);
  }
  EXPECT_EQ(comparable_version("BETA-1.4.2", "beta"), comparable_version("1.4.2", "beta"));
}

// One prefix is removed per call, and it needs a separator after it: "BETA-BETA-2" gives "BETA-2",
// while "BETA1.0" and a lone "beta" stay whole.
TEST(VersionTexts, StripBetaPrefix) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"beta 1.0", "1.0"}, {"BETA-BETA-2", "BETA-2"}, {"BETA1.0", "BETA1.0"},
      {" Beta-  3 ", "3"}, {"beta", "beta"},          {"  ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_beta_prefix(in), out) << in;
}

}  // namespace
}  // namespace zr::settings
