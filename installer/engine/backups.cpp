#include "installer/engine/backups.h"

#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "installer/run/engine_paths.h"
#include "installer/run/file_write.h"
#include "installer/engine/messages.h"
#include "installer/run/reporting.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/timestamps.h"
#include "installer/settings/version_marker.h"
#include "installer/text/text.h"
#include "platform/dir_walk.h"

namespace zr::engine {

namespace fs = std::filesystem;

const std::array<std::string_view, 12>& managed_entries() {
  static const std::array<std::string_view, 12> entries = {
      "mods",        "resourcepacks", "shaderpacks",           "config",
      "emotes",      "kubejs",        "options.txt",           "servers.dat",
      "veldrastanversion.qzv", "tolvarsmpversion.qzpk", "morwenversion.qzpk", "sablinversion.qzpk"};
  return entries;
}

const std::array<std::string_view, 6>& modpack_folders() {
  static const std::array<std::string_view, 6> folders = {"mods",   "resourcepacks", "shaderpacks",
                                                          "config", "emotes",        "kubejs"};
  return folders;
}

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t tree_bytes(const fs::path& root) {
  std::uint64_t total = 0;
  platform::walk_tree(root, [&](const platform::WalkEntry& entry) {
    if (entry.kind == platform::EntryKind::directory || entry.kind == platform::EntryKind::symlink) {
      return platform::WalkAction::next;
    }
    std::error_code ec;
    const auto size = fs::file_size(entry.path, ec);
    if (!ec) total = saturating_add(total, size);
    return platform::WalkAction::next;
  });
  return total;
}

// A fresh backup folder for `name`: when the stamped name is taken (a second
// backup in the same second, or the clock set back), a suffix is added, so a
// move never merges into an older backup and overwrites its files.
fs::path fresh_backup_target(const fs::path& game, const std::string& name) {
  const std::string base = name + "_backup_" + timestamp_compact();
  fs::path target = game / base;
  std::error_code ec;
  for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) target = game / (base + "-" + std::to_string(n));
  return target;
}

}  // namespace

bool read_mode_marker(const fs::path& game_dir) {
  const auto path = mode_marker_path(game_dir);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string content = buffer.str();
  if (lossy_utf8(content) != content) return false;
  return trim(content) == "1";
}

StepResult write_mode_marker(const fs::path& game_dir, bool vanilla) {
  if (auto made = ensure_dir(game_dir); !made) return run_error_from_io(made.error());
  if (auto written = write_file_in_place(mode_marker_path(game_dir), vanilla ? "1\n" : "0\n"); !written) {
    return run_error_from_io(written.error());
  }
  return {};
}

StepResult refresh_snapshot(const fs::path& game_dir, const fs::path& snapshot) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(snapshot, ec))) {
    fs::remove_all(snapshot, ec);
    if (ec) return run_error_from_io(ec);
  }
  if (auto made = ensure_dir(snapshot); !made) return run_error_from_io(made.error());
  for (auto name : managed_entries()) {
    const auto source = game_dir / name;
    const auto target = snapshot / name;
    const auto status = fs::status(source, ec);
    Status copied;
    if (fs::is_regular_file(status)) {
      copied = copy_file_replace(source, target);
    } else if (fs::is_directory(status)) {
      copied = copy_dir_recursive(source, target);
    } else {
      continue;
    }
    if (!copied) return run_failed(fmt::format(fmt::runtime(msg::kSnapshotFailed), name, copied.error()));
  }
  return {};
}

std::vector<std::pair<std::string, std::uint64_t>> sum_backup_folder_sizes(const RunContext& ctx) {
  std::vector<std::pair<std::string, std::uint64_t>> sizes;
  const auto game = ctx.game_dir();
  for (auto name : modpack_folders()) sizes.emplace_back(std::string(name), tree_bytes(game / name));
  return sizes;
}

StepResult step_backup_existing_folders(RunContext& ctx) {
  const std::uint8_t n = ctx.total_steps;
  const std::uint8_t s = ctx.current_step;
  const auto game = ctx.game_dir();
  emit_progress(ctx, "progress", s, msg::kBackingUp, std::nullopt, overall_progress(n, s, 0));
  const auto sizes = sum_backup_folder_sizes(ctx);
  std::uint64_t total = 0;
  for (const auto& [name, size] : sizes) total = saturating_add(total, size);
  std::uint64_t done = 0;
  for (const auto& [name, size] : sizes) {
    if (ctx.cancel_token.is_cancelled()) return RunError::Cancelled();
    std::error_code ec;
    const auto source = game / name;
    if (fs::is_directory(source, ec)) {
      const auto target = fresh_backup_target(game, name);
      if (auto moved = move_dir(source, target); !moved) {
        return run_failed(fmt::format(fmt::runtime(msg::kBackupFailed), name, moved.error()));
      }
      log_line(ctx, fmt::format(fmt::runtime(msg::kBackedUp), name, path_text(target)));
    }
    done = saturating_add(done, size);
    if (total > 0) {
      const auto p = static_cast<std::uint8_t>(std::min<std::uint64_t>(
          (done > std::numeric_limits<std::uint64_t>::max() / 100 ? done / total * 100 : done * 100 / total), 100));
      emit_progress(ctx, "progress", s, msg::kBackingUp, p, overall_progress(n, s, p), done, total);
    }
  }
  emit_progress(ctx, "progress", s, msg::kBackupComplete, 100, overall_progress(n, s, 100));
  return {};
}

StepResult step_write_installed_version(RunContext& ctx) {
  if (ctx.cancel_token.is_cancelled()) return RunError::Cancelled();
  begin_step(ctx, 8, msg::kInstallSteps[7]);
  if (ctx.is_skipped(8)) {
    log_line(ctx, msg::kSkipTexts[7]);
    return {};
  }
  const auto game = ctx.game_dir();
  const std::string version = trim_copy(ctx.online_version);
  if (!version.empty()) {
    if (auto written = write_installed_version(game, version); !written) return run_failed(written.error());
    log_line(ctx, fmt::format(fmt::runtime(msg::kWroteVersion),
                              display_version(ctx.online_version, ctx.settings.archive_channel)));
  }
  if (auto snap = refresh_snapshot(game, modded_snapshot_dir(game)); !snap) return snap;
  if (auto marker = write_mode_marker(game, false); !marker) return marker;
  log_line(ctx, msg::kModdedSnapshotUpdated);
  emit_progress(ctx, "progress", 8, msg::kVersionWritten, 100, overall_progress(ctx.total_steps, 8, 100));
  return {};
}

}  // namespace zr::engine
