/*
 * Pins the exact JSON text that the record writers produce. The writers append to a string, and
 * the local write helper hands them an empty one and returns the result. Golden texts fix key
 * names, key order and the use of null for absent values, while the environment scan is compared
 * with the output of the settings writer it embeds. In the last test node parses the combined
 * texts and writes them again, which would reveal a mistake that a writer and its golden text
 * share.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "installer/records/records.h"
#include "tests/support/test_support.h"

namespace zr::records {
namespace {

// The writer is a parameter, so one helper serves records of different types; W is deduced from
// the function passed in.
template <class T, class W>
std::string write(W writer, const T& record) {
  std::string out;
  writer(out, record);
  return out;
}

InstallPlan sample_plan() {
  InstallPlan plan;
  plan.action = InstallAction::install;
  plan.steps = {{1, "Check Online Version", true}, {2, "Download Archive", false}};
  plan.local_version = "none";
  plan.online_version = "BETA-1.2.0";
  plan.up_to_date = false;
  plan.requires_confirmation = true;
  // The apostrophe needs no escape in JSON and has to come out as it is.
  plan.warnings = {"Couldn't read version file. Check the link."};
  return plan;
}

SystemProfile sample_profile() {
  SystemProfile p;
  p.cpu_name = "AMD Ryzen 7 5800X 8-Core Processor";
  p.logical_cpu_count = 16;
  // One adapter has its values and the other just a name, so the same keys are covered both as
  // numbers and as null.
  p.gpus = {{"NVIDIA GeForce RTX 3070", 8589934592ULL, 0x10de, 0x2484}, {"Basic Adapter", {}, {}, {}}};
  // 32 GiB in bytes, beyond the 32-bit range, so a narrowing on the way to the text would change
  // the digits.
  p.ram_bytes = 34359738368ULL;
  p.free_storage_bytes = std::nullopt;
  p.storage_path = "C:\\Games\\.minecraft";
  p.display_width = 2560;
  p.display_height = 1440;
  p.scale_factor = 1.25;
  p.java_path = std::nullopt;
  p.warnings = {"Free storage unavailable: No such file or directory (os error 2)"};
  return p;
}

TEST(AnswerWriters, GoldenTexts) {
  // Comparing the whole text catches a moved key, a stray space or a lost comma, which a search
  // for single members would miss.
  EXPECT_EQ(write(install_plan_to_json, sample_plan()),
            R"({"action":"install","steps":[{"index":1,"name":"Check Online Version","enabled":true},)"
            R"({"index":2,"name":"Download Archive","enabled":false}],"localVersion":"none",)"
            R"("onlineVersion":"BETA-1.2.0","upToDate":false,"requiresConfirmation":true,)"
            R"("warnings":["Couldn't read version file. Check the link."]})");
  // Empty strings and lists keep their keys and are written as "" and [] rather than left out.
  EXPECT_EQ(write(install_plan_to_json, InstallPlan{InstallAction::uninstall, {}, "", "", true, false, {}}),
            R"({"action":"uninstall","steps":[],"localVersion":"","onlineVersion":"","upToDate":true,)"
            R"("requiresConfirmation":false,"warnings":[]})");
  EXPECT_EQ(
      write(operation_result_to_json, OperationResult{false, "Cancelled by user", false, true}),
      R"({"success":false,"message":"Cancelled by user","requiresConfirmation":false,"cancelled":true})");
  // Ids set in hex are written as decimal numbers: 0x10de becomes 4318 and 0x2484 becomes 9348.
  // The last raw string needs the delimiter j because its text contains a closing parenthesis
  // followed by a quote, which would end a plain raw string early.
  EXPECT_EQ(
      write(system_profile_to_json, sample_profile()),
      R"({"cpuName":"AMD Ryzen 7 5800X 8-Core Processor","logicalCpuCount":16,"gpus":[)"
      R"({"name":"NVIDIA GeForce RTX 3070","dedicatedVramBytes":8589934592,"vendorId":4318,"deviceId":9348},)"
      R"({"name":"Basic Adapter","dedicatedVramBytes":null,"vendorId":null,"deviceId":null}],)"
      R"("ramBytes":34359738368,"freeStorageBytes":null,"storagePath":"C:\\Games\\.minecraft",)"
      R"("displayWidth":2560,"displayHeight":1440,"scaleFactor":1.25,"javaPath":null,)"
      R"j("warnings":["Free storage unavailable: No such file or directory (os error 2)"]})j");
  EXPECT_EQ(write(path_validation_to_json, PathValidation{false, {"Minecraft directory is required."}, {}}),
            R"({"ok":false,"errors":["Minecraft directory is required."],"warnings":[]})");
  EXPECT_EQ(
      write(mode_state_to_json, ModeState{"/mc", true, false, true}),
      R"({"mcDir":"/mc","isVanillaMode":true,"hasVanillaSnapshot":false,"hasZiduravadurerSnapshot":true})");
  EXPECT_EQ(write(mode_switch_result_to_json, ModeSwitchResult{"/mc", true, "Switched to Vanilla files."}),
            R"({"mcDir":"/mc","isVanillaMode":true,"message":"Switched to Vanilla files."})");
  // An absent directory or message is written as null, so a reader finds both keys in either
  // outcome.
  EXPECT_EQ(write(mc_dir_resolution_to_json, McDirResolution{"/x", std::nullopt, "Folder not found."}),
            R"({"userSelectedDir":"/x","mcDir":null,"message":"Folder not found."})");
  EXPECT_EQ(write(mc_dir_resolution_to_json, McDirResolution{"/x", "/x/.minecraft", std::nullopt}),
            R"({"userSelectedDir":"/x","mcDir":"/x/.minecraft","message":null})");
  EXPECT_EQ(write(server_entry_result_to_json, ServerEntryResult{"/mc", true}),
            R"({"mcDir":"/mc","updated":true})");
  EXPECT_EQ(write(folder_listing_to_json, FolderListing{"C:\\", std::nullopt, {}, {}}),
            R"({"currentPath":"C:\\","parentPath":null,"roots":[],"entries":[]})");
  EXPECT_EQ(write(folder_listing_to_json,
                  FolderListing{"/home/ann", "/home", {{"/", "/"}}, {{"Ä b", "/home/ann/Ä b"}}}),
            R"({"currentPath":"/home/ann","parentPath":"/home","roots":[{"name":"/","path":"/"}],)"
            R"("entries":[{"name":"Ä b","path":"/home/ann/Ä b"}]})");
  EXPECT_EQ(write(launcher_instances_to_json, std::vector<LauncherInstance>{}), "[]");
  EXPECT_EQ(write(launcher_instances_to_json,
                  std::vector<LauncherInstance>{{"prism", "Prism Launcher", "/d", "/m"}}),
            R"([{"id":"prism","name":"Prism Launcher","dataRoot":"/d","minecraftDir":"/m"}])");
  EXPECT_EQ(write(launch_runtime_state_to_json, LaunchRuntimeState{}), R"({"action":null,"autoRun":false})");
  EXPECT_EQ(write(launch_runtime_state_to_json, LaunchRuntimeState{"uninstall", true}),
            R"({"action":"uninstall","autoRun":true})");
}

TEST(AnswerWriters, ScaleFactorNullWhenAbsentOrNotFinite) {
  // NaN and infinity have no JSON form, so they share the null written for an absent value.
  for (std::optional<double> scale : {std::optional<double>(), std::optional<double>(std::nan("")),
                                      std::optional<double>(std::numeric_limits<double>::infinity())}) {
    SystemProfile p = sample_profile();
    p.scale_factor = scale;
    const std::string text = write(system_profile_to_json, p);
    // The search includes the next key, which shows that the comma and the following member
    // survive the null. The check after it confirms that the text still begins as usual.
    EXPECT_NE(text.find(R"("scaleFactor":null,"javaPath":null,)"), std::string::npos) << text;
    EXPECT_EQ(text.rfind(R"({"cpuName":"AMD)", 0), 0u);
  }
}

TEST(AnswerWriters, EnvironmentScanNestsTheSettingsForm) {
  EnvironmentScan scan;
  scan.default_minecraft_dir = "/home/ann/.minecraft";
  scan.config_path = "/home/ann/.config/veldrastansmpapp/settings.json";
  scan.has_settings_file = true;
  scan.settings.minecraft_dir = "/mc";
  scan.local_version = "1.2.0";
  scan.java_detected = "/usr/bin/java";
  // The expected text takes the settings from their own writer, so a new settings key doesn't
  // break this test; it checks that the scan embeds that output unchanged.
  std::string settings;
  installer_settings_to_json(settings, scan.settings);
  EXPECT_EQ(
      write(environment_scan_to_json, scan),
      R"({"defaultMinecraftDir":"/home/ann/.minecraft","configPath":"/home/ann/.config/veldrastansmpapp/settings.json",)"
      R"("hasSettingsFile":true,"settings":)" +
          settings + R"(,"localVersion":"1.2.0","javaDetected":"/usr/bin/java","hasProgressFile":false})");
}

// An independent reader: node parses our text and writes it back with
// JSON.stringify, whose escaping rules and key order match ours exactly.
TEST(AnswerWriters, NodeReadsEveryRecordBackUnchanged) {
  SystemProfile profile = sample_profile();
  profile.cpu_name = std::string("tab\tquote\" back\\ nul") + '\0' + " del\x7f é 🎮 \x1b";
  InstallerSettings settings;
  settings.archive_password = "\b\f\n\r\x01\x1f";
  settings.modpack_urls = {"a", "ü"};
  // 2^32 is past the 32-bit range but far below 2^53, up to which node's doubles hold whole
  // numbers exactly. A larger odd value could come back changed through no fault of the writer.
  settings.system_ram_bytes = 4294967296ULL;
  EnvironmentScan scan;
  scan.settings = settings;

  // One array holds the records, so a single node run covers them.
  std::string all = "[";
  all += write(install_plan_to_json, sample_plan()) + ",";
  all += write(system_profile_to_json, profile) + ",";
  all += write(environment_scan_to_json, scan) + ",";
  all +=
      write(folder_listing_to_json, FolderListing{"C:\\Users", std::nullopt, {{"C:\\", "C:\\"}}, {}}) + ",";
  all += write(launch_runtime_state_to_json, LaunchRuntimeState{});
  all += "]";

#ifdef _WIN32
  GTEST_SKIP() << "the independent reader is the build machine's node, not a Windows program";
#endif
  std::string output;
  // With -e there is no script file, so process.argv[1] is the text itself. stdout.write adds no
  // newline, which the exact comparison below relies on. The NUL travels as an escape; a raw one
  // would cut the argument short.
  const int status = testing::run_program(
      {"node", "-e", "process.stdout.write(JSON.stringify(JSON.parse(process.argv[1])))", all}, &output);
  ASSERT_EQ(status, 0) << output;
  EXPECT_EQ(output, all);
}

}  // namespace
}  // namespace zr::records
