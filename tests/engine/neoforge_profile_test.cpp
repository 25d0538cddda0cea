/*
 * Builds small installer jars in a scratch folder and checks what the profile reader returns for
 * each: the parsed target, or an error compared in full or by its opening words. Profile text
 * usually comes from a helper that assembles JSON from fragments, and another helper packs it into
 * a zip at the top level. The cases run from field rules, through archives that cannot supply a
 * profile, to malformed JSON and a profile over the size limit. One case calls the parser
 * directly, without a jar.
 */
#include "installer/engine/neoforge_profile.h"

#include <gtest/gtest.h>

#include "tests/engine/zip_tree.h"
#include "tests/support/test_support.h"

namespace zr::engine {
namespace {

namespace fs = std::filesystem;
using testing::zip_tree;
using zr::testing::run_program;
using zr::testing::ScratchDir;
using zr::testing::write_file;

// A jar (a zip made by zip) holding install_profile.json with `profile`.
fs::path make_jar(const ScratchDir& dir, const std::string& name, const std::string& profile) {
  // The content folder carries the jar's name, so several jars can be built in one scratch folder
  // without mixing their files.
  const auto content = dir / ("content-" + name);
  fs::create_directories(content);
  write_file(content / "install_profile.json", profile);
  // A second entry, so the profile has to be found among others.
  write_file(content / "data/client.lzma", "payload");
  const auto jar = dir / name;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
  // compile in a function that returns one.
  EXPECT_TRUE(zip_tree(content, jar));
  return jar;
}

// Values are raw JSON, so a caller supplies the quotes itself. A null pointer leaves the field
// out, while the text null writes a JSON null: path given as "null" becomes ,"path":null.
std::string profile_json(const char* minecraft, const char* version, const char* path, const char* profile) {
  auto field = [](const char* key, const char* value) {
    return value ? std::string(",\"") + key + "\":" + value : std::string();
  };
  // The fixed members come first so that each optional field can start with a comma, whichever of
  // them are left out.
  std::string text = "{\"spec\":1,\"libraries\":[{\"name\":\"x\"}],\"processors\":[]";
  text += field("minecraft", minecraft);
  text += field("version", version);
  text += field("path", path);
  text += field("profile", profile);
  return text + "}";
}

constexpr const char* kBuild = "Installer metadata does not identify a supported NeoForge build.";

// The four middle members go to profile_json as they are, so a null there means the field is
// absent.
struct ProfileCase {
  const char* name;
  const char* minecraft;
  const char* version;
  const char* path;
  const char* profile;
  const char* error;  // null: accepted
};

// Rows pin both the rules and their order: minecraft_missing also lacks a profile, yet the error
// names minecraft. A blank minecraft counts as missing, but "1.21.1 " is compared untrimmed and
// refused. A path that is absent, null or blank is accepted; one that is given must agree with
// version, so 21.1.78 against neoforge-21.1.77 fails.
TEST(NeoForgeProfile, Table) {
  const ProfileCase cases[] = {
      {"accepted", "\"1.21.1\"", "\"neoforge-21.1.77\"", "\"net.neoforged:neoforge:21.1.77\"", "\"NeoForge\"",
       nullptr},
      {"no_path", "\"1.21.1\"", "\"neoforge-21.1.77\"", nullptr, "\"NeoForge\"", nullptr},
      {"null_path", "\"1.21.1\"", "\"neoforge-21.1.77\"", "null", "\"NeoForge\"", nullptr},
      {"blank_path", "\"1.21.1\"", "\"neoforge-21.1.77\"", "\"  \"", "\"NeoForge\"", nullptr},
      {"minecraft_blank_after", "\"1.21.1 \"", "\"neoforge-21.1.77\"", nullptr, "\"p\"",
       "NeoForge installer targets Minecraft 1.21.1 ; ZiduravaduRER requires 1.21.1."},
      {"minecraft_1_21_10", "\"1.21.10\"", "\"neoforge-21.1.77\"", nullptr, "\"p\"",
       "NeoForge installer targets Minecraft 1.21.10; ZiduravaduRER requires 1.21.1."},
      {"minecraft_missing", nullptr, "\"neoforge-21.1.77\"", nullptr, nullptr,
       "NeoForge install profile is missing minecraft."},
      {"minecraft_blank", "\" \"", "\"neoforge-21.1.77\"", nullptr, "\"p\"",
       "NeoForge install profile is missing minecraft."},
      {"version_missing", "\"1.21.1\"", nullptr, nullptr, "\"p\"",
       "NeoForge install profile is missing version."},
      {"version_bare_prefix", "\"1.21.1\"", "\"neoforge-\"", nullptr, "\"p\"", kBuild},
      {"version_forge", "\"1.21.1\"", "\"forge-47.1.0\"", nullptr, "\"p\"", kBuild},
      {"version_capitals", "\"1.21.1\"", "\"NeoForge-21.1.77\"", nullptr, "\"p\"", kBuild},
      {"path_other_version", "\"1.21.1\"", "\"neoforge-21.1.77\"", "\"net.neoforged:neoforge:21.1.78\"",
       "\"p\"", kBuild},
      {"path_four_parts", "\"1.21.1\"", "\"neoforge-21.1.77\"",
       "\"net.neoforged:neoforge:21.1.77:universal\"", "\"p\"", kBuild},
      {"profile_missing", "\"1.21.1\"", "\"neoforge-21.1.77\"", nullptr, nullptr,
       "NeoForge install profile is missing profile."},
  };
  ScratchDir dir;
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter gives each row its own jar and content folder: case0.jar, case1.jar and so on.
    const auto jar = make_jar(dir, "case" + std::to_string(i++) + ".jar",
                              profile_json(c.minecraft, c.version, c.path, c.profile));
    auto result = read_neoforge_install_profile(jar);
    if (c.error) {
      // A row with the wrong outcome ends the whole test here, so the rows after it do not run;
      // SCOPED_TRACE names the row.
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
    } else {
      ASSERT_TRUE(result.ok()) << result.error();
      // One expected target serves every accepted row, so they must share these values. The
      // version appears twice: without its neoforge- prefix, and whole as the id.
      EXPECT_EQ(result.value(),
                (records::NeoForgeTarget{"1.21.1", "21.1.77", "NeoForge", "neoforge-21.1.77"}));
    }
  }
}

TEST(NeoForgeProfile, ArchiveProblems) {
  ScratchDir dir;
  write_file(dir / "not-a-zip.jar", "just text");
  auto plain = read_neoforge_install_profile(dir / "not-a-zip.jar");
  ASSERT_FALSE(plain.ok());
  // rfind with position 0 tests for a prefix, which leaves the detail after the colon free to
  // vary.
  EXPECT_EQ(plain.error().rfind("Invalid NeoForge installer archive: ", 0), 0u) << plain.error();

  // A file that does not exist gets the same prefix as one that is not a zip.
  EXPECT_EQ(read_neoforge_install_profile(dir / "missing.jar")
                .error()
                .rfind("Invalid NeoForge installer archive: ", 0),
            0u);

  // A mod jar: a zip without the profile (made by the JDK's jar where it runs).
  fs::create_directories(dir / "mod/META-INF");
  write_file(dir / "mod/META-INF/mods.toml", "x");
#ifdef _WIN32
  ASSERT_TRUE(zip_tree(dir / "mod", dir / "mod.jar"));
#else
  // With -C and "." the entries are stored relative to the mod folder, not under its scratch path.
  ASSERT_EQ(run_program(
                {"jar", "--create", "--file", (dir / "mod.jar").string(), "-C", (dir / "mod").string(), "."}),
            0);
#endif
  EXPECT_EQ(read_neoforge_install_profile(dir / "mod.jar").error(),
            "NeoForge installer is missing install_profile.json.");

  // Only at the top level counts.
  write_file(dir / "nested/sub/install_profile.json",
             profile_json("\"1.21.1\"", "\"neoforge-1\"", nullptr, "\"p\""));
  ASSERT_TRUE(zip_tree(dir / "nested", dir / "nested.jar"));
  EXPECT_EQ(read_neoforge_install_profile(dir / "nested.jar").error(),
            "NeoForge installer is missing install_profile.json.");

  // Encrypted: cannot be opened without a password.
  write_file(dir / "enc/install_profile.json",
             profile_json("\"1.21.1\"", "\"neoforge-1\"", nullptr, "\"p\""));
  // The third argument is the password. The entry is present but unreadable, and is reported just
  // like an absent one.
  ASSERT_TRUE(zip_tree(dir / "enc", dir / "enc.jar", "secret"));
  EXPECT_EQ(read_neoforge_install_profile(dir / "enc.jar").error(),
            "NeoForge installer is missing install_profile.json.");
}

#ifndef _WIN32
// The JDK's jar program does not run under Windows test runs.
TEST(NeoForgeProfile, JarMadeByTheJdkIsRead) {
  ScratchDir dir;
  write_file(dir / "c/install_profile.json",
             profile_json("\"1.21.1\"", "\"neoforge-21.1.77\"", "\"net.neoforged:neoforge:21.1.77\"",
                          "\"NeoForge\""));
  const auto jar = dir / "neoforge-21.1.77-installer.jar";
  ASSERT_EQ(run_program({"jar", "--create", "--file", jar.string(), "-C", (dir / "c").string(), "."}), 0);
  auto result = read_neoforge_install_profile(jar);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->version_id, "neoforge-21.1.77");
}
#endif

TEST(NeoForgeProfile, JsonProblems) {
  ScratchDir dir;
  // The two values are identical, so it is the repeated key itself that is refused.
  auto dup = read_neoforge_install_profile(
      make_jar(dir, "dup.jar", "{\"minecraft\":\"1.21.1\",\"minecraft\":\"1.21.1\"}"));
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().rfind("Invalid NeoForge install profile: duplicate field `minecraft`", 0), 0u)
      << dup.error();
  auto type = read_neoforge_install_profile(make_jar(dir, "type.jar", "{\"minecraft\":121}"));
  EXPECT_EQ(type.error().rfind("Invalid NeoForge install profile: ", 0), 0u);
  auto array = read_neoforge_install_profile(make_jar(dir, "array.jar", "[]"));
  // Searched for anywhere in the message, since only the name of the expected type matters here.
  EXPECT_NE(array.error().find("struct InstallProfile"), std::string::npos) << array.error();
  // Strings stay as written, escapes decoded.
  auto parsed =
      parse_install_profile("{\"profile\":\"Neo\\u0046orge\",\"other\":{\"profile\":1},\"x\":1,\"x\":2}");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->profile, "NeoForge");
  // Parsing alone accepts a missing version and leaves it empty; read_neoforge_install_profile is
  // what turns that into an error.
  EXPECT_FALSE(parsed->version.has_value());
}

TEST(NeoForgeProfile, OversizedProfileIsRejected) {
  ScratchDir dir;
  // The padding alone fills the limit, and the JSON around it adds 10 bytes. An unknown field such
  // as pad is otherwise ignored, so only the size can cause the read error expected below.
  std::string huge = "{\"pad\":\"" + std::string(kMaxInstallProfileBytes, 'a') + "\"}";
  auto result = read_neoforge_install_profile(make_jar(dir, "huge.jar", huge));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("Failed to read NeoForge install profile: ", 0), 0u) << result.error();
}

}  // namespace
}  // namespace zr::engine
