/*
 * Tells the files an install put in place from the player's own by path, size and SHA-256, so that
 * backups shrink to what the player made. record_installed_files writes a JSON record of the
 * extracted pack. shrink_backups reads the records back, deletes matching files from the backups
 * beside the managed entries and moves what remains into dated folders. Given a record to keep, it
 * then merges into it the older versions still in place and removes the other records. Wherever a
 * file can't be read or matched, it counts as the player's and stays.
 */
#include "installer/engine/installed_files.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <system_error>

#include "base/text.h"
#include "installer/engine/backups.h"
#include "installer/run/engine_paths.h"
#include "installer/run/reporting.h"
#include "installer/settings/disk_space.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/game_folder_names.h"
#include "installer/settings/paths.h"
#include "installer/settings/timestamps.h"
#include "installer/settings/version_marker.h"
#include "installer/zip/crypto.h"
#include "platform/dir_walk.h"
#include "platform/files.h"
#include "platform/path_arg.h"

namespace zr::engine {

namespace fs = std::filesystem;

namespace {

// The modpack snapshot's names: a whole snapshot moved into a backup holds
// the managed entries under their own names.
constexpr std::string_view kSnapshotNames[] = {settings::kModdedSnapshotName,
                                               settings::kLegacyModdedSnapshotName};

// High half first, so the byte 0x3f gives "3f". Hashes are compared as strings, so the lower case
// here must stay the same as in records already written.
std::string hex(const unsigned char* bytes, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Forward slashes on every platform, since these keys are stored in records and later looked up by
// exact match.
std::string relative_key(const fs::path& path, const fs::path& root) {
  return platform::path_arg(path.lexically_relative(root).generic_string());
}

// The prefix has to end in a slash: "mods/" and a file a/b.jar under the root give the key
// "mods/a/b.jar".
void add_tree(const fs::path& root, const std::string& prefix, InstalledFiles& out) {
  platform::walk_tree(root, [&](const platform::WalkEntry& entry) {
    if (entry.kind != platform::EntryKind::file) return platform::WalkAction::next;
    std::error_code ec;
    const auto size = fs::file_size(entry.path, ec);
    auto hash = file_sha256(entry.path);
    // A file that can't be measured or hashed is left out of the record, so a later backup of it
    // is kept instead of deleted.
    if (!ec && hash) out[prefix + relative_key(entry.path, root)] = InstalledFile{size, *hash};
    return platform::WalkAction::next;
  });
}

nlohmann::json to_json(const InstalledFiles& files) {
  nlohmann::json list = nlohmann::json::object();
  for (const auto& [path, file] : files) list[path] = {{"size", file.size}, {"sha256", file.sha256}};
  return {{"files", list}};
}

// Path -> the (size, hash) pairs installs put there.
using Known = std::map<std::string, std::set<std::pair<std::uint64_t, std::string>>>;

// A record that can't be read or parsed adds nothing. Parsing runs with exceptions off and yields
// a value that is not an object, which the shape check turns away.
void add_record(const fs::path& file, Known& known) {
  auto text = platform::read_whole_file(file);
  if (!text) return;
  auto record = nlohmann::json::parse(text.value(), nullptr, false);
  if (!record.is_object() || !record.contains("files") || !record["files"].is_object()) return;
  for (const auto& [path, entry] : record["files"].items()) {
    // One version of a file, or several (those earlier installs left in place).
    for (const auto& version : entry.is_array() ? entry : nlohmann::json::array({entry})) {
      if (!version.is_object() || !version.contains("size") || !version["size"].is_number_unsigned() ||
          !version.contains("sha256") || !version["sha256"].is_string())
        continue;
      // Versions from different records gather under one path, and the set drops repeats.
      known[path].insert({version["size"].get<std::uint64_t>(), version["sha256"].get<std::string>()});
    }
  }
}

// A missing folder gives an empty map. No backup file then counts as installed, and nothing is
// deleted on its account.
Known read_records(const fs::path& dir) {
  Known known;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    add_record(it->path(), known);
  return known;
}

struct Backup {
  fs::path path;
  std::string entry;  // the managed entry (or snapshot) it backs up
  std::string stamp;  // the date it was made, "%Y%m%d_%H%M%S", and the "-N" of a second one that second
};

std::vector<Backup> backups_beside_entries(const fs::path& game) {
  // The entry, the time stamp and the optional counter are captured apart. A name ending in
  // 12345678_123456-2 gets the stamp "12345678_123456-2"; without a counter the third group is
  // empty.
  static const std::regex kNameForm("(.+)" + std::string(settings::kBackupSuffix) +
                                    R"((\d{8}_\d{6})(-\d+)?)");
  std::vector<Backup> found;
  std::error_code ec;
  for (fs::directory_iterator it(game, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = platform::path_arg(it->path().filename());
    std::smatch match;
    if (!std::regex_match(name, match, kNameForm)) continue;
    const std::string entry = match[1];
    const bool known =
        std::find(managed_entries().begin(), managed_entries().end(), entry) != managed_entries().end() ||
        std::find(std::begin(kSnapshotNames), std::end(kSnapshotNames), entry) != std::end(kSnapshotNames);
    // A link is passed over, so nothing behind it is searched or deleted.
    if (!known || fs::is_symlink(it->symlink_status(ec))) continue;
    found.push_back({it->path(), entry, std::string(match[2]) + std::string(match[3])});
  }
  // Directory order is unspecified; sorting makes the numbering of clashing dated folders
  // repeatable.
  std::sort(found.begin(), found.end(), [](const Backup& a, const Backup& b) { return a.path < b.path; });
  return found;
}

// Removes `folder` and the folders above it up to (not including) `stop`
// while they are empty.
void remove_emptied(fs::path folder, const fs::path& stop) {
  std::error_code ec;
  // With a/b/x.jar deleted from a backup, b goes first and then a if that emptied it. The backup
  // folder itself is left for the caller to judge.
  while (folder != stop && folder.has_parent_path() && fs::is_empty(folder, ec) && !ec) {
    fs::remove(folder, ec);
    if (ec) return;
    folder = folder.parent_path();
  }
}

// Removes the files of one backup that an install recorded. Answers whether
// anything is left of it.
bool drop_installed(const Backup& backup, const Known& known) {
  const bool snapshot = std::find(std::begin(kSnapshotNames), std::end(kSnapshotNames), backup.entry) !=
                        std::end(kSnapshotNames);
  auto is_installed = [&](const std::string& key, const fs::path& file) {
    auto it = known.find(key);
    if (it == known.end()) return false;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return false;
    bool size_known = false;
    // Hashing reads the whole file, so it is done only when some recorded version has the same
    // size.
    for (const auto& [recorded_size, hash] : it->second) size_known = size_known || recorded_size == size;
    if (!size_known) return false;
    const auto hash = file_sha256(file);
    // Size and hash must belong to the same recorded version. A file that can't be hashed is not
    // taken for an installed one.
    return hash && it->second.count({size, *hash}) > 0;
  };
  std::error_code ec;
  const auto status = fs::symlink_status(backup.path, ec);
  if (fs::is_regular_file(status)) {
    if (!is_installed(backup.entry, backup.path)) return true;
    fs::remove(backup.path, ec);
    // A failed removal means that something is left, so the caller still moves the backup to the
    // player's files.
    return static_cast<bool>(ec);
  }
  if (!fs::is_directory(status)) return true;
  // Matches are gathered first and deleted after the walk, so the tree doesn't change under it.
  std::vector<fs::path> installed;
  platform::walk_tree(backup.path, [&](const platform::WalkEntry& entry) {
    if (entry.kind != platform::EntryKind::file) return platform::WalkAction::next;
    const std::string rel = relative_key(entry.path, backup.path);
    // A backup of "mods" holding a.jar needs the entry's name in front to give "mods/a.jar"; in a
    // snapshot's backup the relative path already starts with it.
    const std::string key = snapshot ? rel : backup.entry + "/" + rel;
    if (is_installed(key, entry.path)) installed.push_back(entry.path);
    return platform::WalkAction::next;
  });
  for (const auto& file : installed) {
    fs::remove(file, ec);
    remove_emptied(file.parent_path(), backup.path);
  }
  if (fs::is_empty(backup.path, ec) && !ec) {
    fs::remove(backup.path, ec);
    return static_cast<bool>(ec);
  }
  return true;
}

}  // namespace

std::optional<std::string> file_sha256(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  zip::crypto::Sha256 hash;
  if (!hash.start()) return std::nullopt;
  // Packs are mostly small files, hashed by the thousand after every install:
  // a heap-sized buffer, not a fresh megabyte each (zeroed and paged in anew
  // every call, which cost more than the hashing).
  std::vector<char> buffer(std::size_t{64} * 1024);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and ends the loop, but its bytes are still counted here
    // and must be hashed. An empty file hashes no bytes and still gets a digest.
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0 && !hash.update(reinterpret_cast<const unsigned char*>(buffer.data()), got))
      return std::nullopt;
  }
  // Reaching the end also sets the fail state, so only the bad state tells a read error from a
  // normal end.
  if (in.bad()) return std::nullopt;
  unsigned char digest[zip::crypto::kSha256Size];
  if (!hash.finish(digest)) return std::nullopt;
  return hex(digest, sizeof digest);
}

fs::path installed_records_dir(const fs::path& game_dir) {
  return run::backups_dir(game_dir) / settings::kInstalledRecordsFolderName;
}

fs::path player_files_dir(const fs::path& game_dir) {
  return run::backups_dir(game_dir) / settings::kPlayerFilesFolderName;
}

// Reads the extracted pack and not the game folder, so the player's own files there can't enter
// the record. With nothing extracted it succeeds without writing one.
run::StepResult record_installed_files(run::RunContext& ctx) {
  if (!ctx.extracted_dir) return {};
  const auto game = ctx.game_dir();
  InstalledFiles files;
  for (auto name : modpack_folders()) {
    if (settings::is_folder(*ctx.extracted_dir / name))
      add_tree(*ctx.extracted_dir / name, std::string(name) + "/", files);
  }
  std::error_code ec;
  const fs::path options = *ctx.extracted_dir / settings::kOptionsFileName;
  // With step 7 skipped the pack's options are not put in place, so an options file in a backup
  // must not be matched against them.
  if (!ctx.is_skipped(7) && fs::is_regular_file(options, ec)) {
    const auto size = fs::file_size(options, ec);
    auto hash = file_sha256(options);
    if (!ec && hash) files[std::string(settings::kOptionsFileName)] = InstalledFile{size, *hash};
  }
  const std::string version = base::trim_copy(ctx.online_version);
  if (!version.empty() && !ctx.is_skipped(8)) {
    // The marker is not part of the pack, so its size and hash come from the text built for this
    // version.
    const std::string marker = settings::version_marker_text(version);
    unsigned char digest[zip::crypto::kSha256Size];
    if (zip::crypto::sha256(marker, digest))
      files[std::string(settings::kVersionMarkerName)] =
          InstalledFile{marker.size(), hex(digest, sizeof digest)};
  }
  const fs::path dir = installed_records_dir(game);
  if (auto made = settings::ensure_dir(dir); !made) return run::run_error_from_io(made.error());
  const std::string stamp = settings::timestamp_compact();
  fs::path record = dir / (stamp + ".json");
  // A second record in the same second gets "-2", so an earlier one is not overwritten.
  for (int n = 2; fs::exists(fs::symlink_status(record, ec)); ++n)
    record = dir / (stamp + "-" + std::to_string(n) + ".json");
  if (auto written = platform::replace_file_contents(record, to_json(files).dump(1)); !written) {
    return run::run_error_from_io(settings::write_failure_text(written.error(), record));
  }
  // Set only once the record is on disk.
  ctx.installed_record = record;
  return {};
}

void shrink_backups(const fs::path& game_dir, const std::optional<fs::path>& keep_record) {
  const auto known = read_records(installed_records_dir(game_dir));
  for (const auto& backup : backups_beside_entries(game_dir)) {
    if (!drop_installed(backup, known)) continue;
    // What is left is the player's: into the folder of its date.
    fs::path dated = player_files_dir(game_dir) / backup.stamp;
    std::error_code ec;
    // Entries with the same stamp share a dated folder. Only when this entry is already in it does
    // the next name, ending in "-2", get tried.
    for (int n = 2; fs::exists(fs::symlink_status(dated / backup.entry, ec)); ++n)
      dated = player_files_dir(game_dir) / (backup.stamp + "-" + std::to_string(n));
    // If the folder can't be made, the backup stays beside its entry and the others are still
    // handled.
    if (!settings::ensure_dir(dated)) continue;
    settings::move_path(backup.path, dated / backup.entry).ok();
  }
  if (!keep_record) return;
  // A file an earlier install put in place that is still there, in the game
  // folder or a snapshot (the pack's options.txt when the new pack brings
  // none), stays known as the pack's: a later backup of it is the pack's too.
  auto kept_text = platform::read_whole_file(*keep_record);
  // Leaving here keeps the older records, which still hold what the unreadable one could not take
  // over.
  if (!kept_text) return;
  auto kept = nlohmann::json::parse(kept_text.value(), nullptr, false);
  if (!kept.is_object() || !kept.contains("files") || !kept["files"].is_object()) return;
  bool carried = false;
  Known own;
  add_record(*keep_record, own);
  for (const auto& [path, versions] : known) {
    for (const auto& root :
         {game_dir, run::modded_snapshot_dir(game_dir), run::vanilla_snapshot_dir(game_dir)}) {
      const fs::path in_place = root / base::path_from_utf8(path);
      std::error_code size_ec;
      if (!fs::is_regular_file(fs::symlink_status(in_place, size_ec))) continue;
      const auto size = fs::file_size(in_place, size_ec);
      if (size_ec) continue;
      const bool size_known = std::any_of(versions.begin(), versions.end(),
                                          [&](const auto& version) { return version.first == size; });
      if (!size_known) continue;
      const auto hash = file_sha256(in_place);
      if (!hash || versions.count({size, *hash}) == 0) continue;
      auto mine = own.find(path);
      if (mine != own.end() && mine->second.count({size, *hash}) > 0) continue;
      // Every version still somewhere: the game folder and a snapshot may hold different ones.
      auto& entry = kept["files"][path];
      // A path new to the record starts as an empty list, and a single version becomes a list of
      // one before the next is added. add_record reads both forms.
      if (!entry.is_array())
        entry = entry.is_object() ? nlohmann::json::array({entry}) : nlohmann::json::array();
      entry.push_back({{"size", size}, {"sha256", *hash}});
      // Remembered at once, so the same version found again in a snapshot is not added twice.
      own[path].insert({size, *hash});
      carried = true;
    }
  }
  // The older records may go only after their surviving versions are written here.
  if (carried && !platform::replace_file_contents(*keep_record, kept.dump(1))) return;
  std::error_code ec;
  std::vector<fs::path> older;
  for (fs::directory_iterator it(installed_records_dir(game_dir), ec), end; !ec && it != end;
       it.increment(ec)) {
    // Paths are compared as spelled, so the kept record's path must be built from
    // installed_records_dir, as record_installed_files does; otherwise it would be removed with
    // the rest.
    if (it->path() != *keep_record) older.push_back(it->path());
  }
  for (const auto& record : older) fs::remove(record, ec);
}

}  // namespace zr::engine
