// Linux counterparts of the system-profile probes: the processor name from
// /proc/cpuinfo, the graphics adapters from the PCI display-class devices in
// sysfs (named from the pci.ids database when one is installed), memory from
// sysinfo and free space from statvfs.
#ifndef _WIN32
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "base/text.h"
#include "installer/profile/system_probes.h"
#include "platform/files.h"
#include "platform/free_space.h"

namespace zr::profile {
namespace {

namespace fs = std::filesystem;

// Reads a small hex number such as "0x1234" (4660), with or without the prefix. An unreadable file
// or malformed text gives nullopt, so the caller picks the fallback.
std::optional<std::uint32_t> read_hex_file(const fs::path& path) {
  auto text = platform::read_whole_file(path);
  if (!text.ok()) return std::nullopt;
  std::string t = base::trim_copy(text.value());
  if (t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0) t = t.substr(2);
  // Eight hex digits fill 32 bits, so the cast below loses nothing.
  if (t.empty() || t.size() > 8) return std::nullopt;
  try {
    std::size_t used = 0;
    unsigned long v = std::stoul(t, &used, 16);
    // stoul stops at the first character that is not a hex digit: "12zz" would give 0x12 with used
    // at 2, and is refused here.
    if (used != t.size()) return std::nullopt;
    return static_cast<std::uint32_t>(v);
  } catch (...) {
    return std::nullopt;
  }
}

// Returns 0 for a file that is missing, does not start with a number or overflows; the profile
// later treats 0 as no value.
std::uint64_t read_u64_file(const fs::path& path) {
  auto text = platform::read_whole_file(path);
  if (!text.ok()) return 0;
  try {
    return std::stoull(base::trim_copy(text.value()));
  } catch (...) {
    return 0;
  }
}

// Vendor and device names from a pci.ids file: vendor lines start at column
// 0 with four hex digits, device lines with one tab.
std::string pci_name(const std::vector<fs::path>& databases, std::uint32_t vendor, std::uint32_t device) {
  char vendor_hex[8], device_hex[8];
  // Padded lower-case digits, to match the database text: 0x2a becomes "002a".
  std::snprintf(vendor_hex, sizeof vendor_hex, "%04x", vendor);
  std::snprintf(device_hex, sizeof device_hex, "%04x", device);
  for (const auto& db : databases) {
    std::ifstream in(db);
    if (!in) continue;
    std::string line, vendor_name;
    bool in_vendor = false;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      if (line[0] != '\t') {
        // A new vendor line after the wanted one means its device list is over without a match.
        if (in_vendor) break;
        if (line.compare(0, 4, vendor_hex) == 0 && line.size() > 6) {
          in_vendor = true;
          vendor_name = line.substr(6);
        }
      } else if (in_vendor && line.size() > 7 && line[1] != '\t' && line.compare(1, 4, device_hex) == 0) {
        // The name follows one tab, four digits and two spaces, so it starts at column 7. Lines
        // with two tabs belong to subsystems and have been passed over.
        return vendor_name + " " + line.substr(7);
      }
    }
    // The first database that knows the vendor settles the name, even if it lacks the device;
    // later ones are tried only when the vendor was not found.
    if (in_vendor) return vendor_name + " display adapter " + device_hex;
  }
  return std::string("PCI display adapter ") + vendor_hex + ":" + device_hex;
}

class LinuxProbes : public SystemProbes {
 public:
  explicit LinuxProbes(LinuxProbeSources sources) : sources_(std::move(sources)) {}

  Result<std::string> cpu_name() override {
    auto text = platform::read_whole_file(sources_.cpuinfo);
    if (!text.ok()) return std::move(text).take_failure();
    // x86 says "model name"; other architectures use one of the others.
    for (std::string_view key : {"model name", "Processor", "cpu model", "cpu"}) {
      // The whole text is scanned again for each key, so the order of the keys decides, not the
      // order of the lines: a "model name" further down wins over an earlier "cpu".
      std::istringstream lines(text.value());
      std::string line;
      while (std::getline(lines, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos || base::trim(std::string_view(line).substr(0, colon)) != key)
          continue;
        // Returned with the blank after the colon; the profile collapses white space.
        return line.substr(colon + 1);
      }
    }
    // No key found still counts as success, and the profile turns the empty name into a warning.
    return std::string();
  }

  Result<std::vector<AdapterDescription>> graphics_adapters() override {
    std::error_code ec;
    std::vector<fs::path> devices;
    // An error ends the loop through ec, which is checked after it, so a partly read directory is
    // not returned as a full list.
    for (fs::directory_iterator it(sources_.pci_devices, ec), end; !ec && it != end; it.increment(ec))
      devices.push_back(it->path());
    if (ec) return fail(base::os_error_text(ec));
    // Bus order, so the list is stable from one call to the next.
    std::sort(devices.begin(), devices.end());
    std::vector<AdapterDescription> adapters;
    for (const auto& dev : devices) {
      // The class value holds base class, subclass and interface in one byte each, so 0x030200 >>
      // 16 leaves 0x03.
      auto cls = read_hex_file(dev / "class");
      if (!cls || (*cls >> 16) != 0x03) continue;  // base class 03: display controller
      AdapterDescription a;
      // A display device whose ids cannot be read is still listed, with 0 in their place.
      a.vendor_id = read_hex_file(dev / "vendor").value_or(0);
      a.device_id = read_hex_file(dev / "device").value_or(0);
      a.dedicated_video_memory = read_u64_file(dev / "mem_info_vram_total");
      a.name = pci_name(sources_.pci_id_databases, a.vendor_id, a.device_id);
      adapters.push_back(std::move(a));
    }
    return adapters;
  }

  Result<std::uint64_t> total_memory() override {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return fail(base::os_error_text(errno));
    // totalram counts units of mem_unit bytes. It is widened first so that the product cannot
    // overflow where long has 32 bits.
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
  }

  Result<std::uint64_t> available_bytes(const fs::path& path) override {
    auto space = platform::volume_space(path);
    if (!space.ok()) return std::move(space).take_failure();
    return space.value().available_bytes;
  }

  std::uint64_t logical_cpu_count() override {
    // Counts the processors online now; sysconf gives -1 on failure, which becomes 0.
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
  }

  std::string detect_java(const std::string& configured_path) override {
    // Calling an empty std::function throws, hence the test.
    return sources_.detect_java ? sources_.detect_java(configured_path) : std::string();
  }

 private:
  LinuxProbeSources sources_;
};

}  // namespace

std::unique_ptr<SystemProbes> make_linux_probes(LinuxProbeSources sources) {
  return std::make_unique<LinuxProbes>(std::move(sources));
}

}  // namespace zr::profile
#endif
