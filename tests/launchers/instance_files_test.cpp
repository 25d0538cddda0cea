/*
 * Checks how a launcher instance is set up through its two files, instance.cfg and mmc-pack.json.
 * The first tests call the text functions, which take the old content, or nullopt for an absent
 * file, and return the new content without touching a disk. The fixture's tests then run the whole
 * step on real folders with a fake host. They hold it to one order above all: both files are read
 * and the manifest is accepted before either file is written, so a refusal leaves the pair as it
 * was.
 */
#include "installer/launchers/instance_files.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installer/run/run_context.h"
#include "tests/launchers/neoforge_target.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"
#ifndef _WIN32
#include <functional>

#include "tests/support/unreadable_files.h"
#endif

namespace zr::launchers {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// The order of these lines is also the order in which missing keys are appended to an existing
// file. Both memory limits carry the same number, here the 5120 that the tests pass in.
const char* const kFreshCfg =
    "name=ZiduravaduRER\n"
    "InstanceType=OneSix\n"
    "OverrideMemory=true\n"
    "MinMemAlloc=5120\n"
    "MaxMemAlloc=5120\n";

// Compared byte for byte: keys sorted by name, two spaces per level and no line break at the end.
// The two versions are the ones that kTarget brings in.
const char* const kFreshPack = R"({
  "components": [
    {
      "important": true,
      "uid": "net.minecraft",
      "version": "1.21.1"
    },
    {
      "uid": "net.neoforged",
      "version": "21.1.77"
    }
  ],
  "formatVersion": 1
})";

TEST(InstanceCfg, FollowsTheLineRules) {
  struct Case {
    const char* what;
    std::optional<std::string> before;
    std::string after;
  };
  // A managed key that is present is rewritten where it stands, as key=value without blanks, and
  // the missing ones follow at the end. A name already in the file is kept with its whole line,
  // blanks included. CR LF becomes LF, but in "a=1\r\nb=2\r" the last CR has no LF after it, so it
  // stays part of that line and a line break is added behind it.
  const Case cases[] = {
      {"absent", std::nullopt, kFreshCfg},
      {"empty", "", kFreshCfg},
      {"named by the player", "name=My Pack\nMaxMemAlloc=1024\n",
       "name=My Pack\nMaxMemAlloc=5120\nInstanceType=OneSix\nOverrideMemory=true\nMinMemAlloc=5120\n"},
      {"blanks around the key and the value", "  MinMemAlloc =  512 \n name = x\n",
       "MinMemAlloc=5120\n name = x\nInstanceType=OneSix\nOverrideMemory=true\nMaxMemAlloc=5120\n"},
      {"keys compare by case", "maxmemalloc=1\n",
       "maxmemalloc=1\nname=ZiduravaduRER\nInstanceType=OneSix\nOverrideMemory=true\nMinMemAlloc="
       "5120\nMaxMemAlloc=5120\n"},
      {"last line without a line break, a lone CR kept", "a=1\r\nb=2\r",
       "a=1\nb=2\r\nname=ZiduravaduRER\nInstanceType=OneSix\nOverrideMemory=true\nMinMemAlloc="
       "5120\nMaxMemAlloc=5120\n"},
      // The mark is not part of the first key, and stays in front of the file.
      {"byte-order mark before a named file", "\xEF\xBB\xBFname=Mine\r\nMaxMemAlloc=1\r\n",
       "\xEF\xBB\xBFname=Mine\nMaxMemAlloc=5120\nInstanceType=OneSix\nOverrideMemory=true\nMinMemAlloc="
       "5120\n"},
      {"byte-order mark before a managed key", "\xEF\xBB\xBFInstanceType=Legacy\n",
       "\xEF\xBB\xBFInstanceType=OneSix\nname=ZiduravaduRER\nOverrideMemory=true\nMinMemAlloc="
       "5120\nMaxMemAlloc=5120\n"},
      {"bytes that are not UTF-8 are kept", "name=Caf\xE9 \xFF\nnotes=\xC3\n",
       "name=Caf\xE9 "
       "\xFF\nnotes=\xC3\nInstanceType=OneSix\nOverrideMemory=true\nMinMemAlloc=5120\nMaxMemAlloc=5120\n"},
      {"repeated unmanaged keys and blank lines stay", "x=1\n\nx=2\n=v\n",
       "x=1\n\nx=2\n=v\nname=ZiduravaduRER\nInstanceType=OneSix\nOverrideMemory=true\nMinMemAlloc="
       "5120\nMaxMemAlloc=5120\n"},
  };
  // The label names the failing row, as the rows share this one call.
  for (const auto& c : cases) EXPECT_EQ(configure_instance_cfg(c.before, 5120), c.after) << c.what;
}

TEST(InstanceCfg, RewritesAPrismStyleFile) {
  // MaxMemAlloc stands here twice. The first line takes the new value and the second is dropped,
  // because a later line left at 8192 would contradict it. Unmanaged keys may repeat, as the table
  // above shows.
  const std::string prism =
      "[General]\r\n"
      "ConfigVersion=1.2\r\n"
      "InstanceType=OneSix\r\n"
      "MaxMemAlloc = 4096\r\n"
      "name=Ziduravadurer Pack\r\n"
      "iconKey=default\r\n"
      "MaxMemAlloc=8192\r\n"
      "OverrideMemory=false\r\n";
  // The section header has no equals sign and passes through as an ordinary line. MinMemAlloc is
  // the one managed key the file lacks, so it alone is appended; OverrideMemory changes from false
  // to true in its place.
  EXPECT_EQ(configure_instance_cfg(prism, 6144),
            "[General]\n"
            "ConfigVersion=1.2\n"
            "InstanceType=OneSix\n"
            "MaxMemAlloc=6144\n"
            "name=Ziduravadurer Pack\n"
            "iconKey=default\n"
            "OverrideMemory=true\n"
            "MinMemAlloc=6144\n");
}

TEST(MmcPack, CreatesAndUpdatesTheComponents) {
  // With neither file present both texts come out in their fresh form, from one call.
  auto fresh = configure_prism_instance(std::nullopt, std::nullopt, kTarget, 5120);
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_EQ(fresh->instance_cfg, kFreshCfg);
  EXPECT_EQ(fresh->mmc_pack, kFreshPack);

  // Mixes entries that must pass through untouched, a bare string and a uid that is a number, with
  // two net.minecraft entries, of which just the first is updated. The wrong type of formatVersion
  // is kept as well, since a present value is not judged.
  const std::string existing = R"({"formatVersion":"x","extra":{"k":1},"components":[
    "junk", {"uid":5}, {"cachedName":"Minecraft","uid":"net.minecraft","version":"1.20.1","important":false},
    {"uid":"net.minecraft","version":"old"},
    {"uid":"net.neoforged","version":"20.0.1","important":false,"cachedRequires":[]}]})";
  auto updated = configure_prism_instance(std::nullopt, existing, kTarget, 5120);
  ASSERT_TRUE(updated.ok()) << updated.error();
  // The two updates differ: the net.minecraft entry has important forced to true, while the
  // net.neoforged entry keeps its false and gets a new version alone. No cachedVersion appears
  // where there was none.
  EXPECT_EQ(updated->mmc_pack, R"({
  "components": [
    "junk",
    {
      "uid": 5
    },
    {
      "cachedName": "Minecraft",
      "important": true,
      "uid": "net.minecraft",
      "version": "1.21.1"
    },
    {
      "uid": "net.minecraft",
      "version": "old"
    },
    {
      "cachedRequires": [],
      "important": false,
      "uid": "net.neoforged",
      "version": "21.1.77"
    }
  ],
  "extra": {
    "k": 1
  },
  "formatVersion": "x"
})");

  // A manifest without a component list is not an error: the list is made and filled as for a new
  // file.
  auto without_components = configure_prism_instance(std::nullopt, R"({"formatVersion":1})", kTarget, 5120);
  ASSERT_TRUE(without_components.ok());
  EXPECT_EQ(without_components->mmc_pack, kFreshPack);
}

// The component list as "uid@version" (cachedVersion after a slash when there is one).
std::string components_of(const std::string& pack) {
  std::string out;
  const auto document = nlohmann::json::parse(pack);
  for (const auto& c : document["components"]) {
    if (!out.empty()) out += " ";
    out += c.value("uid", "?") + "@" + c.value("version", "?");
    if (c.contains("cachedVersion")) out += "/" + c["cachedVersion"].get<std::string>();
  }
  return out;
}

TEST(MmcPack, NeoForgeIsTheOneLoader) {
  struct Case {
    const char* what;
    std::string components;
    std::string after;
  };
  // Position is part of each expected text. A foreign loader gives its place to NeoForge, so Forge
  // between Minecraft and LWJGL is replaced in the middle. When NeoForge is already listed, its
  // first entry stays where it is and the others go: in the last row Forge stood first, yet the
  // result does not start with NeoForge.
  const Case cases[] = {
      {"cached versions follow the version",
       R"({"uid":"net.minecraft","version":"1.20.1","cachedVersion":"1.20.1"},
          {"uid":"net.neoforged","version":"20.4.1","cachedVersion":"20.4.1","cachedName":"NeoForge"})",
       "net.minecraft@1.21.1/1.21.1 net.neoforged@21.1.77/21.1.77"},
      {"Forge is replaced in its place",
       R"({"uid":"net.minecraft","version":"1.20.1"},{"uid":"net.minecraftforge","version":"47.2.0","cachedVersion":"47.2.0"},
          {"uid":"org.lwjgl3","version":"3.3.1"})",
       "net.minecraft@1.21.1 net.neoforged@21.1.77 org.lwjgl3@3.3.1"},
      {"Fabric and its mappings go",
       R"({"uid":"org.lwjgl3","version":"3.3.3"},{"uid":"net.minecraft","version":"1.21.1"},
          {"uid":"net.fabricmc.intermediary","version":"1.21.1","dependencyOnly":true},
          {"uid":"net.fabricmc.fabric-loader","version":"0.16.5"})",
       "org.lwjgl3@3.3.3 net.minecraft@1.21.1 net.neoforged@21.1.77"},
      {"Quilt and its mappings go",
       R"({"uid":"net.minecraft","version":"1.21.1"},{"uid":"org.quiltmc.hashed","version":"1.21.1"},
          {"uid":"org.quiltmc.quilt-loader","version":"0.26.0"})",
       "net.minecraft@1.21.1 net.neoforged@21.1.77"},
      {"NeoForge beside another loader keeps its place, the other goes",
       R"({"uid":"net.minecraftforge","version":"1"},{"uid":"net.minecraft","version":"1.21.1"},
          {"uid":"net.neoforged","version":"21.0.1"},{"uid":"net.neoforged","version":"20.0.0"})",
       "net.minecraft@1.21.1 net.neoforged@21.1.77"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Wraps the fragment in a full manifest, so a row has to state only its components.
    auto r = configure_prism_instance(
        std::nullopt, R"({"formatVersion":1,"components":[)" + c.components + "]}", kTarget, 5120);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(components_of(r->mmc_pack), c.after);
  }
}

TEST(MmcPack, RefusesBrokenManifests) {
  struct Case {
    std::string pack;
    std::string message_start;
  };
  // Valid JSON of the wrong shape gives a fixed sentence, while a syntax error gives a fixed start
  // followed by the parser's own words. The byte-order mark that instance.cfg may carry is refused
  // here.
  const Case cases[] = {
      {"[]", "Launcher component manifest must be a JSON object."},
      {"\"x\"", "Launcher component manifest must be a JSON object."},
      {R"({"components":"x"})", "Launcher component manifest components must be an array."},
      {R"({"components":{}})", "Launcher component manifest components must be an array."},
      {"\xEF\xBB\xBF{}", "Invalid launcher component JSON: "},
      {"{\"components\":[", "Invalid launcher component JSON: "},
  };
  for (const auto& c : cases) {
    auto r = configure_prism_instance("name=x\n", c.pack, kTarget, 5120);
    ASSERT_FALSE(r.ok()) << c.pack;
    // rfind with position 0 tests for a prefix, which leaves the parser's part of the message free
    // to vary.
    EXPECT_EQ(r.error().rfind(c.message_start, 0), 0u) << r.error();
  }
}

// Runs the real step on a folder of its own. A test puts files beside the game folder, calls run,
// then looks at the disk.
class InstanceLauncher : public ::testing::Test {
 protected:
  // Takes the game folder, not the instance folder; the step works out the instance from it.
  // Settings and context are new on each call, so two runs in one test share only host_ and what
  // lies on disk.
  run::StepResult run(const fs::path& game_dir, std::uint32_t memory = 5120) {
    records::InstallerSettings settings;
    settings.minecraft_dir = game_dir.string();
    settings.minecraft_memory_mib = memory;
    run::RunContext ctx(host_, records::InstallAction::install, settings, host::CancelToken());
    return configure_instance_launcher(ctx, kTarget);
  }

  ScratchDir dir_;
  testing::FakeHost host_;
};

TEST_F(InstanceLauncher, WritesBothFilesBesideTheGameFolder) {
  const fs::path instance = dir_ / "instances" / "ZiduravaduRER";
  // Nothing exists yet, not even the instance folder: the step has to create the game folder as
  // well as both files. With no earlier content there is nothing to back up.
  auto result = run(instance / "minecraft");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(read_file(instance / "instance.cfg"), kFreshCfg);
  EXPECT_EQ(read_file(instance / "mmc-pack.json"), kFreshPack);
  EXPECT_TRUE(fs::is_directory(instance / "minecraft"));
  EXPECT_FALSE(fs::exists(instance / "instance.cfg.ziduravadurer-backup"));
}

TEST_F(InstanceLauncher, KeepsWhatAFileThatIsNotUtf8Holds) {
  const fs::path instance = dir_ / "inst";
  write_file(instance / "instance.cfg", "name=Caf\xE9\nJvmArgs=-Dx=\xFF\n");
  write_file(instance / "mmc-pack.json", R"({"components":[]})");
  // The trailing slash is deliberate. parent_path() of a path that ends in a slash is the folder
  // itself, so the step must cope with it to find the files one level up.
  auto result = run(instance / ".minecraft/", 6000);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(read_file(instance / "instance.cfg"),
            "name=Caf\xE9\nJvmArgs=-Dx=\xFF\nInstanceType=OneSix\nOverrideMemory=true\nMinMemAlloc=6000\n"
            "MaxMemAlloc=6000\n");
  // Both backups must hold the exact bytes from before the run, including those that are not
  // UTF-8.
  EXPECT_EQ(read_file(instance / "instance.cfg.ziduravadurer-backup"), "name=Caf\xE9\nJvmArgs=-Dx=\xFF\n");
  EXPECT_EQ(read_file(instance / "mmc-pack.json.ziduravadurer-backup"), R"({"components":[]})");

  // A manifest that is not UTF-8 is refused, not replaced.
  write_file(instance / "mmc-pack.json", "{\"components\":[{\"uid\":\"x\xFF\"}]}");
  // The two files differ here: instance.cfg is handled as bytes, but the manifest must be valid
  // UTF-8 to be parsed, so the same step that kept the first file's bytes now stops.
  auto pack = run(instance / ".minecraft/", 6000);
  ASSERT_FALSE(pack);
  EXPECT_EQ(pack.error().message.rfind("Invalid launcher component JSON: ", 0), 0u) << pack.error().message;
  EXPECT_EQ(read_file(instance / "mmc-pack.json"), "{\"components\":[{\"uid\":\"x\xFF\"}]}");
}

TEST_F(InstanceLauncher, ABrokenManifestLeavesBothFilesAlone) {
  const fs::path instance = dir_ / "inst";
  write_file(instance / "instance.cfg", "MaxMemAlloc=1\n");
  // The good instance.cfg would be changed by a step that wrote it before looking at the manifest.
  // The absent backup below shows that its writing was not even begun.
  write_file(instance / "mmc-pack.json", "[]");
  auto result = run(instance / "minecraft");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Launcher component manifest must be a JSON object.");
  EXPECT_EQ(read_file(instance / "instance.cfg"), "MaxMemAlloc=1\n");
  EXPECT_FALSE(fs::exists(instance / "instance.cfg.ziduravadurer-backup"));
}

TEST_F(InstanceLauncher, AManifestNestedPastTheLimitLeavesBothFilesAlone) {
  const fs::path instance = dir_ / "inst";
  write_file(instance / "instance.cfg", "name=Mine\n");
  // The error position can be traced: {"extra": takes columns 1 to 9 and its object is level 1, so
  // the bracket at column 9 + n opens level n + 1. Level 513, the first past the limit of 512, is
  // n = 512 and stands at column 521.
  const std::string pack = "{\"extra\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  write_file(instance / "mmc-pack.json", pack);
  auto result = run(instance / "minecraft");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "Invalid launcher component JSON: JSON nesting deeper than 512 levels at line 1, column 521");
  EXPECT_EQ(read_file(instance / "instance.cfg"), "name=Mine\n");
  EXPECT_EQ(read_file(instance / "mmc-pack.json"), pack);
  EXPECT_FALSE(fs::exists(instance / "instance.cfg.ziduravadurer-backup"));
  EXPECT_FALSE(fs::exists(instance / "mmc-pack.json.ziduravadurer-backup"));
}

#ifndef _WIN32
// An instance file that is a pipe, a link to an endless device or a file past
// its kind's limit is not read (and never waited on): the step stops before
// either file changes, as for any file it cannot read.
TEST_F(InstanceLauncher, FilesThatAreNoFileToReadStopTheStepWithBothFilesLeft) {
  struct Case {
    const char* file;
    std::function<void(const fs::path&)> make;
    const char* error;
  };
  // The sizes are one byte past the limit for each kind, 16 MiB for instance.cfg and 64 MiB for
  // the manifest. The sparse files have that length without needing as much disk space.
  const Case cases[] = {
      {"instance.cfg", testing::make_fifo, "not a regular file"},
      {"mmc-pack.json", testing::make_endless_link, "not a regular file"},
      {"instance.cfg", [](const fs::path& p) { testing::make_sparse_file(p, (16 << 20) + 1); },
       "the file is too large"},
      {"mmc-pack.json", [](const fs::path& p) { testing::make_sparse_file(p, (std::size_t{64} << 20) + 1); },
       "the file is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.error);
    ScratchDir round;
    const fs::path instance = round / "inst";
    write_file(instance / "instance.cfg", "name=Mine\n");
    write_file(instance / "mmc-pack.json", R"({"components":[]})");
    // The ordinary file has to go first, because the next call puts something else at the same
    // path.
    fs::remove(instance / c.file);
    c.make(instance / c.file);
    run::StepResult result;
    // The time limit turns a read that waits on the pipe or runs on through the device into a
    // failed test.
    EXPECT_TRUE(testing::finishes_within(std::chrono::seconds(60), {instance / c.file},
                                         [&] { result = run(instance / "minecraft"); }));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "Failed to read launcher configuration " + (instance / c.file).string() + ": " + c.error);
    // The file that was not replaced must keep its content whichever of the two is bad, so the
    // order in which the step reads them does not matter.
    const std::string other = std::string_view(c.file) == "instance.cfg" ? "mmc-pack.json" : "instance.cfg";
    EXPECT_EQ(read_file(instance / other), other == "instance.cfg" ? "name=Mine\n" : R"({"components":[]})");
    EXPECT_FALSE(fs::exists(instance / "instance.cfg.ziduravadurer-backup"));
    EXPECT_FALSE(fs::exists(instance / "mmc-pack.json.ziduravadurer-backup"));
  }
}
#endif

TEST_F(InstanceLauncher, ReportsFoldersItCannotUse) {
  // The root has no folder above it that could be the instance, so the step refuses it before any
  // file is involved.
  auto root = run("/");
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().message, "The launcher instance directory is invalid.");

  // mmc-pack.json cannot be read (a folder): the step fails before either file changes.
  const fs::path instance = dir_ / "inst";
  write_file(instance / "instance.cfg", "name=Mine\n");
  fs::create_directories(instance / "mmc-pack.json");
  auto pack = run(instance / "minecraft");
  ASSERT_FALSE(pack);
  EXPECT_EQ(pack.error().message, "Failed to read launcher configuration " +
                                      (instance / "mmc-pack.json").string() +
                                      ": Is a directory (os error 21)");
  EXPECT_EQ(read_file(instance / "instance.cfg"), "name=Mine\n");
  EXPECT_FALSE(fs::exists(instance / "instance.cfg.ziduravadurer-backup"));

  // A file where the game folder must be created: the OS text alone.
  const fs::path other = dir_ / "other";
  write_file(other / "minecraft", "");
  // The game folder cannot be made where a file of that name stands. Unlike a failed read, this
  // message carries no "Failed to ..." start and names only the system's error.
  auto game = run(other / "minecraft");
  ASSERT_FALSE(game);
  EXPECT_NE(game.error().message.find("(os error "), std::string::npos) << game.error().message;
  EXPECT_EQ(game.error().message.find("Failed"), std::string::npos);
}

}  // namespace
}  // namespace zr::launchers
