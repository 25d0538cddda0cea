// Fuzzes the reading of a Prism Launcher or MultiMC configuration for the
// instances folder (prismlauncher.cfg, multimc.cfg).
// links: zr_launchers
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/launchers/launcher_detection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Lines hold no line feed, and there is one per line feed plus an unended last one.
  const auto lines = zr::launchers::config_lines(text);
  std::size_t feeds = 0;
  for (char c : text) feeds += c == '\n' ? 1 : 0;
  const std::size_t expected = feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
  if (lines.size() != expected) std::abort();
  for (auto line : lines) {
    if (line.find('\n') != std::string_view::npos) std::abort();
  }

  // The instance folder is the instance name under the data root or under an absolute folder.
  const std::filesystem::path root = "/data/launcher";
  const auto dir = zr::launchers::prism_instance_dir(root, text);
  if (dir.filename() != "ZiduravaduRER") std::abort();
  if (!dir.is_absolute()) std::abort();
  return 0;
}
