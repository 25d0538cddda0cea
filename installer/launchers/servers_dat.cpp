/*
 * Puts the game server's entry into the servers.dat of a game folder. update_servers_dat reads the
 * file into an NBT tree, lets upsert_server_entry change that tree, backs up the old file, encodes
 * the tree and replaces the file. The order matters: a list that cannot be read or has the wrong
 * shape fails before anything in its place is touched, and the backup exists before the first
 * write. add_server_entry wraps this for a folder chosen by the user. Error codes from reading and
 * replacing pass through servers_dat_io_error, which tells a file in use from other failures.
 */
#include "installer/launchers/servers_dat.h"

#include <fmt/format.h>

#include "base/text.h"
#include "installer/launchers/file_read.h"
#include "installer/launchers/file_replace.h"
#include "installer/launchers/messages.h"
#include "installer/launchers/server_address.h"
#include "installer/nbt/nbt_io.h"
#include "installer/run/engine_paths.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/game_folder_names.h"
#include "installer/settings/validation.h"

namespace zr::launchers {
namespace fs = std::filesystem;
namespace {

run::RunError failed(std::string text) { return run::RunError::failed(std::move(text)); }

// Letter case is ignored, so an address the player typed in capitals still counts as the same
// server.
bool is_server_address(std::string_view ip) {
  return base::ascii_iequals(ip, current_server_address()) ||
         base::ascii_iequals(ip, legacy_server_address());
}

// Returns the first match; later entries with either address stay as they are. The pointer leads
// into the list itself, so it must not be used after items are added or removed.
nbt::Compound* find_server_entry(nbt::List& servers) {
  for (auto& item : servers.items) {
    auto* entry = item.get_if<nbt::Compound>();
    if (!entry || entry->empty()) continue;
    const nbt::Tag* ip = entry->find("ip");
    const auto* text = ip ? ip->get_if<std::string>() : nullptr;
    if (text && is_server_address(*text)) return entry;
  }
  return nullptr;
}

// Sets just these three members, so an existing entry keeps its others. An entry found by the
// legacy address moves to the current one here.
void fill_server_entry(nbt::Compound& entry) {
  entry.set("name", nbt::Tag::string(std::string(msg::kServerName)));
  entry.set("ip", nbt::Tag::string(std::string(current_server_address())));
  entry.set("acceptTextures", nbt::Tag::byte(1));
}

// A missing or zero-length file counts as an empty root compound, to which upsert_server_entry
// then adds the list. A file with content that does not parse is an error, so it is never replaced
// by a fresh list.
run::RunResult<nbt::Tag> read_server_list(const fs::path& path, bool exists) {
  if (!exists) return nbt::Tag::compound();
  std::string bytes;
  if (auto ec = read_file_bytes(path, bytes, kDocumentFileLimit))
    return servers_dat_io_error(msg::kPhaseReading, ec);
  if (bytes.empty()) return nbt::Tag::compound();
  auto root = nbt::read_nbt(bytes);
  if (!root)
    return failed(fmt::format(fmt::runtime(msg::kServersParseFailedWith), fmt::arg("err", root.error())));
  return std::move(root->tag);
}

run::StepResult back_up(const fs::path& game_dir, const fs::path& servers) {
  const fs::path backups = run::backups_dir(game_dir);
  if (auto made = settings::ensure_dir(backups); !made) return failed(made.error());
  if (auto copied = settings::copy_file_replace(servers, backups / settings::kServersDatBackupName); !copied)
    return servers_dat_backup_error(copied.error());
  return {};
}

// Puts the new bytes in place without ever deleting the old list first: when
// the rename is refused (a file held open without delete sharing), the file is
// rewritten in place; its old bytes are in servers.dat.bak.
run::StepResult replace_server_list(const fs::path& servers, std::string_view bytes) {
  const fs::path target = platform::write_destination(servers);
  // Only a refused rename goes on to the fallbacks below. If writing or syncing the temporary file
  // fails, the new bytes never got as far as the target, so the error is returned directly.
  auto failure = replace_through_temporary(target, bytes);
  if (!failure) return {};
  switch (failure->stage) {
    case platform::ReplaceStage::write_temporary:
      return servers_dat_io_error(msg::kPhaseWritingTemporary, failure->error);
    case platform::ReplaceStage::sync_temporary:
      return servers_dat_io_error(msg::kPhaseSyncingTemporary, failure->error);
    case platform::ReplaceStage::rename:
      break;
  }
  std::error_code ec;
  // Does not follow links, so a link still found at the target gets neither fallback and ends in
  // the rename error.
  auto status = fs::symlink_status(target, ec);
  if (fs::is_regular_file(status)) {
    if (!write_in_place(target, bytes)) return {};
  } else if (fs::is_directory(status) && fs::is_empty(target, ec) && fs::remove(target, ec)) {
    // An empty folder in the file's place holds nothing to lose.
    if (!replace_through_temporary(target, bytes)) return {};
  } else if (fs::is_directory(status)) {
    // Windows refuses the rename with "access denied", which would read as a file in use.
    return servers_dat_io_error(msg::kPhaseReplacing, std::make_error_code(std::errc::is_a_directory));
  }
  // Reports the error of the first rename even when a fallback failed after it.
  return servers_dat_io_error(msg::kPhaseReplacing, failure->error);
}

}  // namespace

Status upsert_server_entry(nbt::Tag& root) {
  auto* compound = root.get_if<nbt::Compound>();
  if (!compound) return fail(std::string(msg::kServersParseFailed));
  // Creates the list when it is absent, so the lookup on the next line always finds a tag to
  // dereference.
  if (!compound->find("servers")) compound->set("servers", nbt::Tag::list());
  auto* servers = compound->find("servers")->get_if<nbt::List>();
  // A list of something else cannot take a compound without corrupting the file.
  if (!servers || (servers->element_type != nbt::TagType::compound && !servers->items.empty()))
    return fail(std::string(msg::kServersParseFailed));

  if (nbt::Compound* entry = find_server_entry(*servers)) {
    fill_server_entry(*entry);
    // Makes an entry visible again if it was hidden; one without the member does not gain it.
    if (entry->find("hidden")) entry->set("hidden", nbt::Tag::byte(0));
    return {};
  }
  nbt::Compound entry;
  fill_server_entry(entry);
  // An empty list may carry another element type, which the check above lets through, so the type
  // is set before the first compound goes in.
  servers->element_type = nbt::TagType::compound;
  // Goes in at the front, so a new entry comes before the player's own servers.
  servers->items.insert(servers->items.begin(), nbt::Tag::compound(std::move(entry)));
  return {};
}

run::RunResult<bool> update_servers_dat(const fs::path& game_dir) {
  if (auto made = settings::ensure_dir(game_dir); !made) return failed(made.error());

  const fs::path servers = game_dir / settings::kServersDatFileName;
  std::error_code ec;
  // False also for a folder of that name: reading and backup are then skipped, and
  // replace_server_list deals with the folder.
  const bool existed = fs::is_regular_file(servers, ec);
  auto root = read_server_list(servers, existed);
  if (!root) return std::move(root).take_failure();
  if (auto shaped = upsert_server_entry(root.value()); !shaped) return failed(shaped.error());

  if (existed) {
    if (auto backed_up = back_up(game_dir, servers); !backed_up) return std::move(backed_up).take_failure();
  }
  // Encoded in full before the file is touched, so an encoding failure leaves servers.dat as it
  // was.
  auto bytes = nbt::write_nbt(root.value());
  if (!bytes)
    return failed(fmt::format(fmt::runtime(msg::kServersEncodeFailed), fmt::arg("err", bytes.error())));
  if (auto replaced = replace_server_list(servers, *bytes); !replaced)
    return std::move(replaced).take_failure();
  // Every success gives true, also when the entry was already there and was only refreshed.
  return true;
}

Result<records::ServerEntryResult> add_server_entry(std::string_view user_selected_dir) {
  auto game_dir = settings::require_minecraft_dir(user_selected_dir);
  if (!game_dir) return std::move(game_dir).take_failure();
  auto updated = update_servers_dat(*game_dir);
  if (!updated) return fail(updated.error().message);
  return records::ServerEntryResult{base::path_text(*game_dir), updated.value()};
}

run::RunError servers_dat_io_error(std::string_view phase, const std::error_code& error) {
  // Would-block is what a file held by another program gives.
  bool in_use =
      error == std::errc::resource_unavailable_try_again || error == std::errc::operation_would_block;
#ifdef _WIN32
  // So is access denied on Windows (ERROR_ACCESS_DENIED, WSAEACCES), and
  // ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION: open or locked elsewhere.
  in_use = in_use || error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
  if (error.category() == std::system_category() && (error.value() == 32 || error.value() == 33))
    in_use = true;
#endif
  // Elsewhere no program holds a file that way: access denied means the folder
  // or the file may not be written, and the system's text says so.
  const std::string text = base::os_error_text(error);
  // Falls back to the wording when the code did not settle it: a text such as "Device or resource
  // busy" matches "resource busy" once in lower case.
  if (!in_use) {
    const std::string lower = base::ascii_lower(text);
    for (std::string_view hint : {"used by another process", "sharing violation", "resource busy", "locked"})
      in_use = in_use || lower.find(hint) != std::string::npos;
  }
  if (in_use) return failed(std::string(msg::kServersInUse));
  return failed(
      fmt::format(fmt::runtime(msg::kServersIoFailed), fmt::arg("phase", phase), fmt::arg("err", text)));
}

run::RunError servers_dat_backup_error(std::string_view error_text) {
  return failed(fmt::format(fmt::runtime(msg::kServersBackupFailed), fmt::arg("err", error_text)));
}

}  // namespace zr::launchers
