#pragma once
// What a run, switch or copy of this program leaves when it is killed between
// writing a temporary and renaming it into place: `<name>.<pid><n>.tmp`
// siblings (files, or folders of a snapshot being built) in the game folder,
// its modpack folders, the backups folder and the backups. Removed by the next
// operation that holds the folder's lock.
#include <filesystem>
#include <string_view>

namespace zr::engine {

// True for a temporary name this program gives (`<name>.<hex pid><4 hex>.tmp`)
// whose process has ended, so no writer will rename it into place any more.
bool is_abandoned_temporary(std::string_view file_name);

// Removes the abandoned temporaries of the game folder's managed entries (at
// the top of the folder and inside the modpack folders), of the backups
// folder and everything in it, and of the backup folders beside the entries.
// The caller holds the folder's lock. Errors are ignored.
void remove_cut_run_leftovers(const std::filesystem::path& game_dir);

}  // namespace zr::engine
