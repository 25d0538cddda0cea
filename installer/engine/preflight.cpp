/*
 * Two read-only checks of the game folder that answer with an empty result or a refusal to show
 * the player. One looks for entries whose kind would block a folder or file the run puts there;
 * the other adds up the bytes the run will need and compares them with the free space. Both follow
 * the skipped steps in the context, so work that will not happen neither blocks nor counts. The
 * pack's share is known only when the context has an extracted folder, so that must be set
 * beforehand for the pack to be considered.
 */
#include "installer/engine/preflight.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/saturating.h"
#include "base/text.h"
#include "installer/engine/backups.h"
#include "installer/engine/messages.h"
#include "installer/run/engine_paths.h"
#include "installer/run/reporting.h"
#include "installer/settings/disk_space.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/game_folder_names.h"
#include "installer/settings/version_marker.h"
#include "platform/dir_walk.h"

namespace zr::engine {

namespace fs = std::filesystem;

namespace {

run::RunError wrong_kind(std::string_view pattern, const fs::path& entry) {
  return run::RunError::failed(fmt::format(fmt::runtime(pattern), base::path_text(entry)));
}

// What the regular files under `root` (or `root` itself) take on disk.
std::uint64_t disk_bytes_of(const fs::path& root) {
  std::uint64_t total = 0;
  auto add = [&](const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // A file whose size can't be read adds nothing instead of stopping the estimate.
    if (!ec) total = base::add_saturating(total, settings::disk_bytes_for(size));
  };
  std::error_code ec;
  // The link itself is examined, not its target: a `root` that is a link counts as zero, as does a
  // missing one.
  const auto status = fs::symlink_status(root, ec);
  if (fs::is_regular_file(status)) {
    add(root);
  } else if (fs::is_directory(status)) {
    platform::walk_tree(root, [&](const platform::WalkEntry& entry) {
      if (entry.kind == platform::EntryKind::file) add(entry.path);
      return platform::WalkAction::next;
    });
  }
  return total;
}

}  // namespace

run::StepResult check_entry_kinds(const run::RunContext& ctx) {
  const auto game = ctx.game_dir();
  // Step 5 makes each folder the pack holds (a link to a folder serves).
  if (ctx.extracted_dir && !ctx.is_skipped(5)) {
    for (auto name : modpack_folders()) {
      const auto entry = game / name;
      // Refused only if the pack holds the folder and the game has an entry of that name that is
      // no folder. A missing entry is fine.
      if (!settings::is_folder(*ctx.extracted_dir / name) || !settings::entry_exists(entry) ||
          settings::is_folder(entry))
        continue;
      return wrong_kind(msg::kEntryNotFolder, entry);
    }
  }
  std::vector<std::string_view> files;
  if (!ctx.is_skipped(7)) {
    std::error_code ec;
    // options.txt matters only when the pack brings one, while servers.dat is checked whenever
    // step 7 runs.
    if (ctx.extracted_dir && fs::is_regular_file(*ctx.extracted_dir / settings::kOptionsFileName, ec))
      files.push_back(settings::kOptionsFileName);
    files.push_back(settings::kServersDatFileName);
  }
  if (!ctx.is_skipped(8)) files.push_back(settings::kVersionMarkerName);
  for (auto name : files) {
    // Just a folder is in the way here; a missing entry or an existing file passes.
    if (settings::is_folder(game / name)) return wrong_kind(msg::kEntryNotFile, game / name);
  }
  if (!ctx.is_skipped(8) && settings::is_folder(run::mode_marker_path(game)))
    return wrong_kind(msg::kEntryNotFile, run::mode_marker_path(game));
  return {};
}

run::StepResult check_space_for_copies(const run::RunContext& ctx, bool vanilla_snapshot, bool bring_back) {
  const auto game = ctx.game_dir();
  constexpr std::uint64_t kBlock = 4096;
  const bool copies = ctx.extracted_dir && !ctx.is_skipped(5);
  const bool options = !ctx.is_skipped(7);
  const bool pack_options =
      options && ctx.extracted_dir && settings::entry_exists(*ctx.extracted_dir / settings::kOptionsFileName);
  // Counted once for the copy into the game folder and, if step 8 runs, again for the snapshot: a
  // 300 MiB pack then needs 600 MiB before anything else.
  std::uint64_t pack = 0;
  // Feeds the size of the install record at the end: 1,000 files are estimated at 200,000 bytes.
  std::uint64_t pack_files = 0;
  if (copies) {
    for (auto name : modpack_folders()) {
      pack = base::add_saturating(pack, disk_bytes_of(*ctx.extracted_dir / name));
      pack_files = base::add_saturating(pack_files, settings::count_files(*ctx.extracted_dir / name));
    }
  }
  std::uint64_t needed = pack;
  if (vanilla_snapshot) {
    for (auto name : managed_entries()) needed = base::add_saturating(needed, disk_bytes_of(game / name));
  }
  // Zero when there is no servers.dat yet; the snapshot still allows a block for the list.
  const std::uint64_t servers = disk_bytes_of(game / settings::kServersDatFileName);
  if (!ctx.is_skipped(8)) {
    // The modpack snapshot of step 8 holds the folder as the run leaves it,
    // built whole beside the old one: the pack (or the folders as they are),
    // the options, the server list grown by its entry, the version markers.
    std::uint64_t snapshot = pack;
    // Without a pack copy `pack` is zero, so the folders already in the game stand in for it.
    if (!copies) {
      for (auto name : modpack_folders())
        snapshot = base::add_saturating(snapshot, disk_bytes_of(game / name));
    }
    // The pack's options take the place of the player's in the snapshot, so just one of the two is
    // counted.
    snapshot = base::add_saturating(
        snapshot, pack_options ? disk_bytes_of(*ctx.extracted_dir / settings::kOptionsFileName)
                               : disk_bytes_of(game / settings::kOptionsFileName));
    snapshot = base::add_saturating(snapshot, base::add_saturating(servers, kBlock));
    // Each marker name counts for at least one block, even when its file doesn't exist yet.
    for (auto name : settings::kVersionMarkerNames)
      snapshot = base::add_saturating(snapshot, std::max(disk_bytes_of(game / name), kBlock));
    needed = base::add_saturating(needed, snapshot);
  }
  // These copies exist in addition to the snapshot, so they are added to `needed` directly.
  if (options) {
    // Step 7 keeps the player's options and servers (twice: in the run's
    // backups and beside the list) before it changes them.
    if (pack_options) needed = base::add_saturating(needed, disk_bytes_of(game / settings::kOptionsFileName));
    needed = base::add_saturating(needed, base::add_saturating(servers, servers));
  }
  if (bring_back) {
    const auto modded = run::modded_snapshot_dir(game);
    // The modpack folders are left out of this sum; only the other managed entries are measured in
    // the modded snapshot.
    for (auto name : managed_entries()) {
      if (std::find(modpack_folders().begin(), modpack_folders().end(), name) == modpack_folders().end())
        needed = base::add_saturating(needed, disk_bytes_of(modded / name));
    }
  }
  // Reached with zero only when step 8 is skipped, as its snapshot always holds some blocks.
  // Returning here keeps the fixed costs below from refusing a run that copies nothing.
  if (needed == 0) return {};
  // The record of what the run installs, the journal and the mode marker.
  needed = base::add_saturating(needed, settings::disk_bytes_for(pack_files * 200) + 3 * kBlock);
  // The free space is cut down to whole MiB for the message, so 1.9 MiB reads as 1 and is never
  // overstated.
  if (auto short_of = settings::space_shortfall(game, needed)) {
    return run::run_failed(fmt::format(fmt::runtime(msg::kNoSpaceToCopy),
                                       settings::whole_mib(short_of->needed),
                                       short_of->available / (std::uint64_t{1024} * 1024)));
  }
  return {};
}

}  // namespace zr::engine
