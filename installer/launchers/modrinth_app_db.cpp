/*
 * Registers the modpack as an instance in the Modrinth App's SQLite database and creates its
 * folder. configure_modrinth_app opens app.db, makes a one-time backup, checks the game folder and
 * only then lets configure_modrinth_app_db write, so a refusal in the earlier steps leaves the
 * database rows as they were. That function picks the current layout of several tables or the
 * legacy `profiles` table, and each layout is written in a single transaction that is repeated as
 * a whole while another connection holds the lock. The writes are upserts, so running the step
 * again updates the same instance. modrinth_config_dir and modrinth_instance_folder use the same
 * path rules but only read.
 */
#include "installer/launchers/modrinth_app_db.h"

#include <fmt/format.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <thread>

#include "base/text.h"
#include "installer/launchers/json_document.h"
#include "installer/launchers/launcher_detection.h"
#include "installer/launchers/messages.h"
#include "installer/run/run_context.h"
#include "installer/settings/file_ops.h"
#include "installer/sqlite/jsonb.h"
#include "platform/clock.h"

namespace zr::launchers {
namespace fs = std::filesystem;
namespace {

constexpr std::chrono::milliseconds kBusyTimeout{5000};
// Used only when the database has no instance at the modpack's path; the id of an existing row
// wins, so a repeated run does not create a second set of rows.
constexpr std::string_view kDefaultInstanceId = "local:veldrastansmp";
constexpr std::string_view kDefaultContentSetId = "content-set:veldrastansmp";

constexpr std::string_view kTableExists =
    "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)";
constexpr std::string_view kProfilesTableExists =
    "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'profiles')";
constexpr std::string_view kInstanceIdQuery = "SELECT id FROM instances WHERE path = 'ZiduravaduRER'";
constexpr std::string_view kAppliedContentSetQuery =
    "SELECT applied_content_set_id FROM instances WHERE id = ?1";
constexpr std::string_view kOverridesQuery =
    "SELECT overrides FROM instance_launch_overrides WHERE instance_id = ?1";
constexpr std::string_view kCustomDirQuery = "SELECT custom_dir FROM settings";

// A conflict on `path` changes only the applied content set and `modified`; name, creation time
// and play times stay. The id passed as ?1 is ignored in that case, which is why the existing id
// has to be looked up first for the rows that refer to it.
constexpr std::string_view kInstanceUpsert =
    "INSERT INTO instances (id, path, applied_content_set_id, install_stage, launcher_feature_version, "
    "update_channel, name, icon_path, created, modified, last_played, submitted_time_played, "
    "recent_time_played) "
    "VALUES (?1, 'ZiduravaduRER', ?2, 'not_installed', 'migrated_launch_hooks', 'release', 'ZiduravaduRER', "
    "NULL, "
    "?3, ?3, NULL, 0, 0) "
    "ON CONFLICT(path) DO UPDATE SET applied_content_set_id = excluded.applied_content_set_id, "
    "modified = excluded.modified";
// An existing content set takes the new game and loader versions but keeps its name, status, owner
// and creation time.
constexpr std::string_view kContentSetUpsert =
    "INSERT INTO instance_content_sets (id, instance_id, name, source_kind, status, game_version, "
    "protocol_version, loader, loader_version, created, modified) "
    "VALUES (?1, ?2, 'Default', 'local', 'available', ?3, NULL, 'neoforge', ?4, ?5, ?5) "
    "ON CONFLICT(id) DO UPDATE SET game_version = excluded.game_version, loader = excluded.loader, "
    "loader_version = excluded.loader_version, modified = excluded.modified";
// An instance that already has a link keeps it, whatever its kind.
constexpr std::string_view kLinkInsert =
    "INSERT INTO instance_links (instance_id, link_kind) VALUES (?1, 'unmanaged') "
    "ON CONFLICT(instance_id) DO NOTHING";
// The stored overrides are replaced as a whole, so the value bound here must already contain the
// settings that are to survive; updated_overrides merges them.
constexpr std::string_view kOverridesUpsert =
    "INSERT INTO instance_launch_overrides (instance_id, overrides) VALUES (?1, ?2) "
    "ON CONFLICT(instance_id) DO UPDATE SET overrides = excluded.overrides";
// The legacy layout keeps memory in a column of its own, so no JSON has to be merged. On conflict
// only the versions, `modified` and the memory limit change; Java path, arguments, hooks and the
// other overrides keep the user's values.
constexpr std::string_view kLegacyProfileUpsert =
    "INSERT INTO profiles (path, install_stage, name, icon_path, game_version, mod_loader, "
    "mod_loader_version, "
    "groups, linked_project_id, linked_version_id, locked, created, modified, last_played, "
    "submitted_time_played, recent_time_played, override_java_path, override_extra_launch_args, "
    "override_custom_env_vars, override_mc_memory_max, override_mc_force_fullscreen, "
    "override_mc_game_resolution_x, override_mc_game_resolution_y, override_hook_pre_launch, "
    "override_hook_wrapper, override_hook_post_exit) "
    "VALUES ('ZiduravaduRER', 'not_installed', 'ZiduravaduRER', NULL, ?1, 'neoforge', ?2, '[]', NULL, NULL, "
    "NULL, "
    "?3, ?3, NULL, 0, 0, NULL, '[]', '[]', ?4, NULL, NULL, NULL, NULL, NULL, NULL) "
    "ON CONFLICT(path) DO UPDATE SET game_version = excluded.game_version, mod_loader = excluded.mod_loader, "
    "mod_loader_version = excluded.mod_loader_version, modified = excluded.modified, "
    "override_mc_memory_max = excluded.override_mc_memory_max";

// A bound parameter: text or a 64-bit integer.
struct Param {
  enum class Kind { text, integer, blob } kind;
  std::string text;
  std::int64_t integer = 0;
  static Param of(std::string_view t) { return {Kind::text, std::string(t), 0}; }
  static Param of(std::int64_t i) { return {Kind::integer, {}, i}; }
  // The bytes travel in `text`, and `kind` alone decides how they are bound. SQLite stores the
  // type it is given, so binary JSON bound as text would come back as a text column and be read by
  // the wrong branch of updated_overrides.
  static Param blob(std::string bytes) { return {Kind::blob, std::move(bytes), 0}; }
};

Result<sqlite::Statement> prepared(sqlite::Database& db, std::string_view sql,
                                   const std::vector<Param>& params) {
  auto statement = db.prepare(sql);
  if (!statement) return statement;
  for (std::size_t i = 0; i < params.size(); ++i) {
    // SQLite counts parameters from 1, so params[0] fills ?1. A number used twice takes one value:
    // kInstanceUpsert needs three parameters although ?3 appears for both `created` and
    // `modified`.
    const int index = static_cast<int>(i) + 1;
    const Param& p = params[i];
    Status bound = p.kind == Param::Kind::text      ? statement->bind_text(index, p.text)
                   : p.kind == Param::Kind::integer ? statement->bind_int(index, p.integer)
                                                    : statement->bind_blob(index, p.text);
    if (!bound) return std::move(bound).take_failure();
  }
  return statement;
}

Status execute(sqlite::Database& db, std::string_view sql, const std::vector<Param>& params) {
  auto statement = prepared(db, sql, params);
  if (!statement) return std::move(statement).take_failure();
  return statement->run();
}

// The first column of the first row; none when there is no row.
Result<std::optional<sqlite::Value>> single_value(sqlite::Database& db, std::string_view sql,
                                                  const std::vector<Param>& params) {
  // Keeps two cases apart: a statement that fails is a failure, while a query without rows is a
  // success holding an empty optional.
  auto statement = prepared(db, sql, params);
  if (!statement) return std::move(statement).take_failure();
  return statement->first_value();
}

bool table_exists(sqlite::Database& db, std::string_view table) {
  auto value = single_value(db, kTableExists, {Param::of(table)});
  // The error text is dropped here and the table counts as absent. If the trouble lasts, the query
  // for `profiles` that follows fails as well and reports it.
  if (!value) return false;
  const auto& column = *value;
  return column && column->type == sqlite::ColumnType::integer && column->integer != 0;
}

// One try at the transaction. `retry` is set when it failed only because another
// connection held the database: a deferred transaction that has read cannot
// wait for the write lock (SQLite answers busy at once to avoid a deadlock), so
// the caller rolls back and starts over until the busy time-out has passed.
struct Attempt {
  Result<std::string> result = std::string();
  bool retry = false;
};

// Asks the connection about its last error, so it has to run right after the failed step. The
// callers build it in their return statement, before their transaction object is destroyed and the
// connection is used again.
Attempt failed(sqlite::Database& db, std::string_view format, const std::string& err) {
  return {fail(with_error(format, err)), db.last_error_busy()};
}

// A lookup that finds nothing falls back to its default; one that failed on a
// lock is no answer at all (the default could name rows that do not belong
// together), so the try is failed and repeated.
struct Lookup {
  std::optional<sqlite::Value> value;
  std::optional<std::string> busy_error;
};

// Callers must test `busy_error` before using `value`. A failure other than a lock gives an empty
// Lookup, the same as finding no row.
Lookup look_up(sqlite::Database& db, std::string_view sql, const std::vector<Param>& params) {
  auto value = single_value(db, sql, params);
  if (value) return {std::move(value).value(), std::nullopt};
  if (db.last_error_busy()) return {std::nullopt, value.error()};
  return {};
}

// A column of another type counts as no text, so an instance whose applied_content_set_id is NULL
// gets the default content set.
std::optional<std::string> text_of(const std::optional<sqlite::Value>& value) {
  if (value && value->type == sqlite::ColumnType::text) return value->bytes;
  return std::nullopt;
}

// The launch overrides with `memory` set, in the form they were stored in:
// binary JSON stays binary, everything else becomes compact text.
Result<Param> updated_overrides(const std::optional<sqlite::Value>& stored, std::uint32_t memory_mib) {
  // Stays an empty object when there is no row, when the column is neither blob nor text, or when
  // the text does not parse. The result is then just {"memory":{"maximum":4096}} for 4096 MiB.
  nlohmann::json overrides = nlohmann::json::object();
  bool binary = false;
  if (stored && stored->type == sqlite::ColumnType::blob) {
    // Binary JSON that cannot be decoded ends the step with an error instead of being replaced, so
    // the stored settings are not lost.
    auto decoded = sqlite::decode_jsonb(stored->bytes);
    if (!decoded) return fail(with_error(msg::kModrinthOverridesUnreadable, decoded.error()));
    if (!decoded->is_object()) return fail(std::string(msg::kModrinthOverridesNotObject));
    overrides = std::move(decoded).value();
    binary = true;
  } else if (stored && stored->type == sqlite::ColumnType::text) {
    // Deeper than this it is kept, not written back: the writer would run out of stack.
    if (auto too_deep = json_nesting_error(stored->bytes))
      return fail(with_error(msg::kModrinthOverridesUnreadable, *too_deep));
    // The last argument turns exceptions off: a syntax error gives a discarded value. Valid JSON
    // that is not an object, such as [1], is refused, because a key could not be set in it.
    auto parsed = nlohmann::json::parse(stored->bytes, nullptr, false);
    if (!parsed.is_discarded()) {
      if (!parsed.is_object()) return fail(std::string(msg::kModrinthOverridesNotObject));
      overrides = std::move(parsed);
    }
  }
  // Replaces the whole `memory` value and leaves the other top-level keys alone:
  // {"a":1,"memory":{"maximum":2048}} with 4096 becomes {"a":1,"memory":{"maximum":4096}}. The
  // inner pair starts with a string, so nlohmann builds an object from it and not an array.
  overrides["memory"] = nlohmann::json{{"maximum", memory_mib}};
  if (binary) {
    auto encoded = sqlite::encode_jsonb(overrides);
    if (!encoded) return fail(with_error(msg::kModrinthOverridesSerializeFailed, encoded.error()));
    return Param::blob(std::move(encoded).value());
  }
  try {
    // An indent of -1 writes everything on one line. The strict handler throws on invalid UTF-8
    // instead of replacing characters, and the catch below turns that into a failure.
    return Param::of(overrides.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
  } catch (const nlohmann::json::exception& e) {
    return fail(with_error(msg::kModrinthOverridesSerializeFailed, e.what()));
  }
}

Attempt current_layout_once(sqlite::Database& db, const records::NeoForgeTarget& target,
                            std::uint32_t memory_mib, std::int64_t now) {
  auto transaction = sqlite::Transaction::begin_deferred(db);
  if (!transaction) return failed(db, msg::kModrinthInstanceBeginFailed, transaction.error());

  // Both ids are settled before the first write, because every row below is keyed by them. An
  // existing row with id "abc" keeps "abc" and its own content set; without one both defaults
  // apply.
  Lookup id_row = look_up(db, kInstanceIdQuery, {});
  if (id_row.busy_error) return {fail(with_error(msg::kModrinthInstanceFailed, *id_row.busy_error)), true};
  const std::string id = text_of(id_row.value).value_or(std::string(kDefaultInstanceId));

  Lookup set_row = look_up(db, kAppliedContentSetQuery, {Param::of(id)});
  if (set_row.busy_error) return {fail(with_error(msg::kModrinthInstanceFailed, *set_row.busy_error)), true};
  const std::string content_set = text_of(set_row.value).value_or(std::string(kDefaultContentSetId));

  // The instance row goes first, since the content set, the link and the overrides all carry its
  // id.
  if (auto done = execute(db, kInstanceUpsert, {Param::of(id), Param::of(content_set), Param::of(now)});
      !done)
    return failed(db, msg::kModrinthInstanceFailed, done.error());
  if (auto done = execute(db, kContentSetUpsert,
                          {Param::of(content_set), Param::of(id), Param::of(target.minecraft_version),
                           Param::of(target.neoforge_version), Param::of(now)});
      !done)
    return failed(db, msg::kModrinthContentSetFailed, done.error());
  if (auto done = execute(db, kLinkInsert, {Param::of(id)}); !done)
    return failed(db, msg::kModrinthLinkFailed, done.error());

  // The upserts above already took the write lock, so no other connection can change the overrides
  // between this read and the write below.
  Lookup stored = look_up(db, kOverridesQuery, {Param::of(id)});
  if (stored.busy_error) return {fail(with_error(msg::kModrinthMemoryFailed, *stored.busy_error)), true};
  auto overrides = updated_overrides(stored.value, memory_mib);
  // Not repeated: the stored value itself is the problem, and waiting would not change it.
  if (!overrides) return {std::move(overrides).take_failure(), false};
  if (auto done = execute(db, kOverridesUpsert, {Param::of(id), std::move(overrides).value()}); !done)
    return failed(db, msg::kModrinthMemoryFailed, done.error());

  // The commit can meet a lock too. The attempt then counts as busy and everything, including the
  // lookups, is done again.
  if (auto done = transaction->commit(); !done)
    return failed(db, msg::kModrinthInstanceCommitFailed, done.error());
  // The answer is the instance name, not the id found above.
  return {std::string(msg::kModrinthInstanceName), false};
}

Attempt legacy_layout_once(sqlite::Database& db, const records::NeoForgeTarget& target,
                           std::uint32_t memory_mib, std::int64_t now) {
  auto transaction = sqlite::Transaction::begin_deferred(db);
  if (!transaction) return failed(db, msg::kModrinthProfileBeginFailed, transaction.error());
  // Needs no lookup first: the row is keyed by its fixed path and no other table is written.
  if (auto done = execute(db, kLegacyProfileUpsert,
                          {Param::of(target.minecraft_version), Param::of(target.neoforge_version),
                           Param::of(now), Param::of(static_cast<std::int64_t>(memory_mib))});
      !done)
    return failed(db, msg::kModrinthLegacyProfileFailed, done.error());
  if (auto done = transaction->commit(); !done)
    return failed(db, msg::kModrinthProfileCommitFailed, done.error());
  return {std::string(msg::kModrinthInstanceName), false};
}

template <class Once>
Result<std::string> with_lock_retries(sqlite::Database& db, Once once) {
  // The steady clock keeps the limit independent of changes to the system time. With a time-out of
  // 5000 ms a new try can still start just before the deadline and end after it.
  const auto deadline = std::chrono::steady_clock::now() + db.busy_timeout();
  while (true) {
    Attempt attempt = once();
    // Tested after the try, so at least one is made even with a time-out of zero. Success and
    // errors other than a lock return at once; past the deadline the last lock error is the
    // answer.
    if (attempt.result || !attempt.retry || std::chrono::steady_clock::now() >= deadline)
      return std::move(attempt.result);
    // Gives the other connection time to finish, as a try refused at once would otherwise spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::int64_t unix_now() {
  // The cast drops fractions of a second: 1700000000.9 becomes 1700000000.
  return std::chrono::duration_cast<std::chrono::seconds>(platform::clock().wall_now().time_since_epoch())
      .count();
}

// Never reports an error: a failed query, a missing row, NULL and an empty text all give none, and
// the callers then use the data root.
std::optional<fs::path> custom_dir_of(sqlite::Database& db) {
  auto value = single_value(db, kCustomDirQuery, {});
  if (!value) return std::nullopt;
  const auto& column = *value;
  if (!column || column->type != sqlite::ColumnType::text || column->bytes.empty()) return std::nullopt;
  return base::path_from_utf8(column->bytes);
}

fs::path instance_folder_in(const fs::path& config_dir) {
  return config_dir / "profiles" / std::string(msg::kModrinthInstanceName);
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec_a, ec_b;
  // weakly_canonical resolves links in the part that exists and keeps the rest as written, which
  // matters because the instance folder may not have been created yet. If either path cannot be
  // resolved, the two are compared by their spelling alone.
  fs::path ca = fs::weakly_canonical(fs::absolute(a), ec_a);
  fs::path cb = fs::weakly_canonical(fs::absolute(b), ec_b);
  if (ec_a || ec_b) return a.lexically_normal() == b.lexically_normal();
  auto strip = [](fs::path p) {
    p = p.lexically_normal();
    // A trailing separator leaves an empty file name, which would make "/a/b/" differ from "/a/b";
    // taking the parent removes it. A bare root such as "/" has no relative part and stays as it
    // is.
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
  };
  return strip(ca) == strip(cb);
}

bool holds_app_db(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "app.db", ec);
}

}  // namespace

fs::path modrinth_config_dir(const fs::path& data_root) {
  if (!holds_app_db(data_root)) return data_root;
  // This is only a lookup, so it waits a second at most for a lock and falls back to the data root
  // when the database cannot be opened.
  auto db = sqlite::Database::open(data_root / "app.db", sqlite::OpenMode::read_only,
                                   std::chrono::milliseconds(1000));
  if (!db) return data_root;
  return custom_dir_of(*db).value_or(data_root);
}

fs::path modrinth_instance_folder(const fs::path& data_root) {
  return instance_folder_in(modrinth_config_dir(data_root));
}

Result<std::string> configure_modrinth_app_db(sqlite::Database& db, const records::NeoForgeTarget& target,
                                              std::uint32_t memory_mib, std::int64_t now) {
  // All five tables must exist, even though `instance_groups` is only checked and not written.
  // When they do, an old `profiles` table beside them is ignored.
  bool current = true;
  for (std::string_view table : {"instances", "instance_links", "instance_groups",
                                 "instance_launch_overrides", "instance_content_sets"}) {
    if (!table_exists(db, table)) {
      current = false;
      break;
    }
  }
  if (current) {
    // `now` is fixed before the first try, so repeated tries write the same time.
    return with_lock_retries(db, [&] { return current_layout_once(db, target, memory_mib, now); });
  }

  auto profiles = single_value(db, kProfilesTableExists, {});
  if (!profiles) return fail(with_error(msg::kModrinthSchemaInspectFailed, profiles.error()));
  if (!*profiles || (*profiles)->type != sqlite::ColumnType::integer || (*profiles)->integer == 0)
    return fail(std::string(msg::kModrinthUnsupportedSchema));
  return with_lock_retries(db, [&] { return legacy_layout_once(db, target, memory_mib, now); });
}

Result<std::string> configure_modrinth_app_db(sqlite::Database& db, const records::NeoForgeTarget& target,
                                              std::uint32_t memory_mib) {
  return configure_modrinth_app_db(db, target, memory_mib, unix_now());
}

run::StepResult configure_modrinth_app(const fs::path& data_root, const fs::path& game_dir,
                                       const records::NeoForgeTarget& target, std::uint32_t memory_mib) {
  const fs::path db_path = data_root / "app.db";
  std::error_code ec;
  if (!fs::is_regular_file(db_path, ec))
    return run::RunError::failed(
        fmt::format(fmt::runtime(msg::kModrinthDbNotFound), fmt::arg("path", base::path_text(db_path))));

  auto db = sqlite::Database::open(db_path, sqlite::OpenMode::read_write, kBusyTimeout);
  if (!db) return run::RunError::failed(with_error(msg::kModrinthOpenFailed, db.error()));

  // The one-time copy goes through SQLite, so a database in WAL mode is copied
  // with the commits still in its log; it is written beside and then renamed.
  const fs::path backup = data_root / (std::string("app.db") + std::string(msg::kBackupSuffix));
  // symlink_status does not follow links, so even a dangling link under the backup name counts as
  // present and is left alone.
  auto backup_state = fs::symlink_status(backup, ec);
  // A missing backup is the normal first run, yet the library may still report it through `ec`;
  // only other errors stop the step.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return run::RunError::failed(with_error(msg::kModrinthBackupFailed, ec.message()));
  // An existing copy is never renewed, so it keeps the state from before the first change and is
  // not overwritten with a database that already holds the modpack.
  if (!fs::exists(backup_state)) {
    fs::path partial = backup;
    partial += ".tmp";
    // Clears what an interrupted run may have left under the temporary name; that nothing was
    // there is no error.
    fs::remove(partial, ec);
    auto copied = db->backup_to(partial);
    if (copied) {
      // The final name appears only once the copy is complete. Otherwise a broken copy would be
      // taken for a finished backup on the next run.
      fs::rename(partial, backup, ec);
      // Turned into a failed copy so that the cleanup below serves both cases.
      if (ec) copied = fail(ec.message());
    }
    if (!copied) {
      fs::remove(partial, ec);
      return run::RunError::failed(with_error(msg::kModrinthBackupFailed, copied.error()));
    }
  }

  // The app runs the instance from its own profiles folder; files copied
  // anywhere else would never reach the game.
  const fs::path instance_dir = instance_folder_in(custom_dir_of(*db).value_or(data_root));
  // Stands before the database is changed, so a wrong folder adds no instance to the app; the
  // backup may already have been made by then.
  if (!same_folder(game_dir, instance_dir))
    return run::RunError::failed(fmt::format(fmt::runtime(msg::kModrinthGameFolderElsewhere),
                                             fmt::arg("path", base::path_text(instance_dir))));

  auto configured = configure_modrinth_app_db(*db, target, memory_mib);
  if (!configured) return run::RunError::failed(configured.error());

  // Runs after the commit, so a failure here leaves the database entry in place. A retry finds
  // that entry, updates it and tries the folder again.
  if (auto made = settings::ensure_dir(instance_dir); !made) return run::RunError::failed(made.error());
  return {};
}

run::StepResult configure_modrinth_launcher(run::RunContext& ctx, const records::NeoForgeTarget& target) {
  const std::string& stored = ctx.inputs.settings.launcher_data_root;
  // A blank setting means no data root was stored, and the folder is searched for instead.
  const fs::path data_root = base::is_blank(stored) ? modrinth_data_root() : base::path_from_utf8(stored);
  return configure_modrinth_app(data_root, ctx.game_dir(), target, ctx.inputs.settings.minecraft_memory_mib);
}

}  // namespace zr::launchers
