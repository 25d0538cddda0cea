#pragma once
// The game's multiplayer server list (servers.dat in the game folder): one
// entry for the modpack's server at its current address.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "installer/nbt/nbt.h"
#include "installer/records/environment_records.h"
#include "installer/run/run_error.h"

namespace zr::launchers {

// Updates the first entry whose `ip` is the current or the legacy address (any
// ASCII case) to the server's name, current address and accepted resource
// packs, showing it when it was hidden; without one, puts a new entry at the
// top. Fails on a root that is not a compound or a `servers` that is not a
// list of compounds.
Status upsert_server_entry(nbt::Tag& root);

// Adds or updates the entry in `game_dir`/servers.dat, after copying the old
// file to servers.dat.bak in the backups folder; replaces the file through
// servers.dat.tmp. True on every success.
run::RunResult<bool> update_servers_dat(const std::filesystem::path& game_dir);

// Body of the command ensure_ziduravadurer_server_entry: the game folder for
// the typed text, then update_servers_dat; the error texts of both unchanged.
Result<records::ServerEntryResult> add_server_entry(std::string_view user_selected_dir);

// "Failed <phase> servers.dat: <err>", or the in-use text when the error says
// the file is held by another program.
run::RunError servers_dat_io_error(std::string_view phase, const std::error_code& error);

// "Failed to back up servers.dat: <err>".
run::RunError servers_dat_backup_error(std::string_view error_text);

}  // namespace zr::launchers
