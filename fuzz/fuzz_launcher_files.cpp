// links: zr_launchers zr_nbt
// Feeds arbitrary bytes as each launcher file the install edits: the official
// launcher's launcher_profiles.json, Prism's and MultiMC's instance.cfg and
// mmc-pack.json, a profile's Java arguments (the heap flag) and servers.dat.
// Every edit either refuses the file or gives one that carries the change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/launchers/instance_files.h"
#include "installer/launchers/jvm_args.h"
#include "installer/launchers/official_profile.h"
#include "installer/launchers/servers_dat.h"
#include "installer/nbt/nbt_io.h"

namespace {

constexpr std::uint32_t kMemory = 6144;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const zr::records::NeoForgeTarget target{"1.21.1", "21.1.77", "NeoForge", "neoforge-21.1.77"};
  const std::string flag = zr::launchers::heap_flag(kMemory);

  const std::string args = zr::launchers::apply_heap_flag(text, kMemory);
  if (args.find(flag) == std::string::npos) std::abort();

  if (auto profile = zr::launchers::configure_official_profile(text, target, kMemory); profile.ok()) {
    if (profile->find(flag) == std::string::npos) std::abort();
  }

  const std::string cfg = zr::launchers::configure_instance_cfg(text, kMemory);
  if (cfg.find("MaxMemAlloc=6144") == std::string::npos) std::abort();
  (void)zr::launchers::configure_prism_instance(text, text, target, kMemory);
  (void)zr::launchers::configure_prism_instance(std::nullopt, text, target, kMemory);

  if (auto list = zr::nbt::read_nbt(text); list.ok()) {
    if (zr::launchers::upsert_server_entry(list->tag).ok()) {
      // The edited list writes and reads back.
      auto written = zr::nbt::write_nbt(list->tag, list->name);
      if (!written.ok() || !zr::nbt::read_nbt(*written).ok()) std::abort();
    }
  }
  return 0;
}
