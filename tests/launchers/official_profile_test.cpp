/*
 * Checks how the maximum heap is written into JVM arguments and into the Official Launcher's JSON.
 * apply_heap_flag edits a bare argument string; configure_official_profile finds the NeoForge
 * profile, compares its lastVersionId with the target and sets the heap in its javaArgs. Both take
 * text and return text, so the tests are mostly tables of input and expected result, with no
 * fixture or order between them. One test also starts a real JVM with the edited arguments and
 * compares the heap it reports.
 */
#include "installer/launchers/official_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <vector>

#include "installer/launchers/jvm_args.h"
#include "tests/launchers/neoforge_target.h"
#include "tests/support/test_support.h"

namespace zr::launchers {
namespace {

struct HeapCase {
  std::string before;
  std::string after;
};

// The first -Xmx, in any letter case, is replaced where it stands and later ones are dropped with
// the blanks before them. With none present the flag is appended after one space, once trailing
// blanks are cut. Only a whole argument with a size counts: -Dfoo=-Xmx2G and a bare -Xmx stay, and
// the flag is added behind them.
TEST(HeapFlag, SetsTheMaximumHeapInJvmArguments) {
  const HeapCase cases[] = {
      {"", "-Xmx5120M"},
      {"   ", "-Xmx5120M"},
      {"-XX:+UseG1GC  ", "-XX:+UseG1GC -Xmx5120M"},
      {"-Xmx2G -XX:+UseG1GC", "-Xmx5120M -XX:+UseG1GC"},
      {"-XX:+UseG1GC -xmx2G -Xmx4G", "-XX:+UseG1GC -Xmx5120M"},
      {"-Dfoo=-Xmx2G", "-Dfoo=-Xmx2G -Xmx5120M"},
      {"-Xmx", "-Xmx -Xmx5120M"},
      {"  -XMX1G\t-Da=1", "  -Xmx5120M\t-Da=1"},
      {"-Da=1\t\t-Xmx1G  -Xmx2G -Db=2", "-Da=1\t\t-Xmx5120M -Db=2"},
      {" -Da=1", " -Da=1 -Xmx5120M"},
      // Unicode white space (ideographic space, no-break space) counts as a blank.
      {"-Da=1\u3000-Xmx1G", "-Da=1\u3000-Xmx5120M"},
      {"-Da=1\u00A0", "-Da=1 -Xmx5120M"},
      {"-Xmx1G\u00A0-Xmx2G", "-Xmx5120M"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_heap_flag(c.before, 5120), c.after) << "[" << c.before << "]";
}

#ifndef _WIN32
// No JDK under wine.
std::vector<std::string> split_blanks(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The real JVM started with what the profile then holds: it must start, and
// its maximum heap must be the player's setting.
TEST(HeapFlag, JavaStartsWithTheWrittenArgumentsAndTheNewMaximum) {
  struct Case {
    std::string before;
    std::uint32_t mib;
    std::string after;
  };
  // An -Xms above the new maximum is lowered to it, since the JVM refuses an initial heap larger
  // than the maximum; one at or below it stays, as 3145728k = 3072 MiB does. InitialHeapSize and
  // MinHeapSize above the maximum are removed, and so is a MaxHeapSize that differs from it, while
  // an equal one is kept.
  const Case cases[] = {
      {"-Xms8G -Xmx8G", 6144, "-Xms6144M -Xmx6144M"},
      {"-Xmx8G -XX:+UseG1GC -XX:MaxHeapSize=4G", 6144, "-Xmx6144M -XX:+UseG1GC"},
      {"-XX:MaxHeapSize=4g -Xmx8G", 6144, "-Xmx6144M"},
      {"-XX:InitialHeapSize=8g -XX:+UseG1GC", 4096, "-XX:+UseG1GC -Xmx4096M"},
      {"-XX:MinHeapSize=10G -Xmx12G", 4096, "-Xmx4096M"},
      {"-Xms2G -XX:+UseG1GC -Xmx4G", 6144, "-Xms2G -XX:+UseG1GC -Xmx6144M"},
      {"-XX:MaxHeapSize=6144m -Xmx1G", 6144, "-XX:MaxHeapSize=6144m -Xmx6144M"},
      {"-Xms4096M -XX:MaxHeapSize=2048M", 2048, "-Xms2048M -XX:MaxHeapSize=2048M -Xmx2048M"},
      {"-Xms1t -Xmx2t", 4096, "-Xms4096M -Xmx4096M"},
      {"-Xms3145728k", 3072, "-Xms3145728k -Xmx3072M"},
      {"", 2048, "-Xmx2048M"},
  };
  std::string java = "/usr/lib/jvm/java-17-openjdk-amd64/bin/java";
  if (!std::filesystem::exists(java)) java = "java";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string after = apply_heap_flag(c.before, c.mib);
    EXPECT_EQ(after, c.after);
    std::vector<std::string> argv = {java};
    for (auto& word : split_blanks(after)) argv.push_back(word);
    // PrintFlagsFinal lists the values the JVM settled on, and -version lets it exit without a
    // class to run.
    argv.insert(argv.end(), {"-XX:+PrintFlagsFinal", "-version"});
    std::string output;
    ASSERT_EQ(zr::testing::run_program(argv, &output), 0) << output.substr(0, 2000);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(output, m, std::regex(R"(size_t MaxHeapSize\s+= (\d+))")));
    // Widened before the shift from MiB to bytes: 6144 << 20 is 6442450944, which does not fit in
    // 32 bits.
    EXPECT_EQ(std::stoull(m[1].str()), std::uint64_t{c.mib} << 20);
  }
}
#endif

TEST(OfficialProfile, SetsTheHeapAndWritesSortedPrettyJson) {
  // The number in javaArgs is not a string, so it is replaced as if no arguments were set. The zz
  // profile has its own -Xmx1G, which must stay.
  const std::string before = R"({"version":3,"profiles":{"zz":{"name":"other","javaArgs":"-Xmx1G"},
    "NeoForge":{"type":"custom","lastVersionId":"neoforge-21.1.77","javaArgs":5,"icon":"Furnace"}},
    "settings":{"locale":"é","b":[],"a":{}}})";
  auto after = configure_official_profile(before, kTarget, 5120);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(*after, R"({
  "profiles": {
    "NeoForge": {
      "icon": "Furnace",
      "javaArgs": "-Xmx5120M",
      "lastVersionId": "neoforge-21.1.77",
      "type": "custom"
    },
    "zz": {
      "javaArgs": "-Xmx1G",
      "name": "other"
    }
  },
  "settings": {
    "a": {},
    "b": [],
    "locale": "é"
  },
  "version": 3
})");
}

TEST(OfficialProfile, RefusesProfilesItDidNotExpect) {
  struct Case {
    const char* content;
    const char* message;
  };
  // Containers of the wrong type count as a missing profile, and the NeoForge key is
  // case-sensitive. A profile without lastVersionId is found, but fails the version check.
  const Case cases[] = {
      {R"({"profiles":{}})", "NeoForge installer-created launcher profile was not found."},
      {R"({"profiles":[]})", "NeoForge installer-created launcher profile was not found."},
      {R"({})", "NeoForge installer-created launcher profile was not found."},
      {R"([1])", "NeoForge installer-created launcher profile was not found."},
      {R"({"profiles":{"neoforge":{"lastVersionId":"neoforge-21.1.77"}}})",
       "NeoForge installer-created launcher profile was not found."},
      {R"({"profiles":{"NeoForge":"x"}})", "NeoForge installer-created launcher profile was not found."},
      {R"({"profiles":{"NeoForge":{"javaArgs":""}}})",
       "NeoForge launcher profile points to an unexpected version."},
      {R"({"profiles":{"NeoForge":{"lastVersionId":"neoforge-21.1.76"}}})",
       "NeoForge launcher profile points to an unexpected version."},
  };
  for (const auto& c : cases) {
    auto r = configure_official_profile(c.content, kTarget, 5120);
    ASSERT_FALSE(r.ok()) << c.content;
    EXPECT_EQ(r.error(), c.message) << c.content;
  }

  auto broken = configure_official_profile("{\"profiles\":", kTarget, 5120);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind("Invalid Official Launcher profile JSON: ", 0), 0u);
  EXPECT_NE(broken.error().find("line 1, column"), std::string::npos) << broken.error();
}

// A member nested 200,000 deep overflowed the stack when the document was
// written, and a few thousand levels wrote hundreds of MB of indentation. Past
// the reader's limit the document is refused; brackets inside strings do not
// count, and the limit itself still passes.
TEST(OfficialProfile, NestingPastTheLimitIsRefused) {
  const std::string profiles = R"("profiles":{"NeoForge":{"lastVersionId":"neoforge-21.1.77"}})";
  auto with_extra = [&](std::size_t depth) {
    return "{\"extra\":" + std::string(depth, '[') + std::string(depth, ']') + "," + profiles + "}";
  };
  struct Case {
    std::size_t depth;  // of the extra member, under the top object
    const char* error;  // none: accepted
  };
  // The top object is level 1, so 511 arrays reach the limit of 512 and one more passes it. The
  // text before the arrays takes 9 columns, which puts the 512th bracket at column 521. Reading
  // stops there, so the three deeper cases report the same place.
  const Case cases[] = {
      {200000,
       "Invalid Official Launcher profile JSON: JSON nesting deeper than 512 levels at line 1, column 521"},
      {5000,
       "Invalid Official Launcher profile JSON: JSON nesting deeper than 512 levels at line 1, column 521"},
      {512,
       "Invalid Official Launcher profile JSON: JSON nesting deeper than 512 levels at line 1, column 521"},
      {511, nullptr},
  };
  for (const auto& c : cases) {
    auto r = configure_official_profile(with_extra(c.depth), kTarget, 5120);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.depth;
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r.ok()) << c.depth << ": " << r.error();
      EXPECT_EQ(nlohmann::json::parse(*r)["profiles"]["NeoForge"]["javaArgs"], "-Xmx5120M");
    }
  }
  const std::string in_string = "{\"extra\":\"" + std::string(2000, '[') + "\"," + profiles + "}";
  EXPECT_TRUE(configure_official_profile(in_string, kTarget, 5120).ok());
}

// Within the depth limit the indented form can still grow far past its input
// (each element at depth 500 takes a line of 1,000 blanks): the writer stops
// before it passes the size such a document is read back with.
TEST(OfficialProfile, TheWriterStopsAtTheSizeItWouldReadBack) {
  std::string numbers;
  for (int i = 0; i < 70000; ++i) numbers += i == 0 ? "1" : ",1";
  // The 499 arrays and the top object make depth 500, inside the nesting limit. Each number's line
  // takes about 1,003 bytes, so 70,000 of them come to some 70 million, past the 67,108,864 of 64
  // MiB, from an input of about 141 kB.
  const std::string content = "{\"extra\":" + std::string(499, '[') + numbers + std::string(499, ']') +
                              R"(,"profiles":{"NeoForge":{"lastVersionId":"neoforge-21.1.77"}}})";
  auto r = configure_official_profile(content, kTarget, 5120);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "Failed to serialize Official Launcher profiles: the document would be larger than 64 MiB");
}

TEST(OfficialProfile, AnEmptyExpectedVersionAcceptsAMissingOne) {
  // kTarget is a shared constant, so the test changes a copy.
  records::NeoForgeTarget target = kTarget;
  target.version_id = "";
  auto r = configure_official_profile(R"({"profiles":{"NeoForge":{}}})", target, 4096);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(nlohmann::json::parse(*r)["profiles"]["NeoForge"]["javaArgs"], "-Xmx4096M");
}

}  // namespace
}  // namespace zr::launchers
