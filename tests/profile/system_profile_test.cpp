/*
 * Runs collect_system_profile against scripted probes, then tests the platform probes themselves.
 * A probe returns a value or an error; the collector turns values into profile fields and errors
 * into prefixed warnings, so one failure leaves the other fields filled. The display reading is an
 * argument rather than a probe, and detect_display obtains it from the host beforehand. The Linux
 * probes read a temporary tree in place of sysfs and cpuinfo, the Windows probes ask the real
 * system, and the last test uses whatever probes the machine provides.
 */
#include "installer/profile/system_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "base/text.h"
#include "installer/profile/messages.h"
#include "installer/profile/whitespace.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"

namespace zr::profile {
namespace {

using zr::testing::ScratchDir;
using zr::testing::write_file;

// Answers from public fields whose defaults make the probes succeed, so a test sets just the
// answer it is about. measured and java_asked record the arguments received, which lets a test
// check what the collector asked for and also that it didn't ask.
struct FakeProbes : SystemProbes {
  Result<std::string> cpu = std::string("Test CPU");
  // The adapter holds a name, dedicated memory in bytes, vendor id, device id and a software flag.
  // 8ull << 30 is 8 GiB, and the suffix matters because the result doesn't fit a 32-bit int.
  Result<std::vector<AdapterDescription>> adapters =
      std::vector<AdapterDescription>{{"GPU One", 8ull << 30, 0x10de, 0x2204, false}};
  Result<std::uint64_t> memory = std::uint64_t{16ull << 30};
  Result<std::uint64_t> free = std::uint64_t{100ull << 30};
  // The CPU count and the java path have no error form: 0 and an empty string stand for nothing
  // found.
  std::uint64_t cpus = 8;
  std::string java = "/usr/bin/java";
  std::vector<std::filesystem::path> measured;
  std::vector<std::string> java_asked;

  Result<std::string> cpu_name() override { return cpu; }
  Result<std::vector<AdapterDescription>> graphics_adapters() override { return adapters; }
  Result<std::uint64_t> total_memory() override { return memory; }
  Result<std::uint64_t> available_bytes(const std::filesystem::path& p) override {
    measured.push_back(p);
    return free;
  }
  std::uint64_t logical_cpu_count() override { return cpus; }
  std::string detect_java(const std::string& configured) override {
    java_asked.push_back(configured);
    return java;
  }
};

DisplayInfo display_ok() { return DisplayValues{1920, 1080, 1.5}; }

TEST(CollapseWhitespace, Table) {
  // Runs of white space become one space and both ends are trimmed, so text made of blanks alone
  // becomes empty.
  const std::pair<const char*, const char*> cases[] = {
      {"Intel(R)  Core(TM)   i7  ", "Intel(R) Core(TM) i7"},
      {"  \t\n ", ""},
      {"", ""},
      {"a\u00a0b\u3000c\u2028d", "a b c d"},  // Unicode white space, not just ASCII
      {"one", "one"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(collapse_whitespace(in), out) << in;
  EXPECT_EQ(collect_words(" x  y "), (std::vector<std::string>{"x", "y"}));
}

TEST(SystemProfile, AllProbesSucceed) {
  ScratchDir dir;
  FakeProbes probes;
  probes.cpu = std::string("  AMD   Ryzen 7  ");
  // The braces hold the requested Minecraft path, used for the storage fields, and the configured
  // java path, passed on to the probe.
  auto p = collect_system_profile({dir.path().string(), "/opt/java"}, display_ok(), probes);
  EXPECT_EQ(p.cpu_name, "AMD Ryzen 7");
  ASSERT_EQ(p.gpus.size(), 1u);
  EXPECT_EQ(p.gpus[0], (records::GpuInfo{"GPU One", 8ull << 30, 0x10de, 0x2204}));
  EXPECT_EQ(p.ram_bytes, 16ull << 30);
  EXPECT_EQ(p.free_storage_bytes, 100ull << 30);
  EXPECT_EQ(p.storage_path, base::path_text(dir.path()));
  EXPECT_EQ(p.display_width, 1920u);
  EXPECT_EQ(p.display_height, 1080u);
  EXPECT_EQ(p.scale_factor, 1.5);
  EXPECT_EQ(p.java_path, "/usr/bin/java");
  // The configured path reaches the probe as given, but the profile takes the probe's answer,
  // which here differs from it.
  EXPECT_EQ(probes.java_asked, std::vector<std::string>{"/opt/java"});
  EXPECT_EQ(p.logical_cpu_count, 8u);
  EXPECT_TRUE(p.warnings.empty());
}

TEST(SystemProfile, EveryProbeFailingStillGivesAProfileWithWarningsInOrder) {
  FakeProbes probes;
  probes.cpu = fail("No such file or directory (os error 2)");
  probes.adapters = fail("Permission denied (os error 13)");
  probes.memory = fail("Function not implemented (os error 38)");
  probes.cpus = 0;
  probes.java = "";
  // The free-space probe keeps its good default, so the storage warning comes from the blank path
  // alone.
  auto p = collect_system_profile({"   ", ""}, DisplayInfo(fail("display gone")), probes);
  // The order is fixed: CPU, GPU, memory, storage, display. The missing java path and the zero CPU
  // count add no warning.
  EXPECT_EQ(p.warnings, (std::vector<std::string>{
                            "CPU detection: No such file or directory (os error 2)",
                            "GPU detection: Permission denied (os error 13)",
                            "Memory detection: Function not implemented (os error 38)",
                            "Storage detection: Minecraft path is empty.",
                            "Display detection: display gone",
                        }));
  EXPECT_EQ(p.cpu_name, std::nullopt);
  EXPECT_TRUE(p.gpus.empty());
  EXPECT_EQ(p.ram_bytes, std::nullopt);
  EXPECT_EQ(p.free_storage_bytes, std::nullopt);
  EXPECT_EQ(p.storage_path, "");
  EXPECT_EQ(p.display_width, std::nullopt);
  EXPECT_EQ(p.scale_factor, std::nullopt);
  EXPECT_EQ(p.java_path, std::nullopt);
  EXPECT_EQ(p.logical_cpu_count, 1u);  // none reported counts as one
}

TEST(SystemProfile, CpuNameOfBlanksOnly) {
  FakeProbes probes;
  // The probe succeeds here, but a name that collapses to nothing is treated like a failure: the
  // field stays unset and a warning is added.
  probes.cpu = std::string(" \t  ");
  auto p = collect_system_profile({"/", ""}, display_ok(), probes);
  EXPECT_EQ(p.cpu_name, std::nullopt);
  EXPECT_EQ(p.warnings, std::vector<std::string>{"CPU detection: ProcessorNameString was empty."});
}

TEST(SystemProfile, GpuFiltering) {
  struct Case {
    std::vector<AdapterDescription> adapters;
    std::vector<records::GpuInfo> expected;
    bool warned;
  };
  // An adapter is dropped when its software flag is set or its name marks it as a basic or
  // software renderer, also in capitals. The warning appears when nothing is left, whether the
  // adapters were dropped or none were listed.
  const Case cases[] = {
      {{{"Microsoft Basic Render Driver", 0, 0x1414, 0x8c, false}}, {}, true},
      {{{"MICROSOFT BASIC DISPLAY adapter", 0, 0, 0, false}, {"Some software adapter", 0, 0, 0, false}},
       {},
       true},
      {{{"Fast  GPU", 0, 0x1002, 0x73bf, true}}, {}, true},  // flagged as software
      {{{"Plain", 0, 0, 0, false}}, {{"Plain", std::nullopt, std::nullopt, std::nullopt}}, false},
      // The same hardware twice stays twice, in enumeration order.
      {{{"B", 1, 2, 3, false}, {"A", 4, 5, 6, false}, {"B", 1, 2, 3, false}},
       {{"B", 1, 2, 3}, {"A", 4, 5, 6}, {"B", 1, 2, 3}},
       false},
      {{}, {}, true},
  };
  for (const auto& c : cases) {
    FakeProbes probes;
    probes.adapters = c.adapters;
    auto p = collect_system_profile({"/", ""}, display_ok(), probes);
    // The Plain row shows that zeros for memory and ids come back as unset values, so a consumer
    // can tell unknown from a real number.
    EXPECT_EQ(p.gpus, c.expected);
    std::vector<std::string> expected_warnings;
    if (c.warned) expected_warnings.push_back("GPU detection: no hardware adapters were reported.");
    EXPECT_EQ(p.warnings, expected_warnings);
  }
}

TEST(SystemProfile, StorageMeasuresTheNearestExistingAncestor) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "drive");
  write_file(dir / "drive" / "file", "x");
  const std::string root = dir.path().string();
  struct Case {
    std::string request;
    std::string storage_path;
    std::optional<std::string> warning;
  };
  // The path is trimmed, then walked upwards until something exists. For
  // root/drive/games/.minecraft neither of the last two parts exists, so root/drive is measured.
  // The relative path runs out of parents without a match, and the profile keeps the request
  // itself as storage_path.
  const Case cases[] = {
      {root + "/drive/games/.minecraft", root + "/drive", {}},
      {"  " + root + "/drive  ", root + "/drive", {}},
      {root + "/drive/file", root + "/drive/file", {}},  // a file counts as existing
      {"relative/not/there", "relative/not/there",
       "Storage detection: No existing ancestor was found for relative/not/there."},
      {"", "", "Storage detection: Minecraft path is empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    FakeProbes probes;
    auto p = collect_system_profile({c.request, ""}, display_ok(), probes);
    EXPECT_EQ(p.storage_path, c.storage_path);
    // With no usable path the probe isn't called, so measured stays empty. Otherwise it is called
    // once, with the same path that the profile reports.
    if (c.warning) {
      EXPECT_EQ(p.warnings, std::vector<std::string>{*c.warning});
      EXPECT_EQ(p.free_storage_bytes, std::nullopt);
      EXPECT_TRUE(probes.measured.empty());
    } else {
      EXPECT_TRUE(p.warnings.empty());
      EXPECT_EQ(probes.measured, std::vector<std::filesystem::path>{c.storage_path});
    }
  }
}

TEST(SystemProfile, FailedFreeSpaceQueryKeepsTheMeasuredPath) {
  FakeProbes probes;
  // Finding the path and querying its space fail separately: `/` exists, so it is still reported
  // although its free space is unknown.
  probes.free = fail("Input/output error (os error 5)");
  auto p = collect_system_profile({"/", ""}, display_ok(), probes);
  EXPECT_EQ(p.storage_path, "/");
  EXPECT_EQ(p.free_storage_bytes, std::nullopt);
  EXPECT_EQ(p.warnings, std::vector<std::string>{"Storage detection: Input/output error (os error 5)"});
}

TEST(DetectDisplay, FromTheHost) {
  zr::testing::FakeHost host;
  host.monitor = host::MonitorInfo{3840, 2160, 2.0};
  auto d = detect_display(host);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.value().width, 3840u);
  EXPECT_EQ(d.value().scale_factor, 2.0);
  host.monitor.reset();
  // A host without a monitor gives a fixed message, while a failed query passes the host's own
  // text through.
  EXPECT_EQ(detect_display(host).error(), msg::kNoMonitor);
  // The monitor is still unset here, so this also shows that the host's error wins over the
  // no-monitor message.
  host.monitor_error = "the window is gone";
  EXPECT_EQ(detect_display(host).error(), "the window is gone");
}

TEST(SystemProfile, NonFiniteScaleFactorIsWrittenAsNull) {
  FakeProbes probes;
  // JSON has no notation for infinity, and writing one would make the whole text unreadable to a
  // parser. The check is on the final text, after both the collector and the writer have run.
  auto p = collect_system_profile({"/", ""}, DisplayValues{800, 600, std::numeric_limits<double>::infinity()},
                                  probes);
  std::string text;
  records::system_profile_to_json(text, p);
  EXPECT_NE(text.find(R"("scaleFactor":null)"), std::string::npos) << text;
}

#ifndef _WIN32
// ---- the Linux probes against a small sysfs and cpuinfo tree

struct SysTree {
  // Starts empty, so a test that writes no cpuinfo or devices gets the missing-file behaviour.
  ScratchDir dir;
  LinuxProbeSources sources() const {
    LinuxProbeSources s;
    s.cpuinfo = dir / "cpuinfo";
    s.pci_devices = dir / "devices";
    s.pci_id_databases = {dir / "pci.ids"};
    return s;
  }
  // Lays out a device as sysfs does: a directory named after the bus address, with one-line files
  // of 0x-prefixed hex. The newline is there because the kernel's files end in one, and the reader
  // has to cope with it.
  void device(const std::string& address, const std::string& cls, const std::string& vendor,
              const std::string& device_id) {
    write_file(dir / "devices" / address / "class", cls + "\n");
    write_file(dir / "devices" / address / "vendor", vendor + "\n");
    write_file(dir / "devices" / address / "device", device_id + "\n");
  }
};

TEST(LinuxProbes, CpuNameFromCpuinfo) {
  SysTree t;
  // The two processors have different names, and the first one wins. The test collapses the blanks
  // itself, so it passes whether or not the probe tidies them.
  write_file(t.dir / "cpuinfo",
             "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R)  Xeon(R)   CPU  \n"
             "processor\t: 1\nmodel name\t: other\n");
  auto probes = make_linux_probes(t.sources());
  EXPECT_EQ(collapse_whitespace(probes->cpu_name().value()), "Intel(R) Xeon(R) CPU");

  // The same probes object sees the rewritten file and later its removal, so the file has to be
  // read anew for each call.
  write_file(t.dir / "cpuinfo", "processor\t: 0\nBogoMIPS\t: 50.00\n");
  EXPECT_EQ(probes->cpu_name().value(), "");  // the profile turns this into the empty-name warning

  std::filesystem::remove(t.dir / "cpuinfo");
  // Error 2 is ENOENT on Linux; the test looks for that part and leaves the rest of the message
  // open.
  EXPECT_NE(probes->cpu_name().error().find("(os error 2)"), std::string::npos);
}

TEST(LinuxProbes, DisplayClassPciDevicesInBusOrder) {
  SysTree t;
  t.device("0000:00:00.0", "0x060000", "0x8086", "0x0d57");  // host bridge: not listed
  // PCI base class 0x03 means display controller, so 0x030000 and 0x038000 are listed while
  // 0x060000 is not. This device is created before 00:02.0 but must come after it in the result.
  t.device("0000:03:00.0", "0x030000", "0x10de", "0x2204");
  t.device("0000:00:02.0", "0x038000", "0x8086", "0x9a49");
  // Just this device has a memory file, with 8 GiB in bytes. The other one reports 0, which the
  // collector turns into an unset value.
  write_file(t.dir / "devices" / "0000:03:00.0" / "mem_info_vram_total", "8589934592\n");
  // The database nests by tabs: vendors start at the margin, their devices have one tab and
  // subsystems two. An adapter's name joins the vendor and device texts, and the two-tab line must
  // not be taken for a device.
  write_file(t.dir / "pci.ids",
             "# comment\n8086  Intel Corporation\n\t9a49  TigerLake-LP GT2 [Iris Xe Graphics]\n"
             "10de  NVIDIA Corporation\n\t2204  GA102 [GeForce RTX 3090]\n\t\t1234 5678  Sub\n");
  auto probes = make_linux_probes(t.sources());
  auto adapters = probes->graphics_adapters();
  ASSERT_TRUE(adapters.ok()) << adapters.error();
  ASSERT_EQ(adapters.value().size(), 2u);
  EXPECT_EQ(adapters.value()[0].name, "Intel Corporation TigerLake-LP GT2 [Iris Xe Graphics]");
  EXPECT_EQ(adapters.value()[0].vendor_id, 0x8086u);
  EXPECT_EQ(adapters.value()[0].dedicated_video_memory, 0u);
  EXPECT_EQ(adapters.value()[1].name, "NVIDIA Corporation GA102 [GeForce RTX 3090]");
  EXPECT_EQ(adapters.value()[1].device_id, 0x2204u);
  EXPECT_EQ(adapters.value()[1].dedicated_video_memory, 8589934592u);

  std::filesystem::remove(t.dir / "pci.ids");  // without the database the ids name it
  EXPECT_EQ(probes->graphics_adapters().value()[1].name, "PCI display adapter 10de:2204");
}

TEST(LinuxProbes, MissingSysfsIsAnError) {
  SysTree t;
  // No devices directory was written. That has to be an error, since an empty list would make the
  // collector claim that no hardware adapters were reported.
  auto probes = make_linux_probes(t.sources());
  auto adapters = probes->graphics_adapters();
  ASSERT_FALSE(adapters.ok());
  EXPECT_NE(adapters.error().find("(os error 2)"), std::string::npos);
}

#endif

#ifdef _WIN32
TEST(WindowsProbes, TheSystemAnswers) {
  auto probes = make_windows_probes(nullptr);
  auto cpu = probes->cpu_name();
  ASSERT_TRUE(cpu.ok()) << cpu.error();
  EXPECT_FALSE(collapse_whitespace(cpu.value()).empty());
  auto memory = probes->total_memory();
  ASSERT_TRUE(memory.ok()) << memory.error();
  // The floor is 64 MiB, or 67108864 bytes. It would catch a total given in KiB, as 16 GiB is just
  // 16777216 KiB.
  EXPECT_GT(memory.value(), 64u << 20);
  EXPECT_GE(probes->logical_cpu_count(), 1u);
  // A machine without a display driver may list none, or only the software renderer.
  auto adapters = probes->graphics_adapters();
  if (adapters.ok()) {
    for (const auto& a : adapters.value()) EXPECT_FALSE(a.name.empty());
  }
  // An empty answer is what the collector reads as no java found.
  EXPECT_EQ(probes->detect_java("C:\\nowhere"), "");
}
#endif

// On this machine: every probe answers something sensible and nothing throws.
TEST(SystemProfile, SmokeOnThisMachine) {
  ScratchDir dir;
  // Leaving out the probes argument selects the machine's own. Neither `not` nor `yet` exists, so
  // the scratch directory is the nearest existing ancestor.
  auto p = collect_system_profile({(dir / "not" / "yet").string(), ""}, display_ok());
  EXPECT_GE(p.logical_cpu_count, 1u);
  ASSERT_TRUE(p.ram_bytes.has_value());
  EXPECT_GT(*p.ram_bytes, 0u);
  EXPECT_EQ(p.storage_path, base::path_text(dir.path()));
  EXPECT_TRUE(p.free_storage_bytes.has_value());
  // CPU and GPU detection may come up empty on a virtual machine or in a container, so their
  // warnings are tolerated; a memory, storage or display warning fails the test. rfind at position
  // 0 acts as a starts-with check.
  for (const auto& w : p.warnings) EXPECT_TRUE(w.rfind("CPU", 0) == 0 || w.rfind("GPU", 0) == 0) << w;
}

}  // namespace
}  // namespace zr::profile
